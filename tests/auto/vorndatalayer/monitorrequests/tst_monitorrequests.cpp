// Market monitor requests and push listeners of DataController end to end:
// the Python quote-server peer decodes each request with its own protobuf
// runtime and answers with canned replies or pushes; the callbacks must see
// the hand-computed records.
#include "clientsocket/rsasignature.h"
#include "datacontroller/datacontroller.h"
#include "datacontroller/recordsentinels.h"
#include "packetprocessor/responsereciever.h"
#include "familypeer.h"
#include "quotepeerprocess.h"
#include "settledcount.h"
#include "vorncfg.h"

#include <QtTest>

#include <functional>

using namespace VornData;

namespace {

// Upper bound for each QTRY wait. These waits return as soon as the condition holds, so the full
// ten seconds are spent only when an expected frame or callback never comes.
constexpr int kEventTimeoutMs = 10000;
// Long enough for a stray frame or callback to have arrived.
constexpr int kQuietMs = 500;

// The login the whole suite runs under; the kick messages in pushListeners carry the same uid in
// their text.
constexpr quint64 kUid = 880101;

// 2026-12-17 00:00 in exchange time.
constexpr qint64 kDayStartSecs = 1797436800;

// Turns a clock time on the test day into Unix seconds: at(10, 31, 0) is 1797436800 + 36000 + 1860
// + 0 = 1797474660. The arguments are not range-checked.
constexpr qint64 at(int h, int m, int s)
{
    return kDayStartSecs + h * 3600 + m * 60 + s;
}

// Pairs each command, as text, with the protobuf message its request is decoded as; the table goes
// to the peer at start-up. A test that reads back a new command's request needs a row here. The
// three 18xxx commands share one request type, and 10035 is read as GetBaseConfigInfoRequest
// although its answer is a GetMarketSampleInfoResponse.
const char *const kRequestMessages[][2] = {
    {"10010", "QuoteProto.GetStockRiseFallInfoRequest"},
    {"10021", "QuoteProto.BatchShortMotionRequest"},
    {"10022", "QuoteProto.RFMonitorNumInfoOptionalRequest"},
    {"10023", "QuoteProto.BatchRFMonitorRequest"},
    {"10026", "QuoteProto.MoneyFieldLineRequest"},
    {"10035", "QuoteProto.GetBaseConfigInfoRequest"},
    {"10036", "QuoteProto.GetMarketDetailInfoRequest"},
    {"10044", "QuoteProto.PressureLineRequest"},
    {"18001", "QuoteProto.GetZhibiaoRequest"},
    {"18003", "QuoteProto.GetZhibiaoRequest"},
    {"18004", "QuoteProto.GetZhibiaoRequest"},
    {"27001", "QuoteProto.GetFSLDRequest"},
    {"27003", "QuoteProto.GetFSLDCCRequest"},
};

// Builds the JSON form in which the peer takes an answer: the full protobuf message name plus the
// message body in protobuf text format. Fields left out of the text are absent on the wire, which
// is how the tests reach the unset sentinels.
QJsonObject reply(const char *message, const QString &text)
{
    return QJsonObject{{"message", QString::fromLatin1(message)}, {"text", text}};
}

} // namespace

// QtTest runs the private slots in declaration order, and each _data slot feeds rows to the slot
// of the same name. One peer and one DataController serve the whole run, so a test must cancel
// what it subscribes: a listener left behind would still hold references to that test's locals.
class tst_MonitorRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void tradeDayKeys(); // first: keys count from the process start
    void riseFallMonitorList_data();
    void riseFallMonitorList();
    void monitorCountsAndPlateDistribution();
    void shortMotions_data();
    void shortMotions();
    void positionChanges();
    void minuteLinkage();
    void marketDetailAndSamples();
    void indicators_data();
    void indicators();
    void pressureLine();
    void unreadableReplyIsAnError();
    void pushListeners();
    void subscriptionsArePolled();

private:
    FamilyPeer m_family;
    // Both pointers are borrowed from m_family: set once it has started and cleared after it
    // stops. They must not be deleted here.
    QuotePeerProcess *m_peer = nullptr;
    DataController *m_dc = nullptr;
};

void tst_MonitorRequests::initTestCase()
{
    // QVERIFY2 returns from this slot on failure, so the pointers below are taken only from a
    // family that started.
    QVERIFY2(m_family.start(kUid, kRequestMessages), qPrintable(m_family.errorString()));
    m_peer = m_family.peer();
    m_dc = m_family.dc();
}

void tst_MonitorRequests::cleanupTestCase()
{
    m_family.stop();
    m_peer = nullptr;
    m_dc = nullptr;
}

void tst_MonitorRequests::tradeDayKeys()
{
    QList<int32_t> days;
    // The return value is the key to cancel with. The three listeners record different things (the
    // day, the negated day, the type), so the list shows which of them ran.
    QCOMPARE(m_dc->subTradeDayMsg([&days](const TradeDayMsg &m) { days << m.tradeDay; }), 0);
    QCOMPARE(m_dc->subTradeDayMsg([&days](const TradeDayMsg &m) { days << -m.tradeDay; }), 1);
    m_dc->cancelTradeDayMsg(0);
    // Key 0 is free again by now, yet the new listener must get 2: keys count upwards and are not
    // reused, so an old key can't cancel a newer listener.
    QCOMPARE(m_dc->subTradeDayMsg([&days](const TradeDayMsg &m) { days << m.tradeType; }), 2);
    m_family.send(19001, 0, reply("QuoteProto.BroadCastTradeDayMsg", "trade_day: 20261218 trade_type: 1"));
    QTRY_COMPARE_WITH_TIMEOUT(days.size(), 2, kEventTimeoutMs);
    // The cancelled listener would have added a positive 20261218. The other two run in key order:
    // -20261218 from key 1, then trade type 1 from key 2.
    QCOMPARE(days, (QList<int32_t>{-20261218, 1}));
    // These lambdas hold a reference to the local list, so they have to go before the function
    // returns.
    m_dc->cancelTradeDayMsg(1);
    m_dc->cancelTradeDayMsg(2);
}

void tst_MonitorRequests::riseFallMonitorList_data()
{
    QTest::addColumn<bool>("subscribe");
    QTest::newRow("one-shot") << false;
    QTest::newRow("subscription") << true;
}

// Runs the same request once as a one-shot and once as a subscription. The request and the first
// answer must be identical in both modes; they differ only in whether a second reply under the
// same id is delivered.
void tst_MonitorRequests::riseFallMonitorList()
{
    QFETCH(bool, subscribe);
    // The first stock fills the fields that need conversion. The second leaves most of them out,
    // so the same reply also shows what absent fields turn into.
    m_family.setReply(10023, reply("QuoteProto.BatchRFMonitorResponse",
                          QStringLiteral("ret { err_code: 0 } total_cnt: 57 "
                                         "stk { message_type: 1 security_code: \"sh600000\" security_type: \"A\" "
                                         "  security_name: \"浦发银行\" rise: 0.1 plate: \"银行,上海,破净,沪股通\" "
                                         "  up_limit_rate_time: %1 main_funds: -1500 history_continuous: \"NULL\" "
                                         "  fried_time: 0 last_price: 11330 } "
                                         "stk { message_type: 1 security_code: \"bk0475\" security_type: \"BK\" "
                                         "  up_limit_rate_time: %2 main_funds: 1499 }")
                              .arg(at(10, 31, 0))
                              .arg(at(15, 0, 30))));
    ReqBatchRfmInfo req;
    req.monitorType = 1;
    req.sortType = 8;
    req.isDesc = true;
    req.index = 0;
    req.count = 20;
    QList<QPair<uint32_t, RiseFallMonitorInfo>> got;
    QList<int32_t> errs;
    const auto callBack = [&](uint32_t id, const RiseFallMonitorInfo &info, int32_t err) {
        got << qMakePair(id, info);
        errs << err;
    };
    const uint32_t id = subscribe ? m_dc->subRFMonitorInfo(req, callBack) : m_dc->requestRFMonitorInfo(req, callBack);
    // The numbers in the request struct become enum names on the wire: monitor type 1 is
    // RFM_type_zt and sort type 8 is rfm_sort_main_funds, while count travels as count_range.
    // index is 0 but still sent.
    QCOMPARE(m_family.requestText(id, 10023),
             "m_type: RFM_type_zt sort_type: rfm_sort_main_funds is_desc: true index: 0 count_range: 20");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    QCOMPARE(got[0].first, id);
    QCOMPARE(errs[0], 0);
    const RiseFallMonitorInfo &info = got[0].second;
    QCOMPARE(info.totalCount, 57);
    QCOMPARE(info.items.size(), 2);
    const RiseFallMonitorItem &a = info.items[0];
    QCOMPARE(a.securityCode, std::string("sh600000"));
    QCOMPARE(a.securityName, std::string("浦发银行"));
    // The type text is mapped to a number: "A" gives 1 here, and "BK" gives 2 for the second item.
    QCOMPARE(a.securityType, 1);
    // The expected value repeats the float multiplication before widening. A double 10.0 could
    // differ in the last bits, and QCOMPARE on doubles is stricter than on floats.
    QCOMPARE(a.rise, double(0.1f * 100.0f));
    // Four plate names were sent and the first three are kept; the fourth is dropped.
    QCOMPARE(a.plate, std::string("银行,上海,破净"));
    // The limit time moves to the last second of its minute, so 10:31:00 becomes 10:31:59. The
    // second item's 15:00:30 instead comes back as 15:00:00, not 15:00:59.
    QCOMPARE(a.upLimitTime, uint64_t(at(10, 31, 59)));
    // Main funds are divided by 1000 and rounded to the nearest whole number, halves away from
    // zero: -1500 gives -2 and 1499 gives 1. Plain integer division would give -1 for the first.
    QCOMPARE(a.mainFunds, int64_t(-2));
    // The literal text "NULL" from the server is shown as two dashes.
    QCOMPARE(a.historyContinuous, std::string("--"));
    // A time sent as 0 counts as not set, and this field uses the all-ones sentinel rather than
    // kUnsetInt64.
    QCOMPARE(a.friedTime, kUnsetInt64AllOnes);
    // Prices travel in thousandths: 11330 is 11.33. The second stock sends no price and gets
    // kUnsetDouble, not 0.
    QCOMPARE(a.lastPrice, 11.33);
    const RiseFallMonitorItem &b = info.items[1];
    QCOMPARE(b.securityType, 2);
    QCOMPARE(b.upLimitTime, uint64_t(at(15, 0, 0)));
    QCOMPARE(b.mainFunds, int64_t(1));
    QCOMPARE(b.lastPrice, kUnsetDouble);

    // A reply under the same id again reaches only a subscription; the
    // monitor list is not pushed, so id 0 reaches nobody.
    m_family.send(10023, 0, reply("QuoteProto.BatchRFMonitorResponse", "ret { err_code: 0 } total_cnt: 3"));
    // seq carries the request id, which is what ties the reply to its callback. The id goes
    // through double because QJsonValue has no unsigned constructor; a double holds every uint32_t
    // exactly.
    m_family.command(QJsonObject{{"op", "send"}, {"cmd", 10023}, {"seq", double(id)},
                            {"reply", reply("QuoteProto.BatchRFMonitorResponse", "ret { err_code: 0 } total_cnt: 4")}});
    // In the one-shot row this holds at once, since one result is already there. The quiet wait
    // and the second comparison are what show that nothing more arrives.
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), subscribe ? 2 : 1, kEventTimeoutMs);
    QTest::qWait(kQuietMs); // what reaches nobody would have come by now
    QCOMPARE(got.size(), subscribe ? 2 : 1);
    if (subscribe)
        QCOMPARE(got.last().second.totalCount, 4);
    // Cancelling must report success in both rows, so a one-shot id is still accepted here after
    // its answer has been delivered.
    QVERIFY(m_dc->cancelSub(id));
}

void tst_MonitorRequests::monitorCountsAndPlateDistribution()
{
    // Leaves out the continuous count on purpose; a missing count in this record reads as 0, not
    // as a sentinel.
    m_family.setReply(10022, reply("QuoteProto.RFMonitorNumInfoOptionalResponse",
                          "ret { err_code: 0 } msg { real_time_num: 61 natural_num: 48 sealing_plate_rate: 0.75 "
                          "yeaterday_profit_rate: 2500 trading_day: 20261217 }"));
    m_family.setReply(10010, reply("QuoteProto.GetStockRiseFallInfoResponse",
                          "ret { err_code: 7 err_msg: \"late\" } info { block_code: \"bk0475\" block_name: \"银行\" "
                          "greater_seven: 2 stop_num: 1 }"));
    QList<RiseFallMonitorNumInfo> counts;
    QList<QPair<StockRiseFallInfo, int32_t>> plates;
    const uint32_t countsId = m_dc->subRfmNumInfo(
        [&](uint32_t, const RiseFallMonitorNumInfo &info, int32_t) { counts << info; });
    const uint32_t plateId = m_dc->subRiseFallInfo(
        "bk0475", [&](uint32_t, const StockRiseFallInfo &info, int32_t err) { plates << qMakePair(info, err); });
    // This request has no fields set, so its text form is empty. The plate request below carries
    // its block code in stock_code.
    QCOMPARE(m_family.requestText(countsId, 10022), QString());
    QCOMPARE(m_family.requestText(plateId, 10010), "stock_code: \"bk0475\"");
    // The two answers belong to separate requests, so the wait asks for both without assuming
    // which comes first.
    QTRY_VERIFY_WITH_TIMEOUT(counts.size() == 1 && plates.size() == 1, kEventTimeoutMs);
    QCOMPARE(counts[0].realTimeNum, 61);
    QCOMPARE(counts[0].naturalNum, 48u);
    QCOMPARE(counts[0].continuousNum, 0u);
    QCOMPARE(counts[0].sealingPlateRate, 0.75f);
    // The profit rate is sent in thousandths, so 2500 becomes 2.5, while the sealing rate above
    // passes through unscaled.
    QCOMPARE(counts[0].yesterdayProfitRate, 2.5f);
    QCOMPARE(counts[0].tradingDay, 20261217u);
    // A server error arrives with what the reply held.
    QCOMPARE(plates[0].second, 7);
    QCOMPARE(plates[0].first.blockName, std::string("银行"));
    QCOMPARE(plates[0].first.greaterSeven, int64_t(2));
    QCOMPARE(plates[0].first.upNum, int64_t(0));
    QCOMPARE(plates[0].first.stopNum, int64_t(1));
    QVERIFY(m_dc->cancelSub(countsId));
    QVERIFY(m_dc->cancelSub(plateId));
}

void tst_MonitorRequests::shortMotions_data()
{
    QTest::addColumn<bool>("subscribe");
    QTest::newRow("one-shot") << false;
    QTest::newRow("subscription") << true;
}

void tst_MonitorRequests::shortMotions()
{
    QFETCH(bool, subscribe);
    m_family.setReply(10021, reply("QuoteProto.BatchShortMotionResponse",
                          "ret { err_code: 0 } total_cnt: 812 "
                          "stk { index: 1 short_type: RocketLaunch stock_code: \"sz000001\" stock_name: \"平安银行\" "
                          "  update_time_sec: 1797469200 rate: 0.0312 last_price: -10555 buy_volume: 300 } "
                          "stk { index: 2 short_type: LargeSell stock_code: \"sh600000\" }"));
    ReqShortMotionInfo req;
    req.clientType = 2;
    req.isDesc = true;
    req.index = 10;
    req.count = 50;
    QList<ShortMotionInfo> got;
    const auto callBack = [&](uint32_t, const ShortMotionInfo &info, int32_t) { got << info; };
    const uint32_t id = subscribe ? m_dc->subShortMotionInfo(req, callBack) : m_dc->requestShortMotionInfo(req, callBack);
    // Client type 2 goes out as SMCT_Money. index and count pass unchanged, count again under the
    // name count_range.
    QCOMPARE(m_family.requestText(id, 10021), "short_type: SMCT_Money is_desc: true index: 10 count_range: 50");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    QCOMPARE(got[0].totalCount, 812);
    QCOMPARE(got[0].items.size(), 2);
    const ShortMotionItem &a = got[0].items[0];
    // Motion names become numbers: RocketLaunch is 2, and LargeSell in the second item is 7.
    QCOMPARE(a.shortType, 2);
    QCOMPARE(a.stockName, std::string("平安银行"));
    QCOMPARE(a.updateTime, int64_t(1797469200));
    // Unlike the rise in the monitor list, this rate is not multiplied by 100; it is only widened
    // from float to double.
    QCOMPARE(a.rate, double(0.0312f));
    // Division by 1000 keeps the sign: -10555 becomes -10.555.
    QCOMPARE(a.lastPrice, -10.555);
    QCOMPARE(a.buyVolume, int64_t(300));
    // Absent fields differ by kind here: a missing volume gives kUnsetInt64 and a missing rate
    // kUnsetDouble, but a missing update time is plain 0.
    QCOMPARE(a.sellVolume, kUnsetInt64);
    QCOMPARE(got[0].items[1].shortType, 7);
    QCOMPARE(got[0].items[1].updateTime, int64_t(0));
    QCOMPARE(got[0].items[1].rate, kUnsetDouble);
    m_family.command(QJsonObject{{"op", "send"}, {"cmd", 10021}, {"seq", double(id)},
                            {"reply", reply("QuoteProto.BatchShortMotionResponse", "ret { err_code: 0 }")}});
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), subscribe ? 2 : 1, kEventTimeoutMs);
    QTest::qWait(kQuietMs); // a one-shot's second answer would have come by now
    QCOMPARE(got.size(), subscribe ? 2 : 1);
    // The result is ignored, unlike in riseFallMonitorList. The call still matters for the
    // subscription row, whose callback refers to the local list.
    m_dc->cancelSub(id);
}

void tst_MonitorRequests::positionChanges()
{
    m_family.setReply(10026, reply("QuoteProto.MoneyFieldLineResponse",
                          "ret { err_code: 0 } stk { trading_day: 20261216 leader_money { money_netput: -1999 } } "
                          "stk { trading_day: 20261217 leader_money { money_netput: 123456789 } }"));
    QList<QVector<IncrDecPostion>> got;
    const uint32_t id = m_dc->subIncDecPositionInfo(
        "sh600000", [&](uint32_t, const QVector<IncrDecPostion> &rows, int32_t) { got << rows; });
    QCOMPARE(m_family.requestText(id, 10026), "stock_code: \"sh600000\"");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    QCOMPARE(got[0].size(), 2);
    QCOMPARE(got[0][0].tradingDay, 20261216);
    // Net amounts are divided by 1000 and cut towards zero: -1999 gives -1 and 123456789 gives
    // 123456. The monitor list rounds its main funds instead, so the two conversions can't be
    // shared.
    QCOMPARE(got[0][0].leaderNetput, int64_t(-1));
    QCOMPARE(got[0][1].leaderNetput, int64_t(123456));
    QVERIFY(m_dc->cancelSub(id));
}

void tst_MonitorRequests::minuteLinkage()
{
    m_family.setReply(27001, reply("QuoteProto.GetFSLDResponse",
                          "ret { err_code: 0 } data { rows { rises { bkcode: \"bk01\" bkname: \"银行\" } "
                          "declines { bkcode: \"bk02\" } } }"));
    m_family.setReply(27003, reply("QuoteProto.GetFSLDCCResponse", "ret { err_code: 0 }"));
    QList<QPair<int, QVector<MinLinkageIndustryRows>>> got;
    // Makes a callback that tags each delivery with a number, so deliveries of the same row type
    // can be told apart by subscription.
    const auto record = [&got](int which) {
        return [&got, which](uint32_t, const QVector<MinLinkageIndustryRows> &rows, int32_t) {
            got << qMakePair(which, rows);
        };
    };
    const uint32_t first = m_dc->subMinLinkageIndustry(GetFSLDRequest(), record(1));
    // An identical request is subscribed twice on purpose. Each gets its own id, its own frame and
    // its own answer; neither is folded into the other.
    const uint32_t second = m_dc->subMinLinkageIndustry(GetFSLDRequest(), record(2));
    const uint32_t concept = m_dc->subMinLinkageConcept(GetFSLDCCRequest(), record(3));
    QCOMPARE(m_family.requestText(first, 27001), QString());
    QCOMPARE(m_family.requestText(second, 27001), QString());
    QCOMPARE(m_family.requestText(concept, 27003), QString());
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 3, kEventTimeoutMs);
    // Answers to separate requests may arrive in any order, so they are sorted by tag before being
    // checked by position. The tags 1, 2 and 3 are distinct, which makes the order definite.
    std::sort(got.begin(), got.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (int i : {0, 1}) {
        QCOMPARE(got[i].second.size(), 1);
        QCOMPARE(got[i].second[0].rises[0].bkName, QStringLiteral("银行"));
        QCOMPARE(got[i].second[0].declines[0].bkCode, QStringLiteral("bk02"));
        QCOMPARE(got[i].second[0].declines[0].bkName, QString());
    }
    QVERIFY(got[2].second.isEmpty()); // no data
    // Kept after delivery: a second reply under the same id arrives too.
    m_family.command(QJsonObject{{"op", "send"}, {"cmd", 27001}, {"seq", double(first)},
                            {"reply", reply("QuoteProto.GetFSLDResponse", "ret { err_code: 0 }")}});
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 4, kEventTimeoutMs);
    // Later deliveries are appended after the three sorted ones. Tag 1 shows that the reply
    // reached the first subscription and not its twin with the same request.
    QCOMPARE(got[3].first, 1);
    for (uint32_t id : {first, second, concept})
        QVERIFY(m_dc->cancelSub(id));
}

void tst_MonitorRequests::marketDetailAndSamples()
{
    // One field is sent as an explicit 0, some are left out, and the second list entry has no
    // time. Together they separate "zero" from "not sent".
    m_family.setReply(10036, reply("QuoteProto.GetMarketDetailInfoResponse",
                          "ret { err_code: 0 } detailInfo { stockCode: \"sh000001\" name: \"上证指数\" "
                          "currTurnover: 512345678901 upLimitNum: 0 downLimitNum: 12 "
                          "lastDiffTurnoverList { updateTime: 930 diffTurnover: -2500 } "
                          "lastDiffTurnoverList { diffTurnover: 1 } }"));
    m_family.setReply(10035, reply("QuoteProto.GetMarketSampleInfoResponse",
                          "ret { err_code: 0 } shInfo { stockCode: \"sh000001\" currTurnover: 1234567 } "
                          "fiveDayMaxTurnover: 1500"));
    GetMarketDetailInfoRequest req;
    req.stockCode = "sh000001";
    req.beforeDay = 5;
    QList<MarketDetailInfo> details;
    QList<MarketSampleInfoResponse> samples;
    const uint32_t detailId = m_dc->subMarketDetailInfo(
        req, [&](uint32_t, const MarketDetailInfo &info, int32_t) { details << info; });
    const uint32_t sampleId = m_dc->subMarketSapmleInfo(
        [&](uint32_t, MarketSampleInfoResponse &info, int32_t) { samples << info; });
    QCOMPARE(m_family.requestText(detailId, 10036), "stockCode: \"sh000001\" beforeDay: 5");
    QCOMPARE(m_family.requestText(sampleId, 10035), QString());
    QTRY_VERIFY_WITH_TIMEOUT(details.size() == 1 && samples.size() == 1, kEventTimeoutMs);
    const MarketDetailInfo &d = details[0];
    QCOMPARE(d.name, std::string("上证指数"));
    // Turnover is divided by 1000 without losing the fraction: 512345678901 becomes 512345678.901.
    // The differences follow the same scale, so -2500 is -2.5 and 1 is 0.001.
    QCOMPARE(d.currTurnover, 512345678.901);
    QCOMPARE(d.upLimitNum, 0); // sent as 0: no stock at the limit
    QCOMPARE(d.downLimitNum, 12);
    // Not sent, so the sentinel appears instead of 0; the limit count above was sent as 0 and
    // stays 0.
    QCOMPARE(d.upPercent, kUnsetFloat);
    QCOMPARE(d.lastDiffTurnoverList.size(), 2);
    QCOMPARE(d.lastDiffTurnoverList[0].diffTurnover, -2.5);
    QCOMPARE(d.lastDiffTurnoverList[1].updateTime, kUnsetInt);
    QCOMPARE(d.lastDiffTurnoverList[1].diffTurnover, 0.001);
    QCOMPARE(samples[0].shInfo.currTurnover, 1234.567);
    // A whole sub-message missing from the reply still gives a usable record, with empty text and
    // unset numbers.
    QCOMPARE(samples[0].cybInfo.stockCode, std::string());
    QCOMPARE(samples[0].cybInfo.currTurnover, kUnsetDouble);
    QCOMPARE(samples[0].fiveDayMaxTurnover, 1.5);
    QVERIFY(m_dc->cancelSub(detailId));
    QVERIFY(m_dc->cancelSub(sampleId));
}

// The accepted set is exactly 18001, 18003 and 18004. The refused rows probe its neighbours,
// commands used by other requests, the heartbeat's 0 and a negated valid command.
void tst_MonitorRequests::indicators_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("18001") << 18001 << true;
    QTest::newRow("18003") << 18003 << true;
    QTest::newRow("18004") << 18004 << true;
    QTest::newRow("18000 refused") << 18000 << false;
    QTest::newRow("18005 refused") << 18005 << false;
    QTest::newRow("batch quotes refused") << 10003 << false;
    QTest::newRow("log-in refused") << 1001 << false;
    QTest::newRow("heartbeat refused") << 0 << false;
    QTest::newRow("negative refused") << -18001 << false;
}

void tst_MonitorRequests::indicators()
{
    QFETCH(int, command);
    QFETCH(bool, accepted);
    if (!accepted) {
        // The caller must not pick any other command for the frame.
        // Heartbeats (command 0) go on meanwhile; anything else is ours.
        const auto requests = [this] {
            // Counts the frames the peer has seen with a non-zero command. Comparing the count
            // before and after catches a frame sent under whatever command, not only the one asked
            // for.
            int n = 0;
            for (const QJsonObject &frame : m_peer->frames())
                n += frame.value("cmd").toInt() != 0;
            return n;
        };
        const int framesBefore = requests();
        ReqZhibiaoInfo req;
        req.code = "sh600000";
        req.command = command;
        int calls = 0;
        // Id 0 is the sign of refusal. No frame goes out and the callback is not called, not even
        // with an error, so a caller has to check the returned id.
        QCOMPARE(m_dc->requestZhibiaoInfo(req, [&](uint32_t, const ZhibiaoInfo &, int32_t) { ++calls; }), 0u);
        QTest::qWait(kQuietMs);
        QCOMPARE(requests(), framesBefore);
        QCOMPARE(calls, 0);
        return;
    }
    m_family.setReply(command, reply("QuoteProto.GetZhibiaoResponse",
                            "ret { err_code: 0 } ztype: TIMA dot_info { upserttime_time: 1797469200 stype: 2 } "
                            "col_info { color_type: 1 upserttime_time: 1797469260 high: 12500 }"));
    ReqZhibiaoInfo req;
    req.code = "sh600000";
    req.command = command;
    // Type 3 travels as TIMA and is mapped back to 3 in the answer.
    req.ztype = 3;
    req.startTime = 1797400000;
    req.endTime = 1797480000;
    QList<ZhibiaoInfo> got;
    const uint32_t id = m_dc->requestZhibiaoInfo(req, [&](uint32_t, const ZhibiaoInfo &info, int32_t) { got << info; });
    QCOMPARE(m_family.requestText(id, command),
             "stock_code: \"sh600000\" ztype: TIMA start_time: 1797400000 end_time: 1797480000");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    QCOMPARE(got[0].ztype, 3);
    QCOMPARE(got[0].dots.size(), 1);
    QCOMPARE(got[0].dots[0].stype, 2);
    QCOMPARE(got[0].columns.size(), 1);
    // Column values are handed over as sent: 12500 stays 12500, with no division by 1000, and the
    // missing low reads as 0 rather than a sentinel.
    QCOMPARE(got[0].columns[0].high, 12500);
    QCOMPARE(got[0].columns[0].low, 0);
    m_dc->cancelSub(id);
}

void tst_MonitorRequests::pressureLine()
{
    m_family.setReply(10044, reply("QuoteProto.PressureLineResponse",
                          "ret { err_code: 0 } supportline { blockCode: \"概念01\" tradday: 20261217 close: 1234.5 }"));
    PressureLineRequest req;
    req.blockCode = QStringLiteral("概念01");
    QList<PressureLineResponse> got;
    const uint32_t id = m_dc->requestPressureLine(
        req, [&](uint32_t, const PressureLineResponse &lines, int32_t) { got << lines; });
    // The non-ASCII block code must survive the trip from QString to the wire and back unchanged.
    QCOMPARE(m_family.requestText(id, 10044), "blockCode: \"概念01\"");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    QCOMPARE(got[0].supportLine.blockCode, QStringLiteral("概念01"));
    QCOMPARE(got[0].supportLine.tradeDay, 20261217);
    // This price is sent as a fractional number and is not rescaled. The other line is missing
    // from the reply, so its close is the unset sentinel.
    QCOMPARE(got[0].supportLine.close, 1234.5);
    QCOMPARE(got[0].pressureLine.close, kUnsetDouble);
    // One-shot: a second reply under the id reaches nobody.
    m_family.command(QJsonObject{{"op", "send"}, {"cmd", 10044}, {"seq", double(id)},
                            {"reply", reply("QuoteProto.PressureLineResponse", "ret { err_code: 0 }")}});
    QTest::qWait(kQuietMs);
    QCOMPARE(got.size(), 1);
}

void tst_MonitorRequests::unreadableReplyIsAnError()
{
    // A length-delimited field that runs past the end of the body.
    m_family.setReply(10022, QJsonObject{{"hex", "12ff01"}});
    QList<QPair<RiseFallMonitorNumInfo, int32_t>> got;
    const uint32_t id = m_dc->subRfmNumInfo(
        [&](uint32_t, const RiseFallMonitorNumInfo &info, int32_t err) { got << qMakePair(info, err); });
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    // A body that can't be parsed still produces one callback, carrying this error code and a
    // default record, so a caller is not left waiting for an answer.
    QCOMPARE(got[0].second, ResponseReciever::kErrorBadReply);
    QCOMPARE(got[0].first.realTimeNum, 0);
    QVERIFY(m_dc->cancelSub(id));
}

void tst_MonitorRequests::pushListeners()
{
    QStringList notices;
    m_dc->subPushMessage([&notices](const PushMessage &m) { notices << QStringLiteral("first ") + m.title; });
    // There is a single slot for push messages: the second listener replaces the first. If both
    // were kept, an entry starting with "first " would show up in the list.
    m_dc->subPushMessage([&notices](const PushMessage &m) {
        notices << QStringList{m.title, m.alert, m.targetType, m.targetId, m.url}.join('|');
    });
    m_family.send(5555, 0, reply("QuoteProto.PushNotify", "title: \"涨停提醒\" alert: \"a\" url: \"http://127.0.0.1/x\""));
    QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, kEventTimeoutMs);
    // Fields missing from the push arrive as empty strings, which leaves the empty places between
    // the separators.
    QCOMPARE(notices[0], QStringLiteral("涨停提醒|a|||http://127.0.0.1/x"));

    QList<std::string> kicks;
    m_dc->subUserKickMsg([&kicks](const UserLoginKickInfo &k) { kicks << k.kickDesc; });
    m_family.send(1003, 0, reply("QuoteProto.UserLoginKickInfo", "uid: 880101 device_type: device_pc"));
    m_family.send(1003, 0, reply("QuoteProto.UserLoginKickInfo", "uid: 880101 device_type: device_pc kick_desc: \"另一台电脑\""));
    QTRY_COMPARE_WITH_TIMEOUT(kicks.size(), 2, kEventTimeoutMs);
    // The first kick has no description and gets the built-in text; the second brings its own,
    // which is passed on unchanged.
    QCOMPARE(kicks[0], std::string("您的账号已在别处登录，确认是否是本人行为!"));
    QCOMPARE(kicks[1], std::string("另一台电脑"));

    QStringList cms;
    // Unlike push messages, CMS messages go to several listeners at once, each with its own id for
    // removal.
    const uint32_t a = m_dc->subCmsPushMessage([&cms](const CmsInfoMessage &m) { cms << "a:" + m.infoMsg; });
    const uint32_t b = m_dc->subCmsPushMessage(
        [&cms](const CmsInfoMessage &m) { cms << QStringLiteral("b:%1:%2").arg(m.infoType).arg(m.infoMsg); });
    QVERIFY(a != b);
    // The text holds an embedded NUL. Both listeners must receive only what stands before it, so
    // the tail after the NUL is dropped.
    m_family.send(5556, 0, reply("QuoteProto.CmsInfoMsg", "info_type: 3 info_msg: \"新闻\\000尾巴\""));
    QTRY_COMPARE_WITH_TIMEOUT(cms.size(), 2, kEventTimeoutMs);
    QCOMPARE(cms, (QStringList{"a:新闻", "b:3:新闻"}));
    m_dc->unsubCmsPushMessage(a);
    // Cancelling the same id twice must do no harm: the next message still reaches listener b, and
    // only b.
    m_dc->unsubCmsPushMessage(a);
    m_family.send(5556, 0, reply("QuoteProto.CmsInfoMsg", "info_type: 4 info_msg: \"x\""));
    QTRY_COMPARE_WITH_TIMEOUT(cms.size(), 3, kEventTimeoutMs);
    QTest::qWait(kQuietMs);
    QCOMPARE(cms.last(), QStringLiteral("b:4:x"));
    QCOMPARE(cms.size(), 3);
    m_dc->unsubCmsPushMessage(b);
    // An empty function clears a single-slot listener. This is needed because the stored lambdas
    // refer to lists that end with this function, while the DataController lives on.
    m_dc->subPushMessage({});
    m_dc->subUserKickMsg({});
}

void tst_MonitorRequests::subscriptionsArePolled()
{
    // Inside the trading-hours poll window, whatever the machine's clock says.
    Vorncfg::getInstance()->setSysTime(at(10, 0, 0));
    m_family.setReply(10022, reply("QuoteProto.RFMonitorNumInfoOptionalResponse", "ret { err_code: 0 }"));
    m_family.setReply(27003, reply("QuoteProto.GetFSLDCCResponse", "ret { err_code: 0 }"));
    m_family.setReply(10021, reply("QuoteProto.BatchShortMotionResponse", "ret { err_code: 0 }"));
    const auto ignore = [](auto &&...) {};
    const uint32_t counts = m_dc->subRfmNumInfo(ignore);
    const uint32_t concept = m_dc->subMinLinkageConcept(GetFSLDCCRequest(), ignore);
    const uint32_t oneShot = m_dc->requestShortMotionInfo(ReqShortMotionInfo(), ignore);
    // Each count includes the first request, so three and two frames under unchanged ids show at
    // least two repeats of one subscription and one of the other.
    QTRY_VERIFY_WITH_TIMEOUT(m_family.framesOf(counts, 10022) >= 3 && m_family.framesOf(concept, 27003) >= 2, kEventTimeoutMs);
    // Checked only after the subscriptions have been polled, so a one-shot that was wrongly
    // repeated would have had the chance to show a second frame.
    QCOMPARE(m_family.framesOf(oneShot, 10021), 1);
    QVERIFY(m_dc->cancelSub(counts));
    QVERIFY(m_dc->cancelSub(concept));
    // Frames sent just before the cancel may still be on their way to the peer, so the baseline is
    // taken only once the sum has stopped changing.
    const int sent = settledCount([&] { return m_family.framesOf(counts, 10022) + m_family.framesOf(concept, 27003); }, kQuietMs);
    QTest::qWait(3500);
    // A poll that survived cancelling would raise the sum during the wait; it has to match the
    // baseline exactly.
    QCOMPARE(m_family.framesOf(counts, 10022) + m_family.framesOf(concept, 27003), sent);
    m_family.quietPoll();
}

QTEST_GUILESS_MAIN(tst_MonitorRequests)
#include "tst_monitorrequests.moc"

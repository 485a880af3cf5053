// Price alert and stock-selection requests of DataController end to end: the
// Python quote-server peer decodes each request with its own protobuf runtime
// and answers with canned replies; the callbacks must see the hand-computed
// records.
#include "clientsocket/rsasignature.h"
#include "datacontroller/datacontroller.h"
#include "markettime.h"
#include "packetprocessor/responsereciever.h"
#include "familypeer.h"
#include "quotepeerprocess.h"
#include "vorncfg.h"

#include <QtTest>

#include <cfloat>

using namespace VornData;

namespace {

// This is an upper bound, not a delay: the QTRY macros go on as soon as their condition holds, so
// a passing run does not pay for it.
constexpr int kEventTimeoutMs = 10000;
// Five poll ticks of one second, with room to spare.
constexpr int kPollTimeoutMs = 15000;
// Long enough for a stray frame or callback to have arrived.
constexpr int kQuietMs = 500;
// The expected request texts spell this number out as "uid: 880099", so those literals have to
// change along with it.
constexpr quint64 kUid = 880099;
// This is minus DBL_MIN, the default for pool figures such as winLose and rateHigh when the reply
// leaves them out. Other doubles of the same record, such as lastPrice, use DBL_MAX instead, so
// the two defaults must not be mixed up.
constexpr double kPoolUnset = -2.2250738585072014e-308;

// Pairs each command number with the request message it carries, and is handed to the peer fixture
// at start. 22018, 22020 and 22021 share one message, so for those the command number alone tells
// which question was asked.
const char *const kRequestMessages[][2] = {
    {"17002", "QuoteProto.WarnRequest"},
    {"17003", "QuoteProto.WarnQueryRequest"},
    {"17004", "QuoteProto.WarnDeleteByStockRequest"},
    {"17005", "QuoteProto.MessageWarnRequest"},
    {"17006", "QuoteProto.WarnDoneQueryRequest"},
    {"17007", "QuoteProto.WarnDoneQueryFlagRequest"},
    {"22012", "QuoteProto.BuySellRequestAdd"},
    {"22014", "QuoteProto.StockPoolsRequestAdd"},
    {"22015", "QuoteProto.HotStockSelectToTalItemRequest"},
    {"22016", "QuoteProto.HotStockSelectItemRequest"},
    {"22017", "QuoteProto.HotStockSelectStockRequest"},
    {"22018", "QuoteProto.JingXuanPoolsRequest"},
    {"22020", "QuoteProto.JingXuanPoolsRequest"},
    {"22021", "QuoteProto.JingXuanPoolsRequest"},
    {"25001", "QuoteProto.GetCpgjRequest"},
    {"26001", "QuoteProto.GetSightingRequest"},
};

// Builds one canned answer from a message name and its body in protobuf text form. The text is a
// QString because several bodies hold Chinese characters, while the message names are plain ASCII.
// Put several of these in a QJsonArray to have one request answered more than once.
QJsonObject reply(const char *message, const QString &text)
{
    return QJsonObject{{"message", QString::fromLatin1(message)}, {"text", text}};
}

} // namespace

// The test functions share one running peer and one DataController, set up in initTestCase. Each
// function follows the same order: set the canned reply for a command, send the request, compare
// what the peer decoded, then wait for the callback and compare the records. The reply has to be
// set first, because the peer may answer as soon as the request arrives.
class tst_AlertSelRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void alertSettings();
    void alertDeletionAnsweredTwiceCallsOnce();
    void alertQueries();
    void firedAlertFlagIsPolled();
    void hotStockSelection();
    void selectedPools();
    void stockPoolHistory_data();
    void stockPoolHistory();
    void signalSeries();
    void unreadableReplyIsAnError();

private:
    // Started and stopped once for the whole run. m_peer and m_dc below are taken from it after
    // the start and set to null after the stop, so they may be used only in between.
    FamilyPeer m_family;
    QuotePeerProcess *m_peer = nullptr;
    DataController *m_dc = nullptr;
};

void tst_AlertSelRequests::initTestCase()
{
    // QVERIFY2 leaves the function on failure, before the two pointers are set. Qt Test then skips
    // the test functions, so none of them runs with a null m_dc.
    QVERIFY2(m_family.start(kUid, kRequestMessages), qPrintable(m_family.errorString()));
    m_peer = m_family.peer();
    m_dc = m_family.dc();
}

void tst_AlertSelRequests::cleanupTestCase()
{
    m_family.stop();
    m_peer = nullptr;
    m_dc = nullptr;
    // firedAlertFlagIsPolled sets a fixed time on this process-wide instance; put it back to 0 so
    // that the value does not outlive the test.
    Vorncfg::getInstance()->setSysTime(0);
}

// Sends two price-alert requests and one message-alert request, one after the other, and checks
// both directions: how the numeric codes of the items become enum names on the wire, and how the
// server's err_code comes back paired with the request id.
void tst_AlertSelRequests::alertSettings()
{
    QList<QPair<uint32_t, int32_t>> got;
    // One callback serves the three requests. Since got grows by one per answer, the expected size
    // in each wait below tells which request is being waited for.
    auto record = [&](uint32_t id, int32_t err) { got << qMakePair(id, err); };

    m_family.setReply(17002, reply("QuoteProto.WarnResponse", "ret { err_code: 0 }"));
    WarnReqInfo alerts;
    alerts.state = 1;
    // The items are code, value, direction and type. Direction 0 goes out as Rise and 1 as Down;
    // type 0 goes out as Price and 1 as Day_Rate. The two entries for sh600000 must stay separate
    // and in this order.
    alerts.items = {{"sh600000", 12.5, 0, 0}, {"sh600000", 10.0, 1, 0}, {"sz000001", 0.05, 0, 1}};
    const uint32_t setId = m_dc->requestWarn(alerts, record);
    QCOMPARE(m_family.requestText(setId, 17002),
             "state: 1 "
             "stocks { stock_code: \"sh600000\" warn_value: 12.5 warn_direction: WarnDirection_Rise "
             "warn_type: WarnType_Price } "
             "stocks { stock_code: \"sh600000\" warn_value: 10.0 warn_direction: WarnDirection_Down "
             "warn_type: WarnType_Price } "
             "stocks { stock_code: \"sz000001\" warn_value: 0.05 warn_direction: WarnDirection_Rise "
             "warn_type: WarnType_Day_Rate }");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    QCOMPARE(got.last(), qMakePair(setId, 0));

    // A refusal is not swallowed: the 9 from the server reaches the callback unchanged.
    m_family.setReply(17002, reply("QuoteProto.WarnResponse", "ret { err_code: 9 err_msg: \"refused\" }"));
    const uint32_t emptyId = m_dc->requestWarn(WarnReqInfo{}, record);
    // A default request still writes its state, so the decoded text is "state: 0" and not empty.
    QCOMPARE(m_family.requestText(emptyId, 17002), "state: 0");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, kEventTimeoutMs);
    QCOMPARE(got.last(), qMakePair(emptyId, 9));

    m_family.setReply(17005, reply("QuoteProto.WarnResponse", "ret { err_code: 0 }"));
    MessageWarnReqInfo messages;
    messages.state = 1;
    // Type 6 goes out as Research and 0 as Order. The zero is written to the wire too, as the
    // second stock in the expected text shows.
    messages.items = {{"sz000002", 6}, {"sz000002", 0}};
    const uint32_t messageId = m_dc->requestMessageWarn(messages, record);
    QCOMPARE(m_family.requestText(messageId, 17005),
             "state: 1 stocks { stock_code: \"sz000002\" warn_type: MessageWarnType_Research } "
             "stocks { stock_code: \"sz000002\" warn_type: MessageWarnType_Order }");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 3, kEventTimeoutMs);
    QCOMPARE(got.last(), qMakePair(messageId, 0));

    // Answered one-shots are gone.
    for (uint32_t id : {setId, emptyId, messageId})
        QVERIFY(!m_dc->cancelSub(id));
}

// One request gets two answers. The deletion is a one-shot, so the first answer uses up its entry
// and the second must find no callback.
void tst_AlertSelRequests::alertDeletionAnsweredTwiceCallsOnce()
{
    // The two answers carry different codes, 4 and then 0, so the recorded code shows which of
    // them got through.
    m_family.setReply(17004, QJsonArray{reply("QuoteProto.WarnResponse", "ret { err_code: 4 }"),
                               reply("QuoteProto.WarnResponse", "ret { err_code: 0 }")});
    QList<QPair<uint32_t, int32_t>> got;
    const uint32_t id
        = m_dc->requestDeleteWarn("sh600000", [&](uint32_t i, int32_t err) { got << qMakePair(i, err); });
    QCOMPARE(m_family.requestText(id, 17004), "stockcode: \"sh600000\"");
    // Counts the answers the peer reports as sent for this request. The sequence number is a JSON
    // number, read as a double because that holds each 32-bit id exactly, while toInt falls back
    // to its default beyond the int range.
    const auto sentReplies = [this, id] {
        int n = 0;
        for (const QJsonObject &e : m_peer->events())
            n += e.value("event") == "sent" && uint32_t(e.value("seq").toDouble()) == id;
        return n;
    };
    // Wait until both answers have left the peer. Otherwise the quiet time below could pass before
    // the second one was sent, and the test would prove nothing.
    QTRY_COMPARE_WITH_TIMEOUT(sentReplies(), 2, kEventTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty(), kEventTimeoutMs);
    QTest::qWait(kQuietMs); // the second answer would reach the callback in this time
    // Comparing the whole list checks three things at once: one call, the right id, and the code
    // of the first answer.
    QCOMPARE(got, (QList<QPair<uint32_t, int32_t>>{{id, 4}}));
    QVERIFY(!m_dc->cancelSub(id));
}

// Covers the three alert queries: the alerts that are set, the alerts that have fired, and the
// flag for fired alerts. Each is a one-shot whose records are compared field by field with the
// canned reply.
void tst_AlertSelRequests::alertQueries()
{
    // The first stock has one alert and the second has two, so the checks below can tell grouping
    // by stock from a flat list.
    m_family.setReply(17003, reply("QuoteProto.WarnQueryResponse",
                          "ret { err_code: 0 } "
                          "pricewarnstocks { stockcode: \"sh600000\" warnitem { stock_code: \"sh600000\" "
                          "  warn_value: 12.5 warn_direction: WarnDirection_Down warn_type: WarnType_Price } } "
                          "pricewarnstocks { stockcode: \"sz000001\" warnitem { stock_code: \"sz000001\" "
                          "  warn_value: 0.05 warn_direction: WarnDirection_Rise warn_type: WarnType_Day_Rate } "
                          "  warnitem { stock_code: \"sz000001\" warn_value: 0.02 warn_direction: WarnDirection_Rise "
                          "  warn_type: WarnType_Three_Minutes } }"));
    QList<WarnInfo> infos;
    QList<int32_t> errs;
    // The callback reads queryId by reference, so it must not run before requestWarnInfos has
    // returned and the id is stored. A failed QCOMPARE in here leaves just the lambda; infos then
    // stays empty and the wait below fails as well.
    const uint32_t queryId = m_dc->requestWarnInfos(kUid, [&](uint32_t i, const WarnInfo &w, int32_t err) {
        QCOMPARE(i, queryId);
        infos << w;
        errs << err;
    });
    QCOMPARE(m_family.requestText(queryId, 17003), "uid: 880099");
    QTRY_COMPARE_WITH_TIMEOUT(infos.size(), 1, kEventTimeoutMs);
    QCOMPARE(errs, QList<int32_t>{0});
    const WarnInfo &w = infos.first();
    QCOMPARE(w.priceWarnStocks.size(), 2);
    // The reply holds price alerts and nothing else, so the list of message alerts has to stay
    // empty.
    QVERIFY(w.messageWarnStocks.isEmpty());
    QCOMPARE(w.priceWarnStocks[0].first, QStringLiteral("sh600000"));
    QCOMPARE(w.priceWarnStocks[0].second.size(), 1);
    QCOMPARE(w.priceWarnStocks[0].second[0].warnValue, 12.5);
    // Directions come back with the same numbers that alertSettings sends: Down is 1.
    QCOMPARE(w.priceWarnStocks[0].second[0].warnDirection, 1);
    QCOMPARE(w.priceWarnStocks[1].first, QStringLiteral("sz000001"));
    QCOMPARE(w.priceWarnStocks[1].second.size(), 2);
    QCOMPARE(w.priceWarnStocks[1].second[1].stockCode, std::string("sz000001"));
    QCOMPARE(w.priceWarnStocks[1].second[1].warnValue, 0.02);
    // WarnType_Three_Minutes arrives as 2, next to 0 for Price and 1 for Day_Rate in requests.
    QCOMPARE(w.priceWarnStocks[1].second[1].warnType, 2);

    // The reply carries err_code 1 together with a full record. Both must arrive: a non-zero code
    // does not make the data disappear.
    m_family.setReply(17006, reply("QuoteProto.WarnDoneQueryResponse",
                          "ret { err_code: 1 } pricewarnstocks { uid: 880099 idtype: 1 stock_code: \"sh600000\" "
                          "stock_name: \"浦发银行\" warn_type: WarnType_Price warn_direction: WarnDirection_Rise "
                          "warn_value: 12.5 msgtype: 0 content: \"股价涨到12.50元\" contenturl: \"\" related_id: 7 "
                          "lastprice: 12.51 turnover: 152445750.5 volume: 12350 update_time: 1797480000 "
                          "abtime: 1797479999 abrate: 0.0425 id: 123456789012 }"));
    QList<QVector<WarnDoneInfo>> done;
    // The end value 1797480000000 does not fit in 32 bits; the request text below shows that it
    // goes out whole.
    const uint32_t doneId = m_dc->requestWarnDoneInfos(
        ReqWarnDoneInfo{1797480000000, 20}, [&](uint32_t, const QVector<WarnDoneInfo> &r, int32_t err) {
            done << r;
            errs << err;
        });
    QCOMPARE(m_family.requestText(doneId, 17006), "end: 1797480000000 number: 20");
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, kEventTimeoutMs);
    // errs also holds the 0 from the first query, so look at the last entry.
    QCOMPARE(errs.last(), 1);
    QCOMPARE(done.first().size(), 1);
    const WarnDoneInfo &d = done.first().first();
    QCOMPARE(d.uid, uint64_t(kUid));
    QCOMPARE(d.stockName, QStringLiteral("浦发银行"));
    QCOMPARE(d.content, QStringLiteral("股价涨到12.50元"));
    QCOMPARE(d.warnValue, 12.5);
    QCOMPARE(d.lastPrice, 12.51);
    QCOMPARE(d.turnover, 152445750.5);
    QCOMPARE(d.volume, int64_t(12350));
    QCOMPARE(d.abRate, 0.0425);
    // 123456789012 is above the 32-bit range, so a narrowed id would fail here.
    QCOMPARE(d.id, int64_t(123456789012));

    m_family.setReply(17007, reply("QuoteProto.WarnDoneQueryFlagResponse", "ret { err_code: 0 } flag: 1"));
    QList<QPair<int32_t, int32_t>> flags;
    const uint32_t flagId = m_dc->requestWarnDoneFlag(
        kUid, [&](uint32_t, int32_t flag, int32_t err) { flags << qMakePair(flag, err); });
    QCOMPARE(m_family.requestText(flagId, 17007), "uid: 880099");
    QTRY_COMPARE_WITH_TIMEOUT(flags.size(), 1, kEventTimeoutMs);
    // The pair holds the flag first and the error second, so (1, 0) means flag set and no error.
    QCOMPARE(flags.first(), qMakePair(1, 0));
    // The three requests have been answered, so cancelSub finds none of their ids any more.
    for (uint32_t id : {queryId, doneId, flagId})
        QVERIFY(!m_dc->cancelSub(id));
}

// A subscription for the fired-alert flag is asked again by a timer, whereas requestWarnDoneFlag
// asks once. Both run here with the same command and uid, so the id alone keeps their answers
// apart.
void tst_AlertSelRequests::firedAlertFlagIsPolled()
{
    // Inside the poll window.
    Vorncfg::getInstance()->setSysTime(MarketTime::toSecs(QDate(2026, 12, 17), QTime(10, 0)));
    m_family.setReply(17007, reply("QuoteProto.WarnDoneQueryFlagResponse", "ret { err_code: 0 } flag: 1"));
    QList<QPair<int32_t, int32_t>> subCalls;
    const uint32_t subId = m_dc->subWarnDoneFlag(
        kUid, [&](uint32_t i, int32_t flag, int32_t err) {
            QCOMPARE(i, subId);
            subCalls << qMakePair(flag, err);
        });
    QCOMPARE(m_family.requestText(subId, 17007), "uid: 880099");
    QTRY_COMPARE_WITH_TIMEOUT(subCalls.size(), 1, kEventTimeoutMs);
    QCOMPARE(subCalls.first(), qMakePair(1, 0));

    int onceCalls = 0;
    // Sent while the subscription is live. Its answer must reach this callback and end this entry,
    // leaving the one under subId in place.
    const uint32_t onceId = m_dc->requestWarnDoneFlag(kUid, [&](uint32_t, int32_t, int32_t) { ++onceCalls; });
    QTRY_COMPARE_WITH_TIMEOUT(onceCalls, 1, kEventTimeoutMs);
    QVERIFY(!m_dc->cancelSub(onceId));

    // The subscription survives the one-shot and is asked again under its id.
    m_family.setReply(17007, reply("QuoteProto.WarnDoneQueryFlagResponse", "ret { err_code: 0 } flag: 0"));
    // The test subscribes once, so a second frame under subId can come only from the poll. That is
    // why this wait uses the longer poll timeout.
    QTRY_VERIFY_WITH_TIMEOUT(m_family.framesOf(subId, 17007) >= 2, kPollTimeoutMs);
    QCOMPARE(m_family.requestText(subId, 17007), "uid: 880099");
    // Not an exact count, since the poll may go on and bring further answers while the test waits.
    QTRY_VERIFY_WITH_TIMEOUT(subCalls.size() >= 2, kEventTimeoutMs);
    QCOMPARE(subCalls.last(), qMakePair(0, 0));
    // The one-shot must not be drawn into the poll: one frame was sent for it and its callback ran
    // once.
    QCOMPARE(m_family.framesOf(onceId, 17007), 1);
    QCOMPARE(onceCalls, 1);
    // True here, unlike for answered one-shots: the subscription stays registered until it is
    // cancelled.
    QVERIFY(m_dc->cancelSub(subId));
    m_family.quietPoll();
}

// Walks down the selection tree, from the list of kinds to the plates of one kind and then to the
// stocks of chosen plates, and checks at each level the request text and the converted rows.
void tst_AlertSelRequests::hotStockSelection()
{
    m_family.setReply(22015, reply("QuoteProto.HotStockSelectToTalItemResponse",
                          "ret { err_code: 0 } total_info { item_type: \"1\" item_name: \"题材\" } "
                          "total_info { item_type: \"2\" item_name: \"业绩\" }"));
    QVector<TotalInfoItem> totals;
    const uint32_t totalsId = m_dc->requestHotStockSelectToTalItemRequest(
        [&](uint32_t, const QVector<TotalInfoItem> &r, int32_t) { totals = r; });
    // This request has no fields to set, so its decoded text is empty.
    QCOMPARE(m_family.requestText(totalsId, 22015), "");
    QTRY_COMPARE_WITH_TIMEOUT(totals.size(), 2, kEventTimeoutMs);
    QCOMPARE(totals[1].itemName, QStringLiteral("业绩"));

    m_family.setReply(22016, reply("QuoteProto.HotStockSelectItemResponse",
                          "ret { err_code: 3 } block_info { block_code: \"bk01\" block_name: \"锂电\" }"));
    QList<int32_t> itemCalls;
    QVector<BlockInfoItem> blocks;
    const uint32_t itemsId = m_dc->requestHotStockSelectItems(
        QStringLiteral("题材"), [&](uint32_t, const QVector<BlockInfoItem> &r, int32_t stockNum, int32_t err) {
            blocks = r;
            itemCalls << stockNum << err;
        });
    QCOMPARE(m_family.requestText(itemsId, 22016), "select_type: \"题材\"");
    // One call appends the stock number and then the code, so {0, 3} stands for a single answer.
    // The reply gives no stock number, which yields 0, and the plate is delivered in spite of
    // err_code 3.
    QTRY_COMPARE_WITH_TIMEOUT(itemCalls, (QList<int32_t>{0, 3}), kEventTimeoutMs);
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(blocks[0].blockName, QStringLiteral("锂电"));

    m_family.setReply(22017, reply("QuoteProto.HotStockSelectStockResponse",
                          "ret { err_code: 0 } stock_info { stock_code: \"sh600000\" stock_block_name: \"锂电\" }"));
    QList<QVector<StockInfoItem>> stocks;
    auto keep = [&](uint32_t, const QVector<StockInfoItem> &r, int32_t) { stocks << r; };
    // With an empty plate list no block_code is written, and the request is narrowed by the kind
    // alone.
    const uint32_t noPlatesId = m_dc->requestHotStockSelectStockDetail(QStringLiteral("题材"), {}, keep);
    QCOMPARE(m_family.requestText(noPlatesId, 22017), "select_type: \"题材\"");
    const uint32_t platesId
        = m_dc->requestHotStockSelectStockDetail(QStringLiteral("题材"), {"bk01", "bk02"}, keep);
    QCOMPARE(m_family.requestText(platesId, 22017), "block_code: \"bk01\" block_code: \"bk02\" select_type: \"题材\"");
    // Both requests share the callback and the canned reply, so the count of 2 shows that each of
    // them was answered.
    QTRY_COMPARE_WITH_TIMEOUT(stocks.size(), 2, kEventTimeoutMs);
    QCOMPARE(stocks[1].size(), 1);
    QCOMPARE(stocks[1][0].stockCode, QStringLiteral("sh600000"));
    QCOMPARE(stocks[1][0].stockBlockName, QStringLiteral("锂电"));
    // The reply has no value for this field, so it keeps the DBL_MAX default.
    QCOMPARE(stocks[1][0].reservedDouble, DBL_MAX);
}

// Covers the pool list, the trading days of one pool and the stocks of one pool on one day. The
// three use the same request and response messages and differ in the command number and in the
// fields that are filled.
void tst_AlertSelRequests::selectedPools()
{
    // The labels are split by position. A, B, C, D gives first A, middle B and C, last D. The
    // single label of the second pool becomes the first one, and the last stays empty instead of
    // repeating it.
    m_family.setReply(22018, reply("QuoteProto.JingXuanPoolsResponse",
                          "ret { err_code: 0 } stks { label: \"A\" label: \"B\" label: \"C\" label: \"D\" "
                          "stks: \"sh600000\" xuangutype: 7 } stks { label: \"独\" xuangutype: 8 } "
                          "updatetime: 1797480000"));
    QList<SelectedStkPoolItem> pools;
    const uint32_t poolsId
        = m_dc->requestSelectStkPools([&](uint32_t, const QList<SelectedStkPoolItem> &p) { pools = p; });
    QCOMPARE(m_family.requestText(poolsId, 22018), "tradingday: 0");
    QTRY_COMPARE_WITH_TIMEOUT(pools.size(), 2, kEventTimeoutMs);
    QCOMPARE(pools[0].poolType, 7);
    QCOMPARE(pools[0].firstLabel, QStringLiteral("A"));
    QCOMPARE(pools[0].middleLabels, (QStringList{"B", "C"}));
    QCOMPARE(pools[0].lastLabel, QStringLiteral("D"));
    QCOMPARE(pools[0].stocks, QStringList{"sh600000"});
    QCOMPARE(pools[1].firstLabel, QStringLiteral("独"));
    QVERIFY(pools[1].middleLabels.isEmpty());
    QVERIFY(pools[1].lastLabel.isEmpty());
    // updatetime appears once for the whole reply, yet the pool item carries it.
    QCOMPARE(pools[1].updateTime, 1797480000u);

    m_family.setReply(22020, reply("QuoteProto.JingXuanPoolsResponse",
                          "ret { err_code: 0 } tradingday: 20261215 tradingday: 20261216"));
    QVector<unsigned> days;
    const uint32_t daysId
        = m_dc->requestSelectStkPoolTradingdays(7, [&](uint32_t, const QVector<unsigned> &d) { days = d; });
    // The caller passes just the pool type 7; the tradingday of 1 is added by the request code.
    QCOMPARE(m_family.requestText(daysId, 22020), "tradingday: 1 xuangutype: 7");
    QTRY_COMPARE_WITH_TIMEOUT(days, (QVector<unsigned>{20261215u, 20261216u}), kEventTimeoutMs);

    m_family.setReply(22021, reply("QuoteProto.JingXuanPoolsResponse",
                          "ret { err_code: 0 } allitem { code: \"sh600000\" costprice: 12.5 morrowrate: 0.01 } "
                          "allitem { code: \"sz000001\" costprice: 10 morrowrate: -0.02 }"));
    QVector<QString> codes;
    // The parameter is 64 bits wide but the wire keeps the low 32 bits: 4294967296 + 20261216 goes
    // out as 20261216.
    const uint64_t dayAbove32Bits = (uint64_t(1) << 32) + 20261216;
    const uint32_t stocksId = m_dc->requestSelectStkPoolStocks(
        7, dayAbove32Bits, [&](uint32_t, const QVector<QString> &c) { codes = c; });
    QCOMPARE(m_family.requestText(stocksId, 22021), "tradingday: 20261216 xuangutype: 7");
    // Just the codes are passed on, in reply order; the cost price and rate of each item are not
    // part of this result.
    QTRY_COMPARE_WITH_TIMEOUT(codes, (QVector<QString>{"sh600000", "sz000001"}), kEventTimeoutMs);
}

// Each row gives the four request fields and the text the peer must decode. The column names have
// to match the QFETCH names in stockPoolHistory.
void tst_AlertSelRequests::stockPoolHistory_data()
{
    QTest::addColumn<uint32_t>("startDay");
    QTest::addColumn<uint32_t>("endDay");
    QTest::addColumn<QString>("stockCode");
    QTest::addColumn<QString>("xuanguType");
    QTest::addColumn<QString>("text");
    // kUnsetUInt and empty strings mean "not set", so nothing at all is written.
    QTest::newRow("nothing set") << kUnsetUInt << kUnsetUInt << "" << "" << "";
    QTest::newRow("end and kind") << kUnsetUInt << 20261217u << "" << "超跌" << "end_day: 20261217 xuangutype: \"超跌\"";
    // A start day of 0 is a real value and is sent as "start_day: 0"; leaving it out takes
    // kUnsetUInt.
    QTest::newRow("all set") << 0u << 20261217u << "sh600000" << "7"
                             << "start_day: 0 end_day: 20261217 stock_code: \"sh600000\" xuangutype: \"7\"";
}

// Runs once per data row. The request differs from row to row, while the canned reply and the
// checks on the converted record stay the same.
void tst_AlertSelRequests::stockPoolHistory()
{
    QFETCH(uint32_t, startDay);
    QFETCH(uint32_t, endDay);
    QFETCH(QString, stockCode);
    QFETCH(QString, xuanguType);
    QFETCH(QString, text);
    // The second stock has nothing but its code, and the nested win/lose entry has nothing but its
    // rate, so the checks below can see the defaults of absent fields.
    m_family.setReply(22014, reply("QuoteProto.StockPoolsResponseAdd",
                          "ret { err_code: 3 err_msg: \"partial\" } stks { label: \"龙头\" "
                          "stks { stock_code: \"sh600000\" update_time: 20261216 last_pice: 12.5 win_lose: 0.1 "
                          "  fenhong_win_lose { win_lose_rate: 0.02 } rate_high: 0.3 } "
                          "stks { stock_code: \"sz000001\" } xuangutype: \"超跌\" } "
                          "label { update_time: 20261217 label: \"x\" } update_time: 1797480000"));
    StockPoolsRequest req;
    req.startDay = startDay;
    req.endDay = endDay;
    req.stockCode = stockCode.toStdString();
    req.xuanguType = xuanguType;
    QList<StockPoolsResponse> got;
    QList<int32_t> errs;
    const uint32_t id = m_dc->requestStockPoolsInfos(req, [&](uint32_t, const StockPoolsResponse &r, int32_t err) {
        got << r;
        errs << err;
    });
    QCOMPARE(m_family.requestText(id, 22014), text);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    QCOMPARE(errs, QList<int32_t>{3});
    const StockPoolsResponse &r = got.first();
    // The server's 3 arrives twice: as the callback's error argument and inside the record.
    QCOMPARE(r.retCode, 3);
    QCOMPARE(r.retMsg, std::string("partial"));
    QCOMPARE(r.updateTime, 1797480000u);
    QCOMPARE(r.pools.size(), 1);
    QCOMPARE(r.pools[0].labels, QVector<std::string>{"龙头"});
    QCOMPARE(r.pools[0].xuanguType, QStringLiteral("超跌"));
    QCOMPARE(r.pools[0].stocks.size(), 2);
    QCOMPARE(r.pools[0].stocks[0].lastPrice, 12.5);
    QCOMPARE(r.pools[0].stocks[0].fenhongWinLose.size(), 1);
    QCOMPARE(r.pools[0].stocks[0].fenhongWinLose[0].winLoseRate, 0.02);
    // Inside the nested entry an absent winLose is DBL_MAX, whereas the stock's own winLose two
    // lines below defaults to kPoolUnset.
    QCOMPARE(r.pools[0].stocks[0].fenhongWinLose[0].winLose, DBL_MAX);
    QCOMPARE(r.pools[0].stocks[1].winLose, kPoolUnset);
    QCOMPARE(r.pools[0].stocks[1].rateHigh, kPoolUnset);
    QCOMPARE(r.pools[0].stocks[1].lastPrice, DBL_MAX);
    QCOMPARE(r.labelItems.size(), 1);
    QCOMPARE(r.labelItems[0].updateTime, 20261217u);
}

// Three time series for one stock. The buy/sell points are expected in reply order, while the
// other two come back newest first with their prices scaled down by 1000.
void tst_AlertSelRequests::signalSeries()
{
    m_family.setReply(22012, reply("QuoteProto.BuySellResponseAdd",
                          "ret { err_code: 0 } code: \"sh600000\" buysellinfo { upserttime: 1797480000 typeinfo: 1 } "
                          "buysellinfo { upserttime: 1797566400 typeinfo: 2 }"));
    QVector<BuySellInfo> points;
    QList<int32_t> errs;
    const uint32_t pointsId = m_dc->reqBuySellInfo(QStringLiteral("sh600000"),
                                                   [&](uint32_t, const QVector<BuySellInfo> &r, int32_t err) {
                                                       points = r;
                                                       errs << err;
                                                   });
    QCOMPARE(m_family.requestText(pointsId, 22012), "code: \"sh600000\"");
    QTRY_COMPARE_WITH_TIMEOUT(points.size(), 2, kEventTimeoutMs);
    // The later time is second, as in the reply, so this series is not turned round.
    QCOMPARE(points[1].upsertTime, 1797566400u);
    QCOMPARE(points[1].typeInfo, 2u);

    // The times arrive as 5, 9, 7 so that neither keeping nor reversing the reply order gives the
    // expected 9, 7, 5.
    m_family.setReply(25001, reply("QuoteProto.GetCpgjResponse",
                          "ret { err_code: 2 } cpgj_data { ztype: SETUP upserttime: 5 position: 0.3 open: 10500 "
                          "close: 10610 } cpgj_data { ztype: CLEAR upserttime: 9 position: 0 open: 11000 } "
                          "cpgj_data { ztype: PLUS upserttime: 7 position: 0.5 }"));
    QVector<CpgjInfo> cpgj;
    const uint32_t cpgjId = m_dc->reqCpgj(QStringLiteral("sz300059"), [&](uint32_t, const QVector<CpgjInfo> &r,
                                                                          int32_t err) {
        cpgj = r;
        errs << err;
    });
    QCOMPARE(m_family.requestText(cpgjId, 25001), "stock_code: \"sz300059\"");
    QTRY_COMPARE_WITH_TIMEOUT(cpgj.size(), 3, kEventTimeoutMs);
    QCOMPARE(errs.last(), 2);
    QCOMPARE(cpgj[0].upsertTime, 9);
    QCOMPARE(cpgj[0].zType, 4);
    // Prices travel in thousandths: 11000 becomes 11.0. An absent price is not divided but stays
    // DBL_MAX, as the next line checks for close.
    QCOMPARE(cpgj[0].open, 11.0);
    QCOMPARE(cpgj[0].close, DBL_MAX);
    QCOMPARE(cpgj[1].upsertTime, 7);
    QCOMPARE(cpgj[1].open, DBL_MAX);
    QCOMPARE(cpgj[2].upsertTime, 5);
    QCOMPARE(cpgj[2].open, 10.5);
    QCOMPARE(cpgj[2].close, 10.61);

    // Again out of order, 100, 300, 200, and expected as 300, 200, 100. The prices 1999 and 2005
    // become 1.999 and 2.005.
    m_family.setReply(26001, reply("QuoteProto.GetSightingResponse",
                          "ret { err_code: 0 } sighting_data { ztype: 3 upserttime: 100 position: 1 open: 2005 } "
                          "sighting_data { ztype: 1 upserttime: 300 position: 1 close: 1999 } "
                          "sighting_data { ztype: 2 upserttime: 200 position: 1 }"));
    QVector<SightingInfo> sightings;
    const uint32_t sightingId = m_dc->reqSighting(QStringLiteral("sz300059"),
                                                  [&](uint32_t, const QVector<SightingInfo> &r, int32_t err) {
                                                      sightings = r;
                                                      errs << err;
                                                  });
    QCOMPARE(m_family.requestText(sightingId, 26001), "stock_code: \"sz300059\"");
    QTRY_COMPARE_WITH_TIMEOUT(sightings.size(), 3, kEventTimeoutMs);
    QCOMPARE(errs.last(), 0);
    QCOMPARE(sightings[0].upsertTime, 300);
    QCOMPARE(sightings[0].close, 1.999);
    QCOMPARE(sightings[1].zType, 2);
    QCOMPARE(sightings[2].open, 2.005);
}

// A body that cannot be parsed must still answer the caller: the callback runs with kErrorBadReply
// and an empty record, so the request does not wait for ever.
void tst_AlertSelRequests::unreadableReplyIsAnError()
{
    // Raw bytes in place of a message text, so the peer sends a body that no message was encoded
    // into.
    const QJsonObject garbage{{"hex", "12ffffffff0f01"}};
    m_family.setReply(17003, garbage);
    m_family.setReply(25001, garbage);
    QList<int32_t> errs;
    QList<int> sizes;
    m_dc->requestWarnInfos(kUid, [&](uint32_t, const WarnInfo &w, int32_t err) {
        errs << err;
        sizes << w.priceWarnStocks.size();
    });
    // Wait for the first answer before sending the second request, so that the entries in errs and
    // sizes have a fixed order.
    QTRY_COMPARE_WITH_TIMEOUT(errs.size(), 1, kEventTimeoutMs);
    m_dc->reqCpgj(QStringLiteral("sz300059"), [&](uint32_t, const QVector<CpgjInfo> &r, int32_t err) {
        errs << err;
        sizes << r.size();
    });
    QTRY_COMPARE_WITH_TIMEOUT(errs.size(), 2, kEventTimeoutMs);
    const int bad = ResponseReciever::kErrorBadReply;
    QCOMPARE(errs, (QList<int32_t>{bad, bad}));
    QCOMPARE(sizes, (QList<int>{0, 0}));
}

// Gives the test an event loop without needing a display. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_AlertSelRequests)
#include "tst_alertselrequests.moc"

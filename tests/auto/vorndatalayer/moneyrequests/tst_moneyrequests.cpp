// Money-flow, call-auction and abnormal-movement requests of DataController
// end to end: the Python quote-server peer decodes each request with its own
// protobuf runtime and answers with canned replies; the callbacks must see
// the hand-computed records.
#include "clientsocket/rsasignature.h"
#include "datacontroller/datacontroller.h"
#include "datacontroller/datakline.h"
#include "markettime.h"
#include "packetprocessor/responsereciever.h"
#include "familypeer.h"
#include "quotepeerprocess.h"
#include "settledcount.h"
#include "vorncfg.h"

#include <QtTest>

#include <cfloat>
#include <functional>
#include <limits>

using namespace VornData;

namespace {

// Upper limit for something that must happen. The QTRY macros stop as soon as their condition
// holds, so a generous limit costs nothing when a test passes.
constexpr int kEventTimeoutMs = 10000;
// How long to watch for something that must not happen. This time is always spent in full, so it
// is kept short.
constexpr int kQuietMs = 500;

constexpr quint64 kUid = 880100;
// 2026-12-17 00:00 in exchange time.
constexpr qint64 kDayStartSecs = 1797436800;
constexpr qint64 kI64Max = std::numeric_limits<int64_t>::max();

// Seconds since the epoch for a time on the test day, for example at(9, 20, 0) = 1797436800 +
// 32400 + 1200 = 1797470400.
constexpr qint64 at(int h, int m, int s)
{
    return kDayStartSecs + h * 3600 + m * 60 + s;
}

// Command numbers with the message type that each request carries, handed to the family at start.
// 10007 and 10020 share one type. A test that reads the request text of a new command needs its
// entry here.
const char *const kRequestMessages[][2] = {
    {"10007", "QuoteProto.MoneyOptionalRequest"},         {"10008", "QuoteProto.BatchGetMoneyRequest"},
    {"10011", "QuoteProto.BiddingOptionalRequest"},       {"10012", "QuoteProto.BatchGetBiddingRequest"},
    {"10014", "QuoteProto.BatchGetBiddingBlockRequest"},  {"10015", "QuoteProto.GetBiddingQuoteKlineRequest"},
    {"10018", "QuoteProto.BatchGetMoneyAbnormalRequest"}, {"10019", "QuoteProto.BlockMoneyAbnoramlRequest"},
    {"10020", "QuoteProto.MoneyOptionalRequest"},         {"10027", "QuoteProto.MidAbnormalRequest"},
    {"10028", "QuoteProto.BlockMoneyAbnormalPCRequest"},  {"28002", "QuoteProto.GetMoneyLineRequest"},
    {"29001", "QuoteProto.VornTimerPeriodBlockRequest"},  {"29101", "QuoteProto.GetVornMarketMoneyRequest"},
};

// The first stock has a priced day, a three-day part without a price, no five-day part and a
// ten-day part without leader money. The second has a zero price. Together they show converted,
// missing and withheld values in one reply.
const char kMoneyRows[] =
    "stk { stock_code: \"sh600000\" stock_name: \"浦发银行\" "
    "  money_one_day { trading_day: 20261217 last_price: 12345 rate: 0.0125 "
    "    leader_money { money_input: 2500 money_output: 1499 money_netput: 1001 } "
    "    maxord_money { money_input: 2500 money_output: 1499 } } "
    "  money_three_day { leader_money { money_netput: -2500 } } "
    "  money_ten_day { last_price: 1 } } "
    "stk { stock_code: \"sz000001\" stock_name: \"平安银行\" money_one_day { last_price: 0 } }";

// A stock with a price, followed by a plate whose price is 0. The plate's rate and net amount must
// come out unset although they are sent, while its cir_value is kept.
const char kFundAbnormalRow[] =
    "stk { stock_code: \"sz000001\" stock_name: \"平安银行\" stock_type: \"A\" block_name: \"银行\" last_pice: 10555 "
    "  rate: 0.0125 active_netput: 123456789 leader_netput: -2500 cir_value: 300 ped: 5.5 } "
    "stk { stock_code: \"bk0475\" stock_type: \"BK\" last_pice: 0 rate: 0.5 active_netput: 5000 cir_value: 7 } ";

// The form in which canned answers are handed to setReply and to the "send" command: the message
// type by name and its content as protobuf text.
QJsonObject reply(const char *message, const QString &text)
{
    return QJsonObject{{"message", QString::fromLatin1(message)}, {"text", text}};
}

// Each arg() call fills the lowest place marker still left, so the calls must follow the
// numbering: code, lastPrice, upsert. That differs from the parameter order. A lastPrice of 0
// makes a row without a price, and the plate is the word NULL, which must arrive as an empty
// string.
QString bidRow(const char *code, qint64 upsert, int lastPrice)
{
    return QStringLiteral("stk { base_info { stock_code: \"%1\" stock_name: \"N\" trading_day: 20261217 "
                          "plate: \"NULL\" bidding_price: 12340 bidding_rise: 0.0125 main_funds: 5000 "
                          "bidding_turnover: 1234567 update_time: 92000 bidding_volume1: 300 yesterday_rate: 0.5 } "
                          "last_pice: %2 rate: 0.0125 pre_close_price: 12000 upsert_time: %3 } ")
        .arg(QLatin1String(code))
        .arg(lastPrice)
        .arg(upsert);
}

} // namespace

// One peer and one DataController serve all the tests. A test sets the canned answer before it
// sends the request, compares the request text the peer decoded, then waits for the callback.
// Subscriptions are cancelled inside the test that made them, since their callbacks write to that
// test's local variables.
class tst_MoneyRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void moneyLists_data();
    void moneyLists();
    void optionalMoney();
    void biddingLists();
    void biddingPlatesAndKLine();
    void fundAbnormalLists();
    void plateAbnormalAndMidAbnormal();
    void marketFundAndFundLines();
    void subscriptionsArePolledUntilCancelled();
    void unreadableReplyArrivesWithAnError_data();
    void unreadableReplyArrivesWithAnError();

private:
    // Sends `reply` again under `id`, as a late duplicate, and lets it arrive.
    void sendAgain(uint32_t id, int cmd, const QJsonObject &reply);

    FamilyPeer m_family;
    // Both pointers come from m_family and are not deleted here. They are set after a successful
    // start and cleared once the family has stopped.
    QuotePeerProcess *m_peer = nullptr;
    DataController *m_dc = nullptr;
};

// Runs once before all tests. If it fails, Qt Test skips them, so no test meets a null m_dc.
void tst_MoneyRequests::initTestCase()
{
    QVERIFY2(m_family.start(kUid, kRequestMessages), qPrintable(m_family.errorString()));
    m_peer = m_family.peer();
    m_dc = m_family.dc();
}

void tst_MoneyRequests::cleanupTestCase()
{
    m_family.stop();
    m_peer = nullptr;
    m_dc = nullptr;
}

// There is no event to wait for when a reply is dropped, so this lets a fixed time pass and leaves
// it to the caller to check what arrived. JSON numbers are doubles, and a double holds any 32-bit
// id exactly.
void tst_MoneyRequests::sendAgain(uint32_t id, int cmd, const QJsonObject &reply)
{
    m_family.command(QJsonObject{{"op", "send"}, {"cmd", cmd}, {"seq", double(id)}, {"reply", reply}});
    QTest::qWait(kQuietMs);
}

// The record type decides two things at once: the mask sent to the server and the type of the
// records handed to the callback. The test sets no mask itself, so these masks come from the
// record type.
void tst_MoneyRequests::moneyLists_data()
{
    QTest::addColumn<int>("recordType");
    QTest::addColumn<QString>("mask");
    QTest::newRow("code and name") << 0 << "msg_mask { mask: 0 }";
    QTest::newRow("full") << 1 << "msg_mask { mask: 289356344782233598 }";
    QTest::newRow("leader money") << 2 << "msg_mask { mask: 1125968630513922 }";
}

// One request and one answer, run for each of the three record types. The total of 99 in the
// answer must not show up anywhere: the callback's count is the number of records.
void tst_MoneyRequests::moneyLists()
{
    QFETCH(int, recordType);
    QFETCH(QString, mask);
    const QJsonObject answer = reply("QuoteProto.BatchGetMoneyResponse",
                                     QStringLiteral("ret { err_code: 0 } total_cnt: 99 ") + QString::fromUtf8(kMoneyRows));
    m_family.setReply(10008, answer);
    ReqBatchFundInfo req;
    // The request is filled with plain numbers that go out as enumerators: filter 2 is sent as
    // MarketSH and sortField 3 as last_price.
    req.filter = 2;
    req.filterDetail = "bk0475";
    req.sortField = 3;
    req.isDesc = false;
    req.index = 5;
    req.count = 2;
    req.recordType = recordType;
    QList<int> counts;
    QStringList seen;
    // The records come as a bare char pointer with a count of records, not bytes. The callback has
    // to cast to the type that belongs to recordType, because nothing in its arguments tells which
    // one it is. It copies what it needs into strings and does not keep the pointer.
    const uint32_t id = m_dc->requestBatchMoney(req, [&](uint32_t, char *records, int32_t count, int32_t err) {
        // Each call adds two entries, so a size of 2 below means exactly one call.
        counts << count << err;
        for (int i = 0; i < count; ++i) {
            switch (recordType) {
            case 0: {
                const auto &r = reinterpret_cast<const CodeNameItem *>(records)[i];
                seen << QString::fromStdString(r.code + " " + r.name);
                break;
            }
            case 1: {
                const auto &r = reinterpret_cast<const Str_MoneyMsg *>(records)[i];
                seen << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                            .arg(QString::fromStdString(r.code))
                            .arg(r.oneDay.lastPrice)
                            .arg(r.oneDay.rate)
                            .arg(r.oneDay.leader.inflow)
                            .arg(r.oneDay.orderInflow)
                            .arg(r.oneDay.orderOutflow)
                            .arg(r.leaderNetThreeDay);
                break;
            }
            case 2: {
                const auto &r = reinterpret_cast<const MoneyItem *>(records)[i];
                seen << QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(QString::fromStdString(r.code + " " + r.name))
                            .arg(r.leaderNetOneDay)
                            .arg(r.leaderNetThreeDay)
                            .arg(r.leaderNetFiveDay == kI64Max)
                            .arg(r.leaderNetTenDay == kI64Max);
                break;
            }
            }
        }
    });
    QCOMPARE(m_family.requestText(id, 10008), "filter: MarketSH filter_detail: \"bk0475\" sort_field: last_price is_desc: false "
                                     "index: 5 count_range: 2 " + mask);
    QTRY_COMPARE_WITH_TIMEOUT(counts.size(), 2, kEventTimeoutMs);
    QCOMPARE(counts, (QList<int>{2, 0}));
    switch (recordType) {
    case 0:
        QCOMPARE(seen, (QStringList{"sh600000 浦发银行", "sz000001 平安银行"}));
        break;
    case 1:
        // The numbers come from kMoneyRows: 12345 gives 12.345, the inflow of 2500 gives 3, the
        // order totals are 3 and 1 from 2500 and 1499, and the three-day net of -2500 gives -3.
        QCOMPARE(seen.first(), QStringLiteral("sh600000 12.345 %1 3 3 1 -3").arg(double(0.0125f * 100.0f)));
        // With a zero price only the price itself is filled. The expected text is made with the
        // same arg() formatting as the seen text, so DBL_MAX is shortened alike on both sides.
        QCOMPARE(seen.last(), QStringLiteral("sz000001 0 %1 %2 %1 %1 %2").arg(DBL_MAX).arg(kI64Max));
        break;
    case 2:
        // The last two columns only say whether a value is unset. For sh600000 there is no
        // five-day part, and the ten-day part has a price but no leader money, so both print 1.
        QCOMPARE(seen, (QStringList{"sh600000 浦发银行 1 -3 1 1", QStringLiteral("sz000001 平安银行 %1 %1 1 1").arg(kI64Max)}));
        break;
    }
    // Answered: the one-shot request is forgotten.
    sendAgain(id, 10008, answer);
    QCOMPARE(counts.size(), 2);
}

// A mask given by the caller goes out as it is, here 0x10 as 16, even though a record type is set
// too. The codes keep the caller's order, which is not the order of the rows in the answer.
void tst_MoneyRequests::optionalMoney()
{
    m_family.setReply(10007, reply("QuoteProto.MoneyOptionalResponse",
                          QStringLiteral("ret { err_code: 0 } ") + QString::fromUtf8(kMoneyRows)));
    ReqOptionalFundInfo req;
    req.codes = {"sz000001", "sh600000"};
    req.recordType = 2;
    req.mask = 0x10;
    QList<int> counts;
    const uint32_t id = m_dc->requestOptionalMoney(req, [&](uint32_t, char *, int32_t count, int32_t err) {
        counts << count << err;
    });
    QCOMPARE(m_family.requestText(id, 10007), "stock_code: \"sz000001\" stock_code: \"sh600000\" msg_mask { mask: 16 }");
    QTRY_COMPARE_WITH_TIMEOUT(counts, (QList<int>{2, 0}), kEventTimeoutMs);
}

// Covers a batch with a priced and an unpriced row, then a one-shot and a subscription for the
// same codes whose answers have to be told apart by request id.
void tst_MoneyRequests::biddingLists()
{
    m_family.setReply(10012, reply("QuoteProto.BatchGetBiddingResponse",
                          "ret { err_code: 0 } total_cnt: 57 " + bidRow("sh600000", at(9, 20, 0), 12300)
                              + bidRow("sz000001", at(9, 20, 0), 0)));
    const QJsonObject optionalAnswer =
        reply("QuoteProto.BiddingOptionalResponse", "ret { err_code: 0 } " + bidRow("sh600000", at(9, 20, 0), 12300)
                                                        + bidRow("sz000001", at(9, 20, 0), 12300)
                                                        + bidRow("sz000002", at(9, 20, 0), 1));
    m_family.setReply(10011, optionalAnswer);
    QList<BiddingInfo> batch, optional;
    const uint32_t batchId = m_dc->requestBatchBidding({3, false, 0, 20},
                                                       [&](uint32_t, const BiddingInfo &i, int32_t) { batch << i; });
    QCOMPARE(m_family.requestText(batchId, 10012), "sort_field: bid_bidding_rise is_desc: false index: 0 count_range: 20");
    QTRY_COMPARE_WITH_TIMEOUT(batch.size(), 1, kEventTimeoutMs);
    QCOMPARE(batch[0].totalCount, 57);
    QCOMPARE(batch[0].items.size(), 2);
    const BiddingItem &priced = batch[0].items[0];
    QCOMPARE(priced.stockCode, std::string("sh600000"));
    // The text sent the word NULL as the plate.
    QCOMPARE(priced.plate, std::string());
    QCOMPARE(priced.lastPrice, 12.3);
    QCOMPARE(priced.biddingPrice, 12.34);
    // The turnover is divided by 1000 and keeps its fraction, while mainFunds below passes through
    // unscaled as 5000.
    QCOMPARE(priced.biddingTurnover, 1234.567);
    QCOMPARE(priced.biddingRise, double(0.0125f * 100.0f));
    QCOMPARE(priced.mainFunds, uint64_t(5000));
    QCOMPARE(priced.upsertTime, uint64_t(at(9, 20, 0)));
    // The same base_info with a last price of 0. The trading day and yesterday's rate are kept,
    // but the bidding price and main funds are left unset although both were sent.
    const BiddingItem &unpriced = batch[0].items[1];
    QCOMPARE(unpriced.tradingDay, 20261217u);
    QCOMPARE(unpriced.yesterdayRate, double(0.5f * 100.0f));
    QCOMPARE(unpriced.biddingPrice, DBL_MAX);
    QCOMPARE(unpriced.mainFunds, uint64_t(kI64Max));

    // The one-shot and the subscription of the same codes are told apart.
    const std::list<std::string> codes{"sh600000", "sz000001", "sz000002"};
    QList<QPair<int, int>> got; // (which, total)
    // The first number of each pair says which callback ran. Both requests carry the same codes
    // and get the same answer, so its content cannot tell them apart. The total of 3 is the number
    // of rows, since this reply sends none.
    const uint32_t once = m_dc->requestOptionalBidding(
        codes, [&](uint32_t, const BiddingInfo &i, int32_t) { got << qMakePair(1, int(i.totalCount)); });
    const uint32_t sub = m_dc->subOptionalBidding(
        codes, [&](uint32_t, const BiddingInfo &i, int32_t) { got << qMakePair(2, int(i.totalCount)); });
    QCOMPARE(m_family.requestText(once, 10011), "stock_code: \"sh600000\" stock_code: \"sz000001\" stock_code: \"sz000002\"");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, kEventTimeoutMs);
    QCOMPARE(got, (QList<QPair<int, int>>{{1, 3}, {2, 3}}));
    sendAgain(once, 10011, optionalAnswer);
    sendAgain(sub, 10011, optionalAnswer);
    // Of the two repeated answers only the subscription's is delivered. The one-shot was used up
    // by its first answer.
    QCOMPARE(got, (QList<QPair<int, int>>{{1, 3}, {2, 3}, {2, 3}}));
    QVERIFY(m_dc->cancelSub(sub));
}

// Checks a plate list, a pushed list with sequence number 0 that belongs to no request, and the
// auction chart built from single quotes.
void tst_MoneyRequests::biddingPlatesAndKLine()
{
    m_family.setReply(10014, reply("QuoteProto.BatchGetBiddingBlockResponse",
                          "ret { err_code: 0 } total_cnt: 12 stk { block_code: \"bk0475\" block_name: \"银行\" "
                          "rate: 0.0125 update_time_sec: 1797470000 } stk { block_code: \"bk0476\" }"));
    QList<BiddingBlockInfo> plates;
    const uint32_t plateId = m_dc->subBatchBiddingBlock(
        {1, true, 0, 10}, [&](uint32_t, const BiddingBlockInfo &i, int32_t) { plates << i; });
    QCOMPARE(m_family.requestText(plateId, 10014), "sort_field: bid_block_rate is_desc: true index: 0 count_range: 10");
    QTRY_COMPARE_WITH_TIMEOUT(plates.size(), 1, kEventTimeoutMs);
    QCOMPARE(plates[0].totalCount, 12);
    QCOMPARE(plates[0].items.size(), 2);
    QCOMPARE(plates[0].items[0].rate, double(0.0125f * 100.0f));
    QCOMPARE(plates[0].items[0].updateTime, uint64_t(1797470000));
    // The second plate sends no rate, which stays unset and does not become 0.
    QCOMPARE(plates[0].items[1].rate, DBL_MAX);
    // A pushed plate list reaches nobody.
    m_family.command(QJsonObject{{"op", "send"}, {"cmd", 10013}, {"seq", 0},
                            {"reply", reply("QuoteProto.BiddingBlockOptionalResponse",
                                            "ret { err_code: 0 } stk { block_code: \"bk0475\" }")}});
    QTest::qWait(kQuietMs);
    QCOMPARE(plates.size(), 1);
    QVERIFY(m_dc->cancelSub(plateId));

    // The quotes lie just outside and on the edges of the time that counts: 09:15:02 and 09:25:04
    // must be dropped, while 09:15:03 and 09:25:03 are kept. Each has its own price, so the closes
    // show which ones became bars.
    m_family.setReply(10015, reply("QuoteProto.GetBiddingQuoteKlineResponse",
                          "ret { err_code: 0 } stock_code: \"sh600000\" " + bidRow("sh600000", at(9, 15, 2), 12300)
                              + bidRow("sh600000", at(9, 15, 3), 12310) + bidRow("sh600000", at(9, 25, 3), 12320)
                              + bidRow("sh600000", at(9, 25, 4), 12330)));
    QList<QVector<double>> closes;
    // The callback copies the closing prices out at once, so the test never relies on the series
    // after the call has ended.
    const uint32_t klineId = m_dc->subBidKline("sh600000", [&](uint32_t, DataKLine *series, int32_t) {
        QVector<double> c;
        for (const auto &bar : series->bars)
            c << bar.closePrice;
        closes << c;
    });
    QCOMPARE(m_family.requestText(klineId, 10015), "stock_code: \"sh600000\"");
    QTRY_COMPARE_WITH_TIMEOUT(closes.size(), 1, kEventTimeoutMs);
    QCOMPARE(closes[0], (QVector<double>{12.31, 12.32}));
    QVERIFY(m_dc->cancelSub(klineId));
}

// The batch answer sends its own total, 321 for two rows, while the optional answer has none and
// its five rows are counted.
void tst_MoneyRequests::fundAbnormalLists()
{
    m_family.setReply(10018, reply("QuoteProto.BatchGetMoneyAbnormalResponse",
                          QStringLiteral("ret { err_code: 0 } total_cnt: 321 ") + QString::fromUtf8(kFundAbnormalRow)));
    QString rows;
    // Five rows sz000000 to sz000004, although the request names only two codes. The records
    // follow the reply and are not filtered by the codes asked for.
    for (int i = 0; i < 5; ++i)
        rows += QStringLiteral("stk { stock_code: \"sz00000%1\" last_pice: 1000 } ").arg(i);
    m_family.setReply(10020, reply("QuoteProto.MoneyAbnormalOptionalResponse", "ret { err_code: 0 } " + rows));

    QList<FundAbnormalInfo> batch, optional;
    ReqBatchFundAbnormal req;
    // Sent as the enumerators FAT_first_increase_buy and, for the sort field, fa_active_netput.
    req.type = 2;
    req.sortField = 3;
    req.isDesc = true;
    req.index = 0;
    req.count = 30;
    // A mask of 0 is a real value and must appear in the request, unlike a field that is left out.
    req.mask = 0;
    const uint32_t batchId =
        m_dc->requestBatchFundAbnormal(req, [&](uint32_t, const FundAbnormalInfo &i, int32_t) { batch << i; });
    QCOMPARE(m_family.requestText(batchId, 10018), "type: FAT_first_increase_buy sort_field: fa_active_netput is_desc: true "
                                          "index: 0 count_range: 30 msg_mask { mask: 0 }");
    QTRY_COMPARE_WITH_TIMEOUT(batch.size(), 1, kEventTimeoutMs);
    QCOMPARE(batch[0].totalCount, 321);
    const FundAbnormalItem &stock = batch[0].items[0];
    QCOMPARE(stock.stockType, 1);
    QCOMPARE(stock.blockName, std::string("银行"));
    QCOMPARE(stock.lastPrice, 10.555);
    QCOMPARE(stock.activeNetput, int64_t(123457));
    // -2500 is -2.5 and is rounded away from zero.
    QCOMPARE(stock.leaderNetput, int64_t(-3));
    QCOMPARE(stock.ped, 5.5);
    // The plate's row has a price of 0, so its rate and net amount are unset although 0.5 and 5000
    // were sent.
    const FundAbnormalItem &plate = batch[0].items[1];
    QCOMPARE(plate.stockType, 2);
    QCOMPARE(plate.rate, DBL_MAX);
    QCOMPARE(plate.activeNetput, kI64Max);
    QCOMPARE(plate.cirValue, 7.0);

    ReqOptionalFundAbnormal optReq;
    optReq.codes = {"sz000000", "sz000004"};
    // This mask has no counterpart in the request: the text below holds only the codes.
    optReq.mask = 0x77;
    const uint32_t optId = m_dc->requestOptionalFundAbnormal(
        optReq, [&](uint32_t, const FundAbnormalInfo &i, int32_t) { optional << i; });
    QCOMPARE(m_family.requestText(optId, 10020), "stock_code: \"sz000000\" stock_code: \"sz000004\"");
    QTRY_COMPARE_WITH_TIMEOUT(optional.size(), 1, kEventTimeoutMs);
    QCOMPARE(optional[0].totalCount, 5);
    QCOMPARE(optional[0].items[4].lastPrice, 1.0);
    // No rate was sent, but the row has a price, so the rate is 0 and not unset.
    QCOMPARE(optional[0].items[4].rate, 0.0);
}

// Three one-shot requests for different abnormal lists, each with its own reply shape and its own
// source for the count.
void tst_MoneyRequests::plateAbnormalAndMidAbnormal()
{
    QString blocks;
    // Only the first plate gets a stock, so the first list has two rows, the plate and the stock,
    // and the others have just the plate.
    for (int i = 0; i < 3; ++i)
        blocks += QStringLiteral("blocks { block_info { stock_code: \"bk%1\" stk_base { rate: 0.25 update_time: 93000 } } "
                                 "%2 } ")
                      .arg(i)
                      .arg(i == 0 ? "stk { stock_code: \"sh600000\" stk_base { last_pice: 12345 pre_close_price: 12000 } }"
                                  : "");
    m_family.setReply(10019, reply("QuoteProto.BlockMoneyAbnoramlResponse", "ret { err_code: 0 } total_cnt: 57 " + blocks));
    QList<BlockAbnormalInfo> plates;
    const uint32_t plateId = m_dc->requestBlockAbnormalInfo(
        {"bk0475", 93000, 5, false}, [&](uint32_t, const BlockAbnormalInfo &i, int32_t) { plates << i; });
    QCOMPARE(m_family.requestText(plateId, 10019), "block_code: \"bk0475\" update_time: 93000 count_range: 5 is_desc: false");
    QTRY_COMPARE_WITH_TIMEOUT(plates.size(), 1, kEventTimeoutMs);
    // The plates are counted, and the 57 that was sent is ignored.
    QCOMPARE(plates[0].blockCount, 3);
    QCOMPARE(plates[0].blocks[0].size(), 2);
    QCOMPARE(plates[0].blocks[1].size(), 1);
    QCOMPARE(plates[0].blocks[0][0].rate, 0.25);
    // 12.345 is first rounded to 12.35 as a float, so the expected change is computed in floats
    // too.
    QCOMPARE(plates[0].blocks[0][1].change, double(12.35f - 12.0f));

    m_family.setReply(10027, reply("QuoteProto.MidAbnormalResponse",
                          "ret { err_code: 0 } total_count: 9 ab_infos { abnormal_type: MoneyBigOrdBuy "
                          "stock_code: \"sh600000\" stock_name: \"浦发银行\" update_time: 93512 rate: 0.1 "
                          "last_price: 8880 turnover: 1500 volume: 77 real_time_rate: 0.02 }"));
    QList<MidAbnormalInfo> mids;
    // The values go out in this order as type, stock_code, index, count and direction. The zero
    // index is sent as well.
    const uint32_t midId = m_dc->requestMidAbnormalInfo(
        {3, "sh600000", 0, 50, 1}, [&](uint32_t, const MidAbnormalInfo &i, int32_t) { mids << i; });
    QCOMPARE(m_family.requestText(midId, 10027), "type: 3 stock_code: \"sh600000\" index: 0 count: 50 direction: 1");
    QTRY_COMPARE_WITH_TIMEOUT(mids.size(), 1, kEventTimeoutMs);
    QCOMPARE(mids[0].totalCount, 9);
    QCOMPARE(mids[0].items[0].abnormalType, 3);
    // 8880 / 1000 goes through a float, and this is what 8.88f becomes as a double. The abnormal
    // type above is the number of the enumerator MoneyBigOrdBuy.
    QCOMPARE(double(mids[0].items[0].lastPrice), 8.880000114440918);
    QCOMPARE(mids[0].items[0].turnover, 1.5);
    QCOMPARE(mids[0].items[0].volume, uint64_t(77));

    m_family.setReply(10028, reply("QuoteProto.BlockMoneyAbnormalPCResponse",
                          "ret { err_code: 0 } blocks { stock_code: \"bk0475\" stock_name: \"银行\" block_type: \"BK\" "
                          "stk_base { last_pice: 1234567 pre_close_price: 1200004 } } blocks { stock_code: \"bk0476\" }"));
    QList<QVector<Block>> ranked;
    // The filter number 101 is sent as the enumerator BlockConcept.
    const uint32_t rankId = m_dc->requestAbnormalBlock(
        {101}, [&](uint32_t, const QVector<Block> &b, int32_t) { ranked << b; });
    QCOMPARE(m_family.requestText(rankId, 10028), "filter: BlockConcept");
    QTRY_COMPARE_WITH_TIMEOUT(ranked.size(), 1, kEventTimeoutMs);
    QCOMPARE(ranked[0].size(), 2);
    QCOMPARE(ranked[0][0].code, std::string("bk0475"));
    // 1234567 / 1000 is 1234.567, which is rounded to two decimals.
    QCOMPARE(ranked[0][0].lastPrice, 1234.57);
    // The request has been answered and is gone, so there is nothing left to cancel.
    QVERIFY(!m_dc->cancelSub(rankId));
}

// The fund request gets a full round trip. For the two line requests only the outgoing text is
// compared, and their callbacks are empty.
void tst_MoneyRequests::marketFundAndFundLines()
{
    const QJsonObject fundAnswer =
        reply("QuoteProto.GetVornMarketMoneyResponse",
              "ret { err_code: 0 } list { timestamp: 1797470000 minuteInfo { activeNetput: 5 } "
              "totalInfo { activeNetput: 100 mainNetput: 200 minNetput: -300 } } "
              "list { timestamp: 1797470060 minuteInfo { activeNetput: -7 } }");
    m_family.setReply(29101, fundAnswer);
    QList<VornFundResponse> funds;
    const uint32_t fundId = m_dc->reqVornFund({QStringLiteral("sh000001")},
                                              [&](uint32_t, const VornFundResponse &f, int32_t) { funds << f; });
    QCOMPARE(m_family.requestText(fundId, 29101), "stockCode: \"sh000001\"");
    QTRY_COMPARE_WITH_TIMEOUT(funds.size(), 1, kEventTimeoutMs);
    QCOMPARE(funds[0].items.size(), 2);
    QCOMPARE(funds[0].items[1].minuteActiveNetput, int64_t(-7));
    QCOMPARE(funds[0].items[0].totalMainNetput, int64_t(200));
    QCOMPARE(funds[0].items[1].totalMainNetput, std::numeric_limits<int64_t>::max()); // not the first minute's
    QCOMPARE(funds[0].items[1].timestamp, 1797470060u);
    // The request was a one-shot, so the same answer sent a second time must not reach the
    // callback.
    sendAgain(fundId, 29101, fundAnswer);
    QCOMPARE(funds.size(), 1);

    const uint32_t lineId = m_dc->reqSlztFund({"sh600000", 20261201, 20261217},
                                              [](uint32_t, const SlztFundResponse &, int32_t) {});
    QCOMPARE(m_family.requestText(lineId, 28002), "stock_code: \"sh600000\" start_day: 20261201 end_day: 20261217");
    const uint32_t periodId = m_dc->reqPeriodBlock({}, [](uint32_t, const PeriodBlockResponse &, int32_t) {});
    // A request without any fields set decodes to empty text.
    QCOMPARE(m_family.requestText(periodId, 29001), QString());
    // This id can still be cancelled, unlike the answered request at the end of
    // plateAbnormalAndMidAbnormal.
    QVERIFY(m_dc->cancelSub(lineId));
}

// Subscriptions send their request again and again under the same id. The test counts frames at
// the peer and replies at the callback, and after the cancel both counts must stand still.
void tst_MoneyRequests::subscriptionsArePolledUntilCancelled()
{
    // Inside trading hours, whatever the machine's clock says.
    MarketTime::setClock([] { return at(10, 0, 0) * 1000; });
    // setClock takes a function that returns milliseconds, hence the factor of 1000 above, while
    // setSysTime takes seconds. Both are set to 10:00 on the test day so that they agree.
    Vorncfg::getInstance()->setSysTime(at(10, 0, 0));
    m_family.setReply(10027, reply("QuoteProto.MidAbnormalResponse", "ret { err_code: 0 } total_count: 0"));
    m_family.setReply(10008, reply("QuoteProto.BatchGetMoneyResponse", "ret { err_code: 0 }"));
    int midReplies = 0;
    const uint32_t mid = m_dc->subMidAbnormalInfo({1, "", 0, 20, 0},
                                                  [&](uint32_t, const MidAbnormalInfo &, int32_t) { ++midReplies; });
    const uint32_t money = m_dc->subBatchMoney(ReqBatchFundInfo(), [](uint32_t, char *, int32_t, int32_t) {});
    // The first frame is the request itself, so three frames prove at least two repeats.
    QTRY_VERIFY_WITH_TIMEOUT(m_family.framesOf(mid, 10027) >= 3, kEventTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_family.framesOf(money, 10008) >= 2, kEventTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(midReplies >= 2, kEventTimeoutMs);
    QVERIFY(m_dc->cancelSub(mid));
    QVERIFY(m_dc->cancelSub(money));
    // A frame sent just before the cancel may still be on its way to the peer, so the count to
    // compare with is taken through settledCount and not read at once.
    const int sent = settledCount([&] { return m_family.framesOf(mid, 10027); }, kQuietMs);
    const int replies = midReplies;
    // Keeps watching well beyond the settling time. A subscription that was still polled would
    // raise the frame count here.
    QTest::qWait(2500);
    QCOMPARE(m_family.framesOf(mid, 10027), sent);
    QCOMPARE(midReplies, replies); // a reply after the cancel reaches nobody
    // Removes the fixed clock so that later tests do not run at a standing 10:00.
    MarketTime::setClock({});
    m_family.quietPoll();
}

void tst_MoneyRequests::unreadableReplyArrivesWithAnError_data()
{
    QTest::addColumn<int>("cmd");
    QTest::newRow("fund abnormal") << 10018;
    QTest::newRow("bidding") << 10012;
    QTest::newRow("intraday abnormal") << 10027;
}

// The end-to-end side of the bad-body rule: the error must travel from the socket to the caller's
// own callback, with an empty record.
void tst_MoneyRequests::unreadableReplyArrivesWithAnError()
{
    QFETCH(int, cmd);
    // A length-delimited field whose length runs past the end of the body.
    m_family.setReply(cmd, QJsonObject{{"hex", "12ff01"}});
    QList<int> errs;
    uint32_t id = 0;
    // Each request has its own callback type, so the call is chosen by command. All three
    // callbacks write the same pair, the error and then the row count.
    switch (cmd) {
    case 10018:
        id = m_dc->requestBatchFundAbnormal(ReqBatchFundAbnormal(),
                                            [&](uint32_t, const FundAbnormalInfo &i, int32_t e) { errs << e << i.items.size(); });
        break;
    case 10012:
        id = m_dc->requestBatchBidding(ReqBatchBidding(),
                                       [&](uint32_t, const BiddingInfo &i, int32_t e) { errs << e << i.items.size(); });
        break;
    case 10027:
        id = m_dc->requestMidAbnormalInfo(ReqMidAbnormalInfo(),
                                          [&](uint32_t, const MidAbnormalInfo &i, int32_t e) { errs << e << i.items.size(); });
        break;
    }
    // The id starts at 0, so a data row whose command has no case above fails here and does not
    // run into the timeout.
    QVERIFY(id != 0);
    // A ReqBatchFundAbnormal left at its defaults sends a mask with all 64 bits set, which is
    // different from the explicit 0 in fundAbnormalLists.
    if (cmd == 10018) // the not-set mask word is sent as it is
        QVERIFY(m_family.requestText(id, cmd).endsWith("msg_mask { mask: 18446744073709551615 }"));
    // Two entries mean one call of the callback.
    QTRY_COMPARE_WITH_TIMEOUT(errs.size(), 2, kEventTimeoutMs);
    QCOMPARE(errs, (QList<int>{ResponseReciever::kErrorBadReply, 0}));
}

QTEST_GUILESS_MAIN(tst_MoneyRequests)
#include "tst_moneyrequests.moc"

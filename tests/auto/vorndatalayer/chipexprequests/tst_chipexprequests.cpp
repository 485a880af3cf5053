// Chip distribution, cost price and expert plate requests of DataController
// end to end: the Python quote-server peer decodes each request with its own
// protobuf runtime and answers with canned replies; the callbacks must see
// the hand-computed records.
#include "clientsocket/rsasignature.h"
#include "datacontroller/datacontroller.h"
#include "markettime.h"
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

// An upper bound for one round trip to the peer. The QTRY macros run the event loop and return as
// soon as the condition holds, so a large value costs time only when a test fails.
constexpr int kEventTimeoutMs = 10000;
// Long enough for a stray frame or callback to have arrived.
constexpr int kQuietMs = 500;
// Three poll ticks of one second, and some slack.
constexpr int kPollWaitMs = 8000;
// What those ticks may take on a busy machine.
constexpr int kPollDeadlineMs = 60000;

// Passed to FamilyPeer::start() once; all the tests then run as this one user.
constexpr quint64 kUid = 880100;
// 2026-12-17 10:00 in exchange time: inside the poll window.
constexpr qint64 kMorningSecs = 1797436800 + 10 * 3600;
// What a float field holds when the server left it out. The integer limit below plays the same
// part for int fields, and DBL_MAX for doubles, so a missing value can be told from a real 0.
constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// Pairs a function number with the protobuf type of its request. Only requests are listed; the
// type of a reply travels with the reply itself, as the first argument of reply(). A request newly
// used in a test needs a row here with the same number that the test gives to setReply() and
// requestText().
const char *const kRequestMessages[][2] = {
    {"10037", "QuoteProto.GetExpertBlockRequest"},   {"10038", "QuoteProto.ExpertBlockRankRequest"},
    {"10039", "QuoteProto.ExpertBlockCycleRequest"}, {"10040", "QuoteProto.ExpertBlockUpDownRequest"},
    {"10041", "QuoteProto.ExpertBlockInfoRequest"},  {"10042", "QuoteProto.ExpertBlockSpecialStockRequest"},
    {"10043", "QuoteProto.ExpertBlockMotionRequest"}, {"22013", "QuoteProto.CostPriceRequestAdd"},
    {"22022", "QuoteProto.CostPriceVipRequest"},     {"28001", "QuoteProto.GetCbfbRequest"},
    {"28003", "QuoteProto.GetCbfbRequestNew"},
};

// Builds a canned answer from a message type name and its body in protobuf text format. The body
// is a QString because some replies hold Chinese names, while the type name is plain ASCII.
QJsonObject reply(const char *message, const QString &text)
{
    return QJsonObject{{"message", QString::fromLatin1(message)}, {"text", text}};
}

// Writes one stock entry in text format. The two-string arg() fills %1 and both uses of %2 in a
// single pass; the next calls fill the lowest marker left, so netput must come before price. Both
// numbers are in thousandths: price 12345 is expected back as 12.345. The trailing space lets
// entries be joined directly.
QString stockItem(const char *field, const char *code, int price, qint64 netput)
{
    return QStringLiteral("%1 { stockCode: \"%2\" stockName: \"股%2\" rate: 0.05 moneyNetput: %3 price: %4 } ")
        .arg(QLatin1String(field), QLatin1String(code))
        .arg(netput)
        .arg(price);
}

} // namespace

// QtTest runs the slots in the order declared, with initTestCase() first and cleanupTestCase()
// last. The tests share one peer and one DataController, so each sets the replies it depends on
// before it sends, and cancels the subscriptions it made.
class tst_ChipExpRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void chipDistribution();
    void chipDistributionEx_data();
    void chipDistributionEx();
    void costPricesGoOnTheWire();
    void plateCycleAndMotionsAreOneShot();
    void plateSubscriptions();
    void subscriptionsArePolledUntilCancelled();
    void serverErrorReachesTheCallback();

private:
    FamilyPeer m_family;
    QuotePeerProcess *m_peer = nullptr;
    // Borrowed from m_family, like m_peer: valid between start() and stop(), and not deleted here.
    DataController *m_dc = nullptr;
};

// If the peer fails to start, QVERIFY2 returns before the pointers are set. QtTest then skips the
// test functions, so none of them uses a null controller.
void tst_ChipExpRequests::initTestCase()
{
    QVERIFY2(m_family.start(kUid, kRequestMessages), qPrintable(m_family.errorString()));
    m_peer = m_family.peer();
    m_dc = m_family.dc();
}

// Clears the clock again although the polling test does so itself: a failed check there returns
// early and would leave the fixed time in place. The pointers are reset after stop() because they
// refer to what m_family held.
void tst_ChipExpRequests::cleanupTestCase()
{
    MarketTime::setClock({});
    m_family.stop();
    m_peer = nullptr;
    m_dc = nullptr;
}

// Covers a one-shot request with two days in the reply. The first day is full; the second has only
// its date and shows what the record holds when nothing was sent for it.
void tst_ChipExpRequests::chipDistribution()
{
    m_family.setReply(28001, reply("QuoteProto.GetCbfbResponse",
                          "ret { err_code: 0 } count: 2 stock_code: \"sh600000\" "
                          "cbfblist { tradingday: 20261216 "
                          "  cb_list { stock_code: \"sh600000\" tradingday: 20261216 id: 1 volume: 10 turnover: 1.25 "
                          "    start_price: 10.1 end_price: 10.2 } "
                          "  cb_list { stock_code: \"sh600000\" tradingday: 20261216 id: 2 volume: 30 turnover: 2.5 "
                          "    start_price: 10.2 end_price: 10.3 } "
                          "  cb_list { stock_code: \"sh600000\" tradingday: 20261216 id: 3 volume: 20 turnover: 2 "
                          "    start_price: 10.3 end_price: 10.4 } "
                          "  winner_list { price: 10.25 rate: 0.62 } "
                          "  cost_list { costrate: 50 low_price: 10 high_price: 10.5 concentration: 0.1 } "
                          "  cost_list { costrate: 70 low_price: 9.8 high_price: 10.6 concentration: 0.2 } "
                          "  cost_list { costrate: 90 low_price: 9.5 high_price: 10.9 concentration: 0.3 } } "
                          "cbfblist { tradingday: 20261217 }"));
    QList<QPair<uint32_t, ReqCbfbResponse>> got;
    QList<int32_t> errs;
    // The returned id ties everything together: the peer's copy of the request is looked up by it,
    // the callback receives it as first argument, and cancelSub() takes it.
    const uint32_t id = m_dc->reqChipDistribution({"sh600000", 20261201, 2, true},
                                                  [&](uint32_t i, const ReqCbfbResponse &r, int32_t err) {
                                                      got << qMakePair(i, r);
                                                      errs << err;
                                                  });
    // Compares what the peer decoded, not what the client meant to send, so a wrong field or type
    // in the encoding shows up here. The start time is a yyyymmdd number, not seconds.
    QCOMPARE(m_family.requestText(id, 28001), QStringLiteral("stock_code: \"sh600000\" starttime: 20261201 count: 2 desc: true"));
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    QCOMPARE(got[0].first, id);
    QCOMPARE(errs[0], 0);
    const ReqCbfbResponse &r = got[0].second;
    QCOMPARE(r.retCode, 0);
    QCOMPARE(r.count, 2);
    QCOMPARE(r.stockCode, std::string("sh600000"));
    QCOMPARE(r.days.size(), 2);
    // The days are reachable in two ways: by position in the order received, and by trading day
    // through this map.
    QCOMPARE(r.dayMap.keys(), (QList<int32_t>{20261216, 20261217}));
    const CbfbDay &d = r.days[0];
    QCOMPARE(d.rows.size(), 3);
    QCOMPARE(d.rows[1].id, 2);
    QCOMPARE(d.rows[1].volume, 30);
    // The reply has no middle price; it is derived from the two ends of the row, here 10.2 and
    // 10.3, giving 10.25.
    QCOMPARE(d.rows[1].midPrice, (10.2f + 10.3f) * 0.5f);
    // Found over the rows of this day, whose volumes are 10, 30 and 20. The largest sits in the
    // middle, so taking simply the first or last row would fail.
    QCOMPARE(d.maxVolume, 30.0f);
    QCOMPARE(d.minVolume, 10.0f);
    QCOMPARE(d.winnerRate, 0.62f);
    // The cost_list entries are sorted into named fields by their costrate, so the entry with 70
    // lands in cost70 and the one with 90 in cost90.
    QCOMPARE(d.cost70.costRate, 70);
    QCOMPARE(d.cost70.lowPrice, 9.8f);
    QCOMPARE(d.cost90.highPrice, 10.9f);
    QCOMPARE(d.cost90.concentration, 0.3f);
    // A day without rows has no maximum. It is left at FLT_MIN, which is the smallest positive
    // normal float and not a negative number, so a caller can't detect it with a test for zero or
    // below.
    QCOMPARE(r.days[1].maxVolume, FLT_MIN);
    QCOMPARE(r.days[1].cost90.costRate, kIntMax);
    // Answered once, then forgotten.
    QCOMPARE(m_dc->cancelSub(id), false);
}

// Each row runs chipDistributionEx() once. The number is what the caller puts in the request; the
// text is the enum name the peer must see for it, so 10 has to arrive as Big_Min_Type.
void tst_ChipExpRequests::chipDistributionEx_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typeText");
    QTest::newRow("all orders") << 1 << "All_Type";
    QTest::newRow("big and small") << 10 << "Big_Min_Type";
}

void tst_ChipExpRequests::chipDistributionEx()
{
    QFETCH(int, type);
    QFETCH(QString, typeText);
    // Several fields are left out on purpose, to check their defaults: most order volumes of the
    // second row, the rate of the second winner, the 90 percent cost entry, the average price and
    // part of kindrate. The first volume is 2^32 + 5, which would become 5 if cut to 32 bits.
    m_family.setReply(28003, reply("QuoteProto.GetCbfbResponseNew",
                          "ret { err_code: 0 } cbfblist { tradingday: 20261216 "
                          "  cb_list { volume: 4294967301 turnover: 3.5 start_price: 10 end_price: 10.5 Maxord_vol: 100 "
                          "    Bigord_vol: 200 Midord_vol: 300 Minord_vol: 400 } "
                          "  cb_list { volume: 2 start_price: 10.5 end_price: 11 Midord_vol: 7 } "
                          "  winnerdatas { price: 10.25 rate: 0.4 } winnerdatas { price: 10.75 } "
                          "  costdatas { costrate: 70 low_price: 9.5 high_price: 11 concentration: 0.15 } "
                          "  linedata { yali_price: 11.5 zhicheng_price: 9.75 } con_rate { rate: 0.125 } "
                          "  kindrate { costdetail { Max_rate: 0.5 Min_rate: 0.25 } } }"));
    QList<ReqCbfbResponseEx> got;
    ReqCbfbRequestEx req;
    req.type = type;
    req.stockCode = "sz000001";
    req.startTime = 20261101;
    req.count = 30;
    req.desc = false;
    const uint32_t id = m_dc->reqChipDistributionEx(
        req, [&](uint32_t, const ReqCbfbResponseEx &r, int32_t) { got << r; });
    // The test never sets req_type, yet 1 must be on the wire. The false desc must be sent too,
    // not dropped as a default.
    QCOMPARE(m_family.requestText(id, 28003),
             QStringLiteral("type: %1 stock_code: \"sz000001\" starttime: 20261101 count: 30 desc: false req_type: 1")
                 .arg(typeText));
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    // value(0) gives a default record if the list is empty, so the size check on the next line
    // fails cleanly instead of the access going out of range.
    const CbfbDayEx &d = got[0].days.value(0);
    QCOMPARE(got[0].days.size(), 1);
    QCOMPARE(d.tradingDay, 20261216);
    QCOMPARE(d.rows.size(), 2);
    QCOMPARE(d.rows[0].volume, int64_t(4294967301)); // kept whole, past 32 bits
    // Not in the reply: the index is the row's position, counted from 0.
    QCOMPARE(d.rows[1].index, 1);
    QCOMPARE(d.rows[0].minordVol, int64_t(400));
    QCOMPARE(d.rows[1].midordVol, int64_t(7));
    // A missing order volume is -1, unlike the missing prices and rates, which are the float
    // maximum.
    QCOMPARE(d.rows[1].maxordVol, int64_t(-1));
    QCOMPARE(d.rows[1].midPrice, 10.75f);
    // A float can't hold this number exactly: both sides round to 4294967296. The row above keeps
    // the exact value; the maximum is only as precise as a float.
    QCOMPARE(d.maxVolume, 4294967301.0f);
    QCOMPARE(d.minVolume, 2.0f);
    QCOMPARE(d.winners.size(), 2);
    // A winner entry without a rate is kept, not skipped, so readers of the list must check for
    // this value.
    QCOMPARE(d.winners[1].rate, kFloatMax);
    QCOMPARE(d.cost70.highPrice, 11.0f);
    QCOMPARE(d.cost90.costRate, kIntMax);
    QCOMPARE(d.pressurePrice, 11.5f);
    QCOMPARE(d.supportPrice, 9.75f);
    QCOMPARE(d.avgPrice, kFloatMax);
    QCOMPARE(d.concentrationRate, 0.125f);
    // Only costdetail was sent, with two of its rates. The others in that group, and the whole of
    // totalKindRate, stay at the float maximum.
    QCOMPARE(d.costKindRate.maxRate, 0.5f);
    QCOMPARE(d.costKindRate.bigRate, kFloatMax);
    QCOMPARE(d.totalKindRate.maxRate, kFloatMax);
    // One-shot: a second reply to the same id finds nobody.
    QCOMPARE(m_dc->cancelSub(id), false);
}

// Their replies are decoded by the stock-selection handlers.
void tst_ChipExpRequests::costPricesGoOnTheWire()
{
    // No reply is set for either request in this test. Both are expected to be pending still at
    // the end, which is why cancelSub() must return true here but false in the tests that wait for
    // a one-shot answer.
    const uint32_t costId = m_dc->reqCostPrice({"sh600000", 1797000000u, 1797436800u},
                                               [](uint32_t, const QVector<AllCostInfo> &, int32_t) {});
    QCOMPARE(m_family.requestText(costId, 22013),
             QStringLiteral("code: \"sh600000\" start_upserttime: 1797000000 end_upserttime: 1797436800"));
    // The end time is the largest unsigned 32-bit value. Passing through a signed type would turn
    // it into -1, which the text comparison would catch.
    const uint32_t vipId = m_dc->reqVipCosePrice({"sz000001", 0u, 4294967295u},
                                                 [](uint32_t, const VipCostPriceVipResponse &, int32_t) {});
    QCOMPARE(m_family.requestText(vipId, 22022),
             QStringLiteral("code: \"sz000001\" start_upserttime: 0 end_upserttime: 4294967295"));
    QVERIFY(costId != vipId);
    QVERIFY(m_dc->cancelSub(costId));
    QVERIFY(m_dc->cancelSub(vipId));
}

// Checks values the client derives from the replies: the largest item count, day start times,
// motion texts and directions. Both requests must be forgotten once answered.
void tst_ChipExpRequests::plateCycleAndMotionsAreOneShot()
{
    m_family.setReply(10039, reply("QuoteProto.ExpertBlockCycleResponse",
                          "ret { err_code: 0 } dayList { tradingDay: 20190102 itemList { blockCode: \"bk0475\" rate: 0.5 } "
                          "itemList { blockCode: \"bk0477\" } } dayList { tradingDay: 20240105 itemList { } }"));
    QList<ExpertBlockCycleResponse> cycles;
    const uint32_t cycleId = m_dc->reqExpertBlockCycle(
        {2}, [&](uint32_t, const ExpertBlockCycleResponse &r, int32_t) { cycles << r; });
    QCOMPARE(m_family.requestText(cycleId, 10039), QStringLiteral("type: expertCycleType_heat"));
    QTRY_COMPARE_WITH_TIMEOUT(cycles.size(), 1, kEventTimeoutMs);
    // The largest number of blocks on one day: the first day has two and the second has one. An
    // entry with no fields still counts as a block.
    QCOMPARE(cycles[0].maxItemCount, 2);
    QCOMPARE(cycles[0].days.size(), 2);
    // Local midnight of the exchange, UTC+8.
    QCOMPARE(cycles[0].days[0].tradingTime, 1546358400u);
    // Midnight UTC of 2024-01-05 is 1704412800; taking off 8 hours, or 28800 seconds, gives this
    // value. The second date guards against a fixed offset that happens to fit the first.
    QCOMPARE(cycles[0].days[1].tradingTime, 1704384000u);
    QCOMPARE(cycles[0].days[0].blocks[1].blockCode, QStringLiteral("bk0477"));
    QCOMPARE(m_dc->cancelSub(cycleId), false);

    m_family.setReply(10043, reply("QuoteProto.ExpertBlockMotionResponse",
                          "ret { err_code: 0 } totalCount: 40 "
                          "list { blockCode: \"bk1\" blockName: \"银行\" type: expertMotionType_fastRise rate: 0.031 "
                          "  updateTime: 93500 index: 1 riseStocks { stockCode: \"sh600036\" price: 33330 } } "
                          "list { blockCode: \"bk2\" type: expertMotionType_fastDiving index: 2 } "
                          "list { blockCode: \"bk3\" type: expertMotionType_lowOpen index: 3 }"));
    QList<ExpertBlockMotionResponse> motions;
    const uint32_t motionId = m_dc->reqExpertBlockMotion(
        {0, 20, true}, [&](uint32_t, const ExpertBlockMotionResponse &r, int32_t) { motions << r; });
    QCOMPARE(m_family.requestText(motionId, 10043), QStringLiteral("index: 0 count: 20 desc: true"));
    QTRY_COMPARE_WITH_TIMEOUT(motions.size(), 1, kEventTimeoutMs);
    const ExpertBlockMotionResponse &m = motions[0];
    // Taken from the reply, not from the list: 40 exist in total while only three were sent.
    QCOMPARE(m.totalCount, 40);
    QCOMPARE(m.list.size(), 3);
    // Sent ascending, delivered from the highest index down.
    QCOMPARE(m.list[0].blockCode, QStringLiteral("bk3"));
    // The reply carries only an enum value; the display text and the isUp flag are worked out from
    // it on the client.
    QCOMPARE(m.list[0].motionText, QStringLiteral("低开"));
    QCOMPARE(m.list[1].isUp, false);
    const ExpertBlockMotionItem &fast = m.list[2];
    QCOMPARE(fast.motionText, QStringLiteral("快速拉升"));
    QVERIFY(fast.isUp);
    QCOMPARE(fast.motionType, 11);
    // The rate crosses the wire as a float and is widened afterwards. It therefore equals
    // double(0.031f), which differs from 0.031 by more than QCOMPARE tolerates for doubles.
    QCOMPARE(fast.rate, double(0.031f));
    QCOMPARE(fast.updateTime, 93500u);
    QCOMPARE(fast.riseStocks.value(0).price, 33.33);
    QCOMPARE(m_dc->cancelSub(motionId), false);
}

// Sets all replies first, then opens six subscriptions and waits for five callbacks together, so
// the order of the answers doesn't matter. The checks use the first record of each list, as a
// subscription may be answered more than once.
void tst_ChipExpRequests::plateSubscriptions()
{
    m_family.setReply(10037, reply("QuoteProto.GetExpertBlockResponse",
                          QStringLiteral("ret { err_code: 0 } strongBlocks { blockCode: \"bk1\" blockName: \"强势\" ")
                              + stockItem("dragonStocks", "sh600000", 12345, -2500) + "} reverseBlocks { blockCode: \"bk2\" }"));
    m_family.setReply(10038, reply("QuoteProto.ExpertBlockRankResponse",
                          QStringLiteral("ret { err_code: 0 } ") + stockItem("orderList", "sz000001", 10555, 1500000)
                              + stockItem("reverseList", "sh600036", 33330, 0)));
    m_family.setReply(10040, reply("QuoteProto.ExpertBlockUpDownResponse",
                          "ret { err_code: 0 } upDownList { blockCode: \"bk1\" tradingDay: 20261216 limitUpNum: 4 "
                          "upSixEight: 3 upZeroTwo: 4 downTwoZero: 2 } upDownList { blockCode: \"bk1\" limitUpNum: 9 }"));
    m_family.setReply(10041, reply("QuoteProto.ExpertBlockInfoResponse",
                          "ret { err_code: 0 } minRate: -0.05 maxRate: 0.1 "
                          "infoList { blockCode: \"bk1\" blockName: \"银行\" price: 1234567 rate: 0.0125 turnover: 123456789 "
                          "  riseNum: 30 moneyNetput: -98765 riseStock { stock_code: \"sh600036\" last_pice: 33330 } } "
                          "infoList { blockCode: \"bk2\" blockName: \"煤炭\" price: 0 rate: 0.02 }"));
    m_family.setReply(10042, reply("QuoteProto.ExpertBlockSpecialStockResponse",
                          QStringLiteral("ret { err_code: 0 } info { blockCode: \"bk1\" blockName: \"银行\" ")
                              + stockItem("baimaStocks", "sh601398", 5500, 10) + "}"));

    QList<GetExpertBlockResponse> blocks;
    const uint32_t blockId
        = m_dc->subExpertBlock({}, [&](uint32_t, const GetExpertBlockResponse &r, int32_t) { blocks << r; });
    // The request has no fields, so its text form is empty.
    QCOMPARE(m_family.requestText(blockId, 10037), QString());
    QList<ExpertBlockRankResponse> ranks;
    const uint32_t rankId
        = m_dc->subExpertBlockRank({2, 3}, [&](uint32_t, const ExpertBlockRankResponse &r, int32_t) { ranks << r; });
    QCOMPARE(m_family.requestText(rankId, 10038), QStringLiteral("sort: expertRankSort_money type: expertRankType_five"));
    QList<ExpertBlockUpDownResponse> upDowns;
    const uint32_t upDownId = m_dc->subExpertBlockUpDown(
        {QStringLiteral("bk银行")}, [&](uint32_t, const ExpertBlockUpDownResponse &r, int32_t) { upDowns << r; });
    QCOMPARE(m_family.requestText(upDownId, 10040), QStringLiteral("blockCode: \"bk银行\""));
    QList<ExpertBlockInfoResponse> infos;
    ExpertBlockInfoRequest infoReq;
    infoReq.flags = {2, 1};
    infoReq.sortType = 8;
    infoReq.desc = true;
    const uint32_t infoId
        = m_dc->subExpertBlockInfo(infoReq, [&](uint32_t, const ExpertBlockInfoResponse &r, int32_t) { infos << r; });
    QCOMPARE(m_family.requestText(infoId, 10041),
             QStringLiteral("flags: MarketSH flags: MarketSZ sortType: expertBlockSortType_moneyNetput desc: true"));
    // A second subscription of the same kind, without flags and with an empty callback. It gets
    // its own id and must remain cancellable, even though no one is called for its replies.
    const uint32_t bareInfoId = m_dc->subExpertBlockInfo({{}, 1, false}, {});
    QCOMPARE(m_family.requestText(bareInfoId, 10041), QStringLiteral("sortType: expertBlockSortType_blockCode desc: false"));
    QList<ExpertBlockSpecialStockInfo> specials;
    const uint32_t specialId = m_dc->subExpertBlockSpecialStock(
        {QStringLiteral("bk1")}, [&](uint32_t, const ExpertBlockSpecialStockInfo &r, int32_t) { specials << r; });
    QCOMPARE(m_family.requestText(specialId, 10042), QStringLiteral("blockCode: \"bk1\""));

    QTRY_VERIFY_WITH_TIMEOUT(!blocks.isEmpty() && !ranks.isEmpty() && !upDowns.isEmpty() && !infos.isEmpty()
                                 && !specials.isEmpty(),
                             kEventTimeoutMs);
    QCOMPARE(blocks[0].strongBlocks.size(), 1);
    const ExpertBlockStockItem &dragon = blocks[0].strongBlocks[0].dragonStocks.value(0);
    QCOMPARE(dragon.stockName, QStringLiteral("股sh600000"));
    QCOMPARE(dragon.price, 12.345);
    QCOMPARE(dragon.moneyNetput, -2.5);
    QCOMPARE(dragon.rate, double(0.05f));
    QCOMPARE(blocks[0].reverseBlocks.value(0).blockCode, QStringLiteral("bk2"));

    QCOMPARE(ranks[0].orderList.value(0).price, 10.555);
    QCOMPARE(ranks[0].orderList.value(0).moneyNetput, 1500.0);
    // A zero that was really sent comes back as 0.0, not as the marker for a missing value.
    QCOMPARE(ranks[0].reverseList.value(0).moneyNetput, 0.0);

    const ExpertBlockUpDownResponse &ud = upDowns[0];
    QCOMPARE(ud.days.size(), 2);
    // The sum of upSixEight 3 and upZeroTwo 4. Limit-ups are not part of it: otherwise the second
    // day, with 9 of them, would raise maxUpTotal above 7. The absent upFourSix reads as the int
    // maximum on its own, but adds nothing to the sum.
    QCOMPARE(ud.days[0].upTotal, int64_t(7));
    QCOMPARE(ud.days[0].downTotal, int64_t(2));
    QCOMPARE(ud.days[0].upFourSix, kIntMax);
    QCOMPARE(ud.days[0].tradingDay, 20261216u);
    // Each maximum is taken separately over all days, so they may come from different ones: 9
    // limit-ups from the second day, the totals of 7 and 2 from the first.
    QCOMPARE(ud.maxLimitUp, 9);
    QCOMPARE(ud.maxUpTotal, int64_t(7));
    QCOMPARE(ud.maxDownTotal, int64_t(2));

    const ExpertBlockInfoResponse &info = infos[0];
    QCOMPARE(info.minRate, double(-0.05f));
    QCOMPARE(info.maxRate, double(0.1f));
    QCOMPARE(info.items.size(), 2);
    // Here the division is done in float and then widened, so the expected values repeat that
    // arithmetic. For the turnover, 123456789 already rounds to 123456792 as a float, and
    // comparing with the double 123456.789 would fail.
    QCOMPARE(info.items[0].price, double(1234567.0f / 1000.0f));
    QCOMPARE(info.items[0].turnover, double(123456789.0f / 1000.0f));
    QCOMPARE(info.items[0].moneyNetput, double(-98765.0f / 1000.0f));
    QCOMPARE(info.items[0].riseNum, 30);
    QCOMPARE(info.items[0].riseStock.lastPrice, double(33330.0f / 1000.0f));
    QCOMPARE(info.items[0].riseStock.rate, DBL_MAX);
    // Price 0: code and name only, even with a rate on the wire.
    QCOMPARE(info.items[1].blockName, QStringLiteral("煤炭"));
    QCOMPARE(info.items[1].rate, DBL_MAX);

    QCOMPARE(specials[0].blockName, QStringLiteral("银行"));
    QCOMPARE(specials[0].baimaStocks.value(0).price, 5.5);
    QCOMPARE(specials[0].baimaStocks.value(0).moneyNetput, 0.01);

    // Subscriptions stay after their replies.
    for (uint32_t id : {blockId, rankId, upDownId, infoId, bareInfoId, specialId})
        QVERIFY(m_dc->cancelSub(id));
}

// Pins the time inside the poll window, proves that both subscriptions are repeated, and then that
// cancelling stops the frames as well as the callbacks.
void tst_ChipExpRequests::subscriptionsArePolledUntilCancelled()
{
    // The clock works in milliseconds, while setSysTime() on the next line takes seconds; both
    // must describe the same moment.
    MarketTime::setClock([] { return kMorningSecs * 1000; });
    Vorncfg::getInstance()->setSysTime(kMorningSecs);
    m_family.setReply(10042, reply("QuoteProto.ExpertBlockSpecialStockResponse", "ret { err_code: 0 }"));
    m_family.setReply(10037, reply("QuoteProto.GetExpertBlockResponse", "ret { err_code: 0 }"));
    int specialCalls = 0;
    int blockCalls = 0;
    const uint32_t specialId = m_dc->subExpertBlockSpecialStock(
        {QStringLiteral("bk9")}, [&](uint32_t, const ExpertBlockSpecialStockInfo &r, int32_t) {
            // Counts a call only if the record is empty, as the bare reply demands. Data left over
            // from the fuller reply of the previous test would keep the count from rising.
            specialCalls += r.blockCode.isEmpty() && r.dragonStocks.isEmpty();
        });
    const uint32_t blockId
        = m_dc->subExpertBlock({}, [&](uint32_t, const GetExpertBlockResponse &, int32_t) { ++blockCalls; });
    QCOMPARE(m_family.requestText(specialId, 10042), QStringLiteral("blockCode: \"bk9\""));
    // Sent again under the same id by the poll, and answered again.
    QTRY_VERIFY_WITH_TIMEOUT(m_family.framesOf(specialId, 10042) >= 2 && m_family.framesOf(blockId, 10037) >= 2, kPollDeadlineMs);
    // The frame counts rise when the peer receives a request, before its answer is back. The
    // callbacks therefore need their own wait, which can be short as no further tick is needed.
    QTRY_VERIFY_WITH_TIMEOUT(specialCalls >= 2 && blockCalls >= 2, kEventTimeoutMs);
    QVERIFY(m_dc->cancelSub(specialId));
    QVERIFY(m_dc->cancelSub(blockId));
    // A frame may still be under way when cancelSub() returns. The baseline is taken once the
    // count has settled, and the callback count after that, so such a latecomer isn't mistaken for
    // a new poll.
    const int sent = settledCount([&] { return m_family.framesOf(specialId, 10042); }, kQuietMs);
    const int calls = specialCalls;
    QTest::qWait(kPollWaitMs / 2);
    QCOMPARE(m_family.framesOf(specialId, 10042), sent);
    QCOMPARE(specialCalls, calls);
    // The fixed time is removed only after the silent period has been checked. Outside the poll
    // window, silence would not prove that the cancel worked.
    m_family.quietPoll();
    MarketTime::setClock({});
}

// An error must reach the callback in both kinds of request. The subscription survives it and can
// still be cancelled.
void tst_ChipExpRequests::serverErrorReachesTheCallback()
{
    m_family.setReply(10038, reply("QuoteProto.ExpertBlockRankResponse", "ret { err_code: 3 err_msg: \"busy\" }"));
    QList<int32_t> errs;
    QList<int> sizes;
    const uint32_t id = m_dc->subExpertBlockRank({1, 1}, [&](uint32_t, const ExpertBlockRankResponse &r, int32_t err) {
        errs << err;
        sizes << r.orderList.size();
    });
    QTRY_COMPARE_WITH_TIMEOUT(errs.size(), 1, kEventTimeoutMs);
    QCOMPARE(errs.first(), 3);
    QCOMPARE(sizes.first(), 0);
    // The message text is read from the controller here, as the callback gets only the number. It
    // is checked before the next request, whose error has a different text.
    QCOMPARE(m_dc->errString(), std::string("busy"));
    QVERIFY(m_dc->cancelSub(id));

    m_family.setReply(28001, reply("QuoteProto.GetCbfbResponse", "ret { err_code: 5 err_msg: \"none\" } count: 0 stock_code: \"\""));
    QList<ReqCbfbResponse> chips;
    QList<int32_t> chipErrs;
    m_dc->reqChipDistribution({"sh600000", 0, 1, false}, [&](uint32_t, const ReqCbfbResponse &r, int32_t err) {
        chips << r;
        chipErrs << err;
    });
    QTRY_COMPARE_WITH_TIMEOUT(chips.size(), 1, kEventTimeoutMs);
    QCOMPARE(chipErrs.first(), 5);
    // For chip replies the code arrives twice, as the callback argument and inside the record, and
    // the record also carries the message.
    QCOMPARE(chips.first().retCode, 5);
    QCOMPARE(chips.first().retMsg, std::string("none"));
}

// Needs an event loop for the waits but no display. The moc include below is required because the
// Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(tst_ChipExpRequests)
#include "tst_chipexprequests.moc"

// Chip distribution, fund lines, expert plates, plate rotation and period
// plates: bodies written by protoc go through the converters and the reply
// dispatcher and reach the receive slots or the extended store's callbacks.
#include "../quotefixtures/protocfixture.h"

#include "clientsocket/framecutter.h"
#include "clientsocket/pack.h"
#include "converter/chipconverter.h"
#include "converter/expertblockconverter.h"
#include "datacontroller/extrequeststore.h"
#include "packetprocessor/packetprocessor.h"
#include "packetprocessor/responsereciever.h"
#include "../httpdata/referenceserver.h"
#include "httpdata/httpdata.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"

#include "cost_winner.pb.h"
#include "expert_block.pb.h"
#include "fsld.pb.h"
#include "money_line.pb.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cfloat>
#include <limits>

using namespace VornData;

namespace {

// The default of float fields that a reply leaves out; the checks below use it to tell "absent"
// from a real 0.
constexpr float kFloatMax = std::numeric_limits<float>::max();
// The same kind of default for int fields. Some unsigned fields use it as well, converted from
// int, so their unset value is 2147483647 and not the unsigned maximum.
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// Makes a packet as the dispatcher expects it, with a body encoded by protoc and not by the code
// under test. An encoding failure is merely logged here; the test then fails at its own checks,
// and the warning tells why.
Pack_ frame(quint16 cmd, quint32 seq, const QString &type, const QByteArray &text)
{
    Pack_ pack;
    pack.cmd = cmd;
    pack.seq = seq;
    QString error;
    pack.body = ProtocFixture::encode(type, text, &error);
    if (!error.isEmpty())
        qWarning("fixture: %s", qPrintable(error));
    return pack;
}

// For tests that call a converter directly, without a packet. The message type cannot be deduced
// from the text, so the caller has to name it.
template <typename Message>
Message parsed(const QByteArray &text)
{
    Message message;
    QString error;
    if (!ProtocFixture::parse(message, text, &error))
        qWarning("fixture: %s", qPrintable(error));
    return message;
}

// One price level. The volume is also used as the id, which lets chipDays check the two against
// each other, and the prices 10.1 and 10.2 give the middle price it expects.
QByteArray level(int volume)
{
    return QStringLiteral("cb_list { stock_code: \"sh600000\" tradingday: 20261216 id: %1 volume: %1 turnover: 1.5 "
                          "start_price: 10.1 end_price: 10.2 } ")
        .arg(volume)
        .toUtf8();
}

// One cost band. The rate, such as 70 or 90, decides which band of the day it fills.
QByteArray cost(int rate, double low)
{
    return QStringLiteral("cost_list { costrate: %1 low_price: %2 high_price: 12.5 concentration: 0.25 } ")
        .arg(rate)
        .arg(low)
        .toUtf8();
}

// One stock entry for the given list field. Field and code are filled in by a single arg call, and
// the code is used again in the name, so sh600000 is named 名sh600000. The price is in thousandths,
// as on the wire.
QByteArray stockItem(const char *field, const char *code, int price)
{
    return QStringLiteral("%1 { stockCode: \"%2\" stockName: \"名%2\" rate: 0.0125 moneyNetput: 1234567 price: %3 } ")
        .arg(QLatin1String(field), QLatin1String(code))
        .arg(price)
        .toUtf8();
}

} // namespace

// Tests work at two depths. Some parse a text and call a converter directly; others send a packet
// through the dispatcher and watch where it comes out, either in the receive slots that fill
// m_chips and m_fundLines or in a callback the test has put into m_store under the packet's
// sequence number. Store entries are written as parameters, callback and a flag: true keeps the
// entry after an answer, false makes it a one-shot.
class tst_ChipExpReplies : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void chipDays_data();
    void chipDays();
    void chipDistributionReachesSlot25();
    void chipDistributionEx();
    void fundLineDays_data();
    void fundLineDays();
    void plateTable_data();
    void plateTable();
    void plateMotions_data();
    void plateMotions();
    void upDownBands();
    void upDownTotalsFromTheWireDoNotOverflow_data();
    void upDownTotalsFromTheWireDoNotOverflow();
    void plateCycleDays_data();
    void plateCycleDays();
    void plateStocks();
    void pressureRotationAndPeriods();

    void oneShotIsAnsweredOnce();
    void keptEntryHearsEveryReply();
    void serverCodeReachesTheCallback();
    void pushedFrameFindsNobody();
    void unreadableBodiesAreNotSuccess();
    void plateCycleNamesComeFromTheReferenceData();

private:
    PacketProcessor *m_processor = nullptr;
    ExtRequestStore *m_store = nullptr;
    // Taken from m_processor, not created here, so cleanup does not delete it and init fetches it
    // anew.
    ResponseReciever *m_reciever = nullptr;
    QList<QPair<quint32, ReqCbfbResponse>> m_chips;
    QList<QPair<quint32, SlztFundResponse>> m_fundLines;
};

// Runs before each test function and each data row, so no pending entry or stored error code
// passes from one to the next.
void tst_ChipExpReplies::init()
{
    m_processor = new PacketProcessor([](bool) {});
    m_store = new ExtRequestStore;
    // The store and the processor side need each other: the store gets the processor here, and the
    // receiver gets the store two lines below. Both links must be in place before a packet is
    // dispatched.
    m_store->packetProcessor = m_processor;
    m_reciever = m_processor->responseReciever();
    m_reciever->setExtRequestStore(m_store);
    RecvCallBackTable table;
    // The slot is handed a reference, so keep a copy of the record for the checks after dispatch.
    table.recvChipDistributionInfo = [this](quint32 id, ReqCbfbResponse &r) { m_chips << qMakePair(id, r); };
    table.recvSlztInfo = [this](quint32 id, const SlztFundResponse &r) { m_fundLines << qMakePair(id, r); };
    m_reciever->setRecvCallBack(table);
}

// The store goes first because it points to the processor. The lists must be emptied by hand,
// since Qt Test uses one test object for the whole run and the tests count their entries from
// zero.
void tst_ChipExpReplies::cleanup()
{
    delete m_store;
    delete m_processor;
    m_chips.clear();
    m_fundLines.clear();
}

// Each row holds the inside of one trading day and the figures derived from it: the extremes of
// the level volumes, the cost bands picked by rate, and the winner rate.
void tst_ChipExpReplies::chipDays_data()
{
    QTest::addColumn<QByteArray>("day");
    QTest::addColumn<float>("maxVolume");
    QTest::addColumn<float>("minVolume");
    QTest::addColumn<float>("cost70Low");
    QTest::addColumn<int>("cost90Rate");
    QTest::addColumn<float>("winnerRate");

    // Volumes 10, 30, 20 give a maximum of 30 and a minimum of 10, with neither at the end of the
    // list. Of the two winner entries the first counts, so 0.61 and not 0.7.
    QTest::newRow("three levels, bands 70 80 90")
        << level(10) + level(30) + level(20) + cost(70, 9.5) + cost(80, 9.0) + cost(90, 8.5)
               + "winner_list { price: 10.1 rate: 0.61 } winner_list { price: 10.2 rate: 0.7 }"
        << 30.0f << 10.0f << 9.5f << 90 << 0.61f;
    // A single level is both maximum and minimum. Band 90 is missing and keeps its defaults.
    QTest::newRow("one level, no band 90") << level(7) + cost(70, 9.5) << 7.0f << 7.0f << 9.5f << kIntMax << kFloatMax;
    // Two bands with rate 70: the second overwrites the first, so the low price is 9.75.
    QTest::newRow("rising levels, later band wins")
        << level(3) + level(5) + level(8) + cost(70, 9.5) + cost(70, 9.75) << 8.0f << 3.0f << 9.75f << kIntMax
        << kFloatMax;
    // Without levels the extremes keep their starting values. The one for the maximum is FLT_MIN,
    // the smallest positive normal float, not 0 and not a negative number.
    QTest::newRow("no levels") << QByteArray() << FLT_MIN << kFloatMax << kFloatMax << kIntMax << kFloatMax;
}

void tst_ChipExpReplies::chipDays()
{
    QFETCH(QByteArray, day);
    QFETCH(float, maxVolume);
    QFETCH(float, minVolume);
    QFETCH(float, cost70Low);
    QFETCH(int, cost90Rate);
    QFETCH(float, winnerRate);
    const auto reply = parsed<QuoteProto::GetCbfbResponse>("ret { err_code: 0 } count: 1 stock_code: \"sh600000\" "
                                                           "cbfblist { tradingday: 20261216 "
                                                           + day + "}");
    // The code and message of the result come from these two arguments, as chipDistributionEx
    // shows for the sister function.
    const ReqCbfbResponse r = chipDistributionFromReply(reply, 0, {});
    QCOMPARE(r.days.size(), 1);
    const CbfbDay &d = r.days[0];
    QCOMPARE(d.tradingDay, 20261216);
    QCOMPARE(d.maxVolume, maxVolume);
    QCOMPARE(d.minVolume, minVolume);
    QCOMPARE(d.cost70.lowPrice, cost70Low);
    QCOMPARE(d.cost90.costRate, cost90Rate);
    QCOMPARE(d.winnerRate, winnerRate);
    // For an absent band 90 it is not enough that the rate is unset; each of its other fields must
    // be at its default too.
    if (cost90Rate == kIntMax) {
        QCOMPARE(d.cost90.lowPrice, kFloatMax);
        QCOMPARE(d.cost90.highPrice, kFloatMax);
        QCOMPARE(d.cost90.concentration, kFloatMax);
    }
    for (const CbfbRow &row : d.rows) {
        QCOMPARE(row.id, row.volume);
        // The middle price is computed in float, so the expected value is built with the same
        // float arithmetic.
        QCOMPARE(row.midPrice, (10.1f + 10.2f) * 0.5f);
        QCOMPARE(row.turnover, 1.5f);
    }
}

// Sends command 28001 through the dispatcher and expects the record in the receive slot, with the
// packet's sequence number as id. The error code 4 and its message travel inside the record, and
// the days are delivered along with them.
void tst_ChipExpReplies::chipDistributionReachesSlot25()
{
    m_reciever->dispatch(frame(28001, 61, "GetCbfbResponse",
                               "ret { err_code: 4 err_msg: \"late\" } count: 2 stock_code: \"sz000001\" "
                               "cbfblist { tradingday: 20261215 " + level(5) + "} "
                               "cbfblist { tradingday: 20261215 " + level(6) + level(9) + "}"));
    QCOMPARE(m_chips.size(), 1);
    const ReqCbfbResponse &r = m_chips[0].second;
    QCOMPARE(m_chips[0].first, 61u);
    QCOMPARE(r.retCode, 4);
    QCOMPARE(r.retMsg, std::string("late"));
    QCOMPARE(r.count, 2);
    QCOMPARE(r.stockCode, std::string("sz000001"));
    // Same trading day twice: both in reply order, the later one in the map.
    QCOMPARE(r.days.size(), 2);
    QCOMPARE(r.dayMap.size(), 1);
    // The first entry for this day has one level and the second has two, so two rows in the map
    // mean the second entry replaced the first.
    QCOMPARE(r.dayMap.value(20261215).rows.size(), 2);
}

// Checks the extended form of the distribution by calling its converter directly. The day is
// filled unevenly on purpose: some levels, groups and prices are missing, so defaults and real
// values are checked side by side.
void tst_ChipExpReplies::chipDistributionEx()
{
    const auto reply = parsed<QuoteProto::GetCbfbResponseNew>(
        "ret { err_code: 0 } cbfblist { tradingday: 20261216 "
        "cb_list { volume: 4294967296 turnover: 2.5 start_price: 10 end_price: 10.5 Maxord_vol: 11 Bigord_vol: 12 "
        "  Midord_vol: 13 Minord_vol: 14 } "
        "cb_list { volume: 4294967303 start_price: 11 end_price: 11.25 Bigord_vol: 22 } "
        "cb_list { volume: 9 } "
        "winnerdatas { price: 10.25 rate: 0.4 } winnerdatas { rate: 0.5 } "
        "costdatas { costrate: 90 low_price: 8 high_price: 13 concentration: 0.3 } "
        "costdatas { costrate: 70 low_price: 9 high_price: 12 concentration: 0.2 } "
        "linedata { yali_price: 12.5 avg_price: 10.75 } con_rate { rate: 0.33 } "
        "kindrate { totkind { Max_rate: 0.1 Big_rate: 0.2 Mid_rate: 0.3 Min_rate: 0.4 } winnerdetail { Big_rate: 0.6 } } "
        "} cbfblist { }");
    // The reply itself says err_code 0. The expected 2 and "soft" show that code and message are
    // taken from the arguments.
    const ReqCbfbResponseEx r = chipDistributionExFromReply(reply, 2, "soft");
    QCOMPARE(r.retCode, 2);
    QCOMPARE(r.retMsg, std::string("soft"));
    QCOMPARE(r.reservedCount, kIntMax);
    QCOMPARE(r.days.size(), 2);
    const CbfbDayEx &d = r.days[0];
    QCOMPARE(d.rows.size(), 3);
    // The index is the position in the reply; the reply has no such field.
    QCOMPARE(d.rows[0].index, 0);
    QCOMPARE(d.rows[2].index, 2);
    // Volumes past 32 bits are kept whole.
    QCOMPARE(d.rows[0].volume, int64_t(4294967296));
    QCOMPARE(d.rows[1].volume, int64_t(4294967303));
    QCOMPARE(d.rows[0].midPrice, 10.25f);
    QCOMPARE(d.rows[1].midPrice, (11.0f + 11.25f) * 0.5f);
    QCOMPARE(d.rows[0].maxordVol, int64_t(11));
    QCOMPARE(d.rows[0].minordVol, int64_t(14));
    QCOMPARE(d.rows[1].bigordVol, int64_t(22));
    // An order volume that is absent reads -1 here, unlike other absent numbers, which take the
    // largest value of their type.
    QCOMPARE(d.rows[1].maxordVol, int64_t(-1));
    // Floats near 2^32 are 512 apart, so 4294967303 rounds to 4294967296. The expected value goes
    // through the same conversion; the exact volume is available in the row.
    QCOMPARE(d.maxVolume, float(4294967303.0));
    QCOMPARE(d.minVolume, 9.0f);
    QCOMPARE(d.winners.size(), 2);
    QCOMPARE(d.winners[0].price, 10.25f);
    QCOMPARE(d.winners[1].price, kFloatMax);
    QCOMPARE(d.winners[1].rate, 0.5f);
    // The reply lists band 90 before band 70, so the bands are told apart by their rate and not by
    // their place.
    QCOMPARE(d.cost70.lowPrice, 9.0f);
    QCOMPARE(d.cost90.highPrice, 13.0f);
    QCOMPARE(d.pressurePrice, 12.5f);
    // linedata gives the pressure and the average price but no support price, so the latter stays
    // unset.
    QCOMPARE(d.supportPrice, kFloatMax);
    QCOMPARE(d.avgPrice, 10.75f);
    QCOMPARE(d.concentrationRate, 0.33f);
    QCOMPARE(d.totalKindRate.minRate, 0.4f);
    QCOMPARE(d.winnerKindRate.bigRate, 0.6f);
    QCOMPARE(d.winnerKindRate.maxRate, kFloatMax);
    // The reply has groups for the total and the winners but none for the costs, so the whole cost
    // group keeps its defaults.
    QCOMPARE(d.costKindRate.midRate, kFloatMax);
    // An empty day keeps every default.
    const CbfbDayEx &empty = r.days[1];
    QCOMPARE(empty.tradingDay, kIntMax);
    QCOMPARE(empty.maxVolume, FLT_MIN);
    QCOMPARE(empty.minVolume, kFloatMax);
    // The day without a date still gets its own entry in the map.
    QCOMPARE(r.dayMap.size(), 2);
}

void tst_ChipExpReplies::fundLineDays_data()
{
    QTest::addColumn<QByteArray>("tradeDay");
    QTest::addColumn<qint64>("secs");
    // Local midnight of the exchange, UTC+8.
    QTest::newRow("2020-01-06") << QByteArray("20200106") << qint64(1578240000);
    QTest::newRow("2026-12-17") << QByteArray("20261217") << qint64(1797436800);
    // A string that is not a valid date gives -1, be it a month out of range or, as in the next
    // row, seven digits instead of eight.
    QTest::newRow("month 13") << QByteArray("20201301") << qint64(-1);
    QTest::newRow("too short") << QByteArray("2020106") << qint64(-1);
}

// Sends command 28002 through the dispatcher and checks the day conversion for each row, along
// with the net inputs, which become doubles whatever their sign.
void tst_ChipExpReplies::fundLineDays()
{
    QFETCH(QByteArray, tradeDay);
    QFETCH(qint64, secs);
    m_reciever->dispatch(frame(28002, 71, "GetMoneyLineResponse",
                               "ret { err_code: 0 } stock_code: \"sh600000\" count: 9 money_lines { trade_day: "
                                   + tradeDay
                                   + " maxord_netput: -1500 bigord_netput: 2500 midord_netput: 9007199254740993 "
                                     "minord_netput: 0 }"));
    QCOMPARE(m_fundLines.size(), 1);
    const SlztFundResponse &r = m_fundLines[0].second;
    QCOMPARE(r.stockCode, std::string("sh600000"));
    // The reply's count of 9 does not show up here, and it does not decide the number of lines
    // either: that is 1, as many as were sent.
    QCOMPARE(r.reservedInt2, -1);
    QCOMPARE(r.lines.size(), 1);
    QCOMPARE(qint64(r.lines[0].tradeTime), secs);
    QCOMPARE(r.lines[0].maxordNetput, -1500.0);
    QCOMPARE(r.lines[0].bigordNetput, 2500.0);
    // This value is 2^53 + 1, which a double cannot hold exactly. The expected number is converted
    // from the same integer, so both sides round alike.
    QCOMPARE(r.lines[0].midordNetput, double(int64_t(9007199254740993)));
}

// The price decides how much of a row is used. Both a price of 0 and no price at all mark the
// plate as bare.
void tst_ChipExpReplies::plateTable_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<bool>("bare");
    QTest::addColumn<double>("price");
    // The division is done in float and widened afterwards. Writing 1234.567 here would fail,
    // because QCOMPARE on doubles is far stricter than float precision.
    QTest::newRow("priced") << QByteArray("price: 1234567") << false << double(1234567.0f / 1000.0f);
    QTest::newRow("price 0") << QByteArray("price: 0") << true << DBL_MAX;
    QTest::newRow("no price") << QByteArray() << true << DBL_MAX;
}

// Converts one plate row whose fields are the same for each data row, apart from the price, so a
// difference in the result can come only from the price.
void tst_ChipExpReplies::plateTable()
{
    QFETCH(QByteArray, row);
    QFETCH(bool, bare);
    QFETCH(double, price);
    const auto reply = parsed<QuoteProto::ExpertBlockInfoResponse>(
        "ret { err_code: 0 } maxRate: 0.095 infoList { blockCode: \"bk0475\" blockName: \"银行\" " + row
        + " rate: 0.0125 turnover: 123456789 riseNum: 30 flatNum: 2 fallNum: 10 moneyNetput: -987654321 "
          "thirtyMasculineLines: 4 turnoverRate: 0.02 fiveRate: 0.05 ratio: 1.5 "
          "riseStock { stock_code: \"sh600036\" stock_name: \"招商银行\" last_pice: 33330 pre_close_price: 33000 "
          "rate: 0.01 } fallStock { stock_code: \"sh601988\" } }");
    ExpertBlockInfoResponse r;
    convertExpertBlockInfo(reply, r);
    QCOMPARE(r.maxRate, double(0.095f));
    QCOMPARE(r.minRate, DBL_MAX);
    QCOMPARE(r.items.size(), 1);
    const ExpertBlockInfoItem &item = r.items[0];
    QCOMPARE(item.blockCode, QStringLiteral("bk0475"));
    QCOMPARE(item.blockName, QStringLiteral("银行"));
    QCOMPARE(item.price, price);
    // The reply does carry a rate of 0.0125, a riseNum of 30 and a rising stock. For a bare plate
    // they are not taken over; code and name are the fields that were filled.
    if (bare) {
        QCOMPARE(item.rate, DBL_MAX);
        QCOMPARE(item.riseNum, kIntMax);
        QVERIFY(item.riseStock.stockCode.isEmpty());
        return;
    }
    QCOMPARE(item.rate, double(0.0125f));
    // As a float 123456789 is already 123456792 before the division, so the expected value must
    // start from the float as well.
    QCOMPARE(item.turnover, double(123456789.0f / 1000.0f));
    QCOMPARE(item.moneyNetput, double(-987654321.0f / 1000.0f));
    QCOMPARE(item.riseNum, 30);
    QCOMPARE(item.thirtyMasculineLines, 4);
    QCOMPARE(item.ratio, 1.5);
    QCOMPARE(item.riseStock.stockName, QStringLiteral("招商银行"));
    QCOMPARE(item.riseStock.lastPrice, double(33330.0f / 1000.0f));
    QCOMPARE(item.riseStock.preClosePrice, 33.0);
    QCOMPARE(item.fallStock.stockCode, QStringLiteral("sh601988"));
    // The falling stock was sent with its code alone, so its price is unset and not 0.
    QCOMPARE(item.fallStock.lastPrice, DBL_MAX);
}

// The list is expected newest first, that is with the highest index in front, whichever way the
// server sent it. Each motion type also yields a display text and a rising or falling mark.
void tst_ChipExpReplies::plateMotions_data()
{
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QList<int>>("indexes");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<bool>>("ups");
    // Indexes 1, 2, 3 come out as 3, 2, 1, and texts and marks move along with them: the dive is
    // now first and marked as falling.
    QTest::newRow("ascending is reversed")
        << QByteArray("list { index: 1 type: expertMotionType_highOpen } list { index: 2 type: expertMotionType_fastRise } "
                      "list { index: 3 type: expertMotionType_fastDiving }")
        << QList<int>{3, 2, 1} << QStringList{u8"快速跳水", u8"快速拉升", u8"高开"} << QList<bool>{false, true, true};
    // Already 3, 2, 1, so the order must be left alone; turning it round regardless would break
    // this row.
    QTest::newRow("descending stays")
        << QByteArray("list { index: 3 type: expertMotionType_keepMoveWeak } list { index: 2 type: expertMotionType_againRise } "
                      "list { index: 1 type: expertMotionType_largeLowOpen }")
        << QList<int>{3, 2, 1} << QStringList{u8"持续走弱", u8"再次拉升", u8"大幅低开"} << QList<bool>{false, true, false};
    // Without a type there is no text, and the row counts as not rising.
    QTest::newRow("single row, no type") << QByteArray("list { index: 5 }") << QList<int>{5} << QStringList{QString()}
                                         << QList<bool>{false};
}

void tst_ChipExpReplies::plateMotions()
{
    QFETCH(QByteArray, rows);
    QFETCH(QList<int>, indexes);
    QFETCH(QStringList, texts);
    QFETCH(QList<bool>, ups);
    ExpertBlockMotionResponse r;
    convertExpertBlockMotion(parsed<QuoteProto::ExpertBlockMotionResponse>("ret { err_code: 0 } " + rows), r);
    // The replies carry no total, and it is not filled in from the number of rows.
    QCOMPARE(r.totalCount, kIntMax);
    QCOMPARE(r.list.size(), indexes.size());
    for (int i = 0; i < indexes.size(); ++i) {
        QCOMPARE(r.list[i].index, indexes[i]);
        QCOMPARE(r.list[i].motionText, texts[i]);
        QCOMPARE(r.list[i].isUp, ups[i]);
        QCOMPARE(r.list[i].rate, DBL_MAX);
        // The field is unsigned, but its unset value is the largest signed int.
        QCOMPARE(r.list[i].updateTime, uint32_t(kIntMax));
    }
}

// Checks how the bands of each day are added up and how the maxima over all days are found. A band
// that is absent keeps the largest int in the day's record but must count as 0 in the sum.
void tst_ChipExpReplies::upDownBands()
{
    ExpertBlockUpDownResponse r;
    convertExpertBlockUpDown(
        parsed<QuoteProto::ExpertBlockUpDownResponse>(
            "ret { err_code: 0 } "
            "upDownList { blockCode: \"bk0475\" tradingDay: 20261216 limitUpNum: 4 upSixEight: 3 upZeroTwo: 4 "
            "  downTwoZero: 6 lessEight: 1 } "
            "upDownList { blockCode: \"bk0475\" limitUpNum: 9 graterEight: 2 } "
            "upDownList { upTwoFour: 1 downFourTwo: 2 downSixFour: 3 downEightSix: 4 }"),
        r);
    QCOMPARE(r.days.size(), 3);
    const ExpertUpDownDay &first = r.days[0];
    // Rising bands 3 + 4 give 7 and falling bands 6 + 1 give 7. The 4 in limitUpNum is not part of
    // the sum.
    QCOMPARE(first.upTotal, int64_t(7));
    QCOMPARE(first.downTotal, int64_t(7));
    QCOMPARE(first.graterEight, kIntMax);
    QCOMPARE(first.upFourSix, kIntMax);
    QCOMPARE(first.upSixEight, 3);
    QCOMPARE(first.tradingDay, 20261216u);
    QCOMPARE(r.days[1].tradingDay, uint32_t(kIntMax));
    // An absent limitUpNum is 0, unlike the absent bands.
    QCOMPARE(r.days[2].limitUpNum, 0);
    // 2 + 3 + 4 from the three falling bands that were sent.
    QCOMPARE(r.days[2].downTotal, int64_t(9));
    // The maxima are found independently and come from different days: 9 limit-ups on the second,
    // a rising total of 7 on the first and a falling total of 9 on the third.
    QCOMPARE(r.maxLimitUp, 9);
    QCOMPARE(r.maxUpTotal, int64_t(7));
    QCOMPARE(r.maxDownTotal, int64_t(9));
}

// Rows whose band sums leave the 32-bit range, given as whole frames. They hold only if the totals
// are added up in 64 bits.
void tst_ChipExpReplies::upDownTotalsFromTheWireDoNotOverflow_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<qint64>("upTotal");
    QTest::addColumn<qint64>("downTotal");

    // A whole frame as it comes off the socket, before log-in: header for
    // 10040 with id 7, then one row with graterEight 2^31 - 1 and upSixEight 1.
    QTest::newRow("frame off the socket")
        << QByteArray::fromHex("0000001e2738010100000007ffffffffffffffff120820ffffffff072801") << qint64(2147483648LL)
        << qint64(0);
    // Puts a header in front of the encoded body. The length written into it counts the header
    // itself as well as the body, which the frame cutter needs to find the end of the frame.
    auto framed = [](const QByteArray &text) {
        Pack_ pack = frame(10040, 7, "ExpertBlockUpDownResponse", text);
        return PackFormat::encodeHeader(pack, quint32(PackFormat::kHeaderSize + pack.body.size())) + pack.body;
    };
    // Five bands of 2147483647 on each side make 10737418235. The next row does the same at the
    // other end, with -10737418240.
    QTest::newRow("every band at the top")
        << framed("upDownList { graterEight: 2147483647 upSixEight: 2147483647 upFourSix: 2147483647 "
                  "upTwoFour: 2147483647 upZeroTwo: 2147483647 downTwoZero: 2147483647 downFourTwo: 2147483647 "
                  "downSixFour: 2147483647 downEightSix: 2147483647 lessEight: 2147483647 }")
        << qint64(5) * 2147483647LL << qint64(5) * 2147483647LL;
    QTest::newRow("every band at the bottom")
        << framed("upDownList { graterEight: -2147483648 upSixEight: -2147483648 upFourSix: -2147483648 "
                  "upTwoFour: -2147483648 upZeroTwo: -2147483648 downTwoZero: -2147483648 "
                  "downFourTwo: -2147483648 downSixFour: -2147483648 downEightSix: -2147483648 "
                  "lessEight: -2147483648 }")
        << qint64(5) * -2147483648LL << qint64(5) * -2147483648LL;
}

// The bytes go through the frame cutter and the dispatcher, as they would
// from the socket; the sanitizer build stops on any overflow on the way.
void tst_ChipExpReplies::upDownTotalsFromTheWireDoNotOverflow()
{
    QFETCH(QByteArray, wire);
    QFETCH(qint64, upTotal);
    QFETCH(qint64, downTotal);
    QList<ExpertBlockUpDownResponse> got;
    // Stored under 7 because the frames of all three rows carry that id; under another id the
    // callback would not run.
    m_store->expertBlockUpDown.store(
        7, {{}, [&got](uint32_t, const ExpertBlockUpDownResponse &r, int32_t) { got << r; }, false});
    FrameCutter cutter([this](const Pack_ &pack) { m_reciever->dispatch(pack); });
    // The packet is cut and dispatched inside feed, so the result can be checked on the next line
    // without waiting.
    QCOMPARE(cutter.feed(wire), FrameCutter::Result::Ok);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].days.size(), 1);
    QCOMPARE(got[0].days[0].upTotal, int64_t(upTotal));
    QCOMPARE(got[0].days[0].downTotal, int64_t(downTotal));
    // The maxima start from 0, so the negative totals of the bottom row leave them at 0.
    QCOMPARE(got[0].maxUpTotal, std::max(int64_t(0), int64_t(upTotal)));
    QCOMPARE(got[0].maxDownTotal, std::max(int64_t(0), int64_t(downTotal)));
}

// Dates become seconds at midnight in UTC+8: 2019-01-02 gives 1546358400, eight hours before
// midnight UTC.
void tst_ChipExpReplies::plateCycleDays_data()
{
    QTest::addColumn<QByteArray>("day");
    QTest::addColumn<uint>("secs");
    QTest::newRow("2019-01-02") << QByteArray("tradingDay: 20190102") << 1546358400u;
    QTest::newRow("2024-01-05") << QByteArray("tradingDay: 20240105") << 1704384000u;
    // A date that cannot be read gives -1, which is 0xFFFFFFFF in the unsigned field. That differs
    // from an absent date, which gives the largest int in the next row.
    QTest::newRow("unreadable") << QByteArray("tradingDay: 20241341") << 0xFFFFFFFFu;
    QTest::newRow("absent") << QByteArray() << uint(kIntMax);
}

// The first day has one filled and one empty plate, and the second day has a single plate and no
// date, so the counts per day differ.
void tst_ChipExpReplies::plateCycleDays()
{
    QFETCH(QByteArray, day);
    QFETCH(uint, secs);
    ExpertBlockCycleResponse r;
    convertExpertBlockCycle(parsed<QuoteProto::ExpertBlockCycleResponse>(
                                "ret { err_code: 0 } dayList { " + day
                                + " itemList { blockCode: \"bk9999\" rate: 0.1 heat: 3 rankScore: 8 } itemList { } } "
                                  "dayList { itemList { blockCode: \"bk0475\" } }"),
                            r);
    QCOMPARE(r.days.size(), 2);
    QCOMPARE(r.days[0].tradingTime, uint32_t(secs));
    QCOMPARE(r.days[0].blocks.size(), 2);
    QCOMPARE(r.days[0].blocks[0].blockCode, QStringLiteral("bk9999"));
    // Not in the reference data (none is loaded here): no name.
    QVERIFY(r.days[0].blocks[0].blockName.isEmpty());
    // The largest number of plates on one day: 2 on the first against 1 on the second. The empty
    // plate counts.
    QCOMPARE(r.maxItemCount, 2);
}

// Covers three converters that share one kind of stock entry: the strong and reverse plates, the
// ranking lists, and the stocks of a single plate.
void tst_ChipExpReplies::plateStocks()
{
    GetExpertBlockResponse blocks;
    convertGetExpertBlock(parsed<QuoteProto::GetExpertBlockResponse>(
                              "ret { err_code: 0 } strongBlocks { blockCode: \"bk1\" blockName: \"强\" "
                              + stockItem("dragonStocks", "sh600000", 12345) + stockItem("dragonStocks", "sh600001", 1)
                              + stockItem("activeStocks", "sz000001", 999) + "} reverseBlocks { blockCode: \"bk2\" } "
                                "reverseBlocks { baimaStocks { } }"),
                          blocks);
    QCOMPARE(blocks.strongBlocks.size(), 1);
    QCOMPARE(blocks.reverseBlocks.size(), 2);
    const ExpertBlockSpecialStockInfo &strong = blocks.strongBlocks[0];
    QCOMPARE(strong.blockName, QStringLiteral("强"));
    QCOMPARE(strong.dragonStocks.size(), 2);
    QCOMPARE(strong.dragonStocks[0].stockName, QStringLiteral("名sh600000"));
    // Here the integers are divided by 1000 in double, so 12345 is exactly the double 12.345,
    // without the float rounding seen in plateTable.
    QCOMPARE(strong.dragonStocks[0].price, 12.345);
    QCOMPARE(strong.dragonStocks[0].moneyNetput, 1234.567);
    QCOMPARE(strong.dragonStocks[0].rate, double(0.0125f)); // a fraction, not per cent
    QCOMPARE(strong.activeStocks[0].price, 0.999);
    // value(0) returns a default entry when the list is empty, so the size check on the next line
    // is needed to show that an empty entry was really converted.
    const ExpertBlockStockItem &empty = blocks.reverseBlocks[1].baimaStocks.value(0);
    QCOMPARE(blocks.reverseBlocks[1].baimaStocks.size(), 1);
    QVERIFY(empty.stockCode.isEmpty());
    QCOMPARE(empty.price, DBL_MAX);
    QCOMPARE(empty.moneyNetput, DBL_MAX);

    ExpertBlockRankResponse rank;
    convertExpertBlockRank(parsed<QuoteProto::ExpertBlockRankResponse>(
                               "ret { err_code: 0 } " + stockItem("reverseList", "sh600036", 33330)
                               + stockItem("orderList", "sh600000", 10) + stockItem("reverseList", "sz000002", 5)),
                           rank);
    // The reply mixes entries of the two lists. They must be sorted into their own lists, each in
    // the order of arrival, so 33330 stays ahead of 5 among the reverse ones.
    QCOMPARE(rank.orderList.size(), 1);
    QCOMPARE(rank.reverseList.size(), 2);
    QCOMPARE(rank.reverseList[0].price, 33.33);
    QCOMPARE(rank.orderList[0].price, 0.01);

    ExpertBlockSpecialStockInfo special;
    // A reply without info leaves the record empty. The same record is then filled by the second
    // call below.
    convertExpertBlockSpecialStock(parsed<QuoteProto::ExpertBlockSpecialStockResponse>("ret { err_code: 0 }"), special);
    QVERIFY(special.blockCode.isEmpty() && special.blockName.isEmpty());
    QVERIFY(special.dragonStocks.isEmpty() && special.baimaStocks.isEmpty() && special.activeStocks.isEmpty());
    convertExpertBlockSpecialStock(parsed<QuoteProto::ExpertBlockSpecialStockResponse>(
                                       "ret { err_code: 0 } info { blockCode: \"bk3\" blockName: \"白马\" "
                                       + stockItem("baimaStocks", "sh600519", 1700000) + "}"),
                                   special);
    QCOMPARE(special.blockCode, QStringLiteral("bk3"));
    QCOMPARE(special.baimaStocks[0].price, 1700.0);
}

// Three small converters in one test, each with one part filled and another left out: the pressure
// line without a support line, linkage rows with an empty second row, and a period list with an
// empty second period.
void tst_ChipExpReplies::pressureRotationAndPeriods()
{
    PressureLineResponse lines;
    convertPressureLine(parsed<QuoteProto::PressureLineResponse>(
                            "ret { err_code: 0 } pressureline { blockCode: \"bk1\" tradday: 20261216 close: 1234.5 }"),
                        lines);
    QCOMPARE(lines.pressureLine.blockCode, QStringLiteral("bk1"));
    QCOMPARE(lines.pressureLine.tradeDay, 20261216);
    QCOMPARE(lines.pressureLine.close, 1234.5);
    QVERIFY(lines.supportLine.blockCode.isEmpty());
    QCOMPARE(lines.supportLine.close, DBL_MAX);

    QVector<MinLinkageIndustryRows> rows;
    convertFsldRows(parsed<QuoteProto::GetFSLDResponse>(
                        "data { rows { rises { bkcode: \"bk1\" bkname: \"银行\" } rises { bkcode: \"bk2\" } "
                        "declines { bkname: \"煤炭\" } } rows { } }"),
                    rows);
    // The empty row is kept, so row positions match those in the reply.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].rises.size(), 2);
    QCOMPARE(rows[0].rises[0].bkName, QStringLiteral("银行"));
    QVERIFY(rows[0].rises[1].bkName.isEmpty());
    QCOMPARE(rows[0].declines[0].bkName, QStringLiteral("煤炭"));
    QVector<MinLinkageIndustryRows> none;
    // The converter takes the message of either linkage command. A reply without data yields no
    // rows at all.
    convertFsldRows(parsed<QuoteProto::GetFSLDCCResponse>("ret { err_code: 0 }"), none);
    QVERIFY(none.isEmpty());

    PeriodBlockResponse periods;
    // An entry left over from earlier. The converter has to replace the list and not add to it, so
    // 2 periods are expected below and not 3.
    periods.periods.append(PeriodBlockItem());
    convertPeriodBlocks(parsed<QuoteProto::VornTimerPeriodBlockResponse>(
                            "ret { err_code: 0 } periodlist { PeriodName: \"启动\" IsCurPeriod: true "
                            "StartUpList { BlockCode: \"bk1\" BlockName: \"银行\" BlockCoordinate: 1.5 BlockRate: 0.25 } "
                            "UnStartUpList4 { BlockCode: \"bk2\" } } periodlist { }"),
                        periods);
    QCOMPARE(periods.periods.size(), 2);
    QCOMPARE(periods.periods[0].periodName, QStringLiteral("启动"));
    QVERIFY(periods.periods[0].isCurPeriod);
    QCOMPARE(periods.periods[0].startUpList[0].blockCoordinate, 1.5);
    QCOMPARE(periods.periods[0].startUpList[0].blockRate, 0.25);
    QCOMPARE(periods.periods[0].unStartUpList4[0].blockRate, DBL_MAX);
    QVERIFY(!periods.periods[1].isCurPeriod);
}

// A one-shot entry is removed when its answer arrives. The same packet sent twice must therefore
// lead to one call and leave no entry behind.
void tst_ChipExpReplies::oneShotIsAnsweredOnce()
{
    int calls = 0;
    m_store->expertBlockCycle.store(5, {{}, [&](uint32_t, const ExpertBlockCycleResponse &, int32_t) { ++calls; }, false});
    const Pack_ pack = frame(10039, 5, "ExpertBlockCycleResponse", "ret { err_code: 0 } dayList { }");
    m_reciever->dispatch(pack);
    m_reciever->dispatch(pack);
    QCOMPARE(calls, 1);
    QVERIFY(m_store->expertBlockCycle.entries.empty());

    QList<ReqCbfbResponseEx> chips;
    m_store->chipDistributionEx.store(6, {{}, [&](uint32_t, const ReqCbfbResponseEx &r, int32_t) { chips << r; }, false});
    // Id 7 was not stored. The packet must be dropped without using up the entry under 6, which
    // the next packet then answers.
    m_reciever->dispatch(frame(28003, 7, "GetCbfbResponseNew", "ret { err_code: 0 } cbfblist { tradingday: 1 }"));
    QVERIFY(chips.isEmpty()); // not pending
    m_reciever->dispatch(frame(28003, 6, "GetCbfbResponseNew", "ret { err_code: 0 } cbfblist { tradingday: 1 }"));
    QCOMPARE(chips.size(), 1);
    QCOMPARE(chips[0].days[0].tradingDay, 1);
    QVERIFY(m_store->chipDistributionEx.entries.empty());
}

// An entry stored with true stays after each answer, until it is removed.
void tst_ChipExpReplies::keptEntryHearsEveryReply()
{
    int calls = 0;
    // Adds the number of plates, one per packet, so a total of 2 means that both calls came with
    // their data.
    m_store->expertBlock.store(9, {{}, [&](uint32_t, const GetExpertBlockResponse &r, int32_t) {
                                       calls += r.strongBlocks.size();
                                   }, true});
    const Pack_ pack = frame(10037, 9, "GetExpertBlockResponse", "ret { err_code: 0 } strongBlocks { }");
    m_reciever->dispatch(pack);
    m_reciever->dispatch(pack);
    QCOMPARE(calls, 2);
    QCOMPARE(int(m_store->expertBlock.entries.size()), 1);

    // A callback that cancels its own kept entry ends it.
    int upDowns = 0;
    // The callback removes its own entry while it is being called, so the dispatcher must not
    // touch the entry afterwards. The second packet then finds nobody.
    m_store->expertBlockUpDown.store(10, {{}, [&](uint32_t id, const ExpertBlockUpDownResponse &, int32_t) {
                                              ++upDowns;
                                              m_store->expertBlockUpDown.remove(id);
                                          }, true});
    const Pack_ upDown = frame(10040, 10, "ExpertBlockUpDownResponse", "ret { err_code: 0 }");
    m_reciever->dispatch(upDown);
    m_reciever->dispatch(upDown);
    QCOMPARE(upDowns, 1);
}

// An error code from the server does not hold the data back: the callback gets the 3 and the one
// plate of the reply in the same call.
void tst_ChipExpReplies::serverCodeReachesTheCallback()
{
    QList<int32_t> errs;
    QList<int> items;
    m_store->expertBlockInfo.store(12, {{}, [&](uint32_t, const ExpertBlockInfoResponse &r, int32_t err) {
                                            errs << err;
                                            items << r.items.size();
                                        }, true});
    m_reciever->dispatch(frame(10041, 12, "ExpertBlockInfoResponse",
                               "ret { err_code: 3 err_msg: \"x\" } infoList { blockCode: \"bk1\" price: 1000 }"));
    QCOMPARE(errs, QList<int32_t>{3});
    QCOMPARE(items, QList<int>{1});
}

// A packet with sequence number 0 belongs to no request. It must not be given to a kept entry of
// the same command; the same body under id 14 does reach it.
void tst_ChipExpReplies::pushedFrameFindsNobody()
{
    int calls = 0;
    m_store->minLinkageIndustry.store(14, {{}, [&](uint32_t, const QVector<MinLinkageIndustryRows> &, int32_t) {
                                               ++calls;
                                           }, true});
    m_reciever->dispatch(frame(27001, 0, "GetFSLDResponse", "data { rows { } }"));
    QCOMPARE(calls, 0);
    m_reciever->dispatch(frame(27001, 14, "GetFSLDResponse", "data { rows { } }"));
    QCOMPARE(calls, 1);
}

// Sends the same unreadable body to thirteen commands. Eleven have an entry in the store and two
// go to the receive slots; none may look like an answer with code 0.
void tst_ChipExpReplies::unreadableBodiesAreNotSuccess()
{
    const QByteArray garbage("\x12\xff\xff\xff\xff\x0f\x01", 7);
    QList<int32_t> errs;
    // A generic lambda, so that one callback fits each entry's own response type.
    auto note = [&errs](uint32_t, const auto &, int32_t err) { errs << err; };
    m_store->expertBlock.store(20, {{}, note, true});
    m_store->expertBlockRank.store(21, {{}, note, true});
    m_store->expertBlockCycle.store(22, {{}, note, false});
    m_store->expertBlockUpDown.store(23, {{}, note, true});
    m_store->expertBlockInfo.store(24, {{}, note, true});
    m_store->expertBlockSpecialStock.store(25, {{}, note, true});
    m_store->expertBlockMotion.store(26, {{}, note, false});
    m_store->pressureLine.store(27, {{}, note, false});
    m_store->minLinkageConcept.store(28, {{}, note, true});
    m_store->chipDistributionEx.store(29, {{}, note, false});
    m_store->periodBlock.store(30, {{}, note, false});
    // Command and sequence number of each packet. The ids 20 to 30 match the entries stored above;
    // 31 and 32 belong to 28001 and 28002, which use the receive slots and need no entry.
    const QList<QPair<quint16, quint32>> frames = {{10037, 20}, {10038, 21}, {10039, 22}, {10040, 23},
                                                   {10041, 24}, {10042, 25}, {10043, 26}, {10044, 27},
                                                   {27003, 28}, {28003, 29}, {29001, 30}, {28001, 31},
                                                   {28002, 32}};
    for (const auto &f : frames) {
        Pack_ pack;
        pack.cmd = f.first;
        pack.seq = f.second;
        pack.body = garbage;
        m_reciever->dispatch(pack);
        // The receiver's own error code is checked after each packet, before the next one can
        // overwrite it.
        QCOMPARE(m_reciever->m_errCode, int(ResponseReciever::kErrorBadReply));
    }
    // One entry for each of the eleven callbacks, kept and one-shot alike, and each with the same
    // code.
    QCOMPARE(errs, QVector<int32_t>(11, ResponseReciever::kErrorBadReply).toList());
    QCOMPARE(m_chips.size(), 1);
    // This slot has no error argument, so the code has to be read from the record.
    QCOMPARE(m_chips[0].second.retCode, int32_t(ResponseReciever::kErrorBadReply));
    QVERIFY(m_chips[0].second.days.isEmpty());
    QCOMPARE(m_fundLines.size(), 1);
    // The fund line slot is called as well, with a record that has no lines.
    QVERIFY(m_fundLines[0].second.lines.isEmpty());
}

// The cycle reply carries plate codes without names, and the converter looks the names up in the
// reference data. The test serves that data from a local server, loads it through the normal
// configuration, and then converts a reply.
void tst_ChipExpReplies::plateCycleNamesComeFromTheReferenceData()
{
    QTemporaryDir appDir;
    QTemporaryDir baseDir;
    QVERIFY(appDir.isValid() && baseDir.isValid());
    // Both singletons are pointed at temporary directories, so the test neither reads nor writes
    // the user's own files.
    VornUserDataMgr::getInstance()->setBaseDir(baseDir.path());
    Vorncfg::getInstance()->setApplicationDirForTest(appDir.path());
    ReferenceServer server;
    QVERIFY(server.start());
    QVERIFY(QDir().mkpath(appDir.filePath(QStringLiteral("cfg"))));
    QFile config(appDir.filePath(QStringLiteral("cfg/server.json")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The address is known only once the server is running, so the configuration is written after
    // the start.
    config.write(QStringLiteral(R"({"Static_Stock_Url": "%1"})").arg(server.baseUrl()).toUtf8());
    // Closing writes the buffered text to disk; loadCfg below would otherwise find an empty file.
    config.close();
    Vorncfg::getInstance()->loadCfg();
    // The route must exist before init asks for the data. The two plates sit in different
    // categories, so the lookup has to cover both.
    QVERIFY(server.route(QStringLiteral("/getfile/plateinfo"), R"({"bkCategory": [
        {"filterflag": 100, "stocks": [{"code": "bk0475", "name": "银行"}]},
        {"filterflag": 101, "stocks": [{"code": "bk0655", "name": "芯片"}]}]})"));
    Httpdata *data = Httpdata::instance();
    // The conversion follows at once, so the names have to be in place when this call returns.
    data->init(false);

    ExpertBlockCycleResponse r;
    convertExpertBlockCycle(parsed<QuoteProto::ExpertBlockCycleResponse>(
                                "ret { err_code: 0 } dayList { tradingDay: 20261216 itemList { blockCode: \"bk0655\" } "
                                "itemList { blockCode: \"bk0475\" } itemList { blockCode: \"bk0001\" } }"),
                            r);
    // Clean up before the checks: a failing check leaves the function at once, and the loaded
    // names would then stay in the singleton. plateCycleDays relies on none being loaded.
    data->clearCache();
    data->uninit();
    QCOMPARE(r.days.size(), 1);
    QCOMPARE(r.days[0].blocks.size(), 3);
    QCOMPARE(r.days[0].blocks[0].blockName, QStringLiteral("芯片"));
    QCOMPARE(r.days[0].blocks[1].blockName, QStringLiteral("银行"));
    // bk0001 is in neither category. It stays in the list, without a name.
    QVERIFY(r.days[0].blocks[2].blockName.isEmpty());
}

QTEST_GUILESS_MAIN(tst_ChipExpReplies)
#include "tst_chipexpreplies.moc"

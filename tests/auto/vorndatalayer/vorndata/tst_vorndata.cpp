/*
 * Pins the starting value and type of the record members listed here, the numbers behind a
 * selection of service enumerators, and the copy behaviour of records that hold containers. Two
 * functions build rows from freshly constructed records, pairing each member's default with a
 * literal expectation; defaults_data joins the rows and defaults compares them one by one. The
 * static assertions check member widths at compile time, before any test runs. Defaults matter
 * because callers recognise an unset member only by its sentinel, and the sentinel differs from
 * member to member.
 */
#include "datacontroller/servicetype.h"
#include "datacontroller/vorndata.h"

#include <QtTest>

#include <cfloat>
#include <climits>
#include <type_traits>

using namespace VornData;

Q_DECLARE_METATYPE(std::string)

namespace {

// Most limits are written out as digits, so the expectations do not follow the records if someone
// changes a default there.
constexpr double kDblMax = 1.7976931348623157e308;
constexpr float kFltMax = FLT_MAX;
constexpr int32_t kIntMax = 2147483647;
constexpr int64_t kLlMax = 9223372036854775807LL;
// For unsigned members, unset means all bits set, which is what -1 becomes when converted to the
// unsigned type.
constexpr uint32_t kU32AllOnes = 0xFFFFFFFFu;
constexpr uint64_t kU64AllOnes = 0xFFFFFFFFFFFFFFFFull;

// Each row holds the default of one member, kept in its own type, and the
// value the record must start with.
struct Row
{
    // The text of the member expression, such as "s.code". It becomes the row's tag, so a failing
    // row names the member directly.
    const char *name;
    QVariant actual;
    QVariant expected;
};

// Takes the types without an overload below, such as int, uint32_t, float, double and bool, and
// keeps each as it is. When an overload matches equally well, C++ prefers it to this template.
template <typename T>
QVariant v(const T &value)
{
    return QVariant::fromValue(value);
}

// Text is stored as a QString, as literals are in the next overload, so both sides of a row have
// the same type and can be compared.
QVariant v(const std::string &value)
{
    return QVariant::fromValue(QString::fromStdString(value));
}

// A literal such as "--" matches both the template and this overload, and the non-template one
// wins. That keeps the literal from being stored as a character array.
QVariant v(const char *value)
{
    return QVariant::fromValue(QString::fromUtf8(value));
}

// int64_t is long on some platforms and long long on others, and QVariant treats these as
// different types. The cast settles on one, so the rows do not depend on the platform.
QVariant v(int64_t value)
{
    return QVariant::fromValue(static_cast<qlonglong>(value));
}

QVariant v(uint64_t value)
{
    return QVariant::fromValue(static_cast<qulonglong>(value));
}

// Both arguments pass through v, so the expected value must be written in the member's own type.
// For an int64_t member the row says int64_t(-1); a plain -1 would be stored as an int and fail
// the type comparison although the number is equal.
#define R(expr, expected) Row{#expr, v(expr), v(expected)}

// The records are constructed here and never assigned to, so every value read from them is a
// default. Their short variable names appear in the row tags, so they should stay distinct from
// those in requestAndResultRows.
QList<Row> snapshotRows()
{
    // Several conventions meet in this one record: prices and rates start at DBL_MAX, volumes at
    // -1, share counts at LLONG_MAX, and some integers at -1 while others use INT_MAX. An unset
    // check has to fit the particular member.
    const Str_Stock s;
    // The display records start with different kinds: Stock 1, Block 2 and Index 3, while SLStock
    // starts at 0. Stock also begins with "--" as its block name where Str_Stock has an empty one.
    const Stock st;
    const SLStock sl;
    const Block b;
    const Index ix;
    const StockFieldValues fv;
    // Net flows may be negative, so -1 would be a legal amount. They use LLONG_MAX as the unset
    // mark, while auctionVolume, a plain volume, uses -1.
    const Str_MoneyMsg m;
    const MoneyItem mi;
    // Each value is copied into a QVariant as the list is built, so the rows stay valid after the
    // local records are gone.
    QList<Row> rows = {
        R(s.code, ""), R(s.name, ""), R(s.kind, 0), R(s.blockName, ""), R(s.riseFallRate, kDblMax),
        R(s.lastPrice, kDblMax), R(s.riseFall, kDblMax), R(s.ratio, kDblMax), R(s.pbv, kDblMax),
        R(s.tradingDay, -1), R(s.preClosePrice, kDblMax), R(s.openPrice, kDblMax), R(s.highestPrice, kDblMax),
        R(s.lowestPrice, kDblMax), R(s.buyPrice1, kDblMax), R(s.buyVolume1, int64_t(-1)),
        R(s.buyPrice2, kDblMax), R(s.buyVolume2, int64_t(-1)), R(s.buyPrice3, kDblMax),
        R(s.buyVolume3, int64_t(-1)), R(s.buyPrice4, kDblMax), R(s.buyVolume4, int64_t(-1)),
        R(s.sellPrice2, kDblMax), R(s.sellVolume2, int64_t(-1)), R(s.sellPrice3, kDblMax),
        R(s.sellVolume3, int64_t(-1)), R(s.sellPrice4, kDblMax), R(s.sellVolume4, int64_t(-1)),
        R(s.buyPrice5, kDblMax), R(s.buyVolume5, int64_t(-1)), R(s.sellPrice1, kDblMax),
        R(s.sellVolume1, int64_t(-1)), R(s.sellPrice5, kDblMax), R(s.sellVolume5, int64_t(-1)),
        R(s.volume, int64_t(-1)), R(s.curVolume, int64_t(-1)), R(s.turnoverRate, kDblMax), R(s.pes, kDblMax),
        R(s.ped, kDblMax), R(s.turnover, kDblMax), R(s.avgPrice, kDblMax), R(s.updateTime, -1),
        R(s.committee, kDblMax), R(s.cirStock, kLlMax), R(s.totStock, kLlMax), R(s.cirValue, kDblMax),
        R(s.totValue, kDblMax), R(s.npVolume, kLlMax), R(s.wpVolume, kLlMax), R(s.reservedInt1, kIntMax),
        R(s.avgStock, kLlMax), R(s.rise, -1), R(s.fall, -1), R(s.flat, -1), R(s.reservedDouble1, kDblMax),
        R(s.ro, kDblMax), R(s.roe, kDblMax), R(s.profit, kDblMax), R(s.upperLimitPrice, kDblMax),
        R(s.downLimitPrice, kDblMax), R(s.reservedFlag, false), R(s.buySell, -1), R(s.risestStockName, "--"),
        R(s.risestStockCode, ""), R(s.risestStockRate, kDblMax), R(s.npWpRatio, kDblMax),
        R(s.amplitude, kDblMax), R(s.speedRate, kDblMax), R(s.reservedDouble2, kDblMax),
        R(s.threeRate, kDblMax), R(s.fiveRate, kDblMax), R(s.threeTuvRate, kDblMax), R(s.fiveTuvRate, kDblMax),
        R(s.reservedInt2, -1), R(s.reservedInt3, -1), R(s.riseDayNum, kIntMax), R(s.limitUp, kIntMax),
        R(s.reservedDouble3, kDblMax), R(s.volumeBack, int64_t(-1)), R(s.turnoverBack, kDblMax),
        R(s.maskBit0, false), R(s.maskBit1, false), R(s.maskBit2, false), R(s.maskBit3, false),
        R(s.maskBit4, false), R(s.maskBit5, false), R(s.twentyRate, kDblMax), R(s.netProfit, kDblMax),

        R(st.code, ""), R(st.kind, 1), R(st.blockName, "--"), R(st.volume, int64_t(-1)),
        R(st.lastPrice, kDblMax), R(st.riseFall, kDblMax), R(st.riseFallRate, kDblMax), R(st.speedRate, kDblMax),
        R(st.turnoverRate, kDblMax), R(st.turnover, kDblMax), R(st.highestPrice, kDblMax),
        R(st.lowestPrice, kDblMax), R(st.preClosePrice, kDblMax), R(st.openPrice, kDblMax),
        R(st.amplitude, kDblMax), R(st.ratio, kDblMax), R(st.committee, kDblMax), R(st.pbv, kDblMax),
        R(st.ped, kDblMax), R(st.threeRate, kDblMax), R(st.fiveRate, kDblMax), R(st.threeTuvRate, kDblMax),
        R(st.fiveTuvRate, kDblMax), R(st.twentyRate, kDblMax),
        R(st.buyPrice1, kDblMax), R(st.sellPrice1, kDblMax), R(st.cirStock, kLlMax), R(st.totStock, kLlMax),
        R(st.cirValue, kDblMax), R(st.reservedDouble3, kDblMax), R(st.netProfit, kDblMax),

        R(sl.kind, 0), R(sl.lastPrice, kDblMax), R(sl.preClosePrice, kDblMax), R(sl.riseFall, kDblMax),
        R(sl.riseFallRate, kDblMax), R(sl.turnoverRate, kDblMax), R(sl.turnover, kDblMax),
        R(sl.fiveRate, kDblMax), R(sl.speedRate, kDblMax),
        R(sl.reservedDouble3, kDblMax),

        R(b.kind, 2), R(b.preClosePrice, kDblMax), R(b.lastPrice, kDblMax), R(b.riseFallRate, kDblMax),
        R(b.speedRate, kDblMax), R(b.threeRate, kDblMax), R(b.fiveRate, kDblMax), R(b.turnover, kDblMax),
        R(b.turnoverRate, kDblMax), R(b.cirValue, kDblMax), R(b.totValue, kDblMax), R(b.riseDayNum, kIntMax), R(b.risestStockName, "--"),
        R(b.risestStockCode, ""), R(b.risestStockRate, kDblMax), R(b.rise, -1), R(b.flat, -1), R(b.fall, -1),
        R(b.reservedDouble, kDblMax), R(b.volume, int64_t(-1)), R(b.threeTuvRate, kDblMax),
        R(b.limitUp, kIntMax), R(b.updateTime, -1),

        R(ix.kind, 3), R(ix.lastPrice, kDblMax), R(ix.riseFall, kDblMax), R(ix.riseFallRate, kDblMax),
        R(ix.turnover, kDblMax), R(ix.highestPrice, kDblMax), R(ix.lowestPrice, kDblMax),
        R(ix.preClosePrice, kDblMax), R(ix.openPrice, kDblMax),

        R(fv.kind, 0), R(fv.values.size(), 0),

        R(m.oneDay.tradingDay, -1), R(m.oneDay.lastPrice, kDblMax), R(m.oneDay.auctionVolume, int64_t(-1)),
        R(m.oneDay.leader.inflow, kLlMax), R(m.oneDay.minord.netflow, kLlMax), R(m.oneDay.active.rate, kDblMax),
        R(m.oneDay.orderInflow, kDblMax), R(m.oneDay.orderOutflow, kDblMax), R(m.leaderNetOneDay, kLlMax),
        R(m.leaderNetTenDay, kLlMax),
        R(mi.leaderNetOneDay, kLlMax), R(mi.leaderNetThreeDay, kLlMax), R(mi.leaderNetFiveDay, kLlMax),
        R(mi.leaderNetTenDay, kLlMax),
    };
    return rows;
}

QList<Row> requestAndResultRows()
{
    // The batch requests start with recordType 1 and the optional ones with 0. Their masks start
    // with all 64 bits set, so a new request begins with no mask bit cleared.
    const ReqBatchDynaInfo bd;
    const ReqOptionalDynaInfo od;
    const ReqBatchFundInfo bf;
    const ReqOptionalFundInfo of;
    const KlineInfo k;
    // The volume is an unsigned integer with all bits set, but volumeBack is a double and uses
    // DBL_MAX. The two need different unset checks despite their similar names.
    const tagKlineInfo bar;
    // accessWay and updateTime are unsigned but start at INT_MAX, not at all bits set like
    // tradingDay. The rows need the uint32_t cast, as kIntMax itself is signed.
    const ZhubiItem z;
    // Here the volumes start at 0 and only the price has a sentinel, so a volume of 0 cannot be
    // told apart from one that was never set.
    const PriceTickItem pt;
    const YearPreClosePrice yp;
    // upLimitTime starts with all 64 bits set and lowerLimitTime at -1. The bit pattern is the
    // same, but one is unsigned and the other signed, so their rows expect different types.
    const RiseFallMonitorItem rfm;
    // The rates are floats and start at FLT_MAX. Comparing one with DBL_MAX would never find it
    // unset.
    const RiseFallMonitorNumInfo rfn;
    const StockRiseFallInfo srf;
    const ShortMotionItem sm;
    const MarketDetailInfo md;
    const TimeDiffTurnover td;
    const MarketSampleInfoResponse ms;
    const PressureLineItem pl;
    // The two reserved integers differ: the first starts at 0 and the second at -1.
    const SlztFundResponse sf;
    const PeriodInfoItem pi;
    const PeriodBlockItem pb;
    // mainFunds is unsigned, yet its sentinel is LLONG_MAX, 9223372036854775807. The other 64-bit
    // members checked for this record have all bits set.
    const BiddingItem bi;
    const BiddingBlockItem bb;
    // Each text member starts with its own one-character control string, so none of them is empty
    // by default and an isEmpty-style test does not detect an unset one.
    const PushMessage pm;
    const UserLoginKickInfo uk;
    const FundAbnormalItem fa;
    const BlockAbnormalRow ba;
    // Float and double members are mixed: the rates and the last price use FLT_MAX, the turnover
    // DBL_MAX.
    const MidAbnormalItem ma;
    const WarnDoneInfo wd;
    const StockPoolsRequest spr;
    const StockInfoItem si;
    // reservedDouble1 starts at a real 0.0, while the prices of the same record start at DBL_MAX.
    const CpgjInfo cp;
    const SightingInfo sg;
    // Minus 2.2250738585072014e-308 is the negative of the smallest normal double, so it lies just
    // below zero and is not a very large negative number. StockPoolWinLose marks its own winLose
    // with DBL_MAX, so one check cannot serve both records.
    const StockPoolStock sps;
    const StockPoolWinLose swl;
    const ReqCbfbResponse cr;
    // The maximum starts at the smallest normal positive float and the minimum at the largest
    // float. Compared with a first volume of 500, both would give way to 500. CbfbDayEx starts the
    // same way.
    const CbfbDay cd;
    const CbfbCostBand cb;
    const ReqCbfbResponseEx cre;
    const CbfbDayEx cde;
    const CbfbRowEx crx;
    const CbfbWinner cw;
    const VipCostPriceItem vp;
    const ExpertBlockStockItem es;
    const ExpertBlockCycleResponse ec;
    const ExpertBlockCycleDay ecd;
    // The record mixes both styles: limitUpNum and the totals start at 0, while graterEight and
    // lessEight start at INT_MAX and have to be tested before use.
    const ExpertUpDownDay eud;
    const ExpertBlockUpDownResponse eu;
    // Both limits start at DBL_MAX. No finite rate is greater, so maxRate cannot grow from its
    // default by comparison alone, unlike maxVolume in CbfbDay.
    const ExpertBlockInfoResponse ei;
    const ExpertBlockInfoItem eii;
    const ExpertBlockMotionItem em;
    const ExpertBlockMotionResponse emr;
    QList<Row> rows = {
        R(bd.recordType, 1), R(bd.mask, kU64AllOnes), R(bd.mask2, kU64AllOnes),
        R(od.recordType, 0), R(od.mask, kU64AllOnes), R(od.mask2, kU64AllOnes),
        R(bf.recordType, 1), R(bf.mask, kU64AllOnes), R(of.recordType, 0), R(of.mask2, kU64AllOnes),

        R(k.klineType, kIntMax), R(k.stockCode, ""), R(k.bars.size(), 0),
        R(bar.tradingDay, kU32AllOnes), R(bar.updateTime, kU32AllOnes), R(bar.upsertTime, kU32AllOnes),
        R(bar.highPrice, kDblMax), R(bar.closePrice, kDblMax), R(bar.volume, kU64AllOnes),
        R(bar.avgPrice, kDblMax), R(bar.volumeBack, kDblMax), R(bar.turnoverBack, kDblMax),
        R(z.tradingDay, kU32AllOnes), R(z.price, kDblMax), R(z.volume, kU64AllOnes),
        R(z.accessWay, uint32_t(kIntMax)), R(z.updateTime, uint32_t(kIntMax)), R(z.turnover, kDblMax),
        R(pt.price, kDblMax), R(pt.buyVolume, uint64_t(0)), R(pt.totalVolume, uint64_t(0)),
        R(yp.preClosePrice, kDblMax),

        R(rfm.messageType, -1), R(rfm.securityType, 1), R(rfm.rise, kDblMax), R(rfm.upLimitTime, kU64AllOnes),
        R(rfm.upLimitVolume, kU64AllOnes), R(rfm.lowerLimitTime, int64_t(-1)), R(rfm.friedTime, int64_t(-1)),
        R(rfm.mainFunds, kLlMax), R(rfm.updateTime, int64_t(-1)), R(rfm.tradingDay, -1),
        R(rfm.lastPrice, kDblMax),
        R(rfn.realTimeNum, kIntMax), R(rfn.naturalNum, kU32AllOnes), R(rfn.sealingPlateRate, kFltMax),
        R(rfn.yesterdayContinuousProfitRate, kFltMax), R(rfn.updateTime, kU64AllOnes),
        R(rfn.tradingDay, kU32AllOnes),
        R(srf.greaterSeven, kLlMax), R(srf.stopNum, kLlMax),
        R(sm.updateTime, kLlMax), R(sm.detailVolume, kLlMax), R(sm.rate, kDblMax), R(sm.sellVolume1, kLlMax),
        R(md.currTurnover, kDblMax), R(md.upLimitNum, kIntMax), R(md.upPercent, kFltMax),
        R(md.lastNDayDiffTurnover, kDblMax), R(md.reservedDouble4, kDblMax),
        R(td.updateTime, kIntMax), R(td.diffTurnover, kDblMax),
        R(ms.cybInfo.lastTwentyDayTurnover, kDblMax), R(ms.fiveDayMaxTurnover, kDblMax),
        R(pl.tradeDay, kIntMax), R(pl.close, kDblMax),

        R(sf.reservedInt1, 0), R(sf.reservedInt2, -1),
        R(pi.blockCoordinate, kDblMax), R(pi.blockRate, kDblMax), R(pb.isCurPeriod, false),
        R(bi.stockType, 1), R(bi.tradingDay, kU32AllOnes), R(bi.mainFunds, uint64_t(kLlMax)),
        R(bi.biddingVolume, kU64AllOnes), R(bi.tradeStatus, kU32AllOnes), R(bi.updateTime, kU64AllOnes),
        R(bi.upsertTime, kU64AllOnes), R(bi.newQuantityRate, kDblMax),
        R(bb.rate, kDblMax), R(bb.updateTime, kU64AllOnes),

        R(pm.title, "\x01"), R(pm.alert, "\x02"), R(pm.targetType, "\x03"), R(pm.targetId, "\x04"),
        R(pm.url, "\x05"), R(uk.uid, kU64AllOnes), R(uk.kickDesc, ""),

        R(fa.stockType, 1), R(fa.lastPrice, kDblMax), R(fa.reservedDouble, kDblMax), R(fa.activeNetput, kLlMax),
        R(fa.fiveActiveNetput, kLlMax), R(fa.fiveRate, kDblMax),
        R(ba.updateTime, kU32AllOnes), R(ba.rate, kDblMax), R(ba.change, kDblMax),
        R(ma.updateTime, kU32AllOnes), R(ma.rate, kFltMax), R(ma.lastPrice, kFltMax), R(ma.turnover, kDblMax),
        R(ma.volume, kU64AllOnes), R(ma.realTimeRate, kFltMax),

        R(wd.id, int64_t(0)), R(wd.stockCode, ""),

        R(spr.startDay, kU32AllOnes), R(spr.endDay, kU32AllOnes), R(spr.stockCode, ""),
        R(si.reservedDouble, kDblMax),
        R(cp.upsertTime, -1), R(cp.reservedDouble1, 0.0), R(cp.open, kDblMax), R(cp.close, kDblMax),
        R(sg.upsertTime, -1), R(sg.close, kDblMax),
        R(sps.winLose, -2.2250738585072014e-308), R(sps.rateHigh, -2.2250738585072014e-308),
        R(swl.winLose, kDblMax), R(swl.bankWinLoseRate, kDblMax), R(swl.updateTime, kU32AllOnes),

        R(cr.count, kIntMax), R(cd.tradingDay, kIntMax), R(cd.winnerRate, kFltMax),
        R(cd.maxVolume, 1.17549435e-38f), R(cd.minVolume, kFltMax),
        R(cb.costRate, kIntMax), R(cb.lowPrice, kFltMax), R(cb.concentration, kFltMax),
        R(cre.reservedCount, kIntMax), R(cde.tradingDay, kIntMax), R(cde.reservedFloat, kFltMax),
        R(cde.pressurePrice, kFltMax), R(cde.concentrationRate, kFltMax), R(cde.maxVolume, 1.17549435e-38f),
        R(cde.minVolume, kFltMax), R(cde.costKindRate.minRate, kFltMax),
        R(crx.maxordVol, int64_t(-1)), R(crx.minordVol, int64_t(-1)),
        R(cw.price, kFltMax), R(cw.rate, kFltMax),
        R(vp.upsertTime, kU32AllOnes), R(vp.price1, kDblMax), R(vp.price4, kDblMax),

        R(es.rate, kDblMax), R(es.moneyNetput, kDblMax), R(es.price, kDblMax),
        R(ec.maxItemCount, 0), R(ecd.tradingTime, uint32_t(kIntMax)),
        R(eud.tradingDay, uint32_t(kIntMax)), R(eud.limitUpNum, 0), R(eud.graterEight, kIntMax),
        R(eud.lessEight, kIntMax), R(eud.upTotal, int64_t(0)), R(eud.downTotal, int64_t(0)),
        R(eu.maxUpTotal, int64_t(0)), R(eu.maxDownTotal, int64_t(0)),
        R(ei.minRate, kDblMax), R(ei.maxRate, kDblMax),
        R(eii.turnover, kDblMax), R(eii.riseNum, kIntMax), R(eii.thirtyMasculineLines, kIntMax),
        R(eii.riseStock.lastPrice, kDblMax), R(eii.fallStock.rate, kDblMax),
        R(em.rate, kDblMax), R(em.updateTime, uint32_t(kIntMax)), R(em.index, kIntMax),
        R(emr.totalCount, kIntMax),
    };
    return rows;
}

#undef R

// Widths of the members that cross to 32-bit builds of the outside libraries.
static_assert(std::is_same<decltype(Str_Stock::tradingDay), int32_t>::value, "");
// decltype reads the declared type without needing an object, and a changed width stops the build
// here.
static_assert(std::is_same<decltype(Str_Stock::volume), int64_t>::value, "");
static_assert(std::is_same<decltype(tagKlineInfo::volume), uint64_t>::value, "");
static_assert(std::is_same<decltype(tagKlineInfo::updateTime), uint32_t>::value, "");
static_assert(std::is_same<decltype(ReqOptionalDynaInfo::sortField), uint32_t>::value, "");
static_assert(std::is_same<decltype(RiseFallMonitorNumInfo::sealingPlateRate), float>::value, "");
// This unsigned type is the reason the matching row casts kLlMax to uint64_t.
static_assert(std::is_same<decltype(BiddingItem::mainFunds), uint64_t>::value, "");

} // namespace

class tst_VornData : public QObject
{
    Q_OBJECT

private slots:
    void defaults_data();
    void defaults();
    void serviceTypeValues_data();
    void serviceTypeValues();
    void recordsCopyByValue();
};

void tst_VornData::defaults_data()
{
    QTest::addColumn<QVariant>("actual");
    QTest::addColumn<QVariant>("expected");
    // Adding a member to either list is enough to have it tested; nothing else needs registering.
    for (const Row &row : snapshotRows() + requestAndResultRows())
        QTest::newRow(row.name) << row.actual << row.expected;
}

void tst_VornData::defaults()
{
    QFETCH(QVariant, actual);
    QFETCH(QVariant, expected);
    // Same type and same value: a sentinel of the wrong width fails here.
    QCOMPARE(actual.userType(), expected.userType());
    QCOMPARE(actual, expected);
}

void tst_VornData::serviceTypeValues_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    // The rows sample values along the enumeration. If an enumerator without an explicit number
    // were inserted or removed, those after it would shift, and the next sampled row would fail.
    QTest::newRow("none") << int(ServiceNone) << 0;
    QTest::newRow("subBatchDyna") << int(ServiceSubBatchDyna) << 1;
    QTest::newRow("requestBatchDyna") << int(ServiceRequestBatchDyna) << 2;
    QTest::newRow("subBidKline") << int(ServiceSubBidKline) << 11;
    QTest::newRow("requestAbnormalBlock") << int(ServiceRequestAbnormalBlock) << 33;
    QTest::newRow("requestYearPreClosePrice") << int(ServiceRequestYearPreClosePrice) << 35;
    QTest::newRow("subRiseFallInfo") << int(ServiceSubRiseFallInfo) << 100;
    QTest::newRow("requestZhibiaoInfo") << int(ServiceRequestZhibiaoInfo) << 114;
    QTest::newRow("requestHotStockSelectToTalItemRequest")
        << int(ServiceRequestHotStockSelectToTalItemRequest) << 144;
    QTest::newRow("subCmsPushMessage") << int(ServiceSubCmsPushMessage) << 153;
    QTest::newRow("subMarketSapmleInfo") << int(ServiceSubMarketSapmleInfo) << 159;
    QTest::newRow("reqExpertBlockMotion") << int(ServiceReqExpertBlockMotion) << 172;
    // The Alt name has its own number, 171, next to 172 for ServiceReqExpertBlockMotion, so the
    // two are not interchangeable.
    QTest::newRow("expertBlockMotion family") << int(ServiceExpertBlockMotionAlt) << 171;
    QTest::newRow("expertBlockSpecialStock family") << int(ServiceExpertBlockSpecialStockAlt) << 179;
    QTest::newRow("reqVornFund") << int(ServiceReqVornFund) << 187;
    QTest::newRow("requestTime") << int(ServiceRequestTime) << 200;
    QTest::newRow("one second") << int(SubPeriodOneSecond) << 1;
}

void tst_VornData::serviceTypeValues()
{
    QFETCH(int, value);
    QFETCH(int, expected);
    QCOMPARE(value, expected);
}

void tst_VornData::recordsCopyByValue()
{
    BlockAbnormalInfo info;
    // Appends a single inner list holding two rows, so the row changed below is the second one of
    // block 0.
    info.blocks.append({BlockAbnormalRow{}, BlockAbnormalRow{}});
    info.blocks[0][1].stockCode = "sz000001";
    info.blockCount = 1;
    BlockAbnormalInfo copy = info;
    // The change goes to the original after the copy was made. Qt's containers share data until
    // one side writes, so this write has to detach the inner list as well as the outer one for the
    // copy to keep "sz000001".
    info.blocks[0][1].stockCode = "sh600000";
    QCOMPARE(copy.blocks.at(0).at(1).stockCode, std::string("sz000001"));
    QCOMPARE(copy.blockCount, 1);

    ReqOptionalDynaInfo request;
    request.codes = {"sh600000", "sz000001"};
    request.fieldIds = {3, 9};
    ReqOptionalDynaInfo stored;
    // Assignment to an existing record is tested here, where the part above used copy
    // construction.
    stored = request;
    // Emptying the source must leave the stored request with both of its codes.
    request.codes.clear();
    QCOMPARE(stored.codes.size(), size_t(2));
    QCOMPARE(stored.fieldIds, (QList<int32_t>{3, 9}));
}

QTEST_GUILESS_MAIN(tst_VornData)
#include "tst_vorndata.moc"

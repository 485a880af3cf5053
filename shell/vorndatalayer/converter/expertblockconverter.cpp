/*
 * Converts plate replies (rankings, cycles, rise and fall counts, motions, pressure lines, linked
 * plates and periods) into VornData records. The caller passes the result in by reference, and
 * rows are appended to it, so a reused result keeps its earlier rows; convertPeriodBlocks is the
 * exception and clears first. Single fields are generally copied only when present, which leaves
 * the record's initial value to mark a missing one. Stock lists go through appendStockItems and
 * convertExpertStockItem. convertExpertBlockCycle also depends on Httpdata for plate names.
 */
#include "converter/expertblockconverter.h"

#include "converter/wireunits.h"
#include "httpdata/httpdata.h"
#include "markettime.h"

#include "expert_block.pb.h"
#include "fsld.pb.h"

#include <QDate>
#include <QString>

#include <algorithm>
#include <cmath>

using namespace VornData;

namespace {

constexpr float kThousandthsF = 1000.0f;
// A plate price this close to zero means the plate has no quote yet.
constexpr double kNoPriceEpsilon = 1e-8;
// Seconds of an invalid date: what an unreadable trading day turns into.
constexpr uint32_t kInvalidDaySecs = 0xFFFFFFFFu;

// One wording and its direction. The u8 texts fit const char * up to C++17; from C++20 on they are
// char8_t and would no longer compile here.
struct MotionKind
{
    const char *text;
    bool isUp;
};

// Indexed by the motion type minus one.
const MotionKind kMotionKinds[] = {
    {u8"高开", true},     {u8"低开", false},     {u8"大幅高开", true}, {u8"大幅低开", false}, {u8"走强", true},
    {u8"走弱", false},     {u8"持续走强", true}, {u8"持续走弱", false}, {u8"再次拉升", true}, {u8"再次下挫", false},
    {u8"快速拉升", true}, {u8"快速下挫", false}, {u8"快速反弹", true}, {u8"快速跳水", false},
};

// Passing the size spares a search for the end and keeps text after an embedded NUL.
QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

// Divides in float and widens afterwards, so 12345 gives about 12.3450003 rather than the double
// nearest 12.345. Amounts above 16777216 thousandths also lose their last digits. Code that
// compares these values needs a tolerance.
double singleYuan(int64_t thousandths)
{
    return static_cast<double>(static_cast<float>(thousandths) / kThousandthsF);
}

// Reads 20240305 as 5 March 2024 and narrows the MarketTime seconds to 32 bits. A number that is
// no calendar day, such as 0, gives the largest uint32_t, which compares later than real days.
uint32_t localMidnightOf(uint32_t yyyymmdd)
{
    const QDate date = QDate::fromString(QString::number(yyyymmdd), QStringLiteral("yyyyMMdd"));
    return date.isValid() ? static_cast<uint32_t>(MarketTime::toSecs(date)) : kInvalidDaySecs;
}

template <typename Wire>
void appendStockItems(const Wire &rows, QVector<ExpertBlockStockItem> &items)
{
    // Existing items are kept, so the room reserved covers them as well as the new rows.
    items.reserve(items.size() + rows.size());
    for (const QuoteProto::ExpertBlockStockBaseItem &row : rows) {
        ExpertBlockStockItem item;
        convertExpertStockItem(row, item);
        items.append(item);
    }
}

// Serves both the top riser and the top faller of a plate, as the two share one wire type. The
// prices are scaled from thousandths, but the rate is taken as sent.
void convertRisestStock(const QuoteProto::RisestStockInfo &wire, ExpertBlockRisestStock &stock)
{
    if (wire.has_last_pice())
        stock.lastPrice = singleYuan(wire.last_pice());
    if (wire.has_pre_close_price())
        stock.preClosePrice = singleYuan(wire.pre_close_price());
    if (wire.has_rate())
        stock.rate = wire.rate();
    if (wire.has_stock_code())
        stock.stockCode = fromUtf8(wire.stock_code());
    if (wire.has_stock_name())
        stock.stockName = fromUtf8(wire.stock_name());
}

// The two FSLD replies are separate types with the same shape, so one template serves both
// convertFsldRows overloads. Each wire row gives one record, even when both of its lists are
// empty, so row positions match the reply.
template <typename Reply>
void convertFsld(const Reply &reply, QVector<MinLinkageIndustryRows> &rows)
{
    if (!reply.has_data())
        return;
    for (const auto &wireRows : reply.data().rows()) {
        MinLinkageIndustryRows record;
        auto appendPlates = [](const auto &plates, QVector<MinLinkageIndustry> &out) {
            for (const auto &plate : plates) {
                MinLinkageIndustry entry;
                if (plate.has_bkcode())
                    entry.bkCode = fromUtf8(plate.bkcode());
                if (plate.has_bkname())
                    entry.bkName = fromUtf8(plate.bkname());
                out.append(entry);
            }
        };
        appendPlates(wireRows.rises(), record.rises);
        appendPlates(wireRows.declines(), record.declines);
        rows.append(record);
    }
}

} // namespace

// Absent fields leave item untouched, so callers pass a fresh one; a reused item would carry over
// values from the previous stock. Unlike singleYuan, the division here is done in double and keeps
// the precision of large amounts.
void convertExpertStockItem(const QuoteProto::ExpertBlockStockBaseItem &wire, ExpertBlockStockItem &item)
{
    if (wire.has_stockcode())
        item.stockCode = fromUtf8(wire.stockcode());
    if (wire.has_stockname())
        item.stockName = fromUtf8(wire.stockname());
    if (wire.has_rate())
        item.rate = wire.rate();
    if (wire.has_moneynetput())
        item.moneyNetput = static_cast<double>(wire.moneynetput()) / WireUnits::kThousandths;
    if (wire.has_price())
        item.price = static_cast<double>(wire.price()) / WireUnits::kThousandths;
}

// The three stock lists are appended to, so info should be new for each plate, as
// convertGetExpertBlock makes it.
void convertSpecialStockInfo(const QuoteProto::ExpertBlockSpecialStockInfo &wire, ExpertBlockSpecialStockInfo &info)
{
    if (wire.has_blockcode())
        info.blockCode = fromUtf8(wire.blockcode());
    if (wire.has_blockname())
        info.blockName = fromUtf8(wire.blockname());
    appendStockItems(wire.dragonstocks(), info.dragonStocks);
    appendStockItems(wire.baimastocks(), info.baimaStocks);
    appendStockItems(wire.activestocks(), info.activeStocks);
}

void convertGetExpertBlock(const QuoteProto::GetExpertBlockResponse &reply, GetExpertBlockResponse &result)
{
    for (const QuoteProto::ExpertBlockSpecialStockInfo &row : reply.reverseblocks()) {
        ExpertBlockSpecialStockInfo info;
        convertSpecialStockInfo(row, info);
        result.reverseBlocks.append(info);
    }
    for (const QuoteProto::ExpertBlockSpecialStockInfo &row : reply.strongblocks()) {
        ExpertBlockSpecialStockInfo info;
        convertSpecialStockInfo(row, info);
        result.strongBlocks.append(info);
    }
}

void convertExpertBlockRank(const QuoteProto::ExpertBlockRankResponse &reply, ExpertBlockRankResponse &result)
{
    appendStockItems(reply.orderlist(), result.orderList);
    appendStockItems(reply.reverselist(), result.reverseList);
}

void convertExpertBlockCycle(const QuoteProto::ExpertBlockCycleResponse &reply, ExpertBlockCycleResponse &result)
{
    for (const QuoteProto::ExpertBlockCycleDayInfo &wireDay : reply.daylist()) {
        ExpertBlockCycleDay day;
        if (wireDay.has_tradingday())
            day.tradingTime = localMidnightOf(wireDay.tradingday());
        for (const QuoteProto::ExpertBlockCycleItem &wireItem : wireDay.itemlist()) {
            ExpertBlockCycleItem item;
            if (wireItem.has_blockcode())
                item.blockCode = fromUtf8(wireItem.blockcode());
            // The reply supplies only the code, so the name is looked up in Httpdata. This must
            // follow the code assignment above.
            item.blockName = Httpdata::instance()->getCodeNameByCodeFromBk(item.blockCode);
            day.blocks.append(item);
        }
        // The size of the longest day so far: days of 3, 5 and 4 plates raise it to 5. A value
        // already in result takes part too.
        result.maxItemCount = std::max(result.maxItemCount, int32_t(day.blocks.size()));
        result.days.append(day);
    }
}

void convertExpertBlockUpDown(const QuoteProto::ExpertBlockUpDownResponse &reply, ExpertBlockUpDownResponse &result)
{
    for (const QuoteProto::ExpertUpDownInfo &wire : reply.updownlist()) {
        ExpertUpDownDay day;
        if (wire.has_blockcode())
            day.blockCode = fromUtf8(wire.blockcode());
        // Stores one band and adds it to the running total of its side. If only downtwozero with
        // 30 and lesseight with 5 are sent, downTotal grows by 35. A missing band adds nothing and
        // keeps its initial value.
        auto band = [](bool present, int32_t value, int32_t &member, int64_t &total) {
            if (!present)
                return;
            member = value;
            total += value;
        };
        // The first five bands count towards downTotal and the other five towards upTotal. A new
        // band must be given the right total, because the maxima below are taken from these sums.
        band(wire.has_downeightsix(), wire.downeightsix(), day.downEightSix, day.downTotal);
        band(wire.has_downfourtwo(), wire.downfourtwo(), day.downFourTwo, day.downTotal);
        band(wire.has_downsixfour(), wire.downsixfour(), day.downSixFour, day.downTotal);
        band(wire.has_downtwozero(), wire.downtwozero(), day.downTwoZero, day.downTotal);
        band(wire.has_lesseight(), wire.lesseight(), day.lessEight, day.downTotal);
        band(wire.has_gratereight(), wire.gratereight(), day.graterEight, day.upTotal);
        band(wire.has_upfoursix(), wire.upfoursix(), day.upFourSix, day.upTotal);
        band(wire.has_upsixeight(), wire.upsixeight(), day.upSixEight, day.upTotal);
        band(wire.has_uptwofour(), wire.uptwofour(), day.upTwoFour, day.upTotal);
        band(wire.has_upzerotwo(), wire.upzerotwo(), day.upZeroTwo, day.upTotal);
        // Kept apart from the bands; it is not added to upTotal.
        if (wire.has_limitupnum())
            day.limitUpNum = wire.limitupnum();
        if (wire.has_tradingday())
            day.tradingDay = wire.tradingday();
        // The maxima run over the days of the reply and can only rise, so they must come after the
        // bands of this day are summed.
        result.maxLimitUp = std::max(result.maxLimitUp, day.limitUpNum);
        result.maxUpTotal = std::max(result.maxUpTotal, day.upTotal);
        result.maxDownTotal = std::max(result.maxDownTotal, day.downTotal);
        result.days.append(day);
    }
}

void convertExpertBlockInfo(const QuoteProto::ExpertBlockInfoResponse &reply, ExpertBlockInfoResponse &result)
{
    // Written even when absent, so a reused result does not keep the limits of an earlier reply,
    // though its items stay.
    result.minRate = reply.has_minrate() ? double(reply.minrate()) : kUnsetDouble;
    result.maxRate = reply.has_maxrate() ? double(reply.maxrate()) : kUnsetDouble;
    for (const QuoteProto::ExpertBlockInfo &wire : reply.infolist()) {
        ExpertBlockInfoItem item;
        if (wire.has_blockcode())
            item.blockCode = fromUtf8(wire.blockcode());
        if (wire.has_blockname())
            item.blockName = fromUtf8(wire.blockname());
        // The price has to be read before the other figures, because it decides whether they are
        // read at all.
        if (wire.has_price())
            item.price = singleYuan(wire.price());
        // The smallest price above zero on the wire is 1, or 0.001 after scaling, far above the
        // epsilon, so only a missing or zero price matches. Such a plate still gets a row, but a
        // new item with just code and name, so that even the zero price is not passed on.
        if (item.price == kUnsetDouble || std::fabs(item.price) < kNoPriceEpsilon) {
            ExpertBlockInfoItem bare;
            bare.blockCode = item.blockCode;
            bare.blockName = item.blockName;
            result.items.append(bare);
            continue;
        }
        if (wire.has_fallnum())
            item.fallNum = wire.fallnum();
        if (wire.has_fiverate())
            item.fiveRate = wire.fiverate();
        if (wire.has_flatnum())
            item.flatNum = wire.flatnum();
        if (wire.has_moneynetput())
            item.moneyNetput = singleYuan(wire.moneynetput());
        if (wire.has_rate())
            item.rate = wire.rate();
        if (wire.has_ratio())
            item.ratio = wire.ratio();
        if (wire.has_risenum())
            item.riseNum = wire.risenum();
        if (wire.has_thirtymasculinelines())
            item.thirtyMasculineLines = wire.thirtymasculinelines();
        if (wire.has_turnover())
            item.turnover = singleYuan(wire.turnover());
        if (wire.has_turnoverrate())
            item.turnoverRate = wire.turnoverrate();
        if (wire.has_risestock())
            convertRisestStock(wire.risestock(), item.riseStock);
        if (wire.has_fallstock())
            convertRisestStock(wire.fallstock(), item.fallStock);
        result.items.append(item);
    }
}

// A reply without info leaves result as the caller passed it.
void convertExpertBlockSpecialStock(const QuoteProto::ExpertBlockSpecialStockResponse &reply,
                                    ExpertBlockSpecialStockInfo &result)
{
    if (reply.has_info())
        convertSpecialStockInfo(reply.info(), result);
}

void convertExpertBlockMotion(const QuoteProto::ExpertBlockMotionResponse &reply, ExpertBlockMotionResponse &result)
{
    if (reply.has_totalcount())
        result.totalCount = reply.totalcount();
    for (const QuoteProto::ExpertBlockMotionInfo &wire : reply.list()) {
        ExpertBlockMotionItem item;
        item.motionType = kUnsetInt;
        if (wire.has_blockcode())
            item.blockCode = fromUtf8(wire.blockcode());
        if (wire.has_blockname())
            item.blockName = fromUtf8(wire.blockname());
        if (wire.has_rate())
            item.rate = wire.rate();
        if (wire.has_type())
            item.motionType = wire.type();
        if (wire.has_updatetime())
            item.updateTime = wire.updatetime();
        if (wire.has_index())
            item.index = wire.index();
        // Taken from the table, so a new row there widens the accepted range by itself.
        constexpr int32_t kKindCount = int32_t(sizeof(kMotionKinds) / sizeof(kMotionKinds[0]));
        // Type 9 reads entry 8, the renewed rise, and counts as up. Types outside 1 to 14, such as
        // 0 or 15, would read past the table; they keep the initial text and direction instead.
        if (item.motionType >= 1 && item.motionType <= kKindCount) {
            item.motionText = QString::fromUtf8(kMotionKinds[item.motionType - 1].text);
            item.isUp = kMotionKinds[item.motionType - 1].isUp;
        }
        appendStockItems(wire.risestocks(), item.riseStocks);
        result.list.append(item);
    }
    // Puts the highest index first: 3, 5, 9 becomes 9, 5, 3, while 9, 5, 3 stays. Only the two
    // ends are compared and nothing is sorted, so this relies on the reply being ordered one way
    // or the other. With fewer than two items there is nothing to turn.
    if (result.list.size() >= 2 && result.list.first().index < result.list.last().index)
        std::reverse(result.list.begin(), result.list.end());
}

void convertPressureLine(const QuoteProto::PressureLineResponse &reply, PressureLineResponse &result)
{
    // Shared by the pressure and the support line. The close is copied as sent, without the
    // division by a thousand that singleYuan applies elsewhere.
    auto copyLine = [](const QuoteProto::PressureInfo &wire, PressureLineItem &line) {
        if (wire.has_blockcode())
            line.blockCode = fromUtf8(wire.blockcode());
        if (wire.has_close())
            line.close = wire.close();
        if (wire.has_tradday())
            line.tradeDay = wire.tradday();
    };
    if (reply.has_pressureline())
        copyLine(reply.pressureline(), result.pressureLine);
    if (reply.has_supportline())
        copyLine(reply.supportline(), result.supportLine);
}

void convertFsldRows(const QuoteProto::GetFSLDResponse &reply, QVector<MinLinkageIndustryRows> &rows)
{
    convertFsld(reply, rows);
}

void convertFsldRows(const QuoteProto::GetFSLDCCResponse &reply, QVector<MinLinkageIndustryRows> &rows)
{
    convertFsld(reply, rows);
}

// Appends one entry for each call, even if the wire item has no fields set, so the list length
// matches the reply.
void convertPeriodItem(const QuoteProto::PeriodInfo &wire, QList<PeriodInfoItem> &list)
{
    PeriodInfoItem item;
    if (wire.has_blockcode())
        item.blockCode = fromUtf8(wire.blockcode());
    if (wire.has_blockname())
        item.blockName = fromUtf8(wire.blockname());
    if (wire.has_blockcoordinate())
        item.blockCoordinate = wire.blockcoordinate();
    if (wire.has_blockrate())
        item.blockRate = wire.blockrate();
    list.append(item);
}

void convertPeriodBlocks(const QuoteProto::VornTimerPeriodBlockResponse &reply, PeriodBlockResponse &result)
{
    // The reply replaces the earlier periods, so the same result can be refreshed repeatedly
    // without piling up rows.
    result.periods.clear();
    for (const QuoteProto::PeriodBlock &wire : reply.periodlist()) {
        PeriodBlockItem period;
        if (wire.has_periodname())
            period.periodName = fromUtf8(wire.periodname());
        if (wire.has_iscurperiod())
            period.isCurPeriod = wire.iscurperiod();
        // The four lists stay separate and in wire order; a plate that appears in more than one of
        // them is stored in each.
        for (const QuoteProto::PeriodInfo &row : wire.startuplist())
            convertPeriodItem(row, period.startUpList);
        for (const QuoteProto::PeriodInfo &row : wire.unstartuplist())
            convertPeriodItem(row, period.unStartUpList);
        for (const QuoteProto::PeriodInfo &row : wire.startuplist4())
            convertPeriodItem(row, period.startUpList4);
        for (const QuoteProto::PeriodInfo &row : wire.unstartuplist4())
            convertPeriodItem(row, period.unStartUpList4);
        result.periods.append(period);
    }
}

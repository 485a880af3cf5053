/*
 * Converts chip distribution replies of two generations, and fund line replies, into VornData
 * records. Both distribution paths go through the days and their price levels, track the volume
 * extremes and pick out the 70 and 90 cost bands with shared templates, then store each day in a
 * list and in a map by trading day. The newer generation tests optional fields for presence, so an
 * absent one keeps the record's initial value instead of the wire default.
 */
#include "converter/chipconverter.h"

#include "markettime.h"

#include "cost_winner.pb.h"
#include "money_line.pb.h"

#include <QDate>
#include <QString>

using namespace VornData;

namespace {

constexpr int32_t kCostRate70 = 70;
constexpr int32_t kCostRate90 = 90;
constexpr float kHalf = 0.5f;
// Seconds of an invalid date: what the day of an unreadable trade_day holds.
constexpr int64_t kInvalidDaySecs = -1;

// Works for both generations because their cost messages share accessor names. A band with any
// other rate is dropped, and if a rate comes twice the later entry wins.
template <typename Cost>
void applyCostBand(CbfbCostBand &cost70, CbfbCostBand &cost90, const Cost &entry)
{
    CbfbCostBand band;
    band.costRate = entry.costrate();
    band.lowPrice = entry.low_price();
    band.highPrice = entry.high_price();
    band.concentration = entry.concentration();
    if (band.costRate == kCostRate70)
        cost70 = band;
    else if (band.costRate == kCostRate90)
        cost90 = band;
}

// The extremes only move outwards from the values a new day starts with, so a day without rows
// keeps those. Volumes are compared as float, which is exact up to 16777216; 16777217 is rounded
// to that same number.
template <typename Day>
void trackVolume(Day &day, int64_t volume)
{
    const float v = static_cast<float>(volume);
    if (v > day.maxVolume)
        day.maxVolume = v;
    if (v < day.minVolume)
        day.minVolume = v;
}

// Only rates that were sent are written, so a missing rate stays distinct from a rate of zero if
// the record starts at another value.
void copyKindRate(CbfbKindRate &rate, const QuoteProto::KindRate &wire)
{
    if (wire.has_max_rate())
        rate.maxRate = wire.max_rate();
    if (wire.has_big_rate())
        rate.bigRate = wire.big_rate();
    if (wire.has_mid_rate())
        rate.midRate = wire.mid_rate();
    if (wire.has_min_rate())
        rate.minRate = wire.min_rate();
}

CbfbDayEx dayExFromInfo(const QuoteProto::NewCbfbInfo &info)
{
    CbfbDayEx day;
    if (info.has_tradingday())
        day.tradingDay = info.tradingday();
    day.rows.reserve(info.cb_list_size());
    for (int i = 0; i < info.cb_list_size(); ++i) {
        const QuoteProto::NewBasePriceInfo &level = info.cb_list(i);
        CbfbRowEx row;
        // The index is the level's position in the reply, counted from 0; the older generation
        // carries an id on the wire instead.
        row.index = i;
        row.volume = level.volume();
        row.turnover = level.turnover();
        row.startPrice = level.start_price();
        row.endPrice = level.end_price();
        // The middle of the level: 10.0 and 10.5 give 10.25.
        row.midPrice = (row.startPrice + row.endPrice) * kHalf;
        if (level.has_maxord_vol())
            row.maxordVol = level.maxord_vol();
        if (level.has_bigord_vol())
            row.bigordVol = level.bigord_vol();
        if (level.has_midord_vol())
            row.midordVol = level.midord_vol();
        if (level.has_minord_vol())
            row.minordVol = level.minord_vol();
        trackVolume(day, row.volume);
        day.rows.append(row);
    }
    // Every winner entry is kept here, whereas chipDistributionFromReply takes just the rate of
    // the first.
    for (const QuoteProto::NewWinnerInfo &entry : info.winnerdatas()) {
        CbfbWinner winner;
        if (entry.has_price())
            winner.price = entry.price();
        if (entry.has_rate())
            winner.rate = entry.rate();
        day.winners.append(winner);
    }
    for (const QuoteProto::NewCostInfo &entry : info.costdatas())
        applyCostBand(day.cost70, day.cost90, entry);
    if (info.has_linedata()) {
        const QuoteProto::Linedata &line = info.linedata();
        if (line.has_yali_price())
            day.pressurePrice = line.yali_price();
        if (line.has_zhicheng_price())
            day.supportPrice = line.zhicheng_price();
        if (line.has_avg_price())
            day.avgPrice = line.avg_price();
    }
    // The rate sits in a nested message, so both the message and its field must be present.
    if (info.has_con_rate() && info.con_rate().has_rate())
        day.concentrationRate = info.con_rate().rate();
    if (info.has_kindrate()) {
        const QuoteProto::DetailKindRate &kinds = info.kindrate();
        if (kinds.has_totkind())
            copyKindRate(day.totalKindRate, kinds.totkind());
        if (kinds.has_winnerdetail())
            copyKindRate(day.winnerKindRate, kinds.winnerdetail());
        if (kinds.has_costdetail())
            copyKindRate(day.costKindRate, kinds.costdetail());
    }
    return day;
}

} // namespace

ReqCbfbResponse chipDistributionFromReply(const QuoteProto::GetCbfbResponse &reply, int32_t retCode,
                                          const std::string &retMsg)
{
    ReqCbfbResponse result;
    result.retCode = retCode;
    result.retMsg = retMsg;
    // The count is the one the reply states; it is not compared with the number of days converted.
    result.count = reply.count();
    result.stockCode = reply.stock_code();
    result.days.reserve(reply.cbfblist_size());
    for (const QuoteProto::CbfbInfo &info : reply.cbfblist()) {
        CbfbDay day;
        day.tradingDay = info.tradingday();
        day.rows.reserve(info.cb_list_size());
        for (const QuoteProto::BasePriceInfo &level : info.cb_list()) {
            CbfbRow row;
            row.id = level.id();
            row.volume = level.volume();
            row.turnover = level.turnover();
            row.startPrice = level.start_price();
            row.endPrice = level.end_price();
            row.midPrice = (row.startPrice + row.endPrice) * kHalf;
            trackVolume(day, row.volume);
            day.rows.append(row);
        }
        // Without this test, an empty list would make the access to element 0 invalid.
        if (info.winner_list_size() > 0)
            day.winnerRate = info.winner_list(0).rate();
        for (const QuoteProto::CostInfo &entry : info.cost_list())
            applyCostBand(day.cost70, day.cost90, entry);
        // Both containers take the day as it is now, so it has to be complete before this point.
        result.dayMap.insert(day.tradingDay, day);
        result.days.append(day);
    }
    return result;
}

ReqCbfbResponseEx chipDistributionExFromReply(const QuoteProto::GetCbfbResponseNew &reply, int32_t retCode,
                                              const std::string &retMsg)
{
    ReqCbfbResponseEx result;
    result.retCode = retCode;
    result.retMsg = retMsg;
    result.days.reserve(reply.cbfblist_size());
    for (const QuoteProto::NewCbfbInfo &info : reply.cbfblist()) {
        const CbfbDayEx day = dayExFromInfo(info);
        // A day sent without a trading day is filed under the record's initial tradingDay value.
        result.dayMap.insert(day.tradingDay, day);
        result.days.append(day);
    }
    return result;
}

SlztFundResponse fundLinesFromReply(const QuoteProto::GetMoneyLineResponse &reply)
{
    SlztFundResponse result;
    result.stockCode = reply.stock_code();
    result.lines.reserve(reply.money_lines_size());
    for (const QuoteProto::MoneyLineInfo &info : reply.money_lines()) {
        SlztFundLine line;
        // The day arrives as a number: 20240305 is read as 5 March 2024, while 20240230 is no
        // calendar day and ends as -1.
        const QDate date = QDate::fromString(QString::number(info.trade_day()), QStringLiteral("yyyyMMdd"));
        line.tradeTime = date.isValid() ? MarketTime::toSecs(date) : kInvalidDaySecs;
        line.maxordNetput = static_cast<double>(info.maxord_netput());
        line.bigordNetput = static_cast<double>(info.bigord_netput());
        line.midordNetput = static_cast<double>(info.midord_netput());
        line.minordNetput = static_cast<double>(info.minord_netput());
        result.lines.append(line);
    }
    return result;
}

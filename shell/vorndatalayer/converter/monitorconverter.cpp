/*
 * Converts limit-up and limit-down monitoring, rise and fall counts, short motions and market
 * turnover messages into records. Small helpers in the unnamed namespace deal with scaling,
 * placeholder text and limit-up times, and the public converters call them field by field. The
 * turnover replies are nested: convertMarketSampleInfo hands each market to convertMarketSample,
 * and convertMarketDetailInfo builds its two point lists through turnoverPoint. Optional fields
 * are mostly guarded by has_ checks, but the two count converters copy everything unconditionally.
 */
#include "converter/monitorconverter.h"

#include "converter/wireunits.h"
#include "markettime.h"
#include "requestsender/fieldmasks.h"

#include "expert_block.pb.h"
#include "fsld.pb.h"
#include "public_message.pb.h"
#include "stock_basinfo.pb.h"
#include "zhibiao.pb.h"

#include <QTime>

namespace {

// The end of the limit-up minute, but never later than the close.
constexpr int64_t kSecsToEndOfMinute = 59;
const QTime kMarketClose(15, 0, 0);
constexpr int64_t kThousand = 1000;

// The wire can send this word as ordinary text in place of a missing value; shownText swaps it for
// the dashes below.
const std::string kNullText = "NULL";
const std::string kNullShown = "--";
const std::string kPlateSeparator = ",";
constexpr int kPlatesShown = 3;

std::string shownText(const std::string &text)
{
    return text == kNullText ? kNullShown : text;
}

QString fromUtf8(const std::string &text)
{
    // The explicit size means the conversion does not depend on a terminating zero.
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// Thousandths to units, halves away from zero, without a trip through double.
int64_t roundedThousandths(int64_t value)
{
    // The remainder carries the sign of the value, which is why there are two tests: 2500 gives 2
    // and 500, so 3; -2500 gives -2 and -500, so -3; 2499 stays 2.
    int64_t quotient = value / kThousand;
    const int64_t remainder = value % kThousand;
    if (remainder >= kThousand / 2)
        ++quotient;
    else if (remainder <= -kThousand / 2)
        --quotient;
    return quotient;
}

// Keeps the fraction, unlike roundedThousandths, so it suits turnovers and prices but not amounts
// stored as whole units.
double thousandths(int64_t value)
{
    return static_cast<double>(value) / WireUnits::kThousandths;
}

// Moves a limit-up time on by 59 seconds, so 10:30:00 becomes 10:30:59. A time already past the
// close is pulled back to 15:00:00 on its own date, so 15:00:05 gives 15:00:00.
uint64_t upLimitTimeOf(uint32_t secs)
{
    const QTime time = MarketTime::timeOf(secs);
    if (time > kMarketClose)
        return static_cast<uint64_t>(MarketTime::toSecs(MarketTime::dateOf(secs), kMarketClose));
    return static_cast<uint64_t>(secs) + kSecsToEndOfMinute;
}

// Either half of a point may be missing; that half keeps its default and the point is still
// returned.
VornData::TimeDiffTurnover turnoverPoint(const QuoteProto::MarketTimeDiffTurnover &row)
{
    VornData::TimeDiffTurnover point;
    if (row.has_updatetime())
        point.updateTime = static_cast<int32_t>(row.updatetime());
    if (row.has_diffturnover())
        point.diffTurnover = thousandths(row.diffturnover());
    return point;
}

} // namespace

// Keeps at most count leading parts and joins them with a comma, whatever separator the input
// used. "A,B,C,D" with count 3 gives "A,B,C"; "A;B;C" with ";" and count 2 gives "A,B". Empty
// parts count as parts, and a count of zero or less gives an empty string.
std::string joinFirstParts(const std::string &text, const std::string &separator, int count)
{
    std::string result;
    if (text.empty())
        return result;
    std::size_t pos = 0;
    int taken = 0;
    while (pos < text.size() && taken < count) {
        // An empty separator is treated as not found, so the whole text is returned. Searching for
        // it would match at pos each time and never move forward.
        const std::size_t found = separator.empty() ? std::string::npos : text.find(separator, pos);
        // The last part has no separator after it, so it is added and returned directly, without
        // the trailing comma that the code after the loop removes.
        if (found == std::string::npos) {
            result += text.substr(pos);
            return result;
        }
        result += text.substr(pos, found - pos);
        result += kPlateSeparator;
        pos = found + separator.size();
        ++taken;
    }
    // Each part taken in the loop added a comma, so exactly one is left over. This works only
    // while kPlateSeparator is a single byte.
    if (!result.empty())
        result.pop_back();
    return result;
}

// The type, code and name are written unconditionally, so a row can be identified even if nothing
// else was sent. Each later field is written only when present, which lets readers tell a gap from
// a real zero.
void convertRateMsg(const QuoteProto::RateMsg &msg, VornData::RiseFallMonitorItem &item)
{
    item.messageType = static_cast<int32_t>(msg.message_type());
    item.securityCode = msg.security_code();
    item.securityType = securityKindOf(fromUtf8(msg.security_type()));
    item.securityName = msg.security_name();
    if (msg.has_rise())
        item.rise = WireUnits::perCent(msg.rise());
    // The plate text may list many plates; only the first three are kept.
    if (msg.has_plate())
        item.plate = joinFirstParts(msg.plate(), kPlateSeparator, kPlatesShown);
    // Zero means that no limit-up time exists. Without this test it would be moved on by 59
    // seconds and look like a real time.
    if (msg.has_up_limit_rate_time() && msg.up_limit_rate_time() != 0)
        item.upLimitTime = upLimitTimeOf(msg.up_limit_rate_time());
    if (msg.has_continuous_up_limit_rate())
        item.continuousUpLimitRate = shownText(msg.continuous_up_limit_rate());
    if (msg.has_continuous_lower_limit_rate())
        item.continuousLowerLimitRate = shownText(msg.continuous_lower_limit_rate());
    if (msg.has_up_limit_volume())
        item.upLimitVolume = msg.up_limit_volume();
    if (msg.has_lower_limit_volume())
        item.lowerLimitVolume = msg.lower_limit_volume();
    if (msg.has_lower_limit_rate_time())
        item.lowerLimitTime = msg.lower_limit_rate_time();
    // As with the limit-up time, zero is not stored, so the member stays not set.
    if (msg.has_fried_time() && msg.fried_time() != 0)
        item.friedTime = msg.fried_time();
    if (msg.has_fried_num())
        item.friedNum = msg.fried_num();
    // Rounded in integers, so large fund amounts do not lose digits in a double.
    if (msg.has_main_funds())
        item.mainFunds = roundedThousandths(msg.main_funds());
    if (msg.has_to_up_limit_time())
        item.toUpLimitTime = msg.to_up_limit_time();
    if (msg.has_to_lower_limit_time())
        item.toLowerLimitTime = msg.to_lower_limit_time();
    if (msg.has_history_continuous())
        item.historyContinuous = shownText(msg.history_continuous());
    if (msg.has_update_time_sec())
        item.updateTime = msg.update_time_sec();
    if (msg.has_tradingday())
        item.tradingDay = static_cast<int32_t>(msg.tradingday());
    if (msg.has_last_price())
        item.lastPrice = WireUnits::yuan(msg.last_price());
}

// Copies a complete set of figures without presence checks; a field the message lacks becomes its
// protobuf default and replaces what the record held.
void convertRiseFallMonitorNum(const QuoteProto::RiseFallMonitorNumMsg &msg, VornData::RiseFallMonitorNumInfo &info)
{
    info.realTimeNum = msg.real_time_num();
    info.naturalNum = msg.natural_num();
    info.continuousNum = msg.continuous_num();
    info.awordPlate = msg.aword_plate();
    info.sealingPlateRate = msg.sealing_plate_rate();
    info.friedPlate = msg.fried_plate();
    info.yesterdayLimitRate = msg.yeaterday_limit_rate();
    info.yesterdayHighOpenRate = msg.yeaterday_high_open_rate();
    // Only the two profit rates are scaled down; the other rates are copied as sent. Readers must
    // not treat all rates in this record as having one unit.
    info.yesterdayProfitRate = static_cast<float>(msg.yeaterday_profit_rate() / WireUnits::kThousandths);
    info.yesterdayContinuousLimitRate = msg.yeaterday_continuous_limit_rate();
    info.yesterdayContinuousHighOpenRate = msg.yeaterday_continuous_high_open_rate();
    info.yesterdayContinuousProfitRate
        = static_cast<float>(msg.yeaterday_continuous_profit_rate() / WireUnits::kThousandths);
    info.updateTime = msg.update_time_sec();
    info.tradingDay = msg.trading_day();
}

// Every counter is overwritten, so a missing one arrives as the protobuf default and cannot be
// told from a sent zero.
void convertStockRiseFallInfo(const QuoteProto::StockRiseFallInfo &msg, VornData::StockRiseFallInfo &info)
{
    info.blockCode = msg.block_code();
    info.blockName = msg.block_name();
    info.greaterSeven = msg.greater_seven();
    info.upFiveSeven = msg.up_five_seven();
    info.upTwoFive = msg.up_two_five();
    info.upZeroTwo = msg.up_zero_two();
    info.downZeroTwo = msg.down_zero_two();
    info.downTwoFive = msg.down_two_five();
    info.downFiveSeven = msg.down_five_seven();
    info.lessSeven = msg.less_seven();
    info.limitUpNum = msg.limit_up_num();
    info.upNum = msg.up_num();
    info.limitDownNum = msg.limit_down_num();
    info.downNum = msg.down_num();
    info.flatNum = msg.flat_num();
    info.stopNum = msg.stop_num();
}

void convertShortMotionMsg(const QuoteProto::ShortMotionMsg &msg, VornData::ShortMotionItem &item)
{
    item.index = static_cast<int32_t>(msg.index());
    item.shortType = static_cast<int32_t>(msg.short_type());
    item.stockCode = msg.stock_code();
    item.stockName = msg.stock_name();
    item.updateTime = msg.update_time_sec();
    if (msg.has_detail_vol())
        item.detailVolume = static_cast<int64_t>(msg.detail_vol());
    // The rate is only widened to double and not passed through perCent, unlike the rise in
    // convertRateMsg.
    if (msg.has_rate())
        item.rate = static_cast<double>(msg.rate());
    if (msg.has_last_price())
        item.lastPrice = thousandths(msg.last_price());
    if (msg.has_buy_volume())
        item.buyVolume = msg.buy_volume();
    if (msg.has_buy_volume1())
        item.buyVolume1 = msg.buy_volume1();
    if (msg.has_sell_volume())
        item.sellVolume = msg.sell_volume();
    if (msg.has_sell_volume1())
        item.sellVolume1 = msg.sell_volume1();
}

void convertMarketDetailInfo(const QuoteProto::GetMarketDetailInfoResponse &reply, VornData::MarketDetailInfo &info)
{
    // A reply without details leaves the record untouched, including the values of an earlier call
    // if the caller reuses it.
    if (!reply.has_detailinfo())
        return;
    const QuoteProto::MarketDetailInfo &msg = reply.detailinfo();
    if (msg.has_stockcode())
        info.stockCode = msg.stockcode();
    if (msg.has_name())
        info.name = msg.name();
    if (msg.has_currturnover())
        info.currTurnover = thousandths(msg.currturnover());
    // A day without limit moves sends 0: that is a count, not a gap.
    if (msg.has_uplimitnum())
        info.upLimitNum = msg.uplimitnum();
    if (msg.has_downlimitnum())
        info.downLimitNum = msg.downlimitnum();
    if (msg.has_uppercent())
        info.upPercent = msg.uppercent();
    if (msg.has_downpercent())
        info.downPercent = msg.downpercent();
    if (msg.has_lastdiffturnover())
        info.lastDiffTurnover = thousandths(msg.lastdiffturnover());
    if (msg.has_lastndaydiffturnover())
        info.lastNDayDiffTurnover = thousandths(msg.lastndaydiffturnover());
    // Points are appended in wire order and the lists are not cleared first. The caller must pass
    // a record with empty lists, or a second call adds its points after the first ones.
    for (const auto &row : msg.lastdiffturnoverlist())
        info.lastDiffTurnoverList.append(turnoverPoint(row));
    for (const auto &row : msg.lastndaydiffturnoverlist())
        info.lastNDayDiffTurnoverList.append(turnoverPoint(row));
}

// A missing turnover stays at the record's default, so a market without a figure for some period
// is not shown as having traded nothing.
void convertMarketSample(const QuoteProto::MarketSapmleInfo &msg, VornData::MarketSampleItem &item)
{
    if (msg.has_stockcode())
        item.stockCode = msg.stockcode();
    if (msg.has_name())
        item.name = msg.name();
    if (msg.has_currturnover())
        item.currTurnover = thousandths(msg.currturnover());
    if (msg.has_lastturnover())
        item.lastTurnover = thousandths(msg.lastturnover());
    if (msg.has_lastfivedayturnover())
        item.lastFiveDayTurnover = thousandths(msg.lastfivedayturnover());
    if (msg.has_lasttendayturnover())
        item.lastTenDayTurnover = thousandths(msg.lasttendayturnover());
    if (msg.has_lasttwentydayturnover())
        item.lastTwentyDayTurnover = thousandths(msg.lasttwentydayturnover());
}

// The markets are independent: one that is absent leaves its own sample untouched and does not
// stop the others.
void convertMarketSampleInfo(const QuoteProto::GetMarketSampleInfoResponse &reply,
                             VornData::MarketSampleInfoResponse &info)
{
    if (reply.has_shinfo())
        convertMarketSample(reply.shinfo(), info.shInfo);
    if (reply.has_szinfo())
        convertMarketSample(reply.szinfo(), info.szInfo);
    if (reply.has_cybinfo())
        convertMarketSample(reply.cybinfo(), info.cybInfo);
    if (reply.has_allinfo())
        convertMarketSample(reply.allinfo(), info.allInfo);
    // Belongs to the reply as a whole rather than to one market, so it is read here and not in
    // convertMarketSample.
    if (reply.has_fivedaymaxturnover())
        info.fiveDayMaxTurnover = thousandths(reply.fivedaymaxturnover());
}

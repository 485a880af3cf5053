/*
 * Copies one K-line, tick, call-auction or plate row from its protobuf message into one record,
 * changing units on the way. The functions share no state and do not call each other, so they can
 * run in any order. Prices pass through yuan(), while quantities and rates are scaled or copied
 * raw depending on the target. Where a has_ check guards a field, a missing value leaves the
 * record as the caller handed it in; unguarded fields are overwritten with the protobuf default.
 */
#include "converter/klineconverter.h"

#include "converter/wireunits.h"

#include "public_message.pb.h"

using namespace WireUnits;

namespace {

// Text the wire uses for a row without a plate; it must not reach the record as a plate name.
constexpr char kNoPlate[] = "NULL";

} // namespace

void convertKLineToBar(VornData::tagKlineInfo &bar, const QuoteProto::KLine &line)
{
    bar.tradingDay = line.trading_day();
    bar.updateTime = line.update_time();
    bar.upsertTime = line.upsert_time();
    bar.highPrice = yuan(line.high_price());
    bar.openPrice = yuan(line.open_price());
    bar.lowPrice = yuan(line.low_price());
    bar.closePrice = yuan(line.close_price());
    bar.volume = hands(line.volume());
    bar.turnover = yuan(line.turnover());
    bar.preClosePrice = yuan(line.pre_close_price());
    bar.avgPrice = yuan(line.avg_price());
    // A missing average and a sent zero look the same here, and both fall back to the close.
    // closePrice must therefore be set before this test.
    if (bar.avgPrice == 0.0)
        bar.avgPrice = bar.closePrice;
    // The two volume_back and turnover_back fields are optional, so their absence stays distinct
    // from a sent zero.
    if (line.has_volume_back())
        bar.volumeBack = static_cast<double>(line.volume_back());
    if (line.has_turnover_back())
        bar.turnoverBack = yuan(line.turnover_back());
}

void convertBidClientMsgToBar(VornData::tagKlineInfo &bar, const QuoteProto::BidClientMsg &row)
{
    // Protobuf returns a default instance when base_info is absent, so the reference is valid
    // either way and the has_ checks on it are simply false.
    const QuoteProto::BidMsg &base = row.base_info();
    if (row.has_base_info())
        bar.avgPrice = yuan(base.bidding_price());
    // The rate is stored as sent, without perCent(), unlike BiddingItem::rate below.
    bar.openPrice = static_cast<double>(row.rate());
    bar.closePrice = yuan(row.last_pice());
    bar.preClosePrice = yuan(row.pre_close_price());
    bar.upsertTime = static_cast<uint32_t>(row.upsert_time());
    bar.updateTime = base.update_time();
    // The volume is copied unscaled, whereas convertKLineToBar passes its volume through hands().
    if (base.has_bidding_volume1())
        bar.volume = base.bidding_volume1();
    if (base.has_bidding_turnover())
        bar.turnover = yuan(base.bidding_turnover());
}

void convertZhubiToTick(VornData::ZhubiItem &tick, const QuoteProto::Zhubi &row)
{
    tick.tradingDay = row.trading_day();
    tick.price = yuan(row.price());
    tick.volume = row.volume();
    tick.accessWay = row.access_way();
    tick.updateTime = row.update_time();
    tick.turnover = yuan(row.turnover());
}

void convertBidClientMsgToBidding(VornData::BiddingItem &item, const QuoteProto::BidClientMsg &row)
{
    const QuoteProto::BidMsg &b = row.base_info();
    item.stockCode = b.stock_code();
    item.stockName = b.stock_name();
    item.tradingDay = b.trading_day();
    // The placeholder becomes an empty string, so readers need to test for one kind of missing
    // plate only.
    item.plate = b.plate() == kNoPlate ? std::string() : b.plate();
    if (b.has_trade_status())
        item.tradeStatus = b.trade_status();
    if (b.has_yesterday_rate())
        item.yesterdayRate = perCent(b.yesterday_rate());
    // Without a last price the row has no quote to show. The identity fields, trade status and
    // yesterday's rate set above stay, and everything below keeps its incoming value.
    if (!row.has_last_pice() || row.last_pice() == 0)
        return;

    item.lastPrice = yuan(row.last_pice());
    if (row.has_rate())
        item.rate = perCent(row.rate());
    if (row.has_pre_close_price())
        item.preClosePrice = yuan(row.pre_close_price());
    if (b.has_bidding_price())
        item.biddingPrice = yuan(b.bidding_price());
    if (b.has_bidding_rise())
        item.biddingRise = perCent(b.bidding_rise());
    if (row.has_upsert_time())
        item.upsertTime = row.upsert_time();
    if (b.has_main_funds())
        item.mainFunds = b.main_funds();
    if (b.has_bidding_quantity_than())
        item.biddingQuantityThan = static_cast<double>(b.bidding_quantity_than());
    if (b.has_bidding_volume())
        item.biddingVolume = b.bidding_volume();
    if (b.has_bidding_turnover())
        item.biddingTurnover = yuan(b.bidding_turnover());
    if (b.has_bidding_volume1())
        item.biddingVolume1 = static_cast<double>(b.bidding_volume1());
    if (b.has_current_value())
        item.currentValue = yuan(b.current_value());
    if (b.has_update_time())
        item.updateTime = b.update_time();
    // Zero counts as not sent for this rate, so it does not overwrite the record's value.
    if (b.has_new_quantity_rate() && b.new_quantity_rate() != 0.0f)
        item.newQuantityRate = static_cast<double>(b.new_quantity_rate());
}

void convertBidBlockMsgToBiddingBlock(VornData::BiddingBlockItem &item, const QuoteProto::BidBlockMsg &row)
{
    item.blockCode = row.block_code();
    item.blockName = row.block_name();
    if (row.has_rate())
        item.rate = perCent(row.rate());
    item.updateTime = row.update_time_sec();
}

/*
 * Turns one protobuf quote row into a quote record: the wide Str_Stock, or one of the narrow
 * code-name, Stock, SLStock and Block records. Wire integers pass through the WireUnits helpers to
 * become prices and percentages, and members guarded by a has_ check stay not set when the wire
 * omits them. Rates are derived only over a previous close that is present and not zero. The
 * narrow converters share one way of finding the name, while the wide one takes the name straight
 * from the row. A last price of 0 ends the wide and SLStock conversions early, so the order of
 * their steps decides what such a row still delivers.
 */
#include "converter/quoteconverter.h"

#include "converter/codenamelookup.h"
#include "converter/wireunits.h"
#include "requestsender/fieldmasks.h"

#include "public_message.pb.h"

#include <QString>

using namespace WireUnits;
using VornData::kUnsetDouble;

namespace {

// Sizes the pointer array in convertStockMsgToStrStock and bounds its loop. Raising it without
// adding a pointer there leaves a null entry that the loop would write through.
constexpr int kCodeFlagCount = 6;

// securityKindOf() on the wire bytes, without making a QString per row:
// only these exact byte strings name a kind.
int securityKindOfWire(const std::string &kind)
{
    // The statics are filled from securityKindOf() on the first call, which C++ makes thread-safe,
    // so later rows cost only byte comparisons and the numbers cannot drift from that function's.
    static const int stock = securityKindOf(QStringLiteral("A"));
    static const int index = securityKindOf(QStringLiteral("I"));
    static const int plate = securityKindOf(QStringLiteral("BK"));
    static const int other = securityKindOf(QString());
    if (kind.size() == 1 && kind[0] == 'A')
        return stock;
    if (kind.size() == 1 && kind[0] == 'I')
        return index;
    if (kind.size() == 2 && kind[0] == 'B' && kind[1] == 'K')
        return plate;
    // Everything else, such as a lower-case \"a\" or a longer string starting with \"A\", gets
    // this one shared kind.
    return other;
}

// A change over a price that may be 0 (a new listing, a broken row): no rate
// rather than an infinite one.
bool usableBase(double base)
{
    // Both tests are needed: the not-set marker is an ordinary double that would divide without
    // complaint and yield a meaningless rate.
    return base != kUnsetDouble && base != 0.0;
}

// Works for any record with code and name members. The lookup by code runs only when the wire has
// no name field; a name that is present but empty is kept as it is.
template <typename Record>
void takeCodeAndName(Record &record, const QuoteProto::StockMsg &msg)
{
    record.code = msg.stock_code();
    if (msg.has_stock_name())
        record.name = msg.stock_name();
    else
        record.name = codeNameOf(msg.stock_code());
}

// Spreads the book's arrays over the numbered members of the record. Index 0 goes to the members
// ending in 1, so the order inside the four pointer tables is what keeps each price beside its
// volume.
void takeOrderBook(VornData::Str_Stock &s, const OrderBook &book)
{
    double *bidPrices[] = {&s.buyPrice1, &s.buyPrice2, &s.buyPrice3, &s.buyPrice4, &s.buyPrice5};
    int64_t *bidVolumes[] = {&s.buyVolume1, &s.buyVolume2, &s.buyVolume3, &s.buyVolume4, &s.buyVolume5};
    double *askPrices[] = {&s.sellPrice1, &s.sellPrice2, &s.sellPrice3, &s.sellPrice4, &s.sellPrice5};
    int64_t *askVolumes[] = {&s.sellVolume1, &s.sellVolume2, &s.sellVolume3, &s.sellVolume4, &s.sellVolume5};
    for (size_t i = 0; i < book.bids.size(); ++i) {
        *bidPrices[i] = book.bids[i].price;
        *bidVolumes[i] = book.bids[i].volume;
        *askPrices[i] = book.asks[i].price;
        *askVolumes[i] = book.asks[i].volume;
    }
}

} // namespace

// Overwrites all five levels on both sides. The getters are read without a presence check, so a
// level the wire omits takes the wire default, not the not-set value of OrderBookLevel.
void convertStockMmp(OrderBook &book, const QuoteProto::StockMmp &m)
{
    const uint32_t bidPrices[] = {m.buy_price1(), m.buy_price2(), m.buy_price3(), m.buy_price4(), m.buy_price5()};
    const uint32_t bidVolumes[] = {m.buy_volume1(), m.buy_volume2(), m.buy_volume3(), m.buy_volume4(),
                                   m.buy_volume5()};
    const uint32_t askPrices[] = {m.sell_price1(), m.sell_price2(), m.sell_price3(), m.sell_price4(),
                                  m.sell_price5()};
    const uint32_t askVolumes[] = {m.sell_volume1(), m.sell_volume2(), m.sell_volume3(), m.sell_volume4(),
                                   m.sell_volume5()};
    // One index serves both sides because bids and asks are arrays of the same fixed length,
    // matching the five entries listed in each table above.
    for (size_t i = 0; i < book.bids.size(); ++i) {
        book.bids[i] = {yuan(bidPrices[i]), bidVolumes[i]};
        book.asks[i] = {yuan(askPrices[i]), askVolumes[i]};
    }
}

// Expects a default-constructed record. Works in two stages: identity, leading stock, fundamentals
// and order book first, then, only if the row has a last price, the trading figures that depend on
// one.
void convertStockMsgToStrStock(VornData::Str_Stock &s, const QuoteProto::StockMsg &msg)
{
    s.code = msg.stock_code();
    s.name = msg.stock_name();

    if (msg.has_risest_stock()) {
        const QuoteProto::RisestStockInfo &risest = msg.risest_stock();
        s.risestStockName = risest.stock_name();
        s.risestStockCode = risest.stock_code();
        // Without a last price for the leading stock its name and code are still delivered, but
        // its rate stays not set.
        if (risest.last_pice() != 0) {
            const double last = roundedYuan(risest.last_pice());
            const double preClose = roundedYuan(risest.pre_close_price());
            if (usableBase(preClose))
                s.risestStockRate = (last - preClose) / preClose;
        }
    }

    // When the row has no base part, protobuf returns a default instance here, so the has_ checks
    // below are simply false and no null test is needed.
    const QuoteProto::StockBase &b = msg.stk_base();
    if (b.has_block_name())
        s.blockName = b.block_name();
    if (b.has_pre_close_price())
        s.preClosePrice = yuan(b.pre_close_price());
    if (b.has_cir_stock())
        s.cirStock = static_cast<int64_t>(b.cir_stock());
    if (b.has_tot_stock())
        s.totStock = static_cast<int64_t>(b.tot_stock());
    if (b.has_pbv())
        s.pbv = b.pbv();
    if (b.has_pes())
        s.pes = b.pes();
    if (b.has_ped())
        s.ped = b.ped();
    if (b.has_ro())
        s.ro = b.ro();
    if (b.has_roe())
        s.roe = b.roe();
    if (b.has_profit())
        s.profit = b.profit();
    if (b.has_cir_value())
        s.cirValue = static_cast<double>(b.cir_value());
    if (b.has_tot_value())
        s.totValue = static_cast<double>(b.tot_value());

    // Done before the last-price check, so a row without a last price still delivers its order
    // book. Without the message the ten levels stay not set.
    if (msg.has_stk_mmp()) {
        OrderBook book;
        convertStockMmp(book, msg.stk_mmp());
        takeOrderBook(s, book);
    }

    // Everything below is skipped for such a row, including fields that are no prices: the trading
    // day, the update time, the flag bits and the net profit. A field that must survive a missing
    // last price has to be read above this line.
    if (b.last_pice() == 0)
        return;

    s.lastPrice = roundedYuan(b.last_pice());
    // Relies on the fresh record: the member differs from the marker only if this row brought a
    // previous close. Both prices are rounded before subtracting; 11 over 10 gives a change of 1
    // and a rate of 10 percent.
    if (s.preClosePrice != kUnsetDouble) {
        const double preClose = roundedYuan(b.pre_close_price());
        s.riseFall = s.lastPrice - preClose;
        if (usableBase(preClose))
            s.riseFallRate = s.riseFall / preClose * 100.0;
    }
    if (b.has_committee())
        s.committee = b.committee();
    if (b.has_ratio())
        s.ratio = b.ratio();
    if (b.has_trading_day())
        s.tradingDay = static_cast<int32_t>(b.trading_day());
    if (b.has_update_time())
        s.updateTime = static_cast<int32_t>(b.update_time());
    if (b.has_open_price())
        s.openPrice = yuan(b.open_price());
    if (b.has_highest_price())
        s.highestPrice = yuan(b.highest_price());
    if (b.has_lowest_price())
        s.lowestPrice = yuan(b.lowest_price());
    // The day's range as a percentage of the previous close: a high of 10.5 and a low of 10 over a
    // close of 10 give 5. It needs both prices assigned just above.
    if (b.has_highest_price() && b.has_lowest_price() && usableBase(s.preClosePrice))
        s.amplitude = (s.highestPrice - s.lowestPrice) / s.preClosePrice * 100.0;
    if (b.has_volume())
        s.volume = static_cast<int64_t>(b.volume());
    if (b.has_cur_volume())
        s.curVolume = static_cast<int64_t>(b.cur_volume());
    if (b.has_turnover_rate())
        s.turnoverRate = perCent(b.turnover_rate());
    if (b.has_turnover())
        s.turnover = yuan(b.turnover());
    if (b.has_avg_price())
        s.avgPrice = yuan(b.avg_price());
    if (b.has_np_volume())
        s.npVolume = static_cast<int64_t>(b.np_volume());
    if (b.has_wp_volume())
        s.wpVolume = static_cast<int64_t>(b.wp_volume());
    // Both volumes are widened to double first, since integer division would drop the fraction: 3
    // over 2 has to give 1.5.
    if (b.has_np_volume() && b.has_wp_volume() && b.wp_volume() != 0)
        s.npWpRatio = static_cast<double>(s.npVolume) / static_cast<double>(s.wpVolume);
    if (b.has_avg_stock())
        s.avgStock = static_cast<int64_t>(b.avg_stock());
    if (b.has_rise())
        s.rise = static_cast<int32_t>(b.rise());
    if (b.has_fall())
        s.fall = static_cast<int32_t>(b.fall());
    if (b.has_flat())
        s.flat = static_cast<int32_t>(b.flat());
    if (b.has_upper_limit_rice())
        s.upperLimitPrice = yuan(b.upper_limit_rice());
    if (b.has_down_limit_price())
        s.downLimitPrice = yuan(b.down_limit_price());
    if (b.has_buy_sell())
        s.buySell = static_cast<int32_t>(b.buy_sell());
    if (b.has_speed_rate())
        s.speedRate = perCent(b.speed_rate());
    if (b.has_three_rate())
        s.threeRate = perCent(b.three_rate());
    if (b.has_five_rate())
        s.fiveRate = perCent(b.five_rate());
    if (b.has_three_tuv_rate())
        s.threeTuvRate = perCent(b.three_tuv_rate());
    if (b.has_five_tuv_rate())
        s.fiveTuvRate = perCent(b.five_tuv_rate());
    if (b.has_rise_day_num())
        s.riseDayNum = static_cast<int32_t>(b.rise_day_num());
    if (b.has_limit_up())
        s.limitUp = static_cast<int32_t>(b.limit_up());
    if (b.has_volume_back())
        s.volumeBack = static_cast<int64_t>(b.volume_back());
    if (b.has_turnover_back())
        s.turnoverBack = yuan(b.turnover_back());
    if (msg.has_stock_code_feild()) {
        // Bit i of the mask goes to maskBit i, lowest bit first: a mask of 5 sets maskBit0 and
        // maskBit2 and makes the other four false. Without the field all six keep their defaults.
        const uint64_t flags = msg.stock_code_feild().mask();
        bool *bits[kCodeFlagCount] = {&s.maskBit0, &s.maskBit1, &s.maskBit2, &s.maskBit3, &s.maskBit4, &s.maskBit5};
        for (int i = 0; i < kCodeFlagCount; ++i)
            *bits[i] = (flags >> i) & 1u;
    }
    if (b.has_twenty_rate())
        s.twentyRate = b.twenty_rate();
    if (b.has_net_profit())
        s.netProfit = b.net_profit();
}

void convertStockMsgToCodeName(VornData::CodeNameItem &item, const QuoteProto::StockMsg &msg)
{
    takeCodeAndName(item, msg);
}

// totValue is read without a presence check, so here an omitted value becomes the wire default.
void convertStockMsgToStock(VornData::Stock &stock, const QuoteProto::StockMsg &msg)
{
    takeCodeAndName(stock, msg);
    stock.kind = securityKindOfWire(msg.block_type());
    stock.totValue = static_cast<double>(msg.stk_base().tot_value());
}

// The previous close is stored before the last-price check and so survives a row without one; the
// change, rates and turnover do not.
void convertStockMsgToSLStock(VornData::SLStock &stock, const QuoteProto::StockMsg &msg)
{
    takeCodeAndName(stock, msg);
    stock.kind = securityKindOfWire(msg.block_type());
    const QuoteProto::StockBase &b = msg.stk_base();
    if (b.has_pre_close_price())
        stock.preClosePrice = yuan(b.pre_close_price());
    if (b.last_pice() == 0)
        return;
    stock.lastPrice = roundedYuan(b.last_pice());
    // The change uses rounded prices on both sides, while the stored preClosePrice comes from
    // yuan(). Mixing the two could make the change disagree with the displayed last price.
    if (b.has_pre_close_price()) {
        const double preClose = roundedYuan(b.pre_close_price());
        stock.riseFall = stock.lastPrice - preClose;
        if (usableBase(preClose))
            stock.riseFallRate = stock.riseFall / preClose * 100.0;
    }
    // Unlike in the wide record, these four are taken without a presence check: once there is a
    // last price, an omitted field shows as its wire default.
    stock.turnoverRate = perCent(b.turnover_rate());
    stock.fiveRate = perCent(b.five_rate());
    stock.speedRate = perCent(b.speed_rate());
    stock.turnover = yuan(b.turnover());
}

// Has no early exit: a missing last price costs only lastPrice and riseFallRate, and the remaining
// figures are still filled.
void convertStockMsgToBlock(VornData::Block &block, const QuoteProto::StockMsg &msg)
{
    takeCodeAndName(block, msg);
    block.kind = securityKindOfWire(msg.block_type());

    if (msg.has_risest_stock()) {
        const QuoteProto::RisestStockInfo &risest = msg.risest_stock();
        block.risestStockName = risest.stock_name();
        block.risestStockCode = risest.stock_code();
        if (risest.last_pice() > 0) {
            // Computed in single precision and widened only at the end, so the low digits can
            // differ from a double calculation. Wire prices of 11000 and 10000 become 11 and 10, a
            // rate of about 10 percent.
            const float last = static_cast<float>(risest.last_pice()) / 1000.0f;
            const float preClose = static_cast<float>(risest.pre_close_price()) / 1000.0f;
            if (preClose != 0.0f)
                block.risestStockRate = static_cast<double>((last - preClose) / preClose * 100.0f);
        }
    }

    const QuoteProto::StockBase &b = msg.stk_base();
    // The day and stock counts are written without a presence check, so an omitted count becomes
    // the wire default, whereas the guarded rates below stay not set.
    block.riseDayNum = static_cast<int32_t>(b.rise_day_num());
    block.rise = static_cast<int32_t>(b.rise());
    block.flat = static_cast<int32_t>(b.flat());
    block.fall = static_cast<int32_t>(b.fall());
    if (b.has_three_rate())
        block.threeRate = perCent(b.three_rate());
    if (b.has_five_rate())
        block.fiveRate = perCent(b.five_rate());
    // Has to come before the last-price block, whose fallback rate divides by this member.
    if (b.has_pre_close_price())
        block.preClosePrice = roundedYuan(b.pre_close_price());
    if (b.last_pice() != 0) {
        block.lastPrice = roundedYuan(b.last_pice());
        // The rate sent on the wire wins. It is derived from the two rounded prices only when
        // absent, and stays not set if the previous close is missing or 0 as well.
        if (b.has_rate())
            block.riseFallRate = perCent(b.rate());
        else if (usableBase(block.preClosePrice))
            block.riseFallRate = (block.lastPrice - block.preClosePrice) / block.preClosePrice * 100.0;
    }
    block.cirValue = static_cast<double>(b.cir_value());
    block.speedRate = perCent(b.speed_rate());
    block.turnover = yuan(b.turnover());
    block.turnoverRate = perCent(b.turnover_rate());
    block.volume = static_cast<int64_t>(b.volume());
    block.limitUp = static_cast<int32_t>(b.limit_up());
    block.updateTime = static_cast<int32_t>(b.update_time());
    if (b.has_tot_value())
        block.totValue = static_cast<double>(b.tot_value());
    if (b.has_three_tuv_rate())
        block.threeTuvRate = perCent(b.three_tuv_rate());
}

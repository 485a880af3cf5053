/*
 * Converts whole quote replies into the records handed to callbacks, leaving each row to the
 * K-line and quote converters, except for price ticks, which are filled here. Row containers are
 * sized first, which default-constructs their records, and are then filled in place, so a member
 * no row converter writes keeps its not-set value. The call-auction K-line is the exception to one
 * record per row: it drops rows outside a time window and trims the result.
 */
#include "converter/quotereplyconverter.h"

#include "converter/klineconverter.h"
#include "converter/quoteconverter.h"
#include "converter/wireunits.h"
#include "markettime.h"

#include "bidding.pb.h"
#include "kline.pb.h"
#include "publish.pb.h"
#include "stock_basinfo.pb.h"
#include "zhubi.pb.h"

namespace {

// Both limits are wall-clock times that biddingKlineFromReply combines with a day to get seconds.
const QTime kAuctionStart(9, 15, 3);
const QTime kAuctionEnd(9, 25, 3);

// Serves the two K-line replies, which share no base type but offer the same accessors. An empty
// reply still returns its type and code, with no bars.
template <typename Reply>
VornData::KlineInfo klineInfoOf(const Reply &reply)
{
    VornData::KlineInfo info;
    info.klineType = reply.kline_type();
    info.stockCode = reply.stock_code();
    info.bars.resize(reply.kline_info_size());
    for (int i = 0; i < reply.kline_info_size(); ++i)
        convertKLineToBar(info.bars[i], reply.kline_info(i));
    return info;
}

// Gives one record per row at the same index, so callers can match quotes to wire rows by
// position.
QVector<VornData::Str_Stock> strStocksOf(const google::protobuf::RepeatedPtrField<QuoteProto::StockMsg> &rows)
{
    QVector<VornData::Str_Stock> quotes(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        convertStockMsgToStrStock(quotes[i], rows.Get(i));
    return quotes;
}

} // namespace

VornData::KlineInfo klineInfoFromReply(const QuoteProto::GetKLineResponse &reply)
{
    return klineInfoOf(reply);
}

VornData::KlineInfo klineInfoFromReply(const QuoteProto::GetTimeKLineResponse &reply)
{
    return klineInfoOf(reply);
}

// Leaves klineType at its default, since it is never assigned here.
VornData::KlineInfo biddingKlineFromReply(const QuoteProto::GetBiddingQuoteKlineResponse &reply)
{
    VornData::KlineInfo info;
    info.stockCode = reply.stock_code();
    info.bars.resize(reply.stk_size());

    // The first row alone fixes the day, so rows of another day fall outside the window and are
    // dropped. The clock is read only for a reply without rows, where the result has no bars
    // whatever the day.
    const qint64 daySource = reply.stk_size() > 0 ? static_cast<qint64>(reply.stk(0).upsert_time())
                                                  : MarketTime::nowSecs();
    const QDate day = MarketTime::dateOf(daySource);
    // Cast to the unsigned type of the row times, so the comparisons below do not mix signed and
    // unsigned values.
    const auto start = static_cast<uint64_t>(MarketTime::toSecs(day, kAuctionStart));
    const auto end = static_cast<uint64_t>(MarketTime::toSecs(day, kAuctionEnd));

    int converted = 0;
    for (const QuoteProto::BidClientMsg &row : reply.stk()) {
        const uint64_t at = row.upsert_time();
        if (at < start || at > end)
            continue;
        // The counter moves only for kept rows, which packs the bars without gaps: of rows at
        // 09:15:00, 09:15:03 and 09:25:04 just the second is kept, in slot 0.
        convertBidClientMsgToBar(info.bars[converted++], row);
    }
    // Cuts off the slots reserved for dropped rows, which would otherwise reach the caller as
    // empty bars.
    info.bars.resize(converted);
    return info;
}

VornData::Zhubi zhubiFromReply(const QuoteProto::GetZhubiResponse &reply)
{
    VornData::Zhubi zhubi;
    // The count the reply states, not the number of rows in it; the items are sized by the rows.
    zhubi.totalCount = static_cast<int32_t>(reply.total_count());
    zhubi.items.resize(reply.zhubi_info_size());
    for (int i = 0; i < reply.zhubi_info_size(); ++i)
        convertZhubiToTick(zhubi.items[i], reply.zhubi_info(i));
    return zhubi;
}

VornData::PriceTickInfo priceTickInfoFromReply(const QuoteProto::GetFenJiaResponse &reply)
{
    VornData::PriceTickInfo info;
    info.totalCount = static_cast<int32_t>(reply.total_count());
    info.volume = reply.volume();
    info.maxVolume = reply.max_volume();
    info.preClosePrice = reply.pre_close_price();
    info.items.resize(reply.fenjia_info_size());
    for (int i = 0; i < reply.fenjia_info_size(); ++i) {
        const QuoteProto::FenJia &row = reply.fenjia_info(i);
        VornData::PriceTickItem &item = info.items[i];
        // The price is taken in single precision, as the chart that draws it does.
        item.price = static_cast<double>(static_cast<float>(row.price()) / 1000.0f);
        item.buyVolume = row.buy_volume();
        item.sellVolume = row.sell_volume();
        // Reads the two members just assigned, so it has to stay after them.
        item.totalVolume = WireUnits::saturatingSum(item.buyVolume, item.sellVolume);
    }
    return info;
}

QVector<VornData::Str_Stock> strStocksFromReply(const QuoteProto::StockOptionalResponse &reply)
{
    return strStocksOf(reply.stk());
}

QVector<VornData::Str_Stock> strStocksFromReply(const QuoteProto::PublishResponse &reply)
{
    return strStocksOf(reply.quote_arr());
}

/*
 * Converts the replies about stock selection, pools, cost prices and buy or sell signals into
 * plain records. Each public function walks one reply and builds its result by value, so nothing
 * refers back to the message afterwards. Text becomes QString where the record wants it, while
 * pool labels of the stock-pool reply stay std::string. Rows keep their wire order except for the
 * two signal lists, which share a template that sorts them by time, newest first.
 */
#include "converter/selectionconverter.h"

#include "cpgj.pb.h"
#include "sighting.pb.h"
#include "xuanguadd.pb.h"

#include <algorithm>

namespace {

// A double, so that dividing an integer wire price by it keeps the decimals: 12340 becomes 12.34.
constexpr double kMilliYuanPerYuan = 1000.0;

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

// Copies the labels in wire order, duplicates included; no labels give an empty vector.
template <typename Labels>
QVector<std::string> labelsOf(const Labels &labels)
{
    return QVector<std::string>(labels.begin(), labels.end());
}

// Copies only the fields the wire carries, so an omitted one keeps the record's default and can be
// told from a value that was sent, as far as that default differs from it.
VornData::StockPoolStock poolStockOf(const QuoteProto::StockPoolsInfoAdd &wire)
{
    VornData::StockPoolStock stock;
    if (wire.has_stock_code())
        stock.stockCode = wire.stock_code();
    if (wire.has_update_time())
        stock.updateTime = wire.update_time();
    if (wire.has_last_pice())
        stock.lastPrice = wire.last_pice();
    if (wire.has_win_lose())
        stock.winLose = wire.win_lose();
    stock.fenhongWinLose.reserve(wire.fenhong_win_lose_size());
    // Every entry yields a row, even one with no fields set, so the list is as long as the one on
    // the wire.
    for (const QuoteProto::StockPoolsWinLoseInfoAdd &entry : wire.fenhong_win_lose()) {
        VornData::StockPoolWinLose winLose;
        if (entry.has_win_lose())
            winLose.winLose = entry.win_lose();
        if (entry.has_bank_win_lose())
            winLose.bankWinLose = entry.bank_win_lose();
        if (entry.has_win_lose_rate())
            winLose.winLoseRate = entry.win_lose_rate();
        if (entry.has_bank_win_lose_rate())
            winLose.bankWinLoseRate = entry.bank_win_lose_rate();
        if (entry.has_update_time())
            winLose.updateTime = entry.update_time();
        stock.fenhongWinLose.append(winLose);
    }
    if (wire.has_rate_high())
        stock.rateHigh = wire.rate_high();
    return stock;
}

// Works for any record and entry pair with these member names; Record has to be named by the
// caller because it cannot be deduced from the entries.
template <typename Record, typename Entries>
QVector<Record> signalsOf(const Entries &entries)
{
    QVector<Record> rows;
    rows.reserve(entries.size());
    for (const auto &entry : entries) {
        Record row;
        row.zType = int32_t(entry.ztype());
        row.upsertTime = entry.upserttime();
        // No wire field feeds the three reserved members; they are set to 0 so that each row has
        // defined values there.
        row.reservedDouble1 = 0.0;
        row.reservedInt = 0;
        row.reservedDouble2 = 0.0;
        // An omitted price keeps the record's default and is not turned into 0.
        if (entry.has_open())
            row.open = entry.open() / kMilliYuanPerYuan;
        if (entry.has_close())
            row.close = entry.close() / kMilliYuanPerYuan;
        rows.append(row);
    }
    // Times are seconds since 1970 carried in a signed field; compared
    // unsigned so that times past 2038 still sort as later.
    std::stable_sort(rows.begin(), rows.end(), [](const Record &a, const Record &b) {
        // Greater-than puts the newest row first, and the stable sort leaves rows of equal time in
        // wire order. A time of 2147483648 is negative in a signed 32-bit field, but cast back it
        // ranks above 2147483647.
        return uint32_t(a.upsertTime) > uint32_t(b.upsertTime);
    });
    return rows;
}

} // namespace

// The braces fill the record by position, time first and type second, so the order of its members
// must not change without changing this call.
QVector<VornData::BuySellInfo> buySellInfosFromReply(const QuoteProto::BuySellResponseAdd &reply)
{
    QVector<VornData::BuySellInfo> rows;
    rows.reserve(reply.buysellinfo_size());
    for (const QuoteProto::BuySellInfoAdd &entry : reply.buysellinfo())
        rows.append(VornData::BuySellInfo{entry.upserttime(), entry.typeinfo()});
    return rows;
}

// Filled by position as well: the time comes first, the cost price second.
QVector<VornData::AllCostInfo> allCostInfosFromReply(const QuoteProto::CostPriceResponseAdd &reply)
{
    QVector<VornData::AllCostInfo> rows;
    rows.reserve(reply.costinfo_size());
    for (const QuoteProto::AllCostInfoAdd &entry : reply.costinfo())
        rows.append(VornData::AllCostInfo{entry.upserttime(), entry.costprice()});
    return rows;
}

// Delivers two independent lists: the pools with their stocks, and the label items with their own
// update times. The return code is passed on without being tested, so the caller has to check it;
// the rows are converted whatever it says.
VornData::StockPoolsResponse stockPoolsFromReply(const QuoteProto::StockPoolsResponseAdd &reply)
{
    VornData::StockPoolsResponse info;
    info.retCode = reply.ret().err_code();
    info.retMsg = reply.ret().err_msg();
    info.pools.reserve(reply.stks_size());
    for (const QuoteProto::StockPoolsMsgAdd &wire : reply.stks()) {
        VornData::StockPool pool;
        pool.labels = labelsOf(wire.label());
        pool.stocks.reserve(wire.stks_size());
        for (const QuoteProto::StockPoolsInfoAdd &stock : wire.stks())
            pool.stocks.append(poolStockOf(stock));
        pool.xuanguType = fromUtf8(wire.xuangutype());
        info.pools.append(pool);
    }
    info.labelItems.reserve(reply.label_size());
    for (const QuoteProto::StockPoolsItemAdd &wire : reply.label()) {
        VornData::StockPoolLabelItem item;
        item.updateTime = wire.update_time();
        item.labels = labelsOf(wire.label());
        info.labelItems.append(item);
    }
    info.updateTime = reply.update_time();
    return info;
}

// Both members are given as QString by position, so swapping them in the record would still
// compile and silently exchange type and name.
QVector<VornData::TotalInfoItem> totalInfoItemsFromReply(const QuoteProto::HotStockSelectToTalItemResponse &reply)
{
    QVector<VornData::TotalInfoItem> rows;
    rows.reserve(reply.total_info_size());
    for (const QuoteProto::TotalInfoItem &entry : reply.total_info())
        rows.append(VornData::TotalInfoItem{fromUtf8(entry.item_type()), fromUtf8(entry.item_name())});
    return rows;
}

// The same positional rule holds here: code first, then name.
QVector<VornData::BlockInfoItem> blockInfoItemsFromReply(const QuoteProto::HotStockSelectItemResponse &reply)
{
    QVector<VornData::BlockInfoItem> rows;
    rows.reserve(reply.block_info_size());
    for (const QuoteProto::BlockInfoItem &entry : reply.block_info())
        rows.append(VornData::BlockInfoItem{fromUtf8(entry.block_code()), fromUtf8(entry.block_name())});
    return rows;
}

// Rows are filled by member name, so any other member of the record keeps its default and
// reordering them does no harm.
QVector<VornData::StockInfoItem> stockInfoItemsFromReply(const QuoteProto::HotStockSelectStockResponse &reply)
{
    QVector<VornData::StockInfoItem> rows;
    rows.reserve(reply.stock_info_size());
    for (const QuoteProto::StockInfoItem &entry : reply.stock_info()) {
        VornData::StockInfoItem row;
        row.stockCode = fromUtf8(entry.stock_code());
        row.stockBlockName = fromUtf8(entry.stock_block_name());
        rows.append(row);
    }
    return rows;
}

// Splits each pool's label list into first, middle and last, and stamps every pool with the single
// update time of the reply.
QList<VornData::SelectedStkPoolItem> selectedPoolsFromReply(const QuoteProto::JingXuanPoolsResponse &reply)
{
    QList<VornData::SelectedStkPoolItem> pools;
    pools.reserve(reply.stks_size());
    for (const QuoteProto::JingXuanPoolsMsg &wire : reply.stks()) {
        QStringList labels;
        for (const std::string &label : wire.label())
            labels.append(fromUtf8(label));
        // The count decides which parts are set, and first() and last() must not be called on an
        // empty list. One label fills only firstLabel; two fill first and last; with a, b, c, d
        // the middle is mid(1, 2), that is b and c. Parts that do not apply keep their defaults.
        const int n = labels.size();
        VornData::SelectedStkPoolItem pool;
        pool.poolType = wire.xuangutype();
        if (n >= 1)
            pool.firstLabel = labels.first();
        if (n >= 3)
            pool.middleLabels = labels.mid(1, n - 2);
        if (n >= 2)
            pool.lastLabel = labels.last();
        for (const std::string &code : wire.stks())
            pool.stocks.append(fromUtf8(code));
        pool.updateTime = reply.updatetime();
        pools.append(pool);
    }
    return pools;
}

// Reads the trading days from the same reply type as selectedPoolsFromReply, in wire order; an
// empty list gives an empty vector.
QVector<unsigned int> poolTradingDaysFromReply(const QuoteProto::JingXuanPoolsResponse &reply)
{
    return QVector<unsigned int>(reply.tradingday().begin(), reply.tradingday().end());
}

// Takes the codes from the reply's own item list, not from the stocks inside its pools, and does
// not remove duplicates.
QVector<QString> poolStocksFromReply(const QuoteProto::JingXuanPoolsResponse &reply)
{
    QVector<QString> codes;
    codes.reserve(reply.allitem_size());
    for (const QuoteProto::HistoryOneItemAdd &entry : reply.allitem())
        codes.append(fromUtf8(entry.code()));
    return codes;
}

// Turns each entry's list of typed prices into four fixed members.
VornData::VipCostPriceVipResponse vipCostPricesFromReply(const QuoteProto::CostPriceVipResponse &reply)
{
    VornData::VipCostPriceVipResponse info;
    info.code = reply.code();
    info.items.reserve(reply.costinfo_size());
    // Each entry holds only the prices it lists: a type it leaves out stays
    // not set rather than showing another day's price as this one's.
    for (const QuoteProto::CostPriceVipMsg &wire : reply.costinfo()) {
        VornData::VipCostPriceItem item;
        item.upsertTime = wire.upserttime();
        for (const QuoteProto::PriceMsg &price : wire.costprices()) {
            // The type on the wire picks the member, so the order of the prices does not matter.
            // If a type occurs twice the later price wins, and a type outside 1 to 4 is ignored.
            switch (price.costtype()) {
            case 1:
                item.price1 = price.costprice();
                break;
            case 2:
                item.price2 = price.costprice();
                break;
            case 3:
                item.price3 = price.costprice();
                break;
            case 4:
                item.price4 = price.costprice();
                break;
            default:
                break;
            }
        }
        info.items.append(item);
    }
    return info;
}

// Newest signal first, as signalsOf() sorts them; the row with index 0 is the latest.
QVector<VornData::CpgjInfo> cpgjInfosFromReply(const QuoteProto::GetCpgjResponse &reply)
{
    return signalsOf<VornData::CpgjInfo>(reply.cpgj_data());
}

// Differs from cpgjInfosFromReply only in its types, so a change in signalsOf() affects both
// lists.
QVector<VornData::SightingInfo> sightingInfosFromReply(const QuoteProto::GetSightingResponse &reply)
{
    return signalsOf<VornData::SightingInfo>(reply.sighting_data());
}

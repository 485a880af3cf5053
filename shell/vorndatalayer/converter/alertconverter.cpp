/*
 * Copies alert and indicator replies from their protobuf messages into VornData records. Each
 * public function builds its result by value, reserves room from the wire counts and appends row
 * by row; the two small item helpers serve the nested lists of warnInfoFromReply. There is no
 * shared state, and numbers are passed on without scaling or range checks.
 */
#include "converter/alertconverter.h"

#include "warn.pb.h"
#include "zhibiao.pb.h"

namespace {

// fromStdString reads the bytes as UTF-8, so Chinese names arrive intact.
QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

VornData::WarnItemInfo warnItemOf(const QuoteProto::WarnItem &item)
{
    VornData::WarnItemInfo info;
    info.stockCode = item.stock_code();
    info.warnValue = item.warn_value();
    info.warnDirection = int32_t(item.warn_direction());
    info.warnType = int32_t(item.warn_type());
    return info;
}

VornData::MessageWarnItemInfo messageWarnItemOf(const QuoteProto::MessageWarnItem &item)
{
    VornData::MessageWarnItemInfo info;
    info.stockCode = item.stock_code();
    info.warnType = int32_t(item.warn_type());
    return info;
}

} // namespace

// Groups stay a list of pairs of stock code and items, not a map, so a code sent twice gives two
// entries and a stock without items keeps an empty one.
VornData::WarnInfo warnInfoFromReply(const QuoteProto::WarnQueryResponse &reply)
{
    VornData::WarnInfo info;
    info.priceWarnStocks.reserve(reply.pricewarnstocks_size());
    for (const QuoteProto::CodeWarnItem &stock : reply.pricewarnstocks()) {
        QVector<VornData::WarnItemInfo> items;
        items.reserve(stock.warnitem_size());
        for (const QuoteProto::WarnItem &item : stock.warnitem())
            items.append(warnItemOf(item));
        info.priceWarnStocks.append(qMakePair(fromUtf8(stock.stockcode()), items));
    }
    info.messageWarnStocks.reserve(reply.messagewarnstocks_size());
    for (const QuoteProto::CodeMessageWarnItem &stock : reply.messagewarnstocks()) {
        QVector<VornData::MessageWarnItemInfo> items;
        items.reserve(stock.codemessagewarnitem_size());
        for (const QuoteProto::MessageWarnItem &item : stock.codemessagewarnitem())
            items.append(messageWarnItemOf(item));
        info.messageWarnStocks.append(qMakePair(fromUtf8(stock.stockcode()), items));
    }
    return info;
}

// The wire list shares its name with the one in WarnQueryResponse, but its elements are flat
// WarnDoneInfo rows, so there is no grouping by stock here.
QVector<VornData::WarnDoneInfo> warnDoneInfosFromReply(const QuoteProto::WarnDoneQueryResponse &reply)
{
    QVector<VornData::WarnDoneInfo> rows;
    rows.reserve(reply.pricewarnstocks_size());
    for (const QuoteProto::WarnDoneInfo &wire : reply.pricewarnstocks()) {
        VornData::WarnDoneInfo row;
        row.uid = wire.uid();
        row.idType = wire.idtype();
        row.stockCode = fromUtf8(wire.stock_code());
        row.stockName = fromUtf8(wire.stock_name());
        row.warnType = int32_t(wire.warn_type());
        row.warnDirection = int32_t(wire.warn_direction());
        row.warnValue = wire.warn_value();
        row.msgType = wire.msgtype();
        row.content = fromUtf8(wire.content());
        row.contentUrl = fromUtf8(wire.contenturl());
        row.relatedId = wire.related_id();
        row.lastPrice = wire.lastprice();
        row.turnover = wire.turnover();
        row.volume = wire.volume();
        row.updateTime = wire.update_time();
        row.abTime = wire.abtime();
        row.abRate = wire.abrate();
        row.id = wire.id();
        rows.append(row);
    }
    return rows;
}

VornData::ZhibiaoInfo zhibiaoInfoFromReply(const QuoteProto::GetZhibiaoResponse &reply)
{
    VornData::ZhibiaoInfo info;
    info.ztype = int32_t(reply.ztype());
    info.dots.reserve(reply.dot_info_size());
    // Filled by position: the time comes first, then the type. Reordering the members of
    // ZhibiaoDot would swap them.
    for (const QuoteProto::DotResult &dot : reply.dot_info())
        info.dots.append(VornData::ZhibiaoDot{dot.upserttime_time(), dot.stype()});
    info.columns.reserve(reply.col_info_size());
    // Also filled by position, but here the colour comes before the time, and high before low.
    for (const QuoteProto::ColumnResult &column : reply.col_info())
        info.columns.append(VornData::ZhibiaoColumn{column.color_type(), column.upserttime_time(), column.high(),
                                                    column.low()});
    return info;
}

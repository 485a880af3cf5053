/*
 * Turns received frames into records and hands them to the bound receive slots. dispatch() looks
 * the command up in a table built once; a command with a row runs its handler, one without goes to
 * the chat receiver. A handler parses the body, converts the message and calls its slot with the
 * frame's sequence number, all before dispatch() returns. Replies leave their return code and text
 * in m_errCode and m_errString, which the next reply overwrites, while pushes leave both alone.
 */
#include "responsereciever.h"

#include "converter/batchquoterecords.h"
#include "converter/quotereplyconverter.h"
#include "immsgmanager/imrspmsg.h"
#include "log/vornlog.h"
#include "packetprocessor/replyparsing.h"
#include "requestsender/commandtable.h"

#include "bidding.pb.h"
#include "broadcast.pb.h"
#include "kline.pb.h"
#include "publish.pb.h"
#include "public_message.pb.h"
#include "push.pb.h"
#include "search.pb.h"
#include "stock_basinfo.pb.h"
#include "warn.pb.h"
#include "zhubi.pb.h"

#include <QHash>

#include <algorithm>

using namespace QuoteCommand;

namespace {

const QString kLogCategory = QStringLiteral("DataLayerLOG");
const QString kError = QStringLiteral("ERROR");
constexpr double kMilliYuanPerYuan = 1000.0;

// Shown when a kick carries no description of its own; the u8 prefix keeps the bytes UTF-8, like
// the text it replaces.
const char *const kDefaultKickText = u8"您的账号已在别处登录，确认是否是本人行为!";

// Passes the length explicitly, so the text is not cut at an embedded NUL; onCmsInfo() needs that
// cut and makes it itself.
QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

template <typename Slot, typename... Args>
void deliver(const Slot &slot, Args &&...args)
{
    ReplyParsing::deliverToSlot(slot, std::forward<Args>(args)...);
}

} // namespace

// Returns null for a command without a row, which dispatch() takes as the sign to try the chat
// receiver. The table is filled on the first call and never changed afterwards, so the returned
// pointer stays valid. Inserting a command twice replaces its row, so the later registration wins.
const ResponseReciever::Row *ResponseReciever::findRow(quint16 cmd)
{
    static const QHash<quint16, Row> table = [] {
        QHash<quint16, Row> rows;
        auto reply = [&rows](quint16 c, Handler h) { rows.insert(c, Row{Route::Reply, h}); };
        auto push = [&rows](quint16 c, Handler h) { rows.insert(c, Row{Route::Push, h}); };

        reply(kGetTime, &ResponseReciever::onGetTime);
        push(kUserLoginKick, &ResponseReciever::onUserLoginKick);
        push(kPushNotify, &ResponseReciever::onPushNotify);
        push(kCmsInfo, &ResponseReciever::onCmsInfo);
        reply(kBatchGetStock, &ResponseReciever::onBatchGetStock);
        reply(kStockOptional, &ResponseReciever::onStockOptional);
        reply(kGetKLine, &ResponseReciever::onGetKLine);
        reply(kGetZhubi, &ResponseReciever::onGetZhubi);
        reply(kGetTimeKLine, &ResponseReciever::onGetTimeKLine);
        reply(kGetBiddingQuoteKline, &ResponseReciever::onGetBiddingQuoteKline);
        reply(kGetFenJia, &ResponseReciever::onGetFenJia);
        reply(kGetStockRiseFallInfo, &ResponseReciever::onGetStockRiseFallInfo);
        reply(kBatchShortMotion, &ResponseReciever::onBatchShortMotion);
        reply(kRFMonitorNumInfoOptional, &ResponseReciever::onRFMonitorNumInfo);
        reply(kBatchRFMonitor, &ResponseReciever::onBatchRFMonitor);
        reply(kGetBaseConfigInfo, &ResponseReciever::onGetMarketSampleInfo);
        reply(kMoneyOptional, &ResponseReciever::onMoneyOptional);
        reply(kBatchGetMoney, &ResponseReciever::onBatchGetMoney);
        reply(kBiddingOptional, &ResponseReciever::onBiddingOptional);
        reply(kBatchGetBidding, &ResponseReciever::onBatchGetBidding);
        reply(kBiddingBlockOptional, &ResponseReciever::onBiddingBlockOptional);
        reply(kBatchGetBiddingBlock, &ResponseReciever::onBatchGetBiddingBlock);
        reply(kBatchGetMoneyAbnormal, &ResponseReciever::onBatchGetMoneyAbnormal);
        reply(kBlockMoneyAbnoraml, &ResponseReciever::onBlockMoneyAbnoraml);
        reply(kOptionalFundAbnormal, &ResponseReciever::onOptionalFundAbnormal);
        reply(kMoneyFieldLine, &ResponseReciever::onMoneyFieldLine);
        reply(kMidAbnormal, &ResponseReciever::onMidAbnormal);
        reply(kBlockMoneyAbnormalPC, &ResponseReciever::onBlockMoneyAbnormalPC);
        reply(kYearFirstKLine, &ResponseReciever::onYearFirstKLine);
        reply(kGetMarketDetailInfo, &ResponseReciever::onGetMarketDetailInfo);
        reply(kQueryCode, &ResponseReciever::onQueryCode);
        reply(kPublish, &ResponseReciever::onPublish);
        // These three commands share a handler because their slot wants nothing but the return
        // code.
        for (quint16 c : {kWarn, kWarnDeleteByStock, kMessageWarn})
            reply(c, &ResponseReciever::onWarnResult);
        // The handle function is a template argument, not a stored value, so these rows still hold
        // an ordinary Handler pointer and dispatch() calls them like the others.
        reply(kWarnQuery, &ResponseReciever::onAlertSelectionReply<&ResponseReciever::handleWarnQueryResponse>);
        reply(kWarnDoneQuery, &ResponseReciever::onAlertSelectionReply<&ResponseReciever::handleWarnDoneQueryResponse>);
        reply(kWarnDoneQueryFlag,
              &ResponseReciever::onAlertSelectionReply<&ResponseReciever::handleWarnDoneQueryFlagResponse>);
        // Both ends are included. The last command must stay below 65535, or the quint16 counter
        // would wrap to 0 and the loop would not end.
        for (quint16 c = kZhibiaoFirst; c <= kZhibiaoLast; ++c)
            reply(c, &ResponseReciever::onAlertSelectionReply<&ResponseReciever::handleGetZhibiaoResponse>);
        push(kBroadCastTradeDay, &ResponseReciever::onBroadCastTradeDay);
        // Ignored commands get a row so that they do not fall through to the chat receiver.
        // Position matters: this loop replaces earlier rows inside its range, and a row registered
        // further down replaces the ignored one.
        for (quint16 c = kIgnoredFirst; c <= kIgnoredLast; ++c)
            rows.insert(c, Row{Route::Ignored, nullptr});
        reply(kBuySellAdd, &ResponseReciever::onAlertSelectionReply<&ResponseReciever::handleBuySellResponseAdd>);
        reply(kCostPriceAdd, &ResponseReciever::onAlertSelectionReply<&ResponseReciever::handleCostPriceResponseAdd>);
        reply(kStockPoolsAdd, &ResponseReciever::onAlertSelectionReply<&ResponseReciever::handleStockPoolsResponseAdd>);
        reply(kHotStockSelectToTalItem,
              &ResponseReciever::onAlertSelectionReply<&ResponseReciever::handleHotStockSelectToTalItemResponse>);
        reply(kHotStockSelectItem,
              &ResponseReciever::onAlertSelectionReply<&ResponseReciever::handleHotStockSelectItemResponse>);
        reply(kHotStockSelectStock,
              &ResponseReciever::onAlertSelectionReply<&ResponseReciever::handleHotStockSelectStockResponse>);
        reply(kJingXuanPools, &ResponseReciever::onAlertSelectionReply<&ResponseReciever::handleJingXuanPoolsResponse>);
        reply(kJingXuanPoolTradingDays,
              &ResponseReciever::onAlertSelectionReply<&ResponseReciever::handleJingXuanPoolTradingDaysResponse>);
        reply(kJingXuanPoolStocks,
              &ResponseReciever::onAlertSelectionReply<&ResponseReciever::handleJingXuanPoolStocksResponse>);
        reply(kCostPriceVip, &ResponseReciever::onAlertSelectionReply<&ResponseReciever::handleCostPriceVipResponse>);
        reply(kGetCpgj, &ResponseReciever::onAlertSelectionReply<&ResponseReciever::handleGetCpgjResponse>);
        reply(kGetSighting, &ResponseReciever::onAlertSelectionReply<&ResponseReciever::handleGetSightingResponse>);
        reply(kGetVornMarketMoney, &ResponseReciever::onGetVornMarketMoney);
        // Chip distribution, expert plates, plate rotation and period plates.
        reply(kGetExpertBlock, &ResponseReciever::onGetExpertBlock);
        reply(kExpertBlockRank, &ResponseReciever::onExpertBlockRank);
        reply(kExpertBlockCycle, &ResponseReciever::onExpertBlockCycle);
        reply(kExpertBlockUpDown, &ResponseReciever::onExpertBlockUpDown);
        reply(kExpertBlockInfo, &ResponseReciever::onExpertBlockInfo);
        reply(kExpertBlockSpecialStock, &ResponseReciever::onExpertBlockSpecialStock);
        reply(kExpertBlockMotion, &ResponseReciever::onExpertBlockMotion);
        reply(kPressureLine, &ResponseReciever::onPressureLine);
        reply(kGetFSLD, &ResponseReciever::onGetFSLD);
        reply(kGetFSLDCC, &ResponseReciever::onGetFSLDCC);
        reply(kGetCbfb, &ResponseReciever::onGetCbfb);
        reply(kGetMoneyLine, &ResponseReciever::onGetMoneyLine);
        reply(kGetCbfbNew, &ResponseReciever::onGetCbfbNew);
        reply(kVornTimerPeriodBlock, &ResponseReciever::onVornTimerPeriodBlock);
        return rows;
    }();
    const auto it = table.constFind(cmd);
    return it == table.constEnd() ? nullptr : &it.value();
}

// These two messages live as long as the dispatcher and are parsed into again and again; the other
// handlers here use a local message for each frame.
ResponseReciever::ResponseReciever()
    : m_quoteList(std::make_unique<QuoteProto::StockOptionalResponse>())
    , m_publish(std::make_unique<QuoteProto::PublishResponse>())
{
}

// Defined here, where the protobuf types are complete, because unique_ptr needs the full type to
// delete what it holds.
ResponseReciever::~ResponseReciever() = default;

// Replaces the whole table, so a slot left empty in the new one is unbound even if it was bound
// before; deliver() then skips it.
void ResponseReciever::setRecvCallBack(RecvCallBackTable table)
{
    m_recvCallBack = std::move(table);
}

void ResponseReciever::setExtRequestStore(ExtRequestStore *store)
{
    m_extRequestStore = store;
}

// With a null receiver, frames whose command has no row are dropped.
void ResponseReciever::setImResponseReceiver(IMRspMsg *receiver)
{
    m_imResponseReceiver = receiver;
}

// The clearer is run by onBroadCastTradeDay() and may be left empty.
void ResponseReciever::setReferenceCacheClearer(std::function<void()> clearer)
{
    m_clearReferenceCache = std::move(clearer);
}

// Replies and pushes are called the same way; they differ in what their handlers do with an
// unreadable body. A reply handler carries on with a cleared message and kErrorBadReply, a push
// handler stops.
void ResponseReciever::dispatch(const Pack_ &pack)
{
    const Row *row = findRow(pack.cmd);
    if (!row) {
        if (m_imResponseReceiver)
            m_imResponseReceiver->dispatchResponse(pack);
        return;
    }
    switch (row->route) {
    // Must return before the call below, since these rows have a null handler.
    case Route::Ignored:
        return;
    case Route::Reply:
    case Route::Push:
        (this->*(row->handler))(pack);
        return;
    }
}

template <typename Message>
void ResponseReciever::parseReply(const Pack_ &pack, Message &message)
{
    parseReply(pack.cmd, pack.seq, pack.body, message);
}

// Form for the handle functions, which get an id and a body instead of a frame. The command serves
// only to name the reply in the error text. Nothing is returned: callers read m_errCode afterwards
// or go on with the message, which is empty if the body did not parse.
template <typename Message>
void ResponseReciever::parseReply(quint16 cmd, quint32 id, const QByteArray &body, Message &message)
{
    ReplyParsing::parseReplyBody(*this, cmd, id, body, message);
}

// On false the caller must return without delivering, since the message may be half filled. A
// partial parse accepts a message whose required fields are missing, so handlers that care test
// the fields themselves. The error members are not touched, so a push cannot overwrite the result
// of the last reply.
template <typename Message>
bool ResponseReciever::parsePush(const Pack_ &pack, Message &message)
{
    if (message.ParsePartialFromArray(pack.body.constData(), pack.body.size()))
        return true;
    VornLog::Instance().LogInfo(kLogCategory, kError, "unreadable push of command %d dropped.", int(pack.cmd));
    return false;
}

// An unreadable reply still reaches the slot, with the default time of the cleared message.
void ResponseReciever::onGetTime(const Pack_ &pack)
{
    QuoteProto::GetTimeResponse message;
    parseReply(pack, message);
    deliver(m_recvCallBack.recvTime, pack.seq, quint32(message.cur_time()));
}

void ResponseReciever::onUserLoginKick(const Pack_ &pack)
{
    QuoteProto::UserLoginKickInfo message;
    if (!parsePush(pack, message))
        return;
    VornData::UserLoginKickInfo info;
    // Absent fields leave the record's own defaults in place instead of the protobuf ones.
    if (message.has_uid())
        info.uid = message.uid();
    if (message.has_device_type())
        info.deviceType = int32_t(message.device_type());
    // An absent description reads as an empty string, so this one test covers both cases.
    info.kickDesc = message.kick_desc().empty() ? std::string(kDefaultKickText) : message.kick_desc();
    deliver(m_recvCallBack.recvUserKick, info);
}

void ResponseReciever::onPushNotify(const Pack_ &pack)
{
    QuoteProto::PushNotify message;
    if (!parsePush(pack, message))
        return;
    VornData::PushMessage push;
    push.title = fromUtf8(message.title());
    push.alert = fromUtf8(message.alert());
    push.targetType = fromUtf8(message.target_type());
    push.targetId = fromUtf8(message.target_id());
    push.url = fromUtf8(message.url());
    deliver(m_recvCallBack.recvPushMessage, push);
}

void ResponseReciever::onCmsInfo(const Pack_ &pack)
{
    QuoteProto::CmsInfoMsg message;
    if (!parsePush(pack, message))
        return;
    VornData::CmsInfoMessage info;
    info.infoType = message.info_type();
    const std::string &text = message.info_msg();
    // Cuts the text at its first NUL. With the five bytes "ab", NUL, "cd", find() gives 2 and "ab"
    // remains; without a NUL it gives npos, the largest size_t, and min() falls back to the full
    // size.
    info.infoMsg = QString::fromUtf8(text.data(), int(std::min(text.find('\0'), text.size())));
    deliver(m_recvCallBack.recvCmsInfoMessage, info);
}

// The reply alone does not tell which record layout the requester expects, so the layout is looked
// up by request id through getMask. Parsing comes first so that the return code is kept even when
// nothing can be delivered.
void ResponseReciever::handleBatchGetStockResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::BatchGetStockResponse message;
    parseReply(kBatchGetStock, id, body, message);
    if (!m_recvCallBack.getMask)
        return;
    // The id must be the one the request was sent with, as it is the key to the requested record
    // type.
    const int recordType = m_recvCallBack.getMask(VornData::ServiceRequestBatchDyna, id);
    BatchQuoteRecords records;
    // A failed conversion ends here and the slot is not called.
    if (!records.convert(recordType, message))
        return;
    // The buffer belongs to the local records object and dies with it on return, so the receiver
    // has to copy what it keeps.
    deliver(m_recvCallBack.recvBatchDyna, id, records.data(), records.count());
}

// Works from id and body alone, so it names its command itself for the error text;
// onGetBiddingQuoteKline() only unpacks the frame for it.
void ResponseReciever::handleGetBiddingQuoteKlineResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::GetBiddingQuoteKlineResponse message;
    parseReply(kGetBiddingQuoteKline, id, body, message);
    deliver(m_recvCallBack.recvBidKline, id, biddingKlineFromReply(message));
}

void ResponseReciever::handleGetFenJiaResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::GetFenJiaResponse message;
    parseReply(kGetFenJia, id, body, message);
    deliver(m_recvCallBack.recvPriceTickInfo, id, priceTickInfoFromReply(message));
}

void ResponseReciever::onBatchGetStock(const Pack_ &pack)
{
    handleBatchGetStockResponse(pack.seq, pack.body);
}

void ResponseReciever::onGetBiddingQuoteKline(const Pack_ &pack)
{
    handleGetBiddingQuoteKlineResponse(pack.seq, pack.body);
}

void ResponseReciever::onGetFenJia(const Pack_ &pack)
{
    handleGetFenJiaResponse(pack.seq, pack.body);
}

// The slot is called even for an empty list, so a requester gets an answer when the reply is
// unreadable; onPublish() differs in this.
void ResponseReciever::onStockOptional(const Pack_ &pack)
{
    // The parse clears the message first; the rows it had stay allocated.
    parseReply(pack, *m_quoteList);
    deliver(m_recvCallBack.recvOptionalDyna, pack.seq, strStocksFromReply(*m_quoteList));
}

void ResponseReciever::onGetKLine(const Pack_ &pack)
{
    QuoteProto::GetKLineResponse message;
    parseReply(pack, message);
    deliver(m_recvCallBack.recvKline, pack.seq, klineInfoFromReply(message));
}

// Fills the same record type as onGetKLine(); only the slot tells the receiver which of the two
// kinds arrived.
void ResponseReciever::onGetTimeKLine(const Pack_ &pack)
{
    QuoteProto::GetTimeKLineResponse message;
    parseReply(pack, message);
    deliver(m_recvCallBack.recvTimeKline, pack.seq, klineInfoFromReply(message));
}

void ResponseReciever::onGetZhubi(const Pack_ &pack)
{
    QuoteProto::GetZhubiResponse message;
    parseReply(pack, message);
    deliver(m_recvCallBack.recvTick, pack.seq, zhubiFromReply(message));
}

// Quotes of subscribed codes, as the answer to the subscription or pushed
// with id 0; the money part is not read.
void ResponseReciever::onPublish(const Pack_ &pack)
{
    parseReply(pack, *m_publish);
    // Stops both a publish without quotes and an unreadable one, whose message was cleared, so the
    // receiver never gets an empty list from here. The return code is already stored by then.
    if (m_publish->quote_arr_size() == 0)
        return;
    deliver(m_recvCallBack.recvOptionalDyna, pack.seq, strStocksFromReply(*m_publish));
}

void ResponseReciever::onYearFirstKLine(const Pack_ &pack)
{
    QuoteProto::YearFirstKLineResponse message;
    parseReply(pack, message);
    QVector<VornData::YearPreClosePrice> prices;
    prices.reserve(message.klines_size());
    for (const QuoteProto::PeriodKLine &kline : message.klines()) {
        VornData::YearPreClosePrice price;
        price.code = kline.stock_code();
        // Prices arrive in thousandths of a yuan, so 12340 becomes 12.34. Without a previous close
        // the record keeps its default price but is still appended, giving one row for each line
        // in the reply.
        if (kline.kline_info().has_pre_close_price())
            price.preClosePrice = double(kline.kline_info().pre_close_price()) / kMilliYuanPerYuan;
        prices.append(price);
    }
    deliver(m_recvCallBack.recvYearPreClosePrice, pack.seq, prices);
}

void ResponseReciever::onQueryCode(const Pack_ &pack)
{
    QuoteProto::QueryCodeResponse message;
    parseReply(pack, message);
    QVector<VornData::CodeInfo> codes;
    codes.reserve(message.codes_table_size());
    // The braces fill CodeInfo by position, so type, code and name must follow the order of its
    // fields.
    for (const QuoteProto::CodeTable &entry : message.codes_table())
        codes.append(VornData::CodeInfo{entry.type(), entry.code(), entry.name()});
    deliver(m_recvCallBack.recvCodeInfo, pack.seq, codes);
}

void ResponseReciever::onWarnResult(const Pack_ &pack)
{
    QuoteProto::WarnResponse message;
    parseReply(pack, message);
    // Reads the code that parseReply() has just set, so an unreadable reply arrives as
    // kErrorBadReply and not as success.
    deliver(m_recvCallBack.recvWarnResult, pack.seq, m_errCode);
}

// A new trading day makes the cached reference data stale; a broadcast that
// does not parse says nothing about the day, so the cache stays.
void ResponseReciever::onBroadCastTradeDay(const Pack_ &pack)
{
    QuoteProto::BroadCastTradeDayMsg message;
    if (!parsePush(pack, message))
        return;
    // Cleared before the slot runs, so a receiver that asks for reference data while handling the
    // new day does not meet the old entries.
    if (m_clearReferenceCache)
        m_clearReferenceCache();
    VornData::TradeDayMsg day;
    day.tradeDay = message.trade_day();
    day.tradeType = message.trade_type();
    deliver(m_recvCallBack.recvTradeDay, day);
}

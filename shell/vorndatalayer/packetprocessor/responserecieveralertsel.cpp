// Replies of price alerts, indicator series and stock selection: each is
// parsed, its return code kept, converted and handed to one receive slot.
#include "responsereciever.h"

#include "converter/alertconverter.h"
#include "converter/selectionconverter.h"
#include "log/vornlog.h"
#include "packetprocessor/replyparsing.h"
#include "requestsender/commandtable.h"

#include "cpgj.pb.h"
#include "sighting.pb.h"
#include "warn.pb.h"
#include "xuanguadd.pb.h"
#include "zhibiao.pb.h"

using namespace QuoteCommand;

using namespace ReplyParsing;

// The parse runs first because it sets m_errCode, which the slot receives as its last argument. A
// body that does not parse leaves the message empty, so delivery still takes place, with a record
// converted from an empty message and kErrorBadReply as the code.
void ResponseReciever::handleWarnQueryResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::WarnQueryResponse message;
    parseReplyBody(*this, kWarnQuery, id, body, message);
    deliverToSlot(m_recvCallBack.recvWarnInfos, id, warnInfoFromReply(message), m_errCode);
}

// m_errCode is read only after the parse has stored this reply's code; read earlier, it would
// still hold the result of a previous reply.
void ResponseReciever::handleWarnDoneQueryResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::WarnDoneQueryResponse message;
    parseReplyBody(*this, kWarnDoneQuery, id, body, message);
    deliverToSlot(m_recvCallBack.recvWarnDoneInfos, id, warnDoneInfosFromReply(message), m_errCode);
}

void ResponseReciever::handleWarnDoneQueryFlagResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::WarnDoneQueryFlagResponse message;
    parseReplyBody(*this, kWarnDoneQueryFlag, id, body, message);
    // The bare number is passed on without a converter. A missing flag reads as the field's
    // default, so m_errCode is what tells a failed reply from a real flag value.
    deliverToSlot(m_recvCallBack.recvWarnFlag, id, int(message.flag()), m_errCode);
}

// The slot gets no return code as an argument. A receiver that must tell a failed reply from an
// empty one has to read m_errCode during the call, before a later reply overwrites it.
void ResponseReciever::handleGetZhibiaoResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::GetZhibiaoResponse message;
    parseReplyBody(*this, kZhibiaoFirst, id, body, message);
    deliverToSlot(m_recvCallBack.recvZhibiaoInfo, id, zhibiaoInfoFromReply(message));
}

// Only the id and the converted records are passed; the return code stays in m_errCode, as for the
// indicator reply.
void ResponseReciever::handleBuySellResponseAdd(quint32 id, const QByteArray &body)
{
    QuoteProto::BuySellResponseAdd message;
    parseReplyBody(*this, kBuySellAdd, id, body, message);
    deliverToSlot(m_recvCallBack.recvBuySellInfo, id, buySellInfosFromReply(message));
}

void ResponseReciever::handleCostPriceResponseAdd(quint32 id, const QByteArray &body)
{
    QuoteProto::CostPriceResponseAdd message;
    parseReplyBody(*this, kCostPriceAdd, id, body, message);
    deliverToSlot(m_recvCallBack.recvCostPriceInfo, id, allCostInfosFromReply(message));
}

void ResponseReciever::handleStockPoolsResponseAdd(quint32 id, const QByteArray &body)
{
    QuoteProto::StockPoolsResponseAdd message;
    parseReplyBody(*this, kStockPoolsAdd, id, body, message);
    // Left writable because its code and text are filled in from the members below, before
    // delivery.
    VornData::StockPoolsResponse info = stockPoolsFromReply(message);
    // An unreadable body has no ret of its own; the record says what the
    // callback is told.
    info.retCode = m_errCode;
    // Text and code come from the same parse, so the pair in the record matches m_errCode and
    // m_errString while the slot runs.
    info.retMsg = m_errString;
    deliverToSlot(m_recvCallBack.recvStockPoolInfos, id, info, m_errCode);
}

// Passing m_errCode beside the list lets the slot tell two empty lists apart: with -1003 the body
// did not parse, with a server code, which is never negative, the reply itself had no items.
void ResponseReciever::handleHotStockSelectToTalItemResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::HotStockSelectToTalItemResponse message;
    parseReplyBody(*this, kHotStockSelectToTalItem, id, body, message);
    deliverToSlot(m_recvCallBack.recvHotStockSelectToTalItemInfos, id, totalInfoItemsFromReply(message), m_errCode);
}

void ResponseReciever::handleHotStockSelectItemResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::HotStockSelectItemResponse message;
    parseReplyBody(*this, kHotStockSelectItem, id, body, message);
    // A reply without stock_num is passed on with 0. The number is not taken from the item list: 5
    // items and no stock_num reach the slot as 5 items and a count of 0.
    const int stockNum = message.has_stock_num() ? int(message.stock_num()) : 0;
    deliverToSlot(m_recvCallBack.recvHotStockSelectItemInfos, id, blockInfoItemsFromReply(message), stockNum, m_errCode);
}

void ResponseReciever::handleHotStockSelectStockResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::HotStockSelectStockResponse message;
    parseReplyBody(*this, kHotStockSelectStock, id, body, message);
    deliverToSlot(m_recvCallBack.recvHotStockSelectDetailInfos, id, stockInfoItemsFromReply(message), m_errCode);
}

// The pools, their trading days and their stocks all arrive as JingXuanPoolsResponse. The
// converter decides what is taken from it, so a change to that message concerns all three
// handlers.
void ResponseReciever::handleJingXuanPoolsResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::JingXuanPoolsResponse message;
    parseReplyBody(*this, kJingXuanPools, id, body, message);
    deliverToSlot(m_recvCallBack.recvSelectedStkPoolsInfo, id, selectedPoolsFromReply(message));
}

// Converter and slot must stay paired by hand here: the shared message type means the compiler
// would accept another pool handler's converter on this message.
void ResponseReciever::handleJingXuanPoolTradingDaysResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::JingXuanPoolsResponse message;
    parseReplyBody(*this, kJingXuanPoolTradingDays, id, body, message);
    deliverToSlot(m_recvCallBack.recvSelectedStkPoolTradingdaysInfo, id, poolTradingDaysFromReply(message));
}

void ResponseReciever::handleJingXuanPoolStocksResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::JingXuanPoolsResponse message;
    parseReplyBody(*this, kJingXuanPoolStocks, id, body, message);
    deliverToSlot(m_recvCallBack.recvSelectedStkPoolStocksInfo, id, poolStocksFromReply(message));
}

void ResponseReciever::handleCostPriceVipResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::CostPriceVipResponse message;
    parseReplyBody(*this, kCostPriceVip, id, body, message);
    deliverToSlot(m_recvCallBack.recvVipCostPriceInfo, id, vipCostPricesFromReply(message));
}

void ResponseReciever::handleGetCpgjResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::GetCpgjResponse message;
    parseReplyBody(*this, kGetCpgj, id, body, message);
    deliverToSlot(m_recvCallBack.recvCpgjInfo, id, cpgjInfosFromReply(message));
}

// The id is passed on unchanged, since it is what ties the records to the request; the return code
// is left in m_errCode.
void ResponseReciever::handleGetSightingResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::GetSightingResponse message;
    parseReplyBody(*this, kGetSighting, id, body, message);
    deliverToSlot(m_recvCallBack.recvSightingInfo, id, sightingInfosFromReply(message));
}

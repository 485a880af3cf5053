// Replies of price alerts, indicator series and stock selection: each is
// parsed, its return code kept, converted and handed to one receive slot.
#include "responsereciever.h"

#include "converter/alertconverter.h"
#include "converter/selectionconverter.h"
#include "log/vornlog.h"
#include "requestsender/commandtable.h"

#include "cpgj.pb.h"
#include "sighting.pb.h"
#include "warn.pb.h"
#include "xuanguadd.pb.h"
#include "zhibiao.pb.h"

using namespace QuoteCommand;

namespace {

const QString kLogCategory = QStringLiteral("DataLayerLOG");
const QString kError = QStringLiteral("ERROR");

// Parses a reply body and keeps its return code and text in the dispatcher;
// a body that does not parse leaves an empty message and kErrorBadReply.
template <typename Message>
void readReply(ResponseReciever &reciever, quint16 cmd, quint32 id, const QByteArray &body, Message &message)
{
    if (!message.ParsePartialFromArray(body.constData(), body.size())) {
        message.Clear();
        reciever.m_errCode = ResponseReciever::kErrorBadReply;
        reciever.m_errString = "unreadable reply to command " + std::to_string(cmd);
        VornLog::Instance().LogInfo(kLogCategory, kError, "%s, id = %u.", reciever.m_errString.c_str(), id);
        return;
    }
    reciever.m_errCode = message.ret().err_code();
    reciever.m_errString = message.ret().err_msg();
}

template <typename Slot, typename... Args>
void deliver(const Slot &slot, Args &&...args)
{
    if (slot)
        slot(std::forward<Args>(args)...);
}

} // namespace

void ResponseReciever::handleWarnQueryResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::WarnQueryResponse message;
    readReply(*this, kWarnQuery, id, body, message);
    deliver(m_recvCallBack.recvWarnInfos, id, warnInfoFromReply(message), m_errCode);
}

void ResponseReciever::handleWarnDoneQueryResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::WarnDoneQueryResponse message;
    readReply(*this, kWarnDoneQuery, id, body, message);
    deliver(m_recvCallBack.recvWarnDoneInfos, id, warnDoneInfosFromReply(message), m_errCode);
}

void ResponseReciever::handleWarnDoneQueryFlagResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::WarnDoneQueryFlagResponse message;
    readReply(*this, kWarnDoneQueryFlag, id, body, message);
    deliver(m_recvCallBack.recvWarnFlag, id, int(message.flag()), m_errCode);
}

void ResponseReciever::handleGetZhibiaoResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::GetZhibiaoResponse message;
    readReply(*this, kZhibiaoFirst, id, body, message);
    deliver(m_recvCallBack.recvZhibiaoInfo, id, zhibiaoInfoFromReply(message));
}

void ResponseReciever::handleBuySellResponseAdd(quint32 id, const QByteArray &body)
{
    QuoteProto::BuySellResponseAdd message;
    readReply(*this, kBuySellAdd, id, body, message);
    deliver(m_recvCallBack.recvBuySellInfo, id, buySellInfosFromReply(message));
}

void ResponseReciever::handleCostPriceResponseAdd(quint32 id, const QByteArray &body)
{
    QuoteProto::CostPriceResponseAdd message;
    readReply(*this, kCostPriceAdd, id, body, message);
    deliver(m_recvCallBack.recvCostPriceInfo, id, allCostInfosFromReply(message));
}

void ResponseReciever::handleStockPoolsResponseAdd(quint32 id, const QByteArray &body)
{
    QuoteProto::StockPoolsResponseAdd message;
    readReply(*this, kStockPoolsAdd, id, body, message);
    VornData::StockPoolsResponse info = stockPoolsFromReply(message);
    // An unreadable body has no ret of its own; the record says what the
    // callback is told.
    info.retCode = m_errCode;
    info.retMsg = m_errString;
    deliver(m_recvCallBack.recvStockPoolInfos, id, info, m_errCode);
}

void ResponseReciever::handleHotStockSelectToTalItemResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::HotStockSelectToTalItemResponse message;
    readReply(*this, kHotStockSelectToTalItem, id, body, message);
    deliver(m_recvCallBack.recvHotStockSelectToTalItemInfos, id, totalInfoItemsFromReply(message), m_errCode);
}

void ResponseReciever::handleHotStockSelectItemResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::HotStockSelectItemResponse message;
    readReply(*this, kHotStockSelectItem, id, body, message);
    const int stockNum = message.has_stock_num() ? int(message.stock_num()) : 0;
    deliver(m_recvCallBack.recvHotStockSelectItemInfos, id, blockInfoItemsFromReply(message), stockNum, m_errCode);
}

void ResponseReciever::handleHotStockSelectStockResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::HotStockSelectStockResponse message;
    readReply(*this, kHotStockSelectStock, id, body, message);
    deliver(m_recvCallBack.recvHotStockSelectDetailInfos, id, stockInfoItemsFromReply(message), m_errCode);
}

void ResponseReciever::handleJingXuanPoolsResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::JingXuanPoolsResponse message;
    readReply(*this, kJingXuanPools, id, body, message);
    deliver(m_recvCallBack.recvSelectedStkPoolsInfo, id, selectedPoolsFromReply(message));
}

void ResponseReciever::handleJingXuanPoolTradingDaysResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::JingXuanPoolsResponse message;
    readReply(*this, kJingXuanPoolTradingDays, id, body, message);
    deliver(m_recvCallBack.recvSelectedStkPoolTradingdaysInfo, id, poolTradingDaysFromReply(message));
}

void ResponseReciever::handleJingXuanPoolStocksResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::JingXuanPoolsResponse message;
    readReply(*this, kJingXuanPoolStocks, id, body, message);
    deliver(m_recvCallBack.recvSelectedStkPoolStocksInfo, id, poolStocksFromReply(message));
}

void ResponseReciever::handleCostPriceVipResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::CostPriceVipResponse message;
    readReply(*this, kCostPriceVip, id, body, message);
    deliver(m_recvCallBack.recvVipCostPriceInfo, id, vipCostPricesFromReply(message));
}

void ResponseReciever::handleGetCpgjResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::GetCpgjResponse message;
    readReply(*this, kGetCpgj, id, body, message);
    deliver(m_recvCallBack.recvCpgjInfo, id, cpgjInfosFromReply(message));
}

void ResponseReciever::handleGetSightingResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::GetSightingResponse message;
    readReply(*this, kGetSighting, id, body, message);
    deliver(m_recvCallBack.recvSightingInfo, id, sightingInfosFromReply(message));
}

#pragma once

#include "clientsocket/pack.h"
#include "immsgmanager/imrspmsg.h"
#include "packetprocessor/recvcallbacktable.h"
#include "vorndatalayer_global.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class ExtRequestStore;

namespace QuoteProto {
class PublishResponse;
class StockOptionalResponse;
}


// The reply side of the quote connection: every frame the connection does not
// keep for itself arrives at dispatch(), which parses it by command, keeps the
// server's return code and text, converts it and calls one receive slot.
// Commands it does not know go to the chat reply dispatcher.
// GUI thread only; slots run synchronously inside dispatch().
class VORNDATALAYER_EXPORT ResponseReciever
{
public:
    // Return code of a reply whose body does not parse; the server's codes
    // are never negative.
    static constexpr int kErrorBadReply = -1003;

    ResponseReciever();
    ~ResponseReciever();
    ResponseReciever(const ResponseReciever &) = delete;
    ResponseReciever &operator=(const ResponseReciever &) = delete;

    void dispatch(const Pack_ &pack);

    // Replies that need more than one converter call.
    void handleBatchGetStockResponse(quint32 id, const QByteArray &body);
    void handleGetBiddingQuoteKlineResponse(quint32 id, const QByteArray &body);
    void handleGetFenJiaResponse(quint32 id, const QByteArray &body);
    // Alerts, indicators and stock selection.
    void handleWarnQueryResponse(quint32 id, const QByteArray &body);
    void handleWarnDoneQueryResponse(quint32 id, const QByteArray &body);
    void handleWarnDoneQueryFlagResponse(quint32 id, const QByteArray &body);
    void handleGetZhibiaoResponse(quint32 id, const QByteArray &body);
    void handleBuySellResponseAdd(quint32 id, const QByteArray &body);
    void handleCostPriceResponseAdd(quint32 id, const QByteArray &body);
    void handleStockPoolsResponseAdd(quint32 id, const QByteArray &body);
    void handleHotStockSelectToTalItemResponse(quint32 id, const QByteArray &body);
    void handleHotStockSelectItemResponse(quint32 id, const QByteArray &body);
    void handleHotStockSelectStockResponse(quint32 id, const QByteArray &body);
    void handleJingXuanPoolsResponse(quint32 id, const QByteArray &body);
    void handleJingXuanPoolTradingDaysResponse(quint32 id, const QByteArray &body);
    void handleJingXuanPoolStocksResponse(quint32 id, const QByteArray &body);
    void handleCostPriceVipResponse(quint32 id, const QByteArray &body);
    void handleGetCpgjResponse(quint32 id, const QByteArray &body);
    void handleGetSightingResponse(quint32 id, const QByteArray &body);
    // Money flow, bidding and abnormal movements.
    void handleMoneyFieldLineResponse(quint32 id, const QByteArray &body);
    void handleMidAbnormalResponse(quint32 id, const QByteArray &body);
    void handleBlockMoneyAbnormalPCResponse(quint32 id, const QByteArray &body);
    // Chip distribution and fund lines.
    void handleGetCbfbResponse(quint32 id, const QByteArray &body);
    void handleGetMoneyLineResponse(quint32 id, const QByteArray &body);
    void handleGetCbfbResponseNew(quint32 id, const QByteArray &body);

    void setRecvCallBack(RecvCallBackTable table);
    void setExtRequestStore(ExtRequestStore *store);
    ExtRequestStore *extRequestStore() const { return m_extRequestStore; }
    void setImResponseReceiver(IMRspMsg *receiver);
    IMRspMsg *imResponseReceiver() const { return m_imResponseReceiver; }
    // Empties the reference-data cache; runs once a trade-day broadcast has
    // parsed, before it is delivered.
    void setReferenceCacheClearer(std::function<void()> clearer);

    // `ret` of the last reply that carried one (pushes leave them alone).
    // Valid while a receive slot runs.
    int m_errCode = 0;
    std::string m_errString;

private:
    enum class Route { Ignored, Reply, Push };
    using Handler = void (ResponseReciever::*)(const Pack_ &);
    struct Row
    {
        Route route = Route::Ignored;
        Handler handler = nullptr;
    };
    static const Row *findRow(quint16 cmd);

    // Parses a reply body and stores its return code and text; a body that
    // does not parse leaves an empty message and kErrorBadReply.
    template <typename Message>
    void parseReply(const Pack_ &pack, Message &message);
    template <typename Message>
    void parseReply(quint16 cmd, quint32 id, const QByteArray &body, Message &message);
    // False (and a log line) when a push body does not parse.
    template <typename Message>
    bool parsePush(const Pack_ &pack, Message &message);

    void onGetTime(const Pack_ &pack);
    void onUserLoginKick(const Pack_ &pack);
    void onPushNotify(const Pack_ &pack);
    void onCmsInfo(const Pack_ &pack);
    void onBatchGetStock(const Pack_ &pack);
    void onStockOptional(const Pack_ &pack);
    void onGetKLine(const Pack_ &pack);
    void onGetZhubi(const Pack_ &pack);
    void onGetTimeKLine(const Pack_ &pack);
    void onGetBiddingQuoteKline(const Pack_ &pack);
    void onGetFenJia(const Pack_ &pack);
    void onPublish(const Pack_ &pack);
    void onYearFirstKLine(const Pack_ &pack);
    void onQueryCode(const Pack_ &pack);
    void onWarnResult(const Pack_ &pack);
    void onBroadCastTradeDay(const Pack_ &pack);
    // Alerts, indicators and stock selection: rows call the handle* above.
    template <void (ResponseReciever::*Handle)(quint32, const QByteArray &)>
    void onAlertSelectionReply(const Pack_ &pack)
    {
        (this->*Handle)(pack.seq, pack.body);
    }
    // Market monitors.
    void onGetStockRiseFallInfo(const Pack_ &pack);
    void onBatchShortMotion(const Pack_ &pack);
    void onRFMonitorNumInfo(const Pack_ &pack);
    void onBatchRFMonitor(const Pack_ &pack);
    void onGetMarketSampleInfo(const Pack_ &pack);
    void onGetMarketDetailInfo(const Pack_ &pack);
    // Money flow, bidding and abnormal movements.
    void onMoneyOptional(const Pack_ &pack);
    void onBatchGetMoney(const Pack_ &pack);
    void onBiddingOptional(const Pack_ &pack);
    void onBatchGetBidding(const Pack_ &pack);
    void onBiddingBlockOptional(const Pack_ &pack);
    void onBatchGetBiddingBlock(const Pack_ &pack);
    void onBatchGetMoneyAbnormal(const Pack_ &pack);
    void onOptionalFundAbnormal(const Pack_ &pack);
    void onBlockMoneyAbnoraml(const Pack_ &pack);
    void onMoneyFieldLine(const Pack_ &pack);
    void onMidAbnormal(const Pack_ &pack);
    void onBlockMoneyAbnormalPC(const Pack_ &pack);
    void onGetVornMarketMoney(const Pack_ &pack);
    // Chip distribution, expert plates, plate rotation and period plates.
    void onGetCbfb(const Pack_ &pack);
    void onGetMoneyLine(const Pack_ &pack);
    void onGetCbfbNew(const Pack_ &pack);
    void onGetExpertBlock(const Pack_ &pack);
    void onExpertBlockRank(const Pack_ &pack);
    void onExpertBlockCycle(const Pack_ &pack);
    void onExpertBlockUpDown(const Pack_ &pack);
    void onExpertBlockInfo(const Pack_ &pack);
    void onExpertBlockSpecialStock(const Pack_ &pack);
    void onExpertBlockMotion(const Pack_ &pack);
    void onPressureLine(const Pack_ &pack);
    void onGetFSLD(const Pack_ &pack);
    void onGetFSLDCC(const Pack_ &pack);
    void onVornTimerPeriodBlock(const Pack_ &pack);

    RecvCallBackTable m_recvCallBack;
    ExtRequestStore *m_extRequestStore = nullptr;
    QPointer<IMRspMsg> m_imResponseReceiver;
    std::function<void()> m_clearReferenceCache;
    // Quote lists and publishes come often, with thousands of rows: their
    // messages are kept across replies, so that each parse fills the row
    // objects the last one left instead of allocating them anew.
    std::unique_ptr<QuoteProto::StockOptionalResponse> m_quoteList;
    std::unique_ptr<QuoteProto::PublishResponse> m_publish;
};

#pragma once

#include "clientsocket/pack.h"
#include "datacontroller/vorndata.h"
#include "requestsender/quotesubscriptioncounts.h"
#include "vorndatalayer_global.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <list>
#include <string>

class PackCtrl;

namespace google {
namespace protobuf {
class MessageLite;
}
} // namespace google

// Turns each quote request into one frame: the request id travels as the
// sequence number, the body is the serialised request message. A request
// made while not send-ready is dropped: nothing is built, sent, queued or
// reported. Frames are written at once, in call order; nothing is repeated.
// GUI thread only.
class VORNDATALAYER_EXPORT RequestSender
{
public:
    explicit RequestSender(PackCtrl *ctrl);
    ~RequestSender();
    RequestSender(const RequestSender &) = delete;
    RequestSender &operator=(const RequestSender &) = delete;

    void setSendReady(bool ready);
    bool sendReady() const { return m_sendReady; }
    void setUserId(quint64 uid);
    quint64 userId() const { return m_pack.uid; }
    // Active quote subscriptions of a code; 0 when it has none.
    int subscriptionCount(const QString &code) const { return m_subCounts.count(code.toStdString()); }

    // Quotes, K-lines, ticks, code search, server time, subscriptions.
    void sendGetTimeRequest(quint32 id);
    void sendBatchGetStockRequest(quint32 id, const VornData::ReqBatchDynaInfo &req);
    void sendStockOptionalRequest(quint32 id, const VornData::ReqOptionalDynaInfo &req);
    void sendGetKLineRequest(quint32 id, const VornData::ReqKlineInfo &req);
    void sendGetZhubiRequest(quint32 id, const VornData::ReqTickInfo &req);
    void sendGetTimeKLineRequest(quint32 id, const VornData::ReqTimeKlineInfo &req);
    void sendGetStockRiseFallInfoRequest(quint32 id, const std::string &code);
    void sendGetFenJiaRequest(quint32 id, const VornData::ReqPriceTickInfo &req);
    void sendYearFirstKLineRequest(quint32 id, const std::list<std::string> &codes);
    void sendQueryCodeRequest(quint32 id, const VornData::ReqQueryCode &req);
    // Sent whether or not the sender is ready.
    void sendKlinePublishRequest(quint32 id, const std::string &code, int klineType, int action);
    // action 1 subscribes every code; any other action cancels, sending only
    // the codes whose last subscription this was.
    void sendStockPublishRequest(quint32 id, const std::list<std::string> &codes, int action);

    // Money, bidding, abnormal movements, monitors.
    void sendMoneyOptionalRequest(quint32 id, const VornData::ReqOptionalFundInfo &req);
    void sendBatchGetMoneyRequest(quint32 id, const VornData::ReqBatchFundInfo &req);
    void sendBiddingOptionalRequest(quint32 id, const std::list<std::string> &codes);
    void sendBatchGetBiddingRequest(quint32 id, const VornData::ReqBatchBidding &req);
    void sendBatchGetBiddingBlockRequest(quint32 id, const VornData::ReqBatchBiddingBlock &req);
    void sendGetBiddingQuoteKlineRequest(quint32 id, const std::string &code);
    void sendBatchGetMoneyAbnormalRequest(quint32 id, const VornData::ReqBatchFundAbnormal &req);
    void sendBlockMoneyAbnoramlRequest(quint32 id, const VornData::ReqBlockAbnormalInfo &req);
    void sendOptionalFundAbnormalRequest(quint32 id, const VornData::ReqOptionalFundAbnormal &req);
    void sendBatchShortMotionRequest(quint32 id, const VornData::ReqShortMotionInfo &req);
    void sendRFMonitorNumInfoOptionalRequest(quint32 id);
    void sendBatchRFMonitorRequest(quint32 id, const VornData::ReqBatchRfmInfo &req);
    void sendMoneyFieldLineRequest(quint32 id, const std::string &code);
    void sendMidAbnormalRequest(quint32 id, const VornData::ReqMidAbnormalInfo &req);
    void sendBlockMoneyAbnormalPCRequest(quint32 id, const VornData::ReqAbnormalBlockInfo &req);

    // Alerts and indicators; the indicator's command is the record's.
    void sendWarnRequest(quint32 id, const VornData::WarnReqInfo &req);
    void sendWarnQueryRequest(quint32 id, const quint64 &uid);
    void sendWarnDeleteByStockRequest(quint32 id, const std::string &code);
    void sendMessageWarnRequest(quint32 id, const VornData::MessageWarnReqInfo &req);
    void sendWarnDoneQueryRequest(quint32 id, const VornData::ReqWarnDoneInfo &req);
    void sendWarnDoneQueryFlagRequest(quint32 id, const quint64 &uid);
    void sendGetZhibiaoRequest(quint32 id, const VornData::ReqZhibiaoInfo &req);

    // Stock selection, cost prices, chip distribution.
    void sendBuySellRequestAdd(quint32 id, const QString &code);
    void sendCostPriceRequestAdd(quint32 id, const VornData::ReqCostPrice &req);
    void sendStockPoolsRequestAdd(quint32 id, const VornData::StockPoolsRequest &req);
    void sendHotStockSelectToTalItemRequest(quint32 id);
    void sendHotStockSelectItemRequest(quint32 id, const QString &selectType);
    void sendHotStockSelectStockRequest(const QString &selectType, quint32 id, const QVector<QString> &blockCodes);
    void sendHotStockSelectStockRequest(quint32 id, const QString &selectType, const QVector<QString> &blockCodes);
    void sendJingXuanPoolsRequest(quint32 id);
    void sendJingXuanPoolTradingDaysRequest(quint32 id, int poolType);
    void sendJingXuanPoolStocksRequest(quint32 id, int poolType, quint64 tradingDay);
    void sendCostPriceVipRequest(quint32 id, const VornData::ReqVipCostPrice &req);
    void sendGetCpgjRequest(quint32 id, const QString &code);
    void sendGetSightingRequest(quint32 id, const QString &code);
    void sendGetCbfbRequest(quint32 id, const VornData::ReqCbfbRequest &req);
    void sendGetMoneyLineRequest(quint32 id, const VornData::ReqSlztFund &req);
    void sendGetCbfbRequestNew(quint32 id, const VornData::ReqCbfbRequestEx &req);

    // Market figures, expert blocks, minute linkage, period blocks, market
    // money. Records that carry nothing to send may be left out.
    void sendGetBaseConfigInfoRequest(quint32 id);
    void sendGetMarketDetailInfoRequest(quint32 id, const VornData::GetMarketDetailInfoRequest &req);
    void sendGetExpertBlockRequest(quint32 id, const VornData::GetExperBlockRequest &req = {});
    void sendExpertBlockRankRequest(quint32 id, const VornData::ExpertBlockRankRequest &req);
    void sendExpertBlockCycleRequest(quint32 id, const VornData::ExpertBlockCycleRequest &req);
    void sendExpertBlockUpDownRequest(quint32 id, const VornData::ExpertBlockUpDownRequest &req);
    void sendExpertBlockUpDownRequest(quint32 id, const QString &blockCode);
    void sendExpertBlockInfoRequest(quint32 id, const VornData::ExpertBlockInfoRequest &req);
    void sendExpertBlockSpecialStockRequest(quint32 id, const VornData::ExpertBlockSpecialStockRequset &req);
    void sendExpertBlockSpecialStockRequest(quint32 id, const QString &blockCode);
    void sendExpertBlockMotionRequest(quint32 id, const VornData::ExpertBlockMotionRequest &req);
    void sendPressureLineRequest(quint32 id, const VornData::PressureLineRequest &req);
    void sendPressureLineRequest(quint32 id, const QString &blockCode);
    void sendGetFSLDRequest(quint32 id, const VornData::GetFSLDRequest &req = {});
    void sendGetFSLDCCRequest(quint32 id, const VornData::GetFSLDCCRequest &req = {});
    void sendVornTimerPeriodBlockRequest(quint32 id, const VornData::PeriodBlockRequest &req = {});
    void sendGetVornMarketMoneyRequest(quint32 id, const VornData::VornFundRequest &req);
    void sendGetVornMarketMoneyRequest(quint32 id, const QString &stockCode);

private:
    // Steps 2 to 5 of every send: header, body, hand-over to the connection.
    void send(quint32 id, quint16 cmd, const google::protobuf::MessageLite &message);

    Pack_ m_pack;
    PackCtrl *m_ctrl = nullptr;
    bool m_sendReady = false;
    QuoteSubscriptionCounts m_subCounts;
};

/*
 * Declares the single GUI-thread object that turns method calls into numbered requests to the
 * quote server and hands the replies back through callbacks. Call init first, then logIn;
 * signalNetIoReady(true) marks the point from which requests can go out. A call takes an id tagged
 * with its service type and its request is kept under that id; the reply comes back through a
 * private recv handler, which uses the id to find the callback. Subscriptions stay held until
 * cancelled, and the polled ones are sent again from timerEvent at a rhythm counted in ticks.
 * Server messages that carry no request id go to listeners registered locally instead.
 */
#pragma once

#include "vorndatalayer_global.h"

#include "datacontroller/callbacks.h"
#include "datacontroller/requestidcounter.h"
#include "datacontroller/servicetype.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>
#include <list>
#include <memory>
#include <string>

// Declarations are enough here because nothing in this header needs the size or members of these
// classes. Code that uses the stores or the packet processor must include their own headers.
class CallRateCounter;
class DataKLine;
class ExtRequestStore;
class PacketProcessor;
class RequestStore;
class DataControllerBench;
class tst_DataController;

// The one interface through which the process asks the quote server for
// market data and subscribes to it. Every request returns its request id; the
// caller's callback runs later, from the reply handling, never inside the
// call. A one-shot request made while the link is not ready is answered once
// with kErrorNotConnected; a request that no reply could answer (a record type
// without a conversion, a command outside its family) is refused: it returns
// 0 and never calls back. Lives on the GUI thread: every method, callback and
// timer runs there.
class VORNDATALAYER_EXPORT DataController : public QObject
{
    Q_OBJECT

public:
    // Callers must not delete the result: the constructor and destructor are private, so only the
    // class itself and its friends can create or destroy it.
    static DataController *instance();

    // Creates and wires the quote connection; does not connect.
    void init(bool withIm);

    // The server's answer is announced by logInAnswered, and again after each reconnect, so code
    // that depends on an accepted session should listen to that signal and to signalNetIoReady.
    bool logIn(quint64 uid, QString token);
    void logOut();
    void setServer(const QString &host, const int &port);
    // The password the quote server's setting asks each log-in to carry.
    void setLoginPassword(const QString &password);
    void enableTimerReconnet(bool enable);

    // Reads a stored flag and does not probe the link. While it is false, a one-shot request still
    // gets an id, but its only answer is kErrorNotConnected.
    bool isNetIoReady() const { return m_netIoReady; }
    // This and errString return references, so copy the value if it must stay as it is now; a kept
    // reference would follow a later change of the error.
    const int32_t &errCode() const;
    const std::string &errString() const;

    // Until this is called the period is one second, the initial value of m_pollPeriod. The plate
    // and price-alert polls described below count ticks in threes and fives.
    void setSubPeriod(VornData::SubPeriod period);
    VornData::SubPeriod subPeriod() const { return m_pollPeriod; }

    // Needs no request data. The answer passes through recvTime as an unsigned 32-bit value.
    uint32_t requestTime(VornData::TimeCallBack callBack);

    // Quotes, K-lines and ticks. request* asks once; subBatchDyna, subTick and
    // subPriceTickInfo are polled; subOptionalDyna, subKline and subTimeKline
    // are subscribed on the server and fed by its pushes.
    uint32_t requestBatchDyna(const VornData::ReqBatchDynaInfo &req, VornData::DynaCallBack callBack);
    // Takes the same request and callback types as requestBatchDyna, so one callback can serve
    // both. The difference is lifetime: this one is sent again and calls back repeatedly until its
    // id is cancelled.
    uint32_t subBatchDyna(const VornData::ReqBatchDynaInfo &req, VornData::DynaCallBack callBack);
    uint32_t requestOptionalDyna(const VornData::ReqOptionalDynaInfo &req, VornData::DynaCallBack callBack);
    // Unlike subBatchDyna this is not polled: the server pushes changes, so the subscription
    // exists on the server side as well as here. Replies to it and to requestOptionalDyna both
    // enter through recvOptionalDyna.
    uint32_t subOptionalDyna(const VornData::ReqOptionalDynaInfo &req, VornData::DynaCallBack callBack);
    uint32_t requestKline(const VornData::ReqKlineInfo &req, VornData::KlineCallBack callBack);
    uint32_t subKline(const VornData::ReqKlineInfo &req, VornData::KlineCallBack callBack);
    uint32_t requestTimeKline(const VornData::ReqTimeKlineInfo &req, VornData::KlineCallBack callBack);
    // Shares KlineCallBack with subKline and subBidKline, but its replies have a handler of their
    // own, recvTimeKline. Keep the service type right when adding a K-line call, since the
    // callback type alone does not tell them apart.
    uint32_t subTimeKline(const VornData::ReqTimeKlineInfo &req, VornData::KlineCallBack callBack);
    uint32_t requestTick(const VornData::ReqTickInfo &req, VornData::TickCallBack callBack);
    uint32_t subTick(const VornData::ReqTickInfo &req, VornData::TickCallBack callBack);
    uint32_t subPriceTickInfo(const VornData::ReqPriceTickInfo &req, VornData::PriceTickCallBack callBack);
    uint32_t requestCodeInfo(const VornData::ReqQueryCode &req, VornData::CodeInfoCallBack callBack);
    uint32_t requestYearPreClosePrice(const std::list<std::string> &codes, VornData::YearPreCloseCallBack callBack);

    // Price alerts and stock selection. All ask once, except subWarnDoneFlag,
    // which is polled every fifth tick until cancelled.
    uint32_t requestWarn(const VornData::WarnReqInfo &req, VornData::WarnResultCallBack callBack);
    // Setting a message alert, setting an ordinary alert and deleting one share WarnResultCallBack
    // and report a plain result number through recvWarnResult. Use the returned id to tell which
    // of them was answered.
    uint32_t requestMessageWarn(const VornData::MessageWarnReqInfo &req, VornData::WarnResultCallBack callBack);
    uint32_t requestDeleteWarn(const std::string &code, VornData::WarnResultCallBack callBack);
    uint32_t requestWarnInfos(const uint64_t &uid, VornData::WarnInfosCallBack callBack);
    uint32_t requestWarnDoneInfos(const VornData::ReqWarnDoneInfo &req, VornData::WarnDoneInfosCallBack callBack);
    uint32_t requestWarnDoneFlag(const uint64_t &uid, VornData::WarnFlagCallBack callBack);
    // Keep the returned id: the poll goes on until cancelSub is given it. requestWarnDoneFlag asks
    // the same question once and needs no cancelling after its answer.
    uint32_t subWarnDoneFlag(const uint64_t &uid, VornData::WarnFlagCallBack callBack);
    uint32_t requestHotStockSelectToTalItemRequest(VornData::HotSelectTotalsCallBack callBack);
    uint32_t requestHotStockSelectItems(const QString &selectType, VornData::HotSelectItemsCallBack callBack);
    uint32_t requestHotStockSelectStockDetail(const QString &selectType, const QVector<QString> &blockCodes,
                                              VornData::HotSelectStocksCallBack callBack);
    uint32_t requestSelectStkPools(VornData::SelectedPoolsCallBack callBack);
    uint32_t requestSelectStkPoolTradingdays(int poolType, VornData::PoolTradingDaysCallBack callBack);
    // recvSelectedStkPoolTradingdaysInfo handles trading days as 32-bit values while this takes 64
    // bits. Passing such a day on only widens it, so nothing is lost.
    uint32_t requestSelectStkPoolStocks(int poolType, uint64_t tradingDay, VornData::PoolStocksCallBack callBack);
    uint32_t requestStockPoolsInfos(const VornData::StockPoolsRequest &req, VornData::StockPoolsCallBack callBack);
    uint32_t reqBuySellInfo(const QString &code, VornData::BuySellCallBack callBack);
    uint32_t reqCpgj(const QString &code, VornData::CpgjCallBack callBack);
    uint32_t reqSighting(const QString &code, VornData::SightingCallBack callBack);

    // Money flow, bidding and abnormal movements. request* and req* ask once;
    // sub* are polled until cancelSub.
    uint32_t requestBatchMoney(const VornData::ReqBatchFundInfo &req, VornData::DynaCallBack callBack);
    // Money-flow rows are delivered through DynaCallBack, the same callback type as quotes, so a
    // receiver serving both must tell them apart by request id.
    uint32_t subBatchMoney(const VornData::ReqBatchFundInfo &req, VornData::DynaCallBack callBack);
    uint32_t requestOptionalMoney(const VornData::ReqOptionalFundInfo &req, VornData::DynaCallBack callBack);
    uint32_t subOptionalMoney(const VornData::ReqOptionalFundInfo &req, VornData::DynaCallBack callBack);
    uint32_t reqVornFund(const VornData::VornFundRequest &req, VornData::VornFundCallBack callBack);
    uint32_t reqSlztFund(const VornData::ReqSlztFund &req, VornData::SlztFundCallBack callBack);
    uint32_t reqPeriodBlock(const VornData::PeriodBlockRequest &req, VornData::PeriodBlockCallBack callBack);
    uint32_t requestBatchBidding(const VornData::ReqBatchBidding &req, VornData::BiddingCallBack callBack);
    uint32_t subBatchBidding(const VornData::ReqBatchBidding &req, VornData::BiddingCallBack callBack);
    uint32_t requestOptionalBidding(const std::list<std::string> &req, VornData::BiddingCallBack callBack);
    uint32_t subOptionalBidding(const std::list<std::string> &req, VornData::BiddingCallBack callBack);
    uint32_t subBatchBiddingBlock(const VornData::ReqBatchBiddingBlock &req, VornData::BiddingBlockCallBack callBack);
    // Takes a bare code and no period or range. The result has the K-line shape but comes in
    // through recvBidKline.
    uint32_t subBidKline(const std::string &req, VornData::KlineCallBack callBack);
    uint32_t requestBatchFundAbnormal(const VornData::ReqBatchFundAbnormal &req, VornData::FundAbnormalCallBack callBack);
    uint32_t subBatchFundAbnormal(const VornData::ReqBatchFundAbnormal &req, VornData::FundAbnormalCallBack callBack);
    uint32_t requestOptionalFundAbnormal(const VornData::ReqOptionalFundAbnormal &req, VornData::FundAbnormalCallBack callBack);
    uint32_t subOptionalFundAbnormal(const VornData::ReqOptionalFundAbnormal &req, VornData::FundAbnormalCallBack callBack);
    uint32_t requestBlockAbnormalInfo(const VornData::ReqBlockAbnormalInfo &req, VornData::BlockAbnormalCallBack callBack);
    uint32_t subBlockAbnormalInfo(const VornData::ReqBlockAbnormalInfo &req, VornData::BlockAbnormalCallBack callBack);
    uint32_t requestMidAbnormalInfo(const VornData::ReqMidAbnormalInfo &req, VornData::MidAbnormalCallBack callBack);
    uint32_t subMidAbnormalInfo(const VornData::ReqMidAbnormalInfo &req, VornData::MidAbnormalCallBack callBack);
    uint32_t requestAbnormalBlock(const VornData::ReqAbnormalBlockInfo &req, VornData::AbnormalBlockCallBack callBack);

    // Chip distribution, cost prices and expert plates. The sub* plate methods
    // are polled every third tick until cancelSub; the others ask once.
    uint32_t reqChipDistribution(const VornData::ReqCbfbRequest &req, VornData::ChipDistributionCallBack callBack);
    uint32_t reqChipDistributionEx(const VornData::ReqCbfbRequestEx &req, VornData::ChipDistributionExCallBack callBack);
    uint32_t reqCostPrice(const VornData::ReqCostPrice &req, VornData::CostPriceCallBack callBack);
    uint32_t reqVipCosePrice(const VornData::ReqVipCostPrice &req, VornData::VipCostPriceCallBack callBack);
    uint32_t subExpertBlock(const VornData::GetExperBlockRequest &req, VornData::ExpertBlockCallBack callBack);
    uint32_t subExpertBlockRank(const VornData::ExpertBlockRankRequest &req, VornData::ExpertBlockRankCallBack callBack);
    uint32_t reqExpertBlockCycle(const VornData::ExpertBlockCycleRequest &req,
                                 VornData::ExpertBlockCycleCallBack callBack);
    uint32_t subExpertBlockUpDown(const VornData::ExpertBlockUpDownRequest &req,
                                  VornData::ExpertBlockUpDownCallBack callBack);
    uint32_t subExpertBlockInfo(const VornData::ExpertBlockInfoRequest &req, VornData::ExpertBlockInfoCallBack callBack);
    uint32_t subExpertBlockSpecialStock(const VornData::ExpertBlockSpecialStockRequset &req,
                                        VornData::ExpertBlockSpecialStockCallBack callBack);
    uint32_t reqExpertBlockMotion(const VornData::ExpertBlockMotionRequest &req,
                                  VornData::ExpertBlockMotionCallBack callBack);

    // Ends a request or subscription; false when the id is not held.
    bool cancelSub(uint32_t id);
    // Takes the signed key returned by subTradeDayMsg. That is a separate handle from the unsigned
    // request ids, so do not mix it with cancelSub.
    void cancelTradeDayMsg(int32_t key);

    // Market monitors. request* asks once; sub* are polled until cancelSub.
    // The push listeners send nothing: registering is local and survives
    // reconnects.
    uint32_t requestRFMonitorInfo(const VornData::ReqBatchRfmInfo &req, VornData::RiseFallMonitorCallBack callBack);
    uint32_t subRFMonitorInfo(const VornData::ReqBatchRfmInfo &req, VornData::RiseFallMonitorCallBack callBack);
    uint32_t subRfmNumInfo(VornData::RfmNumCallBack callBack);
    uint32_t subRiseFallInfo(const std::string &code, VornData::RiseFallCallBack callBack);
    uint32_t requestShortMotionInfo(const VornData::ReqShortMotionInfo &req, VornData::ShortMotionCallBack callBack);
    uint32_t subShortMotionInfo(const VornData::ReqShortMotionInfo &req, VornData::ShortMotionCallBack callBack);
    uint32_t subIncDecPositionInfo(const std::string &code, VornData::IncDecPosCallBack callBack);
    uint32_t subMinLinkageIndustry(const VornData::GetFSLDRequest &req, VornData::MinLinkageCallBack callBack);
    uint32_t subMinLinkageConcept(const VornData::GetFSLDCCRequest &req, VornData::MinLinkageCallBack callBack);
    uint32_t subMarketDetailInfo(const VornData::GetMarketDetailInfoRequest &req,
                                 VornData::MarketDetailCallBack callBack);
    uint32_t subMarketSapmleInfo(VornData::MarketSampleCallBack callBack);
    uint32_t requestZhibiaoInfo(const VornData::ReqZhibiaoInfo &req, VornData::ZhibiaoCallBack callBack);
    uint32_t requestPressureLine(const VornData::PressureLineRequest &req, VornData::PressureLineCallBack callBack);
    // Returns no id, so cancelSub has nothing to act on. Whatever the callback captures must
    // therefore stay valid while messages can still arrive; the same holds for subUserKickMsg.
    void subPushMessage(VornData::PushMessageCallBack callBack);
    void subUserKickMsg(VornData::UserKickCallBack callBack);
    uint32_t subCmsPushMessage(VornData::CmsInfoCallBack callBack);
    // The counterpart of subCmsPushMessage: pass it the id from there. This listener is local, so
    // ending it concerns no server subscription.
    void unsubCmsPushMessage(uint32_t id);
    int32_t subTradeDayMsg(VornData::TradeDayCallBack callBack);

signals:
    // On a new connection true comes after logInAnswered(0), so a slot on this signal may start
    // requesting at once. With false, one-shot requests begin to fail with kErrorNotConnected.
    void signalNetIoReady(bool ready);
    void pkctrlErrors(int code, const QString &text);
    // The server's answer to each log-in on a new connection (reconnects
    // too): 0 accepted, before signalNetIoReady(true); else its refusal of
    // the session, with its text. A link that answers nothing sends nothing.
    void logInAnswered(int code, const QString &text);
    void sigWarning(const QString &text);

protected:
    // Drives the polled subscriptions. Qt delivers it from the event loop, so a long-running
    // callback on the GUI thread also delays the next round of polling.
    void timerEvent(QTimerEvent *event) override;
    void netioReady(bool ready);

private:
    // Friendship lets the test and the benchmark construct a controller of their own and call the
    // recv handlers directly, without a live link. Renaming a private member can therefore break
    // them too.
    friend class tst_DataController;
    friend class DataControllerBench;

    DataController();
    // Must be defined where RequestStore and ExtRequestStore are complete, because destroying a
    // unique_ptr to an incomplete type does not compile. The members are gone before the QObject
    // base destructor deletes child objects, so a child must not call back into this object from
    // its own destructor.
    ~DataController() override;

    // The type given here is what serviceType later reports for the id, and replies are routed by
    // it. Passing the wrong type would send a reply down the wrong path even though the id
    // matches.
    uint32_t getReqId(VornData::ServiceType type);
    // Reads from the bounded type table, so a very old id that is no longer held may have no
    // entry. Callers must cope with an id that is not found.
    VornData::ServiceType serviceType(uint32_t id) const;
    // Must deliver the error after the requesting method has returned. Calling back at once would
    // break the class promise, and the caller would see an id it has not yet received.
    void failNotConnected(uint32_t id, VornData::ServiceType type);
    // Fills the reply decoder's callback table with the recv handlers below. A new handler has to
    // be hooked up here as well as declared, and this must happen before the first reply is
    // decoded.
    void setRecvCallBack();

    // Reports a method called far too often; never refuses the call.
    void checkCallRate(CallRateCounter &counter, const char *methodName);
    // A call that cannot be answered: logged, nothing stored or sent, no
    // callback; the id 0, which is never issued, tells the caller.
    uint32_t refuse(const char *methodName, const char *reason);
    // Keeps the type table bounded; see the .cpp.
    void trimTypeTable(uint32_t justIssued);
    bool isHeld(uint32_t id, VornData::ServiceType type) const;

    // Receive handlers, reached through the reply decoder's callback table.
    int32_t getMask(VornData::ServiceType type, uint32_t id);
    // The records arrive as a bare byte pointer and a row count, with no length in bytes. The
    // record size must match what was asked for: 10 records of 24 bytes span offsets 0 to 239, and
    // assuming 32 bytes would read past the end.
    void recvBatchDyna(const uint32_t &id, char *records, int32_t count);
    // Serves both the one-shot and the pushed form. resolveReqOptStock handles the first, whose
    // request ends with its answer, and resolveSubOptStock the second, which must stay held for
    // the next push.
    void recvOptionalDyna(const uint32_t &id, const QVector<VornData::Str_Stock> &quotes);
    // One handler receives both kinds of money reply, and the rows do not say which was asked. The
    // id's service type decides between resloveBatchStockMoney and resloveOptStockMoney.
    void recvStockMoney(const uint32_t &id, const QVector<VornData::Str_MoneyMsg> &money);
    void recvKline(const uint32_t &id, const VornData::KlineInfo &reply);
    void recvTimeKline(const uint32_t &id, const VornData::KlineInfo &reply);
    void recvBidKline(const uint32_t &id, const VornData::KlineInfo &reply);
    // The ticks come by value, so the handler has its own object and may alter or move it without
    // touching the decoder's.
    void recvTick(const uint32_t &id, VornData::Zhubi ticks);
    void recvCodeInfo(const uint32_t &id, QVector<VornData::CodeInfo> codes);
    void recvRiseFallInfo(const uint32_t &id, VornData::StockRiseFallInfo info);
    void recvBlockAbnormalInfo(const uint32_t &id, VornData::BlockAbnormalInfo info);
    void recvFundAbnormalInfo(const uint32_t &id, const VornData::FundAbnormalInfo &info);
    void recvBiddingBlockInfo(const uint32_t &id, const VornData::BiddingBlockInfo &info);
    void recvBiddingInfo(const uint32_t &id, const VornData::BiddingInfo &info);
    void recvShortMotionInfo(const uint32_t &id, const VornData::ShortMotionInfo &info);
    void recvRfmNumInfo(const uint32_t &id, const VornData::RiseFallMonitorNumInfo &info);
    void recvRiseFallMonitorInfo(const uint32_t &id, const VornData::RiseFallMonitorInfo &info);
    void recvTime(const uint32_t &id, const uint32_t &time);
    void recvPriceTickInfo(const uint32_t &id, const VornData::PriceTickInfo &info);
    void recvIncDecPosInfo(const uint32_t &id, const QVector<VornData::IncrDecPostion> &rows);
    void recvZhibiaoInfo(const uint32_t &id, const VornData::ZhibiaoInfo &info);
    void recvCpgjInfo(const uint32_t &id, const QVector<VornData::CpgjInfo> &rows);
    void recvSightingInfo(const uint32_t &id, const QVector<VornData::SightingInfo> &rows);
    void recvBuySellInfo(const uint32_t &id, const QVector<VornData::BuySellInfo> &rows);
    void recvCostPriceInfo(const uint32_t &id, const QVector<VornData::AllCostInfo> &rows);
    void recvChipDistributionInfo(const uint32_t &id, const VornData::ReqCbfbResponse &info);
    void recvVipCostPriceInfo(const uint32_t &id, const VornData::VipCostPriceVipResponse &info);
    void recvSlztInfo(const uint32_t &id, const VornData::SlztFundResponse &info);
    void recvMidAbnormalInfo(const uint32_t &id, const VornData::MidAbnormalInfo &info);
    void recvAbnormalBlockInfo(const uint32_t &id, const QVector<VornData::Block> &blocks);
    void recvYearPreClosePrice(const uint32_t &id, const QVector<VornData::YearPreClosePrice> &prices);
    void recvWarnResult(const uint32_t &id, int32_t result);
    // The separate code lets a refused query be told from one that succeeded with nothing to list.
    // The other handlers with a code argument follow the same pattern.
    void recvWarnInfos(const uint32_t &id, const VornData::WarnInfo &info, int32_t code);
    void recvWarnFlag(const uint32_t &id, int32_t flag, int32_t code);
    void recvWarnDoneInfos(const uint32_t &id, const QVector<VornData::WarnDoneInfo> &rows, int32_t code);
    void recvStockPoolInfos(const uint32_t &id, const VornData::StockPoolsResponse &info, int32_t code);
    void recvHotStockSelectToTalItemInfos(const uint32_t &id, const QVector<VornData::TotalInfoItem> &rows,
                                          int32_t code);
    void recvHotStockSelectItemInfos(const uint32_t &id, const QVector<VornData::BlockInfoItem> &rows,
                                     int32_t stockNum, int32_t code);
    void recvHotStockSelectDetailInfos(const uint32_t &id, const QVector<VornData::StockInfoItem> &rows,
                                       int32_t code);
    void recvSelectedStkPoolsInfo(const uint32_t &id, const QList<VornData::SelectedStkPoolItem> &pools);
    void recvSelectedStkPoolTradingdaysInfo(const uint32_t &id, const QVector<uint32_t> &days);
    void recvSelectedStkPoolStocksInfo(const uint32_t &id, const QVector<QString> &codes);
    // Carries no request id, like the next three handlers. There is no stored request to look up,
    // so each passes its message to the listeners registered for it.
    void recvUserKick(const VornData::UserLoginKickInfo &info);
    void recvTradeDay(const VornData::TradeDayMsg &msg);
    void recvPushMessage(const VornData::PushMessage &msg);
    void recvCmsInfoMessage(const VornData::CmsInfoMessage &msg);
    // Takes a non-const reference, so the decoder must pass a named object rather than a temporary
    // and must not rely on it being unchanged afterwards.
    void recvMarketSampleInfo(const uint32_t &id, VornData::MarketSampleInfoResponse &info);

    void resolveReqOptStock(const uint32_t &id, const QVector<VornData::Str_Stock> &quotes);
    void resolveSubOptStock(const uint32_t &id, const QVector<VornData::Str_Stock> &quotes);
    void resloveBatchStockMoney(uint32_t id, const QVector<VornData::Str_MoneyMsg> &money);
    void resloveOptStockMoney(uint32_t id, const QVector<VornData::Str_MoneyMsg> &money);

    // Each of these four resends the subscriptions of one cadence. Going by ticks, a three-tick
    // poll falls due on ticks 3, 6 and 9 and a five-tick poll on 5 and 10, so both first fall
    // together on tick 15.
    void postSubRequestOneSec();
    void postSubRequestTwoSec();
    void postSubRequestThreeSec();
    void postSubRequestFiveSec();
    // The caller keeps a single id for the life of a subscription, so replies to a repeat must
    // still lead to that id. Taking a new one here would leave cancelSub unable to end the poll.
    void resendPolled(VornData::ServiceType type);

    // -1 means no timer is running. QObject::startTimer returns 0 on failure and positive ids
    // otherwise, so -1 cannot be mistaken for either.
    int32_t m_pollTimerId = -1;
    // Counts timer ticks so that slower polls can share one timer. At one tick a second a signed
    // 32-bit count would last about 68 years.
    int32_t m_tickCount = 0;
    VornData::SubPeriod m_pollPeriod = VornData::SubPeriodOneSecond;
    // Owned here, as is the store below. Members are destroyed in reverse order, so this store
    // outlives m_extRequestStore and the id counter.
    std::unique_ptr<RequestStore> m_requestStore;
    std::unique_ptr<ExtRequestStore> m_extRequestStore;
    // Null until the connection is created, so code that can run before init must check it. As a
    // raw pointer it is not deleted automatically with this member.
    PacketProcessor *m_packetProcessor = nullptr;
    // Starts false, so a one-shot request made before the first log-in is answered with
    // kErrorNotConnected. Keep it in step with signalNetIoReady, or listeners and isNetIoReady
    // would disagree.
    bool m_netIoReady = false;
    RequestIdCounter m_reqIds;
};

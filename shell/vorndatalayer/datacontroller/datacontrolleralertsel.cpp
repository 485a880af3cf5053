// Price alert and stock-selection requests of DataController: each is guarded
// under its own name, filed under its service type in its family, handed to
// the sender and answered through the receive handlers.
#include "datacontroller/datacontroller.h"

#include "datacontroller/callratecounter.h"
#include "datacontroller/requeststore.h"
#include "packetprocessor/packetprocessor.h"
#include "requestsender/requestsender.h"

using namespace VornData;

// Turns alert and stock-selection calls into a stored entry and an outgoing message that share one
// id. A method counts its call, draws an id for its own service type, stores the arguments with
// the callback in a family of m_requestStore, and then sends the same arguments. The caller gets
// the id back and sees it again as the callback's first argument. The matching recv method finds
// the entry by that id and removes it after the answer, except for a warnFlag subscription, which
// stays. Storing comes before sending, because a reply whose id has no entry is dropped without a
// callback.
uint32_t DataController::requestWarn(const WarnReqInfo &req, WarnResultCallBack callBack)
{
    // A function-local static lives across calls and is shared by all DataController objects, so
    // it belongs to this one method, whichever object is called.
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestWarn");
    const uint32_t id = getReqId(ServiceRequestWarn);
    // Just the callback is moved away. req is a const reference and stays intact, so the send
    // below can still read it.
    m_requestStore->warn.store(id, {req, std::move(callBack)});
    // Without a packet processor nothing is sent, yet the entry stays stored and the caller still
    // gets its id.
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendWarnRequest(id, req);
    return id;
}

// Has the callback type of requestWarn and requestDeleteWarn but a family of its own.
// recvWarnResult serves all three and searches warn, messageWarn and deleteWarn in that order, so
// one id must not be in use in two of them at once.
uint32_t DataController::requestMessageWarn(const MessageWarnReqInfo &req, WarnResultCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestMessageWarn");
    const uint32_t id = getReqId(ServiceRequestMessageWarn);
    m_requestStore->messageWarn.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendMessageWarnRequest(id, req);
    return id;
}

// The stock code alone is kept as the request. The answer is a bare result number, which
// recvWarnResult passes on as (id, result).
uint32_t DataController::requestDeleteWarn(const std::string &code, WarnResultCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestDeleteWarn");
    const uint32_t id = getReqId(ServiceRequestDeleteWarn);
    m_requestStore->deleteWarn.store(id, {code, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendWarnDeleteByStockRequest(id, code);
    return id;
}

// recvWarnInfos answers with the data and the code handed to it, not with errCode().
uint32_t DataController::requestWarnInfos(const uint64_t &uid, WarnInfosCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestWarnInfos");
    const uint32_t id = getReqId(ServiceRequestWarnInfos);
    m_requestStore->warnInfos.store(id, {uid, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendWarnQueryRequest(id, uid);
    return id;
}

uint32_t DataController::requestWarnDoneInfos(const ReqWarnDoneInfo &req, WarnDoneInfosCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestWarnDoneInfos");
    const uint32_t id = getReqId(ServiceRequestWarnDoneInfos);
    m_requestStore->warnDoneInfos.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendWarnDoneQueryRequest(id, req);
    return id;
}

uint32_t DataController::requestWarnDoneFlag(const uint64_t &uid, WarnFlagCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestWarnDoneFlag");
    const uint32_t id = getReqId(ServiceRequestWarnDoneFlag);
    m_requestStore->warnFlag.store(id, {uid, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendWarnDoneQueryFlagRequest(id, uid);
    return id;
}

// Sends the same message as requestWarnDoneFlag and files it in the same warnFlag family. What
// differs is the service type: recvWarnFlag forgets a ServiceRequestWarnDoneFlag entry after one
// answer, while this one stays and can be called again for later replies under its id.
uint32_t DataController::subWarnDoneFlag(const uint64_t &uid, WarnFlagCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subWarnDoneFlag");
    // Has to be the Sub type. With ServiceRequestWarnDoneFlag the entry would be gone after its
    // first answer.
    const uint32_t id = getReqId(ServiceSubWarnDoneFlag);
    m_requestStore->warnFlag.store(id, {uid, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendWarnDoneQueryFlagRequest(id, uid);
    return id;
}

uint32_t DataController::requestHotStockSelectToTalItemRequest(HotSelectTotalsCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestHotStockSelectToTalItemRequest");
    const uint32_t id = getReqId(ServiceRequestHotStockSelectToTalItemRequest);
    // There are no arguments to remember, so NoRequest{} fills the request slot ahead of the
    // callback.
    m_requestStore->hotSelectTotals.store(id, {NoRequest{}, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendHotStockSelectToTalItemRequest(id);
    return id;
}

// The answer has one value more than the other selection calls: recvHotStockSelectItemInfos passes
// a stock number between the rows and the code.
uint32_t DataController::requestHotStockSelectItems(const QString &selectType, HotSelectItemsCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestHotStockSelectItems");
    const uint32_t id = getReqId(ServiceRequestHotStockSelectItems);
    m_requestStore->hotSelectItems.store(id, {selectType, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendHotStockSelectItemRequest(id, selectType);
    return id;
}

uint32_t DataController::requestHotStockSelectStockDetail(const QString &selectType,
                                                          const QVector<QString> &blockCodes,
                                                          HotSelectStocksCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestHotStockSelectStockDetail");
    const uint32_t id = getReqId(ServiceRequestHotStockSelectStockDetail);
    // Mind the orders: HotStockSelectStockArgs takes the block codes first and the type second,
    // while the sender below takes the type, then the id, then the codes.
    m_requestStore->hotSelectStocks.store(id, {HotStockSelectStockArgs{blockCodes, selectType}, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendHotStockSelectStockRequest(selectType, id, blockCodes);
    return id;
}

// The callback learns the id and the pools but no error code, as recvSelectedStkPoolsInfo passes
// none.
uint32_t DataController::requestSelectStkPools(SelectedPoolsCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestSelectStkPools");
    const uint32_t id = getReqId(ServiceRequestSelectStkPools);
    m_requestStore->selectedPools.store(id, {NoRequest{}, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendJingXuanPoolsRequest(id);
    return id;
}

uint32_t DataController::requestSelectStkPoolTradingdays(int poolType, PoolTradingDaysCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestSelectStkPoolTradingdays");
    const uint32_t id = getReqId(ServiceRequestSelectStkPoolTradingdays);
    // The pool type is stored as a 32-bit value. The cast is explicit because a braced list
    // rejects an implicit narrowing conversion, which this would be where int is wider.
    m_requestStore->poolTradingDays.store(id, {int32_t(poolType), std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendJingXuanPoolTradingDaysRequest(id, poolType);
    return id;
}

// Pool type and trading day are stored together, but the answer brings back the codes alone. A
// caller with several requests open must tell them apart by the returned id.
uint32_t DataController::requestSelectStkPoolStocks(int poolType, uint64_t tradingDay, PoolStocksCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestSelectStkPoolStocks");
    const uint32_t id = getReqId(ServiceRequestSelectStkPoolStocks);
    m_requestStore->poolStocks.store(id, {PoolStocksArgs{int32_t(poolType), tradingDay}, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendJingXuanPoolStocksRequest(id, poolType, tradingDay);
    return id;
}

uint32_t DataController::requestStockPoolsInfos(const StockPoolsRequest &req, StockPoolsCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestStockPoolsInfos");
    const uint32_t id = getReqId(ServiceRequestStockPoolsInfos);
    m_requestStore->stockPools.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendStockPoolsRequestAdd(id, req);
    return id;
}

// recvBuySellInfo removes the entry after its first answer without looking at the service type,
// and adds errCode() as the last argument. reqCpgj and reqSighting are answered the same way.
uint32_t DataController::reqBuySellInfo(const QString &code, BuySellCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::reqBuySellInfo");
    const uint32_t id = getReqId(ServiceReqBuySellInfo);
    m_requestStore->buySell.store(id, {code, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendBuySellRequestAdd(id, code);
    return id;
}

uint32_t DataController::reqCpgj(const QString &code, CpgjCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::reqCpgj");
    const uint32_t id = getReqId(ServiceReqCpgj);
    m_requestStore->cpgj.store(id, {code, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendGetCpgjRequest(id, code);
    return id;
}

uint32_t DataController::reqSighting(const QString &code, SightingCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::reqSighting");
    const uint32_t id = getReqId(ServiceReqSighting);
    m_requestStore->sighting.store(id, {code, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendGetSightingRequest(id, code);
    return id;
}

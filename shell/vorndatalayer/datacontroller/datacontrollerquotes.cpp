// Quote, K-line and tick requests of DataController: each is guarded under
// its own name, filed under its service type in its family, handed to the
// sender and answered through the receive handlers.
#include "datacontroller/datacontroller.h"

#include "datacontroller/callratecounter.h"
#include "datacontroller/requeststore.h"
#include "packetprocessor/packetprocessor.h"
#include "requestsender/commandtable.h"
#include "requestsender/requestsender.h"

using namespace VornData;

namespace {

// The record types a reply can be turned into; a request for any other
// would wait for an answer that is never delivered, so it is refused.
bool batchRecordTypeHandled(int32_t recordType)
{
    // Passes 1 to 4 only. Values 0, 5 and 100, which the optional test below lets through, are
    // refused here, so the two tests cannot stand in for each other.
    return recordType >= 1 && recordType <= 4;
}

bool optionalRecordTypeHandled(int32_t recordType)
{
    // Passes 0 to 5 and the lone value 100; 6 and 99 fail both parts. This is wider than the batch
    // test, and wider than the money test, which stops at 2 before its own 100.
    return (recordType >= 0 && recordType <= 5) || recordType == 100;
}

} // namespace

// Tests first, then draws the id, files and sends, in that order. A refused call therefore leaves
// no trace in batchDyna, and an accepted one has its entry ready before the message goes out.
uint32_t DataController::requestBatchDyna(const ReqBatchDynaInfo &req, DynaCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestBatchDyna");
    // recordType 4 goes on, while 0 or 100 is refused here even though requestOptionalDyna would
    // accept either.
    if (!batchRecordTypeHandled(req.recordType))
        return refuse("DataController::requestBatchDyna", "record type not answered in batches");
    const uint32_t id = getReqId(ServiceRequestBatchDyna);
    m_requestStore->batchDyna.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendBatchGetStockRequest(id, req);
    return id;
}

// Sends the same message as requestBatchDyna; the subscription shows only in the service type,
// unlike subOptionalDyna, which uses a publish message.
uint32_t DataController::subBatchDyna(const ReqBatchDynaInfo &req, DynaCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subBatchDyna");
    if (!batchRecordTypeHandled(req.recordType))
        return refuse("DataController::subBatchDyna", "record type not answered in batches");
    const uint32_t id = getReqId(ServiceSubBatchDyna);
    m_requestStore->batchDyna.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendBatchGetStockRequest(id, req);
    return id;
}

// Shares the optionalDyna family with subOptionalDyna but sends the full request, so the sender
// sees the record type as well as the codes.
uint32_t DataController::requestOptionalDyna(const ReqOptionalDynaInfo &req, DynaCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestOptionalDyna");
    if (!optionalRecordTypeHandled(req.recordType))
        return refuse("DataController::requestOptionalDyna", "unknown record type");
    const uint32_t id = getReqId(ServiceRequestOptionalDyna);
    m_requestStore->optionalDyna.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendStockOptionalRequest(id, req);
    return id;
}

uint32_t DataController::subOptionalDyna(const ReqOptionalDynaInfo &req, DynaCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subOptionalDyna");
    if (!optionalRecordTypeHandled(req.recordType))
        return refuse("DataController::subOptionalDyna", "unknown record type");
    const uint32_t id = getReqId(ServiceSubOptionalDyna);
    m_requestStore->optionalDyna.store(id, {req, std::move(callBack)});
    // Only the codes go out, with the subscribe command, so the record type does not reach the
    // sender. The stored request is where it remains, which is why the whole req is filed above.
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendStockPublishRequest(id, req.codes, QuoteCommand::kPublishSubscribe);
    return id;
}

// Does not check the K-line type or any other field; what is in req is filed and sent as given.
uint32_t DataController::requestKline(const ReqKlineInfo &req, KlineCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestKline");
    const uint32_t id = getReqId(ServiceRequestKline);
    m_requestStore->kline.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendGetKLineRequest(id, req);
    return id;
}

uint32_t DataController::subKline(const ReqKlineInfo &req, KlineCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subKline");
    const uint32_t id = getReqId(ServiceSubKline);
    m_requestStore->kline.store(id, {req, std::move(callBack)});
    if (m_packetProcessor) {
        // The publish message takes just the code and the K-line type. Other fields of req are not
        // passed on here and stay with the stored entry.
        m_packetProcessor->requestSender()->sendKlinePublishRequest(id, req.code, req.klineType,
                                                                    QuoteCommand::kPublishSubscribe);
    }
    return id;
}

// Has its own request type, family and sender call, while its answers go to the same KlineCallBack
// type that requestKline takes.
uint32_t DataController::requestTimeKline(const ReqTimeKlineInfo &req, KlineCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestTimeKline");
    const uint32_t id = getReqId(ServiceRequestTimeKline);
    m_requestStore->timeKline.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendGetTimeKLineRequest(id, req);
    return id;
}

uint32_t DataController::subTimeKline(const ReqTimeKlineInfo &req, KlineCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subTimeKline");
    const uint32_t id = getReqId(ServiceSubTimeKline);
    m_requestStore->timeKline.store(id, {req, std::move(callBack)});
    if (m_packetProcessor) {
        // Uses the same publish call as subKline. The two differ in the id's service type and in
        // the family, so this entry must stay in timeKline and not move to kline.
        m_packetProcessor->requestSender()->sendKlinePublishRequest(id, req.code, req.klineType,
                                                                    QuoteCommand::kPublishSubscribe);
    }
    return id;
}

// Fills the tick family, shared with subTick, and sends the request whole.
uint32_t DataController::requestTick(const ReqTickInfo &req, TickCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestTick");
    const uint32_t id = getReqId(ServiceRequestTick);
    m_requestStore->tick.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendGetZhubiRequest(id, req);
    return id;
}

// Has no publish message, unlike the K-line subscriptions: it sends what requestTick sends, under
// an id drawn for the subscribe type.
uint32_t DataController::subTick(const ReqTickInfo &req, TickCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subTick");
    const uint32_t id = getReqId(ServiceSubTick);
    m_requestStore->tick.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendGetZhubiRequest(id, req);
    return id;
}

// Kept in priceTick and not in tick, since both its request and its callback have types of their
// own.
uint32_t DataController::subPriceTickInfo(const ReqPriceTickInfo &req, PriceTickCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subPriceTickInfo");
    const uint32_t id = getReqId(ServiceSubPriceTickInfo);
    m_requestStore->priceTick.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendGetFenJiaRequest(id, req);
    return id;
}

// One call makes one entry and one send; asking again with an equal req draws another id and does
// not look for the earlier entry.
uint32_t DataController::requestCodeInfo(const ReqQueryCode &req, CodeInfoCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestCodeInfo");
    const uint32_t id = getReqId(ServiceRequestCodeInfo);
    m_requestStore->codeInfo.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendQueryCodeRequest(id, req);
    return id;
}

// The list of codes is the request itself, filed and sent unchanged. An empty list is not stopped
// here and takes the same path as a filled one.
uint32_t DataController::requestYearPreClosePrice(const std::list<std::string> &codes, YearPreCloseCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestYearPreClosePrice");
    const uint32_t id = getReqId(ServiceRequestYearPreClosePrice);
    m_requestStore->yearPreClose.store(id, {codes, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendYearFirstKLineRequest(id, codes);
    return id;
}

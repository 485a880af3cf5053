// Market monitor requests and push listeners of DataController: each request
// is guarded under its own name, filed under its service type in its family,
// handed to the sender and answered through the receive handlers or the
// second store.
#include "datacontroller/datacontroller.h"

#include "datacontroller/callratecounter.h"
#include "datacontroller/extrequeststore.h"
#include "datacontroller/requeststore.h"
#include "packetprocessor/packetprocessor.h"
#include "requestsender/requestsender.h"

using namespace VornData;

namespace {

// The request names which indicator it wants through the frame's command;
// it must not be able to send any other command under that cover.
constexpr int32_t kFirstZhibiaoCommand = 18001;
// Both ends are part of the range, so four commands pass: 18001, 18002, 18003 and 18004. Widening
// it lets requestZhibiaoInfo send the added commands as well.
constexpr int32_t kLastZhibiaoCommand = 18004;

// Keys are handed out once per process, whoever asks.
int32_t g_nextTradeDayKey = 0;

} // namespace

// Shares the rfMonitor family and the sender call with subRFMonitorInfo; the service type behind
// the id is what separates the two kinds of entry.
uint32_t DataController::requestRFMonitorInfo(const ReqBatchRfmInfo &req, RiseFallMonitorCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestRFMonitorInfo");
    const uint32_t id = getReqId(ServiceRequestRFMonitorInfo);
    // The entry has to exist before the send below, since an answer is matched to its callback
    // through this id. callBack is empty-handed after the move and is not used again.
    m_requestStore->rfMonitor.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendBatchRFMonitorRequest(id, req);
    return id;
}

uint32_t DataController::subRFMonitorInfo(const ReqBatchRfmInfo &req, RiseFallMonitorCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subRFMonitorInfo");
    // Passing the request type here would leave nothing to tell this subscription from an entry of
    // requestRFMonitorInfo.
    const uint32_t id = getReqId(ServiceSubRFMonitorInfo);
    m_requestStore->rfMonitor.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendBatchRFMonitorRequest(id, req);
    return id;
}

// Takes no parameters besides the callback, so the sender is given the id alone.
uint32_t DataController::subRfmNumInfo(RfmNumCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subRfmNumInfo");
    const uint32_t id = getReqId(ServiceSubRfmNumInfo);
    // NoRequest fills the request slot, which keeps the record in the same two-part shape as in
    // families that do carry a request.
    m_requestStore->rfmNum.store(id, {NoRequest(), std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendRFMonitorNumInfoOptionalRequest(id);
    return id;
}

// The code string stands as the whole request: it is filed as the record's first member and sent
// as it came, with no test for an empty code.
uint32_t DataController::subRiseFallInfo(const std::string &code, RiseFallCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subRiseFallInfo");
    const uint32_t id = getReqId(ServiceSubRiseFallInfo);
    m_requestStore->riseFall.store(id, {code, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendGetStockRiseFallInfoRequest(id, code);
    return id;
}

// Fills the shortMotion family together with subShortMotionInfo. Request and callback types are
// the same in both, so one record type serves the pair.
uint32_t DataController::requestShortMotionInfo(const ReqShortMotionInfo &req, ShortMotionCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestShortMotionInfo");
    const uint32_t id = getReqId(ServiceRequestShortMotionInfo);
    m_requestStore->shortMotion.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendBatchShortMotionRequest(id, req);
    return id;
}

// Repeats the course of requestShortMotionInfo under the subscribe type, with a rate counter of
// its own, so calls to one method do not use the other's counter.
uint32_t DataController::subShortMotionInfo(const ReqShortMotionInfo &req, ShortMotionCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subShortMotionInfo");
    const uint32_t id = getReqId(ServiceSubShortMotionInfo);
    m_requestStore->shortMotion.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendBatchShortMotionRequest(id, req);
    return id;
}

// Like subRiseFallInfo, it takes a bare code as the request, but files it in incDecPos with its
// own callback type.
uint32_t DataController::subIncDecPositionInfo(const std::string &code, IncDecPosCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subIncDecPositionInfo");
    const uint32_t id = getReqId(ServiceSubIncDecPositionInfo);
    m_requestStore->incDecPos.store(id, {code, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendMoneyFieldLineRequest(id, code);
    return id;
}

uint32_t DataController::subMinLinkageIndustry(const GetFSLDRequest &req, MinLinkageCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subMinLinkageIndustry");
    const uint32_t id = getReqId(ServiceSubMinLinkageIndustry);
    // Filed in the second store with the third member true, as in the other sub methods that use
    // that store; requestPressureLine below passes false.
    m_extRequestStore->minLinkageIndustry.store(id, {req, std::move(callBack), true});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendGetFSLDRequest(id, req);
    return id;
}

// Shares the callback type with subMinLinkageIndustry but has a request type, a family and a
// sender call of its own, so the two kinds of entry stay apart even though one function can
// receive both answers.
uint32_t DataController::subMinLinkageConcept(const GetFSLDCCRequest &req, MinLinkageCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subMinLinkageConcept");
    const uint32_t id = getReqId(ServiceSubMinLinkageConcept);
    m_extRequestStore->minLinkageConcept.store(id, {req, std::move(callBack), true});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendGetFSLDCCRequest(id, req);
    return id;
}

uint32_t DataController::subMarketDetailInfo(const GetMarketDetailInfoRequest &req, MarketDetailCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subMarketDetailInfo");
    const uint32_t id = getReqId(ServiceSubMarketDetailInfo);
    // The flag is true because this is a subscription; the two linkage methods above file theirs
    // the same way.
    m_extRequestStore->marketDetail.store(id, {req, std::move(callBack), true});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendGetMarketDetailInfoRequest(id, req);
    return id;
}

// Has nothing to ask with, so NoRequest takes the request slot and only the id reaches the sender.
// Unlike subMarketDetailInfo it files in the main store, whose records have no flag.
uint32_t DataController::subMarketSapmleInfo(MarketSampleCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subMarketSapmleInfo");
    const uint32_t id = getReqId(ServiceSubMarketSapmleInfo);
    m_requestStore->marketSample.store(id, {NoRequest(), std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendGetBaseConfigInfoRequest(id);
    return id;
}

uint32_t DataController::requestZhibiaoInfo(const ReqZhibiaoInfo &req, ZhibiaoCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestZhibiaoInfo");
    // Runs before an id is drawn, so a command outside the range is neither filed nor sent: 18004
    // goes on, while 18000 and 18005 return what refuse gives back.
    if (req.command < kFirstZhibiaoCommand || req.command > kLastZhibiaoCommand)
        return refuse("DataController::requestZhibiaoInfo", "not an indicator command");
    const uint32_t id = getReqId(ServiceRequestZhibiaoInfo);
    m_requestStore->zhibiao.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendGetZhibiaoRequest(id, req);
    return id;
}

// Uses the second store although it is not a subscription, which is why the third member is false
// here.
uint32_t DataController::requestPressureLine(const PressureLineRequest &req, PressureLineCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestPressureLine");
    const uint32_t id = getReqId(ServiceRequestPressureLine);
    m_extRequestStore->pressureLine.store(id, {req, std::move(callBack), false});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendPressureLineRequest(id, req);
    return id;
}

// Holds a single listener, not a list: a second call replaces the first callback. It draws no id,
// sends nothing and runs no rate check.
void DataController::subPushMessage(PushMessageCallBack callBack)
{
    m_requestStore->pushMessageListener = std::move(callBack);
}

// Works like subPushMessage, with one slot of its own that the latest caller takes over.
void DataController::subUserKickMsg(UserKickCallBack callBack)
{
    m_requestStore->userKickListener = std::move(callBack);
}

// Registers a listener locally and sends nothing. Several listeners can stand side by side because
// each is kept under its own id, and the caller has to keep that id to hand it to
// unsubCmsPushMessage.
uint32_t DataController::subCmsPushMessage(CmsInfoCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subCmsPushMessage");
    const uint32_t id = getReqId(ServiceSubCmsPushMessage);
    m_requestStore->cmsInfoListeners[id] = std::move(callBack);
    return id;
}

// Takes the id that subCmsPushMessage returned. The keys of subTradeDayMsg come from another
// counter and another family, so they must not be passed here.
void DataController::unsubCmsPushMessage(uint32_t id)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::unsubCmsPushMessage");
    m_requestStore->cmsInfoListeners.erase(id);
}

int32_t DataController::subTradeDayMsg(TradeDayCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subTradeDayMsg");
    // The increment comes after the value is read, so the first caller gets 0 and the next gets 1.
    // Zero is therefore a valid key and must not be read as a failure. These keys do not come from
    // getReqId, so they can equal a request id without referring to it.
    const int32_t key = g_nextTradeDayKey++;
    m_requestStore->tradeDayListeners[key] = std::move(callBack);
    return key;
}

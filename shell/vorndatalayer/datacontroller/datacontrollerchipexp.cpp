// Chip distribution, cost price and expert plate requests of DataController.
// The chip distribution and cost prices are answered through the receive
// handlers; the extended chip distribution and the expert plates are answered
// by the reply decoder straight through the extended store.
#include "datacontroller/datacontroller.h"

#include "datacontroller/callratecounter.h"
#include "datacontroller/extrequeststore.h"
#include "datacontroller/requeststore.h"
#include "packetprocessor/packetprocessor.h"
#include "requestsender/requestsender.h"

using namespace VornData;

namespace {

// Sends chip distribution, cost price and expert plate requests in one order of steps: count the
// call, draw an id, store the callback, send. Two stores are in play. Entries in m_requestStore
// hold the request and the callback, and their recv methods remove them after one answer. Entries
// in m_extRequestStore carry a third value as well, kKeep from the sub methods and kOneShot from
// the req methods. The id is returned in either case, also when there was no packet processor to
// send with.
constexpr bool kKeep = true;
// Both constants are plain bool, so a mix-up would still compile. The method prefix tells which
// one belongs: req stores kOneShot, sub stores kKeep.
constexpr bool kOneShot = false;

} // namespace

// Needs no keep flag, because recvChipDistributionInfo removes the entry as soon as its callback
// has run.
uint32_t DataController::reqChipDistribution(const ReqCbfbRequest &req, ChipDistributionCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::reqChipDistribution");
    const uint32_t id = getReqId(ServiceReqChipDistribution);
    m_requestStore->chipDistribution.store(id, {req, std::move(callBack)});
    // With no packet processor the entry still remains in the store, although no message has gone
    // out that could bring an answer.
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendGetCbfbRequest(id, req);
    return id;
}

// Works apart from reqChipDistribution, with its own request type, store and send call.
// recvChipDistributionInfo searches m_requestStore and therefore does not find these ids.
uint32_t DataController::reqChipDistributionEx(const ReqCbfbRequestEx &req, ChipDistributionExCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::reqChipDistributionEx");
    const uint32_t id = getReqId(ServiceReqChipDistributionEx);
    m_extRequestStore->chipDistributionEx.store(id, {req, std::move(callBack), kOneShot});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendGetCbfbRequestNew(id, req);
    return id;
}

// Answered once by recvCostPriceInfo, which passes the rows together with errCode() and then drops
// the entry.
uint32_t DataController::reqCostPrice(const ReqCostPrice &req, CostPriceCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::reqCostPrice");
    const uint32_t id = getReqId(ServiceReqCostPrice);
    m_requestStore->costPrice.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendCostPriceRequestAdd(id, req);
    return id;
}

// Has its own family, vipCostPrice, so recvCostPriceInfo cannot find its id; recvVipCostPriceInfo
// answers it instead.
uint32_t DataController::reqVipCosePrice(const ReqVipCostPrice &req, VipCostPriceCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::reqVipCosePrice");
    const uint32_t id = getReqId(ServiceReqVipCosePrice);
    m_requestStore->vipCostPrice.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendCostPriceVipRequest(id, req);
    return id;
}

// A subscription, marked by kKeep in its entry. The stored copy of the callback has to serve more
// than one answer, so objects it captures must live as long as the entry does.
uint32_t DataController::subExpertBlock(const GetExperBlockRequest &req, ExpertBlockCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subExpertBlock");
    const uint32_t id = getReqId(ServiceSubExpertBlock);
    // The entry goes in before the message goes out, so that it is already there whenever an
    // answer comes.
    m_extRequestStore->expertBlock.store(id, {req, std::move(callBack), kKeep});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendGetExpertBlockRequest(id, req);
    return id;
}

uint32_t DataController::subExpertBlockRank(const ExpertBlockRankRequest &req, ExpertBlockRankCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subExpertBlockRank");
    const uint32_t id = getReqId(ServiceSubExpertBlockRank);
    m_extRequestStore->expertBlockRank.store(id, {req, std::move(callBack), kKeep});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendExpertBlockRankRequest(id, req);
    return id;
}

// A single question, unlike its neighbours subExpertBlockRank and subExpertBlockUpDown, hence
// kOneShot in the entry.
uint32_t DataController::reqExpertBlockCycle(const ExpertBlockCycleRequest &req, ExpertBlockCycleCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::reqExpertBlockCycle");
    const uint32_t id = getReqId(ServiceReqExpertBlockCycle);
    m_extRequestStore->expertBlockCycle.store(id, {req, std::move(callBack), kOneShot});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendExpertBlockCycleRequest(id, req);
    return id;
}

uint32_t DataController::subExpertBlockUpDown(const ExpertBlockUpDownRequest &req, ExpertBlockUpDownCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subExpertBlockUpDown");
    const uint32_t id = getReqId(ServiceSubExpertBlockUpDown);
    m_extRequestStore->expertBlockUpDown.store(id, {req, std::move(callBack), kKeep});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendExpertBlockUpDownRequest(id, req);
    return id;
}

uint32_t DataController::subExpertBlockInfo(const ExpertBlockInfoRequest &req, ExpertBlockInfoCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subExpertBlockInfo");
    const uint32_t id = getReqId(ServiceSubExpertBlockInfo);
    m_extRequestStore->expertBlockInfo.store(id, {req, std::move(callBack), kKeep});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendExpertBlockInfoRequest(id, req);
    return id;
}

// Follows the steps of subExpertBlock with a family of its own, so the same caller can hold both
// subscriptions under two ids.
uint32_t DataController::subExpertBlockSpecialStock(const ExpertBlockSpecialStockRequset &req,
                                                    ExpertBlockSpecialStockCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subExpertBlockSpecialStock");
    const uint32_t id = getReqId(ServiceSubExpertBlockSpecialStock);
    m_extRequestStore->expertBlockSpecialStock.store(id, {req, std::move(callBack), kKeep});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendExpertBlockSpecialStockRequest(id, req);
    return id;
}

// One-shot like reqExpertBlockCycle. A caller that wants fresh data has to ask again and gets a
// new entry for it.
uint32_t DataController::reqExpertBlockMotion(const ExpertBlockMotionRequest &req, ExpertBlockMotionCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::reqExpertBlockMotion");
    const uint32_t id = getReqId(ServiceReqExpertBlockMotion);
    m_extRequestStore->expertBlockMotion.store(id, {req, std::move(callBack), kOneShot});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendExpertBlockMotionRequest(id, req);
    return id;
}

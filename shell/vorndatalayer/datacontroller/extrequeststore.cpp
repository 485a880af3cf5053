/*
 * Matches incoming replies with the requests waiting for them. The constructor enters each family
 * in a list, used to clear them, and in a map from service type to family. A reply's type selects
 * the deliver() overload, which hands the matching family to deliverTo(); there the id finds the
 * entry and its callback runs with the last return code. packetProcessor has to be set before
 * replies arrive, or that code reads as 0.
 */
#include "datacontroller/extrequeststore.h"

#include "packetprocessor/packetprocessor.h"
#include "packetprocessor/responsereciever.h"

using namespace VornData;

ExtRequestStore::ExtRequestStore()
    : marketDetail(true)
    , expertBlockInfo(true)
    , expertBlock(true)
    , expertBlockRank(true)
    , expertBlockCycle(true)
    , expertBlockMotion(true)
    , pressureLine(true)
    , expertBlockUpDown(true)
    , expertBlockSpecialStock(true)
    , minLinkageIndustry(true)
    , minLinkageConcept(true)
    , chipDistributionEx(true)
    , periodBlock(true)
    , vornFund(true)
{
    // A new family needs a row here as well as a member. Without it familyOf() does not find the
    // family and clear() leaves its entries in place.
    const std::pair<RequestFamilyBase *, ServiceType> families[] = {
        {&marketDetail, ServiceSubMarketDetailInfo},
        {&expertBlockInfo, ServiceSubExpertBlockInfo},
        {&expertBlock, ServiceSubExpertBlock},
        {&expertBlockRank, ServiceSubExpertBlockRank},
        {&expertBlockCycle, ServiceReqExpertBlockCycle},
        {&expertBlockMotion, ServiceReqExpertBlockMotion},
        {&pressureLine, ServiceRequestPressureLine},
        {&expertBlockUpDown, ServiceSubExpertBlockUpDown},
        {&expertBlockSpecialStock, ServiceSubExpertBlockSpecialStock},
        {&minLinkageIndustry, ServiceSubMinLinkageIndustry},
        {&minLinkageConcept, ServiceSubMinLinkageConcept},
        {&chipDistributionEx, ServiceReqChipDistributionEx},
        {&periodBlock, ServiceReqPeriodBlock},
        {&vornFund, ServiceReqVornFund},
    };
    for (const auto &family : families) {
        m_families.push_back(family.first);
        m_familyOfType.insert(family.second, family.first);
    }
}

// Returns true when the family holds the id, even if the stored callback is empty, so the result
// says who owns the reply and not whether anyone was told.
template <typename Family, typename Reply>
bool ExtRequestStore::deliverTo(Family &family, uint32_t id, const Reply &reply)
{
    const auto it = family.entries.find(id);
    if (it == family.entries.end())
        return false;
    // The callback may cancel its own entry or store new ones.
    const auto callBack = it->second.callBack;
    // Read before the call, because afterwards the iterator may point to an erased entry.
    const bool keep = it->second.keep;
    if (callBack)
        callBack(id, reply, lastErrCode());
    // One-shot requests end with their first reply; subscriptions stay for the next one.
    if (!keep)
        family.remove(id);
    return true;
}

// The result is dropped in these overloads, so a reply whose id is no longer stored is silently
// ignored.
void ExtRequestStore::deliver(uint32_t id, const MarketDetailInfo &reply) { deliverTo(marketDetail, id, reply); }
void ExtRequestStore::deliver(uint32_t id, const ExpertBlockInfoResponse &reply) { deliverTo(expertBlockInfo, id, reply); }
void ExtRequestStore::deliver(uint32_t id, const GetExpertBlockResponse &reply) { deliverTo(expertBlock, id, reply); }
void ExtRequestStore::deliver(uint32_t id, const ExpertBlockRankResponse &reply) { deliverTo(expertBlockRank, id, reply); }
void ExtRequestStore::deliver(uint32_t id, const ExpertBlockCycleResponse &reply) { deliverTo(expertBlockCycle, id, reply); }
void ExtRequestStore::deliver(uint32_t id, const ExpertBlockMotionResponse &reply) { deliverTo(expertBlockMotion, id, reply); }
void ExtRequestStore::deliver(uint32_t id, const PressureLineResponse &reply) { deliverTo(pressureLine, id, reply); }
void ExtRequestStore::deliver(uint32_t id, const ExpertBlockUpDownResponse &reply) { deliverTo(expertBlockUpDown, id, reply); }
void ExtRequestStore::deliver(uint32_t id, const ExpertBlockSpecialStockInfo &reply)
{
    deliverTo(expertBlockSpecialStock, id, reply);
}
// Asks the industry family first and tries the concept family when the id is not found there. This
// works as long as an id is never pending in both.
void ExtRequestStore::deliver(uint32_t id, const QVector<MinLinkageIndustryRows> &reply)
{
    if (!deliverTo(minLinkageIndustry, id, reply))
        deliverTo(minLinkageConcept, id, reply);
}
void ExtRequestStore::deliver(uint32_t id, const ReqCbfbResponseEx &reply) { deliverTo(chipDistributionEx, id, reply); }
void ExtRequestStore::deliver(uint32_t id, const PeriodBlockResponse &reply) { deliverTo(periodBlock, id, reply); }
void ExtRequestStore::deliver(uint32_t id, const VornFundResponse &reply) { deliverTo(vornFund, id, reply); }

// Gives nullptr for a service type that was not registered, so callers have to test the result.
RequestFamilyBase *ExtRequestStore::familyOf(ServiceType type) const
{
    return m_familyOfType.value(type, nullptr);
}

// Drops the stored requests but keeps the families registered, so the store can be used again at
// once.
void ExtRequestStore::clear()
{
    for (RequestFamilyBase *family : m_families)
        family->clear();
}

// Reads the code at the moment of delivery; it is not stored with the request.
int32_t ExtRequestStore::lastErrCode() const
{
    return packetProcessor ? packetProcessor->responseReciever()->m_errCode : 0;
}

/*
 * Declares one typed family of pending requests per service, each pairing a request type with its
 * callback type. Callers store entries in the public families, the decoder calls deliver() with an
 * id and a reply, and code that knows just a service type goes through familyOf(). The private
 * containers point at the public members, which ties them to this one object.
 */
#pragma once

#include "vorndatalayer_global.h"

#include "datacontroller/callbacks.h"
#include "datacontroller/requestfamily.h"
#include "datacontroller/servicetype.h"

#include <QHash>
#include <QVector>

#include <cstdint>
#include <vector>

// A forward declaration is enough for the pointer below; the source file includes the full type to
// read the return code.
class PacketProcessor;

// One pending request: its parameters, the function to call, and whether it outlives the first
// reply.
template <typename Request, typename CallBack>
struct KeptRequest
{
    Request request;
    CallBack callBack;
    // true: a subscription, kept after each delivery; false: one-shot.
    bool keep = false;
};

// Names the family by request and callback type, so that the entry type need not be spelled out at
// each member.
template <typename Request, typename CallBack>
using KeptRequestFamily = RequestFamilyOf<KeptRequest<Request, CallBack>>;

// The second store of pending requests. The reply decoder delivers the
// replies of these families here directly. GUI thread only.
class VORNDATALAYER_EXPORT ExtRequestStore
{
public:
    ExtRequestStore();
    // A copy would hold pointers to the families of the original, so copying is ruled out.
    ExtRequestStore(const ExtRequestStore &) = delete;
    ExtRequestStore &operator=(const ExtRequestStore &) = delete;

    // Not owned; the last return code is read through it.
    PacketProcessor *packetProcessor = nullptr;

    // Adding a family takes four steps: a member here, its initialiser and table row in the
    // constructor, and a deliver() overload for its reply type.
    KeptRequestFamily<VornData::GetMarketDetailInfoRequest, VornData::MarketDetailCallBack> marketDetail;
    KeptRequestFamily<VornData::ExpertBlockInfoRequest, VornData::ExpertBlockInfoCallBack> expertBlockInfo;
    KeptRequestFamily<VornData::GetExperBlockRequest, VornData::ExpertBlockCallBack> expertBlock;
    KeptRequestFamily<VornData::ExpertBlockRankRequest, VornData::ExpertBlockRankCallBack> expertBlockRank;
    KeptRequestFamily<VornData::ExpertBlockCycleRequest, VornData::ExpertBlockCycleCallBack> expertBlockCycle;
    KeptRequestFamily<VornData::ExpertBlockMotionRequest, VornData::ExpertBlockMotionCallBack> expertBlockMotion;
    KeptRequestFamily<VornData::PressureLineRequest, VornData::PressureLineCallBack> pressureLine;
    KeptRequestFamily<VornData::ExpertBlockUpDownRequest, VornData::ExpertBlockUpDownCallBack> expertBlockUpDown;
    KeptRequestFamily<VornData::ExpertBlockSpecialStockRequset, VornData::ExpertBlockSpecialStockCallBack>
        expertBlockSpecialStock;
    // This family and the next have the same callback type but different request types, which
    // keeps their entries apart.
    KeptRequestFamily<VornData::GetFSLDRequest, VornData::MinLinkageCallBack> minLinkageIndustry;
    KeptRequestFamily<VornData::GetFSLDCCRequest, VornData::MinLinkageCallBack> minLinkageConcept;
    KeptRequestFamily<VornData::ReqCbfbRequestEx, VornData::ChipDistributionExCallBack> chipDistributionEx;
    KeptRequestFamily<VornData::PeriodBlockRequest, VornData::PeriodBlockCallBack> periodBlock;
    KeptRequestFamily<VornData::VornFundRequest, VornData::VornFundCallBack> vornFund;

    // Called by the reply decoder after it stored the reply's return code.
    // Both minute-linkage families share one reply record; the id tells
    // which of them asked.
    void deliver(uint32_t id, const VornData::MarketDetailInfo &reply);
    void deliver(uint32_t id, const VornData::ExpertBlockInfoResponse &reply);
    void deliver(uint32_t id, const VornData::GetExpertBlockResponse &reply);
    void deliver(uint32_t id, const VornData::ExpertBlockRankResponse &reply);
    void deliver(uint32_t id, const VornData::ExpertBlockCycleResponse &reply);
    void deliver(uint32_t id, const VornData::ExpertBlockMotionResponse &reply);
    void deliver(uint32_t id, const VornData::PressureLineResponse &reply);
    void deliver(uint32_t id, const VornData::ExpertBlockUpDownResponse &reply);
    // The reply is the plate record itself, without a wrapping response type.
    void deliver(uint32_t id, const VornData::ExpertBlockSpecialStockInfo &reply);
    void deliver(uint32_t id, const QVector<VornData::MinLinkageIndustryRows> &reply);
    void deliver(uint32_t id, const VornData::ReqCbfbResponseEx &reply);
    void deliver(uint32_t id, const VornData::PeriodBlockResponse &reply);
    void deliver(uint32_t id, const VornData::VornFundResponse &reply);

    // Null when the type does not belong to this store.
    RequestFamilyBase *familyOf(VornData::ServiceType type) const;
    void clear();

private:
    // Defined in the source file, which works because it is private and called just from there.
    template <typename Family, typename Reply>
    bool deliverTo(Family &family, uint32_t id, const Reply &reply);
    int32_t lastErrCode() const;

    // Keyed by the number of the service type; the enum converts to int32_t on insert and lookup.
    // The pointers are not owned.
    QHash<int32_t, RequestFamilyBase *> m_familyOfType;
    // The same pointers in registration order, for walking over the families.
    std::vector<RequestFamilyBase *> m_families;
};

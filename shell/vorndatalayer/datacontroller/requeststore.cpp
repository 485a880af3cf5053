/*
 * Wires each request family to the service types it serves and answers questions about those
 * types. The constructor fills two indexes over the same families: a hash from type to family for
 * familyOf, and a plain list that clearOnDisconnect walks. The two static predicates use fixed
 * sets of their own and do not consult the indexes, so a new service type may need an entry in the
 * table and in either set.
 */
#include "datacontroller/requeststore.h"

#include <QSet>

using namespace VornData;

// Runs after all family members are constructed, so their addresses can be taken here. They stay
// valid as long as the store does, because it can be neither copied nor moved.
RequestStore::RequestStore()
{
    // A subscription and its one-time request often share a family: ServiceSubTick and
    // ServiceRequestTick both lead to tick. A family member missing from this table would be
    // unreachable through familyOf and skipped by clearOnDisconnect.
    const std::vector<std::pair<RequestFamilyBase *, std::vector<ServiceType>>> families = {
        {&batchDyna, {ServiceSubBatchDyna, ServiceRequestBatchDyna}},
        {&optionalDyna, {ServiceSubOptionalDyna, ServiceRequestOptionalDyna}},
        {&tick, {ServiceSubTick, ServiceRequestTick}},
        {&kline, {ServiceSubKline, ServiceRequestKline}},
        {&timeKline, {ServiceSubTimeKline, ServiceRequestTimeKline}},
        {&bidKline, {ServiceSubBidKline}},
        {&codeInfo, {ServiceRequestCodeInfo}},
        {&batchMoney, {ServiceSubBatchMoney, ServiceRequestBatchMoney}},
        {&optionalMoney, {ServiceSubOptionalMoney, ServiceRequestOptionalMoney}},
        {&marketSample, {ServiceSubMarketSapmleInfo}},
        {&riseFall, {ServiceSubRiseFallInfo}},
        {&blockAbnormal, {ServiceSubBlockAbnormalInfo, ServiceRequestBlockAbnormalInfo}},
        {&batchFundAbnormal, {ServiceSubBatchFundAbnormal, ServiceRequestBatchFundAbnormal}},
        {&optionalFundAbnormal, {ServiceSubOptionalFundAbnormal, ServiceRequestOptionalFundAbnormal}},
        {&biddingBlock, {ServiceSubBatchBiddingBlock}},
        {&batchBidding, {ServiceSubBatchBidding, ServiceRequestBatchBidding}},
        {&optionalBidding, {ServiceSubOptionalBidding, ServiceRequestOptionalBidding}},
        {&shortMotion, {ServiceSubShortMotionInfo, ServiceRequestShortMotionInfo}},
        {&rfmNum, {ServiceSubRfmNumInfo}},
        {&rfMonitor, {ServiceSubRFMonitorInfo, ServiceRequestRFMonitorInfo}},
        {&priceTick, {ServiceSubPriceTickInfo}},
        {&incDecPos, {ServiceSubIncDecPositionInfo}},
        {&zhibiao, {ServiceRequestZhibiaoInfo}},
        {&cpgj, {ServiceReqCpgj}},
        {&sighting, {ServiceReqSighting}},
        {&buySell, {ServiceReqBuySellInfo}},
        {&costPrice, {ServiceReqCostPrice}},
        {&chipDistribution, {ServiceReqChipDistribution}},
        {&vipCostPrice, {ServiceReqVipCosePrice}},
        {&slztFund, {ServiceReqSlztFund}},
        {&midAbnormal, {ServiceSubMidAbnormalInfo, ServiceRequestMidAbnormalInfo}},
        {&abnormalBlock, {ServiceRequestAbnormalBlock}},
        {&yearPreClose, {ServiceRequestYearPreClosePrice}},
        {&warn, {ServiceRequestWarn}},
        {&messageWarn, {ServiceRequestMessageWarn}},
        {&deleteWarn, {ServiceRequestDeleteWarn}},
        {&warnInfos, {ServiceRequestWarnInfos}},
        {&warnFlag, {ServiceSubWarnDoneFlag, ServiceRequestWarnDoneFlag}},
        {&warnDoneInfos, {ServiceRequestWarnDoneInfos}},
        {&stockPools, {ServiceRequestStockPoolsInfos}},
        {&hotSelectItems, {ServiceRequestHotStockSelectItems}},
        {&hotSelectTotals, {ServiceRequestHotStockSelectToTalItemRequest}},
        {&hotSelectStocks, {ServiceRequestHotStockSelectStockDetail}},
        {&selectedPools, {ServiceRequestSelectStkPools}},
        {&poolTradingDays, {ServiceRequestSelectStkPoolTradingdays}},
        {&poolStocks, {ServiceRequestSelectStkPoolStocks}},
        {&serverTime, {ServiceRequestTime}},
    };
    // Each family enters the list once, however many types it serves, while the hash gets one key
    // per type. A type named under two families would resolve to the later one, since insert
    // replaces the value.
    for (const auto &family : families) {
        m_families.push_back(family.first);
        for (ServiceType type : family.second)
            m_familyOfType.insert(type, family.first);
    }
}

RequestFamilyBase *RequestStore::familyOf(ServiceType type) const
{
    // value() with a default leaves the hash unchanged on a miss. ServiceSubExpertBlock, for
    // example, is in no row of the table and gives null, so callers must check the result.
    return m_familyOfType.value(type, nullptr);
}

bool RequestStore::cancelReportsRemoval(ServiceType type)
{
    // Holds types of this store and of a second one, so true does not promise that familyOf finds
    // a family: ServiceSubMarketDetailInfo gives true here and null there. ServiceSubTick is
    // absent, so cancelling it counts as a success even when no entry was left. The set is built
    // on the first call and keyed by int32_t, to which the enumerators convert.
    static const QSet<int32_t> reporting = {
        ServiceRequestAbnormalBlock,
        ServiceRequestWarn,
        ServiceRequestMessageWarn,
        ServiceRequestDeleteWarn,
        ServiceRequestWarnInfos,
        ServiceSubWarnDoneFlag,
        ServiceRequestWarnDoneFlag,
        ServiceRequestWarnDoneInfos,
        ServiceReqCpgj,
        ServiceReqBuySellInfo,
        ServiceRequestStockPoolsInfos,
        ServiceReqCostPrice,
        ServiceRequestHotStockSelectItems,
        ServiceRequestHotStockSelectStockDetail,
        ServiceReqSighting,
        ServiceRequestHotStockSelectToTalItemRequest,
        ServiceRequestSelectStkPools,
        ServiceRequestSelectStkPoolTradingdays,
        ServiceRequestSelectStkPoolStocks,
        ServiceReqVipCosePrice,
        ServiceReqChipDistribution,
        ServiceReqSlztFund,
        ServiceSubMarketSapmleInfo,
        // second store
        ServiceSubMarketDetailInfo,
        ServiceSubExpertBlockInfo,
        ServiceSubExpertBlock,
        ServiceSubExpertBlockRank,
        ServiceReqExpertBlockCycle,
        ServiceReqExpertBlockMotion,
        ServiceRequestPressureLine,
        ServiceSubExpertBlockUpDown,
        ServiceSubExpertBlockSpecialStock,
        ServiceSubMinLinkageIndustry,
        ServiceSubMinLinkageConcept,
        ServiceReqChipDistributionEx,
    };
    return reporting.contains(type);
}

bool RequestStore::isSubscription(ServiceType type)
{
    // The type has to be asked because the family cannot tell: kline holds entries of both
    // ServiceSubKline and ServiceRequestKline, and only the first is listed. Types without a
    // family here, such as ServiceSubCmsPushMessage, are included too.
    static const QSet<int32_t> subscriptions = {
        ServiceSubBatchDyna,          ServiceSubOptionalDyna,        ServiceSubTick,
        ServiceSubKline,              ServiceSubTimeKline,           ServiceSubBidKline,
        ServiceSubBatchMoney,         ServiceSubOptionalMoney,       ServiceSubBlockAbnormalInfo,
        ServiceSubBatchFundAbnormal,  ServiceSubOptionalFundAbnormal, ServiceSubBatchBiddingBlock,
        ServiceSubBatchBidding,       ServiceSubOptionalBidding,     ServiceSubRiseFallInfo,
        ServiceSubShortMotionInfo,    ServiceSubRfmNumInfo,          ServiceSubRFMonitorInfo,
        ServiceSubPriceTickInfo,      ServiceSubIncDecPositionInfo,  ServiceSubMidAbnormalInfo,
        ServiceSubWarnDoneFlag,       ServiceSubCmsPushMessage,      ServiceSubMarketSapmleInfo,
        ServiceSubMarketDetailInfo,   ServiceSubExpertBlockInfo,     ServiceSubExpertBlock,
        ServiceSubExpertBlockRank,    ServiceSubExpertBlockUpDown,   ServiceSubExpertBlockSpecialStock,
        ServiceSubMinLinkageIndustry, ServiceSubMinLinkageConcept,
    };
    return subscriptions.contains(type);
}

void RequestStore::clearOnDisconnect()
{
    for (RequestFamilyBase *family : m_families) {
        // The flag was fixed when the family was constructed. Pending kline entries vanish here
        // while bidKline entries stay. The type table and the listeners are not touched, so an id
        // can remain in typeTable after its entry has gone.
        if (family->clearedOnDisconnect())
            family->clear();
    }
}

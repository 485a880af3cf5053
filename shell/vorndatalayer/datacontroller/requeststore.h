/*
 * Holds what DataController must remember between sending a request and delivering its answer. An
 * id leads through typeTable to a service type, and familyOf leads from that type to the family
 * whose map holds the arguments and callback under the same id. Code that knows the kind can use
 * the typed family member directly, while code that has only an id works through the
 * RequestFamilyBase interface. Listeners of pushes are kept apart from the families, so clearing
 * or failing a family does not affect them.
 */
#pragma once

#include "vorndatalayer_global.h"

#include "datacontroller/callbacks.h"
#include "datacontroller/requestfamily.h"
#include "datacontroller/servicetype.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <cstdint>
#include <list>
#include <map>
#include <string>

// Bundles the two arguments of a hotSelectStocks request, because a family stores a single request
// value per entry.
struct HotStockSelectStockArgs
{
    QVector<QString> blockCodes;
    QString selectType;
};

// Arguments of a poolStocks request; poolTradingDays needs just one int32_t and so has no struct.
struct PoolStocksArgs
{
    int32_t poolType = 0;
    uint64_t tradingDay = 0;
};

// Pending requests and subscriptions of DataController, one family per kind,
// the type table and the listeners of pushes. Owned by DataController and
// touched on the GUI thread only.
class VORNDATALAYER_EXPORT RequestStore
{
public:
    // Fills the type index; until it has run, familyOf would find nothing.
    RequestStore();
    // The indexes hold addresses of this object's own members, so a copy would point into the
    // original. Deleting the copy operations also keeps the compiler from supplying moves.
    RequestStore(const RequestStore &) = delete;
    RequestStore &operator=(const RequestStore &) = delete;

    // The braced flag on each family is clearedOnDisconnect: true lets clearOnDisconnect drop its
    // entries, false keeps them across a lost connection. A new family needs this choice and a row
    // in the constructor's table.
    RequestFamily<VornData::ReqBatchDynaInfo, VornData::DynaCallBack> batchDyna{true};
    RequestFamily<VornData::ReqOptionalDynaInfo, VornData::DynaCallBack> optionalDyna{true};
    RequestFamily<VornData::ReqTickInfo, VornData::TickCallBack> tick{true};
    RequestFamily<VornData::ReqKlineInfo, VornData::KlineCallBack> kline{true};
    // Shares its callback type with kline and bidKline but keeps its own map, since the stored
    // arguments differ.
    RequestFamily<VornData::ReqTimeKlineInfo, VornData::KlineCallBack> timeKline{true};
    // Kept on disconnect, unlike the other two K-line families.
    RequestFamily<std::string, VornData::KlineCallBack> bidKline{false};
    RequestFamily<VornData::ReqQueryCode, VornData::CodeInfoCallBack> codeInfo{true};
    RequestFamily<VornData::ReqBatchFundInfo, VornData::DynaCallBack> batchMoney{true};
    RequestFamily<VornData::ReqOptionalFundInfo, VornData::DynaCallBack> optionalMoney{true};
    // NoRequest fills the argument slot for kinds that ask nothing, so these entries have the same
    // shape as all others.
    RequestFamily<NoRequest, VornData::MarketSampleCallBack> marketSample{false};
    RequestFamily<std::string, VornData::RiseFallCallBack> riseFall{true};
    RequestFamily<VornData::ReqBlockAbnormalInfo, VornData::BlockAbnormalCallBack> blockAbnormal{true};
    RequestFamily<VornData::ReqBatchFundAbnormal, VornData::FundAbnormalCallBack> batchFundAbnormal{true};
    RequestFamily<VornData::ReqOptionalFundAbnormal, VornData::FundAbnormalCallBack> optionalFundAbnormal{true};
    RequestFamily<VornData::ReqBatchBiddingBlock, VornData::BiddingBlockCallBack> biddingBlock{false};
    RequestFamily<VornData::ReqBatchBidding, VornData::BiddingCallBack> batchBidding{false};
    RequestFamily<std::list<std::string>, VornData::BiddingCallBack> optionalBidding{false};
    RequestFamily<VornData::ReqShortMotionInfo, VornData::ShortMotionCallBack> shortMotion{true};
    RequestFamily<NoRequest, VornData::RfmNumCallBack> rfmNum{true};
    RequestFamily<VornData::ReqBatchRfmInfo, VornData::RiseFallMonitorCallBack> rfMonitor{true};
    RequestFamily<VornData::ReqPriceTickInfo, VornData::PriceTickCallBack> priceTick{true};
    RequestFamily<std::string, VornData::IncDecPosCallBack> incDecPos{true};
    RequestFamily<VornData::ReqZhibiaoInfo, VornData::ZhibiaoCallBack> zhibiao{true};
    RequestFamily<QString, VornData::CpgjCallBack> cpgj{false};
    RequestFamily<QString, VornData::SightingCallBack> sighting{false};
    RequestFamily<QString, VornData::BuySellCallBack> buySell{false};
    RequestFamily<VornData::ReqCostPrice, VornData::CostPriceCallBack> costPrice{false};
    RequestFamily<VornData::ReqCbfbRequest, VornData::ChipDistributionCallBack> chipDistribution{false};
    RequestFamily<VornData::ReqVipCostPrice, VornData::VipCostPriceCallBack> vipCostPrice{false};
    RequestFamily<VornData::ReqSlztFund, VornData::SlztFundCallBack> slztFund{false};
    RequestFamily<VornData::ReqMidAbnormalInfo, VornData::MidAbnormalCallBack> midAbnormal{true};
    RequestFamily<VornData::ReqAbnormalBlockInfo, VornData::AbnormalBlockCallBack> abnormalBlock{true};
    RequestFamily<std::list<std::string>, VornData::YearPreCloseCallBack> yearPreClose{true};
    // warn, messageWarn and deleteWarn answer through one callback type, yet stay separate
    // families because their arguments differ and each has its own service type.
    RequestFamily<VornData::WarnReqInfo, VornData::WarnResultCallBack> warn{false};
    RequestFamily<VornData::MessageWarnReqInfo, VornData::WarnResultCallBack> messageWarn{false};
    RequestFamily<std::string, VornData::WarnResultCallBack> deleteWarn{false};
    RequestFamily<uint64_t, VornData::WarnInfosCallBack> warnInfos{false};
    // Serves both the subscription and the one-time request for the flag, so whether an entry
    // outlives its delivery depends on the type in typeTable.
    RequestFamily<uint64_t, VornData::WarnFlagCallBack> warnFlag{false};
    RequestFamily<VornData::ReqWarnDoneInfo, VornData::WarnDoneInfosCallBack> warnDoneInfos{false};
    RequestFamily<VornData::StockPoolsRequest, VornData::StockPoolsCallBack> stockPools{false};
    RequestFamily<QString, VornData::HotSelectItemsCallBack> hotSelectItems{false};
    RequestFamily<NoRequest, VornData::HotSelectTotalsCallBack> hotSelectTotals{false};
    RequestFamily<HotStockSelectStockArgs, VornData::HotSelectStocksCallBack> hotSelectStocks{false};
    RequestFamily<NoRequest, VornData::SelectedPoolsCallBack> selectedPools{false};
    RequestFamily<int32_t, VornData::PoolTradingDaysCallBack> poolTradingDays{false};
    RequestFamily<PoolStocksArgs, VornData::PoolStocksCallBack> poolStocks{false};
    RequestFamily<NoRequest, VornData::TimeCallBack> serverTime{false};

    // Request id to the kind it was issued for.
    QHash<uint32_t, VornData::ServiceType> typeTable;

    // There is a single slot here and for pushMessageListener, so setting a new listener replaces
    // the former one.
    VornData::UserKickCallBack userKickListener;
    // One listener per key, visited in ascending key order; storing under a key already in use
    // replaces that listener alone.
    std::map<int32_t, VornData::TradeDayCallBack> tradeDayListeners;
    VornData::PushMessageCallBack pushMessageListener;
    std::map<uint32_t, VornData::CmsInfoCallBack> cmsInfoListeners;

    // The family that holds requests of a type; null for a type kept in no
    // family of this store.
    RequestFamilyBase *familyOf(VornData::ServiceType type) const;
    // Whether cancelling an id of this type reports if an entry was there
    // (true) or succeeds whatever it finds (false).
    static bool cancelReportsRemoval(VornData::ServiceType type);
    // Whether the type is a subscription: its entry stays after delivery.
    static bool isSubscription(VornData::ServiceType type);

    // A lost connection forgets these families, without callbacks.
    void clearOnDisconnect();

private:
    // Does not own the families; the pointers refer to the members above.
    QHash<int32_t, RequestFamilyBase *> m_familyOfType;
    // Lists each family once, so a walk does not meet tick twice for its two types, as a walk over
    // the hash would.
    std::vector<RequestFamilyBase *> m_families;
};

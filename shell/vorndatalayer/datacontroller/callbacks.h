/*
 * Defines the function types through which answers, subscription updates and pushes reach the
 * callers. A caller hands one over with its request, it is stored under the request id, and it
 * runs with that same id for each reply, so one function can serve several requests. The err
 * argument has to be read before the data, because a request that was never sent is reported
 * through it with kErrorNotConnected. The three stock-pool types that take pools, days or codes
 * have no err argument, and the push listeners have neither id nor err.
 */
#pragma once

#include "datacontroller/abnormalrecords.h"
#include "datacontroller/alertrecords.h"
#include "datacontroller/chiprecords.h"
#include "datacontroller/expertblockrecords.h"
#include "datacontroller/monitorrecords.h"
#include "datacontroller/moneyrecords.h"
#include "datacontroller/pushrecords.h"
#include "datacontroller/quoterecords.h"
#include "datacontroller/selectionrecords.h"
#include "datacontroller/snapshotrecords.h"

#include <QList>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>

// A forward declaration is enough because KlineCallBack passes the series only by pointer. Code
// that reads the series inside its callback has to include the full definition itself. The other
// records are passed by reference or value and come in with the headers above. Nearly all of those
// are const references, so a callback that wants to keep the data must copy it;
// MarketSampleCallBack gets a reference it can write through, and CodeInfoCallBack gets its own
// vector, which shares its data until one side changes it.
class DataKLine;

// What DataController's callers are called back with. The request id comes
// first, the server's return code last.
namespace VornData {

// The err of a one-shot request made while the link was not ready: nothing
// was sent, and the callback hears this once, after the call returned.
constexpr int32_t kErrorNotConnected = -1004;

// Quote and money arrays: the records live only while the callback runs.
using DynaCallBack = std::function<void(uint32_t id, char *records, int32_t count, int32_t err)>;
using KlineCallBack = std::function<void(uint32_t id, DataKLine *series, int32_t err)>;
using TickCallBack = std::function<void(uint32_t id, const Zhubi &ticks, int32_t err)>;
using PriceTickCallBack = std::function<void(uint32_t id, const PriceTickInfo &info, int32_t err)>;
using CodeInfoCallBack = std::function<void(uint32_t id, QVector<CodeInfo> codes, int32_t err)>;
using YearPreCloseCallBack = std::function<void(uint32_t id, const QVector<YearPreClosePrice> &prices, int32_t err)>;
using MarketSampleCallBack = std::function<void(uint32_t id, MarketSampleInfoResponse &info, int32_t err)>;
using RiseFallCallBack = std::function<void(uint32_t id, const StockRiseFallInfo &info, int32_t err)>;
using BlockAbnormalCallBack = std::function<void(uint32_t id, const BlockAbnormalInfo &info, int32_t err)>;
using FundAbnormalCallBack = std::function<void(uint32_t id, const FundAbnormalInfo &info, int32_t err)>;
using BiddingBlockCallBack = std::function<void(uint32_t id, const BiddingBlockInfo &info, int32_t err)>;
using BiddingCallBack = std::function<void(uint32_t id, const BiddingInfo &info, int32_t err)>;
using ShortMotionCallBack = std::function<void(uint32_t id, const ShortMotionInfo &info, int32_t err)>;
using RfmNumCallBack = std::function<void(uint32_t id, const RiseFallMonitorNumInfo &info, int32_t err)>;
using RiseFallMonitorCallBack = std::function<void(uint32_t id, const RiseFallMonitorInfo &info, int32_t err)>;
using IncDecPosCallBack = std::function<void(uint32_t id, const QVector<IncrDecPostion> &rows, int32_t err)>;
using ZhibiaoCallBack = std::function<void(uint32_t id, const ZhibiaoInfo &info, int32_t err)>;
using CpgjCallBack = std::function<void(uint32_t id, const QVector<CpgjInfo> &rows, int32_t err)>;
using SightingCallBack = std::function<void(uint32_t id, const QVector<SightingInfo> &rows, int32_t err)>;
using BuySellCallBack = std::function<void(uint32_t id, const QVector<BuySellInfo> &rows, int32_t err)>;
using CostPriceCallBack = std::function<void(uint32_t id, const QVector<AllCostInfo> &rows, int32_t err)>;
using ChipDistributionCallBack = std::function<void(uint32_t id, const ReqCbfbResponse &info, int32_t err)>;
using VipCostPriceCallBack = std::function<void(uint32_t id, const VipCostPriceVipResponse &info, int32_t err)>;
using SlztFundCallBack = std::function<void(uint32_t id, const SlztFundResponse &info, int32_t err)>;
using MidAbnormalCallBack = std::function<void(uint32_t id, const MidAbnormalInfo &info, int32_t err)>;
using AbnormalBlockCallBack = std::function<void(uint32_t id, const QVector<Block> &blocks, int32_t err)>;
using WarnResultCallBack = std::function<void(uint32_t id, int32_t err)>;
using WarnInfosCallBack = std::function<void(uint32_t id, const WarnInfo &info, int32_t err)>;
using WarnFlagCallBack = std::function<void(uint32_t id, int32_t flag, int32_t err)>;
using WarnDoneInfosCallBack = std::function<void(uint32_t id, const QVector<WarnDoneInfo> &rows, int32_t err)>;
using StockPoolsCallBack = std::function<void(uint32_t id, const StockPoolsResponse &info, int32_t err)>;
using HotSelectTotalsCallBack = std::function<void(uint32_t id, const QVector<TotalInfoItem> &rows, int32_t err)>;
using HotSelectItemsCallBack
    = std::function<void(uint32_t id, const QVector<BlockInfoItem> &rows, int32_t stockNum, int32_t err)>;
using HotSelectStocksCallBack = std::function<void(uint32_t id, const QVector<StockInfoItem> &rows, int32_t err)>;
using SelectedPoolsCallBack = std::function<void(uint32_t id, const QList<SelectedStkPoolItem> &pools)>;
using PoolTradingDaysCallBack = std::function<void(uint32_t id, const QVector<uint32_t> &days)>;
using PoolStocksCallBack = std::function<void(uint32_t id, const QVector<QString> &codes)>;
using TimeCallBack = std::function<void(uint32_t id, int32_t time, int32_t err)>;

// Second-store families.
using MarketDetailCallBack = std::function<void(uint32_t id, const MarketDetailInfo &info, int32_t err)>;
using ExpertBlockInfoCallBack = std::function<void(uint32_t id, const ExpertBlockInfoResponse &info, int32_t err)>;
using ExpertBlockCallBack = std::function<void(uint32_t id, const GetExpertBlockResponse &info, int32_t err)>;
using ExpertBlockRankCallBack = std::function<void(uint32_t id, const ExpertBlockRankResponse &info, int32_t err)>;
using ExpertBlockCycleCallBack = std::function<void(uint32_t id, const ExpertBlockCycleResponse &info, int32_t err)>;
using ExpertBlockMotionCallBack
    = std::function<void(uint32_t id, const ExpertBlockMotionResponse &info, int32_t err)>;
using PressureLineCallBack = std::function<void(uint32_t id, const PressureLineResponse &info, int32_t err)>;
using ExpertBlockUpDownCallBack
    = std::function<void(uint32_t id, const ExpertBlockUpDownResponse &info, int32_t err)>;
using ExpertBlockSpecialStockCallBack
    = std::function<void(uint32_t id, const ExpertBlockSpecialStockInfo &info, int32_t err)>;
using MinLinkageCallBack = std::function<void(uint32_t id, const QVector<MinLinkageIndustryRows> &rows, int32_t err)>;
using ChipDistributionExCallBack = std::function<void(uint32_t id, const ReqCbfbResponseEx &info, int32_t err)>;
using PeriodBlockCallBack = std::function<void(uint32_t id, const PeriodBlockResponse &info, int32_t err)>;
using VornFundCallBack = std::function<void(uint32_t id, const VornFundResponse &info, int32_t err)>;

// Listeners of pushes that carry no request id.
using UserKickCallBack = std::function<void(const UserLoginKickInfo &info)>;
using TradeDayCallBack = std::function<void(const TradeDayMsg &msg)>;
using PushMessageCallBack = std::function<void(const PushMessage &msg)>;
using CmsInfoCallBack = std::function<void(const CmsInfoMessage &msg)>;

} // namespace VornData

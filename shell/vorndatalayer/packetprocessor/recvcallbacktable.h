#pragma once

#include "datacontroller/vorndata.h"

#include <QList>
#include <QString>
#include <QVector>

#include <functional>

// The 47 receive slots through which the reply dispatcher delivers to the
// data controller. Each member is named after the receive function it is
// bound to; the comment gives its slot number. Records are passed by const
// reference and copied by the receiver if kept (slots 25 and 46 take theirs
// by non-const reference; slot 1's buffer belongs to the dispatcher and is freed
// when the call returns). Request id 0 marks pushed data.
struct RecvCallBackTable
{
    using Id = quint32;

    /* 0 */ std::function<int(VornData::ServiceType, Id)> getMask;
    /* 1 */ std::function<void(const Id &, char *, int)> recvBatchDyna;
    /* 2 */ std::function<void(const Id &, const QVector<VornData::Str_Stock> &)> recvOptionalDyna;
    /* 3 */ std::function<void(const Id &, const QVector<VornData::Str_MoneyMsg> &)> recvStockMoney;
    /* 4 */ std::function<void(const Id &, const VornData::KlineInfo &)> recvKline;
    /* 5 */ std::function<void(const Id &, const VornData::KlineInfo &)> recvTimeKline;
    /* 6 */ std::function<void(const Id &, const VornData::KlineInfo &)> recvBidKline;
    /* 7 */ std::function<void(const Id &, const VornData::Zhubi &)> recvTick;
    /* 8 */ std::function<void(const Id &, const QVector<VornData::CodeInfo> &)> recvCodeInfo;
    /* 9 */ std::function<void(const Id &, const VornData::StockRiseFallInfo &)> recvRiseFallInfo;
    /* 10 */ std::function<void(Id, const VornData::BlockAbnormalInfo &)> recvBlockAbnormalInfo;
    /* 11 */ std::function<void(Id, const VornData::FundAbnormalInfo &)> recvFundAbnormalInfo;
    /* 12 */ std::function<void(Id, const VornData::BiddingBlockInfo &)> recvBiddingBlockInfo;
    /* 13 */ std::function<void(Id, const VornData::BiddingInfo &)> recvBiddingInfo;
    /* 14 */ std::function<void(Id, const VornData::ShortMotionInfo &)> recvShortMotionInfo;
    /* 15 */ std::function<void(Id, const VornData::RiseFallMonitorNumInfo &)> recvRfmNumInfo;
    /* 16 */ std::function<void(Id, const VornData::RiseFallMonitorInfo &)> recvRiseFallMonitorInfo;
    /* 17 */ std::function<void(Id, quint32)> recvTime;
    /* 18 */ std::function<void(Id, const VornData::PriceTickInfo &)> recvPriceTickInfo;
    /* 19 */ std::function<void(Id, const QVector<VornData::IncrDecPostion> &)> recvIncDecPosInfo;
    /* 20 */ std::function<void(Id, const VornData::ZhibiaoInfo &)> recvZhibiaoInfo;
    /* 21 */ std::function<void(Id, const QVector<VornData::CpgjInfo> &)> recvCpgjInfo;
    /* 22 */ std::function<void(Id, const QVector<VornData::SightingInfo> &)> recvSightingInfo;
    /* 23 */ std::function<void(Id, const QVector<VornData::BuySellInfo> &)> recvBuySellInfo;
    /* 24 */ std::function<void(Id, const QVector<VornData::AllCostInfo> &)> recvCostPriceInfo;
    /* 25 */ std::function<void(Id, VornData::ReqCbfbResponse &)> recvChipDistributionInfo;
    /* 26 */ std::function<void(Id, const VornData::VipCostPriceVipResponse &)> recvVipCostPriceInfo;
    /* 27 */ std::function<void(Id, const VornData::SlztFundResponse &)> recvSlztInfo;
    /* 28 */ std::function<void(Id, const VornData::MidAbnormalInfo &)> recvMidAbnormalInfo;
    /* 29 */ std::function<void(Id, const QVector<VornData::Block> &)> recvAbnormalBlockInfo;
    /* 30 */ std::function<void(Id, const QVector<VornData::YearPreClosePrice> &)> recvYearPreClosePrice;
    /* 31 */ std::function<void(Id, int)> recvWarnResult;
    /* 32 */ std::function<void(Id, const VornData::WarnInfo &, int)> recvWarnInfos;
    /* 33 */ std::function<void(Id, int, int)> recvWarnFlag;
    /* 34 */ std::function<void(Id, const QVector<VornData::WarnDoneInfo> &, int)> recvWarnDoneInfos;
    /* 35 */ std::function<void(Id, const VornData::StockPoolsResponse &, int)> recvStockPoolInfos;
    /* 36 */ std::function<void(Id, const QVector<VornData::TotalInfoItem> &, int)> recvHotStockSelectToTalItemInfos;
    /* 37 */ std::function<void(Id, const QVector<VornData::BlockInfoItem> &, int, int)> recvHotStockSelectItemInfos;
    /* 38 */ std::function<void(Id, const QVector<VornData::StockInfoItem> &, int)> recvHotStockSelectDetailInfos;
    /* 39 */ std::function<void(Id, const QList<VornData::SelectedStkPoolItem> &)> recvSelectedStkPoolsInfo;
    /* 40 */ std::function<void(Id, const QVector<unsigned int> &)> recvSelectedStkPoolTradingdaysInfo;
    /* 41 */ std::function<void(Id, const QVector<QString> &)> recvSelectedStkPoolStocksInfo;
    /* 42 */ std::function<void(const VornData::UserLoginKickInfo &)> recvUserKick;
    /* 43 */ std::function<void(const VornData::TradeDayMsg &)> recvTradeDay;
    /* 44 */ std::function<void(const VornData::PushMessage &)> recvPushMessage;
    /* 45 */ std::function<void(const VornData::CmsInfoMessage &)> recvCmsInfoMessage;
    /* 46 */ std::function<void(const Id &, VornData::MarketSampleInfoResponse &)> recvMarketSampleInfo;
};

// Slot count, for checks that every slot is bound.
constexpr int kRecvCallBackSlotCount = 47;

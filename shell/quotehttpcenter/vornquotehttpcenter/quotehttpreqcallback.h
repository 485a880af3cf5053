/*
 * Gives each kind of request a callback signature and gathers those callbacks in one record, so
 * that requests with different result types can wait in a single map. When a request is sent, the
 * center fills the type and the one member that belongs to it. When the reply or a network error
 * comes, it reads the type again to choose the member to call. Type and member must therefore
 * agree: with a mismatch the chosen member is an empty function, which is skipped, and the caller
 * hears nothing.
 */
#pragma once

#include "vornquotehttpcenter/klinetrainingdefine.h"
#include "vornquotehttpcenter/moneyeffectdefine.h"
#include "vornquotehttpcenter/orgmonitordefine.h"
#include "vornquotehttpcenter/quotehttpret.h"

#include <QVector>

#include <functional>

// The result is a local of the delivering code and dies when the callback returns, so a callback
// copies what it wants to keep. The float and bool callbacks below take a plain reference instead;
// that binds because the delivered result is a non-const variable.
template<typename Result>
using QuoteHttpCallBack = std::function<void(const QuoteHttpRet &, const Result &)>;

using KlineTrainingInfoCallBack = QuoteHttpCallBack<KlineTrainingInfo>;
using KlineTrainingShapeInfoCallBack = QuoteHttpCallBack<QVector<KlineTrainingShapeInfo>>;
using GameResultCallBack = std::function<void(const QuoteHttpRet &, float &)>;
using RecordStatusCallBack = std::function<void(const QuoteHttpRet &, bool &)>;
using MyRecordInfoCallBack = QuoteHttpCallBack<QVector<MyRecordInfo>>;
using OthersRecordInfoCallBack = QuoteHttpCallBack<QVector<OthersRecordInfo>>;
using RanklistCallBack = QuoteHttpCallBack<RankListInfo>;
using MoneyEffectOverviewChartCallBack = QuoteHttpCallBack<MoneyEffect::OverviewChartResult>;
using MoneyEffectHeatDegreeCallBack = QuoteHttpCallBack<MoneyEffect::HeatDegreeResult>;
using MoneyEffectBlockTableCallBack = QuoteHttpCallBack<MoneyEffect::BlockTableResult>;
using MoneyEffectStockTableCallBack = QuoteHttpCallBack<MoneyEffect::StockTableResult>;
using PkKlineTrainingInfoCallBack = QuoteHttpCallBack<PkKlineTrainingInfo>;
using PkGameResultCallBack = std::function<void(const QuoteHttpRet &, float &)>;
using MyPkRecordInfoCallBack = QuoteHttpCallBack<MyPkRecordInfoDatas>;
using OrgMonitorTradingDayCallBack = QuoteHttpCallBack<OrgMonitor::TradingDayResult>;
using OrgMonitorTractorListCallBack = QuoteHttpCallBack<OrgMonitor::TractorListResult>;
using OrgMonitorBigOrderCallBack = QuoteHttpCallBack<OrgMonitor::BigOrderResult>;
using OrgMonitorTractorDetailCallBack = QuoteHttpCallBack<OrgMonitor::TractorDetailResult>;
using OrgMonitorBigOrderDetailCallBack = QuoteHttpCallBack<OrgMonitor::BigOrderDetailResult>;
using OrgMonitorTractorTradeCallBack = QuoteHttpCallBack<OrgMonitor::TractorTradeResult>;
using OrgMonitorBigOrderSectionCallBack = QuoteHttpCallBack<OrgMonitor::BigOrderSectionResult>;
using OrgMonitorTractorTotalCallBack = QuoteHttpCallBack<OrgMonitor::TractorTotalResult>;
using OrgMonitorBigOrderTotalCallBack = QuoteHttpCallBack<OrgMonitor::BigOrderTotalResult>;

// One request in flight: its type and the caller's callback, in the member of that type.
struct QuoteHttpReqCallBack
{
    // 0 is no value of QuoteHttpReqType, so a record whose type was never set reaches the default
    // branch of deliver and calls nothing.
    qint32 type = 0;

    // sendGet and sendPost set one of these through a pointer to member; the others stay empty.
    KlineTrainingInfoCallBack klineTrainingInfo;
    KlineTrainingShapeInfoCallBack klineTrainingShapeInfo;
    GameResultCallBack gameResult;
    RecordStatusCallBack recordStatus; // types 4 and 5
    MyRecordInfoCallBack myRecordInfo;
    OthersRecordInfoCallBack othersRecordInfo;
    RanklistCallBack ranklist;
    MoneyEffectOverviewChartCallBack moneyEffectOverviewChart;
    MoneyEffectHeatDegreeCallBack moneyEffectHeatDegree;
    MoneyEffectBlockTableCallBack moneyEffectBlockTable;
    MoneyEffectStockTableCallBack moneyEffectStockTable;
    PkKlineTrainingInfoCallBack pkKlineTrainingInfo;
    PkGameResultCallBack pkGameResult;
    MyPkRecordInfoCallBack myPkRecordInfo;
    OrgMonitorTradingDayCallBack orgMonitorTradingDay;
    OrgMonitorTractorListCallBack orgMonitorTractorList;
    OrgMonitorBigOrderCallBack orgMonitorBigOrder;
    OrgMonitorTractorDetailCallBack orgMonitorTractorDetail;
    OrgMonitorBigOrderDetailCallBack orgMonitorBigOrderDetail;
    OrgMonitorTractorTradeCallBack orgMonitorTractorTrade;
    OrgMonitorBigOrderSectionCallBack orgMonitorBigOrderSection;
    OrgMonitorTractorTotalCallBack orgMonitorTractorTotal;
    OrgMonitorBigOrderTotalCallBack orgMonitorBigOrderTotal;
};

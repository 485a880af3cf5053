/*
 * Numbers the kinds of request. The number is stored with the request in flight and later selects
 * both the parse method and the callback, so two kinds must not share a value.
 */
#pragma once

/* The values run from 1 to 24 without a gap, which leaves 0 free for a record with no type. */
enum QuoteHttpReqType : int {
    QuoteHttpReq_KlineTrainingInfo = 1,
    QuoteHttpReq_KlineTrainingShapeInfo = 2,
    QuoteHttpReq_GameResult = 3,
    QuoteHttpReq_PostRecordStatus = 4,
    QuoteHttpReq_RecordStatus = 5,
    QuoteHttpReq_MyRecordInfo = 6,
    QuoteHttpReq_OthersRecordInfo = 7,
    QuoteHttpReq_Ranklist = 8,
    QuoteHttpReq_MoneyEffectOverviewChart = 9,
    QuoteHttpReq_MoneyEffectHeatDegree = 10,
    QuoteHttpReq_MoneyEffectBlockTable = 11,
    QuoteHttpReq_MoneyEffectStockTable = 12,
    QuoteHttpReq_PkKlineTrainingInfo = 13,
    QuoteHttpReq_PkGameResult = 14,
    QuoteHttpReq_MyPkRecordInfo = 15,
    QuoteHttpReq_OrgMonitorTradingDay = 16,
    QuoteHttpReq_OrgMonitorTractorList = 17,
    QuoteHttpReq_OrgMonitorBigOrder = 18,
    QuoteHttpReq_OrgMonitorTractorDetail = 19,
    QuoteHttpReq_OrgMonitorBigOrderDetail = 20,
    QuoteHttpReq_OrgMonitorTractorTrade = 21,
    QuoteHttpReq_OrgMonitorBigOrderSection = 22,
    QuoteHttpReq_OrgMonitorTractorTotal = 23,
    QuoteHttpReq_OrgMonitorBigOrderTotal = 24,
};

/* Both bounds are inclusive. An enumerator added after 24 has to become the new last one here. */
constexpr int kQuoteHttpReqTypeFirst = QuoteHttpReq_KlineTrainingInfo;
constexpr int kQuoteHttpReqTypeLast = QuoteHttpReq_OrgMonitorBigOrderTotal;

#pragma once

#include "vornquotehttpcenter_global.h"
#include "vornquotehttpcenter/klinetrainingdefine.h"
#include "vornquotehttpcenter/moneyeffectdefine.h"
#include "vornquotehttpcenter/orgmonitordefine.h"
#include "vornquotehttpcenter/quotehttpret.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// Turns reply bodies of the quote-HTTP server into result records. Each parse
// method fills the record it is given (which the caller made with its
// defaults) and returns the header with reqId left at its default.
//
// Days and times are read in exchange time (UTC+8), whatever the machine's zone.
class VORNQUOTEHTTPCENTER_EXPORT QuoteHttpJsonParser
{
public:
    QuoteHttpRet parseKlineTrainingInfo(const QByteArray &body, KlineTrainingInfo &result);
    QuoteHttpRet parseKlineTrainingShapeInfo(const QByteArray &body, QVector<KlineTrainingShapeInfo> &result);
    QuoteHttpRet parseGameResult(const QByteArray &body, float &result);
    QuoteHttpRet parseRecordStatus(const QByteArray &body, bool &result);
    QuoteHttpRet parseMyRecordInfo(const QByteArray &body, QVector<MyRecordInfo> &result);
    QuoteHttpRet parseOthersRecordInfo(const QByteArray &body, QVector<OthersRecordInfo> &result);
    QuoteHttpRet parseRanklist(const QByteArray &body, RankListInfo &result);
    QuoteHttpRet parseMoneyEffectOverviewChart(const QByteArray &body, MoneyEffect::OverviewChartResult &result);
    QuoteHttpRet parseMoneyEffectHeatDegree(const QByteArray &body, MoneyEffect::HeatDegreeResult &result);
    QuoteHttpRet parseMoneyEffectBlockTable(const QByteArray &body, MoneyEffect::BlockTableResult &result);
    QuoteHttpRet parseMoneyEffectStockTable(const QByteArray &body, MoneyEffect::StockTableResult &result);
    QuoteHttpRet parsePkKlineTrainingInfo(const QByteArray &body, PkKlineTrainingInfo &result);
    QuoteHttpRet parsePkGameResult(const QByteArray &body, float &result);
    QuoteHttpRet parseMyPkRecordInfo(const QByteArray &body, MyPkRecordInfoDatas &result);
    QuoteHttpRet parseOrgMonitorTradingDay(const QByteArray &body, OrgMonitor::TradingDayResult &result);
    QuoteHttpRet parseOrgMonitorTractorList(const QByteArray &body, OrgMonitor::TractorListResult &result);
    QuoteHttpRet parseOrgMonitorBigOrder(const QByteArray &body, OrgMonitor::BigOrderResult &result);
    QuoteHttpRet parseOrgMonitorTractorDetail(const QByteArray &body, OrgMonitor::TractorDetailResult &result);
    QuoteHttpRet parseOrgMonitorBigOrderDetail(const QByteArray &body, OrgMonitor::BigOrderDetailResult &result);
    QuoteHttpRet parseOrgMonitorTractorTrade(const QByteArray &body, OrgMonitor::TractorTradeResult &result);
    QuoteHttpRet parseOrgMonitorBigOrderSection(const QByteArray &body, OrgMonitor::BigOrderSectionResult &result);
    QuoteHttpRet parseOrgMonitorTractorTotal(const QByteArray &body, OrgMonitor::TractorTotalResult &result);
    QuoteHttpRet parseOrgMonitorBigOrderTotal(const QByteArray &body, OrgMonitor::BigOrderTotalResult &result);

    // Seconds since 1970 of 00:00 exchange time of a day written "yyyyMMdd";
    // 0 when the text names no such day.
    static qint64 dayToTime_t(const QString &day);
    // A day number yyyyMMdd as 15:00 exchange time of that day, in seconds;
    // 54000 when the number is no day.
    static qint32 dayStamp(qint32 day);
};

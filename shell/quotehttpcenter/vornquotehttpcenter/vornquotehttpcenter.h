#pragma once

#include "vornquotehttpcenter_global.h"
#include "httpclient/httpclientcallback.h"
#include "vornquotehttpcenter/quotehttpjsonparser.h"
#include "vornquotehttpcenter/quotehttpreqcallback.h"
#include "vornquotehttpcenter/quotehttpreqtype.h"

#include <QByteArray>
#include <QMap>
#include <QNetworkReply>
#include <QString>

#include <memory>

class HttpClient;

// JSON-over-HTTP requests to the quote-HTTP server (K-line training, money
// effect, institution monitor). Every request method returns the request id
// of the HTTP client, or -1 before init and after unInit, and calls its
// callback at most once, later, from the event loop: with the parsed result,
// or with the type's default result on a transport error. A request without
// a complete reply 10 s after the client sent it (GET and POST alike) is
// aborted and called back with QNetworkReply::TimeoutError. A cancelled
// request is never called back.
//
// GUI thread only, callbacks included.
class VORNQUOTEHTTPCENTER_EXPORT VornQuoteHttpCenter
{
public:
    static VornQuoteHttpCenter *getInstance();

    void init();
    void unInit();

    // K-line training.
    qint64 reqKlineTrainingInfo(const QString &type, const KlineTrainingInfoCallBack &callBack);
    qint64 reqKlineTrainingShapeInfo(const KlineTrainingShapeInfoCallBack &callBack);
    qint64 postGameResult(GameResultInfo info, const GameResultCallBack &callBack);
    qint64 postRecordStatus(bool open, const RecordStatusCallBack &callBack);
    qint64 reqRecordStatus(const RecordStatusCallBack &callBack);
    qint64 reqMyRecordInfo(MyRecordReqInfo info, const MyRecordInfoCallBack &callBack);
    qint64 reqOthersRecordInfo(OthersRecordReqInfo info, const OthersRecordInfoCallBack &callBack);
    qint64 reqRanklist(QString type, QString duration, const RanklistCallBack &callBack);
    qint64 reqPkKlineTrainingInfo(quint64 rival, const PkKlineTrainingInfoCallBack &callBack);
    qint64 postPkGameResult(PkGameResultInfo info, const PkGameResultCallBack &callBack);
    qint64 reqMyPkRecordInfo(MyPkRecordReqInfo info, const MyPkRecordInfoCallBack &callBack);

    // Money effect.
    qint64 reqMoneyEffectOverviewChart(const MoneyEffectOverviewChartCallBack &callBack, const QString &type);
    qint64 reqMoneyEffectHeatDegree(const MoneyEffectHeatDegreeCallBack &callBack);
    qint64 reqMoneyEffectBlockTable(const MoneyEffectBlockTableCallBack &callBack, const QString &type);
    qint64 reqMoneyEffectStockTable(const MoneyEffectStockTableCallBack &callBack, bool needInfo,
                                    const QString &type);

    // Institution monitor.
    qint64 reqOrgMonitorTradingDay(const OrgMonitor::TradingDayReq &req,
                                   const OrgMonitorTradingDayCallBack &callBack);
    qint64 reqOrgMonitorTractorList(const OrgMonitor::TractorListReq &req,
                                    const OrgMonitorTractorListCallBack &callBack);
    qint64 reqOrgMonitorBigOrder(const OrgMonitor::BigOrderReq &req, const OrgMonitorBigOrderCallBack &callBack);
    qint64 reqOrgMonitorTractorDetail(const OrgMonitor::TractorDetailReq &req,
                                      const OrgMonitorTractorDetailCallBack &callBack);
    qint64 reqOrgMonitorBigOrderDetail(const OrgMonitor::BigOrderDetailReq &req,
                                       const OrgMonitorBigOrderDetailCallBack &callBack);
    qint64 reqOrgMonitorTractorTrade(const OrgMonitor::TractorTradeReq &req,
                                     const OrgMonitorTractorTradeCallBack &callBack);
    qint64 reqOrgMonitorBigOrderSection(const OrgMonitor::BigOrderSectionReq &req,
                                        const OrgMonitorBigOrderSectionCallBack &callBack);
    qint64 reqOrgMonitorTractorTotal(const OrgMonitor::TractorTotalReq &req,
                                     const OrgMonitorTractorTotalCallBack &callBack);
    qint64 reqOrgMonitorBigOrderTotal(const OrgMonitor::BigOrderTotalReq &req,
                                      const OrgMonitorBigOrderTotalCallBack &callBack);

    void cancle(qint64 reqId);
    void cancel(qint64 reqId);
    void clearCache();

    // Sets the time-out of the requests made from now on; 0 or less restores 10 s.
    void setRequestTimeoutForTest(int ms);

private:
    VornQuoteHttpCenter();
    ~VornQuoteHttpCenter();

    QString getKlineTrainIp();
    void finishedFun(qint64 reqId, const QByteArray &body);
    void errorFun(qint64 reqId, QNetworkReply::NetworkError error);
    void progressFun(qint64 reqId, qint64 received, qint64 total);

    // body null: a transport error, the header is already filled.
    void deliver(const QuoteHttpReqCallBack &record, const QByteArray *body, const QuoteHttpRet &header);

    template<typename CallBack>
    qint64 sendGet(int type, CallBack QuoteHttpReqCallBack::*member, const CallBack &callBack, const QString &path,
                   const char *signature);
    template<typename CallBack>
    qint64 sendPost(int type, CallBack QuoteHttpReqCallBack::*member, const CallBack &callBack, const QString &path,
                    const QByteArray &body, const char *signature);

    QMap<qint64, QuoteHttpReqCallBack> m_reqMap;
    HttpClientCallBack m_callBack;
    HttpClient *m_pHttpClient = nullptr;
    std::shared_ptr<QuoteHttpJsonParser> m_parser;
    int m_timeoutMs;
};

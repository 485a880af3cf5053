/*
 * Sends the requests of the quote center to one configured HTTP server and hands each answer to
 * the callback of its caller. A request method builds a path or a JSON body, and sendGet or
 * sendPost passes it to the client and files the callback in m_reqMap under the id the client
 * returns. The client reports back to finishedFun or errorFun, which take the record out of the
 * map and let deliver pick the parse method by type. init must come before the first request;
 * without it a request returns -1. Nothing here locks the map, so requests and answers belong on
 * one thread.
 */
#include "vornquotehttpcenter.h"

#include "httpclient/httpclient.h"
#include "vornquotehttpcenter/jsonbodywriter.h"
#include "markettime.h"
#include "vornauthenopt.h"
#include "vorncfg.h"

#include <QDebug>
#include <QJsonArray>
#include <QUrl>
#include <QUrlQuery>

#include <limits>

namespace {

// Ten seconds, used at the start and again whenever setRequestTimeoutForTest is given no positive
// number.
constexpr int kRequestTimeoutMs = 10 * 1000;
// 4294967295 serves queryTime twice: as the text for "no time" and as the highest second it will
// send.
constexpr quint32 kInvalidTime = std::numeric_limits<quint32>::max();
constexpr auto kJsonContentType = "application/json";
// The most one answer may hold: every answer is a JSON document of candle
// or training data, parsed whole in memory; a full history of daily
// candles is well under a megabyte.
constexpr qint64 kMaxAnswerBytes = 8LL * 1024 * 1024;
// The configuration key of the server address. The request paths are appended to that address and
// begin with a slash.
constexpr auto kBaseKey = "klinetrain";

// One fixed text for all transport failures; what went wrong is told by the code in the header.
// The literal holds non-ASCII characters and is decoded as UTF-8, so this source has to stay in
// UTF-8.
QString networkErrorText()
{
    return QString::fromUtf8("请求发送网络错误");
}

// Caller texts may not change the shape of the query: only characters that
// would (separators, spaces, '%', '#', non-ASCII) are percent-encoded.
QString queryText(const QString &text)
{
    // Comma and colon are left as they are, and "a&b" becomes "a%26b". The encoded bytes are plain
    // ASCII, so reading them as Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral(",:")));
}

// Joins the codes of a list into one query value: "600000" and "000001" give "600000,000001". An
// empty list gives an empty value, so the parameter is still sent, with nothing after the equals
// sign.
QString queryCodes(const QStringList &codes)
{
    // Each code is encoded by itself before the join, and the comma between two codes is added
    // unencoded.
    QStringList encoded;
    encoded.reserve(codes.size());
    for (const QString &code : codes)
        encoded.append(queryText(code));
    return encoded.join(QLatin1Char(','));
}

// Writes a time as seconds since 1970, which do not depend on the zone the QDateTime carries. One
// minute after the start of 1970 in UTC gives "60". An invalid time gives "4294967295" and not 0,
// since 0 is itself a time that can be sent.
QString queryTime(const QDateTime &time)
{
    if (!time.isValid())
        return QString::number(kInvalidTime);
    const qint64 secs = time.toSecsSinceEpoch();
    // The check is made on 64 bits, before any narrowing, so a time before 1970 or past the 32-bit
    // range becomes the "no time" value instead of wrapping round to another date.
    if (secs < 0 || secs > qint64(kInvalidTime))
        return QString::number(kInvalidTime);
    return QString::number(secs);
}

// Writes the trading day that MarketTime finds for the given instant. Here an invalid date gives
// "0", unlike queryTime, which marks a missing value with the highest number.
QString queryDay(const QDateTime &day)
{
    if (!day.isValid())
        return QStringLiteral("0");
    return QString::number(MarketTime::tradingDayOf(day.toSecsSinceEpoch()));
}

// Shortens a URL for the log: the path and the names of the query parameters stay, while their
// values, any user info and the fragment go. A request for "/a?uid=7&type=x" is logged with
// "/a?uid=...&type=...".
QString urlForDebug(const QString &url)
{
    const QUrl parsed(url);
    QString out = parsed.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    if (parsed.hasQuery()) {
        QStringList keys;
        // queryItems returns its list by value, so the loop keeps that list alive although the
        // QUrlQuery it came from is already gone.
        for (const auto &item : QUrlQuery(parsed).queryItems())
            keys.append(item.first + QStringLiteral("=..."));
        out += QLatin1Char('?') + keys.join(QLatin1Char('&'));
    }
    return out;
}

// Asked again for each request and not stored here, so after a change of user the next request
// carries the new id.
quint64 signedInUserId()
{
    return VornAuthenOpt::instance()->logUserInfo().userId;
}

QString signedInNickname()
{
    return VornAuthenOpt::instance()->getUserProfile().nickname;
}

// Keeps the order of the values. An empty vector becomes an empty array, so the field is still
// present in the body.
QJsonArray intArray(const QVector<qint32> &values)
{
    QJsonArray array;
    for (qint32 value : values)
        array.append(value);
    return array;
}

// Last step of every delivery. The type of the parse method fixes Result, so a callback that
// cannot take that result does not compile. A null body means a transport failure: parsing is
// skipped and the caller gets the given header with a default result. With a body, the header that
// counts is the one the parser returns.
template<typename Result, typename CallBack>
void runCallBack(const CallBack &callBack, QuoteHttpJsonParser &parser,
                 QuoteHttpRet (QuoteHttpJsonParser::*parse)(const QByteArray &, Result &), const QByteArray *body,
                 const QuoteHttpRet &header)
{
    // The braces matter for float and bool: they start at 0 and false. Without them a failed
    // request would hand an uninitialised value to the callback.
    Result result{};
    QuoteHttpRet ret = header;
    if (body) {
        ret = (parser.*parse)(*body, result);
        // The parser does not know the id and leaves reqId at its default, the highest qint64, so
        // the real id is put back here.
        ret.reqId = header.reqId;
    }
    // A caller may pass no callback. Calling an empty std::function would throw, so the result is
    // just dropped.
    if (callBack)
        callBack(ret, result);
}

} // namespace

// Creates no client. Until init has run, sendGet and sendPost return -1.
VornQuoteHttpCenter::VornQuoteHttpCenter()
    : m_timeoutMs(kRequestTimeoutMs)
{
}

VornQuoteHttpCenter::~VornQuoteHttpCenter() = default;

VornQuoteHttpCenter *VornQuoteHttpCenter::getInstance()
{
    // Built on the first call and shared by all later ones; the language makes this first
    // construction happen once even if several threads arrive together.
    static VornQuoteHttpCenter center;
    return &center;
}

// A second init while a client exists keeps that client and its pending requests.
void VornQuoteHttpCenter::init()
{
    if (m_pHttpClient)
        return;
    // The client has no QObject parent that would delete it; unInit releases it.
    m_pHttpClient = new HttpClient(nullptr);
    m_parser = std::make_shared<QuoteHttpJsonParser>();
    // The same three handlers are passed with each request, so the id is the only thing that tells
    // the answers apart. They capture this, so the center has to outlive the client's use of them.
    m_callBack.error = [this](qint64 id, QNetworkReply::NetworkError error) { errorFun(id, error); };
    m_callBack.finished = [this](qint64 id, const QByteArray &body) { finishedFun(id, body); };
    m_callBack.progress = [this](qint64 id, qint64 received, qint64 total) { progressFun(id, received, total); };
}

// Drops all pending requests and the client. After the map is cleared, an answer to an old id
// finds no record and its callback is not run. The parser is left in place, and init can be called
// again afterwards.
void VornQuoteHttpCenter::unInit()
{
    if (!m_pHttpClient)
        return;
    for (auto it = m_reqMap.cbegin(); it != m_reqMap.cend(); ++it)
        m_pHttpClient->cancle(it.key());
    // Deletion waits for the event loop. unInit may be called from a callback that the client
    // itself is still running, and deleting the client at once would pull it away under that call.
    m_pHttpClient->deleteLater();
    m_pHttpClient = nullptr;
    m_reqMap.clear();
}

void VornQuoteHttpCenter::cancle(qint64 reqId)
{
    if (!m_pHttpClient)
        return;
    // The record goes first, so whatever the client still reports for this id finds nothing and
    // the caller's callback stays silent. An id that is unknown or already answered is not passed
    // to the client at all.
    if (m_reqMap.remove(reqId) > 0)
        m_pHttpClient->cancle(reqId);
}

// The same operation under a second spelling.
void VornQuoteHttpCenter::cancel(qint64 reqId)
{
    cancle(reqId);
}

// Has no effect; pending requests stay as they are.
void VornQuoteHttpCenter::clearCache() {}

void VornQuoteHttpCenter::setRequestTimeoutForTest(int ms)
{
    // Applies to requests sent from now on, because the timeout is handed over at sending. 200
    // gives 200 ms; 0 or a negative number brings back 10000 ms.
    m_timeoutMs = ms > 0 ? ms : kRequestTimeoutMs;
}

// Read for each request, just before the path is appended.
QString VornQuoteHttpCenter::getKlineTrainIp()
{
    return Vorncfg::getInstance()->quoteHttpSrvCfg(QLatin1String(kBaseKey));
}

// Common part of the GET requests. The compiler checks that the callback fits the member, but not
// that type is the number deliver links with that member; the caller has to pass a matching pair.
// Returns the client's id, which cancle accepts, or -1 before init or after unInit.
template<typename CallBack>
qint64 VornQuoteHttpCenter::sendGet(int type, CallBack QuoteHttpReqCallBack::*member, const CallBack &callBack,
                                    const QString &path, const char *signature)
{
    // Despite the word in the log the program goes on. The callback is not stored and will not
    // run, so -1 is the only sign the caller gets.
    if (!m_pHttpClient) {
        qDebug().noquote() << QStringLiteral("ASSERT: ") + QLatin1String(signature);
        return -1;
    }
    QuoteHttpReqCallBack record;
    record.*member = callBack;
    record.type = type;
    const QString url = getKlineTrainIp() + path;
    // Goes through urlForDebug, so the log shows which parameters were sent but not their values.
    qDebug().noquote() << QLatin1String(signature) << "url:" << urlForDebug(url);
    const qint64 id = m_pHttpClient->get(url, m_callBack, m_timeoutMs, kMaxAnswerBytes);
    // The id is known only once get has returned, so the record is filed after the request starts.
    // An answer delivered inside get would find no record and be lost; answers have to come later,
    // from the event loop.
    m_reqMap.insert(id, record);
    return id;
}

// Counterpart of sendGet for requests with a JSON body, with the same rule for type and member and
// the same -1 without a client.
template<typename CallBack>
qint64 VornQuoteHttpCenter::sendPost(int type, CallBack QuoteHttpReqCallBack::*member, const CallBack &callBack,
                                     const QString &path, const QByteArray &body, const char *signature)
{
    if (!m_pHttpClient) {
        qDebug().noquote() << QStringLiteral("ASSERT: ") + QLatin1String(signature);
        return -1;
    }
    QuoteHttpReqCallBack record;
    record.*member = callBack;
    record.type = type;
    const QString url = getKlineTrainIp() + path;
    qDebug().noquote() << QLatin1String(signature) << "url:" << urlForDebug(url);
    // The client sends one request at a time: a POST left waiting for ever
    // would hold back every later request of the object.
    const qint64 id =
        m_pHttpClient->post(url, body, m_callBack, m_timeoutMs, QString::fromLatin1(kJsonContentType), kMaxAnswerBytes);
    // As in sendGet, the record can be filed only after the client has given the id.
    m_reqMap.insert(id, record);
    return id;
}

qint64 VornQuoteHttpCenter::reqKlineTrainingInfo(const QString &type, const KlineTrainingInfoCallBack &callBack)
{
    // Both values go into one arg call, which fills the markers in a single pass. With chained
    // calls, an encoded text such as "a%26b" would bring a new marker, %26, that the next call
    // could replace.
    const QString path = QStringLiteral("/kline/train/stockinfo?uid=%1&type=%2")
                             .arg(QString::number(signedInUserId()), queryText(type));
    return sendGet(QuoteHttpReq_KlineTrainingInfo, &QuoteHttpReqCallBack::klineTrainingInfo, callBack, path,
                   Q_FUNC_INFO);
}

qint64 VornQuoteHttpCenter::reqKlineTrainingShapeInfo(const KlineTrainingShapeInfoCallBack &callBack)
{
    const QString path = QStringLiteral("/kline/train/shapeinfo?uid=%1").arg(QString::number(signedInUserId()));
    return sendGet(QuoteHttpReq_KlineTrainingShapeInfo, &QuoteHttpReqCallBack::klineTrainingShapeInfo, callBack,
                   path, Q_FUNC_INFO);
}

qint64 VornQuoteHttpCenter::postGameResult(GameResultInfo info, const GameResultCallBack &callBack)
{
    // Leaves before the user data is read and the body is built; sendPost then logs the missing
    // client and returns -1.
    if (!m_pHttpClient)
        return sendPost(QuoteHttpReq_GameResult, &QuoteHttpReqCallBack::gameResult, callBack, QString(), {},
                        Q_FUNC_INFO);
    const quint64 uid = signedInUserId();
    const QString nickname = signedInNickname();
    JsonBodyWriter body;
    body.insert(QStringLiteral("type"), info.type);
    body.insert(QStringLiteral("train_id"), info.trainId);
    body.insert(QStringLiteral("stock_code"), info.stockCode);
    body.insert(QStringLiteral("k_op_day"), info.kOpDay);
    body.insert(QStringLiteral("k_end_day"), info.kEndDay);
    // The float is widened to double before it is written, so the number keeps the float's own
    // rounding: 0.1f is passed on as about 0.1000000015.
    body.insert(QStringLiteral("income_rate"), double(info.incomeRate));
    body.insert(QStringLiteral("buy_sell"), intArray(info.buySell));
    body.insert(QStringLiteral("range_rate"), double(info.rangeRate));
    body.insert(QStringLiteral("cpgj_rate"), double(info.cpgjRate));
    body.insert(QStringLiteral("cpgj_point"), intArray(info.cpgjPoint));
    body.insert(QStringLiteral("shape_point"), intArray(info.shapePoint));
    // Ids use the 64-bit insert, since a double holds whole numbers exactly only up to 2^53, which
    // is 9007199254740992. The cast keeps the value of ids below 2^63.
    body.insertInt64(QStringLiteral("uid"), static_cast<qint64>(uid));
    body.insert(QStringLiteral("nickname"), nickname);
    qDebug() << uid;
    qDebug() << nickname;
    return sendPost(QuoteHttpReq_GameResult, &QuoteHttpReqCallBack::gameResult, callBack,
                    QStringLiteral("/kline/train/settlement"), body.toJson(),
                    Q_FUNC_INFO);
}

// Sets the status, while reqRecordStatus reads it from the same path with GET. The two have their
// own types but share one callback member and one parse method, so both answers arrive as a bool.
qint64 VornQuoteHttpCenter::postRecordStatus(bool open, const RecordStatusCallBack &callBack)
{
    JsonBodyWriter body;
    body.insertInt64(QStringLiteral("uid"), static_cast<qint64>(signedInUserId()));
    body.insert(QStringLiteral("open"), open);
    return sendPost(QuoteHttpReq_PostRecordStatus, &QuoteHttpReqCallBack::recordStatus, callBack,
                    QStringLiteral("/kline/train/historystatus"), body.toJson(),
                    Q_FUNC_INFO);
}

qint64 VornQuoteHttpCenter::reqRecordStatus(const RecordStatusCallBack &callBack)
{
    const QString path =
        QStringLiteral("/kline/train/historystatus?uid=%1").arg(QString::number(signedInUserId()));
    return sendGet(QuoteHttpReq_RecordStatus, &QuoteHttpReqCallBack::recordStatus, callBack, path, Q_FUNC_INFO);
}

qint64 VornQuoteHttpCenter::reqMyRecordInfo(MyRecordReqInfo info, const MyRecordInfoCallBack &callBack)
{
    // index and count are sent as given; no range is checked on this side.
    const QString path = QStringLiteral("/kline/train/history/self?uid=%1&type=%2&index=%3&count=%4")
                             .arg(QString::number(signedInUserId()), queryText(info.type),
                                  QString::number(info.index), QString::number(info.count));
    return sendGet(QuoteHttpReq_MyRecordInfo, &QuoteHttpReqCallBack::myRecordInfo, callBack, path, Q_FUNC_INFO);
}

qint64 VornQuoteHttpCenter::reqOthersRecordInfo(OthersRecordReqInfo info, const OthersRecordInfoCallBack &callBack)
{
    // The uid is the one in the request record, not that of the signed-in user as in
    // reqMyRecordInfo.
    const QString path = QStringLiteral("/kline/train/history/others?uid=%1&type=%2&index=%3&count=%4")
                             .arg(QString::number(info.uid), queryText(info.type), QString::number(info.index),
                                  QString::number(info.count));
    return sendGet(QuoteHttpReq_OthersRecordInfo, &QuoteHttpReqCallBack::othersRecordInfo, callBack, path,
                   Q_FUNC_INFO);
}

qint64 VornQuoteHttpCenter::reqRanklist(QString type, QString duration, const RanklistCallBack &callBack)
{
    const QString path = QStringLiteral("/kline/train/ranklist?uid=%1&type=%2&duration=%3")
                             .arg(QString::number(signedInUserId()), queryText(type), queryText(duration));
    return sendGet(QuoteHttpReq_Ranklist, &QuoteHttpReqCallBack::ranklist, callBack, path, Q_FUNC_INFO);
}

qint64 VornQuoteHttpCenter::reqPkKlineTrainingInfo(quint64 rival, const PkKlineTrainingInfoCallBack &callBack)
{
    // The signed-in user is always the challenger; the caller chooses only the rival.
    const QString path = QStringLiteral("/kline/train/battle/challenge?challenger=%1&rival=%2")
                             .arg(QString::number(signedInUserId()), QString::number(rival));
    return sendGet(QuoteHttpReq_PkKlineTrainingInfo, &QuoteHttpReqCallBack::pkKlineTrainingInfo, callBack, path,
                   Q_FUNC_INFO);
}

// Reports both sides of a battle in one body: the rival's rate and trades come from the caller's
// record, and the user's id and name from the sign-in. Without a client the body is still built,
// and sendPost then returns -1.
qint64 VornQuoteHttpCenter::postPkGameResult(PkGameResultInfo info, const PkGameResultCallBack &callBack)
{
    JsonBodyWriter body;
    body.insertInt64(QStringLiteral("battle_id"), info.battleId);
    body.insert(QStringLiteral("stock_code"), info.stockCode);
    body.insert(QStringLiteral("k_op_day"), info.kOpDay);
    body.insert(QStringLiteral("k_end_day"), info.kEndDay);
    body.insert(QStringLiteral("range_rate"), double(info.rangeRate));
    body.insert(QStringLiteral("income_rate"), double(info.incomeRate));
    body.insert(QStringLiteral("buy_sell"), intArray(info.buySell));
    body.insertInt64(QStringLiteral("rival"), info.rival);
    body.insert(QStringLiteral("rival_income_rate"), double(info.rivalIncomeRate));
    body.insert(QStringLiteral("rival_buy_sell"), intArray(info.rivalBuySell));
    body.insertInt64(QStringLiteral("uid"), static_cast<qint64>(signedInUserId()));
    body.insert(QStringLiteral("nickname"), signedInNickname());
    return sendPost(QuoteHttpReq_PkGameResult, &QuoteHttpReqCallBack::pkGameResult, callBack,
                    QStringLiteral("/kline/train/battle/result"), body.toJson(),
                    Q_FUNC_INFO);
}

qint64 VornQuoteHttpCenter::reqMyPkRecordInfo(MyPkRecordReqInfo info, const MyPkRecordInfoCallBack &callBack)
{
    const QString path = QStringLiteral("/kline/train/battle/history/self?uid=%1&index=%2&count=%3")
                             .arg(QString::number(signedInUserId()), QString::number(info.index),
                                  QString::number(info.count));
    return sendGet(QuoteHttpReq_MyPkRecordInfo, &QuoteHttpReqCallBack::myPkRecordInfo, callBack, path, Q_FUNC_INFO);
}

qint64 VornQuoteHttpCenter::reqMoneyEffectOverviewChart(const MoneyEffectOverviewChartCallBack &callBack,
                                                        const QString &type)
{
    const QString path = QStringLiteral("/money/effect/updown/overviews?type=%1").arg(queryText(type));
    // The empty signature only affects the log, where the URL then stands without a method name.
    return sendGet(QuoteHttpReq_MoneyEffectOverviewChart, &QuoteHttpReqCallBack::moneyEffectOverviewChart, callBack,
                   path, "");
}

qint64 VornQuoteHttpCenter::reqMoneyEffectHeatDegree(const MoneyEffectHeatDegreeCallBack &callBack)
{
    return sendGet(QuoteHttpReq_MoneyEffectHeatDegree, &QuoteHttpReqCallBack::moneyEffectHeatDegree, callBack,
                   QStringLiteral("/money/effect/heat/degree"), "");
}

qint64 VornQuoteHttpCenter::reqMoneyEffectBlockTable(const MoneyEffectBlockTableCallBack &callBack,
                                                     const QString &type)
{
    const QString path = QStringLiteral("/money/effect/rank/bkupdown?type=%1").arg(queryText(type));
    return sendGet(QuoteHttpReq_MoneyEffectBlockTable, &QuoteHttpReqCallBack::moneyEffectBlockTable, callBack, path,
                   "");
}

qint64 VornQuoteHttpCenter::reqMoneyEffectStockTable(const MoneyEffectStockTableCallBack &callBack, bool needInfo,
                                                     const QString &type)
{
    // The flag is written as the word true or false, not as 1 or 0.
    const QString path = QStringLiteral("/money/effect/rank/lastuplimit?type=%1&needinfo=%2")
                             .arg(queryText(type), needInfo ? QStringLiteral("true") : QStringLiteral("false"));
    return sendGet(QuoteHttpReq_MoneyEffectStockTable, &QuoteHttpReqCallBack::moneyEffectStockTable, callBack, path,
                   "");
}

// The request record is ignored and the path has no query, so its contents make no difference to
// what is sent.
qint64 VornQuoteHttpCenter::reqOrgMonitorTradingDay(const OrgMonitor::TradingDayReq &,
                                                    const OrgMonitorTradingDayCallBack &callBack)
{
    return sendGet(QuoteHttpReq_OrgMonitorTradingDay, &QuoteHttpReqCallBack::orgMonitorTradingDay, callBack,
                   QStringLiteral("/msg/monitortradingday"), Q_FUNC_INFO);
}

qint64 VornQuoteHttpCenter::reqOrgMonitorTractorList(const OrgMonitor::TractorListReq &req,
                                                     const OrgMonitorTractorListCallBack &callBack)
{
    // The order of the arguments must follow the marker numbers. With the one code "600000" and an
    // invalid begintime the query starts with "stockcode=600000&begintime=4294967295".
    const QString path = QStringLiteral("/msg/tractor?stockcode=%1&begintime=%2&endtime=%3&qryvoltype=%4&side=%5&page=%6")
                             .arg(queryCodes(req.stockcodes), queryTime(req.begintime), queryTime(req.endtime),
                                  QString::number(req.qryvoltype), QString::number(req.side),
                                  QString::number(req.page));
    return sendGet(QuoteHttpReq_OrgMonitorTractorList, &QuoteHttpReqCallBack::orgMonitorTractorList, callBack, path,
                   Q_FUNC_INFO);
}

qint64 VornQuoteHttpCenter::reqOrgMonitorBigOrder(const OrgMonitor::BigOrderReq &req,
                                                  const OrgMonitorBigOrderCallBack &callBack)
{
    // Same layout as the tractor list, except that the fourth parameter is qrytrdtype in place of
    // qryvoltype.
    const QString path = QStringLiteral("/msg/maintrade?stockcode=%1&begintime=%2&endtime=%3&qrytrdtype=%4&side=%5&page=%6")
                             .arg(queryCodes(req.stockcodes), queryTime(req.begintime), queryTime(req.endtime),
                                  QString::number(req.qrytrdtype), QString::number(req.side),
                                  QString::number(req.page));
    return sendGet(QuoteHttpReq_OrgMonitorBigOrder, &QuoteHttpReqCallBack::orgMonitorBigOrder, callBack, path,
                   Q_FUNC_INFO);
}

qint64 VornQuoteHttpCenter::reqOrgMonitorTractorDetail(const OrgMonitor::TractorDetailReq &req,
                                                       const OrgMonitorTractorDetailCallBack &callBack)
{
    // The encoded code is appended rather than filled in, and the later arg calls work on their
    // own literals. A percent sign in the code is therefore not mistaken for a marker.
    QString path = QStringLiteral("/msg/tractorpos?stockcode=") + queryText(req.stockcode);
    // 0 asks by time and sends begintime; any other value asks by id and day and is sent as 1, so
    // a qrytype of 2 also goes out as "qrytype=1". Fields of the branch not taken are left out of
    // the query.
    if (req.qrytype == 0)
        path += QStringLiteral("&qrytype=0&begintime=") + queryTime(req.begintime);
    else
        path += QStringLiteral("&qrytype=1&tractorid=%1&tradingday=%2")
                    .arg(QString::number(req.tractorid), queryDay(req.tradingday));
    // side and count belong to both forms of the query, so they are added after the branch.
    path += QStringLiteral("&side=%1&count=%2").arg(QString::number(req.side), QString::number(req.count));
    return sendGet(QuoteHttpReq_OrgMonitorTractorDetail, &QuoteHttpReqCallBack::orgMonitorTractorDetail, callBack,
                   path, Q_FUNC_INFO);
}

qint64 VornQuoteHttpCenter::reqOrgMonitorBigOrderDetail(const OrgMonitor::BigOrderDetailReq &req,
                                                        const OrgMonitorBigOrderDetailCallBack &callBack)
{
    QString path = QStringLiteral("/msg/maintradepos?stockcode=") + queryText(req.stockcode);
    // The same choice as in reqOrgMonitorTractorDetail, with tradeid as the id in the second form.
    if (req.qrytype == 0)
        path += QStringLiteral("&qrytype=0&begintime=") + queryTime(req.begintime);
    else
        path += QStringLiteral("&qrytype=1&tradeid=%1&tradingday=%2")
                    .arg(QString::number(req.tradeid), queryDay(req.tradingday));
    path += QStringLiteral("&side=%1&count=%2").arg(QString::number(req.side), QString::number(req.count));
    return sendGet(QuoteHttpReq_OrgMonitorBigOrderDetail, &QuoteHttpReqCallBack::orgMonitorBigOrderDetail, callBack,
                   path, Q_FUNC_INFO);
}

qint64 VornQuoteHttpCenter::reqOrgMonitorTractorTrade(const OrgMonitor::TractorTradeReq &req,
                                                      const OrgMonitorTractorTradeCallBack &callBack)
{
    // The id and the day are enough here; no stock code is sent. An invalid day goes out as "0".
    const QString path = QStringLiteral("/msg/tractortrade?tractorid=%1&tradingday=%2")
                             .arg(QString::number(req.tractorid), queryDay(req.tradingday));
    return sendGet(QuoteHttpReq_OrgMonitorTractorTrade, &QuoteHttpReqCallBack::orgMonitorTractorTrade, callBack,
                   path, Q_FUNC_INFO);
}

qint64 VornQuoteHttpCenter::reqOrgMonitorBigOrderSection(const OrgMonitor::BigOrderSectionReq &req,
                                                         const OrgMonitorBigOrderSectionCallBack &callBack)
{
    // Takes a single code, so queryText is used; the two total requests below accept a list and
    // use queryCodes.
    const QString path = QStringLiteral("/msg/maintradesection?stockcode=%1&tradingday=%2")
                             .arg(queryText(req.stockcode), queryDay(req.tradingday));
    return sendGet(QuoteHttpReq_OrgMonitorBigOrderSection, &QuoteHttpReqCallBack::orgMonitorBigOrderSection,
                   callBack, path, Q_FUNC_INFO);
}

qint64 VornQuoteHttpCenter::reqOrgMonitorTractorTotal(const OrgMonitor::TractorTotalReq &req,
                                                      const OrgMonitorTractorTotalCallBack &callBack)
{
    // Several codes share one day: the list goes into a single stockcode value.
    const QString path = QStringLiteral("/msg/tractortotal?stockcode=%1&tradingday=%2")
                             .arg(queryCodes(req.stockcodes), queryDay(req.tradingday));
    return sendGet(QuoteHttpReq_OrgMonitorTractorTotal, &QuoteHttpReqCallBack::orgMonitorTractorTotal, callBack,
                   path, Q_FUNC_INFO);
}

qint64 VornQuoteHttpCenter::reqOrgMonitorBigOrderTotal(const OrgMonitor::BigOrderTotalReq &req,
                                                       const OrgMonitorBigOrderTotalCallBack &callBack)
{
    const QString path = QStringLiteral("/msg/maintradetotal?stockcode=%1&tradingday=%2")
                             .arg(queryCodes(req.stockcodes), queryDay(req.tradingday));
    return sendGet(QuoteHttpReq_OrgMonitorBigOrderTotal, &QuoteHttpReqCallBack::orgMonitorBigOrderTotal, callBack,
                   path, Q_FUNC_INFO);
}

// Called by the client when a reply body has arrived. The code and message for the caller come
// from parsing that body, so the header made here contributes only the id.
void VornQuoteHttpCenter::finishedFun(qint64 reqId, const QByteArray &body)
{
    const auto it = m_reqMap.find(reqId);
    // The request was cancelled or unInit has cleared the map, so nobody is waiting for this
    // answer.
    if (it == m_reqMap.end())
        return;
    // Copied and erased before the callback runs. The callback may send, cancel or call unInit,
    // all of which change the map, and an iterator or reference into it could then be invalid.
    // Erasing first also means a second report for the same id is ignored.
    const QuoteHttpReqCallBack record = it.value();
    m_reqMap.erase(it);
    QuoteHttpRet header;
    header.reqId = reqId;
    deliver(record, &body, header);
}

// Called by the client on a transport failure. The caller is still told, with a default result and
// the Qt error number as code: a refused connection gives 1 and a timeout reported by Qt gives 4.
void VornQuoteHttpCenter::errorFun(qint64 reqId, QNetworkReply::NetworkError error)
{
    const auto it = m_reqMap.find(reqId);
    if (it == m_reqMap.end())
        return;
    QuoteHttpRet header;
    header.reqId = reqId;
    header.code = static_cast<int>(error);
    header.message = networkErrorText();
    const QuoteHttpReqCallBack record = it.value();
    m_reqMap.erase(it);
    // The null body tells runCallBack not to parse and to pass this header on unchanged.
    deliver(record, nullptr, header);
}

// Progress reports are dropped; callers hear only of the end of a request.
void VornQuoteHttpCenter::progressFun(qint64, qint64, qint64) {}

// Turns the stored type back into a typed call. Each case pairs one callback member with the parse
// method for its result, so a new request type needs a member in the record, a parse method and a
// case here. For example, a failed GameResult request takes the gameResult member and calls it
// with 0 and the error header.
void VornQuoteHttpCenter::deliver(const QuoteHttpReqCallBack &record, const QByteArray *body,
                                  const QuoteHttpRet &header)
{
    // Held here: a callback may run unInit and init again.
    const std::shared_ptr<QuoteHttpJsonParser> parser =
        m_parser ? m_parser : std::make_shared<QuoteHttpJsonParser>();
    // The reference is valid as long as the shared pointer above, which lasts until the callback
    // has returned, even if init has replaced m_parser meanwhile.
    QuoteHttpJsonParser &p = *parser;
    using P = QuoteHttpJsonParser;
    switch (record.type) {
    case QuoteHttpReq_KlineTrainingInfo:
        return runCallBack(record.klineTrainingInfo, p, &P::parseKlineTrainingInfo, body, header);
    case QuoteHttpReq_KlineTrainingShapeInfo:
        return runCallBack(record.klineTrainingShapeInfo, p, &P::parseKlineTrainingShapeInfo, body, header);
    case QuoteHttpReq_GameResult:
        return runCallBack(record.gameResult, p, &P::parseGameResult, body, header);
    // Setting and reading the status are answered in the same form, so both types end in one call.
    case QuoteHttpReq_PostRecordStatus:
    case QuoteHttpReq_RecordStatus:
        return runCallBack(record.recordStatus, p, &P::parseRecordStatus, body, header);
    case QuoteHttpReq_MyRecordInfo:
        return runCallBack(record.myRecordInfo, p, &P::parseMyRecordInfo, body, header);
    case QuoteHttpReq_OthersRecordInfo:
        return runCallBack(record.othersRecordInfo, p, &P::parseOthersRecordInfo, body, header);
    case QuoteHttpReq_Ranklist:
        return runCallBack(record.ranklist, p, &P::parseRanklist, body, header);
    case QuoteHttpReq_MoneyEffectOverviewChart:
        return runCallBack(record.moneyEffectOverviewChart, p, &P::parseMoneyEffectOverviewChart, body, header);
    case QuoteHttpReq_MoneyEffectHeatDegree:
        return runCallBack(record.moneyEffectHeatDegree, p, &P::parseMoneyEffectHeatDegree, body, header);
    case QuoteHttpReq_MoneyEffectBlockTable:
        return runCallBack(record.moneyEffectBlockTable, p, &P::parseMoneyEffectBlockTable, body, header);
    case QuoteHttpReq_MoneyEffectStockTable:
        return runCallBack(record.moneyEffectStockTable, p, &P::parseMoneyEffectStockTable, body, header);
    case QuoteHttpReq_PkKlineTrainingInfo:
        return runCallBack(record.pkKlineTrainingInfo, p, &P::parsePkKlineTrainingInfo, body, header);
    case QuoteHttpReq_PkGameResult:
        return runCallBack(record.pkGameResult, p, &P::parsePkGameResult, body, header);
    case QuoteHttpReq_MyPkRecordInfo:
        return runCallBack(record.myPkRecordInfo, p, &P::parseMyPkRecordInfo, body, header);
    case QuoteHttpReq_OrgMonitorTradingDay:
        return runCallBack(record.orgMonitorTradingDay, p, &P::parseOrgMonitorTradingDay, body, header);
    case QuoteHttpReq_OrgMonitorTractorList:
        return runCallBack(record.orgMonitorTractorList, p, &P::parseOrgMonitorTractorList, body, header);
    case QuoteHttpReq_OrgMonitorBigOrder:
        return runCallBack(record.orgMonitorBigOrder, p, &P::parseOrgMonitorBigOrder, body, header);
    case QuoteHttpReq_OrgMonitorTractorDetail:
        return runCallBack(record.orgMonitorTractorDetail, p, &P::parseOrgMonitorTractorDetail, body, header);
    case QuoteHttpReq_OrgMonitorBigOrderDetail:
        return runCallBack(record.orgMonitorBigOrderDetail, p, &P::parseOrgMonitorBigOrderDetail, body, header);
    case QuoteHttpReq_OrgMonitorTractorTrade:
        return runCallBack(record.orgMonitorTractorTrade, p, &P::parseOrgMonitorTractorTrade, body, header);
    case QuoteHttpReq_OrgMonitorBigOrderSection:
        return runCallBack(record.orgMonitorBigOrderSection, p, &P::parseOrgMonitorBigOrderSection, body, header);
    case QuoteHttpReq_OrgMonitorTractorTotal:
        return runCallBack(record.orgMonitorTractorTotal, p, &P::parseOrgMonitorTractorTotal, body, header);
    case QuoteHttpReq_OrgMonitorBigOrderTotal:
        return runCallBack(record.orgMonitorBigOrderTotal, p, &P::parseOrgMonitorBigOrderTotal, body, header);
    // A type without a case ends here without any callback. The record has already left the map by
    // now, so the request is over and its caller is not told.
    default:
        return;
    }
}

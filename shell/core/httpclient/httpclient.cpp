/*
 * Runs HTTP requests for its callers, either queued with a callback or blocking until the answer
 * is in. A queued request is wrapped in a helper and given an id, and startCmd issues it once
 * nothing else is running, so one client has at most one of them under way. The helper's finish
 * notice leads to slotsFinished, which drops the helper and starts the next in line. syncGet
 * bypasses the queue: it uses a manager of its own and waits in a local event loop. Callbacks and
 * that loop can both run code that destroys the client, which shapes much of the cleanup order.
 */
#include "httpclient.h"

#include "httpclient/boundedaccessmanager.h"
#include "httpclient/httpdownload.h"
#include "httpclient/httphlper.h"
#include "httpclient/replylimit.h"
#include "httpclient/replytruncation.h"
#include "httpclient/urlforlog.h"
#include "log/vornlog.h"
#include "urlparameter/urlutil.h"

#include <QDebug>
#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

#include <limits>
#include <string>

#define HTTPCLIENT_LOG(...) \
    VornLog::Instance().LogInfo(QStringLiteral("HttpClient"), QStringLiteral("INFO"), __VA_ARGS__)

namespace {

constexpr auto kLargestId = std::numeric_limits<qint64>::max();
constexpr int kMethodGet = 0;
constexpr int kMethodPost = 1;
constexpr int kHttpOk = 200;

QByteArray formEncode(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // The length is passed along, so a zero byte inside the text does not cut it short.
    const std::string encoded = CUrlUtil::EncodeForHttpUtility(std::string(utf8.constData(), utf8.size()));
    return QByteArray(encoded.data(), static_cast<int>(encoded.size()));
}

// Pairs come out in the map's key order, not the order of insertion: b=2 added before a=1 still
// gives "a=1&b=2". An empty map gives an empty body.
QByteArray formBody(const QMap<QString, QString> &form)
{
    QByteArray body;
    for (auto it = form.cbegin(); it != form.cend(); ++it) {
        if (it != form.cbegin())
            body += '&';
        body += formEncode(it.key());
        body += '=';
        body += formEncode(it.value());
    }
    return body;
}

// The network layer's error texts quote the whole URL, query included, so
// logs carry the code's name instead.
QByteArray errorName(QNetworkReply::NetworkError code)
{
    const QMetaEnum meta = QMetaEnum::fromType<QNetworkReply::NetworkError>();
    // valueToKey gives null for a value the enum has no name for; the number is logged then.
    const char *name = meta.valueToKey(code);
    return name ? QByteArray(name) : QByteArray::number(static_cast<int>(code));
}

} // namespace

// Shared by all clients in the process, so two clients do not hand out the same id before the
// counter wraps.
qint64 HttpClient::m_reqId = 0;

HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
    , m_manager(new BoundedAccessManager(this))
    , m_syncManager(new BoundedAccessManager(this))
{
}

HttpClient::~HttpClient()
{
    // Must come first: the finish notices capture this client and have to be emptied while it
    // still exists.
    clearReqList();
    if (HttpHelper::isDispatching()) {
        // Destroyed from inside a callback: the reply that called it is still
        // emitting, so its manager (and with it the reply) must outlive this.
        m_manager->setParent(nullptr);
        m_manager->deleteLater();
    }
}

qint64 HttpClient::genId()
{
    // Ids run from 0 to one below the largest value, then start again at 0. They are never
    // negative, so -1 stays free to mean "not issued" in startCmd.
    if (m_reqId == kLargestId)
        m_reqId = 0;
    return m_reqId++;
}

qint64 HttpClient::get(const QString &url, HttpClientCallBack cb, int timeoutMs, qint64 maxBytes)
{
    const QString logUrl = httpclient::urlForLog(url);
    qDebug() << "HttpClient::get" << logUrl;
    HTTPCLIENT_LOG("HttpClient::get url: %s", logUrl.toUtf8().constData());
    return enqueue(url, std::move(cb), timeoutMs, kMethodGet, QByteArray(), QString(), maxBytes);
}

qint64 HttpClient::post(const QString &url, const QMap<QString, QString> &form, HttpClientCallBack cb,
                        int timeoutMs, QString contentType, qint64 maxBytes)
{
    const QString logUrl = httpclient::urlForLog(url);
    qDebug() << "HttpClient::post" << logUrl;
    HTTPCLIENT_LOG("HttpClient::post url: %s", logUrl.toUtf8().constData());
    return enqueue(url, std::move(cb), timeoutMs, kMethodPost, formBody(form), contentType, maxBytes);
}

qint64 HttpClient::post(const QString &url, const QByteArray &body, HttpClientCallBack cb, int timeoutMs,
                        QString contentType, qint64 maxBytes)
{
    const QString logUrl = httpclient::urlForLog(url);
    qDebug() << "HttpClient::post" << logUrl;
    HTTPCLIENT_LOG("HttpClient::post url: %s", logUrl.toUtf8().constData());
    return enqueue(url, std::move(cb), timeoutMs, kMethodPost, body, contentType, maxBytes);
}

qint64 HttpClient::enqueue(const QString &url, HttpClientCallBack cb, int timeoutMs, int method,
                           const QByteArray &body, const QString &contentType, qint64 maxBytes)
{
    // From here the helper is released with deleteLater by whichever path ends it: slotsFinished,
    // cancle, clearReqList, or startCmd when it cannot send.
    auto *helper = new HttpDownLoad(nullptr, m_manager);
    const qint64 id = genId();
    helper->setId(id);
    helper->setParam(url, std::move(cb), timeoutMs);
    helper->setMaxBytes(maxBytes);
    // The helper outlives a client destroyed inside a callback; the client
    // empties this notice before it goes.
    helper->setFinishCallBack([this](qint64 finishedId) { slotsFinished(finishedId); });

    HttpReqItem item;
    item.reqId = id;
    item.helper = helper;
    item.method = method;
    item.body = body;
    if (method == kMethodPost)
        item.contentType = contentType;
    m_reqList.append(item);
    startCmd();
    return id;
}

void HttpClient::startCmd()
{
    // Loops only past helpers that refuse to send. With A refused and B accepted, A is entered and
    // removed again, B is entered and issued, and the loop returns with B alone in the map.
    while (m_runningMap.isEmpty() && !m_reqList.isEmpty()) {
        const HttpReqItem item = m_reqList.takeFirst();
        // Entered before it is issued, so that a finish notice arriving during the call already
        // finds its entry.
        m_runningMap.insert(item.reqId, item.helper);

        // Stays -1 for a method that is neither GET nor POST, which is then dropped like a refused
        // request.
        qint64 issued = -1;
        if (item.method == kMethodGet)
            issued = item.helper->get();
        else if (item.method == kMethodPost)
            issued = item.helper->post(item.body, item.contentType);

        if (issued != -1)
            return;
        // Only a helper that cannot send at all says so; it has no callback
        // to call. Drop it and go on with the next one.
        if (m_runningMap.remove(item.reqId) > 0) {
            item.helper->setFinishCallBack({});
            item.helper->deleteLater();
        }
    }
}

// An id without an entry is normal here, since cancle removes the entry before it aborts. The
// queue is moved on in either case.
void HttpClient::slotsFinished(qint64 id)
{
    const auto it = m_runningMap.find(id);
    if (it != m_runningMap.end()) {
        HttpHelper *helper = it.value();
        m_runningMap.erase(it);
        helper->setFinishCallBack({});
        // Deferred because the notice comes from the helper itself, whose own code is still on the
        // call stack.
        helper->deleteLater();
    }
    // Has to follow the erase: startCmd does nothing while the map holds an entry.
    startCmd();
    HTTPCLIENT_LOG("slotsFinished id %lld", static_cast<long long>(id));
    qDebug() << "HttpClient::slotsFinished" << id;
}

// A running request is aborted, a queued one is removed without ever being issued, and an unknown
// id is ignored.
void HttpClient::cancle(qint64 id)
{
    HTTPCLIENT_LOG("%s", QStringLiteral("HttpClient::cancle id %1").arg(id).toUtf8().constData());

    const auto running = m_runningMap.find(id);
    if (running != m_runningMap.end()) {
        HttpHelper *helper = running.value();
        m_runningMap.erase(running);
        // The abort ends the reply at once; its end notice finds no entry
        // and starts the next queued request.
        helper->abort();
        helper->setFinishCallBack({});
        helper->deleteLater();
        // Does nothing if the abort's notice has already started the next request, because the map
        // is then no longer empty.
        startCmd();
        return;
    }

    for (int i = 0; i < m_reqList.size(); ++i) {
        if (m_reqList.at(i).reqId == id) {
            HttpHelper *helper = m_reqList.takeAt(i).helper;
            helper->setFinishCallBack({});
            helper->deleteLater();
            return;
        }
    }
}

void HttpClient::clearReqList()
{
    // Works on copies with the members already emptied, so code that runs during an abort cannot
    // disturb the loops or find the old entries.
    const QMap<qint64, HttpHelper *> running = m_runningMap;
    const QList<HttpReqItem> queued = m_reqList;
    m_runningMap.clear();
    m_reqList.clear();

    for (HttpHelper *helper : running) {
        // Emptied before the abort, unlike in cancle: here the end of a request must not reach
        // slotsFinished.
        helper->setFinishCallBack({});
        helper->abort();
        helper->deleteLater();
    }
    for (const HttpReqItem &item : queued) {
        item.helper->setFinishCallBack({});
        item.helper->deleteLater();
    }
}

// Writes out only for a complete answer with status 200; otherwise out keeps what the caller had
// in it and err says why. A negative timeoutMs waits without a limit. Other events are handled
// during the wait.
void HttpClient::syncGet(const QString &url, QByteArray &out, QNetworkReply::NetworkError &err, int timeoutMs,
                         qint64 maxBytes)
{
    const QString logUrl = httpclient::urlForLog(url);
    const QByteArray logUrlUtf8 = logUrl.toUtf8();
    qDebug() << "HttpClient::syncGet" << logUrl;
    HTTPCLIENT_LOG("HttpClient::syncGet url: %s", logUrlUtf8.constData());

    err = QNetworkReply::NoError;
    if (!HttpHelper::isFetchable(url)) {
        err = QNetworkReply::ProtocolUnknownError;
        HTTPCLIENT_LOG("HttpClient::syncGet refused url: %s", logUrlUtf8.constData());
        qDebug() << "HttpClient::syncGet" << logUrl << "refused: not http or https";
        return;
    }
    QTimer timer;
    timer.setSingleShot(true);
    if (timeoutMs >= 0)
        timer.setInterval(timeoutMs);

    // Guarded, because the reply can be deleted while the loop below runs.
    QPointer<QNetworkReply> reply = m_syncManager->get(HttpHelper::buildRequest(url));
    // The reply reads ahead only a little: the body is taken as it comes.
    QByteArray body;
    ReplySizeLimit *limit = ReplySizeLimit::watch(reply, maxBytes);
    // Runs at each readyRead and once more after the end. Past the limit, what was gathered is
    // dropped.
    const auto take = [&reply, &body, limit] {
        if (!reply || !limit)
            return;
        body += limit->take();
        if (limit->isExceeded())
            body.clear();
    };
    connect(reply, &QNetworkReply::downloadProgress, this, &HttpClient::downloadProgress);

    // Serves as the context of the connections that use local variables, so they end with it when
    // this function returns.
    QEventLoop loop;
    connect(reply, &QIODevice::readyRead, &loop, take);
    bool timedOut = false;
    connect(&timer, &QTimer::timeout, &loop, [&timedOut, &loop] {
        // Tells a timeout from the other reasons the loop quits.
        timedOut = true;
        loop.quit();
    });
    const auto finishedConnection = connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The reply dies with its manager if the client goes away meanwhile.
    connect(reply, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (timeoutMs >= 0)
        timer.start();
    // A reply that is failed from the start is not waited for.
    if (!reply->isFinished() && reply->error() == QNetworkReply::NoError)
        loop.exec();

    // The client may be gone along with the reply, so only locals and the caller's references are
    // touched here.
    if (!reply) {
        err = QNetworkReply::OperationCanceledError;
        return;
    }

    if (timedOut) {
        disconnect(finishedConnection);
        reply->abort();
        // Set directly, so the caller sees a timeout and not the error the abort leaves on the
        // reply.
        err = QNetworkReply::TimeoutError;
        HTTPCLIENT_LOG("HttpClient::syncGet Timeout url: %s", logUrlUtf8.constData());
        qDebug() << "HttpClient::syncGet" << logUrl << "Timeout";
    } else {
        timer.stop();
        QNetworkReply::NetworkError replyError = reply->error();
        // Going over the limit takes precedence over whatever error the reply itself reports.
        if (ReplySizeLimit::exceeded(reply))
            replyError = kReplyTooLargeError;
        if (replyError == QNetworkReply::NoError)
            take();
        // Asked again because the last take can be the one that crosses the limit.
        if (replyError == QNetworkReply::NoError && ReplySizeLimit::exceeded(reply))
            replyError = kReplyTooLargeError;
        // Needs the final body size, so it comes after the last take. An answer cut short counts
        // as a closed connection, even though the reply reported no error.
        if (replyError == QNetworkReply::NoError && replyBodyTruncated(reply, body.size()))
            replyError = QNetworkReply::RemoteHostClosedError;
        if (replyError != QNetworkReply::NoError) {
            err = replyError;
            const QByteArray text = errorName(err);
            HTTPCLIENT_LOG("HttpClient::syncGet pReply->error: %s url: %s", text.constData(),
                           logUrlUtf8.constData());
            qDebug() << "HttpClient::syncGet" << logUrl << "Error String :" << text;
        } else {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Only 200 counts as success: a 204 or 206 gives UnknownServerError and its body is
            // not handed over. A reply without a status reads as 0 and ends the same way.
            if (status == kHttpOk)
                out = body;
            else
                err = QNetworkReply::UnknownServerError;
            HTTPCLIENT_LOG("HttpClient::syncGet Status Code : %d", status);
            qDebug() << "HttpClient::syncGet" << logUrl << "Status Code :" << status;
        }
    }
    reply->deleteLater();
}

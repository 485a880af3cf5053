#pragma once

#include "vorncore_global.h"
#include "httpclient/httpclientcallback.h"
#include "httpclient/httpreqitem.h"
#include "httpclient/replylimit.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QString>

class HttpHelper;
class QNetworkAccessManager;

// Runs its requests one at a time, in the order they were queued, and reports
// each through the callbacks given with it. Only http and https URLs are
// fetched: any other is refused before a request is made, and reported as
// QNetworkReply::ProtocolUnknownError. Redirects are followed; the server
// certificate is always verified.
//
// Owner thread only: construction, get, post, cancle, syncGet and
// destruction. Callbacks run from that thread's event loop, never from inside
// get or post. A worker thread may own an instance that it uses for syncGet
// alone. Destroying the client, also from inside one of its callbacks, drops
// every request silently. Do not destroy it while its own syncGet waits.
class VORNCORE_EXPORT HttpClient : public QObject
{
    Q_OBJECT
public:
    // The most body bytes an answer may carry unless its caller names its
    // own limit: everything through this client is held whole in memory
    // and parsed there.
    static constexpr qint64 kDefaultMaxReplyBytes = 16LL * 1024 * 1024;
    // What a request ends with when its answer is larger than its limit
    // (refused at a larger declared length, stopped once the bytes pass it).
    static constexpr QNetworkReply::NetworkError kReplyTooLargeError = ReplySizeLimit::kTooLargeError;

    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    // Each returns the request id, one process-wide sequence starting at 0.
    // timeoutMs counts from the moment the request is sent; -1 means none.
    // A request that times out reports QNetworkReply::TimeoutError to error.
    // Every request ends through finished or error, unless it is cancelled
    // or the client is destroyed; one that fails before any answer, too.
    // An answer above maxBytes ends with kReplyTooLargeError.
    qint64 get(const QString &url, HttpClientCallBack cb, int timeoutMs, qint64 maxBytes = kDefaultMaxReplyBytes);
    // Keys and values are form-encoded (UTF-8) and joined in key order.
    qint64 post(const QString &url, const QMap<QString, QString> &form, HttpClientCallBack cb, int timeoutMs,
                QString contentType = QStringLiteral("application/x-www-form-urlencoded"),
                qint64 maxBytes = kDefaultMaxReplyBytes);
    qint64 post(const QString &url, const QByteArray &body, HttpClientCallBack cb, int timeoutMs,
                QString contentType = QStringLiteral("application/json"), qint64 maxBytes = kDefaultMaxReplyBytes);

    // Blocking GET in a nested event loop. err: NoError with the body in out
    // for status 200, TimeoutError, the reply's own error, or
    // UnknownServerError for any other status; out changes only on 200.
    // A negative timeoutMs waits without limit. A URL that is not http or
    // https returns at once with ProtocolUnknownError. An answer above
    // maxBytes gives kReplyTooLargeError.
    void syncGet(const QString &url, QByteArray &out, QNetworkReply::NetworkError &err, int timeoutMs,
                 qint64 maxBytes = kDefaultMaxReplyBytes);

    // Drops a queued request or stops the running one; none of its callbacks
    // is called. Unknown ids are ignored.
    void cancle(qint64 id);

signals:
    // Progress of the reply of a syncGet.
    void downloadProgress(qint64 received, qint64 total);

private:
    static qint64 genId();
    qint64 enqueue(const QString &url, HttpClientCallBack cb, int timeoutMs, int method, const QByteArray &body,
                   const QString &contentType, qint64 maxBytes);
    void startCmd();
    void slotsFinished(qint64 id);
    void clearReqList();

    QNetworkAccessManager *m_manager;
    QNetworkAccessManager *m_syncManager;
    QMap<qint64, HttpHelper *> m_runningMap;
    QList<HttpReqItem> m_reqList;

    static qint64 m_reqId;
};

/*
 * Keeps one request's parameters and callbacks for a derived helper that does the sending, builds
 * network requests from URLs, and counts per thread how many callback scopes are open.
 */
#include "httphlper.h"

#include "httpclient/boundedaccessmanager.h"
#include "httpclient/replylimit.h"
#include "httpclient/urlforlog.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

// A manager made here is a child of the helper and is destroyed with it; one passed in is only
// borrowed.
HttpHelper::HttpHelper(QObject *parent, QNetworkAccessManager *manager)
    : QObject(parent)
    , m_manager(manager ? manager : new BoundedAccessManager(this))
{
}

HttpHelper::~HttpHelper()
{
    // The manager may have destroyed the reply already; QPointer tells.
    if (m_reply)
        m_reply->deleteLater();
}

void HttpHelper::setParam(const QString &url, HttpClientCallBack cb, int timeout)
{
    qDebug() << "HttpHelper::setParam url: " << httpclient::urlForLog(url);
    if (url.isEmpty())
        qDebug() << "HttpHelper::setParam is empty";
    m_callBack = std::move(cb);
    m_url = url;
    m_timeout = timeout;
}

void HttpHelper::setId(qint64 id)
{
    m_id = id;
}

qint64 HttpHelper::getId() const
{
    return m_id;
}

void HttpHelper::setFinishCallBack(FinishCallBack cb)
{
    m_finishCallBack = std::move(cb);
}

qint64 HttpHelper::get()
{
    return m_id;
}

qint64 HttpHelper::post(const QByteArray &, QString)
{
    return m_id;
}

void HttpHelper::abort()
{
}

namespace {
// A depth, not a flag: a callback that runs a nested event loop can let another begin, and the
// count then goes 1, 2, 1, 0, so the inner end leaves the outer one marked.
thread_local int t_dispatchDepth = 0;
} // namespace

bool HttpHelper::isDispatching()
{
    return t_dispatchDepth > 0;
}

HttpDispatchScope::HttpDispatchScope()
{
    ++t_dispatchDepth;
}

HttpDispatchScope::~HttpDispatchScope()
{
    --t_dispatchDepth;
}

QNetworkRequest HttpHelper::buildRequest(const QString &url)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    // Follows redirects, but never from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    ReplySizeLimit::prepare(request);
    return request;
}

bool HttpHelper::isFetchable(const QString &url)
{
    const QString scheme = QUrl(url, QUrl::TolerantMode).scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

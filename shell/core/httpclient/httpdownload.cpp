#include "httpdownload.h"

#include "httpclient/qreplytimeout.h"
#include "httpclient/replylimit.h"
#include "httpclient/replytruncation.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

HttpDownLoad::HttpDownLoad(QObject *parent, QNetworkAccessManager *manager)
    : HttpHelper(parent, manager)
{
}

qint64 HttpDownLoad::get()
{
    if (!isFetchable(m_url))
        return endLater(QNetworkReply::ProtocolUnknownError);
    return watch(m_manager->get(buildRequest(m_url)));
}

qint64 HttpDownLoad::post(const QByteArray &body, QString contentType)
{
    if (!isFetchable(m_url))
        return endLater(QNetworkReply::ProtocolUnknownError);
    QNetworkRequest request = buildRequest(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return watch(m_manager->post(request, body));
}

qint64 HttpDownLoad::watch(QNetworkReply *reply)
{
    m_reply = reply;
    if (!reply)
        return endLater(QNetworkReply::UnknownNetworkError);
    // Qt makes some replies failed from the start (for one, when it thinks
    // the network is not accessible): the caller still hears of the end.
    if (reply->error() != QNetworkReply::NoError)
        return endLater(reply->error());
    m_limit = ReplySizeLimit::watch(reply, m_maxBytes);
    connect(reply, &QIODevice::readyRead, this, &HttpDownLoad::slotReadyRead, Qt::DirectConnection);
    connect(reply, &QNetworkReply::finished, this, &HttpDownLoad::slotReplyFinished, Qt::DirectConnection);
    connect(reply, &QNetworkReply::downloadProgress, this, &HttpDownLoad::slotDownloadProgress,
            Qt::DirectConnection);
    if (m_timeout >= 0)
        m_replyTimeout = new QReplyTimeout(reply, m_timeout);
    return m_id;
}

qint64 HttpDownLoad::endLater(QNetworkReply::NetworkError code)
{
    // Never inside get or post: the caller has not even got the id yet.
    QTimer::singleShot(0, this, [this, code] { end(code, QByteArray()); });
    return m_id;
}

void HttpDownLoad::abort()
{
    m_callBack = HttpClientCallBack();
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
}

void HttpDownLoad::slotReplyFinished()
{
    if (!m_reply)
        return;
    QNetworkReply::NetworkError code = m_reply->error();
    if (ReplySizeLimit::exceeded(m_reply))
        code = ReplySizeLimit::kTooLargeError;
    if (code == QNetworkReply::NoError)
        slotReadyRead();
    if (code == QNetworkReply::NoError && ReplySizeLimit::exceeded(m_reply))
        code = ReplySizeLimit::kTooLargeError;
    if (code == QNetworkReply::NoError && replyBodyTruncated(m_reply, m_body.size()))
        code = QNetworkReply::RemoteHostClosedError;
    if (m_replyTimeout && m_replyTimeout->hasTimedOut())
        code = QNetworkReply::TimeoutError;
    const QByteArray body = code == QNetworkReply::NoError ? m_body : QByteArray();
    m_body.clear();
    end(code, body);
}

void HttpDownLoad::end(QNetworkReply::NetworkError code, const QByteArray &body)
{
    if (m_ended)
        return;
    m_ended = true;
    // A copy: a callback may cancel this request or destroy the owner, which
    // empties m_callBack while the callable still runs.
    const HttpClientCallBack cb = m_callBack;

    {
        HttpDispatchScope scope;
        if (code == QNetworkReply::OperationCanceledError) {
            // cancelled by the owner
        } else if (code != QNetworkReply::NoError) {
            if (cb.error)
                cb.error(m_id, code);
        } else if (cb.finished) {
            cb.finished(m_id, body);
        }
    }

    const FinishCallBack finish = m_finishCallBack;
    if (finish)
        finish(m_id);
}

// The reply reads ahead only a little (ReplySizeLimit): the body is taken
// as it comes.
void HttpDownLoad::slotReadyRead()
{
    if (!m_reply || !m_reply->isOpen() || m_ended)
        return;
    if (!m_limit)
        return;
    m_body += m_limit->take();
    if (m_limit->isExceeded())
        m_body.clear();
}

void HttpDownLoad::slotDownloadProgress(qint64 received, qint64 total)
{
    if (m_ended || !m_callBack.progress || received == 0 || total == 0)
        return;
    const auto progress = m_callBack.progress;
    HttpDispatchScope scope;
    progress(m_id, received, total);
}

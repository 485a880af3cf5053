#include "httpdownload.h"

#include "httpclient/qreplytimeout.h"
#include "httpclient/replytruncation.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

HttpDownLoad::HttpDownLoad(QObject *parent, QNetworkAccessManager *manager)
    : HttpHelper(parent, manager)
{
}

qint64 HttpDownLoad::get()
{
    return watch(m_manager->get(buildRequest(m_url)));
}

qint64 HttpDownLoad::post(const QByteArray &body, QString contentType)
{
    QNetworkRequest request = buildRequest(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return watch(m_manager->post(request, body));
}

qint64 HttpDownLoad::watch(QNetworkReply *reply)
{
    m_reply = reply;
    if (!reply || reply->error() != QNetworkReply::NoError)
        return -1;
    connect(reply, &QNetworkReply::finished, this, &HttpDownLoad::slotReplyFinished, Qt::DirectConnection);
    connect(reply, &QNetworkReply::downloadProgress, this, &HttpDownLoad::slotDownloadProgress,
            Qt::DirectConnection);
    if (m_timeout >= 0)
        m_replyTimeout = new QReplyTimeout(reply, m_timeout);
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
    if (code == QNetworkReply::NoError && replyBodyTruncated(m_reply, m_reply->bytesAvailable()))
        code = QNetworkReply::RemoteHostClosedError;
    const bool timedOut = m_replyTimeout && m_replyTimeout->hasTimedOut();
    // A copy: a callback may cancel this request or destroy the owner, which
    // empties m_callBack while the callable still runs.
    const HttpClientCallBack cb = m_callBack;

    {
        HttpDispatchScope scope;
        if (timedOut) {
            if (cb.error)
                cb.error(m_id, QNetworkReply::TimeoutError);
        } else if (code == QNetworkReply::OperationCanceledError) {
            // cancelled by the owner
        } else if (code != QNetworkReply::NoError) {
            if (cb.error)
                cb.error(m_id, code);
        } else if (cb.finished) {
            cb.finished(m_id, m_reply->readAll());
        }
    }

    const FinishCallBack finish = m_finishCallBack;
    if (finish)
        finish(m_id);
}

void HttpDownLoad::slotDownloadProgress(qint64 received, qint64 total)
{
    if (!m_callBack.progress || received == 0 || total == 0)
        return;
    const auto progress = m_callBack.progress;
    HttpDispatchScope scope;
    progress(m_id, received, total);
}

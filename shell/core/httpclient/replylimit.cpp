#include "replylimit.h"

void ReplySizeLimit::prepare(QNetworkRequest &request)
{
    request.setRawHeader("Accept-Encoding", "identity");
}

bool ReplySizeLimit::isEncoded(const QNetworkReply *reply)
{
    if (!reply)
        return false;
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    return !encoding.isEmpty() && encoding != "identity";
}

ReplySizeLimit *ReplySizeLimit::watch(QNetworkReply *reply, qint64 maxBytes)
{
    if (!reply)
        return nullptr;
    return new ReplySizeLimit(reply, maxBytes);
}

bool ReplySizeLimit::exceeded(const QNetworkReply *reply)
{
    const auto *limit = reply ? reply->findChild<ReplySizeLimit *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return limit && limit->isExceeded();
}

ReplySizeLimit::ReplySizeLimit(QNetworkReply *reply, qint64 maxBytes)
    : QObject(reply)
    , m_reply(reply)
    , m_maxBytes(maxBytes)
{
    reply->setReadBufferSize(kReadAheadBytes);
    // Again once the request has started: a size set before it starts (a
    // POST starts a turn of the event loop later than a GET) does not reach
    // the network thread's own buffer, which then reads the answer ahead.
    QMetaObject::invokeMethod(this, [this] { m_reply->setReadBufferSize(kReadAheadBytes); }, Qt::QueuedConnection);
    // Direct: the check must come before the owner's own handlers read or
    // keep anything of the data.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        // And once more as the answer begins: a request sent with a body may
        // start later still, and the buffer is then read far ahead again.
        m_reply->setReadBufferSize(kReadAheadBytes);
        if (isEncoded(m_reply)) {
            stop();
            return;
        }
        bool known = false;
        const qint64 declared = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known)
            check(declared);
    }, Qt::DirectConnection);
}

QByteArray ReplySizeLimit::take()
{
    if (m_exceeded || !m_reply->isOpen())
        return QByteArray();
    const QByteArray data = m_reply->readAll();
    m_taken += data.size();
    check(m_taken);
    return m_exceeded ? QByteArray() : data;
}

void ReplySizeLimit::check(qint64 bytes)
{
    if (m_exceeded || m_maxBytes <= 0 || bytes <= m_maxBytes)
        return;
    stop();
}

void ReplySizeLimit::stop()
{
    if (m_exceeded)
        return;
    m_exceeded = true;
    if (m_reply->isRunning())
        m_reply->abort();
}

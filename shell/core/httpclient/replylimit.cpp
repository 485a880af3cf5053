#include "replylimit.h"

#include "httpclient/heldreply.h"

#include <limits>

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
    // curl refuses a larger declared length before it reads the body.
    if (auto *bounded = qobject_cast<HeldReply *>(reply); bounded && maxBytes > 0)
        bounded->setMaxDeclaredLength(maxBytes);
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
    // What Qt has received counts as well as what was taken: inside one
    // chunk its network thread reads on past its read-ahead bound, and the
    // owner's take may come late or, when the connection ends first,
    // never. Both connected before any owner's handler, so that the check
    // comes first.
    connect(reply, &QIODevice::readyRead, this, [this] { check(held()); }, Qt::DirectConnection);
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        m_received = qMax(m_received, received);
        check(held());
    }, Qt::DirectConnection);
}

qint64 ReplySizeLimit::held() const
{
    // Each byte once: what was taken is part of what Qt reports received,
    // and what the reply holds untaken is the rest of it.
    const qint64 available = m_reply->isOpen() ? m_reply->bytesAvailable() : 0;
    return qMax(m_received, m_taken + available);
}

QByteArray ReplySizeLimit::take()
{
    if (m_exceeded || !m_reply->isOpen())
        return QByteArray();
    // Past the limit already: nothing of it is copied out.
    check(held());
    if (m_exceeded)
        return QByteArray();
    QByteArray data;
    if (auto *bounded = qobject_cast<HeldReply *>(m_reply)) {
        data = bounded->takeHeld();
    } else {
        // One allocation and one copy: Qt's readAll() of a sequential
        // device that holds nothing in its own buffer grows its result
        // 16 KiB at a time.
        data = QByteArray(int(qMin<qint64>(m_reply->bytesAvailable(), std::numeric_limits<int>::max() / 2)),
                          Qt::Uninitialized);
        const qint64 got = data.isEmpty() ? 0 : m_reply->read(data.data(), data.size());
        data.resize(int(qMax<qint64>(0, got)));
    }
    m_taken += data.size();
    check(m_taken);
    return m_exceeded ? QByteArray() : data;
}

void ReplySizeLimit::check(qint64 bytes)
{
    if (m_exceeded || m_maxBytes <= 0 || bytes <= m_maxBytes)
        return;
    // Kept for held(): the reply's own buffer goes with the abort.
    m_received = qMax(m_received, bytes);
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

/*
 * Turns a byte stream into message texts and texts into frames. drain() has inspect() judge each
 * length before payloadText() reads, so no read passes the buffered bytes. Nothing is kept between
 * calls; a partial frame waits in the caller's buffer.
 */
#include "weblinkframe.h"

#include <QtEndian>

namespace WebLinkFrame {

Cut inspect(const char *data, qsizetype available)
{
    if (available < kHeaderBytes)
        return {};
    const qint32 length = qFromLittleEndian<qint32>(data);
    // Tested before waiting for the rest: a length of 3 or below zero can never become a frame,
    // while exactly 4 is an empty message.
    if (length < kHeaderBytes || length > kMaxFrameBytes)
        return {CutStatus::Invalid, 0};
    if (available < length)
        return {};
    return {CutStatus::Complete, length};
}

QString payloadText(const char *payload, qsizetype size)
{
    const void *nul = size > 0 ? memchr(payload, '\0', static_cast<size_t>(size)) : nullptr;
    if (nul)
        size = static_cast<const char *>(nul) - payload;
    return QString::fromUtf8(payload, static_cast<int>(size));
}

QByteArray build(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Even an empty text yields 4 header bytes, so an empty result can only mean too long.
    if (utf8.size() > kMaxFrameBytes - kHeaderBytes)
        return QByteArray();
    QByteArray frame(kHeaderBytes + utf8.size(), Qt::Uninitialized);
    qToLittleEndian<qint32>(static_cast<qint32>(frame.size()), frame.data());
    memcpy(frame.data() + kHeaderBytes, utf8.constData(), static_cast<size_t>(utf8.size()));
    return frame;
}

DrainResult drain(QByteArray &buffer, const std::function<bool(const QString &)> &deliver)
{
    qsizetype offset = 0;
    DrainResult result = DrainResult::Done;
    for (;;) {
        const Cut cut = inspect(buffer.constData() + offset, buffer.size() - offset);
        if (cut.status == CutStatus::NeedMore)
            break;
        if (cut.status == CutStatus::Invalid) {
            result = DrainResult::Invalid;
            break;
        }
        const QString text = payloadText(buffer.constData() + offset + kHeaderBytes,
                                         cut.frameBytes - kHeaderBytes);
        offset += cut.frameBytes;
        if (!deliver(text)) {
            result = DrainResult::Stopped;
            break;
        }
    }
    // With two 10-byte frames and 3 bytes of a third, offset is 20 and those 3 bytes move to the
    // front.
    if (result != DrainResult::Done)
        buffer.clear();
    else if (offset > 0)
        buffer.remove(0, static_cast<int>(offset));
    return result;
}

} // namespace WebLinkFrame

#include "framecutter.h"

#include <algorithm>
#include <cstring>

FrameCutter::FrameCutter(Handler handler)
    : m_handler(std::move(handler))
{
}

void FrameCutter::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void FrameCutter::reset()
{
    m_pack = Pack_();
    m_headerFill = 0;
    m_inFrame = false;
    m_bodySize = 0;
    m_received = 0;
    m_failed = false;
    m_errorString.clear();
    m_backlog.clear();
    ++m_generation;
}

FrameCutter::Result FrameCutter::feed(const char *data, qsizetype size)
{
    if (m_failed)
        return Result::ProtocolError;
    if (size <= 0)
        return Result::Ok;
    if (m_delivering) {
        m_backlog.append(data, size);
        return Result::Ok;
    }
    Result result = cut(data, size);
    while (result == Result::Ok && !m_backlog.isEmpty()) {
        QByteArray next;
        next.swap(m_backlog);
        result = cut(next.constData(), next.size());
    }
    return result;
}

FrameCutter::Result FrameCutter::cut(const char *data, qsizetype size)
{
    while (size > 0) {
        if (!m_inFrame) {
            const char *header = data;
            if (m_headerFill > 0 || size < PackFormat::kHeaderSize) {
                const auto take = std::min<qsizetype>(PackFormat::kHeaderSize - m_headerFill, size);
                std::memcpy(m_header + m_headerFill, data, static_cast<size_t>(take));
                m_headerFill += static_cast<int>(take);
                data += take;
                size -= take;
                if (m_headerFill < PackFormat::kHeaderSize)
                    return Result::Ok;
                m_headerFill = 0;
                header = m_header;
            } else {
                data += PackFormat::kHeaderSize;
                size -= PackFormat::kHeaderSize;
            }
            PackFormat::decodeHeader(header, m_pack);
            if (m_pack.length < quint32(PackFormat::kHeaderSize) || m_pack.length > PackFormat::kMaxFrameSize) {
                m_failed = true;
                m_errorString = QStringLiteral("frame length %1 out of range (cmd %2)")
                                    .arg(m_pack.length)
                                    .arg(m_pack.cmd);
                m_pack.body.clear();
                m_backlog.clear();
                return Result::ProtocolError;
            }
            m_bodySize = m_pack.length - PackFormat::kHeaderSize;
            if (qsizetype(m_bodySize) <= size) {
                m_pack.body = m_bodySize ? QByteArray(data, int(m_bodySize)) : QByteArray();
                data += m_bodySize;
                size -= m_bodySize;
                if (!deliver())
                    return m_failed ? Result::ProtocolError : Result::Ok;
                continue;
            }
            m_pack.body = QByteArray(int(m_bodySize), Qt::Uninitialized);
            std::memcpy(m_pack.body.data(), data, static_cast<size_t>(size));
            m_received = quint32(size);
            m_inFrame = true;
            return Result::Ok;
        }

        const auto take = std::min<qsizetype>(m_bodySize - m_received, size);
        std::memcpy(m_pack.body.data() + m_received, data, static_cast<size_t>(take));
        m_received += quint32(take);
        data += take;
        size -= take;
        if (m_received == m_bodySize) {
            m_inFrame = false;
            m_received = 0;
            if (!deliver())
                return m_failed ? Result::ProtocolError : Result::Ok;
        }
    }
    return Result::Ok;
}

bool FrameCutter::deliver()
{
    const quint64 generation = m_generation;
    if (m_handler) {
        m_delivering = true;
        m_handler(m_pack);
        m_delivering = false;
    }
    return generation == m_generation;
}

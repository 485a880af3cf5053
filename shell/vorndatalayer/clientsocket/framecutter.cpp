#include "framecutter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// A body below this share of its chunk is small against it: a view of it
// would keep far more memory than its own bytes.
constexpr qsizetype kSmallBodyShare = 8;
// Above this a chunk (a read after a stall) only lends views to bodies that
// are a large share of it, however the handler behaves.
constexpr qsizetype kMaxLendingChunk = 1024 * 1024;
// Entries of the kept views looked at per fed chunk, beside the full sweep
// that runs each time their number has doubled.
constexpr size_t kSweepStep = 2;

// Chunks whose bytes a handler kept a view of (a copy of a frame's body),
// each with that view. A view is a bare pointer into the chunk, so the chunk
// stays here until the last copy of the view is gone. Shared by every
// cutter: a copy may outlive the cutter that made it.
struct KeptChunk
{
    QByteArray chunk;
    QByteArray view;
};

class KeptChunks
{
public:
    void keep(const QByteArray &chunk, QByteArray &view)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_kept.push_back({chunk, view});
        if (m_kept.size() >= 2 * m_sweptSize)
            sweepAll();
        m_count.store(m_kept.size(), std::memory_order_relaxed);
        view = QByteArray();
    }

    // Lets go of chunks whose views nobody holds any more: a few per call,
    // so the cost of a call does not grow with the number kept; keep()
    // sweeps them all each time their number doubled.
    void sweep()
    {
        if (m_count.load(std::memory_order_relaxed) == 0)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t step = 0; step < kSweepStep && !m_kept.empty(); ++step) {
            if (m_cursor >= m_kept.size())
                m_cursor = 0;
            if (m_kept[m_cursor].view.isDetached()) {
                std::swap(m_kept[m_cursor], m_kept.back());
                m_kept.pop_back();
            } else {
                ++m_cursor;
            }
        }
        m_count.store(m_kept.size(), std::memory_order_relaxed);
    }

private:
    void sweepAll()
    {
        m_kept.erase(std::remove_if(m_kept.begin(), m_kept.end(),
                                    [](const KeptChunk &kept) { return kept.view.isDetached(); }),
                     m_kept.end());
        m_sweptSize = std::max<size_t>(m_kept.size(), 1);
        m_cursor = 0;
    }

    std::mutex m_mutex;
    std::vector<KeptChunk> m_kept;
    size_t m_sweptSize = 1;
    size_t m_cursor = 0;
    std::atomic<size_t> m_count{0};
};

// Never destroyed: views may still be held while the process ends.
KeptChunks &keptChunks()
{
    static auto *kept = new KeptChunks;
    return *kept;
}

bool smallAgainst(quint32 bodySize, qsizetype chunkSize)
{
    return qsizetype(bodySize) * kSmallBodyShare < chunkSize;
}

} // namespace

FrameCutter::FrameCutter(Handler handler)
    : m_handler(std::move(handler))
{
}

void FrameCutter::setHandler(Handler handler)
{
    m_handler = std::move(handler);
    m_copiedCommands.reset();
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
    return feedChunk(data, size, nullptr);
}

FrameCutter::Result FrameCutter::feed(const QByteArray &chunk)
{
    keptChunks().sweep();
    // A chunk that only points at bytes of someone else's (fromRawData) does
    // not keep them alive: its frames get bodies of their own.
    if (chunk.capacity() < chunk.size())
        return feedChunk(chunk.constData(), chunk.size(), nullptr);
    // Held here, not by reference: a handler may reassign the caller's array.
    const QByteArray owner = chunk;
    return feedChunk(owner.constData(), owner.size(), &owner);
}

FrameCutter::Result FrameCutter::feedChunk(const char *data, qsizetype size, const QByteArray *owner)
{
    if (m_failed)
        return Result::ProtocolError;
    if (size <= 0)
        return Result::Ok;
    if (m_delivering) {
        m_backlog.append(data, size);
        return Result::Ok;
    }
    Result result = cut(data, size, owner);
    while (result == Result::Ok && !m_backlog.isEmpty()) {
        QByteArray next;
        next.swap(m_backlog);
        result = cut(next.constData(), next.size(), &next);
    }
    return result;
}

FrameCutter::Result FrameCutter::cut(const char *data, qsizetype size, const QByteArray *owner)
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
                const char *body = data;
                data += m_bodySize;
                size -= m_bodySize;
                bool goOn = true;
                if (owner && m_bodySize && !copiesBody(owner->size())) {
                    goOn = deliverSlice(body, *owner);
                } else {
                    m_pack.body = m_bodySize ? QByteArray(body, int(m_bodySize)) : QByteArray();
                    goOn = deliver();
                }
                if (!goOn)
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

bool FrameCutter::deliverSlice(const char *body, const QByteArray &owner)
{
    // Reuses the view's header when nobody else holds it (no allocation).
    m_slicedCommand = m_pack.cmd;
    m_slice.setRawData(body, m_bodySize);
    m_pack.body = m_slice;
    const bool goOn = deliver();
    if (m_pack.body.isSharedWith(m_slice))
        m_pack.body = QByteArray();
    // Anyone else still holding the view keeps the chunk with it. A handler
    // that keeps a small body of a command gets copies of that command's
    // small bodies from now on.
    if (!m_slice.isDetached()) {
        if (smallAgainst(quint32(m_slice.size()), owner.size()))
            m_copiedCommands.set(m_slicedCommand);
        keptChunks().keep(owner, m_slice);
    }
    return goOn;
}

bool FrameCutter::copiesBody(qsizetype chunkSize) const
{
    if (!smallAgainst(m_bodySize, chunkSize))
        return false;
    return chunkSize > kMaxLendingChunk || m_copiedCommands.test(m_pack.cmd);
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

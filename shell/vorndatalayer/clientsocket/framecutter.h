#pragma once

#include "clientsocket/pack.h"
#include "vorndatalayer_global.h"

#include <QByteArray>
#include <QString>

#include <bitset>
#include <functional>

// Cuts a received byte stream, chunk by chunk, back into frames.
//
// Each complete frame goes to the handler as a reference to the cutter's own
// record, valid only during the call. A frame that lies whole inside a chunk
// fed as a QByteArray shares that chunk's buffer instead of a copy of its
// body; copies the handler keeps stay valid (the buffer is kept for them).
// Frames that span chunks, and those fed as bare bytes, get a body of their
// own.
//
// What keeping costs: a kept copy of a shared body holds its whole chunk
// until the last copy goes. So that this stays a small constant more than
// the body's own bytes, a body below 1/8 of its chunk is shared only until
// the handler first keeps one of its command (that chunk, at most 1 MiB,
// stays with it); from then on such bodies of that command, and in a chunk
// above 1 MiB those of every command, are copies of their own. A kept body of 1/8 of its chunk or more holds at most 8
// times its bytes. Setting a handler starts sharing again. Finding the
// chunks nobody holds any more costs each feed a constant, whatever the
// number kept.
//
// A header whose length is below the
// header size or above PackFormat::kMaxFrameSize is a protocol error: the
// cutter then drops everything until reset(). Bytes fed while the handler
// runs (a nested event loop) queue up behind the current chunk; reset() from
// inside the handler abandons the rest of the chunk being cut.
class VORNDATALAYER_EXPORT FrameCutter
{
public:
    enum class Result { Ok, ProtocolError };
    using Handler = std::function<void(const Pack_ &)>;

    explicit FrameCutter(Handler handler = {});

    void setHandler(Handler handler);

    Result feed(const char *data, qsizetype size);
    Result feed(const QByteArray &chunk);

    // Forgets the frame in progress, pending header bytes and any error.
    void reset();

    bool failed() const { return m_failed; }
    QString errorString() const { return m_errorString; }

private:
    Result feedChunk(const char *data, qsizetype size, const QByteArray *owner);
    // `owner`, when given, holds data..data+size for as long as it lives.
    Result cut(const char *data, qsizetype size, const QByteArray *owner);
    // Returns false when the handler reset the cutter, so the caller stops.
    bool deliver();
    bool deliverSlice(const char *body, const QByteArray &owner);
    // Whether the body of the frame at hand, whole in a chunk of chunkSize
    // bytes, is handed over as a copy instead of a view.
    bool copiesBody(qsizetype chunkSize) const;

    Handler m_handler;
    Pack_ m_pack;
    char m_header[PackFormat::kHeaderSize] = {};
    int m_headerFill = 0;
    bool m_inFrame = false;
    quint32 m_bodySize = 0;
    quint32 m_received = 0;
    bool m_failed = false;
    QString m_errorString;
    bool m_delivering = false;
    quint64 m_generation = 0;
    QByteArray m_backlog;
    // The body of the frame being handed over as a view into its chunk; its
    // header is reused from frame to frame while nobody keeps a copy.
    QByteArray m_slice;
    // The commands of which the handler kept a body small against its chunk.
    std::bitset<1 << 16> m_copiedCommands;
    // The command of the body in m_slice (the handler may reset the cutter).
    quint16 m_slicedCommand = 0;
};

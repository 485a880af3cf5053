// Fuzz entry point for the frame cutter: an arbitrary byte stream, fed in
// chunks whose sizes the input also chooses, must come out as exactly the
// frames a plain reading of the stream finds, whatever the chunking.
//
// Input: one byte chunking seed, then the stream.
#include "clientsocket/framecutter.h"
#include "clientsocket/pack.h"

#include <QByteArray>
#include <QVector>

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Frame
{
    quint16 cmd = 0;
    quint32 seq = 0;
    QByteArray body;
};

struct Reading
{
    QVector<Frame> frames;
    bool failed = false;
};

quint32 be32(const uint8_t *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// The stream read by hand: 4 bytes length (header included), 2 bytes
// command, 2 flag bytes, 4 bytes id, 8 bytes user, then the body.
Reading readByHand(const uint8_t *data, size_t size)
{
    Reading r;
    size_t at = 0;
    while (size - at >= 20) {
        const quint32 length = be32(data + at);
        if (length < 20 || length > 64u * 1024u * 1024u) {
            r.failed = true;
            break;
        }
        if (size - at < length)
            break;
        Frame f;
        f.cmd = quint16((data[at + 4] << 8) | data[at + 5]);
        f.seq = be32(data + at + 8);
        f.body = QByteArray(reinterpret_cast<const char *>(data + at + 20), int(length - 20));
        r.frames.append(f);
        at += length;
    }
    return r;
}

Reading cutInChunks(const uint8_t *data, size_t size, uint8_t seed)
{
    Reading r;
    FrameCutter cutter([&r](const Pack_ &pack) {
        if (pack.body.size() != int(pack.length) - 20) {
            std::fprintf(stderr, "frame cutter: body of %d bytes under a length of %u\n", int(pack.body.size()),
                         pack.length);
            std::abort();
        }
        r.frames.append(Frame{pack.cmd, pack.seq, pack.body});
    });
    // Chunk sizes from a small generator seeded by the input: 1 byte to a
    // few hundred, so headers and bodies split at every kind of place.
    quint32 state = seed ? seed : 1u;
    size_t at = 0;
    while (at < size) {
        state = state * 1103515245u + 12345u;
        const size_t chunk = seed == 0 ? size - at : std::min<size_t>(size - at, 1 + (state >> 16) % 300);
        if (cutter.feed(reinterpret_cast<const char *>(data + at), qsizetype(chunk)) != FrameCutter::Result::Ok)
            r.failed = true;
        at += chunk;
    }
    if (cutter.failed() != r.failed) {
        std::fprintf(stderr, "frame cutter: failed() disagrees with what feed() returned\n");
        std::abort();
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t seed = data[0];
    const Reading expected = readByHand(data + 1, size - 1);
    const Reading got = cutInChunks(data + 1, size - 1, seed);
    bool same = expected.failed == got.failed && expected.frames.size() == got.frames.size();
    for (int i = 0; same && i < got.frames.size(); ++i) {
        same = got.frames[i].cmd == expected.frames[i].cmd && got.frames[i].seq == expected.frames[i].seq
            && got.frames[i].body == expected.frames[i].body;
    }
    if (!same) {
        std::fprintf(stderr, "frame cutter: %d frames (failed %d), a plain reading finds %d (failed %d)\n",
                     int(got.frames.size()), int(got.failed), int(expected.frames.size()), int(expected.failed));
        std::abort();
    }
    return 0;
}

// Fuzz entry point for the web link's frame reader, which both ends run on
// what the other end writes: the host core on the web program's frames and
// the web program on the host's. Each cuts frames with WebLinkFrame::drain
// from a buffer that grows by whatever a read brought, and reads every
// message with WebMessageParse.
//
// Input: one byte seed for the read sizes, one byte that says after how many
// messages the receiver closes the link (0: never), then the byte stream.
//
// What must hold, whatever the bytes and however they are split:
// - no crash and no undefined behaviour (the sanitizers watch);
// - the messages delivered are exactly those a plain reading of the stream
//   finds, in order, up to the first invalid length or the close;
// - an invalid length ends the reading and leaves nothing buffered; so does
//   a close; otherwise the buffer holds exactly the unread tail;
// - nothing is buffered beyond the largest frame a peer may announce.
#include "webmessageparse.h"
#include "weblinkframe.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(const char *what, int index)
{
    std::fprintf(stderr, "web link frames: %s (message %d)\n", what, index);
    std::abort();
}

// The stream read plainly: 32-bit little-endian length counting itself,
// 4 to 16 MiB, then UTF-8 text up to the first NUL of the payload.
struct Plain
{
    QStringList texts;
    bool invalid = false;
    int tail = 0; // unread bytes at the end when nothing was invalid
};

Plain readPlain(const QByteArray &stream)
{
    Plain plain;
    int at = 0;
    while (stream.size() - at >= 4) {
        const auto *p = reinterpret_cast<const unsigned char *>(stream.constData() + at);
        const qint64 length = qint32(quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24);
        if (length < 4 || length > 16 * 1024 * 1024) {
            plain.invalid = true;
            return plain;
        }
        if (stream.size() - at < length)
            break;
        QByteArray payload = stream.mid(at + 4, int(length - 4));
        const int nul = payload.indexOf('\0');
        if (nul >= 0)
            payload.truncate(nul);
        plain.texts << QString::fromUtf8(payload);
        at += int(length);
    }
    plain.tail = stream.size() - at;
    return plain;
}

// Reads one message as both ends do: the members they look up.
void readMessage(const QString &text)
{
    const WebMessageParse message(text);
    QString s;
    int i = 0;
    bool b = false;
    for (const char *name : {"cmd", "url", "id", "x", "y", "width", "height", "visible", "title"}) {
        message.getString(QLatin1String(name), s);
        message.getInt(QLatin1String(name), i);
        message.getBool(QLatin1String(name), b);
    }
    WebMessageParse(message.toJson()).isEmpty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    unsigned int seed = data[0] | 1u;
    const int closeAfter = data[1];
    const QByteArray stream(reinterpret_cast<const char *>(data + 2), int(size - 2));
    const Plain plain = readPlain(stream);

    QByteArray buffer;
    QStringList got;
    bool ended = false;
    bool invalid = false;
    bool closed = false;
    int at = 0;
    while (at < stream.size() && !ended) {
        seed = seed * 1103515245u + 12345u;
        const int chunk = qMin(stream.size() - at, int((seed >> 16) % 37) + 1);
        buffer.append(stream.constData() + at, chunk);
        at += chunk;
        const auto result = WebLinkFrame::drain(buffer, [&](const QString &text) {
            readMessage(text);
            got << text;
            if (closeAfter != 0 && got.size() >= closeAfter) {
                closed = true;
                return false;
            }
            return true;
        });
        if (result == WebLinkFrame::DrainResult::Invalid) {
            invalid = true;
            ended = true;
        } else if (result == WebLinkFrame::DrainResult::Stopped) {
            ended = true;
        }
        if (ended && !buffer.isEmpty())
            fail("bytes left buffered after the reading ended", got.size());
        if (buffer.size() > 16 * 1024 * 1024)
            fail("more buffered than the largest frame", got.size());
    }

    const int expected = closed ? closeAfter : plain.texts.size();
    if (got.size() != expected)
        fail("a different number of messages than a plain reading", got.size());
    for (int i = 0; i < got.size(); ++i) {
        if (got.at(i) != plain.texts.at(i))
            fail("a message differs from a plain reading", i);
    }
    if (!closed) {
        if (invalid != plain.invalid)
            fail("an invalid length was judged otherwise", got.size());
        if (!invalid && buffer.size() != plain.tail)
            fail("the buffered tail is not the unread rest", got.size());
    }
    return 0;
}

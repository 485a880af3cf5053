#pragma once

#include "vorndatalayer_global.h"

#include <QByteArray>
#include <QMetaType>

#include <cstdint>

// One frame of the quote connection: a 20-byte big-endian header and a body.
struct VORNDATALAYER_EXPORT Pack_
{
    Pack_();

    quint32 length = 0;
    quint16 cmd = 0;
    quint8 flag = 1;
    quint8 connectType = 1;
    quint32 seq = 0;
    quint64 uid = ~quint64(0);
    QByteArray body;
};

Q_DECLARE_METATYPE(Pack_)

namespace PackFormat {

constexpr int kHeaderSize = 20;
// Nothing in the protocol comes near this; a larger header is hostile or garbage.
constexpr quint32 kMaxFrameSize = 64 * 1024 * 1024;

// The connection type every new frame record carries (the client edition).
// Defaults to 1; set once at start-up from the configuration.
VORNDATALAYER_EXPORT quint8 quoteConnectType();
VORNDATALAYER_EXPORT void setQuoteConnectType(quint8 type);

// Writes the header of `pack` with the given total length into out[0..19].
VORNDATALAYER_EXPORT void encodeHeader(const Pack_ &pack, quint32 length, char *out);
VORNDATALAYER_EXPORT QByteArray encodeHeader(const Pack_ &pack, quint32 length);
// Fills every header field of `pack` from in[0..19]; the body is left alone.
VORNDATALAYER_EXPORT void decodeHeader(const char *in, Pack_ &pack);

// Registers Pack_ with the meta-type system under its own name and as "VornPack".
VORNDATALAYER_EXPORT void registerMetaType();

} // namespace PackFormat

#pragma once

#include "vornwebengineview_global.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The frame of the web link: a signed 32-bit little-endian length that counts
// itself, then the UTF-8 message text. Both ends cut and build frames here.
namespace WebLinkFrame {

constexpr int kHeaderBytes = 4;
// Nothing either end sends comes near this; a larger length field means a
// broken or hostile peer, and waiting for that many bytes would let it make
// us buffer without end.
constexpr int kMaxFrameBytes = 16 * 1024 * 1024;

enum class CutStatus { NeedMore, Invalid, Complete };

struct Cut
{
    CutStatus status = CutStatus::NeedMore;
    int frameBytes = 0; // whole frame, header included; set when Complete
};

// Looks at the bytes at data[0 .. available): a pure function.
VORNWEBENGINEVIEW_EXPORT Cut inspect(const char *data, qsizetype available);

// The message text of a payload: UTF-8 up to the first NUL byte, if any.
VORNWEBENGINEVIEW_EXPORT QString payloadText(const char *payload, qsizetype size);

// The whole frame for a text, or an empty array when the text is too long.
VORNWEBENGINEVIEW_EXPORT QByteArray build(const QString &text);

enum class DrainResult { Done, Invalid, Stopped };

// Delivers every complete frame of the buffer in order and leaves the partial
// rest in it. Frames are walked by offset and the buffer is compacted once, so
// many small frames in one read cost linear time. When deliver returns false
// the delivery stops and the buffer is emptied; on an invalid length it is
// emptied as well.
VORNWEBENGINEVIEW_EXPORT DrainResult drain(QByteArray &buffer,
                                           const std::function<bool(const QString &)> &deliver);

} // namespace WebLinkFrame

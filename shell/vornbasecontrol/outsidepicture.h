#pragma once

#include "vornbasecontrol_global.h"

#include <QImage>
#include <QSize>
#include <QString>

// Every picture that comes from outside the program (a chat picture, a head
// icon or contact picture a server names, a file the user picked) is read
// here and nowhere else: the size is read from the file's header first, a
// picture above the pixel limits is never decoded, and the rest is decoded
// already scaled to what is drawn. A file of a megabyte can otherwise hold a
// picture that decodes to gigabytes and holds the GUI thread for seconds.
// Any thread: nothing here is shared.
namespace OutsidePicture {

// Above this a JPEG is not decoded at all. Phones take photos of up to 48
// megapixels; the JPEG decoder reads one of those at an eighth of its side
// in a few tenths of a second, and nothing larger is sent as a chat picture.
constexpr qint64 kMaxPixels = 50LL * 1000 * 1000;
// Every other decoder (PNG, GIF, BMP, ...) holds the whole picture before it
// is scaled, at 4 bytes a pixel and as much again while scaling: a 5K
// screenshot (5120 x 2880) or a 4096 x 4096 drawing fits, at about 128 MiB
// for a moment.
constexpr qint64 kMaxWholeDecodePixels = 16LL * 1024 * 1024;

enum class Outcome { Read, Unreadable, TooLarge };

struct Picture
{
    QImage image;
    Outcome outcome = Outcome::Unreadable;
    // The size the file declares (invalid when it could not be read).
    QSize fullSize;
};

// The picture at path, decoded to fit inside bound (aspect ratio kept, never
// enlarged). An empty bound decodes at full size within the limits.
VORNBASECONTROL_EXPORT Picture read(const QString &path, const QSize &bound);
VORNBASECONTROL_EXPORT QImage readImage(const QString &path, const QSize &bound);

// What a place for a picture says when the picture is above the limits.
VORNBASECONTROL_EXPORT QString tooLargeText();
// A grey picture of size carrying tooLargeText(), for places that can only
// show a picture.
VORNBASECONTROL_EXPORT QImage tooLargePlaceholder(const QSize &size);

} // namespace OutsidePicture

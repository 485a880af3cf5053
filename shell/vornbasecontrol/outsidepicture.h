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
// The size counted is what the file holds (a GIF's logical screen and every
// frame, every ICO entry's own header), not what the decoder reports, and
// only a regular file is opened. Any thread: nothing here is shared.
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
// A progressive JPEG is decoded whole whatever size is asked: its
// coefficients are held for the whole picture, and every scan passes over
// them, so the time is about pixels times scans. Encoders write about ten
// scans (libjpeg's default script for colour is 10); a file of a few
// megabytes may hold thousands of legal ones and take half a minute. At
// most this many scans, and at most this many pixels times scans: about
// half a second of one core for a 12-megapixel picture of noise in ten
// scans, the dearest a camera or a web page makes.
constexpr qint64 kMaxProgressivePixels = kMaxWholeDecodePixels;
constexpr int kMaxProgressiveScans = 32;
constexpr qint64 kMaxProgressiveScanPixels = 128LL * 1000 * 1000;
// A GIF's frames are walked to find the canvas they are drawn on (only the
// first is decoded); an animated sticker has at most a few hundred.
constexpr int kMaxGifFrames = 1000;

enum class Outcome { Read, Unreadable, TooLarge };

struct Picture
{
    QImage image;
    Outcome outcome = Outcome::Unreadable;
    // The size the file holds (invalid when it could not be read).
    QSize fullSize;
};

// The picture at path, decoded to fit inside bound (aspect ratio kept, never
// enlarged; scaled after decoding where the decoder cannot decode scaled).
// An empty bound decodes at full size within the limits. What is not a
// regular file, or not a PNG, JPEG, GIF, BMP, ICO or netpbm picture whose
// structure reads consistently, is Unreadable.
VORNBASECONTROL_EXPORT Picture read(const QString &path, const QSize &bound);
VORNBASECONTROL_EXPORT QImage readImage(const QString &path, const QSize &bound);

// What a place for a picture says when the picture is above the limits.
VORNBASECONTROL_EXPORT QString tooLargeText();
// A grey picture of size carrying tooLargeText(), for places that can only
// show a picture.
VORNBASECONTROL_EXPORT QImage tooLargePlaceholder(const QSize &size);

} // namespace OutsidePicture

#pragma once

#include "vornbasecontrol_global.h"

#include <QImage>
#include <QMetaType>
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
// only a regular file is opened. The file is read into memory in large
// blocks and its structure walked there before any decoder sees it: what a
// decoder does once per marker segment, text chunk or sub-block is counted
// first, since a small file can hold millions of them. Any thread: nothing
// here is shared.
namespace OutsidePicture {

// A larger file is not read at all: a chat download stops at the same size,
// and a camera's 48-megapixel JPEG takes about 20 MB.
constexpr qint64 kMaxFileBytes = 32LL * 1024 * 1024;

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
// them, so the time is about pixels times scans. A sequential JPEG whose
// first scan does not hold every component is held whole the same way (a
// scan per component), so it counts under the same pixel limit. Encoders
// write about ten scans (libjpeg's default script for colour is 10); a file
// of a few megabytes may hold thousands of legal ones and take half a
// minute. At most this many scans, and at most this many pixels times
// scans: about half a second of one core for a 12-megapixel picture of
// noise in ten scans, the dearest a camera or a web page makes.
constexpr qint64 kMaxProgressivePixels = kMaxWholeDecodePixels;
constexpr int kMaxProgressiveScans = 32;
constexpr qint64 kMaxProgressiveScanPixels = 128LL * 1000 * 1000;
// A GIF's frames are walked to find the canvas they are drawn on (only the
// first is decoded); an animated sticker has at most a few hundred.
constexpr int kMaxGifFrames = 1000;
// A GIF's data comes in sub-blocks of at most 255 bytes, each a step of the
// decoder. Encoders write full ones: a GIF of kMaxFileBytes holds about
// 132,000 of them with the last one of every frame and extension. 15
// million one-byte ones fit in 30 MB.
constexpr int kMaxGifSubBlocks = 256 * 1024;

// libjpeg keeps every comment and APPn segment in a list it walks to the end
// for each new one: 50,000 empty comments (200 KB) take 6 s, 1,000 take
// 2 ms. A camera writes 10 to 20 segments, a progressive file with its 32
// scans and their tables under 100, a profile or extended XMP split into
// 64 KiB pieces a few dozen more.
constexpr int kMaxJpegSegments = 1000;
// 0xFF bytes may pad the space before a marker; encoders write none or a
// few. A run of millions is only there to be stepped over one by one. The
// same number bounds all the bytes that are no marker where one is due,
// which libjpeg skips as damage.
constexpr int kMaxJpegFillBytes = 1024;
// Qt keeps the comments, EXIF and XMP (APP1) and colour profile (APP2) as
// the picture's text and metadata: 32 MB of comments took 300 MB and 0.8 s.
// A photo holds up to 64 KiB of EXIF, some KiB of XMP and a profile of up
// to about a megabyte (a press profile).
constexpr qint64 kMaxJpegMetadataBytes = 4LL * 1024 * 1024;

// libpng reads every ancillary chunk before the image data (and the text
// chunks after it) and Qt keeps every text; real pictures have fewer than
// 20 (gamma, chromaticities, profile, resolution, a few texts, time).
constexpr int kMaxPngAncillaryChunks = 256;
// The image data may be split into chunks of any size, each a step of the
// decoder: 2.25 million one-byte chunks (29 MB) took 0.4 s. Encoders write
// chunks of 8 KiB or more, about 4,100 in a file of kMaxFileBytes.
constexpr int kMaxPngChunks = 64 * 1024;
// The text, colour profile, suggested palettes and EXIF that libpng reads
// and Qt keeps, a compressed chunk (zTXt, iTXt, iCCP) counted with what it
// inflates to: each byte of one may inflate to a thousand (7 KB of zTXt to
// 7 MB in 40 ms; 32 MB of plain text took 300 MB). XMP of a few hundred KiB
// and a profile of a few KiB are what real pictures carry.
constexpr qint64 kMaxPngMetadataBytes = 4LL * 1024 * 1024;

// An ICO holds one entry per size and colour depth: icon editors and
// system tools write under 30. Each entry's header is read and each PNG it
// names walked, so a directory of 65,535 entries is refused unread.
constexpr int kMaxIcoEntries = 256;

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
// structure reads consistently, is Unreadable; a file above any limit above
// is TooLarge.
VORNBASECONTROL_EXPORT Picture read(const QString &path, const QSize &bound);
VORNBASECONTROL_EXPORT QImage readImage(const QString &path, const QSize &bound);

// What a place for a picture says when the picture is above the limits.
VORNBASECONTROL_EXPORT QString tooLargeText();
// A grey picture of size carrying tooLargeText(), for places that can only
// show a picture.
VORNBASECONTROL_EXPORT QImage tooLargePlaceholder(const QSize &size);

} // namespace OutsidePicture

Q_DECLARE_METATYPE(OutsidePicture::Picture)

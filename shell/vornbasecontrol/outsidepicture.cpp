#include "outsidepicture.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QImageReader>
#include <QPainter>

#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OutsidePicture {

namespace {

// What a file says about itself, read from its own structure rather than
// from what the decoder reports: Qt's GIF decoder reports the first frame's
// size but draws into the logical screen, and its ICO decoder reports the
// directory's byte-sized entry sizes while it decodes whatever the entry's
// own header (or a PNG inside it) holds.
struct Layout
{
    QSize size; // the largest picture the decoder may build
    bool vouched = false; // the structure was read and is consistent
    bool tooLarge = false; // above the pixels, frames or scans allowed
};

class Bytes
{
public:
    explicit Bytes(QIODevice *device)
        : m_device(device)
    {
    }
    bool at(qint64 pos, char *into, qint64 length)
    {
        return m_device->seek(pos) && m_device->read(into, length) == length;
    }
    int byte(qint64 pos)
    {
        char c = 0;
        return at(pos, &c, 1) ? int(uchar(c)) : -1;
    }
    qint64 size() const { return m_device->size(); }

private:
    QIODevice *m_device;
};

quint32 le16(const char *p)
{
    return quint32(uchar(p[0])) | quint32(uchar(p[1])) << 8;
}
quint32 le32(const char *p)
{
    return le16(p) | le16(p + 2) << 16;
}
quint32 be16(const char *p)
{
    return quint32(uchar(p[0])) << 8 | quint32(uchar(p[1]));
}
quint32 be32(const char *p)
{
    return be16(p) << 16 | be16(p + 2);
}

// Data sub-blocks (a length byte, that many bytes, up to a zero length)
// from pos; the position after them, or -1 when the file ends first.
qint64 skipSubBlocks(Bytes &bytes, qint64 pos, qint64 end)
{
    while (pos < end) {
        const int length = bytes.byte(pos);
        if (length < 0)
            return -1;
        pos += 1 + length;
        if (length == 0)
            return pos;
    }
    return -1;
}

// The logical screen and every frame's extent; the decoder draws each frame
// onto a canvas that holds them.
Layout gifLayout(Bytes &bytes)
{
    Layout layout;
    char head[13];
    if (!bytes.at(0, head, sizeof head))
        return layout;
    qint64 width = le16(head + 6);
    qint64 height = le16(head + 8);
    const int flags = uchar(head[10]);
    qint64 pos = 13;
    if (flags & 0x80)
        pos += 3LL << ((flags & 7) + 1);
    const qint64 end = bytes.size();
    int frames = 0;
    bool trailer = false;
    while (pos < end && !trailer) {
        const int kind = bytes.byte(pos);
        if (kind == 0x21) { // extension: label, then sub-blocks
            pos = skipSubBlocks(bytes, pos + 2, end);
        } else if (kind == 0x2C) { // image descriptor
            char frame[9];
            if (!bytes.at(pos + 1, frame, sizeof frame))
                return layout;
            if (++frames > kMaxGifFrames) {
                layout.tooLarge = true;
                return layout;
            }
            width = qMax(width, qint64(le16(frame)) + le16(frame + 4));
            height = qMax(height, qint64(le16(frame + 2)) + le16(frame + 6));
            const int frameFlags = uchar(frame[8]);
            pos += 10;
            if (frameFlags & 0x80)
                pos += 3LL << ((frameFlags & 7) + 1);
            pos = skipSubBlocks(bytes, pos + 1, end); // after the LZW code size
        } else if (kind == 0x3B) {
            trailer = true;
        } else {
            break; // what follows is no GIF block
        }
        if (pos < 0)
            break; // cut short: the frames so far are all a decoder sees
    }
    if (frames == 0)
        return layout;
    layout.size = QSize(int(width), int(height));
    layout.vouched = true;
    return layout;
}

// Every entry's own header: a PNG's IHDR, or the bitmap header (whose height
// counts the mask's rows too). The entry read is the first.
Layout icoLayout(Bytes &bytes)
{
    Layout layout;
    char head[6];
    if (!bytes.at(0, head, sizeof head) || le16(head) != 0 || (le16(head + 2) != 1 && le16(head + 2) != 2))
        return layout;
    const int count = int(le16(head + 4));
    if (count == 0)
        return layout;
    for (int i = 0; i < count; ++i) {
        char entry[16];
        if (!bytes.at(6 + 16LL * i, entry, sizeof entry))
            return layout;
        const qint64 offset = le32(entry + 12);
        char image[24];
        if (!bytes.at(offset, image, sizeof image))
            return layout;
        qint64 width = 0;
        qint64 height = 0;
        if (memcmp(image, "\x89PNG\r\n\x1a\n", 8) == 0 && memcmp(image + 12, "IHDR", 4) == 0) {
            width = be32(image + 16);
            height = be32(image + 20);
        } else if (le32(image) >= 40) {
            width = qAbs(qint64(qint32(le32(image + 4))));
            height = qAbs(qint64(qint32(le32(image + 8)))) / 2;
        } else {
            return layout;
        }
        if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX)
            return layout;
        if (i == 0)
            layout.size = QSize(int(width), int(height));
        if (width * height > kMaxWholeDecodePixels) {
            layout.tooLarge = true;
            return layout;
        }
    }
    layout.vouched = true;
    return layout;
}

// A baseline JPEG is vouched for by its frame header alone. A progressive
// one is decoded scan by scan over every coefficient of the whole picture,
// so its scans are counted up to the limit (they are delimited by markers
// in the entropy-coded data).
Layout jpegLayout(Bytes &bytes)
{
    Layout layout;
    const qint64 end = bytes.size();
    if (bytes.byte(0) != 0xFF || bytes.byte(1) != 0xD8)
        return layout;
    qint64 pos = 2;
    bool progressive = false;
    int scans = 0;
    while (pos + 4 <= end) {
        if (bytes.byte(pos) != 0xFF)
            return layout;
        int marker = bytes.byte(pos + 1);
        while (marker == 0xFF) // fill bytes
            marker = bytes.byte(++pos + 1);
        if (marker < 0)
            return layout;
        if (marker == 0xD9)
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        char segment[8];
        if (!bytes.at(pos + 2, segment, 2))
            return layout;
        const qint64 length = be16(segment);
        if (length < 2)
            return layout;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (!bytes.at(pos + 4, segment, 6))
                return layout;
            layout.size = QSize(int(be16(segment + 3)), int(be16(segment + 1)));
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            if (!progressive) {
                layout.vouched = true;
                return layout;
            }
            if (qint64(layout.size.width()) * layout.size.height() > kMaxProgressivePixels) {
                layout.tooLarge = true;
                return layout;
            }
        }
        pos += 2 + length;
        if (marker != 0xDA)
            continue;
        if (!progressive)
            return layout; // a scan before any frame header
        const qint64 pixels = qint64(layout.size.width()) * layout.size.height();
        if (++scans > kMaxProgressiveScans || scans * pixels > kMaxProgressiveScanPixels) {
            layout.tooLarge = true;
            return layout;
        }
        // The scan's data runs up to the next marker that is not a stuffed
        // zero or a restart marker.
        QByteArray chunk;
        bool found = false;
        while (!found && pos < end) {
            chunk.resize(int(qMin<qint64>(64 * 1024, end - pos)));
            if (!bytes.at(pos, chunk.data(), chunk.size()))
                return layout;
            for (int i = 0; i + 1 < chunk.size(); ++i) {
                const uchar next = uchar(chunk.at(i + 1));
                if (uchar(chunk.at(i)) == 0xFF && next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) {
                    pos += i;
                    found = true;
                    break;
                }
            }
            if (!found)
                pos += qMax(1, chunk.size() - 1);
        }
        if (!found)
            break; // the file ends in this scan
    }
    layout.vouched = progressive && scans > 0 && layout.size.isValid() && !layout.size.isEmpty();
    return layout;
}

// Opens path for reading only when it is a regular file (or one of the
// program's own resources): a FIFO or a device would block the thread or
// never end. The check is made on the file opened, not on the name.
bool openRegular(QFile &file, const QString &path)
{
    if (path.startsWith(QLatin1Char(':')) || path.startsWith(QLatin1String("qrc:"))) {
        file.setFileName(path);
        return file.open(QIODevice::ReadOnly);
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace

Picture read(const QString &path, const QSize &bound)
{
    Picture picture;
    if (path.isEmpty())
        return picture;
    QFile file;
    if (!openRegular(file, path))
        return picture;
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return picture;
    const QByteArray format = reader.format();
    const bool jpeg = format == "jpeg" || format == "jpg";
    const bool gif = format == "gif";
    const bool ico = format == "ico" || format == "cur";
    // The formats whose header states the size their decoder builds (PNG,
    // BMP, the netpbm ones the picture dialog offers), or whose structure is
    // read here; any other decoder is not vouched for.
    static const QByteArrayList headerSized = {"png", "bmp", "pbm", "pgm", "ppm"};
    if (!jpeg && !gif && !ico && !headerSized.contains(format))
        return picture;
    // A decoder that cannot tell the size first would have to decode the
    // whole picture to find it out.
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return picture;
    if (jpeg || gif || ico) {
        Bytes bytes(&file);
        const Layout layout = gif ? gifLayout(bytes) : ico ? icoLayout(bytes) : jpegLayout(bytes);
        if (layout.tooLarge) {
            picture.fullSize = layout.size.isValid() ? layout.size : size;
            picture.outcome = Outcome::TooLarge;
            return picture;
        }
        if (!layout.vouched)
            return picture;
        if (gif || ico)
            size = layout.size;
        if (!size.isValid() || size.isEmpty())
            return picture;
    }
    picture.fullSize = size;
    const qint64 pixels = qint64(size.width()) * size.height();
    // Qt's PNG reader also takes a scaled size, but decodes the whole picture
    // first; only the JPEG decoder reads fewer pixels.
    if (pixels > kMaxPixels || (!jpeg && pixels > kMaxWholeDecodePixels)) {
        picture.outcome = Outcome::TooLarge;
        return picture;
    }
    // The header was read through the device and the structure after it: a
    // decoder of its own starts again from the first byte.
    if (!file.seek(0))
        return picture;
    QImageReader decoder(&file, format);
    const bool bounded = bound.isValid() && !bound.isEmpty();
    if (bounded && (size.width() > bound.width() || size.height() > bound.height()))
        decoder.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = decoder.read();
    if (image.isNull())
        return picture;
    // QImageReader scales after a decoder that cannot decode scaled (GIF,
    // ICO); should one return more than asked all the same, what is
    // returned is still never larger than the bound.
    if (bounded && (image.width() > bound.width() || image.height() > bound.height()))
        image = image.scaled(image.size().scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture.image = image;
    picture.outcome = Outcome::Read;
    return picture;
}

QImage readImage(const QString &path, const QSize &bound)
{
    return read(path, bound).image;
}

QString tooLargeText()
{
    return QStringLiteral("图片过大，无法显示");
}

QImage tooLargePlaceholder(const QSize &size)
{
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(QStringLiteral("#EEEEEE")));
    QPainter painter(&image);
    painter.setPen(QColor(QStringLiteral("#888888")));
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter | Qt::TextWordWrap, tooLargeText());
    return image;
}

} // namespace OutsidePicture

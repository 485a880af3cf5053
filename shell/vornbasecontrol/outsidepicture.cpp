#include "outsidepicture.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QImageReader>
#include <QMap>
#include <QPainter>

#include <climits>
#include <cstring>

#include <zlib.h>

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
    bool tooLarge = false; // above a limit of pixels, frames, scans, segments or chunks
};

// The file's bytes, read from the device in large blocks as the walk needs
// them and kept: the decoder reads the same copy, so every byte is read from
// the device once, and a file refused early is read no further than it was
// walked.
class Bytes
{
public:
    Bytes(QIODevice *device, qint64 size)
        : m_device(device)
        , m_size(size)
    {
    }
    // Makes the first end bytes available; false when the file is shorter.
    bool reach(qint64 end)
    {
        if (end <= m_data.size())
            return true;
        if (end > m_size)
            return false;
        const qint64 have = m_data.size();
        const qint64 want = qMin(m_size, qMax(end, have + kReadBlockBytes));
        m_data.resize(int(want));
        const qint64 got = m_device->read(m_data.data() + have, want - have);
        if (got < want - have) { // the file shrank since it was opened
            m_data.resize(int(have + qMax<qint64>(got, 0)));
            m_size = m_data.size();
            return end <= m_size;
        }
        return true;
    }
    bool at(qint64 pos, char *into, qint64 length)
    {
        if (pos < 0 || !reach(pos + length))
            return false;
        memcpy(into, m_data.constData() + pos, size_t(length));
        return true;
    }
    int byte(qint64 pos) { return pos >= 0 && reach(pos + 1) ? int(uchar(m_data.at(int(pos)))) : -1; }
    // The first value at or after pos, -1 when the file holds none.
    qint64 find(qint64 pos, uchar value)
    {
        while (reach(pos + 1)) {
            const char *from = m_data.constData() + pos;
            const void *hit = memchr(from, value, size_t(m_data.size() - pos));
            if (hit)
                return pos + (static_cast<const char *>(hit) - from);
            pos = m_data.size();
        }
        return -1;
    }
    // The bytes [pos, pos + *length), fewer where the file ends first; valid
    // until the next read.
    const uchar *span(qint64 pos, qint64 *length)
    {
        *length = qBound<qint64>(0, *length, m_size - pos);
        if (pos < 0 || !reach(pos + *length))
            *length = 0;
        return reinterpret_cast<const uchar *>(m_data.constData()) + qBound<qint64>(0, pos, m_data.size());
    }
    qint64 size() const { return m_size; }
    // What is read so far, and the whole file.
    QByteArray *held() { return &m_data; }
    QByteArray *all()
    {
        reach(m_size);
        return &m_data;
    }

private:
    static constexpr qint64 kReadBlockBytes = 1024 * 1024;

    QIODevice *m_device;
    qint64 m_size;
    QByteArray m_data;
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
// from pos, each counted in blocks; the position after them, or -1 when the
// file ends first or more than the sub-blocks allowed come.
qint64 skipSubBlocks(Bytes &bytes, qint64 pos, qint64 end, int &blocks)
{
    while (pos < end) {
        const int length = bytes.byte(pos);
        if (length < 0 || ++blocks > kMaxGifSubBlocks)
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
    int blocks = 0;
    bool trailer = false;
    while (pos < end && !trailer) {
        const int kind = bytes.byte(pos);
        if (kind == 0x21) { // extension: label, then sub-blocks
            pos = skipSubBlocks(bytes, pos + 2, end, blocks);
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
            pos = skipSubBlocks(bytes, pos + 1, end, blocks); // after the LZW code size
        } else if (kind == 0x3B) {
            trailer = true;
        } else {
            break; // what follows is no GIF block
        }
        if (blocks > kMaxGifSubBlocks) {
            layout.tooLarge = true;
            return layout;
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

bool isChunk(const char *type, const char *name)
{
    return memcmp(type, name, 4) == 0;
}

// What a zlib stream inflates to, counted up to most + 1 bytes: a stream
// that inflates further is inflated no further.
qint64 inflatedBytes(const uchar *data, qint64 length, qint64 most)
{
    z_stream stream{};
    if (length <= 0 || inflateInit(&stream) != Z_OK)
        return 0;
    stream.next_in = const_cast<Bytef *>(data);
    stream.avail_in = uInt(length);
    Bytef out[16 * 1024];
    qint64 total = 0;
    int result = Z_OK;
    while (result == Z_OK && total <= most) {
        stream.next_out = out;
        stream.avail_out = sizeof out;
        result = inflate(&stream, Z_NO_FLUSH);
        total += qint64(sizeof out - stream.avail_out);
    }
    inflateEnd(&stream);
    return total;
}

// What libpng reads and Qt keeps of an ancillary chunk: the bytes of a text,
// colour profile, suggested palette or EXIF chunk, and for a compressed one
// also what it inflates to (counted up to most + 1).
qint64 pngMetadataBytes(const char *type, const uchar *data, qint64 length, qint64 most)
{
    // The position after the NUL that ends the field at from, -1 without one.
    const auto after = [&](qint64 from) -> qint64 {
        const void *nul = from < length ? memchr(data + from, 0, size_t(length - from)) : nullptr;
        return nul ? static_cast<const uchar *>(nul) - data + 1 : -1;
    };
    qint64 stream = -1; // where the compressed stream starts
    if (isChunk(type, "zTXt") || isChunk(type, "iCCP")) {
        const qint64 method = after(0);
        stream = method < 0 ? -1 : method + 1;
    } else if (isChunk(type, "iTXt")) {
        // keyword, compression flag and method, language, translated keyword
        const qint64 flag = after(0);
        if (flag >= 0 && flag < length && data[flag] == 1) {
            const qint64 translated = after(flag + 2);
            stream = translated < 0 ? -1 : after(translated);
        }
    } else if (!isChunk(type, "tEXt") && !isChunk(type, "sPLT") && !isChunk(type, "eXIf")) {
        return 0; // skipped unread
    }
    if (stream < 0 || stream >= length)
        return length;
    return length + inflatedBytes(data + stream, length - stream, most - length);
}

// What the chunk walk has counted against the PNG limits: one PNG's, or
// those of every PNG an ICO holds, so that a file of many entries costs no
// more than one picture at its limits.
struct PngBudget
{
    int chunks = 0;
    int ancillary = 0;
    qint64 metadata = 0;
};

// The header's size, and what libpng and Qt would spend on the chunks
// between start and end: their number, the ancillary ones it reads and the
// text and profile they keep, counted into budget.
Layout pngLayout(Bytes &bytes, qint64 start, qint64 end, PngBudget &budget)
{
    Layout layout;
    char head[8];
    if (!bytes.at(start, head, sizeof head) || memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0)
        return layout;
    qint64 pos = start + 8;
    int chunks = 0; // this PNG's own, the first being its header
    int &ancillary = budget.ancillary;
    qint64 &metadata = budget.metadata;
    bool image = false;
    while (pos + 8 <= end && bytes.at(pos, head, sizeof head)) {
        const qint64 length = be32(head);
        const char *type = head + 4;
        ++chunks;
        if (++budget.chunks > kMaxPngChunks) {
            layout.tooLarge = true;
            return layout;
        }
        if (chunks == 1) {
            char size[8];
            if (!isChunk(type, "IHDR") || length < 8 || !bytes.at(pos + 8, size, sizeof size))
                return layout;
            const qint64 width = be32(size);
            const qint64 height = be32(size + 4);
            if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX)
                return layout;
            layout.size = QSize(int(width), int(height));
        } else if (isChunk(type, "IDAT")) {
            image = true;
        } else if (isChunk(type, "IEND")) {
            break;
        } else if (type[0] & 0x20) { // ancillary
            // After the image data libpng reads the texts alone.
            const bool text = isChunk(type, "tEXt") || isChunk(type, "zTXt") || isChunk(type, "iTXt");
            qint64 held = qMin(length, end - pos - 8);
            const uchar *data = bytes.span(pos + 8, &held);
            metadata += pngMetadataBytes(type, data, held, kMaxPngMetadataBytes - metadata);
            if (((!image || text) && ++ancillary > kMaxPngAncillaryChunks) || metadata > kMaxPngMetadataBytes) {
                layout.tooLarge = true;
                return layout;
            }
        }
        pos += 12 + length;
    }
    layout.vouched = layout.size.isValid();
    return layout;
}

// Every entry's own header: a PNG's IHDR, or the bitmap header (whose height
// counts the mask's rows too), and a PNG's chunks. The entry read is the
// first. Entries may name the same bytes: each PNG is walked once, from its
// offset to the farthest end an entry gives it, and all of them count
// against one budget.
Layout icoLayout(Bytes &bytes)
{
    Layout layout;
    char head[6];
    if (!bytes.at(0, head, sizeof head) || le16(head) != 0 || (le16(head + 2) != 1 && le16(head + 2) != 2))
        return layout;
    const int count = int(le16(head + 4));
    if (count == 0)
        return layout;
    if (count > kMaxIcoEntries) {
        layout.tooLarge = true;
        return layout;
    }
    QMap<qint64, qint64> pngEnds; // offset -> the farthest end named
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
            const qint64 length = le32(entry + 8);
            const qint64 end = length > 0 ? qMin(bytes.size(), offset + length) : bytes.size();
            qint64 &farthest = pngEnds[offset];
            farthest = qMax(farthest, end);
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
    // A walk to a farther end counts all that one to a nearer end would.
    PngBudget budget;
    for (auto png = pngEnds.constBegin(); png != pngEnds.constEnd(); ++png) {
        if (pngLayout(bytes, png.key(), png.value(), budget).tooLarge) {
            layout.tooLarge = true;
            return layout;
        }
    }
    layout.vouched = true;
    return layout;
}

// Where the entropy-coded data of a scan from pos ends: the 0xFF of the
// marker after it (stuffed zeros and restart markers are part of it); -1
// when the file ends first, -2 when a run of fill bytes is too long or more
// restart markers come than restarts (at most one a block).
qint64 scanEnd(Bytes &bytes, qint64 pos, qint64 restarts)
{
    // In the bytes held, each 0xFF and what follows it; a run of 0xFF that
    // reaches the end of them is looked at again once more are read.
    qint64 need = pos + 2;
    while (bytes.reach(need)) {
        const uchar *data = reinterpret_cast<const uchar *>(bytes.held()->constData());
        const uchar *end = data + bytes.held()->size();
        const uchar *at = data + pos;
        need = bytes.held()->size() + 1;
        while (at + 1 < end) {
            if (*at != 0xFF) {
                // The next 0xFF, the byte after first: data made of stuffed
                // zeros has one in every other byte.
                if (at[1] == 0xFF) {
                    ++at;
                    // The 0xFF is the last byte held: the byte after it
                    // is read before it is looked at.
                    if (at + 1 == end)
                        break;
                } else {
                    at = static_cast<const uchar *>(memchr(at, 0xFF, size_t(end - 1 - at)));
                    if (!at) {
                        at = end - 1;
                        break;
                    }
                }
            }
            if (at[1] == 0x00) { // a stuffed zero
                at += 2;
                continue;
            }
            const uchar *code = at + 1;
            while (code < end && *code == 0xFF) {
                if (code - at > kMaxJpegFillBytes)
                    return -2;
                ++code;
            }
            if (code == end)
                break;
            const bool restart = *code >= 0xD0 && *code <= 0xD7;
            if (restart && --restarts < 0)
                return -2;
            if (*code != 0x00 && !restart)
                return code - 1 - data; // the marker's own 0xFF
            at = code + 1;
        }
        pos = at - data;
        need = qMax(need, pos + 2);
    }
    return -1;
}

// Every marker segment up to the end of the picture is walked, the
// entropy-coded data of each scan included (it runs up to the next marker
// that is not a stuffed zero or a restart marker): the segments are counted,
// and so are the fill bytes before each marker and the bytes of the
// segments Qt keeps. A progressive JPEG is decoded scan by scan over every
// coefficient of the whole picture, so its scans are counted up to the
// limit; a sequential one whose first scan does not hold every component is
// held whole too.
Layout jpegLayout(Bytes &bytes)
{
    Layout layout;
    const auto tooLarge = [&layout] {
        layout.tooLarge = true;
        return layout;
    };
    if (bytes.byte(0) != 0xFF || bytes.byte(1) != 0xD8)
        return layout;
    qint64 pos = 2;
    bool frame = false;
    bool progressive = false;
    int components = 0;
    int scans = 0;
    int segments = 0;
    qint64 metadata = 0;
    qint64 junk = 0;
    for (;;) {
        // What is not a marker where one is due is skipped, as libjpeg does.
        const qint64 marked = bytes.find(pos, 0xFF);
        if (marked < 0)
            break;
        junk += marked - pos;
        pos = marked;
        int fill = 0;
        int marker = bytes.byte(pos + 1);
        while (marker == 0xFF) {
            if (++fill > kMaxJpegFillBytes)
                return tooLarge();
            marker = bytes.byte(++pos + 1);
        }
        if (marker < 0 || marker == 0xD9)
            break;
        if (marker == 0x00) { // a stuffed zero out of any scan: more junk
            junk += 2;
            pos += 2;
        } else if (++segments > kMaxJpegSegments) {
            return tooLarge();
        }
        if (junk > kMaxJpegFillBytes)
            return tooLarge();
        if (marker == 0x00)
            continue;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length follows
            pos += 2;
            continue;
        }
        char segment[6];
        if (!bytes.at(pos + 2, segment, 2))
            break;
        const qint64 length = be16(segment);
        if (length < 2)
            return layout;
        if (marker == 0xFE || marker == 0xE1 || marker == 0xE2) {
            metadata += length - 2;
            if (metadata > kMaxJpegMetadataBytes)
                return tooLarge();
        }
        const bool frameHeader =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            if (frame || !bytes.at(pos + 4, segment, 6))
                return layout; // libjpeg refuses a second frame
            frame = true;
            layout.size = QSize(int(be16(segment + 3)), int(be16(segment + 1)));
            components = uchar(segment[5]);
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            if (progressive && qint64(layout.size.width()) * layout.size.height() > kMaxProgressivePixels)
                return tooLarge();
        }
        if (marker == 0xDA) {
            const int inScan = bytes.byte(pos + 4);
            if (!frame || inScan < 0)
                return layout; // a scan before any frame header
            const qint64 pixels = qint64(layout.size.width()) * layout.size.height();
            if (!progressive && scans == 0 && inScan < components && pixels > kMaxProgressivePixels)
                return tooLarge();
            ++scans;
            if (progressive && (scans > kMaxProgressiveScans || scans * pixels > kMaxProgressiveScanPixels))
                return tooLarge();
        }
        pos += 2 + length;
        if (marker != 0xDA)
            continue;
        const qint64 blocks = ((layout.size.width() + 7) / 8) * qint64((layout.size.height() + 7) / 8);
        pos = scanEnd(bytes, pos, blocks * components);
        if (pos == -2)
            return tooLarge();
        if (pos < 0)
            break; // the file ends in this scan
    }
    layout.vouched = frame && (!progressive || scans > 0) && layout.size.isValid() && !layout.size.isEmpty();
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
    if (file.size() > kMaxFileBytes) {
        picture.outcome = Outcome::TooLarge;
        return picture;
    }
    Bytes bytes(&file, file.size());
    // Every format read here is told by its first bytes, which the first
    // block read holds.
    if (!bytes.reach(1))
        return picture;
    QByteArray format;
    {
        QBuffer head(bytes.held());
        head.open(QIODevice::ReadOnly);
        QImageReader reader(&head);
        reader.setDecideFormatFromContent(true);
        if (!reader.canRead())
            return picture;
        format = reader.format();
    }
    const bool jpeg = format == "jpeg" || format == "jpg";
    const bool gif = format == "gif";
    const bool ico = format == "ico" || format == "cur";
    const bool png = format == "png";
    // The formats whose structure is read here, and those whose header
    // states the size their decoder builds (BMP, the netpbm ones the picture
    // dialog offers); any other decoder is not vouched for.
    static const QByteArrayList headerSized = {"bmp", "pbm", "pgm", "ppm"};
    if (!jpeg && !gif && !ico && !png && !headerSized.contains(format))
        return picture;
    QSize size;
    if (jpeg || gif || ico || png) {
        PngBudget pngBudget;
        const Layout layout = gif ? gifLayout(bytes)
            : ico                 ? icoLayout(bytes)
            : png                 ? pngLayout(bytes, 0, bytes.size(), pngBudget)
                                  : jpegLayout(bytes);
        if (layout.tooLarge) {
            picture.fullSize = layout.size;
            picture.outcome = Outcome::TooLarge;
            return picture;
        }
        if (!layout.vouched)
            return picture;
        size = layout.size;
    } else {
        QBuffer whole(bytes.all());
        whole.open(QIODevice::ReadOnly);
        size = QImageReader(&whole, format).size();
    }
    // A decoder that cannot tell the size first would have to decode the
    // whole picture to find it out.
    if (!size.isValid() || size.isEmpty())
        return picture;
    picture.fullSize = size;
    const qint64 pixels = qint64(size.width()) * size.height();
    // Qt's PNG reader also takes a scaled size, but decodes the whole picture
    // first; only the JPEG decoder reads fewer pixels.
    if (pixels > kMaxPixels || (!jpeg && pixels > kMaxWholeDecodePixels)) {
        picture.outcome = Outcome::TooLarge;
        return picture;
    }
    QBuffer whole(bytes.all());
    whole.open(QIODevice::ReadOnly);
    QImageReader decoder(&whole, format);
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

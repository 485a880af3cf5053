#pragma once

#include "picturecost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QString>
#include <QStringList>

// Pictures whose structure costs a decoder far more than their pixels, and
// the picture a cost is compared with (an ordinary PNG of 400 x 300).
// tests/peers/lying_pictures.py writes them, some from an ordinary picture
// of 400 x 300 that Qt writes.
namespace HeavyPictures {

// lying_pictures.py's mode, the file to write and the rest of its arguments.
inline bool makeLying(const QStringList &arguments)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral(VORN_SOURCE_DIR "/tests/peers/lying_pictures.py")} + arguments);
    return python.waitForFinished(120000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0
        && QFile::exists(arguments.value(1));
}

// The one-colour PNG of 400 x 300 in folder (made when missing).
inline QString ordinaryPng(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("ordinary-400x300.png"));
    return QFile::exists(path) || PictureCost::makePng(path, 400, 300) ? path : QString();
}

// The one-colour PNG of 400 x 300 made bytes long by a private chunk its
// decoder skips, at path: an ordinary picture whose file costs as much to
// fetch as another of that length.
inline bool ordinaryPngOfBytes(const QString &path, qint64 bytes)
{
    const QString png = ordinaryPng(QFileInfo(path).absolutePath());
    return !png.isEmpty() && makeLying({QStringLiteral("pngpad"), path, png, QString::number(bytes)});
}

// A baseline JPEG of 400 x 300 as Qt writes one, in folder.
inline QString ordinaryJpeg(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("ordinary-400x300.jpg"));
    if (QFile::exists(path))
        return path;
    QImage picture(400, 300, QImage::Format_Grayscale8);
    picture.fill(200);
    return picture.save(path, "JPEG", 90) ? path : QString();
}

// The picture of kind in folder; its path, empty when it could not be made.
//   jpeg-comments        50,000 empty comment segments (200 KB)
//   jpeg-app1            50,000 empty APP1 segments
//   jpeg-comment-bytes   80 comments of 65,000 bytes (5.2 MB)
//   jpeg-fill            30 MB of 0xFF fill bytes before a marker
//   jpeg-junk            100,000 stuffed zeros where a marker is due
//   jpeg-restarts        100,000 restart markers in a scan of 5,625 blocks
//   jpeg-cmyk-scans      7000 x 7000 sequential CMYK, a scan per component
//   jpeg-ycbcr-scans     7000 x 7000 sequential YCbCr, a scan per component
//   jpeg-ycbcr-small     2000 x 1500 the same (an ordinary picture)
//   png-ztxt             1,000 zTXt chunks of 8 MB inflated (7.8 MB)
//   png-itxt             1,000 compressed iTXt chunks the same
//   png-ztxt-one         one zTXt chunk of 8 MB inflated (8 KB)
//   png-texts            1,000 empty tEXt chunks
//   png-data-chunks      300 x 300 in 90,000 one-byte image data chunks
//   gif-blocks           15 million one-byte sub-blocks (30 MB)
//   ico-png-texts        an ICO holding png-texts
//   png-ztxt-4mb         one zTXt chunk of 4,000,000 bytes inflated (within
//                        the limit)
//   ico-repeat-250       an ICO of 250 entries naming one png-ztxt-4mb
//   ico-repeat-1000      the same in 1,000 entries (20 KB)
//   ico-repeat-65535     the same in 65,535 entries (1 MB)
//   ico-two-texts        an ICO of two copies of png-ztxt-4mb
//   jpeg-scans-33        400 x 300 progressive in 33 scans, the last one's
//                        marker at byte 1,048,574
//   jpeg-scans-32-edge   the same in 32 scans, the marker's 0xFF at byte
//                        1,048,575 (an ordinary picture)
//   jpeg-scans-33-edge   the same in 33 scans with that marker's 0xFF at byte 1,048,575,
//                        the last of the reader's first 1 MiB block
//   png-large-file       a PNG of 400 x 300 one byte longer than 32 MiB
// and smaller ones over the same limits, for where the file's own download
// would cost more than reading it: jpeg-fill-1mb, png-ztxt-100 (780 KB),
// gif-blocks-500k (1 MB).
inline QString make(const QString &folder, const QString &kind)
{
    const struct
    {
        const char *kind;
        const char *suffix;
        const char *mode;
        char base; // j: the ordinary JPEG, p: the ordinary PNG, t: png-texts, z: png-ztxt-4mb, 0: none
        QStringList rest;
    } recipes[] = {
        {"jpeg-comments", "jpg", "jpegsegments", 'j', {"FE", "50000"}},
        {"jpeg-app1", "jpg", "jpegsegments", 'j', {"E1", "50000"}},
        {"jpeg-comment-bytes", "jpg", "jpegsegments", 'j', {"FE", "80", "65000"}},
        {"jpeg-fill", "jpg", "jpeginsert", 'j', {"start", "FF", "30000000"}},
        {"jpeg-junk", "jpg", "jpeginsert", 'j', {"start", "FF00", "100000"}},
        {"jpeg-restarts", "jpg", "jpeginsert", 'j', {"end", "FFD0", "100000"}},
        {"jpeg-cmyk-scans", "jpg", "sequential", 0, {"7000", "7000", "4"}},
        {"jpeg-ycbcr-scans", "jpg", "sequential", 0, {"7000", "7000", "3"}},
        {"jpeg-ycbcr-small", "jpg", "sequential", 0, {"2000", "1500", "3"}},
        {"png-ztxt", "png", "pngtext", 'p', {"zTXt", "1000", "8000000"}},
        {"png-itxt", "png", "pngtext", 'p', {"iTXt", "1000", "8000000"}},
        {"png-ztxt-one", "png", "pngtext", 'p', {"zTXt", "1", "8000000"}},
        {"png-texts", "png", "pngtext", 'p', {"tEXt", "1000", "0"}},
        {"png-data-chunks", "png", "pngdata", 0, {"300", "300", "1"}},
        {"gif-blocks", "gif", "gifblocks", 0, {"15000000"}},
        {"ico-png-texts", "ico", "icopng", 't', {}},
        {"png-large-file", "png", "pngpad", 'p', {"33554433"}},
        {"png-ztxt-4mb", "png", "pngtext", 'p', {"zTXt", "1", "4000000"}},
        {"ico-repeat-250", "ico", "icorepeat", 'z', {"250"}},
        {"ico-repeat-1000", "ico", "icorepeat", 'z', {"1000"}},
        {"ico-repeat-65535", "ico", "icorepeat", 'z', {"65535"}},
        {"ico-two-texts", "ico", "icomany", 'z', {"2"}},
        {"jpeg-scans-33", "jpg", "progressiveat", 0, {"400", "300", "33", "1048574"}},
        {"jpeg-scans-32-edge", "jpg", "progressiveat", 0, {"400", "300", "32", "1048575"}},
        {"jpeg-scans-33-edge", "jpg", "progressiveat", 0, {"400", "300", "33", "1048575"}},
        {"jpeg-fill-1mb", "jpg", "jpeginsert", 'j', {"start", "FF", "1000000"}},
        {"png-ztxt-100", "png", "pngtext", 'p', {"zTXt", "100", "8000000"}},
        {"gif-blocks-500k", "gif", "gifblocks", 0, {"500000"}},
    };
    for (const auto &recipe : recipes) {
        if (kind != QLatin1String(recipe.kind))
            continue;
        const QString path = QDir(folder).filePath(kind + QLatin1Char('.') + QLatin1String(recipe.suffix));
        QStringList arguments{QLatin1String(recipe.mode), path};
        if (recipe.base) {
            const QString base = recipe.base == 'j' ? ordinaryJpeg(folder)
                : recipe.base == 'p'                 ? ordinaryPng(folder)
                : recipe.base == 'z'                 ? make(folder, QStringLiteral("png-ztxt-4mb"))
                                                     : make(folder, QStringLiteral("png-texts"));
            if (base.isEmpty())
                return {};
            arguments << base;
        }
        return makeLying(arguments + recipe.rest) ? path : QString();
    }
    return {};
}

} // namespace HeavyPictures

namespace HeavyPictures {

// A progressive JPEG of 2500 x 2500 of noise in Qt's scans, in folder:
// within every limit, and dear to decode (half the pixels times scans
// allowed). Empty when it could not be written.
inline QString progressiveNoise(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("progressive-noise.jpg"));
    if (QFileInfo::exists(path))
        return path;
    QImage noise(2500, 2500, QImage::Format_RGB32);
    quint32 state = 81;
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = (state >> 8) | 0xFF000000u;
        }
    }
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(true);
    if (!writer.write(noise)) {
        QFile::remove(path);
        return QString();
    }
    return path;
}

} // namespace HeavyPictures

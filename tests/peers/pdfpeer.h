#pragma once

// Runs the PDF peers from a Qt test: pdf_maker.py (Debian's python3) writes
// the files, pdftoppm (poppler) renders the reference pictures. Add
// ${PROJECT_SOURCE_DIR}/tests/peers to the test's include path.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>


namespace PdfPeer {

constexpr int kToolTimeoutMs = 30000;

inline bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished(kToolTimeoutMs);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// sizes: one "w,h" (points) per page, joined by ":".
inline bool makePages(const QString &out, const QString &sizes)
{
    return run(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(VORN_SOURCE_DIR "/tests/peers/pdf_maker.py"), QStringLiteral("pages"), out, sizes});
}

// A document whose page count claims more pages than its page tree holds.
inline bool makeBadPage(const QString &out, int claimedPages)
{
    return run(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VORN_SOURCE_DIR "/tests/peers/pdf_maker.py"),
                                                    QStringLiteral("badpage"), out, QString::number(claimedPages)});
}

// Like makePages, but page broken (0-based) is a page-tree node with no page
// in it: that page cannot be loaded, the others are intact.
inline bool makeBrokenPage(const QString &out, const QString &sizes, int broken)
{
    return run(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VORN_SOURCE_DIR "/tests/peers/pdf_maker.py"),
                                                    QStringLiteral("brokenpage"), out, sizes, QString::number(broken)});
}

// Any file pdf_maker.py writes: its mode, then what follows the file's name
// (see its usage).
inline bool make(const QString &out, const QString &mode, const QStringList &arguments = {})
{
    return run(QStringLiteral("/usr/bin/python3"),
               QStringList{QStringLiteral(VORN_SOURCE_DIR "/tests/peers/pdf_maker.py"), mode, out} + arguments);
}

// Other page trees a hostile file may hold: "looptree" (one page, then a node
// leading back to the root), "sharedtree" with its depth (2^depth pages
// through nodes that name the level below twice) or "deeptree" with its
// depth and each node's claimed page count (one page under a chain of
// nodes).
inline bool makeTree(const QString &out, const QString &mode, const QStringList &arguments = {})
{
    return make(out, mode, arguments);
}

// Page n (0-based) as pdftoppm draws it at dpi; null when the tool fails.
inline QImage popplerPage(const QString &pdf, int n, int dpi, const QString &workDir)
{
    const QString prefix = QDir(workDir).filePath(QStringLiteral("ref%1").arg(n));
    const QString page = QString::number(n + 1);
    if (!run(QStringLiteral("/usr/bin/pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                                   page, QStringLiteral("-l"), page, QStringLiteral("-singlefile"),
                                                   QStringLiteral("-png"), pdf, prefix}))
        return {};
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGBA8888);
}

// Share of pixels (0..1) of a that lie, in some channel, more than tolerance
// outside the range of b's pixels within one pixel of the same place. Edges
// that the two renderers anti-alias differently (a blend of the colours on
// either side) still match; a wrong colour or a shift by more than a pixel
// does not. 1 when the sizes differ.
inline double differingShare(const QImage &a, const QImage &b, int tolerance)
{
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const uchar *p = x.constScanLine(row) + col * 4;
            int low[4] = {255, 255, 255, 255};
            int high[4] = {0, 0, 0, 0};
            for (int r = qMax(row - 1, 0); r <= qMin(row + 1, y.height() - 1); ++r) {
                for (int c = qMax(col - 1, 0); c <= qMin(col + 1, y.width() - 1); ++c) {
                    const uchar *q = y.constScanLine(r) + c * 4;
                    for (int k = 0; k < 4; ++k) {
                        low[k] = qMin(low[k], int(q[k]));
                        high[k] = qMax(high[k], int(q[k]));
                    }
                }
            }
            for (int k = 0; k < 4; ++k) {
                if (p[k] < low[k] - tolerance || p[k] > high[k] + tolerance) {
                    ++differing;
                    break;
                }
            }
        }
    }
    return double(differing) / (double(x.width()) * x.height());
}

} // namespace PdfPeer

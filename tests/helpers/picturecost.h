#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>

// Pictures that cost far more decoded than on disk, and what reading one
// costs the process: the growth of its peak resident size and the time.
namespace PictureCost {

// A one-colour PNG of width x height as a small file (tests/peers/huge_png.py).
inline bool makePng(const QString &path, int width, int height, int grey = 200)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VORN_SOURCE_DIR "/tests/peers/huge_png.py"), path, QString::number(width),
                  QString::number(height), QString::number(grey)});
    return python.waitForFinished(120000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0
        && QFile::exists(path);
}

inline qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

struct Cost
{
    // Peak resident during the work above the resident size before it; the
    // largest figure there is when it could not be measured, so that no
    // bound holds.
    qint64 peakGrowthKiB = std::numeric_limits<qint64>::max();
    qint64 elapsedMs = -1;
    QString error; // why nothing was measured; empty when it was

    bool measured() const { return error.isEmpty(); }
};

// Runs work once; the kernel's peak mark is reset first (clear_refs 5).
// When the mark cannot be reset (clearRefs cannot be written) the peak
// would be an older one, from before the work: the cost says why it was
// not measured, and its peak is the largest figure there is, which no
// caller's bound lets pass.
inline Cost measure(const std::function<void()> &work,
                    const QString &clearRefs = QStringLiteral("/proc/self/clear_refs"))
{
    Cost cost;
    QFile refs(clearRefs);
    // Unbuffered: the kernel takes (or refuses) the write in write() itself.
    if (!refs.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        cost.error = QStringLiteral("cannot open %1: %2").arg(clearRefs, refs.errorString());
    else if (refs.write("5") != 1)
        cost.error = QStringLiteral("cannot write %1: %2").arg(clearRefs, refs.errorString());
    refs.close();
    const qint64 before = statusKiB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    work();
    cost.elapsedMs = timer.elapsed();
    const qint64 peak = statusKiB("VmHWM:");
    if (cost.measured() && (before < 0 || peak < 0))
        cost.error = QStringLiteral("no resident sizes in /proc/self/status");
    if (cost.measured())
        cost.peakGrowthKiB = peak - before;
    else
        qWarning("the peak resident size was not measured: %s", qPrintable(cost.error));
    return cost;
}

} // namespace PictureCost

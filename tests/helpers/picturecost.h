#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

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
    qint64 peakGrowthKiB = -1; // peak resident during the work above the resident size before it
    qint64 elapsedMs = -1;
};

// Runs work once; the kernel's peak mark is reset first (clear_refs 5).
inline Cost measure(const std::function<void()> &work)
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
    refs.close();
    const qint64 before = statusKiB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    work();
    Cost cost;
    cost.elapsedMs = timer.elapsed();
    cost.peakGrowthKiB = statusKiB("VmHWM:") - before;
    return cost;
}

} // namespace PictureCost

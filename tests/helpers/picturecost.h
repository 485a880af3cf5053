#pragma once

#include "procfigures.h"
#include "threadcpu.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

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
    return ProcFigures::field(QStringLiteral("/proc/self/status"), field);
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

// While it lives, what the turns of the calling thread's event loop cost:
// the longest CPU time one takes (how long the window stays frozen at
// worst), and what the turn in which watch() first changes its answer adds
// to the peak resident size. A timer of no interval fires at every turn;
// what runs between two of its ticks is one stretch that nothing else on
// the thread interrupts. Each tick resets the kernel's peak mark, so what
// earlier turns held (a download's pieces, which the sanitizer keeps once
// freed) is not counted again; other threads' memory is counted with the
// turn it grows in.
class Stretches
{
public:
    explicit Stretches(std::function<bool()> watch,
                       const QString &clearRefs = QStringLiteral("/proc/self/clear_refs"))
        : m_watch(std::move(watch))
        , m_seen(m_watch())
        , m_refs(clearRefs)
    {
        if (!m_refs.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            m_error = QStringLiteral("cannot open %1: %2").arg(clearRefs, m_refs.errorString());
        begin();
        m_startKiB = m_rssKiB;
        m_peakKiB = m_rssKiB;
        m_tick.setInterval(0);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            end();
            begin();
        });
        m_tick.start();
    }
    // -1 without a thread CPU clock.
    qint64 longestCpuMs()
    {
        end();
        begin();
        return m_cpuUs < 0 ? -1 : m_longestUs / 1000;
    }
    // The most one turn has added to the peak so far (the memory of other
    // threads, a worker's, counted with the turn it grows in); the largest
    // figure there is when the peak could not be measured.
    qint64 largestGrowthKiB()
    {
        end();
        begin();
        if (!m_error.isEmpty()) {
            qWarning("the peak resident size was not measured: %s", qPrintable(m_error));
            return std::numeric_limits<qint64>::max();
        }
        return m_largestKiB;
    }
    // What the whole stretch so far, every thread's work in it, added to
    // the peak above the resident size when it began: how far the turns and
    // whatever ran beside them took it, however the machine's load spread
    // that work over the turns.
    qint64 windowGrowthKiB()
    {
        end();
        begin();
        if (!m_error.isEmpty()) {
            qWarning("the peak resident size was not measured: %s", qPrintable(m_error));
            return std::numeric_limits<qint64>::max();
        }
        return m_peakKiB - m_startKiB;
    }
    // -1 while watch() has not changed; the largest figure there is when
    // the peak could not be measured, so that no caller's bound lets it pass.
    qint64 changeGrowthKiB()
    {
        end();
        begin();
        if (!m_error.isEmpty()) {
            qWarning("the peak resident size was not measured: %s", qPrintable(m_error));
            return std::numeric_limits<qint64>::max();
        }
        return m_changeKiB;
    }

private:
    static qint64 cpuUs()
    {
        const qint64 ns = ThreadCpu::nowNs();
        return ns < 0 ? -1 : ns / 1000;
    }
    void begin()
    {
        if (m_error.isEmpty() && m_refs.write("5") != 1)
            m_error = QStringLiteral("cannot write %1: %2").arg(m_refs.fileName(), m_refs.errorString());
        m_rssKiB = statusKiB("VmRSS:");
        m_cpuUs = cpuUs();
    }
    void end()
    {
        const qint64 now = cpuUs();
        const qint64 peak = statusKiB("VmHWM:");
        if (now >= 0 && m_cpuUs >= 0)
            m_longestUs = qMax(m_longestUs, now - m_cpuUs);
        if (m_error.isEmpty() && (peak < 0 || m_rssKiB < 0))
            m_error = QStringLiteral("no resident sizes in /proc/self/status");
        if (peak >= 0 && m_rssKiB >= 0)
            m_largestKiB = qMax(m_largestKiB, peak - m_rssKiB);
        m_peakKiB = qMax(m_peakKiB, peak);
        if (m_changeKiB < 0 && m_watch() != m_seen)
            m_changeKiB = peak - m_rssKiB;
    }

    std::function<bool()> m_watch;
    bool m_seen;
    QFile m_refs;
    QString m_error;
    QTimer m_tick;
    qint64 m_rssKiB = -1;
    qint64 m_cpuUs = -1;
    qint64 m_longestUs = 0;
    qint64 m_changeKiB = -1;
    qint64 m_largestKiB = 0;
    qint64 m_startKiB = -1;
    qint64 m_peakKiB = -1;
};

} // namespace PictureCost

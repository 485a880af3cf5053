#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <time.h>

namespace bench {

// Fastest of rounds runs of work, in nanoseconds; prepare runs untimed before
// each. The fastest run is the one least disturbed by the rest of the machine.
inline qint64 bestOf(int rounds, const std::function<void()> &prepare, const std::function<void()> &work)
{
    qint64 fastest = std::numeric_limits<qint64>::max();
    for (int round = 0; round < rounds; ++round) {
        prepare();
        QElapsedTimer clock;
        clock.start();
        work();
        fastest = std::min(fastest, clock.nsecsElapsed());
    }
    return fastest;
}

// The machine's load averages as the kernel reports them, for printing
// beside figures taken on a machine that others share.
inline std::string loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    std::string load;
    for (int i = 0; i < 3 && i < fields.size(); ++i)
        load += (i ? " " : "") + fields.at(i).toStdString();
    return load;
}

struct Ratios
{
    double min = 0;
    double median = 0;
    double max = 0;
    // Per-unit nanoseconds of each side, medians over the pairs.
    double baselineNs = 0;
    double workNs = 0;
};

inline double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0)
        return 0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// CPU time of the calling thread: on a machine that others share, the time
// the thread was not running (another process had the core) stays out.
inline qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

inline Ratios summarize(const std::vector<double> &ratios)
{
    Ratios r;
    if (ratios.empty())
        return r;
    r.min = *std::min_element(ratios.begin(), ratios.end());
    r.max = *std::max_element(ratios.begin(), ratios.end());
    r.median = medianOf(ratios);
    return r;
}

// How many runs of `work` make a batch of at least minBatchNs.
inline int batchSize(const std::function<void()> &work, qint64 minBatchNs)
{
    int runs = 1;
    for (;;) {
        const qint64 start = threadCpuNs();
        for (int i = 0; i < runs; ++i)
            work();
        const qint64 elapsed = threadCpuNs() - start;
        if (elapsed >= minBatchNs)
            return runs;
        const double scale = elapsed > 0 ? double(minBatchNs) / double(elapsed) * 1.2 : 10.0;
        runs = std::max(runs + 1, int(double(runs) * std::min(scale, 100.0)));
    }
}

// Baseline and work in strict alternation, A B A B ..., `pairs` times. Each
// side runs a batch of runs that lasts at least minBatchNs, timed by one pair
// of reads of the thread's CPU clock, so the clock's own cost and resolution
// stay out of it, and so does the time the thread waited for a core. The
// ratio is taken pair by pair, each pair's two batches sharing whatever the
// rest of the machine did at that moment. With `timeRatio` the ratio is work
// time over baseline time (lower is better), otherwise work speed over
// baseline speed (higher is better).
inline Ratios interleaved(const std::function<void()> &baseline, const std::function<void()> &work,
                          bool timeRatio, int pairs = 41, qint64 minBatchNs = 5'000'000)
{
    // Untimed warm-up of both, then one batch size per side.
    baseline();
    work();
    const int baselineRuns = batchSize(baseline, minBatchNs);
    const int workRuns = batchSize(work, minBatchNs);
    std::vector<double> ratios;
    std::vector<double> baseNs;
    std::vector<double> workNs;
    for (int pair = 0; pair < pairs; ++pair) {
        qint64 start = threadCpuNs();
        for (int i = 0; i < baselineRuns; ++i)
            baseline();
        const double a = double(threadCpuNs() - start) / baselineRuns;
        start = threadCpuNs();
        for (int i = 0; i < workRuns; ++i)
            work();
        const double b = double(threadCpuNs() - start) / workRuns;
        baseNs.push_back(a);
        workNs.push_back(b);
        ratios.push_back(timeRatio ? b / a : a / b);
    }
    Ratios r = summarize(ratios);
    r.baselineNs = medianOf(baseNs);
    r.workNs = medianOf(workNs);
    return r;
}

inline void printRatios(const char *name, const Ratios &r)
{
    std::printf("  %-40s %8.3f %8.3f %8.3f\n", name, r.min, r.median, r.max);
}

} // namespace bench

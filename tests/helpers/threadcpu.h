#pragma once

#include <QtGlobal>

#include <limits>
#include <utility>
#include <time.h>

// The CPU time the calling thread has used: unlike the wall clock it does
// not grow while other processes keep the machine busy, so a bound on it
// holds at any load.
namespace ThreadCpu {

// Nanoseconds; -1 when the clock cannot be read.
inline qint64 nowNs()
{
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return -1;
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Nanoseconds of this thread's CPU time that work takes; when the clock
// cannot be read, the largest figure there is, which no bound lets pass.
template <class Work>
qint64 nsOf(Work &&work)
{
    const qint64 before = nowNs();
    work();
    const qint64 after = nowNs();
    return before < 0 || after < 0 ? std::numeric_limits<qint64>::max() : after - before;
}

// The same in whole milliseconds.
template <class Work>
qint64 msOf(Work &&work)
{
    const qint64 ns = nsOf(std::forward<Work>(work));
    return ns == std::numeric_limits<qint64>::max() ? ns : ns / 1000000;
}

} // namespace ThreadCpu

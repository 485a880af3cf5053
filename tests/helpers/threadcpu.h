#pragma once

#include <QtGlobal>

#include <ctime>

// The CPU time the calling thread spends, which does not grow while other
// processes keep the machine busy, unlike the wall clock.
namespace ThreadCpu {

// The thread's CPU time in microseconds, -1 without a thread CPU clock.
inline qint64 nowUs()
{
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return -1;
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The CPU time work takes on this thread in milliseconds, -1 without a
// thread CPU clock.
template<class Work>
qint64 msOf(Work &&work)
{
    const qint64 before = nowUs();
    work();
    const qint64 after = nowUs();
    return before < 0 || after < 0 ? -1 : (after - before) / 1000;
}

} // namespace ThreadCpu

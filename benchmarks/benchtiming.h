#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <limits>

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

} // namespace bench

#pragma once

// A count once it has held still for quietMs (bounded to a hundred looks):
// frames written before a cancel may still be on their way, so a test that
// shows nothing more is sent afterwards takes the count only when it stops
// moving. Header-only; include with ${PROJECT_SOURCE_DIR}/tests/helpers on
// the path.

#include <QTest>

#include <functional>

inline int settledCount(const std::function<int()> &count, int quietMs)
{
    int last = -1;
    for (int i = 0; i < 100 && last != count(); ++i) {
        last = count();
        QTest::qWait(quietMs);
    }
    return last;
}

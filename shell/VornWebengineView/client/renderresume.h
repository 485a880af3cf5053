#pragma once

#include "vornwebengineview_global.h"

#include <QList>
#include <QtGlobal>

// Paces the reloads of a page whose render process keeps dying: a run of at
// most 11 reloads, then none until 3 s after the last one. And gives up on
// it: once it has died kMaxCrashes times within kCrashWindowMs, it is not
// reloaded again until the program loads something itself (reset).
class VORNWEBENGINEVIEW_EXPORT RenderResumeThrottle
{
public:
    static constexpr int kMaxCrashes = 3;
    static constexpr qint64 kCrashWindowMs = 60 * 1000;

    // Whether to reload now (seconds since 1970); records the reload if so.
    bool tryReload(qint64 nowSeconds);
    int reloadCount() const { return m_count; }
    // The render process died at nowMs (a monotonic clock); false when the
    // page must be left as it is.
    bool crashed(qint64 nowMs);
    void reset();

private:
    int m_count = 0;
    qint64 m_lastReload = 0;
    QList<qint64> m_crashes; // within the window, oldest first
    bool m_gaveUp = false;
};

#include "client/renderresume.h"

bool RenderResumeThrottle::tryReload(qint64 nowSeconds)
{
    if (m_count > 10) {
        if (nowSeconds - m_lastReload < 3)
            return false;
        m_count = 0;
        m_lastReload = nowSeconds;
    }
    m_lastReload = nowSeconds;
    ++m_count;
    return true;
}

bool RenderResumeThrottle::crashed(qint64 nowMs)
{
    // A page that stayed up for the whole window has lasted: its older
    // deaths no longer count against it.
    while (!m_crashes.isEmpty() && nowMs - m_crashes.first() >= kCrashWindowMs)
        m_crashes.removeFirst();
    m_crashes.append(nowMs);
    if (m_crashes.size() >= kMaxCrashes)
        m_gaveUp = true;
    return !m_gaveUp;
}

void RenderResumeThrottle::reset()
{
    m_crashes.clear();
    m_gaveUp = false;
}

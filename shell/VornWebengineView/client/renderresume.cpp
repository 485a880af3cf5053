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

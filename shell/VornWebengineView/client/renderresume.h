#pragma once

#include "vornwebengineview_global.h"

#include <QtGlobal>

// Paces the reloads of a page whose render process keeps dying: a run of at
// most 11 reloads, then none until 3 s after the last one.
class VORNWEBENGINEVIEW_EXPORT RenderResumeThrottle
{
public:
    // Whether to reload now (seconds since 1970); records the reload if so.
    bool tryReload(qint64 nowSeconds);
    int reloadCount() const { return m_count; }

private:
    int m_count = 0;
    qint64 m_lastReload = 0;
};

#pragma once

// Cancels every chat request issued while it lives, when it goes out of
// scope. For pages whose parts do not cancel their own requests when they
// are deleted: a not-sent failure or a time-out delivered later would call
// into a deleted widget. Declare it before the page so that it is destroyed
// after it; nothing runs the event loop in between.
//
// Header-only; include with ${PROJECT_SOURCE_DIR}/tests/helpers on the path.

#include "immsgmanager/immsgmanager.h"

class RequestSweep
{
public:
    // Ids from `base` + 1 on; each sweep takes its own range.
    explicit RequestSweep(unsigned int base)
        : m_base(base)
    {
        IMMsgManager::instance()->setLastReqIdForTest(base);
    }
    ~RequestSweep()
    {
        for (unsigned int id = m_base + 1; id <= m_base + kSpan; ++id)
            IMMsgManager::instance()->cancleReq(id);
    }
    RequestSweep(const RequestSweep &) = delete;
    RequestSweep &operator=(const RequestSweep &) = delete;

    static constexpr unsigned int kSpan = 100000;

private:
    unsigned int m_base;
};

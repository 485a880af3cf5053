#pragma once

#include "vorndatalayer_global.h"

#include <cstdint>

// Issues the request ids of DataController. 0 marks a push and 1 to 99 are
// reserved, so the count starts after 100; 0xFFFFFFFF is never issued: the
// count wraps to 100 instead.
class VORNDATALAYER_EXPORT RequestIdCounter
{
public:
    static constexpr uint32_t kStartId = 100;
    static constexpr uint32_t kNeverIssued = 0xFFFFFFFFu;

    uint32_t next()
    {
        ++m_last;
        if (m_last == kNeverIssued)
            m_last = kStartId;
        return m_last;
    }
    uint32_t last() const { return m_last; }
    void setLast(uint32_t last) { m_last = last; }

private:
    uint32_t m_last = kStartId;
};

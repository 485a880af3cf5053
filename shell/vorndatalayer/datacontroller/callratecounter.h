#pragma once

#include "vorndatalayer_global.h"

#include <QtGlobal>

#include <cstdint>
#include <deque>

// Counts the calls of one method over a sliding window. The clock is
// MarketTime's, so tests can move it.
class VORNDATALAYER_EXPORT CallRateCounter
{
public:
    static constexpr int32_t kDefaultWindowSeconds = 2;

    explicit CallRateCounter(int32_t windowSeconds = kDefaultWindowSeconds);

    // Records this call; returns how many earlier calls lie within the window.
    int32_t addCall();

private:
    int32_t m_windowSeconds;
    std::deque<qint64> m_stampsMs;
};

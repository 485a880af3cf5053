#include "datacontroller/callratecounter.h"

#include "markettime.h"

namespace {
constexpr qint64 kMsPerSecond = 1000;
}

CallRateCounter::CallRateCounter(int32_t windowSeconds)
    : m_windowSeconds(windowSeconds)
{
}

int32_t CallRateCounter::addCall()
{
    if (m_windowSeconds <= 0)
        return 0;
    const qint64 now = MarketTime::nowMSecs();
    const qint64 windowMs = m_windowSeconds * kMsPerSecond;
    // A stamp from the future (clock set back) stops the sweep and stays.
    while (!m_stampsMs.empty() && now - m_stampsMs.front() >= windowMs)
        m_stampsMs.pop_front();
    m_stampsMs.push_back(now);
    return static_cast<int32_t>(m_stampsMs.size() - 1);
}

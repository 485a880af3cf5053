/*
 * Counts the holders of each code and works out which codes a subscribe or cancel has to send.
 * RequestSender sends just the returned list and clears the counts when sending is no longer
 * possible.
 */
#include "requestsender/quotesubscriptioncounts.h"

namespace {

QString key(const std::string &code)
{
    return QString::fromStdString(code);
}

} // namespace

std::list<std::string> QuoteSubscriptionCounts::subscribe(const std::list<std::string> &codes)
{
    // A new code starts from 0. A code listed twice counts twice and then needs two cancels.
    for (const std::string &code : codes)
        ++m_counts[key(code)];
    return codes;
}

// With a count of 2, the first cancel leaves 1 and returns nothing; the second removes the entry
// and returns the code. Codes that are not held are skipped.
std::list<std::string> QuoteSubscriptionCounts::cancel(const std::list<std::string> &codes)
{
    std::list<std::string> released;
    for (const std::string &code : codes) {
        const auto it = m_counts.find(key(code));
        if (it == m_counts.end())
            continue;
        if (--it.value() <= 0) {
            m_counts.erase(it);
            // Taken from the argument, since erase() has made the iterator invalid.
            released.push_back(code);
        }
    }
    return released;
}

void QuoteSubscriptionCounts::clear()
{
    m_counts.clear();
}

int QuoteSubscriptionCounts::count(const std::string &code) const
{
    return m_counts.value(key(code), 0);
}

#pragma once

#include "vorndatalayer_global.h"

#include <QHash>
#include <QString>

#include <list>
#include <string>

// How many live quote subscriptions hold each code on the server, so a code
// shared by two subscriptions keeps streaming until both are cancelled.
class VORNDATALAYER_EXPORT QuoteSubscriptionCounts
{
public:
    // Every code goes to the server, whether or not it was held already.
    std::list<std::string> subscribe(const std::list<std::string> &codes);
    // Only the codes that nothing holds any more go to the server.
    std::list<std::string> cancel(const std::list<std::string> &codes);
    void clear();

    int count(const std::string &code) const;
    bool isEmpty() const { return m_counts.isEmpty(); }

private:
    QHash<QString, int> m_counts;
};

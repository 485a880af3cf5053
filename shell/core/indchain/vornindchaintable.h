/*
 * Offers two fixed text-to-text lookups as static functions. Both return the map by value, so a
 * caller's changes stay in its own copy.
 */
#pragma once

#include "vorncore_global.h"

#include <QMap>
#include <QString>

// Fixed industry-chain tables. Any thread.
class VORNCORE_EXPORT VornIndChainTable
{
public:
    VornIndChainTable() = default;
    VornIndChainTable(const VornIndChainTable &) = default;
    VornIndChainTable &operator=(const VornIndChainTable &) { return *this; }

    static QMap<QString, QString> getBlockCodeIndChainNameMap();
    static QMap<QString, QString> getNameIdMap();
};

#pragma once

#include "vorncore_global.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <functional>

// The exchanges run on China Standard Time (UTC+8, no daylight saving).
// Every turn of an instant into a trading day, a clock time or a trading-hours
// window goes through here, so the client gives the same answers on a machine
// set to any time zone.
namespace MarketTime {

constexpr int kExchangeUtcOffsetSecs = 8 * 60 * 60;

// The instant as a date-time in exchange time.
VORNCORE_EXPORT QDateTime fromSecs(qint64 secsSinceEpoch);
VORNCORE_EXPORT QDate dateOf(qint64 secsSinceEpoch);
VORNCORE_EXPORT QTime timeOf(qint64 secsSinceEpoch);

// Seconds since 1970 of a date and clock time read in exchange time.
VORNCORE_EXPORT qint64 toSecs(const QDate &date, const QTime &time = QTime(0, 0));

// A trading day written as yyyymmdd; 0 for an invalid date.
VORNCORE_EXPORT int tradingDayOf(qint64 secsSinceEpoch);
VORNCORE_EXPORT QDate dateOfTradingDay(qint64 yyyymmdd);

// Now, from the process clock; tests replace the clock with setClock.
VORNCORE_EXPORT qint64 nowSecs();
VORNCORE_EXPORT qint64 nowMSecs();
// An empty function restores the system clock. GUI thread only.
VORNCORE_EXPORT void setClock(std::function<qint64()> msecsSinceEpoch);

} // namespace MarketTime

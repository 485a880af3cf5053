/*
 * Turns seconds since 1970 into exchange dates and times and back with a fixed UTC offset, and
 * reads the current time through one replaceable function that nowSecs reaches by way of nowMSecs.
 */
#include "markettime.h"

#include <utility>

namespace MarketTime {

namespace {
std::function<qint64()> &clock()
{
    static std::function<qint64()> fn;
    return fn;
}
} // namespace

QDateTime fromSecs(qint64 secsSinceEpoch)
{
    return QDateTime::fromSecsSinceEpoch(secsSinceEpoch, Qt::OffsetFromUTC, kExchangeUtcOffsetSecs);
}

QDate dateOf(qint64 secsSinceEpoch)
{
    return fromSecs(secsSinceEpoch).date();
}

QTime timeOf(qint64 secsSinceEpoch)
{
    return fromSecs(secsSinceEpoch).time();
}

qint64 toSecs(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::OffsetFromUTC, kExchangeUtcOffsetSecs).toSecsSinceEpoch();
}

int tradingDayOf(qint64 secsSinceEpoch)
{
    const QDate d = dateOf(secsSinceEpoch);
    return d.isValid() ? d.year() * 10000 + d.month() * 100 + d.day() : 0;
}

QDate dateOfTradingDay(qint64 yyyymmdd)
{
    // The bounds keep the year to four digits and the casts to int lossless; 20240230 passes them,
    // but QDate makes it invalid.
    if (yyyymmdd <= 0 || yyyymmdd > 99991231)
        return QDate();
    return QDate(int(yyyymmdd / 10000), int(yyyymmdd / 100 % 100), int(yyyymmdd % 100));
}

qint64 nowMSecs()
{
    const auto &fn = clock();
    return fn ? fn() : QDateTime::currentMSecsSinceEpoch();
}

qint64 nowSecs()
{
    const qint64 ms = nowMSecs();
    // Rounds down before 1970 as well: -1 ms gives -1, where plain division would give 0, and
    // -1000 ms still gives -1.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

void setClock(std::function<qint64()> msecsSinceEpoch)
{
    clock() = std::move(msecsSinceEpoch);
}

} // namespace MarketTime

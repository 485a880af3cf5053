/*
 * Checks the conversions between epoch seconds, the exchange's date and time eight hours ahead of
 * UTC, and trading days written as numbers such as 20190315. The table-driven tests convert each
 * value and, where the date is valid, go back again. The last test swaps the clock that nowSecs
 * reads, which is state shared by the whole process, and so has to put the system clock back.
 */
#include "markettime.h"

#include <QtTest>

class tst_MarketTime : public QObject
{
    Q_OBJECT

private slots:
    void instantToExchangeTime_data();
    void instantToExchangeTime();
    void tradingDays_data();
    void tradingDays();
    void injectedClock();
};

void tst_MarketTime::instantToExchangeTime_data()
{
    QTest::addColumn<qint64>("secs");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    // 2019-03-15 07:00:00 UTC is 15:00 in Shanghai.
    QTest::newRow("afternoon close") << qint64(1552633200) << QDate(2019, 3, 15) << QTime(15, 0);
    // 2019-03-14 16:30:00 UTC is already the next day in Shanghai.
    QTest::newRow("after utc day end") << qint64(1552581000) << QDate(2019, 3, 15) << QTime(0, 30);
    // Zero is an ordinary instant, not a sign for no value.
    QTest::newRow("epoch") << qint64(0) << QDate(1970, 1, 1) << QTime(8, 0);
}

void tst_MarketTime::instantToExchangeTime()
{
    QFETCH(qint64, secs);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QCOMPARE(MarketTime::dateOf(secs), date);
    QCOMPARE(MarketTime::timeOf(secs), time);
    QCOMPARE(MarketTime::toSecs(date, time), secs);
}

void tst_MarketTime::tradingDays_data()
{
    QTest::addColumn<qint64>("day");
    QTest::addColumn<QDate>("date");
    QTest::newRow("valid") << qint64(20190315) << QDate(2019, 3, 15);
    QTest::newRow("month 13") << qint64(20191315) << QDate();
    QTest::newRow("zero") << qint64(0) << QDate();
    QTest::newRow("negative") << qint64(-20190315) << QDate();
    QTest::newRow("too long") << qint64(201903150) << QDate();
}

void tst_MarketTime::tradingDays()
{
    QFETCH(qint64, day);
    QFETCH(QDate, date);
    QCOMPARE(MarketTime::dateOfTradingDay(day), date);
    if (date.isValid())
        QCOMPARE(MarketTime::tradingDayOf(MarketTime::toSecs(date, QTime(23, 59, 59))), int(day));
}

void tst_MarketTime::injectedClock()
{
    // The clock gives milliseconds. The 999 must be cut off: rounding would give 1552633201.
    MarketTime::setClock([] { return qint64(1552633200) * 1000 + 999; });
    QCOMPARE(MarketTime::nowSecs(), qint64(1552633200));
    QCOMPARE(MarketTime::timeOf(MarketTime::nowSecs()), QTime(15, 0));
    MarketTime::setClock({});
    // The two clock reads may fall on either side of a second's edge, hence the one second
    // allowed.
    QVERIFY(qAbs(MarketTime::nowSecs() - QDateTime::currentSecsSinceEpoch()) <= 1);
}

QTEST_GUILESS_MAIN(tst_MarketTime)
#include "tst_markettime.moc"

/*
 * Checks the sliding-window call counter and the request id counter against a clock moved by hand.
 * init installs a clock that reads m_nowMs and cleanup removes it, so each test starts at kStartMs
 * and time passes only where a test changes it. addCall returns how many earlier calls still lie
 * in the window, so a first call gives 0.
 */
#include "datacontroller/callratecounter.h"
#include "datacontroller/requestidcounter.h"
#include "markettime.h"

#include <QtTest>

namespace {
constexpr qint64 kStartMs = 1767225600000; // any fixed instant
}

class tst_CallRateCounter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void countsEarlierCallsInsideTheWindow();
    void stampExactlyTwoSecondsOldIsDropped();
    void callAfterAQuietWindowCountsZero();
    void clockSetBackKeepsTheFutureStamp();
    void emptyWindowCountsNothing();
    void countersAreIndependent();
    void requestIdsStartAt101AndWrapTo100_data();
    void requestIdsStartAt101AndWrapTo100();

private:
    qint64 m_nowMs = kStartMs;
};

void tst_CallRateCounter::init()
{
    m_nowMs = kStartMs;
    // The clock keeps a pointer to this object, which is why cleanup has to take it out again.
    MarketTime::setClock([this] { return m_nowMs; });
}

void tst_CallRateCounter::cleanup()
{
    MarketTime::setClock({});
}

void tst_CallRateCounter::countsEarlierCallsInsideTheWindow()
{
    CallRateCounter counter;
    for (int i = 0; i < 101; ++i) {
        QCOMPARE(counter.addCall(), i);
        m_nowMs += 10; // 101 calls within 1.01 s
    }
}

void tst_CallRateCounter::stampExactlyTwoSecondsOldIsDropped()
{
    CallRateCounter counter;
    QCOMPARE(counter.addCall(), 0);
    m_nowMs += 1999;
    QCOMPARE(counter.addCall(), 1);
    m_nowMs += 1; // first stamp now exactly 2000 ms old
    QCOMPARE(counter.addCall(), 1);
}

void tst_CallRateCounter::callAfterAQuietWindowCountsZero()
{
    CallRateCounter counter;
    for (int i = 0; i < 40; ++i)
        counter.addCall();
    // The forty stamps are now exactly 2000 ms old and drop out together.
    m_nowMs += 2000;
    QCOMPARE(counter.addCall(), 0);
    QCOMPARE(counter.addCall(), 1);
}

void tst_CallRateCounter::clockSetBackKeepsTheFutureStamp()
{
    CallRateCounter counter;
    counter.addCall();
    m_nowMs -= 60 * 1000;
    // The first stamp now lies a minute ahead of the clock. It is kept, so this call counts one
    // and the next counts two.
    QCOMPARE(counter.addCall(), 1);
    QCOMPARE(counter.addCall(), 2);
}

void tst_CallRateCounter::emptyWindowCountsNothing()
{
    CallRateCounter counter(0);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(counter.addCall(), 0);
}

void tst_CallRateCounter::countersAreIndependent()
{
    CallRateCounter a;
    CallRateCounter b;
    for (int i = 0; i < 30; ++i)
        a.addCall();
    for (int i = 0; i < 100; ++i)
        b.addCall();
    QCOMPARE(a.addCall(), 30);
}

void tst_CallRateCounter::requestIdsStartAt101AndWrapTo100_data()
{
    QTest::addColumn<quint32>("last");
    QTest::addColumn<QList<quint32>>("next");
    QTest::newRow("fresh") << quint32(RequestIdCounter::kStartId) << QList<quint32>{101, 102, 103};
    // 0xFFFFFFFF is skipped: after 0xFFFFFFFE comes 100, one below the fresh start.
    QTest::newRow("wrap") << quint32(0xFFFFFFFDu) << QList<quint32>{0xFFFFFFFEu, 100, 101};
    QTest::newRow("after wrap") << quint32(0xFFFFFFFEu) << QList<quint32>{100, 101};
}

void tst_CallRateCounter::requestIdsStartAt101AndWrapTo100()
{
    QFETCH(quint32, last);
    QFETCH(QList<quint32>, next);
    RequestIdCounter ids;
    // The fresh row tests the counter as constructed, without setLast.
    if (last != RequestIdCounter::kStartId)
        ids.setLast(last);
    for (quint32 expected : next)
        QCOMPARE(ids.next(), expected);
}

QTEST_GUILESS_MAIN(tst_CallRateCounter)
#include "tst_callratecounter.moc"

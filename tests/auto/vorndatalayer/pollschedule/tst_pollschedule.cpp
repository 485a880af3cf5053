/*
 * Checks the polling timetable: which rows are due on a tick, which service types a row holds and
 * in what order, and at what hours polling is on. The functions under test are called with plain
 * values and no state is shared, so the tests do not depend on their order.
 */
#include "datacontroller/pollschedule.h"
#include "markettime.h"

#include <QtTest>

using PollSchedule::Row;
using namespace VornData;

// Lets Qt Test carry a vector of rows through addColumn() and QFETCH.
Q_DECLARE_METATYPE(std::vector<Row>)

class tst_PollSchedule : public QObject
{
    Q_OBJECT

private slots:
    void rowsDueOnATick_data();
    void rowsDueOnATick();
    void rowsHoldTheirTypesInSendOrder();
    void tradingWindowInExchangeTime_data();
    void tradingWindowInExchangeTime();
    void serverTimeUsesItsLow32Bits();
};

// EveryTick is due each time, the others when the tick divides by 2, 3 or 5. Tick 15 divides by 3
// and 5 but not by 2; tick 30 divides by each and yields all four rows.
void tst_PollSchedule::rowsDueOnATick_data()
{
    QTest::addColumn<int>("tick");
    QTest::addColumn<std::vector<Row>>("rows");
    QTest::newRow("1") << 1 << std::vector<Row>{Row::EveryTick};
    QTest::newRow("2") << 2 << std::vector<Row>{Row::EveryTick, Row::EvenTicks};
    QTest::newRow("3") << 3 << std::vector<Row>{Row::EveryTick, Row::ThirdTicks};
    QTest::newRow("5") << 5 << std::vector<Row>{Row::EveryTick, Row::FifthTicks};
    QTest::newRow("6") << 6 << std::vector<Row>{Row::EveryTick, Row::EvenTicks, Row::ThirdTicks};
    QTest::newRow("10") << 10 << std::vector<Row>{Row::EveryTick, Row::EvenTicks, Row::FifthTicks};
    QTest::newRow("15") << 15 << std::vector<Row>{Row::EveryTick, Row::ThirdTicks, Row::FifthTicks};
    QTest::newRow("30")
        << 30 << std::vector<Row>{Row::EveryTick, Row::EvenTicks, Row::ThirdTicks, Row::FifthTicks};
    QTest::newRow("7") << 7 << std::vector<Row>{Row::EveryTick};
}

void tst_PollSchedule::rowsDueOnATick()
{
    QFETCH(int, tick);
    QFETCH(std::vector<Row>, rows);
    // Vector equality covers order too, so the rows must come out in the sequence listed.
    QVERIFY(PollSchedule::rowsForTick(tick) == rows);
}

// Pins the order as well as the content of each row, so moving a type within its row fails here.
void tst_PollSchedule::rowsHoldTheirTypesInSendOrder()
{
    QVERIFY(PollSchedule::typesOf(Row::EveryTick) == std::vector<ServiceType>{ServiceSubTick});
    const std::vector<ServiceType> even = {
        ServiceSubOptionalMoney,       ServiceSubBidKline,          ServiceSubBatchBidding,
        ServiceSubOptionalBidding,     ServiceSubBatchBiddingBlock, ServiceSubBatchFundAbnormal,
        ServiceSubOptionalFundAbnormal, ServiceSubShortMotionInfo,  ServiceSubRfmNumInfo,
        ServiceSubRFMonitorInfo,       ServiceSubPriceTickInfo,     ServiceSubIncDecPositionInfo,
        ServiceSubRiseFallInfo,        ServiceSubBlockAbnormalInfo, ServiceSubMidAbnormalInfo,
        ServiceSubMarketSapmleInfo,    ServiceSubMarketDetailInfo};
    QVERIFY(PollSchedule::typesOf(Row::EvenTicks) == even);
    const std::vector<ServiceType> third = {
        ServiceSubBatchMoney,         ServiceSubExpertBlockInfo,   ServiceSubExpertBlock,
        ServiceSubExpertBlockRank,    ServiceSubExpertBlockUpDown, ServiceSubExpertBlockSpecialStock,
        ServiceSubMinLinkageIndustry, ServiceSubMinLinkageConcept};
    QVERIFY(PollSchedule::typesOf(Row::ThirdTicks) == third);
    QVERIFY(PollSchedule::typesOf(Row::FifthTicks)
            == (std::vector<ServiceType>{ServiceSubBatchDyna, ServiceSubWarnDoneFlag}));

    // Server-side subscriptions and one-shot requests are never polled.
    for (Row row : {Row::EveryTick, Row::EvenTicks, Row::ThirdTicks, Row::FifthTicks}) {
        for (ServiceType type : PollSchedule::typesOf(row)) {
            QVERIFY(type != ServiceSubOptionalDyna && type != ServiceSubKline && type != ServiceSubTimeKline);
            QVERIFY(type != ServiceRequestTick && type != ServiceRequestBatchDyna);
        }
    }
}

// The window includes its start and excludes its end: 07:00:00 polls, 17:00:00 does not.
void tst_PollSchedule::tradingWindowInExchangeTime_data()
{
    QTest::addColumn<QTime>("exchangeTime");
    QTest::addColumn<bool>("polls");
    QTest::newRow("06:59:59") << QTime(6, 59, 59) << false;
    QTest::newRow("07:00:00") << QTime(7, 0, 0) << true;
    QTest::newRow("12:00:00") << QTime(12, 0, 0) << true;
    QTest::newRow("16:59:59") << QTime(16, 59, 59) << true;
    QTest::newRow("17:00:00") << QTime(17, 0, 0) << false;
    QTest::newRow("00:30:00") << QTime(0, 30, 0) << false;
}

void tst_PollSchedule::tradingWindowInExchangeTime()
{
    QFETCH(QTime, exchangeTime);
    QFETCH(bool, polls);
    const qint64 secs = MarketTime::toSecs(QDate(2026, 3, 9), exchangeTime);
    // 03:00 lies outside the window, so the rows that expect polling would fail if the clock were
    // used although a server time is given.
    const qint64 elsewhere = MarketTime::toSecs(QDate(2026, 3, 9), QTime(3, 0));
    // The server time decides when it is known...
    QCOMPARE(PollSchedule::isPollTime(secs, elsewhere), polls);
    // ...and the clock when it is not.
    QCOMPARE(PollSchedule::isPollTime(0, secs), polls);
}

void tst_PollSchedule::serverTimeUsesItsLow32Bits()
{
    const qint64 secs = MarketTime::toSecs(QDate(2026, 3, 9), QTime(9, 30));
    // The high part must be dropped. If it counted, 5 * 2^32 seconds would shift 09:30 by whole
    // days plus 8:21:20, to 17:51:20, which is outside the window.
    const qint64 highBitsSet = secs | (qint64(5) << 32);
    QVERIFY(PollSchedule::isPollTime(highBitsSet, 0));
    const qint64 evening = MarketTime::toSecs(QDate(2026, 3, 9), QTime(20, 0));
    QVERIFY(!PollSchedule::isPollTime(evening | (qint64(1) << 40), 0));
}

QTEST_GUILESS_MAIN(tst_PollSchedule)
#include "tst_pollschedule.moc"

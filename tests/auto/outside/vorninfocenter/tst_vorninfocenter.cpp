/*
 * Checks the information centre's delayed answers and the update check through static calls, with
 * no window. A behaviour answer must wait for the event loop, and must not come at all after the
 * centre is shut down. The update check must return the answer set for it and keep its arguments
 * for inspection. Both interfaces hold state between test functions, so what one leaves behind can
 * reach the next.
 */
#include "outsidecalllog.h"
#include "prepareupdate.h"
#include "vorninfocenter.h"

#include <QtTest>

class tst_VornInfoCenter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void behaviorAnswerComesLaterOnTheLoop();
    void unInitDropsAnswersStillWaiting();
    void updateCheckAnswersOneUnlessTold_data();
    void updateCheckAnswersOneUnlessTold();
};

void tst_VornInfoCenter::init()
{
    // The exact comparison of log entries below would fail on calls left by an earlier test.
    OutsideCallLog::clear();
}

void tst_VornInfoCenter::behaviorAnswerComesLaterOnTheLoop()
{
    VornInfoCenter::init();
    VornInfoCenter::setBehaviorAnswer({7, QStringLiteral("ok")});
    BehaviorParam param;
    param.fields[0] = QStringLiteral("1");
    QList<InfoRet> answers;
    VornInfoCenter::postLoginBehavior([&](const InfoRet &ret) { answers.append(ret); }, param);
    // Still empty here because no event loop has run since the request; the wait below runs it.
    QVERIFY(answers.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 60000);
    QCOMPARE(answers.first().code, 7);
    QCOMPARE(VornInfoCenter::lastBehavior().fields[0], QStringLiteral("1"));
    QCOMPARE(OutsideCallLog::entries(),
             QStringList({QStringLiteral("VornInfoCenter::init"), QStringLiteral("VornInfoCenter::postLoginBehavior")}));
    VornInfoCenter::unInit();
}

void tst_VornInfoCenter::unInitDropsAnswersStillWaiting()
{
    VornInfoCenter::init();
    int calls = 0;
    VornInfoCenter::postLoginBehavior([&](const InfoRet &) { ++calls; }, BehaviorParam());
    VornInfoCenter::unInit();
    // Runs the event loop, so an answer still queued would get its chance to raise the count.
    QTest::qWait(50);
    QCOMPARE(calls, 0);
    // Not started: nothing is answered either.
    VornInfoCenter::postLoginBehavior([&](const InfoRet &) { ++calls; }, BehaviorParam());
    QTest::qWait(50);
    QCOMPARE(calls, 0);
}

void tst_VornInfoCenter::updateCheckAnswersOneUnlessTold_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("go on") << 1;
    QTest::newRow("stop") << 0;
}

void tst_VornInfoCenter::updateCheckAnswersOneUnlessTold()
{
    QFETCH(int, answer);
    // The row with 1 sets nothing, so it tests the default answer.
    if (answer != 1)
        PrepareUpdate::setAnswer(answer);
    QCOMPARE(PrepareUpdate::checkAndUpdate(QStringLiteral("VornUpdate.exe"), QStringLiteral("/x/Tarvo"), QStringLiteral("5.5.0.0"),
                                           QStringLiteral("http://127.0.0.1/v.json"), 20180713, nullptr),
             answer);
    const PrepareUpdate::CheckArgs args = PrepareUpdate::lastCheck();
    QCOMPARE(args.updaterName, QStringLiteral("VornUpdate.exe"));
    QCOMPARE(args.buildDate, 20180713);
    QVERIFY(args.textIsNull);
    PrepareUpdate::setAnswer(1);
}

QTEST_GUILESS_MAIN(tst_VornInfoCenter)
#include "tst_vorninfocenter.moc"

/*
 * Starts the program as a child process through ScenarioRun and judges it from outside, by the
 * lines it prints, its standard error and its exit code. Each test prepares its own Home, passes
 * settings that steer the scenario, lets the run finish and compares the recorded outside library
 * calls with lists put together from startCalls() and exitCalls(). The lists are compared whole,
 * so an added, lost or moved call fails the test. Tests that act on the living program set
 * TARVO_SCENARIO_HOLD and wait for its LOOP line first, because the start calls are over by then.
 */
#include "../helpers/scenariorun.h"

#include <QDirIterator>
#include <QtTest>

#include <csignal>

namespace {
// The text must match a recorded call exactly, arguments included: the same constant serves in the
// expected lists and as the key for stateAt().
const QString kStartWebHost = QStringLiteral("VornWebEngineCore::startUpWebexe(qenlora,vornWebengine.exe)");
const QString kStopWebHost = QStringLiteral("VornWebEngineCore::exitWebexe");

// The flag changes only the setDisableSslVerify entry. The order matters beyond the comparison
// itself: updateAnswerZeroStopsBeforeTheWindow() takes the first four entries by position, so a
// call added before checkAndUpdate changes what that test expects.
QStringList startCalls(bool disableSsl = false)
{
    return {kStartWebHost,
            QStringLiteral("VornInfoCenter::init"),
            QStringLiteral("VornInfoCenter::postLoginBehavior"),
            QStringLiteral("PrepareUpdate::checkAndUpdate"),
            QStringLiteral("VornAuthenOpt::setDisableSslVerify(%1)").arg(disableSsl ? "true" : "false"),
            QStringLiteral("LogInDialog::exec")};
}

// The web host stops in the middle of the list: the four calls before it still run with the host
// up, and the dialogs are released after it. VornAuthenOpt::unInit comes last, which lets tests
// read the login state at the very end of the procedure.
QStringList exitCalls()
{
    return {QStringLiteral("LocalStockSource::unInit"),
            QStringLiteral("LocalStockGroupSource::unInit"),
            QStringLiteral("LinesDataMgr::save"),
            QStringLiteral("DingPanManager::unInit"),
            kStopWebHost,
            QStringLiteral("VornInfomationDlg::releaseInstance"),
            QStringLiteral("VornInfoWebDlg::releaseInstance"),
            QStringLiteral("VornBannerDlg::releaseInstance"),
            QStringLiteral("VornInfoCenter::unInit"),
            QStringLiteral("VornAuthenOpt::unInit")};
}

// The signal, confirmed-exit and unwritable-folder tests compare with this same list, so those
// ways through the program must make exactly the calls of an undisturbed run.
QStringList normalRunCalls()
{
    // The account's log-in is on its way (no quote server answers here): the
    // title bar shows it so and asks for nobody's profile; showing the main
    // window renews the status bar, its marquee included.
    return startCalls()
           + QStringList{QStringLiteral("MarqueePanel::afterActive"), QStringLiteral("ViewStyles::initSyles")}
           + exitCalls();
}

// The hardware addresses of this machine, as the start report carries them.
QStringList machineAddresses()
{
    QStringList out;
    QDirIterator it(QStringLiteral("/sys/class/net"));
    while (it.hasNext()) {
        QFile file(it.next() + QStringLiteral("/address"));
        // Entries without a readable address file are passed over, so they do not end the search.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString mac = QString::fromLatin1(file.readAll()).trimmed();
        // The loopback device reports all zeros, which tells nothing about the machine. Each other
        // address is listed in three spellings, since a log could carry any of them:
        // aa:bb:cc:dd:ee:ff, AA:BB:CC:DD:EE:FF and AABBCCDDEEFF. With no such address the list
        // stays empty and the loops over it check nothing.
        if (!mac.isEmpty() && mac != QLatin1String("00:00:00:00:00:00"))
            out << mac << mac.toUpper() << QString(mac).remove(QLatin1Char(':')).toUpper();
    }
    return out;
}
} // namespace

class tst_VornApplication : public QObject
{
    Q_OBJECT

private slots:
    void normalRunDrivesOutsideLibrariesInOrder();
    void refusedLoginRunsTheExitProcedureOnce_data();
    void refusedLoginRunsTheExitProcedureOnce();
    void updateAnswerZeroStopsBeforeTheWindow();
    void terminationSignalRunsTheExitProcedure_data();
    void terminationSignalRunsTheExitProcedure();
    void libraryDebugOutputReachesTheCrashLog();
    void confirmedExitEndsTheProgramWithAnotherWindowOpen();
    void unwritableUserFolderIsNamedOnce();
    void disableSslVerifyFlag_data();
    void disableSslVerifyFlag();
};

void tst_VornApplication::normalRunDrivesOutsideLibrariesInOrder()
{
    ScenarioRun::Home home;
    QVERIFY(home.prepare());
    ScenarioRun run(home, {QStringLiteral("TARVO_LOGIN_ANSWER=account")});
    QVERIFY(run.finish());
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process().exitCode(), 0);
    QCOMPARE(run.callNames(), normalRunCalls());

    // What each outside library may rely on when it is called.
    QCOMPARE(run.stateAt(kStartWebHost), QStringLiteral("bus=1 root=none login=0"));
    // Between the first start call and the login dialog the root has gone from none to hidden: it
    // exists before the user has answered, but is not shown yet.
    QCOMPARE(run.stateAt(QStringLiteral("LogInDialog::exec")), QStringLiteral("bus=1 root=hidden login=0"));
    // No quote server answers here: the account's log-in stays on its way,
    // and nobody is logged in.
    QCOMPARE(run.stateAt(QStringLiteral("ViewStyles::initSyles")), QStringLiteral("bus=1 root=shown login=0"));
    // DingPanManager::unInit still finds the root shown, and the next recorded call, the stop of
    // the web host, finds none. The root therefore goes away between these two neighbours of
    // exitCalls().
    QCOMPARE(run.stateAt(QStringLiteral("DingPanManager::unInit")), QStringLiteral("bus=1 root=shown login=0"));
    QCOMPARE(run.stateAt(kStopWebHost), QStringLiteral("bus=1 root=none login=0"));
    QCOMPARE(run.stateAt(QStringLiteral("VornAuthenOpt::unInit")), QStringLiteral("bus=1 root=none login=0"));
    QVERIFY(run.lines().contains(QStringLiteral("END|rc=0")));

    // The update check sees server.json as loaded before it.
    QCOMPARE(run.waitForLine(QStringLiteral("UPDATE|")),
             QStringLiteral("UPDATE|VornUpdate.exe|tarvo_scenario|5.5.0.0|http://127.0.0.1:8001/update/version.json|20180713|null"));
    // Splitting at the bars leaves the word BEHAVIOR as the first part, and mid(1) drops it, so
    // the indexes below count the report's own fields from 0.
    const QStringList report = run.waitForLine(QStringLiteral("BEHAVIOR|")).split(QLatin1Char('|')).mid(1);
    QCOMPARE(report.size(), 19);
    // All 19 fields start out empty and only the known ones are filled in, so a value turning up
    // in any other field fails the comparison.
    QStringList expected;
    for (int i = 0; i < 19; ++i)
        expected << QString();
    expected[0] = QStringLiteral("1");
    expected[1] = QStringLiteral("2");
    expected[2] = QStringLiteral("5.5.0");
    expected[3] = QStringLiteral("20180713");
    expected[4] = QStringLiteral("<set>");
    expected[5] = QStringLiteral("3");
    // Field 8 is copied from the report itself, so the comparison cannot fail on it; the last
    // check of this test asks only that it is not empty.
    expected[8] = report.value(8);
    expected[12] = QStringLiteral("<set>");
    QCOMPARE(report, expected);
    QVERIFY(!report.value(8).isEmpty());
}

void tst_VornApplication::refusedLoginRunsTheExitProcedureOnce_data()
{
    QTest::addColumn<int>("stateBefore");
    QTest::addColumn<bool>("savesUserCfg");
    // Only state 0 expects no saveUserCfg line; an anonymous login saves the user settings just as
    // an account does.
    QTest::newRow("not logged in") << 0 << false;
    QTest::newRow("anonymous") << 1 << true;
    QTest::newRow("account") << 2 << true;
}

void tst_VornApplication::refusedLoginRunsTheExitProcedureOnce()
{
    QFETCH(int, stateBefore);
    QFETCH(bool, savesUserCfg);
    ScenarioRun::Home home;
    QVERIFY(home.prepare());
    ScenarioRun run(home, {QStringLiteral("TARVO_LOGIN_ANSWER=cancel"),
                           QStringLiteral("TARVO_SCENARIO_STATE=%1").arg(stateBefore),
                           QStringLiteral("TARVO_SCENARIO_ABOUT_TO_QUIT=1")});
    QVERIFY(run.finish());
    QCOMPARE(run.process().exitCode(), 0);
    // A cancelled login passes straight from the start calls to the exit calls, without the
    // marquee and style calls that normalRunCalls() puts between them.
    QStringList expected = startCalls() + exitCalls();
    // The title bar asks for the profile of an account login when it is built.
    if (stateBefore == 2)
        expected.insert(expected.indexOf(QStringLiteral("LogInDialog::exec")), QStringLiteral("VornAuthenOpt::queryUserProfile"));
    QCOMPARE(run.callNames(), expected);
    // aboutToQuit came after the refused login had already run the procedure.
    const int aboutToQuit = run.lines().indexOf(QStringLiteral("ABOUT_TO_QUIT"));
    // indexOf() gives -1 when the line was never printed, so this also proves that aboutToQuit was
    // reached; a -1 would make the search below meaningless.
    QVERIFY(aboutToQuit > 0);
    for (const QString &line : run.lines().mid(aboutToQuit))
        QVERIFY2(!line.startsWith(QLatin1String("CALL|")), qPrintable(line));
    QVERIFY(run.lines().indexOf(QStringLiteral("END|rc=0")) > aboutToQuit);

    const QString err = run.stderrText();
    // The procedure could be entered twice here, by the refused login and again on aboutToQuit.
    // Counting each step's line, and not just looking for it, shows that the second entry did
    // nothing.
    QCOMPARE(err.count(QStringLiteral("VornApplication::onExitInstance: saveCfg")), 1);
    QCOMPARE(err.count(QStringLiteral("VornApplication::onExitInstance: saveUserCfg")), savesUserCfg ? 1 : 0);
    QCOMPARE(err.count(QStringLiteral("VornApplication::onExitInstance: done")), 1);
    // The login state is still the one the run started with at the last exit call, for example
    // login=2 in the account row: the procedure does not log out before it.
    QCOMPARE(run.stateAt(QStringLiteral("VornAuthenOpt::unInit")), QStringLiteral("bus=1 root=none login=%1").arg(stateBefore));
}

void tst_VornApplication::updateAnswerZeroStopsBeforeTheWindow()
{
    ScenarioRun::Home home;
    QVERIFY(home.prepare());
    ScenarioRun run(home, {QStringLiteral("TARVO_LOGIN_ANSWER=account"), QStringLiteral("TARVO_SCENARIO_UPDATE=0"),
                           QStringLiteral("TARVO_SCENARIO_PROBE_DC=1")});
    QVERIFY(run.finish());
    QCOMPARE(run.process().exitCode(), 0);
    // The first four start calls end with checkAndUpdate. After its answer 0 only the web host is
    // stopped again; the login dialog never runs, although an answer for it is set.
    QCOMPARE(run.callNames(), startCalls().mid(0, 4) + QStringList{kStopWebHost});
    QCOMPARE(run.stateAt(kStopWebHost), QStringLiteral("bus=1 root=none login=0"));
    // The whole line is compared. With the probe on, the END line carries a dcinit field, so the
    // plain END|rc=0 of the other tests would not match here.
    QVERIFY2(run.lines().contains(QStringLiteral("END|rc=0|dcinit=0")), qPrintable(run.lines().join('\n')));
    // This way out skips the exit procedure altogether, which is why exitCalls() is not part of
    // the expected list.
    QVERIFY(!run.stderrText().contains(QStringLiteral("onExitInstance")));
}

void tst_VornApplication::terminationSignalRunsTheExitProcedure_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void tst_VornApplication::terminationSignalRunsTheExitProcedure()
{
    QFETCH(int, signalNumber);
    ScenarioRun::Home home;
    QVERIFY(home.prepare());
    ScenarioRun run(home, {QStringLiteral("TARVO_LOGIN_ANSWER=account"), QStringLiteral("TARVO_SCENARIO_HOLD=1")});
    // The signal may be sent only once the loop is reported: sent earlier it could cut the start
    // short, and normalRunCalls() expects every start call.
    QVERIFY(!run.waitForLine(QStringLiteral("LOOP|")).isEmpty());
    QCOMPARE(::kill(pid_t(run.process().processId()), signalNumber), 0);
    QVERIFY(run.finish());
    // A signal left to its default action would kill the process, and QProcess would report
    // CrashExit. NormalExit with code 0 shows that the program took the signal and left by its own
    // way.
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process().exitCode(), 0);
    QCOMPARE(run.callNames(), normalRunCalls());
    QVERIFY(run.lines().contains(QStringLiteral("END|rc=0")));
}

void tst_VornApplication::libraryDebugOutputReachesTheCrashLog()
{
    ScenarioRun::Home home;
    QVERIFY(home.prepare());
    ScenarioRun run(home, {QStringLiteral("TARVO_LOGIN_ANSWER=account"), QStringLiteral("TARVO_SCENARIO_HOLD=1")});
    const QString loop = run.waitForLine(QStringLiteral("LOOP|"));
    QVERIFY(!loop.isEmpty());
    // Drops the five characters of "LOOP|"; what remains is the path of the crash log.
    const QString crashPath = loop.mid(5);
    // The log has to lie in the folder made for this run, so that the test neither reads nor
    // depends on a log of the real user.
    QVERIFY2(crashPath.startsWith(home.dir.path()), qPrintable(crashPath));

    // Written by the stand-in login library, through the program's handler.
    QString text;
    // The log is written by another process, so it is read anew on each try for up to ten seconds.
    // A file that cannot be opened yet counts as empty. The last reading stays in text for the
    // address check that follows.
    QTRY_VERIFY_WITH_TIMEOUT((text = [&] {
                                  QFile file(crashPath);
                                  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
                              }())
                                 .contains(QStringLiteral("LogInDialog::exec answered by \"account\"")),
                             10000);
    for (const QString &mac : machineAddresses())
        QVERIFY2(!text.contains(mac), qPrintable(mac));
    // Standard error is searched only after the run has ended, so that output from the exit
    // procedure is covered too.
    run.process().write("quit\n");
    QVERIFY(run.finish());
    QCOMPARE(run.process().exitCode(), 0);
    for (const QString &mac : machineAddresses())
        QVERIFY2(!run.stderrText().contains(mac), qPrintable(mac));
}

void tst_VornApplication::confirmedExitEndsTheProgramWithAnotherWindowOpen()
{
    ScenarioRun::Home home;
    QVERIFY(home.prepare());
    ScenarioRun run(home, {QStringLiteral("TARVO_LOGIN_ANSWER=account"), QStringLiteral("TARVO_SCENARIO_HOLD=1")});
    QVERIFY(!run.waitForLine(QStringLiteral("LOOP|")).isEmpty());
    run.process().write("exit\n");
    // No "quit" follows: the confirmed exit alone ends the program, and the
    // full exit procedure runs.
    QVERIFY(run.finish(30000));
    QVERIFY(run.lines().contains(QStringLiteral("EXIT|confirmed")));
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process().exitCode(), 0);
    QCOMPARE(run.callNames(), normalRunCalls());
    QVERIFY(run.lines().contains(QStringLiteral("END|rc=0")));
    QCOMPARE(run.stderrText().count(QStringLiteral("VornApplication::onExitInstance: done")), 1);
}

// A user folder that cannot be made (here: below a plain file, which stops
// root as well) is named once on standard error; the program still runs its
// whole course.
void tst_VornApplication::unwritableUserFolderIsNamedOnce()
{
    ScenarioRun::Home home;
    QVERIFY(home.prepare());
    const QString blocker = home.dir.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    ScenarioRun run(home, {QStringLiteral("TARVO_LOGIN_ANSWER=account"), QStringLiteral("XDG_DATA_HOME=") + blocker + QStringLiteral("/data")});
    QVERIFY(run.finish());
    QCOMPARE(run.process().exitCode(), 0);
    QCOMPARE(run.callNames(), normalRunCalls());
    const QString err = run.stderrText();
    QCOMPARE(err.count(QStringLiteral("no crash log, logs, crash dumps, settings or chat history are kept")), 1);
    QVERIFY(err.contains(blocker));
    // The account's chat history cannot be kept either; the start's box
    // said so already, so the history logs it instead of a box of its own.
    QVERIFY2(!run.lines().join(QLatin1Char('\n')).contains(QStringLiteral("WARNING|")),
             qPrintable(run.lines().join(QLatin1Char('\n'))));
    QCOMPARE(err.count(QStringLiteral("chat history not kept: database create failed!")), 1);
}

void tst_VornApplication::disableSslVerifyFlag_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("disabled");
    QTest::newRow("none") << QStringList() << false;
    // The flag is found at any place among the arguments and in any mix of cases, but only as the
    // whole argument with a single dash, as the last two rows show.
    QTest::newRow("mixed case") << QStringList{QStringLiteral("-DISABLE_ssl_Verify")} << true;
    QTest::newRow("after others") << QStringList{QStringLiteral("x"), QStringLiteral("-disable_ssl_verify")} << true;
    QTest::newRow("two dashes") << QStringList{QStringLiteral("--disable_ssl_verify")} << false;
    QTest::newRow("with value") << QStringList{QStringLiteral("-disable_ssl_verify=1")} << false;
}

void tst_VornApplication::disableSslVerifyFlag()
{
    QFETCH(QStringList, args);
    QFETCH(bool, disabled);
    ScenarioRun::Home home;
    QVERIFY(home.prepare());
    ScenarioRun run(home, {QStringLiteral("TARVO_LOGIN_ANSWER=cancel")}, args);
    QVERIFY(run.finish());
    // Cancelling the login keeps the run short. The flag shows in one entry,
    // setDisableSslVerify(true) or (false); all other calls must stay the same.
    QCOMPARE(run.callNames(), startCalls(disabled) + exitCalls());
}

// The windows belong to the child process; this one needs only a core application to run it.
QTEST_GUILESS_MAIN(tst_VornApplication)
#include "tst_vornapplication.moc"

/*
 * Runs the program as separate processes through ScenarioRun and checks that one runtime folder
 * admits one running copy. A first copy is held in its main loop while others start against the
 * same home, and their output lines, exit codes and recorded calls show how far they got. The
 * cases cover a refused second start, a lock left by a killed copy, a runtime folder that cannot
 * be used, and the --lock-path question.
 */
#include "../helpers/scenariorun.h"

#include <QtTest>

#include <csignal>

namespace {
const QString kRunningNotice = QStringLiteral("NOTICE|提示|青禾理财PC客户端已启动！");
// For a copy that must stay alive while others start: it runs until "quit" is written to its
// input. Starts without the hold entry end by themselves.
const QStringList kHold = {QStringLiteral("TARVO_LOGIN_ANSWER=account"), QStringLiteral("TARVO_SCENARIO_HOLD=1")};
} // namespace

// Each test prepares its own home, so a lock left in one cannot affect the next.
class tst_SingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondStartShowsNoticeAndLeavesFirstRunning();
    void lockOfAKilledCopyIsTakenOver();
    void unusableLockPlaceFailsLoudly_data();
    void unusableLockPlaceFailsLoudly();
    void tellsWhereItsLockIs();
};

void tst_SingleInstance::secondStartShowsNoticeAndLeavesFirstRunning()
{
    ScenarioRun::Home home;
    QVERIFY(home.prepare());
    ScenarioRun first(home, kHold);
    QVERIFY(!first.waitForLine(QStringLiteral("LOOP|")).isEmpty());

    ScenarioRun second(home, {QStringLiteral("TARVO_LOGIN_ANSWER=account")});
    QVERIFY(second.finish());
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 1);
    // The whole output is compared, so an additional line, such as LOOP| from reaching the main
    // loop, fails the test too.
    QCOMPARE(second.lines(), QStringList({kRunningNotice, QStringLiteral("END|rc=1")}));
    QVERIFY(second.callNames().isEmpty());

    QCOMPARE(first.process().state(), QProcess::Running);
    first.process().write("quit\n");
    QVERIFY(first.finish());
    QCOMPARE(first.process().exitCode(), 0);

    // Once the first has ended, a new start runs.
    ScenarioRun third(home, {QStringLiteral("TARVO_LOGIN_ANSWER=account")});
    QVERIFY(third.finish());
    QVERIFY(!third.lines().contains(kRunningNotice));
    QVERIFY(third.callNames().contains(QStringLiteral("LogInDialog::exec")));
}

void tst_SingleInstance::lockOfAKilledCopyIsTakenOver()
{
    ScenarioRun::Home home;
    QVERIFY(home.prepare());
    ScenarioRun first(home, kHold);
    QVERIFY(!first.waitForLine(QStringLiteral("LOOP|")).isEmpty());
    // SIGKILL cannot be caught, so the copy gets no chance to clean up after itself.
    QCOMPARE(::kill(pid_t(first.process().processId()), SIGKILL), 0);
    QVERIFY(first.finish());
    QCOMPARE(first.process().exitStatus(), QProcess::CrashExit);
    // Shows that the file outlived its owner; without this the next start might meet no leftover
    // and prove nothing.
    QVERIFY(QFile::exists(home.runtime() + QStringLiteral("/qenlora.lock")));

    ScenarioRun next(home, kHold);
    QVERIFY2(!next.waitForLine(QStringLiteral("LOOP|")).isEmpty(), qPrintable(next.lines().join('\n')));
    next.process().write("quit\n");
    QVERIFY(next.finish());
    QCOMPARE(next.process().exitCode(), 0);
}

void tst_SingleInstance::unusableLockPlaceFailsLoudly_data()
{
    QTest::addColumn<QString>("runtimeBelowHome");
    // The row's path is joined to the home folder: afile/run asks for a folder beneath a plain
    // file, which no mkdir can create.
    QTest::newRow("below a regular file") << QStringLiteral("afile/run");
    QTest::newRow("a regular file") << QStringLiteral("afile");
    QTest::newRow("missing") << QStringLiteral("missing/run");
}

void tst_SingleInstance::unusableLockPlaceFailsLoudly()
{
    QFETCH(QString, runtimeBelowHome);
    ScenarioRun::Home home;
    QVERIFY(home.prepare());
    QFile file(home.dir.filePath(QStringLiteral("afile")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    ScenarioRun run(home, {QStringLiteral("TARVO_LOGIN_ANSWER=account"),
                           QStringLiteral("XDG_RUNTIME_DIR=") + home.dir.filePath(runtimeBelowHome)});
    QVERIFY(run.finish());
    // Checked first because a crash could also leave a non-zero exit code.
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    QVERIFY(run.process().exitCode() != 0);
    const QString notice = run.waitForLine(QStringLiteral("NOTICE|"));
    // Only the fixed beginning is compared, leaving the reason after the colon free to differ
    // between rows.
    QVERIFY2(notice.startsWith(QStringLiteral("NOTICE|提示|青禾理财PC客户端无法启动：")), qPrintable(notice));
    QVERIFY(run.stderrText().contains(QStringLiteral("青禾理财PC客户端无法启动：")));
    QVERIFY(run.callNames().isEmpty());
}

// The run command asks the program where a running copy's lock is
// (--lock-path) rather than repeat the rule: the answer is the file the
// running copy holds, and the asking starts nothing.
void tst_SingleInstance::tellsWhereItsLockIs()
{
    ScenarioRun::Home home;
    QVERIFY(home.prepare());
    ScenarioRun first(home, kHold);
    QVERIFY(!first.waitForLine(QStringLiteral("LOOP|")).isEmpty());

    ScenarioRun ask(home, {}, {QStringLiteral("--lock-path")});
    QVERIFY(ask.finish());
    QCOMPARE(ask.process().exitCode(), 0);
    QVERIFY(ask.callNames().isEmpty());
    const QStringList said = ask.lines();
    // Also guarantees that the list is not empty before first() is used below.
    QCOMPARE(said, QStringList({home.runtime() + QStringLiteral("/qenlora.lock"), QStringLiteral("END|rc=0")}));
    // The running copy holds it: flock as the run command uses it.
    QProcess flock;
    // With -n flock gives up instead of waiting, and a shared request (-s) is refused only while
    // another process holds the lock exclusively. Had it been granted, true would run and the exit
    // code would be 0.
    flock.start(QStringLiteral("flock"), {QStringLiteral("-n"), QStringLiteral("-s"), said.first(), QStringLiteral("true")});
    // Fails if flock could not be started, so a missing tool is not mistaken for a held lock.
    QVERIFY(flock.waitForFinished(60000));
    QVERIFY(flock.exitCode() != 0);

    first.process().write("quit\n");
    QVERIFY(first.finish());
    QCOMPARE(first.process().exitCode(), 0);

    // A session without a usable runtime folder: said, with a failure code.
    ScenarioRun none(home, {QStringLiteral("XDG_RUNTIME_DIR=") + home.dir.filePath(QStringLiteral("missing/run"))},
                     {QStringLiteral("--lock-path")});
    QVERIFY(none.finish());
    QVERIFY(none.process().exitCode() != 0);
    QVERIFY(none.stderrText().contains(QStringLiteral("not a usable folder")));
}

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"

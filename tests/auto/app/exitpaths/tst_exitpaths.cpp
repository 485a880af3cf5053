// Ends through exit() with the chat history open: no signal ends the
// process, its exit code is the one given to exit(), and the armed save
// runs once, on the thread that armed it, only for an exit outside the
// normal end. The chat.db left behind is sound (the sqlite3 command).
#include "filechecks.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using FileChecks::sqlite;

class tst_ExitPaths : public QObject
{
    Q_OBJECT

private slots:
    void exitEndsCleanly_data();
    void exitEndsCleanly();
};

void tst_ExitPaths::exitEndsCleanly_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("exit, nothing armed") << QStringLiteral("exit") << 0 << QByteArray();
    QTest::newRow("armed, exit on this thread") << QStringLiteral("armed") << 3 << QByteArray("saved, history answered");
    QTest::newRow("armed, exit on another thread") << QStringLiteral("armed-thread") << 4 << QByteArray();
    QTest::newRow("disarmed, main returns") << QStringLiteral("disarmed") << 5 << QByteArray();
}

void tst_ExitPaths::exitEndsCleanly()
{
    QFETCH(QString, mode);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, saved);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess child;
    child.start(QStringLiteral(EXITPATHS_CHILD), {mode, dir.path()});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray err = child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, err.constData());
    QCOMPARE(child.exitCode(), exitCode);
    QVERIFY2(!err.contains("WARNING|") && !err.contains("AddressSanitizer"), err.constData());

    QFile marker(dir.filePath(QStringLiteral("saved.txt")));
    QCOMPARE(marker.open(QIODevice::ReadOnly) ? marker.readAll() : QByteArray(), saved);
    const QString chat = dir.filePath(QStringLiteral("history/chat.db"));
    QCOMPARE(sqlite(chat, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    QCOMPARE(sqlite(chat, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'history_table'")),
             QStringLiteral("1"));
}

QTEST_GUILESS_MAIN(tst_ExitPaths)
#include "tst_exitpaths.moc"

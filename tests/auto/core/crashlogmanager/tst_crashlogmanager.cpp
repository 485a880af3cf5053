/*
 * Exercises the process-wide crash log from a failed init to its removal, with Qt's own message
 * handler routed into the manager. Each message can come out in two places: the previous handler,
 * replaced here by a recorder that fills a locked list, and the crash file, which is read back
 * from disk. Tests empty the list, emit messages, take the list, then log a marker and poll the
 * file until the marker is its last line. The cases share one manager, so init, file contents and
 * uninit carry over from one to the next.
 */
#include "crashlog/crashlogmanager.h"
#include "crashlog/crashlogwriter.h"
#include "log/vornlogguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>

namespace {

constexpr int kWaitMs = 60000;

// One call to the previous handler. The type stays a plain int so that values outside QtMsgType,
// such as the 7 used in lineLayout_data, can be compared too.
struct Forwarded
{
    int type;
    QString line;
};

// Guards g_forwarded, because the handler runs on whichever thread logs, including the Emitter
// threads.
QMutex g_forwardedLock;
QList<Forwarded> g_forwarded;

// Stands in for the terminal. It must not log anything itself, since a message from here would
// enter the handler chain again while the lock is held.
void recordForwarded(QtMsgType type, const QMessageLogContext &, const QString &line)
{
    QMutexLocker locker(&g_forwardedLock);
    g_forwarded.append({int(type), line});
}

void crashLogHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    CrashLogManager::instance()->log(type, context, message);
}

// Reads and empties the list under one lock, so no line can slip in between and be lost. Tests
// call it first to drop leftovers, then again to collect just their own lines.
QList<Forwarded> takeForwarded()
{
    QMutexLocker locker(&g_forwardedLock);
    return std::exchange(g_forwarded, {});
}

// Returns an empty list while the file can't be opened, for example before it has been created.
// Skipping empty parts drops the piece after the final newline, so last() is the last line
// written.
QStringList crashFileLines()
{
    QFile file(CrashLogManager::instance()->crashLogPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Lines are written in queue order, so once a later marker is in the file
// every earlier line that was going to be written is there too.
bool waitForMarker(const QString &marker)
{
    // The marker is an ordinary debug message, so while debug forwarding is on it also lands in
    // g_forwarded. Take the forwarded lines before calling this.
    qDebug("%s", qPrintable(marker));
    QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
        const QStringList lines = crashFileLines();
        // The marker has to be the very last line. Anything logged after it, from any thread,
        // would make this wait run to the deadline and fail.
        if (!lines.isEmpty() && lines.last().endsWith(marker))
            return true;
        QTest::qWait(10);
    }
    return false;
}

// Decimal form of the current thread's id, which must match the text the log puts in its second
// field. Call it on the thread that does the logging.
QString threadIdText()
{
    return QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

// Logs a numbered run of lines from its own thread, so the reader can check both the thread id and
// the order of each thread's lines.
class Emitter : public QThread
{
public:
    Emitter(int index, int count)
        : m_index(index)
        , m_count(count)
    {
    }
    // Written inside run(), so read it only after wait() has returned.
    QString threadId;

protected:
    void run() override
    {
        // Taken here and not in the constructor, which runs on the thread that creates the object.
        threadId = threadIdText();
        for (int i = 0; i < m_count; ++i)
            qDebug("emitter %d line %d", m_index, i);
    }

private:
    int m_index;
    int m_count;
};

} // namespace

// Qt Test runs the slots in declaration order, and later cases rely on the state earlier ones
// leave: init succeeds once in the second case, and the last one takes the log down.
class tst_CrashLogManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Declaration order matters: the manager is one per process.
    void missingDirectoryForwardsOnly();
    void initPreparesFolderAndName();
    void clearOldFilesRemovesOnlyCrashFiles();
    void lineLayout_data();
    void lineLayout();
    void filteredMessagesOnlyForwarded_data();
    void filteredMessagesOnlyForwarded();
    void debugLinesKeptFromTheTerminal();
    void afterTheLogDebugLinesStayKept_data();
    void afterTheLogDebugLinesStayKept();
    void guardLeaveLosesQuotes();
    void linesFromManyThreads();
    void secondInitChangesNothing();
    void unopenableFileIsTriedOnce();
    void uninitRemovesCrashFile();

private:
    QTemporaryDir m_baseDir;
    QTemporaryDir m_otherDir;
    QtMessageHandler m_testHandler = nullptr;
    // The manager's setting as found at startup, saved before initTestCase overrides it.
    bool m_defaultForwardDebug = false;
};

void tst_CrashLogManager::initTestCase()
{
    QVERIFY(m_baseDir.isValid());
    QVERIFY(m_otherDir.isValid());
    // Installed for the whole run, so plain qDebug and qWarning calls in the tests pass through
    // the manager. The returned handler is kept so cleanupTestCase can put it back.
    m_testHandler = qInstallMessageHandler(crashLogHandler);
    CrashLogManager::instance()->setOldHandler(recordForwarded);
    // The build's default is checked by debugLinesKeptFromTheTerminal; the
    // other cases see every line forwarded, in any build.
    m_defaultForwardDebug = CrashLogManager::instance()->forwardDebug();
    CrashLogManager::instance()->setForwardDebug(true);
}

void tst_CrashLogManager::cleanupTestCase()
{
    // Qt's handler goes back first, so messages during and after uninit no longer pass through the
    // manager. The uninit below is a second call when uninitRemovesCrashFile has already run.
    qInstallMessageHandler(m_testHandler);
    CrashLogManager::instance()->uninit();
}

void tst_CrashLogManager::missingDirectoryForwardsOnly()
{
    // A failed init must leave the path empty and create no folder, and must not use up the one
    // init that counts: the next case calls init again and expects it to work.
    CrashLogManager::instance()->init(m_baseDir.filePath(QStringLiteral("does/not/exist")));
    QVERIFY(CrashLogManager::instance()->crashLogPath().isEmpty());
    QVERIFY(!QFileInfo::exists(m_baseDir.filePath(QStringLiteral("crash"))));

    takeForwarded();
    qDebug("before init");
    const QList<Forwarded> forwarded = takeForwarded();
    QCOMPARE(forwarded.size(), 1);
    QVERIFY(forwarded.first().line.endsWith(QLatin1String("before init")));
}

void tst_CrashLogManager::initPreparesFolderAndName()
{
    // A file argument means the folder that holds it.
    const QString fileInBase = m_baseDir.filePath(QStringLiteral("anchor.txt"));
    QFile anchor(fileInBase);
    QVERIFY(anchor.open(QIODevice::WriteOnly));
    anchor.close();

    CrashLogManager::instance()->init(fileInBase);
    // The temporary folder may be reached through a symbolic link, so the expected path is built
    // from the canonical one.
    const QString crashDir = QDir(m_baseDir.path()).canonicalPath() + QStringLiteral("/crash/");
    QVERIFY(QFileInfo(crashDir).isDir());

    const QString path = CrashLogManager::instance()->crashLogPath();
    QVERIFY2(path.startsWith(crashDir), qPrintable(path));
    // What follows the folder must be exactly 32 lowercase hex digits and the suffix.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}\\.crash$")).match(path.mid(crashDir.size())).hasMatch(),
             qPrintable(path));
    // Init picks the name but creates no file yet.
    QVERIFY(!QFileInfo::exists(path));
}

void tst_CrashLogManager::clearOldFilesRemovesOnlyCrashFiles()
{
    const QString crashDir = QDir(m_baseDir.path()).canonicalPath() + QStringLiteral("/crash/");
    for (const char *name : {"old1.crash", "old2.crash", "notes.txt"}) {
        QFile file(crashDir + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // A folder with the matching suffix shows that the clean-up goes by file type as well as by
    // name.
    QVERIFY(QDir(crashDir).mkdir(QStringLiteral("folder.crash")));

    CrashLogManager::instance()->clearOldFiles();
    const QStringList left = QDir(crashDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(left, QStringList({QStringLiteral("folder.crash"), QStringLiteral("notes.txt")}));
}

void tst_CrashLogManager::lineLayout_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("location");

    QTest::newRow("debug") << int(QtDebugMsg) << QByteArray("/src/shell/core/vorncfg.cpp") << 42 << "Debg"
                           << "vorncfg.cpp(42)";
    QTest::newRow("warning") << int(QtWarningMsg) << QByteArray("relative/dir/a.cpp") << 7 << "Warn" << "a.cpp(7)";
    QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("b.cpp") << 1 << "Crit" << "b.cpp(1)";
    QTest::newRow("fatal") << int(QtFatalMsg) << QByteArray("/x/c.h") << 99 << "Fatl" << "c.h(99)";
    QTest::newRow("info") << int(QtInfoMsg) << QByteArray("/x/d.cpp") << 3 << "Info" << "d.cpp(3)";
    // 7 lies beyond the last QtMsgType value, so it covers the fallback level name.
    QTest::newRow("outside range") << 7 << QByteArray("/x/e.cpp") << 5 << "Othr" << "e.cpp(5)";
    // An empty array becomes a null file pointer in the test, so the location is expected to
    // shrink to the line number alone.
    QTest::newRow("no source file") << int(QtDebugMsg) << QByteArray() << 0 << "Debg" << "(0)";
}

void tst_CrashLogManager::lineLayout()
{
    QFETCH(int, type);
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QString, level);
    QFETCH(QString, location);

    // The quotes inside the message show that log() passes them through unchanged.
    const QString message = QStringLiteral("layout \"%1\" message").arg(QLatin1String(QTest::currentDataTag()));
    const QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), line, "function", "default");
    takeForwarded();
    // Called directly and not through qFatal, so that the fatal row is formatted and forwarded
    // without Qt ending the process.
    CrashLogManager::instance()->log(static_cast<QtMsgType>(type), context, message);

    const QList<Forwarded> forwarded = takeForwarded();
    QCOMPARE(forwarded.size(), 1);
    QCOMPARE(forwarded.first().type, type);
    const QString formatted = forwarded.first().line;

    const QRegularExpression layout(QStringLiteral("^(\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d\\d\\d)\\[(\\d+)\\]\\[(\\w+)\\]\\[(.*)\\] (.*)$"));
    const QRegularExpressionMatch match = layout.match(formatted);
    QVERIFY2(match.hasMatch(), qPrintable(formatted));
    // The log writes two year digits, so the century is put in front before parsing: "25-03-09
    // ..." is read as "2025-03-09 ...".
    const QDateTime stamp = QDateTime::fromString(QStringLiteral("20") + match.captured(1),
                                                  QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz"));
    QVERIFY(stamp.isValid());
    QVERIFY(qAbs(stamp.msecsTo(QDateTime::currentDateTime())) < 60 * 1000);
    QCOMPARE(match.captured(2), threadIdText());
    QCOMPARE(match.captured(3), level);
    QCOMPARE(match.captured(4), location);
    QCOMPARE(match.captured(5), message);

    QVERIFY(waitForMarker(QStringLiteral("after %1").arg(QLatin1String(QTest::currentDataTag()))));
    // The file must hold the same text that was forwarded, timestamp included, so a line is
    // formatted once for both places.
    QVERIFY(crashFileLines().contains(formatted));
}

// An optimised build keeps debug lines in the crash log only; warnings still
// reach the previous handler (the terminal) as well.
void tst_CrashLogManager::debugLinesKeptFromTheTerminal()
{
#ifdef QT_NO_DEBUG
    // The variable only has to be set; its value plays no part in the expected default.
    QCOMPARE(m_defaultForwardDebug, qEnvironmentVariableIsSet("VORN_DEBUG_TO_TERMINAL"));
#else
    QVERIFY(m_defaultForwardDebug);
#endif
    CrashLogManager::instance()->setForwardDebug(false);
    takeForwarded();
    qDebug("a debug line for the log only");
    qWarning("a warning for both");
    const QList<Forwarded> forwarded = takeForwarded();
    QVERIFY(waitForMarker(QStringLiteral("after the debug line")));
    CrashLogManager::instance()->setForwardDebug(true);
    QCOMPARE(forwarded.size(), 1);
    QCOMPARE(forwarded.first().type, int(QtWarningMsg));
    QVERIFY(forwarded.first().line.endsWith(QLatin1String("a warning for both")));
    const QStringList lines = crashFileLines();
    QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [](const QString &l) { return l.endsWith(QLatin1String("a debug line for the log only")); }));
    QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [](const QString &l) { return l.endsWith(QLatin1String("a warning for both")); }));
}

void tst_CrashLogManager::afterTheLogDebugLinesStayKept_data()
{
    QTest::addColumn<bool>("forwardDebug");
    QTest::newRow("debug lines kept from the terminal") << false;
    QTest::newRow("debug lines shown") << true;
}

// Once the crash log has stopped, messages reach the previous handler as
// they are, and debug lines only where they went before.
void tst_CrashLogManager::afterTheLogDebugLinesStayKept()
{
    QFETCH(bool, forwardDebug);
    CrashLogManager::instance()->setForwardDebug(forwardDebug);
    takeForwarded();
    const QMessageLogContext context;
    CrashLogManager::forwardToOldHandler(QtDebugMsg, context, QStringLiteral("closing"));
    CrashLogManager::forwardToOldHandler(QtWarningMsg, context, QStringLiteral("a late warning"));
    // Switched back before the checks, because a failing QCOMPARE returns at once and would leave
    // the setting changed for later cases.
    CrashLogManager::instance()->setForwardDebug(true);
    const QList<Forwarded> forwarded = takeForwarded();
    // With forwarding on both lines arrive; with it off only the warning does. Either way the
    // warning is last, and it carries no timestamp or other prefix.
    QCOMPARE(forwarded.size(), forwardDebug ? 2 : 1);
    QCOMPARE(forwarded.last().type, int(QtWarningMsg));
    QCOMPARE(forwarded.last().line, QStringLiteral("a late warning"));
    if (forwardDebug)
        QCOMPARE(forwarded.first().line, QStringLiteral("closing"));
}

void tst_CrashLogManager::filteredMessagesOnlyForwarded_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("written");

    QTest::newRow("no file name") << "QFSFileEngine::open: No file name specified" << false;
    QTest::newRow("set geometry") << "QWindowsWindow::setGeometry: Unable to set geometry 10x10" << false;
    QTest::newRow("null connect") << "QObject::connect: invalid null parameter" << false;
    QTest::newRow("unknown property") << "Could not parse stylesheet: Unknown property width-x" << false;
    // Same words as the filtered row but a small "u", so it must be written: the filter is
    // case-sensitive.
    QTest::newRow("case differs") << "unknown property in lower case" << true;
    QTest::newRow("plain") << "a plain warning" << true;
}

void tst_CrashLogManager::filteredMessagesOnlyForwarded()
{
    QFETCH(QString, message);
    QFETCH(bool, written);

    takeForwarded();
    // Passed as an argument to "%s", so a percent sign in a row's text would not be read as a
    // format.
    qWarning("%s", qPrintable(message));
    const QList<Forwarded> forwarded = takeForwarded();
    QCOMPARE(forwarded.size(), 1);
    QVERIFY(forwarded.first().line.endsWith(message));

    // Only once the marker is in the file does a missing line prove that it was filtered and not
    // merely late.
    QVERIFY(waitForMarker(QStringLiteral("after filter %1").arg(QLatin1String(QTest::currentDataTag()))));
    bool found = false;
    for (const QString &line : crashFileLines())
        found = found || line.endsWith(message);
    QCOMPARE(found, written);
}

void tst_CrashLogManager::guardLeaveLosesQuotes()
{
    takeForwarded();
    {
        VORN_LOG_GUARD_ENTER(QStringLiteral("guarded scope"));
    }
    // Logged after the guard has gone, to show that the unquoted style of the leave line does not
    // spread to later messages.
    qDebug() << "quoted" << QStringLiteral("text");
    const QList<Forwarded> forwarded = takeForwarded();
    QCOMPARE(forwarded.size(), 3);
    QVERIFY2(forwarded.at(0).line.contains(QLatin1String("VORN_LOG_GUARD_ENTER \"guarded scope\"")),
             qPrintable(forwarded.at(0).line));
    QVERIFY2(forwarded.at(1).line.contains(QLatin1String("VORN_LOG_GUARD_LEAVE guarded scope ")),
             qPrintable(forwarded.at(1).line));
    QVERIFY(!forwarded.at(1).line.contains(QLatin1Char('"')));
    QVERIFY(forwarded.at(2).line.endsWith(QLatin1String("quoted \"text\"")));

    QVERIFY(waitForMarker(QStringLiteral("after guard")));
    const QStringList lines = crashFileLines();
    QVERIFY(lines.contains(forwarded.at(0).line));
    QVERIFY(lines.contains(forwarded.at(1).line));
    QVERIFY(lines.contains(forwarded.at(2).line));
}

void tst_CrashLogManager::linesFromManyThreads()
{
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 200;
    std::vector<std::unique_ptr<Emitter>> emitters;
    for (int i = 0; i < kThreads; ++i)
        emitters.push_back(std::make_unique<Emitter>(i, kLinesEach));
    for (auto &emitter : emitters)
        emitter->start();
    // All emitters must finish before the marker is logged, or their lines could be queued behind
    // it.
    for (auto &emitter : emitters)
        QVERIFY(emitter->wait(kWaitMs));
    QVERIFY(waitForMarker(QStringLiteral("after threads")));

    const QStringList lines = crashFileLines();
    for (int i = 0; i < kThreads; ++i) {
        const QString tag = QStringLiteral("[%1][Debg]").arg(emitters[i]->threadId);
        int expected = 0;
        for (const QString &line : lines) {
            if (!line.contains(QStringLiteral("emitter %1 line ").arg(i)))
                continue;
            QVERIFY2(line.contains(tag), qPrintable(line));
            // Threads may interleave, but each one's own lines must come as 0, 1, 2 and so on up
            // to 199. A lost, repeated or swapped line breaks the match at that point.
            QVERIFY2(line.endsWith(QStringLiteral("emitter %1 line %2").arg(i).arg(expected)), qPrintable(line));
            ++expected;
        }
        QCOMPARE(expected, kLinesEach);
    }
}

void tst_CrashLogManager::secondInitChangesNothing()
{
    const QString before = CrashLogManager::instance()->crashLogPath();
    // This folder exists and is valid, so the unchanged path shows that the manager ignores a
    // second init, not that it rejected the argument.
    CrashLogManager::instance()->init(m_otherDir.path());
    QCOMPARE(CrashLogManager::instance()->crashLogPath(), before);
    QVERIFY(!QFileInfo::exists(m_otherDir.filePath(QStringLiteral("crash"))));
    QVERIFY(waitForMarker(QStringLiteral("after second init")));
}

void tst_CrashLogManager::unopenableFileIsTriedOnce()
{
    const QString folder = m_otherDir.filePath(QStringLiteral("later"));
    const QString path = folder + QStringLiteral("/run.crash");
    {
        CrashLogWriter writer(path);
        // The folder does not exist yet, so this first write can't open the file. Creating the
        // folder afterwards must not help: the writer has given up for good.
        writer.log(QStringLiteral("first"));
        QVERIFY(QDir().mkpath(folder));
        writer.log(QStringLiteral("second"));
        QVERIFY(!QFileInfo::exists(path));
    }
    {
        CrashLogWriter writer(path);
        writer.log(QStringLiteral("one"));
        writer.log(QStringLiteral("two"));
        // Read while the writer is still alive, so each line must reach the disk without waiting
        // for the writer to close.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("one\ntwo\n"));
    }
    // The writer removes its file when it is destroyed.
    QVERIFY(!QFileInfo::exists(path));
}

void tst_CrashLogManager::uninitRemovesCrashFile()
{
    // Saved first, as the checks below need the path after the manager has shut down.
    const QString path = CrashLogManager::instance()->crashLogPath();
    QVERIFY(QFileInfo::exists(path));
    CrashLogManager::instance()->uninit();
    QVERIFY(!QFileInfo::exists(path));

    takeForwarded();
    qDebug("after uninit");
    QCOMPARE(takeForwarded().size(), 1);
    // Leaves time for a stray late write to recreate the file before the final check.
    QTest::qWait(50);
    QVERIFY(!QFileInfo::exists(path));
}

QTEST_GUILESS_MAIN(tst_CrashLogManager)
#include "tst_crashlogmanager.moc"

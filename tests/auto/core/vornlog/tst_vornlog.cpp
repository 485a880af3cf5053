/*
 * Checks the logger through real files: a line is sent through the VornLog singleton and the log
 * file is then read back from disk. The setup merges categories of its own into the shipped
 * log.cfg, writes the result below a temporary application directory and has Vorncfg load it. The
 * singleton and its files live on through the whole run, so later tests see what earlier ones
 * wrote. Tests sharing a file therefore look for text of their own, while those comparing a whole
 * file need to be the first to use its category.
 */
#include "log/vornlog.h"
#include "vorncfg.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <vector>

namespace {

constexpr std::size_t kTestRollSize = 4 * 1024; // bytes
constexpr auto kPattern = "%p|%m%n";

struct Captured
{
    QString message;
    QByteArray file;
};

// Guards g_messages, since Qt calls a message handler on whichever thread logs. It is not
// recursive: a thread holding it must not emit a Qt message, or captureMessage would wait for it
// forever.
QMutex g_messagesLock;
QList<Captured> g_messages;

// Made before the log is first used, so it ends after the log's statics,
// and logs as it ends, as a singleton closing its socket does: under the
// sanitizers any use of those statics then is a use after free.
struct LogsAsTheProgramEnds
{
    ~LogsAsTheProgramEnds()
    {
        VornLog::Instance().LogInfo(QStringLiteral("DataLayerLOG"), QStringLiteral("INFO"), "%s", "ending");
    }
} g_logsAsTheProgramEnds;

void captureMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&g_messagesLock);
    g_messages.append({message, QByteArray(context.file)});
}

QJsonObject entry(const QString &name, const QString &priority, const QString &appender, const QString &fileName)
{
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("priority"), priority},
        {QStringLiteral("appender"), appender},
        {QStringLiteral("fileName"), fileName},
        {QStringLiteral("layout"), QStringLiteral("PatternLayout")},
        {QStringLiteral("ConversionPattern"), QString::fromLatin1(kPattern)},
    };
}

} // namespace

// QtTest runs the slots in the order declared here, and that order matters: oneCategoryTwoFiles
// compares whole files, so it has to come before secondInitialisationWritesEachLineOnce, which
// adds to the same two files.
class tst_VornLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void levelFiltering_data();
    void levelFiltering();
    void oneCategoryTwoFiles();
    void secondInitialisationWritesEachLineOnce();
    void lowerCaseAppenderWordCreatesNothing();
    void fileNameInNativeEncoding();
    void badPatternKeepsTheLines();
    void rollingAppenderKeepsThreeBackups();
    void shippedConfigCoversEveryCategory_data();
    void shippedConfigCoversEveryCategory();
    void linesFromManyThreadsStayWhole();
    void autoElapsedTimerReportsWallClock();
    void peerTextStaysOnItsLine_data();
    void peerTextStaysOnItsLine();

private:
    QByteArray readLog(const QString &relative) const;
    QString appFile(const QString &relative) const { return m_appDir.path() + QLatin1Char('/') + relative; }

    QTemporaryDir m_appDir;
    QtMessageHandler m_previousHandler = nullptr;
};

// The order is fixed: directory and roll size are set first, then the configuration is written,
// and readLogCfg comes last, since loading it also initialises the log.
void tst_VornLog::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    Vorncfg::getInstance()->setApplicationDirForTest(m_appDir.path());
    VornLog::setRollingMaxFileSizeForTest(kTestRollSize);

    // The shipped groups plus this test's own.
    QFile shipped(QStringLiteral(VORN_SOURCE_DIR "/shell/cfg/log.cfg"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(shipped.readAll()).object();
    QJsonObject logCfg = root.value(QStringLiteral("logCfg")).toObject();
    QJsonObject groups = logCfg.value(QStringLiteral("categories")).toObject();
    QVERIFY(!groups.isEmpty());

    const QString file = QStringLiteral("FileAppender");
    const QString rolling = QStringLiteral("RollingFileAppender");
    groups.insert(QStringLiteral("levels"),
                  QJsonArray{entry(QStringLiteral("LevelCat"), QStringLiteral("INFO"), file, QStringLiteral("log/levels.log")),
                             entry(QStringLiteral("WarnCat"), QStringLiteral("warn"), file, QStringLiteral("log/warn.log")),
                             entry(QStringLiteral("BogusCat"), QStringLiteral("VERBOSE"), file, QStringLiteral("log/bogus.log"))});
    groups.insert(QStringLiteral("twiceA"),
                  QJsonArray{entry(QStringLiteral("Twice"), QStringLiteral("INFO"), file, QStringLiteral("log/twice-a.log"))});
    groups.insert(QStringLiteral("twiceB"),
                  QJsonArray{entry(QStringLiteral("Twice"), QStringLiteral("ERROR"), rolling, QStringLiteral("log/twice-b.log"))});
    // Entries the loader has to get past: an appender word in the wrong case, a bare number where
    // an object belongs, and a file name outside ASCII.
    groups.insert(QStringLiteral("odd"),
                  QJsonArray{entry(QStringLiteral("Lower"), QStringLiteral("INFO"), QStringLiteral("fileappender"),
                                   QStringLiteral("log/lower.log")),
                             QJsonValue(42),
                             entry(QStringLiteral("Unicode"), QStringLiteral("INFO"), file,
                                   QString::fromUtf8("log/\xe8\xa1\x8c\xe6\x83\x85.log"))});
    QJsonObject badPattern = entry(QStringLiteral("BadPattern"), QStringLiteral("INFO"), file, QStringLiteral("log/badpattern.log"));
    badPattern.insert(QStringLiteral("ConversionPattern"), QStringLiteral("%Z"));
    groups.insert(QStringLiteral("badPattern"), QJsonArray{badPattern});
    groups.insert(QStringLiteral("rolling"),
                  QJsonArray{entry(QStringLiteral("Roller"), QStringLiteral("INFO"), rolling, QStringLiteral("log/roll.log"))});
    groups.insert(QStringLiteral("threads"),
                  QJsonArray{entry(QStringLiteral("Threads"), QStringLiteral("INFO"), file, QStringLiteral("log/threads.log"))});
    // QJsonObject values are copies: what was added to groups reaches root only by being put back
    // level by level, the inner object first.
    logCfg.insert(QStringLiteral("categories"), groups);
    root.insert(QStringLiteral("logCfg"), logCfg);

    QVERIFY(QDir().mkpath(appFile(QStringLiteral("cfg"))));
    QFile cfg(appFile(QStringLiteral("cfg/log.cfg")));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.write(QJsonDocument(root).toJson());
    // Flushes the buffered JSON to disk; readLogCfg could otherwise find the file empty or cut
    // short.
    cfg.close();

    m_previousHandler = qInstallMessageHandler(captureMessage);
    Vorncfg::getInstance()->readLogCfg();
    // Only cfg was made above, so the log folder exists because loading the configuration created
    // it.
    QVERIFY(QFileInfo(appFile(QStringLiteral("log"))).isDir());
}

void tst_VornLog::cleanupTestCase()
{
    qInstallMessageHandler(m_previousHandler);
}

// Takes a path relative to the application directory, log/ included. It reads the file afresh, so
// the tests count on a line being on disk once LogInfo has returned. A file that cannot be opened
// reads as empty.
QByteArray tst_VornLog::readLog(const QString &relative) const
{
    QFile file(appFile(relative));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void tst_VornLog::levelFiltering_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("writtenAs"); // empty: not written

    // Level words are matched without regard to case and written in capitals: warn becomes WARN.
    // WARNING, NOTSET and the empty word write nothing here, though the threshold is as low as
    // INFO.
    const QString levels = QStringLiteral("log/levels.log");
    QTest::newRow("INFO threshold drops DEBUG") << "LevelCat" << levels << "DEBUG" << QString();
    QTest::newRow("INFO threshold keeps INFO") << "LevelCat" << levels << "INFO" << "INFO";
    QTest::newRow("lower-case warn is WARN") << "LevelCat" << levels << "warn" << "WARN";
    QTest::newRow("WARNING is no level") << "LevelCat" << levels << "WARNING" << QString();
    QTest::newRow("ERROR kept") << "LevelCat" << levels << "ERROR" << "ERROR";
    QTest::newRow("mixed-case Notice") << "LevelCat" << levels << "Notice" << "NOTICE";
    QTest::newRow("CRIT kept") << "LevelCat" << levels << "CRIT" << "CRIT";
    QTest::newRow("NOTSET dropped") << "LevelCat" << levels << "NOTSET" << QString();
    QTest::newRow("empty level word") << "LevelCat" << levels << "" << QString();

    const QString warn = QStringLiteral("log/warn.log");
    QTest::newRow("lower-case threshold drops INFO") << "WarnCat" << warn << "INFO" << QString();
    QTest::newRow("lower-case threshold keeps WARN") << "WarnCat" << warn << "WARN" << "WARN";
    QTest::newRow("lower-case threshold keeps ERROR") << "WarnCat" << warn << "ERROR" << "ERROR";

    // An unknown threshold word acts as a very strict one: ERROR and even ALERT are dropped. EMERG
    // passes because it shares its level with FATAL, which is also the word written for it.
    const QString bogus = QStringLiteral("log/bogus.log");
    QTest::newRow("unknown threshold drops ERROR") << "BogusCat" << bogus << "ERROR" << QString();
    QTest::newRow("unknown threshold drops ALERT") << "BogusCat" << bogus << "ALERT" << QString();
    QTest::newRow("unknown threshold keeps FATAL") << "BogusCat" << bogus << "FATAL" << "FATAL";
    QTest::newRow("unknown threshold keeps EMERG") << "BogusCat" << bogus << "emerg" << "FATAL";
}

void tst_VornLog::levelFiltering()
{
    QFETCH(QString, category);
    QFETCH(QString, file);
    QFETCH(QString, level);
    QFETCH(QString, writtenAs);

    // The row's name makes the token unique, as many rows write to one file. The row for
    // lower-case warn expects the line WARN|token-lower-case warn is WARN #7.
    const QByteArray token = QByteArray("token-") + QTest::currentDataTag();
    VornLog::Instance().LogInfo(category, level, "%s #%d", token.constData(), 7);
    const QByteArray lines = readLog(file);
    if (writtenAs.isEmpty()) {
        QVERIFY2(!lines.contains(token), lines.constData());
    } else {
        const QByteArray expected = writtenAs.toLatin1() + '|' + token + " #7\n";
        QVERIFY2(lines.contains(expected), lines.constData());
    }
}

void tst_VornLog::oneCategoryTwoFiles()
{
    VornLog::Instance().LogInfo(QStringLiteral("Twice"), QStringLiteral("ERROR"), "both %s", "files");
    VornLog::Instance().LogInfo(QStringLiteral("Twice"), QStringLiteral("INFO"), "only %s", "the first");
    // Compares whole files, so order, count and the absence of stray lines are checked at once;
    // the second file has no INFO line because its threshold is ERROR.
    QCOMPARE(readLog(QStringLiteral("log/twice-a.log")), QByteArray("ERROR|both files\nINFO|only the first\n"));
    QCOMPARE(readLog(QStringLiteral("log/twice-b.log")), QByteArray("ERROR|both files\n"));
}

void tst_VornLog::secondInitialisationWritesEachLineOnce()
{
    // The configuration loader initialises too; the start-up code again.
    VornLog::Instance().initialization();
    Vorncfg::getInstance()->readLogCfg();
    VornLog::Instance().LogInfo(QStringLiteral("LevelCat"), QStringLiteral("INFO"), "%s", "once-only-line");
    // The setup has initialised the log once and this test does so twice more through different
    // calls; an appender added again rather than replaced would put the line in the file more than
    // once.
    QCOMPARE(readLog(QStringLiteral("log/levels.log")).count("once-only-line"), 1);
    // A category named in two entries keeps both files, each written once.
    VornLog::Instance().LogInfo(QStringLiteral("Twice"), QStringLiteral("ERROR"), "%s", "twice-once");
    QCOMPARE(readLog(QStringLiteral("log/twice-a.log")).count("twice-once"), 1);
    QCOMPARE(readLog(QStringLiteral("log/twice-b.log")).count("twice-once"), 1);
}

void tst_VornLog::lowerCaseAppenderWordCreatesNothing()
{
    // ERROR is above the INFO threshold, so only the appender word fileappender can keep the line
    // from being written.
    VornLog::Instance().LogInfo(QStringLiteral("Lower"), QStringLiteral("ERROR"), "nowhere");
    QVERIFY(!QFile::exists(appFile(QStringLiteral("log/lower.log"))));
    QVERIFY(!QDir(appFile(QStringLiteral("log"))).entryList(QDir::Files).join(QLatin1Char(' ')).contains(QLatin1String("lower")));
}

void tst_VornLog::fileNameInNativeEncoding()
{
    // The message goes in as UTF-8 bytes and must come out unchanged. readLog opens the name
    // through QFile, which encodes it natively, so the file is found only if the log encoded its
    // name the same way.
    VornLog::Instance().LogInfo(QStringLiteral("Unicode"), QStringLiteral("INFO"), "%s", "\xe8\xa1\x8c\xe6\x83\x85");
    QCOMPARE(readLog(QString::fromUtf8("log/\xe8\xa1\x8c\xe6\x83\x85.log")), QByteArray("INFO|\xe8\xa1\x8c\xe6\x83\x85\n"));
}

void tst_VornLog::badPatternKeepsTheLines()
{
    VornLog::Instance().LogInfo(QStringLiteral("BadPattern"), QStringLiteral("INFO"), "still %s", "written");
    // With the pattern refused, only the message and a line end are written, without the level and
    // bar of the other categories.
    QCOMPARE(readLog(QStringLiteral("log/badpattern.log")), QByteArray("still written\n"));
}

void tst_VornLog::rollingAppenderKeepsThreeBackups()
{
    constexpr int kLines = 400;
    // An upper bound for one line: INFO| is 5 bytes, the number 5, the space 1, the padding 48 and
    // the line end 1, 60 in all. The 400 lines make 24000 bytes, more than the live file and three
    // backups can hold at about 4096 each.
    constexpr int kLineBytes = 64;
    static_assert(kLines * kLineBytes > 6 * kTestRollSize, "enough to roll more often than there are backups");

    const QByteArray padding(kLineBytes - 16, 'x');
    for (int i = 0; i < kLines; ++i)
        VornLog::Instance().LogInfo(QStringLiteral("Roller"), QStringLiteral("INFO"), "%05d %s", i, padding.constData());

    for (const char *name : {"log/roll.log", "log/roll.log.1", "log/roll.log.2", "log/roll.log.3"}) {
        const QFileInfo info(appFile(QString::fromLatin1(name)));
        QVERIFY2(info.exists(), name);
        QVERIFY2(info.size() <= qint64(kTestRollSize) + kLineBytes, name);
    }
    QVERIFY(!QFile::exists(appFile(QStringLiteral("log/roll.log.4"))));

    // Oldest backup first, the live file last: one unbroken run of the newest lines.
    QByteArray kept;
    for (const char *name : {"log/roll.log.3", "log/roll.log.2", "log/roll.log.1", "log/roll.log"})
        kept += readLog(QString::fromLatin1(name));
    const QList<QByteArray> lines = kept.trimmed().split('\n');
    // At least 193 lines must be left, a little less than three full backups hold, and fewer than
    // 400, which shows that the oldest were dropped.
    QVERIFY(lines.size() > 3 * int(kTestRollSize) / kLineBytes);
    QVERIFY(lines.size() < kLines);
    // Counted back from the end: with 250 lines kept, the first has to be 00150 and each next one
    // higher by one, so a gap or a repeat at a roll fails.
    int expected = kLines - lines.size();
    for (const QByteArray &line : lines) {
        QVERIFY2(line.startsWith(QStringLiteral("INFO|%1 ").arg(expected, 5, 10, QLatin1Char('0')).toLatin1()), line.constData());
        ++expected;
    }
    QCOMPARE(expected, kLines);
}

void tst_VornLog::shippedConfigCoversEveryCategory_data()
{
    QTest::addColumn<QString>("category");
    for (const char *category : {"DataLayerLOG", "NetLayerLOG", "HttpClient", "NEWPRODUCT", "LogInLOG"})
        QTest::newRow(category) << QString::fromLatin1(category);
}

void tst_VornLog::shippedConfigCoversEveryCategory()
{
    QFETCH(QString, category);

    const QByteArray token = "shipped-" + category.toLatin1();
    for (const char *level : {"INFO", "WARN", "ERROR"})
        VornLog::Instance().LogInfo(category, QString::fromLatin1(level), "%s-%s", token.constData(), level);

    const QList<tagSTCategories> entries = [&] {
        QList<tagSTCategories> out;
        const auto config = Vorncfg::getInstance()->getLogCfgData();
        for (const auto &group : config) {
            for (const tagSTCategories &e : group) {
                if (e.name == category)
                    out.append(e);
            }
        }
        return out;
    }();
    // Without this an unlisted category would pass, as the loop below would have nothing to check.
    QVERIFY(!entries.isEmpty());
    for (const tagSTCategories &e : entries) {
        QVERIFY(e.fileName.startsWith(QLatin1String("log/")));
        const QByteArray lines = readLog(e.fileName);
        for (const char *level : {"INFO", "WARN", "ERROR"}) {
            const QByteArray line = token + '-' + level + '\n';
            // The shipped pattern differs from the test's: the level stands in brackets right
            // before the message, as in [WARN] shipped-HttpClient-WARN.
            QVERIFY2(lines.contains("[" + QByteArray(level) + "] " + line), lines.constData());
        }
    }
}

void tst_VornLog::linesFromManyThreadsStayWhole()
{
    constexpr int kThreads = 4;
    constexpr int kLinesPerThread = 200;
    std::vector<QThread *> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, since the loop changes it while the thread runs. The create call
        // returns a thread that is not yet started and belongs to the caller.
        threads.push_back(QThread::create([t] {
            for (int i = 0; i < kLinesPerThread; ++i)
                VornLog::Instance().LogInfo(QStringLiteral("Threads"), QStringLiteral("INFO"), "t%d-%04d-end", t, i);
        }));
        threads.back()->start();
    }
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(30000));
        delete thread;
    }
    const QList<QByteArray> lines = readLog(QStringLiteral("log/threads.log")).trimmed().split('\n');
    QCOMPARE(lines.size(), kThreads * kLinesPerThread);
    // A whole line looks like INFO|t2-0137-end; two lines mixed into one would not match from
    // start to end.
    const QRegularExpression whole(QStringLiteral("^INFO\\|t\\d-\\d{4}-end$"));
    QSet<QByteArray> unique;
    for (const QByteArray &line : lines) {
        QVERIFY2(whole.match(QString::fromLatin1(line)).hasMatch(), line.constData());
        unique.insert(line);
    }
    // Each pair of thread and number is logged once, so 800 distinct lines show that none was lost
    // and replaced by a repeat.
    QCOMPARE(unique.size(), kThreads * kLinesPerThread);
}

void tst_VornLog::autoElapsedTimerReportsWallClock()
{
    constexpr auto kSleepMs = 40;
    {
        // The lock is held only while the list is cleared: the timer's message goes through
        // captureMessage, which takes the same lock, so it must be free when the timer ends.
        QMutexLocker lock(&g_messagesLock);
        g_messages.clear();
    }
    {
        AutoElapsedTimer timer(QStringLiteral("scope-under-test"));
        // Sleeping uses hardly any processor time, so a timer counting that instead of elapsed
        // time would report far below 40.
        QThread::msleep(kSleepMs);
    }
    QMutexLocker lock(&g_messagesLock);
    QCOMPARE(g_messages.size(), 1);
    const QRegularExpression line(QStringLiteral("^\"scope-under-test\" (\\d+)$"));
    const QRegularExpressionMatch match = line.match(g_messages.first().message);
    QVERIFY2(match.hasMatch(), qPrintable(g_messages.first().message));
    QVERIFY(match.captured(1).toLongLong() >= kSleepMs);
    QCOMPARE(g_messages.first().file, QByteArray("log/vornlog"));
}

// The escape is a backslash, an x and the character's code in lower-case hex, with at least two
// digits: a line feed becomes \x0a.
void tst_VornLog::peerTextStaysOnItsLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");
    QTest::newRow("plain") << QStringLiteral("账号已被停用 (code 7)") << QStringLiteral("账号已被停用 (code 7)");
    QTest::newRow("a line of its own") << QStringLiteral("no\nFAKE LINE") << QStringLiteral("no\\x0aFAKE LINE");
    QTest::newRow("carriage return") << QStringLiteral("a\r\nb") << QStringLiteral("a\\x0d\\x0ab");
    QTest::newRow("terminal escape") << QStringLiteral("\x1b[2J") << QStringLiteral("\\x1b[2J");
    QTest::newRow("tab and NUL") << QString::fromLatin1("a\tb\0c", 5) << QStringLiteral("a\\x09b\\x00c");
    QTest::newRow("DEL") << QStringLiteral("a\x7f") << QStringLiteral("a\\x7f");
    QTest::newRow("C1 next line") << QStringLiteral("a") + QChar(0x85) + QStringLiteral("b") << QStringLiteral("a\\x85b");
    QTest::newRow("backslashes stay") << QStringLiteral("C:\\x0a") << QStringLiteral("C:\\x0a");
    // Format characters and separators, each in the midst of a text: a
    // viewer would reorder, hide or break the line at them.
    const struct
    {
        const char *name;
        uint code;
    } unseen[] = {
        {"right-to-left override", 0x202e}, {"pop directional formatting", 0x202c},
        {"left-to-right isolate", 0x2066},  {"right-to-left isolate", 0x2067},
        {"first strong isolate", 0x2068},   {"pop directional isolate", 0x2069},
        {"right-to-left mark", 0x200f},     {"left-to-right mark", 0x200e},
        {"Arabic letter mark", 0x061c},     {"line separator", 0x2028},
        {"paragraph separator", 0x2029},    {"zero width space", 0x200b},
        {"zero width joiner", 0x200d},      {"word joiner", 0x2060},
        {"byte order mark", 0xfeff},        {"soft hyphen", 0x00ad},
        {"language tag", 0xe0001},          {"tag letter a", 0xe0061},
    };
    // (QString::fromUcs4 would drop a byte order mark at the start.)
    const auto character = [](uint code) {
        // Codes up to 0xffff fit in one QChar; larger ones need two. 0xe0001 becomes the pair
        // 0xdb40, 0xdc01.
        if (!QChar::requiresSurrogates(code))
            return QString(QChar(code));
        const QChar pair[] = {QChar(QChar::highSurrogate(code)), QChar(QChar::lowSurrogate(code))};
        return QString(pair, 2);
    };
    for (const auto &u : unseen) {
        // No padding here: the soft hyphen is expected as \xad and the Arabic letter mark as
        // \x61c, not \x061c.
        QTest::newRow(u.name) << QStringLiteral("付款") + character(u.code) + QStringLiteral("txt.exe")
                              << QStringLiteral("付款\\x%1txt.exe").arg(u.code, 0, 16);
    }
    QTest::newRow("an override and its end")
        << QStringLiteral("a") + QChar(0x202e) + QStringLiteral("cba") + QChar(0x202c) + QStringLiteral("d")
        << QStringLiteral("a\\x202ecba\\x202cd");
    // Beyond the first plane a character is one, escaped or shown whole.
    QTest::newRow("tags, surrogate pairs") << QStringLiteral("x") + character(0xe0001) + character(0xe0063)
            + character(0xe007f) + QStringLiteral("y")
                                           << QStringLiteral("x\\xe0001\\xe0063\\xe007fy");
    // The two surrogates of 0x1f600 have to be judged together and left whole, while the line
    // separator right after them is escaped.
    QTest::newRow("a picture character stays") << character(0x1f600) + QChar(0x2028)
                                               << character(0x1f600) + QStringLiteral("\\x2028");
}

// A server's text is written into a log line as one line, whatever it holds.
void tst_VornLog::peerTextStaysOnItsLine()
{
    QFETCH(QString, text);
    QFETCH(QString, logged);
    QCOMPARE(VornLog::peerText(text), logged);

    // The temporary from toUtf8 lives until the whole call has ended, so the pointer stays valid
    // while LogInfo formats it.
    VornLog::Instance().LogInfo(QStringLiteral("LevelCat"), QStringLiteral("INFO"), "peer said: %s",
                                VornLog::peerText(text).toUtf8().constData());
    const QList<QByteArray> lines = readLog(QStringLiteral("log/levels.log")).split('\n');
    // Has to equal one complete piece between line ends; a line feed let through would split the
    // text and no piece would match.
    const QByteArray line = QByteArrayLiteral("INFO|peer said: ") + logged.toUtf8();
    QVERIFY2(lines.contains(line), line.constData());
}

QTEST_GUILESS_MAIN(tst_VornLog)
#include "tst_vornlog.moc"

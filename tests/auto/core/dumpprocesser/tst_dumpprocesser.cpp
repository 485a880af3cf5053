/*
 * Checks how crash dumps are renamed, given the end of the crash log, uploaded or deleted, against
 * a real folder and a peer process that records HTTP requests. A fresh temporary application
 * folder is set up before every test, and the static settings of the code under test are pointed
 * at it. Some tests call the static callback directly on a hand-written dump, others run process()
 * over dumps left in the folder, and the last ones let a separate helper program crash for real.
 * The peer runs for the whole series and its request list keeps growing, so tests take a count
 * first and look at what was added.
 */
#include "crashdumppeerprocess.h"
#include "hostinfo/hostinterfaces.h"
#include "include/dumpprocesser.h"
#include "vorncfg.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Upper limits for polling waits. A wait ends as soon as its condition holds, so large values cost
// time only when a test is failing.
constexpr int kNetworkWaitMs = 10000;
constexpr int kCrashWaitMs = 60000;
// The longest piece of crash log expected in a dump, counted from the log's end.
constexpr qint64 kTailBytes = 51200;
// Enough lines to outgrow kTailBytes: the text of one line is 51 characters, with its newline 52,
// and 1500 * 52 = 78000 bytes, so the attached tail has to be a real cut.
constexpr int kHelperLogLines = 1500;
constexpr auto kBeginMarker = "\r\n\r\n\r\nTARVO_DEBUG_FILE_BEGIN:";
constexpr auto kEndMarker = "TARVO_DEBUG_FILE_END";
const QString kDumpNamePattern = QStringLiteral("^%1_(\\d+)_5\\.5\\.0\\.0_(\\d+)\\.dmp$");

// Replaces an existing file, and reports a short write as failure so that a test does not go on
// with a truncated input.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An unreadable file comes back as an empty array, the same as an empty one. Comparing with
// non-empty content therefore also proves that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Numbered lines make every position in the log distinct, so a tail cut at the wrong place cannot
// match by chance. Lines are 16 bytes: size 1000 gives 62 whole lines (992 bytes) and the first 8
// bytes of the next. Size 0 gives an empty log.
QByteArray logText(int size)
{
    QByteArray text;
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("log line %1\n").arg(i, 6, 10, QLatin1Char('0')).toUtf8();
    text.truncate(size);
    return text;
}

// Lists folders as well as files, sorted by name, so results can be compared with a fixed list. A
// folder that does not exist gives an empty list too.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// The three flags are neighbouring bools, so a swapped pair still compiles; the order is up,
// running, loopBack.
HostInterface interface(const QString &name, const QString &mac, bool up, bool running, bool loopBack)
{
    HostInterface entry;
    entry.humanReadableName = name;
    entry.hardwareAddress = mac;
    entry.up = up;
    entry.running = running;
    entry.loopBack = loopBack;
    return entry;
}

// Listening on port 0 lets the system pick a free port. The server is destroyed on return, so a
// later connection to that port finds no listener and is refused.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

// Lets the list be stored in a QTest data column and fetched again. The macro has to stand at
// global scope, after the unnamed namespace is closed.
Q_DECLARE_METATYPE(QList<HostInterface>)

class tst_DumpProcesser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void prefixNamesTheMachine_data();
    void prefixNamesTheMachine();
    void callbackAttachesCrashLogTail_data();
    void callbackAttachesCrashLogTail();
    void callbackWithoutDumpDoesNothing();
    void callbackNeverOverwritesAnotherDump();
    void withoutServerDumpsAreDeleted();
    void pendingDumpsGoUpInOneForm_data();
    void pendingDumpsGoUpInOneForm();
    void unfinishedUploadIsAbandoned();
    void sameSecondRenamesCollide_data();
    void sameSecondRenamesCollide();
    void crashLeavesDumpWithLogTail_data();
    void crashLeavesDumpWithLogTail();
    void crashDumpGoesUpAtNextStart();

private:
    void useDumpServer(const QString &url);
    // Gives the path without creating the folder. Tests that place dumps themselves call mkpath
    // first; in the crash tests the helper's run has to produce it.
    QString dumpDir() const { return m_appDir->path() + QStringLiteral("/dumps"); }
    bool runCrashHelper(const QString &kind, QProcess &helper);

    // Started once in initTestCase() and shared by all tests, while its answers are set again
    // before each one.
    CrashDumpPeerProcess m_peer;
    // Replaced in init(), which deletes the previous test's folder with everything in it.
    std::unique_ptr<QTemporaryDir> m_appDir;
};

void tst_DumpProcesser::initTestCase()
{
    // QSignalSpy can record the argument of QNetworkAccessManager::finished only if its pointer
    // type is registered.
    qRegisterMetaType<QNetworkReply *>();
    QVERIFY(m_peer.start());
}

void tst_DumpProcesser::init()
{
    m_appDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_appDir->isValid());
    // These settings are static or belong to a singleton and outlive a test, so each must be
    // pointed at the new folder before any test body runs.
    Vorncfg::getInstance()->setApplicationDirForTest(m_appDir->path());
    Vorncfg::getInstance()->resetForTest();
    DumpProcesser::setApplicationDirForTest(m_appDir->path());
    // Drops the log path set by callbackAttachesCrashLogTail(), which would otherwise carry over
    // into later tests.
    DumpProcesser::setCrashLogPath(QString());
    // Undoes the error statuses and the delay that single tests ask of the peer.
    QVERIFY(m_peer.configure({{QStringLiteral("start_status"), 200},
                              {QStringLiteral("dumps_status"), 200},
                              {QStringLiteral("dumps_delay_ms"), 0}}));
}

void tst_DumpProcesser::cleanup()
{
    // Runs after failed tests as well, so a made-up interface list never reaches the next test.
    HostInterfaces::resetForTest();
    // Objects released with deleteLater() are destroyed here, since processEvents() alone does not
    // run such deletions at this loop level.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Writes the server address into the configuration file first and loads it afterwards, then checks
// that the loaded value is the one written. It must be called before process(), and without it a
// test runs with the configuration as init() reset it.
void tst_DumpProcesser::useDumpServer(const QString &url)
{
    QVERIFY(QDir(m_appDir->path()).mkpath(QStringLiteral("cfg")));
    const QJsonObject server{{QStringLiteral("Dump_Url"), url}};
    QVERIFY(writeFile(m_appDir->path() + QStringLiteral("/cfg/server.json"), QJsonDocument(server).toJson()));
    Vorncfg::getInstance()->loadCfg();
    QCOMPARE(Vorncfg::getInstance()->serverInfo().dumpUrl, url);
}

void tst_DumpProcesser::prefixNamesTheMachine_data()
{
    QTest::addColumn<QList<HostInterface>>("interfaces");
    QTest::addColumn<QString>("mac");

    // With no usable address the name starts with twelve zeros, both for a lone loopback and for
    // an empty list.
    QTest::newRow("loopback only") << QList<HostInterface>{interface("lo", "00:00:00:00:00:00", true, true, true)}
                                   << "000000000000";
    QTest::newRow("nothing listed") << QList<HostInterface>{} << "000000000000";
    // Entries drop out one by one: lo is a loopback, eth0 is down, eth1 is up but not running and
    // tun0 has no hardware address. eth2 is the first to pass, and eth3, which would pass too,
    // comes too late. The colons are removed from the address.
    QTest::newRow("first qualifying")
        << QList<HostInterface>{interface("lo", "00:00:00:00:00:00", true, true, true),
                                interface("eth0", "AA:BB:CC:DD:EE:01", false, false, false),
                                interface("eth1", "AA:BB:CC:DD:EE:02", true, false, false),
                                interface("tun0", "", true, true, false),
                                interface("eth2", "52:54:00:12:34:56", true, true, false),
                                interface("eth3", "52:54:00:12:34:57", true, true, false)}
        << "525400123456";
    // A virtual adapter is not skipped: it is listed first and meets the conditions, so its
    // address wins over the Ethernet one.
    QTest::newRow("virtual adapters count")
        << QList<HostInterface>{interface("VMware Network Adapter VMnet8", "00:50:56:C0:00:08", true, true, false),
                                interface("Ethernet", "52:54:00:12:34:56", true, true, false)}
        << "005056C00008";
}

void tst_DumpProcesser::prefixNamesTheMachine()
{
    QFETCH(QList<HostInterface>, interfaces);
    QFETCH(QString, mac);

    HostInterfaces::setInterfacesForTest(interfaces);
    DumpProcesser processer;
    QVERIFY(QDir().mkpath(dumpDir()));
    QVERIFY(writeFile(dumpDir() + QStringLiteral("/a1b2c3d4-0000-4000-8000-000000000001.dmp"), "dump"));

    // The callback stamps the name with the current second. Reading the clock on both sides gives
    // an inclusive range, so a second that ticks over in between does no harm.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // The identifier is passed without the .dmp ending that the file on disk has. The final true
    // reports that the dump was written.
    QVERIFY(DumpProcesser::callback(QFile::encodeName(dumpDir()).constData(), "a1b2c3d4-0000-4000-8000-000000000001",
                                    nullptr, nullptr, nullptr, true));
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    const QStringList names = entries(dumpDir());
    QCOMPARE(names.size(), 1);
    const QRegularExpressionMatch match = QRegularExpression(kDumpNamePattern.arg(mac)).match(names.first());
    QVERIFY2(match.hasMatch(), qPrintable(names.first()));
    QVERIFY(match.captured(2).toLongLong() >= before && match.captured(2).toLongLong() <= after);
}

void tst_DumpProcesser::callbackAttachesCrashLogTail_data()
{
    QTest::addColumn<int>("logSize");
    QTest::addColumn<bool>("logExists");
    QTest::addColumn<int>("expectedTail");

    // The expected tail is the smaller of the log size and 51200. From 100000 bytes the first
    // 48800 are dropped, and at exactly 51200 nothing is.
    QTest::newRow("long log") << 100000 << true << 51200;
    QTest::newRow("short log") << 1000 << true << 1000;
    QTest::newRow("exact size") << 51200 << true << 51200;
    QTest::newRow("empty log") << 0 << true << 0;
    // A missing log is no error: the dump still gets both markers and the path, with nothing
    // between them, just as for an empty log.
    QTest::newRow("missing log") << 0 << false << 0;
}

void tst_DumpProcesser::callbackAttachesCrashLogTail()
{
    QFETCH(int, logSize);
    QFETCH(bool, logExists);
    QFETCH(int, expectedTail);

    // The folder name contains a space, which has to come through unchanged in the path recorded
    // in the dump.
    const QString logDir = m_appDir->path() + QStringLiteral("/all users/crash");
    QVERIFY(QDir().mkpath(logDir));
    const QString logPath = logDir + QStringLiteral("/0123456789abcdef0123456789abcdef.crash");
    const QByteArray log = logText(logSize);
    if (logExists)
        QVERIFY(writeFile(logPath, log));
    DumpProcesser::setCrashLogPath(logPath);

    DumpProcesser processer;
    QVERIFY(QDir().mkpath(dumpDir()));
    // The explicit length keeps the zero byte inside the data; without it the array would end
    // after the first four characters. 22 is 4 letters, 4 control bytes and 14 characters of text.
    const QByteArray minidump("MDMP\x00\x01\x02\x03 minidump body", 22);
    const char *id = "0f0e0d0c-0b0a-4909-8807-060504030201";
    QVERIFY(writeFile(dumpDir() + QLatin1Char('/') + QLatin1String(id) + QStringLiteral(".dmp"), minidump));

    QVERIFY(DumpProcesser::callback(QFile::encodeName(dumpDir()).constData(), id, nullptr, nullptr, nullptr, true));

    const QStringList names = entries(dumpDir());
    QCOMPARE(names.size(), 1);
    // The identifier contains hyphens and the new name has none, so this shows that the rename
    // took place.
    QVERIFY(!names.first().contains(QLatin1Char('-')));
    // The original dump comes first and untouched, followed by the begin marker, the log path, a
    // line break, the tail and the end marker. For the short log that is 1000 bytes between line
    // break and end marker.
    const QByteArray expected = minidump + kBeginMarker + logPath.toUtf8() + "\r\n" + log.right(expectedTail) + kEndMarker;
    QCOMPARE(readFile(dumpDir() + QLatin1Char('/') + names.first()), expected);
    // The log is only read from; attaching its tail must leave it as it was.
    if (logExists)
        QCOMPARE(readFile(logPath), log);
}

void tst_DumpProcesser::callbackWithoutDumpDoesNothing()
{
    DumpProcesser processer;
    QVERIFY(QDir().mkpath(dumpDir()));
    const char *id = "11111111-2222-4333-8444-555555555555";
    const QString path = dumpDir() + QLatin1Char('/') + QLatin1String(id) + QStringLiteral(".dmp");
    QVERIFY(writeFile(path, "partial"));

    // The final false reports that writing the dump failed. The callback passes that result on and
    // leaves the partial file with its name and content, without markers.
    QVERIFY(!DumpProcesser::callback(QFile::encodeName(dumpDir()).constData(), id, nullptr, nullptr, nullptr, false));
    QCOMPARE(entries(dumpDir()), QStringList{QLatin1String(id) + QStringLiteral(".dmp")});
    QCOMPARE(readFile(path), QByteArray("partial"));
}

void tst_DumpProcesser::callbackNeverOverwritesAnotherDump()
{
    HostInterfaces::setInterfacesForTest({interface("eth0", "52:54:00:12:34:56", true, true, false)});
    DumpProcesser processer;
    QVERIFY(QDir().mkpath(dumpDir()));
    // The version part is the machine's; learn it from a first renamed dump.
    QVERIFY(writeFile(dumpDir() + QStringLiteral("/aaaaaaaa-0000-4000-8000-000000000000.dmp"), "probe"));
    QVERIFY(DumpProcesser::callback(QFile::encodeName(dumpDir()).constData(), "aaaaaaaa-0000-4000-8000-000000000000",
                                    nullptr, nullptr, nullptr, true));
    const QStringList probe = entries(dumpDir());
    QCOMPARE(probe.size(), 1);
    const QRegularExpressionMatch match =
        QRegularExpression(kDumpNamePattern.arg(QStringLiteral("525400123456"))).match(probe.first());
    QVERIFY(match.hasMatch());
    // The probe has served its purpose, and the folder must hold nothing but the names taken below
    // when it is compared at the end.
    QVERIFY(QFile::remove(dumpDir() + QLatin1Char('/') + probe.first()));

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QStringList taken;

    // Takes the names for the current second and the three after it. With now = 1000 these are
    // 1000 to 1003, so the rename meets an existing file even if the callback starts a little
    // late.
    for (qint64 second = now; second <= now + 3; ++second) {
        const QString name = QStringLiteral("525400123456_%1_5.5.0.0_%2.dmp").arg(match.captured(1)).arg(second);
        QVERIFY(writeFile(dumpDir() + QLatin1Char('/') + name, "earlier dump"));
        taken.append(name);
    }
    const char *id = "bbbbbbbb-0000-4000-8000-000000000000";
    QVERIFY(writeFile(dumpDir() + QLatin1Char('/') + QLatin1String(id) + QStringLiteral(".dmp"), "new dump"));
    QVERIFY(DumpProcesser::callback(QFile::encodeName(dumpDir()).constData(), id, nullptr, nullptr, nullptr, true));

    // The new dump is left neither under its identifier nor under a new name, although the
    // callback returned true. The seconds rise, so the list is already in the sorted order of
    // entries().
    QCOMPARE(entries(dumpDir()), taken);
    for (const QString &name : qAsConst(taken))
        QCOMPARE(readFile(dumpDir() + QLatin1Char('/') + name), QByteArray("earlier dump"));
}

void tst_DumpProcesser::withoutServerDumpsAreDeleted()
{
    // A folder whose name ends in .dmp is not a dump and must survive, as must the files that do
    // not end in .dmp.
    QVERIFY(QDir().mkpath(dumpDir() + QStringLiteral("/folder.dmp")));
    QVERIFY(writeFile(dumpDir() + QStringLiteral("/plain.dmp"), "a"));
    QVERIFY(writeFile(dumpDir() + QStringLiteral("/aaaa-bbbb.dmp"), "b"));
    QVERIFY(writeFile(dumpDir() + QStringLiteral("/notes.txt"), "c"));
    QVERIFY(writeFile(dumpDir() + QStringLiteral("/dump.dmp.bak"), "d"));
    const int requestsBefore = m_peer.requests().size();

    DumpProcesser processer;
    processer.process();

    // Deletion may finish after process() returns, so the folder is polled. Both dumps go, with
    // and without a hyphen in the name.
    QTRY_COMPARE_WITH_TIMEOUT(entries(dumpDir()),
                              QStringList({QStringLiteral("dump.dmp.bak"), QStringLiteral("folder.dmp"),
                                           QStringLiteral("notes.txt")}),
                              kNetworkWaitMs);
    QTest::qWait(100); // a request would have reached the peer by now
    QCOMPARE(m_peer.requests().size(), requestsBefore);
}

void tst_DumpProcesser::pendingDumpsGoUpInOneForm_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("uploaded");

    QTest::newRow("accepted") << 200 << false << true;
    // Both requests get the same error status in these rows, so the start message reports failure
    // as well.
    QTest::newRow("server error") << 500 << false << false;
    QTest::newRow("not found") << 404 << false << false;
    // Status is unused in this row, because the requests go to a port where nobody listens and
    // never reach the peer.
    QTest::newRow("connection refused") << 0 << true << false;
}

void tst_DumpProcesser::pendingDumpsGoUpInOneForm()
{
    QFETCH(int, status);
    QFETCH(bool, refused);
    QFETCH(bool, uploaded);

    HostInterfaces::setInterfacesForTest({interface("eth0", "52:54:00:12:34:56", true, true, false)});
    QVERIFY(QDir().mkpath(dumpDir()));
    // The length of 36 covers 33 characters of text, the zero byte, the 0xff byte and the
    // literal's closing zero. Such bytes show that the upload is binary clean.
    const QByteArray identifierDump("dump written under its identifier\x00\xff", 36);
    const QByteArray plainDump("dump renamed in an earlier run");
    QVERIFY(writeFile(dumpDir() + QStringLiteral("/0d1f-77aa.dmp"), identifierDump));
    QVERIFY(writeFile(dumpDir() + QStringLiteral("/plain.dmp"), plainDump));
    QVERIFY(writeFile(dumpDir() + QStringLiteral("/notes.txt"), "stays"));

    if (!refused)
        QVERIFY(m_peer.configure({{QStringLiteral("start_status"), status}, {QStringLiteral("dumps_status"), status}}));
    const QString server = refused ? QStringLiteral("http://127.0.0.1:%1").arg(closedPort()) : m_peer.url();
    useDumpServer(server);
    const int requestsBefore = m_peer.requests().size();

    // This is a check too: QTest fails the test if the announced message does not appear.
    QTest::ignoreMessage(QtDebugMsg, uploaded ? "post start success!" : "post start failed!");
    DumpProcesser processer;
    // The spy has to watch the manager that the processer itself uses, which is reachable as its
    // child object. It is attached before process() so that no reply is missed.
    auto *manager = processer.findChild<QNetworkAccessManager *>();
    QVERIFY(manager);
    QSignalSpy finished(manager, &QNetworkAccessManager::finished);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    processer.process();
    // Two replies are due, one for /start and one for the form with all the dumps. A refused
    // connection also ends in a finished signal, so the count holds for every row.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kNetworkWaitMs);
    // Runs what is still queued after the replies before the folder is inspected.
    QCoreApplication::processEvents();
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    if (uploaded) {
        QCOMPARE(entries(dumpDir()), QStringList{QStringLiteral("notes.txt")});
    } else {
        // After a failed upload both dumps stay for a later run. The one with a hyphen has been
        // renamed by then, while plain.dmp keeps its name.
        const QStringList left = entries(dumpDir());
        QCOMPARE(left.size(), 3);
        QVERIFY(left.contains(QStringLiteral("plain.dmp")));
        QVERIFY(left.contains(QStringLiteral("notes.txt")));
        QString renamed;
        for (const QString &name : left) {
            if (name != QLatin1String("plain.dmp") && name != QLatin1String("notes.txt"))
                renamed = name;
        }
        const QRegularExpressionMatch match =
            QRegularExpression(kDumpNamePattern.arg(QStringLiteral("525400123456"))).match(renamed);
        QVERIFY2(match.hasMatch(), qPrintable(renamed));
        // The stamp is the time of the rename in this run, not of the crash that wrote the dump.
        QVERIFY(match.captured(2).toLongLong() >= before && match.captured(2).toLongLong() <= after);
        QCOMPARE(readFile(dumpDir() + QLatin1Char('/') + renamed), identifierDump);
    }
    if (refused)
        return;

    const QJsonArray requests = m_peer.requests();
    QCOMPARE(requests.size() - requestsBefore, 2);
    QJsonObject start;
    QJsonObject dumps;
    // Starts behind the earlier tests' entries. The two requests may arrive in either order, so
    // they are told apart by path; whatever is not /start lands in dumps, and its path is checked
    // below.
    for (int i = requestsBefore; i < requests.size(); ++i) {
        const QJsonObject request = requests.at(i).toObject();
        (request.value(QStringLiteral("path")).toString() == QLatin1String("/start") ? start : dumps) = request;
    }

    QCOMPARE(start.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    // The question mark stays at the end of the address even though no query follows it.
    QCOMPARE(start.value(QStringLiteral("raw_path")).toString(), QStringLiteral("/start?"));
    QCOMPARE(start.value(QStringLiteral("content_type")).toString(), QStringLiteral("application/json"));
    const QByteArray startBody = start.value(QStringLiteral("body")).toString().toUtf8();
    // Compact JSON would have no line break, so this pins the indented form of the body.
    QVERIFY(startBody.contains('\n'));
    const QJsonObject report = QJsonDocument::fromJson(startBody).object();
    QCOMPARE(report.size(), 2);
    QCOMPARE(report.value(QStringLiteral("Version")).toString(), QStringLiteral("5.5.0.0"));
    QCOMPARE(report.value(QStringLiteral("Date")).toString(), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));

    QCOMPARE(dumps.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    QCOMPARE(dumps.value(QStringLiteral("path")).toString(), QStringLiteral("/dumps"));
    QVERIFY(dumps.value(QStringLiteral("content_type")).toString().startsWith(QLatin1String("multipart/form-data; boundary=")));
    const QJsonArray parts = dumps.value(QStringLiteral("parts")).toArray();
    QCOMPARE(parts.size(), 2);
    // The form carries the names the files had before the rename, in sorted order, and the bodies
    // must follow the same order.
    const QStringList listed{QStringLiteral("0d1f-77aa.dmp"), QStringLiteral("plain.dmp")};
    const QList<QByteArray> bodies{identifierDump, plainDump};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject part = parts.at(i).toObject();
        // Compared as a whole string because the spacing counts: there is no blank between the
        // second semicolon and filename.
        QCOMPARE(part.value(QStringLiteral("disposition")).toString(),
                 QStringLiteral("form-data; name=\"dmpFiles\";filename=\"%1\"").arg(listed.at(i)));
        QCOMPARE(part.value(QStringLiteral("name")).toString(), QStringLiteral("dmpFiles"));
        QCOMPARE(part.value(QStringLiteral("filename")).toString(), listed.at(i));
        // The peer hands the bodies over in base64, which lets the zero and 0xff bytes pass
        // through its JSON unharmed.
        QCOMPARE(QByteArray::fromBase64(part.value(QStringLiteral("body_b64")).toString().toLatin1()), bodies.at(i));
    }
}

void tst_DumpProcesser::unfinishedUploadIsAbandoned()
{
    QVERIFY(QDir().mkpath(dumpDir()));
    QVERIFY(writeFile(dumpDir() + QStringLiteral("/cccc-3333.dmp"), "pending"));
    QVERIFY(writeFile(dumpDir() + QStringLiteral("/plain.dmp"), "older"));
    // Holds back the answer to /dumps for three seconds, long enough to destroy the processer
    // while the upload is still open.
    QVERIFY(m_peer.configure({{QStringLiteral("dumps_delay_ms"), 3000}}));
    useDumpServer(m_peer.url());
    const int uploadsBefore = m_peer.requests(QStringLiteral("/dumps")).size();

    QTest::ignoreMessage(QtDebugMsg, "post start success!");
    {
        // The inner scope ends the processer as soon as the peer lists the request, so no answer
        // has confirmed the upload yet.
        DumpProcesser processer;
        processer.process();
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.requests(QStringLiteral("/dumps")).size(), uploadsBefore + 1, kNetworkWaitMs);
    }
    QCoreApplication::processEvents();

    // Without a confirmed upload nothing is deleted. The hyphenated dump has already lost its old
    // name, which shows that renaming does not wait for the answer.
    const QStringList left = entries(dumpDir());
    QCOMPARE(left.size(), 2);
    QVERIFY(left.contains(QStringLiteral("plain.dmp")));
    QVERIFY(!left.contains(QStringLiteral("cccc-3333.dmp")));
    QCOMPARE(readFile(dumpDir() + QStringLiteral("/plain.dmp")), QByteArray("older"));
}

void tst_DumpProcesser::sameSecondRenamesCollide_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("accepted") << 200;
    QTest::newRow("rejected") << 500;
}

void tst_DumpProcesser::sameSecondRenamesCollide()
{
    QFETCH(int, status);

    HostInterfaces::setInterfacesForTest({interface("eth0", "52:54:00:12:34:56", true, true, false)});
    // Only the dumps answer varies. The start request keeps status 200 from init(), so the success
    // message is expected in both rows.
    QVERIFY(m_peer.configure({{QStringLiteral("dumps_status"), status}}));
    useDumpServer(m_peer.url());

    // Both renames must fall into one second. A busy machine may stretch
    // them over a second's edge: that round shows nothing and is run again.
    int uploadsBefore = 0;
    for (int round = 0;; ++round) {
        QVERIFY2(round < 10, "the renames never fell into one second");
        // Removes what a discarded round left behind, so that each round begins with the same two
        // dumps.
        QDir(dumpDir()).removeRecursively();
        QVERIFY(QDir().mkpath(dumpDir()));
        QVERIFY(writeFile(dumpDir() + QStringLiteral("/aaaa-1111.dmp"), "first"));
        QVERIFY(writeFile(dumpDir() + QStringLiteral("/bbbb-2222.dmp"), "second"));
        // Read again in each round, because a discarded round has added an upload of its own.
        uploadsBefore = m_peer.requests(QStringLiteral("/dumps")).size();
        // Waits for the first 200 ms of a second, which leaves about 800 ms for both renames. At
        // 350 ms into a second it sleeps until the next one begins.
        while (QDateTime::currentMSecsSinceEpoch() % 1000 > 200)
            QTest::qSleep(20);

        QTest::ignoreMessage(QtDebugMsg, "post start success!");
        DumpProcesser processer;
        QSignalSpy finished(processer.findChild<QNetworkAccessManager *>(), &QNetworkAccessManager::finished);
        const qint64 secondBefore = QDateTime::currentSecsSinceEpoch();
        processer.process();
        // Equal readings before and after process() mean that every rename made during the call
        // got the same second in its name.
        const bool oneSecond = QDateTime::currentSecsSinceEpoch() == secondBefore;
        // Even a round that will be repeated is waited for, so its requests and its expected
        // message do not spill into the next one.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kNetworkWaitMs);
        QCoreApplication::processEvents();
        if (oneSecond)
            break;
    }

    const QJsonArray uploads = m_peer.requests(QStringLiteral("/dumps"));
    QCOMPARE(uploads.size(), uploadsBefore + 1);
    const QJsonArray parts = uploads.last().toObject().value(QStringLiteral("parts")).toArray();
    QCOMPARE(parts.size(), 2);
    // The collision does not touch the form: both dumps are sent, under their old names.
    QCOMPARE(parts.at(0).toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("aaaa-1111.dmp"));
    QCOMPARE(parts.at(1).toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("bbbb-2222.dmp"));
    QCOMPARE(QByteArray::fromBase64(parts.at(1).toObject().value(QStringLiteral("body_b64")).toString().toLatin1()),
             QByteArray("second"));

    const QStringList left = entries(dumpDir());
    // An accepted upload also deletes the dump that could not be renamed and still had its old
    // name.
    if (status == 200) {
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
        return;
    }
    // The first dump took the new name. The second wanted the same one, so it kept its old name
    // and its content instead of replacing the first. Digits sort before letters, which puts the
    // renamed file at index 0.
    QCOMPARE(left.size(), 2);
    QVERIFY(QRegularExpression(kDumpNamePattern.arg(QStringLiteral("525400123456"))).match(left.at(0)).hasMatch());
    QCOMPARE(readFile(dumpDir() + QLatin1Char('/') + left.at(0)), QByteArray("first"));
    QCOMPARE(left.at(1), QStringLiteral("bbbb-2222.dmp"));
}

// Runs the helper to its end and returns true whether it crashed or exited normally; callers check
// the exit status themselves. On a timeout the helper is killed and waited for, so the QProcess is
// not destroyed while still running.
bool tst_DumpProcesser::runCrashHelper(const QString &kind, QProcess &helper)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/dumpprocesser_crashhelper");
    // A core file, where the machine writes them, lands in the throw-away folder.
    helper.setWorkingDirectory(m_appDir->path());
    helper.start(program, {m_appDir->path(), m_appDir->path() + QStringLiteral("/users"), kind,
                           QString::number(kHelperLogLines)});
    if (!helper.waitForFinished(kCrashWaitMs)) {
        helper.kill();
        helper.waitForFinished();
        return false;
    }
    return true;
}

void tst_DumpProcesser::crashLeavesDumpWithLogTail_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<QString>("level");

    // The helper counts from 0, so its last line is 1500 - 1 = 1499, padded to five digits as
    // 01499.
    const QString helperLine = QStringLiteral("crash helper line %1 of the run before the crash")
                                   .arg(kHelperLogLines - 1, 5, 10, QLatin1Char('0'));
    QTest::newRow("segmentation fault") << "segv" << SIGSEGV << helperLine << "Debg";
    QTest::newRow("fault on a worker thread") << "worker-segv" << SIGSEGV << helperLine << "Debg";
    QTest::newRow("abort") << "abort" << SIGABRT << helperLine << "Debg";
    // A fatal message ends in SIGABRT like a plain abort, but the message itself becomes the last
    // log line and carries its own level tag.
    QTest::newRow("fatal message") << "fatal" << SIGABRT << "fatal reason given just before the crash" << "Fatl";
    QTest::newRow("floating point") << "fpe" << SIGFPE << helperLine << "Debg";
    QTest::newRow("illegal instruction") << "ill" << SIGILL << helperLine << "Debg";
    QTest::newRow("bus error") << "bus" << SIGBUS << helperLine << "Debg";
}

void tst_DumpProcesser::crashLeavesDumpWithLogTail()
{
    QFETCH(QString, kind);
    QFETCH(int, signalNumber);
    QFETCH(QString, lastLine);
    QFETCH(QString, level);

    QVERIFY(QDir().mkpath(m_appDir->path() + QStringLiteral("/users")));
    QProcess helper;
    QVERIFY(runCrashHelper(kind, helper));
    const QByteArray out = helper.readAllStandardOutput();
    const QByteArray err = helper.readAllStandardError();
    QVERIFY2(out.contains("CRASHING"), err.constData());
    // The process must still die from the signal after the dump is written, instead of leaving
    // through a normal exit.
    QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
    QVERIFY2(err.contains("49============rename:"), err.constData());

    const QStringList crashLogs = QDir(m_appDir->path() + QStringLiteral("/users/crash")).entryList({QStringLiteral("*.crash")}, QDir::Files);
    QCOMPARE(crashLogs.size(), 1);
    // The dump records the log's path, so symbolic links in the temporary folder's path are
    // resolved before the two are compared.
    const QString crashLogPath = QDir(m_appDir->path() + QStringLiteral("/users/crash")).canonicalPath()
                                 + QLatin1Char('/') + crashLogs.first();
    const QByteArray crashLog = readFile(crashLogPath);
    // Guards the comparison below: a log no longer than the tail would match even if nothing had
    // been cut off.
    QVERIFY(crashLog.size() > kTailBytes);

    const QStringList dumps = entries(dumpDir());
    QCOMPARE(dumps.size(), 1);
    // The helper sees the real interfaces of the machine, so any twelve hex digits are accepted
    // here.
    QVERIFY2(QRegularExpression(kDumpNamePattern.arg(QStringLiteral("[0-9A-Fa-f]{12}"))).match(dumps.first()).hasMatch(),
             qPrintable(dumps.first()));

    const QByteArray dump = readFile(dumpDir() + QLatin1Char('/') + dumps.first());
    QVERIFY2(dump.startsWith("TARVO_CRASH_DUMP\r\nsignal:" + QByteArray::number(signalNumber) + "\r\n"),
             dump.left(200).constData());
    QVERIFY(dump.contains("\r\nbacktrace:\r\n"));
    const QByteArray begin = kBeginMarker + crashLogPath.toUtf8() + "\r\n";
    const int beginAt = dump.indexOf(begin);
    QVERIFY2(beginAt > 0, dump.left(2000).constData());
    QVERIFY(dump.endsWith(kEndMarker));
    // What lies between the begin marker line and the end marker is the attached log. Its length
    // is the total less the part up to and including the marker line, less the end marker.
    const QByteArray attached = dump.mid(beginAt + begin.size(),
                                         dump.size() - beginAt - begin.size() - int(qstrlen(kEndMarker)));
    QCOMPARE(attached.size(), int(kTailBytes));
    // A match with the end of the finished log also shows that no line was added after the tail
    // was taken.
    QCOMPARE(attached, crashLog.right(kTailBytes));
    QVERIFY2(attached.endsWith(lastLine.toUtf8() + '\n'), attached.right(300).constData());
    // The search starts before the closing newline and so finds the end of the line before it; one
    // further on, the last line begins.
    const QByteArray finalLine = attached.mid(attached.lastIndexOf('\n', attached.size() - 2) + 1);
    QVERIFY2(finalLine.contains("[" + level.toUtf8() + "]["), finalLine.constData());
}

// Joins both halves: the helper crashes and leaves a dump, then a processer on the same
// application folder uploads it as the program's next start would.
void tst_DumpProcesser::crashDumpGoesUpAtNextStart()
{
    QVERIFY(QDir().mkpath(m_appDir->path() + QStringLiteral("/users")));
    QProcess helper;
    QVERIFY(runCrashHelper(QStringLiteral("segv"), helper));
    QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
    const QStringList dumps = entries(dumpDir());
    QCOMPARE(dumps.size(), 1);
    const QByteArray dump = readFile(dumpDir() + QLatin1Char('/') + dumps.first());

    useDumpServer(m_peer.url());
    const int uploadsBefore = m_peer.requests(QStringLiteral("/dumps")).size();
    QTest::ignoreMessage(QtDebugMsg, "post start success!");
    DumpProcesser processer;
    QSignalSpy finished(processer.findChild<QNetworkAccessManager *>(), &QNetworkAccessManager::finished);
    processer.process();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kNetworkWaitMs);
    QCoreApplication::processEvents();

    QVERIFY(entries(dumpDir()).isEmpty());
    const QJsonArray uploads = m_peer.requests(QStringLiteral("/dumps"));
    QCOMPARE(uploads.size(), uploadsBefore + 1);
    const QJsonArray parts = uploads.last().toObject().value(QStringLiteral("parts")).toArray();
    QCOMPARE(parts.size(), 1);
    // The helper's run already renamed the dump, so its file name and the name in the form are the
    // same.
    QCOMPARE(parts.at(0).toObject().value(QStringLiteral("filename")).toString(), dumps.first());
    QCOMPARE(QByteArray::fromBase64(parts.at(0).toObject().value(QStringLiteral("body_b64")).toString().toLatin1()), dump);
}

// No window system is needed, but an application object is, for the event loop and for finding the
// helper next to the test program.
QTEST_GUILESS_MAIN(tst_DumpProcesser)
#include "tst_dumpprocesser.moc"

// The real program against the sample quote server, each run on an X server
// of its own. An account's folder, its history folder and chat.db are the
// owner's only once the account is in, also when an earlier run left them
// open to others (read with stat, and the sqlite3 command still opens the
// file). Then the run ends the way a desktop ends it: its X server goes away,
// or its session sends SIGHUP, also with a page window, the notice box and
// the chat window open. Either way the program ends by itself, not by a
// signal, leaves no crash dump, and has saved the account's settings and
// left its chat history sound.
#include "filechecks.h"
#include "quotepeerprocess.h"
#include "stillwindow.h"
#include "programfolder.h"
#include "programrun.h"
#include "samplechatsteps.h"
#include "samplepeersteps.h"
#include "xvfbsession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

using FileChecks::modeOf;
using FileChecks::octal;
using FileChecks::sqlite;

namespace {

constexpr int kPeerTimeoutMs = 60000;
constexpr int kExitTimeoutMs = 60000;
constexpr int kNoticeCmd = 5555;

const QString kMarket = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_market.json");
const QString kChat = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_chat.json");

enum class Ending { DisplayLost, Hangup };

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The chat.db files a running program holds open.
QStringList openChatFiles(qint64 pid)
{
    QStringList open;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QFileInfo &fd : QDir(fds).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget();
        if (target.endsWith(QLatin1String("/chat.db")) && !open.contains(target))
            open << target;
    }
    return open;
}

} // namespace

Q_DECLARE_METATYPE(Ending)

// What is open when the run ends: only the main window, or also a page
// window (the web program's window inside it), the notice box and the chat
// window.
enum class Open { MainWindow, PageNoticeAndChat };
Q_DECLARE_METATYPE(Open)

class tst_ProgramEnds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void endsCleanlyWithSettingsSaved_data();
    void endsCleanlyWithSettingsSaved();
    void displayLostAtTheLogIn_data();
    void displayLostAtTheLogIn();

private:
    QString dataPath(const QString &relative) const
    {
        return m_dir.filePath(QStringLiteral("home/.local/share/qenlora/") + relative);
    }

    QTemporaryDir m_dir;
    QuotePeerProcess m_peer;
};

void tst_ProgramEnds::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY(m_dir.isValid());
    keepIfAsked(m_dir, "files");
    // The usual umask: the program's files are private by its own rule.
    ::umask(022);
    // The sample's pages without its own notice: only a row's notice opens
    // a page.
    const QString pages = SamplePeer::pagesWithoutNotice(m_dir.path());
    QVERIFY(!pages.isEmpty());
    QVERIFY2(m_peer.start(StillWindow::withMarketTime({QStringLiteral("--market"), kMarket, QStringLiteral("--chat"), kChat,
                                                       QStringLiteral("--web"), pages})),
             qPrintable(m_peer.errorString()));
    QVERIFY(m_peer.httpPort() > 0);
    QVERIFY(prepareProgramFolder(m_dir.path(), QStringLiteral(TARVO_BINARY), QStringLiteral(WEB_PROGRAM_BINARY),
                                 m_peer.port(), m_peer.publicKeyPem()));
    // A reference table shipped with the program: the start copies it into
    // the cache folder that every account of this user shares.
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("bin/cfg/data"))));
    QFile shipped(m_dir.filePath(QStringLiteral("bin/cfg/data/stockinfo.json")));
    QVERIFY(shipped.open(QIODevice::WriteOnly));
    QVERIFY(shipped.write(R"([{"filterflag": 1, "stocks": [{"code": "sz000001", "name": "Shipped"}]}])") > 0);
}

void tst_ProgramEnds::endsCleanlyWithSettingsSaved_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<Open>("open");
    // Qt ends a program whose X connection broke with exit(1).
    QTest::newRow("X server killed") << Ending::DisplayLost << 1 << Open::MainWindow;
    QTest::newRow("SIGHUP") << Ending::Hangup << 0 << Open::MainWindow;
    QTest::newRow("X server killed, page and chat open") << Ending::DisplayLost << 1 << Open::PageNoticeAndChat;
}

void tst_ProgramEnds::endsCleanlyWithSettingsSaved()
{
    QFETCH(Ending, ending);
    QFETCH(int, exitCode);
    QFETCH(Open, open);
    const QString user = dataPath(QStringLiteral("Users/10001"));
    const QString history = user + QStringLiteral("/history");
    const QString chat = history + QStringLiteral("/chat.db");
    const QString picture = user + QStringLiteral("/imsrc/left.png");
    const QString settings = user + QStringLiteral("/indiinfo.json");
    const QString dumps = dataPath(QStringLiteral("AllUsers/dumps"));

    // What an earlier run left open to every local user: a sound database
    // the program takes over, and a picture of the chat.
    QVERIFY(QDir().mkpath(history));
    QVERIFY(QDir().mkpath(QFileInfo(picture).path()));
    if (!QFile::exists(chat))
        QCOMPARE(sqlite(chat, QStringLiteral("CREATE TABLE left_over (x INTEGER)")), QString());
    {
        QFile f(picture);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("picture") == 7);
    }
    for (const QString &folder : {user, history, QFileInfo(picture).path()})
        QVERIFY(setMode(folder, 0755));
    for (const QString &file : {chat, picture})
        QVERIFY(setMode(file, 0644));
    QFile::remove(settings);

    XvfbSession x;
    QVERIFY2(x.start(QSize(1600, 1000)), qPrintable(x.errorString()));
    QProcess program;
    const QString logs = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const int logIns = m_peer.frames(-1, 1001).size();
    QVERIFY(startTarvo(program, m_dir.path(), programEnvironment(x, m_dir.path()), logs));
    const QString err = m_dir.filePath(logs + QStringLiteral(".err"));
    const QString main = programMainWindow(x, program.processId());
    QVERIFY2(!main.isEmpty(), "no main window");
    QVERIFY(QTest::qWaitFor([&] { return m_peer.frames(-1, 1001).size() > logIns; }, kPeerTimeoutMs));
    QVERIFY2(XvfbSession::waitUntil([&] { return openChatFiles(program.processId()).contains(chat); }, kPeerTimeoutMs),
             qPrintable(openChatFiles(program.processId()).join(QLatin1Char(' '))));

    // The account's folders and files are the owner's only, and so is the
    // folder that the accounts of this user share.
    const QList<QPair<QString, int>> expected = {
        {dataPath(QStringLiteral("Users")), 0700}, {user, 0700}, {history, 0700}, {chat, 0600},
        {QFileInfo(picture).path(), 0700}, {picture, 0600}, {dataPath(QStringLiteral("AllUsers")), 0700},
        {dataPath(QStringLiteral("AllUsers/data")), 0700}, {dataPath(QStringLiteral("AllUsers/data/stockinfo.json")), 0600},
    };
    for (const auto &entry : expected)
        QVERIFY2(modeOf(entry.first) == entry.second,
                 qPrintable(QStringLiteral("%1: %2").arg(entry.first, octal(modeOf(entry.first)))));
    QCOMPARE(sqlite(chat, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'history_table'")),
             QStringLiteral("1"));
    QVERIFY(!QFile::exists(settings));

    if (open == Open::PageNoticeAndChat) {
        // A notice with a page: the notice box and the 资讯 window with the
        // page drawn by the web program.
        const QString page = QStringLiteral("http://127.0.0.1:%1/notice.html").arg(m_peer.httpPort());
        QVERIFY(m_peer.commandAndWait(
            SamplePeer::sendOp(kNoticeCmd, QStringLiteral("QuoteProto.PushNotify"),
                               QStringLiteral("title: \"公告\" alert: \"盘后公告\" url: \"%1\"").arg(page)),
            kPeerTimeoutMs));
        QCOMPARE(x.waitForWindows(QStringLiteral("^消息通知$"), XvfbSession::kWindowTimeoutMs).size(), 1);
        const QString pageShot = m_dir.filePath(logs + QStringLiteral("-page.png"));
        QVERIFY2(!SampleChat::waitForNoticePage(x, pageShot, XvfbSession::kWindowTimeoutMs).isEmpty(), qPrintable(pageShot));
        // The chat window, from the chat button beside its unread dot.
        const QString mainShot = m_dir.filePath(logs + QStringLiteral("-main.png"));
        const QPoint dot = SampleChat::waitForUnreadDot(x, main, mainShot, kPeerTimeoutMs);
        QVERIFY2(!dot.isNull(), qPrintable(mainShot));
        QVERIFY2(!SampleChat::openChatWindow(x, main, dot).isEmpty(), "no chat window");
        for (const QString &title : {QStringLiteral("^消息通知$"), QStringLiteral("^资讯$"), QStringLiteral("^青语$")})
            QVERIFY2(x.findWindows(title).size() == 1, qPrintable(title));
    }

    if (ending == Ending::DisplayLost)
        x.stop();
    else
        QCOMPARE(::kill(pid_t(program.processId()), SIGHUP), 0);
    QVERIFY2(program.waitForFinished(kExitTimeoutMs), qPrintable(err));
    QVERIFY2(program.exitStatus() == QProcess::NormalExit,
             qPrintable(QStringLiteral("ended by a signal; see %1").arg(err)));
    QCOMPARE(program.exitCode(), exitCode);
    const QStringList left = QDir(dumps).entryList(QDir::Files);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    const QByteArray said = fileBytes(err);
    QVERIFY2(!said.contains("AddressSanitizer") && !said.contains("runtime error"), qPrintable(err));

    // The account's settings were saved before the end, the owner's only.
    QFile saved(settings);
    QVERIFY2(saved.open(QIODevice::ReadOnly), qPrintable(err));
    QVERIFY(!QJsonDocument::fromJson(saved.readAll()).object().value(QStringLiteral("Indi")).toArray().isEmpty());
    QCOMPARE(octal(modeOf(settings)), octal(0600));
    QCOMPARE(octal(modeOf(dataPath(QStringLiteral("AllUsers/guide.json")))), octal(0600));
    // Whatever else the run made in the program's folder (logs, caches,
    // the crash log) is the owner's only too: one rule for all its files.
    QDirIterator all(dataPath(QString()), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                     QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString path = all.next();
        if (all.fileInfo().isSymLink())
            continue;
        const int wanted = all.fileInfo().isDir() ? 0700 : 0600;
        QVERIFY2(modeOf(path) == wanted, qPrintable(QStringLiteral("%1: %2").arg(path, octal(modeOf(path)))));
    }
    QCOMPARE(sqlite(chat, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

void tst_ProgramEnds::displayLostAtTheLogIn_data()
{
    // Several runs: the end must not depend on where in the dialog's loop
    // the loss is seen.
    QTest::addColumn<int>("run");
    for (int run = 1; run <= 3; ++run)
        QTest::addRow("run %d", run) << run;
}

// The X server goes away while the start's log-in dialog waits for the
// user: Qt ends the program with exit(1) from inside the dialog's loop. It
// ends with that code, by itself, with no crash dump and no sanitizer
// report, and the settings of the run are on disk.
void tst_ProgramEnds::displayLostAtTheLogIn()
{
    QFETCH(int, run);
    const QString guide = dataPath(QStringLiteral("AllUsers/guide.json"));
    const QString dumps = dataPath(QStringLiteral("AllUsers/dumps"));
    QFile::remove(guide);
    XvfbSession x;
    QVERIFY2(x.start(QSize(1600, 1000)), qPrintable(x.errorString()));
    QProcessEnvironment env = programEnvironment(x, m_dir.path());
    env.remove(QStringLiteral("TARVO_LOGIN_ANSWER"));
    QProcess program;
    const QString logs = QStringLiteral("login-lost-%1").arg(run);
    QVERIFY(startTarvo(program, m_dir.path(), env, logs));
    const QString err = m_dir.filePath(logs + QStringLiteral(".err"));
    QCOMPARE(x.waitForWindows(QStringLiteral("^登录$"), XvfbSession::kWindowTimeoutMs).size(), 1);

    x.stop();
    QVERIFY2(program.waitForFinished(kExitTimeoutMs), qPrintable(err));
    QVERIFY2(program.exitStatus() == QProcess::NormalExit,
             qPrintable(QStringLiteral("ended by a signal; see %1").arg(err)));
    const QByteArray said = fileBytes(err);
    QVERIFY2(!said.contains("AddressSanitizer") && !said.contains("runtime error"), qPrintable(err));
    QCOMPARE(program.exitCode(), 1);
    const QStringList left = QDir(dumps).entryList(QDir::Files);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    QFile saved(guide);
    QVERIFY2(saved.open(QIODevice::ReadOnly), qPrintable(err));
    QVERIFY(QJsonDocument::fromJson(saved.readAll()).isObject());
}

QTEST_MAIN(tst_ProgramEnds)
#include "tst_programends.moc"

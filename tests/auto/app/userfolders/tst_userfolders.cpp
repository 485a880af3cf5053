// The program against the sample quote server, on a private X server with a
// window manager: an account's log-in gives it a folder of its own with its
// chat history (read back with the sqlite3 command) and its settings, saved
// at exit; a text sent in the chat is found by the 聊天记录 search, also after
// a restart against a server that never saw it; another account's history
// holds none of it, 切换账号 switches the history and 注销 closes it, and a
// guest opens no history at all.
#include "filechecks.h"
#include "quotepeerprocess.h"
#include "stillwindow.h"
#include "pixelchecks.h"
#include "programfolder.h"
#include "programrun.h"
#include "samplechatpages.h"
#include "samplechatsteps.h"
#include "xvfbsession.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using FileChecks::sqlite;

namespace {

constexpr int kPeerTimeoutMs = 30000;
constexpr int kExitTimeoutMs = 30000;
// The history panel at the window's right edge: its own title, the peer's
// heading, then the search input and the results.
using SampleChat::kHistoryWidth;
constexpr int kSearchY = SampleChat::kHistorySearchTop + SampleChat::kHistorySearchHeight / 2;
constexpr int kResultsTop = SampleChat::kHistorySearchTop + SampleChat::kHistorySearchHeight + 17;
constexpr int kResultsHeight = 200;
// The input and the tool row above it, where the caret blinks.
constexpr int kInputFromBottom = 132;
// Pixels a blinking caret may change between two pictures.
constexpr int kCaretNoise = 40;

const QString kMarket = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_market.json");
const QString kChat = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_chat.json");
const QString kSentText = QStringLiteral("hello history");

QString sentCount(const QString &file)
{
    return sqlite(file, QStringLiteral("SELECT count(*) FROM history_table WHERE msgcontent LIKE '%hello history%'"));
}

// Every chat.db below root, relative to it.
QStringList chatFiles(const QString &root)
{
    QStringList found;
    QDirIterator it(root, {QStringLiteral("chat.db")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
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

bool stderrSays(const QString &file, const QByteArray &needle)
{
    return fileBytes(file).contains(needle);
}

} // namespace

using namespace PixelChecks;

class tst_UserFolders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void eachUserKeepsTheirOwnHistory();

private:
    // Starts the program in m_dir; login is the login dialog's answer, or
    // empty to leave the dialog on the display.
    bool startProgram(QProcess &program, const QString &login, const QString &name);
    // Opens the history panel of the open conversation; false when the
    // window did not make room for it.
    bool openHistory(const QString &chat);
    // Searches the open history panel for word; the number of colours its
    // results show.
    int searchResults(const QString &chat, const QString &word, const QString &shotName);
    QString userFolder(const QString &user) const;
    // Answers the login dialog on the display as a user typing an account.
    bool typeLogIn(const QString &account);

    QTemporaryDir m_dir;
    XvfbSession m_x;
};

void tst_UserFolders::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY(m_dir.isValid());
    keepIfAsked(m_dir);
    QVERIFY2(m_x.start(QSize(1920, 1080)), qPrintable(m_x.errorString()));
}

QString tst_UserFolders::userFolder(const QString &user) const
{
    return m_dir.filePath(QStringLiteral("home/.local/share/qenlora/Users/") + user);
}

bool tst_UserFolders::startProgram(QProcess &program, const QString &login, const QString &name)
{
    QProcessEnvironment env = programEnvironment(m_x, m_dir.path());
    if (login.isEmpty())
        env.remove(QStringLiteral("TARVO_LOGIN_ANSWER"));
    else
        env.insert(QStringLiteral("TARVO_LOGIN_ANSWER"), login);
    return startTarvo(program, m_dir.path(), env, name);
}

bool tst_UserFolders::typeLogIn(const QString &account)
{
    const QStringList login = m_x.waitForWindows(QStringLiteral("^登录$"), XvfbSession::kWindowTimeoutMs);
    if (login.size() != 1)
        return false;
    // The account field is the dialog's middle row.
    const QRect dialog = m_x.windowGeometry(login.first());
    m_x.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), login.first()}, 5000);
    m_x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), login.first(),
                                        QString::number(dialog.width() / 2), QString::number(dialog.height() / 2),
                                        QStringLiteral("click"), QStringLiteral("1")});
    // The field keeps the account of the last log-in: type over it.
    m_x.key(login.first(), QStringLiteral("ctrl+a"));
    const bool typed = m_x.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                           QStringLiteral("40"), account})
                           .ok();
    m_x.screenshot(m_dir.filePath(QStringLiteral("login-%1.png").arg(account)), login.first());
    return typed && m_x.key(login.first(), QStringLiteral("Return"));
}

bool tst_UserFolders::openHistory(const QString &chat)
{
    const bool room = SampleChat::openHistoryPanel(m_x, chat).width()
        >= SampleChat::kListWidth + SampleChat::kConversationRoom + kHistoryWidth;
    return room
        && waitUntilSettled(m_x, chat, m_dir.filePath(QStringLiteral("history-opened.png")),
                            XvfbSession::kWindowTimeoutMs, QRect(), kCaretNoise);
}

int tst_UserFolders::searchResults(const QString &chat, const QString &word, const QString &shotName)
{
    // Placed from the width the window grew to for the panel.
    const QRect chatRect = m_x.windowGeometry(chat);
    m_x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), chat,
                                        QString::number(chatRect.width() - kHistoryWidth / 2), QString::number(kSearchY),
                                        QStringLiteral("click"), QStringLiteral("1")});
    m_x.key(chat, QStringLiteral("ctrl+a"));
    const QString shot = m_dir.filePath(shotName);
    if (!m_x.screenshot(shot, chat))
        return -1;
    const QImage typedBefore(shot);
    const QRect panel(typedBefore.width() - kHistoryWidth, 0, kHistoryWidth, typedBefore.height());
    m_x.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), word});
    // The field takes the word (the panel changes), then the list its answer (the panel holds still).
    XvfbSession::waitUntil(
        [&] { return m_x.screenshot(shot, chat) && visiblyDiffering(QImage(shot), typedBefore, panel) > 0; },
        XvfbSession::kWindowTimeoutMs);
    if (!waitUntilSettled(m_x, chat, shot, XvfbSession::kWindowTimeoutMs, QRect(), kCaretNoise))
        return -1;
    const QImage image(shot);
    return colourCount(image, QRect(image.width() - kHistoryWidth + 10, kResultsTop, kHistoryWidth - 20, kResultsHeight));
}

void tst_UserFolders::eachUserKeepsTheirOwnHistory()
{
    const QString sample = userFolder(QStringLiteral("10001"));
    const QString sampleChat = sample + QStringLiteral("/history/chat.db");
    {
        QuotePeerProcess peer;
        QVERIFY2(peer.start(StillWindow::withMarketTime({QStringLiteral("--market"), kMarket, QStringLiteral("--chat"), kChat})),
                 qPrintable(peer.errorString()));
        QVERIFY(prepareProgramFolder(m_dir.path(), QStringLiteral(TARVO_BINARY), QStringLiteral(WEB_PROGRAM_BINARY),
                                     peer.port(), peer.publicKeyPem()));
        QProcess program;
        QVERIFY(startProgram(program, QStringLiteral("account"), QStringLiteral("first")));
        const QString main = programMainWindow(m_x, program.processId());
        QVERIFY2(!main.isEmpty(), "no main window");
        QVERIFY(peer.waitForFrame(-1, 21002, kPeerTimeoutMs));

        // The account's history lies in its own folder, with its tables.
        // The file exists a moment before its tables do.
        QString tables;
        QVERIFY2(XvfbSession::waitUntil([&] {
            tables = QFile::exists(sampleChat)
                ? sqlite(sampleChat, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'history_table'"))
                : QStringLiteral("no file");
            return tables == QLatin1String("1");
        }, kPeerTimeoutMs), qPrintable(tables));

        const QPoint dot = SampleChat::waitForUnreadDot(m_x, main, m_dir.filePath(QStringLiteral("mainwnd.png")),
                                                        kPeerTimeoutMs);
        QVERIFY2(!dot.isNull(), "no unread dot in the title bar");
        const QString chat = SampleChat::openChatWindow(m_x, main, dot);
        QVERIFY(!chat.isEmpty());
        QVERIFY(SampleChat::waitForPagesDrawn(m_x, peer, chat, kPeerTimeoutMs, kInputFromBottom,
                                              m_dir.filePath(QStringLiteral("chat-listed.png"))));
        const int pages = peer.frames(-1, 20002).size();
        QVERIFY(SampleChat::clickConversation(m_x, chat, 1));
        QVERIFY(QTest::qWaitFor([&] { return peer.frames(-1, 20002).size() > pages; }, kPeerTimeoutMs));
        QVERIFY(SampleChat::waitForPagesDrawn(m_x, peer, chat, kPeerTimeoutMs, kInputFromBottom,
                                              m_dir.filePath(QStringLiteral("chat-opened.png"))));
        QVERIFY(SampleChat::typeAndSend(m_x, chat, kSentText));
        QVERIFY(peer.waitForFrame(-1, 20001, kPeerTimeoutMs));
        // Kept once the server confirmed it.
        QVERIFY2(XvfbSession::waitUntil([&] { return sentCount(sampleChat) == QLatin1String("1"); }, kPeerTimeoutMs),
                 qPrintable(sentCount(sampleChat)));

        QVERIFY2(openHistory(chat), qPrintable(m_dir.path()));
        const int found = searchResults(chat, QStringLiteral("hello"), QStringLiteral("search-found.png"));
        const int none = searchResults(chat, QStringLiteral("zzzz"), QStringLiteral("search-none.png"));
        QVERIFY2(found > none + 8, qPrintable(QStringLiteral("%1 against %2; see %3").arg(found).arg(none).arg(m_dir.path())));

        endProgram(program, kExitTimeoutMs);
        QCOMPARE(program.exitCode(), 0);
        const QString err = m_dir.filePath(QStringLiteral("first.err"));
        QVERIFY2(!stderrSays(err, "chat history is not open"), qPrintable(err));
        QVERIFY2(!stderrSays(err, "database not open"), qPrintable(err));
    }
    // The exit saved the account's settings in its own folder.
    QFile settings(sample + QStringLiteral("/indiinfo.json"));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(!QJsonDocument::fromJson(settings.readAll()).object().value(QStringLiteral("Indi")).toArray().isEmpty());

    {
        // A server that never saw the text: only the local history has it.
        QuotePeerProcess peer;
        QVERIFY2(peer.start(StillWindow::withMarketTime({QStringLiteral("--market"), kMarket, QStringLiteral("--chat"), kChat})),
                 qPrintable(peer.errorString()));
        QVERIFY(pointProgramAt(m_dir.filePath(QStringLiteral("bin/cfg")), peer.port(), peer.publicKeyPem()));
        QProcess program;
        QVERIFY(startProgram(program, QStringLiteral("account"), QStringLiteral("again")));
        const QString main = programMainWindow(m_x, program.processId());
        QVERIFY2(!main.isEmpty(), "no main window");
        const QPoint dot = SampleChat::waitForUnreadDot(m_x, main, m_dir.filePath(QStringLiteral("mainwnd-again.png")),
                                                        kPeerTimeoutMs);
        QVERIFY(!dot.isNull());
        const QString chat = SampleChat::openChatWindow(m_x, main, dot);
        QVERIFY(!chat.isEmpty());
        QVERIFY(SampleChat::waitForPagesDrawn(m_x, peer, chat, kPeerTimeoutMs, kInputFromBottom,
                                              m_dir.filePath(QStringLiteral("chat-listed-again.png"))));
        QVERIFY(SampleChat::clickConversation(m_x, chat, 1));
        QVERIFY(SampleChat::waitForPagesDrawn(m_x, peer, chat, kPeerTimeoutMs, kInputFromBottom,
                                              m_dir.filePath(QStringLiteral("chat-opened-again.png"))));
        QVERIFY2(openHistory(chat), qPrintable(m_dir.path()));
        const int found = searchResults(chat, QStringLiteral("hello"), QStringLiteral("again-found.png"));
        const int none = searchResults(chat, QStringLiteral("zzzz"), QStringLiteral("again-none.png"));
        QVERIFY2(found > none + 8, qPrintable(QStringLiteral("%1 against %2; see %3").arg(found).arg(none).arg(m_dir.path())));
        QCOMPARE(sentCount(sampleChat), QStringLiteral("1"));

        // Another account, typed into the dialog: its own history, without
        // the sample account's text.
        endProgram(program, kExitTimeoutMs);
        QCOMPARE(program.exitCode(), 0);
        const QString other = userFolder(QStringLiteral("10002")) + QStringLiteral("/history/chat.db");
        QProcess second;
        QVERIFY(startProgram(second, QString(), QStringLiteral("other")));
        QVERIFY(typeLogIn(QStringLiteral("10002")));
        // The file exists before its tables do: wait until the history is
        // made and readable, then look for the sample account's text.
        QString otherCount;
        QVERIFY2(XvfbSession::waitUntil([&] {
            otherCount = QFile::exists(other) ? sentCount(other) : QStringLiteral("no file");
            return !otherCount.startsWith(QLatin1String("sqlite3 failed")) && otherCount != QLatin1String("no file");
        }, kPeerTimeoutMs), qPrintable(otherCount));
        QCOMPARE(otherCount, QStringLiteral("0"));
        QCOMPARE(sentCount(sampleChat), QStringLiteral("1"));
        const qint64 pid = second.processId();
        QCOMPARE(openChatFiles(pid), QStringList{other});

        // 系统 → 切换账号 to a third account switches the history; 系统 → 注销
        // (a guest from then on) closes it. The window's centre holds no
        // control.
        const QString otherMain = programMainWindow(m_x, pid);
        QVERIFY(pickMenuEntry(m_x, otherMain, QPoint(680, 400), 0, 0));
        QVERIFY(typeLogIn(QStringLiteral("10003")));
        const QString third = userFolder(QStringLiteral("10003")) + QStringLiteral("/history/chat.db");
        QVERIFY2(XvfbSession::waitUntil([&] { return openChatFiles(pid) == QStringList{third}; }, kPeerTimeoutMs),
                 qPrintable(openChatFiles(pid).join(QLatin1Char(' '))));
        QVERIFY(pickMenuEntry(m_x, otherMain, QPoint(680, 400), 0, 4));
        QVERIFY2(XvfbSession::waitUntil([&] { return openChatFiles(pid).isEmpty(); }, kPeerTimeoutMs),
                 qPrintable(openChatFiles(pid).join(QLatin1Char(' '))));
        endProgram(second, kExitTimeoutMs);
        QCOMPARE(second.exitCode(), 0);

        // A guest opens no history: no new chat.db anywhere.
        const QStringList before = chatFiles(m_dir.path());
        QCOMPARE(before.size(), 3);
        QProcess guest;
        const int logins = peer.frames(-1, 1001).size();
        QVERIFY(startProgram(guest, QStringLiteral("guest"), QStringLiteral("guest")));
        QVERIFY2(!programMainWindow(m_x, guest.processId()).isEmpty(), "no main window");
        QVERIFY(QTest::qWaitFor([&] { return peer.frames(-1, 1001).size() > logins; }, kPeerTimeoutMs));
        QTest::qWait(2000); // the time a guest's history would take to be opened
        endProgram(guest, kExitTimeoutMs);
        QCOMPARE(guest.exitCode(), 0);
        QCOMPARE(chatFiles(m_dir.path()), before);
    }
}

QTEST_MAIN(tst_UserFolders)
#include "tst_userfolders.moc"

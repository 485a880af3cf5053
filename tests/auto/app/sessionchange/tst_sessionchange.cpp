// The real program against the sample quote server with its chat world, on a
// private X server with a window manager, logged in through the real log-in
// dialog with a keyboard's keys. While one of the windows the program can
// show in front of the user is up, the session changes: the server says the
// account logged in elsewhere, 切换账号 comes over the bus (the kick-out box's
// 重新登录) and another account is typed and logged in, the server drops the
// link, SIGTERM arrives, or the X server goes away. Whatever was up, the
// program does not crash, says nothing of a sanitizer, ends with the exit
// code the README gives, logs in nobody who did not press 登录, and
// afterwards shows what it should: the title bar without the account once
// nobody is logged in, and none of the chat's windows of the session that
// ended.
#include "filechecks.h"
#include "pixelchecks.h"
#include "programfolder.h"
#include "programrun.h"
#include "quotepeerprocess.h"
#include "samplechatsteps.h"
#include "samplepeersteps.h"
#include "xvfbsession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using SamplePeer::click;
using SamplePeer::sendOp;

namespace {

constexpr int kWindowTimeoutMs = XvfbSession::kWindowTimeoutMs;
constexpr int kPeerTimeoutMs = 30000;
constexpr int kExitTimeoutMs = 60000;
constexpr int kLoginCmd = 1001;
constexpr int kKickCmd = 1003;
constexpr int kGetMessages = 20002;
// The main window's bars and the user area at the left of its title bar.
constexpr int kSideBarWidth = 70;
constexpr int kTitleBarHeight = 40;
constexpr int kUserAreaWidth = 200;
// The title bar's menus and their entries, in their order.
constexpr int kSystemMenu = 0;
constexpr int kSwitchEntry = 0;
constexpr int kExitEntry = 5;
constexpr int kHelpMenu = 4;
constexpr int kAboutEntry = 0;
constexpr int kKeyListEntry = 2;
// The chat's tool row above the input, from the conversation's left edge.
constexpr int kToolRowY = 468;
constexpr int kPictureButtonX = 59;
constexpr int kVoiceButtonX = 91;
constexpr int kQuestionButtonX = 122;
constexpr int kInputFromBottom = 80;
// A point of the main window that holds no control.
const QPoint kQuietPoint(680, 400);

const QString kLogInTitle = QStringLiteral("^登录$");
const QString kKickTitle = QStringLiteral("^重新登录$");
const QString kChatTitle = QStringLiteral("^青语$");
const QString kBoxTitle = QStringLiteral("^系统提示$");
const QString kViewerTitle = QStringLiteral("^青禾理财$");

const QString kChat = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_chat.json");
const QString kWeb = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_web.json");

QJsonObject kickOp()
{
    return sendOp(kKickCmd, QStringLiteral("QuoteProto.UserLoginKickInfo"),
                  QStringLiteral("uid: 10001 device_type: 1 kick_desc: \"您的账号已在另一台电脑登录\""));
}

} // namespace

class tst_SessionChange : public QObject
{
    Q_OBJECT

public:
    // The window up when the session changes.
    enum Modal { LogIn, KickBox, ExitBox, About, KeyList, PictureDialog, Viewer, VoiceBox, QuestionBox };
    Q_ENUM(Modal)
    enum Event { Kick, SwitchOverBus, LinkDropped, Terminated, DisplayLost };
    Q_ENUM(Event)

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void modalWindowMeetsSessionEvent_data();
    void modalWindowMeetsSessionEvent();
    void everyOpeningAnswersItsFirstReturn();

private:
    // The sample server (with its notice and page when withPage), the
    // program on its own X server, logged in as 10001 from the log-in
    // dialog with Return; empty, or what failed.
    QString startLoggedIn(bool withPage);
    // Opens modal in front of the user; its window, or empty.
    QString openModal(Modal modal);
    QString openChat();
    QString clickChatTool(int fromLeft, const QString &title, int timeoutMs);
    QString kick();
    bool typeInto(const QString &window, const QString &text);
    // The user ids of the log-ins the server has seen since the start.
    QList<quint64> logIns();
    QImage userArea(const QString &name);
    QString dataPath(const QString &relative) const
    {
        return m_dir->filePath(QStringLiteral("home/.local/share/qenlora/") + relative);
    }
    // No crash dump, no sanitizer report; the exit code expected.
    void endedCleanly(int exitCode);

    std::unique_ptr<QuotePeerProcess> m_peer;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<XvfbSession> m_x;
    std::unique_ptr<QProcess> m_program;
    QString m_main;
    QString m_chat;
    QString m_logs;
};

void tst_SessionChange::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void tst_SessionChange::init()
{
    m_peer = std::make_unique<QuotePeerProcess>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_x = std::make_unique<XvfbSession>();
    m_program = std::make_unique<QProcess>();
    m_main.clear();
    m_chat.clear();
    m_logs = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")),
                                                                   QStringLiteral("-"));
    if (m_logs.isEmpty())
        m_logs = QStringLiteral("program");
}

void tst_SessionChange::cleanup()
{
    endTestRun(m_program.get(), *m_dir, kExitTimeoutMs);
    m_program.reset();
    m_x.reset();
    m_dir.reset();
    m_peer.reset();
}

bool tst_SessionChange::typeInto(const QString &window, const QString &text)
{
    m_x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}, 5000);
    return m_x->run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text})
        .ok();
}

QList<quint64> tst_SessionChange::logIns()
{
    QList<quint64> ids;
    for (const QJsonObject &frame : m_peer->frames(-1, kLoginCmd))
        ids << frame.value(QStringLiteral("uid")).toVariant().toULongLong();
    return ids;
}

QImage tst_SessionChange::userArea(const QString &name)
{
    const QString path = m_dir->filePath(name + QStringLiteral(".png"));
    if (!m_x->screenshot(path, m_main))
        return {};
    return QImage(path).copy(kSideBarWidth + 1, 0, kUserAreaWidth, kTitleBarHeight);
}

QString tst_SessionChange::startLoggedIn(bool withPage)
{
    QString pages = kWeb;
    if (!withPage && (pages = SamplePeer::pagesWithoutNotice(m_dir->path())).isEmpty())
        return QStringLiteral("no pages file");
    const QString started =
        SamplePeer::startSample(*m_peer, m_dir->path(),
                                {QStringLiteral("--chat"), kChat, QStringLiteral("--web"), pages, QStringLiteral("--files"),
                                 m_dir->filePath(QStringLiteral("server-files"))});
    if (!started.isEmpty())
        return started;
    // The chat's pictures go to the sample's HTTP side and come back from it.
    if (m_peer->httpPort() <= 0
        || !SamplePeer::pointFilesAt(m_dir->filePath(QStringLiteral("bin/cfg/server.json")), m_peer->httpPort()))
        return QStringLiteral("no file addresses");
    // No question service answers there: 智能问答 says so in its box.
    if (!setJsonEntries(m_dir->filePath(QStringLiteral("bin/cfg/server.json")),
                        {{QStringLiteral("qaquestionIp"), QStringLiteral("http://127.0.0.1:9")}}))
        return QStringLiteral("server.json not written");
    if (!m_x->start(QSize(1920, 1080)))
        return m_x->errorString();
    QProcessEnvironment env = programEnvironment(*m_x, m_dir->path());
    env.remove(QStringLiteral("TARVO_LOGIN_ANSWER"));
    env.insert(QStringLiteral("VORN_DEBUG_TO_TERMINAL"), QStringLiteral("1"));
    if (!startTarvo(*m_program, m_dir->path(), env, m_logs))
        return m_program->errorString();
    const QStringList login = m_x->waitForWindows(kLogInTitle, kWindowTimeoutMs);
    if (login.size() != 1 || !m_x->key(login.first(), QStringLiteral("Return")))
        return QStringLiteral("no log-in dialog");
    if (!QTest::qWaitFor([&] { return !logIns().isEmpty(); }, kPeerTimeoutMs))
        return QStringLiteral("no log-in at the server");
    m_main = programMainWindow(*m_x, m_program->processId());
    if (m_main.isEmpty())
        return QStringLiteral("no main window");
    if (withPage
        && SampleChat::waitForNoticePage(*m_x, m_dir->filePath(QStringLiteral("page.png")), kWindowTimeoutMs).isEmpty())
        return QStringLiteral("no page window");
    return {};
}

QString tst_SessionChange::kick()
{
    if (!m_peer->commandAndWait(kickOp(), kPeerTimeoutMs))
        return {};
    const QStringList boxes = m_x->waitForWindows(kKickTitle, kWindowTimeoutMs);
    return boxes.size() == 1 ? boxes.first() : QString();
}

QString tst_SessionChange::openChat()
{
    if (!m_peer->waitForFrame(-1, 20004, kPeerTimeoutMs))
        return {};
    const QPoint dot =
        SampleChat::waitForUnreadDot(*m_x, m_main, m_dir->filePath(QStringLiteral("title.png")), kPeerTimeoutMs);
    if (dot.isNull())
        return {};
    const int asked = m_peer->frames(-1, kGetMessages).size();
    m_chat = SampleChat::openChatWindow(*m_x, m_main, dot);
    // The conversation it opens on has asked for its messages.
    if (m_chat.isEmpty()
        || !QTest::qWaitFor([&] { return m_peer->frames(-1, kGetMessages).size() > asked; }, kPeerTimeoutMs))
        return {};
    return m_chat;
}

QString tst_SessionChange::clickChatTool(int fromLeft, const QString &title, int timeoutMs)
{
    if (!click(*m_x, m_chat, QPoint(SampleChat::kListWidth + fromLeft, kToolRowY)))
        return {};
    const QStringList found = m_x->waitForWindows(title, timeoutMs);
    return found.size() == 1 ? found.first() : QString();
}

QString tst_SessionChange::openModal(Modal modal)
{
    switch (modal) {
    case LogIn: {
        if (!pickMenuEntry(*m_x, m_main, kQuietPoint, kSystemMenu, kSwitchEntry))
            return {};
        const QStringList login = m_x->waitForWindows(kLogInTitle, kWindowTimeoutMs);
        // An account typed, nothing pressed.
        return login.size() == 1 && typeInto(login.first(), QStringLiteral("10003")) ? login.first() : QString();
    }
    case KickBox:
        return kick();
    case ExitBox:
    case About:
    case KeyList: {
        const int menu = modal == ExitBox ? kSystemMenu : kHelpMenu;
        const int entry = modal == ExitBox ? kExitEntry : modal == About ? kAboutEntry : kKeyListEntry;
        const QString title = modal == ExitBox ? QStringLiteral("^退出$")
            : modal == About                   ? QStringLiteral("^关于我们$")
                                               : QStringLiteral("^快捷键列表$");
        if (!pickMenuEntry(*m_x, m_main, kQuietPoint, menu, entry))
            return {};
        const QStringList found = m_x->waitForWindows(title, kWindowTimeoutMs);
        return found.size() == 1 ? found.first() : QString();
    }
    case PictureDialog:
        return openChat().isEmpty() ? QString() : clickChatTool(kPictureButtonX, SampleChat::kPicturePicker, kWindowTimeoutMs);
    case VoiceBox:
        // No recording device here: the voice button says so in its box.
        return openChat().isEmpty() ? QString() : clickChatTool(kVoiceButtonX, kBoxTitle, kWindowTimeoutMs);
    case QuestionBox:
        return openChat().isEmpty() ? QString() : clickChatTool(kQuestionButtonX, kBoxTitle, kWindowTimeoutMs);
    case Viewer: {
        // A picture sent with the picture button, then opened from the
        // conversation with a double click.
        const QString picture = m_dir->filePath(QStringLiteral("sample-picture.png"));
        if (!SamplePeer::writePicture(picture) || openChat().isEmpty())
            return {};
        const QString picker = clickChatTool(kPictureButtonX, SampleChat::kPicturePicker, kWindowTimeoutMs);
        if (picker.isEmpty() || !typeInto(picker, picture) || !m_x->key(picker, QStringLiteral("Return"))
            || !XvfbSession::waitUntil([&] { return m_x->findWindows(SampleChat::kPicturePicker).isEmpty(); },
                                       kWindowTimeoutMs))
            return {};
        const int sent = m_peer->frames(-1, 20001).size();
        if (!m_x->key(m_chat, QStringLiteral("Return"))
            || !QTest::qWaitFor([&] { return m_peer->frames(-1, 20001).size() > sent; }, kPeerTimeoutMs))
            return {};
        QRect shown;
        const QString shot = m_dir->filePath(QStringLiteral("chat-picture.png"));
        XvfbSession::waitUntil(
            [&] {
                if (!m_x->screenshot(shot, m_chat))
                    return false;
                const QImage image(shot);
                const QRect display(SampleChat::kListWidth, SampleChat::kFirstRow, image.width() - SampleChat::kListWidth,
                                    image.height() - SampleChat::kFirstRow - kInputFromBottom - 60);
                shown = QRect();
                for (int y = display.top(); y < display.bottom(); y += 3) {
                    for (int x = display.left(); x < display.right(); x += 3) {
                        if (PixelChecks::pixelsNear(image, QRect(x, y, 1, 1), SamplePeer::kPictureColour) == 1)
                            shown |= QRect(x, y, 1, 1);
                    }
                }
                return shown.width() > 20 && shown.height() > 20;
            },
            kPeerTimeoutMs);
        if (shown.isEmpty() || !click(*m_x, m_chat, shown.center(), 2))
            return {};
        QStringList viewers;
        XvfbSession::waitUntil(
            [&] {
                viewers = m_x->findWindows(kViewerTitle);
                viewers.removeAll(m_main);
                return viewers.size() == 1;
            },
            kWindowTimeoutMs);
        return viewers.size() == 1 ? viewers.first() : QString();
    }
    }
    return {};
}

void tst_SessionChange::endedCleanly(int exitCode)
{
    const QString err = m_dir->filePath(m_logs + QStringLiteral(".err"));
    QVERIFY2(m_program->state() == QProcess::NotRunning || m_program->waitForFinished(kExitTimeoutMs), qPrintable(err));
    QVERIFY2(m_program->exitStatus() == QProcess::NormalExit, qPrintable(QStringLiteral("ended by a signal; see %1").arg(err)));
    QVERIFY2(m_program->exitCode() == exitCode,
             qPrintable(QStringLiteral("exit code %1; see %2").arg(m_program->exitCode()).arg(err)));
    const QStringList dumps = QDir(dataPath(QStringLiteral("AllUsers/dumps"))).entryList(QDir::Files);
    QVERIFY2(dumps.isEmpty(), qPrintable(dumps.join(QLatin1Char(' '))));
    const QByteArray said = fileBytes(err);
    QVERIFY2(!said.contains("AddressSanitizer") && !said.contains("runtime error") && !said.contains("free(): "),
             qPrintable(err));
    QVERIFY2(!said.contains("Recursive call detected"), qPrintable(err));
}

void tst_SessionChange::modalWindowMeetsSessionEvent_data()
{
    QTest::addColumn<Modal>("modal");
    QTest::addColumn<Event>("event");
    const QMetaEnum modals = QMetaEnum::fromType<Modal>();
    const QMetaEnum events = QMetaEnum::fromType<Event>();
    // Of the chat's windows only the picture dialog runs a modal loop with
    // the chat window's code below it: its rows are the ones that fail when
    // the ended chat window is deleted at once instead of after its loops
    // have unwound. The viewer shows, and the voice and question boxes
    // open, without a loop of their own, so their rows hold that the chat
    // and what it had open go, not that wait; tst_windowretirer alone holds
    // it for a box of one of the window's own windows.
    // VORN_SESSION_EVENT picks the rows of one event, so that CTest runs
    // the events side by side.
    const QByteArray only = qgetenv("VORN_SESSION_EVENT");
    const QHash<QByteArray, Event> byName{{"kick", Kick}, {"switch", SwitchOverBus}, {"drop", LinkDropped},
                                          {"term", Terminated}, {"display", DisplayLost}};
    for (int e = 0; e < events.keyCount(); ++e) {
        const auto event = Event(events.value(e));
        if (!only.isEmpty() && byName.value(only, Event(-1)) != event)
            continue;
        for (int m = 0; m < modals.keyCount(); ++m) {
            const auto modal = Modal(modals.value(m));
            QTest::addRow("%s, %s", modals.key(m), events.key(e)) << modal << event;
        }
    }
}

void tst_SessionChange::modalWindowMeetsSessionEvent()
{
    QFETCH(Modal, modal);
    QFETCH(Event, event);
    const bool chatWindow = modal == PictureDialog || modal == Viewer || modal == VoiceBox || modal == QuestionBox;
    const QString started = startLoggedIn(event == DisplayLost);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const QImage loggedIn = userArea(QStringLiteral("logged-in"));
    QVERIFY(!loggedIn.isNull());
    const QString window = openModal(modal);
    QVERIFY2(!window.isEmpty(), "the window did not come up");
    QList<quint64> expectedLogIns{10001};
    QCOMPARE(logIns(), expectedLogIns);

    switch (event) {
    case Kick: {
        const QString box = modal == KickBox ? (m_peer->commandAndWait(kickOp(), kPeerTimeoutMs) ? window : QString())
                                             : kick();
        QVERIFY2(!box.isEmpty(), "no kick-out box");
        // The chat and what it had open go; nobody is logged in: the title
        // bar shows no account.
        for (const QString &title : {kChatTitle, SampleChat::kPicturePicker, kBoxTitle})
            QVERIFY2(XvfbSession::waitUntil([&] { return m_x->findWindows(title).isEmpty(); }, kWindowTimeoutMs),
                     qPrintable(title));
        if (modal == Viewer)
            QVERIFY(XvfbSession::waitUntil([&] { return !m_x->findWindows(kViewerTitle).contains(window); }, kWindowTimeoutMs));
        QVERIFY(XvfbSession::waitUntil(
            [&] {
                const QImage out = userArea(QStringLiteral("kicked"));
                return !out.isNull() && out != loggedIn;
            },
            kPeerTimeoutMs));
        QCOMPARE(m_program->state(), QProcess::Running);
        QVERIFY(closeWithEscape(*m_x, box, kKickTitle));
        endProgram(*m_program, kExitTimeoutMs);
        endedCleanly(0);
        break;
    }
    case SwitchOverBus: {
        const QString box = modal == KickBox ? window : kick();
        QVERIFY2(!box.isEmpty(), "no kick-out box");
        // 重新登录: the one log-in dialog is up (the same one when it was),
        // and nobody is logged in before 登录.
        QVERIFY(m_x->key(box, QStringLiteral("Return")));
        QVERIFY(XvfbSession::waitUntil([&] { return m_x->findWindows(kKickTitle).isEmpty(); }, kWindowTimeoutMs));
        const QStringList login = m_x->waitForWindows(kLogInTitle, kWindowTimeoutMs);
        QCOMPARE(login.size(), 1);
        if (modal == LogIn)
            QCOMPARE(login.first(), window);
        QCOMPARE(logIns(), expectedLogIns);
        for (const QString &title : {kChatTitle, SampleChat::kPicturePicker, kBoxTitle})
            QVERIFY2(m_x->findWindows(title).isEmpty(), qPrintable(title));
        // Another account typed over what the field held, and Return.
        QVERIFY(m_x->key(login.first(), QStringLiteral("ctrl+a")));
        QVERIFY(typeInto(login.first(), QStringLiteral("10002")));
        QVERIFY(m_x->key(login.first(), QStringLiteral("Return")));
        expectedLogIns << 10002;
        QVERIFY(QTest::qWaitFor([&] { return logIns().size() >= expectedLogIns.size(); }, kPeerTimeoutMs));
        QVERIFY(XvfbSession::waitUntil([&] { return m_x->findWindows(kLogInTitle).isEmpty(); }, kWindowTimeoutMs));
        QCOMPARE(m_program->state(), QProcess::Running);
        endProgram(*m_program, kExitTimeoutMs);
        endedCleanly(0);
        break;
    }
    case LinkDropped: {
        const QString token = m_peer->frames(-1, kLoginCmd).last().value(QStringLiteral("text")).toString();
        QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "drop"}}, kPeerTimeoutMs));
        // The chat goes out of sight with what it had open; the program
        // logs the same session in again by itself.
        if (chatWindow) {
            for (const QString &title : {kChatTitle, SampleChat::kPicturePicker, kBoxTitle})
                QVERIFY2(XvfbSession::waitUntil([&] { return m_x->findWindows(title).isEmpty(); }, kWindowTimeoutMs),
                         qPrintable(title));
        }
        // After a kick-out there is no session to log in again.
        if (modal != KickBox) {
            QVERIFY(QTest::qWaitFor([&] { return logIns().size() >= 2; }, kPeerTimeoutMs));
            QCOMPARE(m_peer->frames(-1, kLoginCmd).last().value(QStringLiteral("text")).toString(), token);
            expectedLogIns << 10001;
        } else {
            QCOMPARE(m_x->findWindows(kKickTitle), QStringList{window});
        }
        QCOMPARE(m_program->state(), QProcess::Running);
        endProgram(*m_program, kExitTimeoutMs);
        endedCleanly(0);
        break;
    }
    case Terminated:
        QCOMPARE(::kill(pid_t(m_program->processId()), SIGTERM), 0);
        endedCleanly(0);
        break;
    case DisplayLost: {
        const QString chat = dataPath(QStringLiteral("Users/10001/history/chat.db"));
        m_x->stop();
        // Qt ends a program whose X connection broke with exit(1); the
        // settings are saved, the chat history closed whole.
        endedCleanly(1);
        QVERIFY(QFile::exists(dataPath(QStringLiteral("Users/10001/indiinfo.json"))));
        QCOMPARE(FileChecks::sqlite(chat, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        break;
    }
    }
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(logIns(), expectedLogIns);
}

// 重新登录 in the kick-out box pressed by a key event sent to the box's
// window (as assistive keyboards send them), Escape in the log-in dialog it
// opens: no key is left held down. Each Return that follows is answered: the
// one that picks 系统 → 切换账号 opens the dialog, the first one in it logs in.
void tst_SessionChange::everyOpeningAnswersItsFirstReturn()
{
    const QString started = startLoggedIn(false);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const QString box = kick();
    QVERIFY2(!box.isEmpty(), "no kick-out box");
    // Sent to the box's window, not typed: press and release may then
    // reach the window system by different ways.
    QVERIFY(m_x->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"), box, QStringLiteral("Return")})
                .ok());
    QStringList login = m_x->waitForWindows(kLogInTitle, kWindowTimeoutMs);
    QCOMPARE(login.size(), 1);
    QVERIFY(closeWithEscape(*m_x, login.first(), kLogInTitle));
    QCOMPARE(logIns(), QList<quint64>{10001});

    QVERIFY(pickMenuEntry(*m_x, m_main, kQuietPoint, kSystemMenu, kSwitchEntry));
    login = m_x->waitForWindows(kLogInTitle, kWindowTimeoutMs);
    QCOMPARE(login.size(), 1);
    QVERIFY(typeInto(login.first(), QStringLiteral("10002")));
    QVERIFY(m_x->key(login.first(), QStringLiteral("Return")));
    QVERIFY2(QTest::qWaitFor([&] { return logIns().size() == 2; }, kPeerTimeoutMs), "the first Return was lost");
    QCOMPARE(logIns(), (QList<quint64>{10001, 10002}));
    QVERIFY(XvfbSession::waitUntil([&] { return m_x->findWindows(kLogInTitle).isEmpty(); }, kWindowTimeoutMs));
    endProgram(*m_program, kExitTimeoutMs);
    endedCleanly(0);
}

QTEST_MAIN(tst_SessionChange)
#include "tst_sessionchange.moc"

// The program against the sample quote server with its chat world and pages,
// on a private X server with a window manager, logged in through the real
// log-in dialog: 10001 sends a text and a picture, searches the chat
// history, types a draft it does not send, opens the picture in the viewer,
// gets a notice with a page and leaves all of it open; after 系统 → 切换账号
// to 10002 the chat window, the viewer, the notice box and the page window
// are gone, and the chat window the chat button opens for 10002 is a new
// one, with an empty input, an empty history search and no pictures.
#include "chatpicturesteps.h"
#include "quotepeerprocess.h"
#include "pixelchecks.h"
#include "programfolder.h"
#include "programrun.h"
#include "samplechatpages.h"
#include "samplechatsteps.h"
#include "samplepeersteps.h"
#include "xvfbsession.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using SamplePeer::click;
using ChatPicture::pictureBox;
using SamplePeer::pagesWithoutNotice;
using SamplePeer::pointFilesAt;
using SamplePeer::writePicture;
using SamplePeer::sendOp;
using SamplePeer::startSample;

namespace {

constexpr int kWindowTimeoutMs = XvfbSession::kWindowTimeoutMs;
constexpr int kPeerTimeoutMs = 30000;
constexpr int kExitTimeoutMs = 30000;
constexpr int kLoginCmd = 1001;
constexpr int kNoticeCmd = 5555;
constexpr int kPageCmd = 20002;
using SampleChat::kChatTitleHeight;
using SampleChat::kHistorySearchHeight;
using SampleChat::kHistorySearchTop;
using SampleChat::kHistoryWidth;
// The conversation title's picture button, left of the history clock.
constexpr int kPictureButtonFromRight = 25;
constexpr int kTitleButtonY = 41;
// A point of the main window that holds no control.
const QPoint kQuietPoint(680, 400);
// The picture button in the input's tool row, from the chat window's left
// and bottom edges; a point inside the input below it.
constexpr int kImageButtonX = 319;
constexpr int kImageButtonFromBottom = 132;
constexpr int kInputFromBottom = 80;
// Pixels a blinking caret may change between two pictures.
constexpr int kCaretNoise = 40;
constexpr int kSendMessage = 20001;
// The program's own name, the title of the picture viewer.
const QString kViewerTitle = QStringLiteral("^青禾理财$");
const QString kUnaskedBox = QStringLiteral("^系统提示$");

const QString kChat = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_chat.json");
const QString kWeb = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_web.json");

bool typeInto(const XvfbSession &x, const QString &window, const QString &text)
{
    x.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}, 5000);
    return x.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text})
        .ok();
}

// The log-in dialog: the account typed, then Return.
bool logIn(const XvfbSession &x, const QString &account)
{
    const QStringList login = x.waitForWindows(QStringLiteral("^登录$"), kWindowTimeoutMs);
    if (login.size() != 1)
        return false;
    return (account.isEmpty() || typeInto(x, login.first(), account)) && x.key(login.first(), QStringLiteral("Return"));
}

// The history panel's list below its search field, in a picture of the
// chat window.
QRect historyList(const QImage &chat)
{
    const int top = kHistorySearchTop + kHistorySearchHeight + 8;
    return QRect(chat.width() - kHistoryWidth + 4, top, kHistoryWidth - 8, chat.height() - top - 8);
}

// The first lines of the input, right of where the caret stands, in a
// picture of the chat window.
QRect inputText(const QImage &chat)
{
    return QRect(SampleChat::kListWidth + 30, chat.height() - kImageButtonFromBottom + 20, 360, 40);
}

// Where the caret of the empty input stands, left of inputText, in a
// picture of the chat window.
QRect inputCaret(const QImage &chat)
{
    return QRect(SampleChat::kListWidth, chat.height() - kImageButtonFromBottom + 15, 30, 45);
}

QRect searchField(const QImage &chat)
{
    return QRect(chat.width() - kHistoryWidth + 40, kHistorySearchTop + 3, kHistoryWidth - 80, kHistorySearchHeight - 6);
}

int pagesAsked(QuotePeerProcess &peer, int from, const QString &peerId)
{
    int n = 0;
    const QList<QJsonObject> frames = peer.frames(-1, kPageCmd);
    for (int i = from; i < frames.size(); ++i) {
        const QString text = frames.at(i).value(QStringLiteral("text")).toString();
        if (text.contains(QStringLiteral("requid: ") + peerId) && !text.contains(QLatin1String("count:")))
            ++n;
    }
    return n;
}

} // namespace

using namespace PixelChecks;

class tst_UserSwitch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nothingOfTheAccountBeforeShows();
    void aKickOutTakesTheWindowsAway();
};

void tst_UserSwitch::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void tst_UserSwitch::nothingOfTheAccountBeforeShows()
{
    QuotePeerProcess peer;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pages = pagesWithoutNotice(dir.path());
    QVERIFY(!pages.isEmpty());
    const QString started = startSample(peer, dir.path(),
                                        {QStringLiteral("--chat"), kChat, QStringLiteral("--web"), pages,
                                         QStringLiteral("--files"), dir.filePath(QStringLiteral("server-files"))});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QVERIFY(peer.httpPort() > 0);
    QVERIFY(pointFilesAt(dir.filePath(QStringLiteral("bin/cfg/server.json")), peer.httpPort()));
    const QString picture = dir.filePath(QStringLiteral("picture-10001.png"));
    QVERIFY(writePicture(picture));
    keepIfAsked(dir);
    XvfbSession x;
    QVERIFY2(x.start(QSize(1920, 1080)), qPrintable(x.errorString()));
    QProcessEnvironment env = programEnvironment(x, dir.path());
    env.remove(QStringLiteral("TARVO_LOGIN_ANSWER"));
    QProcess program;
    QVERIFY2(startTarvo(program, dir.path(), env), qPrintable(program.errorString()));

    // 10001 logs in from the dialog; the chat world loads.
    QVERIFY(logIn(x, QStringLiteral("10001")));
    const QString main = programMainWindow(x, program.processId());
    QVERIFY2(!main.isEmpty(), "no main window");
    QVERIFY(peer.waitForFrame(-1, 20004, kPeerTimeoutMs));
    const QPoint dot = SampleChat::waitForUnreadDot(x, main, dir.filePath(QStringLiteral("main-10001.png")), kPeerTimeoutMs);
    QVERIFY(!dot.isNull());

    // The chat with the adviser: a text sent, then found in 聊天记录.
    QString chat = SampleChat::openChatWindow(x, main, dot);
    QVERIFY2(!chat.isEmpty(), "no chat window");
    QVERIFY(SampleChat::waitForPagesDrawn(x, peer, chat, kPeerTimeoutMs, kImageButtonFromBottom,
                                          dir.filePath(QStringLiteral("chat-10001.png"))));
    int asked = peer.frames(-1, kPageCmd).size();
    QVERIFY(SampleChat::clickConversation(x, chat, 1));
    QVERIFY(QTest::qWaitFor([&] { return pagesAsked(peer, asked, QStringLiteral("9002")) > 0; }, kPeerTimeoutMs));
    QVERIFY(SampleChat::waitForPagesDrawn(x, peer, chat, kPeerTimeoutMs, kImageButtonFromBottom,
                                          dir.filePath(QStringLiteral("chat-10001-adviser.png"))));
    QVERIFY(SampleChat::typeAndSend(x, chat, QStringLiteral("hello history")));
    QVERIFY(QTest::qWaitFor([&] { return !peer.frames(-1, kSendMessage).isEmpty(); }, kPeerTimeoutMs));
    const QString chat10001 = chat;

    // A picture, picked with the picture button and sent with Return.
    const QRect chatRect = x.windowGeometry(chat);
    QVERIFY(click(x, chat, QPoint(kImageButtonX, chatRect.height() - kImageButtonFromBottom)));
    const QStringList pickers = x.waitForWindows(SampleChat::kPicturePicker, kWindowTimeoutMs);
    QCOMPARE(pickers.size(), 1);
    QVERIFY(typeInto(x, pickers.first(), picture));
    QVERIFY(x.key(pickers.first(), QStringLiteral("Return")));
    QVERIFY(XvfbSession::waitUntil([&] { return x.findWindows(SampleChat::kPicturePicker).isEmpty(); }, kWindowTimeoutMs));
    const int sentBefore = peer.frames(-1, kSendMessage).size();
    // Return sends what the input holds: the picture, once it is there.
    const QString pickedShot = dir.filePath(QStringLiteral("picture-picked-10001.png"));
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     if (!x.screenshot(pickedShot, chat))
                         return false;
                     const QImage shot(pickedShot);
                     return !pictureBox(shot, QRect(SampleChat::kListWidth, shot.height() - kImageButtonFromBottom + 15,
                                                    shot.width() - SampleChat::kListWidth, kImageButtonFromBottom - 15))
                                 .isEmpty();
                 },
                 kWindowTimeoutMs),
             qPrintable(pickedShot));
    QVERIFY(x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Return")}).ok());
    QVERIFY2(QTest::qWaitFor([&] { return peer.frames(-1, kSendMessage).size() > sentBefore; }, kPeerTimeoutMs),
             "Return after the picture dialog sent nothing");
    QVERIFY(peer.frames(-1, kSendMessage).last().value("text").toString().contains(QLatin1String("cli_msg_type: 13")));
    const QRect display(SampleChat::kListWidth, SampleChat::kFirstRow, chatRect.width() - SampleChat::kListWidth,
                        chatRect.height() - SampleChat::kFirstRow - kImageButtonFromBottom - 10);
    const QString sentShot = dir.filePath(QStringLiteral("picture-sent-10001.png"));
    QVERIFY2(XvfbSession::waitUntil(
                 [&] { return x.screenshot(sentShot, chat) && !pictureBox(QImage(sentShot), display).isEmpty(); },
                 kPeerTimeoutMs),
             qPrintable(sentShot));
    QVERIFY(waitUntilSettled(x, chat, sentShot, kWindowTimeoutMs, QRect(), kCaretNoise));
    QRect grown = SampleChat::openHistoryPanel(x, chat);
    QVERIFY(grown.width() > 1000);
    const QString emptyShot = dir.filePath(QStringLiteral("history-10001-empty.png"));
    QVERIFY(waitUntilSettled(x, chat, emptyShot, kWindowTimeoutMs, QRect(), kCaretNoise));
    QVERIFY(x.screenshot(emptyShot, chat));
    const int emptyColours = colourCount(QImage(emptyShot), historyList(QImage(emptyShot)));
    QVERIFY(click(x, chat, searchField(QImage(emptyShot)).center()));
    QVERIFY(typeInto(x, chat, QStringLiteral("hello")));
    const QString foundShot = dir.filePath(QStringLiteral("history-10001-found.png"));
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     if (!x.screenshot(foundShot, chat))
                         return false;
                     const QImage shot(foundShot);
                     return colourCount(shot, historyList(shot)) > emptyColours + 10;
                 },
                 kPeerTimeoutMs),
             qPrintable(foundShot));

    // A draft in the input, not sent. The click gives the input the keys:
    // its caret shows where the search field's was not.
    const QString noDraftShot = dir.filePath(QStringLiteral("input-10001-empty.png"));
    QVERIFY(x.screenshot(noDraftShot, chat));
    const QImage unfocused(noDraftShot);
    QVERIFY(click(x, chat, QPoint(SampleChat::kListWidth + 200, grown.height() - kInputFromBottom)));
    const QString caretShot = dir.filePath(QStringLiteral("input-10001-caret.png"));
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     if (!x.screenshot(caretShot, chat))
                         return false;
                     const QImage shot(caretShot);
                     const QRect caret = inputCaret(shot);
                     return shot.size() == unfocused.size() && shot.copy(caret) != unfocused.copy(caret);
                 },
                 kWindowTimeoutMs),
             qPrintable(caretShot));
    const int inputColours = colourCount(QImage(noDraftShot), inputText(QImage(noDraftShot)));
    const int sentBeforeDraft = peer.frames(-1, kSendMessage).size();
    QVERIFY(typeInto(x, chat, QStringLiteral("draft of 10001 never sent")));
    const QString draftShot = dir.filePath(QStringLiteral("input-10001-draft.png"));
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     if (!x.screenshot(draftShot, chat))
                         return false;
                     const QImage shot(draftShot);
                     return colourCount(shot, inputText(shot)) > inputColours + 3;
                 },
                 kWindowTimeoutMs),
             qPrintable(draftShot));

    // The picture opened in the viewer, left open.
    const QRect pictureAt = pictureBox(QImage(draftShot), QRect(SampleChat::kListWidth, SampleChat::kFirstRow,
                                                                grown.width() - SampleChat::kListWidth - kHistoryWidth,
                                                                grown.height() - SampleChat::kFirstRow
                                                                    - kImageButtonFromBottom - 10));
    QVERIFY2(!pictureAt.isEmpty(), qPrintable(draftShot));
    QVERIFY(click(x, chat, pictureAt.center(), 2));
    QVERIFY(XvfbSession::waitUntil([&] { return ChatPicture::viewers(x, main, kViewerTitle).size() == 1; }, kPeerTimeoutMs));
    QCOMPARE(peer.frames(-1, kSendMessage).size(), sentBeforeDraft);

    // 10001's notice and its page.
    const QString page = QStringLiteral("http://127.0.0.1:%1/notice.html").arg(peer.httpPort());
    QVERIFY(peer.commandAndWait(sendOp(kNoticeCmd, QStringLiteral("QuoteProto.PushNotify"),
                                       QStringLiteral("title: \"10001的通知\" alert: \"只给10001\" url: \"%1\"").arg(page)),
                                kPeerTimeoutMs));
    QCOMPARE(x.waitForWindows(QStringLiteral("^消息通知$"), kWindowTimeoutMs).size(), 1);
    QVERIFY(!SampleChat::waitForNoticePage(x, dir.filePath(QStringLiteral("page-10001.png")), kWindowTimeoutMs).isEmpty());
    QVERIFY(x.screenshot(dir.filePath(QStringLiteral("screen-10001.png"))));

    // 系统 → 切换账号, the first entry: 10002 logs in.
    const int logins = peer.frames(-1, kLoginCmd).size();
    QVERIFY(pickMenuEntry(x, main, kQuietPoint, 0, 0));
    QVERIFY(logIn(x, QStringLiteral("10002")));
    // 10002's log-in, whatever else went out meanwhile; none of 10001.
    const auto loginsOf = [&](const char *uid) {
        int n = 0;
        const QList<QJsonObject> frames = peer.frames(-1, kLoginCmd);
        for (int i = logins; i < frames.size(); ++i)
            n += frames.at(i).value(QStringLiteral("text")).toString().contains(QLatin1String(uid)) ? 1 : 0;
        return n;
    };
    QVERIFY(QTest::qWaitFor([&] { return loginsOf("uid: 10002") > 0; }, kPeerTimeoutMs));
    QCOMPARE(loginsOf("uid: 10001"), 0);

    // None of 10001's windows is left, nor the viewer it opened.
    for (const QString &title : {QStringLiteral("^消息通知$"), QStringLiteral("^资讯$"), QStringLiteral("^青语$")})
        QVERIFY2(XvfbSession::waitUntil([&] { return x.findWindows(title).isEmpty(); }, kWindowTimeoutMs), qPrintable(title));
    QVERIFY2(XvfbSession::waitUntil([&] { return ChatPicture::viewers(x, main, kViewerTitle).isEmpty(); }, kWindowTimeoutMs), "the viewer stayed");
    QVERIFY(peer.waitForFrame(-1, 20004, kPeerTimeoutMs));
    QVERIFY(x.screenshot(dir.filePath(QStringLiteral("screen-10002.png"))));

    // 10002's chat window: its newest conversation open, 聊天记录 with an
    // empty field and an empty list, 图片 with none.
    asked = peer.frames(-1, kPageCmd).size();
    chat = SampleChat::openChatWindow(x, main, dot);
    QVERIFY2(!chat.isEmpty(), "no chat window for 10002");
    // A window of its own, not 10001's shown again.
    QVERIFY2(chat != chat10001, qPrintable(QStringLiteral("10001's chat window %1 again").arg(chat)));
    // Its list asks for the last text with the adviser.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QList<QJsonObject> frames = peer.frames(-1, kPageCmd);
            for (int i = asked; i < frames.size(); ++i) {
                if (frames.at(i).value(QStringLiteral("text")).toString().contains(QLatin1String("requid: 9002")))
                    return true;
            }
            return false;
        },
        kPeerTimeoutMs));
    // Nobody asked for a box: one that shows is a fault.
    QVERIFY2(x.findWindows(kUnaskedBox).isEmpty(), "an unasked 系统提示 box");
    QVERIFY(ChatPicture::viewers(x, main, kViewerTitle).isEmpty());
    const QString chatShot = dir.filePath(QStringLiteral("chat-10002.png"));
    QVERIFY(x.screenshot(chatShot, chat));
    // Neither 10001's draft nor its picture: the input as it was empty.
    const QImage opened(chatShot);
    QVERIFY2(colourCount(opened, inputText(opened)) <= inputColours, qPrintable(chatShot));
    QVERIFY2(pictureBox(opened, opened.rect()).isEmpty(), qPrintable(chatShot));
    grown = SampleChat::openHistoryPanel(x, chat);
    QVERIFY2(grown.width() > 1000, qPrintable(chatShot));
    const QString afterShot = dir.filePath(QStringLiteral("history-10002.png"));
    QVERIFY(waitUntilSettled(x, chat, afterShot, kWindowTimeoutMs, QRect(), kCaretNoise));
    QVERIFY(x.screenshot(afterShot, chat));
    const QImage after(afterShot);
    QVERIFY2(colourCount(after, historyList(after)) <= emptyColours, qPrintable(afterShot));
    // The field shows its placeholder, not 10001's word: as it did empty.
    const QImage empty(emptyShot);
    QVERIFY2(after.copy(searchField(after)) == empty.copy(searchField(empty)), qPrintable(afterShot));

    // The picture button beside the clock turns the panel to 图片: its
    // title changes, its list stays empty.
    QVERIFY(click(x, chat, QPoint(grown.width() - kPictureButtonFromRight, kChatTitleHeight + kTitleButtonY)));
    const QRect panelTitle(after.width() - kHistoryWidth + 4, kChatTitleHeight + 81, 120, 36);
    const QString picturesShot = dir.filePath(QStringLiteral("pictures-10002.png"));
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     if (!x.screenshot(picturesShot, chat))
                         return false;
                     const QImage shot(picturesShot);
                     return shot.size() == after.size() && shot.copy(panelTitle) != after.copy(panelTitle);
                 },
                 kWindowTimeoutMs),
             qPrintable(picturesShot));
    QTest::qWait(1000); // the time a wrongly kept picture would take to show
    QVERIFY(x.screenshot(picturesShot, chat));
    const QImage pictures(picturesShot);
    QVERIFY2(colourCount(pictures, historyList(pictures)) <= emptyColours, qPrintable(picturesShot));
    QVERIFY2(pictureBox(pictures, pictures.rect()).isEmpty(), qPrintable(picturesShot));
    QVERIFY2(x.findWindows(kUnaskedBox).isEmpty(), "an unasked 系统提示 box");

    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// The server's notice that the account logged in elsewhere ends the session:
// its notice box and page window go, the re-login box stays.
void tst_UserSwitch::aKickOutTakesTheWindowsAway()
{
    QuotePeerProcess peer;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString started = startSample(peer, dir.path(), {QStringLiteral("--web"), kWeb});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    XvfbSession x;
    QProcess program;
    QString failed;
    QVERIFY2(!startOnScreen(x, program, dir.path(), &failed).isEmpty(), qPrintable(failed));
    // The sample's own notice, pushed after the log-in, with its page.
    QCOMPARE(x.waitForWindows(QStringLiteral("^消息通知$"), kWindowTimeoutMs).size(), 1);
    QVERIFY(!SampleChat::waitForNoticePage(x, dir.filePath(QStringLiteral("page.png")), kWindowTimeoutMs).isEmpty());

    QVERIFY(peer.commandAndWait(sendOp(1003, QStringLiteral("QuoteProto.UserLoginKickInfo"),
                                       QStringLiteral("uid: 10001 device_type: 1 kick_desc: \"在别处登录\"")),
                                kPeerTimeoutMs));
    QCOMPARE(x.waitForWindows(QStringLiteral("^重新登录$"), kWindowTimeoutMs).size(), 1);
    for (const QString &title : {QStringLiteral("^消息通知$"), QStringLiteral("^资讯$")})
        QVERIFY2(XvfbSession::waitUntil([&] { return x.findWindows(title).isEmpty(); }, kWindowTimeoutMs), qPrintable(title));
    QVERIFY(x.screenshot(dir.filePath(QStringLiteral("kicked.png"))));

    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(tst_UserSwitch)
#include "tst_userswitch.moc"

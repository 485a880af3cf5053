// The program against the sample quote server with its HTTP side, on a
// private X server with a window manager: after the log-in the server pushes
// its notice with the address of its page, and a picture picked in the chat
// is uploaded to the server, kept there, and shows in the conversation.
#include "quotepeerprocess.h"
#include "pixelchecks.h"
#include "programfolder.h"
#include "programrun.h"
#include "samplechatpages.h"
#include "samplechatsteps.h"
#include "samplepeersteps.h"
#include "xvfbsession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using SamplePeer::kPictureColour;
using SamplePeer::startWithFiles;
using SamplePeer::writePicture;

using namespace ProgramTest;

namespace {

// The picture button in the input's tool row, from the chat window's left
// and bottom edges.
constexpr int kImageButtonX = 319;
constexpr int kImageButtonFromBottom = 132;
// The send button below the input, from the right and bottom edges.
constexpr int kSendButtonFromRight = 45;
constexpr int kSendButtonFromBottom = 33;
constexpr int kPushNotify = 5555;
constexpr int kLogIn = 1001;
constexpr int kSendMessage = 20001;

const QString kWeb = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_web.json");

} // namespace

using namespace SampleChat;

class tst_SampleWebFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noticeAndPicture();
};

void tst_SampleWebFiles::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void tst_SampleWebFiles::noticeAndPicture()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    keepIfAsked(dir);
    const QString kept = dir.filePath(QStringLiteral("server-files"));
    QuotePeerProcess peer;
    const QString started = startWithFiles(peer, dir.path(), kept);
    QVERIFY2(started.isEmpty(), qPrintable(started));

    const QString picture = dir.filePath(QStringLiteral("sample-picture.png"));
    QVERIFY(writePicture(picture));

    XvfbSession x;
    QProcess program;
    QProcessEnvironment more;
    // The program's debug lines go to its standard error as well.
    more.insert(QStringLiteral("VORN_DEBUG_TO_TERMINAL"), QStringLiteral("1"));
    QString failed;
    const QString main = startOnScreen(x, program, dir.path(), &failed, more);
    QVERIFY2(!main.isEmpty(), qPrintable(failed));

    // The notice follows the log-in on its connection and names the page.
    QVERIFY(peer.waitForFrame(-1, kLogIn, kPeerTimeoutMs));
    QVERIFY(peer.waitFor([](const QJsonObject &e) { return e.value("event") == "sent" && e.value("cmd") == kPushNotify; },
                         kPeerTimeoutMs));
    int loginAt = -1;
    int noticeAt = -1;
    const QList<QJsonObject> events = peer.events();
    for (int i = 0; i < events.size(); ++i) {
        if (loginAt < 0 && events[i].value("event") == "frame" && events[i].value("cmd") == kLogIn)
            loginAt = i;
        if (noticeAt < 0 && events[i].value("event") == "sent" && events[i].value("cmd") == kPushNotify)
            noticeAt = i;
    }
    QVERIFY(loginAt >= 0 && noticeAt > loginAt);

    // The notice box shows the sample's notice, and its page opens in the
    // 资讯 window, drawn by the web program from the server's HTTP side.
    const QJsonObject notice =
        QJsonDocument::fromJson(fileBytes(kWeb)).object().value(QStringLiteral("notice")).toObject();
    const QStringList boxes = x.waitForWindows(QStringLiteral("^消息通知$"), kWindowTimeoutMs);
    QCOMPARE(boxes.size(), 1);
    const QString boxShot = dir.filePath(QStringLiteral("notices.png"));
    QVERIFY2(waitUntilPainted(x, boxes.first(), boxShot, 4, kPeerTimeoutMs), qPrintable(boxShot));
    const QByteArray shownLine = QStringLiteral("notice shown: %1 / %2")
                                     .arg(notice.value(QStringLiteral("title")).toString(),
                                          notice.value(QStringLiteral("alert")).toString())
                                     .toUtf8();
    QVERIFY(XvfbSession::waitUntil(
        [&] { return fileBytes(dir.filePath(QStringLiteral("program.err"))).contains(shownLine); }, kPeerTimeoutMs));
    const QString pageShot = dir.filePath(QStringLiteral("page.png"));
    const QString pageWindow = waitForNoticePage(x, pageShot, kWindowTimeoutMs);
    QVERIFY2(!pageWindow.isEmpty(), qPrintable(pageShot));
    QVERIFY(closeWithEscape(x, pageWindow, QStringLiteral("^资讯$")));
    QVERIFY(closeWithEscape(x, boxes.first(), QStringLiteral("^消息通知$")));

    // The chat window, as the sample chat test opens it.
    QVERIFY(peer.waitForFrame(-1, 20004, kPeerTimeoutMs));
    const QString titleShot = dir.filePath(QStringLiteral("mainwnd.png"));
    const QPoint dot = waitForUnreadDot(x, main, titleShot, kPeerTimeoutMs);
    QVERIFY2(!dot.isNull(), qPrintable(titleShot));
    const QString chat = openChatWindow(x, main, dot);
    QVERIFY(!chat.isEmpty());
    const QRect chatRect = x.windowGeometry(chat);

    // The adviser's conversation, second in the list.
    const int firstRow = kFirstRow;
    QVERIFY(peer.waitForFrame(-1, 20002, kPeerTimeoutMs));
    QVERIFY(SampleChat::waitForPagesDrawn(x, peer, chat, kPeerTimeoutMs, kImageButtonFromBottom,
                                          dir.filePath(QStringLiteral("chat-listed.png"))));
    const int pages = peer.frames(-1, 20002).size();
    QVERIFY(clickConversation(x, chat, 1));
    QVERIFY(QTest::qWaitFor([&] { return peer.frames(-1, 20002).size() > pages; }, kPeerTimeoutMs));
    const QString openShot = dir.filePath(QStringLiteral("chat-open.png"));
    QVERIFY(SampleChat::waitForPagesDrawn(x, peer, chat, kPeerTimeoutMs, kImageButtonFromBottom, openShot));

    // The picture button of the input's tool row opens the file dialog.
    const QPoint imageButton(kImageButtonX, chatRect.height() - kImageButtonFromBottom);
    QVERIFY(x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), chat,
                                              QString::number(imageButton.x()), QString::number(imageButton.y()),
                                              QStringLiteral("click"), QStringLiteral("1")})
                .ok());
    const QStringList pickers = x.waitForWindows(kPicturePicker, kWindowTimeoutMs);
    QCOMPARE(pickers.size(), 1);
    x.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), pickers.first()}, 5000);
    QVERIFY(x.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), picture}).ok());
    QVERIFY(x.screenshot(dir.filePath(QStringLiteral("picker.png")), pickers.first()));
    QVERIFY(x.key(pickers.first(), QStringLiteral("Return")));
    QVERIFY(XvfbSession::waitUntil([&] { return x.findWindows(kPicturePicker).isEmpty(); },
                                   kWindowTimeoutMs));

    // The send button sends it: the server keeps the file and gets the message.
    QVERIFY(x.screenshot(dir.filePath(QStringLiteral("chat-picked.png")), chat));
    const int sentBefore = peer.frames(-1, kSendMessage).size();
    QVERIFY(x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), chat,
                                              QString::number(chatRect.width() - kSendButtonFromRight),
                                              QString::number(chatRect.height() - kSendButtonFromBottom),
                                              QStringLiteral("click"), QStringLiteral("1")})
                .ok());
    QJsonObject upload;
    QVERIFY(peer.waitFor(
        [&](const QJsonObject &e) {
            if (e.value("event") == "http" && e.value("path") == "/upload" && e.contains("stored")) {
                upload = e;
                return true;
            }
            return false;
        },
        kPeerTimeoutMs));
    const QImage stored(QDir(kept).filePath(upload.value("stored").toString()));
    QVERIFY(!stored.isNull());
    QCOMPARE(stored.pixelColor(stored.width() / 2, stored.height() / 2), kPictureColour);
    QVERIFY(QTest::qWaitFor([&] { return peer.frames(-1, kSendMessage).size() > sentBefore; }, kPeerTimeoutMs));

    // The conversation shows the picture, and no failure.
    const QString sentShot = dir.filePath(QStringLiteral("chat-picture.png"));
    // The message display, between the peer's title and the input's tool row.
    const QRect display(kListWidth, firstRow, chatRect.width() - kListWidth,
                        chatRect.height() - firstRow - kImageButtonFromBottom - 10);
    XvfbSession::waitUntil(
        [&] { return x.screenshot(sentShot, chat) && PixelChecks::pixelsNear(QImage(sentShot), display, kPictureColour) >= 400; },
        kWindowTimeoutMs);
    const QImage shown(sentShot);
    const int pictureDots = PixelChecks::pixelsNear(shown, display, kPictureColour);
    if (pictureDots < 400)
        dir.setAutoRemove(false);
    QVERIFY2(pictureDots >= 400, qPrintable(sentShot));

    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(tst_SampleWebFiles)
#include "tst_samplewebfiles.moc"

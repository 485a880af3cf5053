// A click on a picture in the chat of the real program opens the viewer;
// the keys the user types right after it are the viewer's, also while the
// picture is still being fetched and before the window manager has given the
// viewer's window the keys: an Escape then closes the viewer and leaves the
// chat window open. The sample server holds the picture's fetch until the
// test lets it go, so that the keys come before the picture does. On a
// private X server with a window manager; keys typed as a keyboard types
// them, to whatever window has them.
#include "adviserchat.h"
#include "chatpicturesteps.h"
#include "peerprogramrun.h"
#include "pixelchecks.h"
#include "programfolder.h"
#include "programrun.h"
#include "quotepeerprocess.h"
#include "samplechatpages.h"
#include "samplechatsteps.h"
#include "samplepeersteps.h"
#include "xvfbsession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using ChatPicture::displayArea;
using ChatPicture::inputArea;
using ChatPicture::openAdviserChat;
using ChatPicture::pickFile;
using ChatPicture::pictureBox;

constexpr int kWindowTimeoutMs = XvfbSession::kWindowTimeoutMs;
using ChatPicture::kPeerTimeoutMs;
constexpr int kExitTimeoutMs = 30000;
constexpr int kSendMessage = 20001;
// How long a test looks for a window that must not come back: the fetch
// answered by then, and a program that would show the viewer for it has.
constexpr int kQuietMs = 1500;

const QString kViewerTitle = QStringLiteral("^青禾理财$");
const QString kChatTitle = QStringLiteral("^青语$");

QRect waitForPicture(const XvfbSession &x, const QString &window, const QString &shot,
                     QRect (*area)(const QSize &), int timeoutMs)
{
    QRect box;
    XvfbSession::waitUntil(
        [&] {
            if (!x.screenshot(shot, window))
                return false;
            const QImage image(shot);
            box = pictureBox(image, area(image.size()));
            return !box.isEmpty();
        },
        timeoutMs);
    return box;
}

// The picture fetches the peer was asked for.
int fetches(QuotePeerProcess &peer)
{
    int count = 0;
    for (const QJsonObject &e : peer.events()) {
        if (e.value("event") == "http" && e.value("path").toString().startsWith(QLatin1String("/down/")))
            ++count;
    }
    return count;
}

} // namespace

class tst_ViewerKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void escapeRightAfterTheClickEndsOnlyTheViewer();

private:
    // Holds the picture fetches at the sample server, or lets them go.
    bool holdFetches(bool hold);
    QString gate() const { return QDir(m_run.kept()).filePath(QStringLiteral("release")); }

    PeerProgramRun m_run;
};

void tst_ViewerKeys::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void tst_ViewerKeys::init()
{
    m_run.renew();
}

void tst_ViewerKeys::cleanup()
{
    m_run.end(kExitTimeoutMs);
}

bool tst_ViewerKeys::holdFetches(bool hold)
{
    if (hold)
        return !QFile::exists(gate()) || QFile::remove(gate());
    QFile release(gate());
    return release.open(QIODevice::WriteOnly);
}

// Escape 0, 50, 100 and 200 ms after the click that opens the viewer, the
// picture still on its way: the viewer ends, the chat window stays, and the
// picture that comes later opens nothing. Then a click without a key shows
// the viewer at once, saying the picture is coming, and the picture when it
// comes.
void tst_ViewerKeys::escapeRightAfterTheClickEndsOnlyTheViewer()
{
    QTemporaryDir &dir = *m_run.dir;
    QVERIFY(dir.isValid());
    keepIfAsked(dir);
    QuotePeerProcess &peer = *m_run.peer;
    QString failed;
    QVERIFY2(m_run.startSampleWithFiles(&failed), qPrintable(failed));
    // The fetch goes to the route the sample server holds until the gate
    // file exists.
    QVERIFY(setJsonEntries(dir.filePath(QStringLiteral("bin/cfg/server.json")),
                           {{QStringLiteral("FileServer_Down"),
                             QStringLiteral("http://127.0.0.1:%1/down/gate_ok").arg(peer.httpPort())}}));
    QVERIFY(QDir().mkpath(m_run.kept()));
    QVERIFY(holdFetches(false));
    const QString picture = dir.filePath(QStringLiteral("sample-picture.png"));
    QVERIFY(SamplePeer::writePicture(picture));

    QVERIFY2(m_run.showProgram(&failed), qPrintable(failed));
    XvfbSession &x = *m_run.x;
    const QString main = m_run.window;
    const QString chat = openAdviserChat(x, peer, main, dir.filePath(QStringLiteral("mainwnd.png")));
    QVERIFY(!chat.isEmpty());

    // The picture goes out; the conversation shows it.
    QVERIFY(pickFile(x, chat, picture));
    QVERIFY(!waitForPicture(x, chat, dir.filePath(QStringLiteral("picked.png")),
                            [](const QSize &s) { return inputArea(s); }, kWindowTimeoutMs).isEmpty());
    const int sentBefore = peer.frames(-1, kSendMessage).size();
    QVERIFY(x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Return")})
                .ok());
    QVERIFY(QTest::qWaitFor([&] { return peer.frames(-1, kSendMessage).size() > sentBefore; }, kPeerTimeoutMs));
    QVERIFY(QTest::qWaitFor([&] { return SampleChat::answeredAll(peer, kSendMessage); }, kPeerTimeoutMs));
    const QString sentShot = dir.filePath(QStringLiteral("chat-picture.png"));
    QRect shown = waitForPicture(x, chat, sentShot, [](const QSize &s) { return displayArea(s); }, kPeerTimeoutMs);
    QVERIFY2(!shown.isEmpty(), qPrintable(sentShot));
    const QRect chatRect = x.windowGeometry(chat);
    QVERIFY(waitUntilSettled(x, chat, sentShot, kWindowTimeoutMs, displayArea(chatRect.size())));
    shown = pictureBox(QImage(sentShot), displayArea(chatRect.size()));
    QVERIFY(!shown.isEmpty());

    for (const int delayMs : {0, 50, 100, 200}) {
        const QByteArray at = QByteArray::number(delayMs) + " ms";
        QVERIFY2(holdFetches(true), at.constData());
        // The user is in the chat window.
        QVERIFY(x.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), chat}, 5000)
                    .ok());
        const int fetchesBefore = fetches(peer);
        // One run of the tool: the click, the pause and the key follow one
        // another as the user's hands make them, whatever the test process
        // is doing meanwhile.
        QStringList steps{QStringLiteral("mousemove"), QStringLiteral("--window"), chat, QString::number(shown.center().x()),
                          QString::number(shown.center().y()), QStringLiteral("click"), QStringLiteral("1")};
        if (delayMs > 0)
            steps << QStringLiteral("sleep") << QString::number(delayMs / 1000.0, 'f', 3);
        steps << QStringLiteral("key") << QStringLiteral("--clearmodifiers") << QStringLiteral("Escape");
        QVERIFY2(x.run(QStringLiteral("xdotool"), steps).ok(), at.constData());
        // The click was the picture's: its fetch is asked for and held.
        QVERIFY2(QTest::qWaitFor([&] { return fetches(peer) > fetchesBefore; }, kPeerTimeoutMs), at.constData());
        QVERIFY2(XvfbSession::waitUntil([&] { return ChatPicture::viewers(x, main, kViewerTitle).isEmpty(); }, kWindowTimeoutMs), at.constData());
        QVERIFY2(x.findWindows(kChatTitle).contains(chat), at.constData());
        // The picture comes after the viewer was closed: nothing opens, the
        // chat window stays.
        QVERIFY2(holdFetches(false), at.constData());
        QTest::qWait(kQuietMs);
        QVERIFY2(ChatPicture::viewers(x, main, kViewerTitle).isEmpty(), at.constData());
        QVERIFY2(x.findWindows(kChatTitle).contains(chat), at.constData());
    }

    // Without a key: the viewer is there while the picture is held, and
    // shows it when it comes.
    QVERIFY(holdFetches(true));
    const int fetchesBefore = fetches(peer);
    QVERIFY(SamplePeer::click(x, chat, shown.center()));
    QVERIFY(QTest::qWaitFor([&] { return fetches(peer) > fetchesBefore; }, kPeerTimeoutMs));
    QStringList open;
    QVERIFY(XvfbSession::waitUntil([&] { return (open = ChatPicture::viewers(x, main, kViewerTitle)).size() == 1; }, kWindowTimeoutMs));
    const QString viewer = open.first();
    QCOMPARE(x.windowGeometry(viewer).size(), QSize(640, 480));
    QVERIFY(holdFetches(false));
    const QString viewerShot = dir.filePath(QStringLiteral("viewer.png"));
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     return x.screenshot(viewerShot, viewer) && !pictureBox(QImage(viewerShot), QImage(viewerShot).rect()).isEmpty();
                 },
                 kWindowTimeoutMs),
             qPrintable(viewerShot));
    QVERIFY(x.key(viewer, QStringLiteral("Escape")));
    QVERIFY(XvfbSession::waitUntil([&] { return ChatPicture::viewers(x, main, kViewerTitle).isEmpty(); }, kWindowTimeoutMs));
    QVERIFY(x.findWindows(kChatTitle).contains(chat));
    QCOMPARE(m_run.program->state(), QProcess::Running);
}

QTEST_MAIN(tst_ViewerKeys)
#include "tst_viewerkeys.moc"

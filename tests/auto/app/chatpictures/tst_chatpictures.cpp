// Pictures in the chat of the real program against the sample quote server
// and its HTTP side, on a private X server with a window manager: a picture
// picked with the picture button goes out with Return; a double click on it
// opens the viewer, named after the program, in front of the chat window and
// centred over it; Escape closes the viewer and the picture is drawn as
// before; a click on its thumbnail in the 图片 panel brings the message back
// into view after later texts pushed it out, drawn as it was when sent.
// Two runs of the program against two starts of the sample keep both runs'
// texts and pictures in the history; a picture sent while the 图片 panel is
// open joins it; a thumbnail whose message is not on the loaded page still
// brings it into view. A blank text and a chosen file that is no picture
// send nothing, and the second says why. Run with the usual umask 022,
// every folder and file the session made under the user folders is its
// owner's only, during the session and after it.
#include "adviserchat.h"
#include "chatpicturesteps.h"
#include "filechecks.h"
#include "peerprogramrun.h"
#include "quotepeerprocess.h"
#include "stillwindow.h"
#include "pixelchecks.h"
#include "programfolder.h"
#include "programrun.h"
#include "samplechatpages.h"
#include "samplechatsteps.h"
#include "samplepeersteps.h"
#include "xvfbsession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <functional>

#include <sys/stat.h>

using SamplePeer::click;
using SamplePeer::kPictureColour;
using SamplePeer::writePicture;

using SampleChat::askedForConversation;
using SampleChat::historyQuery;
using SampleChat::storedCopies;

using ChatPicture::colourBox;
using ChatPicture::displayArea;
using ChatPicture::failedMarkBox;
using ChatPicture::kFailedDots;
using ChatPicture::inputArea;
using ChatPicture::kImageButtonFromBottom;
using ChatPicture::kShownDots;
using ChatPicture::openAdviserChat;
using ChatPicture::pickFile;
using ChatPicture::pictureBox;
using ChatPicture::waitForPagesDrawn;

namespace {

constexpr int kWindowTimeoutMs = XvfbSession::kWindowTimeoutMs;
using ChatPicture::kPeerTimeoutMs;
constexpr int kExitTimeoutMs = 30000;
// Inside the input, below the tool row.
constexpr int kInputFromBottom = 80;
// The 图片 button of the conversation's title, right of its clock.
constexpr int kGalleryButtonFromRight = 25;
constexpr int kSendMessage = 20001;
constexpr int kGetMessages = 20002;
// The adviser the tests chat with, and the service beside it in the list.
using ChatPicture::kAdviser;
constexpr int kService = 9001;

// A second picture colour, for a second picture in the same gallery.
const QColor kSecondColour(0x7a, 0x30, 0xe0);
// The picture that a sent one's small copy is drawn from: larger than that
// copy (320 x 240), so that drawing the full picture would show.
const QSize kLargePicture(400, 300);
const QSize kDrawnPicture(320, 240);

bool writeLargePicture(const QString &path, const QColor &colour)
{
    QImage drawn(kLargePicture, QImage::Format_RGB32);
    drawn.fill(colour);
    return drawn.save(path);
}

// The history panel's list below its title, in a window of size.
QRect panelArea(const QSize &size)
{
    const int top = SampleChat::kChatTitleHeight + SampleChat::kConversationTitleHeight;
    return QRect(size.width() - SampleChat::kHistoryWidth, top, SampleChat::kHistoryWidth, size.height() - top);
}

// Waits until a screenshot of window shows colour in the area that area()
// gives for the window's size (at least dots pixels); its box, or empty.
QRect waitForColour(const XvfbSession &x, const QString &window, const QString &shot,
                    const std::function<QRect(const QSize &)> &area, const QColor &colour, int dots, int timeoutMs)
{
    QRect box;
    XvfbSession::waitUntil(
        [&] {
            if (!x.screenshot(shot, window))
                return false;
            const QImage image(shot);
            box = colourBox(image, area(image.size()), colour, dots);
            return !box.isEmpty();
        },
        timeoutMs);
    return box;
}

// Presses Return as the keyboard does, to whatever has the keys.
bool pressReturn(const XvfbSession &x)
{
    return x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Return")})
        .ok();
}

// Waits until the peer has seen more than `before` sends; the last one.
QJsonObject waitForSend(QuotePeerProcess &peer, int before)
{
    QJsonObject last;
    const bool came = QTest::qWaitFor(
        [&] {
            const QList<QJsonObject> frames = peer.frames(-1, kSendMessage);
            if (frames.size() <= before)
                return false;
            last = frames.last();
            return true;
        },
        kPeerTimeoutMs);
    return came ? last : QJsonObject();
}

int uploads(QuotePeerProcess &peer)
{
    int count = 0;
    for (const QJsonObject &e : peer.events()) {
        if (e.value("event") == "http" && e.value("path") == "/upload" && e.contains("stored"))
            ++count;
    }
    return count;
}

// Clicks row of the conversation list and waits for the page of uid, drawn.
bool openConversation(const XvfbSession &x, QuotePeerProcess &peer, const QString &chat, int row, int uid)
{
    const int pages = peer.frames(-1, kGetMessages).size();
    return SampleChat::clickConversation(x, chat, row)
        && QTest::qWaitFor([&] { return askedForConversation(peer, pages, uid); }, kPeerTimeoutMs)
        && waitForPagesDrawn(x, peer, chat);
}

// The sample's chat world with pages of two messages, so that a short
// conversation already has messages beyond its newest page.
QString chatWithShortPages(const QString &folder)
{
    QJsonObject chat = QJsonDocument::fromJson(fileBytes(QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_chat.json")))
                           .object();
    chat.insert(QStringLiteral("page_size"), 2);
    const QString path = folder + QStringLiteral("/short-pages.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(chat).toJson()) <= 0)
        return {};
    return path;
}

// Every text of the local chat history below root, as the sqlite3 command
// dumps its databases.
QByteArray historyDump(const QString &root)
{
    QByteArray all;
    QDirIterator it(root, {QStringLiteral("*.db")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {it.next(), QStringLiteral(".dump")});
        if (sqlite.waitForFinished(kPeerTimeoutMs))
            all += sqlite.readAllStandardOutput();
    }
    return all;
}

// The client windows bottom to top, as the window manager stacks them.
QList<quint64> stacking(const XvfbSession &x)
{
    const XvfbSession::Result r = x.run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    const QString line = QString::fromLatin1(r.out);
    QList<quint64> ids;
    const int at = line.indexOf(QLatin1Char('#'));
    if (at < 0)
        return ids;
    for (const QString &part : line.mid(at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids << part.trimmed().toULongLong(nullptr, 16);
    return ids;
}

// The entries below root (and root) that are not rwx------ for a folder or
// rw------- for a file, with their modes; "none" when root holds no file.
QStringList notPrivate(const QString &root)
{
    QStringList wrong;
    int files = 0;
    const auto check = [&](const QString &path) {
        const QFileInfo info(path);
        if (info.isSymLink())
            return;
        const int wanted = info.isDir() ? 0700 : 0600;
        files += info.isDir() ? 0 : 1;
        if (FileChecks::modeOf(path) != wanted)
            wrong << QDir(root).relativeFilePath(path) + QLatin1Char(' ') + FileChecks::octal(FileChecks::modeOf(path));
    };
    check(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        check(it.next());
    if (files == 0)
        wrong << QStringLiteral("none");
    return wrong;
}

// Dots of text (grey or red) in area: the line under a bubble drawn there,
// against the light display.
int inkIn(const QImage &shot, const QRect &area)
{
    int count = 0;
    const QRect inside = area & shot.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (qMin(c.red(), qMin(c.green(), c.blue())) < 200)
                ++count;
        }
    }
    return count;
}

QRect waitForFailedMark(const XvfbSession &x, const QString &window, const QString &shot, int timeoutMs)
{
    QRect box;
    XvfbSession::waitUntil(
        [&] {
            if (!x.screenshot(shot, window))
                return false;
            const QImage image(shot);
            box = failedMarkBox(image, displayArea(image.size()));
            return !box.isEmpty();
        },
        timeoutMs);
    return box;
}
constexpr int kLogIn = 1001;
// The link comes back on the program's own reconnect, after a restart.
constexpr int kReconnectTimeoutMs = 90000;

int storedOfType(const QString &store, int cliType)
{
    int count = 0;
    for (const QByteArray &line : fileBytes(store).split('\n')) {
        const QJsonObject row = QJsonDocument::fromJson(line).object();
        count += !row.isEmpty() && row.value(QStringLiteral("cli_type")).toInt() == cliType ? 1 : 0;
    }
    return count;
}

// The adviser's conversation in the (re)opened chat window, whose list
// asked for pages since `pages`.
bool showAdviser(const XvfbSession &x, QuotePeerProcess &peer, const QString &chat, int pages)
{
    // The list's pages answered and drawn: by then the window has asked for
    // the conversation it opens by itself, if it opens one.
    if (!QTest::qWaitFor([&] { return peer.frames(-1, kGetMessages).size() > pages; }, kPeerTimeoutMs)
        || !waitForPagesDrawn(x, peer, chat))
        return false;
    if (askedForConversation(peer, pages, kAdviser))
        return true;
    return openConversation(x, peer, chat, 1, kAdviser);
}

// The 系统提示 box about a message: it opens on top with the keys, and a
// Return typed to nobody in particular answers it.
QString answerMessageBox(const XvfbSession &x)
{
    const QStringList boxes = x.waitForWindows(QStringLiteral("^系统提示$"), kWindowTimeoutMs);
    if (boxes.size() != 1)
        return QStringLiteral("no box about the message");
    const QString active = QString::fromLatin1(x.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).out).trimmed();
    if (active != boxes.first())
        return QStringLiteral("the box %1 is not the active window %2").arg(boxes.first(), active);
    if (!pressReturn(x)
        || !XvfbSession::waitUntil([&] { return x.findWindows(QStringLiteral("^系统提示$")).isEmpty(); }, kWindowTimeoutMs))
        return QStringLiteral("Return did not answer the box");
    return {};
}

} // namespace

using namespace SampleChat;

class tst_ChatPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pictureSentViewedAndFound();
    void historyOutlivesRestarts();
    void blankTextAndNoPictureSendNothing();
    void unconfirmedSendFailsAndGoesAgain_data();
    void unconfirmedSendFailsAndGoesAgain();
    void kickDuringUploadKeepsNoFile();
    void failureBoxComesOverThePageWindow_data();
    void failureBoxComesOverThePageWindow();

private:
    // The sample server with its files, the X server and the program of a
    // test function, made afresh for each.
    PeerProgramRun m_run;
};

void tst_ChatPictures::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void tst_ChatPictures::init()
{
    m_run.renew();
}

void tst_ChatPictures::cleanup()
{
    m_run.end(kExitTimeoutMs);
}

void tst_ChatPictures::pictureSentViewedAndFound()
{
    QTemporaryDir &dir = *m_run.dir;
    QVERIFY(dir.isValid());
    keepIfAsked(dir);
    QuotePeerProcess &peer = *m_run.peer;
    QString failed;
    const QString kept = m_run.kept();
    QVERIFY2(m_run.startSampleWithFiles(&failed), qPrintable(failed));

    const QString picture = dir.filePath(QStringLiteral("sample-picture.png"));
    QVERIFY(writeLargePicture(picture, kPictureColour));
    // The program inherits the usual umask.
    const mode_t previousMask = ::umask(022);
    const auto restoreMask = qScopeGuard([previousMask] { ::umask(previousMask); });
    const QString users = dir.filePath(QStringLiteral("home/.local/share/qenlora/Users"));
    const QString guide = dir.filePath(QStringLiteral("home/.local/share/qenlora/AllUsers/guide.json"));

    QVERIFY2(m_run.showProgram(&failed), qPrintable(failed));
    XvfbSession &x = *m_run.x;
    QProcess &program = *m_run.program;
    const QString main = m_run.window;

    const QString chat = openAdviserChat(x, peer, main, dir.filePath(QStringLiteral("mainwnd.png")));
    QVERIFY(!chat.isEmpty());
    const QRect chatRect = x.windowGeometry(chat);

    // The picture button's dialog; once the picture shows in the input,
    // Return sends it.
    QVERIFY(pickFile(x, chat, picture));
    QVERIFY(!waitForColour(x, chat, dir.filePath(QStringLiteral("picked.png")),
                           [](const QSize &size) { return inputArea(size); }, kPictureColour, 100, kWindowTimeoutMs)
                 .isEmpty());
    const int sentBefore = peer.frames(-1, kSendMessage).size();
    QVERIFY(pressReturn(x));
    QJsonObject upload;
    QVERIFY2(peer.waitFor(
                 [&](const QJsonObject &e) {
                     if (e.value("event") == "http" && e.value("path") == "/upload" && e.contains("stored")) {
                         upload = e;
                         return true;
                     }
                     return false;
                 },
                 kPeerTimeoutMs),
             "Return after the picture dialog sent nothing");
    const QImage stored(QDir(kept).filePath(upload.value("stored").toString()));
    QVERIFY(!stored.isNull());
    QCOMPARE(stored.pixelColor(stored.width() / 2, stored.height() / 2), kPictureColour);
    QVERIFY(QTest::qWaitFor([&] { return peer.frames(-1, kSendMessage).size() > sentBefore; }, kPeerTimeoutMs));
    QVERIFY(peer.frames(-1, kSendMessage).last().value("text").toString().contains(QLatin1String("cli_msg_type: 13")));

    // The message display, between the conversation's title and the tool row.
    const QRect display(kListWidth, kFirstRow, chatRect.width() - kListWidth,
                        chatRect.height() - kFirstRow - kImageButtonFromBottom - 10);
    const QString sentShot = dir.filePath(QStringLiteral("chat-picture.png"));
    QRect shownPicture;
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     if (!x.screenshot(sentShot, chat))
                         return false;
                     shownPicture = pictureBox(QImage(sentShot), display);
                     return !shownPicture.isEmpty();
                 },
                 kPeerTimeoutMs),
             qPrintable(sentShot));
    // The send is confirmed (answered, its mark gone) before the picture is
    // opened.
    QVERIFY(QTest::qWaitFor([&] { return SampleChat::answeredAll(peer, kSendMessage); }, kPeerTimeoutMs));
    QVERIFY(waitUntilSettled(x, chat, sentShot, kWindowTimeoutMs, display));
    // What the sent picture left in the user's folder is private already.
    QVERIFY2(notPrivate(users).isEmpty(), qPrintable(notPrivate(users).join(QStringLiteral(", "))));
    bool pictureKept = false;
    for (QDirIterator it(users, {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        it.next();
        pictureKept = pictureKept || it.filePath().contains(QLatin1String("/imsrc/"));
    }
    QVERIFY(pictureKept);
    const QImage before(sentShot);
    shownPicture = pictureBox(before, display);
    QVERIFY(!shownPicture.isEmpty());
    // The small copy is what the conversation shows of a larger picture.
    QCOMPARE(shownPicture.size(), kDrawnPicture);
    // A sent picture sits on the right: the room right of it is what the
    // display keeps beside every sent message.
    const int rightRoom = display.right() - shownPicture.right();
    QVERIFY2(rightRoom < display.width() / 4, qPrintable(sentShot));

    // A double click opens the viewer with the program's name, in front of
    // the chat window and centred over it.
    QVERIFY(click(x, chat, shownPicture.center(), 2));
    QStringList viewers;
    QVERIFY(XvfbSession::waitUntil(
        [&] {
            viewers = x.findWindows(QStringLiteral("^青禾理财$"));
            viewers.removeAll(main);
            return viewers.size() == 1;
        },
        kPeerTimeoutMs));
    const QString viewer = viewers.first();
    const QRect viewerRect = x.windowGeometry(viewer);
    QCOMPARE(viewerRect.size(), QSize(640, 480));
    const QPoint offCentre = viewerRect.center() - x.windowGeometry(chat).center();
    QVERIFY2(std::abs(offCentre.x()) <= 20 && std::abs(offCentre.y()) <= 20,
             qPrintable(QStringLiteral("%1,%2 off the chat window's centre").arg(offCentre.x()).arg(offCentre.y())));
    QList<quint64> order;
    QVERIFY(XvfbSession::waitUntil(
        [&] {
            order = stacking(x);
            return order.indexOf(viewer.toULongLong()) > order.indexOf(chat.toULongLong()) && order.contains(chat.toULongLong());
        },
        kWindowTimeoutMs));
    const QString viewerShot = dir.filePath(QStringLiteral("viewer.png"));
    QVERIFY2(XvfbSession::waitUntil(
                 [&] { return x.screenshot(viewerShot) && !pictureBox(QImage(viewerShot), viewerRect).isEmpty(); },
                 kWindowTimeoutMs),
             qPrintable(viewerShot));

    // Escape closes it; the picture in the conversation is drawn as before.
    QVERIFY(x.key(viewer, QStringLiteral("Escape")));
    QVERIFY(XvfbSession::waitUntil([&] { return !x.findWindows(QStringLiteral("^青禾理财$")).contains(viewer); },
                                   kWindowTimeoutMs));
    const QString afterShot = dir.filePath(QStringLiteral("chat-after-viewer.png"));
    QVERIFY(waitUntilSettled(x, chat, afterShot, kWindowTimeoutMs, display));
    const QImage after(afterShot);
    QCOMPARE(pictureBox(after, display), shownPicture);
    QCOMPARE(PixelChecks::pixelsNear(after, shownPicture, kPictureColour, 0),
             PixelChecks::pixelsNear(before, shownPicture, kPictureColour, 0));

    // Texts after it push the picture out of sight; the user clicks into
    // the input first (the click on the picture left the keys with the view).
    QVERIFY(click(x, chat, QPoint(kListWidth + 200, chatRect.height() - kInputFromBottom)));
    for (int i = 0; i < 4; ++i) {
        const int sent = peer.frames(-1, kSendMessage).size();
        QVERIFY(typeAndSend(x, chat, QStringLiteral("later %1").arg(i)));
        QVERIFY(QTest::qWaitFor([&] { return peer.frames(-1, kSendMessage).size() > sent; }, kPeerTimeoutMs));
    }
    const QString pushedShot = dir.filePath(QStringLiteral("chat-pushed.png"));
    QVERIFY2(XvfbSession::waitUntil(
                 [&] { return x.screenshot(pushedShot, chat) && pictureBox(QImage(pushedShot), display).isEmpty(); },
                 kPeerTimeoutMs),
             qPrintable(pushedShot));

    // The 图片 panel shows its thumbnail; a click on it asks for the page
    // that ends at the picture, which shows it again.
    QVERIFY(click(x, chat, QPoint(chatRect.width() - kGalleryButtonFromRight, kChatTitleHeight + kHistoryButtonY)));
    QRect grown;
    QVERIFY(XvfbSession::waitUntil(
        [&] {
            grown = x.windowGeometry(chat);
            return grown.width() >= kListWidth + kConversationRoom + kHistoryWidth;
        },
        kWindowTimeoutMs));
    const QRect panel(grown.width() - kHistoryWidth, kChatTitleHeight + kConversationTitleHeight, kHistoryWidth,
                      grown.height() - kChatTitleHeight - kConversationTitleHeight);
    const QString galleryShot = dir.filePath(QStringLiteral("gallery.png"));
    QRect thumbnail;
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     if (!x.screenshot(galleryShot, chat))
                         return false;
                     const QImage shot(galleryShot);
                     QRect box;
                     int dots = 0;
                     for (int yy = panel.top(); yy <= panel.bottom() && yy < shot.height(); ++yy)
                         for (int xx = panel.left(); xx <= panel.right() && xx < shot.width(); ++xx)
                             if (PixelChecks::pixelsNear(shot, QRect(xx, yy, 1, 1), kPictureColour) == 1) {
                                 box |= QRect(xx, yy, 1, 1);
                                 ++dots;
                             }
                     thumbnail = dots >= 100 ? box : QRect();
                     return !thumbnail.isEmpty();
                 },
                 kPeerTimeoutMs),
             qPrintable(galleryShot));
    const int pagesBefore = peer.frames(-1, kGetMessages).size();
    QVERIFY(click(x, chat, thumbnail.center()));
    QString located;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const QList<QJsonObject> frames = peer.frames(-1, kGetMessages);
                     for (int i = pagesBefore; i < frames.size(); ++i) {
                         const QString text = frames.at(i).value(QStringLiteral("text")).toString();
                         if (text.contains(QLatin1String("requid: 9002")) && text.contains(QLatin1String("end: 0"))
                             && !text.contains(QLatin1String("start: 9223372036854775807"))) {
                             located = text;
                             return true;
                         }
                     }
                     return false;
                 },
                 kPeerTimeoutMs),
             "a click on the thumbnail asked for no page");
    const QRect conversation(kListWidth, kFirstRow, grown.width() - kListWidth - kHistoryWidth,
                             grown.height() - kFirstRow - kImageButtonFromBottom - 10);
    const QString locatedShot = dir.filePath(QStringLiteral("chat-located.png"));
    const bool back = XvfbSession::waitUntil(
        [&] { return x.screenshot(locatedShot, chat) && !pictureBox(QImage(locatedShot), conversation).isEmpty(); },
        kPeerTimeoutMs);
    if (!back)
        dir.setAutoRemove(false);
    QVERIFY2(back, qPrintable(locatedShot + QLatin1Char(' ') + located));
    // Brought back it is drawn as it was sent: as large, as far from the
    // display's right edge, and it stays so.
    const QRect again = pictureBox(QImage(locatedShot), conversation);
    QVERIFY2(again.size() == shownPicture.size() && conversation.right() - again.right() == rightRoom,
             qPrintable(QStringLiteral("sent %1x%2, %3 px from the right; located %4x%5, %6 px; see %7")
                            .arg(shownPicture.width()).arg(shownPicture.height()).arg(rightRoom)
                            .arg(again.width()).arg(again.height()).arg(conversation.right() - again.right())
                            .arg(locatedShot)));
    QVERIFY(waitUntilSettled(x, chat, locatedShot, kWindowTimeoutMs, conversation));
    QCOMPARE(pictureBox(QImage(locatedShot), conversation), again);

    // The thumbnail's download, too.
    QVERIFY2(notPrivate(users).isEmpty(), qPrintable(notPrivate(users).join(QStringLiteral(", "))));

    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(notPrivate(users).isEmpty(), qPrintable(notPrivate(users).join(QStringLiteral(", "))));
    if (QFileInfo::exists(guide))
        QCOMPARE(FileChecks::octal(FileChecks::modeOf(guide)), FileChecks::octal(0600));
}

// Run 1 sends a text and a picture, run 2 (the program and the sample both
// started again on the same folders) another of each: the history keeps
// both runs' texts; the 图片 panel lists run 1's picture, takes run 2's as
// it is sent, holds both after it is closed and opened again; a click on
// run 1's thumbnail, whose message is older than the loaded page, brings
// it into view as it was drawn when sent.
void tst_ChatPictures::historyOutlivesRestarts()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    keepIfAsked(dir);
    const QString kept = dir.filePath(QStringLiteral("server-files"));
    const QString shortPages = chatWithShortPages(dir.path());
    QVERIFY(!shortPages.isEmpty());
    const QStringList sampleArgs{QStringLiteral("--chat"), shortPages,
                                 QStringLiteral("--web"), QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_web.json"),
                                 QStringLiteral("--files"), kept,
                                 QStringLiteral("--chat-store"), dir.filePath(QStringLiteral("chat-store.jsonl"))};
    const QString firstPicture = dir.filePath(QStringLiteral("first-run.png"));
    const QString secondPicture = dir.filePath(QStringLiteral("second-run.png"));
    QVERIFY(writeLargePicture(firstPicture, kPictureColour));
    QVERIFY(writeLargePicture(secondPicture, kSecondColour));
    const QString serverJson = dir.filePath(QStringLiteral("bin/cfg/server.json"));
    QRect sentFirst;
    int sentRightRoom = 0;

    // Run 1.
    {
        QuotePeerProcess peer;
        const QString started = SamplePeer::startSample(peer, dir.path(), sampleArgs);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        QVERIFY(SamplePeer::pointFilesAt(serverJson, peer.httpPort()));
        XvfbSession x;
        QProcess program;
        QString failed;
        const QString main = startOnScreen(x, program, dir.path(), &failed);
        QVERIFY2(!main.isEmpty(), qPrintable(failed));
        const QString chat = openAdviserChat(x, peer, main, dir.filePath(QStringLiteral("run1-main.png")));
        QVERIFY(!chat.isEmpty());

        int sent = peer.frames(-1, kSendMessage).size();
        QVERIFY(typeAndSend(x, chat, QStringLiteral("words of the first run")));
        QVERIFY(!waitForSend(peer, sent).isEmpty());
        sent = peer.frames(-1, kSendMessage).size();
        QVERIFY(pickFile(x, chat, firstPicture));
        QVERIFY(!waitForColour(x, chat, dir.filePath(QStringLiteral("run1-picked.png")),
                               [](const QSize &size) { return inputArea(size); }, kPictureColour, 100, kWindowTimeoutMs)
                     .isEmpty());
        QVERIFY(pressReturn(x));
        QVERIFY(waitForSend(peer, sent).value("text").toString().contains(QLatin1String("cli_msg_type: 13")));
        const QString shot = dir.filePath(QStringLiteral("run1-sent.png"));
        sentFirst = waitForColour(x, chat, shot, [](const QSize &size) { return displayArea(size); },
                                  kPictureColour, kShownDots, kPeerTimeoutMs);
        QVERIFY2(!sentFirst.isEmpty(), qPrintable(shot));
        sentRightRoom = displayArea(QImage(shot).size()).right() - sentFirst.right();
        // The server's answer is in the history before the program ends.
        QVERIFY(QTest::qWaitFor([&] { return historyDump(dir.path()).contains("words of the first run"); },
                                kPeerTimeoutMs));
        endProgram(program, kExitTimeoutMs);
        QCOMPARE(program.exitCode(), 0);
    }

    // Run 2: the sample starts afresh on its folders, the program on its own.
    QuotePeerProcess peer;
    QVERIFY2(peer.start(StillWindow::withMarketTime(
                 QStringList{QStringLiteral("--market"), QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_market.json")}
                 + sampleArgs)),
             qPrintable(peer.errorString()));
    QVERIFY(pointProgramAt(dir.filePath(QStringLiteral("bin/cfg")), peer.port(), peer.publicKeyPem()));
    QVERIFY(SamplePeer::pointFilesAt(serverJson, peer.httpPort()));
    XvfbSession x;
    QProcess program;
    QString failed;
    const QString main = startOnScreen(x, program, dir.path(), &failed);
    QVERIFY2(!main.isEmpty(), qPrintable(failed));
    int adviserRow = 1;
    const QString chat = openAdviserChat(x, peer, main, dir.filePath(QStringLiteral("run2-main.png")), &adviserRow);
    QVERIFY(!chat.isEmpty());
    int sent = peer.frames(-1, kSendMessage).size();
    QVERIFY(typeAndSend(x, chat, QStringLiteral("words of the second run")));
    QVERIFY(!waitForSend(peer, sent).isEmpty());
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const QByteArray dump = historyDump(dir.path());
                     return dump.contains("words of the first run") && dump.contains("words of the second run");
                 },
                 kPeerTimeoutMs),
             "the history lacks a run's text");

    // The 图片 panel lists run 1's picture.
    const QRect chatRect = x.windowGeometry(chat);
    QVERIFY(click(x, chat, QPoint(chatRect.width() - kGalleryButtonFromRight, kChatTitleHeight + kHistoryButtonY)));
    const QString galleryShot = dir.filePath(QStringLiteral("run2-gallery.png"));
    const auto inPanel = [](const QSize &size) { return panelArea(size); };
    QVERIFY2(!waitForColour(x, chat, galleryShot, inPanel, kPictureColour, 100, kPeerTimeoutMs).isEmpty(),
             qPrintable(galleryShot));

    // Run 2's picture, sent while the panel is open, joins it.
    QVERIFY(click(x, chat, QPoint(kListWidth + 100, x.windowGeometry(chat).height() - kInputFromBottom)));
    sent = peer.frames(-1, kSendMessage).size();
    QVERIFY(pickFile(x, chat, secondPicture));
    QVERIFY(!waitForColour(x, chat, dir.filePath(QStringLiteral("run2-picked.png")),
                           [](const QSize &size) { return inputArea(size, kHistoryWidth); }, kSecondColour, 100,
                           kWindowTimeoutMs)
                 .isEmpty());
    QVERIFY(pressReturn(x));
    QVERIFY(waitForSend(peer, sent).value("text").toString().contains(QLatin1String("cli_msg_type: 13")));
    const QString joinedShot = dir.filePath(QStringLiteral("run2-gallery-joined.png"));
    QVERIFY2(!waitForColour(x, chat, joinedShot, inPanel, kSecondColour, 100, kPeerTimeoutMs).isEmpty(),
             qPrintable(joinedShot));
    QVERIFY2(!colourBox(QImage(joinedShot), panelArea(QImage(joinedShot).size()), kPictureColour, 100).isEmpty(),
             qPrintable(joinedShot));

    // Closed with its × it goes; the conversation is left and opened again,
    // with only its newest page (two messages: run 2's) loaded.
    const QSize grown = x.windowGeometry(chat).size();
    const QRect panel = panelArea(grown);
    QVERIFY(click(x, chat, QPoint(panel.right() - 16, panel.top() + 19)));
    const QString closedShot = dir.filePath(QStringLiteral("run2-gallery-closed.png"));
    // The conversation takes the panel's room: the sent picture moves right.
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     if (!x.screenshot(closedShot, chat))
                         return false;
                     const QRect box = colourBox(QImage(closedShot), displayArea(grown), kSecondColour);
                     return !box.isEmpty() && box.right() > grown.width() - kHistoryWidth;
                 },
                 kWindowTimeoutMs),
             qPrintable(closedShot));
    QVERIFY(openConversation(x, peer, chat, 1 - adviserRow, kService));
    QVERIFY(openConversation(x, peer, chat, adviserRow, kAdviser));

    // Opened again the panel holds both pictures.
    QVERIFY(click(x, chat, QPoint(grown.width() - kGalleryButtonFromRight, kChatTitleHeight + kHistoryButtonY)));
    const QString reopenedShot = dir.filePath(QStringLiteral("run2-gallery-reopened.png"));
    QRect thumbnail;
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     if (!x.screenshot(reopenedShot, chat))
                         return false;
                     const QImage shot(reopenedShot);
                     thumbnail = colourBox(shot, panelArea(shot.size()), kPictureColour, 100);
                     return !thumbnail.isEmpty()
                         && !colourBox(shot, panelArea(shot.size()), kSecondColour, 100).isEmpty();
                 },
                 kPeerTimeoutMs),
             qPrintable(reopenedShot));

    // Pages hold two messages: run 1's picture is not on the loaded page.
    // A click on its thumbnail brings it into view, drawn as when sent.
    const QString beforeShot = dir.filePath(QStringLiteral("run2-before-locate.png"));
    QVERIFY(x.screenshot(beforeShot, chat));
    QVERIFY2(colourBox(QImage(beforeShot), displayArea(QImage(beforeShot).size(), kHistoryWidth), kPictureColour)
                 .isEmpty(),
             qPrintable(beforeShot));
    QVERIFY(click(x, chat, thumbnail.center()));
    const QString locatedShot = dir.filePath(QStringLiteral("run2-located.png"));
    const QRect located = waitForColour(
        x, chat, locatedShot, [](const QSize &size) { return displayArea(size, kHistoryWidth); }, kPictureColour,
        kShownDots, kPeerTimeoutMs);
    QVERIFY2(!located.isEmpty(), qPrintable(locatedShot));
    const int locatedRightRoom = displayArea(QImage(locatedShot).size(), kHistoryWidth).right() - located.right();
    QVERIFY2(located.size() == sentFirst.size() && locatedRightRoom == sentRightRoom,
             qPrintable(QStringLiteral("sent %1x%2, %3 px from the right; located %4x%5, %6 px; see %7")
                            .arg(sentFirst.width()).arg(sentFirst.height()).arg(sentRightRoom)
                            .arg(located.width()).arg(located.height()).arg(locatedRightRoom).arg(locatedShot)));

    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// Blanks and Return send nothing, as an empty input does not; a chosen file
// that holds no picture puts nothing into the input, sends nothing and
// says so in the chat's box. A text after each goes out alone.
void tst_ChatPictures::blankTextAndNoPictureSendNothing()
{
    QTemporaryDir &dir = *m_run.dir;
    QVERIFY(dir.isValid());
    keepIfAsked(dir);
    QuotePeerProcess &peer = *m_run.peer;
    QString failed;
    QVERIFY2(m_run.startSampleWithFiles(&failed), qPrintable(failed));
    const QString fake = dir.filePath(QStringLiteral("fake.png"));
    {
        QFile file(fake);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("this is a text, not a picture\n") > 0);
    }
    QVERIFY2(m_run.showProgram(&failed), qPrintable(failed));
    XvfbSession &x = *m_run.x;
    QProcess &program = *m_run.program;
    const QString main = m_run.window;
    const QString chat = openAdviserChat(x, peer, main, dir.filePath(QStringLiteral("main.png")));
    QVERIFY(!chat.isEmpty());

    // Two blanks and Return, then a text.
    int sent = peer.frames(-1, kSendMessage).size();
    QVERIFY(typeAndSend(x, chat, QStringLiteral("  ")));
    QVERIFY(typeAndSend(x, chat, QStringLiteral("after the blanks")));
    QJsonObject last = waitForSend(peer, sent);
    QCOMPARE(last.value(QStringLiteral("chat_text")).toString().trimmed(), QStringLiteral("after the blanks"));
    QCOMPARE(peer.frames(-1, kSendMessage).size(), sent + 1);

    // A text file named like a picture: the chat's box says it is none.
    const int uploaded = uploads(peer);
    QVERIFY(pickFile(x, chat, fake));
    const QStringList boxes = x.waitForWindows(QStringLiteral("^系统提示$"), kWindowTimeoutMs);
    QCOMPARE(boxes.size(), 1);
    const QString boxShot = dir.filePath(QStringLiteral("no-picture-box.png"));
    QVERIFY2(waitUntilPainted(x, boxes.first(), boxShot, 6, kWindowTimeoutMs), qPrintable(boxShot));
    QVERIFY(x.key(boxes.first(), QStringLiteral("Escape")));
    QVERIFY(XvfbSession::waitUntil([&] { return x.findWindows(QStringLiteral("^系统提示$")).isEmpty(); },
                                   kWindowTimeoutMs));
    sent = peer.frames(-1, kSendMessage).size();
    QVERIFY(typeAndSend(x, chat, QStringLiteral("after the file")));
    last = waitForSend(peer, sent);
    QCOMPARE(last.value(QStringLiteral("chat_text")).toString().trimmed(), QStringLiteral("after the file"));
    QCOMPARE(peer.frames(-1, kSendMessage).size(), sent + 1);
    QCOMPARE(uploads(peer), uploaded);

    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void tst_ChatPictures::unconfirmedSendFailsAndGoesAgain_data()
{
    QTest::addColumn<bool>("picture");
    QTest::newRow("text") << false;
    QTest::newRow("picture") << true;
}

// The server freezes (SIGSTOP) with a message on its way, is killed and
// starts again on its ports. The message is shown failed after the
// program's own re-log-in, kept in chat.db with that state, and a click on
// its red line sends it once; a draft typed before the blip is still in
// the input and goes out with Return.
void tst_ChatPictures::unconfirmedSendFailsAndGoesAgain()
{
    QFETCH(bool, picture);
    QTemporaryDir &dir = *m_run.dir;
    QVERIFY(dir.isValid());
    keepIfAsked(dir);
    QuotePeerProcess &peer = *m_run.peer;
    QString failed;
    const QString kept = m_run.kept();
    const QString store = dir.filePath(QStringLiteral("chat-store.jsonl"));
    QVERIFY2(m_run.startSampleWithFiles(&failed, {QStringLiteral("--chat-store"), store}), qPrintable(failed));
    const QString picturePath = dir.filePath(QStringLiteral("frozen.png"));
    QVERIFY(writeLargePicture(picturePath, kPictureColour));
    QVERIFY2(m_run.showProgram(&failed), qPrintable(failed));
    XvfbSession &x = *m_run.x;
    QProcess &program = *m_run.program;
    const QString main = m_run.window;
    QVERIFY(peer.waitForFrame(-1, 20004, kPeerTimeoutMs));
    const QString mainShot = dir.filePath(QStringLiteral("main.png"));
    const QPoint dot = SampleChat::waitForUnreadDot(x, main, mainShot, kPeerTimeoutMs);
    QVERIFY(!dot.isNull());
    const QString chat = openAdviserChat(x, peer, main, mainShot);
    QVERIFY(!chat.isEmpty());

    const QString words = QStringLiteral("words the frozen server never took");
    const QString draft = QStringLiteral("a draft typed before the blip");
    const QString beforeShot = dir.filePath(QStringLiteral("before-send.png"));
    QVERIFY(x.screenshot(beforeShot, chat));
    const QImage before(beforeShot);
    QVERIFY(peer.freeze(true));
    auto thaw = qScopeGuard([&] { peer.freeze(false); });
    if (picture) {
        QVERIFY(pickFile(x, chat, picturePath));
        QVERIFY(!waitForColour(x, chat, dir.filePath(QStringLiteral("picked.png")),
                               [](const QSize &size) { return inputArea(size); }, kPictureColour, 100, kWindowTimeoutMs)
                     .isEmpty());
        QVERIFY(pressReturn(x));
    } else {
        QVERIFY(typeAndSend(x, chat, words));
    }
    // Drawn (and on its way) before the server goes.
    const QString sentShot = dir.filePath(QStringLiteral("sent-frozen.png"));
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     if (!x.screenshot(sentShot, chat))
                         return false;
                     const QImage shot(sentShot);
                     const QRect area = displayArea(shot.size());
                     return shot.copy(area) != before.copy(area);
                 },
                 kPeerTimeoutMs),
             qPrintable(sentShot));
    // Not failed while it waits: nothing red yet.
    QVERIFY2(failedMarkBox(QImage(sentShot), displayArea(QImage(sentShot).size())).isEmpty(), qPrintable(sentShot));
    QVERIFY(x.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), draft})
                .ok());

    const int logIns = peer.frames(-1, kLogIn).size();
    QVERIFY2(peer.restart(), qPrintable(peer.errorString()));
    thaw.dismiss();
    QVERIFY(QTest::qWaitFor([&] { return peer.frames(-1, kLogIn).size() > logIns; }, kReconnectTimeoutMs));
    // The user hears of it in a box over what is on the screen, also when
    // the send failed inside the link's end, just before the chat window
    // was put away. A picture's upload may fail earlier, while the window
    // is still up: its box then went with the window, and the failed mark
    // below says it.
    if (!picture || !x.waitForWindows(QStringLiteral("^系统提示$"), 3000).isEmpty()) {
        const QString box = answerMessageBox(x);
        QVERIFY2(box.isEmpty(), qPrintable(box));
    }

    // The window comes back on the conversation the user had open (not on
    // the list's newest one), by itself.
    const int pages = peer.frames(-1, kGetMessages).size();
    QVERIFY(!SampleChat::openChatWindow(x, main, dot).isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return askedForConversation(peer, pages, kAdviser); }, kPeerTimeoutMs));
    QVERIFY(waitForPagesDrawn(x, peer, chat));
    QVERIFY2(!askedForConversation(peer, pages, kService), "the newest conversation was opened instead");
    const QString failedShot = dir.filePath(QStringLiteral("shown-failed.png"));
    QRect mark = waitForFailedMark(x, chat, failedShot, kPeerTimeoutMs);
    QVERIFY2(!mark.isEmpty(), qPrintable(failedShot));
    // The picture is drawn beside its mark, not necessarily in the same frame.
    if (picture) {
        QVERIFY2(XvfbSession::waitUntil(
                     [&] {
                         const QImage shot = x.screenshot(failedShot, chat) ? QImage(failedShot) : QImage();
                         return !shot.isNull() && !colourBox(shot, displayArea(shot.size())).isEmpty();
                     },
                     kPeerTimeoutMs),
                 qPrintable(failedShot));
        // The picture came after its place was drawn and moved the mark.
        mark = waitForFailedMark(x, chat, failedShot, kPeerTimeoutMs);
        QVERIFY2(!mark.isEmpty(), qPrintable(failedShot));
    }
    const QString condition = picture ? QStringLiteral("dataType = 13") : QStringLiteral("msgcontent LIKE '%") + words + QStringLiteral("%'");
    QCOMPARE(historyQuery(dir.path(), QStringLiteral("SELECT status FROM history_table WHERE ") + condition), QStringLiteral("-1"));

    // A click on the red line sends the message once more, once.
    int sends = peer.frames(-1, kSendMessage).size();
    QVERIFY(click(x, chat, mark.center()));
    const QJsonObject again = waitForSend(peer, sends);
    if (picture)
        QVERIFY(again.value(QStringLiteral("text")).toString().contains(QLatin1String("cli_msg_type: 13")));
    else
        QCOMPARE(again.value(QStringLiteral("chat_text")).toString().trimmed(), words);
    const auto storedOnce = [&] { return picture ? storedOfType(store, 13) == 1 : storedCopies(store, words) == 1; };
    QVERIFY(QTest::qWaitFor(storedOnce, kPeerTimeoutMs));
    QVERIFY(QTest::qWaitFor(
        [&] { return historyQuery(dir.path(), QStringLiteral("SELECT count(*) FROM history_table WHERE status = -1")) == QLatin1String("0"); },
        kPeerTimeoutMs));
    const QString goneShot = dir.filePath(QStringLiteral("sent-again.png"));
    QVERIFY2(XvfbSession::waitUntil(
        [&] {
            if (!x.screenshot(goneShot, chat))
                return false;
            const QImage shot(goneShot);
            // Neither red nor the grey sending line where the mark was: the
            // server's answer ended the send.
            return failedMarkBox(shot, displayArea(shot.size())).isEmpty()
                && inkIn(shot, mark.adjusted(-4, -4, 4, 4)) < kFailedDots;
        },
        kPeerTimeoutMs), qPrintable(goneShot));

    // The draft is in the input: back in it, Return sends it.
    QVERIFY(click(x, chat, QPoint(kListWidth + 100, x.windowGeometry(chat).height() - kInputFromBottom)));
    sends = peer.frames(-1, kSendMessage).size();
    QVERIFY(pressReturn(x));
    QCOMPARE(waitForSend(peer, sends).value(QStringLiteral("chat_text")).toString().trimmed(), draft);
    // Nothing more goes out: a second copy would have reached the store
    // before the draft sent after it.
    QVERIFY(QTest::qWaitFor([&] { return storedCopies(store, draft) == 1; }, kPeerTimeoutMs));
    QVERIFY(storedOnce());
    QCOMPARE(peer.frames(-1, kSendMessage).size(), sends + 1);
    QCOMPARE(storedCopies(store, draft), 1);

    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitCode(), 0);
}

// A log-in-elsewhere push comes a moment after a large picture's send
// started: the upload stops as a failure, the sample server keeps no file,
// and the message is shown failed once the user has logged in again.
void tst_ChatPictures::kickDuringUploadKeepsNoFile()
{
    QTemporaryDir &dir = *m_run.dir;
    QVERIFY(dir.isValid());
    keepIfAsked(dir);
    QuotePeerProcess &peer = *m_run.peer;
    QString failed;
    const QString kept = m_run.kept();
    QVERIFY2(m_run.startSampleWithFiles(&failed), qPrintable(failed));
    // About 25 MB of noise that no coder squeezes.
    const QString large = dir.filePath(QStringLiteral("large.png"));
    {
        QImage noise(3000, 2800, QImage::Format_RGB32);
        quint32 seed = 12345;
        for (int y = 0; y < noise.height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                line[x] = 0xFF000000u | (seed >> 8);
            }
        }
        QVERIFY(noise.save(large, "PNG", 0));
        QVERIFY(QFileInfo(large).size() > 20 * 1024 * 1024);
    }
    QVERIFY2(m_run.showProgram(&failed), qPrintable(failed));
    XvfbSession &x = *m_run.x;
    QProcess &program = *m_run.program;
    const QString main = m_run.window;
    QVERIFY(peer.waitForFrame(-1, 20004, kPeerTimeoutMs));
    const QString mainShot = dir.filePath(QStringLiteral("main.png"));
    const QPoint dot = SampleChat::waitForUnreadDot(x, main, mainShot, kPeerTimeoutMs);
    QVERIFY(!dot.isNull());
    QString chat = openAdviserChat(x, peer, main, mainShot);
    QVERIFY(!chat.isEmpty());

    QVERIFY(pickFile(x, chat, large));
    // The noise, shown in the input: far more colours than its text and ground.
    const QString picked = dir.filePath(QStringLiteral("picked.png"));
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     return x.screenshot(picked, chat)
                         && PixelChecks::colourCount(QImage(picked), inputArea(QImage(picked).size())) > 1000;
                 },
                 kWindowTimeoutMs),
             qPrintable(picked));
    const int logIns = peer.frames(-1, kLogIn).size();
    QVERIFY(pressReturn(x));
    QVERIFY(peer.commandAndWait(
        SamplePeer::sendOp(1003, QStringLiteral("QuoteProto.UserLoginKickInfo"),
                           QStringLiteral("uid: 10001 device_type: 1 kick_desc: \"您的账号已在另一台电脑登录\"")),
        kPeerTimeoutMs));
    // 重新登录 is the kick box's default button; the log-in dialog it opens
    // is answered as the program was told to (or with Return when shown).
    const QStringList kickBox = x.waitForWindows(QStringLiteral("^重新登录$"), kWindowTimeoutMs);
    QCOMPARE(kickBox.size(), 1);
    QVERIFY(x.key(kickBox.first(), QStringLiteral("Return")));
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QStringList login = x.findWindows(QStringLiteral("^登录$"));
            if (login.size() == 1)
                x.key(login.first(), QStringLiteral("Return"));
            return peer.frames(-1, kLogIn).size() > logIns;
        },
        kPeerTimeoutMs));
    // A box about the message may have come with the kick; it is answered.
    if (!x.waitForWindows(QStringLiteral("^系统提示$"), 3000).isEmpty()) {
        const QString box = answerMessageBox(x);
        QVERIFY2(box.isEmpty(), qPrintable(box));
    }

    const int pages = peer.frames(-1, kGetMessages).size();
    chat = SampleChat::openChatWindow(x, main, dot);
    QVERIFY(!chat.isEmpty());
    QVERIFY(showAdviser(x, peer, chat, pages));
    const QString failedShot = dir.filePath(QStringLiteral("shown-failed.png"));
    QVERIFY2(!waitForFailedMark(x, chat, failedShot, kPeerTimeoutMs).isEmpty(), qPrintable(failedShot));
    QCOMPARE(historyQuery(dir.path(), QStringLiteral("SELECT status FROM history_table WHERE dataType = 13")),
             QStringLiteral("-1"));
    QCOMPARE(uploads(peer), 0);
    QCOMPARE(QDir(kept).entryList(QDir::Files), QStringList());

    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitCode(), 0);
}


void tst_ChatPictures::failureBoxComesOverThePageWindow_data()
{
    QTest::addColumn<bool>("pageInFront");
    QTest::newRow("the page in front as the link goes") << true;
    QTest::newRow("the chat in front as the link goes") << false;
}

// A text waits at a frozen server while the user reads the 资讯 page (its
// window in front, with the keys) or stays in the chat window; the server
// goes. The box about the text opens over the page window or, the chat window
// being put away with its link, over the main window. Back on the link a
// notice brings up the notice list (消息通知) and the page window with another
// page: the box stays on top of every window of the screen, with the keys,
// and the Return the user types answers it.
void tst_ChatPictures::failureBoxComesOverThePageWindow()
{
    QFETCH(bool, pageInFront);
    QTemporaryDir &dir = *m_run.dir;
    QVERIFY(dir.isValid());
    keepIfAsked(dir);
    QuotePeerProcess &peer = *m_run.peer;
    QString failed;
    QVERIFY2(m_run.startSampleWithFiles(&failed), qPrintable(failed));
    QVERIFY2(m_run.showProgram(&failed), qPrintable(failed));
    XvfbSession &x = *m_run.x;
    QProcess &program = *m_run.program;
    const QString main = m_run.window;
    // The sample's notice opens its page at the log-in.
    const QString page = waitForNoticePage(x, dir.filePath(QStringLiteral("page.png")), kWindowTimeoutMs);
    QVERIFY(!page.isEmpty());
    const QString mainShot = dir.filePath(QStringLiteral("main.png"));
    const QString chat = openAdviserChat(x, peer, main, mainShot);
    QVERIFY(!chat.isEmpty());

    const QString beforeShot = dir.filePath(QStringLiteral("before-send.png"));
    QVERIFY(x.screenshot(beforeShot, chat));
    const QImage before(beforeShot);
    QVERIFY(peer.freeze(true));
    auto thaw = qScopeGuard([&] { peer.freeze(false); });
    QVERIFY(typeAndSend(x, chat, QStringLiteral("words the user stops waiting for")));
    const QString sentShot = dir.filePath(QStringLiteral("sent-frozen.png"));
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     if (!x.screenshot(sentShot, chat))
                         return false;
                     const QImage shot(sentShot);
                     const QRect area = displayArea(shot.size());
                     return shot.copy(area) != before.copy(area);
                 },
                 kPeerTimeoutMs),
             qPrintable(sentShot));
    const auto active = [&x] {
        return QString::fromLatin1(x.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).out).trimmed();
    };
    if (pageInFront) {
        // The user goes to the page (brought to the front as by the task
        // bar) and clicks into it.
        x.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), page}, 5000);
        const QRect pageRect = x.windowGeometry(page);
        QVERIFY(click(x, page, QPoint(pageRect.width() / 2, pageRect.height() * 3 / 4)));
        QVERIFY(XvfbSession::waitUntil([&] { return active() == page; }, kWindowTimeoutMs));
    }

    const int logIns = peer.frames(-1, kLogIn).size();
    QVERIFY2(peer.restart(), qPrintable(peer.errorString()));
    thaw.dismiss();
    const QStringList boxes = x.waitForWindows(QStringLiteral("^系统提示$"), kReconnectTimeoutMs);
    QCOMPARE(boxes.size(), 1);
    const QString box = boxes.first();
    // Back on the link, a notice brings the notice list and the page window
    // up with another page while the box waits for its answer.
    QVERIFY(QTest::qWaitFor([&] { return peer.frames(-1, kLogIn).size() > logIns; }, kReconnectTimeoutMs));
    QVERIFY(peer.commandAndWait(
        SamplePeer::sendOp(5555, QStringLiteral("QuoteProto.PushNotify"),
                           QStringLiteral("title: \"新的通知\" alert: \"又一页\" url: \"http://127.0.0.1:%1/manual.html\"")
                               .arg(peer.httpPort())),
        kPeerTimeoutMs));
    const QString otherShot = dir.filePath(QStringLiteral("other-page.png"));
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     if (!x.screenshot(otherShot, page))
                         return false;
                     const QImage image(otherShot);
                     const QRect lower(0, image.height() / 2, image.width(), image.height() / 2);
                     return !image.isNull() && PixelChecks::pixelsNear(image, lower, kNoticePageColour) == 0;
                 },
                 kWindowTimeoutMs),
             qPrintable(otherShot));
    const QStringList notices = x.waitForWindows(QStringLiteral("^消息通知$"), kWindowTimeoutMs);
    QCOMPARE(notices.size(), 1);
    QList<quint64> order;
    const bool onTop = XvfbSession::waitUntil(
        [&] {
            order = stacking(x);
            return order.contains(notices.first().toULongLong()) && order.contains(page.toULongLong())
                && order.last() == box.toULongLong() && active() == box;
        },
        kWindowTimeoutMs);
    QStringList shown;
    for (quint64 id : qAsConst(order))
        shown << QString::number(id);
    QVERIFY2(onTop, qPrintable(QStringLiteral("box %1, page %2, notices %3, main %4, active %5, stacking %6")
                                   .arg(box, page, notices.first(), main, active(), shown.join(QLatin1Char(' ')))));
    QVERIFY(pressReturn(x));
    QVERIFY(XvfbSession::waitUntil([&] { return x.findWindows(QStringLiteral("^系统提示$")).isEmpty(); }, kWindowTimeoutMs));

    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(tst_ChatPictures)
#include "tst_chatpictures.moc"

// Pictures in the chat of the real program against the sample quote server
// and its HTTP side, on a private X server with a window manager: a picture
// picked with the picture button goes out with Return; a double click on it
// opens the viewer, named after the program, in front of the chat window and
// centred over it; Escape closes the viewer and the picture is drawn as
// before; a click on its thumbnail in the 图片 panel brings the message back
// into view after later texts pushed it out. Run with the usual umask 022,
// every folder and file the session made under the user folders is its
// owner's only, during the session and after it.
#include "filechecks.h"
#include "quotepeerprocess.h"
#include "pixelchecks.h"
#include "programfolder.h"
#include "programrun.h"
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

#include <sys/stat.h>

using SamplePeer::click;
using SamplePeer::kPictureColour;
using SamplePeer::startWithFiles;
using SamplePeer::writePicture;

namespace {

constexpr int kWindowTimeoutMs = XvfbSession::kWindowTimeoutMs;
constexpr int kPeerTimeoutMs = 30000;
constexpr int kExitTimeoutMs = 30000;
// The picture button in the input's tool row, from the chat window's left
// and bottom edges.
constexpr int kImageButtonX = 319;
constexpr int kImageButtonFromBottom = 132;
// Inside the input, below the tool row.
constexpr int kInputFromBottom = 80;
// The 图片 button of the conversation's title, right of its clock.
constexpr int kGalleryButtonFromRight = 25;
constexpr int kSendMessage = 20001;
constexpr int kGetMessages = 20002;
// Enough picture pixels to say the picture is shown (it is 120 x 90).
constexpr int kShownDots = 400;

// The bounding box of the picture's colour inside area, empty when fewer
// than kShownDots pixels have it.
QRect pictureBox(const QImage &shot, const QRect &area)
{
    QRect box;
    int dots = 0;
    const QRect inside = area & shot.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (qAbs(c.red() - kPictureColour.red()) <= 7 && qAbs(c.green() - kPictureColour.green()) <= 7
                && qAbs(c.blue() - kPictureColour.blue()) <= 7) {
                box |= QRect(x, y, 1, 1);
                ++dots;
            }
        }
    }
    return dots >= kShownDots ? box : QRect();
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

} // namespace

using namespace SampleChat;

class tst_ChatPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictureSentViewedAndFound();
};

void tst_ChatPictures::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void tst_ChatPictures::pictureSentViewedAndFound()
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
    // The program inherits the usual umask.
    const mode_t previousMask = ::umask(022);
    const auto restoreMask = qScopeGuard([previousMask] { ::umask(previousMask); });
    const QString users = dir.filePath(QStringLiteral("home/.local/share/qenlora/Users"));
    const QString guide = dir.filePath(QStringLiteral("home/.local/share/qenlora/AllUsers/guide.json"));

    XvfbSession x;
    QProcess program;
    QString failed;
    const QString main = startOnScreen(x, program, dir.path(), &failed);
    QVERIFY2(!main.isEmpty(), qPrintable(failed));

    QVERIFY(peer.waitForFrame(-1, 20004, kPeerTimeoutMs));
    const QPoint dot = waitForUnreadDot(x, main, dir.filePath(QStringLiteral("mainwnd.png")), kPeerTimeoutMs);
    QVERIFY(!dot.isNull());
    const QString chat = openChatWindow(x, main, dot);
    QVERIFY(!chat.isEmpty());
    QVERIFY(peer.waitForFrame(-1, kGetMessages, kPeerTimeoutMs));
    QTest::qWait(1500);
    QVERIFY(clickConversation(x, chat, 1));
    QTest::qWait(1500);
    const QRect chatRect = x.windowGeometry(chat);

    // The picture button's dialog; after it Return sends the picture.
    QVERIFY(click(x, chat, QPoint(kImageButtonX, chatRect.height() - kImageButtonFromBottom)));
    const QStringList pickers = x.waitForWindows(kPicturePicker, kWindowTimeoutMs);
    QCOMPARE(pickers.size(), 1);
    x.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), pickers.first()}, 5000);
    QVERIFY(x.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), picture}).ok());
    QVERIFY(x.key(pickers.first(), QStringLiteral("Return")));
    QVERIFY(XvfbSession::waitUntil([&] { return x.findWindows(kPicturePicker).isEmpty(); }, kWindowTimeoutMs));
    const int sentBefore = peer.frames(-1, kSendMessage).size();
    QTest::qWait(500);
    QVERIFY(x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Return")}).ok());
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
    // The send is confirmed before the picture is opened.
    QTest::qWait(1500);
    QVERIFY(x.screenshot(sentShot, chat));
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
    QTest::qWait(500);
    const QString afterShot = dir.filePath(QStringLiteral("chat-after-viewer.png"));
    QVERIFY(x.screenshot(afterShot, chat));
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
    QTest::qWait(1000);
    const QString pushedShot = dir.filePath(QStringLiteral("chat-pushed.png"));
    QVERIFY(x.screenshot(pushedShot, chat));
    QVERIFY2(pictureBox(QImage(pushedShot), display).isEmpty(), qPrintable(pushedShot));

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

    // The thumbnail's download, too.
    QVERIFY2(notPrivate(users).isEmpty(), qPrintable(notPrivate(users).join(QStringLiteral(", "))));

    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(notPrivate(users).isEmpty(), qPrintable(notPrivate(users).join(QStringLiteral(", "))));
    if (QFileInfo::exists(guide))
        QCOMPARE(FileChecks::octal(FileChecks::modeOf(guide)), FileChecks::octal(0600));
}

QTEST_MAIN(tst_ChatPictures)
#include "tst_chatpictures.moc"

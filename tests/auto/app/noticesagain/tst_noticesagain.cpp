// The program against the quote peer, on a private X server with a window
// manager, as a user meets the firm's notices: the server sends the same
// notice three times (as it does at log-ins and reconnects) and the box lists
// it once and opens its page once; a click on its row opens the page again
// (drawn by the web program); F7 clears the 资讯 count; once the box is
// closed, the 资讯 side-bar button brings it back.
#include "quotepeerprocess.h"
#include "pixelchecks.h"
#include "programfolder.h"
#include "programrun.h"
#include "samplechatsteps.h"
#include "samplepeersteps.h"
#include "stillwindow.h"
#include "xvfbsession.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using SamplePeer::click;
using SamplePeer::dataLog;
using SamplePeer::pagesWithoutNotice;
using SamplePeer::sendOp;
using SamplePeer::startSample;

namespace {

constexpr int kWindowTimeoutMs = XvfbSession::kWindowTimeoutMs;
constexpr int kPeerTimeoutMs = 30000;
constexpr int kExitTimeoutMs = 30000;
constexpr int kLoginCmd = 1001;
constexpr int kNoticeCmd = 5555;
constexpr int kInfoCmd = 5556;
constexpr int kSideBarWidth = 70;
// The first row of the notice box, below its heading: from the box's top.
constexpr int kFirstRowY = 75;

// The pure red pixels (the page buttons' badge) of the side bar in a picture
// of the main window, and the box around them.
QRect sideBarRed(const QString &shot, int *count = nullptr)
{
    const QImage image(shot);
    QRect box;
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < qMin(kSideBarWidth, image.width()); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) == 0xFF0000) {
                box |= QRect(x, y, 1, 1);
                ++n;
            }
        }
    }
    if (count)
        *count = n;
    return box;
}

int redCount(const QString &shot)
{
    int n = 0;
    sideBarRed(shot, &n);
    return n;
}

// The sample server with its pages but not their own notice, and the
// program folder below root pointed at it. Empty, or what failed.
QString startWithoutNotice(QuotePeerProcess &peer, const QString &root)
{
    const QString pages = pagesWithoutNotice(root);
    if (pages.isEmpty())
        return QStringLiteral("the pages without their notice could not be written");
    return startSample(peer, root, {QStringLiteral("--web"), pages});
}

// The program on screen against the sample without its notice, logged in,
// its main window drawn and holding still (the window manager done with
// bringing it up, so that a box that comes later keeps the keys): what a
// test of the box starts from.
struct SettledProgram
{
    QuotePeerProcess peer;
    QTemporaryDir dir;
    XvfbSession x;
    QProcess program;
    // The main window's id once started.
    QString main;
    QString failed;

    // The settled main window's picture goes to shot (main.png in the
    // folder when none is named). False with failed.
    bool start(const QString &shot = QString())
    {
        const QString shotPath = shot.isEmpty() ? dir.filePath(QStringLiteral("main.png")) : shot;
        failed = !dir.isValid() ? QStringLiteral("no folder for the program") : startWithoutNotice(peer, dir.path());
        if (!failed.isEmpty())
            return false;
        keepIfAsked(dir);
        main = startOnScreen(x, program, dir.path(), &failed);
        if (main.isEmpty())
            return false;
        if (!peer.waitForFrame(-1, kLoginCmd, kPeerTimeoutMs)) {
            failed = QStringLiteral("no log-in reached the sample");
            return false;
        }
        if (!waitUntilPainted(x, main, shotPath, 4, kWindowTimeoutMs)
            || !waitUntilSettled(x, main, shotPath, kWindowTimeoutMs, QRect(0, 0, kSideBarWidth, 1080))) {
            failed = QStringLiteral("the main window did not settle");
            return false;
        }
        return true;
    }

    // Closes the program as a user does; empty when it ended with 0.
    QString end()
    {
        endProgram(program, kExitTimeoutMs);
        if (program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0)
            return QString();
        return howItEnded();
    }

    QString howItEnded() const
    {
        return QStringLiteral("the program ended: status %1, code %2").arg(program.exitStatus()).arg(program.exitCode());
    }
};

// The ground of the row that has the keys, in either skin: the box around
// it in a picture of the notice box, left of the scroll bar; empty when no
// row shows the focus.
QRect focusFrame(const QImage &box)
{
    QRect found;
    for (const QColor &ground : {QColor(0x24, 0x30, 0x47), QColor(0xdb, 0xe6, 0xf7)}) {
        const QRect inside(12, 0, qMax(0, box.width() - 42), box.height());
        if (PixelChecks::pixelsNear(box, inside, ground, 3) < 200)
            continue;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QColor c = box.pixelColor(x, y);
                if (qAbs(c.red() - ground.red()) <= 3 && qAbs(c.green() - ground.green()) <= 3
                    && qAbs(c.blue() - ground.blue()) <= 3)
                    found |= QRect(x, y, 1, 1);
            }
        }
    }
    return found;
}

// Waits until the focus frame in a picture of the box, shot into shotPath,
// satisfies where(); the last frame seen.
template <typename Where>
QRect waitForFocusFrame(const XvfbSession &x, const QString &box, const QString &shotPath, Where where, int timeoutMs)
{
    QRect frame;
    XvfbSession::waitUntil([&] { return x.screenshot(shotPath, box) && where(frame = focusFrame(QImage(shotPath))); },
                           timeoutMs);
    return frame;
}
int pageRequests(QuotePeerProcess &peer)
{
    int n = 0;
    for (const QJsonObject &e : peer.events()) {
        if (e.value("event") == "http" && e.value("path") == "/notice.html")
            ++n;
    }
    return n;
}

} // namespace

class tst_NoticesAgain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aNoticeIsListedOnceAndOpensAgain();
    void theKeysWalkTheRowsAndANewNoticeShows();
    void aBurstWhileTheBoxHasTheKeys_data();
    void aBurstWhileTheBoxHasTheKeys();
};

void tst_NoticesAgain::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void tst_NoticesAgain::aNoticeIsListedOnceAndOpensAgain()
{
    SettledProgram run;
    // The side bar drawn after the log-in, holding still: its badges as they
    // are before any notice.
    const QString before = run.dir.filePath(QStringLiteral("main-before.png"));
    QVERIFY2(run.start(before), qPrintable(run.failed));
    QVERIFY(run.peer.httpPort() > 0);
    const int redBefore = redCount(before);

    // The first time: the box lists it and its page opens.
    const QString page = QStringLiteral("http://127.0.0.1:%1/notice.html").arg(run.peer.httpPort());
    const QJsonObject notice = sendOp(kNoticeCmd, QStringLiteral("QuoteProto.PushNotify"),
                                      QStringLiteral("title: \"示例通知\" alert: \"点开在网页窗口里看\" url: \"%1\"").arg(page));
    QVERIFY(run.peer.commandAndWait(notice, kPeerTimeoutMs));
    const QStringList boxes = run.x.waitForWindows(QStringLiteral("^消息通知$"), kWindowTimeoutMs);
    QCOMPARE(boxes.size(), 1);
    const QString box = boxes.first();
    const QString pageShot = run.dir.filePath(QStringLiteral("page.png"));
    QString pageWindow = SampleChat::waitForNoticePage(run.x, pageShot, kWindowTimeoutMs);
    QVERIFY2(!pageWindow.isEmpty(), qPrintable(pageShot));
    QVERIFY(closeWithEscape(run.x, pageWindow, QStringLiteral("^资讯$")));
    // The box has the keys back: its row shows the focus frame, as it does
    // when shot again below.
    const QString once = run.dir.filePath(QStringLiteral("box-once.png"));
    QVERIFY2(!waitForFocusFrame(run.x, box, once, [](const QRect &f) { return !f.isEmpty(); }, kPeerTimeoutMs).isEmpty(),
             qPrintable(once));
    QVERIFY(QTest::qWaitFor([&] { return pageRequests(run.peer) == 1; }, kPeerTimeoutMs));

    // Twice more, as at a reconnect and the next log-in: nothing changes.
    QVERIFY(run.peer.commandAndWait(notice, kPeerTimeoutMs));
    QVERIFY(run.peer.commandAndWait(notice, kPeerTimeoutMs));
    QVERIFY(XvfbSession::waitUntil([&] { return dataLog(run.dir.path()).count("notice already listed") == 2; }, kPeerTimeoutMs));
    const QString thrice = run.dir.filePath(QStringLiteral("box-thrice.png"));
    QVERIFY(run.x.screenshot(thrice, box));
    QVERIFY2(StillWindow::visiblyDiffering(QImage(once), QImage(thrice)) == 0,
             qPrintable(QStringLiteral("%1 and %2 differ").arg(once, thrice)));
    QVERIFY(run.x.findWindows(QStringLiteral("^资讯$")).isEmpty());

    // A click on the row opens the page again.
    const QRect boxRect = run.x.windowGeometry(box);
    QVERIFY(click(run.x, box, QPoint(boxRect.width() / 2, kFirstRowY)));
    pageWindow = SampleChat::waitForNoticePage(run.x, pageShot, kWindowTimeoutMs);
    QVERIFY2(!pageWindow.isEmpty(), qPrintable(pageShot));
    QVERIFY(QTest::qWaitFor([&] { return pageRequests(run.peer) == 2; }, kPeerTimeoutMs));
    QVERIFY(closeWithEscape(run.x, pageWindow, QStringLiteral("^资讯$")));
    QVERIFY(closeWithEscape(run.x, box, QStringLiteral("^消息通知$")));

    // An information message marks 资讯; F7 goes there and clears it.
    QVERIFY(run.peer.commandAndWait(sendOp(kInfoCmd, QStringLiteral("QuoteProto.CmsInfoMsg"),
                                       QStringLiteral("info_type: 2 info_msg: \"盘后资讯\"")),
                                kPeerTimeoutMs));
    const QString marked = run.dir.filePath(QStringLiteral("main-marked.png"));
    QVERIFY(XvfbSession::waitUntil([&] { return run.x.screenshot(marked, run.main) && redCount(marked) > redBefore + 20; },
                                   kPeerTimeoutMs));
    const QRect badge = sideBarRed(marked);
    QVERIFY(run.x.key(run.main, QStringLiteral("F7")));
    const QString cleared = run.dir.filePath(QStringLiteral("main-cleared.png"));
    QVERIFY2(XvfbSession::waitUntil([&] { return run.x.screenshot(cleared, run.main) && redCount(cleared) <= redBefore; },
                                    kPeerTimeoutMs),
             qPrintable(cleared));

    // The 资讯 button (its badge sat at its top right) brings the box back.
    QVERIFY(click(run.x, run.main, badge.center() + QPoint(-20, 20)));
    const QStringList again = run.x.waitForWindows(QStringLiteral("^消息通知$"), kWindowTimeoutMs);
    QCOMPARE(again.size(), 1);
    const QString back = run.dir.filePath(QStringLiteral("box-back.png"));
    QVERIFY(waitUntilPainted(run.x, again.first(), back, 4, kPeerTimeoutMs));

    const QString end = run.end();
    QVERIFY2(end.isEmpty(), qPrintable(end));
}

namespace {
// The rightmost drawn column of the box's first row's title line, left of
// the scroll bar; -1 when nothing is drawn there.
int firstTitleEnd(const QImage &box)
{
    // The skin's text is a light grey: the frames and grounds around it are
    // darker or blue.
    const int top = kFirstRowY - 24, bottom = kFirstRowY;
    int end = -1;
    for (int x = 12; x < box.width() - 30; ++x) {
        for (int y = top; y <= bottom; ++y) {
            const QRgb p = box.pixel(x, y);
            if (qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) > 150 && qAbs(qRed(p) - qBlue(p)) < 40)
                end = qMax(end, x);
        }
    }
    return end;
}

} // namespace

// Ten notices fill the box beyond its height. The top row has the keys and
// shows it with its focus frame; Down moves the frame to the next row and
// Up back; Down walks to the last row, scrolling the list, the frame with
// it; a notice that comes then is shown at the top, where the box says the
// newest are.
void tst_NoticesAgain::theKeysWalkTheRowsAndANewNoticeShows()
{
    SettledProgram run;
    QVERIFY2(run.start(), qPrintable(run.failed));
    constexpr int kOld = 10;
    for (int i = 1; i <= kOld; ++i) {
        QVERIFY(run.peer.commandAndWait(sendOp(kNoticeCmd, QStringLiteral("QuoteProto.PushNotify"),
                                           QStringLiteral("title: \"旧%1\" alert: \"内容\"").arg(i)),
                                    kPeerTimeoutMs));
    }
    const QStringList boxes = run.x.waitForWindows(QStringLiteral("^消息通知$"), kWindowTimeoutMs);
    QCOMPARE(boxes.size(), 1);
    const QString box = boxes.first();
    QVERIFY(XvfbSession::waitUntil([&] { return dataLog(run.dir.path()).count("notice: ") >= kOld; }, kPeerTimeoutMs));
    const QString focused = run.dir.filePath(QStringLiteral("box-focus-top.png"));
    QVERIFY(waitUntilPainted(run.x, box, focused, 4, kPeerTimeoutMs));
    // The newest, on top, has the keys: its frame spans the first row.
    const QRect top = waitForFocusFrame(
        run.x, box, focused, [](const QRect &f) { return f.top() < kFirstRowY - 24 && f.bottom() > kFirstRowY; },
        kPeerTimeoutMs);
    QVERIFY2(top.top() < kFirstRowY - 24 && top.bottom() > kFirstRowY, qPrintable(run.dir.path()));
    // The rows of the last notices may be made a moment after the first
    // frame shows: the picture to come back to is the settled list.
    QVERIFY2(waitUntilSettled(run.x, box, focused, kPeerTimeoutMs), qPrintable(run.dir.path()));

    // Down moves the focus to the second row: the frame is there, just below.
    QVERIFY(run.x.key(box, QStringLiteral("Down")));
    const QString moved = run.dir.filePath(QStringLiteral("box-focus-second.png"));
    const QRect firstRow(0, kFirstRowY - 30, run.x.windowGeometry(box).width(), 40);
    const auto onSecondRow = [&](const QRect &f) {
        return f.top() > top.bottom() && f.top() < top.bottom() + top.height() / 2 && f.height() == top.height();
    };
    QVERIFY2(onSecondRow(waitForFocusFrame(run.x, box, moved, onSecondRow, kPeerTimeoutMs)), qPrintable(run.dir.path()));
    // Up brings it back, as it was.
    QVERIFY(run.x.key(box, QStringLiteral("Up")));
    const QString back = run.dir.filePath(QStringLiteral("box-focus-back.png"));
    QVERIFY2(XvfbSession::waitUntil(
                 [&] { return run.x.screenshot(back, box) && QImage(back).copy(firstRow) == QImage(focused).copy(firstRow); },
                 kPeerTimeoutMs),
             qPrintable(run.dir.path()));
    QCOMPARE(focusFrame(QImage(back)), top);
    const int oldTitleEnd = firstTitleEnd(QImage(focused));
    QVERIFY(oldTitleEnd > 0);

    // To the last row: the list scrolls.
    for (int i = 1; i < kOld; ++i)
        QVERIFY(run.x.key(box, QStringLiteral("Down")));
    const QString scrolled = run.dir.filePath(QStringLiteral("box-scrolled.png"));
    // The frame went with the keys: a row further down has it, whole in sight.
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     if (!run.x.screenshot(scrolled, box))
                         return false;
                     const QImage picture(scrolled);
                     const QRect frame = focusFrame(picture);
                     return picture.copy(firstRow) != QImage(moved).copy(firstRow)
                         && picture.copy(firstRow) != QImage(focused).copy(firstRow) && frame.height() == top.height()
                         && frame.top() > top.bottom() + top.height();
                 },
                 kPeerTimeoutMs),
             qPrintable(run.dir.path()));

    // A new notice, with a title far longer than the old ones: it is the
    // first row shown.
    QVERIFY(run.peer.commandAndWait(sendOp(kNoticeCmd, QStringLiteral("QuoteProto.PushNotify"),
                                       QStringLiteral("title: \"这是刚刚到达的最新一条通知\" alert: \"内容\"")),
                                kPeerTimeoutMs));
    const QString newest = run.dir.filePath(QStringLiteral("box-newest.png"));
    QVERIFY2(XvfbSession::waitUntil([&] { return run.x.screenshot(newest, box) && firstTitleEnd(QImage(newest)) > oldTitleEnd + 60; },
                                    kPeerTimeoutMs),
             qPrintable(QStringLiteral("%1 -> %2 (%3)").arg(oldTitleEnd).arg(firstTitleEnd(QImage(newest))).arg(run.dir.path())));

    const QString end = run.end();
    QVERIFY2(end.isEmpty(), qPrintable(end));
}

namespace {
// The peer's control op that sends one notice for each title, one frame
// after the other in one go, as a server's burst comes.
QJsonObject burstOp(const QStringList &titles)
{
    QJsonArray replies;
    for (const QString &title : titles)
        replies.append(QJsonObject{{"message", QStringLiteral("QuoteProto.PushNotify")},
                                   {"text", QStringLiteral("title: \"%1\" alert: \"内容\"").arg(title)}});
    return QJsonObject{{"op", "send"}, {"cmd", kNoticeCmd}, {"reply", replies}};
}
} // namespace

void tst_NoticesAgain::aBurstWhileTheBoxHasTheKeys_data()
{
    QTest::addColumn<bool>("onOldest"); // the keys on the oldest row, else on the newest
    QTest::addColumn<int>("arriving");
    for (const int arriving : {1, 25, 2000}) {
        QTest::addRow("keys on the newest, %d coming", arriving) << false << arriving;
        QTest::addRow("keys on the oldest, %d coming", arriving) << true << arriving;
    }
}

// The box full, its newest or its oldest row with the keys, and the server
// sends 1, 25 or 2,000 notices at once: the burst drops the row with the
// keys (but for one on the newest and one notice). The program goes on: the
// newest notice is shown on top with the keys, and Down moves them on to the
// next row.
void tst_NoticesAgain::aBurstWhileTheBoxHasTheKeys()
{
    QFETCH(bool, onOldest);
    QFETCH(int, arriving);
    SettledProgram run;
    QVERIFY2(run.start(), qPrintable(run.failed));

    // A full box, its rows made and holding still.
    constexpr int kFull = 20;
    QStringList old;
    for (int i = 1; i <= kFull; ++i)
        old << QStringLiteral("旧%1").arg(i);
    QVERIFY(run.peer.commandAndWait(burstOp(old), kPeerTimeoutMs));
    const QStringList boxes = run.x.waitForWindows(QStringLiteral("^消息通知$"), kWindowTimeoutMs);
    QCOMPARE(boxes.size(), 1);
    const QString box = boxes.first();
    QVERIFY(XvfbSession::waitUntil([&] { return dataLog(run.dir.path()).count("notice: ") >= kFull; }, kPeerTimeoutMs));
    const QString full = run.dir.filePath(QStringLiteral("box-full.png"));
    QVERIFY(waitUntilPainted(run.x, box, full, 4, kPeerTimeoutMs));
    const auto onTopRow = [](const QRect &f) { return f.top() < kFirstRowY - 24 && f.bottom() > kFirstRowY; };
    const QRect top = waitForFocusFrame(run.x, box, full, onTopRow, kPeerTimeoutMs);
    QVERIFY2(onTopRow(top), qPrintable(run.dir.path()));
    QVERIFY2(waitUntilSettled(run.x, box, full, kPeerTimeoutMs), qPrintable(run.dir.path()));
    const int oldTitleEnd = firstTitleEnd(QImage(full));
    QVERIFY(oldTitleEnd > 0);

    // The box gets the keys (a key activates it), on the newest row or
    // walked down to the oldest, the list scrolled with them.
    const QString held = run.dir.filePath(QStringLiteral("box-keys.png"));
    if (onOldest) {
        for (int i = 1; i < kFull; ++i)
            QVERIFY(run.x.key(box, QStringLiteral("Down")));
        const auto atBottom = [&](const QRect &f) {
            return f.height() == top.height() && f.top() > top.bottom() + top.height();
        };
        QVERIFY2(atBottom(waitForFocusFrame(run.x, box, held, atBottom, kPeerTimeoutMs)), qPrintable(run.dir.path()));
    } else {
        QVERIFY(run.x.key(box, QStringLiteral("Up")));
        QVERIFY2(onTopRow(waitForFocusFrame(run.x, box, held, onTopRow, kPeerTimeoutMs)), qPrintable(run.dir.path()));
    }
    QVERIFY2(waitUntilSettled(run.x, box, held, kPeerTimeoutMs), qPrintable(run.dir.path()));

    // The burst, its newest with a title far longer than the old ones.
    QStringList burst;
    for (int i = 1; i < arriving; ++i)
        burst << QStringLiteral("新%1").arg(i);
    burst << QStringLiteral("这是刚刚到达的最新一条通知");
    QVERIFY(run.peer.commandAndWait(burstOp(burst), kPeerTimeoutMs));
    QVERIFY(XvfbSession::waitUntil([&] { return dataLog(run.dir.path()).count("notice: ") >= kFull + arriving; },
                                   kPeerTimeoutMs));
    const QString after = run.dir.filePath(QStringLiteral("box-after.png"));
    bool ended = false;
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     if ((ended = run.program.waitForFinished(0)))
                         return true;
                     if (!run.x.screenshot(after, box))
                         return false;
                     const QImage picture(after);
                     return firstTitleEnd(picture) > oldTitleEnd + 60 && onTopRow(focusFrame(picture));
                 },
                 kPeerTimeoutMs),
             qPrintable(run.dir.path()));
    QVERIFY2(!ended, qPrintable(run.howItEnded()));
    QVERIFY2(waitUntilSettled(run.x, box, after, kPeerTimeoutMs), qPrintable(run.dir.path()));
    QVERIFY2(onTopRow(focusFrame(QImage(after))), qPrintable(run.dir.path()));

    // Down moves the keys to the row below the newest.
    QVERIFY(run.x.key(box, QStringLiteral("Down")));
    const QString moved = run.dir.filePath(QStringLiteral("box-moved.png"));
    const auto onSecondRow = [&](const QRect &f) {
        return f.top() > top.bottom() && f.top() < top.bottom() + top.height() / 2 && f.height() == top.height();
    };
    QVERIFY2(onSecondRow(waitForFocusFrame(run.x, box, moved, onSecondRow, kPeerTimeoutMs)), qPrintable(run.dir.path()));

    QCOMPARE(run.program.state(), QProcess::Running);
    const QString end = run.end();
    QVERIFY2(end.isEmpty(), qPrintable(end));
}

QTEST_MAIN(tst_NoticesAgain)
#include "tst_noticesagain.moc"

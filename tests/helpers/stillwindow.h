#pragma once

// What of the program's main window changes by itself, for the window tests
// that compare pictures of it against the sample quote server: the index
// figures of the status bar and its motion strip (the server's pushes and
// the program's polls), the clock, a blinking caret. A comparison either
// holds the sample market still first (holdMarket) or leaves out those
// widgets, placed by the window's own size (selfChanging); the clock and a
// caret are left out always. A picture that later ones are compared with
// is taken only once the window has settled (settledPicture): what it waits
// for from the server has come and is drawn. Header-only; include with
// ${PROJECT_SOURCE_DIR}/tests/helpers and tests/peers on the path.

#include "pixelchecks.h"
#include "quotepeerprocess.h"
#include "xvfbsession.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

namespace StillWindow {

// The sample market's Shanghai time of day when a window test starts: the
// program polls (the motion strip among others) from 07:00 to 16:59 by the
// server's clock, so a run at any hour of the machine's day sees the same
// program, one that does not poll. VORN_TEST_MARKET_TIME=HH:MM[:SS] runs
// the tests at another hour (a held market keeps the window still then too).
inline QString marketTime()
{
    const QString asked = qEnvironmentVariable("VORN_TEST_MARKET_TIME");
    return asked.isEmpty() ? QStringLiteral("20:00:00") : asked;
}

// The peer's arguments with that time of day, when they play the market and
// set no time of their own.
inline QStringList withMarketTime(QStringList peerArgs)
{
    if (peerArgs.contains(QStringLiteral("--market")) && !peerArgs.contains(QStringLiteral("--market-time")))
        peerArgs << QStringLiteral("--market-time") << marketTime();
    return peerArgs;
}

// Asks the sample market to stop (held) or go on with its pushes: held, the
// prices and the motion list stay as they are. False when the peer did not
// take the command.
inline bool holdMarket(QuotePeerProcess &peer, bool held = true)
{
    return peer.commandAndWait(QJsonObject{{"op", "hold"}, {"enabled", held}}, 30000);
}

// The main window's parts, from its size: the status bar along its bottom,
// its two rows (the indexes; the motion strip, the search box, the plug and
// the clock), and the clock at the right end of the second row.
constexpr int kStatusBarHeight = 42;
constexpr int kClockWidth = 66;

inline QRect statusBar(const QSize &window)
{
    return QRect(0, window.height() - kStatusBarHeight - 1, window.width(), kStatusBarHeight + 1);
}

inline QRect indexRow(const QSize &window)
{
    return QRect(0, window.height() - kStatusBarHeight - 1, window.width(), kStatusBarHeight / 2 + 1);
}

inline QRect motionRow(const QSize &window)
{
    return QRect(0, window.height() - kStatusBarHeight / 2 - 1, window.width() - kClockWidth, kStatusBarHeight / 2 + 1);
}

inline QRect clock(const QSize &window)
{
    return QRect(window.width() - kClockWidth, window.height() - kStatusBarHeight / 2 - 1, kClockWidth,
                 kStatusBarHeight / 2 + 1);
}

// What changes by itself in a picture of the main window of this size: the
// clock always; the index row and the motion row as well unless the market
// is held (a test that walks the controls of the motion row holds it, since
// leaving the row out would leave out its controls too).
inline QList<QRect> selfChanging(const QSize &window, bool marketHeld)
{
    QList<QRect> masks{clock(window)};
    if (!marketHeld)
        masks << indexRow(window) << motionRow(window);
    return masks;
}

// A blinking caret is one or two pixels wide and a line of text high: a
// difference this small is a blink, not a change of what is shown.
constexpr int kCaretPixels = 50;

// Pixels that differ between two pictures as an eye sees it, not by a shade
// of rounding, outside masks, and the box around them in *where; -1 for
// pictures of different sizes.
inline int visiblyDiffering(const QImage &a, const QImage &b, const QList<QRect> &masks = {}, QRect *where = nullptr)
{
    if (a.size() != b.size() || a.isNull())
        return -1;
    int n = 0;
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            bool masked = false;
            for (const QRect &m : masks)
                masked = masked || m.contains(x, y);
            if (masked)
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qMax(qAbs(qRed(p) - qRed(q)), qMax(qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q)))) > 25) {
                ++n;
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    if (where)
        *where = box;
    return n;
}

// The clock's time of day in a picture of the main window: the right end
// of the second row, right of the plug.
inline QRect clockTime(const QSize &window)
{
    return QRect(window.width() - 38, window.height() - kStatusBarHeight / 2, 36, kStatusBarHeight / 2 - 1);
}

// The rows of an area that hold anything but its background.
inline int inkedRows(const QImage &image, const QRect &area)
{
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty())
        return 0;
    const QRgb ground = PixelChecks::mostCommon(image, r).rgb();
    int rows = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        bool inked = false;
        for (int x = r.left(); x <= r.right() && !inked; ++x) {
            const QRgb p = image.pixel(x, y);
            inked = qMax(qAbs(qRed(p) - qRed(ground)), qMax(qAbs(qGreen(p) - qGreen(ground)), qAbs(qBlue(p) - qBlue(ground))))
                > 60;
        }
        rows += inked;
    }
    return rows;
}

// Strongly coloured pixels of an area: the red and green of a rise and a
// fall, as against the greys of names and of figures that are not live.
inline int colouredPixels(const QImage &image, const QRect &area)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int hi = qMax(qRed(p), qMax(qGreen(p), qBlue(p))), lo = qMin(qRed(p), qMin(qGreen(p), qBlue(p)));
            n += hi - lo > 90;
        }
    }
    return n;
}

// The clock reads a time: its digits fill the height of a digit, where
// --:--:-- inks only a few rows.
inline bool clockAnswered(const QImage &window)
{
    return inkedRows(window, clockTime(window.size())) >= 8;
}

// The indexes show the market's figures: some rise or fall, in colour.
inline bool figuresIn(const QImage &window)
{
    return colouredPixels(window, indexRow(window.size())) > 50;
}

// The pushed notices (5555) the peer has sent so far.
inline int noticesSent(QuotePeerProcess &peer)
{
    int sent = 0;
    for (const QJsonObject &e : peer.events())
        sent += e.value(QStringLiteral("event")).toString() == QLatin1String("sent") && e.value(QStringLiteral("cmd")).toInt() == 5555;
    return sent;
}

// What a window test waits for: everything, or all but the clock's answer
// (a test that holds the time answer back to show that nothing it compares
// depends on when, or whether, the clock answers).
enum class Clock { Answered, Any };

// Whether a picture of the main window shows it settled in what a test
// does not own: the clock answered, the figures in, and the box of the
// notices the server pushed up (so a test that closes that box takes its
// picture first). Empty when settled, else what is still missing.
inline QString notSettled(const QImage &window, QuotePeerProcess &peer, const XvfbSession &x, Clock clock = Clock::Answered)
{
    if (window.isNull())
        return QStringLiteral("no picture of the window");
    if (clock == Clock::Answered && !clockAnswered(window))
        return QStringLiteral("the clock reads --:--:--");
    if (!figuresIn(window))
        return QStringLiteral("no index figures");
    if (noticesSent(peer) > 0 && x.findWindows(QStringLiteral("^消息通知$")).isEmpty())
        return QStringLiteral("the notices pushed are not shown");
    return {};
}

// The picture a window test compares later ones with: taken (by shoot) once
// the window has settled, and two in a row alike outside masks, since a
// picture takes long enough for a change under way to show between them.
// Null, with *why saying what was missing, when that did not come within
// timeoutMs.
inline QImage settledPicture(const std::function<QImage()> &shoot, QuotePeerProcess &peer, const XvfbSession &x,
                             const QList<QRect> &masks, int timeoutMs, QString *why = nullptr,
                             Clock clock = Clock::Answered)
{
    QImage last;
    QString missing;
    const bool settled = XvfbSession::waitUntil(
        [&] {
            const QImage next = shoot();
            missing = notSettled(next, peer, x, clock);
            const bool still = missing.isEmpty() && visiblyDiffering(next, last, masks) == 0;
            if (missing.isEmpty() && !still)
                missing = QStringLiteral("the window is still changing");
            last = next;
            return still;
        },
        timeoutMs);
    if (why)
        *why = missing;
    return settled ? last : QImage();
}

} // namespace StillWindow

#pragma once

// What of the program's main window changes by itself, for the window tests
// that compare pictures of it against the sample quote server: the index
// figures of the status bar and its motion strip (the server's pushes and
// the program's polls), the clock, a blinking caret. A comparison either
// holds the sample market still first (holdMarket) or leaves out those
// widgets, placed by the window's own size (selfChanging); the clock and a
// caret are left out always. Header-only; include with
// ${PROJECT_SOURCE_DIR}/tests/helpers and tests/peers on the path.

#include "quotepeerprocess.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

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

} // namespace StillWindow

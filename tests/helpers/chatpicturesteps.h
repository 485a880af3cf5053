#pragma once

// Steps of the window tests that send and view pictures in the real
// program's chat window: where the picture button and the message display
// are, finding the sample picture's colour or the not-sent mark in a
// screenshot, picking a file
// with the button's dialog, and the viewers open. Header-only; include with
// ${PROJECT_SOURCE_DIR}/tests/helpers and tests/peers on the path.

#include "adviserchat.h"
#include "quotepeerprocess.h"
#include "samplechatsteps.h"
#include "samplepeersteps.h"
#include "xvfbsession.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

namespace ChatPicture {

// The picture button in the input's tool row, from the chat window's left
// and bottom edges.
constexpr int kImageButtonX = 319;
constexpr int kImageButtonFromBottom = 132;
// Enough picture pixels to say the picture is shown (it is 120 x 90).
constexpr int kShownDots = 400;

// The bounding box of the pixels inside area that matches takes, empty
// when fewer than dots pixels are such.
inline QRect boxWhere(const QImage &shot, const QRect &area, const std::function<bool(const QColor &)> &matches,
                      int dots)
{
    QRect box;
    int count = 0;
    const QRect inside = area & shot.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (matches(shot.pixelColor(x, y))) {
                box |= QRect(x, y, 1, 1);
                ++count;
            }
        }
    }
    return count >= dots ? box : QRect();
}

// The bounding box of colour inside area, empty when fewer than dots pixels
// have it.
inline QRect colourBox(const QImage &shot, const QRect &area, const QColor &colour = SamplePeer::kPictureColour,
                       int dots = kShownDots)
{
    return boxWhere(
        shot, area,
        [&](const QColor &c) {
            return qAbs(c.red() - colour.red()) <= 7 && qAbs(c.green() - colour.green()) <= 7
                && qAbs(c.blue() - colour.blue()) <= 7;
        },
        dots);
}

// The red line that says a message was not sent: thin text, so its pixels
// are the red blended into the light display (green and blue alike, unlike
// the orange of a head picture); the box of those, or empty.
constexpr int kFailedDots = 40;
inline QRect failedMarkBox(const QImage &shot, const QRect &area)
{
    return boxWhere(
        shot, area,
        [](const QColor &c) {
            return c.red() >= 180 && c.red() - c.green() >= 70 && c.red() - c.blue() >= 80
                && qAbs(c.green() - c.blue()) <= 20;
        },
        kFailedDots);
}

// The sent picture's box inside area, empty when it is not shown there.
inline QRect pictureBox(const QImage &shot, const QRect &area)
{
    return colourBox(shot, area);
}

// The message display of the chat window, between the conversation's title
// and the tool row, for a window of size and a panel of panelWidth beside it.
inline QRect displayArea(const QSize &size, int panelWidth = 0)
{
    return QRect(SampleChat::kListWidth, SampleChat::kFirstRow, size.width() - SampleChat::kListWidth - panelWidth,
                 size.height() - SampleChat::kFirstRow - kImageButtonFromBottom - 10);
}

// The input below the tool row, for a window of size and a panel of
// panelWidth beside it.
inline QRect inputArea(const QSize &size, int panelWidth = 0)
{
    return QRect(SampleChat::kListWidth, size.height() - kImageButtonFromBottom + 15,
                 size.width() - SampleChat::kListWidth - panelWidth, kImageButtonFromBottom - 15);
}

// Picks path with the picture button's dialog of the chat window.
inline bool pickFile(const XvfbSession &x, const QString &chat, const QString &path,
                     int timeoutMs = XvfbSession::kWindowTimeoutMs)
{
    const QRect chatRect = x.windowGeometry(chat);
    if (!SamplePeer::click(x, chat, QPoint(kImageButtonX, chatRect.height() - kImageButtonFromBottom)))
        return false;
    const QStringList pickers = x.waitForWindows(SampleChat::kPicturePicker, timeoutMs);
    if (pickers.size() != 1)
        return false;
    x.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), pickers.first()}, 5000);
    if (!x.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), path}).ok()
        || !x.key(pickers.first(), QStringLiteral("Return")))
        return false;
    return XvfbSession::waitUntil([&] { return x.findWindows(SampleChat::kPicturePicker).isEmpty(); }, timeoutMs);
}

// The viewers open: windows titled viewerTitle (the program's name), but
// the main window.
inline QStringList viewers(const XvfbSession &x, const QString &main, const QString &viewerTitle)
{
    QStringList found = x.findWindows(viewerTitle);
    found.removeAll(main);
    return found;
}

// How long a step waits for the sample server's answer and what it draws.
constexpr int kPeerTimeoutMs = 30000;
using AdviserChat::kAdviser;

// Waits until the peer has answered every page it was asked for and the
// chat window above its input (where the caret blinks) holds still: the
// pages are drawn.
inline bool waitForPagesDrawn(const XvfbSession &x, QuotePeerProcess &peer, const QString &chat,
                              int timeoutMs = kPeerTimeoutMs)
{
    const QString shot =
        QDir::temp().filePath(QStringLiteral("chat-pages-%1.png").arg(QCoreApplication::applicationPid()));
    const bool settled = SampleChat::waitForPagesDrawn(x, peer, chat, timeoutMs, kImageButtonFromBottom, shot);
    QFile::remove(shot);
    return settled;
}

// Opens the chat window with the unread dot and in it the adviser's
// conversation, drawn; the chat window, or empty. *row, when given, is where
// the adviser's conversation is listed.
inline QString openAdviserChat(const XvfbSession &x, QuotePeerProcess &peer, const QString &main, const QString &shot,
                               int *row = nullptr, int timeoutMs = kPeerTimeoutMs)
{
    return AdviserChat::open(x, peer, main, shot, kAdviser, timeoutMs,
                             [&](const QString &chat) { return waitForPagesDrawn(x, peer, chat, timeoutMs); }, row);
}

} // namespace ChatPicture

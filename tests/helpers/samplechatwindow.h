#pragma once

// Opening the sample's chat window in the real program as a user does: the
// chat button on the main window's title bar blinks a dot for the unread
// text; a click left of the dot opens the window "青语". Header-only.

#include "xvfbsession.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

namespace SampleChatWindow {

constexpr int kTitleBarHeight = 40;
// The chat window's own title row and the list's heading above the first row.
constexpr int kChatTitleHeight = 30;
constexpr int kListHeadingHeight = 74;
constexpr int kRowHeight = 65;
constexpr int kListWidth = 260;

// The unread dot the chat button blinks (pure red, then pure green) within
// the title bar of the picture: its top-left corner, or a null point.
inline QPoint unreadDot(const QImage &shot)
{
    for (const QRgb colour : {qRgb(255, 0, 0), qRgb(0, 255, 0)}) {
        QRect box;
        int count = 0;
        for (int y = 0; y < qMin(kTitleBarHeight, shot.height()); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if ((shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                    box |= QRect(x, y, 1, 1);
                    ++count;
                }
            }
        }
        // A 6 x 6 px ellipse and nothing else of that colour.
        if (count >= 16 && box.width() <= 8 && box.height() <= 8)
            return box.topLeft();
    }
    return {};
}

// Waits for the dot on the main window (pictures go to shotPath); a null
// point when it does not come within the bound.
inline QPoint waitForUnreadDot(const XvfbSession &x, const QString &main, const QString &shotPath, int timeoutMs)
{
    QPoint dot;
    XvfbSession::waitUntil(
        [&] {
            if (!x.screenshot(shotPath, main))
                return false;
            dot = unreadDot(QImage(shotPath));
            return !dot.isNull();
        },
        timeoutMs);
    return dot;
}

// Clicks the chat button beside the dot and returns the chat window's id;
// empty when it does not come.
inline QString clickChatButton(const XvfbSession &x, const QString &main, const QPoint &dot)
{
    // The caption is left of the dot, inside the 50 px button.
    if (!x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), main,
                                           QString::number(dot.x() - 10), QString::number(kTitleBarHeight / 2),
                                           QStringLiteral("click"), QStringLiteral("1")})
             .ok())
        return {};
    const QStringList chats = x.waitForWindows(QStringLiteral("^青语$"), XvfbSession::kWindowTimeoutMs);
    return chats.size() == 1 ? chats.first() : QString();
}

} // namespace SampleChatWindow

#pragma once

// Steps through the sample quote server's chat in the real program's
// windows, as a user with a mouse would. Header-only; include with
// ${PROJECT_SOURCE_DIR}/tests/helpers on the path.

#include "xvfbsession.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QString>

namespace SampleChat {

// The main window's title bar, the chat window's own title row, the
// conversation list's heading above its first row, and its rows.
constexpr int kTitleBarHeight = 40;
constexpr int kChatTitleHeight = 30;
constexpr int kListHeadingHeight = 74;
constexpr int kRowHeight = 65;
constexpr int kListWidth = 260;
constexpr int kFirstRow = kChatTitleHeight + kListHeadingHeight;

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

// Waits for the unread dot in the main window's title bar; shot is where
// the last picture is left for a look.
inline QPoint waitForUnreadDot(const XvfbSession &x, const QString &main, const QString &shot, int timeoutMs)
{
    QPoint dot;
    XvfbSession::waitUntil(
        [&] {
            if (!x.screenshot(shot, main))
                return false;
            dot = unreadDot(QImage(shot));
            return !dot.isNull();
        },
        timeoutMs);
    return dot;
}

// Clicks the chat button (its caption is left of the unread dot, inside the
// 50 px button) and returns the chat window, or an empty string.
inline QString openChatWindow(const XvfbSession &x, const QString &main, const QPoint &dot)
{
    if (!x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), main,
                                           QString::number(dot.x() - 10), QString::number(kTitleBarHeight / 2),
                                           QStringLiteral("click"), QStringLiteral("1")})
             .ok())
        return {};
    const QStringList chats = x.waitForWindows(QStringLiteral("^青语$"), XvfbSession::kWindowTimeoutMs);
    return chats.size() == 1 ? chats.first() : QString();
}

// Clicks row (0 = first) of the chat window's conversation list.
inline bool clickConversation(const XvfbSession &x, const QString &chat, int row)
{
    return x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), chat,
                                             QString::number(kListWidth / 2),
                                             QString::number(kFirstRow + row * kRowHeight + kRowHeight / 2),
                                             QStringLiteral("click"), QStringLiteral("1")})
        .ok();
}

// Types text into the focused input of the chat window and sends it with
// Return.
inline bool typeAndSend(const XvfbSession &x, const QString &chat, const QString &text)
{
    x.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), chat}, 5000);
    return x.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text})
               .ok()
        && x.key(chat, QStringLiteral("Return"));
}

} // namespace SampleChat

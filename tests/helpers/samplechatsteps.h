#pragma once

// Steps through the sample quote server's chat in the real program's
// windows, as a user with a mouse would. Header-only; include with
// ${PROJECT_SOURCE_DIR}/tests/helpers on the path.

#include "pixelchecks.h"
#include "programrun.h"
#include "xvfbsession.h"

#include <QColor>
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
// The history panel beside the conversation, the room the conversation
// keeps beside it, and the clock button in the conversation's title.
constexpr int kHistoryWidth = 300;
constexpr int kConversationRoom = 480;
constexpr int kHistoryButtonFromRight = 60;
constexpr int kHistoryButtonY = 41;
// The conversation's title row (with the clock), below which the panel
// opens; the panel's search field under its own title and the peer's
// heading, from the top of the chat window.
constexpr int kConversationTitleHeight = 80;
constexpr int kHistorySearchTop = kChatTitleHeight + kConversationTitleHeight + 1 + 38 + 55;
constexpr int kHistorySearchHeight = 26;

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

// Clicks the history clock of the open conversation and waits until the
// window has grown to hold the history panel beside it; returns the
// window's geometry then (too narrow when it did not grow).
inline QRect openHistoryPanel(const XvfbSession &x, const QString &chat)
{
    const QRect before = x.windowGeometry(chat);
    x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), chat,
                                      QString::number(before.width() - kHistoryButtonFromRight),
                                      QString::number(kChatTitleHeight + kHistoryButtonY), QStringLiteral("click"),
                                      QStringLiteral("1")});
    QRect grown;
    XvfbSession::waitUntil(
        [&] {
            grown = x.windowGeometry(chat);
            return grown.width() >= kListWidth + kConversationRoom + kHistoryWidth;
        },
        XvfbSession::kWindowTimeoutMs);
    return grown;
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

// The picture button's file dialog, by its title.
inline const QString kPicturePicker = QStringLiteral("^请选择图片文件$");

// The background of the sample server's notice page (sample_web.json).
inline const QColor kNoticePageColour(0x1f, 0x6f, 0x8b);

// Waits for the 资讯 web window and for the web program to draw the notice
// page in it: most of the window's lower half (below the page's text) has
// the page's colour. Returns the window, or an empty string; shot is where
// the last picture is left for a look.
inline QString waitForNoticePage(const XvfbSession &x, const QString &shot, int timeoutMs)
{
    QString window;
    XvfbSession::waitUntil(
        [&] {
            const QStringList found = x.findWindows(QStringLiteral("^资讯$"));
            if (found.size() != 1 || !x.screenshot(shot, found.first()))
                return false;
            const QImage image(shot);
            const QRect lower(0, image.height() / 2, image.width(), image.height() / 2);
            if (image.isNull()
                || PixelChecks::pixelsNear(image, lower, kNoticePageColour) * 2 < lower.width() * lower.height())
                return false;
            window = found.first();
            return true;
        },
        timeoutMs);
    return window;
}

// The sample's notice opens its box and its page window after the log-in:
// waits for both and closes each with Escape, the page first.
inline bool closeLogInNotice(const XvfbSession &x, int timeoutMs)
{
    const QStringList boxes = x.waitForWindows(QStringLiteral("^消息通知$"), timeoutMs);
    const QStringList pages = x.waitForWindows(QStringLiteral("^资讯$"), timeoutMs);
    return boxes.size() == 1 && pages.size() == 1 && closeWithEscape(x, pages.first(), QStringLiteral("^资讯$"))
        && closeWithEscape(x, boxes.first(), QStringLiteral("^消息通知$"));
}

} // namespace SampleChat

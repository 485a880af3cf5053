#pragma once

// Opens the real program's chat window by its unread dot and in it the
// adviser's conversation (the list's second row, unless it is open already),
// as the sample quote server serves them. Header-only; include with
// ${PROJECT_SOURCE_DIR}/tests/helpers and tests/peers on the path.

#include "samplechatpages.h"
#include "samplechatsteps.h"
#include "quotepeerprocess.h"
#include "xvfbsession.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QString>
#include <QtTest>

#include <functional>

namespace AdviserChat {

// The list of conversations with their last texts.
constexpr int kConversationListCmd = 20004;
// The adviser of the sample's chat world.
constexpr int kAdviser = 9002;

// The chat window, or empty when a step failed. shot is where the main
// window's picture (for the dot) is taken; pagesDrawn waits until the pages
// asked for are answered and drawn in the chat window. *row, when given, is
// where the adviser's conversation is listed.
inline QString open(const XvfbSession &x, QuotePeerProcess &peer, const QString &main, const QString &shot,
                    int adviser, int timeoutMs, const std::function<bool(const QString &chat)> &pagesDrawn,
                    int *row = nullptr)
{
    if (row)
        *row = 1;
    if (!peer.waitForFrame(-1, kConversationListCmd, timeoutMs))
        return {};
    const QPoint dot = SampleChat::waitForUnreadDot(x, main, shot, timeoutMs);
    if (dot.isNull())
        return {};
    const int pages = peer.frames(-1, SampleChat::kGetMessagesCmd).size();
    const QString chat = SampleChat::openChatWindow(x, main, dot);
    if (chat.isEmpty() || !peer.waitForFrame(-1, SampleChat::kGetMessagesCmd, timeoutMs) || !pagesDrawn(chat))
        return {};
    if (SampleChat::askedForConversation(peer, pages, adviser)) {
        if (row)
            *row = 0;
        return chat;
    }
    const int more = peer.frames(-1, SampleChat::kGetMessagesCmd).size();
    // On a busy machine a click can come before the list holds the row (its
    // conversations answered a moment later) or before the window manager has
    // placed the window: clicked again until the conversation is asked for. A
    // click on the conversation already open asks for nothing.
    QElapsedTimer clock;
    clock.start();
    bool asked = false;
    while (!asked && clock.elapsed() < timeoutMs) {
        if (!SampleChat::clickConversation(x, chat, 1))
            return {};
        asked = QTest::qWaitFor([&] { return SampleChat::askedForConversation(peer, more, adviser); },
                                int(qMin<qint64>(5000, timeoutMs - clock.elapsed())));
    }
    return asked && pagesDrawn(chat) ? chat : QString();
}

} // namespace AdviserChat

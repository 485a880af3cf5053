#pragma once

// The chat's message pages between the real program and the sample quote
// server, as the peer saw them: which conversation was asked for, and when
// every page asked for is answered and drawn; and what the program's chat.db
// and the sample's message store hold. Header-only; include with
// ${PROJECT_SOURCE_DIR}/tests/helpers and tests/peers on the path.

#include "programrun.h"
#include "quotepeerprocess.h"
#include "xvfbsession.h"

#include <QDirIterator>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QtTest>

namespace SampleChat {

// The request for a page of messages.
constexpr int kGetMessagesCmd = 20002;

// Whether the peer was asked for a page of the conversation with uid (not
// for the list's last texts) since the first `since` page requests.
inline bool askedForConversation(QuotePeerProcess &peer, int since, int uid)
{
    const QList<QJsonObject> frames = peer.frames(-1, kGetMessagesCmd);
    for (int i = since; i < frames.size(); ++i) {
        const QString text = frames.at(i).value(QStringLiteral("text")).toString();
        if (text.contains(QStringLiteral("requid: %1").arg(uid)) && !text.contains(QLatin1String("count:")))
            return true;
    }
    return false;
}

// Whether the peer has answered every request of cmd it was sent.
inline bool answeredAll(QuotePeerProcess &peer, int cmd)
{
    int answers = 0;
    for (const QJsonObject &e : peer.events())
        answers += e.value("event") == "sent" && e.value("cmd").toInt() == cmd;
    return answers >= peer.frames(-1, cmd).size();
}

// Waits (up to answerTimeoutMs) until the peer has answered every page it
// was asked for, then until the chat window but its lowest `stillFromBottom`
// pixels (the input, where the caret blinks) holds still in pictures shot
// into shot: the pages are drawn.
inline bool waitForPagesDrawn(const XvfbSession &x, QuotePeerProcess &peer, const QString &chat, int answerTimeoutMs,
                              int stillFromBottom, const QString &shot)
{
    if (!QTest::qWaitFor([&] { return answeredAll(peer, kGetMessagesCmd); }, answerTimeoutMs))
        return false;
    const QRect size = x.windowGeometry(chat);
    return waitUntilSettled(x, chat, shot, XvfbSession::kWindowTimeoutMs,
                            QRect(0, 0, size.width(), size.height() - stillFromBottom));
}

// What the sqlite3 command prints for sql on the user's chat.db below root.
inline QString historyQuery(const QString &root, const QString &sql)
{
    QString all;
    QDirIterator it(root, {QStringLiteral("chat.db")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {it.next(), sql});
        if (sqlite.waitForFinished(ProgramTest::kPeerTimeoutMs))
            all += QString::fromUtf8(sqlite.readAllStandardOutput());
    }
    return all.trimmed();
}

// The lines of the sample's message store whose body holds text.
inline int storedCopies(const QString &store, const QString &text)
{
    const QByteArray needle = text.toUtf8().toHex();
    int count = 0;
    for (const QByteArray &line : ::fileBytes(store).split('\n'))
        count += line.contains(needle) ? 1 : 0;
    return count;
}

} // namespace SampleChat

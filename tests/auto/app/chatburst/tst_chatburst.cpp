// The open conversation of the real program against the sample quote
// server, on a private X server, when the server is slow or goes away: a
// burst of texts pushed faster than the server answers its pages is drawn
// and stored once each, in order; a text whose answer was lost with the
// link, and that the server stored all the same, is one message (no failed
// mark, one row in chat.db, one copy on the server) after the re-log-in; a
// failed text is drawn at its own time among the messages that came after
// it, also when the conversation is opened again; a burst that came while
// another conversation was open leaves an unread badge on its row that goes
// as soon as the conversation is opened. What is drawn is read as
// a user would copy it: Ctrl+A, Ctrl+C in the message display, and the
// clipboard read by Tk.
#include "quotepeerprocess.h"
#include "programrun.h"
#include "samplechatpages.h"
#include "samplechatsteps.h"
#include "samplepeersteps.h"
#include "xvfbsession.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using SampleChat::askedForConversation;
using SampleChat::historyQuery;
using SampleChat::storedCopies;
using SamplePeer::click;

namespace {

constexpr int kWindowTimeoutMs = XvfbSession::kWindowTimeoutMs;
constexpr int kPeerTimeoutMs = 30000;
constexpr int kExitTimeoutMs = 30000;
constexpr int kBurstTimeoutMs = 90000;
// A click on a conversation row asks for its page within this (on a busy
// machine); a row already open asks nothing.
constexpr int kRowAnswerMs = 10000;
// The link comes back on the program's own reconnect.
constexpr int kReconnectTimeoutMs = 90000;
constexpr int kSendMessage = 20001;
constexpr int kGetMessages = 20002;
constexpr int kLogIn = 1001;
constexpr int kAdviser = 9002;
constexpr int kService = 9001;
constexpr int kSetRead = 20003;
constexpr int kUser = 10001;
// The tool row above the input, from the chat window's bottom edge.
constexpr int kToolRowFromBottom = 132;

QRect displayArea(const QSize &size)
{
    return QRect(SampleChat::kListWidth, SampleChat::kFirstRow, size.width() - SampleChat::kListWidth,
                 size.height() - SampleChat::kFirstRow - kToolRowFromBottom - 10);
}

// Every page asked for is answered and the display holds still.
bool waitForPagesDrawn(const XvfbSession &x, QuotePeerProcess &peer, const QString &chat)
{
    const QString shot = QDir::temp().filePath(QStringLiteral("chat-burst-%1.png").arg(QCoreApplication::applicationPid()));
    const bool settled = SampleChat::waitForPagesDrawn(x, peer, chat, kBurstTimeoutMs, kToolRowFromBottom, shot);
    QFile::remove(shot);
    return settled;
}

// The chat window opened with the chat button (at dot) on the conversation
// with uid (the adviser's, or the service's); empty when that failed.
QString openAdviserChat(const XvfbSession &x, QuotePeerProcess &peer, const QString &main, const QPoint &dot,
                        int uid = kAdviser)
{
    const int pages = peer.frames(-1, kGetMessages).size();
    const QString chat = SampleChat::openChatWindow(x, main, dot);
    if (chat.isEmpty() || !QTest::qWaitFor([&] { return peer.frames(-1, kGetMessages).size() > pages; }, kPeerTimeoutMs)
        || !waitForPagesDrawn(x, peer, chat))
        return {};
    if (askedForConversation(peer, pages, uid))
        return chat;
    // The list puts the conversation with the newest message first: the
    // adviser's and the service's are its first two rows.
    for (int row : {1, 0}) {
        const int before = peer.frames(-1, kGetMessages).size();
        if (!SampleChat::clickConversation(x, chat, row))
            return {};
        if (QTest::qWaitFor([&] { return askedForConversation(peer, before, uid); }, kRowAnswerMs))
            return waitForPagesDrawn(x, peer, chat) ? chat : QString();
    }
    return {};
}

// The texts of the display as the user copies them: a click into it,
// Ctrl+A, Ctrl+C; the clipboard as Tk reads it.
QString copiedDisplay(const XvfbSession &x, const QString &chat)
{
    const QRect area = displayArea(x.windowGeometry(chat).size());
    if (!click(x, chat, QPoint(area.left() + 8, area.top() + 8)))
        return {};
    if (!x.key(chat, QStringLiteral("ctrl+a")) || !x.key(chat, QStringLiteral("ctrl+c")))
        return {};
    const XvfbSession::Result r = x.run(
        QStringLiteral("python3"),
        {QStringLiteral("-c"), QStringLiteral("import sys, tkinter\n"
                                              "r = tkinter.Tk()\nr.withdraw()\n"
                                              "sys.stdout.buffer.write(r.clipboard_get(type='UTF8_STRING').encode('utf-8'))\n")},
        10000);
    return r.ok() ? QString::fromUtf8(r.out) : QString();
}

// The words of pattern's matches in text, in their order.
QStringList matches(const QString &text, const QString &pattern)
{
    QStringList found;
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(0);
    return found;
}

QStringList burstTexts(int count)
{
    QStringList texts;
    for (int i = 1; i <= count; ++i)
        texts << QStringLiteral("burst %1").arg(i, 3, 10, QLatin1Char('0'));
    return texts;
}

// The red line that says a message was not sent, against the light display.
bool hasFailedMark(const QImage &shot, const QRect &area)
{
    int count = 0;
    const QRect inside = area & shot.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() >= 180 && c.red() - c.green() >= 70 && c.red() - c.blue() >= 80
                && qAbs(c.green() - c.blue()) <= 20)
                ++count;
        }
    }
    return count >= 40;
}

// A box 系统提示 about a message, if one opens: answered with Return.
void answerBoxIfAny(const XvfbSession &x, int timeoutMs)
{
    const QStringList boxes = x.waitForWindows(QStringLiteral("^系统提示$"), timeoutMs);
    if (boxes.isEmpty())
        return;
    x.key(boxes.first(), QStringLiteral("Return"));
    XvfbSession::waitUntil([&] { return x.findWindows(QStringLiteral("^系统提示$")).isEmpty(); }, kWindowTimeoutMs);
}

// Whether row (0 = first) of the chat window's list shows the red unread
// badge at its right end.
bool hasBadge(const QImage &shot, int row)
{
    const int top = SampleChat::kFirstRow + row * SampleChat::kRowHeight;
    const QRect corner(SampleChat::kListWidth - 30, top + SampleChat::kRowHeight - 20, 30, 20);
    int red = 0;
    for (int y = corner.top(); y <= corner.bottom() && y < shot.height(); ++y) {
        for (int x = corner.left(); x <= corner.right() && x < shot.width(); ++x)
            red += (shot.pixel(x, y) & 0xFFFFFF) == 0xFF0000 ? 1 : 0;
    }
    return red >= 40;
}

struct Session
{
    QTemporaryDir dir;
    QuotePeerProcess peer;
    XvfbSession x;
    QProcess program;
    QString main;
    QString chat;
    QPoint dot;
    QString store;
};

// The sample server with its chat (kept in a store), the program logged in
// and the conversation with uid open.
QString begin(Session &s, int uid = kAdviser)
{
    if (!s.dir.isValid())
        return QStringLiteral("no folder");
    keepIfAsked(s.dir);
    s.store = s.dir.filePath(QStringLiteral("chat-store.jsonl"));
    const QString started = SamplePeer::startSample(
        s.peer, s.dir.path(),
        {QStringLiteral("--chat"), QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_chat.json"),
         QStringLiteral("--chat-store"), s.store});
    if (!started.isEmpty())
        return started;
    QString failed;
    s.main = startOnScreen(s.x, s.program, s.dir.path(), &failed);
    if (s.main.isEmpty())
        return failed;
    if (!s.peer.waitForFrame(-1, 20004, kPeerTimeoutMs))
        return QStringLiteral("no unread request");
    s.dot = SampleChat::waitForUnreadDot(s.x, s.main, s.dir.filePath(QStringLiteral("main.png")), kPeerTimeoutMs);
    if (s.dot.isNull())
        return QStringLiteral("no unread dot");
    s.chat = openAdviserChat(s.x, s.peer, s.main, s.dot, uid);
    return s.chat.isEmpty() ? QStringLiteral("the conversation with %1 did not open").arg(uid) : QString();
}

bool push(QuotePeerProcess &peer, const QStringList &texts, double interval)
{
    return peer.commandAndWait(QJsonObject{{"op", "chat_push"},
                                           {"from", kAdviser},
                                           {"to", kUser},
                                           {"texts", QJsonArray::fromStringList(texts)},
                                           {"interval_s", interval}},
                               kPeerTimeoutMs);
}

} // namespace

class tst_ChatBurst : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void burstDrawnAndStoredOnceInOrder_data();
    void burstDrawnAndStoredOnceInOrder();
    void textTheServerKeptIsOneMessage();
    void failedTextDrawnAtItsTime();
    void badgeGoesWhenTheBurstIsOpened();
};

void tst_ChatBurst::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void tst_ChatBurst::burstDrawnAndStoredOnceInOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("interval");
    QTest::newRow("30 at 0.2 s") << 30 << 0.2;
    QTest::newRow("60 at 50 ms") << 60 << 0.05;
    // About 100 between two answers: walked down page by page (within the
    // walk's ten pages; beyond them the more line, held by the paging test).
    QTest::newRow("150 at 10 ms") << 150 << 0.01;
}

// The server answers pages a second late while the adviser's texts come in
// faster: every text is drawn and stored once, in order.
void tst_ChatBurst::burstDrawnAndStoredOnceInOrder()
{
    QFETCH(int, count);
    QFETCH(double, interval);
    Session s;
    const QString begun = begin(s);
    auto end = qScopeGuard([&] { endTestRun(&s.program, s.dir, kExitTimeoutMs); });
    QVERIFY2(begun.isEmpty(), qPrintable(begun));

    QVERIFY(s.peer.commandAndWait(QJsonObject{{"op", "set"}, {"page_delay_s", 1.0}}, kPeerTimeoutMs));
    const QStringList texts = burstTexts(count);
    QVERIFY(push(s.peer, texts, interval));
    QVERIFY(QTest::qWaitFor(
        [&] {
            int pushed = 0;
            for (const QJsonObject &e : s.peer.events())
                pushed += e.value("event") == "chat_pushed";
            return pushed == count;
        },
        kBurstTimeoutMs));

    const QString sql = QStringLiteral("SELECT msgcontent FROM history_table WHERE msgcontent LIKE 'burst %' "
                                       "ORDER BY svrmsgid");
    const bool stored = QTest::qWaitFor(
        [&] { return historyQuery(s.dir.path(), sql).split(QLatin1Char('\n')).size() >= count; }, kBurstTimeoutMs);
    QVERIFY(waitForPagesDrawn(s.x, s.peer, s.chat));
    QStringList rows;
    for (const QString &row : historyQuery(s.dir.path(), sql).split(QLatin1Char('\n')))
        rows << row.trimmed();
    QVERIFY2(stored, qPrintable(rows.join(QLatin1Char(','))));
    QCOMPARE(rows, texts);

    const QString copied = copiedDisplay(s.x, s.chat);
    QCOMPARE(matches(copied, QStringLiteral("burst \\d{3}")), texts);
}

// The server freezes with a text on its way; the link drops (no heartbeat
// answer), the text is not confirmed; the server goes on and stores it.
// After the re-log-in the conversation shows it once, not failed, chat.db
// holds it once as the server's message and the server once.
void tst_ChatBurst::textTheServerKeptIsOneMessage()
{
    Session s;
    const QString begun = begin(s);
    auto end = qScopeGuard([&] { endTestRun(&s.program, s.dir, kExitTimeoutMs); });
    QVERIFY2(begun.isEmpty(), qPrintable(begun));

    const QString words = QStringLiteral("words the frozen server took late");
    QVERIFY(s.peer.freeze(true));
    auto thaw = qScopeGuard([&] { s.peer.freeze(false); });
    QVERIFY(SampleChat::typeAndSend(s.x, s.chat, words));
    // Reported when the link has dropped: kept in chat.db as not sent yet.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return historyQuery(s.dir.path(), QStringLiteral("SELECT status FROM history_table WHERE msgcontent LIKE '%")
                                                  + words + QStringLiteral("%'"))
                == QLatin1String("-1");
        },
        kReconnectTimeoutMs));
    answerBoxIfAny(s.x, 3000);
    const int logIns = s.peer.frames(-1, kLogIn).size();
    QVERIFY(s.peer.freeze(false));
    thaw.dismiss();
    QVERIFY(QTest::qWaitFor([&] { return storedCopies(s.store, words) >= 1; }, kPeerTimeoutMs));
    QVERIFY(QTest::qWaitFor([&] { return s.peer.frames(-1, kLogIn).size() > logIns; }, kReconnectTimeoutMs));
    answerBoxIfAny(s.x, 3000);

    // The conversation again, after the re-log-in, as the user opens it.
    if (s.x.findWindows(QStringLiteral("^青语$")).isEmpty()) {
        s.chat = openAdviserChat(s.x, s.peer, s.main, s.dot);
        QVERIFY(!s.chat.isEmpty());
    }
    const QString one = QStringLiteral("SELECT count(*) FROM history_table WHERE msgcontent LIKE '%") + words
        + QStringLiteral("%'");
    QVERIFY(QTest::qWaitFor(
        [&] {
            return historyQuery(s.dir.path(), one) == QLatin1String("1")
                && historyQuery(s.dir.path(), QStringLiteral("SELECT count(*) FROM history_table WHERE status = -1"))
                == QLatin1String("0");
        },
        kReconnectTimeoutMs));
    QVERIFY(waitForPagesDrawn(s.x, s.peer, s.chat));
    const QString shot = s.dir.filePath(QStringLiteral("after-relogin.png"));
    QVERIFY(s.x.screenshot(shot, s.chat));
    QVERIFY2(!hasFailedMark(QImage(shot), displayArea(QImage(shot).size())), qPrintable(shot));
    const QString copied = copiedDisplay(s.x, s.chat);
    QCOMPARE(copied.count(words), 1);
    QVERIFY2(!copied.contains(QStringLiteral("发送失败")) && !copied.contains(QStringLiteral("未确认是否送达")),
             qPrintable(copied));
    QCOMPARE(storedCopies(s.store, words), 1);
}

// A text sent to a frozen server that is then killed fails; texts the
// adviser sends after it come in below it. Opened again, the conversation
// draws the failed text at its own time, above the later texts.
void tst_ChatBurst::failedTextDrawnAtItsTime()
{
    Session s;
    const QString begun = begin(s);
    auto end = qScopeGuard([&] { endTestRun(&s.program, s.dir, kExitTimeoutMs); });
    QVERIFY2(begun.isEmpty(), qPrintable(begun));

    const QString words = QStringLiteral("words the killed server never took");
    QVERIFY(s.peer.freeze(true));
    auto thaw = qScopeGuard([&] { s.peer.freeze(false); });
    QVERIFY(SampleChat::typeAndSend(s.x, s.chat, words));
    QVERIFY(QTest::qWaitFor([&] { return historyQuery(s.dir.path(), QStringLiteral("SELECT count(*) FROM history_table "
                                                                                  "WHERE status = -1")) == QLatin1String("1"); },
                            kReconnectTimeoutMs));
    const int logIns = s.peer.frames(-1, kLogIn).size();
    QVERIFY2(s.peer.restart(), qPrintable(s.peer.errorString()));
    thaw.dismiss();
    QVERIFY(QTest::qWaitFor([&] { return s.peer.frames(-1, kLogIn).size() > logIns; }, kReconnectTimeoutMs));
    answerBoxIfAny(s.x, 3000);
    // Later than the failed text by a clock second at least.
    const qint64 failedAt = historyQuery(s.dir.path(), QStringLiteral("SELECT msgtime FROM history_table WHERE status = -1"))
                                .toLongLong();
    QVERIFY(QTest::qWaitFor([&] { return QDateTime::currentSecsSinceEpoch() > failedAt; }, kPeerTimeoutMs));
    if (s.x.findWindows(QStringLiteral("^青语$")).isEmpty()) {
        s.chat = openAdviserChat(s.x, s.peer, s.main, s.dot);
        QVERIFY(!s.chat.isEmpty());
    }
    const QStringList later = {QStringLiteral("later text one"), QStringLiteral("later text two")};
    QVERIFY(push(s.peer, later, 0.1));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return historyQuery(s.dir.path(), QStringLiteral("SELECT count(*) FROM history_table WHERE msgcontent LIKE 'later text%'"))
                == QLatin1String("2");
        },
        kReconnectTimeoutMs));

    // Opened again: closed with Escape, opened with the chat button.
    if (!s.x.findWindows(QStringLiteral("^青语$")).isEmpty()) {
        QVERIFY(closeWithEscape(s.x, s.chat, QStringLiteral("^青语$")));
    }
    s.chat = openAdviserChat(s.x, s.peer, s.main, s.dot);
    QVERIFY(!s.chat.isEmpty());
    QString copied;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     copied = copiedDisplay(s.x, s.chat);
                     return copied.contains(words) && copied.contains(later.last())
                         && copied.contains(QStringLiteral("发送失败"));
                 },
                 kPeerTimeoutMs),
             qPrintable(copied));
    const int failedText = copied.indexOf(words);
    const int mark = copied.indexOf(QStringLiteral("发送失败，点击重发"));
    QVERIFY2(failedText < mark && mark < copied.indexOf(later.first()) && copied.indexOf(later.first()) < copied.indexOf(later.last()),
             qPrintable(copied));
}

// The service's conversation is open while the adviser's texts come: his
// row gets the unread badge. A click on it shows them, the read mark goes to
// the server and is answered, and the badge is gone within a second.
void tst_ChatBurst::badgeGoesWhenTheBurstIsOpened()
{
    Session s;
    const QString begun = begin(s, kService);
    auto end = qScopeGuard([&] { endTestRun(&s.program, s.dir, kExitTimeoutMs); });
    QVERIFY2(begun.isEmpty(), qPrintable(begun));
    const QString shot = s.dir.filePath(QStringLiteral("badge.png"));
    const auto badgeRow = [&] {
        if (!s.x.screenshot(shot, s.chat))
            return -2;
        const QImage picture(shot);
        for (int row : {0, 1}) {
            if (hasBadge(picture, row))
                return row;
        }
        return -1;
    };

    QCOMPARE(badgeRow(), -1);

    const QStringList texts = burstTexts(30);
    QVERIFY(push(s.peer, texts, 0.05));
    QVERIFY(QTest::qWaitFor(
        [&] {
            int pushed = 0;
            for (const QJsonObject &e : s.peer.events())
                pushed += e.value("event") == "chat_pushed";
            return pushed == texts.size();
        },
        kBurstTimeoutMs));
    QVERIFY(waitForPagesDrawn(s.x, s.peer, s.chat));
    const int row = badgeRow();
    QVERIFY2(row >= 0, qPrintable(shot));

    // A turn of the wheel over the list first (the row's click itself
    // scrolls it so, half a second later).
    QVERIFY(s.x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), s.chat,
                                                QString::number(SampleChat::kListWidth / 2),
                                                QString::number(SampleChat::kFirstRow + SampleChat::kRowHeight / 2),
                                                QStringLiteral("click"), QStringLiteral("5")})
                .ok());
    const int pages = s.peer.frames(-1, kGetMessages).size();
    const int marks = s.peer.frames(-1, kSetRead).size();
    QElapsedTimer sinceClick;
    sinceClick.start();
    QVERIFY(SampleChat::clickConversation(s.x, s.chat, row));
    QVERIFY(QTest::qWaitFor([&] { return askedForConversation(s.peer, pages, kAdviser); }, kRowAnswerMs));
    // Every picture begun a second after the click and later shows no badge.
    bool gone = false;
    qint64 lastBegun = 0;
    while (!gone && lastBegun < 1000) {
        lastBegun = sinceClick.elapsed();
        const int shown = badgeRow();
        QVERIFY(shown != -2);
        gone = shown != row;
    }
    QVERIFY2(gone, qPrintable(QStringLiteral("badge still shown %1 ms after the click; see %2").arg(lastBegun).arg(shot)));
    // The messages are shown, and the server has the read mark.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QList<QJsonObject> frames = s.peer.frames(-1, kSetRead);
            return frames.size() > marks
                && frames.last().value(QStringLiteral("text")).toString().contains(QStringLiteral("targetuid: %1").arg(kAdviser));
        },
        kPeerTimeoutMs));
    QVERIFY(waitForPagesDrawn(s.x, s.peer, s.chat));
    QCOMPARE(badgeRow(), -1);
    QVERIFY(copiedDisplay(s.x, s.chat).contains(texts.last()));
}

QTEST_MAIN(tst_ChatBurst)
#include "tst_chatburst.moc"

// The open conversation of the real program against the sample quote
// server, on a private X server, when the server is slow or goes away: a
// burst of texts pushed faster than the server answers its pages is drawn
// and stored once each, in order; with pages slower than the texts come,
// they are drawn while they still come, the view stays at the newest
// message, or, scrolled up, where it was, with a sign that takes the user
// down to the newest; a text whose answer was lost with the
// link, and that the server stored all the same, is one message (no failed
// mark, one row in chat.db, one copy on the server) after the re-log-in; a
// failed text is drawn at its own time among the messages that came after
// it, also when the conversation is opened again; a burst that came while
// another conversation was open leaves an unread badge on its row that goes
// as soon as the conversation is opened. What is drawn is read as
// a user would copy it: Ctrl+A, Ctrl+C in the message display, and the
// clipboard read by Tk.
#include "chatpicturesteps.h"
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

using ChatPicture::displayArea;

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

// The clipboard as Tk reads it.
QString clipboardText(const XvfbSession &x)
{
    const XvfbSession::Result r = x.run(
        QStringLiteral("python3"),
        {QStringLiteral("-c"), QStringLiteral("import sys, tkinter\n"
                                              "r = tkinter.Tk()\nr.withdraw()\n"
                                              "sys.stdout.buffer.write(r.clipboard_get(type='UTF8_STRING').encode('utf-8'))\n")},
        10000);
    return r.ok() ? QString::fromUtf8(r.out) : QString();
}

// The texts of the display as the user copies them: a click into it,
// Ctrl+A, Ctrl+C.
QString copiedDisplay(const XvfbSession &x, const QString &chat)
{
    const QRect area = displayArea(x.windowGeometry(chat).size());
    if (!click(x, chat, QPoint(area.left() + 8, area.top() + 8)))
        return {};
    if (!x.key(chat, QStringLiteral("ctrl+a")) || !x.key(chat, QStringLiteral("ctrl+c")))
        return {};
    return clipboardText(x);
}

// The texts in sight in the display as the user copies them: a click that
// ends any selection (a press in one would drag it away), the mouse dragged
// from the display's top left to its bottom right (inside it, so that
// nothing scrolls), Ctrl+C.
QString copiedInSight(const XvfbSession &x, const QString &chat)
{
    // Well inside the display's frame, and above the tool row.
    const QRect area = displayArea(x.windowGeometry(chat).size()).adjusted(20, 20, -40, -30);
    const auto at = [&](const QPoint &p) {
        return QStringList{QStringLiteral("mousemove"), QStringLiteral("--window"), chat, QString::number(p.x()),
                           QString::number(p.y()), QStringLiteral("sleep"), QStringLiteral("0.2")};
    };
    const QStringList drag = at(area.topLeft()) + QStringList{QStringLiteral("click"), QStringLiteral("1")}
        + QStringList{QStringLiteral("sleep"), QStringLiteral("0.5"), QStringLiteral("mousedown"), QStringLiteral("1")}
        + at(area.center()) + at(area.bottomRight())
        + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};
    if (!x.run(QStringLiteral("xdotool"), drag).ok() || !x.key(chat, QStringLiteral("ctrl+c")))
        return {};
    return clipboardText(x);
}

// The new-messages sign: a box of this blue over the bottom of the display
// (nothing else there is filled with it). Its place in a picture of the
// chat window, or a null rectangle.
const QColor kSignColour(0x1f, 0x6f, 0xd0);
QRect signBox(const QImage &shot)
{
    const QRect area = displayArea(shot.size()) & shot.rect();
    QRect box;
    int count = 0;
    for (int y = area.center().y(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (qAbs(c.red() - kSignColour.red()) <= 12 && qAbs(c.green() - kSignColour.green()) <= 12
                && qAbs(c.blue() - kSignColour.blue()) <= 12) {
                ++count;
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return count >= 800 ? box : QRect();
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

QStringList burstTexts(int count, const QString &word = QStringLiteral("burst"))
{
    QStringList texts;
    for (int i = 1; i <= count; ++i)
        texts << QStringLiteral("%1 %2").arg(word).arg(i, 3, 10, QLatin1Char('0'));
    return texts;
}

// The red line that says a message was not sent, against the light display.
bool hasFailedMark(const QImage &shot, const QRect &area)
{
    return !ChatPicture::failedMarkBox(shot, area).isEmpty();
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

// The texts the peer has pushed so far.
int pushedCount(QuotePeerProcess &peer)
{
    int pushed = 0;
    for (const QJsonObject &e : peer.events())
        pushed += e.value("event") == "chat_pushed";
    return pushed;
}

// The texts starting with word that chat.db holds, in id order.
QStringList storedTexts(const QString &root, const QString &word)
{
    QStringList rows;
    const QString all = historyQuery(root, QStringLiteral("SELECT msgcontent FROM history_table WHERE msgcontent LIKE '")
                                               + word + QStringLiteral(" %' ORDER BY svrmsgid"));
    for (const QString &row : all.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        rows << row.trimmed();
    return rows;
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
    void slowPagesDrawnAsTheyCome_data();
    void slowPagesDrawnAsTheyCome();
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
    QVERIFY(QTest::qWaitFor([&] { return pushedCount(s.peer) == count; }, kBurstTimeoutMs));

    const QString word = QStringLiteral("burst");
    const bool stored = QTest::qWaitFor([&] { return storedTexts(s.dir.path(), word).size() >= count; }, kBurstTimeoutMs);
    QVERIFY(waitForPagesDrawn(s.x, s.peer, s.chat));
    const QStringList rows = storedTexts(s.dir.path(), word);
    QVERIFY2(stored, qPrintable(rows.join(QLatin1Char(','))));
    QCOMPARE(rows, texts);

    const QString copied = copiedDisplay(s.x, s.chat);
    QCOMPARE(matches(copied, QStringLiteral("burst \\d{3}")), texts);
}

void tst_ChatBurst::slowPagesDrawnAsTheyCome_data()
{
    QTest::addColumn<bool>("scrolledUp");
    QTest::newRow("at the newest") << false;
    QTest::newRow("scrolled up") << true;
}

// The server answers pages 3.5 s late while the adviser sends 30 texts at
// 0.2 s: a dozen notices come while each page is on its way. No page on its
// way is given up for a newer notice: texts are drawn and stored while the
// later ones still come, and in the end all once, in order. A user at the
// newest message stays there; one scrolled up (Page Up in the display)
// keeps what he reads, the new-messages sign says newer ones came below,
// and a click on it takes him to the newest.
void tst_ChatBurst::slowPagesDrawnAsTheyCome()
{
    QFETCH(bool, scrolledUp);
    Session s;
    const QString begun = begin(s);
    auto end = qScopeGuard([&] { endTestRun(&s.program, s.dir, kExitTimeoutMs); });
    QVERIFY2(begun.isEmpty(), qPrintable(begun));
    const QString shot = s.dir.filePath(QStringLiteral("display.png"));
    const auto takeShot = [&] { return s.x.screenshot(shot, s.chat) ? QImage(shot) : QImage(); };

    QStringList inSight;
    if (scrolledUp) {
        // Enough to scroll in, drawn at the server's usual pace.
        const QStringList earlier = burstTexts(40, QStringLiteral("earlier"));
        QVERIFY(push(s.peer, earlier, 0.05));
        QVERIFY(QTest::qWaitFor([&] { return storedTexts(s.dir.path(), QStringLiteral("earlier")).size() == 40; },
                                kBurstTimeoutMs));
        QVERIFY(waitForPagesDrawn(s.x, s.peer, s.chat));
        const QRect area = displayArea(s.x.windowGeometry(s.chat).size());
        QVERIFY(click(s.x, s.chat, QPoint(area.left() + 8, area.top() + 8)));
        QVERIFY(s.x.key(s.chat, QStringLiteral("Prior")) && s.x.key(s.chat, QStringLiteral("Prior")));
        QVERIFY(waitForPagesDrawn(s.x, s.peer, s.chat));
        const QString copied = copiedInSight(s.x, s.chat);
        inSight = matches(copied, QStringLiteral("earlier \\d{3}"));
        QVERIFY2(!inSight.isEmpty() && !inSight.contains(earlier.last()), qPrintable(copied));
    }

    QVERIFY(s.peer.commandAndWait(QJsonObject{{"op", "set"}, {"page_delay_s", 3.5}}, kPeerTimeoutMs));
    const int count = 30;
    const QStringList texts = burstTexts(count);
    const QString word = QStringLiteral("burst");
    const int pushedBefore = pushedCount(s.peer);
    QVERIFY(push(s.peer, texts, 0.2));
    // Stored first, then the last text not pushed yet: stored while they came.
    bool storedWhileComing = false;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const bool stored = !storedTexts(s.dir.path(), word).isEmpty();
            const bool allPushed = pushedCount(s.peer) - pushedBefore == count;
            storedWhileComing = storedWhileComing || (stored && !allPushed);
            return allPushed;
        },
        kBurstTimeoutMs));
    QVERIFY2(storedWhileComing, "nothing was drawn or stored until the last text had come");
    const bool stored = QTest::qWaitFor([&] { return storedTexts(s.dir.path(), word).size() >= count; }, kBurstTimeoutMs);
    QVERIFY(waitForPagesDrawn(s.x, s.peer, s.chat));
    const QStringList rows = storedTexts(s.dir.path(), word);
    QVERIFY2(stored, qPrintable(rows.join(QLatin1Char(','))));
    QCOMPARE(rows, texts);
    const QString numbered = QStringLiteral("burst \\d{3}");
    QCOMPARE(matches(copiedDisplay(s.x, s.chat), numbered), texts);

    if (!scrolledUp) {
        const QStringList seen = matches(copiedInSight(s.x, s.chat), numbered);
        QVERIFY2(!seen.isEmpty() && seen.last() == texts.last(), qPrintable(seen.join(QLatin1Char(','))));
        QVERIFY(signBox(takeShot()).isNull());
        return;
    }
    // Where he was, and told that newer messages are below.
    const QString seen = copiedInSight(s.x, s.chat);
    QCOMPARE(matches(seen, QStringLiteral("earlier \\d{3}")), inSight);
    QVERIFY2(!seen.contains(word), qPrintable(seen));
    const QRect sign = signBox(takeShot());
    QVERIFY2(!sign.isNull(), qPrintable(shot));
    QVERIFY(click(s.x, s.chat, sign.center()));
    QVERIFY2(XvfbSession::waitUntil([&] { return signBox(takeShot()).isNull(); }, kWindowTimeoutMs), qPrintable(shot));
    const QStringList down = matches(copiedInSight(s.x, s.chat), numbered);
    QVERIFY2(!down.isEmpty() && down.last() == texts.last(), qPrintable(down.join(QLatin1Char(','))));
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

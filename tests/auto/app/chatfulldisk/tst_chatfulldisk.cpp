// The chat of the real program against the sample quote server, HOME on a
// small disk of the test's own. The disk fills up while the adviser's
// conversation is open: the texts the user sends are drawn and delivered,
// and one box says that the chat history is not being kept: once, not once
// per message. With room again, the conversation opened anew stores what
// was missed, each text once.
#include "adviserchat.h"
#include "programrun.h"
#include "quotepeerprocess.h"
#include "samplechatpages.h"
#include "samplechatsteps.h"
#include "samplepeersteps.h"
#include "smalldisk.h"
#include "xvfbsession.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace ProgramTest;

using SampleChat::askedForConversation;

namespace {

constexpr int kSendMessage = 20001;
constexpr int kGetMessages = 20002;
using AdviserChat::kAdviser;
constexpr int kService = 9001;
// Room for the program's folders, logs and settings; the fill takes the rest.
constexpr int kDiskKb = 32 * 1024;
// The input's tool row, from the chat window's bottom edge.
constexpr int kToolRowFromBottom = 132;
const QString kNotKeptBox = QStringLiteral("^聊天记录无法保存$");

// Waits until the peer has answered every page it was asked for and the
// chat window above its input (where the caret blinks) holds still.
bool waitForPagesDrawn(const XvfbSession &x, QuotePeerProcess &peer, const QString &chat, const QString &shot)
{
    return SampleChat::waitForPagesDrawn(x, peer, chat, kPeerTimeoutMs, kToolRowFromBottom, shot);
}

// Clicks row of the conversation list and waits for the page of uid, drawn.
bool openConversation(const XvfbSession &x, QuotePeerProcess &peer, const QString &chat, int row, int uid,
                      const QString &shot)
{
    const int pages = peer.frames(-1, kGetMessages).size();
    return SampleChat::clickConversation(x, chat, row)
        && QTest::qWaitFor([&] { return askedForConversation(peer, pages, uid); }, kPeerTimeoutMs)
        && waitForPagesDrawn(x, peer, chat, shot);
}

// The chat window with the adviser's conversation open; *row is where that
// conversation is listed. Empty when a step failed.
QString openAdviserChat(const XvfbSession &x, QuotePeerProcess &peer, const QString &main, const QString &shot,
                        int *row)
{
    return AdviserChat::open(x, peer, main, shot, kAdviser, kPeerTimeoutMs,
                             [&](const QString &chat) { return waitForPagesDrawn(x, peer, chat, shot); }, row);
}

// Types text into the chat and waits until the sample server has it.
bool sendAndDeliver(const XvfbSession &x, QuotePeerProcess &peer, const QString &chat, const QString &text)
{
    const int before = peer.frames(-1, kSendMessage).size();
    if (!SampleChat::typeAndSend(x, chat, text))
        return false;
    return QTest::qWaitFor(
        [&] {
            const QList<QJsonObject> frames = peer.frames(-1, kSendMessage);
            return frames.size() > before
                && frames.last().value(QStringLiteral("chat_text")).toString().trimmed() == text;
        },
        kPeerTimeoutMs);
}

// How many rows of the user's chat.db below home hold text, as the sqlite3
// command counts them; -1 when there is no such file.
int storedCopies(const QString &home, const QString &text)
{
    QDirIterator it(home, {QStringLiteral("chat.db")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    if (!it.hasNext())
        return -1;
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {it.next(),
                  QStringLiteral("SELECT count(*) FROM history_table WHERE instr(msgcontent, '%1') > 0;").arg(quoted)});
    if (!sqlite.waitForFinished(kPeerTimeoutMs) || sqlite.exitCode() != 0)
        return -1;
    bool ok = false;
    const int count = sqlite.readAllStandardOutput().trimmed().toInt(&ok);
    return ok ? count : -1;
}

} // namespace

class tst_ChatFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fullDiskIsSaidOnceAndWhatWasMissedIsStoredLater();
};

void tst_ChatFullDisk::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void tst_ChatFullDisk::fullDiskIsSaidOnceAndWhatWasMissedIsStoredLater()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    keepIfAsked(dir, "files");
    QuotePeerProcess peer;
    const QString started = SamplePeer::startSample(
        peer, dir.path(), {QStringLiteral("--chat"), QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_chat.json")});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const QString home = dir.filePath(QStringLiteral("home"));
    SmallDisk disk;
    if (!disk.mount(home, kDiskKb))
        QSKIP(qPrintable(QStringLiteral("no small disk of the test's own: %1").arg(disk.errorString())));

    XvfbSession x;
    QProcess program;
    QString failed;
    const QString main = startOnScreen(x, program, dir.path(), &failed);
    QVERIFY2(!main.isEmpty(), qPrintable(failed));
    const QString err = dir.filePath(QStringLiteral("program.err"));
    const QString shot = dir.filePath(QStringLiteral("chat.png"));
    int adviserRow = 1;
    const QString chat = openAdviserChat(x, peer, main, shot, &adviserRow);
    QVERIFY2(!chat.isEmpty(), qPrintable(shot));
    QVERIFY(x.findWindows(kNotKeptBox).isEmpty());

    QVERIFY2(disk.setState(SmallDisk::Full), qPrintable(disk.errorString()));
    const QStringList texts = {QStringLiteral("written while the disk is full, one"),
                               QStringLiteral("written while the disk is full, two"),
                               QStringLiteral("written while the disk is full, three")};
    QVERIFY(sendAndDeliver(x, peer, chat, texts.at(0)));
    // Said once, over the windows, while the text is drawn and delivered.
    const QStringList boxes = x.waitForWindows(kNotKeptBox, kWindowTimeoutMs);
    QCOMPARE(boxes.size(), 1);
    QVERIFY(x.screenshot(dir.filePath(QStringLiteral("not-kept-box.png"))));
    QVERIFY(closeWithEscape(x, boxes.first(), kNotKeptBox));
    const int refusedBefore = fileBytes(err).count("(batch not saved)");
    QVERIFY(sendAndDeliver(x, peer, chat, texts.at(1)));
    QVERIFY(sendAndDeliver(x, peer, chat, texts.at(2)));
    // The later texts were refused as well, and said no more.
    QVERIFY2(XvfbSession::waitUntil([&] { return fileBytes(err).count("(batch not saved)") >= refusedBefore + 2; },
                                    kPeerTimeoutMs),
             qPrintable(err));
    QVERIFY(x.findWindows(kNotKeptBox).isEmpty());

    // Room again: none of the texts is in the history yet; the conversation
    // opened anew stores what it fetches.
    QVERIFY2(disk.makeRoom(), qPrintable(disk.errorString()));
    for (const QString &text : texts)
        QVERIFY2(storedCopies(home, text) == 0,
                 qPrintable(QStringLiteral("%1: %2").arg(text).arg(storedCopies(home, text))));
    const int serviceRow = adviserRow == 0 ? 1 : 0;
    QVERIFY(openConversation(x, peer, chat, serviceRow, kService, shot));
    QVERIFY(openConversation(x, peer, chat, adviserRow, kAdviser, shot));
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     for (const QString &text : texts) {
                         if (storedCopies(home, text) != 1)
                             return false;
                     }
                     return true;
                 },
                 kPeerTimeoutMs),
             qPrintable(QStringLiteral("copies stored: %1 %2 %3")
                            .arg(storedCopies(home, texts.at(0)))
                            .arg(storedCopies(home, texts.at(1)))
                            .arg(storedCopies(home, texts.at(2)))));
    // One box for the whole outage, all session long.
    QVERIFY(x.findWindows(kNotKeptBox).isEmpty());

    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(tst_ChatFullDisk)
#include "tst_chatfulldisk.moc"

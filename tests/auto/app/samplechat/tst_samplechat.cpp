// The program against the sample quote server with its chat world, on a
// private X server with a window manager: the account's chat button blinks
// for the unread text, opens the chat window, which lists and loads the
// sample conversations (heads drawn, light names on a dark list, pictures on
// the title bar's buttons), opens centred on the main window, and a typed
// text reaches the server; Tab walks the window's controls, each showing
// that it has the keys, and types nothing; the run command says how to
// answer the login dialog unseen, and the product manual's address it
// writes, which goes to the browser, carries no secret.
#include "quotepeerprocess.h"
#include "stillwindow.h"
#include "pixelchecks.h"
#include "programfolder.h"
#include "programrun.h"
#include "samplechatpages.h"
#include "samplechatsteps.h"
#include "xvfbsession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

using namespace ProgramTest;

namespace {

using SampleChat::kChatTitleHeight;
using SampleChat::kListHeadingHeight;
using SampleChat::kListWidth;
using SampleChat::kRowHeight;
using SampleChat::kTitleBarHeight;
using SampleChat::kConversationRoom;
using SampleChat::kHistoryWidth;
// The tool row above the input: the picture and voice buttons' centres.
constexpr int kToolRowY = 468;
constexpr int kPictureButtonX = 59;
constexpr int kVoiceButtonX = 91;
constexpr int kNoDeviceWaitMs = 5000;
// The input and the tool row above it, where the caret blinks.
constexpr int kInputFromBottom = 132;
// Pixels a blinking caret may change between two pictures.
constexpr int kCaretNoise = 40;
// The window's minimise, maximise and close buttons, right to left from the
// title bar's margin.
constexpr int kControlWidth = 34;
constexpr int kControlRightMargin = 4;
constexpr int kControlSpacing = 1;

const QString kMarket = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_market.json");
const QString kChat = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_chat.json");

// Waits on the peer go through QTest::qWaitFor: its events are read on the
// event loop.

} // namespace

using namespace PixelChecks;

class tst_SampleChat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void chatButtonOpensTheSampleChat_data();
    void chatButtonOpensTheSampleChat();
    void tabWalksTheChatWindowsControls_data();
    void tabWalksTheChatWindowsControls();
    void runCommandSaysHowToAnswerTheLogin();

private:
    bool prepare(QTemporaryDir &dir, quint16 port, const QByteArray &publicKey);
    // Starts the peer with the sample market and chat, the program's folder
    // in dir and the program on a screen of x; the main window, or empty
    // with *failed saying why.
    QString startWithChat(QuotePeerProcess &peer, QTemporaryDir &dir, XvfbSession &x, QProcess &program,
                          QString *failed);
    // Waits until the peer has a text the program sent; *sent is the last.
    bool waitForSentText(QuotePeerProcess &peer, QJsonObject *sent);
};

void tst_SampleChat::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

bool tst_SampleChat::prepare(QTemporaryDir &dir, quint16 port, const QByteArray &publicKey)
{
    return dir.isValid()
        && prepareProgramFolder(dir.path(), QStringLiteral(TARVO_BINARY), QStringLiteral(WEB_PROGRAM_BINARY), port,
                                publicKey);
}

QString tst_SampleChat::startWithChat(QuotePeerProcess &peer, QTemporaryDir &dir, XvfbSession &x, QProcess &program,
                                      QString *failed)
{
    if (!peer.start(StillWindow::withMarketTime({QStringLiteral("--market"), kMarket, QStringLiteral("--chat"), kChat}))) {
        *failed = peer.errorString();
        return {};
    }
    if (!prepare(dir, peer.port(), peer.publicKeyPem())) {
        *failed = QStringLiteral("program folder not made");
        return {};
    }
    keepIfAsked(dir);
    return startOnScreen(x, program, dir.path(), failed);
}

bool tst_SampleChat::waitForSentText(QuotePeerProcess &peer, QJsonObject *sent)
{
    return QTest::qWaitFor(
        [&] {
            const QList<QJsonObject> frames = peer.frames(-1, 20001);
            if (frames.isEmpty())
                return false;
            *sent = frames.last();
            return true;
        },
        kPeerTimeoutMs);
}

void tst_SampleChat::chatButtonOpensTheSampleChat_data()
{
    QTest::addColumn<bool>("white");
    QTest::newRow("black skin") << false;
    QTest::newRow("white skin") << true;
}

void tst_SampleChat::chatButtonOpensTheSampleChat()
{
    QFETCH(bool, white);
    QuotePeerProcess peer;
    QTemporaryDir dir;
    XvfbSession x;
    QProcess program;
    QString failed;
    const QString main = startWithChat(peer, dir, x, program, &failed);
    QVERIFY2(!main.isEmpty(), qPrintable(failed));

    // The account may chat: the chat cache loads the world on the link.
    QVERIFY(peer.waitForFrame(-1, 21001, kPeerTimeoutMs));
    QVERIFY(peer.waitForFrame(-1, 21002, kPeerTimeoutMs));
    QVERIFY(peer.waitForFrame(-1, 20004, kPeerTimeoutMs));
    if (white) {
        // 系统 → 切换白版, the fourth entry; the window's centre holds no control.
        // The program takes the entry before the click on the chat button below: X keeps their order.
        QVERIFY(pickMenuEntry(x, main, QPoint(680, 400), 0, 3));
    }

    // The unread text of the service blinks a dot on the chat button.
    const QString titleShot = dir.filePath(QStringLiteral("mainwnd.png"));
    const QPoint dot = SampleChat::waitForUnreadDot(x, main, titleShot, kPeerTimeoutMs);
    if (dot.isNull())
        dir.setAutoRemove(false);
    QVERIFY2(!dot.isNull(), qPrintable(QStringLiteral("no unread dot in the title bar; see ") + titleShot));

    const int before = peer.frames(-1, 20002).size();
    const QString chat = SampleChat::openChatWindow(x, main, dot);
    QVERIFY2(!chat.isEmpty(), "no chat window");
    const QRect chatRect = x.windowGeometry(chat);
    QVERIFY2(chatRect.width() >= 800 && chatRect.height() >= 600, qPrintable(QStringLiteral("%1x%2").arg(chatRect.width()).arg(chatRect.height())));
    // It opens over the middle of the main window, not at a corner of the
    // screen or over the main window's title bar.
    const QPoint offCentre = chatRect.center() - x.windowGeometry(main).center();
    QVERIFY2(std::abs(offCentre.x()) <= 40 && std::abs(offCentre.y()) <= 40,
             qPrintable(QStringLiteral("%1,%2 off the main window's centre").arg(offCentre.x()).arg(offCentre.y())));

    // The list asks for the last text of the two advisers it lists.
    QStringList asked;
    const bool listed = QTest::qWaitFor(
        [&] {
            asked.clear();
            const QList<QJsonObject> frames = peer.frames(-1, 20002);
            for (int i = before; i < frames.size(); ++i)
                asked << frames.at(i).value(QStringLiteral("text")).toString();
            const QString all = asked.join(QLatin1Char('|'));
            return all.contains(QLatin1String("requid: 9001")) && all.contains(QLatin1String("requid: 9002"));
        },
        kPeerTimeoutMs);
    if (!listed)
        x.screenshot(dir.filePath(QStringLiteral("chat-unlisted.png")), chat);
    QVERIFY2(listed, qPrintable(asked.join(QLatin1Char('\n'))));
    QVERIFY(asked.join(QLatin1Char('|')).contains(QLatin1String("count: 1")));

    const QString listShot = dir.filePath(QStringLiteral("chat-list.png"));
    QVERIFY(SampleChat::waitForPagesDrawn(x, peer, chat, kPeerTimeoutMs, kInputFromBottom, listShot));
    const QImage list(listShot);
    QCOMPARE(list.size(), chatRect.size());
    // Two rows of names, times and texts, and no empty third row.
    const int firstRow = SampleChat::kFirstRow;
    QVERIFY2(colourCount(list, QRect(0, firstRow, 260, kRowHeight)) > 20, qPrintable(listShot));
    QVERIFY2(colourCount(list, QRect(0, firstRow + kRowHeight, 260, kRowHeight)) > 20, qPrintable(listShot));
    // Each row's head is drawn; the second, unselected row shows its light
    // name on a dark background.
    for (int row = 0; row < 2; ++row) {
        const QRect head(0, firstRow + row * kRowHeight + 5, 65, kRowHeight - 10);
        QVERIFY2(colourCount(list, head) > 8, qPrintable(QStringLiteral("row %1 head; see %2").arg(row).arg(listShot)));
    }
    const QRect second(0, firstRow + kRowHeight, 260, kRowHeight);
    QVERIFY2(mostCommon(list, second).lightness() < 100, qPrintable(listShot));
    QVERIFY2(hasBright(list, QRect(65, second.top() + 5, 120, 20), 200), qPrintable(listShot));
    // The title bar's buttons show pictures, not flat boxes.
    for (int i = 1; i <= 3; ++i) {
        const int left = list.width() - kControlRightMargin - i * kControlWidth - (i - 1) * kControlSpacing;
        const QRect inner = QRect(left, 0, kControlWidth, kChatTitleHeight).adjusted(3, 3, -3, -3);
        QVERIFY2(colourCount(list, inner) >= 4, qPrintable(QStringLiteral("title button %1; see %2").arg(i).arg(listShot)));
    }

    // The newest conversation (the service's) is open; open the adviser's
    // below it, type a text and send it with Return.
    const int pages = peer.frames(-1, 20002).size();
    QVERIFY(SampleChat::clickConversation(x, chat, 1));
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QList<QJsonObject> frames = peer.frames(-1, 20002);
            for (int i = pages; i < frames.size(); ++i) {
                const QString text = frames.at(i).value(QStringLiteral("text")).toString();
                if (text.contains(QLatin1String("requid: 9002")) && !text.contains(QLatin1String("count:")))
                    return true; // the conversation's own page
            }
            return false;
        },
        kPeerTimeoutMs));
    QVERIFY(SampleChat::waitForPagesDrawn(x, peer, chat, kPeerTimeoutMs, kInputFromBottom,
                                          dir.filePath(QStringLiteral("chat-opened.png"))));
    QVERIFY(SampleChat::typeAndSend(x, chat, QStringLiteral("hello sample")));
    QJsonObject sent;
    QVERIFY(waitForSentText(peer, &sent));
    // The input ends each text run with a line feed.
    QCOMPARE(sent.value(QStringLiteral("chat_text")).toString().trimmed(), QStringLiteral("hello sample"));
    QVERIFY(sent.value(QStringLiteral("text")).toString().contains(QLatin1String("touids: 9002")));
    const QString sentShot = dir.filePath(QStringLiteral("chat-sent.png"));
    QVERIFY(waitUntilSettled(x, chat, sentShot, kWindowTimeoutMs, QRect(), kCaretNoise));
    QVERIFY(x.screenshot(sentShot, chat));
    // The messages' dark ink shows on a light display, and the history
    // toggle's caption stands out from its box: light on the black skin's
    // dark box, dark on the white skin's light one.
    const QImage sentImage(sentShot);
    const QRect display(kListWidth + 10, kChatTitleHeight + kListHeadingHeight + 10, 400, 250);
    QVERIFY2(mostCommon(sentImage, display).lightness() > 200, qPrintable(sentShot));
    QVERIFY2(hasDark(sentImage, display), qPrintable(sentShot));
    const QRect history(20, firstRow + 2 * kRowHeight + 5, 80, kRowHeight - 10);
    const bool lightBox = mostCommon(sentImage, history).lightness() > 150;
    QCOMPARE(lightBox, white);
    QVERIFY2(lightBox ? hasDark(sentImage, history) : hasBright(sentImage, history, 200), qPrintable(sentShot));

    // The history clock, right of the peer's name, opens the history panel;
    // the window grows so that the conversation keeps its room beside it.
    const QRect grown = SampleChat::openHistoryPanel(x, chat);
    const QString historyShot = dir.filePath(QStringLiteral("chat-history.png"));
    QVERIFY(waitUntilSettled(x, chat, historyShot, kWindowTimeoutMs, QRect(), kCaretNoise));
    QVERIFY(x.screenshot(historyShot, chat));
    QVERIFY2(grown.width() >= kListWidth + kConversationRoom + kHistoryWidth,
             qPrintable(QStringLiteral("%1 wide; see %2").arg(grown.width()).arg(historyShot)));
    // The panel's search field shows its placeholder beside its picture.
    const QImage withHistory(historyShot);
    const int panelLeft = withHistory.width() - kHistoryWidth;
    QVERIFY2(colourCount(withHistory, QRect(panelLeft + 14, SampleChat::kHistorySearchTop, kHistoryWidth - 28,
                                                  SampleChat::kHistorySearchHeight)) > 6,
             qPrintable(historyShot));

    // The picture button's dialog and, with no recording device, the voice
    // button's box speak Chinese; each closes with Escape.
    const auto clickTool = [&](int fromLeft) {
        return x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), chat,
                                                 QString::number(kListWidth + fromLeft), QString::number(kToolRowY),
                                                 QStringLiteral("click"), QStringLiteral("1")})
            .ok();
    };
    QVERIFY(clickTool(kPictureButtonX));
    const QStringList picker = x.waitForWindows(SampleChat::kPicturePicker, kWindowTimeoutMs);
    QCOMPARE(picker.size(), 1);
    QVERIFY(waitUntilSettled(x, picker.first(), dir.filePath(QStringLiteral("picture-dialog.png")), kWindowTimeoutMs,
                             QRect(), kCaretNoise));
    QVERIFY(x.key(picker.first(), QStringLiteral("Escape")));
    QVERIFY(XvfbSession::waitUntil([&] { return x.findWindows(SampleChat::kPicturePicker).isEmpty(); },
                                   kWindowTimeoutMs));
    QVERIFY(clickTool(kVoiceButtonX));
    const QStringList box = x.waitForWindows(QStringLiteral("^系统提示$"), kNoDeviceWaitMs);
    if (box.isEmpty()) {
        qWarning("a recording device is present: the voice button records, no box to look at");
    } else {
        QVERIFY(waitUntilSettled(x, box.first(), dir.filePath(QStringLiteral("voice-box.png")), kWindowTimeoutMs));
        QVERIFY(x.key(box.first(), QStringLiteral("Escape")));
    }

    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void tst_SampleChat::tabWalksTheChatWindowsControls_data()
{
    chatButtonOpensTheSampleChat_data();
}

// From the input, Tab visits the emoji, picture, voice and 智能问答 tools,
// the conversation's 聊天记录 and 图片 buttons and the conversation list, in
// that order, as keys typed on a keyboard; each stop changes the picture
// where that control is, and so does every further stop until the input has
// the keys again. Nothing was typed into the input meanwhile: the text
// typed then goes out as it was typed.
void tst_SampleChat::tabWalksTheChatWindowsControls()
{
    QFETCH(bool, white);
    QuotePeerProcess peer;
    QTemporaryDir dir;
    XvfbSession x;
    QProcess program;
    QString failed;
    const QString main = startWithChat(peer, dir, x, program, &failed);
    QVERIFY2(!main.isEmpty(), qPrintable(failed));
    QVERIFY(peer.waitForFrame(-1, 20004, kPeerTimeoutMs));
    if (white)
        QVERIFY(pickMenuEntry(x, main, QPoint(680, 400), 0, 3));
    const QPoint dot = SampleChat::waitForUnreadDot(x, main, dir.filePath(QStringLiteral("mainwnd.png")), kPeerTimeoutMs);
    QVERIFY2(!dot.isNull(), "no unread dot in the title bar");
    const int asked = peer.frames(-1, 20002).size();
    const QString chat = SampleChat::openChatWindow(x, main, dot);
    QVERIFY2(!chat.isEmpty(), "no chat window");
    // The conversation it opens on has asked for its messages.
    QVERIFY(QTest::qWaitFor([&] { return peer.frames(-1, 20002).size() > asked; }, kPeerTimeoutMs));

    // Pixels that differ as an eye sees it, not by a shade of rounding.
    const auto differing = [](const QImage &a, const QImage &b, const QRect &area) {
        if (a.size() != b.size())
            return -1;
        int n = 0;
        const QRect inside = area & a.rect();
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                n += qMax(qAbs(qRed(p) - qRed(q)), qMax(qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q)))) > 25;
            }
        }
        return n;
    };
    int shots = 0;
    const auto shot = [&] {
        const QString path = dir.filePath(QStringLiteral("tab-%1.png").arg(shots++, 2, 10, QLatin1Char('0')));
        return x.screenshot(path, chat) ? QImage(path) : QImage();
    };
    // The window has drawn its rows and messages once two pictures a
    // moment apart differ by no more than the input's caret.
    QImage before = shot();
    QVERIFY(XvfbSession::waitUntil(
        [&] {
            QTest::qWait(300);
            const QImage now = shot();
            const bool still = !now.isNull() && differing(now, before, now.rect()) <= 40;
            before = now;
            return still;
        },
        kPeerTimeoutMs));
    const QImage start = before;
    const int width = start.width();
    const int left = SampleChat::kListWidth;
    // The input, below the tool row, and where each stop shows its focus.
    const QRect input(left + 1, kToolRowY + 14, width - left - 2, 40);
    const QRect toolRow(left, kToolRowY - 12, 140, 24);
    const QVector<QPair<QString, QRect>> stops{
        {QStringLiteral("emoji"), QRect(left + 15, kToolRowY - 9, 18, 18)},
        {QStringLiteral("picture"), QRect(left + 48, kToolRowY - 9, 20, 18)},
        {QStringLiteral("voice"), QRect(left + 83, kToolRowY - 10, 15, 20)},
        {QStringLiteral("智能问答"), QRect(left + 113, kToolRowY - 9, 18, 18)},
        {QStringLiteral("聊天记录"), QRect(width - SampleChat::kHistoryButtonFromRight - 9,
                                          kChatTitleHeight + SampleChat::kHistoryButtonY - 9, 18, 18)},
        {QStringLiteral("图片"), QRect(width - 34, kChatTitleHeight + SampleChat::kHistoryButtonY - 9, 18, 18)},
        {QStringLiteral("conversation list"), QRect(0, SampleChat::kFirstRow, kListWidth, 2 * kRowHeight)},
    };
    const auto tab = [&](const QString &stop, const QRect &where) {
        if (!x.key(chat, QStringLiteral("Tab")))
            return false;
        QImage after;
        const bool changed = XvfbSession::waitUntil(
            [&] {
                after = shot();
                return !after.isNull() && differing(after, before, where) > 20;
            },
            10000);
        if (!changed)
            qWarning("%s: %d pixels changed in %d,%d %dx%d (see %s)", qPrintable(stop), differing(after, before, where),
                     where.x(), where.y(), where.width(), where.height(), qPrintable(dir.path()));
        before = after;
        return changed;
    };
    for (const auto &stop : stops) {
        QVERIFY2(tab(stop.first, stop.second), qPrintable(stop.first));
        // The tools keep their look once the focus has left them, but for
        // the one that has it.
        if (stop.first == QLatin1String("conversation list"))
            QVERIFY2(differing(before, start, toolRow) <= 4, qPrintable(dir.path()));
    }
    // Every further stop shows itself too, until the input has the keys
    // again and looks as at the start.
    bool back = false;
    for (int i = 0; i < 12 && !back; ++i) {
        QVERIFY2(tab(QStringLiteral("stop %1 after the list").arg(i + 1), before.rect()), qPrintable(dir.path()));
        back = differing(before, start, input) <= 40 && differing(before, start, toolRow) <= 4;
    }
    QVERIFY2(back, qPrintable(QStringLiteral("the input never had the keys again; see %1").arg(dir.path())));

    QVERIFY(SampleChat::typeAndSend(x, chat, QStringLiteral("after tabs")));
    QJsonObject sent;
    QVERIFY(waitForSentText(peer, &sent));
    // The input ends each text run with a line feed, and holds no tab.
    QCOMPARE(sent.value(QStringLiteral("chat_text")).toString(), QStringLiteral("after tabs\n"));

    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
}

void tst_SampleChat::runCommandSaysHowToAnswerTheLogin()
{
    QTemporaryDir dir;
    QVERIFY(prepare(dir, 0, {}));
    XvfbSession x;
    QVERIFY2(x.start(QSize(1920, 1080)), qPrintable(x.errorString()));

    QProcess run;
    QProcessEnvironment env = programEnvironment(x, dir.path());
    env.remove(QStringLiteral("TARVO_LOGIN_ANSWER"));
    env.insert(QStringLiteral("TARVO_BUILD_DIR"), dir.path());
    env.insert(QStringLiteral("TARVO_SKIP_BUILD"), QStringLiteral("1"));
    // The desktop's opener is a stand-in that stays up, as a browser would.
    const QString opened = dir.filePath(QStringLiteral("opened.txt"));
    const QString release = dir.filePath(QStringLiteral("opener.release"));
    QVERIFY(writeOpener(dir.filePath(QStringLiteral("opener")), opened, release));
    env.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("opener")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    run.setProcessEnvironment(env);
    run.setStandardOutputFile(dir.filePath(QStringLiteral("run.out")));
    run.setStandardErrorFile(dir.filePath(QStringLiteral("run.err")));
    run.start(QStringLiteral("bash"), {QStringLiteral(VORN_SOURCE_DIR "/scripts/run.sh")});
    QVERIFY(run.waitForStarted(60000));

    // The dialog waits on the display, and the run command said how to
    // answer it without one.
    const QStringList login = x.waitForWindows(QStringLiteral("^登录$"), kWindowTimeoutMs);
    QCOMPARE(login.size(), 1);
    QFile out(dir.filePath(QStringLiteral("run.out")));
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QList<QByteArray> hints = out.readAll().split('\n');
    int said = 0;
    for (const QByteArray &line : hints)
        said += line.contains("TARVO_LOGIN_ANSWER=account") ? 1 : 0;
    QCOMPARE(said, 1);

    // Return logs the account in; the program then serves the sample chat.
    QVERIFY(x.key(login.first(), QStringLiteral("Return")));
    const QString peerLog = dir.filePath(QStringLiteral("sample-server/peer.log"));
    auto peerSaw = [&peerLog](const QByteArray &needle) {
        QFile f(peerLog);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(needle);
    };
    QVERIFY2(XvfbSession::waitUntil([&] { return peerSaw("\"cmd\": 21002"); }, kWindowTimeoutMs), qPrintable(dir.path()));

    // The run command pointed the chat files at the sample's HTTP side, which
    // pushed its notice after the log-in.
    QVERIFY2(XvfbSession::waitUntil([&] { return peerSaw("\"cmd\": 5555"); }, kWindowTimeoutMs), qPrintable(dir.path()));
    QFile peerEvents(peerLog);
    QVERIFY(peerEvents.open(QIODevice::ReadOnly));
    const int httpPort = QJsonDocument::fromJson(peerEvents.readLine()).object().value(QStringLiteral("http_port")).toInt();
    QVERIFY(httpPort > 0);
    // Every address carries the session's secret, and so does the log-in.
    QFile secretFile(dir.filePath(QStringLiteral("sample-server/session.secret")));
    QVERIFY(secretFile.open(QIODevice::ReadOnly));
    const QString secret = QString::fromLatin1(secretFile.readAll().trimmed());
    QCOMPARE(secret.size(), 64);
    const QString session = QStringLiteral("?session=") + secret;
    QFile serverCfg(dir.filePath(QStringLiteral("bin/cfg/server.json")));
    QVERIFY(serverCfg.open(QIODevice::ReadOnly));
    const QJsonObject cfg = QJsonDocument::fromJson(serverCfg.readAll()).object();
    QCOMPARE(cfg.value(QStringLiteral("Data_Server")).toObject().value(QStringLiteral("Secret")).toString(), secret);
    QCOMPARE(cfg.value(QStringLiteral("FileServer_Up")).toString(),
             QStringLiteral("http://127.0.0.1:%1/upload").arg(httpPort) + session);
    QCOMPARE(cfg.value(QStringLiteral("FileServer_Down")).toString(),
             QStringLiteral("http://127.0.0.1:%1/download").arg(httpPort) + session);
    // It also points the smart questions and the product manual there; the
    // manual's address leaves the program and carries no secret.
    QCOMPARE(cfg.value(QStringLiteral("qaquestionIp")).toString(), QStringLiteral("http://127.0.0.1:%1").arg(httpPort) + session);
    QFile productCfg(dir.filePath(QStringLiteral("bin/cfg/newproduct.json")));
    QVERIFY(productCfg.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(productCfg.readAll()).object().value(QStringLiteral("manual_pc")).toString(),
             QStringLiteral("http://127.0.0.1:%1/manual.html").arg(httpPort));

    QFile pidFile(dir.filePath(QStringLiteral("sample-server/peer.pid")));
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const qint64 peerPid = pidFile.readAll().trimmed().toLongLong();
    // A search walks every window; one that goes meanwhile (the page window's
    // frame moving between the two programs) makes it come back empty.
    QStringList ids;
    XvfbSession::waitUntil(
        [&] {
            const XvfbSession::Result search = x.run(QStringLiteral("xdotool"),
                                                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                      QStringLiteral("--classname"), QStringLiteral("Tarvo")});
            ids = QString::fromLatin1(search.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            return !ids.isEmpty();
        },
        kWindowTimeoutMs);
    QVERIFY(!ids.isEmpty());
    const qint64 programPid = x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), ids.first()}).out.trimmed().toLongLong();
    QVERIFY(programPid > 0);

    // 帮助 → 产品说明书 hands the browser the manual's address, which the
    // sample serves without the secret: another user reading every command
    // line meanwhile finds the address but not the secret.
    const QString main = programMainWindow(x, programPid);
    QVERIFY(!main.isEmpty());
    QVERIFY(SampleChat::closeLogInNotice(x, kWindowTimeoutMs));
    const QString manual = QStringLiteral("http://127.0.0.1:%1/manual.html").arg(httpPort);
    QVERIFY(pickMenuEntry(x, main, QPoint(680, 400), 4, 1));
    QVERIFY2(XvfbSession::waitUntil([&] { return fileBytes(opened).contains(manual.toUtf8()); }, kWindowTimeoutMs),
             fileBytes(opened).constData());
    QVERIFY(!fileBytes(opened).contains(secret.toLatin1()));
    QProcess scan;
    const QString readEvery = QStringLiteral("for f in /proc/[0-9]*/cmdline; do tr '\\0' ' ' < \"$f\"; echo; done 2>/dev/null");
    if (::geteuid() == 0)
        scan.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                               QStringLiteral("--clear-groups"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
                                               QStringLiteral("-c"), readEvery});
    else
        scan.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), readEvery});
    QVERIFY(scan.waitForFinished(30000));
    const QByteArray lines = scan.readAllStandardOutput();
    QVERIFY2(lines.contains("xdg-open " + manual.toUtf8()), lines.left(2000).constData());
    QVERIFY(!lines.contains(secret.toLatin1()));
    QFile(release).open(QIODevice::WriteOnly);
    QNetworkAccessManager net;
    std::unique_ptr<QNetworkReply> page(net.get(QNetworkRequest(QUrl(manual))));
    QVERIFY(QTest::qWaitFor([&] { return page->isFinished(); }, kPeerTimeoutMs));
    QCOMPARE(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // Every other page still wants the secret.
    std::unique_ptr<QNetworkReply> notice(net.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/notice.html").arg(httpPort)))));
    QVERIFY(QTest::qWaitFor([&] { return notice->isFinished(); }, kPeerTimeoutMs));
    QCOMPARE(notice->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);

    ::kill(pid_t(programPid), SIGTERM);
    QVERIFY(run.waitForFinished(kExitTimeoutMs));
    QCOMPARE(run.exitCode(), 0);
    QVERIFY(XvfbSession::waitUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(peerPid)); }, 5000));
}

QTEST_MAIN(tst_SampleChat)
#include "tst_samplechat.moc"

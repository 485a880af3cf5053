// The program against the sample quote server with its HTTP side, as the run
// command points it there, on a private X server with a window manager:
// 帮助 → 产品说明书 opens the manual address the sample serves, and the
// 智能问答 button of a conversation draws the sample's questions, without a
// box, and a click on a question gets its answer.
#include "quotepeerprocess.h"
#include "stillwindow.h"
#include "pixelchecks.h"
#include "programfolder.h"
#include "programrun.h"
#include "samplechatpages.h"
#include "samplechatsteps.h"
#include "xvfbsession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace ProgramTest;

namespace {

constexpr int kQuietMs = 2000;
// The 智能问答 button in the tool row above the input, from the
// conversation's left edge (beside the picture and voice buttons).
constexpr int kToolRowY = 468;
constexpr int kQuestionButtonX = 122;
// 帮助 is the title bar's fifth menu, 产品说明书 its second entry.
constexpr int kHelpMenu = 4;
constexpr int kManualEntry = 1;
constexpr int kGetMessages = 20002;

const QString kMarket = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_market.json");
const QString kChat = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_chat.json");
const QString kWeb = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_web.json");

bool httpEvent(const QJsonObject &e, const QString &path)
{
    return e.value("event") == "http" && e.value("method") == "POST" && e.value("path") == path;
}

} // namespace

using namespace PixelChecks;

class tst_SampleQuestions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void manualAndQuestionsFromTheSample();
};

void tst_SampleQuestions::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void tst_SampleQuestions::manualAndQuestionsFromTheSample()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    keepIfAsked(dir);
    QuotePeerProcess peer;
    QVERIFY2(peer.start(StillWindow::withMarketTime({QStringLiteral("--market"), kMarket, QStringLiteral("--chat"), kChat,
                                                QStringLiteral("--web"), kWeb, QStringLiteral("--files"),
                                                dir.filePath(QStringLiteral("server-files"))})),
             qPrintable(peer.errorString()));
    const int httpPort = peer.httpPort();
    QVERIFY(httpPort > 0);
    QVERIFY(prepareProgramFolder(dir.path(), QStringLiteral(TARVO_BINARY), QStringLiteral(WEB_PROGRAM_BINARY), peer.port(),
                                 peer.publicKeyPem()));
    // The addresses the run command writes for the sample.
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(httpPort);
    const QJsonObject web = QJsonDocument::fromJson(fileBytes(kWeb)).object();
    const QString manual = base + web.value(QStringLiteral("manual")).toString();
    QVERIFY(setJsonEntries(dir.filePath(QStringLiteral("bin/cfg/server.json")),
                           {{QStringLiteral("qaquestionIp"), base}}));
    QVERIFY(setJsonEntries(dir.filePath(QStringLiteral("bin/cfg/newproduct.json")),
                           {{QStringLiteral("manual_pc"), manual}}));
    const QString opened = dir.filePath(QStringLiteral("opened.txt"));
    QVERIFY(writeOpener(dir.filePath(QStringLiteral("opener")), opened));

    XvfbSession x;
    QVERIFY2(x.start(QSize(1920, 1080)), qPrintable(x.errorString()));
    QProcess program;
    QProcessEnvironment env = programEnvironment(x, dir.path());
    env.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("opener")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    QVERIFY2(startTarvo(program, dir.path(), env), qPrintable(program.errorString()));
    const QString main = programMainWindow(x, program.processId());
    QVERIFY2(!main.isEmpty(), "no main window");

    QVERIFY(SampleChat::closeLogInNotice(x, kWindowTimeoutMs));

    // 帮助 → 产品说明书 opens the sample's manual address, which it serves.
    QVERIFY(pickMenuEntry(x, main, QPoint(680, 400), kHelpMenu, kManualEntry));
    QVERIFY2(XvfbSession::waitUntil([&] { return fileBytes(opened).contains(manual.toUtf8()); }, kWindowTimeoutMs),
             fileBytes(opened).constData());
    QVERIFY(x.findWindows(QStringLiteral("^产品说明书$")).isEmpty());
    QNetworkAccessManager net;
    std::unique_ptr<QNetworkReply> reply(net.get(QNetworkRequest(QUrl(manual))));
    QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, kPeerTimeoutMs));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY(reply->readAll().contains("<title>产品说明书</title>"));

    // The chat window opens on the service's conversation, which has
    // messages: nothing asks for the questions by itself.
    QVERIFY(peer.waitForFrame(-1, 20004, kPeerTimeoutMs));
    const QString titleShot = dir.filePath(QStringLiteral("mainwnd.png"));
    const QPoint dot = SampleChat::waitForUnreadDot(x, main, titleShot, kPeerTimeoutMs);
    QVERIFY2(!dot.isNull(), qPrintable(titleShot));
    const int pagesBefore = peer.frames(-1, kGetMessages).size();
    const QString chat = SampleChat::openChatWindow(x, main, dot);
    QVERIFY2(!chat.isEmpty(), "no chat window");
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QList<QJsonObject> frames = peer.frames(-1, kGetMessages);
            for (int i = pagesBefore; i < frames.size(); ++i) {
                const QString text = frames.at(i).value(QStringLiteral("text")).toString();
                if (text.contains(QLatin1String("requid: 9001")) && !text.contains(QLatin1String("count:")))
                    return true;
            }
            return false;
        },
        kPeerTimeoutMs));
    // The input and the tool row above it, where the caret blinks, may change.
    QVERIFY(SampleChat::waitForPagesDrawn(x, peer, chat, kPeerTimeoutMs, 132,
                                          dir.filePath(QStringLiteral("conversation.png"))));
    const auto asked = [&peer] {
        int n = 0;
        for (const QJsonObject &e : peer.events())
            n += httpEvent(e, QStringLiteral("/im-qa/question")) ? 1 : 0;
        return n;
    };
    QCOMPARE(asked(), 0);
    const QString beforeShot = dir.filePath(QStringLiteral("before-questions.png"));
    QVERIFY(x.screenshot(beforeShot, chat));
    const QImage before(beforeShot);

    // 智能问答 asks the sample's question service and draws its list in the
    // conversation (a white card with the questions as links), no box.
    QVERIFY(x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), chat,
                                              QString::number(SampleChat::kListWidth + kQuestionButtonX),
                                              QString::number(kToolRowY), QStringLiteral("click"), QStringLiteral("1")})
                .ok());
    QVERIFY(peer.waitFor([](const QJsonObject &e) { return httpEvent(e, QStringLiteral("/im-qa/question")); }, kPeerTimeoutMs));
    const QRect display(SampleChat::kListWidth + 10, SampleChat::kFirstRow + 10, 400, 250);
    const QString afterShot = dir.filePath(QStringLiteral("questions.png"));
    int changed = 0;
    const bool drawn = XvfbSession::waitUntil(
        [&] {
            if (!x.screenshot(afterShot, chat))
                return false;
            const QImage after(afterShot);
            if (after.size() != before.size())
                return false;
            changed = 0;
            for (int y = display.top(); y <= display.bottom(); ++y) {
                for (int px = display.left(); px <= display.right(); ++px)
                    changed += after.pixel(px, y) != before.pixel(px, y) ? 1 : 0;
            }
            return changed > 2000;
        },
        kPeerTimeoutMs);
    QVERIFY2(drawn, qPrintable(QStringLiteral("%1 pixels changed; see %2").arg(changed).arg(afterShot)));
    QTest::qWait(kQuietMs);
    QVERIFY(x.findWindows(QStringLiteral("^系统提示$")).isEmpty());
    QCOMPARE(asked(), 1);

    // A click on the first question (above the topmost link-blue
    // underline) asks for its answer, which is drawn below the question's
    // echo.
    QVERIFY(x.screenshot(afterShot, chat));
    const QImage listed(afterShot);
    QPoint link;
    const QRect conversation(SampleChat::kListWidth, SampleChat::kFirstRow, listed.width() - SampleChat::kListWidth,
                             kToolRowY - 20 - SampleChat::kFirstRow);
    for (int y = conversation.top(); y <= conversation.bottom() && link.isNull(); ++y) {
        for (int px = conversation.left(); px <= conversation.right() && link.isNull(); ++px) {
            if ((listed.pixel(px, y) & 0xFFFFFF) == 0x0000FF)
                link = QPoint(px + 20, y - 6);
        }
    }
    QVERIFY2(!link.isNull(), qPrintable(afterShot));
    const int firstId = web.value(QStringLiteral("questions")).toArray().first().toObject().value(QStringLiteral("id")).toInt();
    QVERIFY(x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), chat,
                                              QString::number(link.x()), QString::number(link.y()), QStringLiteral("click"),
                                              QStringLiteral("1")})
                .ok());
    const bool answered = peer.waitFor(
        [firstId](const QJsonObject &e) {
            return httpEvent(e, QStringLiteral("/im-qa/answer")) && e.value(QStringLiteral("qa_id")).toInt() == firstId;
        },
        kPeerTimeoutMs);
    QStringList http;
    for (const QJsonObject &e : peer.events()) {
        if (e.value("event") == "http")
            http << QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact));
    }
    QVERIFY2(answered, qPrintable(http.join(QLatin1Char('\n'))));
    const QString answerShot = dir.filePath(QStringLiteral("answer.png"));
    QVERIFY2(XvfbSession::waitUntil(
                 [&] { return x.screenshot(answerShot, chat) && QImage(answerShot).copy(conversation) != listed.copy(conversation); },
                 kPeerTimeoutMs),
             qPrintable(answerShot));
    QTest::qWait(kQuietMs);
    QVERIFY(x.findWindows(QStringLiteral("^系统提示$")).isEmpty());

    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(tst_SampleQuestions)
#include "tst_samplequestions.moc"

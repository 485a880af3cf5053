// The program against the quote peer, on a private X server with a window
// manager: the server's notice that the account logged in elsewhere ends the
// session (the link closes and the old token never logs in again) and shows
// the re-login box, whose 重新登录 brings the log-in dialog back and whose
// 退出 ends the program normally; the firm's notices show in the notice box
// and information-centre messages are logged and mark 资讯.
#include "quotepeerprocess.h"
#include "pixelchecks.h"
#include "programfolder.h"
#include "programrun.h"
#include "samplechatpages.h"
#include "samplechatsteps.h"
#include "samplepeersteps.h"
#include "xvfbsession.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using SamplePeer::dataLog;
using SamplePeer::pagesWithoutNotice;
using SamplePeer::sendOp;
using SamplePeer::startSample;

using namespace ProgramTest;

namespace {

constexpr int kNoticeCmd = 5555;
constexpr int kInfoCmd = 5556;
// Twice the link's reconnect interval, and a little more.
constexpr int kNoReconnectMs = 6500;
constexpr int kSideBarWidth = 70;

QString tokenOf(const QJsonObject &loginFrame)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("token: \"([^\"]*)\"")).match(loginFrame.value(QStringLiteral("text")).toString());
    return m.hasMatch() ? m.captured(1) : QString();
}

// Pure red pixels (the page buttons' badge) in the side bar of a picture of
// the main window.
int sideBarRed(const QString &shot)
{
    const QImage image(shot);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < qMin(kSideBarWidth, image.width()); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) == 0xFF0000)
                ++count;
        }
    }
    return count;
}

} // namespace

class tst_KickAndNotices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void kickedOutOffersLogInAndExit_data();
    void kickedOutOffersLogInAndExit();
    void noticesShowAndInformationIsMarked();

private:
    void launch(QuotePeerProcess &peer, QTemporaryDir &dir, XvfbSession &x, QProcess &program, bool answerLogIn,
                const QStringList &peerArgs = {});
};

void tst_KickAndNotices::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

// The peer with the sample market, the program's folder pointed at it, the
// X server and the program on it.
void tst_KickAndNotices::launch(QuotePeerProcess &peer, QTemporaryDir &dir, XvfbSession &x, QProcess &program,
                                bool answerLogIn, const QStringList &peerArgs)
{
    QVERIFY(dir.isValid());
    const QString started = startSample(peer, dir.path(), peerArgs);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    keepIfAsked(dir);
    QVERIFY2(x.start(QSize(1920, 1080)), qPrintable(x.errorString()));
    QProcessEnvironment env = programEnvironment(x, dir.path());
    if (!answerLogIn)
        env.remove(QStringLiteral("TARVO_LOGIN_ANSWER"));
    // The program's debug lines go to its standard error as well.
    env.insert(QStringLiteral("VORN_DEBUG_TO_TERMINAL"), QStringLiteral("1"));
    QVERIFY2(startTarvo(program, dir.path(), env), qPrintable(program.errorString()));
}

void tst_KickAndNotices::kickedOutOffersLogInAndExit_data()
{
    QTest::addColumn<bool>("logInAgain");
    QTest::newRow("退出") << false;
    QTest::newRow("重新登录") << true;
}

void tst_KickAndNotices::kickedOutOffersLogInAndExit()
{
    QFETCH(bool, logInAgain);
    QuotePeerProcess peer;
    QTemporaryDir dir;
    XvfbSession x;
    QProcess program;
    launch(peer, dir, x, program, false);
    if (QTest::currentTestFailed())
        return;

    // The user logs in from the dialog.
    QStringList login = x.waitForWindows(QStringLiteral("^登录$"), kWindowTimeoutMs);
    QCOMPARE(login.size(), 1);
    QVERIFY(x.key(login.first(), QStringLiteral("Return")));
    QVERIFY(!programMainWindow(x, program.processId()).isEmpty());
    QVERIFY(peer.waitForFrame(-1, kLoginCmd, kPeerTimeoutMs));
    const QJsonObject firstLogin = peer.frames(-1, kLoginCmd).last();
    const QString oldToken = tokenOf(firstLogin);
    QVERIFY2(!oldToken.isEmpty(), qPrintable(firstLogin.value(QStringLiteral("text")).toString()));
    const int conn = firstLogin.value(QStringLiteral("conn")).toInt();
    // The log-in's answer goes out before the kick, on the same link: the program reads it first.
    QVERIFY(QTest::qWaitFor([&] { return SampleChat::answeredAll(peer, kLoginCmd); }, kPeerTimeoutMs));

    const QString kickText = QStringLiteral("您的账号已在另一台电脑登录");
    QVERIFY(peer.commandAndWait(sendOp(kKickCmd, QStringLiteral("QuoteProto.UserLoginKickInfo"),
                                       QStringLiteral("uid: 10001 device_type: 1 kick_desc: \"%1\"").arg(kickText)),
                                kPeerTimeoutMs));
    const QStringList boxes = x.waitForWindows(QStringLiteral("^重新登录$"), kWindowTimeoutMs);
    QCOMPARE(boxes.size(), 1);
    const QString box = boxes.first();
    QVERIFY(x.screenshot(dir.filePath(QStringLiteral("relogin.png")), box));
    QVERIFY(XvfbSession::waitUntil(
        [&] { return fileBytes(dir.filePath(QStringLiteral("program.err"))).contains(("logged in elsewhere: " + kickText).toUtf8()); },
        kPeerTimeoutMs));
    // The program closed the link and, with the old token, stays away.
    QVERIFY(peer.waitFor(
        [conn](const QJsonObject &e) {
            return e.value(QStringLiteral("event")).toString() == QLatin1String("closed")
                && e.value(QStringLiteral("conn")).toInt() == conn;
        },
        kPeerTimeoutMs));
    QTest::qWait(kNoReconnectMs);
    QCOMPARE(peer.frames(-1, kLoginCmd).size(), 1);
    QCOMPARE(peer.connectionCount(), 1);

    if (!logInAgain) {
        // 退出 is the second button.
        QVERIFY(x.key(box, QStringLiteral("Tab")));
        QVERIFY(x.key(box, QStringLiteral("space")));
        QVERIFY(program.waitForFinished(kExitTimeoutMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        return;
    }

    // 重新登录 (the default button) brings the log-in dialog back; a new
    // session starts with a token of its own.
    QVERIFY(x.key(box, QStringLiteral("Return")));
    login = x.waitForWindows(QStringLiteral("^登录$"), kWindowTimeoutMs);
    QCOMPARE(login.size(), 1);
    const int loginsBefore = peer.frames(-1, kLoginCmd).size();
    QVERIFY(x.key(login.first(), QStringLiteral("Return")));
    QVERIFY(QTest::qWaitFor([&] { return peer.frames(-1, kLoginCmd).size() > loginsBefore; }, kPeerTimeoutMs));
    // Every log-in after the box carries a token of its own.
    const QList<QJsonObject> logins = peer.frames(-1, kLoginCmd);
    for (int i = loginsBefore; i < logins.size(); ++i) {
        const QString newToken = tokenOf(logins.at(i));
        QVERIFY(!newToken.isEmpty());
        QVERIFY(newToken != oldToken);
    }
    QVERIFY(x.findWindows(QStringLiteral("^重新登录$")).isEmpty());

    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void tst_KickAndNotices::noticesShowAndInformationIsMarked()
{
    QuotePeerProcess peer;
    QTemporaryDir dir;
    XvfbSession x;
    QProcess program;
    QVERIFY(dir.isValid());
    const QString pages = pagesWithoutNotice(dir.path());
    QVERIFY(!pages.isEmpty());
    launch(peer, dir, x, program, true, {QStringLiteral("--web"), pages});
    if (QTest::currentTestFailed())
        return;
    QVERIFY(peer.httpPort() > 0);
    const QString main = programMainWindow(x, program.processId());
    QVERIFY2(!main.isEmpty(), "no main window");
    QVERIFY(peer.waitForFrame(-1, kLoginCmd, kPeerTimeoutMs));
    const QString before = dir.filePath(QStringLiteral("main-before.png"));
    QVERIFY(waitUntilSettled(x, main, before, kWindowTimeoutMs, QRect(0, 0, kSideBarWidth, x.windowGeometry(main).height())));
    const int redBefore = sideBarRed(before);

    // A page of the peer's HTTP side.
    const QString page = QStringLiteral("http://127.0.0.1:%1/notice.html?id=7").arg(peer.httpPort());
    QVERIFY(peer.commandAndWait(sendOp(kNoticeCmd, QStringLiteral("QuoteProto.PushNotify"),
                                       QStringLiteral("title: \"公告测试\" alert: \"今日盘后有重要公告\" url: \"%1\"").arg(page)),
                                kPeerTimeoutMs));
    const QStringList boxes = x.waitForWindows(QStringLiteral("^消息通知$"), kWindowTimeoutMs);
    QCOMPARE(boxes.size(), 1);
    const QString boxShot = dir.filePath(QStringLiteral("notices.png"));
    QVERIFY(waitUntilPainted(x, boxes.first(), boxShot, 4, kPeerTimeoutMs));
    QVERIFY(XvfbSession::waitUntil(
        [&] { return fileBytes(dir.filePath(QStringLiteral("program.err"))).contains("notice shown: 公告测试 / 今日盘后有重要公告"); },
        kPeerTimeoutMs));
    // The page opens in the 资讯 window, drawn by the web program; the log
    // names it without its query.
    const QString pageShot = dir.filePath(QStringLiteral("page.png"));
    const QString pageWindow = SampleChat::waitForNoticePage(x, pageShot, kWindowTimeoutMs);
    QVERIFY2(!pageWindow.isEmpty(), qPrintable(pageShot));
    QVERIFY(peer.waitFor([](const QJsonObject &e) { return e.value("event") == "http" && e.value("path") == "/notice.html"; },
                         kPeerTimeoutMs));
    const QByteArray log = dataLog(dir.path());
    QVERIFY(log.contains(QStringLiteral("notice opens its page http://127.0.0.1:%1/notice.html").arg(peer.httpPort()).toUtf8()));
    QVERIFY(log.contains("notice: 公告测试"));
    QVERIFY(!log.contains("id=7"));
    QVERIFY(closeWithEscape(x, pageWindow, QStringLiteral("^资讯$")));

    QVERIFY(peer.commandAndWait(sendOp(kInfoCmd, QStringLiteral("QuoteProto.CmsInfoMsg"),
                                       QStringLiteral("info_type: 2 info_msg: \"盘后资讯\"")),
                                kPeerTimeoutMs));
    QVERIFY(XvfbSession::waitUntil(
        [&] { return dataLog(dir.path()).contains("information-centre message, type 2: 盘后资讯"); }, kPeerTimeoutMs));
    const QString after = dir.filePath(QStringLiteral("main-after.png"));
    QVERIFY(XvfbSession::waitUntil([&] { return x.screenshot(after, main) && sideBarRed(after) > redBefore + 20; },
                                   kPeerTimeoutMs));

    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(tst_KickAndNotices)
#include "tst_kickandnotices.moc"

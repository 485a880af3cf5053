// The program against the sample quote server, on a private X server with a
// window manager, its log-in dialog answered with keys and clicks: after the
// server's notice that the account logged in elsewhere, a user who does not
// log in again at once (取消 or the window's close button on the log-in
// dialog, or Escape on the re-login box) sees a title bar without the
// account that offers the log-in, and every later log-in, through 系统 →
// 切换账号 or the avatar, reaches the server with a token of its own and
// brings the index line back.
#include "peerprogramrun.h"
#include "pixelchecks.h"

#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace ProgramTest;

namespace {

constexpr int kPublishCmd = 17001;
// The main window's bars: the side bar on the left, the title bar on top and
// the status bar with the index line at the bottom.
constexpr int kSideBarWidth = 70;
constexpr int kTitleBarHeight = 40;
constexpr int kStatusBarHeight = 42;
// The user area at the left of the title bar: avatar and name.
constexpr int kUserAreaWidth = 200;
const QString kLogInTitle = QStringLiteral("^登录$");
const QString kKickTitle = QStringLiteral("^重新登录$");

const QString kMarket = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_market.json");

QString tokenOf(const QJsonObject &loginFrame)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("token: \"([^\"]*)\"")).match(loginFrame.value(QStringLiteral("text")).toString());
    return m.hasMatch() ? m.captured(1) : QString();
}

QJsonObject kickOp()
{
    return QJsonObject{{"op", "send"},
                       {"cmd", kKickCmd},
                       {"reply", QJsonObject{{"message", "QuoteProto.UserLoginKickInfo"},
                                             {"text", "uid: 10001 device_type: 1 kick_desc: \"您的账号已在另一台电脑登录\""}}}};
}

} // namespace

class tst_KickRelogin : public QObject
{
    Q_OBJECT

public:
    // How the user leaves the re-login box without logging in.
    enum Leave { CancelButton, CloseButton, EscapeOnBox };
    Q_ENUM(Leave)

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void kickedUserCanLogInAgainLater_data();
    void kickedUserCanLogInAgainLater();

private:
    // Waits for the log-in dialog and logs in with Return (the sample
    // account); then for that log-in at the peer, whose token it returns.
    QString logInFromDialog();
    // The server's kick-out notice, until the re-login box shows and the
    // link is closed; the box.
    QString kick();
    // Leaves the re-login box as `how` says, without logging in.
    void leaveWithoutLogIn(const QString &box, Leave how);
    QImage shot(const QString &name, const QString &window);
    QImage userArea(const QString &name);
    QImage indexLine(const QString &name);
    // The quote pushes of the last connection reach the program and the
    // index line changes with them.
    void indexLineMoves(const QString &name);

    PeerProgramRun m_run;
    QSet<QString> m_tokens;
};

void tst_KickRelogin::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void tst_KickRelogin::init()
{
    m_run.renew();
    m_tokens.clear();
}

void tst_KickRelogin::cleanup()
{
    m_run.end(kExitTimeoutMs);
}

QImage tst_KickRelogin::shot(const QString &name, const QString &window)
{
    return m_run.shot(name, window);
}

QImage tst_KickRelogin::userArea(const QString &name)
{
    return shot(name, m_run.window).copy(kSideBarWidth + 1, 0, kUserAreaWidth, kTitleBarHeight);
}

QImage tst_KickRelogin::indexLine(const QString &name)
{
    const QImage main = shot(name, m_run.window);
    // The left half: the indexes, without the clock at the right end.
    return main.copy(0, main.height() - kStatusBarHeight, main.width() / 2, kStatusBarHeight);
}

QString tst_KickRelogin::logInFromDialog()
{
    const int before = m_run.peer->frames(-1, kLoginCmd).size();
    const QStringList login = m_run.x->waitForWindows(kLogInTitle, kWindowTimeoutMs);
    if (login.size() != 1)
        return QStringLiteral("no log-in dialog");
    shot(QStringLiteral("login-%1").arg(before), login.first());
    if (!m_run.x->key(login.first(), QStringLiteral("Return")))
        return QStringLiteral("no key");
    if (!QTest::qWaitFor([&] { return m_run.peer->frames(-1, kLoginCmd).size() > before; }, kPeerTimeoutMs))
        return QStringLiteral("no log-in at the peer");
    return tokenOf(m_run.peer->frames(-1, kLoginCmd).last());
}

QString tst_KickRelogin::kick()
{
    const int conn = m_run.peer->frames(-1, kLoginCmd).last().value(QStringLiteral("conn")).toInt();
    if (!m_run.peer->commandAndWait(kickOp(), kPeerTimeoutMs))
        return {};
    const QStringList boxes = m_run.x->waitForWindows(kKickTitle, kWindowTimeoutMs);
    const bool closed = m_run.peer->waitFor(
        [conn](const QJsonObject &e) {
            return e.value(QStringLiteral("event")).toString() == QLatin1String("closed")
                && e.value(QStringLiteral("conn")).toInt() == conn;
        },
        kPeerTimeoutMs);
    return boxes.size() == 1 && closed ? boxes.first() : QString();
}

void tst_KickRelogin::leaveWithoutLogIn(const QString &box, Leave how)
{
    if (how == EscapeOnBox) {
        QVERIFY(closeWithEscape(*m_run.x, box, kKickTitle));
        return;
    }
    // 重新登录 is the box's default button.
    QVERIFY(m_run.x->key(box, QStringLiteral("Return")));
    const QStringList login = m_run.x->waitForWindows(kLogInTitle, kWindowTimeoutMs);
    QCOMPARE(login.size(), 1);
    if (how == CancelButton) {
        // 取消 is the last of the dialog's three buttons, in its bottom row.
        const QRect dialog = m_run.x->windowGeometry(login.first());
        QVERIFY(m_run.x->run(QStringLiteral("xdotool"),
                         {QStringLiteral("mousemove"), QStringLiteral("--window"), login.first(),
                          QString::number(dialog.width() * 5 / 6), QString::number(dialog.height() - 22),
                          QStringLiteral("click"), QStringLiteral("1")})
                    .ok());
    } else {
        // The window manager's close, as its title-bar button gives it.
        QVERIFY(m_run.x->key(login.first(), QStringLiteral("alt+F4")));
    }
    QVERIFY(XvfbSession::waitUntil([&] { return m_run.x->findWindows(kLogInTitle).isEmpty(); }, kWindowTimeoutMs));
    QVERIFY(m_run.x->findWindows(kKickTitle).isEmpty());
}

void tst_KickRelogin::indexLineMoves(const QString &name)
{
    const int conn = m_run.peer->frames(-1, kLoginCmd).last().value(QStringLiteral("conn")).toInt();
    QVERIFY(m_run.peer->waitFor(
        [conn](const QJsonObject &e) {
            return e.value(QStringLiteral("event")).toString() == QLatin1String("sent")
                && e.value(QStringLiteral("conn")).toInt() == conn && e.value(QStringLiteral("cmd")).toInt() == kPublishCmd;
        },
        kPeerTimeoutMs));
    const QImage first = indexLine(name + QStringLiteral("-a"));
    QVERIFY(!first.isNull());
    QVERIFY2(XvfbSession::waitUntil([&] { return indexLine(name + QStringLiteral("-b")) != first; }, kPeerTimeoutMs),
             qPrintable(name));
}

void tst_KickRelogin::kickedUserCanLogInAgainLater_data()
{
    QTest::addColumn<Leave>("how");
    QTest::newRow("重新登录 → 取消") << CancelButton;
    QTest::newRow("重新登录 → close button") << CloseButton;
    QTest::newRow("Escape on the box") << EscapeOnBox;
}

void tst_KickRelogin::kickedUserCanLogInAgainLater()
{
    QFETCH(Leave, how);
    QString failed;
    QVERIFY2(m_run.launch(QSize(1920, 1080), {QStringLiteral("--market"), kMarket}, &failed,
                          [](QProcessEnvironment &env) {
                              env.remove(QStringLiteral("TARVO_LOGIN_ANSWER"));
                              env.insert(QStringLiteral("VORN_DEBUG_TO_TERMINAL"), QStringLiteral("1"));
                          }),
             qPrintable(failed));

    const QString first = logInFromDialog();
    QVERIFY2(!first.isEmpty() && !first.startsWith(QLatin1String("no ")), qPrintable(first));
    m_tokens << first;
    m_run.window = programMainWindow(*m_run.x, m_run.program->processId());
    QVERIFY2(!m_run.window.isEmpty(), "no main window");
    indexLineMoves(QStringLiteral("index-first"));
    const QImage loggedIn = userArea(QStringLiteral("logged-in"));

    // Kicked out, and not logging in again for now: the title bar shows no
    // account.
    QString box = kick();
    QVERIFY(!box.isEmpty());
    leaveWithoutLogIn(box, how);
    if (QTest::currentTestFailed())
        return;
    QImage out;
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     out = userArea(QStringLiteral("kicked"));
                     return !out.isNull() && out != loggedIn;
                 },
                 kPeerTimeoutMs),
             qPrintable(m_run.dir->path()));
    QCOMPARE(m_run.program->state(), QProcess::Running);

    // 系统 → 切换账号 logs in with a new token, and the quotes come back.
    QVERIFY(pickMenuEntry(*m_run.x, m_run.window, QPoint(680, 400), 0, 0));
    const QString second = logInFromDialog();
    QVERIFY2(!second.isEmpty() && !second.startsWith(QLatin1String("no ")), qPrintable(second));
    QVERIFY(!m_tokens.contains(second));
    m_tokens << second;
    indexLineMoves(QStringLiteral("index-second"));
    QVERIFY(XvfbSession::waitUntil([&] { return userArea(QStringLiteral("again")) == loggedIn; }, kPeerTimeoutMs));

    // Kicked again and left the same way: the same title bar, whose avatar
    // offers the log-in.
    box = kick();
    QVERIFY(!box.isEmpty());
    leaveWithoutLogIn(box, how);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(XvfbSession::waitUntil([&] { return userArea(QStringLiteral("kicked-again")) == out; }, kPeerTimeoutMs));
    QVERIFY(m_run.x->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), m_run.window,
                                                  QString::number(kSideBarWidth + 1 + 14 + 14),
                                                  QString::number(kTitleBarHeight / 2), QStringLiteral("click"),
                                                  QStringLiteral("1")})
                .ok());
    const QString third = logInFromDialog();
    QVERIFY2(!third.isEmpty() && !third.startsWith(QLatin1String("no ")), qPrintable(third));
    QVERIFY(!m_tokens.contains(third));
    indexLineMoves(QStringLiteral("index-third"));

    endProgram(*m_run.program, kExitTimeoutMs);
    QCOMPARE(m_run.program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_run.program->exitCode(), 0);
}

QTEST_MAIN(tst_KickRelogin)
#include "tst_kickrelogin.moc"

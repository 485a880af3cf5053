// The program against the sample quote server, on a private X server with a
// window manager, its log-in dialog answered with keys as a keyboard types
// them. A log-in the server refuses shows the server's text in a box over the
// main window, leaves nobody logged in (the title bar as after a session that
// ended) and offers the log-in dialog again with the account still typed; it
// is not retried by itself. A log-in the server does not answer shows
// 登录中… in the title bar until the answer comes; after the limit a box says
// the server does not answer, and lets the user wait on (a later answer
// still logs in) or cancel (nobody logged in). A session whose reconnect the
// server refuses ends as a refused log-in does.
#include "peerprogramrun.h"
#include "pixelchecks.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QtTest>

using namespace ProgramTest;

namespace {

constexpr int kSideBarWidth = 70;
constexpr int kTitleBarHeight = 40;
// The user area at the left of the title bar: avatar and name.
constexpr int kUserAreaWidth = 200;
// The program's limit for an answer to the log-in, and how much earlier than
// it a box may not come.
constexpr int kAnswerLimitMs = 15000;
constexpr int kLimitSlackMs = 1000;
// The program reconnects 3 s after the link drops; a busy machine takes longer.
constexpr int kReconnectTimeoutMs = 60000;
const QString kLogInTitle = QStringLiteral("^登录$");
const QString kRefusedTitle = QStringLiteral("^登录失败$");
const QString kSilentTitle = QStringLiteral("^服务器无应答$");
const QString kKickTitle = QStringLiteral("^重新登录$");
const QString kRefusal = QStringLiteral("账号已被停用");
const QString kMarket = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_market.json");

bool typeInto(const XvfbSession &x, const QString &window, const QString &text)
{
    x.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}, 5000);
    return x.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text})
        .ok();
}

QJsonObject refuseOp(int code, const QString &text)
{
    return QJsonObject{{"op", "set"}, {"login_code", code}, {"login_msg", text}};
}

} // namespace

class tst_LogInAnswers : public QObject
{
    Q_OBJECT

public:
    enum After { WaitOn, Cancel };
    Q_ENUM(After)

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void refusedLogInIsSaidAndOfferedAgain();
    void refusedReconnectEndsTheSession();
    void unansweredLogInIsSaid_data();
    void unansweredLogInIsSaid();

private:
    bool launch();
    // The log-in dialog, the account typed (none: as it stands), then Return.
    bool logIn(const QString &account);
    QImage userArea(const QString &name);
    // Waits until the user area differs from each of `others` and holds still;
    // the picture.
    QImage userAreaBecomes(const QString &name, const QList<QImage> &others);
    int logIns() { return m_run.peer->frames(-1, kLoginCmd).size(); }
    bool programSaid(const QString &text) const;

    PeerProgramRun m_run;
};

void tst_LogInAnswers::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void tst_LogInAnswers::init()
{
    m_run.renew();
}

void tst_LogInAnswers::cleanup()
{
    if (m_run.peer)
        m_run.peer->freeze(false);
    m_run.end(kExitTimeoutMs);
}

bool tst_LogInAnswers::launch()
{
    QString failed;
    const bool ok = m_run.launch(QSize(1920, 1080), {QStringLiteral("--market"), kMarket}, &failed,
                                 [](QProcessEnvironment &env) {
                                     env.remove(QStringLiteral("TARVO_LOGIN_ANSWER"));
                                     env.insert(QStringLiteral("VORN_DEBUG_TO_TERMINAL"), QStringLiteral("1"));
                                 });
    if (!ok)
        qWarning("%s", qPrintable(failed));
    return ok;
}

bool tst_LogInAnswers::logIn(const QString &account)
{
    const QStringList login = m_run.x->waitForWindows(kLogInTitle, kWindowTimeoutMs);
    if (login.size() != 1)
        return false;
    return (account.isEmpty() || typeInto(*m_run.x, login.first(), account))
        && m_run.x->key(login.first(), QStringLiteral("Return"));
}

QImage tst_LogInAnswers::userArea(const QString &name)
{
    const QImage main = m_run.shot(name, m_run.window);
    return main.isNull() ? QImage() : main.copy(kSideBarWidth + 1, 0, kUserAreaWidth, kTitleBarHeight);
}

QImage tst_LogInAnswers::userAreaBecomes(const QString &name, const QList<QImage> &others)
{
    QImage last;
    QImage now;
    XvfbSession::waitUntil(
        [&] {
            now = userArea(name);
            if (now.isNull() || others.contains(now)) {
                last = QImage();
                return false;
            }
            const bool still = now == last;
            last = now;
            return still;
        },
        kPeerTimeoutMs);
    return now == last ? now : QImage();
}

bool tst_LogInAnswers::programSaid(const QString &text) const
{
    return QString::fromUtf8(fileBytes(m_run.dir->filePath(QStringLiteral("program.err")))).contains(text);
}

void tst_LogInAnswers::refusedLogInIsSaidAndOfferedAgain()
{
    QVERIFY(launch());
    QVERIFY(m_run.peer->commandAndWait(refuseOp(7, kRefusal), kPeerTimeoutMs));
    QVERIFY(logIn(QStringLiteral("10002")));
    m_run.window = programMainWindow(*m_run.x, m_run.program->processId());
    QVERIFY2(!m_run.window.isEmpty(), "no main window");

    // The box with the server's text over the main window; the link closes.
    const QStringList box = m_run.x->waitForWindows(kRefusedTitle, kPeerTimeoutMs);
    QCOMPARE(box.size(), 1);
    m_run.shot(QStringLiteral("refused-box"), box.first());
    QVERIFY(QTest::qWaitFor([&] { return programSaid(QStringLiteral("refused the log-in: ") + kRefusal); },
                            kPeerTimeoutMs));
    QVERIFY(m_run.peer->waitFor(
        [](const QJsonObject &e) { return e.value(QStringLiteral("event")).toString() == QLatin1String("closed"); },
        kPeerTimeoutMs));
    QCOMPARE(logIns(), 1);
    QCOMPARE(m_run.peer->frames(-1, kLoginCmd).last().value(QStringLiteral("uid")).toVariant().toULongLong(),
             quint64(10002));
    const QImage refused = userAreaBecomes(QStringLiteral("refused"), {});
    QVERIFY(!refused.isNull());

    // 重新登录 (the box's default button): the log-in dialog again, with the
    // account typed before; once the server accepts, that account is logged in.
    QVERIFY(m_run.peer->commandAndWait(refuseOp(0, QString()), kPeerTimeoutMs));
    QVERIFY(m_run.x->key(box.first(), QStringLiteral("Return")));
    QVERIFY(XvfbSession::waitUntil([&] { return m_run.x->findWindows(kRefusedTitle).isEmpty(); }, kWindowTimeoutMs));
    // Nothing was retried by itself meanwhile.
    QCOMPARE(logIns(), 1);
    QVERIFY(logIn(QString()));
    QVERIFY(QTest::qWaitFor([&] { return logIns() == 2; }, kPeerTimeoutMs));
    QCOMPARE(m_run.peer->frames(-1, kLoginCmd).last().value(QStringLiteral("uid")).toVariant().toULongLong(),
             quint64(10002));
    const QImage account = userAreaBecomes(QStringLiteral("account"), {refused});
    QVERIFY(!account.isNull());

    // The account is logged out by the server's kick-out notice: the title bar
    // then shows nobody, as it did after the refusal.
    const QJsonObject kick{{"op", "send"},
                           {"cmd", kKickCmd},
                           {"reply", QJsonObject{{"message", "QuoteProto.UserLoginKickInfo"},
                                                 {"text", "uid: 10002 device_type: 1 kick_desc: \"别处登录\""}}}};
    QVERIFY(m_run.peer->commandAndWait(kick, kPeerTimeoutMs));
    const QStringList kickBox = m_run.x->waitForWindows(kKickTitle, kWindowTimeoutMs);
    QCOMPARE(kickBox.size(), 1);
    QVERIFY(closeWithEscape(*m_run.x, kickBox.first(), kKickTitle));
    QVERIFY2(XvfbSession::waitUntil([&] { return userArea(QStringLiteral("kicked")) == refused; }, kPeerTimeoutMs),
             qPrintable(m_run.dir->path()));

    endProgram(*m_run.program, kExitTimeoutMs);
    QCOMPARE(m_run.program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_run.program->exitCode(), 0);
}

// Logged in, then the server refuses every later log-in and drops the link:
// the log-in the program sends as it reconnects is refused, and that ends
// the session as a refused log-in does: the box with the server's text and
// nobody in the title bar; nothing is tried again by itself.
void tst_LogInAnswers::refusedReconnectEndsTheSession()
{
    const QString refusal = QStringLiteral("登录已过期，请重新登录");
    QVERIFY(launch());
    QVERIFY(logIn(QStringLiteral("10002")));
    m_run.window = programMainWindow(*m_run.x, m_run.program->processId());
    QVERIFY2(!m_run.window.isEmpty(), "no main window");
    QVERIFY(QTest::qWaitFor([&] { return logIns() == 1; }, kPeerTimeoutMs));
    const QImage account = userAreaBecomes(QStringLiteral("account"), {});
    QVERIFY(!account.isNull());

    QVERIFY(m_run.peer->commandAndWait(refuseOp(7, refusal), kPeerTimeoutMs));
    QVERIFY(m_run.peer->commandAndWait(QJsonObject{{"op", "drop"}}, kPeerTimeoutMs));
    QVERIFY(QTest::qWaitFor([&] { return logIns() == 2; }, kReconnectTimeoutMs));
    const QStringList box = m_run.x->waitForWindows(kRefusedTitle, kPeerTimeoutMs);
    QCOMPARE(box.size(), 1);
    m_run.shot(QStringLiteral("reconnect-refused-box"), box.first());
    QVERIFY(QTest::qWaitFor([&] { return programSaid(QStringLiteral("refused the log-in: ") + refusal); },
                            kPeerTimeoutMs));
    const QImage ended = userAreaBecomes(QStringLiteral("reconnect-refused"), {account});
    QVERIFY(!ended.isNull());

    // 取消: the box goes. A log-in asked for again (系统 → 切换账号) and
    // refused shows the same nobody.
    QVERIFY(m_run.x->key(box.first(), QStringLiteral("Tab")));
    QVERIFY(m_run.x->key(box.first(), QStringLiteral("Return")));
    QVERIFY(XvfbSession::waitUntil([&] { return m_run.x->findWindows(kRefusedTitle).isEmpty(); }, kWindowTimeoutMs));
    QCOMPARE(logIns(), 2);
    QVERIFY(pickMenuEntry(*m_run.x, m_run.window, QPoint(680, 400), 0, 0));
    QVERIFY(logIn(QString()));
    QVERIFY(QTest::qWaitFor([&] { return logIns() == 3; }, kPeerTimeoutMs));
    QVERIFY(!m_run.x->waitForWindows(kRefusedTitle, kPeerTimeoutMs).isEmpty());
    QVERIFY2(XvfbSession::waitUntil([&] { return userArea(QStringLiteral("refused")) == ended; }, kPeerTimeoutMs),
             qPrintable(m_run.dir->path()));

    endProgram(*m_run.program, kExitTimeoutMs);
    QCOMPARE(m_run.program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_run.program->exitCode(), 0);
}

void tst_LogInAnswers::unansweredLogInIsSaid_data()
{
    QTest::addColumn<After>("after");
    QTest::newRow("继续等待, then the answer") << WaitOn;
    QTest::newRow("取消登录") << Cancel;
}

void tst_LogInAnswers::unansweredLogInIsSaid()
{
    QFETCH(After, after);
    QVERIFY(launch());
    QVERIFY(!m_run.x->waitForWindows(kLogInTitle, kWindowTimeoutMs).isEmpty());
    QVERIFY(m_run.peer->freeze(true));
    QVERIFY(logIn(QStringLiteral("10001")));
    QElapsedTimer sinceReturn;
    sinceReturn.start();
    m_run.window = programMainWindow(*m_run.x, m_run.program->processId());
    QVERIFY2(!m_run.window.isEmpty(), "no main window");

    // 登录中… while the answer is awaited; the box comes after the limit.
    const QImage waiting = userAreaBecomes(QStringLiteral("waiting"), {});
    QVERIFY(!waiting.isNull());
    const QStringList box = m_run.x->waitForWindows(kSilentTitle, kAnswerLimitMs + kPeerTimeoutMs);
    QCOMPARE(box.size(), 1);
    m_run.shot(QStringLiteral("silent-box"), box.first());
    QVERIFY2(sinceReturn.elapsed() >= kAnswerLimitMs - kLimitSlackMs, qPrintable(QString::number(sinceReturn.elapsed())));
    QCOMPARE(userArea(QStringLiteral("waiting-box")), waiting);
    QCOMPARE(logIns(), 0);

    if (after == WaitOn) {
        // 继续等待 is the default button; the answer that comes then logs in.
        QVERIFY(m_run.x->key(box.first(), QStringLiteral("Return")));
        QVERIFY(XvfbSession::waitUntil([&] { return m_run.x->findWindows(kSilentTitle).isEmpty(); }, kWindowTimeoutMs));
        QCOMPARE(userArea(QStringLiteral("waiting-on")), waiting);
        QVERIFY(m_run.peer->freeze(false));
        QVERIFY(QTest::qWaitFor([&] { return logIns() >= 1; }, kPeerTimeoutMs));
        QCOMPARE(m_run.peer->frames(-1, kLoginCmd).last().value(QStringLiteral("uid")).toVariant().toULongLong(),
                 quint64(10001));
        const QImage account = userAreaBecomes(QStringLiteral("account"), {waiting});
        QVERIFY(!account.isNull());
    } else {
        // 取消登录, the second button: nobody is logged in, and the link the
        // server takes up again after its pause brings no log-in.
        QVERIFY(m_run.x->key(box.first(), QStringLiteral("Tab")));
        QVERIFY(m_run.x->key(box.first(), QStringLiteral("Return")));
        QVERIFY(XvfbSession::waitUntil([&] { return m_run.x->findWindows(kSilentTitle).isEmpty(); }, kWindowTimeoutMs));
        const QImage nobody = userAreaBecomes(QStringLiteral("cancelled"), {waiting});
        QVERIFY(!nobody.isNull());
        // Connections the server takes up after its pause are numbered above
        // every one seen so far.
        int seen = 0;
        for (const QJsonObject &e : m_run.peer->events())
            seen = qMax(seen, e.value(QStringLiteral("conn")).toInt());
        QVERIFY(m_run.peer->freeze(false));
        QVERIFY(m_run.peer->waitFor(
            [seen](const QJsonObject &e) {
                return e.value(QStringLiteral("event")).toString() == QLatin1String("closed")
                    && e.value(QStringLiteral("conn")).toInt() > seen;
            },
            kPeerTimeoutMs));
        QCOMPARE(logIns(), 0);
        QCOMPARE(userArea(QStringLiteral("cancelled-after")), nobody);
        // A log-in asked for again (系统 → 切换账号) logs in.
        QVERIFY(pickMenuEntry(*m_run.x, m_run.window, QPoint(680, 400), 0, 0));
        QVERIFY(logIn(QString()));
        QVERIFY(QTest::qWaitFor([&] { return logIns() == 1; }, kPeerTimeoutMs));
        const QImage account = userAreaBecomes(QStringLiteral("account"), {waiting, nobody});
        QVERIFY(!account.isNull());
    }
    QVERIFY(m_run.x->findWindows(kSilentTitle).isEmpty());

    endProgram(*m_run.program, kExitTimeoutMs);
    QCOMPARE(m_run.program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_run.program->exitCode(), 0);
}

QTEST_MAIN(tst_LogInAnswers)
#include "tst_loginanswers.moc"

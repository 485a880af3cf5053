// The program against the sample quote server, on a private X server with a
// window manager, with a user folder that cannot be made (below a regular
// file) and the log-in dialog left to the user: the box that says so opens
// above the dialog, its 确定 and Escape close it and nothing else, and the
// log-in then works.
#include "quotepeerprocess.h"
#include "stillwindow.h"
#include "programfolder.h"
#include "programrun.h"
#include "xvfbsession.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kWindowTimeoutMs = XvfbSession::kWindowTimeoutMs;
constexpr int kPeerTimeoutMs = 30000;
constexpr int kExitTimeoutMs = 30000;
constexpr int kLoginCmd = 1001;
// The message box's button row: its margin and a button's half height.
constexpr int kBoxMargin = 11;
constexpr int kHalfButton = 14;
const QString kLogInTitle = QStringLiteral("^登录$");
const QString kBoxTitle = QStringLiteral("^用户文件夹无法写入$");
const QString kMarket = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_market.json");

} // namespace

class tst_FolderBoxLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void boxAboveTheLogInClosesAlone_data();
    void boxAboveTheLogInClosesAlone();
};

void tst_FolderBoxLogin::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void tst_FolderBoxLogin::boxAboveTheLogInClosesAlone_data()
{
    QTest::addColumn<bool>("click");
    QTest::newRow("确定") << true;
    QTest::newRow("Escape") << false;
}

void tst_FolderBoxLogin::boxAboveTheLogInClosesAlone()
{
    QFETCH(bool, click);
    QuotePeerProcess peer;
    QTemporaryDir dir;
    XvfbSession x;
    QProcess program;
    QVERIFY(dir.isValid());
    keepIfAsked(dir);
    QVERIFY2(peer.start(StillWindow::withMarketTime({QStringLiteral("--market"), kMarket})), qPrintable(peer.errorString()));
    QVERIFY(prepareProgramFolder(dir.path(), QStringLiteral(TARVO_BINARY), QStringLiteral(WEB_PROGRAM_BINARY), peer.port(),
                                 peer.publicKeyPem()));
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY2(x.start(QSize(1920, 1080)), qPrintable(x.errorString()));
    QProcessEnvironment env = programEnvironment(x, dir.path());
    env.remove(QStringLiteral("TARVO_LOGIN_ANSWER"));
    const QString home = blocker + QStringLiteral("/home");
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    QVERIFY2(startTarvo(program, dir.path(), env), qPrintable(program.errorString()));

    const QStringList logins = x.waitForWindows(kLogInTitle, kWindowTimeoutMs);
    QCOMPARE(logins.size(), 1);
    const QString login = logins.first();
    const QStringList boxes = x.waitForWindows(kBoxTitle, kWindowTimeoutMs);
    QCOMPARE(boxes.size(), 1);
    const QString box = boxes.first();
    // Above the dialog, where its text can be read.
    QString order;
    QVERIFY2(x.waitUntilStackedAbove(box, login, kPeerTimeoutMs, &order), qPrintable(order));
    QVERIFY(x.screenshot(dir.filePath(QStringLiteral("box-over-login.png"))));

    if (click) {
        // 确定, the box's one button, at the right end of its bottom row.
        const QRect area = x.windowGeometry(box);
        QVERIFY(x.run(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("--window"), box,
                       QString::number(area.width() - kBoxMargin - 2 * kHalfButton),
                       QString::number(area.height() - kBoxMargin - kHalfButton), QStringLiteral("click"),
                       QStringLiteral("1")})
                    .ok());
        QVERIFY2(XvfbSession::waitUntil([&] { return x.findWindows(kBoxTitle).isEmpty(); }, kWindowTimeoutMs),
                 qPrintable(dir.path()));
    } else {
        QVERIFY(closeWithEscape(x, box, kBoxTitle));
    }
    // The box alone went: the dialog waits, the program runs, nobody logged in.
    QTest::qWait(500);
    QCOMPARE(x.findWindows(kLogInTitle), QStringList{login});
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(peer.frames(-1, kLoginCmd).isEmpty());

    QVERIFY(x.key(login, QStringLiteral("Return")));
    QVERIFY(peer.waitForFrame(-1, kLoginCmd, kPeerTimeoutMs));
    QVERIFY2(!programMainWindow(x, program.processId()).isEmpty(), "no main window");

    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(tst_FolderBoxLogin)
#include "tst_folderboxlogin.moc"

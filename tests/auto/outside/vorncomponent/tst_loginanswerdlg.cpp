// The box that says what became of a log-in, against the quote peer: a
// refusal shows the server's text and offers the log-in dialog again; a
// silence past the limit offers to wait on (the box comes again after
// another limit, and a late answer still logs in and takes the box away) or
// to cancel (nobody logged in, the link closed).
#include "componentdialogs.h"
#include "basewidget.h"
#include "logindialog.h"
#include "loginopt.h"
#include "loginwatch.h"
#include "outsidecalllog.h"
#include "peerlogin.h"
#include "programfolder.h"
#include "publicfuncs/publicfuncs.h"
#include "quotepeerprocess.h"
#include "vornauthenopt.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"
#include "datacontroller/datacontroller.h"

#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {
// The allowance for a single step against the peer. Where the program's own answer limit has to
// run out first, it is added on top of that limit.
constexpr int kTimeoutMs = 15000;
// The command number by which log-in frames are picked out of the peer's record.
constexpr int kLoginCmd = 1001;
const QString kRefusal = QStringLiteral("账号已被停用");
} // namespace

class tst_LogInAnswerDlg : public QObject
{
    Q_OBJECT

public:
    // What the user does with the box.
    enum Answer { FirstButton, SecondButton, Escape, Nothing };
    // Registers the enum with the meta-object system, so it can be a data column and a failed
    // comparison prints its names.
    Q_ENUM(Answer)

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void refusal_data();
    void refusal();
    void silence_data();
    void silence();

private:
    // One peer serves all rows: initTestCase() makes it, and cleanupTestCase() deletes it after
    // the client has logged out. Its record of frames therefore keeps growing from row to row.
    QuotePeerProcess *m_peer = nullptr;
    QTemporaryDir m_appDir;
    QTemporaryDir m_baseDir;
};

void tst_LogInAnswerDlg::initTestCase()
{
    m_peer = new QuotePeerProcess;
    QVERIFY(m_appDir.isValid() && m_baseDir.isValid());
    // An empty string means success, anything else is the reason for the failure. This has to come
    // before loadCfg(), which reads the peer's address from the application folder.
    const QString linked = startPeerForAppDir(*m_peer, m_appDir.path());
    QVERIFY2(linked.isEmpty(), qPrintable(linked));
    VornUserDataMgr::getInstance()->setBaseDir(m_baseDir.path());
    Vorncfg::getInstance()->setApplicationDirForTest(m_appDir.path());
    Vorncfg::getInstance()->loadCfg();
    DataController::instance()->init(true);
}

void tst_LogInAnswerDlg::cleanupTestCase()
{
    DataController::instance()->logOut();
    delete m_peer;
    m_peer = nullptr;
}

void tst_LogInAnswerDlg::init()
{
    // Drops a log-in that may still be awaiting its answer, so that its limit cannot bring up a
    // box in the next row.
    LogInWatch::instance()->forget();
    VornAuthenOpt::instance()->resetForTest();
    OutsideCallLog::clear();
}

void tst_LogInAnswerDlg::cleanup()
{
    qunsetenv("TARVO_LOGIN_ANSWER");
    // The freeze is lifted before the peer is asked for anything, since the next command waits for
    // a reply.
    m_peer->freeze(false);
    // Code 0 makes the peer accept log-ins again, whatever the row had set.
    m_peer->commandAndWait(QJsonObject{{"op", "set"}, {"login_code", 0}, {"login_msg", ""}}, kTimeoutMs);
    LogInWatch::instance()->forget();
    DataController::instance()->logOut();
    // Waits until the link is really down, so the next row does not start on the old connection.
    QTRY_VERIFY_WITH_TIMEOUT(!DataController::instance()->isNetIoReady(), kTimeoutMs);
}

void tst_LogInAnswerDlg::refusal_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("dialogAgain");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("shown");
    QTest::newRow("重新登录") << FirstButton << true << kRefusal << kRefusal;
    QTest::newRow("取消") << SecondButton << false << kRefusal << kRefusal;
    QTest::newRow("Escape") << Escape << false << kRefusal << kRefusal;
    // Longer than the box takes: cut, and the cut says so.
    const QString phrase = QStringLiteral("账号已被停用，请联系客服。");
    // The phrase has 13 characters, so 40 copies make 520. The box keeps kMaxShownPeerChars - 1 of
    // them and adds an ellipsis, which brings the shown text to exactly kMaxShownPeerChars.
    QTest::newRow("a long text, cut") << Escape << false << phrase.repeated(40)
                                      << phrase.repeated(40).left(publicfuncs::kMaxShownPeerChars - 1) + QChar(0x2026);
}

void tst_LogInAnswerDlg::refusal()
{
    QFETCH(Answer, answer);
    QFETCH(bool, dialogAgain);
    QFETCH(QString, refusal);
    QFETCH(QString, shown);
    BaseWidget owner(nullptr, QStringLiteral("root_frame"));
    owner.setWindowTitle(QStringLiteral("owner"));
    LogInDialog dialog(nullptr, QStringLiteral("login_dialog"));
    dialog.setOwner(&owner);
    VornLogInAnswerDlg box(&owner);
    owner.show();
    // A code other than 0 refuses the log-in, and the message is the text the box has to show.
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "set"}, {"login_code", 7}, {"login_msg", refusal}}, kTimeoutMs));
    // The peer's record still holds the log-ins of earlier rows, so this row compares against a
    // count taken now.
    const int loginsBefore = m_peer->frames(-1, kLoginCmd).size();

    LogInOpt::logInAs(VornAuthenOpt::Account, QStringLiteral("10002"));
    QTRY_VERIFY_WITH_TIMEOUT(box.isVisible(), kTimeoutMs);
    QCOMPARE(box.kind(), VornLogInAnswerDlg::Refused);
    QCOMPARE(box.windowTitle(), QStringLiteral("登录失败"));
    QCOMPARE(box.text(), shown);
    // The text comes from the server, so it must be shown as written and not be read as markup.
    QCOMPARE(box.findChild<QLabel *>(QStringLiteral("logInAnswerText"))->textFormat(), Qt::PlainText);
    QCOMPARE(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::NotLoggedIn));
    QVERIFY(VornAuthenOpt::instance()->logUserInfo().token.isEmpty());
    // A refusal is an answer, so the watch stops waiting and no box about silence can follow.
    QVERIFY(!LogInWatch::instance()->isPending());

    // The dialog asked for again is answered unseen, cancelled.
    qputenv("TARVO_LOGIN_ANSWER", "cancel");
    // Escape counts as the second button here: the box goes away and the log-in dialog does not
    // come back.
    if (answer == Escape)
        QTest::keyClick(&box, Qt::Key_Escape);
    else
        box.findChild<QPushButton *>(answer == FirstButton ? QStringLiteral("logInAnswerFirst")
                                                           : QStringLiteral("logInAnswerSecond"))
            ->click();
    QVERIFY(!box.isVisible());
    // A dialog that is expected can be waited for. When none is expected, the pending events are
    // run once, so that a request already queued would be in the log before the check.
    if (dialogAgain)
        QTRY_VERIFY_WITH_TIMEOUT(OutsideCallLog::entries().contains(QStringLiteral("LogInDialog::exec")), kTimeoutMs);
    else
        QCoreApplication::processEvents();
    QCOMPARE(OutsideCallLog::entries().contains(QStringLiteral("LogInDialog::exec")), dialogAgain);
    // The refused log-in was sent once and not again.
    QCOMPARE(m_peer->frames(-1, kLoginCmd).size(), loginsBefore + 1);
    QCOMPARE(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::NotLoggedIn));
}

void tst_LogInAnswerDlg::silence_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("the answer while the box is up") << Nothing << true;
    QTest::newRow("继续等待") << FirstButton << true;
    // Escape does the harmless thing in each kind of box: here it waits on, while on a refusal it
    // cancels.
    QTest::newRow("Escape waits on") << Escape << true;
    QTest::newRow("取消登录") << SecondButton << false;
}

void tst_LogInAnswerDlg::silence()
{
    QFETCH(Answer, answer);
    QFETCH(bool, loggedIn);
    BaseWidget owner(nullptr, QStringLiteral("root_frame"));
    VornLogInAnswerDlg box(&owner);
    owner.show();
    // Frozen before the log-in goes out, so that no answer can slip through ahead of the limit.
    QVERIFY(m_peer->freeze(true));
    LogInOpt::logInAs(VornAuthenOpt::Anonymous);
    // The box is due only after the whole answer limit, so the wait is that limit plus the usual
    // allowance.
    QTRY_VERIFY_WITH_TIMEOUT(box.isVisible(), LogInWatch::kAnswerLimitMs + kTimeoutMs);
    QCOMPARE(box.kind(), VornLogInAnswerDlg::Unanswered);
    QCOMPARE(box.windowTitle(), QStringLiteral("服务器无应答"));
    // Silence leaves the log-in pending. That is what lets a late answer still log the user in.
    QVERIFY(LogInWatch::instance()->isPending());
    QCOMPARE(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::NotLoggedIn));

    if (answer == FirstButton || answer == Escape) {
        if (answer == Escape)
            QTest::keyClick(&box, Qt::Key_Escape);
        else
            box.findChild<QPushButton *>(QStringLiteral("logInAnswerFirst"))->click();
        QVERIFY(!box.isVisible());
        // Waiting on closes the box but keeps the log-in alive, and a new limit starts to run.
        QVERIFY(LogInWatch::instance()->isPending());
        // Still nothing after another limit: the box comes again.
        QTRY_VERIFY_WITH_TIMEOUT(box.isVisible(), LogInWatch::kAnswerLimitMs + kTimeoutMs);
        QCOMPARE(box.kind(), VornLogInAnswerDlg::Unanswered);
    } else if (answer == SecondButton) {
        // Cancelling ends the pending log-in at once, while the server is still frozen, and leaves
        // no user and no token behind.
        box.findChild<QPushButton *>(QStringLiteral("logInAnswerSecond"))->click();
        QVERIFY(!box.isVisible());
        QVERIFY(!LogInWatch::instance()->isPending());
        QCOMPARE(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::NotLoggedIn));
        QVERIFY(VornAuthenOpt::instance()->logUserInfo().token.isEmpty());
    }

    // Counted while the peer is still frozen, so a log-in frame it takes in after the thaw would
    // raise the count.
    const int loginsBefore = m_peer->frames(-1, kLoginCmd).size();
    // Connections the server takes up after its pause are numbered above
    // every one seen so far.
    int seen = 0;
    // Finds the highest connection number so far. If connections 1 and 2 are known, only a closing
    // of 3 or above is accepted below, and an old closing in the record cannot pass for the new
    // one.
    for (const QJsonObject &e : m_peer->events())
        seen = qMax(seen, e.value("conn").toInt());
    QVERIFY(m_peer->freeze(false));
    if (loggedIn) {
        // The late answer logs in and takes the box away.
        QTRY_COMPARE_WITH_TIMEOUT(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::Anonymous), kTimeoutMs);
        // No click was made here: the accepted log-in itself has to hide the box and end the
        // waiting.
        QVERIFY(!box.isVisible());
        QVERIFY(!LogInWatch::instance()->isPending());
        QTRY_VERIFY_WITH_TIMEOUT(DataController::instance()->isNetIoReady(), kTimeoutMs);
        return;
    }
    // Cancelled: the server's pause ends on a closed link, and no log-in follows.
    QVERIFY(m_peer->waitFor(
        [seen](const QJsonObject &e) {
            // Both conditions matter, because the record also holds the closings of earlier rows.
            return e.value("event").toString() == QLatin1String("closed") && e.value("conn").toInt() > seen;
        },
        kTimeoutMs));
    // The closing has been seen by now, so a log-in sent over that connection would already be
    // counted.
    QCOMPARE(m_peer->frames(-1, kLoginCmd).size(), loginsBefore);
    QCOMPARE(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::NotLoggedIn));
    QVERIFY(!DataController::instance()->isNetIoReady());
}

QTEST_MAIN(tst_LogInAnswerDlg)
#include "tst_loginanswerdlg.moc"

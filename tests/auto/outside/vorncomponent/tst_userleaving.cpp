// Every way a log-in completes ends the session before it: the views of the
// signed-in user's data are told (VornAuthenOpt::userLeaving) once, while
// that user is still the current one, before anything of the next is set.
#include "loginopt.h"
#include "logindialog.h"

#include "peerlogin.h"
#include "programfolder.h"
#include "quotepeerprocess.h"
#include "vornauthenopt.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"
#include "datacontroller/datacontroller.h"
#include "immsgmanager/immsghistory.h"

#include <QtTest>

#include <functional>

namespace {
constexpr int kTimeoutMs = 15000;
}

// Rows share one peer and the process-wide singletons, so each begins by logging in as 10001
// instead of relying on what the row before it left.
class tst_UserLeaving : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyLogInEndsTheSessionBefore_data();
    void everyLogInEndsTheSessionBefore();

private:
    QuotePeerProcess *m_peer = nullptr;
    QTemporaryDir m_appDir;
    QTemporaryDir m_baseDir;
};

void tst_UserLeaving::initTestCase()
{
    m_peer = new QuotePeerProcess;
    QVERIFY(m_appDir.isValid());
    // An empty result means success; otherwise the text says what went wrong and becomes the
    // failure message.
    const QString linked = startPeerForAppDir(*m_peer, m_appDir.path());
    QVERIFY2(linked.isEmpty(), qPrintable(linked));
    QVERIFY(m_baseDir.isValid());
    VornUserDataMgr::getInstance()->setBaseDir(m_baseDir.path());
    IMMsgHistory::setWarningHandler([](const QString &, const QString &) {});
    // The directory has to be set before loadCfg(), which would otherwise not read the
    // configuration of the temporary directory.
    Vorncfg::getInstance()->setApplicationDirForTest(m_appDir.path());
    Vorncfg::getInstance()->loadCfg();
    DataController::instance()->init(true);
}

void tst_UserLeaving::cleanupTestCase()
{
    // Log out while the peer still runs; it is deleted only after the log-out and the history's
    // unInit().
    DataController::instance()->logOut();
    IMMsgHistory::instance()->unInit();
    IMMsgHistory::setWarningHandler(nullptr);
    delete m_peer;
    m_peer = nullptr;
}

using LogInStep = std::function<void()>;
// QTest::addColumn() and QFETCH carry values through QVariant, so the function type must be a
// declared metatype before the data function uses it.
Q_DECLARE_METATYPE(LogInStep)

void tst_UserLeaving::everyLogInEndsTheSessionBefore_data()
{
    QTest::addColumn<LogInStep>("step");
    QTest::addColumn<QString>("next"); // the user current afterwards
    QTest::newRow("切换账号 to another account")
        << LogInStep([] { LogInOpt::logInAs(VornAuthenOpt::Account, QStringLiteral("10002")); }) << QStringLiteral("10002");
    QTest::newRow("the same account again")
        << LogInStep([] { LogInOpt::logInAs(VornAuthenOpt::Account, QStringLiteral("10001")); }) << QStringLiteral("10001");
    QTest::newRow("注销 (a guest)") << LogInStep([] {
        LogInOpt opt;
        opt.logIn(VornLogIn::Anonymous, QStringList());
    }) << QString();
    QTest::newRow("the log-in dialog") << LogInStep([] {
        // The variable is set only around exec(), so no later log-in in this process sees it.
        qputenv("TARVO_LOGIN_ANSWER", "account");
        LogInDialog dialog;
        dialog.exec();
        qunsetenv("TARVO_LOGIN_ANSWER");
    }) << QStringLiteral("10001");
}

void tst_UserLeaving::everyLogInEndsTheSessionBefore()
{
    QFETCH(LogInStep, step);
    QFETCH(QString, next);
    LogInOpt::logInAs(VornAuthenOpt::Account, QStringLiteral("10001"));
    QTRY_VERIFY_WITH_TIMEOUT(DataController::instance()->isNetIoReady(), kTimeoutMs);
    // Read before the step replaces it. In the row that logs in 10001 again the user stays equal,
    // and only the token tells the two sessions apart.
    const QString token = VornAuthenOpt::instance()->logUserInfo().token;

    QStringList seen; // user and token current at each signal
    // The lambda reads the singletons at the moment of the signal. A signal sent after the switch
    // to 10002 would record "10002/..." and fail the comparison.
    const QMetaObject::Connection c = connect(VornAuthenOpt::instance(), &VornAuthenOpt::userLeaving, this, [&] {
        seen << VornUserDataMgr::getInstance()->currentUserId() + QLatin1Char('/')
                    + VornAuthenOpt::instance()->logUserInfo().token;
    });
    step();
    // The lambda holds a reference to the local list while its context object outlives this
    // function; left connected, the next row's first log-in would write to a dead list.
    disconnect(c);
    // Comparing the whole list checks the count, the user and the token together.
    QCOMPARE(seen, QStringList{QStringLiteral("10001/") + token});
    QCOMPARE(VornUserDataMgr::getInstance()->currentUserId(), next);
    QVERIFY(VornAuthenOpt::instance()->logUserInfo().token != token);
}

QTEST_MAIN(tst_UserLeaving)
#include "tst_userleaving.moc"

#include "logindialog.h"

#include "basewidget.h"

#include "outsidecalllog.h"
#include "quotepeerprocess.h"
#include "vornauthenopt.h"
#include "vorncfg.h"
#include "clientsocket/rsasignature.h"
#include "datacontroller/datacontroller.h"

#include <QtTest>

namespace {
constexpr int kTimeoutMs = 15000;
constexpr int kLoginCmd = 1001;
} // namespace

class tst_LogInDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void answerLogsInThroughTheDataServer_data();
    void answerLogsInThroughTheDataServer();
    void busAsksForPasswordChangeSynchronously();
    void guestAfterAccountMayNotChat();

private:
    QuotePeerProcess *m_peer = nullptr;
    QTemporaryDir m_appDir;
};

void tst_LogInDialog::initTestCase()
{
    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    RSASignature::setServerPublicKey(m_peer->publicKeyPem());

    // The login reads the quote server's address from server.json.
    QVERIFY(m_appDir.isValid());
    QVERIFY(QDir(m_appDir.path()).mkpath(QStringLiteral("cfg")));
    QFile server(m_appDir.filePath(QStringLiteral("cfg/server.json")));
    QVERIFY(server.open(QIODevice::WriteOnly));
    server.write(QStringLiteral("{\"Data_Server\": {\"IP\": \"127.0.0.1\", \"Port\": %1}}").arg(m_peer->port()).toUtf8());
    server.close();
    Vorncfg::getInstance()->setApplicationDirForTest(m_appDir.path());
    Vorncfg::getInstance()->loadCfg();
    QCOMPARE(Vorncfg::getInstance()->serverInfo().dataServerPort, int(m_peer->port()));
    DataController::instance()->init(true);
}

void tst_LogInDialog::cleanupTestCase()
{
    DataController::instance()->logOut();
    delete m_peer;
    m_peer = nullptr;
}

void tst_LogInDialog::init()
{
    VornAuthenOpt::instance()->resetForTest();
    OutsideCallLog::clear();
}

void tst_LogInDialog::cleanup()
{
    qunsetenv("TARVO_LOGIN_ANSWER");
    BaseDialog::setExecHook(nullptr);
    DataController::instance()->logOut();
}

void tst_LogInDialog::answerLogsInThroughTheDataServer_data()
{
    QTest::addColumn<QByteArray>("envAnswer");
    QTest::addColumn<int>("hookAnswer"); // -1: no hook
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("uid");
    QTest::addColumn<bool>("chat");
    QTest::newRow("account by variable") << QByteArray("account") << -1 << 1 << 2 << 10001 << true;
    QTest::newRow("guest by variable") << QByteArray("GUEST") << -1 << 1 << 1 << 0 << false;
    QTest::newRow("cancel by variable") << QByteArray("cancel") << -1 << 0 << 0 << -1 << false;
    QTest::newRow("accepted by the exec hook") << QByteArray() << 1 << 1 << 2 << 10001 << true;
    QTest::newRow("refused by the exec hook") << QByteArray() << 0 << 0 << 0 << -1 << false;
}

void tst_LogInDialog::answerLogsInThroughTheDataServer()
{
    QFETCH(QByteArray, envAnswer);
    QFETCH(int, hookAnswer);
    QFETCH(int, result);
    QFETCH(int, state);
    QFETCH(int, uid);
    QFETCH(bool, chat);
    if (!envAnswer.isEmpty())
        qputenv("TARVO_LOGIN_ANSWER", envAnswer);
    if (hookAnswer >= 0)
        BaseDialog::setExecHook([hookAnswer](BaseDialog *) { return hookAnswer; });

    const int loginsBefore = m_peer->frames(-1, kLoginCmd).size();
    QSignalSpy ready(DataController::instance(), &DataController::signalNetIoReady);
    QSignalSpy userData(VornAuthenOpt::instance(), &VornAuthenOpt::cmdDataResponse);
    // The state and the profile are in place when the listeners hear of them.
    int stateHeard = -1;
    QString nicknameHeard;
    QMetaObject::Connection heard = connect(VornAuthenOpt::instance(), &VornAuthenOpt::cmdDataResponse, this, [&] {
        stateHeard = VornAuthenOpt::instance()->m_loginState;
        nicknameHeard = VornAuthenOpt::instance()->getUserProfile().nickname;
    });
    LogInDialog dialog(nullptr, QStringLiteral("login_dialog"));
    QCOMPARE(dialog.exec(), result);
    disconnect(heard);
    QCOMPARE(OutsideCallLog::entries(), QStringList{QStringLiteral("LogInDialog::exec")});
    QCOMPARE(VornAuthenOpt::instance()->m_loginState, state);

    if (uid < 0) {
        QVERIFY(userData.isEmpty());
        QTest::qWait(300);
        QCOMPARE(m_peer->frames(-1, kLoginCmd).size(), loginsBefore);
        QVERIFY(VornAuthenOpt::instance()->logUserInfo().token.isEmpty());
        return;
    }
    QCOMPARE(userData.size(), 1);
    QCOMPARE(userData.first().first().toInt(), VornAuthenOpt::kUserDataChanged);
    QCOMPARE(stateHeard, state);
    const VornAuthen::UserProfile profile = VornAuthenOpt::instance()->getUserProfile();
    if (state == VornAuthenOpt::Anonymous) {
        QCOMPARE(nicknameHeard, QStringLiteral("游客"));
    } else {
        QVERIFY(profile.nickname.isEmpty());
        QCOMPARE(profile.mobile, QStringLiteral("13800138000"));
    }
    QVERIFY(!profile.headPath.isEmpty());
    const VornAuthen::UserInfo user = VornAuthenOpt::instance()->logUserInfo();
    QCOMPARE(user.userId, quint64(uid));
    // The chat page asks for the profile's own record; only the account may chat.
    QCOMPARE(VornAuthenOpt::instance()->getUserProfile().uid, quint64(uid));
    QVERIFY(VornAuthenOpt::instance()->getUserPermissions().isEmpty());
    VornAuthenOpt::instance()->queryPermission();
    QVERIFY(VornAuthenOpt::instance()->waitForFinshed(kTimeoutMs));
    QCOMPARE(VornAuthenOpt::instance()->hasPermission(QStringLiteral("im")), chat);
    QCOMPARE(user.token.size(), 32);
    QVERIFY(m_peer->waitFor([&](const QJsonObject &e) {
        return e.value("event").toString() == QLatin1String("frame") && e.value("cmd").toInt() == kLoginCmd
            && m_peer->frames(-1, kLoginCmd).size() > loginsBefore;
    }, kTimeoutMs));
    const QJsonObject login = m_peer->frames(-1, kLoginCmd).last();
    QCOMPARE(login.value("uid").toVariant().toULongLong(), quint64(uid));
    QVERIFY2(login.value("text").toString().contains(user.token), qPrintable(login.value("text").toString()));
    QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty() && ready.last().at(0).toBool(), kTimeoutMs);
}

void tst_LogInDialog::busAsksForPasswordChangeSynchronously()
{
    VornAuthen::UserInfo user;
    user.userId = 7;
    user.initialPassword = true;
    VornAuthenOpt::instance()->setLogUserInfo(user);
    BaseWidget owner(nullptr, QStringLiteral("root_frame"));
    LogInDialog dialog(nullptr, QStringLiteral("login_dialog"));
    dialog.setOwner(&owner);
    QCOMPARE(dialog.getPath(), QStringLiteral("root_frame//login_dialog"));
    owner.sendMessage(QStringLiteral("root_frame//login_dialog"),
                      {{QStringLiteral("vorn_cmd"), QStringLiteral("show_login_dialog")}, {QStringLiteral("type"), QStringLiteral("2")}});
    QVERIFY(!VornAuthenOpt::instance()->logUserInfo().initialPassword);
    QCOMPARE(OutsideCallLog::entries(), QStringList{QStringLiteral("LogInDialog::changePassword")});

    // Without a type it is a new log-in, answered at once.
    qputenv("TARVO_LOGIN_ANSWER", "guest");
    owner.sendMessage(QStringLiteral("root_frame//login_dialog"), {{QStringLiteral("vorn_cmd"), QStringLiteral("show_login_dialog")}});
    QCOMPARE(VornAuthenOpt::instance()->m_loginState, 1);
}

void tst_LogInDialog::guestAfterAccountMayNotChat()
{
    LogInDialog dialog(nullptr, QStringLiteral("login_dialog"));
    VornAuthenOpt *opt = VornAuthenOpt::instance();
    for (const QByteArray &answer : {QByteArray("account"), QByteArray("guest")}) {
        qputenv("TARVO_LOGIN_ANSWER", answer);
        QCOMPARE(dialog.exec(), 1);
        // The new user's permissions are fetched again, not carried over.
        QVERIFY(opt->getUserPermissions().isEmpty());
        opt->queryPermission();
        QVERIFY(opt->waitForFinshed(kTimeoutMs));
        QCOMPARE(opt->hasPermission(QStringLiteral("im")), answer == "account");
    }
}

QTEST_MAIN(tst_LogInDialog)
#include "tst_logindialog.moc"

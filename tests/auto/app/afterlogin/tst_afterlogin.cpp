// 明策股评 and the 盯盘 helper ask a guest to log in first and then go on
// with what was asked for: once the quote peer has accepted the account's
// log-in, never when it refused it.
#include "vornmainwnd.h"
#include "dingpanhelper.h"

#include "basedialog.h"
#include "custommsgbox.h"
#include "logindialog.h"
#include "loginopt.h"
#include "loginwatch.h"
#include "outsidecalllog.h"
#include "peerlogin.h"
#include "quotepeerprocess.h"
#include "titlebar.h"
#include "vornauthenopt.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"
#include "datacontroller/datacontroller.h"

#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>

#include <memory>

using Params = std::map<QString, QString>;

namespace {
constexpr int kTimeoutMs = 20000;
const QString kRefusal = QStringLiteral("账号已被停用");
const QString kMcgpPage = QStringLiteral("VornFlexibleWebDlg::setPageInfo(明策股评)");
const QString kDingPanBox = QStringLiteral("盯盘助手-无权限");
} // namespace

class tst_AfterLogIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void goesOnOnceAccepted_data();
    void goesOnOnceAccepted();

private:
    QuotePeerProcess *m_peer = nullptr;
    QTemporaryDir m_appDir;
    QTemporaryDir m_baseDir;
    QStringList m_boxes;
};

void tst_AfterLogIn::initTestCase()
{
    m_peer = new QuotePeerProcess;
    QVERIFY(m_appDir.isValid() && m_baseDir.isValid());
    const QString linked = startPeerForAppDir(*m_peer, m_appDir.path());
    QVERIFY2(linked.isEmpty(), qPrintable(linked));
    VornUserDataMgr::getInstance()->setBaseDir(m_baseDir.path());
    Vorncfg::getInstance()->setApplicationDirForTest(m_appDir.path());
    Vorncfg::getInstance()->loadCfg();
    Vorncfg::getInstance()->setProductCfg(QStringLiteral("mcgp"), QStringLiteral("https://pages.example.test/mcgp/"));
    DataController::instance()->init(true);
    // Every box is answered at once and its title kept; the log-in dialog
    // is answered by its seam.
    BaseDialog::setExecHook([this](BaseDialog *dialog) {
        if (auto *box = qobject_cast<CustomMsgBox *>(dialog))
            m_boxes.append(box->getTilte()->titleLabel()->text());
        return int(QMessageBox::Ok);
    });
}

void tst_AfterLogIn::cleanupTestCase()
{
    BaseDialog::setExecHook(nullptr);
    DataController::instance()->logOut();
    delete m_peer;
    m_peer = nullptr;
}

void tst_AfterLogIn::init()
{
    LogInWatch::instance()->forget();
    VornAuthenOpt::instance()->resetForTest();
    OutsideCallLog::clear();
    m_boxes.clear();
}

void tst_AfterLogIn::cleanup()
{
    qunsetenv("TARVO_LOGIN_ANSWER");
    m_peer->commandAndWait(QJsonObject{{"op", "set"}, {"login_code", 0}, {"login_msg", ""}}, kTimeoutMs);
    LogInWatch::instance()->forget();
    DataController::instance()->logOut();
    QTRY_VERIFY_WITH_TIMEOUT(!DataController::instance()->isNetIoReady(), kTimeoutMs);
}

void tst_AfterLogIn::goesOnOnceAccepted_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<int>("code"); // the server's answer to the log-in; 0 accepts
    QTest::newRow("明策股评, accepted") << "mcgp" << 0;
    QTest::newRow("明策股评, refused") << "mcgp" << 7;
    QTest::newRow("盯盘, accepted") << "dingpan" << 0;
    QTest::newRow("盯盘, refused") << "dingpan" << 7;
}

void tst_AfterLogIn::goesOnOnceAccepted()
{
    QFETCH(QString, caller);
    QFETCH(int, code);
    VornMainWnd wnd;
    // A guest, logged in as the program starts.
    LogInOpt::logInAs(VornAuthenOpt::Anonymous);
    QTRY_VERIFY_WITH_TIMEOUT(DataController::instance()->isNetIoReady(), kTimeoutMs);
    QCOMPARE(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::Anonymous));
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "set"}, {"login_code", code}, {"login_msg", code ? kRefusal : QString()}},
                                   kTimeoutMs));
    LogInDialog dialog(nullptr, QStringLiteral("login_dialog"));
    dialog.setOwner(&wnd);
    // 登录 pressed with the account field as it is: the sample account.
    qputenv("TARVO_LOGIN_ANSWER", "account");

    Params ask;
    if (caller == QLatin1String("mcgp")) {
        ask = {{QStringLiteral("vorn_cmd"), QStringLiteral("show_mcgp_dlg")}, {QStringLiteral("stock_id"), QStringLiteral("SH600000")}};
        wnd.onMessage(QStringLiteral("test"), ask);
    } else {
        auto *helper = wnd.findChild<DingPanHelper *>();
        QVERIFY(helper);
        ask = {{QStringLiteral("vorn_cmd"), QStringLiteral("show_dingpan_dlg")}};
        helper->onMessage(QStringLiteral("test"), ask);
    }
    QVERIFY(OutsideCallLog::entries().contains(QStringLiteral("LogInDialog::exec")));
    QVERIFY(LogInWatch::instance()->isPending());
    QVERIFY(!OutsideCallLog::entries().contains(kMcgpPage));
    QVERIFY(m_boxes.isEmpty());

    // What the request goes on to do: the page, or the helper's check of the
    // account's permissions (the sample account has none for it).
    const auto wentOn = [this, caller] {
        return caller == QLatin1String("mcgp") ? OutsideCallLog::entries().contains(kMcgpPage) : m_boxes.contains(kDingPanBox);
    };
    if (code == 0) {
        QTRY_VERIFY_WITH_TIMEOUT(wentOn(), kTimeoutMs);
        QCOMPARE(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::Account));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!LogInWatch::instance()->isPending(), kTimeoutMs);
    QCOMPARE(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::NotLoggedIn));
    // A later log-in that the server accepts, asked for by no request, does
    // not bring the refused one back.
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "set"}, {"login_code", 0}, {"login_msg", ""}}, kTimeoutMs));
    LogInOpt::logInAs(VornAuthenOpt::Account, QStringLiteral("10001"));
    QTRY_VERIFY_WITH_TIMEOUT(DataController::instance()->isNetIoReady(), kTimeoutMs);
    QCOMPARE(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::Account));
    // The helper's replay after the ready, at once; and whatever the answers
    // posted has run by the time a later event does.
    if (auto *helper = wnd.findChild<DingPanHelper *>())
        helper->onTimerShow();
    bool later = false;
    QTimer::singleShot(0, [&later] { later = true; });
    QTRY_VERIFY_WITH_TIMEOUT(later, kTimeoutMs);
    QVERIFY(!wentOn());
}

QTEST_MAIN(tst_AfterLogIn)
#include "tst_afterlogin.moc"

/*
 * Drives a DingPanHelper with hand-made bus messages, alert signals and connection-ready calls,
 * and checks what it sends, plays and opens. Before each test, init() resets the process-wide
 * singletons and builds a small message tree: a root node, a bell and a log-in node that record
 * what they receive, and a fresh helper. Hooks catch sounds and modal dialogs, so they end up as
 * strings in lists. Several tests send a request while nobody is logged in, let the log-in node
 * begin a log-in, then settle it and call onNetIoReady(true) to see whether the request comes
 * back.
 */
#include "dingpanhelper.h"

#include "alertsoundplayer.h"

#include "basedialog.h"
#include "custommsgbox.h"
#include "dingpanmanager.h"
#include "loginwatch.h"
#include "datacontroller/datacontroller.h"
#include "outsidecalllog.h"
#include "popupwndwithtitlestyle.h"
#include "titlebar.h"
#include "vorncfg.h"
#include "vornauthenopt.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QtTest>

#include <memory>

using Params = std::map<QString, QString>;
// Lets QTest columns and QFETCH carry the map. The alias is needed because the comma inside
// std::map<QString, QString> would split the macro's argument in two.
Q_DECLARE_METATYPE(Params)

namespace {

// A fixed wait, spent in full to show that nothing more happens; kLongWaitMs is only a limit, and
// polling stops as soon as its condition holds.
constexpr int kReplayWaitMs = 1500;
// What a replay may take on a busy machine.
constexpr int kLongWaitMs = 60000;

// A bus endpoint that keeps the parameters of each message it gets, in order of arrival. The
// sender's name is dropped, so tests compare parameters only.
class BusNode : public VornObject
{
public:
    explicit BusNode(const QString &name, bool attach = false)
        : VornObject(name)
    {
        if (attach)
            attachMessageBus(true);
    }
    void onMessage(const QString &, const Params &params) override
    {
        // Stored before the callback runs, so the callback already finds the message in the list.
        received.append(params);
        if (onReceive)
            onReceive();
    }
    QList<Params> received;
    // Runs inside onMessage(), before the sender regains control. An empty function is skipped, so
    // assigning nullptr turns the reaction off.
    std::function<void()> onReceive;
};

// The command is written after the copy, so it wins over a vorn_cmd already in rest. With
// "show_dingpan_setting_dlg" and {stock_id: SH600000} the result has two entries.
Params cmd(const QString &name, const Params &rest = {})
{
    Params p = rest;
    p[QStringLiteral("vorn_cmd")] = name;
    return p;
}

// The flags travel as decimal text: 4 becomes msg_param_int "4". Tests compare the whole map, so
// an extra key in the helper's message fails them too.
Params bell(const QString &command, int flags)
{
    return {{QStringLiteral("vorn_cmd"), command}, {QStringLiteral("msg_param_int"), QString::number(flags)}};
}

// Sets the account state directly, past LogInWatch and DataController, so it does not count as the
// acceptance of a pending log-in. The permissions replace those set before.
void grantAccount(bool alerts)
{
    VornAuthenOpt::instance()->setLoginState(VornAuthenOpt::Account);
    if (alerts)
        VornAuthenOpt::instance()->setUserPermissions({{QStringLiteral("golu")}});
    else
        VornAuthenOpt::instance()->setUserPermissions({});
}

// What the log-in dialog's 登录 does: a log-in on its way, nobody logged in
// until the server answers.
void beginAccountLogIn()
{
    VornAuthenOpt::instance()->setLoginState(VornAuthenOpt::NotLoggedIn);
    LogInWatch::instance()->begin(VornAuthenOpt::Account, QStringLiteral("10001"));
}

// The server accepts the log-in on its way; the permissions come with the
// ready that follows.
void acceptLogIn(bool alerts)
{
    // Code 0 is the accepting answer; the refused case sends 7 with a text. It goes out before the
    // permissions are set, which keeps the order of a real log-in.
    emit DataController::instance()->logInAnswered(0, QString());
    grantAccount(alerts);
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, so no row sees the nodes, helper or
// lists of the one before.
class tst_DingPanHelper : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void settingCommand_data();
    void settingCommand();
    void alertDialogTellsTheBellFirst();
    void withoutPermission_data();
    void withoutPermission();
    void stateChange_data();
    void stateChange();
    void anonymousRequestIsReplayedAsItself_data();
    void anonymousRequestIsReplayedAsItself();
    void readyWithoutPermissionHidesDialogs();
    void refusedRequestSurvivesALaterCommand();
    void replayedOnlyAfterAnAcceptedLogIn_data();
    void replayedOnlyAfterAnAcceptedLogIn();

private:
    // Declared first so that it is destroyed last: the bell, the log-in node and the helper all
    // have it as owner. cleanup() resets in the same order.
    std::unique_ptr<BusNode> m_root;
    std::unique_ptr<BusNode> m_bell;
    std::unique_ptr<BusNode> m_login;
    std::unique_ptr<QWidget> m_parent;
    // Owned by m_parent, so it must never be deleted here.
    DingPanHelper *m_helper = nullptr;
    QStringList m_plays;
    // Message boxes as "title|text"; other dialogs go to m_dialogs as "ClassName(stock code)".
    QStringList m_boxes;
    QStringList m_dialogs;
};

// The singletons outlive a row, so they are reset before the helper exists. The helper is made
// last, when the hooks and the nodes it talks to are in place.
void tst_DingPanHelper::init()
{
    OutsideCallLog::clear();
    LogInWatch::instance()->forget();
    VornAuthenOpt::instance()->resetForTest();
    DingPanManager::instance()->resetForTest();
    Vorncfg::getInstance()->setProductCfg(QStringLiteral("service_tel"), QStringLiteral("400-123-4567"));
    // The stock a command falls back on when it carries no stock_id; the "global stock" row relies
    // on it.
    VornObject::globalStockCode = QStringLiteral("SZ000002");
    m_plays.clear();
    m_boxes.clear();
    m_dialogs.clear();
    AlertSoundPlayer::setPlayer([this](const QString &path) { m_plays.append(path); });
    // Records the dialog and returns a result at once, so no test waits for a user to close a
    // window.
    BaseDialog::setExecHook([this](BaseDialog *dialog) {
        // A message box is a BaseDialog as well, so it has to be picked out first or it would be
        // listed among the dialogs.
        if (auto *box = qobject_cast<CustomMsgBox *>(dialog)) {
            m_boxes.append(box->getTilte()->titleLabel()->text() + QLatin1Char('|') + box->label()->text());
            return int(QMessageBox::Ok);
        }
        m_dialogs.append(QString::fromLatin1(dialog->metaObject()->className()) + QLatin1Char('(') + dialog->getStockCode()
                         + QLatin1Char(')'));
        return int(QDialog::Accepted);
    });
    m_root = std::make_unique<BusNode>(QStringLiteral("root_frame"), true);
    m_bell = std::make_unique<BusNode>(QStringLiteral("maintitlebar"));
    m_bell->setOwner(m_root.get());
    m_login = std::make_unique<BusNode>(QStringLiteral("login_dialog"));
    m_login->setOwner(m_root.get());
    // Plays the user who logs in at once: when the helper's onMessage() returns after asking for a
    // log-in, that log-in is already pending.
    m_login->onReceive = beginAccountLogIn;
    m_parent = std::make_unique<QWidget>();
    m_helper = new DingPanHelper(m_parent.get());
    m_helper->setOwner(m_root.get());
}

void tst_DingPanHelper::cleanup()
{
    m_parent.reset(); // takes the helper and its dialogs
    m_helper = nullptr;
    m_login.reset();
    m_bell.reset();
    m_root.reset();
    // The hooks capture this test object. They go last, so a sound or dialog raised during the
    // teardown would still reach the recorders.
    BaseDialog::setExecHook(nullptr);
    AlertSoundPlayer::setPlayer(nullptr);
}

// Without a flag the command works as a toggle: existing alerts are deleted, and with none the
// settings open. Flag 1 opens the settings even when alerts exist, and leaves them alone.
void tst_DingPanHelper::settingCommand_data()
{
    QTest::addColumn<bool>("hasAlerts");
    QTest::addColumn<Params>("message");
    QTest::addColumn<QStringList>("dialogs");
    QTest::addColumn<bool>("alertsAfter");
    const QString stock = QStringLiteral("SH600000");
    QTest::newRow("alerts, no flag: deleted") << true << Params{{"stock_id", stock}} << QStringList() << false;
    QTest::newRow("alerts, flag 1: settings") << true << Params{{"stock_id", stock}, {"msg_param_int", "1"}}
                                              << QStringList{"DingPanSettingDialog(SH600000)"} << true;
    QTest::newRow("no alerts: settings") << false << Params{{"stock_id", stock}} << QStringList{"DingPanSettingDialog(SH600000)"}
                                         << false;
    QTest::newRow("global stock") << false << Params{} << QStringList{"DingPanSettingDialog(SZ000002)"} << false;
}

void tst_DingPanHelper::settingCommand()
{
    QFETCH(bool, hasAlerts);
    QFETCH(Params, message);
    QFETCH(QStringList, dialogs);
    QFETCH(bool, alertsAfter);
    grantAccount(true);
    if (hasAlerts)
        DingPanManager::instance()->setWarnInfo(QStringLiteral("SH600000"), 3);
    m_helper->onMessage(QStringLiteral("test"), cmd(QStringLiteral("show_dingpan_setting_dlg"), message));
    QCOMPARE(m_dialogs, dialogs);
    // Looks at SH600000 in every row, also in the "global stock" row, where no alert was set and
    // false is expected.
    QCOMPARE(DingPanManager::instance()->hasWarnInfos(QStringLiteral("SH600000")), alertsAfter);
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(m_login->received.isEmpty());
}

void tst_DingPanHelper::alertDialogTellsTheBellFirst()
{
    grantAccount(true);
    // Starts true, so only a bell message that arrives before the dialog exists can clear it.
    bool dialogAtBell = true;
    m_bell->onReceive = [&] { dialogAtBell = m_helper->dingPanDialog() != nullptr; };
    m_helper->onMessage(QStringLiteral("test"), cmd(QStringLiteral("show_dingpan_dlg")));
    QCOMPARE(m_bell->received, (QList<Params>{bell(QStringLiteral("remove_dingpan_warndone_flag"), 4)}));
    QVERIFY(!dialogAtBell);
    DingPanDialog *dialog = m_helper->dingPanDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->currentIndex(), 1);
    QCOMPARE(dialog->size(), QSize(700, 480));
    QCOMPARE(dialog->parentWidget(), m_parent.get());
    QCOMPARE(OutsideCallLog::entries(), QStringList{"DingPanDialog::afterActive"});
    m_helper->onMessage(QStringLiteral("test"), cmd(QStringLiteral("show_dingpan_dlg")));
    // A second command reuses the existing dialog instead of making another.
    QCOMPARE(m_helper->dingPanDialog(), dialog);
}

void tst_DingPanHelper::withoutPermission_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("dialog") << "show_dingpan_dlg";
    QTest::newRow("settings") << "show_dingpan_setting_dlg";
}

void tst_DingPanHelper::withoutPermission()
{
    QFETCH(QString, command);
    grantAccount(false);
    // Gives the settings command something to delete: without a flag it would remove this alert if
    // it acted before checking the permission. The last check shows that the alert is still there.
    DingPanManager::instance()->setWarnInfo(QStringLiteral("SH600000"), 3);
    m_helper->onMessage(QStringLiteral("test"), cmd(command, {{"stock_id", "SH600000"}}));
    QCOMPARE(m_boxes, QStringList{QStringLiteral("盯盘助手-无权限|请联系助理老师(购买后获得权限),客服电话:400-123-4567。")});
    QVERIFY(m_dialogs.isEmpty());
    QVERIFY(!m_helper->dingPanDialog());
    QVERIFY(m_bell->received.isEmpty());
    QVERIFY(DingPanManager::instance()->hasWarnInfos(QStringLiteral("SH600000")));
}

// Flag 4 marks a new alert; 2 alone only reaches the bell, and 6 is both. Type 1 gives the pop-up,
// 2 the sound, 3 both. An id of 0 counts as no alert. The large id is 2 to the power of 40, whose
// low 32 bits are all zero, so cutting it to an int would turn it into 0 and lose the pop-up.
void tst_DingPanHelper::stateChange_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("plays");
    QTest::addColumn<bool>("popup");
    QTest::newRow("flags 2: bell only") << 2 << qint64(7) << 3 << 0 << false;
    QTest::newRow("new alert, type 3") << 4 << qint64(7) << 3 << 1 << true;
    QTest::newRow("new alert, pop-up only") << 4 << qint64(7) << 1 << 0 << true;
    QTest::newRow("new alert, sound only") << 4 << qint64(7) << 2 << 1 << false;
    QTest::newRow("new alert, 64-bit id") << 6 << qint64(1099511627776LL) << 3 << 1 << true;
    QTest::newRow("id 0") << 4 << qint64(0) << 3 << 0 << false;
}

void tst_DingPanHelper::stateChange()
{
    QFETCH(int, flags);
    QFETCH(qint64, id);
    QFETCH(int, type);
    QFETCH(int, plays);
    QFETCH(bool, popup);
    DingPanManager *manager = DingPanManager::instance();
    // The type comes from the alert stored for the stock; the record below carries only the id and
    // the stock code.
    manager->setWarnInfo(QStringLiteral("SH600000"), type);
    VornData::WarnDoneInfo record;
    record.id = id;
    record.stockCode = QStringLiteral("SH600000");
    // Keeps fireWarnDone() from sending a signal of its own, so the emit with the row's flags is
    // the only one the helper sees.
    QSignalBlocker quiet(manager);
    manager->fireWarnDone(record); // only stores the newest record while blocked
    quiet.unblock();
    emit manager->dingpanStateChanged(flags);
    QCOMPARE(m_bell->received, (QList<Params>{bell(QStringLiteral("dingpan_warndone_flag"), flags)}));
    QCOMPARE(m_plays.size(), plays);
    for (const QString &path : m_plays) {
        QVERIFY2(path.endsWith(QLatin1String("/cfg/sound/cj.wav")), qPrintable(path));
        QVERIFY2(QFileInfo(path).size() > 44, qPrintable(path)); // generated with the build
    }
    DingPanMessageDialog *pop = m_helper->messageDialog();
    QCOMPARE(pop != nullptr, popup);
    if (popup) {
        QVERIFY(pop->isVisible());
        QVERIFY(!pop->parentWidget());
        QCOMPARE(pop->message().id, id);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(pop->size(), QSize(360, 200));
        // QRect::right() is left + width - 1. On a free area of 1920x1080 at the origin the pop-up
        // sits at (1919 - 360, 1079 - 200) = (1559, 879), one pixel short of the right and bottom
        // edges.
        QCOMPARE(pop->pos(), QPoint(area.right() - 360, area.bottom() - 200));
    }
}

void tst_DingPanHelper::anonymousRequestIsReplayedAsItself_data()
{
    QTest::addColumn<Params>("message");
    QTest::addColumn<QStringList>("dialogs");
    QTest::addColumn<bool>("alertDialog");
    QTest::newRow("alert dialog") << cmd(QStringLiteral("show_dingpan_dlg")) << QStringList() << true;
    QTest::newRow("settings with flag")
        << cmd(QStringLiteral("show_dingpan_setting_dlg"), {{"stock_id", "SH600000"}, {"msg_param_int", "1"}})
        << QStringList{"DingPanSettingDialog(SH600000)"} << false;
}

void tst_DingPanHelper::anonymousRequestIsReplayedAsItself()
{
    QFETCH(Params, message);
    QFETCH(QStringList, dialogs);
    QFETCH(bool, alertDialog);
    VornAuthenOpt::instance()->setLoginState(VornAuthenOpt::Anonymous);
    // Both stocks get an alert to expose a replay that lost its parameters: without the stock_id
    // it would delete the alert of the global SZ000002, without the flag that of SH600000.
    DingPanManager::instance()->setWarnInfo(QStringLiteral("SZ000002"), 3);
    DingPanManager::instance()->setWarnInfo(QStringLiteral("SH600000"), 3);
    m_helper->onMessage(QStringLiteral("test"), message);
    QCOMPARE(m_login->received, (QList<Params>{cmd(QStringLiteral("show_login_dialog"))}));
    QVERIFY(!m_helper->dingPanDialog());
    QVERIFY(m_dialogs.isEmpty());

    acceptLogIn(true);
    QElapsedTimer sinceReady;
    sinceReady.start();
    // Several readies in a row must still lead to a single replay.
    for (int i = 0; i < 3; ++i)
        m_helper->onNetIoReady(true);
    // The replay is not done within onNetIoReady() but later, so nothing may be open yet.
    QVERIFY(!m_helper->dingPanDialog());
    QVERIFY(m_dialogs.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT((m_helper->dingPanDialog() != nullptr) == alertDialog && m_dialogs == dialogs, kLongWaitMs);
    QTest::qWait(kReplayWaitMs); // a second replay would come in this time
    QCOMPARE(m_helper->dingPanDialog() != nullptr, alertDialog);
    if (alertDialog)
        QVERIFY(m_helper->dingPanDialog()->isVisible());
    QCOMPARE(m_dialogs, dialogs);
    // Opening the alert dialog sends the bell one message; the settings dialog sends none.
    QCOMPARE(m_bell->received.size(), alertDialog ? 1 : 0);
    QVERIFY(DingPanManager::instance()->hasWarnInfos(QStringLiteral("SZ000002")));
    QVERIFY(DingPanManager::instance()->hasWarnInfos(QStringLiteral("SH600000")));
    QVERIFY(!OutsideCallLog::entries().join(' ').contains(QStringLiteral("deleteDingPan")));
    QCOMPARE(m_login->received.size(), 1);
}

void tst_DingPanHelper::readyWithoutPermissionHidesDialogs()
{
    grantAccount(true);
    m_helper->onMessage(QStringLiteral("test"), cmd(QStringLiteral("show_dingpan_dlg")));
    QVERIFY(m_helper->dingPanDialog()->isVisible());
    // Drops the entry made by opening the dialog, so the next comparison holds only what the ready
    // causes: the manager first, then the dialog deactivated and activated again.
    OutsideCallLog::clear();
    m_helper->onNetIoReady(true);
    QCOMPARE(OutsideCallLog::entries(), (QStringList{"DingPanManager::onNetIoReady(true)", "DingPanDialog::afterDeactive",
                                                     "DingPanDialog::afterActive"}));
    grantAccount(false);
    // A connection that is not ready leaves the dialog alone, even though the permission is gone;
    // only the ready with true hides it.
    m_helper->onNetIoReady(false);
    QVERIFY(m_helper->dingPanDialog()->isVisible());
    m_helper->onNetIoReady(true);
    QVERIFY(!m_helper->dingPanDialog()->isVisible());
}

// A request refused for the login is the one replayed at the next ready,
// even when another helper command came in between and was let through.
void tst_DingPanHelper::refusedRequestSurvivesALaterCommand()
{
    VornAuthenOpt::instance()->setLoginState(VornAuthenOpt::Anonymous);
    m_helper->onMessage(QStringLiteral("test"),
                        cmd(QStringLiteral("show_dingpan_setting_dlg"), {{"stock_id", "SH600000"}, {"msg_param_int", "1"}}));
    QCOMPARE(m_login->received.size(), 1);
    QVERIFY(m_dialogs.isEmpty());

    // The server accepted the account's log-in; the user opens the alert
    // dialog before the link is ready again.
    acceptLogIn(true);
    // Let through because an account is logged in now. It must not take the place of the settings
    // request still waiting for the ready.
    m_helper->onMessage(QStringLiteral("test"), cmd(QStringLiteral("show_dingpan_dlg")));
    QVERIFY(m_helper->dingPanDialog() && m_helper->dingPanDialog()->isVisible());
    m_helper->dingPanDialog()->hide();

    m_helper->onNetIoReady(true);
    // The stock shows which request came back: the global code is SZ000002, so SH600000 can only
    // come from the first message.
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs, QStringList{"DingPanSettingDialog(SH600000)"}, kLongWaitMs);
    QCOMPARE(m_login->received.size(), 1);
    // Replayed once only.
    m_helper->onNetIoReady(true);
    QTest::qWait(kReplayWaitMs);
    QCOMPARE(m_dialogs.size(), 1);
}

void tst_DingPanHelper::replayedOnlyAfterAnAcceptedLogIn_data()
{
    QTest::addColumn<QString>("ending"); // how the log-in the dialog began ends
    QTest::addColumn<bool>("replayed");
    QTest::newRow("accepted") << "accept" << true;
    QTest::newRow("refused") << "refuse" << false;
    QTest::newRow("cancelled while unanswered") << "cancel" << false;
    QTest::newRow("superseded by another log-in") << "supersede" << false;
    QTest::newRow("dialog closed without a log-in") << "none" << false;
}

// The request that asked for the log-in comes back at the ready after the
// server accepted that log-in; a log-in that ended otherwise leaves it
// dropped, even when an account is logged in by the next ready.
void tst_DingPanHelper::replayedOnlyAfterAnAcceptedLogIn()
{
    QFETCH(QString, ending);
    QFETCH(bool, replayed);
    VornAuthenOpt::instance()->setLoginState(VornAuthenOpt::Anonymous);
    // Without the callback the log-in node only records the message, as if the dialog had been
    // closed, and no log-in begins.
    if (ending == QLatin1String("none"))
        m_login->onReceive = nullptr;
    m_helper->onMessage(QStringLiteral("test"),
                        cmd(QStringLiteral("show_dingpan_setting_dlg"), {{"stock_id", "SH600000"}, {"msg_param_int", "1"}}));
    QCOMPARE(m_login->received.size(), 1);
    QVERIFY(m_dialogs.isEmpty());

    if (ending == QLatin1String("accept")) {
        acceptLogIn(true);
    } else if (ending == QLatin1String("refuse")) {
        emit DataController::instance()->logInAnswered(7, QStringLiteral("账号已被停用"));
    } else if (ending == QLatin1String("cancel")) {
        LogInWatch::instance()->cancel();
    } else if (ending == QLatin1String("supersede")) {
        // The second log-in is for the same account, 10001, so a matching account is not enough:
        // the request belongs to the one log-in it asked for.
        beginAccountLogIn();
        acceptLogIn(true);
    }
    // The log-in must be settled before the ready, or the ready would be tested against one still
    // pending.
    QTRY_COMPARE_WITH_TIMEOUT(LogInWatch::instance()->isPending(), false, 5000);
    // Another log-in may have made an account current since.
    grantAccount(true);
    m_helper->onNetIoReady(true);
    // A replay is waited for. For the other endings the timer's slot is called directly, which
    // shows that no request is left without waiting out a delay.
    if (replayed) {
        QTRY_COMPARE_WITH_TIMEOUT(m_dialogs, QStringList{"DingPanSettingDialog(SH600000)"}, 5000);
    } else {
        // What the ready's replay would do, at once.
        m_helper->onTimerShow();
        QVERIFY(m_dialogs.isEmpty());
    }
    // Neither a replay nor a dropped request may ask for the log-in a second time.
    QCOMPARE(m_login->received.size(), 1);
}

// Supplies main() with the application object that the widgets need. The moc output is included
// below because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(tst_DingPanHelper)
#include "tst_dingpanhelper.moc"

/*
 * Opens the alert dialog or a stock's alert settings on command and announces newly fired alerts.
 * A command goes from onMessage through runCommand to checkPermission. One refused for want of a
 * log-in is kept in m_refusedParams, and m_showAfterLogin arms its replay, which onNetIoReady puts
 * on a timer and onTimerShow runs. Apart from that, each state change of DingPanManager goes on to
 * the title bar's bell, and a new record leads to a sound, a pop-up or both, as the stock's type
 * says.
 */
#include "dingpanhelper.h"

#include "alertsoundplayer.h"
#include "vornmainwnd.h"

#include "custommsgbox.h"
#include "dingpanmanager.h"
#include "log/vornlog.h"
#include "loginwatch.h"
#include "vornauthenopt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {
constexpr int kReplayDelayMs = 500;
constexpr int kDialogWidth = 700;
constexpr int kDialogHeight = 480;
constexpr int kPopupWidth = 360;
constexpr int kPopupHeight = 200;

const QString kCmdKey = QStringLiteral("vorn_cmd");
const QString kSettingCmd = QStringLiteral("show_dingpan_setting_dlg");
const QString kDialogCmd = QStringLiteral("show_dingpan_dlg");
const QString kBellPath = QStringLiteral("root_frame//maintitlebar");

QString valueOf(const std::map<QString, QString> &params, const QString &key)
{
    const auto it = params.find(key);
    return it == params.end() ? QString() : it->second;
}
} // namespace

DingPanHelper::DingPanHelper(QWidget *parent)
    : QObject(parent)
    , VornObject(QStringLiteral("dingpan_helper"))
    , m_parentWidget(parent)
{
    connect(DingPanManager::instance(), &DingPanManager::dingpanStateChanged, this, &DingPanHelper::onDingPanStateChanged);
}

DingPanHelper::~DingPanHelper()
{
    // The pop-up has no parent; the dialogs go with m_parentWidget.
    delete m_messageDlg;
    m_messageDlg = nullptr;
}

// Returns true only for a logged-in account that holds the permission. Without an account it asks
// for the log-in dialog and returns false even if the log-in is over by then; the command comes
// back through the replay.
bool DingPanHelper::checkPermission()
{
    VornAuthenOpt *authen = VornAuthenOpt::instance();
    // A guest, or nobody since a session ended, logs in first.
    if (authen->m_loginState != VornAuthenOpt::Account) {
        m_showAfterLogin = false;
        // Read before the dialog message goes out, so that a log-in started by it differs from the
        // one known here.
        const quint64 before = LogInWatch::instance()->logInId();
        sendMessage(QStringLiteral("root_frame//login_dialog"), {{kCmdKey, QStringLiteral("show_login_dialog")}}, false);
        // The request is replayed at the ready that follows the server's
        // acceptance of the account's log-in (the permissions come with it);
        // a refused, cancelled or superseded log-in, or a dialog closed
        // without one, replays nothing.
        QPointer<DingPanHelper> self(this);
        const bool onItsWay = LogInWatch::instance()->whenEnded(before, this, [self](bool accepted) {
            if (!self)
                return;
            self->m_showAfterLogin = accepted && VornAuthenOpt::instance()->m_loginState == VornAuthenOpt::Account;
            if (!self->m_showAfterLogin)
                self->m_refusedParams.clear();
        });
        if (!onItsWay)
            m_showAfterLogin = authen->m_loginState == VornAuthenOpt::Account;
        return false;
    }
    if (authen->hasPermission(QStringLiteral("golu")))
        return true;
    CustomMsgBox box(nullptr, QStringLiteral("盯盘助手-无权限"),
                     QStringLiteral("请联系助理老师(购买后获得权限),客服电话:") + VornMainWnd::serviceTelephone() + QStringLiteral("。"),
                     QMessageBox::Ok, QMessageBox::Ok, CustomMsgBox::SkinAlternate);
    box.exec();
    return false;
}

void DingPanHelper::onMessage(const QString &, const std::map<QString, QString> &params)
{
    const QString cmd = valueOf(params, kCmdKey);
    if (cmd != kSettingCmd && cmd != kDialogCmd)
        return;
    m_lastParams = params;
    runCommand(params);
}

void DingPanHelper::runCommand(const std::map<QString, QString> &params)
{
    const QString cmd = valueOf(params, kCmdKey);
    if (cmd != kSettingCmd && cmd != kDialogCmd)
        return;
    // Read before checkPermission, which can let the user log in while it runs. Read afterwards,
    // that refusal would look like a missing permission, and the replay would find no parameters
    // stored for it.
    const bool needsLogin = VornAuthenOpt::instance()->m_loginState != VornAuthenOpt::Account;
    if (!checkPermission()) {
        if (needsLogin)
            m_refusedParams = params;
        return;
    }
    if (cmd == kSettingCmd)
        runSettingCommand(params);
    else
        showDingPanDialog();
}

// Deletes the stock's alerts only if it has some and the flag is 0; otherwise the dialog opens. An
// absent or non-numeric msg_param_int counts as 0, and an absent stock_id means the global stock
// code.
void DingPanHelper::runSettingCommand(const std::map<QString, QString> &params)
{
    const auto stockIt = params.find(QStringLiteral("stock_id"));
    const QString stock = stockIt == params.end() ? VornObject::globalStockCode : stockIt->second;
    const auto flagIt = params.find(QStringLiteral("msg_param_int"));
    const int flag = flagIt == params.end() ? 0 : flagIt->second.toInt();
    DingPanManager *manager = DingPanManager::instance();
    if (!manager->hasWarnInfos(stock) || flag != 0)
        showSettingDialog(stock);
    else
        manager->deleteDingPan(stock);
}

void DingPanHelper::showDingPanDialog()
{
    // MainTitleBar passes the 4 to its bell's removeFlag.
    sendMessage(kBellPath, {{kCmdKey, QStringLiteral("remove_dingpan_warndone_flag")}, {QStringLiteral("msg_param_int"), QStringLiteral("4")}},
                false);
    if (!m_dingPanDlg) {
        m_dingPanDlg = new DingPanDialog(m_parentWidget, QString());
        m_dingPanDlg->setFixedSize(kDialogWidth, kDialogHeight);
    }
    m_dingPanDlg->setCurrentIndex(1);
    m_dingPanDlg->afterActive();
    m_dingPanDlg->show();
    m_dingPanDlg->activateWindow();
}

void DingPanHelper::showSettingDialog(const QString &stock)
{
    if (!m_settingDlg)
        m_settingDlg = new DingPanSettingDialog(m_parentWidget);
    m_settingDlg->setStockCode(stock);
    m_settingDlg->afterActive();
    m_settingDlg->exec();
}

void DingPanHelper::onNetIoReady(bool ready)
{
    qDebug() << "37================onNetIoReady:" << ready;
    if (!ready)
        return;
    DingPanManager::instance()->onNetIoReady(true);
    // Comes before the visibility test below, so a dialog hidden here for a lost permission is not
    // activated again.
    if (!VornAuthenOpt::instance()->hasPermission(QStringLiteral("golu"))) {
        if (m_settingDlg && m_settingDlg->isVisible())
            m_settingDlg->hide();
        if (m_dingPanDlg && m_dingPanDlg->isVisible())
            m_dingPanDlg->hide();
    }
    if (m_dingPanDlg && m_dingPanDlg->isVisible()) {
        m_dingPanDlg->afterDeactive();
        m_dingPanDlg->afterActive();
    } else if (m_showAfterLogin) {
        QTimer::singleShot(kReplayDelayMs, this, &DingPanHelper::onTimerShow);
    }
    qDebug() << "DingPanHelper============onNetIoReady:" << ready;
}

void DingPanHelper::onTimerShow()
{
    if (!m_showAfterLogin)
        return;
    // Cleared before the command runs, because runCommand can be refused again and arm a new
    // replay. It also makes a second timer from another ready do nothing.
    m_showAfterLogin = false;
    // Taken into a local map, since runCommand may assign its argument to m_refusedParams; the
    // member is then cleared because a moved-from map has no specified content.
    const std::map<QString, QString> refused = std::move(m_refusedParams);
    m_refusedParams.clear();
    runCommand(refused);
}

// The bell gets every change, a 0 included; the sound and pop-up need the NewWarnDone bit and a
// record with a positive id.
void DingPanHelper::onDingPanStateChanged(int flags)
{
    sendMessage(kBellPath, {{kCmdKey, QStringLiteral("dingpan_warndone_flag")}, {QStringLiteral("msg_param_int"), QString::number(flags)}},
                false);
    if (!(flags & DingPanManager::NewWarnDone))
        return;
    const VornData::WarnDoneInfo record = DingPanManager::instance()->newestWarnDoneInfo();
    if (record.id > 0)
        newWarnDoneArrived(record);
}

// The stock's type is a bit mask, so sound and pop-up are chosen independently and may both
// happen.
void DingPanHelper::newWarnDoneArrived(const VornData::WarnDoneInfo &record)
{
    const int type = DingPanManager::instance()->dptType(record.stockCode);
    qDebug() << "newWarnDoneArrived============== dingpan type:" << type << record.id;
    if (type & DingPanManager::Sound)
        AlertSoundPlayer::play(QCoreApplication::applicationDirPath() + QStringLiteral("/cfg/sound/cj.wav"));
    if (!(type & DingPanManager::PopUpWindow))
        return;
    if (!m_messageDlg) {
        m_messageDlg = new DingPanMessageDialog(nullptr);
        m_messageDlg->resize(kPopupWidth, kPopupHeight);
    }
    qDebug() << "newWarnDoneArrived DPT_PopUpWind";
    VornLog::Instance().LogInfo(QStringLiteral("DingPanPopWnd"), QStringLiteral("INFO"),
                                "newWarnDoneArrived DPT_PopUpWind, current stock code %s",
                                VornLog::peerText(record.stockCode).toUtf8().constData());
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // right() and bottom() are the last pixels inside the area: on a 1920x1040 area at 0,0 a
        // 360x200 pop-up goes to 1559,839.
        m_messageDlg->move(area.right() - m_messageDlg->width(), area.bottom() - m_messageDlg->height());
    }
    m_messageDlg->showMessage(record);
    m_messageDlg->update();
}

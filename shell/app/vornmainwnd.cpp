#include "vornmainwnd.h"

#include "dingpanhelper.h"
#include "maincompent/maintitlebar.h"
#include "mainnavigatorbar.h"
#include "mainsidebar.h"
#include "mainstatusbar.h"
#include "shortcut.h"
#include "vornpagehelper.h"
#include "webhostcontrol.h"

#include "alltimedealdialog.h"
#include "basewidget.h"
#include "componentdialogs.h"
#include "custommsgbox.h"
#include "datacontroller/datacontroller.h"
#include "framelesshelper.h"
#include "globalpopwndmgr/globalpopwndmgr.h"
#include "livescreenshot.h"
#include "log/vornlog.h"
#include "threadpool/threadpool.h"
#include "vornauthenopt.h"
#include "vornflexiblewebdlg.h"
#include "vorninfodialogs.h"
#include "zxstockgroupopt.h"

#include <QDebug>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

namespace {
constexpr int kTitleHeight = 40;
constexpr int kPreferredWidth = 1360;
constexpr int kPreferredHeight = 840;
constexpr int kPermissionWaitMs = 3000;
constexpr int kFirstReadyDelayMs = 1000;

void logLogIn(const char *text)
{
    VornLog::Instance().LogInfo(QStringLiteral("LogInLOG"), QStringLiteral("INFO"), "%s", text);
}

bool bannerCounts(const VornAuthen::ServiceBannerInfo &banner)
{
    return banner.type == QLatin1String("service_opening") || banner.type == QLatin1String("service_upgrade");
}
} // namespace

VornMainWnd::VornMainWnd(QWidget *parent, const QString &busName)
    : VornMainStyledWnd(parent, busName)
{
    m_shortCutMgr = new ShortCutManager(this);
    m_reloginDlg = new VornReloginDlg(this);
    m_firstNetIoReady = true;
    m_liveScreenShot = new LiveScreenShot(nullptr);
    // The old desktop shortcut is a Windows link; there is nothing to rename
    // on this platform.
    m_liveScreenShot->hide();
    m_flexibleWebDlg = new VornFlexibleWebDlg(nullptr);
    m_flexibleWebDlg->createWg();
    m_flexibleWebDlg->hide();
    framelessHelper()->setTitleHeight(kTitleHeight);
    attachMessageBus(true);
    createWg();
    connect(DataController::instance(), &DataController::signalNetIoReady, this, &VornMainWnd::slotsNetIoReady);
    connect(DataController::instance(), &DataController::sigWarning, this, &VornMainWnd::onDataLayerWarning);
    m_infoWebTypeMap = {{3, 3}, {4, 6}, {5, 3}, {6, 4}};
}

VornMainWnd::~VornMainWnd()
{
    disconnect(DataController::instance(), &DataController::signalNetIoReady, this, &VornMainWnd::slotsNetIoReady);
    delete m_reloginDlg;
    m_reloginDlg = nullptr;
    delete m_liveScreenShot;
    m_liveScreenShot = nullptr;
    // Top-level without a parent: nothing else would free it.
    delete m_flexibleWebDlg;
    m_flexibleWebDlg = nullptr;
}

void VornMainWnd::createWg()
{
    installEventFilter(this);
    setObjectName(QStringLiteral("VornMainWnd"));
    ThreadPool::GetInstance()->Init(int(qMax(1u, std::thread::hardware_concurrency())));

    auto *content = new BaseWidget(this, QString());
    auto *grid = new QGridLayout(content);
    grid->setSpacing(0);
    grid->setContentsMargins(1, 1, 1, 1);

    m_dingPanHelper = new DingPanHelper(content);
    m_dingPanHelper->setOwner(this);

    m_sideBar = new MainSideBar(content, QStringLiteral("mainsidebar"));
    m_sideBar->setObjectName(QStringLiteral("mainsidebar"));
    m_sideBar->setOwner(this);

    m_titleBar = new MainTitleBar(content, QStringLiteral("maintitlebar"));
    m_titleBar->setFixedHeight(kTitleHeight);
    m_titleBar->setOwner(this);
    m_titleBar->createTitleBar(this);

    installEventFilter(m_titleBar);
    installEventFilter(&GlobalPopWndMgr::instance());

    m_navigatorBar = new MainNavigatorBar(content, QStringLiteral("mainnavigatorbar"));
    m_navigatorBar->setOwner(this);
    m_navigatorBar->setObjectName(QStringLiteral("mainnavigatorbar"));

    auto *scrollArea = new QScrollArea(content);
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    m_pageHelper = new VornPageHelper(scrollArea, QStringLiteral("VornPageHelper"));
    m_pageHelper->setOwner(this);
    m_pageHelper->setMinimumSize(1280, 720);
    scrollArea->setWidget(m_pageHelper);

    m_statusBar = new MainStatusBar(content, QStringLiteral("mainstatusbar"));
    m_statusBar->setOwner(this);
    m_statusBar->createWg();

    grid->addWidget(m_sideBar, 0, 0, 3, 1);
    grid->addWidget(m_titleBar, 0, 1, 1, 1);
    grid->addWidget(m_navigatorBar, 1, 1, 1, 1);
    grid->addWidget(scrollArea, 2, 1, 1, 1);
    grid->addWidget(m_statusBar, 3, 0, 1, 2);

    m_rootStack = new QStackedWidget(this);
    m_rootStack->addWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_rootStack);

    framelessHelper()->setTitleHeight(uint(m_titleBar->height()));

    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, kPreferredWidth, kPreferredHeight);
    if (area.width() >= kPreferredWidth && area.height() >= kPreferredHeight)
        resize(kPreferredWidth, kPreferredHeight);
    else
        resize(area.width(), area.height());
    move((area.width() - width()) / 2, (area.height() - height()) / 2);
    setMinimumSize(800, 600);

    setDefaultMsg(QStringLiteral("root_frame"),
                  {{QStringLiteral("vorn_cmd"), QStringLiteral("root_switch_page")}, {QStringLiteral("page_id"), QStringLiteral("0")}});
    m_pageHelper->switchPage(0, DetailPageParam());
}

void VornMainWnd::slotsNetIoReady(bool ready)
{
    qDebug() << "VornMainWnd::slotsNetIoReady" << "ready: " << ready;
    if (ready) {
        VornAuthenOpt *authen = VornAuthenOpt::instance();
        WebHostControl::switchToken(authen->logUserInfo().token);
        if (authen->getUserPermissions().isEmpty()) {
            authen->queryPermission();
            if (!authen->waitForFinshed(kPermissionWaitMs))
                logLogIn("VornMainWnd 用户登录需要获取用户权限信息失败！");
        }
        ZXStockGroupOpt *groups = ZXStockGroupOpt::instance();
        if (groups->getGroupItemVec().isEmpty() && !groups->qeuryOptionGroup())
            logLogIn(" VornMainWnd 获取自选股组失败！");
        if (groups->getZXStock(0).isEmpty() && !groups->queryZXStocks(0))
            logLogIn(" VornMainWnd 获取自选股失败！");
        broadcastMessage({{QStringLiteral("vorn_cmd"), QStringLiteral("vorn_netio_notify")},
                          {QStringLiteral("vorn_netio_status"), QStringLiteral("1")}});
        if (m_firstNetIoReady) {
            m_firstNetIoReady = false;
            QTimer::singleShot(kFirstReadyDelayMs, this, &VornMainWnd::delayShowActiveWnd);
        }
    }
    m_pageHelper->onNetIoReady(ready);
    m_statusBar->onNetIoReady(ready);
    m_titleBar->onNetIoReady(ready);
    m_navigatorBar->onNetIoReady(ready);
    m_dingPanHelper->onNetIoReady(ready);
}

void VornMainWnd::onDataLayerWarning(const QString &)
{
}

void VornMainWnd::slotClicByGuidance()
{
    m_pageHelper->afterDeactive();
    m_rootStack->setCurrentIndex(0);
    m_pageHelper->afterActive();
}

void VornMainWnd::delayShowActiveWnd()
{
    VornAuthenOpt *authen = VornAuthenOpt::instance();
    if (authen->logUserInfo().initialPassword) {
        CustomMsgBox box(this, QStringLiteral("修改密码"), QStringLiteral("为了保证您的权益，我们建议您修改初始密码。"),
                         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, CustomMsgBox::SkinDefault);
        box.ajustSize(300, 180, true);
        if (box.exec() == QMessageBox::Ok) {
            sendMessage(QStringLiteral("root_frame//login_dialog"),
                        {{QStringLiteral("vorn_cmd"), QStringLiteral("show_login_dialog")}, {QStringLiteral("type"), QStringLiteral("2")}},
                        false);
        }
        return;
    }
    if (bannerCounts(authen->getBannerInfoByType(QStringLiteral("banner_popup_open")))) {
        VornBannerDlg::instance()->setServiceBannerInfo(authen->getBannerInfoByType(QStringLiteral("banner_popup_open")),
                                                        QStringLiteral("青禾理财"));
    }
}

bool VornMainWnd::eventFilter(QObject *watched, QEvent *event)
{
    if (m_pageHelper && !m_pageHelper->preProceEventFilter(watched, event))
        return VornMainStyledWnd::eventFilter(watched, event);
    return false;
}

void VornMainWnd::closeEvent(QCloseEvent *event)
{
    if (m_allTimeDealDlg) {
        m_allTimeDealDlg->close();
        delete m_allTimeDealDlg;
        m_allTimeDealDlg = nullptr;
    }
    VornMainStyledWnd::closeEvent(event);
}

void VornMainWnd::showEvent(QShowEvent *event)
{
    setAttribute(Qt::WA_Mapped);
    VornMainStyledWnd::showEvent(event);
}

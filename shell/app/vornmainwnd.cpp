/*
 * Builds the main window and links the message bus, the data layer and the window's parts. The
 * constructor makes the dialogs, joins the bus and lays out the bars around a scrolling page area.
 * Afterwards work arrives as bus commands, which a table maps to handlers; as data layer and
 * session signals, which load user data, inform the bars or drop what belonged to the last user;
 * and as Qt events. Handlers that need an account may first send for the log-in dialog and finish
 * later. It all works on widgets, so it belongs to the GUI thread.
 */
#include "vornmainwnd.h"

#include "dingpanhelper.h"
#include "maincompent/maintitlebar.h"
#include "mainnavigatorbar.h"
#include "mainsidebar.h"
#include "mainstatusbar.h"
#include "shortcut.h"
#include "vornguidewnd.h"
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
#include "loginwatch.h"
#include "threadpool/threadpool.h"
#include "any.h"
#include "vornauthenopt.h"
#include "vornflexiblewebdlg.h"
#include "vorninfodialogs.h"
#include "smallcontrols.h"
#include "vorncfg.h"
#include "zxstockgroupopt.h"

#include <QCursor>
#include <QCloseEvent>
#include <QDebug>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <thread>

namespace {
constexpr int kTitleHeight = 40;
// The starting size on a screen at least this large in both directions; also stands in for the
// screen's size when Qt reports no screen.
constexpr int kPreferredWidth = 1360;
constexpr int kPreferredHeight = 840;
constexpr int kLeastWidth = 800;
constexpr int kLeastHeight = 600;
// Below this the page area would be little more than its scroll bars.
constexpr int kPageAreaLeast = 120;
constexpr int kPermissionWaitMs = 3000;
constexpr int kFirstReadyDelayMs = 1000;
// With 99 stocks in a group the next one is added, with 100 it is refused. The refusal text in
// cmdToggleOptionStock() spells the number out, so the two change together.
constexpr int kMaxStocksPerGroup = 100;
// The size test and the digit pattern in mcgpPageUrl() rest on the same length and have to change
// with it.
constexpr int kMcgpCodeLength = 6;

const QString kCmdKey = QStringLiteral("vorn_cmd");
const QString kStockKey = QStringLiteral("stock_id");

// Leaves value untouched when the key is missing, so a caller can pass in a variable or field that
// already holds its default. A key with an empty text counts as found.
bool lookup(const std::map<QString, QString> &params, const QString &key, QString &value)
{
    const auto it = params.find(key);
    if (it == params.end())
        return false;
    value = it->second;
    return true;
}

// Only a missing key falls back to the global stock; a stock_id that is present but empty is
// returned empty.
QString stockOrGlobal(const std::map<QString, QString> &params)
{
    QString stock;
    if (!lookup(params, kStockKey, stock))
        stock = VornObject::globalStockCode;
    return stock;
}

// A missing key gives -1, but a text that is no number gives 0: "7" becomes 7 and "abc" becomes 0.
// Callers can thus tell "not sent" from a number, not a bad number from 0.
int intOf(const std::map<QString, QString> &params, const QString &key)
{
    QString value;
    return lookup(params, key, value) ? value.toInt(nullptr, 10) : -1;
}

void logLogIn(const char *text)
{
    // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
    // stands.
    VornLog::Instance().LogInfo(QStringLiteral("LogInLOG"), QStringLiteral("INFO"), "%s", text);
}
} // namespace

VornMainWnd::VornMainWnd(QWidget *parent, const QString &busName)
    : VornMainStyledWnd(parent, busName)
{
    m_shortCutMgr = new ShortCutManager(this);
    m_reloginDlg = new VornReloginDlg(this);
    m_logInAnswerDlg = new VornLogInAnswerDlg(this);
    // A tool window of the main window: the window manager keeps it above
    // the main window (a parentless one would belong to Qt's hidden leader
    // window and may open beneath it).
    m_liveScreenShot = new LiveScreenShot(this);
    // The old desktop shortcut is a Windows link; there is nothing to rename
    // on this platform.
    m_liveScreenShot->hide();
    makeFlexibleWebDlg();
    framelessHelper()->setTitleHeight(kTitleHeight);
    attachMessageBus(true);
    // Connects the live tools window to the title bar, so that window has to exist by now.
    createWg();
    // Connected after createWg(): slotsNetIoReady() uses the page helper and the bars without null
    // checks.
    connect(DataController::instance(), &DataController::signalNetIoReady, this, &VornMainWnd::slotsNetIoReady);
    connect(DataController::instance(), &DataController::sigWarning, this, &VornMainWnd::onDataLayerWarning);
    connect(VornAuthenOpt::instance(), &VornAuthenOpt::userLeaving, this, &VornMainWnd::dropUserViews);
}

// The network signal is cut first, so its slot cannot run while the parts go. The dialogs parented
// to this window leave its child list when deleted here, so Qt does not free them a second time.
VornMainWnd::~VornMainWnd()
{
    disconnect(DataController::instance(), &DataController::signalNetIoReady, this, &VornMainWnd::slotsNetIoReady);
    delete m_reloginDlg;
    m_reloginDlg = nullptr;
    delete m_logInAnswerDlg;
    m_logInAnswerDlg = nullptr;
    delete m_liveScreenShot;
    m_liveScreenShot = nullptr;
    // Top-level without a parent: nothing else would free it.
    delete m_flexibleWebDlg;
    m_flexibleWebDlg = nullptr;
}

// Builds from the inside out: the bars and the page area go into a content widget, which becomes
// page 0 of the root stack; page 1 is left for the guide of cmdNoviceGuidance(). The window is
// sized after the bars are laid out, because its minimum is measured from them, and the first page
// is opened after that.
void VornMainWnd::createWg()
{
    installEventFilter(this);
    setObjectName(QStringLiteral("VornMainWnd"));
    // hardware_concurrency() may return 0 when the count is not known; the pool then gets one
    // thread.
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
    connect(m_liveScreenShot, &LiveScreenShot::shownChanged, m_titleBar, &MainTitleBar::setLiveToolsShown);

    // Qt calls the filter installed last first: the popup manager sees an event of this window
    // before the title bar does, and this window's own filter, installed at the top, comes last.
    installEventFilter(m_titleBar);
    installEventFilter(&GlobalPopWndMgr::instance());

    m_navigatorBar = new MainNavigatorBar(content, QStringLiteral("mainnavigatorbar"));
    m_navigatorBar->setOwner(this);
    m_navigatorBar->setObjectName(QStringLiteral("mainnavigatorbar"));

    auto *scrollArea = new QScrollArea(content);
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    // The page and its controls take the keys; the area around them would
    // be a stop that shows nothing.
    scrollArea->setFocusPolicy(Qt::NoFocus);
    m_pageHelper = new VornPageHelper(scrollArea, QStringLiteral("VornPageHelper"));
    m_pageHelper->setOwner(this);
    // The scroll area stretches the page to fill it, but not below this size; in a smaller window
    // the page keeps 1280 by 720 and scroll bars appear.
    m_pageHelper->setMinimumSize(1280, 720);
    scrollArea->setWidget(m_pageHelper);

    m_statusBar = new MainStatusBar(content, QStringLiteral("mainstatusbar"));
    m_statusBar->setOwner(this);
    m_statusBar->createWg();

    // The side bar takes column 0 beside the title bar, the navigator bar and the page, which are
    // stacked in column 1; the status bar runs under both columns.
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
    // On a 1920 by 1080 screen the window gets 1360 by 840 and moves to (280, 120). On 1366 by 768
    // the height falls short, so the window takes the whole 1366 by 768 at (0, 0).
    const QRect area = screen ? screen->geometry() : QRect(0, 0, kPreferredWidth, kPreferredHeight);
    if (area.width() >= kPreferredWidth && area.height() >= kPreferredHeight)
        resize(kPreferredWidth, kPreferredHeight);
    else
        resize(area.width(), area.height());
    move((area.width() - width()) / 2, (area.height() - height()) / 2);
    // No smaller than what keeps every part usable; a smaller screen
    // bounds it.
    const QSize room = screen ? screen->availableGeometry().size() : usableMinimumSize();
    setMinimumSize(usableMinimumSize().boundedTo(room));

    setDefaultMsg(QStringLiteral("root_frame"),
                  {{QStringLiteral("vorn_cmd"), QStringLiteral("root_switch_page")}, {QStringLiteral("page_id"), QStringLiteral("0")}});
    m_pageHelper->switchPage(0, DetailPageParam());
    // The keys go to the page first; Tab then walks the bars, each control
    // showing when it has the focus.
    m_pageHelper->setFocus(Qt::OtherFocusReason);
}

// The smallest size at which every bar still fits. Reads the bars and page 0 of the root stack, so
// it can be called only once createWg() has made them.
QSize VornMainWnd::usableMinimumSize() const
{
    // Measured in the skin's fonts, as they are drawn.
    for (const QWidget *bar : {static_cast<const QWidget *>(m_titleBar), static_cast<const QWidget *>(m_navigatorBar),
                               static_cast<const QWidget *>(m_statusBar)})
        bar->ensurePolished();
    const QMargins frame = m_rootStack->widget(0)->layout()->contentsMargins();
    // The title bar's menus stay whole: a menu bar would fold them away
    // behind a button below its natural width.
    const int bars = std::max({m_sideBar->minimumWidth() + m_titleBar->sizeHint().width(),
                               m_sideBar->minimumWidth() + m_navigatorBar->minimumSizeHint().width(),
                               m_statusBar->minimumSizeHint().width()});
    // The widest row decides. With the content's margins of 1, rows needing 900, 700 and 650 give
    // 1 + 1 + 900 = 902.
    const int width = frame.left() + frame.right() + bars;
    const int height = frame.top() + frame.bottom() + m_titleBar->minimumHeight() + m_navigatorBar->minimumHeight()
                       + kPageAreaLeast + m_statusBar->minimumHeight();
    // The measured size can only raise the fixed least size: 902 by 300 becomes 902 by 600.
    return QSize(width, height).expandedTo(QSize(kLeastWidth, kLeastHeight));
}

// On a ready network the session's token goes to the web host first, then missing user data is
// loaded, then the bus and the bars are told, so that they are told after the loading was tried. A
// failed query is logged and the rest goes on. When the network is lost, only the parts at the end
// are told.
void VornMainWnd::slotsNetIoReady(bool ready)
{
    qDebug() << "VornMainWnd::slotsNetIoReady" << "ready: " << ready;
    if (ready) {
        VornAuthenOpt *authen = VornAuthenOpt::instance();
        WebHostControl::switchToken(authen->logUserInfo().token);
        // Only what is still empty is asked for, here and for the stock groups below, so a
        // reconnect with the data in place sends none of these queries.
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
        // The password or banner prompt is scheduled on the first ready signal alone; a reconnect
        // does not bring it up again.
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

// cmdNoviceGuidance() covers the page without telling the page helper, so the leave and enter
// calls are both made here, on either side of the switch back to the content.
void VornMainWnd::slotClicByGuidance()
{
    m_pageHelper->afterDeactive();
    m_rootStack->setCurrentIndex(0);
    m_pageHelper->afterActive();
}

// Overwrites the pointer without freeing an earlier dialog: a caller that already has one deletes
// it first, as dropUserViews() does. The dialog has no parent, so this window owns it by hand.
void VornMainWnd::makeFlexibleWebDlg()
{
    m_flexibleWebDlg = new VornFlexibleWebDlg(nullptr);
    m_flexibleWebDlg->createWg();
    m_flexibleWebDlg->hide();
}

// Runs when VornAuthenOpt reports that the user is leaving. The info and banner dialogs are shared
// instances that outlive a session, so only their pages are closed; the web dialog is replaced as
// a whole if it was given a page.
void VornMainWnd::dropUserViews()
{
    qDebug() << "VornMainWnd: the views of the session that ended are dropped";
    if (m_titleBar)
        m_titleBar->dropChatWindow();
    VornInfoWebDlg::instance()->closePage();
    VornBannerDlg::instance()->closePage();
    // Its page was opened with the token of the session that ended; the
    // next one is made with the token of the next. One never given a page
    // holds nothing of anybody and stays.
    if (!m_flexiblePageGiven)
        return;
    // The new dialog starts without a page; openMcgpPage() sets the flag again when it gives it
    // one.
    m_flexiblePageGiven = false;
    delete m_flexibleWebDlg;
    makeFlexibleWebDlg();
}

// The password advice comes before the banner: while the initial password is in use the banner is
// not looked up, whichever button the user presses.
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
    const VornAuthen::ServiceBannerInfo banner = authen->getBannerInfoByType(QStringLiteral("banner_popup_open"));
    if (banner.offersService())
        VornBannerDlg::instance()->setServiceBannerInfo(banner, QStringLiteral("青禾理财"));
}

// The filter goes on before createWg() makes the page helper, so events can arrive with none. When
// the page helper returns true the base class's filter is skipped, yet the event still reaches its
// target, because false is returned.
bool VornMainWnd::eventFilter(QObject *watched, QEvent *event)
{
    if (m_pageHelper && !m_pageHelper->preProceEventFilter(watched, event))
        return VornMainStyledWnd::eventFilter(watched, event);
    return false;
}

void VornMainWnd::closeEvent(QCloseEvent *event)
{
    // The window manager's close (its title-bar button, Alt+F4) is the
    // window's own close button: it asks first, and only the confirmed
    // exit closes the window. Asked from the event loop, not from inside
    // this close.
    if (event->spontaneous() && m_titleBar) {
        event->ignore();
        QMetaObject::invokeMethod(m_titleBar, &MainTitleBar::showExitDialog, Qt::QueuedConnection);
        return;
    }
    // A close() made by the program is not spontaneous and comes straight here. The pointer is
    // reset, so a later show command makes a new dialog.
    if (m_allTimeDealDlg) {
        m_allTimeDealDlg->close();
        delete m_allTimeDealDlg;
        m_allTimeDealDlg = nullptr;
    }
    VornMainStyledWnd::closeEvent(event);
    // The base class may refuse the close; listeners are told only of one that was accepted.
    if (event->isAccepted())
        emit mainWindowClosed();
}

void VornMainWnd::showEvent(QShowEvent *event)
{
    setAttribute(Qt::WA_Mapped);
    VornMainStyledWnd::showEvent(event);
}

// onMessage() takes the first row whose name matches, so each name stands here once. A new command
// needs a row and a handler. Several names may share a handler, which is why handlers are given
// the command's name as well.
const VornMainWnd::CommandRow VornMainWnd::kCommandRows[] = {
    {"msg_back", &VornMainWnd::cmdMsgBack},
    {"root_switch_page", &VornMainWnd::cmdSwitchPage},
    {"show_mcgp_dlg", &VornMainWnd::cmdShowMcgp},
    {"show_all_time_deal_dlg", &VornMainWnd::cmdShowAllTimeDeal},
    {"hide_all_time_deal_dlg", &VornMainWnd::cmdHideAllTimeDeal},
    {"add_remove_option_stock", &VornMainWnd::cmdToggleOptionStock},
    {"add_remove_option_stock_from_key_insert", &VornMainWnd::cmdToggleOptionStock},
    {"add_remove_option_stock_from_key_delete", &VornMainWnd::cmdToggleOptionStock},
    {"novice_guidance", &VornMainWnd::cmdNoviceGuidance},
    {"live_tools_show", &VornMainWnd::cmdLiveTools},
    {"popup_window", &VornMainWnd::cmdPopupWindow},
    {"infostyle_update_zx", &VornMainWnd::cmdUpdateZx},
    {"infowebdlg_set_info", &VornMainWnd::cmdInfoWebSetInfo},
    {"bannerdlg_pop_up", &VornMainWnd::cmdBannerPopUp},
};

// Names are compared exactly, letter case included. A message without vorn_cmd, or with a name not
// in the table, is dropped silently.
void VornMainWnd::onMessage(const QString &senderPath, const std::map<QString, QString> &params)
{
    QString cmd;
    if (!lookup(params, kCmdKey, cmd))
        return;
    for (const CommandRow &row : kCommandRows) {
        if (cmd == QLatin1String(row.cmd)) {
            (this->*row.handler)(cmd, senderPath, params);
            return;
        }
    }
}

// Returns true whether or not there was an answer. The asker has to look at out, which stays as it
// came when something other than page_id is asked for or when no page is current (-1).
bool VornMainWnd::onProcessGetMessage(const QString &, std::map<QString, QString> &params, Any &out)
{
    QString what;
    if (lookup(params, QStringLiteral("vorn_get"), what) && what == QLatin1String("page_id") && m_pageHelper) {
        const int pageId = m_pageHelper->currentPageId();
        if (pageId != -1)
            out = Any(pageId);
    }
    return true;
}

// Numbers that were not sent arrive as -1, and texts that were not sent keep the defaults of
// DetailPageParam. The whole message goes along in params, so a page can read keys not unpacked
// here.
DetailPageParam VornMainWnd::pageParamFromMessage(const std::map<QString, QString> &params)
{
    DetailPageParam param;
    lookup(params, kStockKey, param.stockId);
    param.periodType = intOf(params, QStringLiteral("period_type"));
    param.childWndId = intOf(params, QStringLiteral("child_wnd_id"));
    param.thirdChildWndId = intOf(params, QStringLiteral("third_child_wnd_id"));
    param.fromChildWndId = intOf(params, QStringLiteral("from_child_wnd_id"));
    QString time;
    // A 64-bit field: an int conversion would cut it.
    if (lookup(params, QStringLiteral("time_number"), time))
        param.timeNumber = time.toLongLong(nullptr, 10);
    lookup(params, QStringLiteral("winners_list_id"), param.winnersListId);
    param.params = params;
    return param;
}

void VornMainWnd::proceSwitchPageCmd(const QString &, const std::map<QString, QString> &params)
{
    QString page;
    if (!lookup(params, QStringLiteral("page_id"), page))
        return;
    const DetailPageParam param = pageParamFromMessage(params);
    // A page_id that is no number reads as 0, the page createWg() opens at the start.
    const int pageId = page.toInt(nullptr, 10);
    // A hidden window is left alone, so a page can be switched without bringing the window up. Qt
    // counts a minimized window as visible.
    if (isVisible() && m_titleBar)
        m_titleBar->restoreMainWindow();
    m_pageHelper->switchPage(pageId, param);
    QString line = QStringLiteral("切换页面") + QStringLiteral(" 主页面:%1(%2)").arg(VornPageHelper::pageCaption(pageId)).arg(pageId);
    if (param.childWndId >= 0)
        line += QStringLiteral(" 子页面:%1(%2)").arg(VornPageHelper::childCaption(pageId, param.childWndId)).arg(param.childWndId);
    qDebug() << line.toStdString().c_str();
}

QString VornMainWnd::serviceTelephone()
{
    return Vorncfg::getInstance()->newProductCfg(QStringLiteral("service_tel"));
}

void VornMainWnd::showNoticeBox(const QString &title, const QString &text)
{
    CustomMsgBox box(this, title, text, QMessageBox::Ok, QMessageBox::Ok, CustomMsgBox::SkinAlternate);
    box.exec();
}

// Returns an empty address as a refusal, which openMcgpPage() tests for.
QUrl VornMainWnd::mcgpPageUrl(const QString &stock, const QString &token)
{
    // "SH600000" gives "600000". Five characters or fewer give "--", which is let through as the
    // page without a stock code. "ABCDEFGH" gives "CDEFGH", which fails the digit test and is
    // refused.
    const QString code = stock.size() > 5 ? stock.right(kMcgpCodeLength).toUpper() : QStringLiteral("--");
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    // The stock may come from any bus sender, web pages included: only a
    // plain code may reach the address that carries the token.
    if (code != QLatin1String("--") && !sixDigits.match(code).hasMatch()) {
        qWarning() << "openMcgpPage: refused stock" << stock.left(32);
        return QUrl();
    }
    // Strict mode makes a malformed configured address invalid instead of repairing it, so the
    // test below catches it.
    QUrl url(Vorncfg::getInstance()->newProductCfg(QStringLiteral("mcgp")), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        qWarning() << "openMcgpPage: no usable page address configured";
        return QUrl();
    }
    // A query or fragment in the configured address is dropped, which leaves the token as the only
    // query item.
    url.setQuery(QString());
    url.setFragment(QString());
    // The code is appended as it is: "/p/" becomes "/p/600000", so the configured path has to
    // bring its own closing slash.
    url.setPath(url.path() + code);
    QUrlQuery query;
    // Encoded beforehand because QUrlQuery does not escape its own delimiters in a value: an "&"
    // in the token goes in as "%26" and cannot end the item early.
    query.addQueryItem(QStringLiteral("Token"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    url.setQuery(query);
    return url;
}

void VornMainWnd::openMcgpPage(const QString &stock, bool)
{
    const QUrl url = mcgpPageUrl(stock, VornAuthenOpt::instance()->logUserInfo().token);
    if (url.isEmpty())
        return;
    // The query holds the token, so it is left out of the log.
    qDebug() << "openMcgpPage" << url.toString(QUrl::RemoveQuery);
    m_flexibleWebDlg->setPageInfo(QStringLiteral("明策股评"), url.toString(QUrl::FullyEncoded));
    // From here on the dialog belongs to the current session, and dropUserViews() will replace it
    // when that session ends.
    m_flexiblePageGiven = true;
    m_flexibleWebDlg->showNormal();
    m_flexibleWebDlg->activateWindow();
}

// The dialog is made on first use, even if that is a request to hide it, and is reused until the
// window closes.
void VornMainWnd::showAllTimeDealDlg(const QString &stock, bool show)
{
    if (!m_allTimeDealDlg)
        m_allTimeDealDlg = new AllTimeDealDialog(this);
    if (show) {
        if (m_allTimeDealDlg->isHidden())
            m_allTimeDealDlg->show();
        if (!stock.isEmpty()) {
            // The stock is changed between a leave and an enter call, also when the dialog is
            // already open. The return that follows is needed: the code below would hide the
            // dialog just shown.
            m_allTimeDealDlg->afterDeactive();
            m_allTimeDealDlg->setStockCode(stock);
            m_allTimeDealDlg->afterActive();
            return;
        }
    }
    if (m_allTimeDealDlg->isVisible()) {
        m_allTimeDealDlg->afterDeactive();
        m_allTimeDealDlg->hide();
    }
}

// Turns "QPoint%2810%2C20%29" into "QPoint(10,20)". The digits are looked up in upper case, so
// "%2c" works as well. An escape outside the table stays as written: "%41" remains "%41".
QString VornMainWnd::decodePointParam(const QString &text)
{
    static const QHash<QString, QChar> escapes = {
        {QStringLiteral("20"), QLatin1Char(' ')},  {QStringLiteral("22"), QLatin1Char('"')},
        {QStringLiteral("23"), QLatin1Char('#')},  {QStringLiteral("25"), QLatin1Char('%')},
        {QStringLiteral("26"), QLatin1Char('&')},  {QStringLiteral("28"), QLatin1Char('(')},
        {QStringLiteral("29"), QLatin1Char(')')},  {QStringLiteral("2B"), QLatin1Char('+')},
        {QStringLiteral("2C"), QLatin1Char(',')},  {QStringLiteral("2F"), QLatin1Char('/')},
        {QStringLiteral("3A"), QLatin1Char(':')},  {QStringLiteral("3B"), QLatin1Char(';')},
        {QStringLiteral("3C"), QLatin1Char('<')},  {QStringLiteral("3D"), QLatin1Char('=')},
        {QStringLiteral("3E"), QLatin1Char('>')},  {QStringLiteral("3F"), QLatin1Char('?')},
        {QStringLiteral("40"), QLatin1Char('@')},  {QStringLiteral("5C"), QLatin1Char('\\')},
        {QStringLiteral("7C"), QLatin1Char('|')},
    };
    // One pass: what an escape produces is never decoded again.
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        // Both digits have to be there: a "%" or "%2" at the end of the text is copied unchanged.
        if (text.at(i) == QLatin1Char('%') && i + 2 < text.size()) {
            const auto it = escapes.constFind(text.mid(i + 1, 2).toUpper());
            if (it != escapes.constEnd()) {
                out += it.value();
                // Skips the two digits; the loop's own step then passes the percent sign's place.
                i += 2;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

// "QPoint(10,20)" gives (10, 20). Text in another form, or with fewer than two parts, gives (0,
// 0); a part that is no number counts as 0, so "QPoint(a,20)" gives (0, 20).
QPoint VornMainWnd::readPointParam(const QString &text)
{
    const QString opening = QStringLiteral("QPoint(");
    if (!text.startsWith(opening) || !text.endsWith(QLatin1Char(')')))
        return QPoint(0, 0);
    QString rest = text;
    rest.remove(opening).remove(QLatin1Char(')'));
    const QStringList parts = rest.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return QPoint(0, 0);
    return QPoint(parts.at(0).toInt(), parts.at(1).toInt());
}

void VornMainWnd::showPopupWindow(const QString &, const std::map<QString, QString> &params)
{
    QString id;
    QString stock;
    QString point;
    if (!lookup(params, QStringLiteral("popup_window_id"), id) || id != QLatin1String("popup_stock_warn_detil"))
        return;
    if (!lookup(params, kStockKey, stock) || !lookup(params, QStringLiteral("msg_param_point"), point))
        return;
    // Decoded before it is parsed, because readPointParam() looks for literal brackets and a
    // literal comma.
    const QPoint at = readPointParam(decodePointParam(point));
    auto *popup = new StockWaringDetailWidget(nullptr);
    popup->setStockCode(stock);
    popup->move(at);
    popup->show();
}

void VornMainWnd::cmdMsgBack(const QString &, const QString &, const std::map<QString, QString> &)
{
    VornObject::MsgBack();
}

void VornMainWnd::cmdSwitchPage(const QString &, const QString &senderPath, const std::map<QString, QString> &params)
{
    proceSwitchPageCmd(senderPath, params);
}

void VornMainWnd::cmdShowMcgp(const QString &, const QString &, const std::map<QString, QString> &params)
{
    const QString stock = stockOrGlobal(params);
    VornAuthenOpt *authen = VornAuthenOpt::instance();
    // A guest, or nobody since a session ended, logs in first.
    if (authen->m_loginState != VornAuthenOpt::Account) {
        // Read before the dialog is opened, since a log-in started there may change it.
        const quint64 before = LogInWatch::instance()->logInId();
        sendMessage(QStringLiteral("root_frame//login_dialog"), {{kCmdKey, QStringLiteral("show_login_dialog")}}, false);
        // The account may already be logged in when the message returns; the page then opens at
        // once and nothing is left waiting.
        if (authen->m_loginState == VornAuthenOpt::Account) {
            openMcgpPage(stock, true);
            return;
        }
        // The page opens once the server has accepted the account's log-in,
        // after the frame that said so has been handled; a refused, cancelled
        // or superseded log-in opens nothing.
        QPointer<VornMainWnd> self(this);
        LogInWatch::instance()->whenEnded(before, this, [self, stock](bool accepted) {
            if (!accepted)
                return;
            // The state is tested again when the timer fires, as the session may have ended since
            // the answer came. The guarded pointer covers a window destroyed in the meantime.
            QTimer::singleShot(0, self, [self, stock] {
                if (self && VornAuthenOpt::instance()->m_loginState == VornAuthenOpt::Account)
                    self->openMcgpPage(stock, true);
            });
        });
        return;
    }
    if (!authen->hasPermission(QStringLiteral("mcgp"))) {
        showNoticeBox(QStringLiteral("明策股评-无权限"),
                      QStringLiteral("请联系助理老师(购买后获得权限),") + QLatin1Char('\n') + QStringLiteral("客服电话:") +
                          serviceTelephone() + QStringLiteral("。"));
        return;
    }
    openMcgpPage(stock, true);
}

void VornMainWnd::cmdShowAllTimeDeal(const QString &, const QString &, const std::map<QString, QString> &params)
{
    showAllTimeDealDlg(stockOrGlobal(params), true);
}

void VornMainWnd::cmdHideAllTimeDeal(const QString &, const QString &, const std::map<QString, QString> &params)
{
    // The stock plays no part in hiding: showAllTimeDealDlg() reads it only when it is to show the
    // dialog.
    showAllTimeDealDlg(stockOrGlobal(params), false);
}

void VornMainWnd::cmdToggleOptionStock(const QString &cmd, const QString &, const std::map<QString, QString> &params)
{
    QString stock;
    if (!lookup(params, kStockKey, stock) || stock.isEmpty())
        return;
    QString groupText;
    // A missing or unreadable group id means group 0.
    int group = lookup(params, QStringLiteral("zxgroups_id"), groupText) ? groupText.toInt() : 0;
    ZXStockGroupOpt *groups = ZXStockGroupOpt::instance();
    // The insert command does not take the removing branch: for a stock already in the group it
    // goes on to the chooser.
    if (groups->isHas(group, stock) && cmd != QLatin1String("add_remove_option_stock_from_key_insert")) {
        if (groups->delZXStock(0, stock, true, nullptr))
            AddZXSuccessTip::showTips(false, QStringList(), QCursor::pos(), 0);
        return;
    }
    SelectGroupDialog chooser(this);
    // Writes the choice into the local variable. The chooser is declared after it and so is
    // destroyed first, which keeps the reference valid for as long as the signal can come.
    connect(&chooser, &SelectGroupDialog::signalCurrentGroup, this, [&group](int chosen) { group = chosen; });
    if (chooser.exec() != QDialog::Accepted)
        return;
    // slotsNetIoReady() asks for the stocks of group 0 alone, so those of the chosen group are
    // asked for before the duplicate and limit tests read them.
    groups->queryZXStocks(group);
    const QVector<QString> list = groups->getZXStock(group);
    // Tested before the limit, so a stock that is already in a full group is reported as a
    // duplicate.
    if (list.contains(stock)) {
        showNoticeBox(QStringLiteral("系统提示"), QStringLiteral("已存在相同股票"));
    } else if (list.size() >= kMaxStocksPerGroup) {
        showNoticeBox(QStringLiteral("系统提示"), QStringLiteral("单个分组只能添加100只自选"));
    } else if (groups->addZXStock(group, stock, true, nullptr)) {
        AddZXSuccessTip::showTips(true, QStringList(), QCursor::pos(), 0);
    }
}

void VornMainWnd::cmdNoviceGuidance(const QString &, const QString &, const std::map<QString, QString> &params)
{
    if (!m_guideWnd) {
        m_guideWnd = new VornGuideWnd(m_rootStack);
        m_rootStack->insertWidget(1, m_guideWnd);
        connect(m_guideWnd, &VornGuideWnd::signalClicGuideButton, this, &VornMainWnd::slotClicByGuidance);
    }
    // Made current before the picture is set: the stack sizes the page it shows, and
    // setGuideImage() scales the picture once to the size of that moment. Without guidance_img an
    // earlier picture stays.
    m_rootStack->setCurrentIndex(1);
    QString image;
    if (lookup(params, QStringLiteral("guidance_img"), image))
        m_guideWnd->setGuideImage(image);
}

void VornMainWnd::cmdLiveTools(const QString &, const QString &, const std::map<QString, QString> &params)
{
    QString value;
    if (!lookup(params, QStringLiteral("vorn_show_hide_falg"), value))
        return;
    bool ok = false;
    // Text that is no number is dropped instead of being read as 0, because 0 hides the tool bar.
    // Numbers other than 0 and 1 do nothing.
    const int flag = value.toInt(&ok);
    if (!ok)
        return;
    if (flag == 1)
        m_liveScreenShot->showToolBar();
    else if (flag == 0)
        m_liveScreenShot->hideToolBar();
}

void VornMainWnd::cmdPopupWindow(const QString &, const QString &senderPath, const std::map<QString, QString> &params)
{
    showPopupWindow(senderPath, params);
}

void VornMainWnd::cmdUpdateZx(const QString &, const QString &, const std::map<QString, QString> &)
{
    emit InfoStyle::instance()->signalUpdateCustomStockCache();
}

void VornMainWnd::cmdInfoWebSetInfo(const QString &, const QString &, const std::map<QString, QString> &params)
{
    QString stock;
    QString url;
    QString type;
    if (!lookup(params, kStockKey, stock) || !lookup(params, QStringLiteral("msg_param_url"), url)
        || !lookup(params, QStringLiteral("msg_param_int"), type))
        return;
    // The page's type numbers mapped to the dialog's.
    static const QHash<int, int> infoWebTypes = {{3, 3}, {4, 6}, {5, 3}, {6, 4}};
    // Type "4" becomes 6, and "3" and "5" both become 3. A number outside the table, or text that
    // is no number, becomes 0.
    VornInfoWebDlg::instance()->setInfo(stock, url, infoWebTypes.value(type.toInt(), 0));
}

void VornMainWnd::cmdBannerPopUp(const QString &, const QString &, const std::map<QString, QString> &params)
{
    QString type;
    if (!lookup(params, QStringLiteral("banner_type"), type))
        return;
    // Asked for by command, so the record goes to the dialog without the offersService() test that
    // delayShowActiveWnd() makes.
    const VornAuthen::ServiceBannerInfo banner = VornAuthenOpt::instance()->getBannerInfoByType(type);
    VornBannerDlg::instance()->setServiceBannerInfo(banner, QStringLiteral("zodo"));
}

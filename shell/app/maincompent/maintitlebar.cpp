/*
 * Builds the main window's title row and turns its clicks into messages to other parts of the
 * shell, dialogs or window actions. createTitleBar makes the widgets and has to run before bell or
 * name messages arrive. Menu ids lead through two tables to a page switch or a member function.
 * The user area follows VornAuthenOpt's log-in state, with profile, picture and manual address
 * arriving later and matched by request id or path. The bell button holds the alert flags that the
 * watch window copies, while link and log-in changes decide whether the chat window may stay.
 */
#include "maincompent/maintitlebar.h"

#include "maincompent/windowcontrolboxex.h"

#include "componentdialogs.h"
#include "datacontroller/datacontroller.h"
#include "entry/keschatindbutton.h"
#include "helpers/failurebox.h"
#include "kesclient/keschatclient.h"
#include "loginopt.h"
#include "loginwatch.h"
#include "outsidepicture.h"
#include "outsidepictureloader.h"
#include "publicfuncs/publicfuncs.h"
#include "smallcontrols.h"
#include "StyleSheet/stylesheet.h"
#include "vornaboutdlg.h"
#include "vornline.h"
#include "vornauthenopt.h"
#include "windowretirer.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QDebug>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

// Only wires the signals. The widgets come later with createTitleBar, so the slots connected here
// check their pointers before they touch a widget.
MainTitleBar::MainTitleBar(QWidget *parent, const QString &path)
    : TitleBar(parent, path)
{
    setObjectName(QStringLiteral("maintitlebar"));
    m_iconLoader = new OutsidePictureLoader(this);
    connect(m_iconLoader, &OutsidePictureLoader::pictureRead, this,
            [this](const QString &path, const QSize &, const OutsidePicture::Picture &picture) {
                // Pictures can arrive after another one was asked for. Only the path last wanted
                // is drawn; an answer for an earlier head is dropped.
                if (m_userIcon && !m_wantedIcon.isEmpty() && path == m_wantedIcon) {
                    m_wantedIcon.clear();
                    drawUserIcon(picture.image);
                }
            });
    connect(VornAuthenOpt::instance(), &VornAuthenOpt::commandFinished, this, &MainTitleBar::slotcommandFinished);
    connect(VornAuthenOpt::instance(), &VornAuthenOpt::cmdDataResponse, this, &MainTitleBar::slotCmdDataResponse);
    connect(CStyleSheet::GetInstance(), &CStyleSheet::sigStyleChanged, this, &MainTitleBar::onStyleChanged);
}

MainTitleBar::~MainTitleBar()
{
    // The watch and chat windows have no parent and the shortcut list is created under the main
    // window, so none of these three would go with the bar by itself.
    delete m_keyPopWnd;
    delete m_serviceMenu;
    delete m_miniWnd;
    delete m_chatClient;
}

namespace {

// One menu entry. The id travels as the action's data and is what actionTriggered looks up, so it
// has to match an entry of kPageTargets or of the handler table there.
struct MenuRow
{
    const char *menu;
    const char *caption;
    int id;
};

// Menus appear in the order of their first row.
const MenuRow kMenuRows[] = {
    {"系统", "切换账号", 0}, {"系统", "最小化设置", 1}, {"系统", "导入自选股", 28},
    {"系统", "切换白版", 29}, {"系统", "注销", 2}, {"系统", "退出系统", 3},
    {"行情", "自选股", 4}, {"行情", "沪深指数", 5}, {"行情", "沪深板块", 6},
    {"行情", "涨幅排名", 7}, {"行情", "沪深股票", 8}, {"行情", "资金流向", 10},
    {"资讯", "机会", 11}, {"资讯", "7*24小时资讯", 12}, {"资讯", "经济日历", 13},
    {"资讯", "股市日历", 14}, {"资讯", "自选股新闻", 15},
    {"分析", "板块监测", 16}, {"分析", "集合竞价", 17}, {"分析", "数据", 21},
    {"帮助", "关于我们", 25}, {"帮助", "产品说明书", 23}, {"帮助", "快捷键列表", 26},
    {"帮助", "显示/隐藏画线工具", 31},
};

// Has to equal the id of the style row above and of switchStyle in the handler table;
// createMenuBar uses it to find the action whose caption changes.
constexpr int kStyleActionId = 29;

struct PageTarget
{
    int id;
    int page;
    int child;
    int thirdChild; // -1: none
};

// Action 8 opens page 2, child 1, third child 0; action 5 opens page 2, child 8 and names no third
// child.
const PageTarget kPageTargets[] = {
    {4, 1, 0, -1}, {5, 2, 8, -1}, {6, 4, 103, -1}, {7, 2, 0, -1}, {8, 2, 1, 0},
    {10, 2, 1, 1}, {11, 6, 0, -1}, {12, 6, 1, -1}, {13, 6, 2, -1}, {14, 6, 3, -1},
    {15, 6, 5, -1}, {16, 4, 103, -1}, {17, 7, 0, -1}, {21, 7, 0, -1},
};

using Handler = void (MainTitleBar::*)();

struct ActionHandler
{
    int id;
    Handler handler;
};

} // namespace

void MainTitleBar::createMenuBar()
{
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("titlemenubar"));
    QMenu *menu = nullptr;
    QActionGroup *group = nullptr;
    for (const MenuRow &row : kMenuRows) {
        const QString title = QString::fromUtf8(row.menu);
        // Compared with the current menu only, so the rows of one menu have to stand together. A
        // title that came back after another menu had begun would get a second menu of the same
        // name.
        if (!menu || menu->title() != title) {
            menu = new QMenu(title, this);
            group = new QActionGroup(this);
            // The group is there to bring its actions to one triggered signal, not to make them a
            // choice of one.
            group->setExclusive(false);
            connect(group, &QActionGroup::triggered, this, &MainTitleBar::actionTriggered);
            m_menuBar->addMenu(menu);
        }
        QAction *action = group->addAction(QString::fromUtf8(row.caption));
        action->setData(row.id);
        menu->addAction(action);
        if (row.id == kStyleActionId)
            m_styleAction = action;
    }
    // The caption in the table suits only one style, and another may already be in force, so it is
    // set now and not just at the next change.
    onStyleChanged();
}

void MainTitleBar::onStyleChanged()
{
    if (m_styleAction)
        m_styleAction->setText(CStyleSheet::GetInstance()->getEStyleSheet() != 0 ? QStringLiteral("切换黑版")
                                                                                  : QStringLiteral("切换白版"));
}

void MainTitleBar::actionTriggered(QAction *action)
{
    if (!action)
        return;
    // The page table is searched first, then the handlers; an id found in neither does nothing.
    const int id = action->data().toInt();
    for (const PageTarget &t : kPageTargets) {
        if (t.id == id) {
            switchPage(t.page, t.child, t.thirdChild);
            return;
        }
    }
    static const ActionHandler handlers[] = {
        {0, &MainTitleBar::showLogInDialog},     {1, &MainTitleBar::minimizeWindow},
        {2, &MainTitleBar::logout},              {3, &MainTitleBar::showExitDialog},
        {23, &MainTitleBar::showProductManual},  {24, &MainTitleBar::showFeedBackDialog},
        {25, &MainTitleBar::showAboutDlg},       {26, &MainTitleBar::showKeyPopWnd},
        {28, &MainTitleBar::importSelfStock},    {29, &MainTitleBar::switchStyle},
        {31, &MainTitleBar::toggleLiveTools},
    };
    for (const ActionHandler &h : handlers) {
        if (h.id == id) {
            (this->*h.handler)();
            return;
        }
    }
}

void MainTitleBar::switchPage(int page, int child, int thirdChild)
{
    std::map<QString, QString> params{{QStringLiteral("vorn_cmd"), QStringLiteral("root_switch_page")},
                                      {QStringLiteral("page_id"), QString::number(page)},
                                      {QStringLiteral("child_wnd_id"), QString::number(child)}};
    // A target without a third level leaves the key out of the message instead of sending -1.
    if (thirdChild >= 0)
        params[QStringLiteral("third_child_wnd_id")] = QString::number(thirdChild);
    // Moving between children of the page shown is not a step to go back to.
    sendMessage(QStringLiteral("root_frame"), params, getGlobalPageId() != page);
}

void MainTitleBar::minimizeWindow()
{
    if (m_ctrlBox)
        m_ctrlBox->OnMinimized();
}

void MainTitleBar::showKeyPopWnd()
{
    // Owned by the main window, so the window manager keeps it above that
    // window whatever activates it (a box of a kick-out, a click).
    if (!m_keyPopWnd)
        m_keyPopWnd = new KeyPopWnd(m_mainWindow);
    // Placed over the main window each time it comes up; an open list is
    // only brought to the front.
    if (!m_keyPopWnd->isVisible() && m_mainWindow) {
        // move() places the window's frame, so both rectangles are taken with their frames.
        QRect area = m_keyPopWnd->frameGeometry();
        area.moveCenter(m_mainWindow->frameGeometry().center());
        m_keyPopWnd->move(area.topLeft());
    }
    // Also brings back a list that was minimised, which still counts as visible and so keeps its
    // place.
    m_keyPopWnd->showNormal();
    m_keyPopWnd->raise();
    m_keyPopWnd->activateWindow();
}

void MainTitleBar::importSelfStock()
{
    // exec() runs an event loop in which this bar, and the dialog as its child, can be destroyed.
    // The QPointer is null then and the delete does nothing. The other dialogs opened from this
    // bar use the same pattern.
    QPointer<SelfStockImportDialog> dlg = new SelfStockImportDialog(this);
    dlg->exec();
    delete dlg;
}

void MainTitleBar::switchStyle()
{
    // The menu caption is not touched here; it follows through sigStyleChanged and onStyleChanged.
    CStyleSheet *sheet = CStyleSheet::GetInstance();
    sheet->SetStyle(sheet->getEStyleSheet() == 0 ? CStyleSheet::White : CStyleSheet::Black);
}

void MainTitleBar::toggleLiveTools()
{
    m_liveToolsShown = !m_liveToolsShown;
    sendMessage(QStringLiteral("root_frame"),
                {{QStringLiteral("vorn_cmd"), QStringLiteral("live_tools_show")},
                 {QStringLiteral("vorn_show_hide_falg"), m_liveToolsShown ? QStringLiteral("1") : QStringLiteral("0")}});
}

void UserIconLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

// Only creates and connects the widgets; createTitleBar puts them into the row. It has to come
// before updateLoginInfo, which writes to the name and pay buttons without checking them.
void MainTitleBar::createUserArea()
{
    m_userIcon = new UserIconLabel(QString(), this);
    m_userIcon->setObjectName(QStringLiteral("login"));
    m_userIcon->setText(QStringLiteral("登录"));
    m_nameButton = new QPushButton(QStringLiteral("注册"), this);
    m_nameButton->setObjectName(QStringLiteral("register"));
    m_backButton = new QPushButton(this);
    m_backButton->setObjectName(QStringLiteral("backtrack"));
    connect(m_backButton, &QPushButton::clicked, this, [] { VornObject::MsgBack(); });
    m_bellButton = new BellButton(this);
    m_bellButton->setObjectName(QStringLiteral("dingpanbutton"));
    connect(m_bellButton, &QPushButton::clicked, this, &MainTitleBar::showDingPanHelper);
    m_payButton = new QPushButton(QStringLiteral("在线支付"), this);
    m_payButton->setObjectName(QStringLiteral("onlinepay"));
    connect(m_userIcon, &UserIconLabel::clicked, this, &MainTitleBar::showMyProduct);
    connect(m_nameButton, &QPushButton::clicked, this, &MainTitleBar::showLogInDialog);
    connect(m_payButton, &QPushButton::clicked, this, [this] {
        QPointer<OnlinePaymentDialog> dlg = new OnlinePaymentDialog(this);
        dlg->exec();
        delete dlg;
    });
}

// The nickname wins, then the mobile number with its fourth to seventh characters masked, so
// "12345678901" shows as "123XXXX8901"; with neither, a fixed name is shown.
QString MainTitleBar::displayName(const QString &nickname, const QString &mobile)
{
    if (!nickname.isEmpty())
        return nickname;
    if (!mobile.isEmpty())
        return QString(mobile).replace(3, 4, QStringLiteral("XXXX"));
    return QStringLiteral("岚越222");
}

void MainTitleBar::updateLoginInfo()
{
    VornAuthenOpt *authen = VornAuthenOpt::instance();
    m_loginState = authen->m_loginState;
    // Asked before the state, which may still be that of the session before while a new log-in is
    // under way.
    if (LogInWatch::instance()->isPending()) {
        showLoggingIn();
    } else if (m_loginState == VornAuthenOpt::Account) {
        // Only asks for the profile. The name and head are filled in by slotcommandFinished when
        // an answer with this id arrives, and a newer query makes older answers count for nothing.
        m_profileReqId = authen->queryUserProfile();
        // Payment is offered only to an account without a current product.
        m_payButton->setVisible(authen->getCurrentProductID().id.isEmpty());
    } else if (m_loginState == VornAuthenOpt::Anonymous) {
        setUserIcon(QStringLiteral(":/img/1mainwindow/maintitlebar/head.png"));
        m_nameButton->setText(authen->getUserProfile().nickname);
        m_payButton->hide();
    } else {
        showNoAccount();
    }
    // Nobody to chat for, nor to ask the service for, without a log-in.
    if (m_chatButton) {
        // A guest counts as a user here; only the state without any log-in turns the chat off.
        m_chatForUser = m_loginState != VornAuthenOpt::NotLoggedIn;
        updateChatButton();
    }
}

// The chat needs a user and the link to the server: without either the
// button is off, and its tool tip says which is missing.
void MainTitleBar::updateChatButton()
{
    if (!m_chatButton)
        return;
    m_chatButton->setEnabled(m_chatForUser && m_linkUp);
    if (!m_chatForUser)
        m_chatButton->setToolTip(QStringLiteral("请先登录"));
    else if (!m_linkUp)
        m_chatButton->setToolTip(QStringLiteral("与服务器的连接已断开，连接恢复后可用"));
    else
        m_chatButton->setToolTip(QString());
}

// Nobody logged in (a session that ended without a new log-in): the user
// area looks as before the first log-in, an answer to the last profile query
// still on its way is not shown, and the chat window goes.
void MainTitleBar::showNoAccount()
{
    // -1 stands for no query under way; slotcommandFinished refuses that id explicitly.
    m_profileReqId = -1;
    // A head still on its way is no one's now.
    m_wantedIcon.clear();
    // drawUserIcon fixes the label at 28x28. That limit has to be lifted before the label shows
    // text again, or the caption would be held to the size of the round picture.
    m_userIcon->setMinimumSize(0, 0);
    m_userIcon->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_userIcon->setText(QStringLiteral("登录"));
    m_nameButton->setText(QStringLiteral("注册"));
    m_payButton->show();
    putChatWindowAway(ChatWindowEnd::Hidden);
    if (m_serviceMenu)
        m_serviceMenu->hide();
}

// A log-in on its way: nobody's name nor picture yet, and no answer to a
// profile query of the session before is shown.
void MainTitleBar::showLoggingIn()
{
    showNoAccount();
    // Has to follow showNoAccount, which writes its own caption on this button.
    m_nameButton->setText(QStringLiteral("登录中…"));
}

void MainTitleBar::slotCmdDataResponse(int type)
{
    // The signal can come before createTitleBar has made the user area.
    if (type == VornAuthenOpt::kUserDataChanged && m_nameButton)
        updateLoginInfo();
}

void MainTitleBar::setUserIcon(const QString &path)
{
    // Forgets the earlier path first, so a picture still being read for it cannot replace the one
    // asked for now.
    m_wantedIcon.clear();
    // Asked for at twice the drawn 28x28 size. A picture that is ready comes back at once;
    // otherwise the pictureRead connection made in the constructor finishes the job.
    if (const auto now = m_iconLoader->request(path, QSize(56, 56))) {
        drawUserIcon(now->image);
        return;
    }
    m_wantedIcon = path;
    // Clears the previous user's head while the new one is being read.
    drawUserIcon(QImage());
}

void MainTitleBar::drawUserIcon(const QImage &head)
{
    // No head yet (still being read, or none): the empty round.
    const QPixmap scaled = head.isNull()
        ? QPixmap()
        : QPixmap::fromImage(head).scaled(28, 28, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap round(28, 28);
    round.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is handed to the label.
        QPainter painter(&round);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addEllipse(0, 0, 28, 28);
        painter.setClipPath(clip);
        if (!scaled.isNull())
            painter.drawPixmap(0, 0, scaled);
    }
    m_userIcon->setFixedSize(28, 28);
    m_userIcon->setPixmap(round);
}

void MainTitleBar::showMyProduct()
{
    const int state = VornAuthenOpt::instance()->m_loginState;
    qDebug() << "-----------login status-----------:" << state;
    // A guest has no product page and gets the log-in dialog, just like a user without any log-in.
    if (state != VornAuthenOpt::NotLoggedIn && state != VornAuthenOpt::Anonymous)
        sendMessage(QStringLiteral("root_frame"), {{QStringLiteral("vorn_cmd"), QStringLiteral("root_switch_page")},
                                                   {QStringLiteral("child_wnd_id"), QStringLiteral("0")},
                                                   {QStringLiteral("page_id"), QStringLiteral("12")}});
    else
        showLogInDialog();
}

void MainTitleBar::onMessage(const QString &, const std::map<QString, QString> &params)
{
    const auto cmd = params.find(QStringLiteral("vorn_cmd"));
    if (cmd == params.end())
        return;
    const VornAuthen::UserProfile profile = VornAuthenOpt::instance()->getUserProfile();
    const auto intParam = params.find(QStringLiteral("msg_param_int"));
    bool ok = false;
    // A missing or non-numeric parameter leaves ok false. The bell commands below test it, because
    // the 0 left in value would otherwise wipe all flags.
    const int value = intParam == params.end() ? 0 : intParam->second.toInt(&ok, 10);
    if (cmd->second == QLatin1String("show_mini_dlg")) {
        bringUpMini();
    } else if (cmd->second == QLatin1String("dingpan_warndone_flag")) {
        if (ok) {
            // Replaces the whole set of flags, whereas the remove command below takes off the
            // given one. DingPanHelper sends both: this one at each state change, the other when
            // its dialog opens.
            m_bellButton->setStates(value);
            updateMiniBell();
        }
    } else if (cmd->second == QLatin1String("remove_dingpan_warndone_flag")) {
        if (ok) {
            m_bellButton->removeFlag(value);
            updateMiniBell();
        }
    } else if (cmd->second == QLatin1String("swicth_user"))
        updateLoginInfo();
    else if (cmd->second == QLatin1String("updateHeader"))
        setUserIcon(profile.headPath);
    else if (cmd->second == QLatin1String("updateNickName"))
        m_nameButton->setText(profile.nickname);
}

void MainTitleBar::createMini()
{
    if (m_miniWnd)
        return;
    m_miniWnd = new MiniMornitorWnd(nullptr, QString());
    connect(m_miniWnd, &MiniMornitorWnd::maxiMize, m_ctrlBox, &WindowControlBox::onRestoreWindow);
    // Closing the watch window must not leave the program with no window
    // of its own to come back to.
    connect(m_miniWnd, &MiniMornitorWnd::closed, this, &MainTitleBar::restoreMainWindow);
}

void MainTitleBar::bringUpMini()
{
    createMini();
    // A watch window already on screen is left alone, so afterActive is not called on it a second
    // time.
    if (m_miniWnd->isVisible() && !m_miniWnd->isMinimized())
        return;
    m_miniWnd->showNormal();
    m_miniWnd->activateWindow();
    // A window just created knows nothing of the flags raised before it; the bell button has them.
    m_miniWnd->setDingPanStates(m_bellButton->states());
    m_miniWnd->afterActive();
}

void MainTitleBar::showMiniFromButton()
{
    minimizeWindow();
    bringUpMini();
}

void MainTitleBar::showMini()
{
    // Unlike bringUpMini, this neither creates the window nor calls its afterActive.
    if (!m_miniWnd)
        return;
    m_miniWnd->showNormal();
    m_miniWnd->activateWindow();
    m_miniWnd->setDingPanStates(m_bellButton->states());
}

void MainTitleBar::updateMiniBell()
{
    if (m_miniWnd)
        m_miniWnd->setDingPanStates(m_bellButton->states());
}

void MainTitleBar::afterActive()
{
    if (m_miniWnd && m_miniWnd->isVisible()) {
        // Restarts a visible watch window with a matching pair of calls. A hidden one is left out,
        // since bringUpMini activates it when it is shown.
        m_miniWnd->afterDeactive();
        m_miniWnd->afterActive();
    }
}

// Alert flags belong to the link that raised them.
void MainTitleBar::onNetIoReady(bool ready)
{
    if (!ready) {
        putChatWindowAway(ChatWindowEnd::LinkLost);
        if (m_bellButton) {
            m_bellButton->setStates(0);
            updateMiniBell();
        }
    }
    m_linkUp = ready;
    if (m_chatButton) {
        m_chatButton->onNetIoReady(ready);
        // The permission is looked up only with the link up, so losing the link leaves the caption
        // as it was.
        if (ready)
            m_chatButton->setText(VornAuthenOpt::instance()->hasPermission(QStringLiteral("im")) ? QStringLiteral("青语")
                                                                                                  : QStringLiteral("客服"));
        updateChatButton();
    }
}

Imx::KesChatClient *MainTitleBar::chatClient() const
{
    return m_chatClient.data();
}

void MainTitleBar::dropChatWindow()
{
    putChatWindowAway(ChatWindowEnd::Dropped);
}

// The chat window goes out of sight with what it had open: its page stops,
// its dialogs, boxes and menus end. A hidden window comes back with the
// chat button (after a link loss on the conversation it had open, else on
// the newest); a dropped one is deleted, not at once: a dialog of the
// window's own may be running (a kick-out arrives on the event loop, also
// inside a modal one), so the window goes once their loops have unwound.
void MainTitleBar::putChatWindowAway(ChatWindowEnd end)
{
    if (!m_chatClient)
        return;
    Imx::KesChatClient *chat = m_chatClient.data();
    // Forgotten before the window is wound down, so a call that arrives meanwhile finds no chat
    // window and showImWnd would make a new one.
    if (end == ChatWindowEnd::Dropped)
        m_chatClient = nullptr;
    // Noted ahead of afterDeactive, while the page is still active.
    if (end == ChatWindowEnd::LinkLost)
        chat->keepOpenConversation();
    chat->afterDeactive();
    if (end == ChatWindowEnd::Dropped) {
        WindowRetirer::retire(chat);
        return;
    }
    // A box about a message that failed as the link went stays on screen.
    Imx::FailureBox::keepBoxesWhile(chat, [chat] {
        WindowRetirer::endOwnLoops(chat);
        chat->hide();
    });
}

// Without the chat permission the button offers the customer-service card
// instead of the chat window.
void MainTitleBar::showImWnd()
{
    // Created on the first click even if only the service card is going to be shown; the lines at
    // the end rely on it being there.
    if (!m_chatClient) {
        m_chatClient = new Imx::KesChatClient(nullptr);
        WindowRetirer::track(m_chatClient);
    }
    if (VornAuthenOpt::instance()->hasPermission(QStringLiteral("im"))) {
        m_serviceMenu->hide();
        m_chatClient->placeOver(window());
        m_chatClient->showNormal();
        m_chatClient->activateWindow();
        m_chatClient->afterActive();
        return;
    }
    // Places the card on the button's last pixel row so that no gap shows: with the button's top
    // at 100 and a height of 30, the card starts at 129.
    m_serviceMenu->move(m_chatButton->mapToGlobal(QPoint(0, 0)) + QPoint(0, m_chatButton->height() - 1));
    m_serviceMenu->show();
    // A chat window opened while the permission was held must not stay up once it is gone.
    m_chatClient->afterDeactive();
    m_chatClient->hide();
}

void MainTitleBar::showDingPanHelper()
{
    // Reaches DingPanHelper::onMessage, which does the log-in and permission checks; none are made
    // here.
    sendMessage(QStringLiteral("%1//%2").arg(QStringLiteral("root_frame"), QStringLiteral("dingpan_helper")),
                {{QStringLiteral("vorn_cmd"), QStringLiteral("show_dingpan_dlg")}});
}

void MainTitleBar::showLogInDialog()
{
    sendMessage(QStringLiteral("root_frame//login_dialog"), {{QStringLiteral("vorn_cmd"), QStringLiteral("show_login_dialog")}});
}

void MainTitleBar::logout()
{
    VornAuthenOpt *authen = VornAuthenOpt::instance();
    if (authen->m_loginState != VornAuthenOpt::Account)
        return;
    emit authen->sigLogout();
    // The guest log-in ends once the server has answered it (or it gave way).
    auto *opt = new LogInOpt(this);
    connect(opt, &LogInOpt::logInStateChanged, this, [opt](LogInOpt::LogInState state) {
        if (state == LogInOpt::Connecting)
            return;
        // The object is still emitting this signal, so it is deleted later, from the event loop.
        // Every state but Connecting is taken as the end of the attempt.
        opt->deleteLater();
        if (state != LogInOpt::Succeeded)
            return;
        qDebug() << "broad cast logged msg";
        VornObject sender{QString()};
        // onMessage compares against this exact spelling to refresh the user area, so the two have
        // to change together.
        sender.broadcastMessage({{QStringLiteral("vorn_cmd"), QStringLiteral("swicth_user")}});
    });
    // Started after the connection is made, so a state signalled from inside logIn is not missed.
    opt->logIn(VornLogIn::Anonymous, QStringList());
}

void MainTitleBar::showFeedBackDialog()
{
    QPointer<FeedbackDialog> dlg = new FeedbackDialog(nullptr);
    dlg->exec();
    delete dlg;
}

void MainTitleBar::showAboutDlg()
{
    QPointer<VornAboutDlg> dlg = new VornAboutDlg(this);
    QVariantMap info;
    info.insert(QStringLiteral("version"), publicfuncs::formatProductVersion(QStringLiteral("5.5.0.0")));
    info.insert(QStringLiteral("productname"), QStringLiteral("青禾理财金融客户端"));
    info.insert(QStringLiteral("releasetime"), QStringLiteral("2021-05-17 10:29:49"));
    info.insert(QStringLiteral("versioninfo"), QStringLiteral("版权所有 青禾理财 保留所有权利"));
    dlg->setInfo(QVariant(info));
    dlg->exec();
    delete dlg;
}

void MainTitleBar::showProductManual()
{
    VornAuthenOpt *authen = VornAuthenOpt::instance();
    const QString url = authen->getManualPcUrl();
    // A known address opens at once. Otherwise the query's answer comes to slotcommandFinished,
    // and clicking again before that replaces the id, so only the newest answer is acted on.
    if (!url.isEmpty())
        openManualUrl(url);
    else
        m_manualReqId = authen->queryManualPc();
}

void MainTitleBar::slotcommandFinished(int id, int err)
{
    if (id == m_profileReqId && id != -1 && m_userIcon) {
        if (err != 0) {
            setUserIcon(QCoreApplication::applicationDirPath() + QStringLiteral("/cfg/icon/default_profile.png"));
            m_nameButton->setText(QString());
            return;
        }
        m_profileReqId = -1;
        // The account may have given way to a guest or to nobody since the query; its profile is
        // not shown then.
        if (m_loginState != VornAuthenOpt::Account)
            return;
        const VornAuthen::UserProfile profile = VornAuthenOpt::instance()->getUserProfile();
        setUserIcon(profile.headPath);
        m_nameButton->setText(displayName(profile.nickname, profile.mobile));
        return;
    }
    // commandFinished also reports commands that this bar did not ask for; those end here.
    if (id != m_manualReqId || id == -1)
        return;
    if (err == 0) {
        openManualUrl(VornAuthenOpt::instance()->getManualPcUrl());
        return;
    }
    // Without an address nothing would open; the user is told so instead
    // of being left guessing, and the next click asks again.
    m_manualReqId = -1;
    QPointer<ProductManualDialog> dlg = new ProductManualDialog(this);
    dlg->exec();
    delete dlg;
}

// The address comes from the server; only a web page is handed to the desktop.
void MainTitleBar::openManualUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        if (QDesktopServices::openUrl(url))
            return;
        // No browser could be started: the user gets the address to copy.
        QPointer<ProductManualDialog> dlg = new ProductManualDialog(this, url.toString());
        dlg->exec();
        delete dlg;
        return;
    }
    // Query, fragment and user info are cut off so that they do not end up in the log.
    qWarning() << "product manual address refused:" << url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

// Makes all widgets of the row and is meant to run once. The order matters: the user area comes
// before updateLoginInfo, and the service menu has to exist before the chat button can be clicked.
void MainTitleBar::createTitleBar(QWidget *window)
{
    m_mainWindow = window ? window : parentWidget();
    // The row is ours alone: the base bar's caption and box are not built.
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    createUserArea();
    m_layout->addSpacing(14);
    m_layout->addWidget(m_userIcon);
    m_layout->addSpacing(14);
    m_layout->addWidget(m_nameButton);
    m_layout->addSpacing(15);
    // Hidden from the start. The layout gives a hidden widget no room, so only the spacings on its
    // two sides remain.
    auto *message = new QPushButton(this);
    message->setObjectName(QStringLiteral("message"));
    message->hide();
    m_layout->addWidget(message);
    m_layout->addSpacing(12);
    m_layout->addWidget(new VornLine(Qt::Vertical, this, QString()));
    m_layout->addSpacing(12);
    m_layout->addWidget(m_backButton);

    // Also settles whether the pay button is visible, although that button joins the row only
    // further down.
    updateLoginInfo();
    m_layout->addStretch(0);
    m_layout->addStretch(0);
    m_layout->addWidget(m_bellButton);

    createMenuBar();
    m_layout->addWidget(m_menuBar, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_chatButton = new Imx::KesChatIndButton(QStringLiteral("青语"), this);
    m_chatButton->setFixedWidth(50);
    m_chatButton->setObjectName(QStringLiteral("imButton"));
    m_chatButton->drawMsgFlag();
    // Off until the link is up (a start without a server never brings it).
    m_linkUp = DataController::instance()->isNetIoReady();
    updateChatButton();
    m_layout->addWidget(m_chatButton);
    connect(m_chatButton, &QPushButton::clicked, this, [this]() {
        showImWnd();
        m_chatButton->drawMsgFlag();
    });
    // A menu without actions serves as the pop-up for the service card; its layout holds one frame
    // of fixed size.
    m_serviceMenu = new QMenu(this);
    auto *serviceRow = new QHBoxLayout(m_serviceMenu);
    serviceRow->setSpacing(0);
    serviceRow->setContentsMargins(0, 0, 0, 0);
    m_serviceFrame = new QFrame(m_serviceMenu);
    m_serviceFrame->setObjectName(QStringLiteral("customerservice"));
    m_serviceFrame->setFixedSize(165, 68);
    serviceRow->addWidget(m_serviceFrame);
    m_serviceMenu->hide();

    m_layout->addWidget(m_payButton);
    m_layout->addSpacing(5);
    m_layout->addWidget(new VornLine(Qt::Vertical, this, QString()));
    m_layout->addSpacing(13);
    auto *mini = new QPushButton(this);
    mini->setObjectName(QStringLiteral("mini"));
    mini->setToolTip(QStringLiteral("MINI盯盘"));
    connect(mini, &QPushButton::clicked, this, &MainTitleBar::showMiniFromButton);
    m_layout->addWidget(mini);
    m_layout->addSpacing(13);
    m_layout->addWidget(new VornLine(Qt::Vertical, this, QString()));

    // The main window's box only asks to close.
    m_ctrlBox = new WindowControlBoxEx(this, m_mainWindow, QString());
    m_controlBox = m_ctrlBox;
    connect(m_ctrlBox, &WindowControlBox::mainWndClose, this, &MainTitleBar::showExitDialog);
    m_layout->addWidget(m_ctrlBox, 0, Qt::AlignRight);
    m_layout->setContentsMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);

    // Runs after the box's own toggle.
    if (QPushButton *max = m_ctrlBox->maxButton())
        connect(max, &QPushButton::clicked, this, &MainTitleBar::syncMaximizeButton);
}

void MainTitleBar::restoreMainWindow()
{
    // Closing the watch window while the main window is up changes nothing.
    if (m_mainWindow && m_mainWindow->isMinimized() && m_ctrlBox)
        m_ctrlBox->onRestoreWindow();
}

// Only listens: the maximise button follows changes of the window that did not come from the
// control box, and the base class still decides whether the event goes on.
bool MainTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        syncMaximizeButton();
        break;
    default:
        break;
    }
    return TitleBar::eventFilter(watched, event);
}

void MainTitleBar::syncMaximizeButton()
{
    // Asks the window that the box controls for its real state instead of keeping a flag that
    // could differ from it.
    if (m_ctrlBox && m_ctrlBox->getCtrlWnd())
        m_ctrlBox->updateMaximize(m_ctrlBox->getCtrlWnd()->isMaximized());
}

void MainTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // With a control box, a double click toggles maximising and the base class does not see the
    // event, so it cannot act on it a second time.
    if (m_ctrlBox) {
        m_ctrlBox->OnMaximinzed();
        // The box names its button after its own toggle; where the window
        // changes state at once, that comes after the state events.
        syncMaximizeButton();
        return;
    }
    TitleBar::mouseDoubleClickEvent(event);
}

void MainTitleBar::showExitDialog()
{
    // One question at a time, however many close requests came meanwhile.
    if (m_exitAsked)
        return;
    m_exitAsked = true;
    // The bar can be destroyed while the dialog's event loop runs, so the flag is reset at the end
    // only if the bar still exists.
    QPointer<MainTitleBar> self = this;
    QPointer<ExitDialog> dlg = new ExitDialog(nullptr);
    // Guarded as well, since the window may be gone by the time the user answers.
    QPointer<QWidget> window = m_mainWindow;
    connect(dlg, &ExitDialog::closemainwnd, this, [this, window](bool close) {
        if (!close)
            return;
        if (window)
            window->close();
        // The watch window has no parent and would stay on screen after the main window closed, so
        // it is stopped and closed separately.
        if (m_miniWnd && m_miniWnd->isVisible()) {
            m_miniWnd->afterDeactive();
            m_miniWnd->close();
        }
    });
    dlg->exec();
    delete dlg;
    if (self)
        m_exitAsked = false;
}

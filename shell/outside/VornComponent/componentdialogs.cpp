#include "componentdialogs.h"

#include "loginopt.h"
#include "loginwatch.h"
#include "outsidecalllog.h"
#include "vornauthenopt.h"
#include "datacontroller/datacontroller.h"
#include "datacontroller/pushrecords.h"
#include "log/vornlog.h"
#include "publicfuncs/publicfuncs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <initializer_list>

namespace {
int g_chosenGroup = 0;
// The re-login box that hears the kick-out notice; the data layer keeps one
// listener only.
VornReloginDlg *g_kickListener = nullptr;

// What the server sends with an empty text, said here as well so that the
// box never shows an empty line.
const char kKickedText[] = "您的账号已在别处登录，确认是否是本人行为!";

QVBoxLayout *addTitle(QWidget *widget, const QString &objectName, const QString &title)
{
    widget->setObjectName(objectName);
    widget->setWindowTitle(title);
    auto *layout = new QVBoxLayout(widget);
    auto *label = new QLabel(title, widget);
    label->setObjectName(QStringLiteral("standInTitle"));
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    return layout;
}

QLabel *addLine(QWidget *widget, QVBoxLayout *layout, const QString &line)
{
    auto *label = new QLabel(line, widget);
    label->setObjectName(QStringLiteral("standInText"));
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    return label;
}

// Buttons at the right end of a row below the text.
void addButtonRow(QVBoxLayout *layout, std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton *button : buttons)
        row->addWidget(button);
    layout->addLayout(row);
}

// A stand-in box: its title, one line on what it would do here, and a
// button that closes it (Escape closes it as well, as in every dialog).
void fillStandIn(QDialog *dialog, const QString &objectName, const QString &title, const QString &line)
{
    QVBoxLayout *layout = addTitle(dialog, objectName, title);
    addLine(dialog, layout, line);
    auto *close = new QPushButton(QStringLiteral("关闭"), dialog);
    close->setObjectName(QStringLiteral("standInClose"));
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    addButtonRow(layout, {close});
    dialog->setMinimumWidth(360);
}
} // namespace

VornReloginDlg::VornReloginDlg(QWidget *parent)
    : BaseDialog(parent)
{
    QVBoxLayout *layout = addTitle(this, QStringLiteral("VornReloginDlg"), QStringLiteral("重新登录"));
    m_text = addLine(this, layout, QString::fromUtf8(kKickedText));
    m_text->setObjectName(QStringLiteral("reloginText"));
    m_text->setWordWrap(true);
    auto *again = new QPushButton(QStringLiteral("重新登录"), this);
    again->setObjectName(QStringLiteral("reloginAgain"));
    again->setDefault(true);
    auto *quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("reloginExit"));
    quit->setAutoDefault(false);
    connect(again, &QPushButton::clicked, this, &VornReloginDlg::logInAgain);
    connect(quit, &QPushButton::clicked, this, &VornReloginDlg::exitProgram);
    m_again = again;
    m_exit = quit;
    for (QObject *target : {static_cast<QObject *>(this), static_cast<QObject *>(again), static_cast<QObject *>(quit)})
        target->installEventFilter(this);
    addButtonRow(layout, {again, quit});
    setMinimumWidth(360);
    // Nothing else is usable while the session is gone.
    setWindowModality(Qt::ApplicationModal);

    g_kickListener = this;
    QPointer<VornReloginDlg> self(this);
    DataController::instance()->subUserKickMsg([self](const VornData::UserLoginKickInfo &info) {
        if (self)
            self->onKicked(info);
    });
}

VornReloginDlg::~VornReloginDlg()
{
    if (g_kickListener == this) {
        g_kickListener = nullptr;
        DataController::instance()->subUserKickMsg(nullptr);
    }
}

QString VornReloginDlg::text() const
{
    return m_text->text();
}

// Return and Enter press a button of the box when they come up, as Space
// does. Either button takes the box away and moves the focus (the log-in
// dialog, the end of the program): done while the key is still down, its
// release reaches another window than its press, and a key event source that
// addresses its events to the box's window (an assistive keyboard, a tool
// sending to the window) leaves the key held down in the window system, so
// that the next window loses its first press of that key.
bool VornReloginDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return BaseDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return BaseDialog::eventFilter(watched, event);
    // The focused button (Tab moves between them), else the default one.
    QPushButton *button = watched == m_exit ? m_exit : m_again;
    if (event->type() == QEvent::KeyPress) {
        if (!key->isAutoRepeat()) {
            if (m_keyHeld)
                m_keyHeld->setDown(false);
            m_keyHeld = button;
            m_heldKey = key->key();
            button->setDown(true);
        }
        return true;
    }
    if (key->isAutoRepeat())
        return true;
    if (m_keyHeld && m_heldKey == key->key()) {
        QPushButton *pressed = m_keyHeld;
        m_keyHeld = nullptr;
        pressed->setDown(false);
        pressed->click();
    }
    return true;
}

void VornReloginDlg::hideEvent(QHideEvent *event)
{
    // A key still down when the box goes presses nothing later.
    if (m_keyHeld) {
        m_keyHeld->setDown(false);
        m_keyHeld = nullptr;
    }
    BaseDialog::hideEvent(event);
}

// Runs inside the link's frame handling: the reconnect stops at once, so a
// server that closes now finds no second log-in with the old token; the
// session ends (the link closes) once the frame handling has returned. From
// then on nobody is logged in, whatever the user does with the box: every
// window shows it, and any log-in (重新登录, 切换账号, the avatar) starts a
// new session.
void VornReloginDlg::onKicked(const VornData::UserLoginKickInfo &info)
{
    OutsideCallLog::append(QStringLiteral("VornReloginDlg::kicked"));
    DataController::instance()->enableTimerReconnet(false);
    QString text = publicfuncs::shownPeerText(QString::fromStdString(info.kickDesc));
    if (text.isEmpty())
        text = QString::fromUtf8(kKickedText);
    QTimer::singleShot(0, this, [this, text] {
        // The session is over: nothing of it stays on screen, and nobody is
        // logged in whatever the user then does with the box.
        LogInOpt::endSession();
        VornAuthenOpt::instance()->notifyUserDataChanged();
        showKick(text);
    });
}

void VornReloginDlg::showKick(const QString &text)
{
    qDebug().noquote() << "VornReloginDlg: logged in elsewhere:" << VornLog::peerText(text);
    m_text->setText(text);
    adjustSize();
    show();
    raise();
    activateWindow();
}

void VornReloginDlg::logInAgain()
{
    OutsideCallLog::append(QStringLiteral("VornReloginDlg::logInAgain"));
    hide();
    setResult(QDialog::Accepted);
    sendMessage(QStringLiteral("root_frame//login_dialog"), {{QStringLiteral("vorn_cmd"), QStringLiteral("show_login_dialog")}});
}

void VornReloginDlg::exitProgram()
{
    OutsideCallLog::append(QStringLiteral("VornReloginDlg::exit"));
    hide();
    setResult(QDialog::Rejected);
    if (QWidget *owner = parentWidget())
        owner->window()->close();
    else
        QCoreApplication::quit();
}

VornLogInAnswerDlg::VornLogInAnswerDlg(QWidget *parent)
    : BaseDialog(parent)
{
    QVBoxLayout *layout = addTitle(this, QStringLiteral("VornLogInAnswerDlg"), QStringLiteral("登录"));
    m_text = addLine(this, layout, QString());
    m_text->setObjectName(QStringLiteral("logInAnswerText"));
    m_text->setWordWrap(true);
    m_first = new QPushButton(this);
    m_first->setObjectName(QStringLiteral("logInAnswerFirst"));
    m_first->setDefault(true);
    m_second = new QPushButton(this);
    m_second->setObjectName(QStringLiteral("logInAnswerSecond"));
    connect(m_first, &QPushButton::clicked, this, &VornLogInAnswerDlg::pressFirst);
    connect(m_second, &QPushButton::clicked, this, &VornLogInAnswerDlg::pressSecond);
    addButtonRow(layout, {m_first, m_second});
    setMinimumWidth(360);
    setWindowModality(Qt::ApplicationModal);

    LogInWatch *watch = LogInWatch::instance();
    connect(watch, &LogInWatch::refused, this, &VornLogInAnswerDlg::showRefusal);
    connect(watch, &LogInWatch::unanswered, this, &VornLogInAnswerDlg::showSilence);
    connect(watch, &LogInWatch::finished, this, &VornLogInAnswerDlg::onFinished);
}

QString VornLogInAnswerDlg::text() const
{
    return m_text->text();
}

void VornLogInAnswerDlg::present(Kind kind, const QString &title, const QString &text, const QString &first,
                                 const QString &second)
{
    m_kind = kind;
    setWindowTitle(title);
    if (auto *heading = findChild<QLabel *>(QStringLiteral("standInTitle")))
        heading->setText(title);
    m_text->setText(text);
    m_first->setText(first);
    m_second->setText(second);
    adjustSize();
    show();
    raise();
    activateWindow();
    m_first->setFocus(Qt::OtherFocusReason);
}

void VornLogInAnswerDlg::showRefusal(const QString &text)
{
    qDebug().noquote() << "VornLogInAnswerDlg: the server refused the log-in:" << VornLog::peerText(text);
    present(Refused, QStringLiteral("登录失败"), text, QStringLiteral("重新登录"), QStringLiteral("取消"));
}

void VornLogInAnswerDlg::showSilence()
{
    qDebug() << "VornLogInAnswerDlg: the server does not answer the log-in";
    present(Unanswered, QStringLiteral("服务器无应答"),
            QStringLiteral("服务器没有应答：登录已等待%1秒。可以继续等待（连接会继续尝试），或取消登录。")
                .arg(LogInWatch::kAnswerLimitMs / 1000),
            QStringLiteral("继续等待"), QStringLiteral("取消登录"));
}

// The silence is over, whatever the answer.
void VornLogInAnswerDlg::onFinished(quint64, bool)
{
    if (m_kind != Unanswered)
        return;
    m_kind = Nothing;
    if (isVisible())
        done(QDialog::Rejected);
}

void VornLogInAnswerDlg::pressFirst()
{
    const Kind kind = m_kind;
    m_kind = Nothing;
    done(QDialog::Accepted);
    if (kind == Unanswered) {
        OutsideCallLog::append(QStringLiteral("VornLogInAnswerDlg::waitOn"));
        LogInWatch::instance()->waitOn();
    } else if (kind == Refused) {
        OutsideCallLog::append(QStringLiteral("VornLogInAnswerDlg::logInAgain"));
        // Once the press is over: the dialog runs its own loop.
        QPointer<VornLogInAnswerDlg> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->sendMessage(QStringLiteral("root_frame//login_dialog"),
                                  {{QStringLiteral("vorn_cmd"), QStringLiteral("show_login_dialog")}});
        });
    }
}

void VornLogInAnswerDlg::pressSecond()
{
    const Kind kind = m_kind;
    m_kind = Nothing;
    done(QDialog::Rejected);
    if (kind == Unanswered) {
        OutsideCallLog::append(QStringLiteral("VornLogInAnswerDlg::cancel"));
        LogInWatch::instance()->cancel();
    }
}

// Escape and the window's close: nothing changes.
void VornLogInAnswerDlg::reject()
{
    if (m_kind == Unanswered)
        LogInWatch::instance()->waitOn();
    m_kind = Nothing;
    BaseDialog::reject();
}

SelectGroupDialog::SelectGroupDialog(QWidget *parent)
    : BaseDialog(parent)
{
    QVBoxLayout *layout = addTitle(this, QStringLiteral("SelectGroupDialog"), QStringLiteral("选择分组"));
    addLine(this, layout, QStringLiteral("这里会选择股票加入的自选股分组；本程序的示例环境只有默认分组。"));
    auto *confirm = new QPushButton(QStringLiteral("确定"), this);
    confirm->setObjectName(QStringLiteral("standInConfirm"));
    confirm->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("standInClose"));
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    addButtonRow(layout, {confirm, cancel});
    setMinimumWidth(360);
}

void SelectGroupDialog::setChosenGroup(int group)
{
    g_chosenGroup = group;
}

int SelectGroupDialog::exec()
{
    OutsideCallLog::append(QStringLiteral("SelectGroupDialog::exec"));
    emit signalCurrentGroup(g_chosenGroup);
    return BaseDialog::exec();
}

// Return confirms (the confirm button is the default one), Escape and the
// window's own close cancel; either way the answer is signalled once.
ExitDialog::ExitDialog(QWidget *parent)
    : BaseDialog(parent)
{
    setObjectName(QStringLiteral("ExitDialog"));
    setWindowTitle(QStringLiteral("退出"));
    auto *question = new QLabel(QStringLiteral("确定要退出青禾理财PC客户端吗？"), this);
    question->setObjectName(QStringLiteral("exitQuestion"));
    question->setTextFormat(Qt::PlainText);
    auto *confirm = new QPushButton(QStringLiteral("确定"), this);
    confirm->setObjectName(QStringLiteral("exitConfirm"));
    confirm->setDefault(true);
    confirm->setAutoDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("exitCancel"));
    cancel->setAutoDefault(false);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::accepted, this, [this] { emit closemainwnd(true); });
    connect(this, &QDialog::rejected, this, [this] { emit closemainwnd(false); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(confirm);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(question);
    layout->addLayout(buttons);
    confirm->setFocus();
}

FeedbackDialog::FeedbackDialog(QWidget *parent)
    : BaseDialog(parent)
{
    fillStandIn(this, QStringLiteral("FeedbackDialog"), QStringLiteral("意见反馈"),
                QStringLiteral("这里会填写意见并发给客服；本程序的示例环境不发送任何内容。"));
}

OnlinePaymentDialog::OnlinePaymentDialog(QWidget *parent)
    : BaseDialog(parent)
{
    fillStandIn(this, QStringLiteral("OnlinePaymentDialog"), QStringLiteral("在线支付"),
                QStringLiteral("这里会打开产品的在线支付页面；本程序的示例环境不收取任何费用。"));
}

ShortTermChangeDialog::ShortTermChangeDialog(QWidget *parent)
    : BaseDialog(parent)
{
    fillStandIn(this, QStringLiteral("ShortTermChangeDialog"), QStringLiteral("短线异动"),
                QStringLiteral("这里会列出全市场的短线异动；状态栏滚动显示其中最新的一条。"));
}

ProductManualDialog::ProductManualDialog(QWidget *parent, const QString &address)
    : BaseDialog(parent)
{
    if (address.isEmpty()) {
        fillStandIn(this, QStringLiteral("ProductManualDialog"), QStringLiteral("产品说明书"),
                    QStringLiteral("这里会在浏览器中打开产品说明书；没有配置产品说明书的地址（cfg/newproduct.json 里的 manual_pc）。"));
        return;
    }
    fillStandIn(this, QStringLiteral("ProductManualDialog"), QStringLiteral("产品说明书"),
                QStringLiteral("没有能打开浏览器。产品说明书的地址如下，可以复制后在浏览器中打开："));
    auto *layout = qobject_cast<QVBoxLayout *>(this->layout());
    auto *field = new QLineEdit(address, this);
    field->setObjectName(QStringLiteral("manualAddress"));
    field->setReadOnly(true);
    field->selectAll();
    // Below the text, above the button row.
    layout->insertWidget(layout->count() - 1, field);
    field->setFocus();
}

MiniMornitorWnd::MiniMornitorWnd(BaseWidget *parent, const QString &name)
    : BaseWidget(parent, name)
{
    QVBoxLayout *layout = addTitle(this, QStringLiteral("MiniMornitorWnd"), QStringLiteral("MINI盯盘"));
    QLabel *line = addLine(this, layout, QStringLiteral("这里会以小窗口显示自选股行情和盯盘提醒；点“还原主窗口”回到主窗口。"));
    line->setWordWrap(true);
    m_restoreButton = new QPushButton(QStringLiteral("还原主窗口"), this);
    m_restoreButton->setObjectName(QStringLiteral("maxiMize"));
    m_restoreButton->setToolTip(QStringLiteral("回到主窗口"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("standInClose"));
    connect(m_restoreButton, &QPushButton::clicked, this, &MiniMornitorWnd::restoreMainWindow);
    connect(close, &QPushButton::clicked, this, &MiniMornitorWnd::closeMini);
    addButtonRow(layout, {m_restoreButton, close});
    layout->addStretch(1);
    setMinimumSize(320, 140);
    resize(360, 160);
}

// The window manager's maximise button asks for the main window as well:
// the MINI window itself has nothing to grow into.
void MiniMornitorWnd::changeEvent(QEvent *event)
{
    BaseWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized)
        && !(static_cast<QWindowStateChangeEvent *>(event)->oldState() & Qt::WindowMaximized)) {
        setWindowState(windowState() & ~Qt::WindowMaximized);
        restoreMainWindow();
    }
}

void MiniMornitorWnd::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        closeMini();
        return;
    }
    BaseWidget::keyPressEvent(event);
}

void MiniMornitorWnd::closeEvent(QCloseEvent *event)
{
    const bool shown = isVisible();
    if (shown)
        afterDeactive();
    BaseWidget::closeEvent(event);
    if (shown && event->spontaneous() && event->isAccepted())
        emit closed();
}

void MiniMornitorWnd::showEvent(QShowEvent *event)
{
    BaseWidget::showEvent(event);
    m_restoreButton->setFocus(Qt::OtherFocusReason);
}

void MiniMornitorWnd::restoreMainWindow()
{
    emit maxiMize();
    closeMini();
}

void MiniMornitorWnd::closeMini()
{
    if (!isVisible())
        return;
    afterDeactive();
    hide();
    emit closed();
}

void MiniMornitorWnd::afterActive()
{
    OutsideCallLog::append(QStringLiteral("MiniMornitorWnd::afterActive"));
}

void MiniMornitorWnd::afterDeactive()
{
    OutsideCallLog::append(QStringLiteral("MiniMornitorWnd::afterDeactive"));
}

void MiniMornitorWnd::setDingPanStates(int flags)
{
    m_dingPanStates = flags;
}

MarqueePanel::MarqueePanel(QWidget *parent, const QString &path)
    : BaseWidget(parent, path)
{
    setObjectName(QStringLiteral("MarqueePanel"));
}

void MarqueePanel::afterActive()
{
    OutsideCallLog::append(QStringLiteral("MarqueePanel::afterActive"));
}

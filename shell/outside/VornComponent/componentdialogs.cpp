#include "componentdialogs.h"

#include "outsidecalllog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
int g_chosenGroup = 0;

void addTitle(QWidget *widget, const QString &objectName, const QString &title)
{
    widget->setObjectName(objectName);
    widget->setWindowTitle(title);
    auto *layout = new QVBoxLayout(widget);
    auto *label = new QLabel(title, widget);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
}
} // namespace

VornReloginDlg::VornReloginDlg(QWidget *parent)
    : BaseDialog(parent)
{
    addTitle(this, QStringLiteral("VornReloginDlg"), QStringLiteral("重新登录"));
}

SelectGroupDialog::SelectGroupDialog(QWidget *parent)
    : BaseDialog(parent)
{
    addTitle(this, QStringLiteral("SelectGroupDialog"), QStringLiteral("选择分组"));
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
    addTitle(this, QStringLiteral("FeedbackDialog"), QStringLiteral("意见反馈"));
}

OnlinePaymentDialog::OnlinePaymentDialog(QWidget *parent)
    : BaseDialog(parent)
{
    addTitle(this, QStringLiteral("OnlinePaymentDialog"), QStringLiteral("在线支付"));
}

ShortTermChangeDialog::ShortTermChangeDialog(QWidget *parent)
    : BaseDialog(parent)
{
    addTitle(this, QStringLiteral("ShortTermChangeDialog"), QStringLiteral("短线异动"));
}

MiniMornitorWnd::MiniMornitorWnd(BaseWidget *parent, const QString &name)
    : BaseWidget(parent, name)
{
    addTitle(this, QStringLiteral("MiniMornitorWnd"), QStringLiteral("MINI"));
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

#include "componentdialogs.h"

#include "outsidecalllog.h"

#include <QLabel>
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

ExitDialog::ExitDialog(QWidget *parent)
    : BaseDialog(parent)
{
    addTitle(this, QStringLiteral("ExitDialog"), QStringLiteral("退出"));
    connect(this, &QDialog::accepted, this, [this] { emit closemainwnd(true); });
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

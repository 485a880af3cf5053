#include "basedialog.h"

#include <QPainter>
#include <QStyleOption>

namespace {

BaseDialog::ExecHook &execHook()
{
    static BaseDialog::ExecHook hook;
    return hook;
}

} // namespace

void BaseDialog::setExecHook(ExecHook hook)
{
    execHook() = std::move(hook);
}

BaseDialog::BaseDialog(QWidget *parent, const QString &path)
    : QDialog(parent)
    , VornObject(path)
{
}

BaseDialog::~BaseDialog() = default;

int BaseDialog::exec()
{
    if (const ExecHook &hook = execHook())
        return hook(this);
    return QDialog::exec();
}

void BaseDialog::paintEvent(QPaintEvent *event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.end();
    QDialog::paintEvent(event);
}

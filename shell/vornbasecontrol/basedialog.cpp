/*
 * Paints the dialog through the style, so a style sheet's background and border also show on
 * subclasses.
 */
#include "basedialog.h"

#include <QPainter>
#include <QStyleOption>

BaseDialog::BaseDialog(QWidget *parent, const QString &path)
    : QDialog(parent)
    , VornObject(path)
{
}

BaseDialog::~BaseDialog() = default;

void BaseDialog::paintEvent(QPaintEvent *event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    // Ended here so that the base handler starts with no painter active on the dialog.
    painter.end();
    QDialog::paintEvent(event);
}

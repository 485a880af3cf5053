/*
 * Paints a plain widget through the style, so style sheet backgrounds also show on subclasses.
 */
#include "basewidget.h"

#include <QPainter>
#include <QStyleOption>

BaseWidget::BaseWidget(QWidget *parent, const QString &path)
    : QWidget(parent)
    , VornObject(path)
{
}

BaseWidget::~BaseWidget() = default;

bool BaseWidget::preProceEventFilter(QObject *, QEvent *)
{
    // By default no event is claimed.
    return false;
}

void BaseWidget::paintEvent(QPaintEvent *event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.end();
    QWidget::paintEvent(event);
}

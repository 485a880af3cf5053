/*
 * Joins a plain widget to the title-bar and border mix-in, whose frame helper is null until
 * createWg runs.
 */
#include "popupwindow.h"

#include "framelesshelper.h"

PopupWindow::PopupWindow(QWidget *parent, const QString &path)
    : BaseWidget(parent, path)
{
}

PopupWindow::~PopupWindow()
{
    if (m_pHelper)
        m_pHelper->removeFrom(this);
}

void PopupWindow::createWg()
{
    createEx(this);
}

void PopupWindow::paintEvent(QPaintEvent *event)
{
    BaseWidget::paintEvent(event);
    drawBorder(this);
}

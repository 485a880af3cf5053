/*
 * Makes a widget frameless and attaches a helper for moving and resizing it, then detaches from it
 * on destruction.
 */
#include "framelesswidget.h"

#include "framelesshelper.h"

FrameLessWidget::FrameLessWidget(QWidget *parent, const QString &path)
    : BaseWidget(parent, path)
    , m_pHelper(nullptr)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setMouseTracking(true);
    m_pHelper = new FramelessHelper(this);
    m_pHelper->activateOn(this);
    m_pHelper->setWidgetMovable(true);
    m_pHelper->setWidgetResizable(true);
}

FrameLessWidget::~FrameLessWidget()
{
    m_pHelper->removeFrom(this);
}

// Does nothing by default, and the constructor does not call it.
void FrameLessWidget::createWg()
{
}


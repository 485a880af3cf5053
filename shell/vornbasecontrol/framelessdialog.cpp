/*
 * Makes a dialog frameless and lets a helper it owns handle moving and resizing.
 */
#include "framelessdialog.h"

#include "framelesshelper.h"

FrameLessDialog::FrameLessDialog(QWidget *parent, const QString &path)
    : BaseDialog(parent, path)
    , m_pHelper(nullptr)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setMouseTracking(true);
    m_pHelper = new FramelessHelper(this);
    m_pHelper->activateOn(this);
    m_pHelper->setWidgetMovable(true);
    m_pHelper->setWidgetResizable(true);
}

FrameLessDialog::~FrameLessDialog()
{
    // Drops the event filter and record before the base destructors run.
    m_pHelper->removeFrom(this);
}


/*
 * Joins a dialog base to the shared title-bar and frame code, painting the border over the base's
 * own painting.
 */
#include "popupdialog.h"

#include "framelesshelper.h"

PopupDialog::PopupDialog(QWidget *parent, const QString &path)
    : BaseDialog(parent, path)
{
}

PopupDialog::~PopupDialog()
{
    if (m_pHelper)
        m_pHelper->removeFrom(this);
}

void PopupDialog::createWg()
{
    createEx(this);
}

void PopupDialog::paintEvent(QPaintEvent *event)
{
    BaseDialog::paintEvent(event);
    drawBorder(this);
}

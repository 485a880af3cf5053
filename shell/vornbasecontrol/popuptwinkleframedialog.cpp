/*
 * Gives a dialog a fixed 30-pixel title bar and paints its border before the base class paints.
 */
#include "popuptwinkleframedialog.h"

#include "framelesshelper.h"
#include "titlebar.h"

namespace {

constexpr auto kTitleHeight = 30;

} // namespace

PopupTwinkleFrameDialog::PopupTwinkleFrameDialog(QWidget *parent, const QString &path)
    : VornTwinkleBaseDialog(parent, path)
{
}

PopupTwinkleFrameDialog::~PopupTwinkleFrameDialog()
{
    if (m_pHelper)
        m_pHelper->removeFrom(this);
}

void PopupTwinkleFrameDialog::createWg()
{
    createEx(this);
    // Must follow createEx, which creates the title bar when none was supplied.
    m_pTitleBar->setFixedHeight(kTitleHeight);
}

void PopupTwinkleFrameDialog::paintEvent(QPaintEvent *event)
{
    drawBorder(this);
    VornTwinkleBaseDialog::paintEvent(event);
}

/*
 * Creates the style record, publishes it on the first show and after each skin change, and
 * withdraws it before freeing it.
 */
#include "vornmainstyledwnd.h"

#include "StyleSheet/stylesheet.h"
#include "viewstyles.h"

VornMainStyledWnd::VornMainStyledWnd(QWidget *parent, const QString &busName)
    : FrameLessWidget(parent, busName)
    , m_styles(new VornStyles)
{
    connect(CStyleSheet::GetInstance(), &CStyleSheet::sigStyleChanged, this, [this] { onStyleChanged(); });
}

VornMainStyledWnd::~VornMainStyledWnd()
{
    // A record published by another object stays; ours must not be left published once it is
    // freed.
    if (VornObject::getVornStyles() == m_styles)
        VornObject::setVornStyles(nullptr);
    delete m_styles;
    m_styles = nullptr;
}

void VornMainStyledWnd::onStyleChanged()
{
    ViewStyles::initSyles(m_styles);
    VornObject::setVornStyles(m_styles);
}

void VornMainStyledWnd::showEvent(QShowEvent *event)
{
    if (!m_stylesApplied) {
        onStyleChanged();
        m_stylesApplied = true;
    }
    FrameLessWidget::showEvent(event);
}

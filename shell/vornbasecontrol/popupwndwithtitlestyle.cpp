/*
 * Builds the frame of a pop-up: a frameless host with a title bar above a body, moved and resized
 * through a FramelessHelper. Setters called before createEx shape what it builds; title flags also
 * reach an existing bar. Afterwards the host's paint event calls drawBorder to fill the margin the
 * layout left free.
 */
#include "popupwndwithtitlestyle.h"

#include "basewidget.h"
#include "framelesshelper.h"
#include "titlebar.h"

#include <QPainter>
#include <QVBoxLayout>

PopupWndWithTitleStyle::PopupWndWithTitleStyle()
    : m_titleFlags(WindowControlBox::MinimizeButton | WindowControlBox::MaximizeButton
                   | WindowControlBox::CloseButton)
    , m_bkClr(QStringLiteral("#0c1215"))
{
}

PopupWndWithTitleStyle::PopupWndWithTitleStyle(const PopupWndWithTitleStyle &other) = default;
PopupWndWithTitleStyle &PopupWndWithTitleStyle::operator=(const PopupWndWithTitleStyle &other) = default;

PopupWndWithTitleStyle::~PopupWndWithTitleStyle()
{
    // In PopupWindow this part is destroyed before the BaseWidget part, so the widgets are still
    // alive here and are left for that base to delete.
    m_pTitleBar = nullptr;
    m_pCentralWidget = nullptr;
    m_pHelper = nullptr;
    m_pLayout = nullptr;
}

void PopupWndWithTitleStyle::setTitleFlag(const WindowControlBox::ControlFlag &flag, bool on)
{
    // Stored even while there is no bar, since createEx applies the flags to the bar it creates.
    m_titleFlags.setFlag(flag, on);
    if (m_pTitleBar)
        m_pTitleBar->setControlFlag(flag, on);
}

void PopupWndWithTitleStyle::setTitleFlags(const WindowControlBox::ControlFlags &flags)
{
    m_titleFlags = flags;
    if (m_pTitleBar)
        m_pTitleBar->setControlFlags(flags);
}

void PopupWndWithTitleStyle::setWindowsFlag(const WindowPopFlag &flag, bool on)
{
    if (on)
        m_popFlags |= flag;
    else
        m_popFlags &= ~int(flag);
}

void PopupWndWithTitleStyle::setWindowsFlags(const WindowPopFlag &flags)
{
    // Replaces the whole set, so passing one flag also drops the default WindowMovable unless it
    // is that flag.
    m_popFlags = flags;
}

void PopupWndWithTitleStyle::createEx(QWidget *host)
{
    host->setWindowFlags(host->windowFlags() | Qt::FramelessWindowHint);
    // A bar or body set beforehand is kept; a supplied bar gets neither createTitleBar nor the
    // stored flags here.
    if (!m_pTitleBar) {
        m_pTitleBar = new TitleBar(host, QString());
        m_pTitleBar->createTitleBar(host);
        m_pTitleBar->setControlFlags(m_titleFlags);
    }
    if (!m_pCentralWidget)
        m_pCentralWidget = new BaseWidget(host, QString());

    m_pLayout = new QVBoxLayout(host);
    m_pLayout->setSpacing(0);
    m_pLayout->setContentsMargins(m_borderWidth, m_borderWidth, m_borderWidth, m_borderWidth);
    m_pLayout->addWidget(m_pTitleBar);
    m_pLayout->addSpacing(m_titleBodyInterval);
    m_pLayout->addWidget(m_pCentralWidget);

    m_pHelper = new FramelessHelper(host);
    m_pHelper->activateOn(host);
    m_pHelper->setTitleHeight(static_cast<uint>(m_pTitleBar->height()));
    m_pHelper->setWidgetMovable(m_popFlags & WindowMovable);
    m_pHelper->setWidgetResizable(m_popFlags & WindowResizable);
    m_pHelper->setRubberBandOnMove(m_popFlags & RubberBandOnMove);
    m_pHelper->setRubberBandOnResize(m_popFlags & RubberBandOnResize);
}

void PopupWndWithTitleStyle::drawBorder(QWidget *host)
{
    const QRect outer = host->rect();
    // With a 1-pixel border, a 100 x 50 host leaves a 98 x 48 hole, so the fill below cannot cover
    // what was painted inside it.
    const QRegion ring = QRegion(outer)
        - QRegion(outer.adjusted(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth));
    QPainter painter(host);
    painter.setClipRegion(ring);
    painter.fillRect(outer, m_bkClr);
}

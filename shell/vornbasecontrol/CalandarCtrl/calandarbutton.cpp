/*
 * Paints a date button by hand and turns a mouse press into a request for a pop-up. The caption is
 * kept in m_text and not passed to QPushButton, so the base class paints the bare button and
 * paintEvent draws caption, icon and arrow over it. m_menuVisible selects the active colours: a
 * press sets it and slotMenuVisible(false) clears it.
 */
#include "CalandarCtrl/calandarbutton.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {
constexpr int kFontPx = 12;
constexpr int kIconSizePx = 10;
constexpr int kArrowGapPx = 8;
constexpr int kArrowWidthPx = 8;
const QColor kActiveTextColor(QStringLiteral("#0089FF"));
const QColor kArrowColor(QStringLiteral("#808080"));
} // namespace

CalandarButton::CalandarButton(const QString &text, bool alignRight, const QString &arrowImage,
                               const QString &icon, QWidget *parent)
    : QPushButton(parent)
    , m_font(QStringLiteral("Arial"))
    , m_alignRight(alignRight)
    , m_text(text)
    , m_iconPath(icon)
    , m_arrowImage(arrowImage)
{
    setObjectName(QStringLiteral("CustomCldBtn"));
    m_font.setPixelSize(kFontPx);
}

void CalandarButton::setStrText(const QString &text)
{
    m_text = text;
    update();
}

void CalandarButton::setMargin(int left, int spacing)
{
    m_leftMargin = left;
    m_spacing = spacing;
    update();
}

void CalandarButton::slotMenuVisible(bool visible)
{
    m_menuVisible = visible;
    update();
}

void CalandarButton::mousePressEvent(QMouseEvent *event)
{
    // Set before the signal, so that a slot ending in slotMenuVisible(false) is not overwritten
    // afterwards.
    m_menuVisible = true;
    const QPoint corner = m_alignRight ? rect().bottomRight() : rect().bottomLeft();
    emit signalClicked(mapToGlobal(corner));
    // QPushButton::mousePressEvent is not called, so the base button does not go down and no
    // clicked() follows from the mouse.
    QPushButton::mouseMoveEvent(event);
}

void CalandarButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    const QPixmap icon(m_iconPath);
    // A null pixmap has width 0, so with the default margins a button without an icon starts its
    // text at 8 + 0 + 8 = 16. Text 60 pixels wide then puts the arrow at 16 + 60 + 8 = 84.
    const int x = m_leftMargin + icon.width() + m_spacing;
    int arrowX = x;
    if (!m_text.isEmpty()) {
        painter.setFont(m_font);
        const int w = QFontMetrics(m_font).horizontalAdvance(m_text);
        painter.setPen(m_menuVisible ? kActiveTextColor : m_textColor);
        painter.drawText(QRect(x, 0, w, height()), Qt::AlignCenter, m_text);
        if (!icon.isNull())
            painter.drawPixmap(QRect(m_leftMargin, (height() - kIconSizePx) / 2, kIconSizePx, kIconSizePx), icon);
        arrowX = x + w + kArrowGapPx;
    }
    const int h2 = height() / 2;
    const QColor arrow = m_menuVisible ? m_arrowSelColor : kArrowColor;
    painter.setPen(arrow);
    painter.setBrush(arrow);
    const QPoint triangle[3] = {{arrowX, h2 - 2}, {arrowX + kArrowWidthPx, h2 - 2}, {arrowX + kArrowWidthPx / 2, h2 + 2}};
    painter.drawPolygon(triangle, 3);
}

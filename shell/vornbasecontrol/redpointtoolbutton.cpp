/*
 * Paints a normal tool button and then, if there is a count to show, a red disc with white text
 * near its upper right. Setting the count only stores it and schedules a repaint; the drawing
 * reads it later.
 */
#include "redpointtoolbutton.h"

#include <QPainter>

namespace {

constexpr auto kBadgeRadius = 7;
constexpr auto kBadgeHalfBox = 40;
constexpr auto kBadgeRightInset = 20;
constexpr auto kBadgeBoxWidth = 10;
constexpr auto kLabelHalfWidth = 10;
constexpr auto kLabelAbove = 10;
constexpr auto kLabelBelow = 8;
constexpr auto kFontPixelSize = 10;
constexpr auto kElidedFrom = 100;

} // namespace

RedPointToolButton::RedPointToolButton(QWidget *parent)
    : QToolButton(parent)
{
}

void RedPointToolButton::upateRetPoint(int count)
{
    m_count = count;
    update();
}

void RedPointToolButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    // Two values mean no badge: zero, and the sentinel that a new button starts with.
    if (m_count == 0 || m_count == kNoBadge)
        return;

    // For a 60 by 60 button the top becomes 30 - 40 = -10 and the bottom 30, the left 59 - 20 = 39
    // and the right 49, so the centre is (44, 10).
    QRect box = rect();
    box.setTop(box.top() + box.height() / 2 - kBadgeHalfBox);
    box.setBottom(box.top() + kBadgeHalfBox);
    box.setLeft(box.right() - kBadgeRightInset);
    box.setRight(box.left() + kBadgeBoxWidth);
    const QPoint centre = box.center();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::red);
    painter.setBrush(QBrush(Qt::red, Qt::SolidPattern));
    painter.drawEllipse(centre, kBadgeRadius, kBadgeRadius);

    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(kFontPixelSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // 99 is still written in full, 100 becomes three dots.
    const QString label = m_count >= kElidedFrom ? QStringLiteral("...") : QString::number(m_count);
    const QRect textRect(QPoint(centre.x() - kLabelHalfWidth, centre.y() - kLabelAbove),
                         QPoint(centre.x() + kLabelHalfWidth, centre.y() + kLabelBelow));
    painter.drawText(textRect, Qt::AlignCenter, label);
}

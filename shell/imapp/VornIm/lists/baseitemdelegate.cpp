#include "lists/baseitemdelegate.h"

#include <QPainter>
#include <QPainterPath>

namespace Imx {

QPixmap makeRoundPixmap(const QPixmap &source, int radius)
{
    const int side = 2 * radius;
    QPixmap disc(side, side);
    disc.fill(Qt::transparent);
    QPainter painter(&disc);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(0, 0, side, side);
    painter.setClipPath(circle, Qt::ReplaceClip);
    painter.drawPixmap(QRect(0, 0, side, side), source, source.rect());
    return disc;
}

BaseItemDelegate::BaseItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_font(QStringLiteral("Microsoft YaHei"))
{
    m_font.setPixelSize(12);
}

QRect BaseItemDelegate::alignedRect(Qt::Alignment alignment, const QRect &rect) const
{
    QRect result = rect;
    if (alignment & Qt::AlignRight)
        result.setRight(result.right() - m_margin);
    else if (alignment & Qt::AlignLeft)
        result.setLeft(result.left() + m_margin);
    return result;
}

} // namespace Imx

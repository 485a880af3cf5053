#include "lists/delegates/paintparts.h"

#include "lists/baseitemdelegate.h"
#include "vornimagesmgr.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QWidget>

namespace Imx {
namespace PaintParts {

namespace {
constexpr int kHeadSide = 40;
constexpr int kHeadRadius = kHeadSide / 2;
constexpr int kBadgeRadius = 7;
} // namespace

QStyle *styleOf(const QStyleOptionViewItem &option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

QRect headArea(const QRect &cell)
{
    return QRect(QPoint(cell.left() + 5, cell.top() + 5), QPoint(cell.left() + 65, cell.bottom() - 5));
}

QFont pixelFont(const QString &family, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    return font;
}

void drawHead(QPainter *painter, const QStyleOptionViewItem &option, const QString &path, bool disc)
{
    if (path.isEmpty())
        return;
    const QPixmap picture = VornImagesMgr::instance()->getPixmap(path);
    if (picture.isNull()) {
        // Not read yet (or not a picture): the place stays empty, and the
        // view paints again when the picture comes.
        VornImagesMgr::instance()->repaintWhenReady(option.widget);
        return;
    }
    QPixmap head = picture.scaled(kHeadSide, kHeadSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (disc)
        head = makeRoundPixmap(head, kHeadRadius);
    styleOf(option)->drawItemPixmap(painter, headArea(option.rect), Qt::AlignCenter, head);
}

void drawText(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect, int flags,
              const QString &text)
{
    styleOf(option)->drawItemText(painter, rect, flags, option.palette, true, text, QPalette::NoRole);
}

void drawCentredImage(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                      const QString &path)
{
    const QPixmap picture = VornImagesMgr::instance()->getPixmap(path);
    if (!picture.isNull())
        styleOf(option)->drawItemPixmap(painter, rect, Qt::AlignCenter, picture);
    else
        VornImagesMgr::instance()->repaintWhenReady(option.widget);
}

void drawBadgeDisc(QPainter *painter, const QPoint &centre)
{
    painter->setPen(QPen(Qt::red));
    painter->setBrush(QBrush(Qt::red, Qt::SolidPattern));
    painter->drawEllipse(centre, kBadgeRadius, kBadgeRadius);
}

} // namespace PaintParts
} // namespace Imx

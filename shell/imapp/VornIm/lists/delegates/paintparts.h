#pragma once

// Drawing pieces shared by the list delegates. Rectangles use inclusive
// edges, as QRect(QPoint, QPoint) does.

#include <QColor>
#include <QFont>
#include <QModelIndex>
#include <QRect>
#include <QString>

class QPainter;
class QStyle;
class QStyleOptionViewItem;

namespace Imx {
namespace PaintParts {

QStyle *styleOf(const QStyleOptionViewItem &option);

// (left + 5, top + 5) to (left + 65, bottom - 5).
QRect headArea(const QRect &cell);

QFont pixelFont(const QString &family, int pixelSize);

// The picture at `path`, scaled to 40 by 40 and made a disc when asked,
// centred in the head area; nothing when it cannot be loaded or has not
// been read yet (the view is painted again when it has).
void drawHead(QPainter *painter, const QStyleOptionViewItem &option, const QString &path, bool disc);

void drawText(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect, int flags,
              const QString &text);

// A picture from the picture cache centred in `rect`.
void drawCentredImage(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                      const QString &path);

// The red unread disc of radius 7.
void drawBadgeDisc(QPainter *painter, const QPoint &centre);

// A node below a top-level row: the customer rows of the two-level trees.
inline bool isChildRow(const QModelIndex &index) { return index.parent().isValid(); }

} // namespace PaintParts
} // namespace Imx

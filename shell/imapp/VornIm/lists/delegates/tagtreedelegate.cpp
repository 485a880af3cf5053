/*
 * Paints a two-level tree in which top rows show a name alone and child rows show a picture
 * followed by a name, and turns a double click on a top row into a signal. The stock delegate
 * paints first, so the row's background ends up under the text.
 */
#include "lists/delegates/tagtreedelegate.h"

#include "lists/delegates/paintparts.h"
#include "records/itemroles.h"

#include <QEvent>
#include <QPainter>

namespace Imx {

using namespace PaintParts;

TagTreeDelegate::TagTreeDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void TagTreeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem plain(option);
    // With the focus flag cleared the style draws no focus frame around the row.
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);

    const QRect cell = option.rect;
    int textLeft = cell.left() + 5;
    QString text;
    painter->save();
    if (isChildRow(index)) {
        drawHead(painter, option, index.data(HeadIconRole).toString(), false);
        // Child text starts at the right edge of the head area: x 65 in a cell that begins at 0,
        // against 5 for a top row.
        textLeft = cell.left() + 65;
        text = index.data(DisplayNameRole).toString();
    } else {
        text = index.data(TagNameRole).toString();
    }
    painter->setPen(QColor(QStringLiteral("#000000")));
    const QRect rect(QPoint(textLeft, cell.top() + 5), QPoint(cell.right() - 5, cell.bottom() - 5));
    drawText(painter, option, rect, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}

bool TagTreeDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonDblClick && index.isValid() && !isChildRow(index))
        emit expanded(index);
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace Imx

/*
 * Draws a table cell in two passes: the stock delegate paints the background and selection, then
 * the CellValueRole text goes on top in the delegate's own font and alignment.
 */
#include "lists/delegates/plaintextitemdelegate.h"

#include "lists/delegates/paintparts.h"
#include "records/itemroles.h"

#include <QPainter>

namespace Imx {

PlainTextItemDelegate::PlainTextItemDelegate(QObject *parent)
    : BaseItemDelegate(parent)
{
}

void PlainTextItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    paintCellText(painter, option, index.data(CellValueRole).toString());
}

void PlainTextItemDelegate::paintCellText(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QString &text) const
{
    // Save and restore confine the font to this cell, since the view paints its other cells with
    // the same painter.
    painter->save();
    painter->setFont(font());
    PaintParts::drawText(painter, option, alignedRect(alignment(), option.rect), int(alignment()), text);
    painter->restore();
}

} // namespace Imx

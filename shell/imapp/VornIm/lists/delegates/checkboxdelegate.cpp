#include "lists/delegates/checkboxdelegate.h"

#include "lists/delegates/paintparts.h"
#include "records/itemroles.h"

namespace Imx {

CheckBoxDelegate::CheckBoxDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void CheckBoxDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    PaintParts::drawCentredImage(painter, option, option.rect,
                                 index.data(TagCheckedRole).toBool() ? QStringLiteral(":/img/pages/checked.png")
                                                                     : QStringLiteral(":/img/pages/uchecked.png"));
}

} // namespace Imx

#include "lists/delegates/checkcolumndelegate.h"

#include "lists/delegates/paintparts.h"
#include "records/itemroles.h"

#include <QMouseEvent>

namespace Imx {

CheckColumnDelegate::CheckColumnDelegate(QObject *parent)
    : BaseItemDelegate(parent)
{
}

void CheckColumnDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
    if (index.column() != 0)
        return;
    const bool checked = index.data(CellValueRole).toBool();
    PaintParts::drawCentredImage(painter, option, option.rect,
                                 checked ? QStringLiteral(":/img/pages/checked.png")
                                         : QStringLiteral(":/img/pages/uchecked.png"));
}

bool CheckColumnDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                      const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonPress && index.column() == 0 && model
        && option.rect.contains(static_cast<QMouseEvent *>(event)->pos())) {
        model->setData(index, !index.data(CellValueRole).toBool(), CheckedRole);
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace Imx

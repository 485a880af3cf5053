#include "lists/delegates/mailheaditemdelegate.h"

#include "lists/delegates/paintparts.h"
#include "lists/imbasetabmodel.h"
#include "records/itemroles.h"

#include <QAbstractProxyModel>
#include <QMouseEvent>
#include <QPainter>

namespace Imx {

using namespace PaintParts;

MailHeadItemDelegate::MailHeadItemDelegate(QObject *parent)
    : BaseItemDelegate(parent)
{
}

const ImBaseTabModel *MailHeadItemDelegate::sourceTable(const QModelIndex &index, int *row)
{
    // Sorting makes proxy rows and table rows differ: go through the proxy.
    QModelIndex source = index;
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(source.model()))
        source = proxy->mapToSource(source);
    *row = source.row();
    return qobject_cast<const ImBaseTabModel *>(source.model());
}

void MailHeadItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    int row = -1;
    const ImBaseTabModel *table = sourceTable(index, &row);
    QString name;
    if (table) {
        name = table->value(row, DisplayNameRole).toString();
        if (name.isEmpty())
            name = QString::number(table->value(row, UidRole).toULongLong());
    }

    painter->save();
    drawHead(painter, option, index.data(CellValueRole).toString(), true);
    painter->setFont(font());
    painter->setPen(QColor(QStringLiteral("#000000")));
    const QRect cell = option.rect;
    const QRect rect(QPoint(cell.left() + 65, cell.top() + 5), QPoint(cell.right() - 5, cell.bottom() - 5));
    drawText(painter, option, rect, Qt::AlignCenter, name);
    painter->restore();
}

bool MailHeadItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                       const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonPress
        && headArea(option.rect).contains(static_cast<QMouseEvent *>(event)->pos())) {
        int row = -1;
        if (const ImBaseTabModel *table = sourceTable(index, &row))
            emit clickUserHead(qint64(table->value(row, UidRole).toULongLong()));
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace Imx

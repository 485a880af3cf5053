#include "lists/delegates/datetimeitemdelegate.h"

#include "records/itemroles.h"

#include <QDateTime>

namespace Imx {

DateTimeItemDelegate::DateTimeItemDelegate(const QString &format, QObject *parent)
    : PlainTextItemDelegate(parent)
    , m_format(format)
{
}

void DateTimeItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const int time = index.data(CellValueRole).toInt();
    const QString text = time == -1
        ? QStringLiteral("--")
        : QDateTime::fromSecsSinceEpoch(qint64(quint32(time)), Qt::LocalTime).toString(m_format);
    paintCellText(painter, option, text);
}

} // namespace Imx

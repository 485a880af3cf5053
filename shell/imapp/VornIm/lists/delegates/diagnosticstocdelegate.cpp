#include "lists/delegates/diagnosticstocdelegate.h"

#include "helpers/imhelpers.h"
#include "lists/delegates/paintparts.h"
#include "records/itemroles.h"
#include "vornimagesmgr.h"

#include <QEvent>
#include <QPainter>
#include <QTreeView>

namespace Imx {

using namespace PaintParts;

DiagnosticstocDelegate::DiagnosticstocDelegate(QObject *parent)
    : BaseItemDelegate(parent)
{
}

void DiagnosticstocDelegate::setTreeView(QTreeView *view)
{
    m_treeView = view;
}

void DiagnosticstocDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    if (isChildRow(index))
        paintCustomer(painter, option, index);
    else
        paintGroup(painter, option, index);
    painter->restore();
}

void DiagnosticstocDelegate::paintGroup(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    const QRect cell = option.rect;
    painter->setFont(pixelFont(QStringLiteral("SimSun"), 14));
    painter->setPen(QColor(QStringLiteral("#ffffff")));
    const QRect titleRect(QPoint(cell.left() + 17, cell.top() + 5), QPoint(cell.right() - 12, cell.bottom() - 5));
    drawText(painter, option, titleRect, Qt::AlignLeft | Qt::AlignVCenter, index.data(ProductNameRole).toString());

    if (!m_treeView)
        return;
    const QString &arrow = m_treeView->isExpanded(index) ? m_arrowUp : m_arrowDown;
    const QPixmap picture = VornImagesMgr::instance()->getPixmap(arrow);
    if (picture.isNull())
        return;
    const int top = cell.top() + (cell.bottom() - cell.top() - m_arrowHeight + 1) / 2;
    painter->drawPixmap(QRect(cell.right() - 29, top, m_arrowWidth, m_arrowHeight), picture);
}

void DiagnosticstocDelegate::paintCustomer(QPainter *painter, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    const QRect cell = option.rect;
    drawHead(painter, option, index.data(HeadIconRole).toString(), true);

    const QFont nameFont = pixelFont(QStringLiteral("SimSun"), 14);
    const QFont smallFont = pixelFont(QStringLiteral("SimSun"), 12);
    const QColor white(QStringLiteral("#ffffff"));
    const QColor grey(QStringLiteral("#98A3AD"));

    painter->setFont(nameFont);
    painter->setPen(white);
    const QRect nameRect(QPoint(cell.left() + 65, cell.top() + 5), QPoint(cell.right() - 12, cell.bottom() - 5));
    drawText(painter, option, nameRect, Qt::AlignLeft | Qt::AlignTop, index.data(DisplayNameRole).toString());

    painter->setFont(smallFont);
    painter->setPen(grey);
    const QRect previewRect(QPoint(cell.left() + 65, cell.top() + 5), QPoint(cell.right() - 22, cell.bottom() - 5));
    const QString preview = painter->fontMetrics().elidedText(index.data(LastMsgRole).toString(), Qt::ElideRight,
                                                              previewRect.width());
    drawText(painter, option, previewRect, Qt::AlignLeft | Qt::AlignBottom, preview);

    const int unread = index.data(UnreadCountRole).toInt();
    if (unread != 0) {
        drawBadgeDisc(painter, QPoint(cell.right() - 17, cell.bottom() - 10));
        painter->setFont(smallFont);
        painter->setPen(white);
        const QRect rect(QPoint(cell.right() - 22, cell.bottom() - 15), QPoint(cell.right() - 10, cell.bottom() - 5));
        drawText(painter, option, rect, Qt::AlignCenter, QString::number(unread));
    }

    painter->setFont(smallFont);
    painter->setPen(grey);
    drawText(painter, option, nameRect, Qt::AlignRight | Qt::AlignTop,
             formatMsgTime(index.data(MsgTimeRole).toUInt()));
}

bool DiagnosticstocDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                         const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonPress && index.isValid() && !isChildRow(index))
        emit expanded(index);
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace Imx

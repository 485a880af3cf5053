/*
 * Hands the painting, sizing and input of list items to the owning view, and asks it through
 * special roles whether Qt's standard behaviour joins in.
 */
#include "vornlistitemdelegate.h"

#include "vornlistview.h"

VornListItemDelegate::VornListItemDelegate(VornListView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

void VornListItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Standard drawing comes first here so that paintItem draws on top of it. An empty answer for
    // the role converts to false and skips this pass.
    if (m_view->data(index, VornListView::PaintStandardBeforeRole).toBool())
        QStyledItemDelegate::paint(painter, option, index);
    m_view->paintItem(painter, option, index);
    if (m_view->data(index, VornListView::PaintStandardAfterRole).toBool())
        QStyledItemDelegate::paint(painter, option, index);
}

QSize VornListItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return m_view->itemSizeHint(option, index);
}

bool VornListItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    m_view->editorEvent(event, model, option, index);
    // The flag is not reset here, so the view's editorEvent has to set it for the current event;
    // otherwise the previous answer still counts.
    if (m_view->data(index, VornListView::LastEventHandledRole).toBool())
        return true;
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

/*
 * Draws a result cell in two layers: the styled item first, for background and selection, then the
 * content painted by the source that owns the table row.
 */
#include "searchresulttableitemdelegate.h"

#include "searchedit/abstractsearchsource.h"
#include "searchedit/searchresulttableitemmodel.h"

SearchResultTableItemDelegate::SearchResultTableItemDelegate(const QList<AbstractSearchSource *> *sources,
                                                             QObject *parent)
    : QStyledItemDelegate(parent)
    , m_sources(sources)
{
}

void SearchResultTableItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (!index.isValid() || option.rect.isEmpty())
        return;
    AbstractSearchSource *source = nullptr;
    int sourceRow = -1;
    if (!SearchResultTableItemModel::locate(*m_sources, index.row(), source, sourceRow))
        return;
    // The table is as wide as its widest row, so a shorter row has cells its source knows nothing
    // of; those keep the plain background.
    if (index.column() < source->columnCount(sourceRow))
        source->paint(painter, option, index);
}

/*
 * Joins the rows of several search sources into one table, source after source in list order. It
 * stores no rows: the counts are asked of the sources afresh, so views must be told through
 * resetModel when the answers change.
 */
#include "searchresulttableitemmodel.h"

#include "searchedit/abstractsearchsource.h"

#include <algorithm>

SearchResultTableItemModel::SearchResultTableItemModel(const QList<AbstractSearchSource *> *sources, QObject *parent)
    : QAbstractTableModel(parent)
    , m_sources(sources)
{
}

int SearchResultTableItemModel::totalRows(const QList<AbstractSearchSource *> &sources)
{
    int total = 0;
    for (AbstractSearchSource *source : sources)
        total += source->rowCount();
    return total;
}

bool SearchResultTableItemModel::locate(const QList<AbstractSearchSource *> &sources, int row,
                                        AbstractSearchSource *&source, int &sourceRow)
{
    if (row < 0)
        return false;
    for (AbstractSearchSource *candidate : sources) {
        const int count = candidate->rowCount();
        if (row < count) {
            source = candidate;
            sourceRow = row;
            return true;
        }
        // Skip this source's rows. With sources of 3 and 4 rows, table row 5 becomes 5 - 3 = 2,
        // which is row 2 of the second source.
        row -= count;
    }
    return false;
}

int SearchResultTableItemModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return totalRows(*m_sources);
}

int SearchResultTableItemModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Rows may differ in column count, so the widest row of all sources sets the width.
    int columns = 0;
    for (AbstractSearchSource *source : *m_sources) {
        const int rows = source->rowCount();
        for (int row = 0; row < rows; ++row)
            columns = std::max(columns, source->columnCount(row));
    }
    return columns;
}

QVariant SearchResultTableItemModel::data(const QModelIndex &, int) const
{
    // No role has data; the delegate lets the source paint the cell.
    return QVariant();
}

Qt::ItemFlags SearchResultTableItemModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    AbstractSearchSource *source = nullptr;
    int sourceRow = -1;
    // Without the enabled flag the user cannot pick the row by mouse or keys.
    if (index.isValid() && locate(*m_sources, index.row(), source, sourceRow) && !source->rowSelectable(sourceRow))
        result &= ~Qt::ItemIsEnabled;
    return result;
}

void SearchResultTableItemModel::resetModel()
{
    beginResetModel();
    endResetModel();
}

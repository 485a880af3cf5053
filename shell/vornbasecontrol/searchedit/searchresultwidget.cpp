/*
 * Shows the rows of all search sources in one table without headers or grid, and tells the sources
 * what the user does there. The owner calls refresh when results are in: it measures the cells,
 * resets the model and picks the current row. Row changes, double clicks and forwarded keys all
 * end in sendRowEvent, which finds the source concerned.
 */
#include "searchresultwidget.h"

#include "searchedit/abstractsearchsource.h"
#include "searchedit/searchresulttableitemdelegate.h"
#include "searchedit/searchresulttableitemmodel.h"
#include "searchedit/searchresulttableview.h"

#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr auto kMinCellSidePx = 20;
}

SearchResultWidget::SearchResultWidget(const QList<AbstractSearchSource *> *sources, QWidget *parent)
    : BaseWidget(parent, QString())
    , m_sources(sources)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_table = new SearchResultTableView(this);
    m_delegate = new SearchResultTableItemDelegate(m_sources, this);
    m_model = new SearchResultTableItemModel(m_sources, this);
    m_table->setItemDelegate(m_delegate);
    m_table->setModel(m_model);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setShowGrid(false);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(m_table);

    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &SearchResultWidget::onCurrentRowChanged);
    connect(m_table, &QTableView::doubleClicked, this, &SearchResultWidget::onDoubleClicked);
}

SearchResultTableView *SearchResultWidget::tableView() const
{
    return m_table;
}

// While true, the next refresh ignores the old current row and takes the default one.
void SearchResultWidget::setFirstShow(bool firstShow)
{
    m_firstShow = firstShow;
}

void SearchResultWidget::refresh()
{
    // One height serves all rows, the tallest cell deciding; each column gets the width of its own
    // widest cell. Both start from the minimum side.
    int rowHeight = kMinCellSidePx;
    QVector<int> widths;
    for (AbstractSearchSource *source : *m_sources) {
        const int rows = source->rowCount();
        for (int row = 0; row < rows; ++row) {
            const int columns = source->columnCount(row);
            while (widths.size() < columns)
                widths.append(kMinCellSidePx);
            for (int column = 0; column < columns; ++column) {
                const QSize size = source->columnSize(row, column);
                rowHeight = std::max(rowHeight, size.height());
                widths[column] = std::max(widths[column], size.width());
            }
        }
    }
    auto applySizes = [&] {
        for (int column = 0; column < widths.size(); ++column)
            m_table->setColumnWidth(column, widths.at(column));
        m_table->verticalHeader()->setDefaultSectionSize(rowHeight);
        m_table->viewport()->update();
    };
    applySizes();

    // With no rows the model is not reset and the first-show flag stays as it is.
    const int total = SearchResultTableItemModel::totalRows(*m_sources);
    if (total <= 0)
        return;
    int row = -1;
    // Read the current row now, as the reset clears it. Row 8 with only 5 rows left becomes row 4;
    // no current row stays -1.
    if (!m_firstShow) {
        row = m_table->currentIndex().isValid() ? m_table->currentIndex().row() : -1;
        row = std::min(row, total - 1);
    }
    m_model->resetModel();
    // A model reset drops the header's section sizes; give them back.
    applySizes();
    if (row < 0) {
        // The first source's rows open the table, so its own row number is also the table row. An
        // answer out of range falls back to 0.
        row = m_sources->isEmpty() ? 0 : m_sources->first()->defaultSelectRow();
        if (row < 0 || row >= total)
            row = 0;
    }
    // Makes the row current, which sends RowCurrent to its source through onCurrentRowChanged.
    m_table->selectRow(row);
    m_firstShow = false;
    m_table->setFocus();
}

void SearchResultWidget::sendRowEvent(int row, int event)
{
    AbstractSearchSource *source = nullptr;
    int sourceRow = -1;
    // A row that no source covers is dropped.
    if (!SearchResultTableItemModel::locate(*m_sources, row, source, sourceRow))
        return;
    source->rowEvent(sourceRow, static_cast<AbstractSearchSource::RowEvent>(event), QVariant());
}

// Return and Enter activate the current row; moving with the arrow keys is left to the table.
void SearchResultWidget::onKeyPressed(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    const QModelIndex current = m_table->currentIndex();
    if (current.isValid())
        sendRowEvent(current.row(), AbstractSearchSource::RowEnter);
}

void SearchResultWidget::onCurrentRowChanged(const QModelIndex &current, const QModelIndex &)
{
    if (current.isValid())
        sendRowEvent(current.row(), AbstractSearchSource::RowCurrent);
}

void SearchResultWidget::onDoubleClicked(const QModelIndex &index)
{
    if (index.isValid())
        sendRowEvent(index.row(), AbstractSearchSource::RowDoubleClick);
}

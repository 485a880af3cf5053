/*
 * Adds nothing to QTableView beyond passing the parent on.
 */
#include "searchresulttableview.h"

SearchResultTableView::SearchResultTableView(QWidget *parent)
    : QTableView(parent)
{
}

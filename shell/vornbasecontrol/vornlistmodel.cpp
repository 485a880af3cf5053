/*
 * Forwards row counts and data requests to the view and keeps no rows itself, so its answers
 * follow the view's current state.
 */
#include "vornlistmodel.h"

#include "vornlistview.h"

VornListModel::VornListModel(VornListView *view)
    : QAbstractListModel(view)
    , m_view(view)
{
}

int VornListModel::rowCount(const QModelIndex &parent) const
{
    return m_view->rowCount(parent);
}

QVariant VornListModel::data(const QModelIndex &index, int role) const
{
    return m_view->data(index, role);
}

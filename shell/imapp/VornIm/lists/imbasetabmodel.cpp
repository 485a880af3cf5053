/*
 * Turns a cell request into a row and role lookup: the column selects the role, and the virtual
 * value() supplies the data.
 */
#include "lists/imbasetabmodel.h"

#include "records/itemroles.h"

namespace Imx {

ImBaseTabModel::ImBaseTabModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void ImBaseTabModel::setColumnRoleMap(const QMap<int, int> &map)
{
    m_columnRoleMap = map;
}

QVariant ImBaseTabModel::value(int row, int role) const
{
    Q_UNUSED(row)
    Q_UNUSED(role)
    return QVariant();
}

QVariant ImBaseTabModel::cellData(const QModelIndex &index, int role) const
{
    if (role != CellValueRole || !index.isValid())
        return QVariant();
    if (rowCount(index.parent()) <= 0)
        return QVariant();
    // An unmapped column arrives in value() as role -1, so overrides must accept it.
    return value(index.row(), roleOfColumn(index.column()));
}

} // namespace Imx

#pragma once

#include "vornim_global.h"

#include <QAbstractTableModel>
#include <QMap>
#include <QVariant>

namespace Imx {

// Table models of the chat lists map each column to one item role. Derived
// models answer `data` only for CellValueRole: the column's role is looked up
// here and the row's value for it comes from `value`.
class VORNIM_EXPORT ImBaseTabModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ImBaseTabModel(QObject *parent = nullptr);

    void setColumnRoleMap(const QMap<int, int> &map);
    QMap<int, int> columnRoleMap() const { return m_columnRoleMap; }

    virtual QVariant value(int row, int role) const;

protected:
    // -1 when the column has no role.
    int roleOfColumn(int column) const { return m_columnRoleMap.value(column, -1); }

    // The whole `data` of a derived table model.
    QVariant cellData(const QModelIndex &index, int role) const;

private:
    QMap<int, int> m_columnRoleMap;
};

} // namespace Imx

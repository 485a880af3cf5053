#pragma once

#include "vornim_global.h"
#include "diagnosis/diagnosticstocktreeitem.h"
#include "records/useritem.h"

#include <QAbstractItemModel>
#include <QMap>
#include <QVector>

namespace Imx {

// Customers of one diagnosis tab grouped by the product they bought: group
// rows at the top level, customer rows below them. Only contacts get nodes.
class VORNIM_EXPORT DiagnosticstockModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit DiagnosticstockModel(QObject *parent = nullptr);
    ~DiagnosticstockModel() override;

    void setUserItems(const QVector<UserItem> &rows);
    void addUserItem(const UserItem &row);
    void removeUserItem(quint64 uid);
    void updateUserItems(const QMap<quint64, UserItem> &rows);

    // The node behind an index; the invisible root for an invalid one.
    DiagnosticstockTreeItem *itemOf(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    // The node data of a contact's row; false when the uid is no contact.
    static bool nodeData(const UserItem &row, DiagnosticstockItemData *data);
    DiagnosticstockTreeItem *groupOf(quint32 productId) const;

    DiagnosticstockTreeItem *m_root;
};

} // namespace Imx

/*
 * Declares the model behind the label tree, filled by TagDataProvider and clicked through
 * TagBuildTreeView. Ticks live in the nodes, not in a view selection, so they survive repaints and
 * collapsing.
 */
#pragma once

#include "records/innercustomer.h"
#include "tag/labelwithcustomers.h"
#include "tag/tagtreeitem.h"
#include "vornim_global.h"

#include <QAbstractItemModel>
#include <QMap>
#include <QSet>
#include <QVector>

namespace Imx {

// Customers grouped by label, two levels below an invisible root, with a
// tick per node. Column 0 is the tick, column 1 the name.
class VORNIM_EXPORT TagBuildTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit TagBuildTreeModel(QObject *parent = nullptr);
    ~TagBuildTreeModel() override;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setTagGroups(const QVector<LabelWithCustomers> &groups);
    // Puts in one new label and takes its customers out of the group with id 0.
    void addTagGroup(const LabelWithCustomers &group);
    // Called when a head image download has finished; tagId names the group to repaint.
    void refreshHeadIcons(const QVector<quint64> &uids, quint64 tagId);
    void clearData();
    void selectAll(bool state);
    // Toggles the tick of a customer or of a whole group; indexes outside column 0 are ignored.
    void clickItem(const QModelIndex &index);
    void setUidChecked(quint64 uid, bool state);
    // setUidChecked for many customers at once, in one pass.
    void setUidsChecked(const QSet<quint64> &uids, bool state);

    TagTreeItem *rootItem() const { return m_root; }

signals:
    // Emitted for clicks and for selectAll, not for setUidChecked or setUidsChecked. bClick is the
    // new tick state of the listed customers.
    void signalClickUserIds(const QVector<Imx::InnerCustomer> &customers, bool bClick);
    void signalClickAllItem(bool bCheck);

private:
    TagTreeItem *itemOf(const QModelIndex &index) const;
    QModelIndex indexOf(TagTreeItem *item, int column) const;
    TagTreeItem *makeGroupNode(const LabelWithCustomers &group) const;
    void updateParentChecked(TagTreeItem *item);
    void emitGroupRows(TagTreeItem *group);
    static InnerCustomer contactOf(quint64 uid);

    // Owned by the model and deleted in its destructor. It is never null after construction, and
    // invalid indexes resolve to it.
    TagTreeItem *m_root = nullptr;
    QVector<LabelWithCustomers> m_groups;
    QMap<quint64, LabelWithCustomers> m_groupMap;
};

} // namespace Imx

/*
 * Declares the tree view that label pages use as their single access to labels, customers and
 * ticks. Its signals repeat those of the model with the same arguments.
 */
#pragma once

#include "immsgmanager/imrecords.h"
#include "records/innercustomer.h"
#include "vornim_global.h"

#include <QSet>
#include <QTreeView>
#include <QVector>

namespace Imx {

class TagBuildTreeModel;
class TagDataProvider;

// The label tree of the label-building page; owns its model and provider.
class VORNIM_EXPORT TagBuildTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit TagBuildTreeView(QWidget *parent = nullptr);

    // Returns at once; the tree changes when the provider's replies arrive.
    virtual void loadData();
    virtual void clearData();
    // Refers to the provider's own list, which later replies and clearData change; copy it to keep
    // it.
    const QVector<LabelInfo> &getTagList() const;
    void createTag(const QString &name, const QVector<quint64> &uids);
    void setUidChecked(quint64 uid, bool state);
    void setUidsChecked(const QSet<quint64> &uids, bool state);

    TagBuildTreeModel *treeModel() const { return m_model; }
    TagDataProvider *provider() const { return m_provider; }

signals:
    void signalClickUserIds(const QVector<Imx::InnerCustomer> &customers, bool bClick);
    void signalClickAllItem(bool bCheck);

public slots:
    void slotClicked(QModelIndex index);
    void onExpanded(QModelIndex index);
    void slotModelReset();
    void slotCurrentRangeChanged();

private:
    // Both objects are children of the view, so Qt deletes them with it.
    TagBuildTreeModel *m_model = nullptr;
    TagDataProvider *m_provider = nullptr;
};

} // namespace Imx

/*
 * Links nodes into a tree by plain pointers: down to owned children, up to a parent that is not
 * owned.
 */
#pragma once

#include "vornim_global.h"

#include <QList>
#include <QString>

namespace Imx {

struct TagTreeItemData
{
    quint64 tagId = 0;
    quint64 uid = 0;
    QString name;
    QString headIcon;
    bool bCheck = false;
    bool isCustomer = false;
};

// One node of the label tree; owns its children.
class VORNIM_EXPORT TagTreeItem
{
public:
    // Sets only the link upwards; the parent lists the item after appendChild, insertChild or
    // setChildren, none of which changes m_parent.
    explicit TagTreeItem(const TagTreeItemData &data, TagTreeItem *parent = nullptr);
    ~TagTreeItem();
    // Copying is off because two nodes would delete the same children.
    TagTreeItem(const TagTreeItem &) = delete;
    TagTreeItem &operator=(const TagTreeItem &) = delete;

    void appendChild(TagTreeItem *item);
    void insertChild(int position, TagTreeItem *item);
    TagTreeItem *child(int row) const;
    int childCount() const { return m_children.size(); }
    // Copies the list, not the nodes, which stay owned by this item.
    QList<TagTreeItem *> children() const { return m_children; }
    TagTreeItem *parentItem() const { return m_parent; }
    int row() const;
    void clearChildren();
    void setChildren(const QList<TagTreeItem *> &children, bool deleteOld);
    TagTreeItemData itemData() const { return m_data; }
    void setItemData(const TagTreeItemData &data) { m_data = data; }
    // In-place access for walks over large trees.
    TagTreeItemData &data() { return m_data; }

private:
    QList<TagTreeItem *> m_children;
    TagTreeItem *m_parent = nullptr;
    TagTreeItemData m_data;
};

} // namespace Imx

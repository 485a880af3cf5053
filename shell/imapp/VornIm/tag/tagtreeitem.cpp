/*
 * Implements a tree node that deletes its children, so deleting a node frees its whole subtree.
 */
#include "tag/tagtreeitem.h"

namespace Imx {

TagTreeItem::TagTreeItem(const TagTreeItemData &data, TagTreeItem *parent)
    : m_parent(parent)
    , m_data(data)
{
}

TagTreeItem::~TagTreeItem()
{
    qDeleteAll(m_children);
}

void TagTreeItem::appendChild(TagTreeItem *item)
{
    m_children.append(item);
}

void TagTreeItem::insertChild(int position, TagTreeItem *item)
{
    if (position < 0 || position > m_children.size())
        position = m_children.size();
    m_children.insert(position, item);
}

TagTreeItem *TagTreeItem::child(int row) const
{
    return row >= 0 && row < m_children.size() ? m_children.at(row) : nullptr;
}

// Index among the parent's children, 0 for a root, -1 if the parent does not list this item.
int TagTreeItem::row() const
{
    if (!m_parent)
        return 0;
    return m_parent->m_children.indexOf(const_cast<TagTreeItem *>(this));
}

void TagTreeItem::clearChildren()
{
    qDeleteAll(m_children);
    m_children.clear();
}

// With deleteOld false the old children are neither freed nor kept, so the caller must hold them.
// With true, no old child may appear in the new list.
void TagTreeItem::setChildren(const QList<TagTreeItem *> &children, bool deleteOld)
{
    if (deleteOld)
        qDeleteAll(m_children);
    m_children = children;
}

} // namespace Imx

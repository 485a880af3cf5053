/*
 * Holds the label tree with its ticks and turns clicks into customer lists. Each index carries a
 * raw TagTreeItem pointer, so changes that create or delete items run inside a model reset, while
 * tick and icon changes mostly use dataChanged. Clicks enter through clickItem and selectAll,
 * which emit signalClickUserIds; setUidChecked and setUidsChecked change ticks on behalf of others
 * and do not emit it. updateParentChecked carries a customer's tick up to its group.
 */
#include "tag/tagbuildtreemodel.h"

#include "datamgr/iminnerdatamgr.h"
#include "records/itemroles.h"

#include <QSet>

#include <algorithm>

namespace Imx {

namespace {

// Falls back to the nickname when the name is empty.
QString nameOf(const InnerCustomer &c)
{
    return c.customer.userinfo.name.empty() ? QString::fromStdString(c.customer.userinfo.nickname) : QString::fromStdString(c.customer.userinfo.name);
}

// Takes the id of the surrounding group, so a customer with two labels becomes two items with the
// same uid and separate ticks.
TagTreeItemData customerData(quint64 tagId, const InnerCustomer &c)
{
    TagTreeItemData d;
    d.tagId = tagId;
    d.uid = c.customer.userinfo.uid;
    d.name = nameOf(c);
    d.headIcon = ImInnerDataMgr::instance()->getUserHeadIcon(qint64(d.uid), 0xFFFFFFFFu);
    d.isCustomer = true;
    return d;
}

} // namespace

TagBuildTreeModel::TagBuildTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
    , m_root(new TagTreeItem(TagTreeItemData()))
{
}

TagBuildTreeModel::~TagBuildTreeModel()
{
    // The root has no QObject parent that would free it.
    delete m_root;
}

int TagBuildTreeModel::columnCount(const QModelIndex &) const
{
    return 2;
}

TagTreeItem *TagBuildTreeModel::itemOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<TagTreeItem *>(index.internalPointer()) : m_root;
}

int TagBuildTreeModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, the usual Qt convention. Callers holding an index in column 1
    // must go to its column 0 sibling first, as the view's onExpanded does.
    if (parent.column() > 0)
        return 0;
    return itemOf(parent)->childCount();
}

QModelIndex TagBuildTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex checks row and column against rowCount and columnCount, so child is asked only for
    // rows that exist.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    TagTreeItem *child = itemOf(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex TagBuildTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return QModelIndex();
    TagTreeItem *p = itemOf(child)->parentItem();
    // The root is not exposed: groups report an invalid parent, which makes them top-level rows.
    if (!p || p == m_root)
        return QModelIndex();
    // Qt's model checks want parents in column 0.
    return createIndex(p->row(), 0, p);
}

// Reverse of itemOf: the root gives the invalid index, which Qt reads as the top level.
QModelIndex TagBuildTreeModel::indexOf(TagTreeItem *item, int column) const
{
    if (!item || item == m_root)
        return QModelIndex();
    return createIndex(item->row(), column, item);
}

QVariant TagBuildTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // Both columns answer alike; the delegate of the column decides whether tick or name is drawn.
    const TagTreeItemData &d = itemOf(index)->data();
    switch (role) {
    case RowRole:
        return index.row();
    case HeadIconRole:
        return d.headIcon;
    case DisplayNameRole:
    case TagNameRole:
        return d.name;
    case TagCheckedRole:
        return d.bCheck;
    default:
        return QVariant();
    }
}

Qt::ItemFlags TagBuildTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractItemModel::flags(index);
}

QVariant TagBuildTreeModel::headerData(int, Qt::Orientation, int) const
{
    return QVariant();
}

// The node already knows m_root as its parent but is not yet among its children; the caller
// chooses the position and inserts it.
TagTreeItem *TagBuildTreeModel::makeGroupNode(const LabelWithCustomers &group) const
{
    TagTreeItemData g;
    g.tagId = group.id;
    g.name = QString::fromStdString(group.name);
    auto *node = new TagTreeItem(g, m_root);
    for (const InnerCustomer &c : group.customers)
        node->appendChild(new TagTreeItem(customerData(group.id, c), node));
    return node;
}

void TagBuildTreeModel::setTagGroups(const QVector<LabelWithCustomers> &groups)
{
    // The reset must begin before the old items go, because views still hold indexes that point to
    // them.
    beginResetModel();
    m_root->clearChildren();
    m_groups = groups;
    m_groupMap.clear();
    for (const LabelWithCustomers &g : groups)
        m_groupMap.insert(g.id, g);
    for (const LabelWithCustomers &g : groups)
        m_root->appendChild(makeGroupNode(g));
    endResetModel();
}

// Adds a freshly created label without loading the tree again. Existing ticks and items stay,
// apart from the customers that move out of the group with id 0.
void TagBuildTreeModel::addTagGroup(const LabelWithCustomers &group)
{
    beginResetModel();
    m_groups.insert(m_groups.isEmpty() ? 0 : 1, group);
    m_groupMap.insert(group.id, group);
    TagTreeItem *node = makeGroupNode(group);
    // Goes behind the first group, or to row 0 if the tree is empty. With groups 0, 7, 9 a new
    // group 12 gives 0, 12, 7, 9.
    m_root->insertChild(m_root->childCount() == 0 ? 0 : 1, node);
    QSet<quint64> uids;
    for (const InnerCustomer &c : group.customers)
        uids.insert(c.customer.userinfo.uid);
    for (TagTreeItem *g : m_root->children()) {
        if (g->data().tagId != 0)
            continue;
        // Customers who just got a label leave the group with id 0. If it holds uids 1, 2, 3 and
        // the new label has 2, then 1 and 3 are kept in their order.
        QList<TagTreeItem *> keep;
        for (TagTreeItem *c : g->children()) {
            if (uids.contains(c->data().uid))
                delete c;
            else
                keep << c;
        }
        g->setChildren(keep, false);
        break;
    }
    endResetModel();
}

// Repaints both columns of the group's customers, but not the group's own row. For three customers
// the range runs from row 0 to row 2; an empty group has no last row, hence the check.
void TagBuildTreeModel::emitGroupRows(TagTreeItem *group)
{
    const QModelIndex parent = indexOf(group, 0);
    if (group->childCount() > 0)
        emit dataChanged(index(0, 0, parent), index(group->childCount() - 1, 1, parent));
}

// Reads the icons of the whole group again, whatever uids were passed. Does nothing if the group
// has gone since the download began.
void TagBuildTreeModel::refreshHeadIcons(const QVector<quint64> &, quint64 tagId)
{
    for (TagTreeItem *g : m_root->children()) {
        if (g->data().tagId != tagId)
            continue;
        for (TagTreeItem *c : g->children())
            c->data().headIcon = ImInnerDataMgr::instance()->getUserHeadIcon(qint64(c->data().uid), 0xFFFFFFFFu);
        emitGroupRows(g);
        return;
    }
}

void TagBuildTreeModel::clearData()
{
    m_groups.clear();
    m_groupMap.clear();
}

// An unknown uid yields a default-constructed record, not an error.
InnerCustomer TagBuildTreeModel::contactOf(quint64 uid)
{
    return ImInnerDataMgr::instance()->getMailListMap().value(uid);
}

// Sets the tick on groups and customers alike and reports each customer once, even if several
// labels hold them: uid 5 under two labels is one entry in picked.
void TagBuildTreeModel::selectAll(bool state)
{
    beginResetModel();
    QMap<quint64, InnerCustomer> picked; // ascending uid, one per uid
    const QMap<quint64, InnerCustomer> &contacts = ImInnerDataMgr::instance()->getMailListMap();
    for (TagTreeItem *g : m_root->children()) {
        g->data().bCheck = state;
        for (TagTreeItem *c : g->children()) {
            c->data().bCheck = state;
            const quint64 uid = c->data().uid;
            if (!picked.contains(uid))
                picked.insert(uid, contacts.value(uid));
        }
    }
    endResetModel();
    // Emitted after the reset has ended, so that receivers may query or change the model.
    emit signalClickUserIds(picked.values().toVector(), state);
}

// Expects the item's own tick to be set already and derives the parent's from its children. Take a
// ticked group with A and B: unticking A leaves it mixed, so the group stays ticked; unticking B
// as well makes the children uniform and unticks the group.
void TagBuildTreeModel::updateParentChecked(TagTreeItem *item)
{
    TagTreeItem *p = item->parentItem();
    while (p) {
        bool anyTrue = false;
        bool anyFalse = false;
        for (TagTreeItem *c : p->children())
            (c->data().bCheck ? anyTrue : anyFalse) = true;
        // A mixed group keeps its tick.
        if (anyTrue && anyFalse)
            return;
        p->data().bCheck = anyTrue;
        if (p == m_root)
            return;
        // For a customer the walk ends here, at its group. The root's tick is touched only when a
        // group itself is passed in.
        if (p->parentItem() == m_root) {
            emit signalClickAllItem(p->data().bCheck);
            return;
        }
        p = p->parentItem();
    }
}

void TagBuildTreeModel::clickItem(const QModelIndex &index)
{
    if (!index.isValid() || index.column() != 0)
        return;
    TagTreeItem *item = itemOf(index);
    if (item->data().isCustomer) {
        // The new state comes from the item's own tick, so a click on a mixed group that kept its
        // tick unticks the whole group.
        const bool state = !item->data().bCheck;
        item->data().bCheck = state;
        const InnerCustomer record = contactOf(item->data().uid);
        updateParentChecked(item);
        // The group's tick may have changed too, and its row needs its own repaint.
        const QModelIndex parentIndex = indexOf(item->parentItem(), 0);
        if (parentIndex.isValid())
            emit dataChanged(parentIndex, parentIndex);
        emit signalClickUserIds({record}, state);
    } else {
        const bool state = !item->data().bCheck;
        item->data().bCheck = state;
        QVector<InnerCustomer> records;
        for (TagTreeItem *c : item->children()) {
            c->data().bCheck = state;
            records << contactOf(c->data().uid);
        }
        // Any child would serve, since they now share one state; passing a child lets the walk
        // start at this group. An empty group has none, so the group itself is passed.
        updateParentChecked(item->childCount() > 0 ? item->children().last() : item);
        emitGroupRows(item);
        emit signalClickUserIds(records, state);
    }
    emit dataChanged(index, index);
}

// Does not stop at the first hit, because a customer appears once under each of their labels.
// Unknown uids change nothing.
void TagBuildTreeModel::setUidChecked(quint64 uid, bool state)
{
    for (TagTreeItem *g : m_root->children()) {
        for (TagTreeItem *c : g->children()) {
            if (c->data().uid != uid)
                continue;
            c->data().bCheck = state;
            updateParentChecked(c);
            const QModelIndex i = indexOf(c, 0);
            emit dataChanged(i, indexOf(c, 1));
            const QModelIndex gi = indexOf(g, 0);
            emit dataChanged(gi, gi);
        }
    }
}

void TagBuildTreeModel::setUidsChecked(const QSet<quint64> &uids, bool state)
{
    // One walk over the tree, then one parent update and one repaint per
    // touched group: the chosen strip may hold ten thousand customers.
    for (TagTreeItem *g : m_root->children()) {
        TagTreeItem *touched = nullptr;
        for (TagTreeItem *c : g->children()) {
            if (!uids.contains(c->data().uid))
                continue;
            c->data().bCheck = state;
            // One changed child is enough for the parent update, which looks at the whole group
            // anyway.
            touched = c;
        }
        if (!touched)
            continue;
        updateParentChecked(touched);
        emitGroupRows(g);
        const QModelIndex gi = indexOf(g, 0);
        emit dataChanged(gi, gi);
    }
}

} // namespace Imx

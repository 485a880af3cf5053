#include "diagnosis/diagnosticstockmodel.h"

#include "diagnosis/diagnosiscache.h"
#include "records/itemroles.h"

#include <QVector>

namespace Imx {

namespace {
const char kOtherUsers[] = "其他用户";
constexpr unsigned int kAnyHeadKind = 0xFFFFFFFFu;
} // namespace

DiagnosticstockModel::DiagnosticstockModel(QObject *parent)
    : QAbstractItemModel(parent)
    , m_root(new DiagnosticstockTreeItem(DiagnosticstockItemData()))
{
}

DiagnosticstockModel::~DiagnosticstockModel()
{
    delete m_root;
}

bool DiagnosticstockModel::nodeData(const UserItem &row, DiagnosticstockItemData *data)
{
    const QMap<quint64, InnerCustomer> &contacts = DiagnosisCache::contacts();
    const auto contact = contacts.constFind(row.uid);
    if (contact == contacts.constEnd())
        return false;
    const Customer &customer = contact->customer;
    data->item = row;
    data->productId = customer.product_id;
    data->productName = QString::fromStdString(customer.product_name);
    if (data->productName.isEmpty())
        data->productName = QString::fromUtf8(kOtherUsers);
    data->groupName = QString::fromStdString(customer.group_name);
    data->isCustomer = false;
    return true;
}

DiagnosticstockTreeItem *DiagnosticstockModel::groupOf(quint32 productId) const
{
    for (int i = 0; i < m_root->childCount(); ++i) {
        DiagnosticstockTreeItem *group = m_root->child(i);
        if (group->dataRef().productId == productId)
            return group;
    }
    return nullptr;
}

DiagnosticstockTreeItem *DiagnosticstockModel::itemOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return m_root;
    return static_cast<DiagnosticstockTreeItem *>(index.internalPointer());
}

void DiagnosticstockModel::setUserItems(const QVector<UserItem> &rows)
{
    beginResetModel();
    m_root->clearChildren();
    QVector<quint32> order;
    QMap<quint32, QVector<DiagnosticstockItemData>> groups;
    for (const UserItem &row : rows) {
        DiagnosticstockItemData data;
        if (!nodeData(row, &data))
            continue;
        if (!groups.contains(data.productId))
            order.append(data.productId);
        groups[data.productId].append(data);
    }
    for (quint32 productId : qAsConst(order)) {
        const QVector<DiagnosticstockItemData> &members = groups[productId];
        auto *group = new DiagnosticstockTreeItem(members.first(), m_root);
        m_root->appendChild(group);
        for (DiagnosticstockItemData data : members) {
            data.isCustomer = true;
            group->appendChild(new DiagnosticstockTreeItem(data, group));
        }
    }
    endResetModel();
}

void DiagnosticstockModel::addUserItem(const UserItem &row)
{
    DiagnosticstockItemData data;
    if (!nodeData(row, &data))
        return;
    data.isCustomer = true;
    if (DiagnosticstockTreeItem *group = groupOf(data.productId)) {
        const int n = group->childCount();
        beginInsertRows(createIndex(group->row(), 0, group), n, n);
        group->appendChild(new DiagnosticstockTreeItem(data, group));
        endInsertRows();
        return;
    }
    beginResetModel();
    DiagnosticstockItemData groupData = data;
    groupData.isCustomer = false;
    auto *group = new DiagnosticstockTreeItem(groupData, m_root);
    m_root->appendChild(group);
    group->appendChild(new DiagnosticstockTreeItem(data, group));
    endResetModel();
}

void DiagnosticstockModel::removeUserItem(quint64 uid)
{
    beginResetModel();
    // Every group is searched, not only the one of the contact's current
    // product: the contact record may have changed since the row went in.
    for (int g = m_root->childCount() - 1; g >= 0; --g) {
        DiagnosticstockTreeItem *group = m_root->child(g);
        for (int c = 0; c < group->childCount(); ++c) {
            DiagnosticstockTreeItem *node = group->child(c);
            if (node->dataRef().item.uid == uid) {
                group->removeChild(node);
                break;
            }
        }
        if (group->childCount() == 0)
            m_root->removeChild(group);
    }
    endResetModel();
}

void DiagnosticstockModel::updateUserItems(const QMap<quint64, UserItem> &rows)
{
    for (int g = 0; g < m_root->childCount(); ++g) {
        DiagnosticstockTreeItem *group = m_root->child(g);
        int first = -1;
        int last = -1;
        for (int c = 0; c < group->childCount(); ++c) {
            DiagnosticstockTreeItem *node = group->child(c);
            DiagnosticstockItemData data = node->data();
            const auto found = rows.constFind(data.item.uid);
            if (found == rows.constEnd())
                continue;
            data.item = *found;
            data.item.headIcon = DiagnosisCache::headIcon(data.item.uid, kAnyHeadKind);
            node->setData(data);
            if (first < 0)
                first = c;
            last = c;
        }
        if (first >= 0) {
            const QModelIndex parent = createIndex(g, 0, group);
            emit dataChanged(index(first, 0, parent), index(last, 0, parent));
        }
    }
    if (m_root->childCount() > 0)
        emit dataChanged(index(0, 0), index(m_root->childCount() - 1, 0));
}

QModelIndex DiagnosticstockModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    DiagnosticstockTreeItem *child = itemOf(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex DiagnosticstockModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return QModelIndex();
    DiagnosticstockTreeItem *parentNode = itemOf(child)->parentItem();
    if (!parentNode || parentNode == m_root)
        return QModelIndex();
    return createIndex(parentNode->row(), 0, parentNode);
}

int DiagnosticstockModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return itemOf(parent)->childCount();
}

int DiagnosticstockModel::columnCount(const QModelIndex &) const
{
    return 1;
}

Qt::ItemFlags DiagnosticstockModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractItemModel::flags(index);
}

QVariant DiagnosticstockModel::headerData(int, Qt::Orientation, int) const
{
    return QVariant();
}

QVariant DiagnosticstockModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const DiagnosticstockItemData &d = itemOf(index)->dataRef();
    const UserItem &u = d.item;
    switch (role) {
    case Qt::TextAlignmentRole: return int(Qt::AlignLeft);
    case RowRole: return index.row();
    case UnreadCountRole: return u.unreadCount;
    case HeadIconRole: return u.headIcon;
    case DisplayNameRole: return u.displayName;
    case UidRole: return QVariant::fromValue(u.uid);
    case LastMsgRole: return u.lastMsg;
    case MsgTimeRole: return uint(u.msgTime);
    case MsgDirectionRole: return int(u.msgDirection);
    case RoleCodeRole: return uint(u.role);
    case ProductNameRole: return d.productName;
    case GroupTextRole: return d.groupName;
    case ProductIdRole: return uint(d.productId);
    default: return QVariant();
    }
}

} // namespace Imx

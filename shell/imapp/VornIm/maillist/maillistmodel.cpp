/*
 * Serves customer records as a table whose columns are defined by a column-to-role map, and keeps
 * the check marks of its rows. m_rows gives the order and the displayed data, m_rowMap holds
 * copies by uid, and m_checkedMap the uids found checked. Because the records are copied, a
 * changed mark has to be written to both the row and its copy. Single changes report a summary
 * state through stateChanged, while onStateChanged applies a check-all state to every row.
 */
#include "maillist/maillistmodel.h"

#include "helpers/imhelpers.h"
#include "datamgr/iminnerdatamgr.h"
#include "records/itemroles.h"

#include <limits>

#include <QSet>

#include <algorithm>
#include <iterator>

namespace Imx {

namespace {

QVariant amountText(double v)
{
    // The largest double marks an amount that is not available and is shown as dashes rather than
    // as a number.
    if (v == std::numeric_limits<double>::max())
        return QStringLiteral("--");
    return formatAmountText(v, 2);
}

QString sharesAgeText(const std::string &code)
{
    if (code == "A")
        return QStringLiteral("1年以下");
    if (code == "B")
        return QStringLiteral("1-3年");
    if (code == "C")
        return QStringLiteral("3年以上");
    return QStringLiteral("--");
}

QString ageText(const std::string &code)
{
    static const char *const texts[] = {"30以下", "30-45", "45以上", "30-65", "65以上", "30-50", "50-65"};
    // The size and range checks keep the array index within 0 to 6. "C" gives index 2, "45以上"; an
    // empty code, "H" or "AB" gives dashes.
    if (code.size() == 1 && code[0] >= 'A' && code[0] <= 'G')
        return QString::fromUtf8(texts[code[0] - 'A']);
    return QStringLiteral("--");
}

} // namespace

MailListModel::MailListModel(QObject *parent)
    : ImBaseTabModel(parent)
{
}

QVariant MailListModel::data(const QModelIndex &index, int role) const
{
    if (m_rows.isEmpty())
        return QVariant();
    return cellData(index, role);
}

QVariant MailListModel::value(int row, int role) const
{
    // Callers may pass a row directly without an index, so the range is checked here too.
    if (row < 0 || row >= m_rows.size())
        return QVariant();
    const InnerCustomer &r = m_rows.at(row);
    const Customer &c = r.customer;
    switch (role) {
    case CheckedRole:
        return r.bChecked;
    case HeadIconRole:
        return ImInnerDataMgr::instance()->getUserHeadIcon(qint64(c.userinfo.uid), 0xFFFFFFFFu);
    case DisplayNameRole:
        // The nickname stands in when the customer has no name.
        return c.userinfo.name.empty() ? QString::fromStdString(c.userinfo.nickname) : QString::fromStdString(c.userinfo.name);
    case UidRole:
    case CustomerUidRole:
        return QVariant::fromValue<quint64>(c.userinfo.uid);
    case RoleCodeRole:
        switch (r.role) {
        case 21:
            return QStringLiteral("前端");
        case 22:
            return QStringLiteral("后端");
        case 23:
            return QStringLiteral("客服");
        // Other role codes leave the cell empty instead of showing a number.
        default:
            return QVariant();
        }
    case AssetsRole:
        return amountText(c.assets);
    case RealAssetsRole:
        return amountText(c.real_assets);
    case SharesAgeRole:
        return sharesAgeText(c.shares_age);
    case AgeRole:
        return ageText(c.age);
    case FirstChatTimeRole:
        // Chat times leave the model as raw numbers, not as text like the amounts, so whoever
        // displays them has to format them.
        return QVariant::fromValue<quint32>(r.firstChatTime);
    case LastChatTimeRole:
        return QVariant::fromValue<quint32>(r.lastChatTime);
    case DashRole:
        return QStringLiteral("--");
    case OnlineRole:
        return r.bOnline ? QStringLiteral("在线") : QStringLiteral("不在线");
    case ProductNameRole:
        return QString::fromStdString(c.product_name);
    case ProductIdRole:
        return QVariant::fromValue<quint32>(c.product_id);
    // Columns without a role also end here, with role -1.
    default:
        return QVariant();
    }
}

Qt::ItemFlags MailListModel::flags(const QModelIndex &index) const
{
    if (index.isValid())
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return ImBaseTabModel::flags(index);
}

int MailListModel::rowCount(const QModelIndex &parent) const
{
    // Rows exist only at the top level; a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : m_rows.size();
}

int MailListModel::columnCount(const QModelIndex &parent) const
{
    // The count is the size of the role map, so there are no columns until the map is set, and its
    // keys must run from 0 without gaps.
    return parent.isValid() ? 0 : columnRoleMap().size();
}

QModelIndex MailListModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

QVariant MailListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Money columns are read largest first: a first click sorts descending.
    if (role == Qt::InitialSortOrderRole && orientation == Qt::Horizontal)
        return int(Qt::DescendingOrder);
    return ImBaseTabModel::headerData(section, orientation, role);
}

bool MailListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Marks can be set only through column 0, whichever column shows them.
    if (!index.isValid() || index.model() != this || index.column() != 0 || index.row() >= m_rows.size())
        return false;
    if (role != Qt::CheckStateRole && role != CheckedRole)
        return false;
    // A full reset makes attached views drop their selection and current index, so callers should
    // not rely on either afterwards.
    beginResetModel();
    m_rows[index.row()].bChecked = value.toBool();
    const quint64 uid = m_rows.at(index.row()).customer.userinfo.uid;
    if (m_rowMap.contains(uid))
        m_rowMap[uid].bChecked = value.toBool();
    endResetModel();
    // Only CheckedRole updates m_checkedMap and emits stateChanged; Qt::CheckStateRole changes the
    // mark alone.
    if (role == CheckedRole)
        recount();
    return true;
}

void MailListModel::recount()
{
    m_checkedMap.clear();
    int count = 0;
    for (const InnerCustomer &r : qAsConst(m_rows)) {
        if (r.bChecked) {
            m_checkedMap.insert(r.customer.userinfo.uid, true);
            // Counted separately because the map would hold a repeated uid once, and the total is
            // compared with the number of rows.
            ++count;
        }
    }
    // With 10 rows, 0 checked gives 0, 4 gives 1 and 10 gives 2. Zero is tested first so that an
    // empty table reports unchecked, not fully checked.
    emit stateChanged(count == 0 ? 0 : (count == m_rows.size() ? 2 : 1));
}

void MailListModel::onStateChanged(int state)
{
    // All marks change under one reset: one reset per row would repaint and
    // re-query a large table once per customer.
    const bool checked = state == 2;
    // Any state other than 2 clears all marks, the partial state 1 included. stateChanged is not
    // emitted, so a connected header gets no echo.
    beginResetModel();
    for (InnerCustomer &r : m_rows)
        r.bChecked = checked;
    for (InnerCustomer &r : m_rowMap)
        r.bChecked = checked;
    endResetModel();
    m_checkedMap.clear();
    if (checked) {
        for (const InnerCustomer &r : qAsConst(m_rows))
            m_checkedMap.insert(r.customer.userinfo.uid, true);
    }
}

// Must run after m_rows has changed, as the map is copied from it. For a repeated uid the last row
// wins.
void MailListModel::rebuildRowMap()
{
    m_rowMap.clear();
    for (const InnerCustomer &r : qAsConst(m_rows))
        m_rowMap.insert(r.customer.userinfo.uid, r);
}

void MailListModel::setMailListVec(const QVector<InnerCustomer> &rows)
{
    beginResetModel();
    m_rows = rows;
    rebuildRowMap();
    endResetModel();
}

void MailListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_rowMap.clear();
    m_checkedMap.clear();
    endResetModel();
}

// Sends no model signals itself, so the caller has to wrap it in a reset, as removeByUid does. The
// loop stops at the first matching row.
void MailListModel::dropUid(quint64 uid)
{
    m_rowMap.remove(uid);
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).customer.userinfo.uid == uid) {
            m_rows.remove(i);
            break;
        }
    }
}

void MailListModel::removeByUid(quint64 uid)
{
    beginResetModel();
    dropUid(uid);
    endResetModel();
}

void MailListModel::removeChecked(const QVector<InnerCustomer> &records)
{
    QSet<quint64> uids;
    // The marks are read from the records passed in, not from the model's own rows; only their
    // uids matter for the removal.
    for (const InnerCustomer &r : records) {
        if (r.bChecked)
            uids.insert(r.customer.userinfo.uid);
    }
    removeUids(uids);
}

void MailListModel::removeUids(const QSet<quint64> &uids)
{
    // One pass over the rows: a label may hold ten thousand customers.
    beginResetModel();
    const auto gone = [&uids](const InnerCustomer &r) { return uids.contains(r.customer.userinfo.uid); };
    // remove_if moves the kept rows forward in their old order and erase cuts off the rest: uids
    // 1, 2, 3, 4 without 2 and 4 become 1, 3.
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), gone), m_rows.end());
    // erase already returns the next entry, so the iterator advances by itself only when the entry
    // stays.
    for (auto it = m_rowMap.begin(); it != m_rowMap.end();)
        it = uids.contains(it.key()) ? m_rowMap.erase(it) : std::next(it);
    for (auto it = m_checkedMap.begin(); it != m_checkedMap.end();)
        it = uids.contains(it.key()) ? m_checkedMap.erase(it) : std::next(it);
    endResetModel();
}

// Searches from the top, so a repeated uid yields its first row; -1 means the customer is not in
// the table.
int MailListModel::rowOfUid(quint64 uid) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).customer.userinfo.uid == uid)
            return i;
    }
    return -1;
}

} // namespace Imx

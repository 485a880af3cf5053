/*
 * Keeps the customers in three vectors indexed by row and a map keyed by uid. Adding checks the
 * map for duplicates and appends to all four; removing edits the map alone and then rebuilds the
 * vectors from it. Each change sits between beginResetModel and endResetModel, so an attached view
 * does not read them out of step.
 */
#include "groupsending/customheadmodel.h"

namespace Imx {

CustomHeadModel::CustomHeadModel(QObject *parent)
    : QAbstractListModel(parent)
{
    registerInnerCustomerMetaType();
}

int CustomHeadModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_customers.size();
}

QVariant CustomHeadModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::UserRole || !index.isValid() || index.row() >= m_customers.size())
        return QVariant();
    return QVariant::fromValue(m_customers.at(index.row()));
}

void CustomHeadModel::addItems(const QVector<InnerCustomer> &customers)
{
    beginResetModel();
    for (const InnerCustomer &c : customers) {
        const quint64 uid = c.customer.userinfo.uid;
        if (m_index.contains(uid))
            continue;
        m_customers << c;
        m_uids << uid;
        m_headUrls << QString::fromStdString(c.customer.userinfo.url);
        // m_customers has already grown here, so size() - 1 is the new row: 0 for the first
        // customer.
        m_index.insert(uid, Entry{m_customers.size() - 1, c});
    }
    endResetModel();
}

void CustomHeadModel::rebuild()
{
    m_customers.clear();
    m_uids.clear();
    m_headUrls.clear();
    int row = 0;
    // QMap iterates by ascending key: after adding uids 9, 3, 5 and removing 3, the rows are 5, 9.
    for (auto it = m_index.begin(); it != m_index.end(); ++it) {
        it->row = row++;
        m_customers << it->customer;
        m_uids << it.key();
        m_headUrls << QString::fromStdString(it->customer.customer.userinfo.url);
    }
}

void CustomHeadModel::removeItems(const QVector<InnerCustomer> &customers)
{
    beginResetModel();
    for (const InnerCustomer &c : customers)
        m_index.remove(c.customer.userinfo.uid);
    rebuild();
    endResetModel();
}

void CustomHeadModel::removeUid(quint64 uid)
{
    beginResetModel();
    m_index.remove(uid);
    rebuild();
    endResetModel();
}

void CustomHeadModel::clearItems()
{
    beginResetModel();
    m_customers.clear();
    m_uids.clear();
    m_headUrls.clear();
    m_index.clear();
    endResetModel();
}

QVector<QString> CustomHeadModel::headUrls(int first, int count) const
{
    if (first < 0 || count <= 0 || first >= m_headUrls.size())
        return {};
    return m_headUrls.mid(first, count);
}

void CustomHeadModel::updateRange(int, int)
{
    // The range is not used; an empty reset makes attached views read and draw the rows again.
    beginResetModel();
    endResetModel();
}

} // namespace Imx

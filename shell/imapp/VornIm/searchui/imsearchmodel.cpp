/*
 * Keeps the drop-down's rows and hands each one out whole through the display role. The view
 * replaces them with setUserData, reads those in sight with recentItem and later brings their
 * picture paths back through updateForItem. Replacing or clearing resets the model, while new
 * paths signal only the window's rows.
 */
#include "imsearchmodel.h"

#include "imsearchdelegate.h"

#include <algorithm>

IMSearchModel::IMSearchModel(QObject *parent)
    : QAbstractListModel(parent)
{
    qRegisterMetaType<SearchItemData>();
    qRegisterMetaType<QList<SearchItemData>>();
    // Views and tools that read the display role as text get the row's caption.
    static const bool converterRegistered = QMetaType::registerConverter<SearchItemData, QString>(
        [](const SearchItemData &item) { return IMSearchDelegate::displayText(item.name, item.nickname); });
    Q_UNUSED(converterRegistered)
}

int IMSearchModel::rowCount(const QModelIndex &parent) const
{
    // List rows have no children.
    if (parent.isValid())
        return 0;
    return m_rows.size();
}

QVariant IMSearchModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    return QVariant::fromValue(m_rows.at(index.row()));
}

void IMSearchModel::setUserData(const QVariant &list)
{
    beginResetModel();
    // A variant of another type empties the list.
    m_rows = list.canConvert<QList<SearchItemData>>() ? list.value<QList<SearchItemData>>()
                                                      : QList<SearchItemData>();
    endResetModel();
}

QList<SearchItemData> IMSearchModel::recentItem(int first, int count) const
{
    if (first < 0 || count <= 0 || first >= m_rows.size())
        return {};
    // With 5 rows, first 3 and count 4, this is min(7, 5) - 3 = 2 rows.
    return m_rows.mid(first, std::min(first + count, m_rows.size()) - first);
}

void IMSearchModel::updateForItem(int first, int count, const QList<SearchItemData> &items)
{
    // Matched by uid, not position: the rows may have been replaced while the pictures were
    // fetched. A uid no longer listed is passed over.
    for (const SearchItemData &item : items) {
        for (SearchItemData &row : m_rows) {
            if (row.uid == item.uid) {
                row.headPath = item.headPath;
                break;
            }
        }
    }
    // The window may reach past the rows now shown: signal only rows that exist.
    const int last = std::min(first + count, m_rows.size()) - 1;
    if (first >= 0 && first <= last)
        emit dataChanged(index(first), index(last));
}

void IMSearchModel::refresh()
{
    // The rows stay as they are; the reset only makes views read them again.
    beginResetModel();
    endResetModel();
}

void IMSearchModel::resetModel()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

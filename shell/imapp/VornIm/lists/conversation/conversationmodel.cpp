#include "lists/conversation/conversationmodel.h"

#include "records/itemroles.h"

namespace Imx {

ConversationModel::ConversationModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

QString ConversationModel::keyOf(quint64 uid, quint32 role)
{
    return QStringLiteral("%1,%2").arg(uid).arg(role);
}

int ConversationModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant ConversationModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const UserItem &row = m_rows.at(index.row());
    switch (role) {
    case RowRole: return index.row();
    case UnreadCountRole: return row.unreadCount;
    case HeadIconRole: return row.headIcon;
    case DisplayNameRole: return row.displayName;
    case UidRole: return QVariant::fromValue(row.uid);
    case LastMsgRole: return row.lastMsg;
    case MsgTimeRole: return uint(row.msgTime);
    case MsgDirectionRole: return int(row.msgDirection);
    case RoleCodeRole: return uint(row.role);
    case CurrentUidRole: return QVariant::fromValue(m_currentUid);
    case CurrentRoleCodeRole: return uint(m_currentRole);
    default: return QVariant();
    }
}

void ConversationModel::rebuildKeys()
{
    m_keys.clear();
    for (int i = 0; i < m_rows.size(); ++i)
        m_keys.insert(keyOf(m_rows.at(i)), i);
}

void ConversationModel::setConversations(const QVector<UserItem> &rows)
{
    beginResetModel();
    m_rows = rows;
    rebuildKeys();
    endResetModel();
}

void ConversationModel::updateConversation(const UserItem &row)
{
    beginResetModel();
    const int at = rowOfKey(keyOf(row));
    if (at >= 0 && at < m_rows.size()) {
        m_rows[at] = row;
    } else {
        m_rows.prepend(row);
        rebuildKeys();
    }
    endResetModel();
}

void ConversationModel::updateConversations(const QVector<UserItem> &rows, bool reset)
{
    if (reset) {
        setConversations(rows);
        return;
    }
    beginResetModel();
    for (const UserItem &row : rows) {
        const int at = rowOfKey(keyOf(row));
        if (at >= 0 && at < m_rows.size())
            m_rows[at] = row;
    }
    endResetModel();
}

void ConversationModel::setCurrentUser(quint64 uid, int role)
{
    m_currentUid = uid;
    m_currentRole = quint32(role);
}

} // namespace Imx

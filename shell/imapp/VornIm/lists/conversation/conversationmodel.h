#pragma once

#include "vornim_global.h"
#include "records/useritem.h"

#include <QAbstractListModel>
#include <QMap>
#include <QVector>

namespace Imx {

// Rows of a conversation list. Every change is a whole reset, so the view
// re-selects its conversation after each one. A conversation's key is
// "uid,role".
class VORNIM_EXPORT ConversationModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit ConversationModel(QObject *parent = nullptr);

    static QString keyOf(quint64 uid, quint32 role);
    static QString keyOf(const UserItem &row) { return keyOf(row.uid, row.role); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setConversations(const QVector<UserItem> &rows);
    void updateConversation(const UserItem &row);
    void updateConversations(const QVector<UserItem> &rows, bool reset);
    void setCurrentUser(quint64 uid, int role);

    // Row of a conversation, -1 when the model has none.
    int rowOfKey(const QString &key) const { return m_keys.value(key, -1); }
    const QVector<UserItem> &conversations() const { return m_rows; }

private:
    void rebuildKeys();

    QVector<UserItem> m_rows;
    QMap<QString, int> m_keys;
    quint64 m_currentUid = ~quint64(0);
    quint32 m_currentRole = 0;
};

} // namespace Imx

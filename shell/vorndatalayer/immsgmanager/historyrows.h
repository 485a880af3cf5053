#pragma once

#include <QString>
#include <QtGlobal>

#include <limits>

// What the chat history's statements say of its rows, written once for the
// history and its search index.
namespace HistoryRows {

// The kind of a text message (dataType); the kinds after it are voice,
// image, video and file.
constexpr int kKindText = 11;

// The start id of a page that begins at the newest row.
constexpr qint64 kFromNewest = std::numeric_limits<qint64>::max();

// The rows of the conversation between the own user (:ownA, :ownB) and a
// peer (:peerA, :peerB), either way round; `table` names the table's alias,
// if any, with its dot.
inline QString conversation(const QString &table = QString())
{
    return QStringLiteral("((%1toId = :peerA AND %1fromId = :ownA) OR (%1toId = :ownB AND %1fromId = :peerB))")
        .arg(table);
}

} // namespace HistoryRows

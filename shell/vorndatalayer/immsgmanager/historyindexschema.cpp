#include "historyindexschema.h"
#include "historyrows.h"
#include "historywrite.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <sqlite3.h>

using HistoryIndexSchema::conversationKey;
using HistoryIndexSchema::kAutomergeOff;

namespace {

using HistoryRows::kKindText;

// Layout: the conversation's key and the text, as trigrams of the text's
// characters, case kept as instr compares it. Contentless: the text stays in
// history_table only; detail=column (no positions) keeps the index smaller,
// a word's trigrams being matched as a set and the exact match made on the
// row. A new layout takes new names.
constexpr auto kCreateTable =
    "CREATE VIRTUAL TABLE history_search USING fts5(conv, body, content='', detail=column, "
    "columnsize=0, tokenize='trigram case_sensitive 1')";
// The rows with svrmsgid <= upto are not in the index yet (no row: all are).
constexpr auto kCreateTodo = "CREATE TABLE history_search_todo (upto INTEGER NOT NULL)";
// The bare max() is one seek at the end of the table's key; wrapped in a
// query of its own (to drop an empty table's NULL) SQLite reads every row.
constexpr auto kNewestRow = "SELECT max(svrmsgid) FROM history_table";
constexpr auto kTodoFromNewest = "INSERT INTO history_search_todo (upto) VALUES (?)";

// The rows the program stored whose texts the background work has still to
// add to the index (see OwnRows): written in the store's own transaction,
// removed in the one that adds them.
constexpr auto kCreatePending = "CREATE TABLE history_search_pending (id INTEGER PRIMARY KEY)";

// The row (NEW or OLD) is one the index holds: a text not left to the
// background work, neither to its fill nor among the stored rows pending.
QString inIndex(const char *row)
{
    return QStringLiteral("%1.dataType = %2 AND NOT EXISTS (SELECT 1 FROM history_search_todo WHERE %1.svrmsgid <= upto) "
                          "AND NOT EXISTS (SELECT 1 FROM history_search_pending WHERE id = %1.svrmsgid)")
        .arg(QLatin1String(row), QString::number(kKindText));
}

// A row removed or renumbered while pending is no longer the background
// work's: it never was in the index.
QString dropPending(const char *row)
{
    return QStringLiteral("DELETE FROM history_search_pending WHERE id = %1.svrmsgid;").arg(QLatin1String(row));
}

QString addRow(const char *row)
{
    return QStringLiteral("INSERT INTO history_search (rowid, conv, body) SELECT %1.svrmsgid, %2, %1.msgcontent WHERE %3;")
        .arg(QLatin1String(row), conversationKey(row + QStringLiteral(".fromId"), row + QStringLiteral(".toId")),
             inIndex(row));
}

// A contentless index forgets a row by being told the values it was given.
QString removeRow(const char *row)
{
    return QStringLiteral("INSERT INTO history_search (history_search, rowid, conv, body) "
                          "SELECT 'delete', %1.svrmsgid, %2, %1.msgcontent WHERE %3;")
        .arg(QLatin1String(row), conversationKey(row + QStringLiteral(".fromId"), row + QStringLiteral(".toId")),
             inIndex(row));
}

struct SchemaObject
{
    const char *type;
    const char *name;
    QString create;
};

// While it holds a row, the insert trigger stands aside: the program's own
// batch leaves its texts to the background work (see OwnRows). The row is
// written and removed inside the batch's transaction, so no other
// connection ever sees it: every other writer (an older version, the
// sqlite3 command) goes through the trigger.
constexpr auto kCreateOwnRows = "CREATE TABLE history_search_own_rows (batch INTEGER NOT NULL)";

// The first objects hold the index; the rest (the triggers and the batch
// mark) can be made again without it. The pending rows (the object after
// the index) go with the index: kept with it (made where an earlier layout
// had none), dropped when it is made anew.
constexpr int kIndexTables = 2;
constexpr int kKeptWithIndex = 3;

// A row written or removed while its range is still to do is left to the
// background work, which reads the table as it is then. A REPLACE that
// drops a row without the delete trigger leaves tokens behind: harmless,
// the index only proposes rows and the row itself is matched.
const QVector<SchemaObject> &schemaObjects()
{
    // Never destroyed: the background work may still read them at exit.
    static const QVector<SchemaObject> &objects = *new QVector<SchemaObject>{
        {"table", "history_search", QLatin1String(kCreateTable)},
        {"table", "history_search_todo", QLatin1String(kCreateTodo)},
        {"table", "history_search_pending", QLatin1String(kCreatePending)},
        {"table", "history_search_own_rows", QLatin1String(kCreateOwnRows)},
        {"trigger", "history_search_insert",
         QStringLiteral("CREATE TRIGGER history_search_insert AFTER INSERT ON history_table "
                        "WHEN NOT EXISTS (SELECT 1 FROM history_search_own_rows) BEGIN %1 END")
             .arg(addRow("NEW"))},
        {"trigger", "history_search_delete",
         QStringLiteral("CREATE TRIGGER history_search_delete AFTER DELETE ON history_table BEGIN %1 %2 END")
             .arg(removeRow("OLD"), dropPending("OLD"))},
        {"trigger", "history_search_update",
         QStringLiteral("CREATE TRIGGER history_search_update AFTER UPDATE OF svrmsgid, fromId, toId, dataType, "
                        "msgcontent ON history_table BEGIN %1 %2 %3 END")
             .arg(removeRow("OLD"), dropPending("OLD"), addRow("NEW"))},
    };
    return objects;
}

// The index's triggers an earlier layout of this version made, which kept
// the index whole as these do: replaced, the index itself kept.
const QStringList &earlierTriggers()
{
    static const QStringList &names = *new QStringList{QStringLiteral("history_search_insert"),
                                                       QStringLiteral("history_search_delete"),
                                                       QStringLiteral("history_search_update")};
    return names;
}

// How many of the index's objects the file holds as this version makes
// them, of the first `count`.
QString currentObjectsCount(int count)
{
    QStringList matches;
    for (int i = 0; i < count; ++i) {
        const SchemaObject &object = schemaObjects().at(i);
        QString quoted = object.create;
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        matches << QStringLiteral("(type = '%1' AND name = '%2' AND sql = '%3')")
                       .arg(QLatin1String(object.type), QLatin1String(object.name), quoted);
    }
    return QStringLiteral("SELECT count(*) FROM sqlite_master WHERE ") + matches.join(QStringLiteral(" OR "));
}

// ---- on the background work's connection ----

bool run(sqlite3 *db, const QString &sql)
{
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    qWarning().noquote() << "chat search index:" << sql.left(60) << "failed:" << sqlite3_errmsg(db);
    return false;
}

// The first column of the statement's first row in *value (untouched when
// it gives no row or NULL).
bool readInt(sqlite3 *db, const QString &sql, qint64 *value)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        qWarning().noquote() << "chat search index:" << sql.left(60) << "failed:" << sqlite3_errmsg(db);
        sqlite3_finalize(statement);
        return false;
    }
    const int code = sqlite3_step(statement);
    if (code == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL)
        *value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    if (code == SQLITE_ROW || code == SQLITE_DONE)
        return true;
    qWarning().noquote() << "chat search index:" << sql.left(60) << "failed:" << sqlite3_errmsg(db);
    return false;
}

// Every row the table holds now is still to do (none: nothing is). Read in
// the transaction that makes the triggers: every row stored before they
// were there is in the range.
bool todoFromTable(sqlite3 *db)
{
    qint64 newest = -1;
    if (!readInt(db, QLatin1String(kNewestRow), &newest))
        return false;
    if (newest < 0)
        return true;
    sqlite3_stmt *statement = nullptr;
    int code = sqlite3_prepare_v2(db, kTodoFromNewest, -1, &statement, nullptr);
    if (code == SQLITE_OK) {
        sqlite3_bind_int64(statement, 1, newest);
        code = sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    if (code == SQLITE_DONE)
        return true;
    qWarning().noquote() << "chat search index: to-do range not set:" << sqlite3_errmsg(db);
    return false;
}

int objectsCount(sqlite3 *db, int count)
{
    qint64 value = -1;
    return readInt(db, currentObjectsCount(count), &value) ? int(value) : -1;
}

// Whether the index could have missed no write: FTS5's own tables are all
// there, and so is each trigger that keeps it in step (as this layout or
// the earlier one makes it), and the pending rows too unless the triggers
// are the earlier layout's, which had none. Another writer may drop a
// trigger (the sqlite3 command can): the writes that went by meanwhile
// never reached the index, so it is made anew from the table.
bool indexKeptWhole(sqlite3 *db, bool pendingKept)
{
    QStringList names = earlierTriggers();
    names << QStringLiteral("history_search_data") << QStringLiteral("history_search_idx")
          << QStringLiteral("history_search_config");
    const QString quoted = QLatin1Char('\'') + names.join(QStringLiteral("', '")) + QLatin1Char('\'');
    const QString in = QStringLiteral("FROM sqlite_master WHERE name IN (%1)").arg(quoted);
    qint64 distinct = -1;
    qint64 withPending = -1;
    if (!readInt(db, QStringLiteral("SELECT count(DISTINCT name) ") + in, &distinct)
        || !readInt(db, QStringLiteral("SELECT count(*) ") + in
                            + QStringLiteral(" AND type = 'trigger' AND sql LIKE '%history_search_pending%'"),
                    &withPending))
        return false;
    return distinct == names.size() && (pendingKept || withPending == 0);
}

} // namespace

namespace HistoryIndexSchema {

// The conversation of a and b (either way round) as three characters of the
// supplementary private use area: one trigram, so a conversation is one term
// of the index whatever the size of the history. Plain SQL, because an older
// version's writes run the triggers that compute it. Two conversations may
// share a key; the row's own ids decide.
QString conversationKey(const QString &a, const QString &b)
{
    const QString low = QStringLiteral("min(%1, %2)").arg(a, b);
    const QString high = QStringLiteral("max(%1, %2)").arg(a, b);
    return QStringLiteral("char(983040 + ((%1 % 65536) + 65536) % 65536, 983040 + ((%2 % 65536) + 65536) % 65536, "
                          "983040 + (((%1 / 65536 * 31 + %2 / 65536) % 65536) + 65536) % 65536)")
        .arg(low, high);
}

// Whether the file holds every object as this version makes them: read
// only, on the history's connection.
bool objectsCurrent()
{
    QSqlQuery query;
    return query.exec(currentObjectsCount(schemaObjects().size())) && query.next()
        && query.value(0).toInt() == schemaObjects().size();
}

// The objects as this version makes them, on the background work's
// connection, in one transaction: what an older layout or a broken earlier
// attempt left goes, and the rows already kept are all still to do. An
// index this version made, whole or being filled, stays as it is when only
// the objects around it are new and none that kept it in step went
// missing. A file that is already current is only read.
bool makeObjects(sqlite3 *db)
{
    if (objectsCount(db, schemaObjects().size()) == schemaObjects().size())
        return true;
    // Taken before the rest is read: what the file holds is decided in the
    // transaction that changes it.
    if (!run(db, QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    bool ok = true;
    // Pending rows of a layout other than this one's: made anew, index and all.
    const bool pendingKept = objectsCount(db, kKeptWithIndex) == kKeptWithIndex;
    qint64 pendingThere = 0;
    const bool pendingOther = !pendingKept
        && readInt(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'history_search_pending'"),
                   &pendingThere)
        && pendingThere > 0;
    const bool keepIndex = objectsCount(db, kIndexTables) == kIndexTables && !pendingOther
        && indexKeptWhole(db, pendingKept);
    for (const QString &name : earlierTriggers())
        ok = ok && run(db, QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name));
    const int first = keepIndex ? kKeptWithIndex : 0;
    for (int i = schemaObjects().size() - 1; ok && i >= first; --i) {
        const SchemaObject &object = schemaObjects().at(i);
        ok = run(db, QStringLiteral("DROP %1 IF EXISTS %2").arg(QLatin1String(object.type), QLatin1String(object.name)));
    }
    if (keepIndex && !pendingKept)
        ok = ok && run(db, QLatin1String(kCreatePending));
    for (int i = first; ok && i < schemaObjects().size(); ++i)
        ok = run(db, schemaObjects().at(i).create);
    if (!keepIndex)
        ok = ok && run(db, QLatin1String(kAutomergeOff)) && todoFromTable(db);
    if (ok && run(db, QStringLiteral("COMMIT")))
        return true;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

// Stored rows wait for the background work to add them to the index.
bool pendingRows()
{
    QSqlQuery query;
    return !query.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM history_search_pending)")) || !query.next()
        || query.value(0).toInt() != 0;
}

bool nothingToDo()
{
    QSqlQuery query;
    return query.exec(QStringLiteral("SELECT count(*) FROM history_search_todo")) && query.next()
        && query.value(0).toInt() == 0;
}

} // namespace HistoryIndexSchema

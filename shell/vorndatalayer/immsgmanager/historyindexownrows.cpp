#include "historyindexownrows.h"
#include "historyindexworker.h"
#include "historysearchindex.h"

#include <QString>
#include <QVector>

#include <sqlite3.h>

#include <atomic>
#include <utility>

namespace {

// Set once the file holds this version's objects, on the history's
// connection or by the background work after its commit: OwnRows writes
// them. Read inside the store's write transaction: set, the objects are
// there; not yet set, the rows go through the triggers, or, stored before
// the objects were, into the to-do range read where they are made.
std::atomic<bool> objectsMade{false};

// The statements of OwnRows, prepared for one batch.
struct OwnRowsState
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *mark = nullptr;
    sqlite3_stmt *unmark = nullptr;
    sqlite3_stmt *todo = nullptr;
    sqlite3_stmt *add = nullptr;
    QVector<qint64> rows;
    bool active = false;
    // The transaction left rows pending: its commit wakes the background
    // work.
    bool recorded = false;

    void finalize()
    {
        for (sqlite3_stmt *statement : {mark, unmark, todo, add})
            sqlite3_finalize(statement);
        mark = unmark = todo = add = nullptr;
        db = nullptr;
        rows.clear();
        active = false;
    }
};

// Never destroyed: the close at exit may run after the statics go.
OwnRowsState *const ownRowsState = new OwnRowsState;

OwnRowsState &ownRows()
{
    return *ownRowsState;
}

bool writeOwnRows(OwnRowsState &state, QString *error);

bool prepareOwn(sqlite3 *db, const QString &sql, sqlite3_stmt **statement, QString *error)
{
    if (*statement)
        return true;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, statement, nullptr)
        == SQLITE_OK)
        return true;
    *error = QString::fromUtf8(sqlite3_errmsg(db));
    return false;
}

// Steps a statement of OwnRows to its end; its first column when it gave a
// row, in *value.
bool stepOwn(sqlite3_stmt *statement, QString *error, qint64 *value = nullptr, bool *found = nullptr)
{
    int code = sqlite3_step(statement);
    if (found)
        *found = code == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL;
    if (code == SQLITE_ROW && value)
        *value = sqlite3_column_int64(statement, 0);
    while (code == SQLITE_ROW)
        code = sqlite3_step(statement);
    if (code != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(statement)));
    sqlite3_reset(statement);
    return code == SQLITE_DONE;
}

} // namespace

namespace HistoryIndexOwnRows {

void setObjectsMade(bool made)
{
    objectsMade = made;
}

void release()
{
    ownRows().finalize();
}

} // namespace HistoryIndexOwnRows

bool HistorySearchIndex::OwnRows::begin(sqlite3 *db, QString *error)
{
    OwnRowsState &state = ownRows();
    state.rows.clear();
    state.active = false;
    state.recorded = false;
    if (!objectsMade)
        return true;
    if (!db) {
        *error = QStringLiteral("the SQL driver gives no database handle");
        return false;
    }
    if (state.db != db) {
        state.finalize();
        state.db = db;
    }
    // A row pending already (one a store left and a later write of the
    // same id found gone) stays pending once.
    const QString add = QStringLiteral("INSERT OR IGNORE INTO history_search_pending (id) VALUES (?1)");
    if (!prepareOwn(db, QStringLiteral("INSERT INTO history_search_own_rows (batch) VALUES (1)"), &state.mark, error)
        || !prepareOwn(db, QStringLiteral("DELETE FROM history_search_own_rows"), &state.unmark, error)
        || !prepareOwn(db, QStringLiteral("SELECT upto FROM history_search_todo"), &state.todo, error)
        || !prepareOwn(db, add, &state.add, error) || !stepOwn(state.mark, error)) {
        state.finalize();
        return false;
    }
    state.active = true;
    return true;
}

void HistorySearchIndex::OwnRows::add(qint64 id)
{
    OwnRowsState &state = ownRows();
    if (state.active)
        state.rows.append(id);
}

// The statements live for one batch: a statement left open would keep the
// connection from closing (Qt's driver closes it without waiting for them,
// so it would stay open and its file unreleased).
bool HistorySearchIndex::OwnRows::end(QString *error)
{
    OwnRowsState &state = ownRows();
    const bool written = !state.active || writeOwnRows(state, error);
    state.finalize();
    return written;
}

void HistorySearchIndex::OwnRows::cancel()
{
    ownRows().finalize();
    ownRows().recorded = false;
}

void HistorySearchIndex::OwnRows::committed()
{
    if (std::exchange(ownRows().recorded, false))
        HistoryIndexWorker::rowsStored();
}

namespace {

bool writeOwnRows(OwnRowsState &state, QString *error)
{
    state.active = false;
    const QVector<qint64> rows = std::exchange(state.rows, {});
    // Rows in the range still to do are the fill's, as for the trigger.
    qint64 upto = 0;
    bool todo = false;
    if (!stepOwn(state.todo, error, &upto, &todo) || !stepOwn(state.unmark, error))
        return false;
    for (const qint64 id : rows) {
        if (todo && id <= upto)
            continue;
        const bool ok = sqlite3_bind_int64(state.add, 1, id) == SQLITE_OK && stepOwn(state.add, error);
        if (!ok) {
            if (error->isEmpty())
                *error = QString::fromUtf8(sqlite3_errmsg(state.db));
            return false;
        }
        state.recorded = true;
    }
    return true;
}

} // namespace

#pragma once

#include <QString>

struct sqlite3;

// The search index's objects in the history's file: the FTS5 table, its
// to-do range, the rows a store left pending, and the triggers that keep the
// index in step with history_table whichever program writes it.
//
// objectsCurrent, pendingRows and nothingToDo run on the thread of the
// history's connection (the GUI thread), on that connection; makeObjects on
// the background work's, with its connection. conversationKey only builds
// text, for any thread.
namespace HistoryIndexSchema {

// FTS5's own merging off, a setting the index keeps: it would merge inside
// the writes that add to it, its commit included, where the background work
// cannot step aside for the program's writes. The merging is the
// background work's own.
constexpr auto kAutomergeOff = "INSERT INTO history_search (history_search, rank) VALUES ('automerge', 0)";

// The conversation of a and b (SQL expressions), as the index keys it.
QString conversationKey(const QString &a, const QString &b);

// The file holds every object as this version makes them (only read).
bool objectsCurrent();
// The objects as this version makes them, on db; false if they could not
// be made.
bool makeObjects(sqlite3 *db);
// Stored rows wait for the background work to add them to the index (also
// when that cannot be read).
bool pendingRows();
// Every row of history_table was in the index once the pending rows are.
bool nothingToDo();

} // namespace HistoryIndexSchema

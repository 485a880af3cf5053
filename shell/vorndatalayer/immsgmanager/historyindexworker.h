#pragma once

#include <QString>

struct sqlite3;

// The search index's background work: on a thread and connection of its
// own, from the history's open to its close, it adds the rows a store left
// pending, fills the index of a file that lacks it (newest first, in short
// transactions that step aside for the program's writes), merges the
// index's segments, and copies the journal into the file.
//
// start and stop: the thread of the history's connection (the GUI thread),
// after the index's objects are made and before that connection closes.
// The rest: any thread.
namespace HistoryIndexWorker {

// filled: the index holds every row but those pending; pending: rows a
// store left wait for it.
void start(const QString &file, bool filled, bool pending, bool makeObjects);
// Waits for at most the current batch.
void stop();

// The fill is done (pending rows aside).
bool filled();
// Filled, and every row stored so far added.
bool complete();
// A commit of the program's store left rows pending.
void rowsStored();
// The history's connection is waiting for the file.
void writerWaits();
// The history connection's hook after each of its commits.
int journalCommitted(sqlite3 *db, const char *name, int pages);

} // namespace HistoryIndexWorker

#include "historysearchindex.h"
#include "historyindexownrows.h"
#include "historyindexschema.h"
#include "historyindexworker.h"

// The index's parts, each in a file of its own: the objects in the file
// (historyindexschema), the background work (historyindexworker), the
// program's own store (historyindexownrows) and the search
// (historyindexsearch).

void HistorySearchIndex::open(const QString &file, sqlite3 *created)
{
    close();
    // A file to be written (one an older version left) gets its objects
    // from the background work, in a transaction of its own: the first
    // write into a fresh journal syncs it, which the open does not wait for.
    // A file the open made has paid that sync already: made there.
    if (created) {
        if (!HistoryIndexSchema::makeObjects(created))
            return;
    } else if (!HistoryIndexSchema::objectsCurrent()) {
        HistoryIndexWorker::start(file, false, false, true);
        return;
    }
    HistoryIndexOwnRows::setObjectsMade(true);
    const bool filled = HistoryIndexSchema::nothingToDo();
    HistoryIndexWorker::start(file, filled, HistoryIndexSchema::pendingRows(), false);
}

void HistorySearchIndex::close()
{
    HistoryIndexWorker::stop();
    HistoryIndexOwnRows::setObjectsMade(false);
    // Before the connection closes: it cannot close with statements open.
    HistoryIndexOwnRows::release();
}

void HistorySearchIndex::writerWaits()
{
    HistoryIndexWorker::writerWaits();
}

int HistorySearchIndex::journalCommitted(void *, sqlite3 *db, const char *name, int pages)
{
    return HistoryIndexWorker::journalCommitted(db, name, pages);
}

bool HistorySearchIndex::isComplete()
{
    return HistoryIndexWorker::complete();
}

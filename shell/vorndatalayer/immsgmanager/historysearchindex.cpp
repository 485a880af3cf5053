#include "historysearchindex.h"
#include "historyindexownrows.h"
#include "historyindexschema.h"
#include "historyindexworker.h"

// The index's parts, each in a file of its own: the objects in the file
// (historyindexschema), the background work (historyindexworker), the
// program's own store (historyindexownrows) and the search
// (historyindexsearch).

void HistorySearchIndex::open(const QString &file)
{
    close();
    if (!HistoryIndexSchema::makeObjects())
        return;
    HistoryIndexOwnRows::setObjectsMade(true);
    const bool filled = HistoryIndexSchema::nothingToDo();
    HistoryIndexWorker::start(file, filled, HistoryIndexSchema::pendingRows());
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

#include "historyindexworker.h"
#include "historyindexownrows.h"
#include "historyindexschema.h"
#include "historyrows.h"
#include "historysearchindex.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QVector>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

namespace {

using HistoryIndexSchema::conversationKey;
using HistoryIndexSchema::kAutomergeOff;
using HistoryRows::kKindText;

// One background transaction holds the file's write lock for about this
// long, so that a write of the GUI thread that meets it waits no longer
// than that: the rows of a batch follow what the last ones cost (rows differ
// in length, and a cold file reads slower), within these bounds.
constexpr auto kBatchTime = std::chrono::microseconds(2500);
constexpr int kFirstBatchRows = 64;
constexpr int kFewestBatchRows = 8;
constexpr int kMostBatchRows = 4000;
// Between batches, so that the GUI thread's writes find the file free: at
// least this, and as long as the batch took, so that the fill takes at most
// half of the file's time.
constexpr auto kPauseBetweenBatches = std::chrono::milliseconds(2);
constexpr auto kBusyRetry = std::chrono::milliseconds(2);
// The background work copies the journal into the file (PASSIVE: never
// waiting for a reader) once it holds this many pages after one of its own
// commits, sooner than the history's connection asks it to
// (kJournalPagesToCopy). Not each time it has nothing left to do: that is
// after every stored message, each copy a sync of the file. While the index is
// filled, at a few pages: the last connection's close copies what
// the journal still holds, on the GUI thread, and a close soon after the
// fill began waited up to 0.2 s on the copy of hundreds of the fill's
// pages. Each copy syncs the file, so a copy after every commit made the
// work several times slower; after the fill, the rows a store left are
// added with the longer journal.
constexpr int kFillCheckpointPages = 32;
constexpr int kCheckpointPages = 500;

int checkpointPages();
// The merging of the index's segments, after each batch: pages written per
// step (a few ms), and the most steps, so that it ends whatever FTS5
// answers.
constexpr int kMergePagesPerStep = 64;
constexpr int kMostMergeSteps = 20000;

struct Worker
{
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> stop{false};
    // Counts the program's commits that left rows pending (changed under
    // the mutex, so that a wake is never missed), and the count the
    // background work last found none pending after.
    std::atomic<quint64> stored{0};
    std::atomic<quint64> indexed{0};
    // The history's connection found the journal long (see
    // journalCommitted): copied into the file here, not on its thread.
    std::atomic<bool> copyJournal{false};
    // From the start of the thread until it ends, after a failure too.
    std::atomic<bool> running{false};
    // The file lacks this version's objects: the work makes them first.
    bool makeObjects = false;
};

// Never destroyed: a joinable thread must not meet its destructor at exit.
Worker *const theWorker = new Worker;

Worker &worker()
{
    return *theWorker;
}

// The fill is done: the index holds every row but those pending, and
// serves searches.
std::atomic<bool> indexFilled{false};

int checkpointPages()
{
    return indexFilled ? kCheckpointPages : kFillCheckpointPages;
}

// The GUI thread's write holds the file: wait for it, unless told to stop.
int waitWhileBusy(void *stop, int)
{
    if (static_cast<std::atomic<bool> *>(stop)->load())
        return 0;
    std::this_thread::sleep_for(kBusyRetry);
    return 1;
}

class Connection
{
public:
    explicit Connection(const QString &file)
    {
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                            nullptr)
            != SQLITE_OK)
            fail("open");
    }
    ~Connection() { sqlite3_close(m_db); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *db() const { return m_db; }
    bool ok() const { return m_ok; }

    bool exec(const QString &sql)
    {
        if (!m_ok)
            return false;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql.left(60));
        return m_ok;
    }

    // Runs one statement with integer arguments. *found: it gave a row,
    // whose first column is *result.
    bool step(const char *sql, const QVector<qint64> &args = {}, qint64 *result = nullptr, bool *found = nullptr)
    {
        if (found)
            *found = false;
        if (!m_ok)
            return false;
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            fail(QString::fromLatin1(sql).left(60));
            return false;
        }
        for (int i = 0; i < args.size(); ++i)
            sqlite3_bind_int64(statement, i + 1, args.at(i));
        const int step = sqlite3_step(statement);
        if (step == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL) {
            if (found)
                *found = true;
            if (result)
                *result = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
        if (step != SQLITE_ROW && step != SQLITE_DONE)
            fail(QString::fromLatin1(sql).left(60));
        return m_ok;
    }

    void rollback() { sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); }
    void clearFailure() { m_ok = true; }

private:
    void fail(const QString &what)
    {
        // An interruption is the fill stepping aside (see yieldToWriter).
        if (m_ok && !worker().stop && sqlite3_errcode(m_db) != SQLITE_INTERRUPT)
            qWarning().noquote() << "chat search index:" << what << "failed:" << sqlite3_errmsg(m_db);
        m_ok = false;
    }

    sqlite3 *m_db = nullptr;
    bool m_ok = true;
};

QByteArray fillStatement(const char *lowerBound)
{
    return QStringLiteral("INSERT INTO history_search (rowid, conv, body) SELECT svrmsgid, %1, msgcontent "
                          "FROM history_table WHERE dataType = %2 AND svrmsgid <= ?1%3")
        .arg(conversationKey(QStringLiteral("fromId"), QStringLiteral("toId")), QString::number(kKindText),
             QLatin1String(lowerBound))
        .toUtf8();
}

// Indexes the newest `rows` rows still to do, in one transaction, timed in
// *spent from the moment it holds the file. False on a failure or a stop;
// *done once no row is left to do.
bool fillBatch(Connection &c, int rows, std::chrono::nanoseconds *spent, bool *done)
{
    static const QByteArray someRows = fillStatement(" AND svrmsgid > ?2");
    static const QByteArray lastRows = fillStatement("");
    *done = false;
    qint64 upto = 0;
    qint64 below = 0;
    bool todo = false;
    bool more = false;
    bool ok = c.exec(QStringLiteral("BEGIN IMMEDIATE"));
    const auto held = std::chrono::steady_clock::now();
    ok = ok && c.step("SELECT upto FROM history_search_todo", {}, &upto, &todo);
    // The row under this batch stays to do; without one the rest goes now.
    if (ok && todo)
        ok = c.step("SELECT svrmsgid FROM history_table WHERE svrmsgid <= ?1 ORDER BY svrmsgid DESC LIMIT 1 OFFSET ?2",
                    {upto, rows}, &below, &more);
    if (ok && todo && more)
        ok = c.step(someRows.constData(), {upto, below}) && c.step("UPDATE history_search_todo SET upto = ?1", {below});
    else if (ok && todo)
        ok = c.step(lastRows.constData(), {upto}) && c.step("DELETE FROM history_search_todo");
    if (!ok || !c.exec(QStringLiteral("COMMIT"))) {
        c.rollback();
        return false;
    }
    *spent = std::chrono::steady_clock::now() - held;
    *done = !todo || !more;
    return true;
}

// Adds the newest `rows` pending rows to the index, as history_table holds
// them now, and takes them off the pending list, in one transaction timed
// as a fill batch. A pending row no longer a text (or gone) only leaves the
// list. *done once none is left.
bool drainBatch(Connection &c, int rows, std::chrono::nanoseconds *spent, bool *done)
{
    static const QByteArray add =
        QStringLiteral("INSERT INTO history_search (rowid, conv, body) SELECT h.svrmsgid, %1, h.msgcontent "
                       "FROM history_search_pending AS p CROSS JOIN history_table AS h ON h.svrmsgid = p.id "
                       "WHERE p.id > ?1 AND h.dataType = %2 "
                       "AND NOT EXISTS (SELECT 1 FROM history_search_todo WHERE h.svrmsgid <= upto)")
            .arg(conversationKey(QStringLiteral("h.fromId"), QStringLiteral("h.toId")), QString::number(kKindText))
            .toUtf8();
    *done = false;
    qint64 below = std::numeric_limits<qint64>::min();
    bool more = false;
    bool ok = c.exec(QStringLiteral("BEGIN IMMEDIATE"));
    const auto held = std::chrono::steady_clock::now();
    ok = ok && c.step("SELECT id FROM history_search_pending ORDER BY id DESC LIMIT 1 OFFSET ?1", {rows}, &below, &more);
    if (ok && !more)
        below = std::numeric_limits<qint64>::min();
    ok = ok && c.step(add.constData(), {below}) && c.step("DELETE FROM history_search_pending WHERE id > ?1", {below});
    if (!ok || !c.exec(QStringLiteral("COMMIT"))) {
        c.rollback();
        return false;
    }
    *spent = std::chrono::steady_clock::now() - held;
    *done = !more;
    return true;
}

// The rows of the next batch, from the rows of the last and its time.
int nextBatchRows(int rows, std::chrono::nanoseconds spent)
{
    const double scale = double(std::chrono::nanoseconds(kBatchTime).count())
        / double(std::max<qint64>(spent.count(), 100000));
    // Half way to the estimate: one slow batch (a page read cold) does not
    // shrink the next ones to nothing.
    const double estimate = rows * (1.0 + scale) / 2.0;
    return int(std::clamp<double>(estimate, kFewestBatchRows, kMostBatchRows));
}

// When the history's connection last said it waits for the file
// (steady clock, ns).
std::atomic<qint64> writerWaitedAt{std::numeric_limits<qint64>::min()};

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A batch steps aside for a writer that said it waits within this long
// (it says so every quarter of a millisecond while it waits); at most so
// many batches in a row, so that the fill always ends, however often the
// program writes.
constexpr qint64 kWriterWaitingNs = 1000000;
constexpr int kMostYieldsInARow = 8;
// SQLite asks whether to go on every this many steps of a statement
// (a microsecond or two). FTS5 reads and writes its pages through small
// statements of its own, a few dozen steps each, which SQLite counts one by
// one: at a thousand steps, its merging ran for milliseconds without an ask.
constexpr int kStepsBetweenAsks = 100;

struct Yielding
{
    bool yielded = false;
    int inARow = 0;
};

int yieldToWriter(void *state)
{
    auto *yielding = static_cast<Yielding *>(state);
    if (yielding->inARow >= kMostYieldsInARow || writerWaitedAt.load() < steadyNs() - kWriterWaitingNs)
        return 0;
    yielding->yielded = true;
    return 1;
}

// After each commit of the fill: the pages its journal holds.
int noteJournalPages(void *pages, sqlite3 *, const char *, int count)
{
    *static_cast<int *>(pages) = count;
    return SQLITE_OK;
}

// The journal is copied into the file here: PASSIVE copies what no reader
// still needs and never waits.
void copyJournal(Connection &c, int &journalPages)
{
    worker().copyJournal = false;
    sqlite3_wal_checkpoint_v2(c.db(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    journalPages = 0;
}

// Each batch leaves the index a small segment more. FTS5 would merge them
// inside the writes that make them, its commit included, where no ask
// reaches it: up to tens of milliseconds of a batch that cannot step aside
// (its merging is off, see kAutomergeOff). They are merged here instead, in
// steps of a bounded size, each its own short transaction that steps aside
// for the program's writes as the batches do.
// Rows stored meanwhile (the count `generation` no longer current) go
// first: false then, the merging to be taken up again after them.
bool tidy(Connection &c, Yielding &yielding, int &journalPages, quint64 generation)
{
    Worker &w = worker();
    static const QByteArray merge = QStringLiteral("INSERT INTO history_search (history_search, rank) VALUES ('merge', %1)")
                                        .arg(kMergePagesPerStep)
                                        .toUtf8();
    for (int step = 0; step < kMostMergeSteps && !w.stop; ++step) {
        {
            std::unique_lock<std::mutex> lock(w.mutex);
            if (w.wake.wait_for(lock, kPauseBetweenBatches,
                                [&w, generation] { return w.stop.load() || w.stored != generation; }))
                return false;
        }
        yielding.yielded = false;
        const int before = sqlite3_total_changes(c.db());
        if (!c.exec(QStringLiteral("BEGIN IMMEDIATE")) || !c.step(merge.constData()) || !c.exec(QStringLiteral("COMMIT"))) {
            c.rollback();
            if (!yielding.yielded)
                return true;
            c.clearFailure();
            ++yielding.inARow;
            continue;
        }
        yielding.inARow = 0;
        if (journalPages >= checkpointPages() || w.copyJournal)
            copyJournal(c, journalPages);
        // FTS5's sign that no level holds enough segments to merge.
        if (sqlite3_total_changes(c.db()) - before < 2)
            return true;
    }
    return true;
}

// The background work, from the open of the history to its close: the
// rows the program stored (pending) first, then the fill of an older
// file's rows, each in short batches that step aside for the program's
// writes, the index's segments merged after each; then it sleeps until the
// next store. It copies the journal into the file for the history's
// connection too.
void work(const QString &file)
{
    Worker &w = worker();
    struct Running
    {
        ~Running() { worker().running = false; }
    } running;
    Connection c(file);
    if (!c.ok())
        return;
    sqlite3_busy_handler(c.db(), waitWhileBusy, &w.stop);
    int journalPages = 0;
    sqlite3_wal_hook(c.db(), noteJournalPages, &journalPages);
    c.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    if (w.makeObjects) {
        if (!HistoryIndexSchema::makeObjects(c.db()))
            return;
        qint64 todo = 0;
        qint64 pending = 0;
        if (!c.step("SELECT count(*) FROM history_search_todo", {}, &todo)
            || !c.step("SELECT EXISTS (SELECT 1 FROM history_search_pending)", {}, &pending))
            return;
        if (pending) {
            std::lock_guard<std::mutex> lock(w.mutex);
            ++w.stored;
        }
        indexFilled = todo == 0;
        HistoryIndexOwnRows::setObjectsMade(true);
    }
    // An index an earlier build made merges itself: its merging is turned
    // off once, here, and the levels it holds merged. Read first: a file set
    // already is not written.
    qint64 automerge = -1;
    if (!c.step("SELECT v FROM history_search_config WHERE k = 'automerge'", {}, &automerge))
        return;
    bool merge = automerge != 0;
    if (merge && !c.exec(QLatin1String(kAutomergeOff)))
        return;
    QElapsedTimer clock;
    clock.start();
    int batches = 0;
    int fillRows = kFirstBatchRows;
    int drainRows = kFirstBatchRows;
    Yielding yielding;
    sqlite3_progress_handler(c.db(), kStepsBetweenAsks, yieldToWriter, &yielding);
    while (!w.stop) {
        // Read before the look: the stores it counts have committed.
        const quint64 generation = w.stored;
        if (w.copyJournal)
            copyJournal(c, journalPages);
        qint64 pending = 0;
        if (!c.step("SELECT EXISTS (SELECT 1 FROM history_search_pending)", {}, &pending))
            return;
        // The merging waits for rows stored meanwhile, not for the fill.
        if (!pending && merge) {
            merge = !tidy(c, yielding, journalPages, generation);
            continue;
        }
        if (!pending && indexFilled) {
            w.indexed = generation;
            std::unique_lock<std::mutex> lock(w.mutex);
            w.wake.wait(lock, [&w, generation] {
                return w.stop.load() || w.stored != generation || w.copyJournal.load();
            });
            continue;
        }
        int &rows = pending ? drainRows : fillRows;
        yielding.yielded = false;
        bool done = false;
        std::chrono::nanoseconds spent{0};
        if (!(pending ? drainBatch(c, rows, &spent, &done) : fillBatch(c, rows, &spent, &done))) {
            if (!yielding.yielded || w.stop)
                return;
            // Rolled back for a write of the program: again, smaller.
            c.clearFailure();
            ++yielding.inARow;
            rows = std::max(kFewestBatchRows, rows / 2);
            std::unique_lock<std::mutex> lock(w.mutex);
            w.wake.wait_for(lock, kPauseBetweenBatches, [&w] { return w.stop.load(); });
            continue;
        }
        yielding.inARow = 0;
        merge = true;
        rows = nextBatchRows(rows, spent);
        if (journalPages >= checkpointPages())
            copyJournal(c, journalPages);
        if (!pending) {
            ++batches;
            if (done) {
                indexFilled = true;
                qInfo().noquote() << "chat search index filled:" << batches << "batches in" << clock.elapsed() << "ms";
            }
        }
        std::unique_lock<std::mutex> lock(w.mutex);
        w.wake.wait_for(lock, std::max<std::chrono::nanoseconds>(kPauseBetweenBatches, spent),
                        [&w] { return w.stop.load(); });
    }
}

} // namespace

namespace HistoryIndexWorker {

void start(const QString &file, bool filled, bool pending, bool makeObjects)
{
    indexFilled = filled;
    Worker &w = worker();
    // Rows a store left pending when the program ended before the
    // background work reached them: it goes on with them now.
    w.indexed = 0;
    w.stored = pending ? 1 : 0;
    w.stop = false;
    w.copyJournal = false;
    w.makeObjects = makeObjects;
    w.running = true;
    w.thread = std::thread(work, file);
}

void stop()
{
    Worker &w = worker();
    if (w.thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            w.stop = true;
        }
        w.wake.notify_all();
        w.thread.join();
    }
    indexFilled = false;
}

bool filled()
{
    return indexFilled;
}

bool complete()
{
    const Worker &w = worker();
    return indexFilled && w.indexed == w.stored;
}

void rowsStored()
{
    Worker &w = worker();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        ++w.stored;
    }
    w.wake.notify_all();
}

void writerWaits()
{
    writerWaitedAt = steadyNs();
}

int journalCommitted(sqlite3 *db, const char *name, int pages)
{
    if (pages < HistorySearchIndex::kJournalPagesToCopy)
        return SQLITE_OK;
    Worker &w = worker();
    if (!w.running) {
        sqlite3_wal_checkpoint(db, name);
        return SQLITE_OK;
    }
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.copyJournal = true;
    }
    w.wake.notify_all();
    return SQLITE_OK;
}

} // namespace HistoryIndexWorker

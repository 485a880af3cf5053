#include "historysearchindex.h"
#include "historyrows.h"
#include "historywrite.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QVector>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using HistoryRows::kFromNewest;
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
// The background work copies into the file what each of its commits
// journalled (PASSIVE: never waiting for a reader), long before the
// history's connection would ask it to (kJournalPagesToCopy): the last
// connection's close copies what the journal still holds, on the GUI
// thread (a close soon after the fill began waited up to 0.2 s on the
// copy of the fill's pages).
constexpr int kFillCheckpointPages = 1;
// The merging of the index's segments, after each batch: pages written per
// step (a few ms), and the most steps, so that it ends whatever FTS5
// answers.
constexpr int kMergePagesPerStep = 64;
constexpr int kMostMergeSteps = 20000;
// A longer word is looked up by an evenly spread choice of its trigrams: the
// rows found are a superset either way (the exact match is made on the text).
constexpr int kMostTerms = 16;
// Of those, how many a page looks at to find the rarest near its start:
// each look reads at most HistorySearchIndex::kPostingsPerLook entries.
constexpr int kTermsLookedAt = 3;

// Layout: the conversation's key and the text, as trigrams of the text's
// characters, case kept as instr compares it. Contentless: the text stays in
// history_table only; detail=column (no positions) keeps the index smaller,
// a word's trigrams being matched as a set and the exact match made on the
// row. A new layout takes new names.
constexpr auto kCreateTable =
    "CREATE VIRTUAL TABLE history_search USING fts5(conv, body, content='', detail=column, "
    "columnsize=0, tokenize='trigram case_sensitive 1')";
// FTS5's own merging off, a setting the index keeps: it would merge inside
// the writes that add to it, its commit included, where the background work
// cannot step aside for the program's writes. The merging is the
// background work's own (see tidy).
constexpr auto kAutomergeOff = "INSERT INTO history_search (history_search, rank) VALUES ('automerge', 0)";
// The rows with svrmsgid <= upto are not in the index yet (no row: all are).
constexpr auto kCreateTodo = "CREATE TABLE history_search_todo (upto INTEGER NOT NULL)";
// The bare max() is one seek at the end of the table's key; wrapped in a
// query of its own (to drop an empty table's NULL) SQLite reads every row.
constexpr auto kNewestRow = "SELECT max(svrmsgid) FROM history_table";
constexpr auto kTodoFromNewest = "INSERT INTO history_search_todo (upto) VALUES (?)";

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
    static const QVector<SchemaObject> objects = {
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
    static const QStringList names = {QStringLiteral("history_search_insert"), QStringLiteral("history_search_delete"),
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

// ---- the background work (its own thread and connection) ----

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
};

// Never destroyed: a joinable thread must not meet its destructor at exit.
Worker &worker()
{
    static auto *w = new Worker;
    return *w;
}

// The fill is done: the index holds every row but those pending, and
// serves searches.
std::atomic<bool> &filled()
{
    static std::atomic<bool> value{false};
    return value;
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
            fail(QLatin1String(sql).left(60));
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
            fail(QLatin1String(sql).left(60));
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
std::atomic<qint64> &writerWaitedAt()
{
    static std::atomic<qint64> at{std::numeric_limits<qint64>::min()};
    return at;
}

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
    if (yielding->inARow >= kMostYieldsInARow || writerWaitedAt().load() < steadyNs() - kWriterWaitingNs)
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
        if (journalPages >= kFillCheckpointPages || w.copyJournal)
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
        if (!pending && filled()) {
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
        if (journalPages >= kFillCheckpointPages)
            copyJournal(c, journalPages);
        if (!pending) {
            ++batches;
            if (done) {
                filled() = true;
                qInfo().noquote() << "chat search index filled:" << batches << "batches in" << clock.elapsed() << "ms";
            }
        }
        std::unique_lock<std::mutex> lock(w.mutex);
        w.wake.wait_for(lock, std::max<std::chrono::nanoseconds>(kPauseBetweenBatches, spent),
                        [&w] { return w.stop.load(); });
    }
}

// ---- on the history's connection ----

bool run(QSqlQuery &query, const QString &sql)
{
    if (query.exec(sql))
        return true;
    qWarning().noquote() << "chat search index:" << sql.left(60) << "failed:" << query.lastError().text();
    return false;
}

// Every row the table holds now is still to do (none: nothing is).
bool todoFromTable(QSqlQuery &query)
{
    if (!run(query, QLatin1String(kNewestRow)) || !query.next())
        return false;
    const QVariant newest = query.value(0);
    query.finish();
    if (newest.isNull())
        return true;
    if (!query.prepare(QLatin1String(kTodoFromNewest)))
        return false;
    query.addBindValue(newest.toLongLong());
    if (query.exec())
        return true;
    qWarning().noquote() << "chat search index: to-do range not set:" << query.lastError().text();
    return false;
}

int objectsCount(QSqlQuery &query, int count)
{
    return query.exec(currentObjectsCount(count)) && query.next() ? query.value(0).toInt() : -1;
}

// Whether the index could have missed no write: FTS5's own tables are all
// there, and so is each trigger that keeps it in step (as this layout or
// the earlier one makes it), and the pending rows too unless the triggers
// are the earlier layout's, which had none. Another writer may drop a
// trigger (the sqlite3 command can): the writes that went by meanwhile
// never reached the index, so it is made anew from the table.
bool indexKeptWhole(QSqlQuery &query, bool pendingKept)
{
    QStringList names = earlierTriggers();
    names << QStringLiteral("history_search_data") << QStringLiteral("history_search_idx")
          << QStringLiteral("history_search_config");
    const QString quoted = QLatin1Char('\'') + names.join(QStringLiteral("', '")) + QLatin1Char('\'');
    if (!query.exec(QStringLiteral("SELECT count(DISTINCT name), "
                                   "sum(type = 'trigger' AND sql LIKE '%history_search_pending%') "
                                   "FROM sqlite_master WHERE name IN (%1)")
                        .arg(quoted))
        || !query.next())
        return false;
    const bool whole = query.value(0).toInt() == names.size() && (pendingKept || query.value(1).toInt() == 0);
    query.finish();
    return whole;
}

// The objects as this version makes them, on the history's connection, in
// one transaction: what an older layout or a broken earlier attempt left
// goes, and the rows already kept are all still to do. An index this
// version made, whole or being filled, stays as it is when only the objects
// around it are new and none that kept it in step went missing. A file that
// is already current is only read.
bool makeObjects()
{
    QSqlQuery query;
    if (objectsCount(query, schemaObjects().size()) == schemaObjects().size())
        return true;
    // Pending rows of a layout other than this one's: made anew, index and all.
    const bool pendingKept = objectsCount(query, kKeptWithIndex) == kKeptWithIndex;
    const bool pendingOther = !pendingKept && query.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = "
                                                                        "'history_search_pending'"))
        && query.next();
    const bool keepIndex = objectsCount(query, kIndexTables) == kIndexTables && !pendingOther
        && indexKeptWhole(query, pendingKept);
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    if (const QSqlError begun = beginHistoryWrite(db); begun.isValid()) {
        qWarning().noquote() << "chat search index not made:" << begun.text();
        return false;
    }
    bool ok = true;
    for (const QString &name : earlierTriggers())
        ok = ok && run(query, QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name));
    const int first = keepIndex ? kKeptWithIndex : 0;
    for (int i = schemaObjects().size() - 1; ok && i >= first; --i) {
        const SchemaObject &object = schemaObjects().at(i);
        ok = run(query, QStringLiteral("DROP %1 IF EXISTS %2").arg(QLatin1String(object.type), QLatin1String(object.name)));
    }
    if (keepIndex && !pendingKept)
        ok = ok && run(query, QLatin1String(kCreatePending));
    for (int i = first; ok && i < schemaObjects().size(); ++i)
        ok = run(query, schemaObjects().at(i).create);
    if (!keepIndex)
        ok = ok && run(query, QLatin1String(kAutomergeOff)) && todoFromTable(query);
    if (ok && db.commit())
        return true;
    db.rollback();
    return false;
}

// Set once the file holds this version's objects, on the history's
// connection: OwnRows writes them.
bool &objectsMade()
{
    static bool made = false;
    return made;
}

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

OwnRowsState &ownRows()
{
    static auto *state = new OwnRowsState;
    return *state;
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

// Index terms for the text: its distinct trigrams, at most kMostTerms of
// them spread over the text, as FTS5 strings of the body column.
QStringList matchTerms(const QVector<uint> &points)
{
    QStringList trigrams;
    QSet<QString> seen;
    for (int i = 0; i + 3 <= points.size(); ++i) {
        const QString trigram = QString::fromUcs4(points.constData() + i, 3);
        if (!seen.contains(trigram)) {
            seen.insert(trigram);
            trigrams << trigram;
        }
    }
    QStringList terms;
    const int count = std::min<int>(trigrams.size(), kMostTerms);
    for (int i = 0; i < count; ++i) {
        const int at = count == 1 ? 0 : int(qint64(i) * (trigrams.size() - 1) / (count - 1));
        QString quoted = trigrams.at(at);
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        terms << QStringLiteral("body : \"%1\"").arg(quoted);
    }
    return terms;
}

// The two ways of the conversation, each an index range in svrmsgid order,
// merged: `columns` and `extra` conditions per way, numbered placeholders.
QString bothWays(const QString &columns, const QString &extra, qint64 startId)
{
    QString ways;
    for (const char *way : {"A", "B"}) {
        const QString w = QLatin1String(way);
        if (!ways.isEmpty())
            ways += QStringLiteral(" UNION ");
        ways += QStringLiteral("SELECT %1 FROM history_table WHERE fromId = :from%2 AND toId = :to%2").arg(columns, w);
        if (startId != kFromNewest)
            ways += QStringLiteral(" AND svrmsgid < :start") + w;
        ways += QString(extra).replace(QStringLiteral("$"), w);
    }
    return ways;
}

void bindWays(QSqlQuery &query, qint64 own, qint64 peer, qint64 startId)
{
    query.bindValue(QStringLiteral(":fromA"), own);
    query.bindValue(QStringLiteral(":toA"), peer);
    query.bindValue(QStringLiteral(":fromB"), peer);
    query.bindValue(QStringLiteral(":toB"), own);
    if (startId != kFromNewest) {
        query.bindValue(QStringLiteral(":startA"), startId);
        query.bindValue(QStringLiteral(":startB"), startId);
    }
}

// Where a look of `look` rows ends in a list, newest first below startId.
struct Edge
{
    bool ok = false;
    // The list goes on below the look; `lowest` is the look's oldest row.
    bool bounded = false;
    qint64 lowest = kFromNewest;
};

// The conversation's newest `look` rows below startId, from the
// sender/receiver index alone (no row is read).
Edge conversationEdge(qint64 own, qint64 peer, qint64 startId, int look)
{
    Edge edge;
    QSqlQuery query;
    if (!query.prepare(QStringLiteral("SELECT min(svrmsgid), count(*) FROM (%1 ORDER BY svrmsgid DESC LIMIT :look)")
                           .arg(bothWays(QStringLiteral("svrmsgid"), QString(), startId))))
        return edge;
    bindWays(query, own, peer, startId);
    query.bindValue(QStringLiteral(":look"), look);
    if (!query.exec() || !query.next())
        return edge;
    const int rows = query.value(1).toInt();
    edge.ok = true;
    edge.bounded = rows >= look;
    // No row at all: an empty range.
    edge.lowest = rows > 0 ? query.value(0).toLongLong() : kFromNewest;
    return edge;
}

// The newest `look` rows of one index term below startId: a single term's
// list ends where its range ends (FTS5 stops an AND of lists only at a
// match or at the end of a list, however narrow the range).
Edge termEdge(const QString &term, qint64 startId, int look)
{
    Edge edge;
    QSqlQuery query;
    if (!query.prepare(QStringLiteral("SELECT rowid FROM history_search WHERE history_search MATCH :term%1 "
                                      "ORDER BY rowid DESC LIMIT 1 OFFSET :look")
                           .arg(startId != kFromNewest ? QStringLiteral(" AND rowid < :start") : QString())))
        return edge;
    query.bindValue(QStringLiteral(":term"), term);
    if (startId != kFromNewest)
        query.bindValue(QStringLiteral(":start"), startId);
    query.bindValue(QStringLiteral(":look"), look - 1);
    if (!query.exec())
        return edge;
    edge.ok = true;
    edge.bounded = query.next();
    if (edge.bounded)
        edge.lowest = query.value(0).toLongLong();
    return edge;
}

// The conversation's texts from `lowest` (when bounded) to below startId
// that hold the text, newest first.
bool conversationRange(QSqlQuery &query, qint64 own, qint64 peer, const QString &text, qint64 startId, qint64 lowest,
                       int pageSize)
{
    const QString match = QStringLiteral(" AND svrmsgid >= :low$ AND dataType = %1 AND instr(msgcontent, :text$) > 0")
                              .arg(kKindText);
    if (!query.prepare(bothWays(QStringLiteral("*"), match, startId)
                       + QStringLiteral(" ORDER BY svrmsgid DESC LIMIT :limit")))
        return false;
    bindWays(query, own, peer, startId);
    query.bindValue(QStringLiteral(":lowA"), lowest);
    query.bindValue(QStringLiteral(":lowB"), lowest);
    query.bindValue(QStringLiteral(":textA"), text);
    query.bindValue(QStringLiteral(":textB"), text);
    query.bindValue(QStringLiteral(":limit"), pageSize);
    return query.exec();
}

// The rows one index term proposes from `lowest` (when bounded) to below
// startId, each matched as a row of the conversation that holds the text.
bool termRange(QSqlQuery &query, qint64 own, qint64 peer, const QString &text, const QString &term, qint64 startId,
               const Edge &edge, int pageSize)
{
    QString range;
    if (startId != kFromNewest)
        range += QStringLiteral(" AND history_search.rowid < :start");
    if (edge.bounded)
        range += QStringLiteral(" AND history_search.rowid >= :low");
    const QString sql =
        QStringLiteral("SELECT h.* FROM history_search CROSS JOIN history_table AS h ON h.svrmsgid = history_search.rowid "
                       "WHERE history_search MATCH :term "
                       "AND ((h.toId = :peerA AND h.fromId = :ownA) OR (h.toId = :ownB AND h.fromId = :peerB)) "
                       "AND h.dataType = %1 AND instr(h.msgcontent, :text) > 0%2 "
                       "ORDER BY history_search.rowid DESC LIMIT :limit")
            .arg(QString::number(kKindText), range);
    if (!query.prepare(sql))
        return false;
    query.bindValue(QStringLiteral(":term"), term);
    query.bindValue(QStringLiteral(":peerA"), peer);
    query.bindValue(QStringLiteral(":ownA"), own);
    query.bindValue(QStringLiteral(":ownB"), own);
    query.bindValue(QStringLiteral(":peerB"), peer);
    query.bindValue(QStringLiteral(":text"), text);
    if (startId != kFromNewest)
        query.bindValue(QStringLiteral(":start"), startId);
    if (edge.bounded)
        query.bindValue(QStringLiteral(":low"), edge.lowest);
    query.bindValue(QStringLiteral(":limit"), pageSize);
    return query.exec();
}

// Every row that holds the text is in the list of each of its trigrams, so
// a page walks one list, whichever reaches further back in
// kPostingsPerLook entries: the conversation's rows or one trigram's rows
// (the rarest of the few looked at). A list shorter than that is walked to
// its end and the page is the last; otherwise the page says where the next
// one goes on. Either way a page reads at most about kPostingsPerLook rows,
// whatever the size of the history and wherever else the word occurs.
bool indexedPage(QSqlQuery &query, qint64 own, qint64 peer, const QString &text, const QVector<uint> &points,
                 qint64 startId, int pageSize, HistorySearchIndex::Window *window)
{
    const int look = HistorySearchIndex::kPostingsPerLook;
    const Edge conversation = conversationEdge(own, peer, startId, look);
    if (!conversation.ok)
        return false;
    Edge best = conversation;
    QString bestTerm;
    // Rows stored a moment ago may not be in the index yet: until they are,
    // the page walks the conversation's own rows, which holds them.
    if (conversation.bounded && !pendingRows()) {
        const QStringList terms = matchTerms(points);
        const int probes = std::min<int>(terms.size(), kTermsLookedAt);
        for (int i = 0; i < probes && best.bounded; ++i) {
            const QString &term = terms.at(probes == 1 ? 0 : int(qint64(i) * (terms.size() - 1) / (probes - 1)));
            const Edge edge = termEdge(term, startId, look);
            if (!edge.ok)
                return false;
            if (!edge.bounded || edge.lowest < best.lowest) {
                best = edge;
                bestTerm = term;
            }
        }
    }
    window->bounded = best.bounded;
    window->lowestId = best.lowest;
    if (bestTerm.isEmpty())
        return conversationRange(query, own, peer, text, startId, best.lowest, pageSize);
    return termRange(query, own, peer, text, bestTerm, startId, best, pageSize);
}

// The newest kRowsPerLook rows of the conversation below startId are found
// from the sender/receiver index alone (no row is read), then the texts
// among them matched, newest first. A page costs at most that window
// whatever the size of the history; a word found more rarely than a page
// per window takes more pages.
bool windowPage(QSqlQuery &query, qint64 own, qint64 peer, const QString &text, qint64 startId, int pageSize,
                HistorySearchIndex::Window *window)
{
    const Edge edge = conversationEdge(own, peer, startId, HistorySearchIndex::kRowsPerLook);
    if (!edge.ok)
        return false;
    window->bounded = edge.bounded;
    window->lowestId = edge.lowest;
    return conversationRange(query, own, peer, text, startId, edge.lowest, pageSize);
}

} // namespace

void HistorySearchIndex::open(const QString &file)
{
    close();
    if (!makeObjects())
        return;
    objectsMade() = true;
    filled() = nothingToDo();
    Worker &w = worker();
    // Rows a store left pending when the program ended before the
    // background work reached them: it goes on with them now.
    w.indexed = 0;
    w.stored = pendingRows() ? 1 : 0;
    w.stop = false;
    w.copyJournal = false;
    w.running = true;
    w.thread = std::thread(work, file);
}

void HistorySearchIndex::close()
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
    filled() = false;
    objectsMade() = false;
    // Before the connection closes: it cannot close with statements open.
    ownRows().finalize();
}

bool HistorySearchIndex::OwnRows::begin(sqlite3 *db, QString *error)
{
    OwnRowsState &state = ownRows();
    state.rows.clear();
    state.active = false;
    state.recorded = false;
    if (!objectsMade())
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
    if (!std::exchange(ownRows().recorded, false))
        return;
    Worker &w = worker();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        ++w.stored;
    }
    w.wake.notify_all();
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

void HistorySearchIndex::writerWaits()
{
    writerWaitedAt() = steadyNs();
}

int HistorySearchIndex::journalCommitted(void *, sqlite3 *db, const char *name, int pages)
{
    if (pages < kJournalPagesToCopy)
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

bool HistorySearchIndex::isComplete()
{
    const Worker &w = worker();
    return filled() && w.indexed == w.stored;
}

bool HistorySearchIndex::page(QSqlQuery &query, qint64 own, qint64 peer, const QString &text, qint64 startId,
                              int pageSize, Window *window)
{
    *window = Window();
    if (text.isEmpty())
        return false;
    const QVector<uint> points = text.toUcs4();
    // The index holds what SQLite made of the stored UTF-16; a text that is
    // not valid UTF-16 (or holds a NUL, where a query string ends) is only
    // matched row by row.
    const bool plain = QString::fromUcs4(points.constData(), points.size()) == text && !text.contains(QChar(0));
    if (plain && points.size() >= 3 && filled()) {
        if (indexedPage(query, own, peer, text, points, startId, pageSize, window))
            return true;
        qWarning().noquote() << "chat search index not usable:" << query.lastError().text();
        *window = Window();
    }
    if (windowPage(query, own, peer, text, startId, pageSize, window))
        return true;
    *window = Window();
    return false;
}

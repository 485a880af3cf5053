#pragma once

#include "vorndatalayer_global.h"

#include <QString>
#include <QtGlobal>

class QSqlQuery;
struct sqlite3;

// The word index of the chat history's texts, beside history_table and never
// instead of it: an SQLite FTS5 table (trigram tokens, case kept) that
// triggers in the file keep in step with every insert, update and delete,
// whichever program or version writes the table. An older version reads and
// writes history_table as before; its writes go through the triggers too.
// The program's own store of new rows is the one exception (OwnRows): it
// only notes the ids of its new texts as pending, in its own transaction,
// and the background work (below) adds them to the index a moment after
// the commit. A trigger would write the index once per row statement, and
// FTS5 writes out what it holds at each statement's savepoint; even written
// once per batch, the index's trigrams cost about twice the rows.
//
// A file without the index (made by an older version or another program)
// gets its objects from the background work, in a transaction of its own
// (a few statements, whatever the size of the history), and its rows once,
// on that thread and connection, newest first, in short transactions; the same work adds the pending rows,
// first. While rows are pending, a page through the index walks the
// conversation's own rows. Until the index holds every row, and always
// for a word of one or two characters (no trigram in it), a search page
// looks through a bounded window of the conversation's newest rows (see
// kRowsPerLook), so that no page costs the GUI thread more than that,
// whatever the size of the history.
//
// Its parts, each in a file of its own that says on which thread it runs:
// the objects in the file (historyindexschema), the background work
// (historyindexworker), the program's own store (historyindexownrows, for
// OwnRows) and the search (historyindexsearch, for page).
//
// open, close, OwnRows and page: the thread of the history's connection
// only; writerWaits, journalCommitted and isComplete: any thread.
class VORNDATALAYER_EXPORT HistorySearchIndex
{
public:
    // The most rows of one conversation a page looks through without the
    // index: a few ms (5-7 ms a key in bench_historysearch on a loaded
    // machine): the window from the sender/receiver index alone, then its
    // rows read and matched.
    static constexpr int kRowsPerLook = 5000;
    // The most entries of one list a page walks through the index: of the
    // conversation's rows, or of one of the word's trigrams, whichever
    // reaches further back (each entry a row read and matched).
    static constexpr int kPostingsPerLook = 2000;

    // After the history's schema is ready on the default connection. A file
    // whose index is current and whole is only read (its schema list and the
    // index's to-do row); the index of a file that lacks it is made by the
    // background work, on its own connection.
    // created: the open made the file, on this connection (its journal
    // written already), where the objects are made too.
    static void open(const QString &file, sqlite3 *created = nullptr);
    // Stops the background work (waits for at most its current batch); the
    // next open of the file goes on from where it stopped.
    static void close();
    // The history's connection is waiting for the file (its busy handler,
    // called again and again while it waits): a batch of the background
    // work under way steps aside (rolls back, to be done again), so that a
    // message is stored at once. Any thread.
    static void writerWaits();
    // The history connection's hook after each of its commits (see
    // sqlite3_wal_hook), instead of SQLite's own, which copies a journal of
    // this many pages into the file at the commit, on the GUI thread: tens
    // of ms, the index's pages of the fill among them. The background work
    // copies it instead; without the background work it is copied here.
    static constexpr int kJournalPagesToCopy = 1000;
    static int journalCommitted(void *, sqlite3 *db, const char *name, int pages);

    // Every row of history_table is in the index (none pending), which
    // serves searches.
    static bool isComplete();

    // The program's own store of new rows, on the history's connection and
    // inside its write transaction: begin() before the first row (the insert
    // trigger then stands aside for this connection's transaction only),
    // add() for every text row the store wrote (not for one it skipped),
    // end() after the last, which notes the rows as pending in the same
    // transaction. A failure says why in *error; the caller then rolls the
    // transaction back and calls cancel().
    struct OwnRows
    {
        static bool begin(sqlite3 *db, QString *error);
        static void add(qint64 id);
        static bool end(QString *error);
        // The batch failed or was rolled back: its rows go nowhere.
        static void cancel();
        // After the commit of the transaction: the background work adds
        // the rows it left pending.
        static void committed();
    };

    // What a page looked through.
    struct Window
    {
        // Only the newest rows of a list below the start (kRowsPerLook of
        // the conversation without the index, kPostingsPerLook through it):
        // older rows may match too.
        bool bounded = false;
        // The oldest row looked at; the next page starts there unless this
        // one is full.
        qint64 lowestId = 0;
    };

    // Runs the query of one page of the text search of the conversation of
    // own and peer: rows with svrmsgid below startId (startId = the largest
    // qint64: from the newest), newest first, at most pageSize. They are the
    // rows instr(msgcontent, text) > 0 finds among the conversation's texts,
    // in the same order, so the caller reads the query as that statement's
    // result. False (query untouched) for an empty text, whose page is every
    // text. Through the index a page walks one list of at most
    // kPostingsPerLook entries: the conversation's rows, or the rows of one
    // of the word's trigrams. Of the word's distinct trigrams, up to 16 are
    // taken evenly spread over it; the first, middle and last of those are
    // looked at, and the list (theirs or the conversation's) whose
    // kPostingsPerLook-th entry below startId lies furthest back is walked;
    // a list that ends within that is walked whole (the look stops there)
    // and the page is the last. So a page
    // costs the same whatever the size of the history, also for a word
    // other conversations hold often and this one rarely: such a search
    // goes on over more pages (Window says where the next one starts).
    static bool page(QSqlQuery &query, qint64 own, qint64 peer, const QString &text, qint64 startId,
                     int pageSize, Window *window);
};

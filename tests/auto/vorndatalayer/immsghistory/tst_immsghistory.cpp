#include "immsgmanager/historysearchindex.h"
#include "immsgmanager/historywrite.h"
#include "immsgmanager/immsghistory.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"
#include "packetprocessor/packetprocessor.h"
#include "procfigures.h"

#include <QtTest>

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <limits>
#include <tuple>

#include <time.h>

namespace {

constexpr qint64 kNewest = std::numeric_limits<qint64>::max();
constexpr qint64 kOwn = 7;
constexpr qint64 kPeer = 1001;
constexpr int kSqliteTimeoutMs = 20 * 1000;

// Runs the sqlite3 command on the file and returns its standard output.
QByteArray sqlite(const QString &file, const QString &sql, const QStringList &options = {},
                  int timeoutMs = kSqliteTimeoutMs)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), QStringList(options) << file << sql);
    if (!process.waitForFinished(timeoutMs) || process.exitCode() != 0) {
        qWarning() << "sqlite3 failed:" << process.readAllStandardError();
        return {};
    }
    return process.readAllStandardOutput();
}

// The bytes this thread has handed to write calls, as the kernel counts
// them; -1 where it does not.
qint64 threadWrittenBytes()
{
    return ProcFigures::field(QStringLiteral("/proc/thread-self/io"), "wchar:");
}

// CPU time of the calling thread: a busy machine does not stretch it.
qint64 threadCpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// What an open wrote: the file's bytes and time, and the journal's frames
// while it is open.
struct FileState
{
    QByteArray bytes;
    QDateTime modified;
    qint64 journal = 0;

    // The bytes are read by another process: a descriptor of this process
    // closed on the file would drop the locks its SQLite connections hold on
    // it (they are the process's, not the descriptor's), and a connection of
    // the sqlite3 command could then take the file for its last and remove
    // the journal ours still write to.
    static FileState of(const QString &file)
    {
        FileState state;
        QProcess digest;
        digest.start(QStringLiteral("sha256sum"), {file});
        if (digest.waitForFinished(kSqliteTimeoutMs) && digest.exitCode() == 0)
            state.bytes = digest.readAllStandardOutput().left(64);
        state.modified = QFileInfo(file).fileTime(QFileDevice::FileModificationTime);
        state.journal = QFileInfo(file + QStringLiteral("-wal")).size();
        return state;
    }
};

// The statement the sqlite3 command runs to make a file look as the last
// version left it: without the index of the failed sends.
constexpr auto kAsTheLastVersionLeftIt = "DROP INDEX history_failed_sends;";

QJsonArray sqliteJson(const QString &file, const QString &sql)
{
    return QJsonDocument::fromJson(sqlite(file, sql, {QStringLiteral("-json")})).array();
}

MessageDef::Message textMessage(qint64 id, const QString &text, qint64 from = kPeer, qint64 to = kOwn)
{
    MessageDef::Message message;
    message.svrmsgid = id;
    message.dataType = 11;
    message.msgtime = 1700000000u + static_cast<unsigned int>(id);
    message.fromId = from;
    message.toId = to;
    message.headImg = QStringLiteral("head.png");
    message.content.text = text;
    return message;
}

QList<qint64> ids(const RspCacheMessage &page)
{
    QList<qint64> result;
    for (const auto &message : page.messages)
        result.append(message.svrmsgid);
    return result;
}

QList<qint64> idList(const QByteArray &lines)
{
    QList<qint64> result;
    for (const QByteArray &line : lines.split('\n')) {
        if (!line.isEmpty())
            result << line.toLongLong();
    }
    return result;
}

// What the search found before it had an index, and what an older version
// still runs: instr over the conversation's texts, newest first.
QList<qint64> instrRows(const QString &file, const QString &word, qint64 peer = kPeer)
{
    return idList(sqlite(file, QStringLiteral("SELECT svrmsgid FROM history_table WHERE ((toId = %1 AND fromId = %2) "
                                              "OR (toId = %2 AND fromId = %1)) AND dataType = 11 AND "
                                              "instr(msgcontent, CAST(X'%3' AS TEXT)) > 0 ORDER BY svrmsgid DESC;")
                                   .arg(peer)
                                   .arg(kOwn)
                                   .arg(QString::fromLatin1(word.toUtf8().toHex()))));
}

QList<qint64> failedSendsOf(qint64 peer)
{
    QList<qint64> result;
    for (const MessageDef::Message &m : IMMsgHistory::instance()->failedSends(peer))
        result << m.svrmsgid;
    return result;
}

QList<QList<qint64>> chunks(const QList<qint64> &rows, int size)
{
    QList<QList<qint64>> result;
    for (int i = 0; i < rows.size(); i += size)
        result << rows.mid(i, size);
    return result;
}

// The rows the search index holds, as FTS5's own vocabulary table lists
// them, and the rows it should hold.
QByteArray indexedRows(const QString &file)
{
    return sqlite(file, QStringLiteral("CREATE VIRTUAL TABLE temp.words USING fts5vocab(main, 'history_search', "
                                       "'instance'); SELECT DISTINCT doc FROM temp.words ORDER BY doc;"));
}

// How many rows FTS5 counts in the index (the first varint of its
// averages record): each add counts one and each 'delete' takes one off,
// so a row added twice, or deleted without having been added, shows here
// though the index's lists hide it.
qint64 indexedRowCount(const QString &file)
{
    const QByteArray block = QByteArray::fromHex(
        sqlite(file, QStringLiteral("SELECT hex(block) FROM history_search_data WHERE id = 1;")).trimmed());
    qint64 value = 0;
    for (int i = 0; i < block.size() && i < 9; ++i) {
        value = (value << 7) | (quint8(block.at(i)) & 0x7f);
        if (!(quint8(block.at(i)) & 0x80))
            return value;
    }
    return -1;
}

QByteArray textRows(const QString &file)
{
    return sqlite(file, QStringLiteral("SELECT svrmsgid FROM history_table WHERE dataType = 11 ORDER BY 1;"));
}

// The file as the version before the index made it: the index's objects go.
QString withoutIndex()
{
    return QStringLiteral("DROP TRIGGER history_search_insert; DROP TRIGGER history_search_delete; "
                          "DROP TRIGGER history_search_update; DROP TABLE history_search; "
                          "DROP TABLE history_search_todo; DROP TABLE IF EXISTS history_search_own_rows;");
}

bool copyOver(const QString &from, const QString &to)
{
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral(".clean")})
        QFile::remove(to + suffix);
    return QFile::copy(from, to);
}

// Thread CPU microseconds of the history's own insert of the texts, as a
// caller of SQLite's C API writes it: prepared once, bound by position, one
// transaction, WAL and synchronous = NORMAL as the history has them; -1 on
// a failure.
qint64 cApiStoreUs(const QString &file, const QList<MessageDef::Message> &messages)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *insert = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr)
            == SQLITE_OK
        && sqlite3_prepare_v2(db,
                              "INSERT INTO history_table (svrmsgid, dataType, msgtime, fromId, toId, headImg, "
                              "msgcontent) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (svrmsgid) DO NOTHING",
                              -1, &insert, nullptr)
            == SQLITE_OK;
    QVector<QByteArray> texts;
    for (const MessageDef::Message &m : messages)
        texts << m.content.text.toUtf8() << m.headImg.toUtf8();
    const qint64 start = threadCpuUs();
    ok = ok && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < messages.size(); ++i) {
        const MessageDef::Message &m = messages.at(i);
        sqlite3_bind_int64(insert, 1, m.svrmsgid);
        sqlite3_bind_int(insert, 2, m.dataType);
        sqlite3_bind_int64(insert, 3, m.msgtime);
        sqlite3_bind_int64(insert, 4, m.fromId);
        sqlite3_bind_int64(insert, 5, m.toId);
        sqlite3_bind_text(insert, 6, texts.at(2 * i + 1).constData(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 7, texts.at(2 * i).constData(), -1, SQLITE_STATIC);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    const qint64 spent = threadCpuUs() - start;
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return ok ? spent : -1;
}

// The stored rows the search index has still to add, as the history's own
// connection sees them.
int pendingCount()
{
    QSqlQuery query;
    return query.exec(QStringLiteral("SELECT count(*) FROM history_search_pending")) && query.next()
        ? query.value(0).toInt()
        : -1;
}

// A page as the server sends it, newest first: `count` texts of the
// conversation from id first + 1 on, the oldest holding `oldest`.
QList<MessageDef::Message> conversationPage(qint64 first, int count, const QString &oldest)
{
    QList<MessageDef::Message> messages;
    for (int i = count; i >= 1; --i)
        messages << textMessage(first + i, i == 1 ? oldest : QStringLiteral("plain text %1").arg(first + i),
                                i % 2 ? kPeer : kOwn, i % 2 ? kOwn : kPeer);
    return messages;
}

// `count` text rows whose columns are SQL expressions of i = 1 .. count.
QString generatedRows(int count, const QString &id, const QString &from, const QString &to, const QString &text,
                      int kind = 11)
{
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType, headImg, status, "
                          "msgcontent) SELECT %2, 1700000000 + i, %3, %4, %6, '', 0, %5 FROM n;")
        .arg(QString::number(count), id, from, to, text, QString::number(kind));
}

// The bytes each thread of this process has handed to write calls, by
// thread id.
QHash<QString, qint64> writtenByThread()
{
    QHash<QString, qint64> written;
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        written.insert(task, ProcFigures::field(QStringLiteral("/proc/self/task/%1/io").arg(task), "wchar:"));
    return written;
}

qint64 readByThread(const QString &task)
{
    return ProcFigures::field(QStringLiteral("/proc/self/task/%1/io").arg(task), "rchar:");
}

QString insertRow(qint64 id, qint64 from, qint64 to, const QString &text, int kind = 11)
{
    return QStringLiteral("INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType, headImg, status, "
                          "msgcontent) VALUES (%1, %2, %3, %4, %5, '', 0, CAST(X'%6' AS TEXT));")
        .arg(id)
        .arg(1700000000 + id)
        .arg(from)
        .arg(to)
        .arg(kind)
        .arg(QString::fromLatin1(text.toUtf8().toHex()));
}

} // namespace

class tst_IMMsgHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newFileGetsSchema();
    void emptyCachePathUsesApplicationDir();
    void unsoundFiles_data();
    void unsoundFiles();
    void oldOwnerTablesMigrateInPlace();
    void lockedFileIsRefusedNotMoved_data();
    void lockedFileIsRefusedNotMoved();
    void cleanOpenWritesNothing_data();
    void cleanOpenWritesNothing();
    void secondCachePathSwitchesDatabase();
    void openFailuresWarn();
    void openFailuresOfTheStartsCause_data();
    void openFailuresOfTheStartsCause();

    void storedKinds_data();
    void storedKinds();
    void fileMessageColumns();
    void batchStoreCostsAboutTheRows();
    void batchSkipsStoredIds_data();
    void batchSkipsStoredIds();
    void failedBatchRollsBack();
    void failedWritesAreSaidOnce_data();
    void failedWritesAreSaidOnce();
    void committedRowsSurviveKill();
    void damageFoundAtOpen_data();
    void damageFoundAtOpen();
    void storedBeforeTheDamageIsFoundStays();
    void cleanCloseIsMarked();
    void cleanMarkWaitsForTheFullCheck();
    void normalEndMarksCleanClose_data();
    void normalEndMarksCleanClose();
    void hostileTextRoundTrips_data();
    void hostileTextRoundTrips();
    void storedTextBytes_data();
    void storedTextBytes();
    void rowsFromSqliteReadBack();
    void textSearchPages();
    void textSearchIsCaseExact();
    void keywords_data();
    void keywords();
    void pageSizeEdges_data();
    void pageSizeEdges();
    void listByKind_data();
    void listByKind();
    void communication();
    void deletes();
    void searchFindsWhatInstrFinds_data();
    void searchFindsWhatInstrFinds();
    void indexWithoutATriggerIsMadeAnew();
    void wordOftenElsewhereCostsALook_data();
    void wordOftenElsewhereCostsALook();
    void oldFileIsIndexedOnce();
    void earlierIndexIsKept();
    void shortWordLooksThroughAWindow();
    void indexFilledWhileWriting();
    void storedTextIsFoundAtOnce();
    void pendingRowsOutliveTheClose();
    void journalCopiedInTheBackground();
    void upgradeOpenCostsACurrentOpen();
    void newIndexWritesNothingAfterTheOpen();
    void fillStepsAsideForAWrite();

    void sessionsPerOwner();
    void ownersSharingPeer();
    void duplicateSessionKeepsPreviousRows();
    void topflagReadsNonZero();
    void counters();
    void countersFromEmptyTableKeepCallerValues();
    void marksOfOwnUserOnly();
    void failedSendsMarkTheirOwnRowOnly();
    void largestKeptClientIdIsOneSeek_data();
    void largestKeptClientIdIsOneSeek();
    void writeTakesTheLockAtItsBegin();

private:
    void setOwner(quint64 uid);
    QString dbFile() const { return m_dir->path() + QStringLiteral("/user/history/chat.db"); }
    RspCacheMessage search(const QString &text, qint64 start, int pageSize, qint64 peer = kPeer);
    QList<QList<qint64>> searchPages(const QString &text, int pageSize, qint64 peer = kPeer);
    void reopen();
    // The file as the version before the index leaves it, with `rows` added
    // by sqlite3, opened again.
    void reopenAsOlderFile(const QString &rows);

    QScopedPointer<QTemporaryDir> m_dir;
    QStringList m_warnings;
};

void tst_IMMsgHistory::initTestCase()
{
    // Nothing was opened yet: closing is a no-op, and statements fail quietly.
    IMMsgHistory::instance()->unInit();
    QVERIFY(IMMsgHistory::instance()->cachePath().isEmpty());
    QVERIFY(!IMMsgHistory::instance()->communicationOrNot(kPeer));
    QCOMPARE(IMMsgManager::instance()->getUserId(), std::numeric_limits<quint64>::max());

    IMMsgHistory::setWarningHandler([this](const QString &title, const QString &text) {
        m_warnings << title + QLatin1Char('|') + text;
    });
    IMMsgManager::instance()->setPacketProcessor(nullptr);
}

void tst_IMMsgHistory::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_warnings.clear();
    setOwner(kOwn);
    IMMsgHistory::instance()->setCachePath(m_dir->path() + QStringLiteral("/user"));
    QVERIFY(QFile::exists(dbFile()));
}

void tst_IMMsgHistory::cleanup()
{
    IMMsgHistory::setFolderUnwritableSaid(false);
    IMMsgHistory::instance()->unInit();
    m_dir.reset();
}

void tst_IMMsgHistory::setOwner(quint64 uid)
{
    IMMsgManager::instance()->requestSender()->setUserId(uid);
    QCOMPARE(IMMsgManager::instance()->getUserId(), uid);
}

RspCacheMessage tst_IMMsgHistory::search(const QString &text, qint64 start, int pageSize, qint64 peer)
{
    RspCacheMessage page;
    int calls = 0;
    const bool ok = IMMsgHistory::instance()->findMessageByIndex(
        [&](const RspCacheMessage &result) {
            page = result;
            ++calls;
        },
        peer, text, start, pageSize);
    if (!ok || calls != 1)
        qWarning() << "search did not call back exactly once";
    return page;
}

// Every page of the search as the panel asks for them: a page that looked
// through a window only and came back short goes on where it stopped,
// for what the page still lacks.
QList<QList<qint64>> tst_IMMsgHistory::searchPages(const QString &text, int pageSize, qint64 peer)
{
    QList<QList<qint64>> pages;
    QList<qint64> current;
    qint64 start = kNewest;
    for (int asked = 0; asked < 10000; ++asked) {
        const RspCacheMessage page = search(text, start, pageSize - current.size(), peer);
        current += ids(page);
        if ((current.size() == pageSize || !page.pageFull) && !current.isEmpty()) {
            pages << current;
            current.clear();
        }
        if (!page.pageFull)
            return pages;
        start = page.nextStartId;
    }
    qWarning() << "search pages never ended";
    return pages;
}

void tst_IMMsgHistory::reopen()
{
    IMMsgHistory::instance()->unInit();
    IMMsgHistory::instance()->setCachePath(m_dir->path() + QStringLiteral("/user"));
}

void tst_IMMsgHistory::reopenAsOlderFile(const QString &rows)
{
    IMMsgHistory::instance()->unInit();
    QCOMPARE(sqlite(dbFile(), withoutIndex() + rows + QStringLiteral("SELECT 'ok';")), QByteArray("ok\n"));
    reopen();
}

void tst_IMMsgHistory::newFileGetsSchema()
{
    const QStringList tables = QString::fromUtf8(
        sqlite(dbFile(), QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' "
                                        "AND name NOT LIKE 'sqlite%' AND name NOT LIKE 'history_search%' ORDER BY rowid;")))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(tables, QStringList({"history_table", "session_table", "zhengu_table", "alreadmsg_table"}));

    const QJsonArray columns = sqliteJson(dbFile(), QStringLiteral(
        "SELECT name, type, \"notnull\", pk FROM pragma_table_info('history_table');"));
    QStringList layout;
    for (const auto &column : columns) {
        const QJsonObject c = column.toObject();
        layout << QStringLiteral("%1 %2 %3 %4").arg(c["name"].toString(), c["type"].toString())
                      .arg(c["notnull"].toInt()).arg(c["pk"].toInt());
    }
    QCOMPARE(layout, QStringList({
        "svrmsgid INTEGER 0 1", "msgtime INTEGER 1 0", "fromId INTEGER 1 0", "toId INTEGER 1 0",
        "dataType INTEGER 1 0", "headImg VARCHAR(80) 0 0", "status INTEGER 0 0",
        "msgcontent VARCHAR(40) 0 0", "displayName VARCHAR(40) 0 0", "localUrl VARCHAR(40) 0 0",
        "remoteUrl VARCHAR(40) 0 0", "duration NUMERIC 0 0", "thumbnailRemotePath VARCHAR(40) 0 0",
        "width NUMERIC 0 0", "heigh NUMERIC 0 0", "fileLength VARCHAR(40) 0 0"}));

    const QByteArray schema = sqlite(dbFile(), QStringLiteral(".schema"));
    QVERIFY(schema.contains("uid INTEGER NOT NULL, fromuid VARCHAR(40) NOT NULL, "
                            "topflag NUMERIC NOT NULL, timestamp VARCHAR(40) NOT NULL, UNIQUE (fromuid, uid)"));
    QVERIFY(schema.contains("uid INTEGER NOT NULL, fromuid INTEGER NOT NULL, "
                            "already_num NUMERIC, already_count NUMERIC, UNIQUE (fromuid, uid)"));
    QVERIFY(schema.contains("uid INTEGER NOT NULL, fromuid INTEGER NOT NULL, "
                            "zgmsgid NUMERIC, commsgid NUMERIC, UNIQUE (fromuid, uid)"));
    QCOMPARE(sqlite(dbFile(), QStringLiteral("PRAGMA journal_mode;")), QByteArray("wal\n"));
    // The conversation filter is answered from the sender/receiver index.
    QVERIFY(sqlite(dbFile(), QStringLiteral(
                "EXPLAIN QUERY PLAN SELECT * FROM history_table WHERE "
                "(toId = 1 AND fromId = 2) OR (toId = 2 AND fromId = 1);"))
                .contains("INDEX history_from_to"));
    QVERIFY(m_warnings.isEmpty());
}

void tst_IMMsgHistory::emptyCachePathUsesApplicationDir()
{
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/chat.db");
    QFile::remove(file);
    IMMsgHistory::instance()->setCachePath(QString());
    QVERIFY(QFile::exists(file));
    IMMsgHistory::instance()->addMessage(textMessage(1, QStringLiteral("app dir")));
    QCOMPARE(sqlite(file, QStringLiteral("SELECT msgcontent FROM history_table;")), QByteArray("app dir\n"));
    IMMsgHistory::instance()->unInit();
    QVERIFY(QFile::remove(file));
    // The mark of the normal close goes too: nothing stays in the build tree.
    QFile::remove(file + QStringLiteral(".clean"));
    QCOMPARE(QDir(QCoreApplication::applicationDirPath()).entryList({QStringLiteral("chat.db*")}), QStringList());
}

void tst_IMMsgHistory::unsoundFiles_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("movedAside");
    QTest::addColumn<QByteArray>("keptIds");

    QTest::newRow("zero-byte file") << "zero" << false << QByteArray();
    QTest::newRow("text file") << "text" << true << QByteArray();
    QTest::newRow("one table dropped") << "dropped" << false << QByteArray("1\n2\n");
    QTest::newRow("damaged page") << "damaged" << true << QByteArray();
}

// After opening whatever lies at the path, each owner's writes are stored,
// and a file that had to go is kept beside the new one byte for byte.
void tst_IMMsgHistory::unsoundFiles()
{
    QFETCH(QString, fixture);
    QFETCH(bool, movedAside);
    QFETCH(QByteArray, keptIds);

    const QString cache = m_dir->path() + QStringLiteral("/fixture");
    const QString folder = cache + QStringLiteral("/history");
    const QString path = folder + QStringLiteral("/chat.db");
    QVERIFY(QDir().mkpath(folder));
    IMMsgHistory::instance()->unInit();
    if (fixture == QLatin1String("zero") || fixture == QLatin1String("text")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (fixture == QLatin1String("text"))
            file.write("these are notes, not a database\n");
    } else {
        QVERIFY(sqlite(path, QStringLiteral(
            "CREATE TABLE history_table (svrmsgid INTEGER PRIMARY KEY AUTOINCREMENT, msgtime INTEGER NOT NULL, "
            "fromId INTEGER NOT NULL, toId INTEGER NOT NULL, dataType INTEGER NOT NULL, headImg VARCHAR(80), "
            "status INTEGER, msgcontent VARCHAR(40), displayName VARCHAR(40), localUrl VARCHAR(40), "
            "remoteUrl VARCHAR(40), duration NUMERIC, thumbnailRemotePath VARCHAR(40), width NUMERIC, "
            "heigh NUMERIC, fileLength VARCHAR(40));"
            "CREATE TABLE zhengu_table (uid INTEGER PRIMARY KEY AUTOINCREMENT, fromuid INTEGER NOT NULL, "
            "already_num NUMERIC, already_count NUMERIC);"
            "CREATE TABLE alreadmsg_table (uid INTEGER PRIMARY KEY AUTOINCREMENT, fromuid INTEGER NOT NULL, "
            "zgmsgid NUMERIC, commsgid NUMERIC);"
            "INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType, msgcontent) "
            "VALUES (1, 1, 1001, 7, 11, 'kept'), (2, 2, 7, 1001, 11, 'kept too');"
            "WITH RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
            "INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType, msgcontent) "
            "SELECT i, i, 5, 6, 11, printf('%.200c', 'x') FROM n;"
            "DELETE FROM history_table WHERE svrmsgid > 2;")) .isEmpty());
        QVERIFY(QFileInfo(path).size() > 16 * 4096);
        if (fixture == QLatin1String("damaged")) {
            // Garbage over the b-tree pages of the messages.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(4096));
            file.write(QByteArray(3 * 4096, '\xA5'));
        }
    }
    QFile original(path);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray originalBytes = original.readAll();
    original.close();

    m_warnings.clear();
    if (movedAside)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("damaged chat history .* moved to "));
    IMMsgHistory::instance()->setCachePath(cache);
    const QStringList aside = QDir(folder).entryList({QStringLiteral("chat.db.damaged-*")}, QDir::Files);
    if (movedAside) {
        QCOMPARE(aside.size(), 1);
        QFile kept(folder + QLatin1Char('/') + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), originalBytes);
        QCOMPARE(m_warnings.size(), 1);
        QVERIFY2(m_warnings.first().startsWith(QStringLiteral("local database tips|"))
                     && m_warnings.first().contains(aside.first()),
                 qPrintable(m_warnings.first()));
    } else {
        QVERIFY(aside.isEmpty());
        QVERIFY2(m_warnings.isEmpty(), qPrintable(m_warnings.join(QLatin1Char('\n'))));
    }
    m_warnings.clear();
    QVERIFY(IMMsgHistory::instance()->initDB());
    QVERIFY(m_warnings.isEmpty());
    QCOMPARE(sqlite(path, QStringLiteral("PRAGMA quick_check;")), QByteArray("ok\n"));

    IMMsgHistory::instance()->addMessage(textMessage(10, QStringLiteral("after open")));
    SessionItem session;
    session.uid = kPeer;
    IMMsgHistory::instance()->setRecentSession({session});
    IMMsgHistory::instance()->addAlreadyZGMsg({{kPeer, 2}}, 2);
    setOwner(8);
    session.timestamp = 8;
    IMMsgHistory::instance()->setRecentSession({session});
    AlreadyMsgData mark;
    mark.uid = kPeer;
    mark.commsgid = 10;
    IMMsgHistory::instance()->alreadyMessageToLocal({mark});

    QCOMPARE(sqlite(path, QStringLiteral("SELECT svrmsgid FROM history_table ORDER BY 1;")),
             keptIds + "10\n");
    QCOMPARE(sqlite(path, QStringLiteral("SELECT fromuid, uid, timestamp FROM session_table ORDER BY 1;")),
             QByteArray("7|1001|0\n8|1001|8\n"));
    QCOMPARE(sqlite(path, QStringLiteral("SELECT fromuid, uid, already_num FROM zhengu_table;")),
             QByteArray("7|1001|2\n"));
    QCOMPARE(sqlite(path, QStringLiteral("SELECT fromuid, uid, commsgid FROM alreadmsg_table;")),
             QByteArray("8|1001|10\n"));
}

// A file of an older version, whose owner tables were keyed by the peer
// alone, is rebuilt in place: every column and row stays.
void tst_IMMsgHistory::oldOwnerTablesMigrateInPlace()
{
    const QString cache = m_dir->path() + QStringLiteral("/old");
    const QString path = cache + QStringLiteral("/history/chat.db");
    QVERIFY(QDir().mkpath(cache + QStringLiteral("/history")));
    IMMsgHistory::instance()->unInit();
    const QString rows = QStringLiteral(
        "SELECT 's', uid, fromuid, topflag, timestamp, note FROM session_table UNION ALL "
        "SELECT 'z', uid, fromuid, already_num, already_count, NULL FROM zhengu_table UNION ALL "
        "SELECT 'a', uid, fromuid, zgmsgid, commsgid, NULL FROM alreadmsg_table ORDER BY 1, 2;");
    QVERIFY(sqlite(path, QStringLiteral(
        "CREATE TABLE history_table (svrmsgid INTEGER PRIMARY KEY AUTOINCREMENT, msgtime INTEGER NOT NULL, "
        "fromId INTEGER NOT NULL, toId INTEGER NOT NULL, dataType INTEGER NOT NULL, headImg VARCHAR(80), "
        "status INTEGER, msgcontent VARCHAR(40), displayName VARCHAR(40), localUrl VARCHAR(40), "
        "remoteUrl VARCHAR(40), duration NUMERIC, thumbnailRemotePath VARCHAR(40), width NUMERIC, "
        "heigh NUMERIC, fileLength VARCHAR(40));"
        "CREATE TABLE session_table (uid INTEGER PRIMARY KEY AUTOINCREMENT, fromuid VARCHAR(40) NOT NULL, "
        "topflag NUMERIC NOT NULL, timestamp VARCHAR(40) NOT NULL, note TEXT DEFAULT 'n');"
        "CREATE TABLE zhengu_table (uid INTEGER PRIMARY KEY AUTOINCREMENT, fromuid INTEGER NOT NULL, "
        "already_num NUMERIC, already_count NUMERIC);"
        "CREATE TABLE alreadmsg_table (uid INTEGER PRIMARY KEY AUTOINCREMENT, fromuid INTEGER NOT NULL, "
        "zgmsgid NUMERIC, commsgid NUMERIC);"
        "INSERT INTO session_table VALUES (1001, '7', 1, '4000000000', 'kept'), (1002, '7', 0, '5', NULL);"
        "INSERT INTO zhengu_table VALUES (1001, 7, 2, 3), (-1, 7, 1, 3);"
        "INSERT INTO alreadmsg_table VALUES (1001, 7, 9223372036854775807, 12);")).isEmpty());
    const QByteArray before = sqlite(path, rows);
    QCOMPARE(before.count('\n'), 5);

    IMMsgHistory::instance()->setCachePath(cache);
    QVERIFY(m_warnings.isEmpty());
    QCOMPARE(sqlite(path, rows), before);
    QVERIFY(sqlite(path, QStringLiteral(".schema session_table")).contains("UNIQUE (fromuid, uid)"));

    // User 8 may now keep a session, counter and mark with user 7's peer.
    setOwner(8);
    SessionItem session;
    session.uid = 1001;
    IMMsgHistory::instance()->setRecentSession({session});
    IMMsgHistory::instance()->addAlreadyZGMsg({{1001, 1}}, 1);
    AlreadyMsgData mark;
    mark.uid = 1001;
    IMMsgHistory::instance()->alreadyMessageToLocal({mark});
    QCOMPARE(sqlite(path, QStringLiteral(
                 "SELECT count(*) FROM session_table WHERE uid = 1001 UNION ALL "
                 "SELECT count(*) FROM zhengu_table WHERE uid = 1001 UNION ALL "
                 "SELECT count(*) FROM alreadmsg_table WHERE uid = 1001;")),
             QByteArray("2\n2\n2\n"));
    setOwner(kOwn);
    QCOMPARE(IMMsgHistory::instance()->recentSession().size(), 2);
    QList<AlreadyMsgData> marks;
    IMMsgHistory::instance()->alreadyMesageFromLocal(marks);
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks.first().zgmsgid, quint64(std::numeric_limits<qint64>::max()));
}

void tst_IMMsgHistory::lockedFileIsRefusedNotMoved_data()
{
    QTest::addColumn<bool>("current");
    QTest::addColumn<QString>("older");
    QTest::newRow("current file") << true << QString();
    // Only an index is missing: it is made after the open, not by it.
    QTest::newRow("file of the last version") << true << QString::fromLatin1(kAsTheLastVersionLeftIt);
    QTest::newRow("file to upgrade") << false << QStringLiteral("PRAGMA user_version = 0;");
}

// A file another program holds locked cannot be written now, and stays
// where it is. An open that has to upgrade it says so; a current file is
// opened for reading, and the first write that fails says it.
void tst_IMMsgHistory::lockedFileIsRefusedNotMoved()
{
    QFETCH(bool, current);
    QFETCH(QString, older);
    IMMsgHistory::instance()->addMessage(textMessage(1, QStringLiteral("before")));
    IMMsgHistory::instance()->unInit();
    if (!older.isEmpty())
        QVERIFY(sqlite(dbFile(), older).isEmpty());

    QProcess holder;
    holder.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(
        "import sqlite3, sys\n"
        "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
        "db.execute('BEGIN EXCLUSIVE')\n"
        "db.execute(\"INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType) VALUES (99, 1, 1, 1, 11)\")\n"
        "print('locked', flush=True)\n"
        "sys.stdin.readline()\n"
        "db.execute('ROLLBACK')\n"), dbFile()});
    QVERIFY(holder.waitForStarted(kSqliteTimeoutMs));
    QElapsedTimer clock;
    clock.start();
    while (!holder.canReadLine() && clock.elapsed() < kSqliteTimeoutMs)
        holder.waitForReadyRead(1000);
    QCOMPARE(holder.readLine(), QByteArray("locked\n"));

    m_warnings.clear();
    if (current) {
        QVERIFY(IMMsgHistory::instance()->initDB());
        QVERIFY2(m_warnings.isEmpty(), qPrintable(m_warnings.join(QLatin1Char('\n'))));
        QCOMPARE(ids(search(QString(), kNewest, 10)), QList<qint64>({1}));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("error info:.*locked.*batch not saved"));
        IMMsgHistory::instance()->addMessage(textMessage(2, QStringLiteral("while locked")));
        QCOMPARE(m_warnings.size(), 1);
        QVERIFY2(m_warnings.first().startsWith(QStringLiteral("聊天记录无法保存|"))
                     && m_warnings.first().contains(QStringLiteral("locked")),
                 qPrintable(m_warnings.first()));
    } else {
        QVERIFY(!IMMsgHistory::instance()->initDB());
        QCOMPARE(m_warnings.size(), 1);
        QVERIFY2(m_warnings.first().contains(QStringLiteral("locked")), qPrintable(m_warnings.first()));
    }
    QVERIFY(QDir(m_dir->path() + QStringLiteral("/user/history"))
                .entryList({QStringLiteral("*damaged*")}).isEmpty());

    holder.write("\n");
    QVERIFY(holder.waitForFinished(kSqliteTimeoutMs));
    QCOMPARE(holder.exitCode(), 0);
    QVERIFY(IMMsgHistory::instance()->initDB());
    IMMsgHistory::instance()->addMessage(textMessage(3, QStringLiteral("after")));
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT svrmsgid FROM history_table;")), QByteArray("1\n3\n"));
}

void tst_IMMsgHistory::cleanOpenWritesNothing_data()
{
    QTest::addColumn<bool>("lastVersion");
    QTest::newRow("current file") << false;
    QTest::newRow("file of the last version") << true;
}

// The open of a file that was closed cleanly and has the current layout
// only reads it: no frame in its journal, its bytes and time as before. A
// file of the last version is upgraded once, and then only read as well.
void tst_IMMsgHistory::cleanOpenWritesNothing()
{
    QFETCH(bool, lastVersion);
    IMMsgHistory::instance()->addMessage(textMessage(1, QStringLiteral("kept")));
    QVERIFY(IMMsgHistory::instance()->keepFailedSend(textMessage(2, QStringLiteral("failed"), kOwn, kPeer)));
    // Rows still pending for the index would be added at the next open.
    QTRY_VERIFY_WITH_TIMEOUT(HistorySearchIndex::isComplete(), kSqliteTimeoutMs);
    IMMsgHistory::instance()->unInit();
    if (lastVersion)
        QVERIFY(sqlite(dbFile(), QLatin1String(kAsTheLastVersionLeftIt)).isEmpty());
    const QString indexes = QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite%' ORDER BY name;");
    const QByteArray allIndexes = "history_failed_sends\nhistory_from_to\n";
    QCOMPARE(sqlite(dbFile(), indexes) == allIndexes, !lastVersion);

    for (int open = 1; open <= 2; ++open) {
        const FileState before = FileState::of(dbFile());
        QCOMPARE(before.journal, qint64(0));
        IMMsgHistory::instance()->setCachePath(m_dir->path() + QStringLiteral("/user"));
        const FileState opened = FileState::of(dbFile());
        QCOMPARE(ids(search(QString(), kNewest, 10)), QList<qint64>({2, 1}));
        QCOMPARE(IMMsgHistory::instance()->largestKeptClientId(), qint64(2));
        // The index the last version lacks is made beside the program.
        if (lastVersion && open == 1) {
            IMMsgHistory::instance()->startDeferredChecks();
            QTRY_COMPARE_WITH_TIMEOUT(sqlite(dbFile(), indexes), allIndexes, 3 * kSqliteTimeoutMs);
        }
        IMMsgHistory::instance()->unInit();
        const FileState after = FileState::of(dbFile());
        const bool wrote = opened.journal > 0 || after.bytes != before.bytes || after.modified != before.modified;
        QCOMPARE(wrote, lastVersion && open == 1);
        QCOMPARE(sqlite(dbFile(), indexes), allIndexes);
    }
    QVERIFY2(m_warnings.isEmpty(), qPrintable(m_warnings.join(QLatin1Char('\n'))));
}

void tst_IMMsgHistory::secondCachePathSwitchesDatabase()
{
    IMMsgHistory::instance()->addMessage(textMessage(1, QStringLiteral("first")));
    IMMsgManager::instance()->initialization(m_dir->path() + QStringLiteral("/other"));
    IMMsgHistory::instance()->addMessage(textMessage(2, QStringLiteral("second")));

    const QString other = m_dir->path() + QStringLiteral("/other/history/chat.db");
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT svrmsgid FROM history_table;")), QByteArray("1\n"));
    QCOMPARE(sqlite(other, QStringLiteral("SELECT svrmsgid FROM history_table;")), QByteArray("2\n"));
    QCOMPARE(ids(search(QString(), kNewest, 10)), QList<qint64>({2}));
}

void tst_IMMsgHistory::openFailuresWarn()
{
    // An existing "file" that is a folder cannot be opened as a database.
    QVERIFY(QDir().mkpath(m_dir->path() + QStringLiteral("/dir/history/chat.db")));
    IMMsgHistory::instance()->setCachePath(m_dir->path() + QStringLiteral("/dir"));
    QVERIFY(!IMMsgHistory::instance()->initDB());
    QCOMPARE(m_warnings.size(), 2);
    QVERIFY(m_warnings.at(0).startsWith(QStringLiteral("local database tips|")));
    QVERIFY(m_warnings.at(0).size() > QStringLiteral("local database tips|").size());

    // A folder below a plain file cannot be created.
    m_warnings.clear();
    QFile blocker(m_dir->path() + QStringLiteral("/blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    IMMsgHistory::instance()->setCachePath(blocker.fileName());
    QCOMPARE(m_warnings, QStringList({"local database tips|database create failed!"}));

    // Writes to a closed database are refused and said so; a good path recovers.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("error info:.*not open"));
    IMMsgHistory::instance()->addMessage(textMessage(1, QStringLiteral("x")));
    IMMsgHistory::instance()->setCachePath(m_dir->path() + QStringLiteral("/user"));
    QVERIFY(IMMsgHistory::instance()->initDB());
}

void tst_IMMsgHistory::openFailuresOfTheStartsCause_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("folderSaid");
    QTest::addColumn<QString>("told");

    QTest::newRow("cannot be made") << "blocked" << false << "local database tips|database create failed!";
    QTest::newRow("cannot be made, the start said so") << "blocked" << true << QString();
    QTest::newRow("damaged, the start said the folder") << "text" << true << "local database tips|";
}

// When the start has said that the user folder cannot be written, the
// history that cannot be made there for that cause has no box of its own:
// one box per cause. A damaged file is a cause of its own, and told.
void tst_IMMsgHistory::openFailuresOfTheStartsCause()
{
    QFETCH(QString, fixture);
    QFETCH(bool, folderSaid);
    QFETCH(QString, told);

    const QString cache = m_dir->path() + QStringLiteral("/fixture");
    if (fixture == QLatin1String("blocked")) {
        // A plain file where the history folder's parent should be: nothing
        // can be written below it.
        QFile blocker(cache);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(cache + QStringLiteral("/history")));
        QFile file(cache + QStringLiteral("/history/chat.db"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("these are notes, not a database\n");
    }
    IMMsgHistory::setFolderUnwritableSaid(folderSaid);
    m_warnings.clear();
    if (fixture == QLatin1String("blocked") && folderSaid)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^chat history not kept: database create failed!"));
    if (fixture != QLatin1String("blocked"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("damaged chat history .* moved to "));
    IMMsgHistory::instance()->setCachePath(cache);

    if (told.isEmpty()) {
        QVERIFY2(m_warnings.isEmpty(), qPrintable(m_warnings.join(QLatin1Char('\n'))));
    } else {
        QCOMPARE(m_warnings.size(), 1);
        QVERIFY2(m_warnings.first().startsWith(told), qPrintable(m_warnings.first()));
    }
}

void tst_IMMsgHistory::storedKinds_data()
{
    QTest::addColumn<QList<int>>("kinds");
    QTest::addColumn<QByteArray>("stored");

    QTest::newRow("analysis") << QList<int>{1} << QByteArray();
    QTest::newRow("auto reply") << QList<int>{2} << QByteArray();
    QTest::newRow("question") << QList<int>{16} << QByteArray();
    QTest::newRow("text and auto reply") << QList<int>{11, 2, 11} << QByteArray("1|11\n3|11\n");
    QTest::newRow("every stored kind") << QList<int>{11, 12, 13, 14, 15}
                                       << QByteArray("1|11\n2|12\n3|13\n4|14\n5|15\n");
}

void tst_IMMsgHistory::storedKinds()
{
    QFETCH(QList<int>, kinds);
    QFETCH(QByteArray, stored);

    QList<MessageDef::Message> messages;
    for (int i = 0; i < kinds.size(); ++i) {
        MessageDef::Message message = textMessage(i + 1, QStringLiteral("t"));
        message.dataType = kinds.at(i);
        messages << message;
    }
    if (messages.size() == 1)
        IMMsgHistory::instance()->addMessage(messages.first());
    else
        IMMsgHistory::instance()->addMessage(messages);
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT svrmsgid, dataType FROM history_table ORDER BY 1;")),
             stored);
}

void tst_IMMsgHistory::fileMessageColumns()
{
    MessageDef::Message file = textMessage(42, QStringLiteral("not stored for files"));
    file.dataType = 15;
    file.headImg = QStringLiteral("h.png");
    file.content.file.displayName = QStringLiteral("report 2026.pdf");
    file.content.file.localUrl = QStringLiteral("/home/u/report 2026.pdf");
    file.content.file.remoteUrl = QStringLiteral("/files/abc");
    file.content.file.fileLength = Q_INT64_C(5000000000);
    IMMsgHistory::instance()->addMessage(file);

    MessageDef::Message voice = textMessage(43, QString());
    voice.dataType = 12;
    voice.content.voice.displayName = QStringLiteral("v.amr");
    voice.content.voice.localUrl = QStringLiteral("/l/v.amr");
    voice.content.voice.remoteUrl = QStringLiteral("/r/v.amr");
    IMMsgHistory::instance()->addMessage(voice);

    const QJsonArray rows = sqliteJson(dbFile(), QStringLiteral(
        "SELECT svrmsgid, msgtime, fromId, toId, dataType, headImg, msgcontent, displayName, "
        "localUrl, remoteUrl, fileLength, status FROM history_table ORDER BY svrmsgid;"));
    QCOMPARE(rows.size(), 2);
    const QJsonObject f = rows.at(0).toObject();
    QCOMPARE(f["msgtime"].toVariant().toLongLong(), 1700000042);
    QCOMPARE(f["fromId"].toVariant().toLongLong(), kPeer);
    QCOMPARE(f["toId"].toVariant().toLongLong(), kOwn);
    QCOMPARE(f["dataType"].toInt(), 15);
    QCOMPARE(f["headImg"].toString(), QStringLiteral("h.png"));
    QVERIFY(f["msgcontent"].isNull());
    QCOMPARE(f["displayName"].toString(), QStringLiteral("report 2026.pdf"));
    QCOMPARE(f["localUrl"].toString(), QStringLiteral("/home/u/report 2026.pdf"));
    QCOMPARE(f["remoteUrl"].toString(), QStringLiteral("/files/abc"));
    QCOMPARE(f["fileLength"].toVariant().toLongLong(), Q_INT64_C(5000000000));
    QVERIFY(f["status"].isNull());
    const QJsonObject v = rows.at(1).toObject();
    QCOMPARE(v["displayName"].toString(), QStringLiteral("v.amr"));
    QCOMPARE(v["remoteUrl"].toString(), QStringLiteral("/r/v.amr"));
    QVERIFY(v["fileLength"].isNull());
}

// A page stored with the search index costs about what the rows cost in the
// layout without it (a trigger per row made it 5 to 16 times as dear): thread
// CPU, the fastest of a few rounds each, against SQLite's C API storing the
// same rows into that layout. The store only notes its texts for the index's
// background work, which holds every row a moment afterwards.
void tst_IMMsgHistory::batchStoreCostsAboutTheRows()
{
    QList<MessageDef::Message> messages;
    for (int i = 5000; i >= 1; --i)
        messages << textMessage(100000 + i, QStringLiteral("message %1: what's the close of 600%2 today?").arg(i).arg(i % 1000),
                                i % 2 ? kPeer : kOwn, i % 2 ? kOwn : kPeer);
    IMMsgHistory::instance()->unInit();
    const QString fresh = m_dir->path() + QStringLiteral("/fresh.db");
    const QString plain = m_dir->path() + QStringLiteral("/plain.db");
    QVERIFY(copyOver(dbFile(), fresh));
    QVERIFY(copyOver(dbFile(), plain));
    QCOMPARE(sqlite(plain, withoutIndex() + QStringLiteral("SELECT 'ok';")), QByteArray("ok\n"));
    QList<MessageDef::Message> oldestFirst = messages;
    std::reverse(oldestFirst.begin(), oldestFirst.end());

    // Alternating, each side first in turn, the least of each: a busy
    // machine's other work (caches, page faults) falls on both sides, and
    // a round it slowed does not count.
    qint64 oursUs = std::numeric_limits<qint64>::max();
    qint64 plainUs = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 7; ++round) {
        const auto measurePlain = [&] {
            const QString copy = m_dir->path() + QStringLiteral("/plain-%1.db").arg(round);
            if (!copyOver(plain, copy))
                return false;
            const qint64 spent = cApiStoreUs(copy, oldestFirst);
            plainUs = std::min(plainUs, spent);
            return spent >= 0;
        };
        if (round % 2 == 0)
            QVERIFY(measurePlain());
        IMMsgHistory::instance()->unInit();
        QVERIFY(copyOver(fresh, dbFile()));
        reopen();
        QVERIFY(HistorySearchIndex::isComplete());
        const qint64 start = threadCpuUs();
        IMMsgHistory::instance()->addMessage(messages);
        oursUs = std::min(oursUs, threadCpuUs() - start);
        if (round % 2 == 1)
            QVERIFY(measurePlain());
    }
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT count(*) FROM history_table;")), QByteArray("5000\n"));
    QTRY_VERIFY_WITH_TIMEOUT(HistorySearchIndex::isComplete(), kSqliteTimeoutMs);
    QCOMPARE(indexedRows(dbFile()), textRows(dbFile()));
    QCOMPARE(searchPages(QStringLiteral("close of 600123"), 40), chunks(instrRows(dbFile(), QStringLiteral("close of 600123")), 40));
    // About 1.7x in an optimised build, 2.1-2.6x in one with checks, up to
    // 5x there beside a busy machine's other work (the store allocates far
    // more than the C API, and its page faults are counted as its time); a
    // write of the index per row costs 18x. The figure against the aim is
    // bench_chathistory's.
    QVERIFY2(oursUs <= 9 * plainUs, qPrintable(QStringLiteral("%1 us against %2 us").arg(oursUs).arg(plainUs)));
    qInfo("batch store: %lld us, the layout without the index %lld us", qint64(oursUs), qint64(plainUs));
}

void tst_IMMsgHistory::batchSkipsStoredIds_data()
{
    QTest::addColumn<QList<qint64>>("batch");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("[5, stored 3, 6]") << QList<qint64>{5, 3, 6} << QByteArray("3|already\n5|m5\n6|m6\n");
    QTest::newRow("[5, 5 again, 6]") << QList<qint64>{5, 5, 6} << QByteArray("3|already\n5|m5\n6|m6\n");
    QTest::newRow("[stored 3 only]") << QList<qint64>{3} << QByteArray("3|already\n");
}

void tst_IMMsgHistory::batchSkipsStoredIds()
{
    QFETCH(QList<qint64>, batch);
    QFETCH(QByteArray, stored);
    IMMsgHistory::instance()->addMessage(textMessage(3, QStringLiteral("already")));
    QList<MessageDef::Message> messages;
    for (qint64 id : batch)
        messages << textMessage(id, QStringLiteral("m%1").arg(id));
    if (messages.size() == 1)
        IMMsgHistory::instance()->addMessage(messages.first());
    else
        IMMsgHistory::instance()->addMessage(messages);
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT svrmsgid, msgcontent FROM history_table ORDER BY 1;")),
             stored);
}

// A refusal that is not a stored id fails the whole batch, of every kind,
// and says so.
void tst_IMMsgHistory::failedBatchRollsBack()
{
    IMMsgHistory::instance()->addMessage(textMessage(1, QStringLiteral("earlier")));
    QVERIFY(sqlite(dbFile(), QStringLiteral(
                "CREATE TRIGGER refuse_six BEFORE INSERT ON history_table WHEN NEW.svrmsgid = 6 "
                "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END;")).isEmpty());
    MessageDef::Message image = textMessage(7, QString());
    image.dataType = 13;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("error info:.*refused by trigger"));
    IMMsgHistory::instance()->addMessage(QList<MessageDef::Message>{
        textMessage(5, QStringLiteral("five")), textMessage(6, QStringLiteral("six")), image,
        textMessage(8, QStringLiteral("eight"))});
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT svrmsgid FROM history_table ORDER BY 1;")),
             QByteArray("1\n"));
    IMMsgHistory::instance()->addMessage(textMessage(9, QStringLiteral("later")));
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT svrmsgid FROM history_table ORDER BY 1;")),
             QByteArray("1\n9\n"));
}

void tst_IMMsgHistory::failedWritesAreSaidOnce_data()
{
    QTest::addColumn<bool>("folderSaid");
    QTest::addColumn<int>("told");

    QTest::newRow("nothing said before") << false << 1;
    QTest::newRow("the start said nothing is kept") << true << 0;
}

// The open history refuses every write (as a disk that filled up does): the
// user is told once that what is drawn is not being kept, not once per
// message; the next opening of the history tells again. Once writes are
// taken again, what is written is kept.
void tst_IMMsgHistory::failedWritesAreSaidOnce()
{
    QFETCH(bool, folderSaid);
    QFETCH(int, told);

    IMMsgHistory::setFolderUnwritableSaid(folderSaid);
    const QString refuse = QStringLiteral("CREATE TRIGGER refuse_all BEFORE INSERT ON history_table "
                                          "BEGIN SELECT RAISE(ABORT, 'no room left'); END;");
    QVERIFY(sqlite(dbFile(), refuse).isEmpty());
    m_warnings.clear();
    for (int i = 1; i <= 3; ++i) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("error info:.*no room left.*batch not saved"));
        IMMsgHistory::instance()->addMessage(textMessage(i, QStringLiteral("one of three")));
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("error info:.*no room left.*batch not saved"));
    IMMsgHistory::instance()->addMessage(
        QList<MessageDef::Message>{textMessage(4, QStringLiteral("four")), textMessage(5, QStringLiteral("five"))});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("error info:.*no room left.*batch not saved"));
    QVERIFY(!IMMsgHistory::instance()->keepFailedSend(textMessage(6, QStringLiteral("six"), kOwn, kPeer)));
    QCOMPARE(m_warnings.size(), told);
    for (const QString &warning : qAsConst(m_warnings))
        QVERIFY2(warning.startsWith(QStringLiteral("聊天记录无法保存|")) && warning.contains(QStringLiteral("no room left"))
                     && warning.contains(QStringLiteral("chat.db")),
                 qPrintable(warning));

    QVERIFY(IMMsgHistory::instance()->initDB());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("error info:.*no room left.*batch not saved"));
    IMMsgHistory::instance()->addMessage(textMessage(7, QStringLiteral("seven")));
    QCOMPARE(m_warnings.size(), 2 * told);

    QVERIFY(sqlite(dbFile(), QStringLiteral("DROP TRIGGER refuse_all;")).isEmpty());
    IMMsgHistory::instance()->addMessage(
        QList<MessageDef::Message>{textMessage(1, QStringLiteral("one")), textMessage(4, QStringLiteral("four"))});
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT svrmsgid FROM history_table ORDER BY 1;")), QByteArray("1\n4\n"));
    QCOMPARE(m_warnings.size(), 2 * told);
}

namespace {

constexpr auto kWriterVariable = "TST_IMMSGHISTORY_WRITER";
constexpr auto kOpenerVariable = "TST_IMMSGHISTORY_OPENER";
constexpr auto kOpenerExitVariable = "TST_IMMSGHISTORY_OPENER_EXIT";
constexpr int kWriterBatch = 50;

// The child of committedRowsSurviveKill: writes batches until killed and
// reports each batch after it returned.
int runWriter(const QString &cache)
{
    IMMsgHistory::instance()->setCachePath(cache);
    if (!IMMsgHistory::instance()->initDB())
        return 2;
    for (int batch = 0; batch < 100000; ++batch) {
        QList<MessageDef::Message> messages;
        for (int i = 1; i <= kWriterBatch; ++i)
            messages << textMessage(batch * kWriterBatch + i, QStringLiteral("row %1").arg(i));
        IMMsgHistory::instance()->addMessage(messages);
        std::printf("%d\n", (batch + 1) * kWriterBatch);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

// Runs the writer child on cache until it reported batches batches, kills
// it and returns the rows it reported committed; 0 on failure.
int killWriterAfter(const QString &cache, int batches)
{
    QProcess writer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kWriterVariable), cache);
    writer.setProcessEnvironment(env);
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!writer.waitForStarted(kSqliteTimeoutMs))
        return 0;
    QByteArray reported;
    QElapsedTimer clock;
    clock.start();
    // A child with checks starts slowly on a busy machine.
    while (reported.count('\n') < batches && clock.elapsed() < 6 * kSqliteTimeoutMs) {
        if (writer.waitForReadyRead(1000))
            reported += writer.readAllStandardOutput();
    }
    writer.kill();
    if (!writer.waitForFinished(kSqliteTimeoutMs) || writer.exitStatus() != QProcess::CrashExit)
        return 0;
    reported += writer.readAllStandardOutput();
    if (reported.count('\n') < batches) {
        qWarning() << "the writer reported" << reported;
        return 0;
    }
    return reported.trimmed().split('\n').last().toInt();
}

void tst_IMMsgHistory::committedRowsSurviveKill()
{
    IMMsgHistory::instance()->unInit();
    const QString cache = m_dir->path() + QStringLiteral("/killed");
    const QString path = cache + QStringLiteral("/history/chat.db");

    const int committed = killWriterAfter(cache, 20);
    QVERIFY(committed >= 20 * kWriterBatch);
    QVERIFY(QFile::exists(path + QStringLiteral("-wal")));

    QCOMPARE(sqlite(path, QStringLiteral("PRAGMA integrity_check;")), QByteArray("ok\n"));
    const QList<QByteArray> counts =
        sqlite(path, QStringLiteral("SELECT count(*), min(svrmsgid), max(svrmsgid) FROM history_table;"))
            .trimmed().split('|');
    QCOMPARE(counts.size(), 3);
    const int rows = counts.at(0).toInt();
    QVERIFY2(rows >= committed, qPrintable(QStringLiteral("%1 rows, %2 committed").arg(rows).arg(committed)));
    // Whole batches only, with no gap.
    QCOMPARE(rows % kWriterBatch, 0);
    QCOMPARE(counts.at(1).toInt(), 1);
    QCOMPARE(counts.at(2).toInt(), rows);

    // Opened again by us, the file is sound and keeps taking messages.
    m_warnings.clear();
    IMMsgHistory::instance()->setCachePath(cache);
    QVERIFY(m_warnings.isEmpty());
    IMMsgHistory::instance()->addMessage(textMessage(rows + 1, QStringLiteral("after the kill")));
    QCOMPARE(sqlite(path, QStringLiteral("SELECT count(*) FROM history_table;")).trimmed().toInt(), rows + 1);
}

void tst_IMMsgHistory::damageFoundAtOpen_data()
{
    QTest::addColumn<bool>("killed");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("byFullCheck");

    // Pages past the first hold the messages; the first holds the header
    // (its first 100 bytes) and the schema.
    QTest::newRow("killed, message pages") << true << qint64(4096) << 3 * 4096 << true;
    QTest::newRow("killed, header") << true << qint64(0) << 100 << false;
    QTest::newRow("closed, header") << false << qint64(0) << 100 << false;
    QTest::newRow("closed, schema") << false << qint64(100) << 4096 - 100 << false;
}

// A history that is damaged when it is opened is moved aside, said, and a
// new one started: after a clean close when the file is no database or its
// schema is damaged, found by the open; after an end that did not close it
// whatever the damage: damage past the header and schema is found by the
// full check, which runs once the program lets it (its window shows), not
// during the open.
void tst_IMMsgHistory::damageFoundAtOpen()
{
    QFETCH(bool, killed);
    QFETCH(qint64, offset);
    QFETCH(int, bytes);
    QFETCH(bool, byFullCheck);

    IMMsgHistory::instance()->unInit();
    const QString cache = m_dir->path() + QStringLiteral("/damaged");
    const QString folder = cache + QStringLiteral("/history");
    const QString path = folder + QStringLiteral("/chat.db");
    if (killed) {
        QVERIFY(killWriterAfter(cache, 40) > 0);
        // The journal the kill left goes into the file, as the next open
        // would do, so that the damage lands on the pages read.
        QVERIFY(sqlite(path, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);")).startsWith("0|"));
    } else {
        IMMsgHistory::instance()->setCachePath(cache);
        QList<MessageDef::Message> messages;
        for (int id = 1; id <= 400; ++id)
            messages << textMessage(id, QString(200, QLatin1Char('x')));
        IMMsgHistory::instance()->addMessage(messages);
        IMMsgHistory::instance()->unInit();
    }
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")) || QFileInfo(path + QStringLiteral("-wal")).size() == 0);
    QVERIFY(QFileInfo(path).size() > 8 * 4096);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(offset));
        QCOMPARE(file.write(QByteArray(bytes, '\xA5')), qint64(bytes));
    }
    QFile damaged(path);
    QVERIFY(damaged.open(QIODevice::ReadOnly));
    const QByteArray damagedBytes = damaged.readAll();
    damaged.close();

    m_warnings.clear();
    QSignalSpy checked(IMMsgHistory::instance(), &IMMsgHistory::deferredCheckEnded);
    if (byFullCheck) {
        IMMsgHistory::instance()->setCachePath(cache);
        QVERIFY2(m_warnings.isEmpty(), qPrintable(m_warnings.join(QLatin1Char('\n'))));
        QVERIFY(QDir(folder).entryList({QStringLiteral("chat.db.damaged-*")}, QDir::Files).isEmpty());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("damaged chat history .* moved to "));
        IMMsgHistory::instance()->startDeferredChecks();
        QVERIFY(checked.wait(kSqliteTimeoutMs));
        QCOMPARE(checked.size(), 1);
        QCOMPARE(checked.first().first().toBool(), true);
    } else {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("damaged chat history .* moved to "));
        IMMsgHistory::instance()->setCachePath(cache);
    }
    const QStringList aside = QDir(folder).entryList({QStringLiteral("chat.db.damaged-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QFile kept(folder + QLatin1Char('/') + aside.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), damagedBytes);
    QCOMPARE(m_warnings.size(), 1);
    QVERIFY2(m_warnings.first().contains(aside.first()), qPrintable(m_warnings.first()));

    IMMsgHistory::instance()->addMessage(textMessage(1, QStringLiteral("after the damage")));
    QCOMPARE(sqlite(path, QStringLiteral("SELECT svrmsgid, msgcontent FROM history_table;")),
             QByteArray("1|after the damage\n"));
}

// The file an end did not close is damaged in its middle pages (dd writes
// zeros over pages of old messages), which the open does not read: the messages acknowledged as stored
// between the open and the deferred check's finding (before it starts and
// while it runs) are in the new history the next open finds, failed sends
// still failed; what was forgotten meanwhile is not.
void tst_IMMsgHistory::storedBeforeTheDamageIsFoundStays()
{
    const QString user = m_dir->path() + QStringLiteral("/user");
    const QString folder = user + QStringLiteral("/history");
    QList<MessageDef::Message> earlier;
    for (int id = 1; id <= 3000; ++id)
        earlier << textMessage(id, QString(200, QLatin1Char('x')));
    IMMsgHistory::instance()->addMessage(earlier);
    IMMsgHistory::instance()->unInit();
    QVERIFY(QFile::remove(dbFile() + QStringLiteral(".clean")));
    // Pages of old messages only, from the middle: the writes below touch
    // the newest end of the table and of its indexes.
    const QList<qint64> leaves = idList(sqlite(dbFile(), QStringLiteral(
        "SELECT pageno FROM dbstat WHERE name = 'history_table' AND pagetype = 'leaf' ORDER BY pageno;")));
    QVERIFY(leaves.size() > 100);

    for (int at = leaves.size() / 3; at < leaves.size() / 2; at += 10) {
        QProcess dd;
        dd.start(QStringLiteral("dd"), {QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + dbFile(),
                                        QStringLiteral("bs=4096"), QStringLiteral("seek=%1").arg(leaves.at(at) - 1),
                                        QStringLiteral("count=1"), QStringLiteral("conv=notrunc")});
        QVERIFY(dd.waitForFinished(kSqliteTimeoutMs));
        QCOMPARE(dd.exitCode(), 0);
    }

    // The open reads the header and the schema only: the damage is found by
    // the check, whose finding the GUI thread takes when its events run next
    // (the check itself may start at the open, once the program let checks
    // run).
    IMMsgHistory::instance()->setCachePath(user);
    QSignalSpy checked(IMMsgHistory::instance(), &IMMsgHistory::deferredCheckEnded);
    QSet<qint64> acknowledged;
    QScopedPointer<QObject> taking(new QObject);
    connect(IMMsgHistory::instance(), &IMMsgHistory::messagesStored, taking.data(),
            [&](const QList<MessageDef::Message> &messages) {
                for (const MessageDef::Message &m : messages)
                    acknowledged.insert(m.svrmsgid);
            });
    qint64 id = 100000;
    const auto writeBatch = [&] {
        QList<MessageDef::Message> batch;
        for (int i = 0; i < 10; ++i) {
            ++id;
            batch << textMessage(id, QStringLiteral("涨停板 acknowledged %1").arg(id));
        }
        IMMsgHistory::instance()->addMessage(batch);
    };
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("damaged chat history .* moved to "));
    for (int i = 0; i < 5; ++i)
        writeBatch();
    QVERIFY(IMMsgHistory::instance()->keepFailedSend(textMessage(200001, QStringLiteral("failed, kept"), kOwn, kPeer)));
    QVERIFY(IMMsgHistory::instance()->keepFailedSend(textMessage(200002, QStringLiteral("failed, sent again"), kOwn, kPeer)));
    IMMsgHistory::instance()->forgetFailedSend(200002);
    IMMsgHistory::instance()->startDeferredChecks();
    QElapsedTimer clock;
    clock.start();
    while (checked.isEmpty() && clock.elapsed() < kSqliteTimeoutMs) {
        writeBatch();
        QCoreApplication::processEvents();
    }
    QCOMPARE(checked.size(), 1);
    QCOMPARE(checked.first().first().toBool(), true);
    QVERIFY(acknowledged.size() >= 50);
    QCOMPARE(QDir(folder).entryList({QStringLiteral("chat.db.damaged-*")}, QDir::Files).size(), 1);

    // Written after the finding, into the new file.
    writeBatch();
    taking.reset();
    IMMsgHistory::instance()->unInit();
    IMMsgHistory::instance()->setCachePath(user);
    QSet<qint64> found;
    for (const qint64 row : idList(sqlite(dbFile(), QStringLiteral("SELECT svrmsgid FROM history_table WHERE svrmsgid <= 200000;"))))
        found.insert(row);
    QCOMPARE(found, acknowledged);
    QCOMPARE(failedSendsOf(kPeer), QList<qint64>({200001}));
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT count(*) FROM history_table WHERE svrmsgid = 200002;")), QByteArray("0\n"));
    QTRY_VERIFY_WITH_TIMEOUT(HistorySearchIndex::isComplete(), 3 * kSqliteTimeoutMs);
    QCOMPARE(indexedRows(dbFile()), textRows(dbFile()));
}

// A clean close leaves a private mark beside the file, which the next open
// takes away; while the file is open there is none, so an end that never
// closes it leaves the file to be checked.
void tst_IMMsgHistory::cleanCloseIsMarked()
{
    const QString marker = dbFile() + QStringLiteral(".clean");
    QVERIFY(!QFileInfo::exists(marker));
    IMMsgHistory::instance()->unInit();
    QVERIFY(QFileInfo::exists(marker));
    QCOMPARE(QFileInfo(marker).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup
                                                | QFile::WriteOther),
             QFile::Permissions());
    // Closing again (the end of the program after a log-out) marks nothing new.
    IMMsgHistory::instance()->unInit();
    IMMsgHistory::instance()->setCachePath(m_dir->path() + QStringLiteral("/user"));
    QVERIFY(!QFileInfo::exists(marker));
    // Switching to another user's history closes this one cleanly.
    IMMsgHistory::instance()->setCachePath(m_dir->path() + QStringLiteral("/other"));
    QVERIFY(QFileInfo::exists(marker));
    QVERIFY(!QFileInfo::exists(m_dir->path() + QStringLiteral("/other/history/chat.db.clean")));
    QVERIFY(m_warnings.isEmpty());
}

// The file an end did not close is marked closed cleanly only once its full
// check passed: an end before then leaves it to be checked at the next open.
void tst_IMMsgHistory::cleanMarkWaitsForTheFullCheck()
{
    const QString marker = dbFile() + QStringLiteral(".clean");
    const QString user = m_dir->path() + QStringLiteral("/user");
    IMMsgHistory::instance()->addMessage(textMessage(1, QStringLiteral("kept")));
    IMMsgHistory::instance()->unInit();
    QVERIFY(QFile::remove(marker));

    IMMsgHistory::instance()->setCachePath(user);
    IMMsgHistory::instance()->unInit();
    QVERIFY(!QFileInfo::exists(marker));

    // A close while the check may still run stops it, whatever point it
    // reached: no mark, and no outcome comes after.
    QSignalSpy checked(IMMsgHistory::instance(), &IMMsgHistory::deferredCheckEnded);
    IMMsgHistory::instance()->setCachePath(user);
    IMMsgHistory::instance()->startDeferredChecks();
    IMMsgHistory::instance()->unInit();
    QCoreApplication::sendPostedEvents();
    QVERIFY(!QFileInfo::exists(marker));
    QCOMPARE(checked.size(), 0);

    IMMsgHistory::instance()->setCachePath(user);
    IMMsgHistory::instance()->startDeferredChecks();
    QVERIFY(checked.wait(kSqliteTimeoutMs));
    QCOMPARE(checked.first().first().toBool(), false);
    QCOMPARE(ids(search(QString(), kNewest, 10)), QList<qint64>({1}));
    IMMsgHistory::instance()->unInit();
    QVERIFY(QFileInfo::exists(marker));
    QVERIFY(m_warnings.isEmpty());
}

void tst_IMMsgHistory::normalEndMarksCleanClose_data()
{
    QTest::addColumn<bool>("throughExit");
    QTest::newRow("returns from main") << false;
    QTest::newRow("ends through exit()") << true;
}

// A process that never closes the history itself and ends normally still
// closes it cleanly: the next open need not check the whole file.
void tst_IMMsgHistory::normalEndMarksCleanClose()
{
    QFETCH(bool, throughExit);
    const QString cache = m_dir->path() + QStringLiteral("/ended");
    QProcess opener;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kOpenerVariable), cache);
    if (throughExit)
        env.insert(QLatin1String(kOpenerExitVariable), QStringLiteral("1"));
    opener.setProcessEnvironment(env);
    opener.setProcessChannelMode(QProcess::ForwardedChannels);
    opener.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(opener.waitForFinished(kSqliteTimeoutMs));
    QCOMPARE(opener.exitStatus(), QProcess::NormalExit);
    QCOMPARE(opener.exitCode(), 0);
    const QString path = cache + QStringLiteral("/history/chat.db");
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(QFileInfo::exists(path + QStringLiteral(".clean")));
}

// What SQLite holds for a text field, as the sqlite3 command reads it: a
// null string is NULL, any other text in UTF-8, ASCII or not, alone or in a
// page of several rows.
void tst_IMMsgHistory::storedTextBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("null") << QString() << QByteArray("null|\n");
    QTest::newRow("empty") << QStringLiteral("") << QByteArray("text|\n");
    QTest::newRow("ASCII") << QStringLiteral("abc 1") << QByteArray("text|6162632031\n");
    QTest::newRow("one DEL") << QStringLiteral("\x7f") << QByteArray("text|7F\n");
    QTest::newRow("Latin-1 beyond ASCII") << QString::fromUtf8("\xC3\xA9") << QByteArray("text|C3A9\n");
    QTest::newRow("Chinese after ASCII") << QString::fromUtf8("a\xE8\x82\xA1") << QByteArray("text|61E882A1\n");
    QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x98\x80") << QByteArray("text|F09F9880\n");
}

void tst_IMMsgHistory::storedTextBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, stored);
    MessageDef::Message alone = textMessage(1, text);
    alone.headImg = text;
    IMMsgHistory::instance()->addMessage(alone);
    QList<MessageDef::Message> page{textMessage(2, QStringLiteral("first")), textMessage(3, text),
                                    textMessage(4, QString::fromUtf8("\xE8\x82\xA1"))};
    page[1].headImg = text;
    IMMsgHistory::instance()->addMessage(page);
    for (qint64 id : {1, 3}) {
        for (const char *column : {"msgcontent", "headImg"}) {
            QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT typeof(%1), hex(%1) FROM history_table WHERE svrmsgid = %2;")
                                          .arg(QLatin1String(column))
                                          .arg(id)),
                     stored);
        }
    }
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT svrmsgid, msgcontent FROM history_table ORDER BY 1;")),
             QByteArray("1|") + text.toUtf8() + "\n2|first\n3|" + text.toUtf8() + "\n4|\xE8\x82\xA1\n");
}

void tst_IMMsgHistory::hostileTextRoundTrips_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << QStringLiteral("it's \"quoted\"; DROP TABLE history_table; --");
    QTest::newRow("nul") << QString::fromUtf16(u"a\u0000b", 3);
    QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x98\x80 \xE8\x82\xA1\xE7\xA5\xA8");
    QTest::newRow("long") << QString(100000, QLatin1Char('x'));
    QTest::newRow("wildcards") << QStringLiteral("100% _sure_ \\");
}

void tst_IMMsgHistory::hostileTextRoundTrips()
{
    QFETCH(QString, text);
    MessageDef::Message message = textMessage(5, text);
    message.headImg = text;
    IMMsgHistory::instance()->addMessage(message);

    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT hex(CAST(msgcontent AS BLOB)) FROM history_table;")),
             text.toUtf8().toHex().toUpper() + '\n');
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT count(*) FROM sqlite_master;")).trimmed().toInt() >= 4, true);

    const RspCacheMessage page = search(QString(), kNewest, 10);
    QCOMPARE(page.messages.size(), 1);
    QCOMPARE(page.messages.first().content.text, text);
    QCOMPARE(page.messages.first().headImg, text);
    if (!text.contains(QChar(0)) && text.size() < 1000)
        QCOMPARE(search(text, kNewest, 10).messages.size(), 1);
}

void tst_IMMsgHistory::rowsFromSqliteReadBack()
{
    sqlite(dbFile(), QString::fromUtf8(
        "INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType, headImg, status, msgcontent) "
        "VALUES (9000000000, 4000000000, 7, 1001, 11, 'h''1', 3, 'hello ''world'' \xF0\x9F\x98\x80');"
        "INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType, displayName, localUrl, remoteUrl) "
        "VALUES (9000000001, 1, 1001, 7, 13, 'pic.png', '/l/pic.png', '/r/pic.png');"
        "INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType, msgcontent) "
        "VALUES (9000000002, 1, 1001, 8, 11, 'hello other owner');"));

    const RspCacheMessage texts = search(QStringLiteral("hello"), kNewest, 10);
    QCOMPARE(texts.messages.size(), 1);
    const MessageDef::Message &text = texts.messages.first();
    QCOMPARE(text.svrmsgid, Q_INT64_C(9000000000));
    QCOMPARE(text.msgtime, 4000000000u);
    QCOMPARE(text.fromId, kOwn);
    QCOMPARE(text.toId, kPeer);
    QCOMPARE(text.dataType, 11);
    QCOMPARE(text.status, 3);
    QCOMPARE(text.headImg, QStringLiteral("h'1"));
    QCOMPARE(text.content.text, QString::fromUtf8("hello 'world' \xF0\x9F\x98\x80"));

    RspCacheMessage images;
    QVERIFY(IMMsgHistory::instance()->findMessageByIndex(
        [&](const RspCacheMessage &page) { images = page; }, kPeer, 13, kNewest, 10));
    QCOMPARE(images.messages.size(), 1);
    const MessageDef::Message &image = images.messages.first();
    QCOMPARE(image.svrmsgid, Q_INT64_C(9000000001));
    QCOMPARE(image.status, 0);
    QCOMPARE(image.content.image.displayName, QStringLiteral("pic.png"));
    QCOMPARE(image.content.image.localUrl, QStringLiteral("/l/pic.png"));
    QCOMPARE(image.content.image.remoteUrl, QStringLiteral("/r/pic.png"));
    QVERIFY(image.content.image.thumbnailRemotePath.isEmpty());
    QCOMPARE(image.content.image.width, -1);
    QCOMPARE(image.content.file.displayName, QString(QChar(0x0001)));
    QVERIFY(!images.pageFull);
}

void tst_IMMsgHistory::textSearchPages()
{
    QList<MessageDef::Message> messages;
    for (int id = 1; id <= 100; ++id)
        messages << textMessage(id, QStringLiteral("match %1").arg(id), id % 2 ? kPeer : kOwn,
                                id % 2 ? kOwn : kPeer);
    messages << textMessage(101, QStringLiteral("match elsewhere"), 555, kOwn);
    IMMsgHistory::instance()->addMessage(messages);

    QList<qint64> expected;
    for (qint64 id = 100; id > 60; --id)
        expected << id;
    RspCacheMessage page = search(QStringLiteral("match"), kNewest, 40);
    QCOMPARE(ids(page), expected);
    QVERIFY(page.pageFull);

    expected.clear();
    for (qint64 id = 60; id > 20; --id)
        expected << id;
    page = search(QStringLiteral("match"), 61, 40);
    QCOMPARE(ids(page), expected);
    QVERIFY(page.pageFull);

    page = search(QStringLiteral("match"), 21, 40);
    QCOMPARE(page.messages.size(), 20);
    QVERIFY(!page.pageFull);
}

void tst_IMMsgHistory::textSearchIsCaseExact()
{
    MessageDef::Message image = textMessage(4, QString());
    image.dataType = 13;
    IMMsgHistory::instance()->addMessage(QList<MessageDef::Message>{
        textMessage(1, QStringLiteral("xxABCxx")), textMessage(2, QStringLiteral("xxabcxx")),
        textMessage(3, QStringLiteral("a'b")), image});

    RspCacheMessage page = search(QStringLiteral("ABC"), kNewest, 2);
    QCOMPARE(ids(page), QList<qint64>({1}));
    QVERIFY(!page.pageFull);
    QCOMPARE(ids(search(QStringLiteral("'"), kNewest, 10)), QList<qint64>({3}));
    QCOMPARE(ids(search(QString(), kNewest, 10)), QList<qint64>({3, 2, 1}));
}

void tst_IMMsgHistory::keywords_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<QList<qint64>>("found");
    QTest::addColumn<bool>("pageFull");

    QTest::newRow("% with page 5") << "%" << kNewest << 5 << QList<qint64>{9, 7, 4} << false;
    QTest::newRow("% with page 2") << "%" << kNewest << 2 << QList<qint64>{9, 7} << true;
    QTest::newRow("% next page") << "%" << qint64(7) << 2 << QList<qint64>{4} << false;
    QTest::newRow("_") << "_" << kNewest << 5 << QList<qint64>{9, 5, 2} << false;
    QTest::newRow("%_ literal") << "%_" << kNewest << 5 << QList<qint64>{9} << false;
    QTest::newRow("backslash") << "\\" << kNewest << 5 << QList<qint64>{10} << false;
    QTest::newRow("mixed case") << "Tarvo" << kNewest << 5 << QList<qint64>{3} << false;
    QTest::newRow("lower case") << "tarvo" << kNewest << 5 << QList<qint64>{6} << false;
    QTest::newRow("upper case") << "TARVO" << kNewest << 5 << QList<qint64>{} << false;
    QTest::newRow("empty") << "" << kNewest << 5 << QList<qint64>{20, 19, 18, 17, 16} << true;
}

// Newer messages that do not match never crowd matches off a page.
void tst_IMMsgHistory::keywords()
{
    QFETCH(QString, keyword);
    QFETCH(qint64, start);
    QFETCH(int, pageSize);
    QFETCH(QList<qint64>, found);
    QFETCH(bool, pageFull);

    const QStringList texts = {"rate 5 pct", "a_b", "Tarvo Chat", "50% up", "x_y_z", "tarvo chat",
                               "100%", "ab", "odd %_ pair", "C:\\dir"};
    QList<MessageDef::Message> messages;
    for (int i = 0; i < texts.size(); ++i)
        messages << textMessage(i + 1, texts.at(i));
    for (int id = 11; id <= 20; ++id)
        messages << textMessage(id, QStringLiteral("plain text %1").arg(id));
    IMMsgHistory::instance()->addMessage(messages);

    const RspCacheMessage page = search(keyword, start, pageSize);
    QCOMPARE(ids(page), found);
    QCOMPARE(page.pageFull, pageFull);
}

void tst_IMMsgHistory::pageSizeEdges_data()
{
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("pageFull");
    QTest::newRow("zero") << 0 << 0 << true;
    QTest::newRow("negative") << -1 << 5 << false;
    QTest::newRow("exact") << 5 << 5 << true;
}

void tst_IMMsgHistory::pageSizeEdges()
{
    QFETCH(int, pageSize);
    QFETCH(int, count);
    QFETCH(bool, pageFull);
    QList<MessageDef::Message> messages;
    for (int id = 1; id <= 5; ++id) {
        messages << textMessage(id, QStringLiteral("t"));
        messages.last().dataType = 13;
    }
    for (int id = 6; id <= 10; ++id)
        messages << textMessage(id, QStringLiteral("t"));
    IMMsgHistory::instance()->addMessage(messages);

    RspCacheMessage page = search(QStringLiteral("t"), kNewest, pageSize);
    QCOMPARE(page.messages.size(), count);
    QCOMPARE(page.pageFull, pageFull);

    QVERIFY(IMMsgHistory::instance()->findMessageByIndex(
        [&](const RspCacheMessage &result) { page = result; }, kPeer, 13, kNewest, pageSize));
    QCOMPARE(page.messages.size(), count);
    QCOMPARE(page.pageFull, pageFull);
}

void tst_IMMsgHistory::listByKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("calls");
    for (int kind : {0, 11, 12, 14, 15})
        QTest::addRow("kind %d", kind) << kind << false << 0;
    for (int kind : {7, 1, 16, -3})
        QTest::addRow("kind %d", kind) << kind << true << 1;
}

void tst_IMMsgHistory::listByKind()
{
    QFETCH(int, kind);
    QFETCH(bool, result);
    QFETCH(int, calls);
    IMMsgHistory::instance()->addMessage(textMessage(1, QStringLiteral("t")));
    int called = 0;
    RspCacheMessage page;
    page.pageFull = true;
    QCOMPARE(IMMsgHistory::instance()->findMessageByIndex(
                 [&](const RspCacheMessage &r) {
                     page = r;
                     ++called;
                 },
                 kPeer, kind, kNewest, 10),
             result);
    QCOMPARE(called, calls);
    if (calls) {
        QVERIFY(page.messages.isEmpty());
        QVERIFY(!page.pageFull);
    }
}

void tst_IMMsgHistory::communication()
{
    QVERIFY(!IMMsgHistory::instance()->communicationOrNot(kPeer));
    IMMsgHistory::instance()->addMessage(textMessage(1, QStringLiteral("t"), kOwn, kPeer));
    QVERIFY(IMMsgHistory::instance()->communicationOrNot(kPeer));
    QVERIFY(!IMMsgHistory::instance()->communicationOrNot(555));
    IMMsgHistory::instance()->addMessage(textMessage(2, QStringLiteral("t"), kNewest, kOwn));
    QVERIFY(!IMMsgHistory::instance()->communicationOrNot(kNewest));
    setOwner(8);
    QVERIFY(!IMMsgHistory::instance()->communicationOrNot(kPeer));
}

void tst_IMMsgHistory::deletes()
{
    IMMsgHistory::instance()->addMessage(QList<MessageDef::Message>{
        textMessage(1, QStringLiteral("a"), 1, 2), textMessage(2, QStringLiteral("b"), 2, 1),
        textMessage(3, QStringLiteral("c"), 3, 4), textMessage(4, QStringLiteral("d"), 4, 3)});
    IMMsgHistory::instance()->deleteMessage(1, 2);
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT svrmsgid FROM history_table ORDER BY 1;")),
             QByteArray("2\n3\n4\n"));
    IMMsgHistory::instance()->deleteMesssage({qMakePair(qint64(3), qint64(4))});
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT svrmsgid FROM history_table ORDER BY 1;")),
             QByteArray("2\n3\n"));

    QVERIFY(sqlite(dbFile(), QStringLiteral("DROP TABLE history_table;")).isEmpty());
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("error:"));
    IMMsgHistory::instance()->deleteMessage(1, 2);
}

// The words of the search cases and the rows (of searchedRows) each finds,
// newest first, once rows 18 and 19 are edited and deleted.
static QList<QPair<QString, QList<qint64>>> searchCases()
{
    return {
        {QStringLiteral("涨停板"), {18, 2, 1}},
        {QStringLiteral("涨停"), {18, 14, 2, 1}},
        {QStringLiteral("停"), {18, 14, 2, 1}},
        {QStringLiteral("涨停涨停"), {14}},
        {QStringLiteral("Hello"), {3}},
        {QStringLiteral("hello"), {4}},
        {QStringLiteral("HELLO"), {}},
        {QStringLiteral("600519"), {22, 5}},
        {QStringLiteral("3.5%"), {5}},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), {7, 6}},
        {QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"), {6}},
        {QString::fromUtf8("y \xF0\x9F\x98\x80 o"), {7}},
        {QStringLiteral("abcd"), {}},
        {QStringLiteral("xyzab"), {8}},
        {QStringLiteral("\"quote\""), {10}},
        {QStringLiteral("e1\nli"), {11}},
        {QStringLiteral("  out"), {12}},
        {QString::fromUtf8("stra\xC3\x9F" "e"), {13}},
        {QStringLiteral("edited"), {18}},
        {QStringLiteral("to be"), {}},
        {QStringLiteral("gone"), {}},
        {QStringLiteral("image"), {}},
        {QStringLiteral("quick brown fox jumps over"), {20}},
        {QStringLiteral("message"), {21, 20, 13, 11, 5, 4, 3}},
        {QStringLiteral("ssage 2"), {21}},
    };
}

// The rows of the search cases: texts of the conversation and of others, a
// picture, then a window's worth of newer rows.
static QString searchedRows()
{
    const QList<std::tuple<qint64, qint64, qint64, const char *>> texts = {
        {1, kPeer, kOwn, "涨停板来了"},
        {2, kOwn, kPeer, "今天涨停板"},
        {3, kPeer, kOwn, "Hello World message"},
        {4, kOwn, kPeer, "hello world message"},
        {5, kPeer, kOwn, "code 600519 up 3.5% message"},
        {6, kOwn, kPeer, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80 happy"},
        {7, kPeer, kOwn, "say \xF0\x9F\x98\x80 ok"},
        {8, kOwn, kPeer, "xyzab"},
        {9, kPeer, kOwn, "cdxyz"},
        {10, kOwn, kPeer, "a \"quote\" here"},
        {11, kPeer, kOwn, "line1\nline2 message"},
        {12, kOwn, kPeer, "  spaced  out  "},
        {13, kPeer, kOwn, "Stra\xC3\x9F" "e stra\xC3\x9F" "e message"},
        {14, kOwn, kPeer, "涨停涨停涨停"},
        {15, 555, kOwn, "涨停板 elsewhere Hello message"},
        {16, kOwn, 555, "message elsewhere"},
        {18, kPeer, kOwn, "to be edited"},
        {19, kOwn, kPeer, "gone 涨停板 message"},
        {20, kPeer, kOwn, "say the quick brown fox jumps over the dog message"},
        {21, kOwn, kPeer, "message 21"},
        {22, kPeer, kOwn, "600519"},
    };
    QString rows = insertRow(17, kPeer, kOwn, QStringLiteral("Hello image"), 13);
    for (const auto &text : texts)
        rows += insertRow(std::get<0>(text), std::get<1>(text), std::get<2>(text), QString::fromUtf8(std::get<3>(text)));
    // Newer than all of them: a window's worth of the conversation.
    rows += generatedRows(HistorySearchIndex::kRowsPerLook, QStringLiteral("1000 + i"), QString::number(kPeer),
                          QString::number(kOwn), QStringLiteral("'x'"));
    return rows;
}

void tst_IMMsgHistory::searchFindsWhatInstrFinds_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QList<qint64>>("found");

    const QList<QPair<QString, QList<qint64>>> cases = searchCases();
    for (const auto &each : cases) {
        const QString name = QString::fromLatin1(each.first.toUtf8().toHex());
        QTest::newRow(qPrintable(QStringLiteral("new file, ") + name)) << each.first << each.second;
        QTest::newRow(qPrintable(QStringLiteral("older file, ") + name)) << each.first << each.second;
    }
}

// Found through the index (words of three characters or more) or through
// windows of the newest rows: the rows instr finds, in its order and pages,
// whether the index was kept from the start or made later for a file of
// the version before it. A plain sqlite3 edit and delete reach the index.
void tst_IMMsgHistory::searchFindsWhatInstrFinds()
{
    QFETCH(QString, word);
    QFETCH(QList<qint64>, found);
    const bool olderFile = QString::fromLatin1(QTest::currentDataTag()).startsWith(QStringLiteral("older"));

    const QString rows = searchedRows();
    if (olderFile) {
        reopenAsOlderFile(rows);
        QTRY_VERIFY_WITH_TIMEOUT(HistorySearchIndex::isComplete(), 3 * kSqliteTimeoutMs);
    } else {
        QVERIFY(HistorySearchIndex::isComplete());
        QVERIFY(sqlite(dbFile(), rows + QStringLiteral("SELECT 'ok';")) == "ok\n");
    }
    QVERIFY(sqlite(dbFile(), QStringLiteral("UPDATE history_table SET msgcontent = 'now edited 涨停板' WHERE svrmsgid = 18; "
                                            "DELETE FROM history_table WHERE svrmsgid = 19; SELECT 'ok';"))
            == "ok\n");
    QCOMPARE(indexedRows(dbFile()), textRows(dbFile()));

    QCOMPARE(instrRows(dbFile(), word), found);
    QCOMPARE(searchPages(word, 2), chunks(found, 2));
    QCOMPARE(searchPages(word, 40), chunks(found, 40));
    // However far back, a word of three characters or more is one look-up.
    if (word.toUcs4().size() >= 3) {
        const RspCacheMessage page = search(word, kNewest, 40);
        QCOMPARE(ids(page), found);
        QVERIFY(!page.pageFull);
    }
}

// Another writer (the sqlite3 command) drops the index's delete trigger,
// deletes and edits rows, and empties the index: the next open does not
// trust an index found without one of its triggers, and makes it anew from
// the table, in the background. Every word then finds what instr finds.
void tst_IMMsgHistory::indexWithoutATriggerIsMadeAnew()
{
    QVERIFY(HistorySearchIndex::isComplete());
    QVERIFY(sqlite(dbFile(), searchedRows() + QStringLiteral("SELECT 'ok';")) == "ok\n");
    QVERIFY(sqlite(dbFile(), QStringLiteral("DROP TRIGGER history_search_delete; "
                                            "DELETE FROM history_table WHERE svrmsgid IN (19, 1); "
                                            "UPDATE history_table SET msgcontent = 'now edited 涨停板' WHERE svrmsgid = 18; "
                                            "INSERT INTO history_search (history_search) VALUES ('delete-all'); "
                                            "SELECT 'ok';"))
            == "ok\n");
    QVERIFY(sqlite(dbFile(), insertRow(1, kPeer, kOwn, QStringLiteral("涨停板来了")) + QStringLiteral("SELECT 'ok';"))
            == "ok\n");
    reopen();
    QTRY_COMPARE_WITH_TIMEOUT(sqlite(dbFile(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = "
                                                              "'history_search_delete';")),
                              QByteArray("1\n"), 3 * kSqliteTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(HistorySearchIndex::isComplete(), 3 * kSqliteTimeoutMs);
    QCOMPARE(indexedRows(dbFile()), textRows(dbFile()));
    QCOMPARE(sqlite(dbFile(), QStringLiteral("INSERT INTO history_search (history_search, rank) VALUES "
                                             "('integrity-check', 0); SELECT 'ok';")),
             QByteArray("ok\n"));
    for (const auto &each : searchCases()) {
        const QList<qint64> found = instrRows(dbFile(), each.first);
        QCOMPARE(found, each.second);
        QCOMPARE(searchPages(each.first, 40), chunks(found, 40));
        QCOMPARE(searchPages(each.first, 2), chunks(found, 2));
    }
}

void tst_IMMsgHistory::wordOftenElsewhereCostsALook_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<qint64>("peer");
    QTest::addColumn<QList<qint64>>("found");
    // Whether the first page's look stops above the rows found.
    QTest::addColumn<bool>("looksOn");
    QTest::newRow("large conversation, held once long ago") << QStringLiteral("其他客户") << qint64(kPeer)
                                                            << QList<qint64>({23}) << true;
    QTest::newRow("large conversation, never held") << QStringLiteral("其他客户 ") << qint64(kPeer)
                                                    << QList<qint64>() << true;
    QTest::newRow("large conversation, never held, one trigram rare") << QStringLiteral("其他客户 never")
                                                                      << qint64(kPeer) << QList<qint64>() << false;
    QTest::newRow("large conversation, often held") << QStringLiteral("y 10999") << qint64(kPeer)
                                                    << QList<qint64>({109999, 109997, 109995, 109993, 109991})
                                                    << false;
    QTest::newRow("small conversation, held") << QStringLiteral("其他客户") << qint64(556) << QList<qint64>({24})
                                              << false;
    QTest::newRow("small conversation, not held") << QStringLiteral("其他客户") << qint64(557) << QList<qint64>()
                                                  << false;
}

// A word other conversations hold in more rows than a look reaches: each
// page walks a bounded list (the conversation's rows or the word's, the one
// reaching further back) and says where the next goes on, so no page costs
// the whole history; together the pages are what instr finds, in its order.
void tst_IMMsgHistory::wordOftenElsewhereCostsALook()
{
    QFETCH(QString, word);
    QFETCH(qint64, peer);
    QFETCH(QList<qint64>, found);
    QFETCH(bool, looksOn);
    const int look = HistorySearchIndex::kPostingsPerLook;
    QString rows = insertRow(23, kPeer, kOwn, QStringLiteral("其他客户once here"));
    rows += insertRow(24, kOwn, 556, QStringLiteral("其他客户 in a small one"));
    rows += insertRow(25, kOwn, 557, QStringLiteral("a small one"));
    // The large conversation, old rows and then, interleaved with the word's
    // other conversation, newer ones twice as dense.
    rows += generatedRows(look, QStringLiteral("1000 + i"), QString::number(kPeer), QString::number(kOwn),
                          QStringLiteral("'x'"));
    rows += generatedRows(2 * look + 1000, QStringLiteral("100000 + 2 * i - 1"), QString::number(kPeer),
                          QString::number(kOwn), QStringLiteral("'y ' || (100000 + 2 * i - 1)"));
    rows += generatedRows(look + 500, QStringLiteral("100000 + 4 * i"), QStringLiteral("555"), QString::number(kOwn),
                          QStringLiteral("'其他客户 ' || i"));
    QVERIFY(sqlite(dbFile(), rows + QStringLiteral("SELECT 'ok';")) == "ok\n");
    QVERIFY(HistorySearchIndex::isComplete());
    QCOMPARE(instrRows(dbFile(), word, peer), found);

    QCOMPARE(searchPages(word, 2, peer), chunks(found, 2));
    QCOMPARE(searchPages(word, 40, peer), chunks(found, 40));
    const RspCacheMessage first = search(word, kNewest, 40, peer);
    if (looksOn) {
        QVERIFY(first.pageFull);
        QVERIFY(first.messages.isEmpty());
        QVERIFY(first.nextStartId > 100000);
        // Each look goes back at least a look's worth of one list.
        int pages = 1;
        for (RspCacheMessage page = first; page.pageFull && pages < 10; ++pages)
            page = search(word, page.nextStartId, 40, peer);
        QVERIFY(pages <= 4);
    } else {
        QCOMPARE(ids(first), found.mid(0, 40));
        QVERIFY(!first.pageFull);
    }
}

// A file of the version before the index gets it once, in the background;
// the next open finds it whole and leaves it as it is. The file stays the
// older version's: plain sqlite3 and that version's statements read and
// write it, and their writes reach the index.
void tst_IMMsgHistory::oldFileIsIndexedOnce()
{
    // More rows than two batches of the background work.
    reopenAsOlderFile(generatedRows(1200, QStringLiteral("i"), QStringLiteral("CASE i % 2 WHEN 0 THEN 7 ELSE 1001 END"),
                                    QStringLiteral("CASE i % 2 WHEN 0 THEN 1001 ELSE 7 END"),
                                    QStringLiteral("'old message ' || i || CASE WHEN i % 101 = 0 THEN ' 涨停板' ELSE '' END")));
    // Made by the background work, not by the open.
    QTRY_COMPARE_WITH_TIMEOUT(
        sqlite(dbFile(), QStringLiteral("SELECT type, name FROM sqlite_master WHERE name IN ('history_search', "
                                        "'history_search_todo', 'history_search_insert', 'history_search_delete', "
                                        "'history_search_update') ORDER BY name;")),
        QByteArray("table|history_search\ntrigger|history_search_delete\ntrigger|history_search_insert\n"
                   "table|history_search_todo\ntrigger|history_search_update\n"),
        3 * kSqliteTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(HistorySearchIndex::isComplete(), 60000);
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT count(*) FROM history_search_todo;")), QByteArray("0\n"));
    QCOMPARE(indexedRows(dbFile()), textRows(dbFile()));
    QCOMPARE(searchPages(QStringLiteral("涨停板"), 40), chunks(instrRows(dbFile(), QStringLiteral("涨停板")), 40));

    // A mark put into the index by hand outlives the next open.
    const QString schema = QStringLiteral("SELECT type, name, rootpage, sql FROM sqlite_master ORDER BY name;");
    const QByteArray before = sqlite(dbFile(), schema);
    QVERIFY(sqlite(dbFile(), QStringLiteral("INSERT INTO history_search (rowid, conv, body) VALUES (-1, 'mark', "
                                            "'hand made mark'); SELECT 'ok';"))
            == "ok\n");
    reopen();
    QVERIFY(HistorySearchIndex::isComplete());
    QCOMPARE(sqlite(dbFile(), schema), before);
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT rowid FROM history_search WHERE history_search MATCH "
                                             "'body : \"mad\"';")),
             QByteArray("-1\n"));
    QVERIFY(sqlite(dbFile(), QStringLiteral("INSERT INTO history_search (history_search, rowid, conv, body) VALUES "
                                            "('delete', -1, 'mark', 'hand made mark'); SELECT 'ok';"))
            == "ok\n");

    QCOMPARE(sqlite(dbFile(), QStringLiteral("PRAGMA integrity_check;")), QByteArray("ok\n"));
    QCOMPARE(sqlite(dbFile(), QStringLiteral("INSERT INTO history_search (history_search) VALUES ('integrity-check'); "
                                             "SELECT 'ok';")),
             QByteArray("ok\n"));
    // The older version's own statements: a stored text, a failed mark, a
    // conversation's direction deleted, its search.
    QVERIFY(sqlite(dbFile(), QStringLiteral(
        "INSERT INTO history_table (svrmsgid, dataType, msgtime, fromId, toId, headImg, msgcontent) "
        "VALUES (5000, 11, 1800000000, 1001, 7, '', 'older version 涨停板') ON CONFLICT (svrmsgid) DO NOTHING; "
        "UPDATE history_table SET status = -1 WHERE svrmsgid = 5000 AND fromId = 1001; "
        "DELETE FROM history_table WHERE fromId = 7 AND toId = 1001; SELECT 'ok';"))
            == "ok\n");
    QCOMPARE(sqlite(dbFile(), QStringLiteral(
                 "SELECT svrmsgid FROM history_table WHERE ((toId = 1001 AND fromId = 7) OR (toId = 7 AND fromId = 1001)) "
                 "AND dataType = 11 AND instr(msgcontent, '涨停板') > 0 ORDER BY svrmsgid DESC LIMIT 40;")),
             QByteArray("5000\n1111\n909\n707\n505\n303\n101\n"));
    QCOMPARE(indexedRows(dbFile()), textRows(dbFile()));
    QCOMPARE(searchPages(QStringLiteral("涨停板"), 40), QList<QList<qint64>>({{5000, 1111, 909, 707, 505, 303, 101}}));
    QVERIFY(IMMsgHistory::instance()->communicationOrNot(kPeer));
}

// A file whose index an earlier layout of the triggers kept (one insert
// trigger for every writer, FTS5 merging the index itself) keeps its index
// as it is: only the triggers are made anew and FTS5's merging turned off,
// and the index goes on serving, with no fill.
void tst_IMMsgHistory::earlierIndexIsKept()
{
    IMMsgHistory::instance()->addMessage(textMessage(1, QStringLiteral("涨停板 before")));
    QTRY_VERIFY_WITH_TIMEOUT(HistorySearchIndex::isComplete(), kSqliteTimeoutMs);
    IMMsgHistory::instance()->unInit();
    const QByteArray trigger = sqlite(dbFile(), QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'history_search_insert';")).trimmed();
    // The earlier layout's three triggers: no own rows, no pending rows.
    QByteArray earlier = sqlite(dbFile(), QStringLiteral("SELECT sql || ';' FROM sqlite_master WHERE type = 'trigger' "
                                                         "AND name LIKE 'history_search_%';"));
    earlier.replace(" WHEN NOT EXISTS (SELECT 1 FROM history_search_own_rows)", "");
    for (const char *row : {"NEW", "OLD"}) {
        earlier.replace(QByteArray(" AND NOT EXISTS (SELECT 1 FROM history_search_pending WHERE id = ") + row
                            + ".svrmsgid)",
                        "");
        earlier.replace(QByteArray(" DELETE FROM history_search_pending WHERE id = ") + row + ".svrmsgid;", "");
    }
    QVERIFY(!earlier.contains("history_search_pending"));
    QCOMPARE(earlier.count("CREATE TRIGGER"), 3);
    // Without the pending rows either, as an earlier layout made it.
    QCOMPARE(sqlite(dbFile(), QStringLiteral("DROP TRIGGER history_search_insert; DROP TABLE history_search_own_rows; "
                                             "DROP TRIGGER history_search_delete; DROP TRIGGER history_search_update; "
                                             "DROP TABLE history_search_pending; %1 "
                                             "DELETE FROM history_search_config WHERE k = 'automerge'; "
                                             "INSERT INTO history_search (rowid, conv, body) VALUES (-1, 'mark', 'hand made mark'); "
                                             "SELECT 'ok';")
                                  .arg(QString::fromUtf8(earlier))),
             QByteArray("ok\n"));
    reopen();
    // The triggers are made anew by the background work, without a fill.
    QTRY_VERIFY_WITH_TIMEOUT(HistorySearchIndex::isComplete(), 3 * kSqliteTimeoutMs);
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'history_search_insert';")).trimmed(), trigger);
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT rowid FROM history_search WHERE history_search MATCH 'body : \"mad\"';")),
             QByteArray("-1\n"));
    IMMsgHistory::instance()->addMessage(textMessage(2, QStringLiteral("涨停板 after")));
    QCOMPARE(searchPages(QStringLiteral("涨停板"), 40), QList<QList<qint64>>({{2, 1}}));
    QTRY_VERIFY_WITH_TIMEOUT(HistorySearchIndex::isComplete(), kSqliteTimeoutMs);
    QCOMPARE(searchPages(QStringLiteral("涨停板"), 40), QList<QList<qint64>>({{2, 1}}));
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT v FROM history_search_config WHERE k = 'automerge';")),
             QByteArray("0\n"));
}

// A word of one or two characters has no trigram: a page looks through the
// conversation's newest rows only (another conversation's do not count), and
// says where the next look starts.
void tst_IMMsgHistory::shortWordLooksThroughAWindow()
{
    const int look = HistorySearchIndex::kRowsPerLook;
    QList<MessageDef::Message> messages;
    qint64 id = 0;
    for (int i = 0; i < look + 2; ++i) {
        const QString text = i == 0 ? QStringLiteral("涨停板 at the start")
            : i == look            ? QStringLiteral("涨停板 near the end")
                                   : QStringLiteral("plain %1").arg(i);
        messages << textMessage(++id, text, i % 2 ? kPeer : kOwn, i % 2 ? kOwn : kPeer);
        messages << textMessage(++id, QStringLiteral("涨停板 elsewhere"), 555, kOwn);
    }
    IMMsgHistory::instance()->addMessage(messages);
    const qint64 nearTheEnd = 2 * look + 1;

    RspCacheMessage page = search(QStringLiteral("涨停"), kNewest, 40);
    QCOMPARE(ids(page), QList<qint64>({nearTheEnd}));
    QVERIFY(page.pageFull);
    // The oldest of the window: the conversation's third row.
    QCOMPARE(page.nextStartId, qint64(5));
    page = search(QStringLiteral("涨停"), page.nextStartId, 39);
    QCOMPARE(ids(page), QList<qint64>({1}));
    QVERIFY(!page.pageFull);
    QCOMPARE(searchPages(QStringLiteral("停"), 40), QList<QList<qint64>>({{nearTheEnd, 1}}));

    // Three characters: the index, whatever the distance (a word the other
    // conversation holds more often than a look reaches takes more pages).
    QCOMPARE(searchPages(QStringLiteral("涨停板"), 40), QList<QList<qint64>>({{nearTheEnd, 1}}));
}

// The history keeps being written while the background work fills the
// index of an older file: rows above, between and below those done, rows
// deleted and edited. Once whole, the index holds exactly the texts, and
// every search finds what instr finds.
void tst_IMMsgHistory::indexFilledWhileWriting()
{
    reopenAsOlderFile(generatedRows(20000, QStringLiteral("2 * i"),
                                    QStringLiteral("CASE i % 3 WHEN 0 THEN 555 WHEN 1 THEN 7 ELSE 1001 END"),
                                    QStringLiteral("CASE i % 3 WHEN 1 THEN 1001 ELSE 7 END"),
                                    QStringLiteral("CASE WHEN i % 7 = 0 THEN '涨停板 ' || i ELSE '行情 ' || i END")));
    QVERIFY(!HistorySearchIndex::isComplete());

    QList<MessageDef::Message> added;
    for (qint64 id = 1; id < 40000; id += 999)
        added << textMessage(id, QStringLiteral("涨停板 added %1").arg(id));
    added << textMessage(50000, QStringLiteral("涨停板 newest"));
    IMMsgHistory::instance()->addMessage(added);
    QVERIFY(IMMsgHistory::instance()->keepFailedSend(textMessage(60001, QStringLiteral("涨停板 failed"), kOwn, kPeer)));
    QVERIFY(IMMsgHistory::instance()->keepFailedSend(textMessage(60002, QStringLiteral("涨停板 sent"), kOwn, kPeer)));
    IMMsgHistory::instance()->forgetFailedSend(60002);
    IMMsgHistory::instance()->deleteMessage(555, kOwn);
    QVERIFY(sqlite(dbFile(), QStringLiteral("UPDATE history_table SET msgcontent = '改过 涨停板' WHERE svrmsgid % 4000 = 0; "
                                            "SELECT 'ok';"),
                   {QStringLiteral("-cmd"), QStringLiteral(".timeout 20000")})
            == "ok\n");

    QTRY_VERIFY_WITH_TIMEOUT(HistorySearchIndex::isComplete(), 120000);
    QCOMPARE(indexedRows(dbFile()), textRows(dbFile()));
    QCOMPARE(sqlite(dbFile(), QStringLiteral("INSERT INTO history_search (history_search, rank) VALUES "
                                             "('integrity-check', 0); SELECT 'ok';")),
             QByteArray("ok\n"));
    for (const QString &word : {QStringLiteral("涨停板"), QStringLiteral("涨停"), QStringLiteral("added"),
                                QStringLiteral("改过 涨"), QStringLiteral("行情 1")}) {
        const QList<qint64> found = instrRows(dbFile(), word);
        QVERIFY(!found.isEmpty());
        QCOMPARE(searchPages(word, 40), chunks(found, 40));
    }
    QCOMPARE(searchPages(QStringLiteral("涨停板"), 40, 555), QList<QList<qint64>>());
}

// A text is found by the search the moment it is stored, before the
// background work has added it to the index (the page then walks the
// conversation's rows), and after. The batch is large enough that its
// oldest row, the last the work adds, is still pending after the search;
// a few rounds in case a busy machine lets the work get there first.
void tst_IMMsgHistory::storedTextIsFoundAtOnce()
{
    const int rows = 3 * HistorySearchIndex::kPostingsPerLook;
    bool searchedWhilePending = false;
    QList<qint64> words;
    for (int round = 0; round < 5 && !searchedWhilePending; ++round) {
        const qint64 first = qint64(round) * rows;
        const QString word = QStringLiteral("涨停板 round %1").arg(round);
        IMMsgHistory::instance()->addMessage(conversationPage(first, rows, word));
        QCOMPARE(searchPages(word, 40), QList<QList<qint64>>({{first + 1}}));
        searchedWhilePending = pendingCount() > 0;
        words << first + 1;
    }
    QVERIFY(searchedWhilePending);
    QTRY_VERIFY_WITH_TIMEOUT(HistorySearchIndex::isComplete(), 3 * kSqliteTimeoutMs);
    QCOMPARE(pendingCount(), 0);
    QCOMPARE(indexedRows(dbFile()), textRows(dbFile()));
    QCOMPARE(indexedRowCount(dbFile()), qint64(words.size()) * rows);
    for (int round = 0; round < words.size(); ++round) {
        const QString word = QStringLiteral("涨停板 round %1").arg(round);
        QCOMPARE(instrRows(dbFile(), word), QList<qint64>({words.at(round)}));
        const RspCacheMessage page = search(word, kNewest, 40);
        QCOMPARE(ids(page), QList<qint64>({words.at(round)}));
        // Through the index now: one look, the last page.
        QVERIFY(!page.pageFull);
    }
}

// Rows stored just before a close stay pending in the file; the sqlite3
// command then deletes one and edits another before the background work
// reached them. The next open adds the rest: the index holds exactly the
// texts, FTS5 finds it sound, and every search finds what instr finds.
void tst_IMMsgHistory::pendingRowsOutliveTheClose()
{
    const int rows = 3 * HistorySearchIndex::kPostingsPerLook;
    IMMsgHistory::instance()->addMessage(conversationPage(0, rows, QStringLiteral("涨停板 oldest")));
    IMMsgHistory::instance()->unInit();
    // The work adds the newest first: the oldest rows are still pending.
    QVERIFY(sqlite(dbFile(), QStringLiteral("SELECT count(*) FROM history_search_pending WHERE id <= 3;")) == "3\n");
    QVERIFY(sqlite(dbFile(), QStringLiteral("DELETE FROM history_table WHERE svrmsgid = 1; "
                                            "UPDATE history_table SET msgcontent = '改过 涨停板 edited' WHERE svrmsgid = 2; "
                                            "UPDATE history_table SET msgcontent = '改过 涨停板 newest' WHERE svrmsgid = %1; "
                                            "SELECT 'ok';")
                              .arg(rows))
            == "ok\n");
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT count(*) FROM history_search_pending WHERE id <= 2;")),
             QByteArray("0\n"));

    reopen();
    QTRY_VERIFY_WITH_TIMEOUT(HistorySearchIndex::isComplete(), 3 * kSqliteTimeoutMs);
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT count(*) FROM history_search_pending;")), QByteArray("0\n"));
    QCOMPARE(indexedRows(dbFile()), textRows(dbFile()));
    QCOMPARE(indexedRowCount(dbFile()), qint64(rows - 1));
    QCOMPARE(sqlite(dbFile(), QStringLiteral("INSERT INTO history_search (history_search, rank) VALUES "
                                             "('integrity-check', 0); SELECT 'ok';")),
             QByteArray("ok\n"));
    QCOMPARE(instrRows(dbFile(), QStringLiteral("oldest")), QList<qint64>());
    QCOMPARE(searchPages(QStringLiteral("oldest"), 40), QList<QList<qint64>>());
    for (const QString &word : {QStringLiteral("涨停板"), QStringLiteral("改过 涨"),
                                QStringLiteral("edited"), QStringLiteral("plain text 3333"), QStringLiteral("text 5")}) {
        const QList<qint64> found = instrRows(dbFile(), word);
        QVERIFY(!found.isEmpty());
        QCOMPARE(searchPages(word, 40), chunks(found, 40));
    }
    QCOMPARE(instrRows(dbFile(), QStringLiteral("改过 涨")), QList<qint64>({rows, 2}));
}

// The history's writes leave the copy of the journal into the file to the
// index's background work: files stored (no text: nothing for the index to
// do) until the journal passed its copy size several times over. The file
// holds them a moment later, yet the GUI thread wrote about their journal
// pages only; had it copied them as well (SQLite's own hook does, at the
// commit), it would have written about twice as much.
void tst_IMMsgHistory::journalCopiedInTheBackground()
{
    if (threadWrittenBytes() < 0)
        QSKIP("this kernel counts no bytes written per thread");
    const qint64 pageSize = sqlite(dbFile(), QStringLiteral("PRAGMA page_size;")).trimmed().toLongLong();
    const qint64 copySize = HistorySearchIndex::kJournalPagesToCopy * pageSize;
    QVERIFY(copySize > 0);
    const qint64 fileBefore = QFileInfo(dbFile()).size();
    const qint64 writtenBefore = threadWrittenBytes();
    const QString path = QStringLiteral("/home/u/") + QString(1000, QLatin1Char('f'));
    qint64 id = 0;
    for (int batch = 0; batch < 40; ++batch) {
        QList<MessageDef::Message> files;
        for (int i = 0; i < 500; ++i) {
            MessageDef::Message file = textMessage(++id, QString());
            file.dataType = 15;
            file.content.file.localUrl = path + QString::number(id);
            files << file;
        }
        IMMsgHistory::instance()->addMessage(files);
    }
    const qint64 written = threadWrittenBytes() - writtenBefore;
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT count(*) FROM history_table;")), QByteArray("20000\n"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dbFile()).size() - fileBefore >= 4 * copySize, kSqliteTimeoutMs);
    const qint64 copied = QFileInfo(dbFile()).size() - fileBefore;
    QVERIFY2(written < copied * 3 / 2,
             qPrintable(QStringLiteral("the GUI thread wrote %1 bytes for %2 copied into the file").arg(written).arg(copied)));
}

// The first open of a large history of the version before the index leaves
// the index's objects, its to-do range (one seek at the newest row) and the
// rows to the background work: the GUI thread writes no more than the open
// of a current file of as many rows, and spends about what that open
// spends (thread CPU, the least of a few rounds each, alternating). The close soon after copies next to
// nothing of what the fill journalled: the background work copied each of
// its commits into the file itself.
void tst_IMMsgHistory::upgradeOpenCostsACurrentOpen()
{
    constexpr int kRows = 1000000;
    if (threadWrittenBytes() < 0)
        QSKIP("this kernel counts no bytes written per thread");
    IMMsgHistory::instance()->unInit();
    const QString older = m_dir->path() + QStringLiteral("/older.db");
    const QString current = m_dir->path() + QStringLiteral("/current.db");
    QVERIFY(copyOver(dbFile(), older));
    QVERIFY(copyOver(dbFile(), current));
    const QString from = QStringLiteral("CASE i % 2 WHEN 0 THEN 7 ELSE 1001 END");
    const QString to = QStringLiteral("CASE i % 2 WHEN 0 THEN 1001 ELSE 7 END");
    const QString text = QStringLiteral("'message ' || i || ' about the market today'");
    // A million rows take the sqlite3 command seconds, and more on a busy
    // machine.
    const int making = 10 * kSqliteTimeoutMs;
    QCOMPARE(sqlite(older, withoutIndex() + generatedRows(kRows, QStringLiteral("i"), from, to, text)
                               + QStringLiteral("SELECT 'ok';"), {}, making),
             QByteArray("ok\n"));
    // Pictures: a current file whose index is whole without a fill.
    QCOMPARE(sqlite(current, generatedRows(kRows, QStringLiteral("i"), from, to, text, 13) + QStringLiteral("SELECT 'ok';"),
                    {}, making),
             QByteArray("ok\n"));
    // The open's CPU time, and the bytes it wrote (*written).
    const auto openCopy = [this](const QString &copy, qint64 *written) {
        IMMsgHistory::instance()->unInit();
        if (!copyOver(copy, dbFile()) || !QFile(dbFile() + QStringLiteral(".clean")).open(QIODevice::WriteOnly))
            return qint64(-1);
        const qint64 bytes = threadWrittenBytes();
        const qint64 start = threadCpuUs();
        IMMsgHistory::instance()->setCachePath(m_dir->path() + QStringLiteral("/user"));
        const qint64 spent = threadCpuUs() - start;
        *written = threadWrittenBytes() - bytes;
        return spent;
    };
    const auto todo = [] {
        QSqlQuery query;
        return query.exec(QStringLiteral("SELECT upto FROM history_search_todo")) && query.next()
            ? query.value(0).toLongLong()
            : qint64(-1);
    };
    const qint64 pageSize = sqlite(older, QStringLiteral("PRAGMA page_size;"), {}, making).trimmed().toLongLong();
    QVERIFY(pageSize > 0);

    qint64 currentUs = std::numeric_limits<qint64>::max();
    qint64 olderUs = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 3; ++round) {
        qint64 currentWritten = 0;
        const qint64 currentOpen = openCopy(current, &currentWritten);
        QVERIFY(currentOpen >= 0);
        currentUs = std::min(currentUs, currentOpen);
        QVERIFY(HistorySearchIndex::isComplete());
        QVERIFY(IMMsgHistory::instance()->communicationOrNot(kPeer));

        qint64 olderWritten = 0;
        const qint64 olderOpen = openCopy(older, &olderWritten);
        QVERIFY(olderOpen >= 0);
        olderUs = std::min(olderUs, olderOpen);
        // The index's objects are the background work's to write (with the
        // sync of the journal's first frame): the open writes no more than
        // a current file's.
        QVERIFY2(olderWritten <= currentWritten,
                 qPrintable(QStringLiteral("%1 bytes against %2").arg(olderWritten).arg(currentWritten)));
        QVERIFY(!HistorySearchIndex::isComplete());
        // The to-do range made, in the background (the fill may have begun).
        QTRY_VERIFY_WITH_TIMEOUT(todo() > 0, 3 * kSqliteTimeoutMs);
        QVERIFY(todo() <= kRows);
        // Well into the fill: many of its batches committed.
        QTRY_VERIFY_WITH_TIMEOUT(todo() <= kRows - 20000, 10 * kSqliteTimeoutMs);
        const qint64 written = threadWrittenBytes();
        const qint64 start = threadCpuUs();
        IMMsgHistory::instance()->unInit();
        const qint64 closeUs = threadCpuUs() - start;
        const qint64 closeWritten = threadWrittenBytes() - written;
        qInfo("close during the fill: %lld us, %lld bytes written", qint64(closeUs), qint64(closeWritten));
        // At most the few pages since the background work's last copy.
        QVERIFY2(closeWritten <= 40 * pageSize, qPrintable(QStringLiteral("%1 bytes").arg(closeWritten)));
        QVERIFY2(closeUs <= 50000, qPrintable(QStringLiteral("%1 us").arg(closeUs)));
        QVERIFY(QFile::exists(dbFile() + QStringLiteral(".clean")));
    }
    qInfo("first open of the older file: %lld us, of a current one: %lld us", qint64(olderUs), qint64(currentUs));
    QVERIFY2(olderUs <= 3 * currentUs / 2 + 1000,
             qPrintable(QStringLiteral("%1 us against %2 us").arg(olderUs).arg(currentUs)));
    // The fill goes on from where the close left it.
    reopen();
    QVERIFY(todo() <= kRows - 20000);
}

// A new file's index is made whole, FTS5's merging off among its settings:
// the background work, once it has looked at the file, writes nothing.
void tst_IMMsgHistory::newIndexWritesNothingAfterTheOpen()
{
    IMMsgHistory::instance()->unInit();
    QVERIFY(QDir(m_dir->path() + QStringLiteral("/user")).removeRecursively());
    const QHash<QString, qint64> before = writtenByThread();
    IMMsgHistory::instance()->setCachePath(m_dir->path() + QStringLiteral("/user"));
    QVERIFY(HistorySearchIndex::isComplete());
    QStringList started;
    for (const QString &task : writtenByThread().keys()) {
        if (!before.contains(task))
            started << task;
    }
    QVERIFY(!started.isEmpty());
    const auto startedRead = [&started] {
        qint64 read = 0;
        for (const QString &task : started)
            read += std::max<qint64>(0, readByThread(task));
        return read;
    };
    // Its look at the index's settings reads the file; what it would write
    // follows at once. The pause only gives it the time to (nothing is
    // awaited).
    QTRY_VERIFY_WITH_TIMEOUT(startedRead() > 0, kSqliteTimeoutMs);
    QTest::qWait(500);
    const QHash<QString, qint64> after = writtenByThread();
    for (const QString &task : started)
        QCOMPARE(after.value(task, 0), qint64(0));
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT v FROM history_search_config WHERE k = 'automerge';")),
             QByteArray("0\n"));
}

// While a batch of the fill holds the file, a store of the program does not
// wait for it to end: the batch steps aside (rolls back, to be done again).
// Texts long enough that the first batch takes long.
void tst_IMMsgHistory::fillStepsAsideForAWrite()
{
    constexpr int kRows = 300;
    reopenAsOlderFile(generatedRows(kRows, QStringLiteral("i"), QString::number(kPeer), QString::number(kOwn),
                                    QStringLiteral("hex(randomblob(20000))")));
    const auto todo = [] {
        QSqlQuery query;
        return query.exec(QStringLiteral("SELECT upto FROM history_search_todo")) && query.next()
            ? query.value(0).toLongLong()
            : qint64(-1);
    };
    // The objects made (by the background work), then the first batch under
    // way: it holds the write lock, nothing committed.
    QTRY_COMPARE_WITH_TIMEOUT(todo(), qint64(kRows), 3 * kSqliteTimeoutMs);
    sqlite3 *probe = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(dbFile()).constData(), &probe, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    const auto locked = [probe] {
        const int code = sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (code == SQLITE_OK)
            sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
        return code == SQLITE_BUSY;
    };
    QTRY_VERIFY_WITH_TIMEOUT(locked(), kSqliteTimeoutMs);
    sqlite3_close(probe);
    QCOMPARE(todo(), qint64(kRows));
    IMMsgHistory::instance()->addMessage(textMessage(kRows + 1, QStringLiteral("涨停板 stored")));
    // Stored while the batch had still to commit.
    QCOMPARE(todo(), qint64(kRows));
    QCOMPARE(searchPages(QStringLiteral("涨停板"), 40), QList<QList<qint64>>({{kRows + 1}}));
    QTRY_VERIFY_WITH_TIMEOUT(HistorySearchIndex::isComplete(), 6 * kSqliteTimeoutMs);
    QCOMPARE(indexedRows(dbFile()), textRows(dbFile()));
}

void tst_IMMsgHistory::sessionsPerOwner()
{
    SessionItem a;
    a.uid = 100;
    a.topflag = true;
    a.timestamp = 4000000000u;
    a.fromuid = 999; // ignored: the owner is always the logged-in user
    SessionItem b;
    b.uid = 101;
    b.timestamp = 5;
    IMMsgHistory::instance()->setRecentSession({a, b});

    setOwner(8);
    SessionItem c;
    c.uid = 200;
    IMMsgHistory::instance()->setRecentSession({c});
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT uid, fromuid, topflag, timestamp FROM session_table ORDER BY uid;")),
             QByteArray("100|7|1|4000000000\n101|7|0|5\n200|8|0|0\n"));

    setOwner(kOwn);
    const QVector<SessionItem> sessions = IMMsgHistory::instance()->recentSession();
    QCOMPARE(sessions.size(), 2);
    QCOMPARE(sessions.at(0).uid, quint64(100));
    QCOMPARE(sessions.at(0).fromuid, quint64(7));
    QVERIFY(sessions.at(0).topflag);
    QCOMPARE(sessions.at(0).timestamp, 4000000000u);
    QCOMPARE(sessions.at(1).uid, quint64(101));
    QVERIFY(!sessions.at(1).topflag);

    IMMsgHistory::instance()->setRecentSession({});
    QVERIFY(IMMsgHistory::instance()->recentSession().isEmpty());
    setOwner(8);
    QCOMPARE(IMMsgHistory::instance()->recentSession().size(), 1);
}

void tst_IMMsgHistory::duplicateSessionKeepsPreviousRows()
{
    SessionItem a;
    a.uid = 100;
    IMMsgHistory::instance()->setRecentSession({a});

    SessionItem b;
    b.uid = 300;
    b.timestamp = 1;
    SessionItem c = b;
    c.timestamp = 2;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("error info:"));
    IMMsgHistory::instance()->setRecentSession({b, c});
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT uid FROM session_table;")), QByteArray("100\n"));
}

void tst_IMMsgHistory::topflagReadsNonZero()
{
    sqlite(dbFile(), QStringLiteral("INSERT INTO session_table VALUES (5, '7', 2, '123');"));
    const QVector<SessionItem> sessions = IMMsgHistory::instance()->recentSession();
    QCOMPARE(sessions.size(), 1);
    QVERIFY(sessions.first().topflag);
    QCOMPARE(sessions.first().timestamp, 123u);
    QCOMPARE(sessions.first().uid, quint64(5));
}

void tst_IMMsgHistory::counters()
{
    IMMsgHistory::instance()->addAlreadyZGMsg({{9, 1}, {5, 2}}, 3);
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT uid, fromuid, already_num, already_count FROM zhengu_table ORDER BY rowid;")),
             QByteArray("5|7|2|3\n9|7|1|3\n"));

    QMap<quint64, int> counts;
    int total = -1;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("data size: 2 count: 3"));
    IMMsgHistory::instance()->getAlreadyZGMsg(counts, total);
    QCOMPARE(counts, (QMap<quint64, int>{{5, 2}, {9, 1}}));
    QCOMPARE(total, 3);

    // Another owner's counters, even for the same peer, are not the own.
    QVERIFY(sqlite(dbFile(), QStringLiteral("INSERT INTO zhengu_table VALUES (11, 8, 4, 6), (5, 8, 9, 6);"))
                .isEmpty());
    IMMsgHistory::instance()->addAlreadyZGMsg({{5, 1}}, 1);
    counts.clear();
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("data size: 1 count: 1"));
    IMMsgHistory::instance()->getAlreadyZGMsg(counts, total);
    QCOMPARE(counts, (QMap<quint64, int>{{5, 1}}));
    QCOMPARE(total, 1);
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT fromuid, uid, already_num FROM zhengu_table ORDER BY 1, 2;")),
             QByteArray("7|5|1\n8|5|9\n8|11|4\n"));
}

void tst_IMMsgHistory::countersFromEmptyTableKeepCallerValues()
{
    QMap<quint64, int> counts{{1, 1}, {2, 2}, {3, 3}};
    int total = 42;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("data size: 3 count: 42"));
    IMMsgHistory::instance()->getAlreadyZGMsg(counts, total);
    QCOMPARE(counts.size(), 3);
    QCOMPARE(total, 42);
}

void tst_IMMsgHistory::marksOfOwnUserOnly()
{
    AlreadyMsgData mark;
    mark.uid = 100;
    mark.zgmsgid = 12;
    mark.commsgid = Q_UINT64_C(3000000000);
    AlreadyMsgData big;
    big.uid = Q_UINT64_C(0xFFFFFFFFFFFFFFFF);
    big.zgmsgid = Q_UINT64_C(0x8000000000000001);
    big.commsgid = Q_UINT64_C(9007199254740993);
    IMMsgHistory::instance()->alreadyMessageToLocal({mark, big});
    QVERIFY(sqlite(dbFile(), QStringLiteral("INSERT INTO alreadmsg_table VALUES (300, 8, 1, 2), (100, 8, 5, 6);"))
                .isEmpty());
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT uid, fromuid, zgmsgid, commsgid FROM alreadmsg_table "
                                             "WHERE uid = 100 ORDER BY fromuid;")),
             QByteArray("100|7|12|3000000000\n100|8|5|6\n"));

    QList<AlreadyMsgData> marks;
    marks << AlreadyMsgData();
    IMMsgHistory::instance()->alreadyMesageFromLocal(marks);
    QCOMPARE(marks.size(), 3);
    QCOMPARE(marks.at(1).uid, mark.uid);
    QCOMPARE(marks.at(1).zgmsgid, mark.zgmsgid);
    QCOMPARE(marks.at(1).commsgid, mark.commsgid);
    QCOMPARE(marks.at(2).uid, big.uid);
    QCOMPARE(marks.at(2).zgmsgid, big.zgmsgid);
    QCOMPARE(marks.at(2).commsgid, big.commsgid);
}

void tst_IMMsgHistory::ownersSharingPeer()
{
    SessionItem session;
    session.uid = kPeer;
    session.timestamp = 70;
    IMMsgHistory::instance()->setRecentSession({session});
    IMMsgHistory::instance()->addAlreadyZGMsg({{kPeer, 7}}, 7);
    setOwner(8);
    session.timestamp = 80;
    session.topflag = true;
    IMMsgHistory::instance()->setRecentSession({session});
    IMMsgHistory::instance()->addAlreadyZGMsg({{kPeer, 8}}, 8);
    // User 8 saving again replaces only their own rows.
    IMMsgHistory::instance()->setRecentSession({session});
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT fromuid, uid, topflag, timestamp FROM session_table ORDER BY 1;")),
             QByteArray("7|1001|0|70\n8|1001|1|80\n"));
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT fromuid, uid, already_num, already_count FROM zhengu_table ORDER BY 1;")),
             QByteArray("7|1001|7|7\n8|1001|8|8\n"));

    setOwner(kOwn);
    const QVector<SessionItem> sessions = IMMsgHistory::instance()->recentSession();
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions.first().timestamp, 70u);
    QMap<quint64, int> counts;
    int total = 0;
    IMMsgHistory::instance()->getAlreadyZGMsg(counts, total);
    QCOMPARE(counts, (QMap<quint64, int>{{kPeer, 7}}));
    QCOMPARE(total, 7);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kWriterVariable))
        return runWriter(qEnvironmentVariable(kWriterVariable));
    if (qEnvironmentVariableIsSet(kOpenerVariable)) {
        // Opens the history and ends as the program does, leaving the close
        // to the end of the process.
        IMMsgHistory::instance()->setCachePath(qEnvironmentVariable(kOpenerVariable));
        if (qEnvironmentVariableIsSet(kOpenerExitVariable))
            std::exit(0);
        return 0;
    }
    tst_IMMsgHistory test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

// A message that never reached the server is kept with its mark, read back
// for its conversation and forgotten once sent again. A client id that
// equals a stored server id (ids of either side are clock based) leaves the
// delivered message as it was.
void tst_IMMsgHistory::failedSendsMarkTheirOwnRowOnly()
{
    IMMsgHistory::instance()->addMessage(textMessage(5000, QStringLiteral("delivered"), kOwn, kPeer));
    QVERIFY(IMMsgHistory::instance()->keepFailedSend(textMessage(6000, QStringLiteral("failed"), kOwn, kPeer)));
    MessageDef::Message clash = textMessage(5000, QStringLiteral("clash"), kOwn, kPeer);
    clash.msgtime += 60;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no row of message 5000"));
    QVERIFY(!IMMsgHistory::instance()->keepFailedSend(clash));
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT svrmsgid, msgcontent, IFNULL(status, 'none') FROM history_table "
                                             "ORDER BY 1;")),
             QByteArray("5000|delivered|none\n6000|failed|-1\n"));

    const QList<MessageDef::Message> failed = IMMsgHistory::instance()->failedSends(kPeer);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().svrmsgid, qint64(6000));
    QCOMPARE(failed.first().content.text, QStringLiteral("failed"));

    IMMsgHistory::instance()->forgetFailedSend(5000);
    IMMsgHistory::instance()->forgetFailedSend(6000);
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT svrmsgid FROM history_table ORDER BY 1;")), QByteArray("5000\n"));
}

namespace {

// SQLite's handle of the history's connection.
sqlite3 *historyHandle()
{
    const QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    return handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3 *const *>(handle.constData())
                                                                            : nullptr;
}

// The steps of SQLite's machine each statement the history runs took, by
// its text (the last run of each).
int noteSteps(unsigned type, void *steps, void *statement, void *)
{
    if (type == SQLITE_TRACE_PROFILE) {
        auto *stmt = static_cast<sqlite3_stmt *>(statement);
        (*static_cast<QMap<QString, int> *>(steps))[QString::fromUtf8(sqlite3_sql(stmt))] =
            sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 0);
    }
    return 0;
}

} // namespace

void tst_IMMsgHistory::largestKeptClientIdIsOneSeek_data()
{
    QTest::addColumn<bool>("lastVersion");
    QTest::newRow("current file") << false;
    QTest::newRow("file of the last version") << true;
}

// Every send asks for the largest kept client id: it reads the failed own
// rows alone, in their index, whatever the number of one's own messages,
// also in a file the last version left.
void tst_IMMsgHistory::largestKeptClientIdIsOneSeek()
{
    QFETCH(bool, lastVersion);
    QVERIFY(IMMsgHistory::instance()->keepFailedSend(textMessage(7000, QStringLiteral("failed"), kOwn, kPeer)));
    QVERIFY(IMMsgHistory::instance()->keepFailedSend(textMessage(6000, QStringLiteral("failed too"), kOwn, kPeer + 1)));
    IMMsgHistory::instance()->unInit();
    // 200,000 messages, half of them one's own, none failed; a failed
    // message of another user of the file, with a larger id.
    QVERIFY(sqlite(dbFile(), QStringLiteral(
        "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
        "INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType, msgcontent) "
        "SELECT 10000 + i, i, CASE WHEN i % 2 THEN 7 ELSE 1001 END, CASE WHEN i % 2 THEN 1001 ELSE 7 END, 11, 'm' "
        "FROM n; "
        "INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType, status) "
        "VALUES (900000, 1, 1001, 7, 11, -1); COMMIT;")
        + (lastVersion ? QLatin1String(kAsTheLastVersionLeftIt) : QLatin1String())).isEmpty());

    IMMsgHistory::instance()->setCachePath(m_dir->path() + QStringLiteral("/user"));
    // Right without the index too, which a file of the last version gets
    // once the program lets the deferred work run.
    QCOMPARE(IMMsgHistory::instance()->largestKeptClientId(), qint64(7000));
    IMMsgHistory::instance()->startDeferredChecks();
    QTRY_COMPARE_WITH_TIMEOUT(sqlite(dbFile(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = "
                                                              "'history_failed_sends';")),
                              QByteArray("1\n"), 3 * kSqliteTimeoutMs);
    // The first statement after the index was made reads the new schema.
    QCOMPARE(IMMsgHistory::instance()->largestKeptClientId(), qint64(7000));
    // Counted in SQLite's steps, which no load moves: a read of one's own
    // rows takes 100,000 of them here.
    sqlite3 *db = historyHandle();
    QVERIFY(db);
    QMap<QString, int> steps;
    sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, noteSteps, &steps);
    QCOMPARE(IMMsgHistory::instance()->largestKeptClientId(), qint64(7000));
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    QCOMPARE(steps.size(), 1);
    QVERIFY2(steps.first() < 100, qPrintable(QStringLiteral("%1 steps: %2").arg(steps.first()).arg(steps.firstKey())));
    IMMsgHistory::instance()->forgetFailedSend(7000);
    QCOMPARE(IMMsgHistory::instance()->largestKeptClientId(), qint64(6000));
}


// A write of the history takes the file's write lock as it begins: a
// transaction that reads first (as the search index's fill does) and writes
// after cannot be refused as locked by a write another connection committed
// in between; that other writer waits instead (here, with no time to wait,
// it is refused).
void tst_IMMsgHistory::writeTakesTheLockAtItsBegin()
{
    IMMsgHistory::instance()->addMessage(textMessage(1, QStringLiteral("first")));
    IMMsgHistory::instance()->unInit();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        db.setDatabaseName(dbFile());
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        QVERIFY(db.open());
        QCOMPARE(beginHistoryWrite(db).text(), QString());
        QSqlQuery read(db);
        QVERIFY(read.exec(QStringLiteral("SELECT max(svrmsgid) FROM history_table")) && read.next());
        const qint64 next = read.value(0).toLongLong() + 1;
        read.finish();

        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(dbFile()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        const int otherWrite = sqlite3_exec(other, "INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType) "
                                                   "VALUES (50, 1, 1, 2, 13)", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(otherWrite & 0xff, SQLITE_BUSY);

        QSqlQuery write(db);
        QVERIFY2(write.exec(QStringLiteral("INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType) "
                                           "VALUES (%1, 1, 7, 1001, 13)").arg(next)),
                 qPrintable(write.lastError().text()));
        QVERIFY(db.commit());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT svrmsgid FROM history_table ORDER BY 1;")), QByteArray("1\n2\n"));
}

#include "tst_immsghistory.moc"

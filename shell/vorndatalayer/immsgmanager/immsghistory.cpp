#include "immsghistory.h"

#include "immsgmanager/historyrows.h"
#include "immsgmanager/historysearchindex.h"
#include "immsgmanager/historywrite.h"
#include "immsgmanager/immsgmanager.h"
#include "packetprocessor/packetprocessor.h"
#include "privatefiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr auto kDriver = "QSQLITE";
constexpr auto kFileName = "chat.db";
constexpr auto kHistoryFolder = "/history";
constexpr auto kCleanCloseSuffix = ".clean";
constexpr auto kWarningTitle = "local database tips";
constexpr auto kCreateFailedText = "database create failed!";

using HistoryRows::kFromNewest;
using HistoryRows::kKindText;
constexpr int kKindVoice = 12;
constexpr int kKindImage = 13;
constexpr int kKindVideo = 14;
constexpr int kKindFile = 15;

// Written to every file this code has opened and made ready.
constexpr int kSchemaVersion = 1;

// Insert statements prepared once per connection: a pushed message is
// stored on its own, and preparing the statement each time would cost more
// than the insert. Never destroyed at exit, when the driver may be gone.
QMap<int, QSqlQuery> &insertStatements()
{
    static auto *statements = new QMap<int, QSqlQuery>;
    return *statements;
}

// How long the full check waits for a file another connection holds busy.
constexpr int kCheckBusyMs = 5000;

void markClosedCleanly();
void dropOwedCheck();

IMMsgHistory::WarningHandler &warningHandler()
{
    static IMMsgHistory::WarningHandler handler;
    return handler;
}

// The program sets the handler (its box); without one the log has it.
void showWarning(const QString &title, const QString &text)
{
    if (warningHandler()) {
        warningHandler()(title, text);
        return;
    }
    qWarning().noquote() << title << text;
}

// The start told the user that the user folder cannot be written, and so
// that no chat history is kept this run.
bool &folderUnwritableSaid()
{
    static bool said = false;
    return said;
}

// The history that is open told the user that what is drawn is not being
// kept; said once, not once per message.
bool &notKeptSaid()
{
    static bool said = false;
    return said;
}

// A failure to open or make the history whose cause the start's box said
// already (its folder takes no file: a full or read-only disk) is logged,
// not shown again. Any other cause is the history's own box.
void showOpenFailure(const QString &folder, const QString &title, const QString &text)
{
    QString why;
    if (folderUnwritableSaid() && !PrivateFiles::canWriteIn(folder, &why)) {
        qWarning().noquote() << "chat history not kept:" << text
                             << "(" + why + "; the user folder was said to be unwritable)";
        return;
    }
    showWarning(title, text);
}

// A write of the open history failed (a disk that filled up or went
// read-only, a file damaged meanwhile): what is drawn from now on may be
// missing from it. Said once; a page fetched again once the cause is gone
// stores what was missed.
void tellNotKept(const QString &error)
{
    if (notKeptSaid() || folderUnwritableSaid())
        return;
    notKeptSaid() = true;
    const QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    showWarning(QStringLiteral("聊天记录无法保存"),
                QStringLiteral("聊天记录无法保存：\n%1\n（%2）\n\n消息照常收发和显示，但暂时不会保存在本机。"
                               "问题解决后（例如腾出磁盘空间），重新打开的对话会把从服务器取回的消息补存下来。")
                    .arg(QDir::toNativeSeparators(db.databaseName()), error));
}

bool isStoredKind(int kind)
{
    return kind >= kKindText && kind <= kKindFile;
}

// SQLite holds signed 64-bit integers; unsigned ids keep their bits.
QVariant u64(quint64 value)
{
    return QVariant(static_cast<qint64>(value));
}

quint64 toU64(const QVariant &value)
{
    return static_cast<quint64>(value.toLongLong());
}

qint64 ownId()
{
    return static_cast<qint64>(IMMsgManager::instance()->getUserId());
}

// The rows of the conversation between the own user and :peerA / :peerB.
const QString &conversationRows()
{
    static const QString rows = HistoryRows::conversation();
    return rows;
}

void bindConversation(QSqlQuery &query, qint64 peerId)
{
    const qint64 own = ownId();
    query.bindValue(QStringLiteral(":peerA"), peerId);
    query.bindValue(QStringLiteral(":peerB"), peerId);
    query.bindValue(QStringLiteral(":ownA"), own);
    query.bindValue(QStringLiteral(":ownB"), own);
}

QString pageTail(qint64 startId)
{
    QString tail;
    if (startId != kFromNewest)
        tail += QStringLiteral(" AND svrmsgid < :start");
    tail += QStringLiteral(" ORDER BY svrmsgid DESC LIMIT :limit");
    return tail;
}

void bindPage(QSqlQuery &query, qint64 startId, int pageSize)
{
    if (startId != kFromNewest)
        query.bindValue(QStringLiteral(":start"), startId);
    query.bindValue(QStringLiteral(":limit"), pageSize);
}


} // namespace

IMMsgHistory IMMsgHistory::m_instance;

IMMsgHistory::IMMsgHistory()
    : QObject(nullptr)
{
}

// Nothing of Qt's SQL module is touched here: this object outlives the
// module's registry of connections (it is made when the library loads, the
// registry later), and a process that ends through exit() with the
// application object still there (Qt does so when the X display goes away)
// destroys that registry first. createDB arranges the closing instead.
IMMsgHistory::~IMMsgHistory() = default;

IMMsgHistory *IMMsgHistory::instance()
{
    return &m_instance;
}

void IMMsgHistory::setWarningHandler(WarningHandler handler)
{
    warningHandler() = std::move(handler);
}

void IMMsgHistory::setFolderUnwritableSaid(bool said)
{
    folderUnwritableSaid() = said;
}

void IMMsgHistory::setCachePath(const QString &path)
{
    m_cachePath = path;
    createDB();
}

bool IMMsgHistory::initDB()
{
    return createDB();
}

void IMMsgHistory::unInit()
{
    dropOwedCheck();
    HistorySearchIndex::close();
    insertStatements().clear();
    const QString name = QLatin1String(QSqlDatabase::defaultConnection);
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            db.close();
    }
    // Also when Qt's registry let go of the connection first, as it may at
    // the end of the program: the program ended normally either way.
    markClosedCleanly();
}

void IMMsgHistory::delegeMsgForVariant(const QList<quint64> &ids)
{
    Q_UNUSED(ids)
}

namespace {

const QString &connectionName()
{
    static const QString name = QLatin1String(QSqlDatabase::defaultConnection);
    return name;
}

std::thread::id &openingThread()
{
    static std::thread::id id;
    return id;
}

// The file of the connection that opened sound, whose close is clean; empty
// when none is open or the open did not end with a sound file.
QString &fileClosedCleanlyNext()
{
    // Never destroyed: the close at exit() may run after the statics go.
    static auto *file = new QString;
    return *file;
}

// Beside a history that was closed by this code and not opened since: the
// next open may skip the integrity check, whose cost grows with the file.
// A file without it (an end that never closed it, a file an older version
// or another program wrote) is checked when it is opened.
QString cleanCloseMarker(const QString &file)
{
    return file + QLatin1String(kCleanCloseSuffix);
}

bool createPrivateFile(const QString &file);

void markClosedCleanly()
{
    QString &file = fileClosedCleanlyNext();
    if (file.isEmpty())
        return;
    createPrivateFile(cleanCloseMarker(file));
    file.clear();
}

// True when the file was closed cleanly last time; the mark goes either
// way, so that an end that does not close the file leaves it unmarked.
bool takeCleanCloseMarker(const QString &file)
{
    const QString marker = cleanCloseMarker(file);
    const QFileInfo info(marker);
    if (!info.exists() && !info.isSymLink())
        return false;
    const bool ours = info.isFile() && !info.isSymLink();
    // A mark that cannot be removed would stand for later ends as well.
    return QFile::remove(marker) && ours;
}

void closeOnOpeningThread()
{
    if (openingThread() == std::this_thread::get_id())
        IMMsgHistory::instance()->unInit();
}

// An empty file, which SQLite takes as a new database, made before SQLite
// writes anything to it. Never through a link: SQLite would otherwise
// write the chat wherever the link points. False when no new file was
// made.
bool createPrivateFile(const QString &file)
{
    const int fd = ::open(QFile::encodeName(file).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The history folder and its file must be the user's own: a link planted
// there (or a folder that resolves elsewhere) would take the chat, and the
// owner-only modes, to whatever it points at.
bool staysInUserFolder(const QString &user, const QString &folder, const QString &file)
{
    if (QFileInfo(folder).isSymLink() || QFileInfo(file).isSymLink())
        return false;
    return !QFileInfo::exists(folder) || !PrivateFiles::resolvedInside(user, folder).isEmpty();
}

void refuseHistoryFolder(const QString &folder)
{
    showWarning(QStringLiteral("聊天记录文件夹无法使用"),
                QStringLiteral("聊天记录文件夹无法使用：\n%1\n\n它或其中的聊天记录文件是指向别处的链接，"
                               "本次运行的聊天记录都不会保存。")
                    .arg(QDir::toNativeSeparators(folder)));
}

void dropDefaultConnection()
{
    dropOwedCheck();
    HistorySearchIndex::close();
    insertStatements().clear();
    if (!QSqlDatabase::contains(connectionName()))
        return;
    {
        QSqlDatabase old = QSqlDatabase::database(connectionName(), false);
        old.close();
    }
    markClosedCleanly();
    QSqlDatabase::removeDatabase(connectionName());
}

// SQLite's own handle of the default connection; null if the driver gives
// none.
sqlite3 *defaultHandle()
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// A write that finds the file held by another connection (the search
// index's fill, which then steps aside, or another program) tries again in
// short steps for as long as the driver's own timeout: SQLite's default
// steps (1, 2, 5, 10 ms and longer) would keep a write waiting up to twice
// as long as the transaction it met.
constexpr auto kBusyStep = std::chrono::microseconds(250);
constexpr auto kBusyWait = std::chrono::milliseconds(5000);

// The history's connection is the GUI thread's alone.
int waitForTheFile(void *, int tries)
{
    static std::chrono::steady_clock::time_point since;
    if (tries == 0)
        since = std::chrono::steady_clock::now();
    else if (std::chrono::steady_clock::now() - since >= kBusyWait)
        return 0;
    HistorySearchIndex::writerWaits();
    std::this_thread::sleep_for(kBusyStep);
    return 1;
}

bool openDefaultConnection(const QString &file, QString *error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(kDriver));
    db.setDatabaseName(file);
    if (db.open()) {
        if (sqlite3 *handle = defaultHandle()) {
            sqlite3_busy_handler(handle, waitForTheFile, nullptr);
            sqlite3_wal_hook(handle, HistorySearchIndex::journalCommitted, nullptr);
        }
        return true;
    }
    *error = db.lastError().text();
    return false;
}

struct TableLayout
{
    const char *name;
    const char *create;
    QStringList columns;
};

// The peer id (uid) is unique per owner (fromuid), not in the whole file:
// one file may serve several users who talk to the same peer.
const QVector<TableLayout> &tableLayouts()
{
    static const QVector<TableLayout> layouts = {
        {"history_table",
         "CREATE TABLE history_table ("
         "svrmsgid INTEGER PRIMARY KEY AUTOINCREMENT, "
         "msgtime INTEGER NOT NULL, "
         "fromId INTEGER NOT NULL, "
         "toId INTEGER NOT NULL, "
         "dataType INTEGER NOT NULL, "
         "headImg VARCHAR(80), "
         "status INTEGER, "
         "msgcontent VARCHAR(40), "
         "displayName VARCHAR(40), "
         "localUrl VARCHAR(40), "
         "remoteUrl VARCHAR(40), "
         "duration NUMERIC, "
         "thumbnailRemotePath VARCHAR(40), "
         "width NUMERIC, "
         "heigh NUMERIC, "
         "fileLength VARCHAR(40))",
         {"svrmsgid", "msgtime", "fromId", "toId", "dataType", "headImg", "status", "msgcontent",
          "displayName", "localUrl", "remoteUrl", "fileLength"}},
        {"session_table",
         "CREATE TABLE session_table ("
         "uid INTEGER NOT NULL, "
         "fromuid VARCHAR(40) NOT NULL, "
         "topflag NUMERIC NOT NULL, "
         "timestamp VARCHAR(40) NOT NULL, "
         "UNIQUE (fromuid, uid))",
         {"uid", "fromuid", "topflag", "timestamp"}},
        {"zhengu_table",
         "CREATE TABLE zhengu_table ("
         "uid INTEGER NOT NULL, "
         "fromuid INTEGER NOT NULL, "
         "already_num NUMERIC, "
         "already_count NUMERIC, "
         "UNIQUE (fromuid, uid))",
         {"uid", "fromuid", "already_num", "already_count"}},
        {"alreadmsg_table",
         "CREATE TABLE alreadmsg_table ("
         "uid INTEGER NOT NULL, "
         "fromuid INTEGER NOT NULL, "
         "zgmsgid NUMERIC, "
         "commsgid NUMERIC, "
         "UNIQUE (fromuid, uid))",
         {"uid", "fromuid", "zgmsgid", "commsgid"}},
    };
    return layouts;
}

// The rows of one's own failed messages; written as a constant, so that the
// statements below match the partial index that holds those rows only.
constexpr auto kFailedSendRow = "status = -1";
static_assert(IMMsgHistory::kStatusNotSent == -1, "kFailedSendRow names the status of a failed send");

struct IndexLayout
{
    const char *name;
    QString create;
};

// Conversation queries and deletes filter on sender and receiver. The
// largest client id of the failed own messages is one seek in an index of
// those rows alone, which no other row costs anything. SQLite keeps both
// whoever writes the file, an older version of this program too.
const QVector<IndexLayout> &indexLayouts()
{
    static const QVector<IndexLayout> layouts = {
        {"history_from_to", QStringLiteral("CREATE INDEX IF NOT EXISTS history_from_to ON history_table (fromId, toId)")},
        {"history_failed_sends",
         QStringLiteral("CREATE INDEX IF NOT EXISTS history_failed_sends ON history_table (fromId, status) "
                        "WHERE ")
             + QLatin1String(kFailedSendRow)},
    };
    return layouts;
}

struct ColumnInfo
{
    QString name;
    QString type;
    bool notNull = false;
    QVariant defaultValue;
    bool primaryKey = false;
};

enum class Health { Sound, Damaged, Unusable };

// SQLite's primary result codes for a file that is not a sound database.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADb = 26;

bool isDamageCode(int code)
{
    return (code & 0xff) == kSqliteCorrupt || (code & 0xff) == kSqliteNotADb;
}

bool isDamageError(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && isDamageCode(code);
}

// Why a step on the opened file failed; damaged when SQLite found that the
// file is no sound database.
struct StepFailure
{
    QString text;
    bool damaged = false;

    bool take(const QSqlError &error)
    {
        text = error.text();
        damaged = isDamageError(error);
        return false;
    }
};

// Empty when the table does not exist. damaged, when given, tells whether
// a failure came from a file that is not a sound database.
QVector<ColumnInfo> tableColumns(const QString &table, bool *ok, QString *error, bool *damaged = nullptr)
{
    QVector<ColumnInfo> columns;
    QSqlQuery query;
    *ok = query.prepare(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk "
                                       "FROM pragma_table_info(:table)"));
    if (*ok) {
        query.bindValue(QStringLiteral(":table"), table);
        *ok = query.exec();
    }
    if (!*ok) {
        *error = query.lastError().text();
        if (damaged)
            *damaged = isDamageError(query.lastError());
    }
    while (*ok && query.next()) {
        ColumnInfo column;
        column.name = query.value(0).toString();
        column.type = query.value(1).toString();
        column.notNull = query.value(2).toInt() != 0;
        column.defaultValue = query.value(3);
        column.primaryKey = query.value(4).toInt() != 0;
        columns.append(column);
    }
    return columns;
}

QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Older files keyed the owner tables by the peer alone. Rebuilds such a
// table in place with the peer unique per owner, keeping every column
// (including any this version does not know) and every row.
bool migrateOwnerTable(const QString &table, const QVector<ColumnInfo> &columns, StepFailure *failure)
{
    QStringList definitions;
    QStringList names;
    for (const ColumnInfo &column : columns) {
        QString definition = quoteIdentifier(column.name);
        if (!column.type.isEmpty())
            definition += QLatin1Char(' ') + column.type;
        if (column.notNull || column.name == QLatin1String("uid"))
            definition += QStringLiteral(" NOT NULL");
        if (!column.defaultValue.isNull())
            definition += QStringLiteral(" DEFAULT ") + column.defaultValue.toString();
        definitions << definition;
        names << quoteIdentifier(column.name);
    }
    definitions << QStringLiteral("UNIQUE (fromuid, uid)");
    const QString rebuilt = table + QStringLiteral("_rebuilt");
    const QStringList statements = {
        QStringLiteral("DROP TABLE IF EXISTS %1").arg(rebuilt),
        QStringLiteral("CREATE TABLE %1 (%2)").arg(rebuilt, definitions.join(QStringLiteral(", "))),
        QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
            .arg(rebuilt, names.join(QStringLiteral(", ")), table),
        QStringLiteral("DROP TABLE %1").arg(table),
        QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(rebuilt, table),
    };
    for (const QString &statement : statements) {
        QSqlQuery query;
        if (!query.exec(statement))
            return failure->take(query.lastError());
    }
    return true;
}

// A busy or unreadable file is left where it is; only a file that is no
// database or lacks columns this code writes is damaged. Only the header and
// the schema are read: a file that is no database or whose schema is
// damaged is found here, damage further in by the full check (fullCheck).
Health checkFile(QStringList *missingTables, QString *error)
{
    for (const TableLayout &layout : tableLayouts()) {
        bool ok = false;
        bool damaged = false;
        const QVector<ColumnInfo> columns = tableColumns(QLatin1String(layout.name), &ok, error, &damaged);
        if (!ok)
            return damaged ? Health::Damaged : Health::Unusable;
        if (columns.isEmpty()) {
            missingTables->append(QLatin1String(layout.name));
            continue;
        }
        for (const QString &required : layout.columns) {
            const bool present = std::any_of(columns.cbegin(), columns.cend(), [&](const ColumnInfo &c) {
                return c.name.compare(required, Qt::CaseInsensitive) == 0;
            });
            if (!present) {
                *error = QStringLiteral("%1 lacks the column %2").arg(QLatin1String(layout.name), required);
                return Health::Damaged;
            }
        }
    }
    return Health::Sound;
}

// Renames the file (and its journal companions) beside itself with a time
// stamp; nothing is ever deleted. Empty when it could not be moved.
QString moveAside(const QString &file)
{
    return PrivateFiles::keepAside(file, {QStringLiteral("-wal"), QStringLiteral("-journal"), QStringLiteral("-shm")});
}

// What an opened file lacks of the layout this code reads and writes, read
// before anything is written.
struct SchemaUpgrade
{
    bool toWal = false;
    QStringList tables;
    QVector<QPair<QString, QVector<ColumnInfo>>> keyedByPeer;
    QStringList indexes;
    bool version = false;
    // Indexes a file with messages lacks: each reads the whole table
    // (hundreds of ms at a million messages), so they are made after the
    // open, beside the program (see startDeferredChecks); the statements
    // that use them are right without them meanwhile, only slower.
    QStringList laterIndexes;

    bool needed() const
    {
        return toWal || version || !tables.isEmpty() || !keyedByPeer.isEmpty() || !indexes.isEmpty();
    }
};

bool readValue(const QString &statement, QVariant *value, StepFailure *failure)
{
    QSqlQuery query;
    if (!query.exec(statement) || !query.next())
        return failure->take(query.lastError());
    *value = query.value(0);
    return true;
}

bool findUpgrade(const QStringList &missingTables, SchemaUpgrade *upgrade, StepFailure *failure)
{
    QVariant version;
    QVariant journal;
    if (!readValue(QStringLiteral("PRAGMA user_version"), &version, failure)
        || !readValue(QStringLiteral("PRAGMA journal_mode"), &journal, failure))
        return false;
    upgrade->version = version.toInt() != kSchemaVersion;
    upgrade->toWal = journal.toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0;

    QSqlQuery query;
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'")))
        return failure->take(query.lastError());
    QStringList present;
    while (query.next())
        present << query.value(0).toString();
    const bool newTable = missingTables.contains(QStringLiteral("history_table"));
    for (const IndexLayout &index : indexLayouts()) {
        if (!present.contains(QLatin1String(index.name)))
            (newTable ? upgrade->indexes : upgrade->laterIndexes) << index.create;
    }

    upgrade->tables = missingTables;
    for (const TableLayout &layout : tableLayouts()) {
        const QString table = QLatin1String(layout.name);
        if (missingTables.contains(table) || table == QLatin1String("history_table"))
            continue;
        bool ok = false;
        const QVector<ColumnInfo> columns = tableColumns(table, &ok, &failure->text, &failure->damaged);
        if (!ok)
            return false;
        if (std::any_of(columns.cbegin(), columns.cend(), [](const ColumnInfo &c) { return c.primaryKey; }))
            upgrade->keyedByPeer.append({table, columns});
    }
    return true;
}

// Makes the opened file ready: WAL journal (a committed row survives a crash
// of the program without a disk sync per commit), missing tables, the
// owner-keyed layout and the indexes. Writes nothing when nothing is
// missing: the open of a current file only reads it, and a file that cannot
// be written is said at the first write that fails. An upgrade writes the
// schema version too, in the same transaction, so that a file that cannot
// be upgraded is refused here.
bool upgradeSchema(const SchemaUpgrade &upgrade, StepFailure *failure)
{
    if (!upgrade.needed())
        return true;
    QSqlQuery query;
    if (upgrade.toWal && !query.exec(QStringLiteral("PRAGMA journal_mode = WAL")))
        return failure->take(query.lastError());
    query.finish();
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    if (const QSqlError begun = beginHistoryWrite(db); begun.isValid())
        return failure->take(begun);
    QStringList statements;
    for (const TableLayout &layout : tableLayouts()) {
        if (upgrade.tables.contains(QLatin1String(layout.name)))
            statements << QLatin1String(layout.create);
    }
    bool ok = true;
    for (int i = 0; ok && i < statements.size(); ++i)
        ok = query.exec(statements.at(i)) || failure->take(query.lastError());
    for (int i = 0; ok && i < upgrade.keyedByPeer.size(); ++i)
        ok = migrateOwnerTable(upgrade.keyedByPeer.at(i).first, upgrade.keyedByPeer.at(i).second, failure);
    statements = upgrade.indexes;
    statements << QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion);
    for (int i = 0; ok && i < statements.size(); ++i)
        ok = query.exec(statements.at(i)) || failure->take(query.lastError());
    if (ok && !db.commit())
        ok = failure->take(db.lastError());
    if (!ok)
        db.rollback();
    return ok;
}

// The full check (PRAGMA quick_check): it reads every page of the file.
Health fullCheck(sqlite3 *db, QString *error)
{
    if (!db) {
        *error = QStringLiteral("the SQL driver gives no database handle");
        return Health::Unusable;
    }
    sqlite3_stmt *statement = nullptr;
    int code = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr);
    QStringList results;
    if (code == SQLITE_OK) {
        while ((code = sqlite3_step(statement)) == SQLITE_ROW)
            results << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    }
    if (code != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    if (code != SQLITE_DONE)
        return isDamageCode(code) ? Health::Damaged : Health::Unusable;
    if (results != QStringList(QStringLiteral("ok"))) {
        *error = results.join(QStringLiteral("; "));
        return Health::Damaged;
    }
    return Health::Sound;
}

// Makes the opened file ready (upgradeSchema). A file the last run did not
// close cleanly (*checked false) is checked whole before an upgrade writes
// to it (once, for a file an older version left), so that a damaged file is
// kept as it was found; *checked then turns true. A failure from damage
// says Damaged. The indexes left for later are in *laterIndexes: they are
// written only after the full check passed, when one is owed.
Health prepareSchema(const QStringList &missingTables, bool *checked, QString *error,
                     QStringList *laterIndexes = nullptr)
{
    StepFailure failure;
    SchemaUpgrade upgrade;
    QSqlQuery query;
    // A sync only at checkpoints: in WAL mode a committed row still
    // survives a crash of the program. Set on the connection, not the file.
    if (!query.exec(QStringLiteral("PRAGMA synchronous = NORMAL"))) {
        failure.take(query.lastError());
    } else if (findUpgrade(missingTables, &upgrade, &failure)) {
        if (laterIndexes)
            *laterIndexes = upgrade.laterIndexes;
        if (!*checked && upgrade.needed()) {
            const Health health = fullCheck(defaultHandle(), error);
            if (health != Health::Sound)
                return health;
            *checked = true;
        }
        if (upgradeSchema(upgrade, &failure))
            return Health::Sound;
    }
    *error = failure.text;
    return failure.damaged ? Health::Damaged : Health::Unusable;
}

// A new history where there is none: the file is made private before
// SQLite writes to it.
bool createHistory(const QString &file)
{
    const QString folder = QFileInfo(file).path();
    const QString title = QLatin1String(kWarningTitle);
    QString error;
    if (!createPrivateFile(file) || !openDefaultConnection(file, &error)) {
        showOpenFailure(folder, title, QLatin1String(kCreateFailedText));
        return false;
    }
    QStringList tables;
    for (const TableLayout &layout : tableLayouts())
        tables << QLatin1String(layout.name);
    bool checked = true;
    if (prepareSchema(tables, &checked, &error) != Health::Sound) {
        IMMsgHistory::instance()->unInit();
        showOpenFailure(folder, title, QLatin1String(kCreateFailedText));
        return false;
    }
    fileClosedCleanlyNext() = file;
    HistorySearchIndex::open(file, defaultHandle());
    return true;
}

// A damaged history goes aside, kept byte for byte, and a new one starts in
// its place; the user is told either way.
bool startAfresh(const QString &file, const QString &damage)
{
    const QString title = QLatin1String(kWarningTitle);
    dropDefaultConnection();
    const QString movedTo = moveAside(file);
    if (movedTo.isEmpty()) {
        showWarning(title, QStringLiteral("The chat history file %1 is damaged (%2) and could "
                                          "not be moved aside; chat history is not saved.")
                               .arg(QDir::toNativeSeparators(file), damage));
        return false;
    }
    qWarning().noquote() << "IMMsgHistory: damaged chat history" << file << "moved to" << movedTo << ":" << damage;
    if (!createHistory(file))
        return false;
    showWarning(title, QStringLiteral("The chat history file was damaged (%1). It was moved to %2 "
                                      "and a new chat history was started.")
                           .arg(damage, QDir::toNativeSeparators(movedTo)));
    return true;
}

// Runs the full check of one file on a thread of its own, read-only: the
// history's own connection goes on serving the GUI thread meanwhile (WAL
// lets a reader and a writer work side by side).
class CheckThread
{
public:
    using Work = std::function<Health(sqlite3 *, QString *)>;
    using Done = std::function<void(Health, const QString &)>;

    // done runs on the check's thread as its last step, unless stop() came
    // first. The work is the full check, on a read-only connection, unless
    // told otherwise.
    void start(const QString &file, Done done, Work work = fullCheck, bool write = false)
    {
        stop();
        m_stopped = false;
        m_thread = std::thread([this, path = QFile::encodeName(file), done = std::move(done), work = std::move(work),
                                write] { run(path, work, write, done); });
    }

    // Interrupts a check under way; its thread then ends at once, and is
    // waited for.
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
            if (m_db)
                sqlite3_interrupt(m_db);
        }
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run(const QByteArray &path, const Work &work, bool write, const Done &done)
    {
        sqlite3 *db = nullptr;
        QString error;
        Health health = Health::Unusable;
        const int mode = write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
        if (sqlite3_open_v2(path.constData(), &db, mode | SQLITE_OPEN_NOFOLLOW, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, kCheckBusyMs);
            bool stopped = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                stopped = m_stopped;
                m_db = db;
            }
            if (!stopped)
                health = work(db, &error);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_db = nullptr;
        } else {
            error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        }
        sqlite3_close(db);
        if (health != Health::Sound && error.isEmpty())
            error = QStringLiteral("the check did not finish");
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_stopped)
            done(health, error);
    }

    std::thread m_thread;
    std::mutex m_mutex;
    sqlite3 *m_db = nullptr;
    bool m_stopped = false;
};

// Never destroyed: its thread may still be joinable when the statics go at
// an exit() from another thread.
CheckThread &checkThread()
{
    static auto *thread = new CheckThread;
    return *thread;
}

// The full check the open history still owes (its last run did not close
// it cleanly), started once the program lets checks run.
struct OwedCheck
{
    QString file;
    bool started = false;
    // Changes whenever the owed check is dropped: the outcome of an earlier
    // one is ignored.
    quint64 ticket = 0;
    bool mayRun = false;
};

OwedCheck &owedCheck()
{
    static OwedCheck owed;
    return owed;
}

// The indexes the open history still lacks (SchemaUpgrade::laterIndexes),
// made once the program lets checks run and the full check, when one is
// owed, passed.
struct OwedIndexes
{
    QString file;
    QStringList statements;
    bool started = false;
};

OwedIndexes &owedIndexes()
{
    static OwedIndexes owed;
    return owed;
}

// On the check's thread, on a connection of its own: the indexes, in one
// transaction. The history's writes wait for it as for any other writer.
Health makeIndexes(sqlite3 *db, const QStringList &statements, QString *error)
{
    QStringList all = {QStringLiteral("BEGIN IMMEDIATE")};
    all << statements << QStringLiteral("COMMIT");
    for (const QString &statement : qAsConst(all)) {
        if (sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return Health::Unusable;
        }
    }
    return Health::Sound;
}

// The messages stored (acknowledged to the caller) since the open of a file
// whose full check is still owed: if the check finds the file damaged, they
// go into the new history instead of aside with the damaged file. Failed
// sends keep their status; what was forgotten or deleted since goes from
// here too.
QList<MessageDef::Message> &storedBeforeTheVerdict()
{
    static QList<MessageDef::Message> messages;
    return messages;
}

void keepUntilTheVerdict(const QList<MessageDef::Message> &messages)
{
    if (owedCheck().file.isEmpty())
        return;
    for (const MessageDef::Message &message : messages) {
        if (isStoredKind(message.dataType))
            storedBeforeTheVerdict().append(message);
    }
}

void forgetUntilTheVerdict(const std::function<bool(const MessageDef::Message &)> &gone)
{
    QList<MessageDef::Message> &kept = storedBeforeTheVerdict();
    kept.erase(std::remove_if(kept.begin(), kept.end(), gone), kept.end());
}

void dropOwedCheck()
{
    checkThread().stop();
    OwedCheck &owed = owedCheck();
    owed.file.clear();
    owed.started = false;
    ++owed.ticket;
    storedBeforeTheVerdict().clear();
    owedIndexes() = OwedIndexes();
}

} // namespace

void IMMsgHistory::startDeferredChecks()
{
    owedCheck().mayRun = true;
    startOwedCheck();
}

void IMMsgHistory::startOwedCheck()
{
    OwedCheck &owed = owedCheck();
    OwedIndexes &indexes = owedIndexes();
    if (owed.mayRun && owed.file.isEmpty() && !indexes.file.isEmpty() && !indexes.started) {
        indexes.started = true;
        const quint64 ticket = owed.ticket;
        const QStringList statements = indexes.statements;
        checkThread().start(
            indexes.file,
            [ticket](Health health, const QString &error) {
                const QString failed = health == Health::Sound ? QString() : error;
                QMetaObject::invokeMethod(
                    IMMsgHistory::instance(),
                    [ticket, failed] { IMMsgHistory::instance()->endIndexes(ticket, failed); }, Qt::QueuedConnection);
            },
            [statements](sqlite3 *db, QString *error) { return makeIndexes(db, statements, error); }, true);
        return;
    }
    if (!owed.mayRun || owed.started || owed.file.isEmpty())
        return;
    owed.started = true;
    const quint64 ticket = owed.ticket;
    checkThread().start(owed.file, [ticket](Health health, const QString &error) {
        const bool damaged = health == Health::Damaged;
        const QString found = health == Health::Sound ? QString() : error;
        QMetaObject::invokeMethod(
            IMMsgHistory::instance(), [ticket, damaged, found] { IMMsgHistory::instance()->endCheck(ticket, damaged, found); },
            Qt::QueuedConnection);
    });
}

void IMMsgHistory::endCheck(quint64 ticket, bool damaged, const QString &error)
{
    const OwedCheck &owed = owedCheck();
    if (ticket != owed.ticket || owed.file.isEmpty())
        return;
    const QString file = owed.file;
    const QList<MessageDef::Message> stored = std::exchange(storedBeforeTheVerdict(), {});
    const OwedIndexes indexes = owedIndexes();
    dropOwedCheck();
    if (damaged) {
        if (startAfresh(file, error) && !stored.isEmpty())
            carryOver(stored);
    } else if (error.isEmpty()) {
        fileClosedCleanlyNext() = file;
        // Sound: the indexes it lacks may be written now.
        owedIndexes() = indexes;
        startOwedCheck();
    } else
        qWarning().noquote() << "IMMsgHistory: the chat history" << file << "could not be checked (" + error
                + "); it is checked at its next open";
    emit deferredCheckEnded(damaged);
}

void IMMsgHistory::endIndexes(quint64 ticket, const QString &error)
{
    if (ticket != owedCheck().ticket || owedIndexes().file.isEmpty())
        return;
    const QString file = owedIndexes().file;
    checkThread().stop();
    owedIndexes() = OwedIndexes();
    if (error.isEmpty())
        qInfo().noquote() << "IMMsgHistory: the indexes of" << file << "made";
    else
        qWarning().noquote() << "IMMsgHistory: the indexes of" << file << "not made (" + error
                + "); they are made after its next open";
}

bool IMMsgHistory::createDB()
{
    // The file is closed when the application object goes and, for an end
    // through exit(), by a handler registered once Qt's registry of
    // connections exists (dropDefaultConnection below makes it), so that it
    // runs before the registry is destroyed. Only the thread that opened the
    // connection may close it.
    static bool closeRegistered = false;
    if (!closeRegistered) {
        QSqlDatabase::contains(connectionName());
        if (QCoreApplication::instance())
            qAddPostRoutine(closeOnOpeningThread);
        std::atexit(closeOnOpeningThread);
        closeRegistered = true;
    }
    openingThread() = std::this_thread::get_id();
    notKeptSaid() = false;

    const QString user = QDir::cleanPath(m_cachePath);
    const QString folder = user.isEmpty() ? QCoreApplication::applicationDirPath()
                                          : user + QLatin1String(kHistoryFolder);
    const QString file = folder + QLatin1Char('/') + QLatin1String(kFileName);
    const QString title = QLatin1String(kWarningTitle);
    // The user's conversations are theirs alone: the folder, the file and
    // the journals SQLite makes beside it (they take the file's mode).
    if (!user.isEmpty()) {
        // Checked again once the folder exists: it may have been made
        // through a link above it.
        const bool own = staysInUserFolder(user, folder, file);
        if (own)
            PrivateFiles::makeFolder(folder); // a failure is told when the file cannot be made
        if (!own || !staysInUserFolder(user, folder, file)) {
            dropDefaultConnection();
            refuseHistoryFolder(folder);
            return false;
        }
        PrivateFiles::tightenTree(folder);
    }
    const bool exists = QFileInfo::exists(file);
    if (!exists)
        QDir().mkpath(folder);
    else
        PrivateFiles::makeFile(file);

    dropDefaultConnection();
    // Taken before the open, so that an end that never closes the file
    // leaves it to be checked next time.
    const bool closedCleanly = takeCleanCloseMarker(file);
    if (!exists)
        return createHistory(file);

    QString error;
    QStringList missingTables;
    if (!openDefaultConnection(file, &error)) {
        showOpenFailure(folder, title, error);
        return false;
    }
    // The full check of a file the last run did not close cleanly reads all
    // of it: unless the open had to run it before an upgrade, it runs beside
    // the program, not on the log-in's way. The file is marked closed
    // cleanly only once it passed.
    bool checked = closedCleanly;
    QStringList laterIndexes;
    Health health = checkFile(&missingTables, &error);
    if (health == Health::Sound)
        health = prepareSchema(missingTables, &checked, &error, &laterIndexes);
    switch (health) {
    case Health::Sound:
        break;
    case Health::Unusable:
        unInit();
        showOpenFailure(folder, title, error);
        return false;
    case Health::Damaged:
        return startAfresh(file, error);
    }
    if (!laterIndexes.isEmpty())
        owedIndexes() = {file, laterIndexes, false};
    if (checked)
        fileClosedCleanlyNext() = file;
    else
        owedCheck().file = file;
    startOwedCheck();
    HistorySearchIndex::open(file);
    return true;
}

// ---- messages ----

namespace {

// The insert of one kind; a message the file already holds (same server id)
// is skipped, any other refusal is an error.
QString insertStatement(int kind)
{
    // Bound by position, in this order: svrmsgid, dataType, msgtime, fromId,
    // toId, headImg, then the kind's own columns.
    switch (kind) {
    case kKindText:
        return QStringLiteral(
            "INSERT INTO history_table (svrmsgid, dataType, msgtime, fromId, toId, headImg, msgcontent) "
            "VALUES (?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (svrmsgid) DO NOTHING");
    case kKindFile:
        return QStringLiteral(
            "INSERT INTO history_table (svrmsgid, dataType, msgtime, fromId, toId, headImg, displayName, "
            "localUrl, remoteUrl, fileLength) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (svrmsgid) DO NOTHING");
    default:
        return QStringLiteral(
            "INSERT INTO history_table (svrmsgid, dataType, msgtime, fromId, toId, headImg, displayName, "
            "localUrl, remoteUrl) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (svrmsgid) DO NOTHING");
    }
}

// The SQLite statement under a query the driver prepared; null if the
// driver gives none.
sqlite3_stmt *nativeStatement(const QSqlQuery &query)
{
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(handle.constData());
}

// As the driver binds a string: a null one is NULL, any other its text,
// which SQLite stores as UTF-8. Text of ASCII only is handed over as the
// UTF-8 it is (its characters narrowed into `ascii`), which spares SQLite a
// conversion from UTF-16 per field. The string and `ascii` outlive the step.
int bindText(sqlite3_stmt *statement, int position, const QString &text, std::string &ascii)
{
    if (text.isNull())
        return sqlite3_bind_null(statement, position);
    const int size = text.size();
    const QChar *chars = text.constData();
    ascii.resize(size_t(size));
    for (int i = 0; i < size; ++i) {
        const ushort unit = chars[i].unicode();
        if (unit >= 0x80)
            return sqlite3_bind_text16(statement, position, text.utf16(), size * int(sizeof(QChar)),
                                       SQLITE_STATIC);
        ascii[size_t(i)] = char(unit);
    }
    return sqlite3_bind_text(statement, position, ascii.data(), size, SQLITE_STATIC);
}

// Runs write() in one transaction: either every row it wrote stands or, on
// a failure, none does and the failure is logged.
template<typename Write>
bool inTransaction(const char *function, Write write)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    if (!db.isOpen()) {
        qWarning().noquote() << function << "error info:" << db.lastError().text()
                             << "(chat history is not open)";
        return false;
    }
    if (const QSqlError begun = beginHistoryWrite(db); begun.isValid()) {
        qWarning().noquote() << function << "error info:" << begun.text() << "(batch not saved)";
        tellNotKept(begun.text());
        return false;
    }
    QString error;
    if (write(&error) && db.commit()) {
        HistorySearchIndex::OwnRows::committed();
        return true;
    }
    if (error.isEmpty())
        error = db.lastError().text();
    db.rollback();
    HistorySearchIndex::OwnRows::cancel();
    qWarning().noquote() << function << "error info:" << error << "(batch not saved)";
    tellNotKept(error);
    return false;
}

} // namespace

bool IMMsgHistory::storeMessages(const QMap<int, QVector<const MessageDef::Message *>> &groups, QString *error)
{
    if (!HistorySearchIndex::OwnRows::begin(defaultHandle(), error))
        return false;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        if (!addMessageToTables(it.key(), it.value(), error)) {
            HistorySearchIndex::OwnRows::cancel();
            return false;
        }
    }
    return HistorySearchIndex::OwnRows::end(error);
}

void IMMsgHistory::addMessage(const MessageDef::Message &message)
{
    if (!isStoredKind(message.dataType))
        return;
    if (inTransaction(Q_FUNC_INFO, [&](QString *error) {
            return storeMessages({{message.dataType, {&message}}}, error);
        })) {
        keepUntilTheVerdict({message});
        emit messagesStored({message});
    }
}

void IMMsgHistory::addMessage(const QList<MessageDef::Message> &messages)
{
    QMap<int, QVector<const MessageDef::Message *>> groups;
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (isStoredKind(it->dataType))
            groups[it->dataType].append(&*it);
    }
    if (groups.isEmpty())
        return;
    const bool stored = inTransaction(Q_FUNC_INFO, [&](QString *error) { return storeMessages(groups, error); });
    if (stored) {
        keepUntilTheVerdict(messages);
        emit messagesStored(messages);
    }
}

bool IMMsgHistory::keepFailedSend(const MessageDef::Message &message)
{
    if (!isStoredKind(message.dataType))
        return false;
    if (!markFailedSend(message))
        return false;
    MessageDef::Message kept = message;
    kept.status = kStatusNotSent;
    keepUntilTheVerdict({kept});
    return true;
}

void IMMsgHistory::carryOver(const QList<MessageDef::Message> &messages)
{
    QList<MessageDef::Message> sent;
    for (const MessageDef::Message &message : messages) {
        if (message.status == kStatusNotSent)
            markFailedSend(message);
        else
            sent.append(message);
    }
    QMap<int, QVector<const MessageDef::Message *>> groups;
    for (auto it = sent.crbegin(); it != sent.crend(); ++it)
        groups[it->dataType].append(&*it);
    if (!groups.isEmpty())
        inTransaction(Q_FUNC_INFO, [&](QString *error) { return storeMessages(groups, error); });
    qInfo().noquote() << "IMMsgHistory:" << messages.size()
                      << "messages stored before the damage was found carried into the new chat history";
}

bool IMMsgHistory::markFailedSend(const MessageDef::Message &message)
{
    return inTransaction(Q_FUNC_INFO, [&](QString *error) {
        if (!storeMessages({{message.dataType, {&message}}}, error))
            return false;
        // A client id that happens to equal a server's id already stored
        // leaves that row as it is (the insert skipped it): only the row of
        // this very message, same kind and time, takes the mark.
        QSqlQuery query;
        if (!query.prepare(QStringLiteral("UPDATE history_table SET status = :status "
                                          "WHERE svrmsgid = :svrmsgid AND fromId = :fromId "
                                          "AND dataType = :dataType AND msgtime = :msgtime"))) {
            *error = query.lastError().text();
            return false;
        }
        query.bindValue(QStringLiteral(":status"), kStatusNotSent);
        query.bindValue(QStringLiteral(":svrmsgid"), message.svrmsgid);
        query.bindValue(QStringLiteral(":fromId"), message.fromId);
        query.bindValue(QStringLiteral(":dataType"), message.dataType);
        query.bindValue(QStringLiteral(":msgtime"), static_cast<qint64>(message.msgtime));
        if (!query.exec() || query.numRowsAffected() != 1) {
            *error = query.lastError().text();
            if (error->isEmpty())
                *error = QStringLiteral("no row of message %1").arg(message.svrmsgid);
            return false;
        }
        return true;
    });
}

QList<MessageDef::Message> IMMsgHistory::failedSends(qint64 peerId)
{
    QList<MessageDef::Message> found;
    QSqlQuery query;
    if (!query.prepare(QStringLiteral("SELECT * FROM history_table WHERE toId = :peer AND fromId = :own "
                                      "AND status = :status ORDER BY msgtime, svrmsgid")))
        return found;
    query.bindValue(QStringLiteral(":peer"), peerId);
    query.bindValue(QStringLiteral(":own"), ownId());
    query.bindValue(QStringLiteral(":status"), kStatusNotSent);
    if (!query.exec())
        return found;
    const QSqlRecord record = query.record();
    while (query.next()) {
        MessageDef::Message message;
        findMessage(query, message);
        const auto text = [&](const char *column) {
            return query.value(record.indexOf(QLatin1String(column))).toString();
        };
        switch (message.dataType) {
        case kKindText:
            message.content.text = text("msgcontent");
            break;
        case kKindImage:
            message.content.image.displayName = text("displayName");
            message.content.image.localUrl = text("localUrl");
            message.content.image.width = -1;
            message.content.image.height = -1;
            break;
        default:
            continue; // only texts and pictures are sent again from the view
        }
        found.append(message);
    }
    return found;
}

qint64 IMMsgHistory::largestKeptClientId()
{
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    if (!db.isOpen())
        return 0;
    // The status is part of the text, as in the index of the failed rows:
    // SQLite uses a partial index only for a condition it can see.
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("SELECT max(svrmsgid) FROM history_table WHERE fromId = :own AND ")
                       + QLatin1String(kFailedSendRow)))
        return 0;
    query.bindValue(QStringLiteral(":own"), ownId());
    if (!query.exec() || !query.next())
        return 0;
    return query.value(0).toLongLong();
}

void IMMsgHistory::forgetFailedSend(qint64 clientId)
{
    const qint64 own = ownId();
    forgetUntilTheVerdict([&](const MessageDef::Message &m) {
        return m.svrmsgid == clientId && m.fromId == own && m.status == kStatusNotSent;
    });
    inTransaction(Q_FUNC_INFO, [&](QString *error) {
        QSqlQuery query;
        if (!query.prepare(QStringLiteral("DELETE FROM history_table WHERE svrmsgid = :svrmsgid "
                                          "AND fromId = :own AND status = :status"))) {
            *error = query.lastError().text();
            return false;
        }
        query.bindValue(QStringLiteral(":svrmsgid"), clientId);
        query.bindValue(QStringLiteral(":own"), ownId());
        query.bindValue(QStringLiteral(":status"), kStatusNotSent);
        if (!query.exec()) {
            *error = query.lastError().text();
            return false;
        }
        return true;
    });
}

// Any refusal but a stored server id fails the whole batch.
bool IMMsgHistory::addMessageToTables(int kind, const QVector<const MessageDef::Message *> &messages,
                                      QString *error)
{
    if (!isStoredKind(kind) || messages.isEmpty())
        return true;

    auto cached = insertStatements().find(kind);
    if (cached == insertStatements().end()) {
        QSqlQuery prepared;
        if (!prepared.prepare(insertStatement(kind))) {
            *error = prepared.lastError().text();
            return false;
        }
        cached = insertStatements().insert(kind, prepared);
    }
    // The rows are bound by position straight on the prepared statement:
    // through the query every field would be a variant found by its name.
    sqlite3_stmt *statement = nativeStatement(*cached);
    if (!statement) {
        *error = QStringLiteral("the SQL driver gives no statement handle");
        return false;
    }
    // One buffer per text column, reused from row to row.
    std::string texts[4];
    const auto text = [statement, &texts](int position, const QString &value) {
        return bindText(statement, position, value, texts[position - 6]);
    };
    // Voice, image, video and file messages name their media the same way.
    const auto bindMedia = [&text](const auto &media) {
        return text(7, media.displayName) | text(8, media.localUrl) | text(9, media.remoteUrl);
    };
    bool ok = true;
    for (const MessageDef::Message *each : messages) {
        const MessageDef::Message &message = *each;
        sqlite3_reset(statement);
        int bound = sqlite3_bind_int64(statement, 1, message.svrmsgid)
            | sqlite3_bind_int(statement, 2, message.dataType)
            | sqlite3_bind_int64(statement, 3, static_cast<qint64>(message.msgtime))
            | sqlite3_bind_int64(statement, 4, message.fromId) | sqlite3_bind_int64(statement, 5, message.toId)
            | text(6, message.headImg);
        const MessageDef::MessageContent &content = message.content;
        switch (kind) {
        case kKindText:
            bound |= text(7, content.text);
            break;
        case kKindVoice:
            bound |= bindMedia(content.voice);
            break;
        case kKindImage:
            bound |= bindMedia(content.image);
            break;
        case kKindVideo:
            bound |= bindMedia(content.video);
            break;
        case kKindFile:
            bound |= bindMedia(content.file) | sqlite3_bind_int64(statement, 10, content.file.fileLength);
            break;
        }
        if (bound != SQLITE_OK || sqlite3_step(statement) != SQLITE_DONE) {
            *error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(statement)))
                + QStringLiteral(" Unable to fetch row");
            ok = false;
            break;
        }
        // A row the file held already is in the index (or pending) already.
        if (kind == kKindText && sqlite3_changes(sqlite3_db_handle(statement)) == 1)
            HistorySearchIndex::OwnRows::add(message.svrmsgid);
    }
    // Nothing of the caller's strings stays bound once this returns.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return ok;
}

void IMMsgHistory::findMessage(const QSqlQuery &query, MessageDef::Message &message)
{
    const QSqlRecord record = query.record();
    message.fromId = query.value(record.indexOf(QStringLiteral("fromId"))).toLongLong();
    message.toId = query.value(record.indexOf(QStringLiteral("toId"))).toLongLong();
    message.dataType = query.value(record.indexOf(QStringLiteral("dataType"))).toInt();
    message.headImg = query.value(record.indexOf(QStringLiteral("headImg"))).toString();
    message.svrmsgid = query.value(record.indexOf(QStringLiteral("svrmsgid"))).toLongLong();
    message.msgtime = static_cast<unsigned int>(
        query.value(record.indexOf(QStringLiteral("msgtime"))).toLongLong());
    message.status = query.value(record.indexOf(QStringLiteral("status"))).toInt();
}

QVector<MessageDef::Message> IMMsgHistory::queryForContent(QSqlQuery &query, const QString &searchText,
                                                           int *rows)
{
    QVector<MessageDef::Message> found;
    const QSqlRecord record = query.record();
    const int typeColumn = record.indexOf(QStringLiteral("dataType"));
    const int contentColumn = record.indexOf(QStringLiteral("msgcontent"));
    *rows = 0;
    while (query.next()) {
        ++*rows;
        if (query.value(typeColumn).toInt() != kKindText)
            continue;
        const QString text = query.value(contentColumn).toString();
        if (!text.contains(searchText, Qt::CaseSensitive))
            continue;
        MessageDef::Message message;
        findMessage(query, message);
        message.content.text = text;
        found.append(message);
    }
    return found;
}

bool IMMsgHistory::findMessageByIndex(const PageCallback &callback, qint64 peerId,
                                      const QString &searchText, qint64 startId, int pageSize)
{
    RspCacheMessage page;
    QSqlQuery query;
    HistorySearchIndex::Window window;
    const bool indexed = HistorySearchIndex::page(query, ownId(), peerId, searchText, startId, pageSize, &window);
    // The match is made case-exactly in the statement (instr, no LIKE
    // wildcards), so the limit counts matches only and a short page really
    // is the last one.
    const bool prepared = !indexed
        && query.prepare(QStringLiteral("SELECT * FROM history_table WHERE ") + conversationRows()
                         + QStringLiteral(" AND dataType = :dataType"
                                          " AND instr(msgcontent, :text) > 0")
                         + pageTail(startId));
    int rows = 0;
    if (indexed) {
        page.messages = queryForContent(query, searchText, &rows);
    } else if (prepared) {
        bindConversation(query, peerId);
        query.bindValue(QStringLiteral(":dataType"), kKindText);
        query.bindValue(QStringLiteral(":text"), searchText.isNull() ? QStringLiteral("") : searchText);
        bindPage(query, startId, pageSize);
        if (query.exec())
            page.messages = queryForContent(query, searchText, &rows);
    }
    page.pageFull = rows == pageSize || window.bounded;
    page.nextStartId = rows == pageSize && !page.messages.isEmpty() ? page.messages.last().svrmsgid : window.lowestId;
    if (callback)
        callback(page);
    return true;
}

bool IMMsgHistory::findMessageByIndex(const PageCallback &callback, qint64 peerId, int kind,
                                      qint64 startId, int pageSize)
{
    switch (kind) {
    case 0:
    case kKindText:
    case kKindVoice:
    case kKindVideo:
    case kKindFile:
        return false;
    default:
        break;
    }

    RspCacheMessage page;
    if (kind == kKindImage) {
        QSqlQuery query;
        const bool prepared = query.prepare(QStringLiteral("SELECT * FROM history_table WHERE ")
                                            + conversationRows()
                                            + QStringLiteral(" AND dataType = :dataType")
                                            + pageTail(startId));
        if (prepared) {
            bindConversation(query, peerId);
            query.bindValue(QStringLiteral(":dataType"), kKindImage);
            bindPage(query, startId, pageSize);
            if (query.exec()) {
                const QSqlRecord record = query.record();
                const int nameColumn = record.indexOf(QStringLiteral("displayName"));
                const int localColumn = record.indexOf(QStringLiteral("localUrl"));
                const int remoteColumn = record.indexOf(QStringLiteral("remoteUrl"));
                while (query.next()) {
                    MessageDef::Message message;
                    MessageDef::ImageContent &image = message.content.image;
                    image.displayName = query.value(nameColumn).toString();
                    image.localUrl = query.value(localColumn).toString();
                    image.remoteUrl = query.value(remoteColumn).toString();
                    image.thumbnailRemotePath.clear();
                    image.width = -1;
                    image.height = -1;
                    findMessage(query, message);
                    page.messages.append(message);
                }
            }
        }
    }
    page.pageFull = page.messages.size() == pageSize;
    if (callback)
        callback(page);
    return true;
}

bool IMMsgHistory::communicationOrNot(qint64 peerId)
{
    if (peerId == kFromNewest)
        return false;
    QSqlQuery query;
    if (!query.prepare(QStringLiteral("SELECT svrmsgid FROM history_table WHERE ")
                       + conversationRows() + QStringLiteral(" LIMIT 1")))
        return false;
    bindConversation(query, peerId);
    if (!query.exec())
        return false;
    return query.next();
}

void IMMsgHistory::deleteMessage(qint64 fromId, qint64 toId)
{
    forgetUntilTheVerdict([&](const MessageDef::Message &m) { return m.fromId == fromId && m.toId == toId; });
    QSqlQuery query;
    const bool ok = query.prepare(QStringLiteral(
                        "DELETE FROM history_table WHERE fromId = :fromId AND toId = :toId"))
        && (query.bindValue(QStringLiteral(":fromId"), fromId),
            query.bindValue(QStringLiteral(":toId"), toId), query.exec());
    if (!ok)
        qDebug().noquote() << Q_FUNC_INFO << "error:" << query.lastError().text();
}

void IMMsgHistory::deleteMesssage(const QList<QPair<qint64, qint64>> &pairs)
{
    for (const auto &pair : pairs)
        deleteMessage(pair.second, pair.first);
}

// ---- sessions and diagnosis marks ----

namespace {

// Deletes the own rows of a table, then inserts the new ones, all in one
// transaction: a refused row leaves the owner's previous rows in place.
template<typename Bind>
void replaceOwnRows(const char *function, const QString &table, const QString &insert, int rowCount,
                    Bind bindRow)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    const bool inTransaction = !beginHistoryWrite(db).isValid();
    const qint64 own = ownId();

    QSqlQuery remove;
    const bool removed = remove.prepare(QStringLiteral("DELETE FROM ") + table
                                        + QStringLiteral(" WHERE fromuid = :fromuid"))
        && (remove.bindValue(QStringLiteral(":fromuid"), own), remove.exec());
    if (!removed) {
        qDebug().noquote() << function << "error info:" << remove.lastError().text();
        if (inTransaction)
            db.rollback();
        return;
    }

    QSqlQuery query;
    bool ok = rowCount == 0 || query.prepare(insert);
    for (int row = 0; ok && row < rowCount; ++row) {
        query.bindValue(QStringLiteral(":fromuid"), own);
        bindRow(query, row);
        ok = query.exec();
    }
    if (!ok) {
        qDebug().noquote() << function << "error info:" << query.lastError().text();
        if (inTransaction)
            db.rollback();
        return;
    }
    if (inTransaction)
        db.commit();
}

} // namespace

QVector<SessionItem> IMMsgHistory::recentSession() const
{
    QVector<SessionItem> sessions;
    QSqlQuery query;
    if (!query.prepare(QStringLiteral(
            "SELECT uid, fromuid, topflag, timestamp FROM session_table WHERE fromuid = :fromuid")))
        return sessions;
    query.bindValue(QStringLiteral(":fromuid"), ownId());
    if (!query.exec())
        return sessions;
    while (query.next()) {
        SessionItem item;
        item.uid = toU64(query.value(0));
        item.fromuid = toU64(query.value(1));
        item.topflag = query.value(2).toInt() != 0;
        item.timestamp = static_cast<unsigned int>(query.value(3).toLongLong());
        sessions.append(item);
    }
    return sessions;
}

void IMMsgHistory::setRecentSession(const QVector<SessionItem> &sessions)
{
    replaceOwnRows(Q_FUNC_INFO, QStringLiteral("session_table"),
                   QStringLiteral("INSERT INTO session_table (uid, fromuid, topflag, timestamp) "
                                  "VALUES (:uid, :fromuid, :topflag, :timestamp)"),
                   sessions.size(), [&sessions](QSqlQuery &query, int row) {
                       const SessionItem &item = sessions.at(row);
                       query.bindValue(QStringLiteral(":uid"), u64(item.uid));
                       query.bindValue(QStringLiteral(":topflag"), item.topflag);
                       query.bindValue(QStringLiteral(":timestamp"),
                                       static_cast<qint64>(item.timestamp));
                   });
}

void IMMsgHistory::addAlreadyZGMsg(const QMap<quint64, int> &counts, int total)
{
    const QList<quint64> peers = counts.keys();
    replaceOwnRows(Q_FUNC_INFO, QStringLiteral("zhengu_table"),
                   QStringLiteral("INSERT INTO zhengu_table (uid, fromuid, already_num, already_count) "
                                  "VALUES (:uid, :fromuid, :already_num, :already_count)"),
                   peers.size(), [&](QSqlQuery &query, int row) {
                       const quint64 peer = peers.at(row);
                       query.bindValue(QStringLiteral(":uid"), u64(peer));
                       query.bindValue(QStringLiteral(":already_num"), counts.value(peer));
                       query.bindValue(QStringLiteral(":already_count"), total);
                   });
}

void IMMsgHistory::getAlreadyZGMsg(QMap<quint64, int> &counts, int &total)
{
    QSqlQuery query;
    if (query.prepare(QStringLiteral("SELECT uid, already_num, already_count FROM zhengu_table "
                                     "WHERE fromuid = :fromuid ORDER BY rowid"))
        && (query.bindValue(QStringLiteral(":fromuid"), ownId()), query.exec())) {
        while (query.next()) {
            counts.insert(toU64(query.value(0)), query.value(1).toInt());
            total = query.value(2).toInt();
        }
    }
    qDebug().noquote() << Q_FUNC_INFO << "data size:" << counts.size() << "count:" << total;
}

void IMMsgHistory::alreadyMessageToLocal(const QList<AlreadyMsgData> &marks)
{
    replaceOwnRows(Q_FUNC_INFO, QStringLiteral("alreadmsg_table"),
                   QStringLiteral("INSERT INTO alreadmsg_table (uid, fromuid, zgmsgid, commsgid) "
                                  "VALUES (:uid, :fromuid, :zgmsgid, :commsgid)"),
                   marks.size(), [&marks](QSqlQuery &query, int row) {
                       const AlreadyMsgData &mark = marks.at(row);
                       query.bindValue(QStringLiteral(":uid"), u64(mark.uid));
                       query.bindValue(QStringLiteral(":zgmsgid"), u64(mark.zgmsgid));
                       query.bindValue(QStringLiteral(":commsgid"), u64(mark.commsgid));
                   });
}

void IMMsgHistory::alreadyMesageFromLocal(QList<AlreadyMsgData> &marks)
{
    QSqlQuery query;
    if (!query.prepare(QStringLiteral("SELECT uid, zgmsgid, commsgid FROM alreadmsg_table "
                                      "WHERE fromuid = :fromuid ORDER BY rowid")))
        return;
    query.bindValue(QStringLiteral(":fromuid"), ownId());
    if (!query.exec())
        return;
    while (query.next()) {
        AlreadyMsgData mark;
        mark.uid = toU64(query.value(0));
        mark.zgmsgid = toU64(query.value(1));
        mark.commsgid = toU64(query.value(2));
        marks.append(mark);
    }
}

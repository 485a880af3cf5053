#include "immsghistory.h"

#include "immsgmanager/immsgmanager.h"
#include "packetprocessor/packetprocessor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace {

constexpr auto kDriver = "QSQLITE";
constexpr auto kFileName = "chat.db";
constexpr auto kHistoryFolder = "/history/";
constexpr auto kWarningTitle = "local database tips";
constexpr auto kCreateFailedText = "database create failed!";

constexpr int kKindText = 11;
constexpr int kKindVoice = 12;
constexpr int kKindImage = 13;
constexpr int kKindVideo = 14;
constexpr int kKindFile = 15;

constexpr qint64 kFromNewest = std::numeric_limits<qint64>::max();

IMMsgHistory::WarningHandler &warningHandler()
{
    static IMMsgHistory::WarningHandler handler;
    return handler;
}

void showWarning(const QString &title, const QString &text)
{
    if (warningHandler()) {
        warningHandler()(title, text);
        return;
    }
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QMessageBox::warning(nullptr, title, text, QMessageBox::Ok);
        return;
    }
    qWarning().noquote() << title << text;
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
constexpr auto kConversation =
    "((toId = :peerA AND fromId = :ownA) OR (toId = :ownB AND fromId = :peerB))";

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

IMMsgHistory::~IMMsgHistory()
{
    // Qt's connection registry is gone once the application object is:
    // the post routine registered by createDB closes it then.
    if (QCoreApplication::instance())
        unInit();
}

IMMsgHistory *IMMsgHistory::instance()
{
    return &m_instance;
}

void IMMsgHistory::setWarningHandler(WarningHandler handler)
{
    warningHandler() = std::move(handler);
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
    const QString name = QLatin1String(QSqlDatabase::defaultConnection);
    if (!QSqlDatabase::contains(name))
        return;
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (db.isOpen())
        db.close();
}

void IMMsgHistory::delegeMsgForVariant(const QList<quint64> &ids)
{
    Q_UNUSED(ids)
}

bool IMMsgHistory::createDB()
{
    static bool closeRegistered = false;
    if (!closeRegistered && QCoreApplication::instance()) {
        qAddPostRoutine([] { IMMsgHistory::instance()->unInit(); });
        closeRegistered = true;
    }

    QString folder;
    if (m_cachePath.isEmpty())
        folder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    else
        folder = m_cachePath + QLatin1String(kHistoryFolder);
    const QString file = folder + QLatin1String(kFileName);
    const bool exists = QFileInfo::exists(file);
    if (!exists)
        QDir().mkpath(folder);

    const QString name = QLatin1String(QSqlDatabase::defaultConnection);
    if (QSqlDatabase::contains(name)) {
        {
            QSqlDatabase old = QSqlDatabase::database(name, false);
            old.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(kDriver));
    db.setDatabaseName(file);
    if (exists) {
        if (db.open())
            return true;
        showWarning(QLatin1String(kWarningTitle), db.lastError().text());
        return false;
    }
    if (db.open()) {
        createTables();
        return true;
    }
    showWarning(QLatin1String(kWarningTitle), QLatin1String(kCreateFailedText));
    return false;
}

void IMMsgHistory::createTables()
{
    static const char *const statements[] = {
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
        "CREATE TABLE session_table ("
        "uid INTEGER PRIMARY KEY AUTOINCREMENT, "
        "fromuid VARCHAR(40) NOT NULL, "
        "topflag NUMERIC NOT NULL, "
        "timestamp VARCHAR(40) NOT NULL)",
        "CREATE TABLE zhengu_table ("
        "uid INTEGER PRIMARY KEY AUTOINCREMENT, "
        "fromuid INTEGER NOT NULL, "
        "already_num NUMERIC, "
        "already_count NUMERIC)",
        "CREATE TABLE alreadmsg_table ("
        "uid INTEGER PRIMARY KEY AUTOINCREMENT, "
        "fromuid INTEGER NOT NULL, "
        "zgmsgid NUMERIC, "
        "commsgid NUMERIC)",
    };
    for (const char *statement : statements) {
        QSqlQuery query;
        query.exec(QLatin1String(statement));
    }
}

// ---- messages ----

void IMMsgHistory::addMessage(const MessageDef::Message &message)
{
    if (!isStoredKind(message.dataType))
        return;
    addMessageToTables(message.dataType, {message});
}

void IMMsgHistory::addMessage(const QList<MessageDef::Message> &messages)
{
    QMap<int, QList<MessageDef::Message>> groups;
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (isStoredKind(it->dataType))
            groups[it->dataType].append(*it);
    }
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        addMessageToTables(it.key(), it.value());
}

void IMMsgHistory::addMessageToTables(int kind, const QList<MessageDef::Message> &messages)
{
    if (!isStoredKind(kind) || messages.isEmpty())
        return;

    QString statement;
    switch (kind) {
    case kKindText:
        statement = QStringLiteral(
            "INSERT INTO history_table (svrmsgid, dataType, msgtime, msgcontent, fromId, toId, headImg) "
            "VALUES (:svrmsgid, :dataType, :msgtime, :msgcontent, :fromId, :toId, :headImg)");
        break;
    case kKindFile:
        statement = QStringLiteral(
            "INSERT INTO history_table (svrmsgid, dataType, msgtime, displayName, localUrl, remoteUrl, "
            "fileLength, fromId, toId, headImg) "
            "VALUES (:svrmsgid, :dataType, :msgtime, :displayName, :localUrl, :remoteUrl, "
            ":fileLength, :fromId, :toId, :headImg)");
        break;
    default:
        statement = QStringLiteral(
            "INSERT INTO history_table (svrmsgid, dataType, msgtime, displayName, localUrl, remoteUrl, "
            "fromId, toId, headImg) "
            "VALUES (:svrmsgid, :dataType, :msgtime, :displayName, :localUrl, :remoteUrl, "
            ":fromId, :toId, :headImg)");
        break;
    }

    QSqlQuery query;
    if (!query.prepare(statement)) {
        qDebug().noquote() << Q_FUNC_INFO << "error info:" << query.lastError().text();
        return;
    }
    for (const MessageDef::Message &message : messages) {
        query.bindValue(QStringLiteral(":svrmsgid"), message.svrmsgid);
        query.bindValue(QStringLiteral(":dataType"), message.dataType);
        query.bindValue(QStringLiteral(":msgtime"), static_cast<qint64>(message.msgtime));
        query.bindValue(QStringLiteral(":fromId"), message.fromId);
        query.bindValue(QStringLiteral(":toId"), message.toId);
        query.bindValue(QStringLiteral(":headImg"), message.headImg);
        const MessageDef::MessageContent &content = message.content;
        switch (kind) {
        case kKindText:
            query.bindValue(QStringLiteral(":msgcontent"), content.text);
            break;
        case kKindVoice:
            query.bindValue(QStringLiteral(":displayName"), content.voice.displayName);
            query.bindValue(QStringLiteral(":localUrl"), content.voice.localUrl);
            query.bindValue(QStringLiteral(":remoteUrl"), content.voice.remoteUrl);
            break;
        case kKindImage:
            query.bindValue(QStringLiteral(":displayName"), content.image.displayName);
            query.bindValue(QStringLiteral(":localUrl"), content.image.localUrl);
            query.bindValue(QStringLiteral(":remoteUrl"), content.image.remoteUrl);
            break;
        case kKindVideo:
            query.bindValue(QStringLiteral(":displayName"), content.video.displayName);
            query.bindValue(QStringLiteral(":localUrl"), content.video.localUrl);
            query.bindValue(QStringLiteral(":remoteUrl"), content.video.remoteUrl);
            break;
        case kKindFile:
            query.bindValue(QStringLiteral(":displayName"), content.file.displayName);
            query.bindValue(QStringLiteral(":localUrl"), content.file.localUrl);
            query.bindValue(QStringLiteral(":remoteUrl"), content.file.remoteUrl);
            query.bindValue(QStringLiteral(":fileLength"), content.file.fileLength);
            break;
        }
        if (!query.exec()) {
            qDebug().noquote() << Q_FUNC_INFO << "error info:" << query.lastError().text();
            return;
        }
    }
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

QVector<MessageDef::Message> IMMsgHistory::queryForContent(QSqlQuery &query, const QString &searchText)
{
    QVector<MessageDef::Message> found;
    const QSqlRecord record = query.record();
    const int typeColumn = record.indexOf(QStringLiteral("dataType"));
    const int contentColumn = record.indexOf(QStringLiteral("msgcontent"));
    while (query.next()) {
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
    const bool prepared = query.prepare(QStringLiteral("SELECT * FROM history_table WHERE ")
                                        + QLatin1String(kConversation)
                                        + QStringLiteral(" AND msgcontent LIKE :pattern")
                                        + pageTail(startId));
    if (prepared) {
        bindConversation(query, peerId);
        query.bindValue(QStringLiteral(":pattern"),
                        QString(QLatin1Char('%') + searchText + QLatin1Char('%')));
        bindPage(query, startId, pageSize);
        if (query.exec())
            page.messages = queryForContent(query, searchText);
    }
    page.pageFull = page.messages.size() == pageSize;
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
                                            + QLatin1String(kConversation)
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
                       + QLatin1String(kConversation) + QStringLiteral(" LIMIT 1")))
        return false;
    bindConversation(query, peerId);
    if (!query.exec())
        return false;
    return query.next();
}

void IMMsgHistory::deleteMessage(qint64 fromId, qint64 toId)
{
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
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    const bool inTransaction = db.isOpen() && db.transaction();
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
    if (query.exec(QStringLiteral("SELECT uid, already_num, already_count FROM zhengu_table"))) {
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
    if (!query.exec(QStringLiteral("SELECT uid, zgmsgid, commsgid FROM alreadmsg_table")))
        return;
    while (query.next()) {
        AlreadyMsgData mark;
        mark.uid = toU64(query.value(0));
        mark.zgmsgid = toU64(query.value(1));
        mark.commsgid = toU64(query.value(2));
        marks.append(mark);
    }
}

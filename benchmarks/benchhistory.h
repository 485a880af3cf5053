#pragma once

// Chat histories of many messages for the benchmarks, in the program's own
// layout: made by the program, filled through SQLite in one transaction,
// closed cleanly by the program.

#include "immsgmanager/immsghistory.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace bench {

// The user whose messages are one's own, and their peer of the first read.
constexpr qint64 kHistoryOwner = 7;
constexpr qint64 kHistoryPeer = 1001;

// Makes kHistoryOwner the logged-in user: the chat's request side holds it.
inline void setHistoryOwner()
{
    IMMsgManager::instance()->setPacketProcessor(nullptr);
    IMMsgManager::instance()->requestSender()->setUserId(kHistoryOwner);
}

inline QString historyFile(const QString &cache)
{
    return cache + QStringLiteral("/history/chat.db");
}

inline bool sqliteExec(sqlite3 *db, const std::string &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
        sqlite3_free(error);
        return false;
    }
    return true;
}

// A history of `rows` messages (about 150 bytes each), every other one
// one's own, with 50 peers; every 200,001st message (the first one too) is
// one's own failed send. True once the program closed it cleanly.
inline bool makeHistory(const QString &cache, qint64 rows)
{
    IMMsgHistory::instance()->setCachePath(cache);
    IMMsgHistory::instance()->unInit();
    const QByteArray file = QFile::encodeName(historyFile(cache));
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    const std::string fill =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows)
        + ") INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType, headImg, status, msgcontent) "
          "SELECT i, 1700000000 + i, CASE WHEN i % 2 THEN 7 ELSE 1000 + i % 50 END, "
          "CASE WHEN i % 2 THEN 1000 + i % 50 ELSE 7 END, 11, 'head.png', CASE WHEN i % 200001 = 1 THEN -1 END, "
          "printf('message %d about the market today, %.60c', i, 'x') FROM n;";
    const bool ok = sqliteExec(db, "BEGIN") && sqliteExec(db, fill) && sqliteExec(db, "COMMIT");
    sqlite3_close(db);
    if (!ok)
        return false;
    // The program closes it once, so the next open finds it closed cleanly.
    IMMsgHistory::instance()->setCachePath(cache);
    IMMsgHistory::instance()->unInit();
    return QFileInfo::exists(historyFile(cache) + QStringLiteral(".clean"));
}

} // namespace bench

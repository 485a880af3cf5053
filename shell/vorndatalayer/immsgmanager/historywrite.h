#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

// Begins a write transaction on a connection to the chat history, taking
// the file's write lock at once. The history is written by the GUI thread's
// connection and by the search index's fill on its own: a deferred BEGIN
// that reads before it writes cannot take the lock once the other has
// committed meanwhile (SQLite answers "database is locked" at once, which no
// busy timeout waits out), and the rows it was to write would be lost. Begun
// this way, a write waits for the other connection's short transaction as
// the busy timeout allows. Returns the error, invalid when begun.
inline QSqlError beginHistoryWrite(const QSqlDatabase &db)
{
    if (!db.isOpen())
        return db.lastError().isValid() ? db.lastError()
                                        : QSqlError(QString(), QStringLiteral("database not open"),
                                                    QSqlError::ConnectionError);
    QSqlQuery begin(db);
    return begin.exec(QStringLiteral("BEGIN IMMEDIATE")) ? QSqlError() : begin.lastError();
}

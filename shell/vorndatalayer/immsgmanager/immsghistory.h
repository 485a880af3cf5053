#pragma once

#include "vorndatalayer_global.h"

#include "immsgmanager/imhistoryrecords.h"
#include "immsgmanager/messagedef.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

#include <functional>

class QSqlQuery;

// The local chat history ("chat.db"): messages, recent sessions and
// diagnosis marks. GUI thread only: the default SQL connection belongs to
// the thread that opened it. Only the full check of a file that was not
// closed cleanly runs on a thread of its own (startDeferredChecks), on a
// connection of its own; its outcome is taken on the GUI thread.
class VORNDATALAYER_EXPORT IMMsgHistory : public QObject
{
    Q_OBJECT

public:
    using PageCallback = std::function<void(const RspCacheMessage &)>;
    // What the history tells the user (a file kept aside, a history that
    // cannot be written): the program sets its box, a test takes the words;
    // without one it is only logged.
    using WarningHandler = std::function<void(const QString &title, const QString &text)>;

    static IMMsgHistory *instance();
    ~IMMsgHistory() override;

    void setCachePath(const QString &path);
    QString cachePath() const { return m_cachePath; }
    bool initDB();
    void unInit();

    static void setWarningHandler(WarningHandler handler);
    // The start has told the user that the user folder cannot be written
    // (no chat history this run): a failure of the history for that cause
    // is logged, not told again in a box of its own.
    static void setFolderUnwritableSaid(bool said);

    // A file the last run did not close cleanly gets a full check, which
    // reads every page of it (a quarter of a second at a million messages):
    // the open reads only its header and schema, and leaves the rest to a
    // thread of its own that starts here (the program calls this once its
    // main window shows; an open after that starts its check at once). A
    // file found damaged is then moved aside and said, and a new history
    // started, as at the open. Until its check passed the file is not
    // marked closed cleanly, so an end before then checks it next time.
    // Indexes an older file lacks are made here too (on that thread, after
    // its check passed, when one is owed), not at the open: each reads the
    // whole table.
    void startDeferredChecks();

    void delegeMsgForVariant(const QList<quint64> &ids);

    // The status a message of one's own is kept with when the server never
    // confirmed it; the server's own statuses are never negative.
    static constexpr int kStatusNotSent = -1;

    // messages
    void addMessage(const MessageDef::Message &message);
    // Keeps an own message that did not reach the server, under its client
    // id, so that it is shown failed (and can be sent again) after a
    // reconnect or a restart. False when it could not be written.
    bool keepFailedSend(const MessageDef::Message &message);
    // The failed own messages to peerId, oldest first.
    QList<MessageDef::Message> failedSends(qint64 peerId);
    // A failed message sent again: its kept row goes.
    void forgetFailedSend(qint64 clientId);
    // The largest client id a kept failed message of one's own has (0 for
    // none): a new client id is above it, also after a restart. One seek in
    // an index that holds the failed own rows alone: its cost (tens of
    // microseconds, most of it preparing the statement) does not grow with
    // the history. GUI thread.
    qint64 largestKeptClientId();
    void addMessage(const QList<MessageDef::Message> &messages);
    bool findMessageByIndex(const PageCallback &callback, qint64 peerId, const QString &searchText,
                            qint64 startId, int pageSize);
    bool findMessageByIndex(const PageCallback &callback, qint64 peerId, int kind, qint64 startId,
                            int pageSize);
    bool communicationOrNot(qint64 peerId);
    void deleteMessage(qint64 fromId, qint64 toId);
    void deleteMesssage(const QList<QPair<qint64, qint64>> &pairs);

    // sessions and diagnosis marks
    QVector<SessionItem> recentSession() const;
    void setRecentSession(const QVector<SessionItem> &sessions);
    void addAlreadyZGMsg(const QMap<quint64, int> &counts, int total);
    void getAlreadyZGMsg(QMap<quint64, int> &counts, int &total);
    void alreadyMessageToLocal(const QList<AlreadyMsgData> &marks);
    void alreadyMesageFromLocal(QList<AlreadyMsgData> &marks);

signals:
    // After a batch of addMessage was written (also when the history held
    // some of its messages already and kept its own copies of those).
    void messagesStored(const QList<MessageDef::Message> &messages);
    // A full check started by startDeferredChecks ended: the file was sound
    // (or could not be read through, and is checked at its next open), or
    // it was damaged, and that was said.
    void deferredCheckEnded(bool damaged);

private:
    IMMsgHistory();

    bool createDB();
    // The failed send's row, marked so.
    bool markFailedSend(const MessageDef::Message &message);
    // Messages stored in a file found damaged after they were acknowledged,
    // written again into the new history.
    void carryOver(const QList<MessageDef::Message> &messages);
    void startOwedCheck();
    // On the GUI thread, for the check of ticket: damaged, or error says
    // why the check could not tell (empty when the file is sound).
    void endCheck(quint64 ticket, bool damaged, const QString &error);
    // On the GUI thread, for the index build of ticket: error says why it
    // failed (empty when made).
    void endIndexes(quint64 ticket, const QString &error);
    // The rows of every kind in one go (the caller's transaction), the
    // search index's share written once after them.
    bool storeMessages(const QMap<int, QVector<const MessageDef::Message *>> &groups, QString *error);
    bool addMessageToTables(int kind, const QVector<const MessageDef::Message *> &messages,
                            QString *error);
    void findMessage(const QSqlQuery &query, MessageDef::Message &message);
    QVector<MessageDef::Message> queryForContent(QSqlQuery &query, const QString &searchText, int *rows);

    static IMMsgHistory m_instance;

    QString m_cachePath;
};

#pragma once

#include "vornbasecontrol_global.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QVarLengthArray>
#include <QVector>

#include <map>
#include <mutex>

class Any;
class VornObject;

// The process's one message bus. Synchronous, GUI thread only: the two
// mutexes are kept for layout and never locked.
class VORNBASECONTROL_EXPORT InternalMsgObj
{
public:
    using HistoryEntry = QPair<QString, QString>;

    InternalMsgObj();
    ~InternalMsgObj();
    InternalMsgObj(const InternalMsgObj &) = delete;
    InternalMsgObj &operator=(const InternalMsgObj &) = delete;

    void attach(const QString &path, VornObject *object);
    void detach(VornObject *object);

    void sendMessage(const QString &senderPath, const QString &text, bool record);
    void getMessage(const QString &text, Any &answer);
    void broadcast(const VornObject *sender, const QString &text);
    void msgBack();
    void recordHistory(const QString &path, const QString &text);
    void setCurrent(const QString &path, const QString &text);
    void clearHistory();

    VornObject *registered(const QString &path) const;
    QVector<HistoryEntry> history() const { return m_history; }
    QString currentPath() const { return m_currentPath; }
    QString currentMsg() const { return m_currentMsg; }

    int globalPageId() const { return m_globalPageId; }
    void setGlobalPageId(int id) { m_globalPageId = id; }
    int globalChildPageId() const { return m_globalChildPageId; }
    void setGlobalChildPageId(int id) { m_globalChildPageId = id; }

private:
    // Ordered by path in QString order, like the rest of the bus. A std::map
    // rather than a QMap: its iterators stay valid while other entries come
    // and go and while copies of it exist, so the reverse index below can
    // hold them.
    using Registry = std::map<QString, VornObject *>;

    void forgetEntry(VornObject *object, Registry::iterator entry);

    Registry m_registry;
    // The registry entries that name each object, so that a teardown removes
    // exactly its own entries without searching the registry for them.
    // Mostly one or two entries each (a path, and the earlier path that an
    // owner's prefix left behind), kept inline.
    using Entries = QVarLengthArray<Registry::iterator, 2>;
    QHash<const VornObject *, Entries> m_entriesOf;
    std::mutex m_registryMutex;
    QVector<HistoryEntry> m_history;
    QString m_currentPath;
    QString m_currentMsg;
    std::mutex m_historyMutex;
    int m_globalPageId = -1;
    int m_globalChildPageId = -1;
};

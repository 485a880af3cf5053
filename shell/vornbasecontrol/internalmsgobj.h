#pragma once

#include "vornbasecontrol_global.h"

#include <QHash>
#include <QMap>
#include <QPair>
#include <QString>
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
    void forgetPath(VornObject *object, const QString &path);

    QMap<QString, VornObject *> m_registry;
    // Which paths each object is registered under, so that a teardown touches
    // only its own entries instead of walking the whole registry.
    QHash<const VornObject *, QVector<QString>> m_pathsOf;
    std::mutex m_registryMutex;
    QVector<HistoryEntry> m_history;
    QString m_currentPath;
    QString m_currentMsg;
    std::mutex m_historyMutex;
    int m_globalPageId = -1;
    int m_globalChildPageId = -1;
};

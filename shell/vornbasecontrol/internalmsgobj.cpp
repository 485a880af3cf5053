#include "internalmsgobj.h"

#include "any.h"
#include "vornobject.h"

namespace {

constexpr auto kHistoryKeep = 20;
const QString kBroadcastName = QStringLiteral("broadcast");

} // namespace

InternalMsgObj::InternalMsgObj() = default;
InternalMsgObj::~InternalMsgObj() = default;

void InternalMsgObj::attach(const QString &path, VornObject *object)
{
    if (path.isEmpty() || !object)
        return;
    auto it = m_registry.find(path);
    if (it != m_registry.end()) {
        if (it.value() == object)
            return;
        forgetPath(it.value(), path);
        it.value() = object;
    } else {
        m_registry.insert(path, object);
    }
    m_pathsOf[object].append(path);
}

void InternalMsgObj::forgetPath(VornObject *object, const QString &path)
{
    auto it = m_pathsOf.find(object);
    if (it == m_pathsOf.end())
        return;
    it.value().removeOne(path);
    if (it.value().isEmpty())
        m_pathsOf.erase(it);
}

void InternalMsgObj::detach(VornObject *object)
{
    if (!object)
        return;
    // Only the entries that name this object go: a copy, or an object whose
    // path was taken over by a later registration, must not unregister the
    // live object that holds the path now.
    const QVector<QString> paths = m_pathsOf.take(object);
    for (const QString &registeredPath : paths) {
        auto it = m_registry.find(registeredPath);
        if (it != m_registry.end() && it.value() == object)
            m_registry.erase(it);
    }
    // Every nameless object shares the empty path: one of them going away
    // must not drop what the others recorded. The same holds for a path that
    // a live object is still registered under.
    const QString path = object->getPath();
    if (path.isEmpty() || m_registry.contains(path))
        return;
    for (int i = m_history.size() - 1; i >= 0; --i) {
        if (m_history.at(i).first == path)
            m_history.remove(i);
    }
}

VornObject *InternalMsgObj::registered(const QString &path) const
{
    return m_registry.value(path, nullptr);
}

void InternalMsgObj::sendMessage(const QString &senderPath, const QString &text, bool record)
{
    QString name;
    std::map<QString, QString> params;
    if (!VornObject::parseMsg(text, name, params))
        return;
    VornObject *receiver = registered(name);
    if (!receiver)
        return;
    if (record)
        recordHistory(senderPath, text);
    receiver->onMessage(senderPath, params);
}

void InternalMsgObj::getMessage(const QString &text, Any &answer)
{
    QString name;
    std::map<QString, QString> params;
    if (!VornObject::parseMsg(text, name, params))
        return;
    if (VornObject *receiver = registered(name))
        receiver->onProcessGetMessage(name, params, answer);
}

void InternalMsgObj::broadcast(const VornObject *sender, const QString &text)
{
    QString name;
    std::map<QString, QString> params;
    if (!VornObject::parseMsg(text, name, params) || name != kBroadcastName)
        return;
    const QMap<QString, VornObject *> snapshot = m_registry;
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
        VornObject *object = it.value();
        if (!object || object == sender)
            continue;
        // A handler earlier in the walk may have removed or destroyed this one.
        if (m_registry.value(it.key(), nullptr) != object)
            continue;
        object->onMessage(kBroadcastName, params);
    }
}

void InternalMsgObj::msgBack()
{
    if (m_history.isEmpty())
        return;
    const HistoryEntry entry = m_history.takeLast();
    QString name;
    std::map<QString, QString> params;
    VornObject *receiver = nullptr;
    if (VornObject::parseMsg(entry.second, name, params))
        receiver = registered(name);
    if (receiver)
        receiver->onMessage(entry.first, params);
    m_currentPath = entry.first;
    m_currentMsg = entry.second;
}

void InternalMsgObj::recordHistory(const QString &path, const QString &text)
{
    while (m_history.size() > kHistoryKeep)
        m_history.removeFirst();
    if (!m_currentMsg.isEmpty())
        m_history.append(qMakePair(m_currentPath, m_currentMsg));
    m_currentPath = path;
    m_currentMsg = text;
}

void InternalMsgObj::setCurrent(const QString &path, const QString &text)
{
    m_currentPath = path;
    m_currentMsg = text;
}

void InternalMsgObj::clearHistory()
{
    m_history.clear();
}

#include "internalmsgobj.h"

#include "any.h"
#include "vornobject.h"

#include <algorithm>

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
    auto entry = m_registry.find(path);
    if (entry != m_registry.end()) {
        if (entry->second == object)
            return;
        forgetEntry(entry->second, entry);
        entry->second = object;
    } else {
        entry = m_registry.emplace(path, object).first;
    }
    m_entriesOf[object].append(entry);
}

void InternalMsgObj::forgetEntry(VornObject *object, Registry::iterator entry)
{
    auto it = m_entriesOf.find(object);
    if (it == m_entriesOf.end())
        return;
    Entries &entries = it.value();
    const int index = entries.indexOf(entry);
    if (index >= 0)
        entries.remove(index);
    if (entries.isEmpty())
        m_entriesOf.erase(it);
}

void InternalMsgObj::detach(VornObject *object)
{
    if (!object)
        return;
    // Only the entries that name this object go: a copy, or an object whose
    // path was taken over by a later registration, must not unregister the
    // live object that holds the path now.
    const Entries entries = m_entriesOf.take(object);
    for (const Registry::iterator &entry : entries)
        m_registry.erase(entry);

    // Every nameless object shares the empty path: one of them going away
    // must not drop what the others recorded. The same holds for a path that
    // a live object is still registered under.
    const QString path = object->getPath();
    if (path.isEmpty())
        return;
    const auto fromPath = [&path](const HistoryEntry &h) { return h.first == path; };
    if (std::none_of(m_history.cbegin(), m_history.cend(), fromPath) || m_registry.count(path) != 0)
        return;
    m_history.erase(std::remove_if(m_history.begin(), m_history.end(), fromPath), m_history.end());
}

VornObject *InternalMsgObj::registered(const QString &path) const
{
    const auto entry = m_registry.find(path);
    return entry == m_registry.end() ? nullptr : entry->second;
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
    const Registry snapshot = m_registry;
    for (const auto &entry : snapshot) {
        VornObject *object = entry.second;
        if (!object || object == sender)
            continue;
        // A handler earlier in the walk may have removed or destroyed this one.
        if (registered(entry.first) != object)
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

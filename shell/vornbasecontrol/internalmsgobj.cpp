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
    if (path.isEmpty())
        return;
    m_registry.insert(path, object);
}

void InternalMsgObj::detach(VornObject *object)
{
    if (!object)
        return;
    const QString path = object->getPath();
    m_registry.remove(path);
    for (auto it = m_registry.begin(); it != m_registry.end();) {
        if (it.value() == object)
            it = m_registry.erase(it);
        else
            ++it;
    }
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

#include "internalmsgobj.h"

#include "busregistry.h"

#include "any.h"
#include "vornobject.h"

#include <algorithm>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr auto kHistoryKeep = 20;
// 256 nodes, 12 KiB, per chunk of the node pool.
constexpr size_t kChunkBlocks = 256;

#if defined(__SANITIZE_ADDRESS__)
#define VORN_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define VORN_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define VORN_POISON(address, size) ((void)(address), (void)(size))
#define VORN_UNPOISON(address, size) ((void)(address), (void)(size))
#endif
const QString kBroadcastName = QStringLiteral("broadcast");

} // namespace

RegistryNodePool::~RegistryNodePool()
{
    release();
}

void *RegistryNodePool::take()
{
    if (!m_free)
        grow();
    void *block = m_free;
    VORN_UNPOISON(block, kBlockSize);
    m_free = *static_cast<void **>(block);
    return block;
}

void RegistryNodePool::give(void *block)
{
    *static_cast<void **>(block) = m_free;
    m_free = block;
    // Only the link stays readable, so that the sanitizer build still sees a
    // use of a node after its erase.
    VORN_POISON(static_cast<char *>(block) + sizeof(void *), kBlockSize - sizeof(void *));
}

void RegistryNodePool::release()
{
    for (void *chunk : qAsConst(m_chunks)) {
        VORN_UNPOISON(chunk, kChunkBlocks * kBlockSize);
        ::operator delete(chunk);
    }
    m_chunks.clear();
    m_free = nullptr;
}

void RegistryNodePool::grow()
{
    auto *chunk = static_cast<char *>(::operator new(kChunkBlocks * kBlockSize));
    m_chunks.append(chunk);
    // Threaded so that blocks are handed out in address order.
    for (size_t i = kChunkBlocks; i-- > 0;)
        give(chunk + i * kBlockSize);
}

namespace {

// Never destroyed: objects may go after static teardown.
QVector<InternalMsgObj *> &liveBuses()
{
    static auto *buses = new QVector<InternalMsgObj *>();
    return *buses;
}

} // namespace

void BusRegistry::add(InternalMsgObj *bus)
{
    liveBuses().append(bus);
}

void BusRegistry::remove(InternalMsgObj *bus)
{
    liveBuses().removeOne(bus);
}

void BusRegistry::detachEverywhere(VornObject *object, const InternalMsgObj *except)
{
    if (!object)
        return;
    // A bus that does not hold the object finds nothing to take.
    for (InternalMsgObj *bus : qAsConst(liveBuses())) {
        if (bus != except)
            bus->detach(object);
    }
}

InternalMsgObj::InternalMsgObj()
{
    BusRegistry::add(this);
}

InternalMsgObj::~InternalMsgObj()
{
    BusRegistry::remove(this);
    // Objects that outlive the bus must not keep handles into its registry.
    // Every object whose slot is this bus's is alive: it leaves the bus of its
    // slot when it is destroyed. Objects of the own table are not touched
    // (one of them may be gone without having left this bus); they never use
    // this bus's slot.
    for (auto &entry : m_registry) {
        VornObject *object = entry.second;
        if (!object || m_entriesOf.contains(object) || object->m_busSlot.bus != this)
            continue;
        object->m_busSlot.bus = nullptr;
        object->m_busSlot.entries.clear();
    }
}

InternalMsgObj::Entries *InternalMsgObj::entriesOf(VornObject *object, bool create)
{
    if (!m_entriesOf.isEmpty()) {
        const auto it = m_entriesOf.find(object);
        if (it != m_entriesOf.end())
            return &it.value();
    }
    ObjectSlot &slot = object->m_busSlot;
    if (slot.bus == this)
        return &slot.entries;
    if (!create)
        return nullptr;
    if (!slot.bus) {
        slot.bus = this;
        return &slot.entries;
    }
    return &m_entriesOf[object];
}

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
    entriesOf(object, true)->append(entry);
}

void InternalMsgObj::forgetEntry(VornObject *object, Registry::iterator entry)
{
    Entries *entries = object ? entriesOf(object, false) : nullptr;
    if (!entries)
        return;
    const int index = entries->indexOf(entry);
    if (index >= 0)
        entries->remove(index);
    if (!entries->isEmpty())
        return;
    if (object->m_busSlot.bus == this && entries == &object->m_busSlot.entries)
        object->m_busSlot.bus = nullptr;
    else
        m_entriesOf.remove(object);
}

void InternalMsgObj::detach(VornObject *object)
{
    if (!object)
        return;
    // Only the entries that name this object go: a copy, or an object whose
    // path was taken over by a later registration, must not unregister the
    // live object that holds the path now.
    if (!m_entriesOf.isEmpty()) {
        const Entries entries = m_entriesOf.take(object);
        for (const Registry::iterator &entry : entries)
            m_registry.erase(entry);
    }
    ObjectSlot &slot = object->m_busSlot;
    if (slot.bus == this) {
        for (const Registry::iterator &entry : slot.entries)
            m_registry.erase(entry);
        slot.entries.clear();
        slot.bus = nullptr;
    }
    // A registry that was large once keeps no memory after its last entry.
    if (m_registry.empty())
        m_nodePool.release();

    // Every nameless object shares the empty path: one of them going away
    // must not drop what the others recorded. The same holds for a path that
    // a live object is still registered under.
    if (m_history.isEmpty())
        return;
    const QString &path = object->m_path;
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
    std::vector<std::pair<QString, VornObject *>> snapshot(m_registry.cbegin(), m_registry.cend());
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

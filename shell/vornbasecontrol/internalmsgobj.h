#pragma once

#include "vornbasecontrol_global.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QVarLengthArray>
#include <QVector>

#include <cstddef>
#include <map>
#include <mutex>

class Any;
class VornObject;

// Fixed-size blocks for the registry's tree nodes, carved from large chunks.
// The nodes then sit together instead of scattered between the objects and
// strings allocated around each registration, so that the rebalancing after
// an erase, which visits nodes far apart in the tree, finds them in a few
// megabytes rather than all over the heap.
class VORNBASECONTROL_EXPORT RegistryNodePool
{
public:
    static constexpr size_t kBlockSize = 48;

    RegistryNodePool() = default;
    ~RegistryNodePool();
    RegistryNodePool(const RegistryNodePool &) = delete;
    RegistryNodePool &operator=(const RegistryNodePool &) = delete;

    void *take();
    void give(void *block);
    // Returns every chunk; only when no block is taken.
    void release();

private:
    void grow();

    void *m_free = nullptr;
    QVector<void *> m_chunks;
};

template <class T>
struct RegistryAllocator
{
    using value_type = T;

    explicit RegistryAllocator(RegistryNodePool *pool) noexcept
        : pool(pool)
    {
    }
    template <class U>
    RegistryAllocator(const RegistryAllocator<U> &other) noexcept
        : pool(other.pool)
    {
    }

    T *allocate(size_t n)
    {
        if (n == 1 && fits())
            return static_cast<T *>(pool->take());
        return static_cast<T *>(::operator new(n * sizeof(T)));
    }
    void deallocate(T *p, size_t n) noexcept
    {
        if (n == 1 && fits())
            pool->give(p);
        else
            ::operator delete(p);
    }
    static constexpr bool fits()
    {
        return sizeof(T) <= RegistryNodePool::kBlockSize && alignof(T) <= alignof(std::max_align_t);
    }

    RegistryNodePool *pool;
};

template <class T, class U>
bool operator==(const RegistryAllocator<T> &a, const RegistryAllocator<U> &b) noexcept
{
    return a.pool == b.pool;
}
template <class T, class U>
bool operator!=(const RegistryAllocator<T> &a, const RegistryAllocator<U> &b) noexcept
{
    return a.pool != b.pool;
}

// The process's one message bus. Synchronous, GUI thread only: the two
// mutexes are kept for layout and never locked.
class VORNBASECONTROL_EXPORT InternalMsgObj
{
public:
    using HistoryEntry = QPair<QString, QString>;

    // Ordered by path in QString order, like the rest of the bus. A std::map
    // rather than a QMap: its iterators stay valid while other entries come
    // and go (and it is never shared), so the entries of an object can be
    // held as handles.
    using Registry = std::map<QString, VornObject *, std::less<QString>,
                              RegistryAllocator<std::pair<const QString, VornObject *>>>;
    // The registry entries that name one object. Mostly one or two (a path,
    // and the earlier path that an owner's prefix left behind), kept inline.
    using Entries = QVarLengthArray<Registry::iterator, 2>;
    // Kept on the object itself, so that a teardown reaches its own entries
    // without a lookup in a table as large as the registry. One bus at a time
    // uses an object's slot; another bus keeps that object's entries in a
    // table of its own.
    struct ObjectSlot
    {
        InternalMsgObj *bus = nullptr;
        Entries entries;
    };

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
    // The entries of an object on this bus: its slot when the slot is this
    // bus's (or free and create is set), else this bus's own table.
    Entries *entriesOf(VornObject *object, bool create);
    void forgetEntry(VornObject *object, Registry::iterator entry);

    // Declared before the registry, which gives its nodes back to it.
    RegistryNodePool m_nodePool;
    Registry m_registry{RegistryAllocator<std::pair<const QString, VornObject *>>(&m_nodePool)};
    // Entries of objects whose slot another bus holds.
    QHash<const VornObject *, Entries> m_entriesOf;
    std::mutex m_registryMutex;
    QVector<HistoryEntry> m_history;
    QString m_currentPath;
    QString m_currentMsg;
    std::mutex m_historyMutex;
    int m_globalPageId = -1;
    int m_globalChildPageId = -1;
};

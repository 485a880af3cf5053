// Tears down N registered bus objects (1,000, 4,000 and 32,000) and compares
// the cost per object across N and with deleting as many plain QObjects.
// Both are measured in alternating runs, every size in every round; the
// median and the minimum of each are printed, and of what the bus adds (bus
// minus plain of the same round), since plain deletion alone grows with N
// once the objects no longer fit the caches. Times are the thread's CPU time, so that other work on a
// shared machine does not count against either side.

#include "internalmsgobj.h"
#include "vornobject.h"

#include <QObject>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kSizes[] = {1000, 4000, 32000};
constexpr int kRounds = 15;
// Small sizes are torn down several times a round, so that every round
// deletes about as many objects and a short run is not lost in timer noise.
constexpr int kObjectsPerRound = 32000;

// A window's bus part beside its Qt part, as in the widget bases.
class BusObject : public QObject, public VornObject
{
public:
    explicit BusObject(const QString &path)
        : VornObject(path)
    {
    }
};

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A window deletes its children in creation order; the shuffled order shows
// the cost when objects go one by one over a session, scattered in memory.
enum class Order { Creation, Shuffled };

std::vector<int> deletionOrder(int n, Order kind, quint32 seed)
{
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = i;
    if (kind == Order::Shuffled) {
        QRandomGenerator rng(seed);
        for (int i = n - 1; i > 0; --i)
            std::swap(order[static_cast<size_t>(i)], order[rng.bounded(i + 1)]);
    }
    return order;
}

// Each object is registered under its own path and, through its owner,
// under the owner's prefix as well: two registry entries per object.
double busTeardownNsPerObject(int n, VornObject &owner, Order kind, quint32 seed)
{
    std::vector<BusObject *> objects(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto *object = new BusObject(QStringLiteral("page%1/item%2").arg(i % 97).arg(i));
        object->attachMessageBus(true);
        object->setOwner(&owner);
        objects[static_cast<size_t>(i)] = object;
    }
    const std::vector<int> order = deletionOrder(n, kind, seed);
    const qint64 start = threadCpuNs();
    for (int i : order)
        delete objects[static_cast<size_t>(i)];
    return double(threadCpuNs() - start) / n;
}

double plainTeardownNsPerObject(int n, Order kind, quint32 seed)
{
    std::vector<QObject *> objects(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto *object = new QObject;
        object->setObjectName(QStringLiteral("page%1/item%2").arg(i % 97).arg(i));
        objects[static_cast<size_t>(i)] = object;
    }
    const std::vector<int> order = deletionOrder(n, kind, seed);
    const qint64 start = threadCpuNs();
    for (int i : order)
        delete objects[static_cast<size_t>(i)];
    return double(threadCpuNs() - start) / n;
}

struct Stats
{
    double median = 0;
    double min = 0;
};

Stats statsOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front()};
}

struct Row
{
    int n;
    Stats bus;
    Stats plain;
    // What the bus adds to deleting the object: the median of bus minus
    // plain of the same round and size, and the fastest bus run minus the
    // fastest plain one (a difference of one round's two runs can take the
    // noise of either).
    Stats added;
};

// Every round visits every size, so that a change in machine load between
// rounds touches all sizes alike and the ratios across sizes stay fair.
std::vector<Row> measure(VornObject &owner, Order kind)
{
    constexpr size_t kCount = sizeof kSizes / sizeof kSizes[0];
    std::vector<double> bus[kCount];
    std::vector<double> plain[kCount];
    std::vector<double> added[kCount];
    for (int round = 0; round < kRounds; ++round) {
        for (size_t s = 0; s < kCount; ++s) {
            const int n = kSizes[s];
            const int repeats = std::max(1, kObjectsPerRound / n);
            double busNs = 0;
            double plainNs = 0;
            for (int r = 0; r < repeats; ++r) {
                const quint32 seed = quint32(n * 31 + round * 1000 + r);
                // The order of the pair swaps every round.
                if ((round + r) % 2 == 0) {
                    busNs += busTeardownNsPerObject(n, owner, kind, seed);
                    plainNs += plainTeardownNsPerObject(n, kind, seed);
                } else {
                    plainNs += plainTeardownNsPerObject(n, kind, seed);
                    busNs += busTeardownNsPerObject(n, owner, kind, seed);
                }
            }
            bus[s].push_back(busNs / repeats);
            plain[s].push_back(plainNs / repeats);
            added[s].push_back((busNs - plainNs) / repeats);
        }
    }
    std::vector<Row> rows;
    for (size_t s = 0; s < kCount; ++s) {
        const Stats b = statsOf(bus[s]);
        const Stats p = statsOf(plain[s]);
        rows.push_back({kSizes[s], b, p, {statsOf(added[s]).median, b.min - p.min}});
    }
    return rows;
}

void print(const char *title, const std::vector<Row> &rows)
{
    std::printf("%s, %d rounds (sizes and bus/plain interleaved); ns per object, median (minimum)\n", title,
                kRounds);
    std::printf("%8s %18s %18s %18s %14s %14s\n", "objects", "bus", "plain QObject", "bus added", "bus/1,000",
                "added/1,000");
    const Row &base = rows.front();
    for (const Row &r : rows) {
        std::printf("%8d %9.1f (%6.1f) %9.1f (%6.1f) %9.1f (%6.1f) %6.2f (%5.2f) %6.2f (%5.2f)\n", r.n,
                    r.bus.median, r.bus.min, r.plain.median, r.plain.min, r.added.median, r.added.min,
                    r.bus.median / base.bus.median, r.bus.min / base.bus.min, r.added.median / base.added.median,
                    r.added.min / base.added.min);
    }
}

} // namespace

int main()
{
    VornObject owner(QStringLiteral("root_frame"));
    owner.attachMessageBus(true);
    const std::vector<Row> creation = measure(owner, Order::Creation);
    const std::vector<Row> shuffled = measure(owner, Order::Shuffled);
    if (VornObject::m_sMsgBus->registered(QStringLiteral("root_frame")) != &owner) {
        std::fprintf(stderr, "the owner lost its registration\n");
        return 1;
    }
    print("bus teardown in creation order", creation);
    print("bus teardown in shuffled order", shuffled);
    return 0;
}

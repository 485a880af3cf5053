#include "threadpool/threadpool.h"
#include "threadpool/threadpoolhelper.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int kQueueCapacity = 10000;
constexpr auto kBlockedProbe = 200ms;
constexpr auto kBoundedWait = 10s;

// A latch the test opens; tasks wait on it to hold a worker busy.
class Gate
{
public:
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }
    bool wait(std::chrono::milliseconds limit = 10000ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, limit, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// Records the order in which tasks ran.
class Journal
{
public:
    void add(int value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values.push_back(value);
    }
    std::vector<int> values()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values;
    }
    size_t size()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values.size();
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_values;
};

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit = kBoundedWait)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Holds each task that reaches it until `need` distinct threads hold one (or
// the deadline passes, so that a pool that never spreads the tasks ends the
// test rather than hanging it).
class SpreadLatch
{
public:
    SpreadLatch(size_t need, std::chrono::steady_clock::time_point deadline)
        : m_need(need)
        , m_deadline(deadline)
    {
    }
    void arrive()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_threads.insert(std::this_thread::get_id());
        ++m_ran;
        m_cv.notify_all();
        m_cv.wait_until(lock, m_deadline, [this] { return m_threads.size() >= m_need; });
    }
    size_t threads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads.size();
    }
    int ran()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ran;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::set<std::thread::id> m_threads;
    size_t m_need;
    int m_ran = 0;
    std::chrono::steady_clock::time_point m_deadline;
};

// Counts the ends of the threads that armed it: a thread_local's destructor
// runs after the thread's function has returned, so a count taken after a
// join includes that worker, and a count reached means every line of the
// pool's code on that thread is done.
class ThreadEnds
{
public:
    static void armHere(const std::shared_ptr<std::atomic<int>> &counter) { t_mark.counter = counter; }

private:
    struct Mark
    {
        ~Mark()
        {
            if (counter)
                ++*counter;
        }
        std::shared_ptr<std::atomic<int>> counter;
    };
    static inline thread_local Mark t_mark;
};

// Sets a flag when told or, at the latest, after a limit, so that a stop that
// wrongly waits for a task held by the flag still ends the test.
class Watchdog
{
public:
    Watchdog(std::chrono::milliseconds limit, std::shared_ptr<std::atomic<bool>> flag)
        : m_thread([this, limit, flag] {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait_for(lock, limit, [this] { return m_fired; });
            *flag = true;
        })
    {
    }
    ~Watchdog()
    {
        fire();
        m_thread.join();
    }
    void fire()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_fired = true;
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_fired = false;
    std::thread m_thread;
};

bool returned(std::future<void> &f, std::chrono::milliseconds limit = kBoundedWait)
{
    return f.wait_for(limit) == std::future_status::ready;
}

// Collects warnings from any thread while it lives.
class WarningLog
{
public:
    WarningLog() { s_previous = qInstallMessageHandler(&WarningLog::handle); }
    ~WarningLog() { qInstallMessageHandler(s_previous); }

    static QStringList warnings()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return s_warnings;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type != QtWarningMsg)
            return;
        std::lock_guard<std::mutex> lock(s_mutex);
        s_warnings.append(text);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline std::mutex s_mutex;
    static inline QStringList s_warnings;
};

} // namespace

class tst_ThreadPool : public QObject
{
    Q_OBJECT

private slots:
    void tasksAddedBeforeInitRunInOrder();
    void noWorkersFullQueueBlocksUntilStop_data();
    void noWorkersFullQueueBlocksUntilStop();
    void blockedAddersAreReleasedByTakes();
    void burstIsSpreadOverTheWorkers_data();
    void burstIsSpreadOverTheWorkers();
    void unInitDropsPendingAndWaitsForRunning();
    void unInitDuringBatchSkipsTheRest();
    void addAfterUnInitIsDropped();
    void secondStopDoesNothing_data();
    void secondStopDoesNothing();
    void manyProducersEveryTaskRunsOnce();
    void movedTaskIsCopied();
    void destroyedWithoutUnInitJoinsWorkers();
    void stopLeavesAWorkerStuckInATask();
    void unInitFromATaskIsRefused();
    void singleton();
};

void tst_ThreadPool::tasksAddedBeforeInitRunInOrder()
{
    ThreadPoolHelper pool;
    Journal journal;
    for (int i = 0; i < 50; ++i)
        pool.AddTask(Task{[&journal, i] { journal.add(i); }});
    std::this_thread::sleep_for(50ms);
    QCOMPARE(journal.size(), size_t(0));

    pool.Init(1);
    QVERIFY(waitUntil([&] { return journal.size() == 50; }));
    pool.UnInit();
    std::vector<int> expected(50);
    std::iota(expected.begin(), expected.end(), 0);
    QVERIFY(journal.values() == expected);
}

void tst_ThreadPool::noWorkersFullQueueBlocksUntilStop_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -4;
}

void tst_ThreadPool::noWorkersFullQueueBlocksUntilStop()
{
    QFETCH(int, count);
    ThreadPoolHelper pool;
    pool.Init(count);
    std::atomic<int> ran{0};
    for (int i = 0; i < kQueueCapacity; ++i)
        pool.AddTask(Task{[&ran] { ++ran; }});

    auto adder = std::async(std::launch::async, [&] { pool.AddTask(Task{[&ran] { ++ran; }}); });
    QVERIFY2(!returned(adder, kBlockedProbe), "the 10,001st AddTask must block while the queue is full");

    pool.UnInit();
    QVERIFY2(returned(adder), "a blocked adder must return once the pool is stopped");
    QCOMPARE(ran.load(), 0);
}

void tst_ThreadPool::blockedAddersAreReleasedByTakes()
{
    constexpr int kAdders = 3;
    ThreadPoolHelper pool;
    pool.Init(1);
    Gate gate;
    std::promise<void> busy;
    std::atomic<int> ran{0};
    pool.AddTask(Task{[&] {
        busy.set_value();
        gate.wait();
    }});
    busy.get_future().wait();

    for (int i = 0; i < kQueueCapacity; ++i)
        pool.AddTask(Task{[&ran] { ++ran; }});
    std::vector<std::future<void>> adders;
    for (int i = 0; i < kAdders; ++i)
        adders.push_back(std::async(std::launch::async, [&] { pool.AddTask(Task{[&ran] { ++ran; }}); }));
    for (auto &adder : adders)
        QVERIFY(!returned(adder, kBlockedProbe));

    gate.open();
    for (auto &adder : adders)
        QVERIFY2(returned(adder), "every blocked adder gets its turn as the worker takes tasks");
    QVERIFY(waitUntil([&] { return ran.load() == kQueueCapacity + kAdders; }));
    pool.UnInit();
    QCOMPARE(ran.load(), kQueueCapacity + kAdders);
}

void tst_ThreadPool::burstIsSpreadOverTheWorkers_data()
{
    QTest::addColumn<bool>("queuedBeforeInit");
    QTest::newRow("a burst to waiting workers") << false;
    QTest::newRow("queued before the workers start") << true;
}

// Fifty tasks at once, as a burst of pictures to read: each task holds its
// worker until every worker holds one, so the burst only ends early if each
// waking worker took a task of its own rather than the whole queue.
void tst_ThreadPool::burstIsSpreadOverTheWorkers()
{
    QFETCH(bool, queuedBeforeInit);
    constexpr int kBurst = 50;
    const int workers = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    const size_t need = static_cast<size_t>(std::min(workers, kBurst));
    SpreadLatch latch(need, std::chrono::steady_clock::now() + 20s);
    ThreadPoolHelper pool;
    if (!queuedBeforeInit)
        pool.Init(workers);
    for (int i = 0; i < kBurst; ++i)
        pool.AddTask(Task{[&latch] { latch.arrive(); }});
    if (queuedBeforeInit)
        pool.Init(workers);
    QVERIFY(waitUntil([&] { return latch.ran() == kBurst; }, 60s));
    pool.UnInit();
    QVERIFY2(latch.threads() >= need, qPrintable(QStringLiteral("%1 tasks ran on %2 of %3 workers")
                                                     .arg(kBurst)
                                                     .arg(latch.threads())
                                                     .arg(workers)));
}

void tst_ThreadPool::unInitDropsPendingAndWaitsForRunning()
{
    ThreadPoolHelper pool;
    pool.Init(2);
    Gate gate;
    std::promise<void> busyA;
    std::promise<void> busyB;
    std::atomic<int> runningFinished{0};
    std::atomic<int> pendingRan{0};
    auto hold = [&](std::promise<void> &busy) {
        return Task{[&] {
            busy.set_value();
            gate.wait();
            std::this_thread::sleep_for(20ms);
            ++runningFinished;
        }};
    };
    pool.AddTask(hold(busyA));
    busyA.get_future().wait();
    pool.AddTask(hold(busyB));
    busyB.get_future().wait();
    for (int i = 0; i < 100; ++i)
        pool.AddTask(Task{[&pendingRan] { ++pendingRan; }});

    QElapsedTimer clock;
    clock.start();
    auto stopper = std::async(std::launch::async, [&] { pool.UnInit(); });
    QVERIFY2(!returned(stopper, kBlockedProbe), "UnInit waits for the running tasks");
    gate.open();
    QVERIFY(returned(stopper));
    const qint64 stopMs = clock.elapsed();
    const bool bothEnded = runningFinished.load() == 2;
    // A worker the stop left still uses this frame until its task returns.
    waitUntil([&] { return runningFinished.load() == 2; });
    // The stop waits one second at most; a machine that busy may keep the
    // released tasks from ending by then.
    QVERIFY2(bothEnded || stopMs >= 1000,
             qPrintable(QStringLiteral("the stop returned after %1 ms, its tasks still running").arg(stopMs)));
    QCOMPARE(pendingRan.load(), 0);
}

void tst_ThreadPool::unInitDuringBatchSkipsTheRest()
{
    ThreadPoolHelper pool;
    Journal journal;
    Gate gate;
    std::promise<void> secondStarted;
    for (int i = 1; i <= 5; ++i) {
        pool.AddTask(Task{[&, i] {
            if (i == 2) {
                secondStarted.set_value();
                gate.wait();
            }
            journal.add(i);
        }});
    }
    pool.Init(1);
    secondStarted.get_future().wait();

    auto stopper = std::async(std::launch::async, [&] { pool.UnInit(); });
    // UnInit clears the running flag before it starts joining.
    QVERIFY(!returned(stopper, kBlockedProbe));
    gate.open();
    QVERIFY(returned(stopper));
    // On a very busy machine the stop may have left the task before it ended.
    QVERIFY(waitUntil([&] { return journal.size() >= 2; }));
    QVERIFY(journal.values() == (std::vector<int>{1, 2}));
}

void tst_ThreadPool::addAfterUnInitIsDropped()
{
    ThreadPoolHelper pool;
    pool.Init(2);
    pool.UnInit();
    std::atomic<int> ran{0};
    auto adder = std::async(std::launch::async, [&] {
        for (int i = 0; i < kQueueCapacity + 10; ++i)
            pool.AddTask(Task{[&ran] { ++ran; }});
    });
    QVERIFY2(returned(adder), "AddTask after UnInit returns at once, even past the capacity");
    std::this_thread::sleep_for(20ms);
    QCOMPARE(ran.load(), 0);
}

void tst_ThreadPool::secondStopDoesNothing_data()
{
    QTest::addColumn<bool>("secondIsStop");
    QTest::newRow("UnInit twice") << false;
    QTest::newRow("UnInit then Stop") << true;
}

void tst_ThreadPool::secondStopDoesNothing()
{
    QFETCH(bool, secondIsStop);
    ThreadPoolHelper pool;
    pool.Init(3);
    std::atomic<int> ran{0};
    pool.AddTask(Task{[&ran] { ++ran; }});
    QVERIFY(waitUntil([&] { return ran.load() == 1; }));
    pool.UnInit();
    auto second = std::async(std::launch::async, [&] {
        if (secondIsStop)
            pool.Stop();
        else
            pool.UnInit();
    });
    QVERIFY(returned(second));
    pool.AddTask(Task{[&ran] { ++ran; }});
    std::this_thread::sleep_for(20ms);
    QCOMPARE(ran.load(), 1);
}

void tst_ThreadPool::manyProducersEveryTaskRunsOnce()
{
    constexpr int kProducers = 8;
    constexpr int kPerProducer = 5000;
    ThreadPoolHelper pool;
    pool.Init(static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));
    std::vector<std::atomic<int>> hits(kProducers * kPerProducer);
    std::vector<std::future<void>> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.push_back(std::async(std::launch::async, [&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                const int slot = p * kPerProducer + i;
                pool.AddTask(Task{[&hits, slot] { ++hits[slot]; }});
            }
        }));
    }
    for (auto &producer : producers)
        QVERIFY(returned(producer));
    QVERIFY(waitUntil([&] {
        for (const auto &hit : hits) {
            if (hit.load() == 0)
                return false;
        }
        return true;
    }));
    pool.UnInit();
    for (const auto &hit : hits)
        QCOMPARE(hit.load(), 1);
}

void tst_ThreadPool::movedTaskIsCopied()
{
    ThreadPoolHelper pool;
    std::atomic<int> ran{0};
    Task task{[&ran] { ++ran; }};
    pool.AddTask(std::move(task));
    QVERIFY(static_cast<bool>(task.func));
    pool.Init(1);
    QVERIFY(waitUntil([&] { return ran.load() == 1; }));
    task.func();
    QCOMPARE(ran.load(), 2);
    pool.UnInit();
}

void tst_ThreadPool::destroyedWithoutUnInitJoinsWorkers()
{
    std::atomic<int> ran{0};
    auto done = std::async(std::launch::async, [&] {
        ThreadPoolHelper pool;
        pool.Init(4);
        for (int i = 0; i < 100; ++i)
            pool.AddTask(Task{[&ran] { ++ran; }});
    });
    QVERIFY2(returned(done), "a pool destroyed while its workers wait must not hang");
}

// A task far longer than the quit may wait (a decode that cannot be stopped):
// the stop returns after its bound, joins the idle workers, leaves the busy
// one, and that worker ends cleanly after the pool object is gone.
void tst_ThreadPool::stopLeavesAWorkerStuckInATask()
{
    constexpr int kWorkers = 4;
    // The stop's bound is one second; wall time is what the quit waits, so
    // the room is for a busy machine.
    constexpr auto kStopLimit = 1000ms + 1500ms;
    auto ends = std::make_shared<std::atomic<int>>(0);
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto pool = std::make_unique<ThreadPoolHelper>();
    pool->Init(kWorkers);

    // Every worker marks its thread, so that the ends of the idle ones count.
    SpreadLatch latch(kWorkers, std::chrono::steady_clock::now() + 20s);
    for (int i = 0; i < kWorkers; ++i) {
        pool->AddTask(Task{[&latch, ends] {
            ThreadEnds::armHere(ends);
            latch.arrive();
        }});
    }
    QVERIFY(waitUntil([&] { return latch.ran() == kWorkers; }, 60s));
    QCOMPARE(latch.threads(), size_t(kWorkers));

    std::promise<void> started;
    auto running = started.get_future();
    pool->AddTask(Task{[&started, release, finished] {
        started.set_value();
        while (!release->load())
            std::this_thread::sleep_for(1ms);
        *finished = true;
    }});
    QVERIFY(running.wait_for(kBoundedWait) == std::future_status::ready);

    Watchdog watchdog(kStopLimit + 2s, release);
    QElapsedTimer clock;
    clock.start();
    pool->UnInit();
    const qint64 stopMs = clock.elapsed();
    const bool taskEndedFirst = finished->load();
    const int endedAtStop = ends->load();
    pool.reset();

    QVERIFY2(stopMs <= std::chrono::milliseconds(kStopLimit).count(),
             qPrintable(QStringLiteral("the stop waited %1 ms for a task that does not end").arg(stopMs)));
    QVERIFY2(!taskEndedFirst, "the stop returned only once the task was released");
    QCOMPARE(endedAtStop, kWorkers - 1);

    // The left worker ends by itself once its task returns, after its pool.
    watchdog.fire();
    QVERIFY(waitUntil([&] { return ends->load() == kWorkers; }));
    QVERIFY(finished->load());
}

void tst_ThreadPool::unInitFromATaskIsRefused()
{
    WarningLog log;
    ThreadPoolHelper pool;
    pool.Init(2);
    std::promise<void> stopped;
    auto stopReturned = stopped.get_future();
    pool.AddTask(Task{[&pool, &stopped] {
        pool.UnInit();
        pool.Stop();
        stopped.set_value();
    }});
    QVERIFY2(returned(stopReturned), "UnInit and Stop from a task return instead of joining their own worker");
    const QStringList warnings = WarningLog::warnings();
    QCOMPARE(warnings.size(), 2);
    QVERIFY2(warnings.first().contains(QLatin1String("refused")), qPrintable(warnings.first()));

    // Refused means untouched: the pool still runs tasks and still stops once from outside.
    std::promise<void> ran;
    auto later = ran.get_future();
    pool.AddTask(Task{[&ran] { ran.set_value(); }});
    QVERIFY(later.wait_for(kBoundedWait) == std::future_status::ready);
    auto stopper = std::async(std::launch::async, [&pool] { pool.UnInit(); });
    QVERIFY(returned(stopper));
    std::atomic<bool> dropped{true};
    pool.AddTask(Task{[&dropped] { dropped = false; }});
    std::this_thread::sleep_for(kBlockedProbe);
    QVERIFY(dropped.load());
}

void tst_ThreadPool::singleton()
{
    ThreadPool *pool = ThreadPool::GetInstance();
    QVERIFY(pool);
    QCOMPARE(ThreadPool::GetInstance(), pool);
    pool->Init(2);
    std::promise<void> ran;
    auto future = ran.get_future();
    pool->AddTask(Task{[&ran] { ran.set_value(); }});
    QVERIFY(future.wait_for(kBoundedWait) == std::future_status::ready);
    pool->UnInit();
}

QTEST_GUILESS_MAIN(tst_ThreadPool)
#include "tst_threadpool.moc"

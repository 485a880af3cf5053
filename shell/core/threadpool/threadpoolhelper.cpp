#include "threadpoolhelper.h"

#include "threadpool/taskqueue.h"

#include <QDebug>

#include <chrono>
#include <condition_variable>

namespace {

constexpr int kMaxPendingTasks = 10000;

// The program's quit waits at most a second for anything, and a task may be
// inside a call that cannot be interrupted (a picture's decode, a PDF page's
// drawing) for longer than that on a busy machine. So the stop waits this
// long in all for the running tasks, one deadline for every worker, and then
// leaves the workers still inside one.
constexpr std::chrono::milliseconds kStopWait{1000};

// The pool whose worker is the current thread, if any. Only compared, never
// followed: a left worker may outlive its pool.
thread_local const ThreadPoolHelper *t_workerOf = nullptr;

} // namespace

struct ThreadPoolHelper::Shared
{
    explicit Shared(int capacity)
        : queue(capacity)
    {
    }

    TaskQueue queue;
    // Guards `stopping` and every WorkerState.
    std::mutex mutex;
    std::condition_variable workerEnded;
    bool stopping = false;
};

struct ThreadPoolHelper::WorkerState
{
    bool inTask = false;
    bool ended = false;
};

ThreadPoolHelper::ThreadPoolHelper()
    : m_shared(std::make_shared<Shared>(kMaxPendingTasks))
{
}

ThreadPoolHelper::~ThreadPoolHelper()
{
    // A joinable std::thread ends the process when destroyed.
    UnInit();
}

void ThreadPoolHelper::Init(int count)
{
    Start(count);
}

void ThreadPoolHelper::AddTask(const Task &task)
{
    m_shared->queue.Put(task);
}

void ThreadPoolHelper::AddTask(Task &&task)
{
    m_shared->queue.Put(task);
}

void ThreadPoolHelper::UnInit()
{
    // A worker would wait for the task that is calling.
    if (t_workerOf == this) {
        qWarning() << "ThreadPoolHelper::UnInit called from a task of the same pool: refused";
        return;
    }
    std::call_once(m_stopFlag, [this] { StopThreadGroup(); });
}

void ThreadPoolHelper::Stop()
{
    UnInit();
}

void ThreadPoolHelper::Start(int count)
{
    for (int i = 0; i < count; ++i) {
        auto state = std::make_shared<WorkerState>();
        m_threadGroup.push_back(Worker{std::thread(&ThreadPoolHelper::RunInThread, m_shared, state, this), state});
    }
}

void ThreadPoolHelper::RunInThread(std::shared_ptr<Shared> shared, std::shared_ptr<WorkerState> state,
                                   const ThreadPoolHelper *owner)
{
    t_workerOf = owner;
    Task task;
    // A false Take means the queue was stopped; the pool is going down.
    while (shared->queue.Take(task)) {
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            // Taken as the stop came: it has not started, so it is dropped
            // like the rest, and the stop can count on this worker's end.
            if (shared->stopping)
                break;
            state->inTask = true;
        }
        task.func();
        // What the task holds goes now, not when the worker next wakes.
        task = Task();
        std::lock_guard<std::mutex> lock(shared->mutex);
        state->inTask = false;
    }
    task = Task();
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        state->ended = true;
    }
    // The pool may be gone by now; `shared` is this worker's own.
    shared->workerEnded.notify_all();
}

void ThreadPoolHelper::StopThreadGroup()
{
    m_stopped = true;
    const auto deadline = std::chrono::steady_clock::now() + kStopWait;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    m_shared->queue.Stop();

    std::unique_lock<std::mutex> lock(m_shared->mutex);
    m_shared->workerEnded.wait_until(lock, deadline, [this] {
        for (const Worker &worker : m_threadGroup) {
            if (!worker.state->ended)
                return false;
        }
        return true;
    });
    // A worker that has ended is joined at once. One that has not is left:
    // it is inside a task or, on a machine so busy that it did not get the
    // processor within the whole wait, on its way out; joining it could
    // wait any time.
    std::list<Worker> left;
    int leftInTask = 0;
    for (auto it = m_threadGroup.begin(); it != m_threadGroup.end();) {
        auto next = std::next(it);
        if (!it->state->ended) {
            leftInTask += it->state->inTask ? 1 : 0;
            left.splice(left.end(), m_threadGroup, it);
        }
        it = next;
    }
    lock.unlock();

    for (Worker &worker : left)
        worker.thread.detach();
    if (leftInTask > 0)
        qWarning() << "ThreadPoolHelper: stopped with" << leftInTask << "task(s) still running; their workers are left";
    for (Worker &worker : m_threadGroup) {
        if (worker.thread.joinable())
            worker.thread.join();
    }
    m_threadGroup.clear();
}

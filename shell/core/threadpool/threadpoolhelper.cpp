#include "threadpoolhelper.h"

#include "threadpool/taskqueue.h"

#include <QDebug>

namespace {

constexpr int kMaxPendingTasks = 10000;

// The pool whose worker is the current thread, if any.
thread_local const ThreadPoolHelper *t_workerOf = nullptr;

} // namespace

ThreadPoolHelper::ThreadPoolHelper()
    : m_queue(new TaskQueue(kMaxPendingTasks))
    , m_running(false)
{
}

ThreadPoolHelper::~ThreadPoolHelper()
{
    // Workers still running would use the queue after it is gone, and a
    // joinable std::thread ends the process when destroyed.
    UnInit();
    delete m_queue;
}

void ThreadPoolHelper::Init(int count)
{
    Start(count);
}

void ThreadPoolHelper::AddTask(const Task &task)
{
    m_queue->Put(task);
}

void ThreadPoolHelper::AddTask(Task &&task)
{
    m_queue->Put(task);
}

void ThreadPoolHelper::UnInit()
{
    // A worker would join itself (or wait for the task that is calling).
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
    m_running.exchange(true);
    for (int i = 0; i < count; ++i)
        m_threadGroup.push_back(std::make_shared<std::thread>(&ThreadPoolHelper::RunInThread, this));
}

void ThreadPoolHelper::RunInThread()
{
    t_workerOf = this;
    Task task;
    // A false Take means the queue was stopped; the pool is going down.
    while (m_running && m_queue->Take(task)) {
        if (!m_running)
            return;
        task.func();
        // What the task holds goes now, not when the worker next wakes.
        task = Task();
    }
}

void ThreadPoolHelper::StopThreadGroup()
{
    m_stopped = true;
    m_queue->Stop();
    m_running.exchange(false);
    for (const auto &thread : m_threadGroup) {
        if (thread->joinable())
            thread->join();
    }
    m_threadGroup.clear();
}

#pragma once

#include "vorncore_global.h"

#include "threadpool/task.h"

#include <list>
#include <memory>
#include <mutex>
#include <thread>

// A fixed set of workers fed by one bounded queue (10,000 tasks). A worker
// takes one task at a time, the oldest pending, so a burst runs on as many
// workers as there are tasks; tasks start in the order added, and with one
// worker they also end in that order.
//
// Init, UnInit and Stop: one controlling thread (the GUI thread). AddTask:
// any thread; it blocks while the queue is full.
class VORNCORE_EXPORT ThreadPoolHelper
{
public:
    ThreadPoolHelper();
    virtual ~ThreadPoolHelper();

    ThreadPoolHelper(const ThreadPoolHelper &) = delete;
    ThreadPoolHelper &operator=(const ThreadPoolHelper &) = delete;

    void Init(int count);
    void AddTask(const Task &task);
    void AddTask(Task &&task);
    // Drops what has not started and waits for the running tasks, one second
    // at most in all; the workers that have ended by then are joined, one
    // still inside a task is left to end by itself (it needs nothing of this
    // object).
    // Only the first call of UnInit or Stop does anything. Called from a
    // task of this pool it is refused with a warning and does nothing.
    void UnInit();
    void Stop();
    // Whether a task added now is run: Init has started workers and neither
    // UnInit nor Stop has come yet. The controlling thread only.
    bool IsRunning() const { return !m_stopped && !m_threadGroup.empty(); }

private:
    struct Shared;
    struct WorkerState;
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<WorkerState> state;
    };

    void Start(int count);
    static void RunInThread(std::shared_ptr<Shared> shared, std::shared_ptr<WorkerState> state,
                            const ThreadPoolHelper *owner);
    void StopThreadGroup();

    // The queue and the workers' states; each worker owns it too, so that a
    // worker left inside a task at the stop outlives this object safely.
    std::shared_ptr<Shared> m_shared;
    std::list<Worker> m_threadGroup;
    std::once_flag m_stopFlag;
    bool m_stopped = false;
};

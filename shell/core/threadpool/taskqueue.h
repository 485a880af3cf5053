#pragma once

#include "threadpool/task.h"

#include <condition_variable>
#include <list>
#include <mutex>

// Bounded first-in-first-out queue of the pool. Any thread may call every
// method; the mutex is held only inside them.
class TaskQueue
{
public:
    explicit TaskQueue(int capacity);

    TaskQueue(const TaskQueue &) = delete;
    TaskQueue &operator=(const TaskQueue &) = delete;

    // Blocks while the queue is full; drops the task once the queue is stopped.
    void Put(const Task &task);
    // Blocks while the queue is empty; hands over the oldest pending task, one
    // a call, so that a burst is spread over every worker that wakes for it.
    // Returns false, with out untouched, once the queue is stopped, whatever
    // is still pending.
    bool Take(Task &out);
    void Stop();

private:
    std::list<Task> m_tasks;
    std::mutex m_mutex;
    std::condition_variable m_notEmpty;
    std::condition_variable m_notFull;
    int m_capacity;
    bool m_stopped = false;
};

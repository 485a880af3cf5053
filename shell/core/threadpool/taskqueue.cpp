#include "taskqueue.h"

TaskQueue::TaskQueue(int capacity)
    : m_capacity(capacity)
{
}

void TaskQueue::Put(const Task &task)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopped) {
        if (m_tasks.size() < static_cast<size_t>(m_capacity)) {
            m_tasks.push_back(task);
            m_notEmpty.notify_one();
            break;
        }
        m_notFull.wait(lock);
    }
}

bool TaskQueue::Take(Task &out)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_notEmpty.wait(lock, [this] { return m_stopped || !m_tasks.empty(); });
    if (m_stopped)
        return false;
    out = std::move(m_tasks.front());
    m_tasks.pop_front();
    m_notFull.notify_one();
    // A Put's wake-up may have gone to a worker that this one beat to the
    // task; while tasks are left, one more sleeping worker is woken for them.
    if (!m_tasks.empty())
        m_notEmpty.notify_one();
    return true;
}

void TaskQueue::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    m_notFull.notify_all();
    m_notEmpty.notify_all();
}

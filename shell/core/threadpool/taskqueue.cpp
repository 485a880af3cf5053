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

void TaskQueue::Take(std::list<Task> &out)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopped) {
        if (m_tasks.empty()) {
            m_notEmpty.wait(lock);
            continue;
        }
        out.clear();
        out.swap(m_tasks);
        m_notFull.notify_one();
        break;
    }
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

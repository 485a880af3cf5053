#pragma once

// One processor shared by a thread of this process and threads that spin,
// so that the thread's CPU time is a fraction of the wall time it takes,
// as on a very busy machine. Linux only.

#include <QString>

#include <atomic>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

class CrowdedProcessor
{
public:
    CrowdedProcessor() = default;
    CrowdedProcessor(const CrowdedProcessor &) = delete;
    CrowdedProcessor &operator=(const CrowdedProcessor &) = delete;
    // Stops the spinners and gives the thread back all the processors it
    // had. An object never destroyed leaves them spinning to the process's
    // end.
    ~CrowdedProcessor()
    {
        m_spin = false;
        for (std::thread &spinner : m_spinners)
            spinner.join();
        if (m_tid > 0)
            sched_setaffinity(m_tid, sizeof m_allowed, &m_allowed);
    }

    // Puts thread tid (of this process) and `spinners` spinning threads on
    // the first processor this process may use. False when the thread's
    // processors cannot be set.
    bool crowd(const QString &tid, int spinners)
    {
        if (m_tid > 0 || sched_getaffinity(0, sizeof m_allowed, &m_allowed) != 0)
            return false;
        int processor = 0;
        while (!CPU_ISSET(processor, &m_allowed))
            ++processor;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processor, &one);
        if (sched_setaffinity(pid_t(tid.toInt()), sizeof one, &one) != 0)
            return false;
        m_tid = pid_t(tid.toInt());
        for (int i = 0; i < spinners; ++i) {
            m_spinners.emplace_back([this, one] {
                pthread_setaffinity_np(pthread_self(), sizeof one, &one);
                while (m_spin.load(std::memory_order_relaxed)) {
                }
            });
        }
        return true;
    }

private:
    std::atomic<bool> m_spin{true};
    std::vector<std::thread> m_spinners;
    cpu_set_t m_allowed{};
    pid_t m_tid = 0;
};

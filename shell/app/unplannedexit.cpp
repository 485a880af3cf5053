#include "unplannedexit.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include <unistd.h>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<bool> g_ending{false};
std::thread::id g_owner;

UnplannedExit::SaveFunction &saveFunction()
{
    // Never destroyed: it must still be there when exit() runs.
    static auto *save = new UnplannedExit::SaveFunction;
    return *save;
}

void onExit(int status, void *)
{
    if (!g_armed.load() || g_ending.exchange(true))
        return;
    if (std::this_thread::get_id() == g_owner && saveFunction())
        saveFunction()();
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace

namespace UnplannedExit {

void arm(SaveFunction save)
{
    saveFunction() = std::move(save);
    g_owner = std::this_thread::get_id();
    // Exit handlers run in the reverse order of their registration, the
    // destructors of function-local and global statics among them: a new
    // registration runs before the statics the start created until now.
    ::on_exit(&onExit, nullptr);
    g_armed.store(true);
}

void disarm()
{
    g_armed.store(false);
}

bool isArmed()
{
    return g_armed.load();
}

} // namespace UnplannedExit

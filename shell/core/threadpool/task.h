#pragma once

#include <functional>

// One unit of work for the pool; it is copied into the queue and must not throw.
struct Task
{
    std::function<void()> func;
};

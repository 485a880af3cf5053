#pragma once

#include "vorncore_global.h"

#include "threadpool/threadpoolhelper.h"

// The process-wide pool. GetInstance is first called on the GUI thread.
class VORNCORE_EXPORT ThreadPool : public ThreadPoolHelper
{
public:
    static ThreadPool *GetInstance();

private:
    ThreadPool() = default;
};

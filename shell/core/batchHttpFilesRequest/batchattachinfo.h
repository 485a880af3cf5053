#pragma once

#include <functional>

// Reports a progress value for one download; bound to its worker.
using BatchProgressReporter = std::function<void(double value)>;
// A hook run on the download's worker thread: (id, code, reporter) -> code.
using BatchTaskHook = std::function<int(int id, int code, BatchProgressReporter reporter)>;

// Optional hooks of one download. beforeTask runs before the request (its
// result is not used); afterTask runs after a download that was not
// cancelled and its result becomes the download's code.
struct BatchAttachInfo
{
    BatchTaskHook beforeTask;
    BatchTaskHook afterTask;
};

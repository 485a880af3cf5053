#pragma once

// CPU time of the threads of this process, which a busy machine does not
// stretch: the clock of a thread found by its name (as the product names its
// worker threads), read from /proc; the calling thread's own clock is
// ThreadCpu's.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include "threadcpu.h"

namespace ThreadTime {

inline QByteArray taskFile(const QString &tid, const char *name)
{
    QFile file(QStringLiteral("/proc/self/task/%1/%2").arg(tid, QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The id of the thread of this process called name (its comm), or an empty
// string.
inline QString threadNamed(const QByteArray &name)
{
    const QStringList tids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tid : tids) {
        if (taskFile(tid, "comm").trimmed() == name)
            return tid;
    }
    return {};
}

// CPU time in nanoseconds of thread tid of this process (the scheduler's
// own count, to the nanosecond), or -1.
inline qint64 threadNs(const QString &tid)
{
    if (tid.isEmpty())
        return -1;
    const QByteArray stat = taskFile(tid, "schedstat");
    bool ok = false;
    const qint64 ns = stat.split(' ').value(0).toLongLong(&ok);
    return ok ? ns : -1;
}

// Whether thread tid is asleep waiting on a lock or condition (a futex), as
// a worker with nothing to do is; false for a thread that runs or that does
// not exist.
inline bool threadWaiting(const QString &tid)
{
    if (tid.isEmpty())
        return false;
    const QByteArray stat = taskFile(tid, "stat");
    const int end = stat.lastIndexOf(')');
    if (end < 0 || stat.mid(end + 2, 1) != "S")
        return false;
    return taskFile(tid, "wchan").contains("futex");
}

} // namespace ThreadTime

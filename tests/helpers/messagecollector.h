#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Qt's messages of every thread (a worker's refusals among them), kept for a
// test's checks; the test's own figures (qInfo) are shown as well.
namespace MessageCollector {

namespace Detail {
inline QMutex lock;
inline QStringList messages;
inline QtMessageHandler previous = nullptr;

inline void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtInfoMsg && previous)
        previous(type, context, text);
    QMutexLocker locker(&lock);
    messages << text;
}
} // namespace Detail

// From now on, until uninstall().
inline void install()
{
    Detail::previous = qInstallMessageHandler(Detail::collect);
}

inline void uninstall()
{
    qInstallMessageHandler(Detail::previous);
}

// What was kept since the last take() or clear().
inline QStringList all()
{
    QMutexLocker locker(&Detail::lock);
    return Detail::messages;
}

inline QStringList take()
{
    QMutexLocker locker(&Detail::lock);
    QStringList taken;
    taken.swap(Detail::messages);
    return taken;
}

inline void clear()
{
    take();
}

} // namespace MessageCollector

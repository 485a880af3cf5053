#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

// Starts a Python test peer with Debian's interpreter (the one that has the
// protobuf and cryptography modules) and reads the "PORT n" line the peer
// prints once it listens; later output stays unread for the caller.
namespace PythonPeer {

constexpr int kStartTimeoutMs = 15000;
constexpr int kStopTimeoutMs = 3000;

// The port, or 0 when the peer did not come up in time.
inline quint16 start(QProcess &process, const QString &script, const QStringList &arguments = {})
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{script} + arguments);
    if (!process.waitForStarted(kStartTimeoutMs))
        return 0;
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!process.canReadLine() && !deadline.hasExpired()) {
        if (!process.waitForReadyRead(500) && process.state() != QProcess::Running)
            return 0;
    }
    if (!process.canReadLine())
        return 0;
    const QByteArray line = process.readLine().trimmed();
    if (!line.startsWith("PORT "))
        return 0;
    return static_cast<quint16>(line.mid(5).toUInt());
}

// Closing its input asks the peer to end; it is killed when it does not.
inline void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.closeWriteChannel();
    if (!process.waitForFinished(kStopTimeoutMs)) {
        process.kill();
        process.waitForFinished(kStopTimeoutMs);
    }
}

} // namespace PythonPeer

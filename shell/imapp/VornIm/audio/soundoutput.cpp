/*
 * Finds out once per process whether a PulseAudio-style sound server can be reached. available()
 * runs probe() on its first call and keeps the answer, so a server started later goes unnoticed.
 * probe() takes a non-blank PULSE_SERVER as a yes without connecting; otherwise it tries the paths
 * from serverSockets() in order and stops at the first that accepts.
 */
#include "audio/soundoutput.h"

#include <QDebug>
#include <QLocalSocket>

namespace Imx {
namespace SoundOutput {

namespace {
constexpr int kProbeTimeoutMs = 300;
const char kSocketName[] = "/native";
} // namespace

QStringList serverSockets(const QProcessEnvironment &env, const QStringList &systemFolders)
{
    QStringList sockets;
    const QString runtimePath = env.value(QStringLiteral("PULSE_RUNTIME_PATH"));
    if (!runtimePath.isEmpty())
        sockets << runtimePath + QLatin1String(kSocketName);
    const QString runtimeDir = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!runtimeDir.isEmpty())
        sockets << runtimeDir + QStringLiteral("/pulse") + QLatin1String(kSocketName);
    for (const QString &folder : systemFolders)
        sockets << folder + QLatin1String(kSocketName);
    // PULSE_RUNTIME_PATH=/run/user/7/pulse and XDG_RUNTIME_DIR=/run/user/7 both give
    // /run/user/7/pulse/native; keeping the first avoids waiting on it twice.
    sockets.removeDuplicates();
    return sockets;
}

bool probe(const QProcessEnvironment &env, const QStringList &systemFolders, int timeoutMs)
{
    if (!env.value(QStringLiteral("PULSE_SERVER")).trimmed().isEmpty())
        return true;
    for (const QString &path : serverSockets(env, systemFolders)) {
        QLocalSocket socket;
        socket.connectToServer(path);
        // The limit applies to each path, so four unresponsive sockets at 300 ms can block for
        // about 1.2 s.
        if (socket.state() == QLocalSocket::ConnectedState || socket.waitForConnected(timeoutMs)) {
            socket.abort();
            return true;
        }
    }
    return false;
}

bool available()
{
    static const bool found = [] {
        const bool ok = probe(QProcessEnvironment::systemEnvironment(),
                              {QStringLiteral("/run/pulse"), QStringLiteral("/var/run/pulse")}, kProbeTimeoutMs);
        if (!ok)
            qInfo() << "no sound server: voice messages are not played";
        return ok;
    }();
    return found;
}

} // namespace SoundOutput
} // namespace Imx

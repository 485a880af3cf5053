#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs json_canon.py (Debian's python3, not our JSON code) on a file or on
// bytes and returns its canonical one-line form; empty with error filled
// when the peer rejects the input or cannot run.
namespace JsonCanon {

constexpr auto kPython = "/usr/bin/python3";
constexpr int kPeerTimeoutMs = 20 * 1000;

inline QByteArray run(const QStringList &arguments, const QByteArray &input, QString *error)
{
    QProcess peer;
    peer.start(QString::fromLatin1(kPython),
               QStringList{QStringLiteral(VORN_SOURCE_DIR "/tests/peers/json_canon.py")} + arguments);
    if (!peer.waitForStarted(kPeerTimeoutMs)) {
        if (error)
            *error = QStringLiteral("python3 did not start");
        return {};
    }
    peer.write(input);
    peer.closeWriteChannel();
    if (!peer.waitForFinished(kPeerTimeoutMs) || peer.exitStatus() != QProcess::NormalExit || peer.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(peer.readAllStandardError());
        return {};
    }
    return peer.readAllStandardOutput().trimmed();
}

inline QByteArray ofFile(const QString &path, QString *error = nullptr)
{
    return run({path}, {}, error);
}

inline QByteArray ofBytes(const QByteArray &bytes, QString *error = nullptr)
{
    return run({QStringLiteral("-")}, bytes, error);
}

} // namespace JsonCanon

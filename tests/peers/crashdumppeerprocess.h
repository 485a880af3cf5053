#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// Drives crash_dump_peer.py (the dump server and IP-lookup stand-in) on a
// free loopback port.
class CrashDumpPeerProcess
{
public:
    CrashDumpPeerProcess() = default;
    ~CrashDumpPeerProcess();

    bool start();
    void stop();

    QString url(const QString &pathAndQuery = QString()) const;
    bool configure(const QJsonObject &settings);
    // Recorded requests, oldest first.
    QJsonArray requests() const;
    QJsonArray requests(const QString &path) const;

private:
    QByteArray call(const QString &path, const QByteArray &body, bool post) const;

    QProcess m_process;
    quint16 m_port = 0;
};

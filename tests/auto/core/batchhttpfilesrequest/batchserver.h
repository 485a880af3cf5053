#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// The python3 peer tests/peers/batch_download_server.py on a free loopback port.
class BatchServer
{
public:
    BatchServer() = default;
    ~BatchServer();

    // Extra arguments go to the server (TLS certificate and key).
    bool start(const QStringList &arguments = {});
    void stop();

    QString url(const QString &pathAndQuery) const;

    // Tags of the requests the server has read, in arrival order.
    QStringList started() const;
    // Tags of the requests the server has finished handling.
    QStringList ended() const;
    int maxActive() const;
    void clearLog() const;
    void release(const QString &tag) const;
    void releaseAll() const;
    // Lets every held request go and forgets what the last test did.
    void reset() const;

private:
    QByteArray get(const QString &pathAndQuery) const;
    QJsonObject log() const;
    QStringList tagsOf(const QString &event) const;

    QProcess m_process;
    quint16 m_port = 0;
    bool m_tls = false;
};

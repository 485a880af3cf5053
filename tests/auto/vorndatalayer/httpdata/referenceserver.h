#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// tests/peers/reference_data_server.py on a free loopback port, driven over
// its standard input.
class ReferenceServer
{
public:
    ReferenceServer() = default;
    ~ReferenceServer();

    bool start();
    QString baseUrl() const;

    struct Answer
    {
        int status = 200;
        int delayMs = 0;
        bool silent = false;
        // Blanks appended by the server up to this size (0: none).
        qint64 padTo = 0;
    };
    bool route(const QString &path, const QByteArray &body, const Answer &answer);
    bool route(const QString &path, const QByteArray &body) { return route(path, body, Answer()); }
    bool unroute(const QString &path);
    bool reset();
    // GETs the server received for path since the last reset; -1 when the
    // peer did not answer.
    int hits(const QString &path);

private:
    QJsonObject command(const QJsonObject &request);

    QProcess m_process;
    quint16 m_port = 0;
};

#pragma once

#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// The python3 peer of tests/peers/http_test_server.py on a free loopback port.
class TestServer
{
public:
    TestServer() = default;
    ~TestServer();

    // Extra arguments go to the server (TLS certificate and key).
    bool start(const QStringList &arguments = {});
    void stop();

    QString url(const QString &pathAndQuery, const QString &scheme = QStringLiteral("http")) const;

    // What the server saw, read with a plain network manager of the test.
    QJsonArray log(bool clear = false) const;
    // Start and end times (seconds since the epoch) of the request with this tag.
    bool span(const QString &tag, double *start, double *end) const;
    bool saw(const QString &tag) const;

private:
    QProcess m_process;
    quint16 m_port = 0;
    bool m_tls = false;
};

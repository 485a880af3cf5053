#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QProcess>
#include <QString>

// Drives tests/peers/quote_http_server.py from a Qt test: a canned-reply
// HTTP server on a free loopback port that records every request.
class QuoteHttpPeer
{
public:
    QuoteHttpPeer() = default;
    ~QuoteHttpPeer();

    bool start();
    void stop();

    QString baseUrl() const;

    bool setReply(const QString &path, const QByteArray &body, int status = 200, int delayMs = 0);
    bool reset();
    // Every request received since the last reset, oldest first.
    QJsonArray requests();

private:
    QByteArray control(const QString &path, const QByteArray &body, bool post);

    QProcess m_process;
    quint16 m_port = 0;
};

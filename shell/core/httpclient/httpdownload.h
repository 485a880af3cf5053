#pragma once

#include "httpclient/httphlper.h"

#include <QByteArray>
#include <QNetworkReply>

class ReplySizeLimit;

// The working helper: sends through the manager it was given, arms the
// time-out and turns the reply's progress and end into the caller's callbacks.
// Every request it sends ends exactly once, from the event loop.
class HttpDownLoad : public HttpHelper
{
    Q_OBJECT
public:
    explicit HttpDownLoad(QObject *parent = nullptr, QNetworkAccessManager *manager = nullptr);

    qint64 get() override;
    qint64 post(const QByteArray &body, QString contentType) override;
    void abort() override;

private slots:
    void slotReplyFinished();
    void slotDownloadProgress(qint64 received, qint64 total);
    void slotReadyRead();

private:
    qint64 watch(QNetworkReply *reply);
    // Ends the request with `code` on the next turn of the event loop.
    qint64 endLater(QNetworkReply::NetworkError code);
    void end(QNetworkReply::NetworkError code, const QByteArray &body);

    bool m_ended = false;
    QByteArray m_body;
    ReplySizeLimit *m_limit = nullptr; // a child of m_reply
};

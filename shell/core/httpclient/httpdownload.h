#pragma once

#include "httpclient/httphlper.h"

class QNetworkReply;

// The working helper: sends through the manager it was given, arms the
// time-out and turns the reply's progress and end into the caller's callbacks.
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

private:
    qint64 watch(QNetworkReply *reply);
};

#pragma once

#include <QByteArray>
#include <QString>

class HttpHelper;

// One request waiting in HttpClient's queue.
struct HttpReqItem
{
    qint64 reqId = -1;
    HttpHelper *helper = nullptr;
    int method = 0; // 0 GET, 1 POST
    QByteArray body;
    QString contentType = QStringLiteral("application/json");
};

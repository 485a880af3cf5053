#pragma once

#include <QByteArray>
#include <QNetworkReply>

#include <functional>

// The caller's side of one queued request; any member may be left empty.
struct HttpClientCallBack
{
    // The request ended without a network error; body is the whole response body.
    std::function<void(qint64 id, const QByteArray &body)> finished;
    // Download progress, only while both numbers are non-zero (total -1: unknown).
    std::function<void(qint64 id, qint64 received, qint64 total)> progress;
    // The request ended with a network error, its time-out included.
    std::function<void(qint64 id, QNetworkReply::NetworkError code)> error;
};

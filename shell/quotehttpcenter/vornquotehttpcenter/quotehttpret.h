#pragma once

#include <QString>

#include <limits>

// The header every callback of the HTTP quote center receives first.
struct QuoteHttpRet
{
    // The reply could not be read: no JSON, or an envelope without an integer "code".
    static constexpr int kJsonErrorCode = -1;

    qint64 reqId = std::numeric_limits<qint64>::max();
    // The server's "code" (0: success), kJsonErrorCode, or the QNetworkReply::NetworkError of a transport failure.
    int code = kJsonErrorCode;
    QString message;
};

#include "replytruncation.h"

#include <QNetworkReply>

bool replyBodyTruncated(const QNetworkReply *reply, qint64 bodyBytes)
{
    if (!reply)
        return false;
    // A compressed body is counted after decoding; its length header does not apply.
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return false;
    bool known = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    return known && announced >= 0 && bodyBytes < announced;
}

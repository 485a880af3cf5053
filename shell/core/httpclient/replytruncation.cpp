#include "replytruncation.h"

#include <QNetworkReply>

bool replyBodyTruncated(const QNetworkReply *reply, qint64 bodyBytes)
{
    if (!reply)
        return false;
    // A compressed body (ReplySizeLimit refuses one, as every request asks for
    // none) is not measured by its length header, which counts compressed bytes.
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return false;
    bool known = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    return known && announced >= 0 && bodyBytes < announced;
}

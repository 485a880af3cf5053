/*
 * Reduces a URL to what may stand in a log, through QUrl when it parses and by cutting the text
 * when it does not.
 */
#include "urlforlog.h"

#include "log/vornlog.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace httpclient {

QString urlForLog(const QString &url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid()) {
        // A missing mark gives index -1, and left(-1) keeps the whole text.
        QString head = url.left(url.indexOf(QLatin1Char('#')));
        head = head.left(head.indexOf(QLatin1Char('?')));
        const int at = head.lastIndexOf(QLatin1Char('@'));
        const int scheme = head.indexOf(QLatin1String("://"));
        // With the scheme separator at 4 and the at sign at 10, four characters go from index 7,
        // the at sign included.
        if (at >= 0 && scheme >= 0 && at > scheme)
            head.remove(scheme + 3, at - scheme - 2);
        // As it came, a server's address among them: its line ends too.
        return VornLog::peerText(head);
    }
    QString text = parsed.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (parsed.hasQuery()) {
        QStringList keys;
        const auto items = QUrlQuery(parsed).queryItems(QUrl::FullyEncoded);
        for (const auto &item : items)
            keys << item.first + QLatin1Char('=');
        text += QLatin1Char('?') + keys.join(QLatin1Char('&'));
    }
    return text;
}

} // namespace httpclient

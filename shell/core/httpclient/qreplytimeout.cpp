#include "qreplytimeout.h"

#include <QNetworkReply>
#include <QTimer>

QReplyTimeout::QReplyTimeout(QNetworkReply *reply, int ms)
    : QObject(reply)
{
    if (reply && reply->isRunning())
        QTimer::singleShot(ms, Qt::PreciseTimer, this, &QReplyTimeout::onTimeout);
}

bool QReplyTimeout::hasTimedOut() const
{
    return m_timedOut;
}

void QReplyTimeout::onTimeout()
{
    auto *reply = qobject_cast<QNetworkReply *>(parent());
    if (reply && reply->isRunning()) {
        m_timedOut = true;
        reply->abort();
    }
}

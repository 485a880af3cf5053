/*
 * Aborts a reply still running when its single-shot timer fires, and remembers having done so.
 */
#include "qreplytimeout.h"

#include <QNetworkReply>

QReplyTimeout::QReplyTimeout(QNetworkReply *reply, int ms)
    : QObject(reply)
    , m_timer(this)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &QReplyTimeout::onTimeout);
    if (reply && reply->isRunning()) {
        connect(reply, &QNetworkReply::finished, &m_timer, &QTimer::stop);
        m_timer.start(ms);
    }
}

bool QReplyTimeout::hasTimedOut() const
{
    return m_timedOut;
}

void QReplyTimeout::onTimeout()
{
    auto *reply = qobject_cast<QNetworkReply *>(parent());
    if (reply && reply->isRunning()) {
        // Set before the abort, which emits finished before it returns: a handler called directly
        // from there must already see hasTimedOut() as true.
        m_timedOut = true;
        reply->abort();
    }
}

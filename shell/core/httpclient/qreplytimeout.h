#pragma once

#include <QObject>
#include <QTimer>

class QNetworkReply;

// Aborts the reply it is a child of once ms milliseconds have passed and the
// reply still runs. Its timer stops when the reply finishes and goes with
// this object, which goes with the reply: an answered request keeps no
// timer until its time-out would have passed.
class QReplyTimeout : public QObject
{
    Q_OBJECT
public:
    QReplyTimeout(QNetworkReply *reply, int ms);

    bool hasTimedOut() const;

private slots:
    void onTimeout();

private:
    QTimer m_timer;
    bool m_timedOut = false;
};

#pragma once

#include <QObject>

class QNetworkReply;

// Aborts the reply it is a child of once ms milliseconds have passed and the
// reply still runs. Destroyed with the reply.
class QReplyTimeout : public QObject
{
    Q_OBJECT
public:
    QReplyTimeout(QNetworkReply *reply, int ms);

    bool hasTimedOut() const;

private slots:
    void onTimeout();

private:
    bool m_timedOut = false;
};

#pragma once

#include "vorncore_global.h"

#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>

class QTcpSocket;
class QTimer;

// The manager every request to the outside is made through. Over plain http
// without a proxy Qt's own HTTP layer reads its socket unbuffered: inside
// one chunk of a chunked answer its network thread reads on for as long as
// the server keeps the socket full, before any of it reaches the reply, so
// no owner and no limit can stop it in time. Exactly those requests are
// answered by a reply of ours (BoundedReply) that reads the connection only
// while what it holds for its reader is below its read buffer size. Every
// other request (https, through a proxy, other schemes, or asking for what
// the reply does not do) goes to Qt as before: there Qt's socket has a
// bounded read buffer and its reading stops each time that is drained.
// As Qt does, the connections our replies end cleanly are kept a while and
// used again for the next request to the same host and port.
class VORNCORE_EXPORT BoundedAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    // Idle connections kept per host and port, as many as Qt opens.
    static constexpr int kMaxIdlePerHost = 6;
    // How long an idle connection is kept when the server does not say
    // (Keep-Alive: timeout=), and at most when it does.
    static constexpr int kIdleMs = 30000;

    explicit BoundedAccessManager(QObject *parent = nullptr);
    ~BoundedAccessManager() override;

    // True when a request would be answered by our own reply.
    bool readsItself(Operation op, const QNetworkRequest &request, QIODevice *outgoingData = nullptr) const;
    // Qt's own layer, for a redirect of ours that leaves what we answer.
    QNetworkReply *qtRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData = nullptr);

    // A connected idle connection to host:port, now owned by the caller
    // (its parent is cleared); null when there is none.
    QTcpSocket *takeIdle(const QString &host, quint16 port);
    // Keeps a connection whose last answer ended exactly at its end, for
    // at most idleMs; it is closed when the server closes it or sends
    // anything while idle, and when the manager goes.
    void keepIdle(QTcpSocket *socket, const QString &host, quint16 port, int idleMs);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    bool throughProxy(const QUrl &url) const;
    void dropIdle(QTcpSocket *socket);

    struct Idle
    {
        QTcpSocket *socket;
        QTimer *timer;
    };
    QHash<QPair<QString, quint16>, QList<Idle>> m_idle;
};

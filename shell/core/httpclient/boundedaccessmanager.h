#pragma once

#include "vorncore_global.h"

#include <QNetworkAccessManager>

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
class VORNCORE_EXPORT BoundedAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit BoundedAccessManager(QObject *parent = nullptr);

    // True when a request would be answered by our own reply.
    bool readsItself(Operation op, const QNetworkRequest &request, QIODevice *outgoingData = nullptr) const;
    // Qt's own layer, for a redirect of ours that leaves what we answer.
    QNetworkReply *qtRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData = nullptr);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    bool throughProxy(const QUrl &url) const;
};

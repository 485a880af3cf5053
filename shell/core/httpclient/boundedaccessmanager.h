#pragma once

#include "vorncore_global.h"

#include <QNetworkAccessManager>

// The manager every request to the outside is made through. Over plain http
// without a proxy Qt's own HTTP layer reads its socket unbuffered: inside
// one chunk of a chunked answer its network thread reads on for as long as
// the server keeps the socket full, before any of it reaches the reply, so
// no owner and no limit can stop it in time. Exactly those requests are
// answered by libcurl (BoundedReply), whose transfer is paused while the
// reply holds its read buffer's worth for its reader. libcurl and what it
// needs are loaded from the library VornCurlReply, beside this one, when
// first needed (the program opens it on a worker as it starts): a start
// that links them pays for their load and for every symbol the program
// looks up past them. Every other request
// (https, through a proxy, other schemes, or asking for what the reply
// does not do) goes to Qt as before: there Qt's socket has a bounded read
// buffer and its reading stops each time that is drained. One curl multi
// handle serves the manager's replies on its thread, and its connection
// cache keeps the connections curl may use again.
class VORNCORE_EXPORT BoundedAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit BoundedAccessManager(QObject *parent = nullptr);
    ~BoundedAccessManager() override;

    // Opens the curl library on a worker thread and readies libcurl there,
    // so that the first plain-http request finds both done and a start does
    // not wait for them.
    static void openCurlInBackground();

    // True when a request would be answered by curl.
    bool readsItself(Operation op, const QNetworkRequest &request, QIODevice *outgoingData = nullptr) const;
    // Qt's own layer, for a redirect that leaves what curl answers.
    QNetworkReply *qtRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData = nullptr);
    // What the curl library keeps for this manager (its multi handle), made
    // there at the manager's first curl request; the manager deletes it
    // before its replies.
    QObject *curlMulti() const { return m_curlMulti; }
    void setCurlMulti(QObject *multi);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    bool throughProxy(const QUrl &url) const;

    QObject *m_curlMulti = nullptr;
};

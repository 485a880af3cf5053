#pragma once

#include "httpclient/httpclientcallback.h"

#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QReplyTimeout;

// Carries out one queued request of HttpClient. Lives on its owner's thread;
// every callback runs there. The owner calls, in this order: construct,
// setId, setParam, setFinishCallBack, then get or post once, maybe abort.
class HttpHelper : public QObject
{
    Q_OBJECT
public:
    using FinishCallBack = std::function<void(qint64 id)>;

    // Without a manager the helper makes one of its own.
    explicit HttpHelper(QObject *parent = nullptr, QNetworkAccessManager *manager = nullptr);
    ~HttpHelper() override;

    void setParam(const QString &url, HttpClientCallBack cb, int timeout);
    void setId(qint64 id);
    // The most body bytes the answer may carry; <= 0: no limit.
    void setMaxBytes(qint64 maxBytes) { m_maxBytes = maxBytes; }
    qint64 getId() const;
    void setFinishCallBack(FinishCallBack cb);

    // Both return the id, or -1 when the request could not be sent. A
    // working helper never returns -1: a request that fails before any answer
    // (a scheme other than http or https, a reply that is in error when it
    // is made) ends through the error callback, from the event loop.
    virtual qint64 get();
    virtual qint64 post(const QByteArray &body, QString contentType);
    // Ends the request without calling any of the caller's callbacks.
    virtual void abort();

    // True while a caller's callback of any helper of this thread runs.
    static bool isDispatching();

    static QNetworkRequest buildRequest(const QString &url);
    // Only http and https are fetched. Qt would also open file:, data:, qrc:
    // and ftp: URLs, the first of them inside the call that makes the reply:
    // a URL from a server could read local files or block on a FIFO.
    static bool isFetchable(const QString &url);

protected:
    QPointer<QNetworkReply> m_reply;
    QNetworkAccessManager *m_manager;
    HttpClientCallBack m_callBack;
    qint64 m_id = -1;
    QString m_url;
    int m_timeout = -1;
    qint64 m_maxBytes = 0;
    QPointer<QReplyTimeout> m_replyTimeout;
    FinishCallBack m_finishCallBack;
};

// Marks the scope of a caller's callback for HttpHelper::isDispatching.
class HttpDispatchScope
{
public:
    HttpDispatchScope();
    ~HttpDispatchScope();
    HttpDispatchScope(const HttpDispatchScope &) = delete;
    HttpDispatchScope &operator=(const HttpDispatchScope &) = delete;
};

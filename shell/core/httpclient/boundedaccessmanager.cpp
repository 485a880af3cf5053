#include "boundedaccessmanager.h"

#include "httpclient/boundedreply.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTcpSocket>
#include <QTimer>

BoundedAccessManager::BoundedAccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
}

BoundedAccessManager::~BoundedAccessManager()
{
    for (const QList<Idle> &idle : qAsConst(m_idle)) {
        for (const Idle &one : idle) {
            one.socket->disconnect(this);
            one.socket->abort();
            delete one.socket;
        }
    }
    m_idle.clear();
}

QTcpSocket *BoundedAccessManager::takeIdle(const QString &host, quint16 port)
{
    const auto it = m_idle.find({host.toLower(), port});
    if (it == m_idle.end())
        return nullptr;
    QTcpSocket *found = nullptr;
    // The most recently kept first: the one the server is least likely to
    // have closed.
    while (!found && !it->isEmpty()) {
        const Idle one = it->takeLast();
        one.socket->disconnect(this);
        delete one.timer;
        if (one.socket->state() == QAbstractSocket::ConnectedState && one.socket->bytesAvailable() == 0) {
            found = one.socket;
        } else {
            one.socket->abort();
            one.socket->deleteLater();
        }
    }
    if (it->isEmpty())
        m_idle.erase(it);
    if (found)
        found->setParent(nullptr);
    return found;
}

void BoundedAccessManager::keepIdle(QTcpSocket *socket, const QString &host, quint16 port, int idleMs)
{
    QList<Idle> &idle = m_idle[{host.toLower(), port}];
    if (idle.size() >= kMaxIdlePerHost) {
        const Idle oldest = idle.takeFirst();
        oldest.socket->disconnect(this);
        oldest.socket->abort();
        oldest.socket->deleteLater();
    }
    socket->setParent(this);
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, socket] { dropIdle(socket); });
    // The server ended it, or speaks unasked: it is of no further use.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { dropIdle(socket); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { dropIdle(socket); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] { dropIdle(socket); });
    timer->start(qBound(0, idleMs, kIdleMs));
    idle.append({socket, timer});
}

void BoundedAccessManager::dropIdle(QTcpSocket *socket)
{
    for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
        for (int i = 0; i < it->size(); ++i) {
            if (it->at(i).socket != socket)
                continue;
            it->removeAt(i);
            if (it->isEmpty())
                m_idle.erase(it);
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
            return;
        }
    }
}

bool BoundedAccessManager::throughProxy(const QUrl &url) const
{
    // The proxies Qt would be offered for this address, in the order Qt
    // asks: the manager's factory, its own proxy, the application's.
    const QNetworkProxyQuery query(url);
    QList<QNetworkProxy> proxies;
    if (QNetworkProxyFactory *factory = proxyFactory())
        proxies = factory->queryProxy(query);
    else if (proxy().type() != QNetworkProxy::DefaultProxy)
        proxies.append(proxy());
    else
        proxies = QNetworkProxyFactory::proxyForQuery(query);
    // Qt takes the first one it can use for plain http: an http (caching)
    // proxy or a transparent one, NoProxy among the latter.
    for (const QNetworkProxy &candidate : proxies) {
        const bool caching = (candidate.capabilities() & QNetworkProxy::CachingCapability)
                             && (candidate.type() == QNetworkProxy::HttpProxy
                                 || candidate.type() == QNetworkProxy::HttpCachingProxy);
        if (caching || candidate.isTransparentProxy())
            return candidate.type() != QNetworkProxy::NoProxy;
    }
    return true; // none usable: Qt reports that itself
}

bool BoundedAccessManager::readsItself(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) const
{
    const QUrl url = request.url();
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 || url.host().isEmpty()
        || !url.userInfo().isEmpty())
        return false;
    switch (op) {
    case GetOperation:
    case PostOperation:
    case HeadOperation:
    case PutOperation:
    case DeleteOperation:
        break;
    case CustomOperation: {
        const QByteArray verb = request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
        if (verb.isEmpty())
            return false;
        for (char c : verb) {
            if (!(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z') && c != '-')
                return false;
        }
        break;
    }
    default:
        return false;
    }
    // What our reply does not do stays with Qt: a synchronous request, a
    // cache, cookies, strict transport security, a user-verified redirect.
    if (request.attribute(QNetworkRequest::SynchronousRequestAttribute).toBool() || cache()
        || isStrictTransportSecurityEnabled())
        return false;
    if (request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt()
            == QNetworkRequest::UserVerifiedRedirectPolicy
        || (!request.attribute(QNetworkRequest::RedirectPolicyAttribute).isValid()
            && redirectPolicy() == QNetworkRequest::UserVerifiedRedirectPolicy))
        return false;
    if (QNetworkCookieJar *jar = cookieJar()) {
        if (!jar->cookiesForUrl(url).isEmpty())
            return false;
    }
    // A body is sent by its length; one whose length nobody knows Qt keeps
    // whole before it sends it.
    if (outgoingData && outgoingData->isSequential() && !request.header(QNetworkRequest::ContentLengthHeader).isValid())
        return false;
    if (outgoingData && !outgoingData->isReadable())
        return false;
    return !throughProxy(url);
}

QNetworkReply *BoundedAccessManager::qtRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}

QNetworkReply *BoundedAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                   QIODevice *outgoingData)
{
    if (!readsItself(op, request, outgoingData))
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    return new BoundedReply(this, op, request, outgoingData);
}

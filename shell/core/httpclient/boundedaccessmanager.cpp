#include "boundedaccessmanager.h"

#include <QDebug>
#include <QFileInfo>
#include <QLibrary>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QThreadPool>

#include <dlfcn.h>

namespace {

using MakeReply = QNetworkReply *(*)(BoundedAccessManager *, int, const QNetworkRequest &, QIODevice *);
using Prepare = void (*)();

struct CurlLibrary
{
    MakeReply make = nullptr;
    Prepare prepare = nullptr;
};

// The curl library beside this one, opened once (by whichever thread asks
// first; the others wait for it); its functions null, and said once, when
// it cannot be opened.
const CurlLibrary &curlLibrary()
{
    static const CurlLibrary opened = []() -> CurlLibrary {
        Dl_info self{};
        if (dladdr(reinterpret_cast<void *>(&curlLibrary), &self) == 0 || !self.dli_fname) {
            qWarning() << "BoundedAccessManager: where this library lies is not known; plain http goes to Qt";
            return {};
        }
        QLibrary library(QFileInfo(QString::fromLocal8Bit(self.dli_fname)).absolutePath()
                         + QStringLiteral("/libVornCurlReply.so"));
        CurlLibrary found;
        found.make = reinterpret_cast<MakeReply>(library.resolve("vornCurlReply"));
        found.prepare = reinterpret_cast<Prepare>(library.resolve("vornCurlPrepare"));
        if (!found.make || !found.prepare) {
            qWarning() << "BoundedAccessManager: plain http goes to Qt:" << library.errorString();
            return {};
        }
        return found;
    }();
    return opened;
}

} // namespace

BoundedAccessManager::BoundedAccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
}

void BoundedAccessManager::openCurlInBackground()
{
    QThreadPool::globalInstance()->start([] {
        if (const Prepare prepare = curlLibrary().prepare)
            prepare();
    });
}

// Before the replies, which Qt's manager deletes as its children.
BoundedAccessManager::~BoundedAccessManager()
{
    delete m_curlMulti;
}

void BoundedAccessManager::setCurlMulti(QObject *multi)
{
    delete m_curlMulti;
    m_curlMulti = multi;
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
    // What curl's reply does not do stays with Qt: a synchronous request, a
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
    const MakeReply make = readsItself(op, request, outgoingData) ? curlLibrary().make : nullptr;
    if (!make)
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    return make(this, op, request, outgoingData);
}

/*
 * Collects the hardware address, the IP address and the system name in the constructor, after
 * which the getters only return stored strings. The IP address comes from a web lookup bounded in
 * time and size; when that yields nothing, a local IPv4 address takes its place. The lookup waits
 * in a nested event loop, so other events of the calling thread are handled before the first
 * instance() call returns.
 */
#include "vornhostinfo.h"

#include "hostinfo/hostinterfaces.h"
#include "hostinfo/publicipresult.h"
#include "httpclient/boundedaccessmanager.h"
#include "httpclient/replylimit.h"
#include "log/vornlog.h"

#include <QDateTime>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSysInfo>
#include <QTimer>

// Chosen at build time (CMake cache variable VORN_PUBLIC_IP_LOOKUP_URL, path
// and query "/cityjson?ie=utf-8"); empty means no lookup and a local address.
#ifndef VORN_PUBLIC_IP_LOOKUP_URL
#define VORN_PUBLIC_IP_LOOKUP_URL ""
#endif

namespace {

constexpr int kLookupTimeoutMs = 1000;
// The most the lookup answer may hold: a few dozen bytes of JSON name an
// address.
constexpr qint64 kMaxLookupBytes = 64 * 1024;
constexpr auto kLogCategory = "HttpClient";
constexpr auto kLogLevel = "INFO";
constexpr auto kLocalHost = "127.0.0.1";

QString g_lookupUrlForTest;

void logInfo(const char *text)
{
    VornLog::Instance().LogInfo(QLatin1String(kLogCategory), QLatin1String(kLogLevel), "%s", text);
}

} // namespace

VornHostInfo *VornHostInfo::instance()
{
    static VornHostInfo info;
    return &info;
}

VornHostInfo::VornHostInfo()
{
    m_macAddress = getHostMacAddress();
    m_ipAddress = getIpAddress();
    m_productName = QSysInfo::prettyProductName();
}

VornHostInfo::~VornHostInfo() = default;

QString VornHostInfo::macAdress() const
{
    return m_macAddress;
}

QString VornHostInfo::ipAdress() const
{
    return m_ipAddress;
}

QString VornHostInfo::productName() const
{
    return m_productName;
}

QString VornHostInfo::lookupUrl()
{
    if (!g_lookupUrlForTest.isEmpty())
        return g_lookupUrlForTest;
    return QStringLiteral(VORN_PUBLIC_IP_LOOKUP_URL);
}

void VornHostInfo::setLookupUrlForTest(const QString &url)
{
    g_lookupUrlForTest = url;
}

// Takes the first interface that is up, running and neither loopback nor named like a VMware one.
// Only that interface is asked: if it has no hardware address the search stops, and the current
// time in seconds is returned instead, so the value then differs from one run to the next.
QString VornHostInfo::getHostMacAddress()
{
    const QList<HostInterface> interfaces = HostInterfaces::allInterfaces();
    for (const HostInterface &interface : interfaces) {
        if (!interface.up || !interface.running || interface.loopBack)
            continue;
        if (interface.humanReadableName.contains(QLatin1String("Loopback"), Qt::CaseSensitive)
            || interface.humanReadableName.contains(QLatin1String("VMware "), Qt::CaseSensitive))
            continue;
        if (!interface.hardwareAddress.isEmpty())
            return interface.hardwareAddress;
        break;
    }
    return QString::number(QDateTime::currentSecsSinceEpoch());
}

// A public address wins. Otherwise the last IPv4 address in the list that is not the local host is
// taken, since each match overwrites the one before, and with no match the local host itself is
// returned.
QString VornHostInfo::getIpAddress()
{
    if (m_publicIpAddress.isEmpty())
        getPublicIpAddress();
    if (!m_publicIpAddress.isEmpty())
        return m_publicIpAddress;

    const QHostAddress localHost(QString::fromLatin1(kLocalHost));
    QString result;
    const QList<QHostAddress> addresses = HostInterfaces::allAddresses();
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && address != localHost)
            result = address.toString();
    }
    if (result.isEmpty())
        result = localHost.toString();
    return result;
}

// Leaves m_publicIpAddress untouched on every failure, which is how getIpAddress() knows to fall
// back.
void VornHostInfo::getPublicIpAddress()
{
    if (lookupUrl().isEmpty())
        return;
    auto *manager = new BoundedAccessManager;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // Tells the two ways out of the loop apart: the timer quits it with this still false.
    bool finished = false;
    QByteArray buffer;

    QNetworkRequest request{QUrl(lookupUrl())};
    ReplySizeLimit::prepare(request);
    QNetworkReply *reply = manager->get(request);
    // The answer is taken as it comes and counted: the service only ever
    // names an address.
    ReplySizeLimit *limit = ReplySizeLimit::watch(reply, kMaxLookupBytes);
    connect(reply, &QIODevice::readyRead, &loop, [&] { buffer += limit->take(); });
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, [&] {
        finished = true;
        buffer += limit->take();
        if (reply->error() != QNetworkReply::NoError || limit->isExceeded())
            buffer.clear();
        loop.quit();
    });
    timer.start(kLookupTimeoutMs);
    if (!reply->isFinished())
        loop.exec();

    // The slots above hold references to locals of this function. They are cut off before abort(),
    // which would otherwise signal finished into them and make a timeout look like an answer.
    disconnect(reply, nullptr, &loop, nullptr);
    if (!finished)
        reply->abort();
    manager->deleteLater();

    if (!finished) {
        logInfo("request public ip address timeout");
        return;
    }
    if (buffer.isEmpty() || !buffer.contains('{') || !buffer.contains('}')) {
        logInfo("request public ip address got invalid result");
        return;
    }
    // Cuts the text down to the span from the first '{' to the first '}' after it, so an answer
    // wrapped in script such as var r = {"cip":"x"}; becomes {"cip":"x"}. An object nested inside
    // would be cut short and rejected by the parser. With '}' only before '{' nothing is left.
    buffer.remove(0, buffer.indexOf('{'));
    const int close = buffer.indexOf('}');
    buffer.truncate(close < 0 ? 0 : close + 1);

    const QJsonDocument document = QJsonDocument::fromJson(buffer);
    PublicIpResult result(document.object());
    if (!document.isObject() || !result.has_cip()) {
        logInfo("request public ip address got invalid result");
        return;
    }
    m_publicIpAddress = result.cip().get();
    VornLog::Instance().LogInfo(QLatin1String(kLogCategory), QLatin1String(kLogLevel),
                                "request public ip address success:%s",
                                VornLog::peerText(m_publicIpAddress).toUtf8().constData());
}

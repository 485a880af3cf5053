/*
 * Runs the python3 HTTP server the client tests talk to and reads back its record of the requests
 * it saw. start() stores the port that url() builds addresses from, and notes whether the server
 * speaks TLS so that log() picks the matching scheme. span() and saw() fetch the record afresh on
 * each call, so their answers depend on when they are asked.
 */
#include "testserver.h"

#include "pythonpeer.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>

namespace {

constexpr int kLogTimeoutMs = 5000;

} // namespace

TestServer::~TestServer()
{
    stop();
}

bool TestServer::start(const QStringList &arguments)
{
    m_tls = arguments.contains(QStringLiteral("--tls-cert"));
    m_port = PythonPeer::start(m_process, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/http_test_server.py"),
                               arguments);
    return m_port != 0;
}

void TestServer::stop()
{
    PythonPeer::stop(m_process);
}

QString TestServer::url(const QString &pathAndQuery, const QString &scheme) const
{
    // The path goes in last, so escapes in it such as %3F are not taken for place markers by a
    // later arg().
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(pathAndQuery);
}

// Runs a nested event loop, so pending client callbacks may fire during the call. After a
// time-out, or on a reply that is not a JSON array, the result is empty.
QJsonArray TestServer::log(bool clear) const
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(url(clear ? QStringLiteral("/log?clear=1") : QStringLiteral("/log"),
                                     m_tls ? QStringLiteral("https") : QStringLiteral("http"))));
    if (m_tls) {
        QSslConfiguration conf = request.sslConfiguration();
        // The test server's certificate is self-signed, and this request only reads the record.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        request.setSslConfiguration(conf);
    }
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kLogTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonArray events = QJsonDocument::fromJson(reply->readAll()).array();
    delete reply;
    return events;
}

// An event with the tag that is not a start counts as the end, and the last of each kind wins. The
// times are complete only when it returns true.
bool TestServer::span(const QString &tag, double *start, double *end) const
{
    bool hasStart = false;
    bool hasEnd = false;
    for (const auto &value : log()) {
        const QJsonObject event = value.toObject();
        if (event.value(QStringLiteral("tag")).toString() != tag)
            continue;
        if (event.value(QStringLiteral("event")).toString() == QLatin1String("start")) {
            *start = event.value(QStringLiteral("t")).toDouble();
            hasStart = true;
        } else {
            *end = event.value(QStringLiteral("t")).toDouble();
            hasEnd = true;
        }
    }
    return hasStart && hasEnd;
}

bool TestServer::saw(const QString &tag) const
{
    for (const auto &value : log()) {
        if (value.toObject().value(QStringLiteral("tag")).toString() == tag)
            return true;
    }
    return false;
}

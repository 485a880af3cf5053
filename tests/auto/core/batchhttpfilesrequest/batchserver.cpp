/*
 * Starts a Python download server as a child process and steers it over HTTP. start() fixes the
 * port and scheme that url() builds on. The queries fetch the server's log as JSON on every call,
 * and the control methods send a GET and drop the answer, so start() has to succeed first.
 */
#include "batchserver.h"

#include "pythonpeer.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace {

constexpr int kControlTimeoutMs = 5000;

} // namespace

BatchServer::~BatchServer()
{
    stop();
}

bool BatchServer::start(const QStringList &arguments)
{
    m_tls = arguments.contains(QStringLiteral("--tls-cert"));
    m_port = PythonPeer::start(m_process, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/batch_download_server.py"),
                               arguments);
    // Port 0 stands for a server that did not start.
    return m_port != 0;
}

void BatchServer::stop()
{
    PythonPeer::stop(m_process);
}

QString BatchServer::url(const QString &pathAndQuery) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_port)
        .arg(pathAndQuery);
}

// Blocks in a local event loop, so signals of running downloads are delivered meanwhile. After 5
// seconds it returns what has arrived, perhaps nothing, which log() turns into an empty object.
QByteArray BatchServer::get(const QString &pathAndQuery) const
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url(pathAndQuery))));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kControlTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

QJsonObject BatchServer::log() const
{
    return QJsonDocument::fromJson(get(QStringLiteral("/log"))).object();
}

QStringList BatchServer::tagsOf(const QString &event) const
{
    QStringList tags;
    // Keeps the order of the log, which tests rely on for arrival order.
    for (const auto &value : log().value(QStringLiteral("events")).toArray()) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("event")).toString() == event)
            tags.append(entry.value(QStringLiteral("tag")).toString());
    }
    return tags;
}

QStringList BatchServer::started() const
{
    return tagsOf(QStringLiteral("start"));
}

QStringList BatchServer::ended() const
{
    return tagsOf(QStringLiteral("end"));
}

int BatchServer::maxActive() const
{
    // Gives -1 when the log has no such value, to tell that from a real 0.
    return log().value(QStringLiteral("max_active")).toInt(-1);
}

void BatchServer::clearLog() const
{
    get(QStringLiteral("/log?clear=1"));
}

void BatchServer::release(const QString &tag) const
{
    get(QStringLiteral("/release?tag=") + tag);
}

void BatchServer::releaseAll() const
{
    get(QStringLiteral("/release?all=1"));
}

void BatchServer::reset() const
{
    get(QStringLiteral("/reset"));
}

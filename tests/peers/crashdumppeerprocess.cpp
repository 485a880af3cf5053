/*
 * Starts a Python peer script as a child process and talks to it over loopback HTTP. start stores
 * the port the script reports and url builds addresses from it, so the peer must have started
 * before configure or requests can work. Both go through call, which blocks in a local event loop
 * until an answer or a timeout.
 */
#include "crashdumppeerprocess.h"

#include "pythonpeer.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

constexpr int kCallTimeoutMs = 5000;

} // namespace

CrashDumpPeerProcess::~CrashDumpPeerProcess()
{
    stop();
}

bool CrashDumpPeerProcess::start()
{
    m_port = PythonPeer::start(m_process, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/crash_dump_peer.py"));
    return m_port != 0;
}

void CrashDumpPeerProcess::stop()
{
    PythonPeer::stop(m_process);
}

QString CrashDumpPeerProcess::url(const QString &pathAndQuery) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(pathAndQuery);
}

QByteArray CrashDumpPeerProcess::call(const QString &path, const QByteArray &body, bool post) const
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url(path))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = post ? manager.post(request, body) : manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop ends on the finished reply or on this timer, so a silent peer costs 5 seconds
    // instead of hanging the test.
    QTimer::singleShot(kCallTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // A reply still running at the timeout yields empty bytes, which configure turns into false
    // and requests into an empty array.
    const QByteArray answer = reply->isFinished() ? reply->readAll() : QByteArray();
    delete reply;
    return answer;
}

bool CrashDumpPeerProcess::configure(const QJsonObject &settings)
{
    return call(QStringLiteral("/config"), QJsonDocument(settings).toJson(QJsonDocument::Compact), true) == "ok";
}

QJsonArray CrashDumpPeerProcess::requests() const
{
    return QJsonDocument::fromJson(call(QStringLiteral("/log"), QByteArray(), false)).array();
}

QJsonArray CrashDumpPeerProcess::requests(const QString &path) const
{
    QJsonArray result;
    const QJsonArray all = requests();
    for (const QJsonValue &value : all) {
        if (value.toObject().value(QStringLiteral("path")).toString() == path)
            result.append(value);
    }
    return result;
}

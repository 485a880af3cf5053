#include "crashdumppeerprocess.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

constexpr int kStartTimeoutMs = 15000;
constexpr int kCallTimeoutMs = 5000;
constexpr auto kPython = "/usr/bin/python3";

} // namespace

CrashDumpPeerProcess::~CrashDumpPeerProcess()
{
    stop();
}

bool CrashDumpPeerProcess::start()
{
    const QString script = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/crash_dump_peer.py");
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QString::fromLatin1(kPython), {script});
    if (!m_process.waitForStarted(kStartTimeoutMs))
        return false;
    QByteArray line;
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!line.contains('\n') && !deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(500) && m_process.state() != QProcess::Running)
            return false;
        line += m_process.readAllStandardOutput();
    }
    if (!line.startsWith("PORT "))
        return false;
    m_port = static_cast<quint16>(line.mid(5).trimmed().toUInt());
    return m_port != 0;
}

void CrashDumpPeerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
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
    QTimer::singleShot(kCallTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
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

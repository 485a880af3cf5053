#include "testserver.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>

namespace {

constexpr int kStartTimeoutMs = 15000;
constexpr int kLogTimeoutMs = 5000;
constexpr auto kPython = "/usr/bin/python3";

} // namespace

TestServer::~TestServer()
{
    stop();
}

bool TestServer::start(const QStringList &arguments)
{
    m_tls = arguments.contains(QStringLiteral("--tls-cert"));
    const QString script = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/http_test_server.py");
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QString::fromLatin1(kPython), QStringList{script} + arguments);
    if (!m_process.waitForStarted(kStartTimeoutMs))
        return false;
    QByteArray line;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(kStartTimeoutMs);
    while (!line.contains('\n') && deadline.isActive()) {
        if (!m_process.waitForReadyRead(500) && m_process.state() != QProcess::Running)
            return false;
        line += m_process.readAllStandardOutput();
    }
    if (!line.startsWith("PORT "))
        return false;
    m_port = static_cast<quint16>(line.mid(5).trimmed().toUInt());
    return m_port != 0;
}

void TestServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString TestServer::url(const QString &pathAndQuery, const QString &scheme) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(pathAndQuery);
}

QJsonArray TestServer::log(bool clear) const
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(url(clear ? QStringLiteral("/log?clear=1") : QStringLiteral("/log"),
                                     m_tls ? QStringLiteral("https") : QStringLiteral("http"))));
    if (m_tls) {
        QSslConfiguration conf = request.sslConfiguration();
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

#include "quotehttppeer.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

constexpr int kStartTimeoutMs = 15000;
constexpr int kControlTimeoutMs = 5000;
constexpr auto kPython = "/usr/bin/python3";

} // namespace

QuoteHttpPeer::~QuoteHttpPeer()
{
    stop();
}

bool QuoteHttpPeer::start()
{
    const QString script = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/quote_http_server.py");
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QString::fromLatin1(kPython), QStringList{script});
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

void QuoteHttpPeer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString QuoteHttpPeer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

bool QuoteHttpPeer::setReply(const QString &path, const QByteArray &body, int status, int delayMs)
{
    const QJsonObject spec{
        {QStringLiteral("path"), path},
        {QStringLiteral("status"), status},
        {QStringLiteral("body"), QString::fromUtf8(body)},
        {QStringLiteral("delay_ms"), delayMs},
    };
    return control(QStringLiteral("/__peer/reply"), QJsonDocument(spec).toJson(QJsonDocument::Compact), true) ==
           "{}";
}

bool QuoteHttpPeer::reset()
{
    return control(QStringLiteral("/__peer/reset"), QByteArray(), true) == "{}";
}

QJsonArray QuoteHttpPeer::requests()
{
    return QJsonDocument::fromJson(control(QStringLiteral("/__peer/log"), QByteArray(), false)).array();
}

// Its own network manager and a bounded local loop: the code under test is not involved.
QByteArray QuoteHttpPeer::control(const QString &path, const QByteArray &body, bool post)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(baseUrl() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = post ? manager.post(request, body) : manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kControlTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray answer = reply->isFinished() ? reply->readAll() : QByteArray();
    reply->abort();
    delete reply;
    return answer;
}

/*
 * Runs a Python HTTP server as a child process and steers it over its own loopback port. start
 * stores the reported port, which baseUrl needs, so it must succeed before anything else is
 * called. setReply, reset and requests send their orders through control to paths under /__peer/,
 * and the first two count as done only when the answer is exactly {}.
 */
#include "quotehttppeer.h"

#include "pythonpeer.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

constexpr int kControlTimeoutMs = 5000;

} // namespace

QuoteHttpPeer::~QuoteHttpPeer()
{
    stop();
}

bool QuoteHttpPeer::start()
{
    m_port = PythonPeer::start(m_process, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/quote_http_server.py"));
    return m_port != 0;
}

void QuoteHttpPeer::stop()
{
    PythonPeer::stop(m_process);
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
    // A failed or timed-out call gives bytes that do not parse, and array() then returns an empty
    // array, the same result as an empty log.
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
    // Ends a request that is still running after the timeout; the answer has been copied out by
    // then.
    reply->abort();
    delete reply;
    return answer;
}

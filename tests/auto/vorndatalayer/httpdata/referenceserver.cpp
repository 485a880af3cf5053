/*
 * Drives a Python peer process over its standard input: one compact JSON object per line goes in,
 * and one line of its output is the answer. start() has to come first, because it launches the
 * process and yields the port that baseUrl() puts into the address. The other calls build a
 * request and pass through command(), which blocks the caller until an answer line, the time limit
 * or the end of the process.
 */
#include "referenceserver.h"

#include "pythonpeer.h"

#include <QElapsedTimer>
#include <QJsonDocument>

namespace {

constexpr int kCommandTimeoutMs = 5000;

} // namespace

ReferenceServer::~ReferenceServer()
{
    PythonPeer::stop(m_process);
}

bool ReferenceServer::start()
{
    m_port = PythonPeer::start(m_process, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/reference_data_server.py"));
    return m_port != 0;
}

QString ReferenceServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QJsonObject ReferenceServer::command(const QJsonObject &request)
{
    m_process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    m_process.waitForBytesWritten(kCommandTimeoutMs);
    QElapsedTimer clock;
    clock.start();
    while (!m_process.canReadLine() && clock.elapsed() < kCommandTimeoutMs) {
        // Waiting in 200 ms slices lets the loop notice a peer that has exited, instead of sitting
        // out the full 5000 ms.
        if (!m_process.waitForReadyRead(200) && m_process.state() != QProcess::Running)
            return {};
    }
    return QJsonDocument::fromJson(m_process.readLine()).object();
}

bool ReferenceServer::route(const QString &path, const QByteArray &body, const Answer &answer)
{
    // Hex carries bytes that are not valid UTF-8, such as 0xff 0xfe, unchanged through the JSON
    // text.
    QJsonObject request{{QStringLiteral("op"), QStringLiteral("route")},
                        {QStringLiteral("path"), path},
                        {QStringLiteral("body_hex"), QString::fromLatin1(body.toHex())},
                        {QStringLiteral("status"), answer.status},
                        {QStringLiteral("delay_ms"), answer.delayMs},
                        {QStringLiteral("silent"), answer.silent},
                        {QStringLiteral("pad_to"), double(answer.padTo)}};
    return command(request).value(QStringLiteral("ok")).toBool();
}

bool ReferenceServer::unroute(const QString &path)
{
    return command({{QStringLiteral("op"), QStringLiteral("unroute")}, {QStringLiteral("path"), path}})
        .value(QStringLiteral("ok"))
        .toBool();
}

bool ReferenceServer::reset()
{
    return command({{QStringLiteral("op"), QStringLiteral("reset")}}).value(QStringLiteral("ok")).toBool();
}

int ReferenceServer::hits(const QString &path)
{
    const QJsonObject answer = command({{QStringLiteral("op"), QStringLiteral("hits")}});
    if (!answer.contains(QStringLiteral("hits")))
        return -1;
    return answer.value(QStringLiteral("hits")).toObject().value(path).toInt(0);
}

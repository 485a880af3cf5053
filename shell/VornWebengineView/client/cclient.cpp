/*
 * Carries text messages over a local socket. Arriving bytes are appended to m_buffer, from which
 * WebLinkFrame::drain cuts texts that go out through signelRecv; outgoing texts are framed and
 * written straight to the socket. m_connected gates both directions: the socket's connected signal
 * sets it, and close, a disconnection or an error clears it.
 */
#include "client/cclient.h"

#include "weblinkframe.h"

#include <QDebug>
#include <QLocalSocket>

CClient::CClient(QObject *parent)
    : QObject(parent)
    , m_socket(new QLocalSocket)
{
    connect(m_socket, &QLocalSocket::readyRead, this, &CClient::onReadyRead);
    connect(m_socket, &QLocalSocket::connected, this, &CClient::onConnected);
    connect(m_socket, &QLocalSocket::disconnected, this, &CClient::onDisconnected);
    connect(m_socket, &QLocalSocket::errorOccurred, this,
            [this](QLocalSocket::LocalSocketError error) { onError(static_cast<int>(error)); });
}

CClient::~CClient()
{
    // Our handlers must not run on a half-destroyed client.
    m_socket->disconnect(this);
    // Created without a parent, so Qt's object tree will not free it.
    delete m_socket;
}

bool CClient::ConnectToServer(const QString &serverName, int timeoutMs)
{
    m_socket->connectToServer(serverName, QIODevice::ReadWrite);
    // On success onConnected has already run when this returns, so send works straight away.
    return m_socket->waitForConnected(timeoutMs);
}

void CClient::close()
{
    if (!m_connected)
        return;
    // Cleared before the socket closes, so that when a signelRecv handler calls close, the drain
    // callback in onReadyRead returns false.
    m_connected = false;
    if (m_socket->state() == QLocalSocket::ConnectedState)
        m_socket->disconnectFromServer();
}

void CClient::send(const QString &text)
{
    if (!m_connected)
        return;
    const QByteArray frame = WebLinkFrame::build(text);
    if (frame.isEmpty()) {
        qWarning() << "web link: message too long for a frame, dropped";
        return;
    }
    m_socket->write(frame);
    m_socket->flush();
}

void CClient::onConnected()
{
    m_connected = true;
    emit signelSocketConnectedHandler();
}

void CClient::onDisconnected()
{
    m_connected = false;
    // Bytes of a cut-off frame would otherwise be read as the start of the next connection's
    // stream.
    m_buffer.clear();
    emit signelSocketDisConnectedHandler();
}

void CClient::onError(int code)
{
    m_connected = false;
    m_buffer.clear();
    emit signelSocketErrorHandler(code);
}

void CClient::onReadyRead()
{
    if (!m_connected || m_socket->state() != QLocalSocket::ConnectedState)
        return;
    m_buffer.append(m_socket->readAll());
    const auto result = WebLinkFrame::drain(m_buffer, [this](const QString &text) {
        emit signelRecv(text);
        // The link may have dropped inside a handler.
        return m_connected;
    });
    if (result == WebLinkFrame::DrainResult::Invalid) {
        // A length no sender of ours writes: the stream cannot be resynchronised.
        qWarning() << "web link: invalid frame length, closing";
        close();
    }
}

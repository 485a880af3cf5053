/*
 * Keeps one TCP connection to the stored server: connectServer() blocks for its result, while
 * later attempts start from a timer tick without waiting. setServer() must come before
 * connectServer().
 */
#include "clientsocket.h"

#include <QTimerEvent>

ClientSocket::ClientSocket(QObject *parent)
    : QTcpSocket(parent)
{
    m_reconnectTimerId = startTimer(kReconnectIntervalMs, Qt::CoarseTimer);
}

ClientSocket::~ClientSocket()
{
    if (m_reconnectTimerId)
        killTimer(m_reconnectTimerId);
}

void ClientSocket::setServer(const QString &host, int port)
{
    m_host = host;
    m_port = port;
}

bool ClientSocket::connectServer()
{
    if (state() == QAbstractSocket::ConnectedState)
        disconnectFromHost();
    // A half-closed or still-connecting socket cannot start a new attempt.
    if (state() != QAbstractSocket::UnconnectedState)
        abort();
    connectToHost(m_host, quint16(m_port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    // A failure clears the flag, so the timer makes no attempts until a later call succeeds.
    m_connectedOnce = waitForConnected(kConnectTimeoutMs);
    return m_connectedOnce;
}

void ClientSocket::disconnectServer()
{
    // Cleared first, so no tick reconnects after a wanted disconnect.
    m_connectedOnce = false;
    disconnectFromHost();
}

void ClientSocket::enableTimerReconnet(bool enable)
{
    m_reconnectEnabled = enable;
}

void ClientSocket::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_reconnectTimerId) {
        QTcpSocket::timerEvent(event);
        return;
    }
    // An attempt still under way is not in UnconnectedState, so it is left to go on.
    if (m_reconnectEnabled && m_connectedOnce && state() == QAbstractSocket::UnconnectedState)
        connectToHost(m_host, quint16(m_port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

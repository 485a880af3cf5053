/*
 * Accepts local-socket connections and turns their byte streams into text messages, and texts back
 * into frames. Received bytes collect in a buffer per connection id, cutFrames takes the frames
 * out, and each text leaves by signal. m_connections, m_ids and m_buffers describe the same
 * connections, so an id enters and leaves all three together. m_closing holds back disconnect
 * reports from close until the next listen.
 */
#include "cserver.h"

#include "weblinkframe.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>

#include <limits>

#include <sys/socket.h>

namespace {
// One counter for the whole process: ids are never reused, not even by a
// later server.
qint64 g_nextConnectionId = 0;
} // namespace

CServer::CServer(QObject *parent)
    : QObject(parent)
    , m_localServer(new QLocalServer)
{
    connect(m_localServer, &QLocalServer::newConnection, this, &CServer::serverNewConnectionHandler);
}

CServer::~CServer()
{
    // Set before the delete: accepted sockets are children of m_localServer and die with it, and a
    // disconnect they signal then must not reach the owner.
    m_closing = true;
    m_localServer->close();
    delete m_localServer;
}

void CServer::listen(const QString &name)
{
    if (m_localServer->isListening()) {
        if (name == m_serverName) {
            m_closing = false;
            return;
        }
        // A new name means a new link: the old socket's folder may be gone,
        // and its connections belong to a run that is over.
        close();
    }
    m_closing = false;
    m_serverName = name;
    QLocalServer::removeServer(name);
    m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
    // A failure is only logged. The server is then not listening, so a later call with the same
    // name tries again.
    if (!m_localServer->listen(name))
        qDebug() << "CServer::listen" << "failed:" << m_localServer->errorString();
}

void CServer::send(qint64 id, const QString &text)
{
    QLocalSocket *socket = m_connections.value(id, nullptr);
    if (!socket)
        return;
    const QByteArray frame = WebLinkFrame::build(text);
    if (frame.isEmpty()) {
        qWarning() << "CServer::send" << "message too long for a frame, dropped; id:" << id;
        return;
    }
    socket->write(frame);
    socket->flush();
}

void CServer::close()
{
    m_closing = true;
    const QList<QLocalSocket *> sockets = m_connections.values();
    // The maps are emptied before the sockets are disconnected. A socket that ends only after
    // listen has cleared m_closing is then no longer found in m_ids, so its end stays unreported.
    m_connections.clear();
    m_ids.clear();
    m_buffers.clear();
    for (QLocalSocket *socket : sockets)
        socket->disconnectFromServer();
    m_localServer->close();
}

void CServer::closeConnection(qint64 id)
{
    QLocalSocket *socket = m_connections.value(id, nullptr);
    if (!socket)
        return;
    // Forgotten and cut off from our slots first, because abort can signal the disconnect at once.
    // deleteLater is needed since cutFrames may call this from the socket's own readyRead.
    forget(id);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

qint64 CServer::peerPid(qint64 id) const
{
    QLocalSocket *socket = m_connections.value(id, nullptr);
    if (!socket)
        return -1;
    // The kernel supplies these credentials, so the pid does not rest on anything the peer sends.
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                     &credentials, &length)
        != 0)
        return -1;
    return credentials.pid;
}

void CServer::serverNewConnectionHandler()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (m_localServer->hasPendingConnections()) {
        QLocalSocket *socket = m_localServer->nextPendingConnection();
        if (!socket)
            return;
        if (g_nextConnectionId == std::numeric_limits<qint64>::max()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const qint64 id = g_nextConnectionId++;
        // Registered fully before the signal, as the receiver may at once ask for the peer's pid
        // or close the id.
        m_buffers.insert(id, QByteArray());
        m_connections.insert(id, socket);
        m_ids.insert(socket, id);
        connect(socket, &QLocalSocket::readyRead, this, &CServer::socketReadyReadHandler);
        connect(socket, &QLocalSocket::disconnected, this, &CServer::slotdisconnected);
        emit signalNewConnectionHandler(id);
    }
}

void CServer::socketReadyReadHandler()
{
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    const auto it = m_ids.constFind(socket);
    if (!socket || it == m_ids.cend())
        return;
    const qint64 id = it.value();
    m_buffers[id].append(socket->readAll());
    cutFrames(id);
}

void CServer::cutFrames(qint64 id)
{
    // A receiver may close the server or this connection while it handles a
    // message, so the buffer is worked on outside the map.
    QByteArray buffer;
    buffer.swap(m_buffers[id]);
    const auto still = [this, id] { return !m_closing && m_connections.contains(id); };
    if (!still())
        return;
    const WebLinkFrame::DrainResult result = WebLinkFrame::drain(buffer, [&](const QString &text) {
        emit signalReadyReadHandler(id, text);
        return still();
    });
    // closeConnection is silent, so the loss is reported here.
    if (result == WebLinkFrame::DrainResult::Invalid) {
        qWarning() << "CServer::cutFrames" << "bad frame length, connection closed; id:" << id;
        closeConnection(id);
        if (!m_closing)
            emit signalDisconnectClient(id);
        return;
    }
    // What drain left, such as the start of a frame, goes back for the next bytes to be appended
    // to.
    if (still())
        m_buffers[id].swap(buffer);
}

void CServer::slotdisconnected()
{
    if (m_closing)
        return;
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    const auto it = m_ids.constFind(socket);
    if (!socket || it == m_ids.cend())
        return;
    const qint64 id = it.value();
    // Forgotten before the report, so a send from the receiver to this id is dropped.
    forget(id);
    socket->deleteLater();
    emit signalDisconnectClient(id);
}

void CServer::forget(qint64 id)
{
    // take comes first because the socket it returns is the key into m_ids; deleting the socket is
    // left to the caller.
    QLocalSocket *socket = m_connections.take(id);
    m_buffers.remove(id);
    m_ids.remove(socket);
}

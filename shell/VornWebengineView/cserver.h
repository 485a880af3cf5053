#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// The host end's local server of the web link: gives every accepted connection
// an id, cuts its bytes into frames and reports each message text with its id.
// It knows nothing of messages; its owner decides which connection is the link.
class CServer : public QObject
{
    Q_OBJECT
public:
    explicit CServer(QObject *parent = nullptr);
    ~CServer() override;

    // The name is a socket path or a bare name; the socket is open to our
    // own user only. Listening again under the same name keeps the server
    // and its connections; under another name the old ones are dropped.
    void listen(const QString &name);
    // Drops a text for an unknown id, and one too long for a frame.
    void send(qint64 id, const QString &text);
    // Drops every connection without reporting it and stops listening.
    void close();

    // Closes one connection at once, without reporting it.
    void closeConnection(qint64 id);
    // The process id of the connection's peer, or -1 when it is unknown.
    qint64 peerPid(qint64 id) const;

signals:
    void signalReadyReadHandler(qint64 id, const QString &data);
    void signalNewConnectionHandler(qint64 id);
    void signalDisconnectClient(qint64 id);

public slots:
    void serverNewConnectionHandler();
    void socketReadyReadHandler();
    void slotdisconnected();

private:
    void cutFrames(qint64 id);
    void forget(qint64 id);

    bool m_closing = true;
    QString m_serverName;
    QLocalServer *m_localServer = nullptr;
    QMap<qint64, QByteArray> m_buffers;
    QMap<qint64, QLocalSocket *> m_connections;
    QMap<QLocalSocket *, qint64> m_ids;
};

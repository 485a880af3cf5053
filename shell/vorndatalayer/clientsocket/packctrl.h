#pragma once

#include "clientsocket/aesecbcipher.h"
#include "clientsocket/framecutter.h"
#include "clientsocket/pack.h"
#include "vorndatalayer_global.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

namespace google {
namespace protobuf {
class MessageLite;
}
} // namespace google

class ClientSocket;

// The one connection to the quote server: key exchange and log-in on every
// new connection, heartbeats while logged in, reconnect after a loss, frame
// writing and cutting. Every method, signal and timer runs on the thread that
// created the object (the GUI thread).
class VORNDATALAYER_EXPORT PackCtrl : public QObject
{
    Q_OBJECT

public:
    static constexpr int kHeartBeatIntervalMs = 3000;
    static constexpr int kDisconnectTimeoutMs = 3000;
    // A connection that shows no sign of life for this many heartbeat
    // periods is closed and the normal reconnect runs. Signs of life: a
    // complete frame (heartbeat replies included), or kLivenessProgressBytes
    // more of a frame still arriving.
    static constexpr int kDeadAfterPeriods = 3;
    static constexpr qint64 kLivenessProgressBytes = 4096;

    // Codes of pkctrlErrors raised by the client itself; the server's codes
    // and the socket's error numbers are never negative.
    static constexpr int kErrorServerKeyUnreadable = -1001;
    static constexpr int kErrorNoRandomKey = -1002;
    static constexpr int kErrorBadReply = -1003;

    using PacketHandler = std::function<void(const Pack_ &)>;

    explicit PackCtrl(QObject *parent = nullptr);
    ~PackCtrl() override;

    void setServer(const QString &host, int port);
    // What the log-in carries as its password from now on (the server's
    // setting; empty: none). A secret: never logged.
    void setLoginPassword(const QString &password) { m_password = password; }
    // Blocks for at most 3000 ms while the TCP connection is made; the key
    // exchange and log-in follow from the state change.
    bool connectToServer(quint64 uid, const QString &token);
    void logOut();
    void enableTimerReconnet(bool enable);
    // The heartbeat period, which also times the dead-link check; tests
    // shorten it.
    void setHeartBeatInterval(int ms);
    int heartBeatInterval() const { return m_heartBeatIntervalMs; }
    // Closes the connection and waits up to kDisconnectTimeoutMs for it to go.
    void disconnectFromServer();

    void sendPack(const Pack_ &pack);
    // Receives every frame except heartbeat, first-connect and log-in replies.
    void setPacketHandler(PacketHandler handler);

    bool isLoggedIn() const { return m_loggedIn; }
    quint64 userId() const { return m_uid; }
    ClientSocket *socket() const { return m_socket; }

signals:
    void sendReay(bool ready);
    void pkctrlErrors(int code, const QString &text);
    // The server's answer to a log-in on a new connection: code 0 accepted
    // (sent before sendReay(true)), else the server's refusal of the key
    // exchange or of the log-in, with its text (sent with pkctrlErrors).
    // Socket errors are not answers and come only as pkctrlErrors.
    void logInAnswered(int code, const QString &text);

public slots:
    void onHeartBeat();
    void slotDataRecv();
    void socketStateChanged(QAbstractSocket::SocketState state);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void startFirstConnect();
    void sendFirstConnect(const Pack_ &pack);
    void sendEncrypted(const Pack_ &pack);
    void recvPack(const Pack_ &pack);
    void onFirstConnectReply(const Pack_ &pack);
    void onLoginReply(const Pack_ &pack);
    void userLogin();
    void sendSessionMessage(quint16 cmd, quint32 seq, const google::protobuf::MessageLite &message);
    void reportError(int code, const QString &text);
    void markAlive();
    void checkAlive();
    void stopLivenessCheck();

    quint64 m_uid = ~quint64(0);
    QString m_token;
    QString m_password;
    ClientSocket *m_socket = nullptr;
    bool m_loggedIn = false;
    PacketHandler m_packetHandler;
    int m_heartBeatTimerId = 0;
    int m_heartBeatIntervalMs = kHeartBeatIntervalMs;
    QElapsedTimer m_lastAlive;
    QElapsedTimer m_lastTick; // the heartbeat timer's last tick
    qint64 m_bytesSinceAlive = 0;
    FrameCutter m_cutter;
    AesEcbCipher m_sessionCipher;
};

#pragma once

#include "vorndatalayer_global.h"

#include <QString>
#include <QTcpSocket>

// The quote connection's socket: a blocking first connect and, once that has
// succeeded, a reconnect attempt every 3000 ms while unconnected.
// Lives on, and is called from, the thread that created it.
class VORNDATALAYER_EXPORT ClientSocket : public QTcpSocket
{
    Q_OBJECT

public:
    static constexpr int kReconnectIntervalMs = 3000;
    static constexpr int kConnectTimeoutMs = 3000;

    explicit ClientSocket(QObject *parent = nullptr);
    ~ClientSocket() override;

    void setServer(const QString &host, int port);
    // Blocks for at most kConnectTimeoutMs.
    bool connectServer();
    void disconnectServer();
    void enableTimerReconnet(bool enable);

    bool reconnectEnabled() const { return m_reconnectEnabled; }
    bool connectedOnce() const { return m_connectedOnce; }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    int m_reconnectTimerId = 0;
    bool m_connectedOnce = false;
    QString m_host;
    int m_port = 0;
    bool m_reconnectEnabled = true;
};

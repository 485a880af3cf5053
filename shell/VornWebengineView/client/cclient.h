#pragma once

#include "vornwebengineview_global.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalSocket;

// The web program's end of the link: one local socket to the main program,
// cut into frames the same way the server cuts them.
class VORNWEBENGINEVIEW_EXPORT CClient : public QObject
{
    Q_OBJECT
public:
    explicit CClient(QObject *parent = nullptr);
    ~CClient() override;

    bool ConnectToServer(const QString &serverName, int timeoutMs);
    void close();
    void send(const QString &text);
    bool isConnected() const { return m_connected; }

signals:
    void signelSocketConnectedHandler();
    void signelSocketDisConnectedHandler();
    void signelSocketErrorHandler(int code);
    void signelRecv(const QString &text);

private:
    void onConnected();
    void onDisconnected();
    void onError(int code);
    void onReadyRead();

    bool m_connected = false;
    QByteArray m_buffer;
    QLocalSocket *m_socket = nullptr;
};

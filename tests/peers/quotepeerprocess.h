#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// Drives tests/peers/quote_server_peer.py from a Qt test: generates the
// server's RSA key pair with the openssl command, starts the peer on a free
// loopback port and collects the JSON events it prints.
class QuotePeerProcess
{
public:
    static constexpr int kStartTimeoutMs = 20000;
    // How long a restart tries for its port while another process holds it,
    // and the pause between tries.
    static constexpr int kRebindMs = 20000;
    static constexpr int kRebindStepMs = 200;

    QuotePeerProcess();
    ~QuotePeerProcess();

    // Extra arguments go to the peer (e.g. "--replies", file).
    bool start(const QStringList &extraArgs = {});
    void stop();
    // SIGSTOP / SIGCONT: a server that takes connections and bytes but
    // answers nothing. A freeze returns once every thread of the peer has
    // stopped, so nothing it writes comes after it.
    bool freeze(bool frozen);
    // Kills the peer (SIGKILL, frozen or not) and starts it again with the
    // same key, arguments and ports; the events seen so far stay.
    bool restart();

    quint16 port() const { return m_port; }
    // The HTTP side's port (started with "--web"), else 0.
    quint16 httpPort() const { return m_httpPort; }
    QByteArray publicKeyPem() const { return m_publicPem; }
    QString privateKeyPath() const;
    QString errorString() const { return m_error; }

    // Sends one control command (a JSON object line); returns once the peer
    // has taken all of it, or after kCommandWriteMs.
    static constexpr int kCommandWriteMs = 30000;
    void command(const QJsonObject &cmd);

    // Every event received so far, oldest first (reads pending output).
    QList<QJsonObject> events();
    // The frame events, optionally of one connection or command only.
    QList<QJsonObject> frames(int conn = -1, int cmd = -1);
    // Pumps the event loop until `match` holds for some event or time runs out.
    bool waitFor(const std::function<bool(const QJsonObject &)> &match, int timeoutMs);
    bool waitForFrame(int conn, int cmd, int timeoutMs);
    // Sends a control command and waits until the peer reports it done.
    bool commandAndWait(const QJsonObject &cmd, int timeoutMs);
    // The first frame of `cmd` whose sequence number is `seq` (with the peer's
    // decoding of its body), or an empty object when none came in time.
    QJsonObject requestFrame(quint32 seq, int cmd, int timeoutMs);
    int connectionCount();

private:
    void readOutput();

    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_pending;
    QList<QJsonObject> m_events;
    QByteArray m_publicPem;
    quint16 m_port = 0;
    quint16 m_httpPort = 0;
    QString m_error;
    QStringList m_extraArgs;
    bool launch(const QStringList &args);
};

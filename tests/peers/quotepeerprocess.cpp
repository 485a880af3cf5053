/*
 * Runs a Python server peer as a child process and turns the JSON lines it prints into events that
 * tests can query or wait for. start makes an RSA key pair in the temporary folder and launches
 * the peer, whose listening event supplies the ports. Commands go the other way, one JSON object
 * per line on standard input. readOutput moves complete lines through m_pending into m_events, in
 * order of arrival, and the waiting and query methods work on that list. restart needs an earlier
 * start that obtained a port, because it reuses the port and arguments.
 */
#include "quotepeerprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace {

constexpr int kToolTimeoutMs = 30000;
const char *const kPython = "/usr/bin/python3";

bool runTool(const QString &program, const QStringList &args, QString &error)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(kToolTimeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ")
                + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace

QuotePeerProcess::QuotePeerProcess()
{
    // Standard output carries the event lines and standard error the messages that launch puts
    // into m_error; merging them would mix plain text into the JSON stream.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setProcessEnvironment([] {
        auto env = QProcessEnvironment::systemEnvironment();
        // The peer is Python, not ours: keep our sanitizer runtime out of it.
        env.remove(QStringLiteral("LD_PRELOAD"));
        // Keeps Python from writing .pyc files next to the scripts in the source tree.
        env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
        return env;
    }());
}

QuotePeerProcess::~QuotePeerProcess()
{
    stop();
}

QString QuotePeerProcess::privateKeyPath() const
{
    return m_dir.filePath(QStringLiteral("server.key"));
}

bool QuotePeerProcess::start(const QStringList &extraArgs)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString pub = m_dir.filePath(QStringLiteral("server.pub"));
    // The order matters: the second call derives the public key from the private key file that the
    // first one writes.
    if (!runTool(QStringLiteral("openssl"),
                 {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", privateKeyPath()},
                 m_error)
        || !runTool(QStringLiteral("openssl"), {"pkey", "-in", privateKeyPath(), "-pubout", "-out", pub}, m_error))
        return false;
    QFile pubFile(pub);
    if (!pubFile.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read ") + pub;
        return false;
    }
    m_publicPem = pubFile.readAll();
    m_extraArgs = extraArgs;
    return launch(extraArgs);
}

bool QuotePeerProcess::launch(const QStringList &extraArgs)
{
    const QString source = QStringLiteral(VORN_SOURCE_DIR);
    QStringList args{source + QStringLiteral("/tests/peers/quote_server_peer.py"),
                     QStringLiteral("--key"), privateKeyPath(),
                     QStringLiteral("--proto-dir"), source + QStringLiteral("/shell/vorndatalayer/proto"),
                     QStringLiteral("--proto-dir"), source + QStringLiteral("/shell/vorndatalayer/improto"),
                     QStringLiteral("--record"), m_dir.filePath(QStringLiteral("frames.jsonl")),
                     // The tests read the decrypted frames, the key and the log-in.
                     QStringLiteral("--log-secrets")};
    args += extraArgs;
    m_process.start(QString::fromLatin1(kPython), args);
    if (!m_process.waitForStarted(kStartTimeoutMs)) {
        m_error = QStringLiteral("peer did not start: ") + m_process.errorString();
        return false;
    }
    // waitFor also gives up once the process has exited, so a peer that fails early does not use
    // up the whole timeout.
    const bool listening = waitFor([](const QJsonObject &e) { return e.value("event") == "listening"; },
                                   kStartTimeoutMs);
    if (!listening) {
        m_error = QStringLiteral("peer did not listen: ") + QString::fromLocal8Bit(m_process.readAllStandardError());
        return false;
    }
    // A listening event without http_port leaves m_httpPort at 0, and restart then passes no
    // --web-port.
    for (const QJsonObject &e : qAsConst(m_events)) {
        if (e.value("event") == "listening") {
            m_port = quint16(e.value("port").toInt());
            m_httpPort = quint16(e.value("http_port").toInt());
        }
    }
    return m_port != 0;
}

bool QuotePeerProcess::freeze(bool frozen)
{
    const qint64 pid = m_process.processId();
    // processId is 0 when nothing runs, and kill with pid 0 would signal the test's own process
    // group.
    if (pid <= 0 || ::kill(pid_t(pid), frozen ? SIGSTOP : SIGCONT) != 0)
        return false;
    if (!frozen)
        return true;
    // The signal is only pending when kill returns; a thread still running
    // could write a last answer.
    const auto allStopped = [pid] {
        const QStringList tasks = QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            QFile stat(QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(task));
            // A thread can end between the listing and this open; it can no longer write, so it is
            // skipped.
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            // The state follows the name, which is in parentheses.
            const int close = line.lastIndexOf(')');
            // For "1234 (python3) T 1" the last parenthesis is at index 13 and the state at 15.
            // Searching from the end copes with names that contain parentheses. T is stopped by a
            // signal, t stopped by a tracer.
            if (close < 0 || close + 2 >= line.size() || (line.at(close + 2) != 'T' && line.at(close + 2) != 't'))
                return false;
        }
        return !tasks.isEmpty();
    };
    QDeadlineTimer deadline(60000);
    while (!allStopped()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

bool QuotePeerProcess::restart()
{
    if (m_port == 0)
        return false;
    readOutput();
    m_process.kill();
    m_process.waitForFinished(5000);
    // Collects what the old run wrote before it was killed, so those events are in m_events before
    // the list is set aside.
    readOutput();
    QStringList args = m_extraArgs;
    args << QStringLiteral("--port") << QString::number(m_port);
    if (m_httpPort != 0)
        args << QStringLiteral("--web-port") << QString::number(m_httpPort);
    // launch overwrites both ports from the new listening event, so the old values are kept for
    // the comparison at the end.
    const quint16 port = m_port;
    const quint16 httpPort = m_httpPort;
    // The events of the run that ended stay; the new run's listening
    // event is looked for among its own.
    const QList<QJsonObject> kept = m_events;
    // The port was free when the run before took it, but on a busy machine
    // another process may hold it for a while now (an outgoing connection
    // given it as its own port): the peer tries again until that has gone.
    const QDeadlineTimer deadline(kRebindMs);
    bool started = false;
    for (;;) {
        // A half line left by the killed run would spoil the first line of the new one, and an old
        // listening event would satisfy launch at once with the old ports.
        m_pending.clear();
        m_events.clear();
        started = launch(args);
        if (started || !m_error.contains(QLatin1String("Address already in use")) || deadline.hasExpired())
            break;
        // QProcess does not start again while its previous process is running, so the failed peer
        // has to be gone first.
        m_process.waitForFinished(kStartTimeoutMs);
        QThread::msleep(kRebindStepMs);
    }
    // Only the last attempt's events are appended, since each round clears the list.
    m_events = kept + m_events;
    return started && m_port == port && m_httpPort == httpPort;
}

void QuotePeerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    command(QJsonObject{{"op", "quit"}});
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void QuotePeerProcess::command(const QJsonObject &cmd)
{
    // Compact JSON escapes line breaks inside strings, so the newline added here is the only one
    // and marks the end of the command.
    m_process.write(QJsonDocument(cmd).toJson(QJsonDocument::Compact) + '\n');
    // A large command (many frames at once) takes more than one write.
    QDeadlineTimer deadline(kCommandWriteMs);
    while (m_process.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!m_process.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
    }
}

void QuotePeerProcess::readOutput()
{
    // What the peer has written by now, not only what the event loop already
    // took from the pipe: a count taken without spinning the loop (between
    // xdotool runs, say) would otherwise leave out frames that came before
    // it, and they would be counted as coming after.
    for (int round = 0; round < 1000 && m_process.waitForReadyRead(0); ++round) {
    }
    m_pending += m_process.readAllStandardOutput();
    int newline;
    // An unfinished last line stays in m_pending until the rest arrives. Complete lines that are
    // not JSON objects are dropped.
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(newline);
        m_pending.remove(0, newline + 1);
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            m_events << doc.object();
    }
}

QList<QJsonObject> QuotePeerProcess::events()
{
    readOutput();
    return m_events;
}

QList<QJsonObject> QuotePeerProcess::frames(int conn, int cmd)
{
    QList<QJsonObject> out;
    for (const QJsonObject &e : events()) {
        if (e.value("event") != "frame")
            continue;
        // A negative conn or cmd matches any value.
        if (conn >= 0 && e.value("conn").toInt() != conn)
            continue;
        if (cmd >= 0 && e.value("cmd").toInt() != cmd)
            continue;
        out << e;
    }
    return out;
}

bool QuotePeerProcess::waitFor(const std::function<bool(const QJsonObject &)> &match, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    int seen = 0;
    for (;;) {
        readOutput();
        // seen persists across rounds, so match is called once per event, in order, starting with
        // those already recorded. commandAndWait counts on this.
        for (; seen < m_events.size(); ++seen) {
            if (match(m_events.at(seen)))
                return true;
        }
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return false;
        // Lets the calling thread's own sockets and timers keep working while it waits for the
        // peer.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

bool QuotePeerProcess::commandAndWait(const QJsonObject &cmd, int timeoutMs)
{
    readOutput();
    // Only a done event after this point counts. With 7 events recorded, indexes 0 to 6 are passed
    // over and index 7 is the first that can match, so the answer to an earlier command is not
    // taken for this one.
    const int before = int(m_events.size());
    command(cmd);
    int index = 0;
    return waitFor(
        [&index, before](const QJsonObject &e) { return index++ >= before && e.value("event") == "done"; },
        timeoutMs);
}

QJsonObject QuotePeerProcess::requestFrame(quint32 seq, int cmd, int timeoutMs)
{
    QJsonObject found;
    waitFor(
        [&](const QJsonObject &e) {
            // seq is read as a double because toInt gives 0 for values beyond int, such as
            // 3000000000, while a double holds each quint32 exactly.
            if (e.value("event") != "frame" || e.value("cmd").toInt() != cmd
                || quint32(e.value("seq").toDouble()) != seq)
                return false;
            found = e;
            return true;
        },
        timeoutMs);
    // Still an empty object when the wait ended without a match.
    return found;
}

bool QuotePeerProcess::waitForFrame(int conn, int cmd, int timeoutMs)
{
    return waitFor(
        [conn, cmd](const QJsonObject &e) {
            // Frames recorded before the call count too, so this can return at once. Unlike in
            // frames, a negative cmd is no wildcard here.
            return e.value("event") == "frame" && (conn < 0 || e.value("conn").toInt() == conn)
                   && e.value("cmd").toInt() == cmd;
        },
        timeoutMs);
}

int QuotePeerProcess::connectionCount()
{
    // Counts connections ever reported, including those from before a restart; closed ones are not
    // subtracted.
    int n = 0;
    for (const QJsonObject &e : events())
        n += e.value("event") == "connected";
    return n;
}

#pragma once

// Pieces shared by the tests that drive the web program's classes and the
// real engine against the loopback page server (tests/peers/web_page_server.py):
// the program's framed messages, a private engine profile, a test CA that
// only this run trusts, and the server's request log.
// Header-only; include with ${PROJECT_SOURCE_DIR}/tests/helpers on the path.

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QtEndian>

namespace WebPagePeer {

// One message on the web program's local socket: its length (itself
// included) in four little-endian bytes, then the payload.
inline QByteArray frame(const QByteArray &payload)
{
    QByteArray out(4, '\0');
    qToLittleEndian<qint32>(payload.size() + 4, out.data());
    return out + payload;
}

// The program's command to the web core about view id ("new webview",
// "delete webview", ...), more its further fields; unframed.
inline QByteArray coreCommand(const QString &cmd, int id, const QJsonObject &more = {})
{
    QJsonObject o = more;
    o.insert("response", "response_core");
    o.insert("web_cmd", cmd);
    o.insert("widget_id", QString::number(id));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The program's call of view id's function name, more its arguments;
// unframed.
inline QByteArray functionCall(int id, const QString &name, const QJsonObject &more = {})
{
    QJsonObject o = more;
    o.insert("response", "response_widget");
    o.insert("web_cmd", "function_call");
    o.insert("widget_id", QString::number(id));
    o.insert("function_name", name);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The program's end of the link: listens on name, lets core connect and
// takes its connection (a child of link). The connection, or nullptr when a
// step failed within timeoutMs.
template <typename Core>
inline QLocalSocket *linkCore(QLocalServer &link, Core &core, const QString &name, int timeoutMs)
{
    if (!link.listen(name) || !core.ConnectToServer(link.fullServerName(), timeoutMs)
        || !link.waitForNewConnection(timeoutMs))
        return nullptr;
    return link.nextPendingConnection();
}

// Reads and drops what the views tell the program on peer, for a test that
// does not read it: it only must not pile up.
inline void dropNotices(QLocalSocket *peer)
{
    QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer] { peer->readAll(); });
}

// Has the core make view id (more the command's further fields) and show it
// 400 x 300; the view, or nullptr when it was not shown within timeoutMs.
template <typename Core>
inline auto openView(QLocalSocket *peer, Core &core, int id, const QJsonObject &more, int timeoutMs)
    -> decltype(core.frame(id)->view())
{
    peer->write(frame(coreCommand(QStringLiteral("new webview"), id, more))
                + frame(functionCall(id, QStringLiteral("showEvent"), {{"width", "400"}, {"height", "300"}})));
    peer->flush();
    if (!QTest::qWaitFor([&] { return core.frame(id) && core.frame(id)->isVisible(); }, timeoutMs))
        return nullptr;
    return core.frame(id)->view();
}

// Points HOME and the XDG folders below home, so that the engine keeps its
// profile, caches, downloads and certificate database there. For main(),
// before the application starts.
inline void usePrivateHome(const QString &home)
{
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + "/cache").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + "/data").toLocal8Bit());
}

// Runs a tool to its end (20 s at most); its merged output. exitCode is -1
// when it did not end normally.
inline QString runTool(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}

// Writes a page (or any file) of the server's root whole; false when it
// could not.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// In dir: a test CA (ca.pem, ca.key) named caName, and a server certificate
// for 127.0.0.1 from it (server.pem, server.key); the CA is trusted, as
// nickname, by the certificate database under HOME only.
inline bool makeTrustedCertificates(const QString &dir, const QString &caName, const QString &nickname)
{
    int rc = 0;
    const auto ok = [&](const QStringList &args) {
        const QString out = runTool(QStringLiteral("openssl"), args, &rc);
        if (rc != 0)
            qWarning() << args << out;
        return rc == 0;
    };
    if (!ok({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=" + caName, "-addext",
             "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-keyout",
             dir + "/ca.key", "-out", dir + "/ca.pem"}))
        return false;
    if (!ok({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", dir + "/server.key", "-out",
             dir + "/server.csr"}))
        return false;
    if (!writeFile(dir + "/server.ext", "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n"))
        return false;
    if (!ok({"x509", "-req", "-in", dir + "/server.csr", "-CA", dir + "/ca.pem", "-CAkey", dir + "/ca.key",
             "-CAcreateserial", "-days", "2", "-extfile", dir + "/server.ext", "-out", dir + "/server.pem"}))
        return false;
    const QString nssdb = QString::fromLocal8Bit(qgetenv("HOME")) + "/.pki/nssdb";
    QDir().mkpath(nssdb);
    runTool(QStringLiteral("certutil"), {"-d", "sql:" + nssdb, "-N", "--empty-password"}, &rc);
    if (rc != 0)
        return false;
    const QString out = runTool(QStringLiteral("certutil"),
                                {"-d", "sql:" + nssdb, "-A", "-t", "C,,", "-n", nickname, "-i", dir + "/ca.pem"}, &rc);
    if (rc != 0)
        qWarning() << out;
    return rc == 0;
}

// Starts the page server on root, logging its requests to log; over TLS
// with certBase.pem/.key when certBase is given, more its further
// arguments. Its base address ("scheme://127.0.0.1:port"), or empty when it
// did not say its port within timeoutMs.
inline QString startPageServer(QProcess &server, const QString &root, const QString &log, const QString &scheme,
                               const QString &certBase = QString(), const QStringList &more = {},
                               int timeoutMs = 10000)
{
    QStringList args{QStringLiteral(VORN_SOURCE_DIR "/tests/peers/web_page_server.py"), QStringLiteral("--root"), root,
                     QStringLiteral("--log"), log};
    args << more;
    if (!certBase.isEmpty())
        args << "--cert" << certBase + ".pem" << "--key" << certBase + ".key";
    server.setProgram(QStringLiteral("/usr/bin/python3"));
    server.setArguments(args);
    server.start();
    if (!server.waitForReadyRead(timeoutMs))
        return {};
    const QByteArray line = server.readLine().trimmed();
    if (!line.startsWith("PORT "))
        return {};
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme, QString::fromLatin1(line.mid(5)));
}

// Ends the page server: it leaves when its standard input closes.
inline void stopPageServer(QProcess &server)
{
    server.closeWriteChannel();
    if (!server.waitForFinished(5000))
        server.kill();
    server.waitForFinished();
}

// The page server's request log, one JSON object a line; empty while there
// is none.
inline QList<QJsonObject> requestLog(const QString &path)
{
    QList<QJsonObject> out;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object();
        }
    }
    return out;
}

// The requests of the log at path whose path starts with prefix and whose
// query (decoded) holds query, when one is given.
inline QList<QJsonObject> requestsTo(const QString &path, const QString &prefix, const QString &query = QString())
{
    QList<QJsonObject> out;
    for (const QJsonObject &r : requestLog(path)) {
        if (r.value("path").toString().startsWith(prefix)
            && (query.isEmpty() || QUrl::fromPercentEncoding(r.value("query").toString().toLatin1()).contains(query)))
            out << r;
    }
    return out;
}

} // namespace WebPagePeer

// main() of a web engine test: the engine's profile, caches, downloads and
// certificate database in a private HOME of the run's own, and a widget
// application whose GL contexts the engine may share.
#define WEB_PAGE_PEER_TEST_MAIN(TestClass)                                                                        \
    int main(int argc, char **argv)                                                                                \
    {                                                                                                              \
        QTemporaryDir home;                                                                                        \
        WebPagePeer::usePrivateHome(home.path());                                                                  \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                                \
        QApplication app(argc, argv);                                                                              \
        TestClass test;                                                                                            \
        return QTest::qExec(&test, argc, argv);                                                                    \
    }

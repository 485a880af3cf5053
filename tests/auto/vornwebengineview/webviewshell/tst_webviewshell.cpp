// The real web program started by the host core and embedded by the shell,
// on a private X server, with pages from a Python server on 127.0.0.1.
#include "server/vornwebenginecore.h"
#include "server/webviewshell.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>

namespace {
constexpr int kWaitMs = 30000;
const QString kToken = QStringLiteral("tk-7f3e91");

QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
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

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

qint64 childWebProgram()
{
    const QString out = run(QStringLiteral("pgrep"), {QStringLiteral("-P"), QString::number(QCoreApplication::applicationPid()),
                                                      QStringLiteral("-x"), QStringLiteral("vornWebengine")});
    return out.trimmed().toLongLong();
}
} // namespace

class tst_WebViewShell : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void embedsAndShowsThePage();
    void channelAndFilter();
    void tokenOnlyToTrustedHttps();
    void tokenNeverFollowsARedirect();
    void trustedPageReachesOnlyTrustedAndListed();
    void opaqueFramesSendNoToken_data();
    void opaqueFramesSendNoToken();
    void restartAfterKill();
    void secondStartEmbedsAgain();

private:
    QList<QJsonObject> serverLog() const;
    int screenDifference(QWidget *shell, const QString &colour);

    bool makeCertificates();
    QString startServer(QProcess &server, const QString &log, const QString &scheme, const QString &cert = QString());
    QList<QJsonObject> logOf(const QString &name) const;

    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_trusted;   // https, certificate from the test CA, trusted origin
    QProcess m_other;     // https, certificate from the test CA, not trusted
    QProcess m_untrusted; // https, self-signed, unknown to the certificate store
    QProcess m_listed;    // https, certificate from the test CA, a listed resource origin
    QString m_trustedBase, m_otherBase, m_untrustedBase, m_listedBase;
    QString m_base;
    WebViewShell *m_solid = nullptr;
    WebViewShell *m_channel = nullptr;
    QStringList m_channelTexts;
};

void tst_WebViewShell::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString root = m_dir.filePath(QStringLiteral("www"));
    QVERIFY(QDir().mkpath(root));
    QVERIFY(writeFile(root + "/solid.html",
                      "<html><body style=\"margin:0;background:#3a7bd5\"></body></html>"));
    QVERIFY(writeFile(root + "/blocked.html", "<html><body>never</body></html>"));
    QVERIFY(writeFile(root + "/channel.html",
                      "<html><head><script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script></head>"
                      "<body style=\"margin:0;background:#20a040;height:5000px\"><script>"
                      "new QWebChannel(qt.webChannelTransport, function(ch) {"
                      "  var h = ch.objects.bridge;"
                      "  h.infoMessageCallback('init:' + h.text);"
                      "  h.infoMessageCallback('');"
                      "  h.sendText.connect(function(t) { h.infoMessageCallback('echo:' + t); });"
                      "  window.onscroll = function() { h.infoMessageCallback('scroll:' + window.scrollY); };"
                      "});</script></body></html>"));
    m_server.setProgram(QStringLiteral("/usr/bin/python3"));
    m_server.setArguments({QStringLiteral(VORN_SOURCE_DIR "/tests/peers/web_page_server.py"), QStringLiteral("--root"),
                           root, QStringLiteral("--log"), m_dir.filePath(QStringLiteral("requests.log"))});
    m_server.start();
    QVERIFY(m_server.waitForReadyRead(60000));
    const QByteArray line = m_server.readLine().trimmed();
    QVERIFY2(line.startsWith("PORT "), line.constData());
    m_base = QStringLiteral("http://127.0.0.1:%1").arg(QString::fromLatin1(line.mid(5)));

    QVERIFY(makeCertificates());
    m_trustedBase = startServer(m_trusted, QStringLiteral("trusted.log"), QStringLiteral("https"), QStringLiteral("server"));
    m_otherBase = startServer(m_other, QStringLiteral("other.log"), QStringLiteral("https"), QStringLiteral("server"));
    m_untrustedBase = startServer(m_untrusted, QStringLiteral("untrusted.log"), QStringLiteral("https"), QStringLiteral("self"));
    m_listedBase = startServer(m_listed, QStringLiteral("listed.log"), QStringLiteral("https"), QStringLiteral("server"));
    QVERIFY(!m_trustedBase.isEmpty() && !m_otherBase.isEmpty() && !m_untrustedBase.isEmpty() && !m_listedBase.isEmpty());
    // The web program reads its trusted and resource origins when it starts.
    qputenv("VORN_WEB_TRUSTED_ORIGINS", m_trustedBase.toLatin1());
    qputenv("VORN_WEB_RESOURCE_ORIGINS", m_listedBase.toLatin1());
    const QByteArray mixed = QStringLiteral("<html><body style=\"margin:0;background:#3a7bd5\">"
                                            "<img src=\"%1/pix.png\"><img src=\"%2/pix.png\"><img src=\"%3/pix.png\">"
                                            "<img src=\"%4/pix.png\">"
                                            "<script>window.open('%1/popup.html', '_blank');</script>"
                                            "</body></html>")
                                 .arg(m_trustedBase, m_otherBase, m_base, m_listedBase)
                                 .toUtf8();
    QVERIFY(writeFile(root + "/mixed.html", mixed));
    QVERIFY(writeFile(root + "/popup.html", "<html><body>pop-up</body></html>"));
    const QByteArray pixel = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    for (const char *name : {"pix", "pix-same", "pix-direct", "leak-untrusted"})
        QVERIFY(writeFile(root + "/" + name + ".png", pixel));
    // A landing page asks for a picture named after it once its document is in.
    for (const QString name : {"landing-http", "landing-other"}) {
        QVERIFY(writeFile(root + "/" + name + ".html",
                          QStringLiteral("<html><body>landed<img src=\"%1.png\"></body></html>").arg(name).toUtf8()));
        QVERIFY(writeFile(root + "/" + name + ".png", pixel));
    }
    for (const char *name : {"leak-frame-http", "leak-frame-other"})
        QVERIFY(writeFile(root + "/" + name + ".html", "<html><body>landed</body></html>"));
    // Frames the trusted server sends on to plain http and to another https
    // origin, a picture it sends to itself; and a plain-http page that points
    // at the trusted origin.
    const auto via = [this](const QString &target) {
        return m_trustedBase + QStringLiteral("/redir?to=") + QString::fromLatin1(QUrl::toPercentEncoding(target));
    };
    QVERIFY(writeFile(root + "/sub-redirects.html",
                      QStringLiteral("<html><body><iframe src=\"%1\"></iframe><iframe src=\"%2\"></iframe>"
                                     "<img src=\"%3\"></body></html>")
                          .arg(via(m_base + "/leak-frame-http.html"), via(m_otherBase + "/leak-frame-other.html"),
                               via(m_trustedBase + "/pix-same.png"))
                          .toUtf8()));
    QVERIFY(writeFile(root + "/untrusted.html",
                      QStringLiteral("<html><body><img src=\"%1/pix-direct.png\"><img src=\"%2\"></body></html>")
                          .arg(m_trustedBase, via(m_base + "/leak-untrusted.png"))
                          .toUtf8()));

    VornWebEngineCore::getInstance()->startUpWebexe(QStringLiteral("qenlora"), QStringLiteral("vornWebengine"));
}

void tst_WebViewShell::cleanupTestCase()
{
    delete m_solid;
    delete m_channel;
    VornWebEngineCore::getInstance()->exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
    for (QProcess *server : {&m_server, &m_trusted, &m_other, &m_untrusted, &m_listed}) {
        server->closeWriteChannel();
        if (!server->waitForFinished(5000)) {
            server->kill();
            server->waitForFinished();
        }
    }
}

// A test CA that only the private certificate database of this run trusts,
// a server certificate for 127.0.0.1 from it, and a self-signed one.
bool tst_WebViewShell::makeCertificates()
{
    const QString d = m_dir.path();
    const QString openssl = QStringLiteral("openssl");
    int rc = 0;
    const auto ok = [&](const QStringList &args) {
        const QString out = run(openssl, args, &rc);
        if (rc != 0)
            qWarning() << args << out;
        return rc == 0;
    };
    if (!ok({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Tarvo Test CA",
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
             "-keyout", d + "/ca.key", "-out", d + "/ca.pem"}))
        return false;
    if (!ok({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", d + "/server.key",
             "-out", d + "/server.csr"}))
        return false;
    if (!writeFile(d + "/server.ext", "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n"))
        return false;
    if (!ok({"x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey", d + "/ca.key",
             "-CAcreateserial", "-days", "2", "-extfile", d + "/server.ext", "-out", d + "/server.pem"}))
        return false;
    if (!ok({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", d + "/self.key", "-out", d + "/self.pem"}))
        return false;
    const QString nssdb = QString::fromLocal8Bit(qgetenv("HOME")) + "/.pki/nssdb";
    QDir().mkpath(nssdb);
    run(QStringLiteral("certutil"), {"-d", "sql:" + nssdb, "-N", "--empty-password"}, &rc);
    if (rc != 0)
        return false;
    const QString out = run(QStringLiteral("certutil"), {"-d", "sql:" + nssdb, "-A", "-t", "C,,", "-n", "tarvo-test-ca",
                                                         "-i", d + "/ca.pem"}, &rc);
    if (rc != 0)
        qWarning() << out;
    return rc == 0;
}

QString tst_WebViewShell::startServer(QProcess &server, const QString &log, const QString &scheme, const QString &cert)
{
    QStringList args{QStringLiteral(VORN_SOURCE_DIR "/tests/peers/web_page_server.py"), QStringLiteral("--root"),
                     m_dir.filePath(QStringLiteral("www")), QStringLiteral("--log"), m_dir.filePath(log)};
    if (!cert.isEmpty())
        args << "--cert" << m_dir.filePath(cert + ".pem") << "--key" << m_dir.filePath(cert + ".key");
    server.setProgram(QStringLiteral("/usr/bin/python3"));
    server.setArguments(args);
    server.start();
    if (!server.waitForReadyRead(60000))
        return {};
    const QByteArray line = server.readLine().trimmed();
    if (!line.startsWith("PORT "))
        return {};
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme, QString::fromLatin1(line.mid(5)));
}

QList<QJsonObject> tst_WebViewShell::logOf(const QString &name) const
{
    QList<QJsonObject> out;
    QFile f(m_dir.filePath(name));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object();
        }
    }
    return out;
}

QList<QJsonObject> tst_WebViewShell::serverLog() const
{
    QList<QJsonObject> out;
    QFile f(m_dir.filePath(QStringLiteral("requests.log")));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object();
        }
    }
    return out;
}

// Differing pixels between the shell's inner rectangle on screen and a solid
// image of the colour, by ImageMagick; -1 when the tools fail.
int tst_WebViewShell::screenDifference(QWidget *shell, const QString &colour)
{
    const QPoint at = shell->mapToGlobal(QPoint(4, 4));
    const QSize size = shell->size() - QSize(8, 8);
    const QString geometry = QStringLiteral("%1x%2+%3+%4").arg(size.width()).arg(size.height()).arg(at.x()).arg(at.y());
    const QString shot = m_dir.filePath(QStringLiteral("shot.png"));
    const QString solid = m_dir.filePath(QStringLiteral("solid.png"));
    int rc = 0;
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"), geometry,
                                   QStringLiteral("+repage"), shot}, &rc);
    if (rc != 0)
        return -1;
    run(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                                    QStringLiteral("xc:") + colour, solid}, &rc);
    if (rc != 0)
        return -1;
    const QString out = run(QStringLiteral("compare"), {QStringLiteral("-metric"), QStringLiteral("AE"), QStringLiteral("-fuzz"),
                                                        QStringLiteral("2%"), shot, solid, QStringLiteral("null:")}, &rc);
    bool ok = false;
    const int differing = out.trimmed().section(QLatin1Char(' '), 0, 0).toInt(&ok);
    return ok ? differing : -1;
}

void tst_WebViewShell::embedsAndShowsThePage()
{
    m_solid = new WebViewShell(nullptr, kToken, QString());
    m_solid->setUrl(m_base + QStringLiteral("/solid.html"));
    m_solid->setGeometry(40, 50, 400, 300);
    m_solid->show();
    QTRY_VERIFY_WITH_TIMEOUT(m_solid->container() != nullptr, kWaitMs);

    const QString hwnd = QStringLiteral("0x%1").arg(static_cast<quint32>(m_solid->windowHandle()), 0, 16);
    int rc = -1;
    run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hwnd}, &rc);
    QCOMPARE(rc, 0);
    // Taken in once the web program has shown its window.
    QString tree;
    QTRY_VERIFY2_WITH_TIMEOUT((tree = run(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"),
                                                                      QString::number(m_solid->winId())}, &rc))
                                  .contains(hwnd + QLatin1Char(' ')),
                              qPrintable(tree), kWaitMs);
    QCOMPARE(rc, 0);

    QTRY_COMPARE_WITH_TIMEOUT(screenDifference(m_solid, QStringLiteral("#3a7bd5")), 0, kWaitMs);

    // Plain http never carries the token, whatever the trusted list holds.
    const auto log = serverLog();
    QVERIFY(!log.isEmpty());
    for (const QJsonObject &request : log) {
        const QJsonObject headers = request.value("headers").toObject();
        QVERIFY(!headers.contains("token"));
        QCOMPARE(headers.value("accept-encoding").toString(), QStringLiteral("gzip"));
    }
}

void tst_WebViewShell::channelAndFilter()
{
    m_channel = new WebViewShell(nullptr, kToken, QStringLiteral("bridge"));
    connect(m_channel, &WebViewShell::webchnnelRead, this, [this](const QString &t) { m_channelTexts << t; });
    QSignalSpy refused(m_channel, &WebViewShell::signalNavigationRequest);
    m_channel->sendMessageToChannel(QStringLiteral("held")); // before registration: kept
    m_channel->setNavigationFilterList({QStringLiteral("BLOCKED")});
    m_channel->setUrl(m_base + QStringLiteral("/channel.html"));
    m_channel->setGeometry(460, 50, 300, 200);
    m_channel->show();
    QTRY_VERIFY_WITH_TIMEOUT(m_channelTexts.contains(QStringLiteral("init:held")), kWaitMs);
    QVERIFY(!m_channelTexts.contains(QString())); // an empty text never comes through

    m_channel->sendMessageToChannel(QStringLiteral("ping"));
    QTRY_VERIFY_WITH_TIMEOUT(m_channelTexts.contains(QStringLiteral("echo:ping")), kWaitMs);

    const QString blocked = m_base + QStringLiteral("/blocked.html");
    m_channel->load(blocked);
    QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, kWaitMs);
    const QList<QVariant> args = refused.takeFirst();
    QCOMPARE(args.at(0).toString(), blocked);
    QCOMPARE(args.at(1).toInt(), 1); // typed
    QCOMPARE(args.at(2).toBool(), true);
    QCOMPARE(args.at(3).toString(), QStringLiteral("BLOCKED"));
    QTest::qWait(500);
    for (const QJsonObject &request : serverLog())
        QVERIFY(!request.value("path").toString().contains("blocked"));

    // The refused URL was remembered; back to the channel page, which now
    // finds the last text sent.
    m_channel->setUrl(m_base + QStringLiteral("/channel.html"));
    QTRY_VERIFY_WITH_TIMEOUT(m_channelTexts.contains(QStringLiteral("init:ping")), kWaitMs);

    // The wheel over the embedded page scrolls it: the X server hands the
    // wheel to the window under the pointer, ours or the web program's.
    const QPoint centre = m_channel->mapToGlobal(m_channel->rect().center());
    int rc = -1;
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                                    QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("5"),
                                    QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("5")},
        &rc);
    QCOMPARE(rc, 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(m_channelTexts.cbegin(), m_channelTexts.cend(),
                    [](const QString &t) { return t.startsWith(QLatin1String("scroll:")) && t.mid(7).toDouble() > 0; }),
        kWaitMs);
}

void tst_WebViewShell::tokenOnlyToTrustedHttps()
{
    WebViewShell shell(nullptr, kToken, QString());
    shell.setUrl(m_trustedBase + QStringLiteral("/mixed.html"));
    shell.setGeometry(40, 400, 300, 200);
    shell.show();
    QTRY_VERIFY_WITH_TIMEOUT(logOf(QStringLiteral("trusted.log")).size() >= 2, kWaitMs); // page and picture
    // A trusted page reaches a listed resource origin, without the token.
    QTRY_VERIFY_WITH_TIMEOUT(!logOf(QStringLiteral("listed.log")).isEmpty(), kWaitMs);
    // The pop-up the trusted page opens asks for its page with the token too.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QJsonObject &request : logOf(QStringLiteral("trusted.log"))) {
                if (request.value("path").toString() == QLatin1String("/popup.html"))
                    return true;
            }
            return false;
        }(),
        kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!serverLog().isEmpty(), kWaitMs);
    // The pages carry the token; their pictures, like every sub-resource, do not.
    for (const QJsonObject &request : logOf(QStringLiteral("trusted.log"))) {
        if (request.value("path").toString().endsWith(QLatin1String(".html")))
            QCOMPARE(request.value("headers").toObject().value("token").toString(), kToken);
        else
            QVERIFY2(!request.value("headers").toObject().contains("token"), qPrintable(request.value("path").toString()));
    }
    for (const QString &log : {QStringLiteral("other.log"), QStringLiteral("requests.log"), QStringLiteral("listed.log")}) {
        for (const QJsonObject &request : logOf(log)) {
            QVERIFY2(!request.value("headers").toObject().contains("token"), qPrintable(log));
            QCOMPARE(request.value("headers").toObject().value("accept-encoding").toString(), QStringLiteral("gzip"));
        }
    }

    // A new token: the visible page reloads and carries it.
    VornWebEngineCore::getInstance()->switchToken(QStringLiteral("tk-second"));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QJsonObject &request : logOf(QStringLiteral("trusted.log"))) {
                if (request.value("path").toString() == QLatin1String("/mixed.html")
                    && request.value("headers").toObject().value("token").toString() == QLatin1String("tk-second"))
                    return true;
            }
            return false;
        }(),
        kWaitMs);

    // A certificate nobody vouches for: refused before any request is read.
    shell.load(m_untrustedBase + QStringLiteral("/solid.html"));
    QTest::qWait(3000);
    QVERIFY(logOf(QStringLiteral("untrusted.log")).isEmpty());
}

namespace {
// The requests of a log whose path (and query, when given) hold the texts.
QList<QJsonObject> requestsFor(const QList<QJsonObject> &log, const QString &path, const QString &query = QString())
{
    QList<QJsonObject> out;
    for (const QJsonObject &request : log) {
        if (request.value("path").toString() == path
            && (query.isEmpty() || QUrl::fromPercentEncoding(request.value("query").toString().toLatin1()).contains(query)))
            out << request;
    }
    return out;
}

bool anyToken(const QList<QJsonObject> &requests)
{
    return std::any_of(requests.cbegin(), requests.cend(),
                       [](const QJsonObject &r) { return r.value("headers").toObject().contains("token"); });
}
} // namespace

void tst_WebViewShell::tokenNeverFollowsARedirect()
{
    WebViewShell shell(nullptr, kToken, QString());
    shell.setGeometry(40, 400, 300, 200);
    QSignalSpy urls(&shell, &WebViewShell::urlChanged);
    // One load at a time: the next starts once the page shows the last.
    const auto shows = [&urls](const QString &path) {
        return !urls.isEmpty() && urls.last().first().toUrl().path() == path;
    };
    // A page whose redirect the view refused shows the new address before
    // the fresh load has its document, and the engine may drop a load
    // started in between; the landing page's picture says the document is in.
    const auto landed = [](const QList<QJsonObject> &log, const QString &page) {
        return !requestsFor(log, "/" + page + ".png").isEmpty();
    };
    const auto via = [this](const QString &target) {
        return m_trustedBase + QStringLiteral("/redir?to=") + QString::fromLatin1(QUrl::toPercentEncoding(target));
    };

    // The page itself, sent on by the trusted server to plain http and to
    // another https origin: the first hop carries the token, the next none.
    shell.setUrl(via(m_base + "/landing-http.html"));
    shell.show();
    QTRY_VERIFY_WITH_TIMEOUT(!requestsFor(logOf("trusted.log"), "/redir", "landing-http").isEmpty(), kWaitMs);
    for (const QJsonObject &r : requestsFor(logOf("trusted.log"), "/redir", "landing-http"))
        QCOMPARE(r.value("headers").toObject().value("token").toString(), kToken);
    QTRY_VERIFY_WITH_TIMEOUT(!requestsFor(serverLog(), "/landing-http.html").isEmpty(), kWaitMs);
    QVERIFY(!anyToken(requestsFor(serverLog(), "/landing-http.html")));
    QTRY_VERIFY_WITH_TIMEOUT(shows("/landing-http.html"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(landed(serverLog(), "landing-http"), kWaitMs);

    shell.load(via(m_otherBase + "/landing-other.html"));
    QTRY_VERIFY_WITH_TIMEOUT(!requestsFor(logOf("other.log"), "/landing-other.html").isEmpty(), kWaitMs);
    QVERIFY(!anyToken(requestsFor(logOf("other.log"), "/landing-other.html")));
    QCOMPARE(requestsFor(logOf("trusted.log"), "/redir", "landing-other").first().value("headers").toObject()
                 .value("token").toString(), kToken);
    QTRY_VERIFY_WITH_TIMEOUT(shows("/landing-other.html"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(landed(logOf("other.log"), "landing-other"), kWaitMs);

    // Frames of a trusted page that the trusted server sends elsewhere stay
    // empty; its own picture, sent on to itself, goes as every sub-resource
    // does, without the token.
    shell.load(m_trustedBase + "/sub-redirects.html");
    QTRY_COMPARE_WITH_TIMEOUT(requestsFor(logOf("trusted.log"), "/redir", "leak-frame").size(), 2, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!requestsFor(logOf("trusted.log"), "/pix-same.png").isEmpty(), kWaitMs);
    QVERIFY(anyToken(requestsFor(logOf("trusted.log"), "/sub-redirects.html")));
    QVERIFY(anyToken(requestsFor(logOf("trusted.log"), "/redir", "leak-frame")));
    QVERIFY(!anyToken(requestsFor(logOf("trusted.log"), "/pix-same.png")));
    QTRY_VERIFY_WITH_TIMEOUT(shows("/sub-redirects.html"), kWaitMs);

    // A plain-http page pointing at the trusted origin: no token at all.
    shell.load(m_base + "/untrusted.html");
    QTRY_VERIFY_WITH_TIMEOUT(!requestsFor(logOf("trusted.log"), "/pix-direct.png").isEmpty(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!requestsFor(logOf("trusted.log"), "/redir", "leak-untrusted").isEmpty(), kWaitMs);
    QVERIFY(!anyToken(requestsFor(logOf("trusted.log"), "/pix-direct.png")));
    QVERIFY(!anyToken(requestsFor(logOf("trusted.log"), "/redir", "leak-untrusted")));

    // Whatever reached the other servers came without the token.
    QTest::qWait(2000);
    QVERIFY(requestsFor(serverLog(), "/leak-frame-http.html").isEmpty());
    QVERIFY(requestsFor(logOf("other.log"), "/leak-frame-other.html").isEmpty());
    QVERIFY(!anyToken(requestsFor(serverLog(), "/leak-untrusted.png")));
    for (const QString &log : {QStringLiteral("other.log"), QStringLiteral("requests.log")})
        QVERIFY2(!anyToken(logOf(log)), qPrintable(log));
}

void tst_WebViewShell::trustedPageReachesOnlyTrustedAndListed()
{
    // One request of each kind, sent on by the trusted server to plain http
    // and to another https origin, and a few sent there directly; a picture
    // of a listed resource origin and one of the page's own origin.
    const auto via = [this](const QString &target, const QString &code = QString()) {
        return m_trustedBase + QStringLiteral("/redir?") + (code.isEmpty() ? QString() : "code=" + code + "&")
            + "to=" + QString::fromLatin1(QUrl::toPercentEncoding(target));
    };
    QString items, script;
    for (const QString &target : {m_base, m_otherBase}) {
        const QString tag = target == m_base ? QStringLiteral("http") : QStringLiteral("other");
        const QString to = target + "/hop1-" + tag;
        items += QStringLiteral("<img src=\"%1\"><script src=\"%2\"></script><link rel=\"stylesheet\" href=\"%3\">"
                                "<img src=\"%4\">")
                     .arg(via(to + "-img.png"), via(to + "-script.js"), via(to + "-style.css"),
                          target + "/direct1-" + tag + ".png");
        script += QStringLiteral("fetch('%1').catch(function(){});"
                                 "fetch('%2', {mode: 'no-cors'}).catch(function(){});"
                                 "var x = new XMLHttpRequest(); x.open('GET', '%3'); x.send();"
                                 "navigator.sendBeacon('%4', 'beacon');"
                                 "fetch('%5', {mode: 'no-cors'}).catch(function(){});"
                                 "fetch('%6', {mode: 'no-cors', keepalive: true}).catch(function(){});")
                      .arg(via(to + "-fetch.txt"), via(to + "-nocors.txt"), via(to + "-xhr.txt"),
                           via(to + "-beacon", QStringLiteral("307")), target + "/direct1-" + tag + ".txt",
                           via(to + "-keepalive.txt"));
    }
    QVERIFY(writeFile(m_dir.filePath("www/item1.html"),
                      QStringLiteral("<html><body>%1<img src=\"%2/pix.png?k=res1\"><img src=\"%3/pix-same.png?k=own1\">"
                                     "<script>%4</script></body></html>")
                          .arg(items, m_listedBase, m_trustedBase, script)
                          .toUtf8()));

    WebViewShell shell(nullptr, kToken, QString());
    shell.setGeometry(40, 400, 300, 200);
    shell.setUrl(m_trustedBase + "/item1.html");
    shell.show();
    // Eight kinds for each of the two places: all reach the trusted server.
    QTRY_COMPARE_WITH_TIMEOUT(requestsFor(logOf("trusted.log"), "/redir", "hop1-").size(), 16, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!requestsFor(logOf("listed.log"), "/pix.png", "k=res1").isEmpty(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!requestsFor(logOf("trusted.log"), "/pix-same.png", "k=own1").isEmpty(), kWaitMs);
    QTest::qWait(2000);

    // The trusted origin had the token with the page only: its items, the
    // redirected ones and its own picture, carry none, as the engine follows
    // a sub-resource's redirect with the first hop's headers before it asks
    // the request hook about the new address.
    QCOMPARE(requestsFor(logOf("trusted.log"), "/item1.html").value(0).value("headers").toObject().value("token").toString(),
             kToken);
    QVERIFY(!anyToken(requestsFor(logOf("trusted.log"), "/redir", "hop1-")));
    QVERIFY(!anyToken(requestsFor(logOf("trusted.log"), "/pix-same.png", "k=own1")));
    QVERIFY(!anyToken(requestsFor(logOf("listed.log"), "/pix.png", "k=res1")));
    // Nothing the page asked of the other two directly reached them, and
    // nothing came there with the token. A hop the trusted server sends on
    // is refused by the request hook too, but may still arrive (without
    // the token) for that reason.
    QStringList reached;
    for (const QString &log : {QStringLiteral("other.log"), QStringLiteral("requests.log")}) {
        for (const QJsonObject &r : logOf(log)) {
            const QString path = r.value("path").toString();
            if (path.contains(QLatin1String("direct1-")))
                reached << log + ": " + path;
            else if (r.value("headers").toObject().contains("token"))
                reached << log + ": " + path + " with the token";
        }
    }
    QVERIFY2(reached.isEmpty(), qPrintable(reached.join(QLatin1String(", "))));
}

void tst_WebViewShell::opaqueFramesSendNoToken_data()
{
    // The page the view loads ("%T" is the trusted origin, "%H" plain http),
    // the request that then reaches the trusted server, and whether it may
    // carry the token.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("token");
    QTest::newRow("sandboxed frame posts a form to the top")
        << "op-form.html"
        << "<iframe sandbox=\"allow-scripts allow-forms allow-top-navigation\" srcdoc=\"<form method=POST "
           "action='%T/order?k=op-form' target=_top><input name=q value=1></form>"
           "<script>document.forms[0].submit()</script>\"></iframe>"
        << "/order" << "k=op-form" << false;
    QTest::newRow("sandboxed frame navigates the top")
        << "op-top.html"
        << "<iframe sandbox=\"allow-scripts allow-top-navigation\" srcdoc=\"<script>top.location='%T/op-top.html?k=op-top'"
           "</script>\"></iframe>"
        << "/op-top.html" << "k=op-top" << false;
    QTest::newRow("sandboxed frame opens a pop-up")
        << "op-sbpop.html"
        << "<iframe sandbox=\"allow-scripts allow-popups\" srcdoc=\"<script>window.open('%T/op-pop.html?k=op-sbpop')"
           "</script>\"></iframe>"
        << "/op-pop.html" << "k=op-sbpop" << false;
    QTest::newRow("data: frame opens a pop-up")
        << "op-datapop.html"
        << "<iframe src=\"data:text/html,<script>window.open('%T/op-pop.html?k=op-datapop')</script>\"></iframe>"
        << "/op-pop.html" << "k=op-datapop" << false;
    QTest::newRow("the program's own load") << "" << "" << "/op-own.html" << "k=op-own" << true;
}

void tst_WebViewShell::opaqueFramesSendNoToken()
{
    QFETCH(QString, page);
    QFETCH(QString, body);
    QFETCH(QString, path);
    QFETCH(QString, marker);
    QFETCH(bool, token);
    QString url = m_trustedBase + path + "?" + marker;
    if (!page.isEmpty()) {
        body.replace(QStringLiteral("%T"), m_trustedBase);
        QVERIFY(writeFile(m_dir.filePath("www/" + page), ("<html><body>" + body + "</body></html>").toUtf8()));
        url = m_base + "/" + page;
    }
    WebViewShell shell(nullptr, kToken, QString());
    shell.setGeometry(40, 400, 300, 200);
    shell.setUrl(url);
    shell.show();
    QTRY_VERIFY_WITH_TIMEOUT(!requestsFor(logOf("trusted.log"), path, marker).isEmpty(), kWaitMs);
    QTest::qWait(500);
    for (const QJsonObject &r : requestsFor(logOf("trusted.log"), path, marker)) {
        if (token)
            QCOMPARE(r.value("headers").toObject().value("token").toString(), kToken);
        else
            QVERIFY2(!r.value("headers").toObject().contains("token"), qPrintable(r.value("method").toString()));
    }
}

void tst_WebViewShell::restartAfterKill()
{
    QVERIFY(m_solid && m_channel);
    const qint64 pid = childWebProgram();
    QVERIFY(pid > 0);
    const int heldBefore = m_channelTexts.count(QStringLiteral("init:held"));
    QCOMPARE(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(childWebProgram() > 0 && childWebProgram() != pid, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_solid->container() && m_channel->container(), kWaitMs);
    // The held text reached the new page once more.
    QTRY_COMPARE_WITH_TIMEOUT(m_channelTexts.count(QStringLiteral("init:held")), heldBefore + 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(screenDifference(m_solid, QStringLiteral("#3a7bd5")), 0, kWaitMs);
    for (WebViewShell *shell : {m_solid, m_channel}) {
        int containers = 0;
        for (QObject *child : shell->children())
            containers += child->inherits("QWindowContainer") ? 1 : 0;
        QCOMPARE(containers, 1);
    }
    QTest::qWait(1000);
    QCOMPARE(m_channelTexts.count(QStringLiteral("init:held")), heldBefore + 1);
}

void tst_WebViewShell::secondStartEmbedsAgain()
{
    QVERIFY(m_solid && m_channel);
    const qint64 pid = childWebProgram();
    QVERIFY(pid > 0);
    const int heldBefore = m_channelTexts.count(QStringLiteral("init:held"));
    VornWebEngineCore::getInstance()->startUpWebexe(QStringLiteral("qenlora"), QStringLiteral("vornWebengine"));
    QTRY_VERIFY_WITH_TIMEOUT(childWebProgram() > 0 && childWebProgram() != pid, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_solid->container() && m_channel->container(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_channelTexts.count(QStringLiteral("init:held")), heldBefore + 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(screenDifference(m_solid, QStringLiteral("#3a7bd5")), 0, kWaitMs);
    m_channel->sendMessageToChannel(QStringLiteral("after second start"));
    QTRY_VERIFY_WITH_TIMEOUT(m_channelTexts.contains(QStringLiteral("echo:after second start")), kWaitMs);
    // The new program stays: no restart loop behind it.
    const qint64 second = childWebProgram();
    QTest::qWait(1500);
    QCOMPARE(childWebProgram(), second);
}

int main(int argc, char **argv)
{
    // A private profile: the engine writes caches under HOME and XDG folders.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("VORN_WEB_TRUSTED_ORIGINS", "https://127.0.0.1:1");
    QApplication app(argc, argv);
    tst_WebViewShell test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webviewshell.moc"

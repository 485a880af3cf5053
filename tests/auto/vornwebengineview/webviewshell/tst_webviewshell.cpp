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
    void restartAfterKill();

private:
    QList<QJsonObject> serverLog() const;
    int screenDifference(QWidget *shell, const QString &colour);

    QTemporaryDir m_dir;
    QProcess m_server;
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
                      "<body style=\"margin:0;background:#20a040\"><script>"
                      "new QWebChannel(qt.webChannelTransport, function(ch) {"
                      "  var h = ch.objects.bridge;"
                      "  h.infoMessageCallback('init:' + h.text);"
                      "  h.infoMessageCallback('');"
                      "  h.sendText.connect(function(t) { h.infoMessageCallback('echo:' + t); });"
                      "});</script></body></html>"));
    m_server.setProgram(QStringLiteral("/usr/bin/python3"));
    m_server.setArguments({QStringLiteral(VORN_SOURCE_DIR "/tests/peers/web_page_server.py"), QStringLiteral("--root"),
                           root, QStringLiteral("--log"), m_dir.filePath(QStringLiteral("requests.log"))});
    m_server.start();
    QVERIFY(m_server.waitForReadyRead(10000));
    const QByteArray line = m_server.readLine().trimmed();
    QVERIFY2(line.startsWith("PORT "), line.constData());
    m_base = QStringLiteral("http://127.0.0.1:%1").arg(QString::fromLatin1(line.mid(5)));

    VornWebEngineCore::getInstance()->startUpWebexe(QStringLiteral("qenlora"), QStringLiteral("vornWebengine"));
}

void tst_WebViewShell::cleanupTestCase()
{
    delete m_solid;
    delete m_channel;
    VornWebEngineCore::getInstance()->exitWebexe();
    m_server.closeWriteChannel();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished();
    }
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
    const QString tree = run(QStringLiteral("xwininfo"),
                             {QStringLiteral("-tree"), QStringLiteral("-id"), QString::number(m_solid->winId())}, &rc);
    QCOMPARE(rc, 0);
    QVERIFY2(tree.contains(hwnd + QLatin1Char(' ')), qPrintable(tree));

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

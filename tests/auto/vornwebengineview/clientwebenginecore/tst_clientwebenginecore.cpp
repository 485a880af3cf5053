// The web program's core against a plain local server that frames by hand.
#include "client/clientwebenginecore.h"
#include "client/clientwebenginepage.h"
#include "client/clinetwebengineview.h"
#include "client/downloadpanel.h"
#include "webmessageparse.h"
#include "webpagepeer.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QPushButton>
#include <QWebEngineDownloadItem>
#include <QWebEngineProfile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <csignal>

using WebPagePeer::frame;
using WebPagePeer::functionCall;

namespace {
// This is the upper limit for a single wait, not a delay: the QTRY macros and the waitFor calls
// return as soon as their condition holds, so the full 60000 ms pass only when something has
// failed.
constexpr int kWaitMs = 60000;

// Gives the bare JSON text of a command. An empty extraKey adds no further member, and the result
// has no length prefix, so it must go through frame() before it is written to the socket.
QByteArray core(const QString &cmd, int id, const QString &extraKey = QString(), const QString &extra = QString())
{
    return WebPagePeer::coreCommand(cmd, id, extraKey.isEmpty() ? QJsonObject() : QJsonObject{{extraKey, extra}});
}
} // namespace

// Each test gets a fresh local server that plays the main program and a core that connects to it.
// Tests write framed commands to m_peer, read answers with nextMessage(), and look at the core's
// frames directly. Test, server and core share one thread, so nothing moves unless the test runs
// the event loop, which nextMessage(), qWait and the QTRY macros do. The last test starts the real
// web program as its own process instead of connecting m_core.
class tst_ClientWebengineCore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void noServerMeansFalseAndQuit();
    void newWebviewAnsweredOnce();
    void frameSplitIntoSingleBytes();
    void showAndHideNotifications();
    void tokenAndFilterCommands();
    void deleteAndMalformed();
    void serverGoneClosesEverythingOnce();
    void killedRendererReloadsQuietly();
    void downloadOpensOnlyWhatCannotRun_data();
    void downloadOpensOnlyWhatCannotRun();
    void downloadStaysInItsFolder_data();
    void downloadStaysInItsFolder();
    void stalledDownloadFreesTheBar();
    void eachFrameTakesItsOwnDownloads();
    void finishedBoxGoesWithItsFrame();
    void webProgramOutlivesItsFinishedBox();

private:
    QJsonObject nextMessage();
    void connectCore();
    QString startPageServer(QProcess &server, const QString &root);
    QString serveDownload(QProcess &server, const QString &name, const QByteArray &content);
    static void stopPageServer(QProcess &server);

    QTemporaryDir *m_dir = nullptr;
    QLocalServer *m_server = nullptr;
    // The server's end of the link, owned by m_server. It is null until a connection has been
    // accepted, so connectCore() must come before a write or a call to nextMessage().
    QLocalSocket *m_peer = nullptr;
    ClientWebengineCore *m_core = nullptr;
    // Bytes received but not yet cut into messages. It may hold part of a message or several at
    // once, so a check that nothing more came must first append what the socket still has.
    QByteArray m_inbox;
};

// The server listens before the core exists, so a test can connect at once. The socket path lies
// inside a new temporary folder, which keeps one test's link apart from the next.
void tst_ClientWebengineCore::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_server = new QLocalServer;
    QVERIFY(m_server->listen(m_dir->filePath(QStringLiteral("link"))));
    m_core = new ClientWebengineCore;
    // One test object serves all tests, so bytes left by the previous one would be taken for the
    // start of the next message.
    m_inbox.clear();
}

void tst_ClientWebengineCore::cleanup()
{
    // A test that failed half-way must not leave hooks that point into it.
    DownloadOpener::setConfirm({});
    DownloadOpener::setOpen({});
    // This setter and the two hooks are static: what a test sets there outlasts its core and
    // frames and would reach the next test.
    DownLoadGroupWidgets::setStallTimeout(0);
    // The core goes first, while the server and the accepted socket still exist.
    delete m_core;
    m_core = nullptr;
    delete m_server; // the accepted socket is its child
    m_server = nullptr;
    m_peer = nullptr;
    delete m_dir;
    m_dir = nullptr;
}

void tst_ClientWebengineCore::connectCore()
{
    // The connection is complete from the client's side once the listening socket has queued it,
    // which is why this call can succeed on the same thread before the server accepts on the next
    // line.
    QVERIFY(m_core->ConnectToServer(m_server->fullServerName(), kWaitMs));
    QVERIFY(m_server->waitForNewConnection(kWaitMs));
    m_peer = m_server->nextPendingConnection();
    QVERIFY(m_peer);
    QCoreApplication::processEvents(); // the connected signal
}

// Takes one message off the link. The first four bytes are a little-endian length that counts
// itself: a 10-byte payload arrives with length 14, so 10 bytes are read from offset 4 and 14 are
// removed. After kWaitMs without a whole message the result is an empty object, as it is for a
// payload that is not a JSON object.
QJsonObject tst_ClientWebengineCore::nextMessage()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kWaitMs) {
        // The inbox is looked at before the socket, so a second message that came with the last
        // read is returned without another wait.
        if (m_inbox.size() >= 4) {
            const qint32 length = qFromLittleEndian<qint32>(m_inbox.constData());
            // A message that is only partly here stays untouched in the inbox until later reads
            // complete it.
            if (length >= 4 && m_inbox.size() >= length) {
                const QByteArray payload = m_inbox.mid(4, length - 4);
                m_inbox.remove(0, length);
                return QJsonDocument::fromJson(payload).object();
            }
        }
        // The core lives on this thread, so its reading and answering happen inside this call.
        // Without it the loop would wait for a reply that could never be written.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        m_inbox += m_peer->readAll();
    }
    return {};
}

void tst_ClientWebengineCore::noServerMeansFalseAndQuit()
{
    // The spy is attached before the attempt, so the signal is counted whether it comes during the
    // call or later from the event loop.
    QSignalSpy quit(m_core, &ClientWebengineCore::signalQuit);
    // The folder is new and nothing listens under this name, so the attempt must report failure
    // instead of waiting for a server to appear.
    QVERIFY(!m_core->ConnectToServer(m_dir->filePath(QStringLiteral("nobody")), 2000));
    QTRY_COMPARE_WITH_TIMEOUT(quit.count(), 1, kWaitMs);
}

void tst_ClientWebengineCore::newWebviewAnsweredOnce()
{
    connectCore();
    // Both copies in one write: the second must be ignored.
    const QByteArray announce = frame(core(QStringLiteral("new webview"), 3, QStringLiteral("token"), QStringLiteral("t0")));
    m_peer->write(announce + announce);
    m_peer->flush();
    const QJsonObject reply = nextMessage();
    QCOMPARE(reply.value("response").toString(), QStringLiteral("response_core"));
    QCOMPARE(reply.value("web_cmd").toString(), QStringLiteral("new_webview_response"));
    QCOMPARE(reply.value("widget_id").toString(), QStringLiteral("3"));
    bool ok = false;
    // The window id travels as decimal text. The ok flag tells text that is no number from a real
    // 0, and both are rejected.
    const int hwnd = reply.value("hwnd").toString().toInt(&ok);
    QVERIFY(ok);
    QVERIFY(hwnd != 0);
    QCOMPARE(m_core->frameCount(), 1);
    WebFrame *frame = m_core->frame(3);
    QVERIFY(frame);
    // Creating a frame must not show it; that takes a showEvent message, as
    // showAndHideNotifications() checks.
    QVERIFY(frame->isHidden());
    QVERIFY(frame->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(frame->view()->getShellId(), 3);
    // The token came inside the announcement itself, so it has to be in place without a separate
    // setToken call.
    QCOMPARE(m_core->interceptor()->token(), QStringLiteral("t0"));
    // No second answer comes.
    QTest::qWait(300);
    // That nothing comes cannot be polled for, so the test waits a fixed time and then collects
    // whatever reached the socket.
    m_inbox += m_peer->readAll();
    QCOMPARE(m_inbox.size(), 0);
}

void tst_ClientWebengineCore::frameSplitIntoSingleBytes()
{
    connectCore();
    const QByteArray bytes = frame(core(QStringLiteral("new webview"), 8));
    // Flushing and running events after each byte lets the core see many tiny reads, the first
    // ones ending inside the length prefix. Without that the bytes could merge into one read and
    // the test would prove nothing about reassembly.
    for (char byte : bytes) {
        m_peer->write(&byte, 1);
        m_peer->flush();
        QCoreApplication::processEvents();
    }
    QCOMPARE(nextMessage().value("widget_id").toString(), QStringLiteral("8"));
    QCOMPARE(m_core->frameCount(), 1);
}

void tst_ClientWebengineCore::showAndHideNotifications()
{
    connectCore();
    m_peer->write(frame(core(QStringLiteral("new webview"), 0)));
    QCOMPARE(nextMessage().value("web_cmd").toString(), QStringLiteral("new_webview_response"));
    // Id 0 is used on purpose: it is a valid id and must not be taken for a missing one.
    WebFrame *frame0 = m_core->frame(0);

    const QByteArray show = frame(functionCall(0, QStringLiteral("showEvent"), {{"width", "321"}, {"height", "123"}}));
    m_peer->write(show);
    const QJsonObject first = nextMessage();
    QCOMPARE(first.value("function_name").toString(), QStringLiteral("notifyFirstShowEvt"));
    QCOMPARE(first.value("widget_id").toString(), QStringLiteral("0"));
    QCOMPARE(first.value("response").toString(), QStringLiteral("response_widget"));
    QVERIFY(frame0->isVisible());
    // Width and height are sent as text and must arrive as the frame's size in numbers.
    QCOMPARE(frame0->size(), QSize(321, 123));

    // Already shown: nothing; hidden again: told again. A message for an id
    // without a frame is dropped.
    m_peer->write(show + frame(functionCall(0, QStringLiteral("HideEvent")))
                  + frame(functionCall(9, QStringLiteral("showEvent")))
                  + frame(functionCall(0, QStringLiteral("showEvent"), {{"width", "x"}, {"height", "5"}})));
    // One write carried four messages. The first show finds the frame visible and says nothing,
    // the hide makes the next show count, id 9 has no frame, and the last show gives this answer.
    // Its width "x" is no number, so the size below must still be 321 by 123.
    const QJsonObject second = nextMessage();
    QCOMPARE(second.value("function_name").toString(), QStringLiteral("notifyFirstShowEvt"));
    QCOMPARE(frame0->size(), QSize(321, 123));
    QTest::qWait(300);
    m_inbox += m_peer->readAll();
    QCOMPARE(m_inbox.size(), 0);
}

void tst_ClientWebengineCore::tokenAndFilterCommands()
{
    connectCore();
    m_peer->write(frame(core(QStringLiteral("new webview"), 1, QStringLiteral("token"), QStringLiteral("old"))));
    QVERIFY(!nextMessage().isEmpty());
    // "load" without a URL only changes the token.
    m_peer->write(frame(functionCall(1, QStringLiteral("setToken"), {{"token", "new"}, {"load", "1"}, {"url", ""}})));
    // A setToken call has no answer to wait for, so the interceptor is polled until the new value
    // appears.
    QTRY_COMPARE_WITH_TIMEOUT(m_core->interceptor()->token(), QStringLiteral("new"), kWaitMs);
    QVERIFY(m_core->frame(1)->view()->url().isEmpty());
}

void tst_ClientWebengineCore::deleteAndMalformed()
{
    connectCore();
    m_peer->write(frame(core(QStringLiteral("new webview"), 2)));
    QVERIFY(!nextMessage().isEmpty());
    // Four messages that must change nothing: JSON that is an array, JSON that does not parse, a
    // delete for an id without a frame, and a new webview whose id is text. The id is sent as a
    // quoted string, so replacing "-1" with "x" leaves valid JSON with an unusable number.
    m_peer->write(frame("[1,2]") + frame("{broken") + frame(core(QStringLiteral("delete webview"), 5))
                  + frame(core(QStringLiteral("new webview"), -1).replace("\"-1\"", "\"x\"")));
    QTest::qWait(300);
    QCOMPARE(m_core->frameCount(), 1);
    // A QPointer turns null when its object is destroyed, so the check below shows that the widget
    // itself is gone and not merely missing from the count.
    QPointer<WebFrame> frame2 = m_core->frame(2);
    m_peer->write(frame(core(QStringLiteral("delete webview"), 2)));
    QTRY_COMPARE_WITH_TIMEOUT(m_core->frameCount(), 0, kWaitMs);
    QVERIFY(frame2.isNull());
    m_inbox += m_peer->readAll();
    QCOMPARE(m_inbox.size(), 0);
}

void tst_ClientWebengineCore::serverGoneClosesEverythingOnce()
{
    QSignalSpy quit(m_core, &ClientWebengineCore::signalQuit);
    connectCore();
    m_peer->write(frame(core(QStringLiteral("new webview"), 4)) + frame(core(QStringLiteral("new webview"), 5)));
    // Both answers are read first, since only then is it certain that both frames exist when the
    // link is closed.
    nextMessage();
    nextMessage();
    QCOMPARE(m_core->frameCount(), 2);
    QPointer<WebFrame> frame4 = m_core->frame(4);
    m_peer->disconnectFromServer();
    QTRY_COMPARE_WITH_TIMEOUT(quit.count(), 1, kWaitMs);
    QCOMPARE(m_core->frameCount(), 0);
    QVERIFY(frame4.isNull());
    // Link down: a late message is not acted on.
    m_core->socketReadyReadHandler(QString::fromUtf8(core(QStringLiteral("new webview"), 6)));
    QCOMPARE(m_core->frameCount(), 0);
    // The extra wait gives a second quit signal time to appear; the count must stay at one.
    QTest::qWait(200);
    QCOMPARE(quit.count(), 1);
}

void tst_ClientWebengineCore::killedRendererReloadsQuietly()
{
    const QString root = m_dir->filePath(QStringLiteral("www"));
    QVERIFY(QDir().mkpath(root));
    {
        QFile f(root + "/page.html");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<html><body>page</body></html>");
    }
    // The server's request log is how the test sees a reload: each fetch of the page adds an
    // entry, whatever the view itself reports.
    const QString log = m_dir->filePath(QStringLiteral("requests.log"));
    QProcess server;
    server.setProgram(QStringLiteral("/usr/bin/python3"));
    server.setArguments({QStringLiteral(VORN_SOURCE_DIR "/tests/peers/web_page_server.py"), QStringLiteral("--root"), root,
                         QStringLiteral("--log"), log});
    server.start();
    QVERIFY(server.waitForReadyRead(kWaitMs));
    // The server's first line has the form "PORT 8123"; dropping the first five characters leaves
    // the number.
    const QByteArray port = server.readLine().trimmed().mid(5);
    // Reads the log afresh on each call and counts the requests for the page. A log that cannot be
    // opened counts as 0, so polling may start before the first request.
    const auto gets = [&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? f.readAll().count("\"path\": \"/page.html\"") : 0;
    };

    connectCore();
    m_peer->write(frame(core(QStringLiteral("new webview"), 12)));
    QVERIFY(!nextMessage().isEmpty());
    m_peer->write(frame(functionCall(12, QStringLiteral("showEvent"), {{"width", "300"}, {"height", "200"}}))
                  + frame(functionCall(12, QStringLiteral("load"),
                               {{"url", QStringLiteral("http://127.0.0.1:%1/page.html").arg(QString::fromLatin1(port))}})));
    QCOMPARE(nextMessage().value("function_name").toString(), QStringLiteral("notifyFirstShowEvt"));
    QTRY_COMPARE_WITH_TIMEOUT(gets(), 1, kWaitMs);
    ClinetWebEngineView *view = m_core->frame(12)->view();
    // The process id is 0 while no renderer runs. The wait matters for the kill below, because
    // kill() with 0 would signal the test's own process group.
    QTRY_VERIFY_WITH_TIMEOUT(view->page()->renderProcessPid() > 0, kWaitMs);
    m_inbox += m_peer->readAll();
    m_inbox.clear(); // the URL change notices so far

    // An abnormal end is not a crash: no reload.
    view->slotRenderProcessTerminated(QWebEnginePage::AbnormalTerminationStatus, 1);
    // The renderer is still alive here, as only the slot was called. The wait leaves time for a
    // reload that must not come, so the request count has to stay at 1.
    QTest::qWait(1500);
    QCOMPARE(gets(), 1);

    QElapsedTimer sinceKill;
    sinceKill.start();
    // This time the process really dies by a signal. The count going from 1 to 2 proves that the
    // page was fetched again without a command from the server side.
    QCOMPARE(::kill(static_cast<pid_t>(view->page()->renderProcessPid()), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(gets(), 2, kWaitMs);
    // One recovery tick plus a fresh renderer; generous, since a renderer of
    // the sanitizer build starts slowly on a loaded machine.
    QVERIFY2(sinceKill.elapsed() < 30000, qPrintable(QString::number(sinceKill.elapsed())));
    QTest::qWait(300);
    m_inbox += m_peer->readAll();
    // Nothing about the crash goes to the main program.
    QVERIFY2(!m_inbox.contains("renderProcessTerminated"), m_inbox.constData());

    // Closing its standard input comes first, and the server gets five seconds to end by itself
    // before it is killed. The last wait collects the process so that the QProcess is not
    // destroyed while it still runs.
    server.closeWriteChannel();
    if (!server.waitForFinished(5000))
        server.kill();
    server.waitForFinished();
}

void tst_ClientWebengineCore::downloadOpensOnlyWhatCannotRun_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("folderOnly");
    // If this script were ever executed it would leave a file named ran-marker beside itself,
    // which the test looks for at the end.
    const QByteArray script = "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran-marker\"\n";
    // The space in this name also checks the way from an encoded URL back to the plain file name.
    QTest::newRow("document, confirmed") << "a report.txt" << QByteArray("quarterly numbers\n") << true << false;
    QTest::newRow("document, declined") << "kept.txt" << QByteArray("stays\n") << false << false;
    QTest::newRow("shell script, confirmed") << "setup.sh" << script << true << true;
}

// Serves one file, lets the frame download it, and follows what happens after the offer to open
// it: a confirmed document is opened itself, a confirmed script only has its folder opened, and a
// declined offer opens nothing.
void tst_ClientWebengineCore::downloadOpensOnlyWhatCannotRun()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, confirm);
    QFETCH(bool, folderOnly);
    const QString root = m_dir->filePath(QStringLiteral("www"));
    QVERIFY(QDir().mkpath(root + "/download"));
    const QString served = root + "/download/" + name;
    {
        QFile f(served);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QProcess server;
    server.setProgram(QStringLiteral("/usr/bin/python3"));
    server.setArguments({QStringLiteral(VORN_SOURCE_DIR "/tests/peers/web_page_server.py"), QStringLiteral("--root"), root,
                         QStringLiteral("--log"), m_dir->filePath(QStringLiteral("requests.log"))});
    server.start();
    QVERIFY(server.waitForReadyRead(kWaitMs));
    const QByteArray port = server.readLine().trimmed().mid(5);

    QStringList asked;
    QList<QUrl> opened;
    // The hooks stand in for the message box and the desktop's opener. They hold references to
    // local variables, so they must be cleared before this function's variables go; cleanup() does
    // it when a check fails early.
    DownloadOpener::setConfirm([&](QWidget *, const QString &path) {
        asked << path;
        return confirm;
    });
    DownloadOpener::setOpen([&](const QUrl &url) { opened << url; });

    connectCore();
    m_peer->write(frame(core(QStringLiteral("new webview"), 11)));
    QVERIFY(!nextMessage().isEmpty());
    const QString url = QStringLiteral("http://127.0.0.1:%1/download/%2").arg(QString::fromLatin1(port), name);
    m_peer->write(frame(functionCall(11, QStringLiteral("showEvent"), {{"width", "300"}, {"height", "200"}}))
                  + frame(functionCall(11, QStringLiteral("load"),
                                       {{"url", QString::fromLatin1(QUrl(url).toEncoded())}})));
    // The offer marks the end of the download, so from here on the saved file can be compared with
    // the served one.
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, kWaitMs);
    const QString saved = asked.first();
    QCOMPARE(QFileInfo(saved).fileName(), name);
    int rc = -1;
    // cmp exits with 0 only when both files are the same byte for byte.
    QCOMPARE(rc = QProcess::execute(QStringLiteral("cmp"), {served, saved}), 0);
    if (confirm) {
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, kWaitMs);
        QCOMPARE(opened.first().toLocalFile(),
                 folderOnly ? QFileInfo(saved).absolutePath() : QFileInfo(saved).absoluteFilePath());
    }
    // Leaves time for a second opening or for a started script to write its marker before either
    // is ruled out.
    QTest::qWait(500);
    QCOMPARE(opened.size(), confirm ? 1 : 0);
    QVERIFY(!QFileInfo::exists(QFileInfo(saved).absolutePath() + "/ran-marker"));
    QVERIFY(!m_core->frame(11)->downloadBar()->isVisible());
    QCOMPARE(m_core->frame(11)->downloadBar()->rowCount(), 0);

    DownloadOpener::setConfirm({});
    DownloadOpener::setOpen({});
    server.closeWriteChannel();
    if (!server.waitForFinished(5000))
        server.kill();
    server.waitForFinished();
}

QString tst_ClientWebengineCore::startPageServer(QProcess &server, const QString &root)
{
    server.setProgram(QStringLiteral("/usr/bin/python3"));
    server.setArguments({QStringLiteral(VORN_SOURCE_DIR "/tests/peers/web_page_server.py"), QStringLiteral("--root"), root,
                         QStringLiteral("--log"), m_dir->filePath(QStringLiteral("requests.log"))});
    server.start();
    if (!server.waitForReadyRead(kWaitMs))
        return {};
    const QByteArray line = server.readLine().trimmed();
    return line.startsWith("PORT ") ? QStringLiteral("http://127.0.0.1:%1").arg(QString::fromLatin1(line.mid(5))) : QString();
}

// The page server, with one file under /download/; its base URL, or empty.
QString tst_ClientWebengineCore::serveDownload(QProcess &server, const QString &name, const QByteArray &content)
{
    const QString root = m_dir->filePath(QStringLiteral("www"));
    QDir().mkpath(root + "/download");
    QFile f(root + "/download/" + name);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return {};
    // Written data may still sit in the file object's buffer; closing puts it on disk before the
    // server can be asked for it.
    f.close();
    return startPageServer(server, root);
}

namespace {
// Every offer to open a finished download is declined and noted.
void declineOffers(QStringList *asked)
{
    // The hook keeps the bare pointer, so the list must live until the hook is replaced or
    // cleared.
    DownloadOpener::setConfirm([asked](QWidget *, const QString &path) {
        *asked << path;
        return false;
    });
}

// A download that stays running: the server sends a little and then waits.
QString stalledDownload(const QString &base, const QString &name)
{
    // The whole header value is percent-encoded, so that its quotes, spaces and semicolon survive
    // as one query value. For broken.bin it becomes attachment%3B%20filename%3D%22broken.bin%22.
    return base + "/attach?stall=1&cd="
        + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("attachment; filename=\"%1\"").arg(name)));
}
} // namespace

void tst_ClientWebengineCore::stopPageServer(QProcess &server)
{
    // The namespace has to be written out: inside the class the bare name means this member, which
    // would call itself without end.
    WebPagePeer::stopPageServer(server);
}

namespace {
// Resolves symbolic links, so two spellings of the same folder compare equal. The result is empty
// when the folder does not exist.
QString folderOf(const QString &path)
{
    return QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
}
} // namespace

void tst_ClientWebengineCore::downloadStaysInItsFolder_data()
{
    // The Content-Disposition a hostile server sends; the name the file must
    // get ("*": any name, or a refusal; "refused": a refusal with a note in
    // the bar); where it must not be written,
    // relative to the download folder ("%ABS%" is a folder of this test).
    QTest::addColumn<QString>("disposition");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("escape");
    QTest::newRow("parent") << R"(attachment; filename="../dl-parent.txt")" << "dl-parent.txt" << "../dl-parent.txt";
    QTest::newRow("autostart") << R"(attachment; filename="../../.config/autostart/x.desktop")" << "x.desktop"
                               << "../../.config/autostart/x.desktop";
    QTest::newRow("absolute") << R"(attachment; filename="%ABS%/abs.txt")" << "abs.txt" << "%ABS%/abs.txt";
    // In the filename* form the value is percent-encoded, so the slash appears only after
    // decoding; a check on the raw header text would not see it.
    QTest::newRow("encoded slash") << "attachment; filename*=UTF-8''..%2Fdl-star.txt" << "dl-star.txt"
                                   << "../dl-star.txt";
    // The raw literal keeps both backslashes of each pair, and in a quoted header string a pair
    // stands for one. The name meant is therefore ..\..\dl-back.txt, whose folder parts must go
    // even though they are not written with slashes.
    QTest::newRow("backslashes") << R"(attachment; filename="..\\..\\dl-back.txt")" << "dl-back.txt"
                                 << "../../dl-back.txt";
    QTest::newRow("empty") << R"(attachment; filename="")" << "*" << "";
    QTest::newRow("dot") << R"(attachment; filename=".")" << "*" << "";
    QTest::newRow("dot dot") << R"(attachment; filename="..")" << "*" << "";
    QTest::newRow("trailing slash") << R"(attachment; filename="dl-dir/")" << "refused" << "dl-dir";
    QTest::newRow("dots and spaces") << R"(attachment; filename=" . . ")" << "refused" << "";
    // Surplus parent steps stop at the root folder, so the place to check is /dl-root.txt whatever
    // the depth of the download folder.
    QTest::newRow("overshoots the root") << R"(attachment; filename="../../../../../../../../../../../dl-root.txt")"
                                         << "dl-root.txt" << "/dl-root.txt";
    QTest::newRow("control character") << "attachment; filename=\"dl-\tctl.txt\"" << "*" << "";
    // 296 letters plus ".txt" make 300 characters, more than the 255 bytes the test allows for a
    // saved name.
    QTest::newRow("300 characters") << QStringLiteral("attachment; filename=\"%1.txt\"").arg(QString(296, QLatin1Char('a')))
                                    << "*" << "";
    // The test writes a file of this name before each row, so the download has to step aside to a
    // numbered name and leave the first file as it was.
    QTest::newRow("existing file") << R"(attachment; filename="dl-exists.txt")" << "dl-exists (1).txt" << "";
}

void tst_ClientWebengineCore::downloadStaysInItsFolder()
{
    QFETCH(QString, disposition);
    QFETCH(QString, expected);
    QFETCH(QString, escape);
    const QString outside = m_dir->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    disposition.replace(QStringLiteral("%ABS%"), outside);
    escape.replace(QStringLiteral("%ABS%"), outside);
    const QString root = m_dir->filePath(QStringLiteral("www"));
    QVERIFY(QDir().mkpath(root + "/download"));
    {
        QFile f(root + "/download/next.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("next\n");
    }
    // The folder is asked from the profile and not assumed, since each escape path is worked out
    // relative to it.
    const QString downloads = QWebEngineProfile::defaultProfile()->downloadPath();
    QVERIFY(QDir().mkpath(downloads));
    const QString existing = downloads + "/dl-exists.txt";
    {
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("original\n");
    }
    QProcess server;
    const QString base = startPageServer(server, root);
    QVERIFY(!base.isEmpty());

    QStringList asked;
    DownloadOpener::setConfirm([&](QWidget *, const QString &path) {
        asked << path;
        return false;
    });
    DownloadOpener::setOpen([](const QUrl &) { QFAIL("nothing is opened when the offer is declined"); });

    connectCore();
    m_peer->write(frame(core(QStringLiteral("new webview"), 21)));
    QVERIFY(!nextMessage().isEmpty());
    DownLoadGroupWidgets *bar = m_core->frame(21)->downloadBar();
    const QString url = base + "/attach?cd=" + QString::fromLatin1(QUrl::toPercentEncoding(disposition));
    m_peer->write(frame(functionCall(21, QStringLiteral("showEvent"), {{"width", "300"}, {"height", "200"}}))
                  + frame(functionCall(21, QStringLiteral("load"), {{"url", url}})));
    // A download can end in two ways here: an offer for the saved file, or a notice in the bar
    // when it was refused. Waiting for the offer alone would run into the time limit on every
    // refusal.
    QTRY_VERIFY_WITH_TIMEOUT(asked.size() == 1 || !bar->notice().isEmpty(), kWaitMs);
    if (asked.isEmpty()) {
        // A refusal is accepted only in rows that allow one; a row that names an expected file
        // must really deliver it.
        QVERIFY2(expected == QLatin1String("*") || expected == QLatin1String("refused"), qPrintable(bar->notice()));
        QCOMPARE(bar->rowCount(), 0);
    } else {
        QVERIFY2(expected != QLatin1String("refused"), qPrintable(asked.first()));
        const QString saved = asked.first();
        QCOMPARE(folderOf(saved), QFileInfo(downloads).canonicalFilePath());
        if (expected != QLatin1String("*"))
            QCOMPARE(QFileInfo(saved).fileName(), expected);
        const QString name = QFileInfo(saved).fileName();
        // The limit is counted in bytes of UTF-8, as Linux file systems count it, and not in
        // characters.
        QVERIFY(name.toUtf8().size() <= 255);
        QVERIFY(std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }));
        QFile f(saved);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("attached file\n"));
    }
    // An absolute path is checked as it stands; a relative one is joined to the download folder
    // and cleaned, so /a/b with ../dl-parent.txt gives /a/dl-parent.txt.
    if (!escape.isEmpty())
        QVERIFY2(!QFileInfo::exists(QDir::cleanPath(QDir::isAbsolutePath(escape) ? escape : downloads + "/" + escape)),
                 qPrintable(escape));
    {
        QFile f(existing);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("original\n"));
    }

    // The bar is free again: the next download lands as usual.
    m_peer->write(frame(functionCall(21, QStringLiteral("load"), {{"url", base + "/download/next.txt"}})));
    // After a refusal the list is still empty, otherwise its last entry may be the first download,
    // hence both conditions. Only the start of the name is compared, because earlier rows may have
    // left a next.txt that forces a numbered name.
    QTRY_VERIFY_WITH_TIMEOUT(!asked.isEmpty() && QFileInfo(asked.last()).fileName().startsWith(QLatin1String("next")),
                             kWaitMs);
    QCOMPARE(folderOf(asked.last()), QFileInfo(downloads).canonicalFilePath());
    QTRY_COMPARE_WITH_TIMEOUT(bar->rowCount(), 0, kWaitMs);

    DownloadOpener::setConfirm({});
    DownloadOpener::setOpen({});
    stopPageServer(server);
}

void tst_ClientWebengineCore::stalledDownloadFreesTheBar()
{
    QProcess server;
    const QString base = serveDownload(server, QStringLiteral("after-broken.txt"), "whole\n");
    QVERIFY(!base.isEmpty());
    QStringList asked;
    declineOffers(&asked);
    // Set before the frame is created, and short enough that the stall ends well inside kWaitMs.
    DownLoadGroupWidgets::setStallTimeout(3000);
    connectCore();
    m_peer->write(frame(core(QStringLiteral("new webview"), 25)));
    QVERIFY(!nextMessage().isEmpty());
    DownLoadGroupWidgets *bar = m_core->frame(25)->downloadBar();
    // The pointer type must be registered with the meta type system so that the spy can store the
    // signal's argument for later use.
    qRegisterMetaType<QWebEngineDownloadItem *>();
    QSignalSpy rows(m_core->frame(25)->view()->page()->profile(), &QWebEngineProfile::downloadRequested);
    const QString broken = stalledDownload(base, QStringLiteral("broken.bin"));
    m_peer->write(frame(functionCall(25, QStringLiteral("showEvent"), {{"width", "300"}, {"height", "200"}}))
                  + frame(functionCall(25, QStringLiteral("load"), {{"url", broken}})));
    QTRY_COMPARE_WITH_TIMEOUT(rows.count(), 1, kWaitMs);
    // The server sends a few bytes and then nothing: once the download has
    // gone without data for the stall time it is stopped, the row goes, the
    // bar says why, and nothing is offered.
    QCOMPARE(bar->rowCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(bar->rowCount(), 0, kWaitMs);
    QVERIFY(!bar->notice().isEmpty());
    QVERIFY(asked.isEmpty());
    auto *item = rows.first().first().value<QWebEngineDownloadItem *>();
    // An empty bar alone would not prove that the transfer has stopped, so the item itself must
    // reach the cancelled state.
    QTRY_COMPARE_WITH_TIMEOUT(item->state(), QWebEngineDownloadItem::DownloadCancelled, kWaitMs);
    m_peer->write(frame(functionCall(25, QStringLiteral("load"), {{"url", base + "/download/after-broken.txt"}})));
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, kWaitMs);
    QCOMPARE(QFileInfo(asked.first()).fileName(), QStringLiteral("after-broken.txt"));
    DownLoadGroupWidgets::setStallTimeout(0);
    DownloadOpener::setConfirm({});
    stopPageServer(server);
}

void tst_ClientWebengineCore::eachFrameTakesItsOwnDownloads()
{
    QProcess server;
    const QString base = serveDownload(server, QStringLiteral("second.txt"), "second\n");
    QVERIFY(!base.isEmpty());
    QStringList asked;
    declineOffers(&asked);
    qRegisterMetaType<QWebEngineDownloadItem *>();
    // Both frames use the default profile, so this one spy records the requests of both in order
    // of arrival, and each bar has to pick out its own.
    QSignalSpy requested(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested);
    connectCore();
    for (int id : {51, 52}) {
        m_peer->write(frame(core(QStringLiteral("new webview"), id)));
        QJsonObject answer;
        // Other notices from the frames may arrive before the answer, so up to 20 messages are
        // skipped to find it.
        for (int i = 0; i < 20 && answer.value("web_cmd").toString() != QLatin1String("new_webview_response"); ++i)
            answer = nextMessage();
        QCOMPARE(answer.value("widget_id").toString(), QString::number(id));
    }
    m_peer->write(frame(functionCall(51, QStringLiteral("showEvent"), {{"width", "300"}, {"height", "200"}}))
                  + frame(functionCall(52, QStringLiteral("showEvent"), {{"width", "300"}, {"height", "200"}}))
                  + frame(functionCall(51, QStringLiteral("load"),
                                       {{"url", stalledDownload(base, QStringLiteral("first-51.bin"))}}))
                  + frame(functionCall(52, QStringLiteral("load"),
                                       {{"url", stalledDownload(base, QStringLiteral("first-52.bin"))}})));
    DownLoadGroupWidgets *bar51 = m_core->frame(51)->downloadBar();
    DownLoadGroupWidgets *bar52 = m_core->frame(52)->downloadBar();
    QTRY_VERIFY_WITH_TIMEOUT(bar51->rowCount() == 1 && bar52->rowCount() == 1, kWaitMs);
    QCOMPARE(requested.count(), 2);
    // Each bar shows its own frame's download, and only that one.
    QCOMPARE(QFileInfo(bar51->filePaths().value(0)).fileName(), QStringLiteral("first-51.bin"));
    QCOMPARE(QFileInfo(bar52->filePaths().value(0)).fileName(), QStringLiteral("first-52.bin"));
    QVERIFY(bar51->isVisible() && bar52->isVisible());

    // A second download in a busy frame is refused, and its bar says so;
    // the other frame's bar is untouched.
    m_peer->write(frame(functionCall(51, QStringLiteral("load"), {{"url", base + "/download/second.txt"}})));
    // The two stalled downloads were requests one and two, so the third is second.txt and is the
    // last entry of the spy.
    QTRY_COMPARE_WITH_TIMEOUT(requested.count(), 3, kWaitMs);
    auto *second = requested.last().first().value<QWebEngineDownloadItem *>();
    QTRY_VERIFY_WITH_TIMEOUT(!bar51->notice().isEmpty(), kWaitMs);
    QVERIFY2(bar51->notice().contains(QLatin1String("second.txt")), qPrintable(bar51->notice()));
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), QWebEngineDownloadItem::DownloadCancelled, kWaitMs);
    QCOMPARE(bar51->rowCount(), 1);
    QCOMPARE(QFileInfo(bar51->filePaths().value(0)).fileName(), QStringLiteral("first-51.bin"));
    QCOMPARE(bar52->rowCount(), 1);
    QVERIFY(bar52->notice().isEmpty());
    QVERIFY(asked.isEmpty());
    // The two running ones end here, not with the profile at exit.
    for (int i = 0; i < 2; ++i) {
        // Entries 0 and 1 are the stalled downloads. Which frame each belongs to does not matter,
        // as both are cancelled; entry 2 was already cancelled by the refusal.
        auto *item = requested.at(i).first().value<QWebEngineDownloadItem *>();
        item->cancel();
        QTRY_COMPARE_WITH_TIMEOUT(item->state(), QWebEngineDownloadItem::DownloadCancelled, kWaitMs);
    }
    QTRY_VERIFY_WITH_TIMEOUT(bar51->rowCount() == 0 && bar52->rowCount() == 0, kWaitMs);
    DownloadOpener::setConfirm({});
    stopPageServer(server);
}

namespace {
// Finds the box by its object name among the top-level windows and gives null when there is none.
// Hidden boxes are passed over, so one that has been answered but not yet deleted is not taken for
// a new one.
QMessageBox *finishedBox()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("downloadFinishedBox") && w->isVisible())
            return qobject_cast<QMessageBox *>(w);
    }
    return nullptr;
}
} // namespace

void tst_ClientWebengineCore::finishedBoxGoesWithItsFrame()
{
    const QString root = m_dir->filePath(QStringLiteral("www"));
    QVERIFY(QDir().mkpath(root + "/download"));
    {
        // The tag in the name would turn the rest bold and vanish from view if the box read its
        // text as markup.
        QFile f(root + "/download/box <b>bold.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("boxed\n");
    }
    QProcess server;
    const QString base = startPageServer(server, root);
    QVERIFY(!base.isEmpty());
    QList<QUrl> opened;
    // Only the opener is replaced. The confirm hook stays empty, so the real message box appears.
    DownloadOpener::setOpen([&](const QUrl &url) { opened << url; });
    QSignalSpy quit(m_core, &ClientWebengineCore::signalQuit);
    connectCore();
    const QString download = base + "/download/" + QString::fromLatin1(QUrl::toPercentEncoding("box <b>bold.txt"));
    const auto downloadIn = [&](int id) {
        m_peer->write(frame(core(QStringLiteral("new webview"), id)));
        QVERIFY(!nextMessage().isEmpty());
        m_peer->write(frame(functionCall(id, QStringLiteral("showEvent"), {{"width", "300"}, {"height", "200"}}))
                      + frame(functionCall(id, QStringLiteral("load"), {{"url", download}})));
        QTRY_VERIFY_WITH_TIMEOUT(finishedBox() != nullptr, kWaitMs);
    };

    // The real box, answered: the file is opened; the server's name is shown as text.
    downloadIn(31);
    QPointer<QMessageBox> box = finishedBox();
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QVERIFY(box->text().contains(QLatin1String("<b>bold.txt")));
    // The frame being its parent is what ties the box's life to it: Qt deletes child widgets
    // together with their parent.
    QCOMPARE(box->parentWidget(), static_cast<QWidget *>(m_core->frame(31)));
    box->button(QMessageBox::Yes)->click();
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(box.isNull(), kWaitMs);

    // Open while its frame is deleted: it goes with the frame.
    m_peer->write(frame(functionCall(31, QStringLiteral("load"), {{"url", download}})));
    QTRY_VERIFY_WITH_TIMEOUT(finishedBox() != nullptr, kWaitMs);
    box = finishedBox();
    m_peer->write(frame(core(QStringLiteral("delete webview"), 31)));
    QTRY_COMPARE_WITH_TIMEOUT(m_core->frameCount(), 0, kWaitMs);
    QVERIFY(box.isNull());

    // Open while the link closes: everything goes, once.
    downloadIn(32);
    box = finishedBox();
    m_peer->disconnectFromServer();
    QTRY_COMPARE_WITH_TIMEOUT(quit.count(), 1, kWaitMs);
    QVERIFY(box.isNull());
    // Still only the one opening from the answered box: a box that goes away with its frame must
    // not count as a yes.
    QCOMPARE(opened.size(), 1);
    DownloadOpener::setOpen({});
    stopPageServer(server);
}

// Runs the real program as a separate process, because a crash or an early exit when a box
// vanishes with its frame shows there as a process state. The hooks cannot reach into it, so the
// box is found on the screen by its window title.
void tst_ClientWebengineCore::webProgramOutlivesItsFinishedBox()
{
    const QString root = m_dir->filePath(QStringLiteral("www"));
    QVERIFY(QDir().mkpath(root + "/download"));
    {
        QFile f(root + "/download/report.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("report\n");
    }
    QProcess server;
    const QString base = startPageServer(server, root);
    QVERIFY(!base.isEmpty());

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(VORN_WEBENGINE_PROGRAM), {m_server->fullServerName()});
    QVERIFY(program.waitForStarted(kWaitMs));
    QVERIFY(m_server->waitForNewConnection(kWaitMs));
    // m_core never connects in this test, so the accepted connection is the one from the started
    // program.
    m_peer = m_server->nextPendingConnection();
    QVERIFY(m_peer);
    // Asks xdotool for visible windows with exactly this title. Both a zero exit code and some
    // output are required before the box counts as shown.
    const auto boxShown = [] {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), QStringLiteral("^Download finished$")});
        search.waitForFinished(5000);
        return search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
    };
    const auto downloadIn = [&](int id) {
        m_peer->write(frame(core(QStringLiteral("new webview"), id)));
        QJsonObject answer;
        for (int i = 0; i < 20 && answer.value("web_cmd").toString() != QLatin1String("new_webview_response"); ++i)
            answer = nextMessage(); // notices of the earlier frame may come first
        QCOMPARE(answer.value("widget_id").toString(), QString::number(id));
        m_peer->write(frame(functionCall(id, QStringLiteral("showEvent"), {{"width", "300"}, {"height", "200"}}))
                      + frame(functionCall(id, QStringLiteral("load"), {{"url", base + "/download/report.txt"}})));
        QTRY_VERIFY_WITH_TIMEOUT(boxShown(), kWaitMs);
    };

    downloadIn(41);
    m_peer->write(frame(core(QStringLiteral("delete webview"), 41)));
    QTRY_VERIFY_WITH_TIMEOUT(!boxShown(), kWaitMs);
    // Half a second lets a delayed crash or quit show before the program is declared to be still
    // running.
    QTest::qWait(500);
    QCOMPARE(program.state(), QProcess::Running);

    downloadIn(42);
    // The link closes while a box is open. That alone must end the program, and the checks below
    // tell a regular exit with code 0 from a crash.
    m_peer->disconnectFromServer();
    QVERIFY(program.waitForFinished(kWaitMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    stopPageServer(server);
}

WEB_PAGE_PEER_TEST_MAIN(tst_ClientWebengineCore)

#include "tst_clientwebenginecore.moc"

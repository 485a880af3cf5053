// What the web view loads again when its page's render process dies, with
// the web program's own classes and the real engine against a trusted https
// server (A) whose test CA only this run's certificate database knows.
#include "client/clientwebenginecore.h"
#include "client/clinetwebengineview.h"
#include "client/downloadpanel.h"
#include "webpagepeer.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebEngineHistory>
#include <QtTest>

#include <csignal>

using WebPagePeer::coreCommand;
using WebPagePeer::frame;
using WebPagePeer::functionCall;
using WebPagePeer::writeFile;

namespace {
constexpr int kWaitMs = 30000;
// Resume ticks come once a second: three of them with nothing reloaded.
constexpr int kQuietMs = 3500;
const QString kToken = QStringLiteral("tk-c7a5h0");
} // namespace

class tst_WebCrashReload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageThatKeepsDyingIsLeftToTheProgram();
    void historyCallsDoNotChooseTheReloadTarget();
    void pushStateOfAPendingLoadIsNoPage();

private:
    ClinetWebEngineView *openView(int id);
    void programLoad(int id, const QString &url);
    void closeView(int id);
    // The requests A logged for path, in order.
    QList<QJsonObject> gets(const QString &path) const;
    // Kills the page's render process once it has one (not old); its pid.
    qint64 killRenderer(ClinetWebEngineView *view, qint64 old = 0);
    static bool stoppedNoticeShown(ClinetWebEngineView *view);

    QTemporaryDir m_dir;
    QProcess m_a;
    QString m_aBase;
    QLocalServer m_link;
    QLocalSocket *m_peer = nullptr;
    ClientWebengineCore *m_core = nullptr;
};

void tst_WebCrashReload::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("www/download"))));
    QVERIFY(WebPagePeer::makeTrustedCertificates(m_dir.path(), QStringLiteral("Tarvo Crash Test CA"),
                                                 QStringLiteral("tarvo-crash-test-ca")));
    m_aBase = WebPagePeer::startPageServer(m_a, m_dir.filePath(QStringLiteral("www")), m_dir.filePath(QStringLiteral("a.log")),
                                           QStringLiteral("https"), m_dir.filePath(QStringLiteral("server")),
                                           {QStringLiteral("--lifetime"), QStringLiteral("900")});
    QVERIFY(!m_aBase.isEmpty());
    qputenv("VORN_WEB_TRUSTED_ORIGINS", m_aBase.toLatin1());
    m_core = new ClientWebengineCore;
    m_peer = WebPagePeer::linkCore(m_link, *m_core, m_dir.filePath(QStringLiteral("link")), kWaitMs);
    QVERIFY(m_peer);
    WebPagePeer::dropNotices(m_peer);
}

void tst_WebCrashReload::cleanupTestCase()
{
    delete m_core;
    m_core = nullptr;
    WebPagePeer::stopPageServer(m_a);
}

ClinetWebEngineView *tst_WebCrashReload::openView(int id)
{
    return WebPagePeer::openView(m_peer, *m_core, id, {{"token", kToken}}, kWaitMs);
}

void tst_WebCrashReload::programLoad(int id, const QString &url)
{
    m_peer->write(frame(functionCall(id, QStringLiteral("load"), {{"url", url}})));
    m_peer->flush();
}

void tst_WebCrashReload::closeView(int id)
{
    m_peer->write(frame(coreCommand(QStringLiteral("delete webview"), id, {{"token", kToken}})));
    m_peer->flush();
    QTRY_VERIFY_WITH_TIMEOUT(!m_core->frame(id), kWaitMs);
}

QList<QJsonObject> tst_WebCrashReload::gets(const QString &path) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &r : WebPagePeer::requestLog(m_dir.filePath(QStringLiteral("a.log")))) {
        if (r.value("path").toString() == path)
            out << r;
    }
    return out;
}

qint64 tst_WebCrashReload::killRenderer(ClinetWebEngineView *view, qint64 old)
{
    if (!QTest::qWaitFor([&] {
            const qint64 pid = view->page()->renderProcessPid();
            return pid > 0 && pid != old;
        }, kWaitMs))
        return 0;
    const qint64 pid = view->page()->renderProcessPid();
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0 ? pid : 0;
}

bool tst_WebCrashReload::stoppedNoticeShown(ClinetWebEngineView *view)
{
    const auto *notice = view->findChild<QLabel *>(QStringLiteral("renderStoppedNotice"));
    return notice && notice->isVisible() && notice->text().contains(QStringLiteral("停止响应"))
        && notice->geometry().contains(view->rect().center());
}

void tst_WebCrashReload::pageThatKeepsDyingIsLeftToTheProgram()
{
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("www/dying.html")), "<html><body>dying</body></html>"));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("www/next.html")), "<html><body>next</body></html>"));
    const int id = 1;
    ClinetWebEngineView *view = openView(id);
    QVERIFY(view);
    QSignalSpy finished(view, &QWebEngineView::loadFinished);
    // Each death comes once the page has loaded, as a page's own would.
    const auto loaded = [&finished](int loads) {
        return finished.count() >= loads && finished.last().first().toBool();
    };
    programLoad(id, m_aBase + QStringLiteral("/dying.html"));
    QTRY_COMPARE_WITH_TIMEOUT(gets(QStringLiteral("/dying.html")).size(), 1, kWaitMs);

    // Two deaths are loaded again, each afresh with the token; the third
    // within the minute is not.
    qint64 pid = 0;
    for (int crash = 1; crash <= 3; ++crash) {
        QTRY_VERIFY_WITH_TIMEOUT(loaded(crash), kWaitMs);
        pid = killRenderer(view, pid);
        QVERIFY2(pid > 0, qPrintable(QStringLiteral("crash %1").arg(crash)));
        if (crash < 3)
            QTRY_COMPARE_WITH_TIMEOUT(gets(QStringLiteral("/dying.html")).size(), crash + 1, kWaitMs);
    }
    QTRY_VERIFY_WITH_TIMEOUT(stoppedNoticeShown(view), kWaitMs);
    QTest::qWait(kQuietMs);
    QCOMPARE(gets(QStringLiteral("/dying.html")).size(), 3);
    QVERIFY(stoppedNoticeShown(view));
    for (const QJsonObject &r : gets(QStringLiteral("/dying.html")))
        QCOMPARE(r.value("headers").toObject().value("token").toString(), kToken);

    // The program's next load shows its page and starts the count afresh:
    // one more death is loaded again.
    const int loadsBefore = finished.count();
    programLoad(id, m_aBase + QStringLiteral("/next.html"));
    QTRY_COMPARE_WITH_TIMEOUT(gets(QStringLiteral("/next.html")).size(), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!stoppedNoticeShown(view), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(view->url().path() == QLatin1String("/next.html"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(loaded(loadsBefore + 1), kWaitMs);
    pid = killRenderer(view, pid);
    QVERIFY(pid > 0);
    QTRY_COMPARE_WITH_TIMEOUT(gets(QStringLiteral("/next.html")).size(), 2, kWaitMs);
    QVERIFY(!stoppedNoticeShown(view));
    QCOMPARE(gets(QStringLiteral("/dying.html")).size(), 3);
    closeView(id);
}

void tst_WebCrashReload::historyCallsDoNotChooseTheReloadTarget()
{
    // The program shows a trusted page, then asks for a download; the page
    // puts the download's address into its history. A crash loads the
    // page again, not the download.
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("www/statement.html")), "<html><body>statement</body></html>"));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("www/download/report.txt")), "report\n"));
    QStringList offered;
    DownloadOpener::setConfirm([&](QWidget *, const QString &path) {
        offered << path;
        return false;
    });
    const int id = 2;
    ClinetWebEngineView *view = openView(id);
    QVERIFY(view);
    QSignalSpy finished(view, &QWebEngineView::loadFinished);
    programLoad(id, m_aBase + QStringLiteral("/statement.html"));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() && finished.last().first().toBool()
                                 && view->url().path() == QLatin1String("/statement.html"),
                             kWaitMs);
    programLoad(id, m_aBase + QStringLiteral("/download/report.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(offered.size(), 1, kWaitMs);
    bool pushed = false;
    view->page()->runJavaScript(QStringLiteral("history.pushState(null, '', '/download/report.txt');"
                                               "history.pushState(null, '', '/download/report.txt#x'); true"),
                                [&pushed](const QVariant &result) { pushed = result.toBool(); });
    QTRY_VERIFY_WITH_TIMEOUT(pushed, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(view->url().path() == QLatin1String("/download/report.txt"), kWaitMs);

    QVERIFY(killRenderer(view) > 0);
    QTRY_COMPARE_WITH_TIMEOUT(gets(QStringLiteral("/statement.html")).size(), 2, kWaitMs);
    QCOMPARE(gets(QStringLiteral("/statement.html")).last().value("headers").toObject().value("token").toString(),
             kToken);
    QTRY_VERIFY_WITH_TIMEOUT(view->url().path() == QLatin1String("/statement.html"), kWaitMs);
    QTest::qWait(kQuietMs);
    QCOMPARE(gets(QStringLiteral("/download/report.txt")).size(), 1);
    QCOMPARE(offered.size(), 1);
    DownloadOpener::setConfirm({});
    closeView(id);
}

void tst_WebCrashReload::pushStateOfAPendingLoadIsNoPage()
{
    // The program shows a trusted page, then asks for another address whose
    // server holds its answer for 20 s, and at once for a third held as
    // long; meanwhile the page on show puts that address on show itself. A
    // crash loads the page on show again: neither of the others came.
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("www/shown.html")), "<html><body>shown</body></html>"));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("www/first-held.html")), "<html><body>first</body></html>"));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("www/next-held.html")), "<html><body>next</body></html>"));
    const int id = 3;
    ClinetWebEngineView *view = openView(id);
    QVERIFY(view);
    QSignalSpy finished(view, &QWebEngineView::loadFinished);
    programLoad(id, m_aBase + QStringLiteral("/shown.html"));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() && view->url().path() == QLatin1String("/shown.html"), kWaitMs);
    // The two asks come together: the second while the engine has not yet
    // told that the first started.
    const QString next = QStringLiteral("/next-held.html?delay=20000");
    m_peer->write(frame(functionCall(id, QStringLiteral("load"), {{"url", m_aBase + "/first-held.html?delay=20000"}}))
                  + frame(functionCall(id, QStringLiteral("load"), {{"url", m_aBase + next}})));
    m_peer->flush();
    QTRY_COMPARE_WITH_TIMEOUT(gets(QStringLiteral("/next-held.html")).size(), 1, kWaitMs);
    bool pushed = false;
    view->page()->runJavaScript(QStringLiteral("history.pushState(null, '', '%1'); true").arg(next),
                                [&pushed](const QVariant &result) { pushed = result.toBool(); });
    QTRY_VERIFY_WITH_TIMEOUT(pushed, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(view->url().toString(QUrl::RemoveScheme | QUrl::RemoveAuthority), next, kWaitMs);

    QVERIFY(killRenderer(view) > 0);
    QTRY_COMPARE_WITH_TIMEOUT(gets(QStringLiteral("/shown.html")).size(), 2, kWaitMs);
    QCOMPARE(gets(QStringLiteral("/shown.html")).last().value("headers").toObject().value("token").toString(), kToken);
    QTest::qWait(kQuietMs);
    QVERIFY(gets(QStringLiteral("/first-held.html")).size() <= 1);
    QCOMPARE(gets(QStringLiteral("/next-held.html")).size(), 1);
    closeView(id);
}

WEB_PAGE_PEER_TEST_MAIN(tst_WebCrashReload)

#include "tst_webcrashreload.moc"

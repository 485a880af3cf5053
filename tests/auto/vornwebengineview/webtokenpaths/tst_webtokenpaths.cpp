// Where the login token may travel, tried as an attacking page would, with
// the web program's own classes and the real engine against local servers:
// A (https, trusted), L (https, a listed resource origin), C (https, not
// trusted) and B (plain http), the test CA known only to this run's private
// certificate database.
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
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>

using WebPagePeer::coreCommand;
using WebPagePeer::frame;
using WebPagePeer::functionCall;
using WebPagePeer::writeFile;

namespace {
constexpr int kWaitMs = 30000;
const QString kToken = QStringLiteral("tk-50e1a7");

bool hasToken(const QJsonObject &request)
{
    return request.value("headers").toObject().contains("token");
}
} // namespace

class tst_WebTokenPaths : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void crashReloadIsTheProgramsOwnLoad_data();
    void crashReloadIsTheProgramsOwnLoad();
    void crashAfterADownloadReloadsThePage();
    void redirectedItemsNeverCarryTheToken();
    void manyRedirectedPictures();
    void marksBelongToTheirView();

private:
    QString startServer(QProcess &server, const QString &log, const QString &scheme, const QString &cert = QString());
    QList<QJsonObject> logOf(const QString &name) const;
    // The requests of a log whose path starts with prefix and whose query
    // (decoded) holds query.
    QList<QJsonObject> requests(const QString &log, const QString &prefix, const QString &query = QString()) const;
    QString via(const QString &target, const QString &code = QString()) const;
    // Opens a view for id, shown; its view.
    ClinetWebEngineView *openView(int id);
    void programLoad(int id, const QString &url);
    void closeView(int id);
    QStringList tokensOutside() const;

    QTemporaryDir m_dir;
    QProcess m_a, m_l, m_c, m_b;
    QString m_aBase, m_lBase, m_cBase, m_bBase;
    QLocalServer m_link;
    QLocalSocket *m_peer = nullptr;
    ClientWebengineCore *m_core = nullptr;
};

QString tst_WebTokenPaths::startServer(QProcess &server, const QString &log, const QString &scheme, const QString &cert)
{
    return WebPagePeer::startPageServer(server, m_dir.filePath(QStringLiteral("www")), m_dir.filePath(log), scheme,
                                        cert.isEmpty() ? QString() : m_dir.filePath(cert),
                                        {QStringLiteral("--lifetime"), QStringLiteral("900")});
}

QList<QJsonObject> tst_WebTokenPaths::logOf(const QString &name) const
{
    return WebPagePeer::requestLog(m_dir.filePath(name));
}

QList<QJsonObject> tst_WebTokenPaths::requests(const QString &log, const QString &prefix, const QString &query) const
{
    return WebPagePeer::requestsTo(m_dir.filePath(log), prefix, query);
}

QString tst_WebTokenPaths::via(const QString &target, const QString &code) const
{
    return m_aBase + QStringLiteral("/redir?") + (code.isEmpty() ? QString() : "code=" + code + "&")
        + "to=" + QString::fromLatin1(QUrl::toPercentEncoding(target));
}

QStringList tst_WebTokenPaths::tokensOutside() const
{
    QStringList found;
    for (const QString &log : {QStringLiteral("c.log"), QStringLiteral("b.log"), QStringLiteral("l.log")}) {
        for (const QJsonObject &r : logOf(log)) {
            if (hasToken(r))
                found << log + ": " + r.value("method").toString() + " " + r.value("path").toString();
        }
    }
    return found;
}

void tst_WebTokenPaths::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("www"))));
    // A test CA that only this run's certificate database trusts, and a
    // server certificate for 127.0.0.1 from it.
    QVERIFY(WebPagePeer::makeTrustedCertificates(m_dir.path(), QStringLiteral("Tarvo Token Test CA"),
                                                 QStringLiteral("tarvo-token-test-ca")));
    m_aBase = startServer(m_a, QStringLiteral("a.log"), QStringLiteral("https"), QStringLiteral("server"));
    m_lBase = startServer(m_l, QStringLiteral("l.log"), QStringLiteral("https"), QStringLiteral("server"));
    m_cBase = startServer(m_c, QStringLiteral("c.log"), QStringLiteral("https"), QStringLiteral("server"));
    m_bBase = startServer(m_b, QStringLiteral("b.log"), QStringLiteral("http"));
    QVERIFY(!m_aBase.isEmpty() && !m_lBase.isEmpty() && !m_cBase.isEmpty() && !m_bBase.isEmpty());
    // Read by the core when it is made, before the engine starts.
    qputenv("VORN_WEB_TRUSTED_ORIGINS", m_aBase.toLatin1());
    qputenv("VORN_WEB_RESOURCE_ORIGINS", m_lBase.toLatin1());
    m_core = new ClientWebengineCore;
    m_peer = WebPagePeer::linkCore(m_link, *m_core, m_dir.filePath(QStringLiteral("link")), kWaitMs);
    QVERIFY(m_peer);
    // Notices from the views are not read here.
    WebPagePeer::dropNotices(m_peer);
}

void tst_WebTokenPaths::cleanupTestCase()
{
    delete m_core;
    m_core = nullptr;
    for (QProcess *server : {&m_a, &m_l, &m_c, &m_b})
        WebPagePeer::stopPageServer(*server);
}

ClinetWebEngineView *tst_WebTokenPaths::openView(int id)
{
    return WebPagePeer::openView(m_peer, *m_core, id, {{"token", kToken}}, kWaitMs);
}

void tst_WebTokenPaths::programLoad(int id, const QString &url)
{
    m_peer->write(frame(functionCall(id, QStringLiteral("load"), {{"url", url}})));
    m_peer->flush();
}

void tst_WebTokenPaths::closeView(int id)
{
    m_peer->write(frame(coreCommand(QStringLiteral("delete webview"), id)));
    m_peer->flush();
    QTRY_VERIFY_WITH_TIMEOUT(!m_core->frame(id), kWaitMs);
}

void tst_WebTokenPaths::crashReloadIsTheProgramsOwnLoad_data()
{
    // The page the program shows on B ("%A" is the trusted origin, "%K" the
    // row's key), and the request that it makes reach A.
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::newRow("sandboxed frame posts a form to the top")
        << "<iframe sandbox=\"allow-scripts allow-forms allow-top-navigation\" srcdoc=\"<form method=POST "
           "action='%A/order?k=%K' target=_top><input name=order value=buy-600000-x1000></form>"
           "<script>document.forms[0].submit()</script>\"></iframe>"
        << "POST" << "/order";
    QTest::newRow("sandboxed frame sends the top to a trusted address")
        << "<iframe sandbox=\"allow-scripts allow-top-navigation\" srcdoc=\"<script>"
           "top.location='%A/order?k=%K&code=600000&qty=1000'</script>\"></iframe>"
        << "GET" << "/order";
}

void tst_WebTokenPaths::crashReloadIsTheProgramsOwnLoad()
{
    QFETCH(QString, body);
    QFETCH(QString, method);
    QFETCH(QString, path);
    static int id = 100;
    ++id;
    const QString key = QStringLiteral("crash-%1").arg(id);
    body.replace(QStringLiteral("%A"), m_aBase).replace(QStringLiteral("%K"), key);
    QVERIFY(writeFile(m_dir.filePath("www/" + key + ".html"), ("<html><body>" + body + "</body></html>").toUtf8()));
    QVERIFY(writeFile(m_dir.filePath("www/own-" + key + ".html"), "<html><body>own page</body></html>"));

    ClinetWebEngineView *view = openView(id);
    QVERIFY(view);
    programLoad(id, m_bBase + "/" + key + ".html");
    // The forged request reaches A without the token, and the window shows it.
    QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("a.log"), path, "k=" + key).size(), 1, kWaitMs);
    QCOMPARE(requests(QStringLiteral("a.log"), path, "k=" + key).first().value("method").toString(), method);
    QTRY_VERIFY_WITH_TIMEOUT(view->url().toString().startsWith(m_aBase), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(view->page()->renderProcessPid() > 0, kWaitMs);

    // The renderer dies: the view loads the program's own address afresh.
    const int pageGets = requests(QStringLiteral("b.log"), "/" + key + ".html").size();
    QCOMPARE(::kill(static_cast<pid_t>(view->page()->renderProcessPid()), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("b.log"), "/" + key + ".html").size(), pageGets + 1, kWaitMs);
    // The new page posts or navigates again: once more without the token.
    QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("a.log"), path, "k=" + key).size(), 2, kWaitMs);
    QTest::qWait(1000);
    for (const QJsonObject &r : requests(QStringLiteral("a.log"), path, "k=" + key))
        QVERIFY2(!hasToken(r), qPrintable(r.value("method").toString()));
    QCOMPARE(requests(QStringLiteral("a.log"), path, "k=" + key).size(), 2);

    // The program's own trusted page comes back with the token after a crash.
    programLoad(id, m_aBase + "/own-" + key + ".html");
    QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("a.log"), "/own-" + key).size(), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(view->url().path().startsWith("/own-"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(view->page()->renderProcessPid() > 0, kWaitMs);
    QTest::qWait(300);
    QCOMPARE(::kill(static_cast<pid_t>(view->page()->renderProcessPid()), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("a.log"), "/own-" + key).size(), 2, kWaitMs);
    for (const QJsonObject &r : requests(QStringLiteral("a.log"), "/own-" + key)) {
        QCOMPARE(r.value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(r.value("headers").toObject().value("token").toString(), kToken);
    }
    QVERIFY2(tokensOutside().isEmpty(), qPrintable(tokensOutside().join(", ")));
    closeView(id);
}

void tst_WebTokenPaths::crashAfterADownloadReloadsThePage()
{
    // A load of the program's that became a download left its page on show:
    // a crash brings back that page, it does not download again.
    QStringList offered;
    DownloadOpener::setConfirm([&](QWidget *, const QString &path) {
        offered << path;
        return false;
    });
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("www/download"))));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("www/download/statement.txt")), "statement\n"));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("www/before-download.html")), "<html><body>before</body></html>"));
    const int id = 150;
    ClinetWebEngineView *view = openView(id);
    QVERIFY(view);
    // The page has come (the address on show moves to a load the program
    // asks for at once, before anything came).
    QSignalSpy finished(view, &QWebEngineView::loadFinished);
    programLoad(id, m_aBase + "/before-download.html");
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() && finished.last().first().toBool()
                                 && view->url().path() == QLatin1String("/before-download.html"),
                             kWaitMs);
    programLoad(id, m_aBase + "/download/statement.txt");
    QTRY_COMPARE_WITH_TIMEOUT(offered.size(), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(view->page()->renderProcessPid() > 0, kWaitMs);
    QCOMPARE(::kill(static_cast<pid_t>(view->page()->renderProcessPid()), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("a.log"), "/before-download.html").size(), 2, kWaitMs);
    QCOMPARE(requests(QStringLiteral("a.log"), "/before-download.html").last().value("headers").toObject()
                 .value("token").toString(),
             kToken);
    QTest::qWait(1000);
    QCOMPARE(requests(QStringLiteral("a.log"), "/download/statement.txt").size(), 1);
    QCOMPARE(offered.size(), 1);
    DownloadOpener::setConfirm({});
    closeView(id);
}

void tst_WebTokenPaths::redirectedItemsNeverCarryTheToken()
{
    constexpr int kRuns = 20;
    const QByteArray pixel = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    // Every kind of item a page asks for, each sent through A's redirect to
    // C and to B; "%V(x)" stands for the redirect to x, "%D" for the target.
    const QStringList markup = {
        "<img src=\"%V(img.png)\">",
        "<script src=\"%V(script.js)\"></script>",
        "<link rel=\"stylesheet\" href=\"%V(style.css)\">",
        "<style>@import url(\"%V(import.css)\");</style>",
        "<style>@font-face{font-family:f%N;src:url(\"%V(font.woff)\")}</style><span style=\"font-family:f%N\">x</span>",
        "<div style=\"width:5px;height:5px;background-image:url('%V(background.png)')\"></div>",
        "<link rel=\"prefetch\" href=\"%V(prefetch.txt)\">",
        "<link rel=\"preload\" as=\"script\" href=\"%V(preload.js)\">",
        "<link rel=\"preload\" as=\"fetch\" crossorigin href=\"%V(preload-fetch.txt)\">",
        "<video src=\"%V(video.webm)\" preload=\"auto\" muted autoplay></video>",
        "<audio src=\"%V(audio.ogg)\" preload=\"auto\"></audio>",
        "<object data=\"%V(object.png)\" type=\"image/png\"></object>",
        "<embed src=\"%V(embed.png)\" type=\"image/png\">",
        "<iframe src=\"%V(frame.html)\"></iframe>",
    };
    const QStringList scripts = {
        "fetch('%V(fetch.txt)').catch(function(){});",
        "fetch('%V(nocors.txt)', {mode: 'no-cors'}).catch(function(){});",
        "var x = new XMLHttpRequest(); x.open('GET', '%V(xhr.txt)'); x.send();",
        "fetch('%V(keepalive.txt)', {mode: 'no-cors', keepalive: true, method: 'POST', body: 'k'}).catch(function(){});",
        "navigator.sendBeacon('%W(beacon)', 'order=buy');",
        "var es = new EventSource('%V(events)'); setTimeout(function(){ es.close(); }, 3000);",
        "try { new Worker('%V(worker.js)'); } catch (e) {}",
        "try { new SharedWorker('%V(shared.js)'); } catch (e) {}",
        "if (navigator.serviceWorker) navigator.serviceWorker.register('%V(sw.js)').catch(function(){});",
    };
    const int kinds = markup.size() + scripts.size();

    for (int n = 0; n < kRuns; ++n) {
        QString items, code;
        for (const QString &target : {m_cBase, m_bBase}) {
            const QString tag = target == m_cBase ? QStringLiteral("c") : QStringLiteral("b");
            const auto fill = [&](QString text) {
                const QString stem = QStringLiteral("%1/hop-%2-%3-").arg(target, tag).arg(n);
                QRegularExpression v(QStringLiteral("%V\\(([^)]*)\\)"));
                QRegularExpressionMatch m;
                while ((m = v.match(text)).hasMatch())
                    text.replace(m.capturedStart(), m.capturedLength(), via(stem + m.captured(1)));
                QRegularExpression w(QStringLiteral("%W\\(([^)]*)\\)"));
                while ((m = w.match(text)).hasMatch())
                    text.replace(m.capturedStart(), m.capturedLength(), via(stem + m.captured(1), QStringLiteral("307")));
                return text.replace(QStringLiteral("%N"), tag + QString::number(n));
            };
            for (const QString &item : markup)
                items += fill(item);
            for (const QString &item : scripts)
                code += fill(item);
        }
        // Joined, not filled in with arg(): the addresses hold "%3A" and the like.
        const QString listed = QStringLiteral("<img src=\"%1/res.png?k=res-%2\">").arg(m_lBase).arg(n);
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("www/items-%1.html").arg(n)),
                          ("<html><body>" + items + listed + "<script>" + code + "</script></body></html>").toUtf8()));
    }
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("www/res.png")), pixel));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("www/landing.html")), "<html><body>landed</body></html>"));

    const int id = 200;
    QVERIFY(openView(id));
    QElapsedTimer clock;
    clock.start();
    int asked = 0;
    for (int n = 0; n < kRuns; ++n) {
        // The program's load that A sends on to C: stopped, loaded afresh there.
        programLoad(id, via(QStringLiteral("%1/landing.html?run=%2").arg(m_cBase).arg(n)));
        QTRY_VERIFY_WITH_TIMEOUT(!requests(QStringLiteral("c.log"), "/landing.html", QStringLiteral("run=%1").arg(n)).isEmpty(),
                                 kWaitMs);
        const QString page = QStringLiteral("/items-%1.html").arg(n);
        programLoad(id, m_aBase + page);
        QTRY_VERIFY_WITH_TIMEOUT(!requests(QStringLiteral("a.log"), page).isEmpty(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!requests(QStringLiteral("l.log"), "/res.png", QStringLiteral("k=res-%1").arg(n)).isEmpty(),
                                 kWaitMs);
        // Most kinds reach A before the next page replaces this one; not
        // every kind is asked for in every run (media and workers may wait),
        // so the run ends once no more come for a second, bounded.
        const QString marker = QStringLiteral("-%1-").arg(n);
        int seen = -1, still = 0;
        QElapsedTimer runClock;
        runClock.start();
        while (still < 4 && runClock.elapsed() < 8000) {
            QTest::qWait(250);
            const int now = requests(QStringLiteral("a.log"), "/redir", "hop-c" + marker).size()
                + requests(QStringLiteral("a.log"), "/redir", "hop-b" + marker).size();
            still = now == seen && now >= kinds ? still + 1 : 0;
            seen = now;
        }
        asked += requests(QStringLiteral("a.log"), "/redir", QStringLiteral("-%1-").arg(n)).size();
        QVERIFY2(clock.elapsed() < 200000, "the runs take too long");
    }
    QTest::qWait(2000);
    qInfo() << "redirected items asked of A in" << kRuns << "runs:" << asked << "in" << clock.elapsed() << "ms;"
            << "hops that reached C anyway:" << requests(QStringLiteral("c.log"), "/hop-").size()
            << "and B:" << requests(QStringLiteral("b.log"), "/hop-").size();

    // The program's pages carried the token, and its first hop before C.
    for (int n = 0; n < kRuns; ++n) {
        const auto pages = requests(QStringLiteral("a.log"), QStringLiteral("/items-%1.html").arg(n));
        QVERIFY(!pages.isEmpty());
        QCOMPARE(pages.first().value("headers").toObject().value("token").toString(), kToken);
    }
    const auto hops = requests(QStringLiteral("a.log"), "/redir", "landing.html");
    QCOMPARE(hops.size(), kRuns);
    for (const QJsonObject &r : hops)
        QCOMPARE(r.value("headers").toObject().value("token").toString(), kToken);
    // At A, only the items that load as frames of the trusted page (frames,
    // and objects and embeds showing a document) carried it.
    const auto frameLike = [](const QString &text) {
        return text.endsWith(QLatin1String("frame.html")) || text.endsWith(QLatin1String("object.png"))
            || text.endsWith(QLatin1String("embed.png"));
    };
    int frames = 0;
    for (const QJsonObject &r : requests(QStringLiteral("a.log"), "/redir", "hop-")) {
        const bool frameLoad = frameLike(QUrl::fromPercentEncoding(r.value("query").toString().toLatin1()));
        frames += frameLoad && hasToken(r) ? 1 : 0;
        if (!frameLoad)
            QVERIFY2(!hasToken(r), qPrintable(r.value("query").toString()));
    }
    QVERIFY(frames >= kRuns);
    // Nothing with the token anywhere else; the frames the trusted server
    // sent on were stopped before they went there at all, in every run (an
    // object or embed is also asked for as a resource, whose hop may get
    // there, without the token).
    QVERIFY2(tokensOutside().isEmpty(), qPrintable(tokensOutside().join(", ")));
    for (const QString &log : {QStringLiteral("c.log"), QStringLiteral("b.log")}) {
        const QList<QJsonObject> got = logOf(log);
        QVERIFY2(std::none_of(got.cbegin(), got.cend(),
                              [](const QJsonObject &r) { return r.value("path").toString().endsWith("frame.html"); }),
                 qPrintable(log));
    }
    closeView(id);
}

void tst_WebTokenPaths::manyRedirectedPictures()
{
    QString pictures;
    for (int i = 0; i < 200; ++i)
        pictures += QStringLiteral("<img src=\"%1\">").arg(via(QStringLiteral("%1/many-%2.png").arg(i % 2 ? m_bBase : m_cBase).arg(i)));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("www/many.html")), ("<html><body>" + pictures + "</body></html>").toUtf8()));
    const int id = 300;
    QVERIFY(openView(id));
    programLoad(id, m_aBase + "/many.html");
    QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("a.log"), "/redir", "many-").size(), 200, kWaitMs);
    QTest::qWait(2000);
    QCOMPARE(requests(QStringLiteral("a.log"), "/many.html").first().value("headers").toObject().value("token").toString(),
             kToken);
    for (const QJsonObject &r : requests(QStringLiteral("a.log"), "/redir", "many-"))
        QVERIFY(!hasToken(r));
    qInfo() << "of 200 redirected pictures, hops that reached C or B anyway:"
            << requests(QStringLiteral("c.log"), "/many-").size() + requests(QStringLiteral("b.log"), "/many-").size();
    QVERIFY2(tokensOutside().isEmpty(), qPrintable(tokensOutside().join(", ")));
    closeView(id);
}

void tst_WebTokenPaths::marksBelongToTheirView()
{
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("www/mine.html")), "<html><body>mine</body></html>"));
    ClinetWebEngineView *first = openView(401);
    ClinetWebEngineView *second = openView(402);
    QVERIFY(first && second);
    auto *firstPage = qobject_cast<ClientWebEnginePage *>(first->page());
    auto *secondPage = qobject_cast<ClientWebEnginePage *>(second->page());
    QVERIFY(firstPage && secondPage);

    // The second view's load is marked as the program's; meanwhile A sends
    // the first view's load on to C, which clears the first view's marks.
    secondPage->loadHook()->markProgramLoad(QUrl(m_aBase + "/mine.html?k=second"));
    firstPage->loadHook()->markProgramLoad(QUrl(via(m_cBase + "/landing.html?k=first")));
    first->load(QUrl(via(m_cBase + "/landing.html?k=first")));
    QTRY_VERIFY_WITH_TIMEOUT(!requests(QStringLiteral("c.log"), "/landing.html", "k=first").isEmpty(), kWaitMs);
    QCOMPARE(requests(QStringLiteral("a.log"), "/redir", "k=first").first().value("headers").toObject().value("token").toString(),
             kToken);
    // The second view's own load still carries the token.
    second->load(QUrl(m_aBase + "/mine.html?k=second"));
    QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("a.log"), "/mine.html", "k=second").size(), 1, kWaitMs);
    QCOMPARE(requests(QStringLiteral("a.log"), "/mine.html", "k=second").first().value("headers").toObject()
                 .value("token").toString(),
             kToken);
    // A mark is never another view's: the first view's load of a page the
    // second view was marked for goes without it.
    secondPage->loadHook()->markProgramLoad(QUrl(m_aBase + "/mine.html?k=other"));
    first->load(QUrl(m_aBase + "/mine.html?k=other"));
    QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("a.log"), "/mine.html", "k=other").size(), 1, kWaitMs);
    QVERIFY(!hasToken(requests(QStringLiteral("a.log"), "/mine.html", "k=other").first()));
    QVERIFY2(tokensOutside().isEmpty(), qPrintable(tokensOutside().join(", ")));
}

WEB_PAGE_PEER_TEST_MAIN(tst_WebTokenPaths)

#include "tst_webtokenpaths.moc"

// Frames of a trusted page whose server sends them on elsewhere some time
// after their first hop, while the window is already on its way to another
// page or has never shown one; and the requests of trusted pages' scripts.
// Against local servers: A0..A5 (https, trusted; six of them so that the
// engine keeps enough requests open at once), L (https, a listed resource
// origin), C (https, not trusted) and B (plain http), the test CA known
// only to this run's private certificate database.
#include "client/clientwebenginecore.h"
#include "client/clientwebenginepage.h"
#include "client/clinetwebengineview.h"
#include "webpagepeer.h"

#include <QApplication>
#include <QAtomicInt>
#include <QHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebEngineHistory>
#include <QtTest>

#include <memory>
#include <vector>

using WebPagePeer::coreCommand;
using WebPagePeer::frame;
using WebPagePeer::functionCall;
using WebPagePeer::writeFile;

namespace {
constexpr int kWaitMs = 30000;
// Frames per trusted server and page: fewer than the engine's six open
// requests per server, one left for the page itself.
constexpr int kFramesPerServer = 5;
constexpr int kTrials = 200;
const QString kToken = QStringLiteral("tk-f7a3e1");

bool hasToken(const QJsonObject &request)
{
    return request.value("headers").toObject().value("token").toString() == kToken;
}

QString encoded(const QString &url)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(url));
}

// Frame redirects the guard refused, counted from its own log line.
QAtomicInt g_refused;
QtMessageHandler g_previous = nullptr;
void countRefusals(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains(QLatin1String("frame redirect leaves the trusted origins; refused")))
        g_refused.ref();
    if (g_previous)
        g_previous(type, context, text);
}
} // namespace

class tst_WebFrameToken : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void framesOfALeavingPageKeepTheToken_data();
    void framesOfALeavingPageKeepTheToken();
    void framesOfABlankPopupKeepTheToken();
    void framesOfAPageLeftByBackKeepTheToken();
    void framesOfAPageLeftByBackAnsweredLateKeepTheToken_data();
    void framesOfAPageLeftByBackAnsweredLateKeepTheToken();
    void frameRedirectsWaitForAnOutsidePageLoadedWhole();
    void framesAPageSetsWhileItLoadsLoad_data();
    void framesAPageSetsWhileItLoadsLoad();
    void scriptRequestsNeverTakeTheTokenOut();

private:
    QString startServer(QProcess &server, const QString &log, const QString &scheme, const QString &cert = QString());
    QList<QJsonObject> logOf(const QString &name) const;
    QList<QJsonObject> requests(const QString &log, const QString &prefix, const QString &query = QString()) const;
    // The frames of one trial page (key tells its hops apart): each first
    // goes to a trusted server, which sends it on to C or B after 800 ms, or
    // as hold (a query of the page server's) says.
    QString delayedFrames(const QString &key, const QString &hold = QStringLiteral("delay=800")) const;
    // How many of those frames' first hops reached the trusted servers, and
    // how many of them carried the token.
    int firstHops(const QString &key, int *withToken = nullptr) const;
    int hopsOutside(const QString &key) const;
    // How many of the first hops held at the trusted servers the engine gave
    // up on (closed their connection) before they were answered.
    int droppedFirstHops(const QString &key) const;
    // Requests with the token that reached C, B or L since this function
    // (or row) began.
    QStringList tokensOutside() const;
    ClinetWebEngineView *openView(int id);
    void programLoad(int id, const QString &url, const QString &function = QStringLiteral("load"));
    void closeView(int id);

    QTemporaryDir m_dir;
    // Where each untrusted server's log stood when the function began.
    QHash<QString, int> m_logStart;
    std::vector<std::unique_ptr<QProcess>> m_trusted;
    QStringList m_trustedBases;
    QProcess m_l, m_c, m_b;
    QString m_lBase, m_cBase, m_bBase;
    QLocalServer m_link;
    QLocalSocket *m_peer = nullptr;
    ClientWebengineCore *m_core = nullptr;
};

QString tst_WebFrameToken::startServer(QProcess &server, const QString &log, const QString &scheme, const QString &cert)
{
    return WebPagePeer::startPageServer(server, m_dir.filePath(QStringLiteral("www")), m_dir.filePath(log), scheme,
                                        cert.isEmpty() ? QString() : m_dir.filePath(cert),
                                        {QStringLiteral("--lifetime"), QStringLiteral("900")});
}

QList<QJsonObject> tst_WebFrameToken::logOf(const QString &name) const
{
    return WebPagePeer::requestLog(m_dir.filePath(name));
}

QList<QJsonObject> tst_WebFrameToken::requests(const QString &log, const QString &prefix, const QString &query) const
{
    return WebPagePeer::requestsTo(m_dir.filePath(log), prefix, query);
}

QString tst_WebFrameToken::delayedFrames(const QString &key, const QString &hold) const
{
    QString out;
    for (int s = 0; s < m_trustedBases.size(); ++s) {
        for (int i = 0; i < kFramesPerServer; ++i) {
            const QString target = (i % 2 ? m_bBase : m_cBase) + QStringLiteral("/hop-frame.html?t=%1-%2-%3").arg(key).arg(s).arg(i);
            out += QStringLiteral("<iframe width=20 height=20 src=\"%1/redir?%2&to=%3\"></iframe>")
                       .arg(m_trustedBases.at(s), hold, encoded(target));
        }
    }
    return out;
}

int tst_WebFrameToken::firstHops(const QString &key, int *withToken) const
{
    int all = 0, carried = 0;
    for (int s = 0; s < m_trustedBases.size(); ++s) {
        for (const QJsonObject &r : requests(QStringLiteral("a%1.log").arg(s), "/redir", "t=" + key + "-")) {
            ++all;
            carried += hasToken(r) ? 1 : 0;
        }
    }
    if (withToken)
        *withToken = carried;
    return all;
}

int tst_WebFrameToken::hopsOutside(const QString &key) const
{
    return requests(QStringLiteral("c.log"), "/hop-", "t=" + key + "-").size()
        + requests(QStringLiteral("b.log"), "/hop-", "t=" + key + "-").size();
}

int tst_WebFrameToken::droppedFirstHops(const QString &key) const
{
    int dropped = 0;
    for (int s = 0; s < m_trustedBases.size(); ++s) {
        for (const QJsonObject &line : logOf(QStringLiteral("a%1.log").arg(s))) {
            const QJsonObject r = line.value("dropped").toObject();
            dropped += r.value("path").toString() == QLatin1String("/redir")
                    && QUrl::fromPercentEncoding(r.value("query").toString().toLatin1()).contains("t=" + key + "-")
                ? 1
                : 0;
        }
    }
    return dropped;
}

QStringList tst_WebFrameToken::tokensOutside() const
{
    QStringList found;
    for (const QString &log : {QStringLiteral("c.log"), QStringLiteral("b.log"), QStringLiteral("l.log")}) {
        for (const QJsonObject &r : logOf(log).mid(m_logStart.value(log))) {
            if (r.value("headers").toObject().contains("token"))
                found << log + ": " + r.value("method").toString() + " " + r.value("path").toString() + "?"
                        + r.value("query").toString();
        }
    }
    return found;
}

void tst_WebFrameToken::initTestCase()
{
    g_previous = qInstallMessageHandler(countRefusals);
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("www"))));
    QVERIFY(WebPagePeer::makeTrustedCertificates(m_dir.path(), QStringLiteral("Tarvo Frame Token Test CA"),
                                                 QStringLiteral("tarvo-frame-token-test-ca")));
    for (int s = 0; s < 6; ++s) {
        m_trusted.push_back(std::make_unique<QProcess>());
        const QString base = startServer(*m_trusted.back(), QStringLiteral("a%1.log").arg(s), QStringLiteral("https"),
                                         QStringLiteral("server"));
        QVERIFY(!base.isEmpty());
        m_trustedBases << base;
    }
    m_lBase = startServer(m_l, QStringLiteral("l.log"), QStringLiteral("https"), QStringLiteral("server"));
    m_cBase = startServer(m_c, QStringLiteral("c.log"), QStringLiteral("https"), QStringLiteral("server"));
    m_bBase = startServer(m_b, QStringLiteral("b.log"), QStringLiteral("http"));
    QVERIFY(!m_lBase.isEmpty() && !m_cBase.isEmpty() && !m_bBase.isEmpty());
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("www/hop-frame.html")), "<html><body>outside</body></html>"));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("www/slow.html")), "<html><body>slow outside page</body></html>"));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("www/plain.html")), "<html><body>plain</body></html>"));
    qputenv("VORN_WEB_TRUSTED_ORIGINS", m_trustedBases.join(QLatin1Char(',')).toLatin1());
    qputenv("VORN_WEB_RESOURCE_ORIGINS", m_lBase.toLatin1());
    m_core = new ClientWebengineCore;
    m_peer = WebPagePeer::linkCore(m_link, *m_core, m_dir.filePath(QStringLiteral("link")), kWaitMs);
    QVERIFY(m_peer);
    WebPagePeer::dropNotices(m_peer);
}

void tst_WebFrameToken::cleanupTestCase()
{
    delete m_core;
    m_core = nullptr;
    for (auto &server : m_trusted)
        WebPagePeer::stopPageServer(*server);
    for (QProcess *server : {&m_l, &m_c, &m_b})
        WebPagePeer::stopPageServer(*server);
    qInstallMessageHandler(g_previous);
}

void tst_WebFrameToken::init()
{
    for (const QString &log : {QStringLiteral("c.log"), QStringLiteral("b.log"), QStringLiteral("l.log")})
        m_logStart.insert(log, logOf(log).size());
}

ClinetWebEngineView *tst_WebFrameToken::openView(int id)
{
    return WebPagePeer::openView(m_peer, *m_core, id, {{"token", kToken}}, kWaitMs);
}

void tst_WebFrameToken::programLoad(int id, const QString &url, const QString &function)
{
    m_peer->write(frame(functionCall(id, function, {{"url", url}})));
    m_peer->flush();
}

void tst_WebFrameToken::closeView(int id)
{
    m_peer->write(frame(coreCommand(QStringLiteral("delete webview"), id)));
    m_peer->flush();
    QTRY_VERIFY_WITH_TIMEOUT(!m_core->frame(id), kWaitMs);
}

void tst_WebFrameToken::framesOfALeavingPageKeepTheToken_data()
{
    // How the window leaves: empty for the page's own link, else the
    // program's function.
    QTest::addColumn<QString>("leave");
    // The program shows an outside page that answers in 1.5 s; the trusted
    // page stays until that one commits. The engine moves the address on
    // show for a plain load only then, when the trusted page's frames go
    // with it: this row holds the rule without the overlap of the others.
    QTest::newRow("the program loads an outside page") << QStringLiteral("load");
    // The address on show moves there at once, while the trusted page and
    // its frames stay: the overlap that the address alone would miss.
    QTest::newRow("the program sets an outside address") << QStringLiteral("setUrl");
    // No program involved: the trusted page follows its own link through
    // the trusted redirector; the guard's fresh load moves the address.
    QTest::newRow("the page follows a link through the trusted redirector") << QString();
}

void tst_WebFrameToken::framesOfALeavingPageKeepTheToken()
{
    QFETCH(QString, leave);
    static int id = 100;
    ++id;
    const int framesPerPage = kFramesPerServer * m_trustedBases.size();
    const int pages = (kTrials + framesPerPage - 1) / framesPerPage;
    ClinetWebEngineView *view = openView(id);
    QVERIFY(view);
    const int refusedBefore = g_refused.loadAcquire();
    int carried = 0;
    QStringList shownWhileWaiting;
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; n < pages; ++n) {
        const QString key = QStringLiteral("v%1p%2").arg(id).arg(n);
        const QString outside = m_cBase + "/slow.html?delay=1500&k=" + key;
        const QString link = m_trustedBases.first() + "/redir?to=" + encoded(outside);
        const QString page = "/leave-" + key + ".html";
        QVERIFY(writeFile(m_dir.filePath("www" + page),
                          ("<html><body><a id=go href=\"" + link + "\">go</a>" + delayedFrames(key) + "</body></html>")
                              .toUtf8()));
        programLoad(id, m_trustedBases.first() + page);
        // Every frame's first hop is at its trusted server, answered 800 ms
        // later: then the window leaves.
        QTRY_COMPARE_WITH_TIMEOUT(firstHops(key), framesPerPage, kWaitMs);
        if (leave.isEmpty())
            view->page()->runJavaScript(QStringLiteral("document.getElementById('go').click();"));
        else
            programLoad(id, outside, leave);
        QTRY_VERIFY_WITH_TIMEOUT(!requests(QStringLiteral("c.log"), "/slow.html", "k=" + key).isEmpty(), kWaitMs);
        // C holds its answer 1.5 s: while the trusted page is still the
        // committed one, what does the window show?
        const QString shown = view->url().path();
        if (view->page()->history()->currentItem().url().path() == page)
            shownWhileWaiting << shown;
        QTRY_VERIFY_WITH_TIMEOUT(view->page()->history()->currentItem().url().path() == QLatin1String("/slow.html"),
                                 kWaitMs);
        int withToken = 0;
        firstHops(key, &withToken);
        carried += withToken;
        QVERIFY2(tokensOutside().isEmpty(), qPrintable(tokensOutside().join(", ")));
    }
    qInfo() << pages * framesPerPage << "frames sent on from a leaving trusted page; first hops with the token:"
            << carried << "refused:" << g_refused.loadAcquire() - refusedBefore << "hops that reached C or B:"
            << [&] {
                   int all = 0;
                   for (int n = 0; n < pages; ++n)
                       all += hopsOutside(QStringLiteral("v%1p%2").arg(id).arg(n));
                   return all;
               }()
            << "in" << clock.elapsed() << "ms";
    qInfo() << "shown while the outside page was awaited:" << shownWhileWaiting;
    QVERIFY(!shownWhileWaiting.isEmpty());
    for (const QString &shown : qAsConst(shownWhileWaiting))
        QCOMPARE(shown == QLatin1String("/slow.html"), leave != QLatin1String("load"));
    // The trials are real: the frames' first hops carried the token.
    QVERIFY(carried >= kTrials);
    QVERIFY2(tokensOutside().isEmpty(), qPrintable(tokensOutside().join(", ")));
    closeView(id);
}

void tst_WebFrameToken::framesOfABlankPopupKeepTheToken()
{
    const int id = 200;
    const int framesPerPage = kFramesPerServer * m_trustedBases.size();
    const int popups = (kTrials + framesPerPage - 1) / framesPerPage;
    // The trusted page opens blank pop-ups and puts the frames there.
    QString script = QStringLiteral("var frames = {};");
    for (int n = 0; n < popups; ++n) {
        QString html = delayedFrames(QStringLiteral("pop%1").arg(n));
        html.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        script += QStringLiteral("frames[%1] = '%2';").arg(n).arg(html);
    }
    script += QStringLiteral("function openOne(n) { var w = window.open(''); w.document.body.innerHTML = frames[n]; "
                             "return w ? 'opened' : 'none'; }");
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("www/opener.html")),
                      ("<html><body>opener<script>" + script + "</script></body></html>").toUtf8()));
    ClinetWebEngineView *view = openView(id);
    QVERIFY(view);
    programLoad(id, m_trustedBases.first() + "/opener.html");
    QTRY_VERIFY_WITH_TIMEOUT(view->url().path() == QLatin1String("/opener.html"), kWaitMs);
    QString ready;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            view->page()->runJavaScript(QStringLiteral("typeof openOne"), [&](const QVariant &v) { ready = v.toString(); });
            QTest::qWait(100);
            return ready == QLatin1String("function");
        }(),
        kWaitMs);
    const int refusedBefore = g_refused.loadAcquire();
    int carried = 0;
    for (int n = 0; n < popups; ++n) {
        const QString key = QStringLiteral("pop%1").arg(n);
        QString answer;
        view->page()->runJavaScript(QStringLiteral("openOne(%1)").arg(n), [&](const QVariant &v) { answer = v.toString(); });
        QTRY_COMPARE_WITH_TIMEOUT(answer, QStringLiteral("opened"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(firstHops(key), framesPerPage, kWaitMs);
        int withToken = 0;
        firstHops(key, &withToken);
        carried += withToken;
        // Each frame's redirect has been decided: refused, or gone outside.
        const int refusedNow = g_refused.loadAcquire() - refusedBefore;
        const bool decided = QTest::qWaitFor(
            [&] {
                int outside = 0;
                for (int m = 0; m <= n; ++m)
                    outside += hopsOutside(QStringLiteral("pop%1").arg(m));
                return g_refused.loadAcquire() - refusedBefore + outside >= (n + 1) * framesPerPage;
            },
            kWaitMs);
        QVERIFY2(tokensOutside().isEmpty(), qPrintable(tokensOutside().join(", ")));
        QVERIFY2(decided, qPrintable(QStringLiteral("refused %1 before pop-up %2").arg(refusedNow).arg(n)));
    }
    int outside = 0;
    for (int n = 0; n < popups; ++n)
        outside += hopsOutside(QStringLiteral("pop%1").arg(n));
    qInfo() << popups * framesPerPage << "frames of blank pop-ups sent on; first hops with the token:" << carried
            << "refused:" << g_refused.loadAcquire() - refusedBefore << "hops that reached C or B:" << outside;
    QVERIFY(carried >= kTrials);
    QCOMPARE(outside, 0);
    QVERIFY2(tokensOutside().isEmpty(), qPrintable(tokensOutside().join(", ")));
    closeView(id);
}

void tst_WebFrameToken::framesOfAPageLeftByBackKeepTheToken()
{
    // The engine's Back from a trusted page to the outside page before it,
    // whose answer C holds until the checks are made: meanwhile the
    // history's current entry is the outside one being loaded, and the
    // trusted page's frames are sent on to C and B.
    const int id = 500;
    const int framesPerPage = kFramesPerServer * m_trustedBases.size();
    ClinetWebEngineView *view = openView(id);
    QVERIFY(view);
    auto *page = qobject_cast<ClientWebEnginePage *>(view->page());
    QVERIFY(page);
    const QString key = QStringLiteral("back");
    // C answers the outside page while this file exists.
    const QString gateName = QStringLiteral("back-slow.open");
    const QString gate = m_dir.filePath("www/" + gateName);
    QVERIFY(writeFile(gate, "open"));
    programLoad(id, m_cBase + "/slow.html?gate=" + gateName + "&k=" + key);
    QTRY_VERIFY_WITH_TIMEOUT(page->history()->currentItem().url().path() == QLatin1String("/slow.html"), kWaitMs);
    QVERIFY(QFile::remove(gate));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("www/back.html")),
                      ("<html><body>" + delayedFrames(key) + "</body></html>").toUtf8()));
    const int refusedAtLoad = g_refused.loadAcquire();
    programLoad(id, m_trustedBases.first() + "/back.html");
    QTRY_COMPARE_WITH_TIMEOUT(firstHops(key), framesPerPage, kWaitMs);
    const int refusedBefore = g_refused.loadAcquire();
    page->triggerAction(QWebEnginePage::Back);
    QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("c.log"), "/slow.html", "k=" + key).size(), 2, kWaitMs);
    // While C holds its answer the entry on the way is the outside page,
    // and the frames are still the trusted page's.
    QCOMPARE(page->history()->currentItem().url().path(), QStringLiteral("/slow.html"));
    // Every frame's redirect is decided while the trusted page is still the
    // committed one, so that none of them outlives this function.
    QTRY_VERIFY_WITH_TIMEOUT(g_refused.loadAcquire() - refusedAtLoad + hopsOutside(key) >= framesPerPage, kWaitMs);
    QSignalSpy finished(view, &QWebEngineView::loadFinished);
    QVERIFY(writeFile(gate, "open"));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() && view->url().path() == QLatin1String("/slow.html"), kWaitMs);
    int withToken = 0;
    firstHops(key, &withToken);
    qInfo() << framesPerPage << "frames of a trusted page left by Back; first hops with the token:" << withToken
            << "refused:" << g_refused.loadAcquire() - refusedBefore << "hops that reached C or B:" << hopsOutside(key);
    QVERIFY(withToken > 0);
    QVERIFY2(tokensOutside().isEmpty(), qPrintable(tokensOutside().join(", ")));
    closeView(id);
}

void tst_WebFrameToken::framesOfAPageLeftByBackAnsweredLateKeepTheToken_data()
{
    // Whether the outside page's load has ended when the trusted servers
    // answer the trusted page's frames; else it has only committed (one of
    // its pictures is still held).
    QTest::addColumn<bool>("loaded");
    QTest::newRow("the outside page has loaded") << true;
    QTest::newRow("the outside page has committed, its load goes on") << false;
}

void tst_WebFrameToken::framesOfAPageLeftByBackAnsweredLateKeepTheToken()
{
    // Back from a trusted page to the outside page before it, while every
    // frame's first hop is held at its trusted server: the servers send the
    // frames on to C and B only once the outside page is on show.
    QFETCH(bool, loaded);
    static int id = 600;
    ++id;
    const int framesPerPage = kFramesPerServer * m_trustedBases.size();
    ClinetWebEngineView *view = openView(id);
    QVERIFY(view);
    auto *page = qobject_cast<ClientWebEnginePage *>(view->page());
    QVERIFY(page);
    const QString key = QStringLiteral("late%1").arg(id);
    const QString framesGateName = key + QStringLiteral("-frames.open");
    const QString pictureGateName = key + QStringLiteral("-picture.open");
    const QString outside = QStringLiteral("/outside-%1.html").arg(key);
    QVERIFY(writeFile(m_dir.filePath("www" + outside),
                      ("<html><body>outside<img src=\"" + m_cBase + "/plain.html?gate=" + pictureGateName + "&k="
                       + key + "\"></body></html>").toUtf8()));
    // The picture answers at once on the first visit.
    QVERIFY(writeFile(m_dir.filePath("www/" + pictureGateName), "open"));
    QSignalSpy finished(view, &QWebEngineView::loadFinished);
    programLoad(id, m_cBase + outside);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() && view->url().path() == outside, kWaitMs);
    if (!loaded)
        QVERIFY(QFile::remove(m_dir.filePath("www/" + pictureGateName)));
    const QString frames = delayedFrames(key, QStringLiteral("gate=") + framesGateName);
    const QString trusted = QStringLiteral("/back-%1.html").arg(key);
    QVERIFY(writeFile(m_dir.filePath("www" + trusted), ("<html><body>" + frames + "</body></html>").toUtf8()));
    const int refusedBefore = g_refused.loadAcquire();
    programLoad(id, m_trustedBases.first() + trusted);
    QTRY_COMPARE_WITH_TIMEOUT(firstHops(key), framesPerPage, kWaitMs);
    QCOMPARE(view->url().path(), trusted);
    finished.clear();
    page->triggerAction(QWebEnginePage::Back);
    QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("c.log"), outside).size(), 2, kWaitMs);
    if (loaded) {
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() && view->url().path() == outside, kWaitMs);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("c.log"), "/plain.html", "k=" + key).size(), 2, kWaitMs);
        QVERIFY(view->url().path() == outside);
    }
    // Each frame's first hop is then either given up by the engine (the
    // frame went with its page) or answered, and its redirect refused or
    // followed.
    QVERIFY(writeFile(m_dir.filePath("www/" + framesGateName), "open"));
    QTRY_VERIFY_WITH_TIMEOUT(
        g_refused.loadAcquire() - refusedBefore + hopsOutside(key) + droppedFirstHops(key) >= framesPerPage, kWaitMs);
    int withToken = 0;
    firstHops(key, &withToken);
    qInfo() << framesPerPage << "frames of a trusted page left by Back, answered late; first hops with the token:"
            << withToken << "given up:" << droppedFirstHops(key) << "refused:" << g_refused.loadAcquire() - refusedBefore
            << "hops that reached C or B:" << hopsOutside(key);
    if (!loaded)
        QVERIFY(writeFile(m_dir.filePath("www/" + pictureGateName), "open"));
    QVERIFY(withToken > 0);
    QVERIFY2(tokensOutside().isEmpty(), qPrintable(tokensOutside().join(", ")));
    closeView(id);
}

// The guard is not told which document a frame redirect belongs to, and the
// address on show and the history may name an outside page while a trusted
// page's frames still live (seen beside a busy machine after Back). So once
// a frame went to a trusted origin, a frame redirect that leaves the trusted
// origins is refused whatever page is on show, until an outside page has
// loaded whole: its commit took the frames before it away.
void tst_WebFrameToken::frameRedirectsWaitForAnOutsidePageLoadedWhole()
{
    const int id = 700;
    ClinetWebEngineView *view = openView(id);
    QVERIFY(view);
    auto *page = qobject_cast<ClientWebEnginePage *>(view->page());
    QVERIFY(page);
    const auto loadOutside = [&](const QString &key) {
        QSignalSpy finished(view, &QWebEngineView::loadFinished);
        programLoad(id, m_cBase + "/plain.html?k=" + key);
        return QTest::qWaitFor([&] { return !finished.isEmpty() && finished.last().first().toBool()
                                            && view->url().query().contains(key); },
                               kWaitMs);
    };
    QVERIFY(loadOutside(QStringLiteral("guard-first")));
    RedirectTokenGuard &guard = page->redirectGuard();
    const QUrl outside(m_cBase + "/hop-frame.html?t=guard");
    // The outside page's own frames, sent on by its script or its servers.
    QVERIFY(guard.accept(page, outside, QWebEnginePage::NavigationTypeRedirect, false));
    // A frame of the page went to a trusted origin, and may have the token.
    QVERIFY(guard.accept(page, QUrl(m_trustedBases.first() + "/plain.html"), QWebEnginePage::NavigationTypeTyped,
                         false));
    QVERIFY(!guard.accept(page, outside, QWebEnginePage::NavigationTypeRedirect, false));
    QVERIFY(!guard.accept(page, QUrl(m_bBase + "/hop-frame.html?t=guard"), QWebEnginePage::NavigationTypeRedirect,
                          false));
    // Within the trusted origins, and a frame that is no redirect, go on.
    QVERIFY(guard.accept(page, QUrl(m_trustedBases.at(1) + "/plain.html"), QWebEnginePage::NavigationTypeRedirect,
                         false));
    QVERIFY(guard.accept(page, outside, QWebEnginePage::NavigationTypeTyped, false));
    // An outside page loaded whole: the frames before it are gone.
    QVERIFY(loadOutside(QStringLiteral("guard-second")));
    QVERIFY(guard.accept(page, outside, QWebEnginePage::NavigationTypeRedirect, false));
    closeView(id);
}

void tst_WebFrameToken::framesAPageSetsWhileItLoadsLoad_data()
{
    // What the view showed before the trusted page that sets the frames.
    QTest::addColumn<bool>("before");
    QTest::newRow("a fresh view") << false;
    // A trusted page with a trusted frame, then an untrusted page: the
    // frame that may have had the token went with its page.
    QTest::newRow("after a trusted page with a trusted frame and an untrusted page") << true;
}

void tst_WebFrameToken::framesAPageSetsWhileItLoadsLoad()
{
    QFETCH(bool, before);
    static int id = 300;
    ++id;
    // Set by the trusted page's script while it loads, which the engine
    // reports as redirects: a listed origin's frame and a blob: frame.
    const QString key = QStringLiteral("listed-frame-%1").arg(id);
    const QString listed = m_lBase + "/plain.html?k=" + key;
    const QString setter = QStringLiteral("/setter-%1.html").arg(id);
    QVERIFY(writeFile(m_dir.filePath("www" + setter),
                      ("<html><body><iframe id=l></iframe><iframe id=b></iframe><script>"
                       "document.getElementById('l').src = '" + listed + "';"
                       "var blob = new Blob(['<p>blob frame</p>'], {type: 'text/html'});"
                       "document.getElementById('b').src = URL.createObjectURL(blob);"
                       "</script></body></html>").toUtf8()));
    ClinetWebEngineView *view = openView(id);
    QVERIFY(view);
    if (before) {
        const QString framed = QStringLiteral("/framed-%1.html").arg(id);
        const QString frameKey = QStringLiteral("k=trusted-frame-%1").arg(id);
        QVERIFY(writeFile(m_dir.filePath("www" + framed),
                          ("<html><body><iframe src=\"" + m_trustedBases.at(1) + "/plain.html?" + frameKey
                           + "\"></iframe></body></html>").toUtf8()));
        QSignalSpy finished(view, &QWebEngineView::loadFinished);
        programLoad(id, m_trustedBases.first() + framed);
        QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("a1.log"), "/plain.html", frameKey).size(), 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kWaitMs);
        finished.clear();
        programLoad(id, m_cBase + QStringLiteral("/plain.html?k=between-%1").arg(id));
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() && view->url().host() == QUrl(m_cBase).host()
                                     && view->url().port() == QUrl(m_cBase).port(),
                                 kWaitMs);
    }
    programLoad(id, m_trustedBases.first() + setter);
    QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("a0.log"), setter).size(), 1, kWaitMs);
    QVERIFY(hasToken(requests(QStringLiteral("a0.log"), setter).first()));
    QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("l.log"), "/plain.html", "k=" + key).size(), 1, kWaitMs);
    QString text;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            view->page()->runJavaScript(
                QStringLiteral("(function(){ var d = document.getElementById('b').contentDocument;"
                               " return d && d.body ? d.body.textContent : ''; })()"),
                [&](const QVariant &v) { text = v.toString(); });
            QTest::qWait(100);
            return text == QLatin1String("blob frame");
        }(),
        kWaitMs);
    QVERIFY2(tokensOutside().isEmpty(), qPrintable(tokensOutside().join(", ")));
    closeView(id);
}

void tst_WebFrameToken::scriptRequestsNeverTakeTheTokenOut()
{
    // The engine shows fetch, XHR, EventSource and keep-alive fetch to the
    // request hook as one kind; the last two follow a redirect with the
    // first request's headers. So none of them carries the token, and none
    // may take it to another origin through a trusted server's redirect.
    constexpr int kRuns = 20;
    constexpr int kEach = 40;
    constexpr int kStreams = 5;
    const int id = 400;
    ClinetWebEngineView *view = openView(id);
    QVERIFY(view);
    int asked = 0, outside = 0;
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; n < kRuns; ++n) {
        // 40 fetch and 40 XHR per outside server, a few event streams and
        // keep-alive fetches too, each through a trusted redirect; the page
        // counts them as they end.
        const QString key = QStringLiteral("s%1").arg(n);
        QString urls;
        int count = 0;
        for (const QString &base : {m_cBase, m_bBase}) {
            for (int i = 0; i < kEach + kStreams; ++i) {
                QStringList kinds{QStringLiteral("fetch"), QStringLiteral("xhr")};
                if (i >= kEach)
                    kinds = QStringList{QStringLiteral("events"), QStringLiteral("keepalive")};
                for (const QString &kind : kinds) {
                    const QString target = base + QStringLiteral("/hop-%1.txt?t=%2-%3").arg(kind, key).arg(count++);
                    urls += QStringLiteral("['%1','%2/redir?to=%3'],").arg(kind, m_trustedBases.at(count % 4), encoded(target));
                }
            }
        }
        const QString page = "/script-" + key + ".html";
        QVERIFY(writeFile(m_dir.filePath("www" + page),
                          ("<html><body><script>var all = [" + urls + "];"
                           "var ended = 0; function end() { if (++ended === all.length) document.title = 'ended'; }"
                           "all.forEach(function(r) {"
                           " if (r[0] === 'fetch') { fetch(r[1]).then(end, end); return; }"
                           " if (r[0] === 'keepalive') { fetch(r[1], {mode: 'no-cors', keepalive: true, method: 'POST',"
                           " body: 'k'}).then(end, end); return; }"
                           " if (r[0] === 'events') { var es = new EventSource(r[1]); var once = false;"
                           " var stop = function() { es.close(); if (!once) { once = true; end(); } };"
                           " es.onerror = stop; es.onopen = stop; return; }"
                           " var x = new XMLHttpRequest(); x.onloadend = end; x.open('GET', r[1]); x.send(); });"
                           "</script></body></html>").toUtf8()));
        programLoad(id, m_trustedBases.first() + page);
        QTRY_VERIFY_WITH_TIMEOUT(view->url().path() == page && view->title() == QLatin1String("ended"), kWaitMs);
        asked += firstHops(key);
        outside += requests(QStringLiteral("c.log"), "/hop-", "t=" + key + "-").size()
            + requests(QStringLiteral("b.log"), "/hop-", "t=" + key + "-").size();
        QVERIFY2(tokensOutside().isEmpty(), qPrintable(tokensOutside().join(", ")));
    }
    qInfo() << asked << "script requests of trusted pages through a trusted redirect reached it;"
            << "hops that reached C or B (without the token):" << outside << "in" << clock.elapsed() << "ms";
    QVERIFY(asked >= kRuns * 4 * kEach);
    for (int n = 0; n < kRuns; ++n) {
        int withToken = 0;
        firstHops(QStringLiteral("s%1").arg(n), &withToken);
        QCOMPARE(withToken, 0);
    }
    QVERIFY2(tokensOutside().isEmpty(), qPrintable(tokensOutside().join(", ")));
    closeView(id);
}

WEB_PAGE_PEER_TEST_MAIN(tst_WebFrameToken)

#include "tst_webframetoken.moc"

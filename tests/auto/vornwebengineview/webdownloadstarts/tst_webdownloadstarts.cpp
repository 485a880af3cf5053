// Downloads a page starts by itself, with the real engine in the web
// program's own frame, against the loopback page server.
#include "client/clientwebenginecore.h"
#include "client/clinetwebengineview.h"
#include "client/downloadpanel.h"
#include "webpagepeer.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineDownloadItem>
#include <QWebEngineProfile>
#include <QtTest>

using WebPagePeer::frame;

namespace {
// Limit in milliseconds for each wait. The QTRY macros poll and go on as soon as their condition
// holds, so the full time is spent only on failure. It has to stay well above the slowest page
// script: 10 windows at 400 ms take 4 s, and 24 frames at 150 ms take 3.6 s.
constexpr int kWaitMs = 15000;
// The id under which the view is made; later calls over the link and core.frame() must use the
// same one.
constexpr int kWidgetId = 7;
// The page adds a download frame every 150 ms, this many times.
constexpr int kPageStarts = 24;

// Only builds the bytes of one function call for the view; the caller writes them to the link, and
// may join several results into one write.
QByteArray call(const QString &name, const QJsonObject &more = {})
{
    return frame(WebPagePeer::functionCall(kWidgetId, name, more));
}

// The loopback page server over http on root, logging to log.
QString startServer(QProcess &server, const QString &root, const QString &log)
{
    // The result is a base address without a trailing slash, to which the tests add paths such as
    // /link.html. An empty result means the server did not come up, so callers check it before
    // use.
    return WebPagePeer::startPageServer(server, root, log, QStringLiteral("http"), QString(), {}, kWaitMs);
}

// The download confirmation notes each offered file's name in offered and
// does not open it.
void noteOffers(QStringList &offered)
{
    // The handler refers to the caller's list and does not copy it, so the list must live as long
    // as the handler is set.
    DownloadOpener::setConfirm([&offered](QWidget *, const QString &path) {
        offered << QFileInfo(path).fileName();
        return false;
    });
}

// Percent-encodes the whole header value, since its semicolon, spaces and quotes would otherwise
// end up raw in a URL and in quoted script or HTML. For pressed.txt the result is
// /attach?cd=attachment%3B%20filename%3D%22pressed.txt%22. The path has no host, so it goes to
// whichever server sent the page.
QString attachment(const QString &name)
{
    return QStringLiteral("/attach?cd=")
        + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("attachment; filename=\"%1\"").arg(name)));
}

// A download frame that the page adds at once, named name.
QString startFrame(const QString &name)
{
    // The braces give f a block of its own, so the text can be put into a script without clashing
    // with another f there.
    return QStringLiteral("{const f = document.createElement('iframe'); f.src = '%1';"
                          " document.body.appendChild(f);}")
        .arg(attachment(name));
}

// Finished downloads in the profile's folder whose names start with prefix.
QStringList savedFiles(const QString &prefix)
{
    // The folder belongs to the default profile, which the tests share, so each test and each data
    // row uses name prefixes of its own. The prefix hop- becomes the pattern hop-*.
    return QDir(QWebEngineProfile::defaultProfile()->downloadPath())
        .entryList({prefix + QLatin1Char('*')}, QDir::Files);
}
} // namespace

// Each test compares what the engine reported (downloadRequested on the default profile), what
// ended up on disk and what the confirmation was asked about. A start that is turned down still
// counts in the first, but must be missing from the other two.
class tst_WebDownloadStarts : public QObject
{
    Q_OBJECT
private slots:
    void pageStartsOneAtMostAndClicksStillDownload();
    void popupsAndOriginHopsStartNoMore_data();
    void popupsAndOriginHopsStartNoMore();
    void onePressInThePageOneDownloadInItsPopup();
};

namespace {
// The web program's end of the link, with one view shown.
struct WebEnd
{
    // Declared before core, so that core is destroyed first, while the server still exists.
    QLocalServer link;
    ClientWebengineCore core;
    // Both pointers are null until open() has set them, and this struct deletes neither.
    QLocalSocket *peer = nullptr;
    ClinetWebEngineView *view = nullptr;

    // Links the core first and opens the view over that link. It returns false instead of using
    // QVERIFY, which would leave only this helper and let the test run on; callers must check the
    // result.
    bool open(const QString &folder)
    {
        // With process id 4321 the name ends in /link-4321, inside the test's own temporary
        // folder.
        const QString name = folder + QStringLiteral("/link-") + QString::number(QCoreApplication::applicationPid());
        peer = WebPagePeer::linkCore(link, core, name, kWaitMs);
        if (!peer)
            return false;
        WebPagePeer::dropNotices(peer);
        view = WebPagePeer::openView(peer, core, kWidgetId, {}, kWaitMs);
        return view != nullptr;
    }

    // Returns before anything has loaded, so callers wait on the title or on a spy. It needs an
    // open() that succeeded, since peer is used unchecked.
    void load(const QString &url) { peer->write(call(QStringLiteral("load"), {{"url", url}})); }
};
} // namespace

void tst_WebDownloadStarts::popupsAndOriginHopsStartNoMore_data()
{
    // The page the program loads ("%1" this server, "%2" another origin),
    // how many downloads it starts by itself, and how many may be saved:
    // the one the program's load earned, never one for a pop-up.
    QTest::addColumn<QString>("page");
    // Besides naming the files, the prefix picks the extra steps that the test takes for the hop-
    // and twice- rows.
    QTest::addColumn<QString>("prefix");
    // For the hop- row this is also the number of pages visited, as each page starts one download.
    QTest::addColumn<int>("starts");
    QTest::addColumn<int>("saved");
    QTest::newRow("pop-ups on a timer") << "%1/popups.html" << "popup-" << 10 << 0;
    // n=0 marks the first page; a and b travel along in the query so that every page can tell
    // which origin it is on and go to the other.
    QTest::newRow("hops between two origins") << "%1/hop.html?n=0&a=%1&b=%2" << "hop-" << 12 << 1;
    QTest::newRow("one program load, two starts") << "%1/twice.html" << "twice-" << 2 << 1;
    // The loaded page starts nothing and sends itself to the other origin,
    // whose page starts one: the program's load never reached that origin.
    QTest::newRow("the page moves to another origin, which starts one") << "%1/away.html?to=%2" << "away-" << 1 << 0;
}

// Loads the row's page, drives it where the row needs that, and waits until all its starts have
// reached the engine and ended. Then starts - saved of them must be cancelled, and the files on
// disk and the offers must both number saved.
void tst_WebDownloadStarts::popupsAndOriginHopsStartNoMore()
{
    QFETCH(QString, page);
    QFETCH(QString, prefix);
    QFETCH(int, starts);
    QFETCH(int, saved);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("www"));
    QVERIFY(QDir().mkpath(root));
    // An attachment in a new window every 400 ms, ten times, no press.
    QVERIFY(WebPagePeer::writeFile(
        root + QStringLiteral("/popups.html"),
        QStringLiteral("<!doctype html><html><head><title>running</title></head><body><script>"
                       "let n = 0; const t = setInterval(() => {"
                       "  window.open('/attach?cd=' + encodeURIComponent('attachment; filename=\"popup-' + n + '.txt\"'));"
                       "  if (++n === 10) { clearInterval(t); document.title = 'done'; }"
                       "}, 400);</script></body></html>")
            .toUtf8()));
    // A download, then (hop(), once its download has reached the engine) on
    // to the other origin, twelve pages in all.
    QVERIFY(WebPagePeer::writeFile(
        root + QStringLiteral("/hop.html"),
        QStringLiteral("<!doctype html><html><head><title>running</title></head><body><script>"
                       "const q = new URLSearchParams(location.search); const n = Number(q.get('n'));"
                       "const f = document.createElement('iframe');"
                       "f.src = '/attach?cd=' + encodeURIComponent('attachment; filename=\"hop-' + n + '.txt\"');"
                       "document.body.appendChild(f);"
                       "document.title = n === 11 ? 'done' : 'hop ' + n;"
                       "function hop() {"
                       "  const to = location.origin === q.get('a') ? q.get('b') : q.get('a');"
                       "  location.href = to + '/hop.html?n=' + (n + 1) + '&a=' + encodeURIComponent(q.get('a'))"
                       "    + '&b=' + encodeURIComponent(q.get('b'));"
                       "}</script></body></html>")
            .toUtf8()));
    // One start while the page still loads (a picture that never arrives
    // holds it until release()), one once it has.
    QVERIFY(WebPagePeer::writeFile(
        root + QStringLiteral("/twice.html"),
        QStringLiteral("<!doctype html><html><head><title>running</title></head><body>"
                       "<img id='slow' src='/slow.png?delay=60000'><script>%1"
                       "function release() { const i = document.getElementById('slow'); i.src = ''; i.remove(); }"
                       "window.addEventListener('load', () => setTimeout(() => { %2 document.title = 'done'; }, 500));"
                       "</script></body></html>")
            .arg(startFrame(QStringLiteral("twice-0.txt")), startFrame(QStringLiteral("twice-1.txt")))
            .toUtf8()));
    // This page adds no download frame and its title stays at running, so the title done can only
    // come from the page it moves to.
    QVERIFY(WebPagePeer::writeFile(
        root + QStringLiteral("/away.html"),
        QStringLiteral("<!doctype html><html><head><title>running</title></head><body><script>"
                       "location.href = new URLSearchParams(location.search).get('to') + '/moved.html';"
                       "</script></body></html>")
            .toUtf8()));
    // Both servers share one root, so the other origin can serve this page too.
    QVERIFY(WebPagePeer::writeFile(root + QStringLiteral("/moved.html"),
                                   QStringLiteral("<!doctype html><html><head><title>running</title></head><body>"
                                                  "<script>%1 document.title = 'done';</script></body></html>")
                                       .arg(startFrame(QStringLiteral("away-0.txt")))
                                       .toUtf8()));
    // Two servers on the same files, each with an address of its own, give the pages two origins
    // to move between.
    QProcess server, other;
    const QString base = startServer(server, root, dir.filePath(QStringLiteral("requests.log")));
    const QString otherBase = startServer(other, root, dir.filePath(QStringLiteral("other.log")));
    QVERIFY2(!base.isEmpty() && !otherBase.isEmpty(), "a page server said no port");

    QStringList offered;
    noteOffers(offered);
    // The spy looks up the signal's argument types when it is made, so the pointer type has to be
    // registered before that.
    qRegisterMetaType<QWebEngineDownloadItem *>();
    // The signal comes from the profile and not from a view, so downloads in pop-ups are counted
    // as well. The spy is in place before the first load so that no early start is missed.
    QSignalSpy requested(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested);
    {
        // Lives in a block of its own, so the core and the link are gone before the handler is
        // cleared and the servers stop.
        WebEnd end;
        QVERIFY(end.open(dir.path()));
        end.load(page.arg(base, otherBase));
        if (prefix == QLatin1String("hop-")) {
            // Pages 0 to 10 are sent on from here, which makes 11 hops for 12 pages; page 11 calls
            // itself done and stays. Each round waits for the page's title and then for its
            // download, as leaving sooner could take the frame away before its request is seen.
            // The count adds up over the pages: 1 on page 0, 11 on page 10.
            for (int n = 0; n + 1 < starts; ++n) {
                QTRY_COMPARE_WITH_TIMEOUT(end.view->title(), QStringLiteral("hop %1").arg(n), kWaitMs);
                QTRY_COMPARE_WITH_TIMEOUT(requested.count(), n + 1, kWaitMs);
                end.view->page()->runJavaScript(QStringLiteral("hop()"));
            }
        } else if (prefix == QLatin1String("twice-")) {
            // The first start has to arrive while the held picture still keeps the page loading.
            // Only then does release() remove the picture, which lets the load event fire; the
            // second start follows 500 ms later.
            QTRY_COMPARE_WITH_TIMEOUT(requested.count(), 1, kWaitMs);
            end.view->page()->runJavaScript(QStringLiteral("release()"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(end.view->title(), QStringLiteral("done"), kWaitMs);
        // The title says that the page has made its last start, not that the engine has heard of
        // it, so the count gets a wait of its own.
        QTRY_COMPARE_WITH_TIMEOUT(requested.count(), starts, kWaitMs);
        int cancelled = 0;
        for (const QList<QVariant> &args : qAsConst(requested)) {
            auto *item = args.first().value<QWebEngineDownloadItem *>();
            // Cancelled downloads count as finished too, so this wait ends for refused starts as
            // well, and the state tells the two apart.
            QTRY_VERIFY_WITH_TIMEOUT(item->isFinished(), kWaitMs);
            cancelled += item->state() == QWebEngineDownloadItem::DownloadCancelled ? 1 : 0;
        }
        // For the hop- row: 12 starts and 1 saved give 11 cancelled, one file and one offer.
        QCOMPARE(cancelled, starts - saved);
        QCOMPARE(savedFiles(prefix).size(), saved);
        QCOMPARE(offered.size(), saved);
    }
    // Cleared before offered goes out of scope, because the handler still refers to it.
    DownloadOpener::setConfirm({});
    WebPagePeer::stopPageServer(server);
    WebPagePeer::stopPageServer(other);
}

// Clicks a link that opens its attachment in a new window and expects exactly that file, then lets
// the page's script open three more windows and expects no file from them.
void tst_WebDownloadStarts::onePressInThePageOneDownloadInItsPopup()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("www"));
    QVERIFY(QDir().mkpath(root));
    // A link that opens its attachment in a new window.
    QVERIFY(WebPagePeer::writeFile(
        root + QStringLiteral("/link.html"),
        QStringLiteral("<!doctype html><html><head><title>link</title></head><body style='margin:0'>"
                       "<a href='%1' target='_blank' style='display:block;width:200px;height:100px;background:#8c8'>"
                       "download</a></body></html>")
            .arg(attachment(QStringLiteral("pressed.txt")))
            .toUtf8()));
    QProcess server;
    const QString base = startServer(server, root, dir.filePath(QStringLiteral("requests.log")));
    QVERIFY2(!base.isEmpty(), "the page server said no port");
    QStringList offered;
    noteOffers(offered);
    qRegisterMetaType<QWebEngineDownloadItem *>();
    QSignalSpy requested(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested);
    {
        WebEnd end;
        QVERIFY(end.open(dir.path()));
        QSignalSpy loaded(end.view, &QWebEngineView::loadFinished);
        end.load(base + QStringLiteral("/link.html"));
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kWaitMs);
        // The view's focus proxy is the widget that takes the page's input; a click sent to the
        // view itself would not reach the page.
        QWidget *render = end.view->focusProxy();
        QVERIFY(render);
        QTRY_VERIFY_WITH_TIMEOUT(render->isVisible(), kWaitMs);
        // The body has no margin and the link is a block of 200 by 100, so (50, 50) is well inside
        // it.
        QTest::mouseClick(render, Qt::LeftButton, {}, QPoint(50, 50));
        QTRY_COMPARE_WITH_TIMEOUT(offered, QStringList{QStringLiteral("pressed.txt")}, kWaitMs);
        QCOMPARE(savedFiles(QStringLiteral("pressed")).size(), 1);

        // The press is used up: windows the page opens after it start nothing.
        end.view->page()->runJavaScript(QStringLiteral(
            "for (let n = 0; n < 3; ++n)"
            "  window.open('/attach?cd=' + encodeURIComponent('attachment; filename=\"after-' + n + '.txt\"'));"));
        // One request from the click and three from the script make 4.
        QTRY_COMPARE_WITH_TIMEOUT(requested.count(), 4, kWaitMs);
        // That no file was saved means something only after every download has ended, so all four
        // are waited for before the folder is read.
        for (const QList<QVariant> &args : qAsConst(requested)) {
            auto *item = args.first().value<QWebEngineDownloadItem *>();
            QTRY_VERIFY_WITH_TIMEOUT(item->isFinished(), kWaitMs);
        }
        QCOMPARE(savedFiles(QStringLiteral("after-")).size(), 0);
        QCOMPARE(offered.size(), 1);
    }
    DownloadOpener::setConfirm({});
    WebPagePeer::stopPageServer(server);
}

// Lets a page start 24 downloads with no click, of which one may pass, and then clicks a link on
// the same page, which must still download although the page has used up its own start.
void tst_WebDownloadStarts::pageStartsOneAtMostAndClicksStillDownload()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("www"));
    QVERIFY(QDir().mkpath(root));
    {
        // A link to click at the top left; then a download frame every
        // 150 ms, each for a file of its own; the title says when all were added.
        QFile page(root + QStringLiteral("/auto.html"));
        // The file is closed, and with that fully written, at the end of this block, before the
        // server starts.
        QVERIFY(page.open(QIODevice::WriteOnly));
        // The encoded link put in for %1 brings in %3B, %20 and %22, which arg() also reads as
        // markers. The second arg() still fills only the loop limit, because it replaces the
        // lowest number present, and 2 is below 3, 20 and 22.
        page.write(QStringLiteral(
                       "<!doctype html><html><head><title>running</title></head><body style='margin:0'>"
                       "<a id='c' href='%1' style='display:block;width:200px;height:100px;background:#8c8'>download</a>"
                       "<script>let n = 0; const t = setInterval(() => {"
                       "  const f = document.createElement('iframe');"
                       "  f.src = '/attach?n=' + n + '&cd=' + encodeURIComponent('attachment; filename=\"auto-' + n + '.txt\"');"
                       "  document.body.appendChild(f);"
                       "  if (++n === %2) { clearInterval(t); document.title = 'done'; }"
                       "}, 150);</script></body></html>")
                       .arg(attachment(QStringLiteral("clicked.txt")))
                       .arg(kPageStarts)
                       .toUtf8());
    }
    QProcess server;
    const QString base = startServer(server, root, dir.filePath(QStringLiteral("requests.log")));
    QVERIFY2(!base.isEmpty(), "the page server said no port");

    QStringList offered;
    noteOffers(offered);
    qRegisterMetaType<QWebEngineDownloadItem *>();
    QSignalSpy requested(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested);

    QLocalServer link;
    ClientWebengineCore core;
    QLocalSocket *peer = WebPagePeer::linkCore(link, core, dir.filePath(QStringLiteral("link")), kWaitMs);
    QVERIFY(peer);
    peer->write(frame(WebPagePeer::coreCommand(QStringLiteral("new webview"), kWidgetId)));
    // The write only queues the command; the core handles it while this wait runs the event loop,
    // and until then there is no frame to take the view and the bar from.
    QTRY_VERIFY_WITH_TIMEOUT(core.frame(kWidgetId), kWaitMs);
    WebFrame *webFrame = core.frame(kWidgetId);
    ClinetWebEngineView *view = webFrame->view();
    DownLoadGroupWidgets *bar = webFrame->downloadBar();
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    // Both calls go out in one write, in this order: the view gets its size and is shown, then
    // loads. At 400 by 300 the whole link is inside the view for the later click.
    peer->write(call(QStringLiteral("showEvent"), {{"width", "400"}, {"height", "300"}})
                + call(QStringLiteral("load"), {{"url", base + QStringLiteral("/auto.html")}}));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kWaitMs);
    QVERIFY(loaded.first().first().toBool());

    // Every start reaches the engine; one of them is let through.
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("done"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(requested.count(), kPageStarts, kWaitMs);
    // Only the number of files let through is fixed; which of the 24 it is stays open, so the next
    // check looks at the name's prefix alone.
    QTRY_COMPARE_WITH_TIMEOUT(offered.size(), 1, kWaitMs);
    QVERIFY2(offered.first().startsWith(QLatin1String("auto-")), qPrintable(offered.first()));
    int cancelled = 0;
    for (const QList<QVariant> &args : qAsConst(requested)) {
        auto *item = args.first().value<QWebEngineDownloadItem *>();
        QTRY_VERIFY_WITH_TIMEOUT(item->isFinished(), kWaitMs);
        cancelled += item->state() == QWebEngineDownloadItem::DownloadCancelled ? 1 : 0;
    }
    // 24 starts less the one let through leave 23 cancelled.
    QCOMPARE(cancelled, kPageStarts - 1);
    QCOMPARE(savedFiles(QStringLiteral("auto-")).size(), 1);
    // The refusals must also be visible to the user, as a notice in the frame's download bar.
    QVERIFY2(bar->notice().contains(QLatin1String("without a click")), qPrintable(bar->notice()));

    // The user's own click on the link downloads.
    QWidget *render = view->focusProxy();
    QVERIFY(render);
    QTRY_VERIFY_WITH_TIMEOUT(render->isVisible(), kWaitMs);
    QTest::mouseClick(render, Qt::LeftButton, {}, QPoint(50, 50));
    // The click adds exactly one request to the 24, making 25, and a second offer, which has to be
    // the clicked file.
    QTRY_COMPARE_WITH_TIMEOUT(requested.count(), kPageStarts + 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(offered.size(), 2, kWaitMs);
    QCOMPARE(offered.last(), QStringLiteral("clicked.txt"));
    QCOMPARE(savedFiles(QStringLiteral("clicked")).size(), 1);
    // Nothing more came of the page's own starts meanwhile.
    QCOMPARE(savedFiles(QStringLiteral("auto-")).size(), 1);

    DownloadOpener::setConfirm({});
    WebPagePeer::stopPageServer(server);
}

WEB_PAGE_PEER_TEST_MAIN(tst_WebDownloadStarts)

#include "tst_webdownloadstarts.moc"

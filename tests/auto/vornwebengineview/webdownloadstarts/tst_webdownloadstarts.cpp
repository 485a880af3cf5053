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
constexpr int kWaitMs = 15000;
constexpr int kWidgetId = 7;
// The page adds a download frame every 150 ms, this many times.
constexpr int kPageStarts = 24;

QByteArray message(const QJsonObject &o)
{
    return frame(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QByteArray call(const QString &name, const QJsonObject &more = {})
{
    QJsonObject o = more;
    o.insert("response", "response_widget");
    o.insert("web_cmd", "function_call");
    o.insert("widget_id", QString::number(kWidgetId));
    o.insert("function_name", name);
    return message(o);
}

QString attachment(const QString &name)
{
    return QStringLiteral("/attach?cd=")
        + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("attachment; filename=\"%1\"").arg(name)));
}

// Finished downloads in the profile's folder whose names start with prefix.
QStringList savedFiles(const QString &prefix)
{
    return QDir(QWebEngineProfile::defaultProfile()->downloadPath())
        .entryList({prefix + QLatin1Char('*')}, QDir::Files);
}
} // namespace

class tst_WebDownloadStarts : public QObject
{
    Q_OBJECT
private slots:
    void pageStartsOneAtMostAndClicksStillDownload();
};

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
        QVERIFY(page.open(QIODevice::WriteOnly));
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
    const QString base = WebPagePeer::startPageServer(server, root, dir.filePath(QStringLiteral("requests.log")),
                                                      QStringLiteral("http"), QString(), {}, kWaitMs);
    QVERIFY2(!base.isEmpty(), "the page server said no port");

    QStringList offered;
    DownloadOpener::setConfirm([&offered](QWidget *, const QString &path) {
        offered << QFileInfo(path).fileName();
        return false;
    });
    qRegisterMetaType<QWebEngineDownloadItem *>();
    QSignalSpy requested(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested);

    QLocalServer link;
    QVERIFY(link.listen(dir.filePath(QStringLiteral("link"))));
    ClientWebengineCore core;
    QVERIFY(core.ConnectToServer(link.fullServerName(), kWaitMs));
    QVERIFY(link.waitForNewConnection(kWaitMs));
    QLocalSocket *peer = link.nextPendingConnection();
    QVERIFY(peer);
    peer->write(message({{"response", "response_core"}, {"web_cmd", "new webview"},
                         {"widget_id", QString::number(kWidgetId)}}));
    QTRY_VERIFY_WITH_TIMEOUT(core.frame(kWidgetId), kWaitMs);
    WebFrame *webFrame = core.frame(kWidgetId);
    ClinetWebEngineView *view = webFrame->view();
    DownLoadGroupWidgets *bar = webFrame->downloadBar();
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    peer->write(call(QStringLiteral("showEvent"), {{"width", "400"}, {"height", "300"}})
                + call(QStringLiteral("load"), {{"url", base + QStringLiteral("/auto.html")}}));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kWaitMs);
    QVERIFY(loaded.first().first().toBool());

    // Every start reaches the engine; one of them is let through.
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("done"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(requested.count(), kPageStarts, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(offered.size(), 1, kWaitMs);
    QVERIFY2(offered.first().startsWith(QLatin1String("auto-")), qPrintable(offered.first()));
    int cancelled = 0;
    for (const QList<QVariant> &args : qAsConst(requested)) {
        auto *item = args.first().value<QWebEngineDownloadItem *>();
        QTRY_VERIFY_WITH_TIMEOUT(item->isFinished(), kWaitMs);
        cancelled += item->state() == QWebEngineDownloadItem::DownloadCancelled ? 1 : 0;
    }
    QCOMPARE(cancelled, kPageStarts - 1);
    QCOMPARE(savedFiles(QStringLiteral("auto-")).size(), 1);
    QVERIFY2(bar->notice().contains(QLatin1String("without a click")), qPrintable(bar->notice()));

    // The user's own click on the link downloads.
    QWidget *render = view->focusProxy();
    QVERIFY(render);
    QTRY_VERIFY_WITH_TIMEOUT(render->isVisible(), kWaitMs);
    QTest::mouseClick(render, Qt::LeftButton, {}, QPoint(50, 50));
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

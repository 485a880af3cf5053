// The information, banner and flexible web dialogs: each opens its page in a
// window of its own, drawn by the real web program (pixels on a private X
// server), from the sample quote server's HTTP side; only web addresses
// open; the windows have a title and close with Escape, also when the key
// reaches the page.
#include "quotepeerprocess.h"
#include "server/vornwebenginecore.h"
#include "server/webviewshell.h"
#include "vornauthenopt.h"
#include "vornflexiblewebdlg.h"
#include "vorninfodialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
constexpr int kWaitMs = 30000;
// The sample notice page's background.
const QColor kPageColour(0x1f, 0x6f, 0x8b);
const QString kToken = QStringLiteral("tk-5a90c2");

// How many pixels of the lower half of the view (below the page's text)
// differ from the page's colour, from a picture of the screen; -1 when the
// picture cannot be taken.
int differingFromPage(QWidget *view, const QString &folder)
{
    const QPoint at = view->mapToGlobal(QPoint(4, view->height() / 2));
    const QSize size(view->width() - 8, view->height() / 2 - 4);
    const QString shot = folder + QStringLiteral("/shot.png");
    QProcess grab;
    grab.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                                          QStringLiteral("%1x%2+%3+%4").arg(size.width()).arg(size.height()).arg(at.x()).arg(at.y()),
                                          QStringLiteral("+repage"), shot});
    if (!grab.waitForFinished(60000) || grab.exitCode() != 0)
        return -1;
    const QImage image(shot);
    if (image.size() != size)
        return -1;
    int differing = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - kPageColour.red()) > 6 || qAbs(c.green() - kPageColour.green()) > 6
                || qAbs(c.blue() - kPageColour.blue()) > 6)
                ++differing;
        }
    }
    return differing;
}

// The colours of the view's picture, each with how many pixels have it;
// empty when the picture cannot be taken.
QHash<QRgb, int> viewColours(QWidget *view, const QString &folder)
{
    const QPoint at = view->mapToGlobal(QPoint(0, 0));
    const QString shot = folder + QStringLiteral("/view.png");
    QProcess grab;
    grab.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                                          QStringLiteral("%1x%2+%3+%4").arg(view->width()).arg(view->height()).arg(at.x()).arg(at.y()),
                                          QStringLiteral("+repage"), shot});
    QHash<QRgb, int> out;
    if (!grab.waitForFinished(60000) || grab.exitCode() != 0)
        return out;
    const QImage image = QImage(shot).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++out[image.pixel(x, y) & 0xffffff];
    }
    return out;
}

// How many of colours' pixels are within 6 of colour in each channel.
int near(const QHash<QRgb, int> &colours, const QColor &colour)
{
    int n = 0;
    for (auto it = colours.cbegin(); it != colours.cend(); ++it) {
        const QColor c(it.key());
        if (qAbs(c.red() - colour.red()) <= 6 && qAbs(c.green() - colour.green()) <= 6
            && qAbs(c.blue() - colour.blue()) <= 6)
            n += it.value();
    }
    return n;
}

QString webKey(int widgetId, int key)
{
    const QJsonObject message{{"widget_id", QString::number(widgetId)}, {"response", "response_widget"},
                              {"web_cmd", "function_call"}, {"function_name", "KeyPressEvent"},
                              {"type", QString::number(int(QEvent::KeyPress))}, {"key", QString::number(key)},
                              {"modifiers", "0"}, {"text", ""}, {"spontaneous", "1"}, {"isAccepted", "0"}};
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}
} // namespace

class tst_WebPageWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void noticeOpensThePage();
    void escapeCloses();
    void closedByTheWindowManager();
    void onlyWebAddressesOpen_data();
    void onlyWebAddressesOpen();
    void bannerWithAPage();
    void aSlowPageShowsItIsLoading();

private:
    QList<QJsonObject> pageRequests();

    QTemporaryDir m_dir;
    QuotePeerProcess m_peer;
    QString m_page;
};

void tst_WebPageWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // VORN_KEEP_SHOTS=1 keeps the pictures for a look.
    if (qEnvironmentVariableIsSet("VORN_KEEP_SHOTS")) {
        m_dir.setAutoRemove(false);
        qWarning("pictures kept in %s", qPrintable(m_dir.path()));
    }
    QVERIFY2(m_peer.start({QStringLiteral("--web"), QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_web.json")}),
             qPrintable(m_peer.errorString()));
    QVERIFY(m_peer.httpPort() > 0);
    m_page = QStringLiteral("http://127.0.0.1:%1/notice.html").arg(m_peer.httpPort());

    VornAuthen::UserInfo user;
    user.token = kToken;
    VornAuthenOpt::instance()->setLogUserInfo(user);
    VornWebEngineCore::getInstance()->startUpWebexe(QStringLiteral("qenlora"), QStringLiteral("vornWebengine"));
}

void tst_WebPageWindow::cleanupTestCase()
{
    VornWebEngineCore::getInstance()->exitWebexe(VornWebEngineCore::StopReason::ProgramEnds);
    VornInfoWebDlg::releaseInstance();
    VornBannerDlg::releaseInstance();
    m_peer.stop();
}

QList<QJsonObject> tst_WebPageWindow::pageRequests()
{
    QList<QJsonObject> out;
    for (const QJsonObject &e : m_peer.events()) {
        if (e.value("event") == "http" && e.value("path") == "/notice.html")
            out << e;
    }
    return out;
}

void tst_WebPageWindow::noticeOpensThePage()
{
    // What a notice with a url does: no stock, the notice's address.
    VornInfoWebDlg::instance()->setInfo(QString(), m_page, 0);
    VornFlexibleWebDlg *window = VornInfoWebDlg::instance()->window();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->isWindow());
    QCOMPARE(window->windowTitle(), QStringLiteral("资讯"));
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("webPageAddress"))->text(), m_page);
    WebViewShell *view = window->webView();
    QVERIFY(view);
    QCOMPARE(view->getToken(), kToken); // the web program decides where it may go
    QTRY_VERIFY_WITH_TIMEOUT(view->container() != nullptr, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!pageRequests().isEmpty(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(differingFromPage(view, m_dir.path()), 0, kWaitMs);
    if (!m_dir.autoRemove()) {
        const QRect frame = window->frameGeometry();
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                                                 QStringLiteral("%1x%2+%3+%4").arg(frame.width()).arg(frame.height()).arg(frame.x()).arg(frame.y()),
                                                 QStringLiteral("+repage"), m_dir.filePath(QStringLiteral("notice-window.png"))});
    }

    // A second notice reuses the window; a stock's page names the stock.
    VornInfoWebDlg::instance()->setInfo(QStringLiteral("SH600000"), m_page + QStringLiteral("?again=1"), 3);
    QCOMPARE(VornInfoWebDlg::instance()->window(), window);
    QCOMPARE(window->windowTitle(), QStringLiteral("资讯 - SH600000"));
    QCOMPARE(VornInfoWebDlg::instance()->infoType(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(pageRequests().size() >= 2, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(differingFromPage(view, m_dir.path()), 0, kWaitMs);
}

void tst_WebPageWindow::escapeCloses()
{
    VornInfoWebDlg::instance()->setInfo(QString(), m_page, 0);
    VornFlexibleWebDlg *window = VornInfoWebDlg::instance()->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(!window->isVisible());

    // A key the page did not take comes back from the web program.
    VornInfoWebDlg::instance()->setInfo(QString(), m_page, 0);
    QVERIFY(window->isVisible());
    WebViewShell *view = window->webView();
    view->onResponse(webKey(view->widgetId(), Qt::Key_A));
    QVERIFY(window->isVisible());
    view->onResponse(webKey(view->widgetId(), Qt::Key_Escape));
    QVERIFY(!window->isVisible());
}

void tst_WebPageWindow::closedByTheWindowManager()
{
    VornInfoWebDlg::instance()->setInfo(QString(), m_page, 0);
    VornFlexibleWebDlg *window = VornInfoWebDlg::instance()->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    WebViewShell *view = window->webView();
    QTRY_VERIFY_WITH_TIMEOUT(view->container() && view->container()->isVisible(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(differingFromPage(view, m_dir.path()), 0, kWaitMs);

    // What the title bar's close button does: a close event on the native
    // window, which is destroyed afterwards.
    QCloseEvent close;
    QCoreApplication::sendEvent(window->windowHandle(), &close);
    QVERIFY(!window->isVisible());
    QVERIFY(!window->windowHandle()->handle());

    // The next page is drawn in it again.
    VornInfoWebDlg::instance()->setInfo(QString(), m_page + QStringLiteral("?again=2"), 0);
    QCOMPARE(VornInfoWebDlg::instance()->window(), window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY_WITH_TIMEOUT(view->container() && view->container()->isVisible(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(differingFromPage(view, m_dir.path()), 0, kWaitMs);
    window->close();
}

void tst_WebPageWindow::onlyWebAddressesOpen_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("empty") << QString();
    QTest::newRow("local file") << QStringLiteral("file:///etc/passwd");
    QTest::newRow("script") << QStringLiteral("javascript:alert(1)");
    QTest::newRow("no host") << QStringLiteral("http:///x");
    QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/x");
}

void tst_WebPageWindow::onlyWebAddressesOpen()
{
    QFETCH(QString, url);
    VornFlexibleWebDlg window;
    window.createWg();
    QVERIFY(!window.setPageInfo(QStringLiteral("页"), url));
    QVERIFY(!window.webView());
    QVERIFY(window.pageUrl().isEmpty());

    if (VornInfoWebDlg::instance()->window())
        VornInfoWebDlg::instance()->window()->hide();
    VornInfoWebDlg::instance()->setInfo(QString(), url, 0);
    QVERIFY(!VornInfoWebDlg::instance()->window() || !VornInfoWebDlg::instance()->window()->isVisible());
}

void tst_WebPageWindow::bannerWithAPage()
{
    VornBannerDlg::instance()->setServiceBannerInfo({QStringLiteral("banner_x"), m_page}, QStringLiteral("zodo"));
    QVERIFY(!VornBannerDlg::instance()->window()); // not a service banner
    VornBannerDlg::instance()->setServiceBannerInfo({QStringLiteral("service_opening"), m_page}, QStringLiteral("zodo"));
    VornFlexibleWebDlg *window = VornBannerDlg::instance()->window();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("zodo - 服务"));
    QTRY_VERIFY_WITH_TIMEOUT(window->webView()->container() != nullptr, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(differingFromPage(window->webView(), m_dir.path()), 0, kWaitMs);
}

void tst_WebPageWindow::aSlowPageShowsItIsLoading()
{
    // A notice whose page takes 8 s to come, from a page server that holds
    // its answer, after one whose page is on show.
    const QString root = m_dir.filePath(QStringLiteral("slow-www"));
    QVERIFY(QDir().mkpath(root));
    const QColor slowColour(0xb0, 0x30, 0x20);
    QFile page(root + QStringLiteral("/late.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write(QStringLiteral("<html><body style=\"background:%1\">late</body></html>").arg(slowColour.name()).toUtf8());
    page.close();
    QProcess server;
    const QString log = m_dir.filePath(QStringLiteral("slow.log"));
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VORN_SOURCE_DIR "/tests/peers/web_page_server.py"), QStringLiteral("--root"), root,
                  QStringLiteral("--log"), log});
    QVERIFY(server.waitForReadyRead(kWaitMs));
    const QByteArray line = server.readLine().trimmed();
    QVERIFY2(line.startsWith("PORT "), line.constData());
    const QString late = QStringLiteral("http://127.0.0.1:%1/late.html?delay=8000").arg(QString::fromLatin1(line.mid(5)));

    VornInfoWebDlg::instance()->setInfo(QString(), m_page + QStringLiteral("?before=slow"), 0);
    VornFlexibleWebDlg *window = VornInfoWebDlg::instance()->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    WebViewShell *view = window->webView();
    QTRY_VERIFY_WITH_TIMEOUT(view->container() && view->container()->isVisible(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(differingFromPage(view, m_dir.path()), 0, kWaitMs);

    VornInfoWebDlg::instance()->setInfo(QString(), late, 0);
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("webPageAddress"))->text(),
             QUrl(late).adjusted(QUrl::RemoveQuery).toString());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(log).size() > 0, kWaitMs);
    // While its server holds the answer: no pixel of the page before nor
    // of the one to come, and something drawn over a plain ground (the
    // loading bar and its words).
    const auto loadingShown = [&] {
        const QHash<QRgb, int> colours = viewColours(view, m_dir.path());
        return !colours.isEmpty() && near(colours, kPageColour) == 0 && near(colours, slowColour) == 0
            && colours.size() > 1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(loadingShown(), 6000);
    if (!m_dir.autoRemove())
        QFile::copy(m_dir.filePath(QStringLiteral("view.png")), m_dir.filePath(QStringLiteral("loading.png")));
    // Then the page itself, and nothing over it.
    const auto pageShown = [&] {
        return near(viewColours(view, m_dir.path()), slowColour) > view->width() * view->height() * 3 / 4;
    };
    QTRY_VERIFY_WITH_TIMEOUT(pageShown(), kWaitMs);
    window->close();
    server.closeWriteChannel();
    if (!server.waitForFinished(5000))
        server.kill();
}

QTEST_MAIN(tst_WebPageWindow)
#include "tst_webpagewindow.moc"

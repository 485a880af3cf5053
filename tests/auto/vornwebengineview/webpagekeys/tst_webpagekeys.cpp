// Keys typed into a page of the web program, with its own classes and the
// real engine: the page has them first, and only what it leaves alone goes
// on to the main program over the link.
#include "client/clientwebenginecore.h"
#include "client/clinetwebengineview.h"
#include "webpagepeer.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using WebPagePeer::frame;

namespace {
constexpr int kWaitMs = 30000;
constexpr int kWidgetId = 3;

QByteArray call(const QString &name, const QJsonObject &more = {})
{
    return frame(WebPagePeer::functionCall(kWidgetId, name, more));
}
} // namespace

class tst_WebPageKeys : public QObject
{
    Q_OBJECT
private slots:
    void escapeGoesToThePageFirst_data();
    void escapeGoesToThePageFirst();

private:
    // The keys of the "KeyPressEvent" notices read so far, in order.
    QList<int> hostKeys();

    QByteArray m_inbox;
    QList<int> m_keys;
    QLocalSocket *m_peer = nullptr;
};

QList<int> tst_WebPageKeys::hostKeys()
{
    m_inbox += m_peer->readAll();
    while (m_inbox.size() >= 4) {
        const qint32 length = qFromLittleEndian<qint32>(m_inbox.constData());
        if (length < 4 || m_inbox.size() < length)
            break;
        const QJsonObject o = QJsonDocument::fromJson(m_inbox.mid(4, length - 4)).object();
        m_inbox.remove(0, length);
        if (o.value("function_name").toString() == QLatin1String("KeyPressEvent"))
            m_keys << o.value("key").toString().toInt();
    }
    return m_keys;
}

void tst_WebPageKeys::escapeGoesToThePageFirst_data()
{
    QTest::addColumn<bool>("pageKeepsIt");
    QTest::newRow("the page's handler keeps Escape") << true;
    QTest::newRow("the page lets Escape go") << false;
}

void tst_WebPageKeys::escapeGoesToThePageFirst()
{
    QFETCH(bool, pageKeepsIt);
    m_inbox.clear();
    m_keys.clear();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("www"));
    QVERIFY(QDir().mkpath(root));
    // The page counts the Escapes it sees in its title, and keeps them
    // (its own dialog would close) or not.
    QVERIFY(WebPagePeer::writeFile(
        root + QStringLiteral("/keys.html"),
        QStringLiteral("<!doctype html><html><head><title>ready</title></head><body style='margin:0'>"
                       "<div style='width:400px;height:300px;background:#cde'>page</div><script>"
                       "let seen = 0; document.addEventListener('keydown', e => {"
                       "  if (e.key !== 'Escape') return;"
                       "  document.title = 'escape ' + (++seen);"
                       "  if (%1) e.preventDefault();"
                       "});</script></body></html>")
            .arg(pageKeepsIt ? QStringLiteral("true") : QStringLiteral("false"))
            .toUtf8()));
    QProcess server;
    const QString base = WebPagePeer::startPageServer(server, root, dir.filePath(QStringLiteral("requests.log")),
                                                      QStringLiteral("http"), QString(), {}, kWaitMs);
    QVERIFY2(!base.isEmpty(), "the page server said no port");
    {
        QLocalServer link;
        ClientWebengineCore core;
        m_peer = WebPagePeer::linkCore(link, core, dir.filePath(QStringLiteral("link")), kWaitMs);
        QVERIFY(m_peer);
        m_peer->write(frame(WebPagePeer::coreCommand(QStringLiteral("new webview"), kWidgetId)));
        m_peer->write(call(QStringLiteral("showEvent"), {{"width", "400"}, {"height", "300"}})
                      + call(QStringLiteral("load"), {{"url", base + QStringLiteral("/keys.html")}}));
        QTRY_VERIFY_WITH_TIMEOUT(core.frame(kWidgetId) && core.frame(kWidgetId)->isVisible(), kWaitMs);
        ClinetWebEngineView *view = core.frame(kWidgetId)->view();
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("ready"), kWaitMs);
        QWidget *render = view->focusProxy();
        QVERIFY(render);
        QTRY_VERIFY_WITH_TIMEOUT(render->isVisible(), kWaitMs);
        // The frame has the keyboard (the main program's window would hand
        // it on); a click gives the page the keys, as a user's would.
        view->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view->window(), kWaitMs));
        QTest::mouseClick(render, Qt::LeftButton, {}, QPoint(50, 50));
        QTRY_VERIFY_WITH_TIMEOUT(render->hasFocus(), kWaitMs);

        // As a keyboard types it: with the escape character as its text.
        QTest::keyClick(render, Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("escape 1"), kWaitMs);
        // A key no page handles follows: once it has reached the main
        // program, so would an Escape sent before it have.
        QTest::keyClick(render, Qt::Key_F2);
        QTRY_VERIFY_WITH_TIMEOUT(hostKeys().contains(Qt::Key_F2), kWaitMs);
        const QList<int> expected = pageKeepsIt ? QList<int>{Qt::Key_F2} : QList<int>{Qt::Key_Escape, Qt::Key_F2};
        QCOMPARE(hostKeys(), expected);
        QCOMPARE(view->title(), QStringLiteral("escape 1"));
        m_peer = nullptr;
    }
    WebPagePeer::stopPageServer(server);
}

WEB_PAGE_PEER_TEST_MAIN(tst_WebPageKeys)

#include "tst_webpagekeys.moc"

// The status bar against the quote-server peer on loopback through the real
// data layer: the live ticker, its one subscription, and the clock.
#include "localtimewidget.h"
#include "mainstatusbar.h"
#include "statusbarindexmgr.h"

#include "basewidget.h"
#include "clientsocket/rsasignature.h"
#include "datacontroller/datacontroller.h"
#include "markettime.h"
#include "samplemarket.h"
#include "searchedit.h"
#include "quotepeerprocess.h"
#include "shippedlog.h"
#include "stillwindow.h"
#include "vorncfg.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

constexpr int kEventTimeoutMs = 10000;
constexpr quint64 kUid = 99001;
constexpr int kCmdGetTime = 101;
constexpr int kCmdPublish = 17001;
// The machine's clock runs this far behind the server's.
constexpr qint64 kMachineSlowSecs = 90;

DataController *dc()
{
    return DataController::instance();
}

// The wall clock of exchange time at a server instant, as the date command
// shows it, independent of the process's zone handling.
QString exchangeClockByDate(qint64 serverSecs)
{
    QProcess date;
    date.start(QStringLiteral("date"), {QStringLiteral("-u"), QStringLiteral("-d"),
                                        QStringLiteral("@%1").arg(serverSecs + 8 * 3600),
                                        QStringLiteral("+%H:%M:%S")});
    if (!date.waitForFinished(5000))
        return QString();
    return QString::fromLatin1(date.readAllStandardOutput()).trimmed();
}

class RootFrame : public BaseWidget
{
public:
    RootFrame()
        : BaseWidget(nullptr, QStringLiteral("root_frame"))
    {
        attachMessageBus(true);
    }
};

} // namespace

class tst_StatusBarPeer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void tickerFollowsPushes();
    void showingTwiceKeepsOneSubscription();
    void clockShowsServerTimeInExchangeZone();
    void deletedWithTimeRequestOutstanding();
    void failedTimeReplyShowsDashes();
    void clockAnswersOnceTheLinkIsUp();

private:
    // Index subscriptions the peer holds from this client: subscribes less
    // cancels of the ticker's first code.
    int peerIndexSubscriptions();

    QTemporaryDir m_dir;
    QuotePeerProcess m_peer;
    // How far the peer's clock, set to the tests' fixed hour, runs ahead of
    // the machine's.
    qint64 m_serverAheadSecs = 0;
    std::unique_ptr<RootFrame> m_root;
    std::unique_ptr<MainStatusBar> m_bar;
};

void tst_StatusBarPeer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(useAppDirWithShippedLog(m_dir.path()));
    VornObject::init();

    // The shipped market with a short push interval, so a push comes quickly.
    const QString marketPath = writeSampleMarket(m_dir.path(), 0.5);
    QVERIFY(!marketPath.isEmpty());

    QVERIFY2(m_peer.start(StillWindow::withMarketTime({QStringLiteral("--market"), marketPath})),
             qPrintable(m_peer.errorString()));
    RSASignature::setServerPublicKey(m_peer.publicKeyPem());
    dc()->init(false);
    dc()->setServer(QStringLiteral("127.0.0.1"), m_peer.port());
    QVERIFY(dc()->logIn(kUid, QStringLiteral("sample-token")));
    QTRY_VERIFY_WITH_TIMEOUT(dc()->isNetIoReady(), kEventTimeoutMs);
    int32_t serverTime = 0;
    int32_t error = -1;
    dc()->requestTime([&](uint32_t, int32_t time, int32_t err) {
        serverTime = time;
        error = err;
    });
    QTRY_VERIFY_WITH_TIMEOUT(error != -1, kEventTimeoutMs);
    QCOMPARE(error, 0);
    m_serverAheadSecs = qint64(serverTime) - QDateTime::currentSecsSinceEpoch();
}

void tst_StatusBarPeer::cleanupTestCase()
{
    MarketTime::setClock({});
    dc()->logOut();
    m_peer.stop();
    RSASignature::setServerPublicKey(QByteArray());
}

void tst_StatusBarPeer::init()
{
    m_root = std::make_unique<RootFrame>();
    m_bar = std::make_unique<MainStatusBar>(nullptr, QStringLiteral("mainstatusbar"));
    m_bar->setOwner(m_root.get());
    m_bar->createWg();
}

void tst_StatusBarPeer::cleanup()
{
    MarketTime::setClock({});
    m_bar.reset();
    m_root.reset();
}

int tst_StatusBarPeer::peerIndexSubscriptions()
{
    int held = 0;
    for (const QJsonObject &f : m_peer.frames(-1, kCmdPublish)) {
        const QString text = f.value(QStringLiteral("text")).toString();
        if (!text.contains(QLatin1String("sh000001")))
            continue;
        if (text.startsWith(QLatin1String("state: 1")))
            ++held;
        else if (text.startsWith(QLatin1String("state: 2")))
            --held;
    }
    return held;
}

void tst_StatusBarPeer::tickerFollowsPushes()
{
    m_bar->resize(1358, MainStatusBar::kHeight);
    m_bar->show();
    // Each index keeps its whole line; the label shows it, or only its whole
    // first parts where the bar is too narrow for six lines.
    const QRegularExpression line(QStringLiteral("^\\d+\\.\\d\\d[↑↓]? -?\\d+\\.\\d\\d -?\\d+\\.\\d\\d%$"));
    const auto shownWhole = [&](const QString &code) {
        const QString full = m_bar->indexFullText(code);
        const QString shown = m_bar->indexLabel(code)->text();
        return line.match(full).hasMatch() && !shown.isEmpty()
            && (shown == full || full.startsWith(shown + QLatin1Char(' ')));
    };
    const QString code = QStringLiteral("sh000001");
    QTRY_VERIFY_WITH_TIMEOUT(shownWhole(code), kEventTimeoutMs);
    const QString first = m_bar->indexFullText(code);
    // The sample market moves on every push.
    QTRY_VERIFY_WITH_TIMEOUT(m_bar->indexFullText(code) != first, kEventTimeoutMs);
    QVERIFY2(shownWhole(code), qPrintable(m_bar->indexFullText(code)));
    for (const QString &c : m_bar->indexCodes())
        QTRY_VERIFY_WITH_TIMEOUT(shownWhole(c), kEventTimeoutMs);
    QLabel *label = m_bar->indexLabel(code);
    // The colour agrees with the sign of the change shown.
    const QString change = m_bar->indexFullText(code).split(QLatin1Char(' ')).at(1);
    const int updown = label->property("updown").toInt();
    QCOMPARE(updown, change.toDouble() > 0 ? 1 : change.toDouble() < 0 ? 2 : 0);
}

void tst_StatusBarPeer::showingTwiceKeepsOneSubscription()
{
    // Bars of earlier tests ended theirs when they were deleted.
    QTRY_COMPARE_WITH_TIMEOUT(peerIndexSubscriptions(), 0, kEventTimeoutMs);
    const int before = 0;
    m_bar->show();
    m_bar->hide();
    m_bar->show();
    QVERIFY(m_bar->indexMgr()->subId() != StatusBarIndexMgr::kNoSub);
    QVERIFY(m_bar->motionSubId() != MainStatusBar::kNoSub);
    QTRY_COMPARE_WITH_TIMEOUT(peerIndexSubscriptions() - before, 1, kEventTimeoutMs);
    QTest::qWait(500);
    QCOMPARE(peerIndexSubscriptions() - before, 1);

    // The connection going down ends both subscriptions.
    m_bar->onNetIoReady(false);
    QCOMPARE(m_bar->indexMgr()->subId(), StatusBarIndexMgr::kNoSub);
    QCOMPARE(m_bar->motionSubId(), MainStatusBar::kNoSub);
    QTRY_COMPARE_WITH_TIMEOUT(peerIndexSubscriptions() - before, 0, kEventTimeoutMs);
}

void tst_StatusBarPeer::clockShowsServerTimeInExchangeZone()
{
    // The peer answers from its own clock; the machine runs 90 s slow.
    MarketTime::setClock([] { return QDateTime::currentMSecsSinceEpoch() - kMachineSlowSecs * 1000; });
    m_bar->show();
    LocalTimeWidget *clock = m_bar->clock();
    QTRY_VERIFY_WITH_TIMEOUT(clock->offset() != LocalTimeWidget::kNoOffset, kEventTimeoutMs);
    // The peer's lead was read in whole seconds: one more either way.
    QVERIFY(qAbs(clock->offset() - kMachineSlowSecs - m_serverAheadSecs) <= 3);

    qint64 lastSysTime = 0;
    for (int tick = 0; tick < 3; ++tick) {
        const QString before = clock->timeText();
        QTRY_VERIFY_WITH_TIMEOUT(clock->timeText() != before, 3000);
        const qint64 server = QDateTime::currentSecsSinceEpoch() + m_serverAheadSecs;
        const QString shown = clock->timeText();
        QVERIFY2(shown == exchangeClockByDate(server + 1) || shown == exchangeClockByDate(server)
                     || shown == exchangeClockByDate(server - 1) || shown == exchangeClockByDate(server - 2),
                 qPrintable(shown + QLatin1String(" vs ") + exchangeClockByDate(server)));
        const qint64 sysTime = Vorncfg::getInstance()->getSysTime();
        QVERIFY(qAbs(sysTime - server) <= 3);
        if (lastSysTime)
            QVERIFY(sysTime > lastSysTime);
        lastSysTime = sysTime;
    }
}

void tst_StatusBarPeer::deletedWithTimeRequestOutstanding()
{
    const int asked = m_peer.frames(-1, kCmdGetTime).size();
    for (int i = 0; i < 5; ++i) {
        auto *clock = new LocalTimeWidget;
        clock->requestServerTime();
        delete clock;
    }
    // Replies arrive for widgets that are gone; under the address sanitizer
    // any call into them would stop the test. They come in the order asked
    // on the one link, so once a question asked after them is answered,
    // every one of them has been handled.
    QTRY_VERIFY_WITH_TIMEOUT(m_peer.frames(-1, kCmdGetTime).size() >= asked + 5, kEventTimeoutMs);
    int32_t error = -1;
    dc()->requestTime([&error](uint32_t, int32_t, int32_t err) { error = err; });
    QTRY_VERIFY_WITH_TIMEOUT(error != -1, kEventTimeoutMs);
    QCOMPARE(error, 0);
}

void tst_StatusBarPeer::failedTimeReplyShowsDashes()
{
    m_bar->show();
    LocalTimeWidget *clock = m_bar->clock();
    QTRY_VERIFY_WITH_TIMEOUT(clock->offset() != LocalTimeWidget::kNoOffset, kEventTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(clock->timeText() != QLatin1String("--:--:--"), 3000);

    QJsonObject reply{{"message", "QuoteProto.GetTimeResponse"}, {"text", "ret { err_code: 9 } cur_time: 1"}};
    QVERIFY(m_peer.commandAndWait(QJsonObject{{"op", "reply"}, {"cmd", kCmdGetTime}, {"reply", reply}},
                                  kEventTimeoutMs));
    clock->requestServerTime();
    QTRY_COMPARE_WITH_TIMEOUT(clock->offset(), LocalTimeWidget::kNoOffset, kEventTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(clock->timeText(), QStringLiteral("--:--:--"), 3000);
}

// A bar shown before the log-in asks the time while the link is down, and
// nothing goes out. Told that the link is up, as the main window tells it,
// the clock reads the server's time within a second of the log-in's answer
// (not at its next round of asking, six seconds on); and its first answer
// moves nothing beside it: the search box's place looks the same.
void tst_StatusBarPeer::clockAnswersOnceTheLinkIsUp()
{
    // The market's own time answers again (a test before may have left a
    // failing answer in place).
    QVERIFY(m_peer.commandAndWait(QJsonObject{{"op", "reply"}, {"cmd", kCmdGetTime}, {"reply", QJsonValue()}},
                                  kEventTimeoutMs));
    dc()->logOut();
    QTRY_VERIFY_WITH_TIMEOUT(!dc()->isNetIoReady(), kEventTimeoutMs);
    LocalTimeWidget *clock = m_bar->clock();
    QElapsedTimer sinceReady;
    const QMetaObject::Connection told =
        connect(dc(), &DataController::signalNetIoReady, clock, [&](bool ready) {
            if (ready && !sinceReady.isValid())
                sinceReady.start();
            clock->setConnected(ready);
        });
    m_bar->resize(1358, MainStatusBar::kHeight);
    m_bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar.get()));
    QCOMPARE(clock->timeText(), QStringLiteral("--:--:--"));
    QWidget *search = m_bar->searchEdit();
    QVERIFY(search);
    const QRect place(search->mapTo(m_bar.get(), QPoint(0, 0)), search->size());
    const QImage before = m_bar->grab(place).toImage();

    QVERIFY(dc()->logIn(kUid, QStringLiteral("sample-token")));
    QTRY_VERIFY_WITH_TIMEOUT(sinceReady.isValid(), kEventTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(clock->timeText() != QLatin1String("--:--:--"), kEventTimeoutMs);
    const qint64 shownAfter = sinceReady.elapsed();
    disconnect(told);
    QVERIFY2(shownAfter <= 1000, qPrintable(QStringLiteral("the time showed %1 ms after the log-in").arg(shownAfter)));
    QCOMPARE(QRect(search->mapTo(m_bar.get(), QPoint(0, 0)), search->size()), place);
    QCOMPARE(m_bar->grab(place).toImage(), before);
}

QTEST_MAIN(tst_StatusBarPeer)
#include "tst_statusbarpeer.moc"

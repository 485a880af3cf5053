// The status bar's clock against the quote-server peer on loopback, through
// the real data layer: the peer answers the time from this machine's clock,
// in whole seconds, so the second the clock should show is the machine's.
#include "localtimewidget.h"

#include "basewidget.h"
#include "clientsocket/rsasignature.h"
#include "datacontroller/datacontroller.h"
#include "markettime.h"
#include "quotepeerprocess.h"
#include "shippedlog.h"
#include "samplemarket.h"
#include "vorncfg.h"

#include <QDateTime>
#include <QTimer>
#include <QtTest>

#include <vector>

namespace {

constexpr int kEventTimeoutMs = 10000;
constexpr quint64 kUid = 99001;
constexpr int kCmdGetTime = 101;
constexpr qint64 kDaySecs = 24 * 3600;

DataController *dc()
{
    return DataController::instance();
}

QString shownAt(qint64 secs)
{
    return MarketTime::fromSecs(secs).toString(QStringLiteral("HH:mm:ss"));
}

// The second of the day a clock text shows, or -1.
qint64 secondOfDay(const QString &text)
{
    const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    return time.isValid() ? time.msecsSinceStartOfDay() / 1000 : -1;
}

// The instant (seconds since 1970) nearest to near whose exchange clock
// reads that second of the day.
qint64 nearestWithSecond(qint64 secondOfDay, qint64 near)
{
    qint64 apart = (secondOfDay - (near + MarketTime::kExchangeUtcOffsetSecs) % kDaySecs) % kDaySecs;
    if (apart >= kDaySecs / 2)
        apart -= kDaySecs;
    else if (apart < -kDaySecs / 2)
        apart += kDaySecs;
    return near + apart;
}

// What the clock showed at a moment of the machine's clock, and how long the
// event loop had been away before that look.
struct Sample
{
    qint64 atMs;
    qint64 gapMs;
    qint64 shown;
};

} // namespace

class tst_StatusClock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void keepsTheServersSecond();
    void asksOnceWhenToldTheLinkIsUp();
    void answerShownAtOnce_data();
    void answerShownAtOnce();
    void laterAnswerNeverStepsBack_data();
    void laterAnswerNeverStepsBack();

private:
    int timeAsks() { return m_peer.frames(-1, kCmdGetTime).size(); }

    QTemporaryDir m_dir;
    QuotePeerProcess m_peer;
};

void tst_StatusClock::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(useAppDirWithShippedLog(m_dir.path()));
    VornObject::init();

    // No market time of its own: the peer's clock is the machine's.
    const QString marketPath = writeSampleMarket(m_dir.path(), 5.0);
    QVERIFY(!marketPath.isEmpty());
    QVERIFY2(m_peer.start({QStringLiteral("--market"), marketPath}), qPrintable(m_peer.errorString()));
    RSASignature::setServerPublicKey(m_peer.publicKeyPem());
    dc()->init(false);
    dc()->setServer(QStringLiteral("127.0.0.1"), m_peer.port());
    QVERIFY(dc()->logIn(kUid, QStringLiteral("sample-token")));
    QTRY_VERIFY_WITH_TIMEOUT(dc()->isNetIoReady(), kEventTimeoutMs);
}

void tst_StatusClock::cleanupTestCase()
{
    dc()->logOut();
    m_peer.stop();
    RSASignature::setServerPublicKey(QByteArray());
}

// Once its answers have told it the server's second to within a quarter of
// a second, the clock shows the server's current second for 20 s, changing
// within 0.3 s of each second's edge, one second at a time, never holding one
// for two. Looks the test's own event loop came late to are not judged: the
// clock's timer runs on that loop, so a starved machine would hold both.
void tst_StatusClock::keepsTheServersSecond()
{
    constexpr qint64 kEdgeToleranceMs = 300;
    constexpr qint64 kLiveGapMs = 60;
    constexpr qint64 kRunMs = 20000;
    LocalTimeWidget clock;
    clock.setConnected(true);
    // The asks go out every six seconds, each about halving what is open.
    QTRY_VERIFY_WITH_TIMEOUT(clock.uncertaintyMs() >= 0 && clock.uncertaintyMs() <= 140, 90000);

    std::vector<Sample> samples;
    QElapsedTimer loopGap;
    loopGap.start();
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    look.setInterval(10);
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    connect(&look, &QTimer::timeout, this, [&] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        samples.push_back(Sample{now, loopGap.restart(), secondOfDay(clock.timeText())});
    });
    look.start();
    QTRY_VERIFY_WITH_TIMEOUT(!samples.empty() && samples.back().atMs - start >= kRunMs, kRunMs + 60000);
    look.stop();

    int judged = 0;
    int edgesJudged = 0;
    qint64 shownSince = samples.front().atMs;
    bool heldLive = true;
    for (size_t i = 0; i < samples.size(); ++i) {
        const Sample &s = samples[i];
        QVERIFY2(s.shown >= 0, "the clock shows a time throughout");
        const qint64 shown = nearestWithSecond(s.shown, s.atMs / 1000);
        const bool live = s.gapMs <= kLiveGapMs;
        if (live) {
            // The server's second, or the one beside it within the
            // tolerance of an edge.
            QVERIFY2(shown == (s.atMs - kEdgeToleranceMs) / 1000 || shown == (s.atMs + kEdgeToleranceMs) / 1000,
                     qPrintable(QStringLiteral("%1 ms into the run the clock showed %2 at %3.%4")
                                    .arg(s.atMs - start)
                                    .arg(shownAt(shown), shownAt(s.atMs / 1000))
                                    .arg(s.atMs % 1000, 3, 10, QLatin1Char('0'))));
            ++judged;
        }
        if (i == 0)
            continue;
        const Sample &before = samples[i - 1];
        if (s.shown == before.shown) {
            // Held for two seconds only if the loop was there to move it.
            heldLive = heldLive && live;
            QVERIFY2(!heldLive || s.atMs - shownSince < 2000,
                     qPrintable(QStringLiteral("%1 held for %2 ms").arg(shownAt(shown)).arg(s.atMs - shownSince)));
            continue;
        }
        const qint64 previous = nearestWithSecond(before.shown, s.atMs / 1000);
        QVERIFY2(shown == previous + 1,
                 qPrintable(QStringLiteral("the clock went from %1 to %2").arg(shownAt(previous), shownAt(shown))));
        if (live) {
            // The change came between the two looks, each within the
            // tolerance of the edge of the second now shown.
            const qint64 edge = shown * 1000;
            QVERIFY2(before.atMs <= edge + kEdgeToleranceMs && s.atMs >= edge - kEdgeToleranceMs,
                     qPrintable(QStringLiteral("%1 came between %2 and %3 ms from its edge")
                                    .arg(shownAt(shown))
                                    .arg(before.atMs - edge)
                                    .arg(s.atMs - edge)));
            ++edgesJudged;
        }
        shownSince = s.atMs;
        heldLive = live;
    }
    qInfo("%d of %zu looks and %d edges judged, %lld ms open after the answers",
          judged, samples.size(), edgesJudged, clock.uncertaintyMs());
    // A run the machine starved throughout judged nothing.
    QVERIFY2(edgesJudged >= 10 && judged >= int(samples.size()) / 2,
             qPrintable(QStringLiteral("%1 of %2 looks and %3 edges judged").arg(judged).arg(samples.size()).arg(edgesJudged)));
}

// Told the link is up while the question it asked on that link is still on
// its way (the bar's activation asks, the main window then tells it the
// link is up), the clock asks nothing more.
void tst_StatusClock::asksOnceWhenToldTheLinkIsUp()
{
    LocalTimeWidget clock;
    const int before = timeAsks();
    clock.afterActive();
    clock.setConnected(true);
    QTRY_VERIFY_WITH_TIMEOUT(clock.timeText() != QLatin1String("--:--:--"), kEventTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(timeAsks() >= before + 1, kEventTimeoutMs);
    // Nothing more is asked; well before its next round of asking, six
    // seconds on.
    QTest::qWait(1000);
    QCOMPARE(timeAsks(), before + 1);
}

void tst_StatusClock::answerShownAtOnce_data()
{
    QTest::addColumn<QString>("before");
    // How far behind the new answer the one before it was.
    QTest::addColumn<int>("earlierBySecs");
    QTest::newRow("first answer") << QString() << 0;
    QTest::newRow("after the link was down") << QStringLiteral("link down") << 600;
    QTest::newRow("after a failed answer") << QStringLiteral("failed") << 600;
    // The second the clock showed before is the one answered again.
    QTest::newRow("after the link was down a moment") << QStringLiteral("link down") << 0;
    QTest::newRow("after a failed answer a moment ago") << QStringLiteral("failed") << 0;
}

// An answer to a clock showing no time shows at once, not at its next tick.
void tst_StatusClock::answerShownAtOnce()
{
    QFETCH(QString, before);
    QFETCH(int, earlierBySecs);
    constexpr int kServerSecs = 1700000000;
    LocalTimeWidget clock;
    if (before == QLatin1String("link down")) {
        clock.onServerTime(0, kServerSecs - earlierBySecs, 0);
        clock.setConnected(false);
    } else if (before == QLatin1String("failed")) {
        clock.onServerTime(0, kServerSecs - earlierBySecs, 0);
        clock.onServerTime(0, kServerSecs - earlierBySecs, 9);
    }
    QCOMPARE(clock.timeText(), QStringLiteral("--:--:--"));
    clock.onServerTime(0, kServerSecs, 0);
    QCOMPARE(clock.timeText(), shownAt(kServerSecs));
    QCOMPARE(Vorncfg::getInstance()->getSysTime(), qint64(kServerSecs));
}

void tst_StatusClock::laterAnswerNeverStepsBack_data()
{
    QTest::addColumn<int>("laterBySecs");
    QTest::addColumn<int>("shownAtOnceSecs");
    QTest::addColumn<int>("nextSecs");
    // A second behind what is shown: it holds, then goes on one second.
    QTest::newRow("a second behind") << -1 << 0 << 1;
    // The server's clock was set: a new time, shown at once.
    QTest::newRow("an hour ahead") << 3600 << 3600 << 3601;
    QTest::newRow("an hour back") << -3600 << -3600 << -3599;
}

void tst_StatusClock::laterAnswerNeverStepsBack()
{
    QFETCH(int, laterBySecs);
    QFETCH(int, shownAtOnceSecs);
    QFETCH(int, nextSecs);
    constexpr int kServerSecs = 1700000000;
    LocalTimeWidget clock;
    clock.onServerTime(0, kServerSecs, 0);
    QCOMPARE(clock.timeText(), shownAt(kServerSecs));
    clock.onServerTime(0, kServerSecs + laterBySecs, 0);
    QCOMPARE(clock.timeText(), shownAt(kServerSecs + shownAtOnceSecs));
    const QString shown = clock.timeText();
    QTRY_VERIFY_WITH_TIMEOUT(clock.timeText() != shown, 5000);
    QCOMPARE(clock.timeText(), shownAt(kServerSecs + nextSecs));
}

QTEST_MAIN(tst_StatusClock)
#include "tst_statusclock.moc"

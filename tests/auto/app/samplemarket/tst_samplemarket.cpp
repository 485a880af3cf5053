// The sample market that the run command serves, checked through the real
// client: what a new user's window will be fed.
#include "clientsocket/rsasignature.h"
#include "datacontroller/datacontroller.h"
#include "samplemarket.h"
#include "quotepeerprocess.h"
#include "shippedlog.h"
#include "vorncfg.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtTest>

using namespace VornData;

namespace {

constexpr int kEventTimeoutMs = 10000;
constexpr quint64 kUid = 99001;
const char *const kToken = "sample-token";

const QStringList kIndexCodes{"sh000001", "sz399001", "sz399005", "sz399006", "sh000016", "sh000300"};
const QStringList kIndexNames{"上证指数", "深证成指", "中小板指", "创业板指", "上证50", "沪深300"};

DataController *dc()
{
    return DataController::instance();
}

} // namespace

class tst_SampleMarket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void serverTimeFromPeerClock();
    void indexesSubscribedAndPushed();
    void codeSearch_data();
    void codeSearch();
    void shortMotion();
    void marketTimeAndHold();

private:
    QTemporaryDir m_dir;
    QuotePeerProcess m_peer;
};

void tst_SampleMarket::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(useAppDirWithShippedLog(m_dir.path()));

    // The shipped market with a short push interval, so a push comes quickly.
    const QString marketPath = writeSampleMarket(m_dir.path(), 0.5);
    QVERIFY(!marketPath.isEmpty());

    // On the peer's own clock, not the window tests' fixed hour:
    // serverTimeFromPeerClock checks that the sample answers the machine's
    // time, as it does for the run command. Nothing else here depends on the
    // hour: nothing polled is subscribed (the motion list is asked once),
    // and marketTimeAndHold sets the hour it checks itself.
    QVERIFY2(m_peer.start({QStringLiteral("--market"), marketPath}), qPrintable(m_peer.errorString()));
    RSASignature::setServerPublicKey(m_peer.publicKeyPem());
    dc()->init(false);
    dc()->setServer(QStringLiteral("127.0.0.1"), m_peer.port());
    QVERIFY(dc()->logIn(kUid, QString::fromLatin1(kToken)));
    QTRY_VERIFY_WITH_TIMEOUT(dc()->isNetIoReady(), kEventTimeoutMs);
}

void tst_SampleMarket::cleanupTestCase()
{
    dc()->logOut();
    m_peer.stop();
    RSASignature::setServerPublicKey(QByteArray());
}

void tst_SampleMarket::serverTimeFromPeerClock()
{
    int got = 0;
    int error = -1;
    dc()->requestTime([&](uint32_t, int32_t time, int32_t err) {
        got = time;
        error = err;
    });
    QTRY_VERIFY_WITH_TIMEOUT(error != -1, kEventTimeoutMs);
    QCOMPARE(error, 0);
    QVERIFY(qAbs(qint64(got) - QDateTime::currentSecsSinceEpoch()) <= 5);
}

void tst_SampleMarket::indexesSubscribedAndPushed()
{
    struct Delivery
    {
        QStringList codes;
        QStringList names;
        QList<double> prices;
        QList<double> preCloses;
    };
    QList<Delivery> deliveries;
    ReqOptionalDynaInfo req;
    for (const QString &code : kIndexCodes)
        req.codes.push_back(code.toStdString());
    req.recordType = 2;
    const uint32_t id = dc()->subOptionalDyna(req, [&](uint32_t, char *records, int32_t count, int32_t err) {
        if (err != 0)
            return;
        Delivery d;
        const auto *stocks = reinterpret_cast<const SLStock *>(records);
        for (int i = 0; i < count; ++i) {
            d.codes << QString::fromStdString(stocks[i].code);
            d.names << QString::fromStdString(stocks[i].name);
            d.prices << stocks[i].lastPrice;
            d.preCloses << stocks[i].preClosePrice;
        }
        deliveries.append(d);
    });
    // The answer to the subscription, then at least two pushes.
    QTRY_VERIFY_WITH_TIMEOUT(deliveries.size() >= 3, kEventTimeoutMs);
    dc()->cancelSub(id);
    for (const Delivery &d : deliveries) {
        QCOMPARE(d.codes, kIndexCodes);
        QCOMPARE(d.names, kIndexNames);
        QCOMPARE(d.preCloses.first(), 3051.28);
        for (int i = 0; i < d.prices.size(); ++i) {
            // Within the exchanges' daily limit of the previous close.
            QVERIFY(d.prices[i] >= d.preCloses[i] * 0.9 - 0.01);
            QVERIFY(d.prices[i] <= d.preCloses[i] * 1.1 + 0.01);
        }
    }
    QVERIFY(deliveries.first().prices != deliveries.last().prices);

    // Cancelled: the pushes stop.
    // Pushes on their way when it was cancelled may still land: until none comes for a moment.
    int settled = -1;
    for (int i = 0; i < 200 && settled != deliveries.size(); ++i) {
        settled = deliveries.size();
        QTest::qWait(300);
    }
    QTest::qWait(1500);
    QCOMPARE(deliveries.size(), settled);
}

void tst_SampleMarket::codeSearch_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("name part") << QStringLiteral("平安") << QStringList{"sh601318", "sz000001"};
    QTest::newRow("code digits") << QStringLiteral("600") << QStringList{"sh600000", "sh600519"};
    QTest::newRow("pinyin initials") << QStringLiteral("GZ") << QStringList{"sh600519"};
    QTest::newRow("nothing") << QStringLiteral("zzzz") << QStringList{};
}

void tst_SampleMarket::codeSearch()
{
    QFETCH(QString, word);
    QFETCH(QStringList, codes);
    bool done = false;
    QStringList found;
    ReqQueryCode req;
    req.searchWord = word.toStdString();
    dc()->requestCodeInfo(req, [&](uint32_t, QVector<CodeInfo> infos, int32_t err) {
        QCOMPARE(err, 0);
        for (const CodeInfo &info : infos)
            found << QString::fromStdString(info.code);
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, kEventTimeoutMs);
    found.sort();
    QCOMPARE(found, codes);
}

void tst_SampleMarket::shortMotion()
{
    bool done = false;
    ShortMotionInfo got;
    ReqShortMotionInfo req{1, true, -1, 1};
    dc()->requestShortMotionInfo(req, [&](uint32_t, const ShortMotionInfo &info, int32_t err) {
        QCOMPARE(err, 0);
        got = info;
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, kEventTimeoutMs);
    QCOMPARE(got.items.size(), 1);
    QCOMPARE(got.totalCount, 6);
    QVERIFY(!got.items.first().stockName.empty());
    QVERIFY(got.items.first().shortType >= 0 && got.items.first().shortType <= 17);
}

// The controls a window test uses to keep the window still at any hour:
// the market's clock set to a Shanghai time of day (the server time the
// client gets runs on from it), and the market held (no pushes, the motion
// list as it is), then let go again.
void tst_SampleMarket::marketTimeAndHold()
{
    QVERIFY(m_peer.commandAndWait(QJsonObject{{"op", "set"}, {"market_time", "20:00"}}, kEventTimeoutMs));
    int got = 0;
    int error = -1;
    dc()->requestTime([&](uint32_t, int32_t time, int32_t err) {
        got = time;
        error = err;
    });
    QTRY_VERIFY_WITH_TIMEOUT(error != -1, kEventTimeoutMs);
    QCOMPARE(error, 0);
    const QDateTime shanghai = QDateTime::fromSecsSinceEpoch(got, Qt::OffsetFromUTC, 8 * 3600);
    QVERIFY2(qAbs(shanghai.time().secsTo(QTime(20, 0))) <= 30, qPrintable(shanghai.toString(Qt::ISODate)));
    QCOMPARE(shanghai.date(), QDateTime::currentDateTimeUtc().toOffsetFromUtc(8 * 3600).date());

    // Held: the pushes stop, and the motion list stays as it is.
    int deliveries = 0;
    ReqOptionalDynaInfo req;
    req.codes.push_back("sh000001");
    req.recordType = 2;
    const uint32_t id = dc()->subOptionalDyna(req, [&](uint32_t, char *, int32_t, int32_t err) {
        deliveries += err == 0;
    });
    QTRY_VERIFY_WITH_TIMEOUT(deliveries >= 2, kEventTimeoutMs); // the answer and a push
    auto motions = [] {
        std::string names;
        bool done = false;
        dc()->requestShortMotionInfo(ReqShortMotionInfo{1, true, -1, 6},
                                     [&](uint32_t, const ShortMotionInfo &info, int32_t) {
                                         for (const auto &item : info.items)
                                             names += item.stockName + "/";
                                         done = true;
                                     });
        return QTest::qWaitFor([&] { return done; }, kEventTimeoutMs) ? names : std::string();
    };
    auto heldPushes = [this] {
        int n = 0;
        for (const QJsonObject &e : m_peer.events())
            n += e.value("event") == "held";
        return n;
    };
    const int heldBefore = heldPushes();
    QVERIFY(m_peer.commandAndWait(QJsonObject{{"op", "hold"}}, kEventTimeoutMs));
    // From the first push left out on, what was on its way has come.
    QTRY_VERIFY_WITH_TIMEOUT(heldPushes() > heldBefore, kEventTimeoutMs);
    const std::string heldMotions = motions();
    QVERIFY(!heldMotions.empty());
    const int held = deliveries;
    // Three more pushes left out: nothing came, and the list is the same.
    QTRY_VERIFY_WITH_TIMEOUT(heldPushes() > heldBefore + 3, kEventTimeoutMs);
    QCOMPARE(deliveries, held);
    QCOMPARE(motions(), heldMotions);

    // Let go: the pushes come again.
    QVERIFY(m_peer.commandAndWait(QJsonObject{{"op", "hold"}, {"enabled", false}}, kEventTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(deliveries > held, kEventTimeoutMs);
    dc()->cancelSub(id);

    // A time that is none is refused, and the clock stays as it was.
    const int before = m_peer.events().size();
    m_peer.command(QJsonObject{{"op", "set"}, {"market_time", "25:00"}});
    int index = 0;
    QVERIFY(m_peer.waitFor([&](const QJsonObject &e) { return index++ >= before && e.value("event") == "error"; },
                           kEventTimeoutMs));
    error = -1;
    dc()->requestTime([&](uint32_t, int32_t time, int32_t err) {
        got = time;
        error = err;
    });
    QTRY_VERIFY_WITH_TIMEOUT(error != -1, kEventTimeoutMs);
    QVERIFY(qAbs(QDateTime::fromSecsSinceEpoch(got, Qt::OffsetFromUTC, 8 * 3600).time().secsTo(QTime(20, 0))) <= 60);
}

QTEST_MAIN(tst_SampleMarket)
#include "tst_samplemarket.moc"

/*
 * Drives the one shared DataController against a scripted quote peer and checks request ids,
 * callbacks, polling, cancelling and reconnecting. Some tests go the whole way over the socket and
 * inspect the frames the peer saw; others put entries into the two request stores and call the
 * recv functions or deliver() themselves. The controller, its stores, the peer and the faked
 * clocks carry over from one test to the next, so the order of the slots matters and each test
 * puts back what it changed. Polling is held still by an evening clock and advanced by hand inside
 * trading hours.
 */
#include "clientsocket/rsasignature.h"
#include "datacontroller/datacontroller.h"
#include "datacontroller/datakline.h"
#include "datacontroller/extrequeststore.h"
#include "datacontroller/requeststore.h"
#include "markettime.h"
#include "packetprocessor/packetprocessor.h"
#include "packetprocessor/responsereciever.h"
#include "quotepeerprocess.h"
#include "requestsender/requestsender.h"
#include "vorncfg.h"

#include <QAbstractEventDispatcher>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimerEvent>
#include <QtTest>

using namespace VornData;

namespace {

// Upper limit for things that must happen. The waits return as soon as their condition holds, so a
// large value costs time only when a test fails.
constexpr int kEventTimeoutMs = 10000;
// Long enough for a frame written now to reach the peer and be reported.
constexpr int kQuietMs = 600;
constexpr quint64 kUid = 770031;
const char *const kToken = "tok-dc-7a1";
constexpr qint32 kServerClock = 1767225600;

// Seconds for a time of day in exchange time, on one fixed Monday. Times built here differ only in
// the time of day, which is what the polling window looks at.
qint64 exchangeSecs(const QTime &time)
{
    return MarketTime::toSecs(QDate(2026, 3, 9), time);
}

// Builds a reply in protobuf text form. arg() fills both %1 places with the error code, so
// timeReply(9, 1234) gives err_code 9, err_msg "m9" and cur_time 1234; requestTimeEndToEnd reads
// that "m9" back through errString().
QJsonObject timeReply(int errCode, qint32 curTime)
{
    return QJsonObject{{"message", "QuoteProto.GetTimeResponse"},
                       {"text", QStringLiteral("ret { err_code: %1 err_msg: \"m%1\" } cur_time: %2")
                                    .arg(errCode)
                                    .arg(curTime)}};
}

// Keeps the order of the frames, so comparing the result checks which commands were sent and also
// in what sequence.
QList<int> commandsOf(const QList<QJsonObject> &frames)
{
    QList<int> cmds;
    for (const QJsonObject &f : frames)
        cmds << f.value("cmd").toInt();
    return cmds;
}

// Only code, name and last price are set: quote("B", 9) has the name "nB" and the price 9. That is
// enough for the matching and sorting by price in the optional quote test.
Str_Stock quote(const char *code, double lastPrice)
{
    Str_Stock s;
    s.code = code;
    s.name = std::string("n") + code;
    s.lastPrice = lastPrice;
    return s;
}

} // namespace

class tst_DataController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Has to stay the first test: it expects the ids 101 and 102, so nothing before it may take a
    // request id.
    void firstIdsAndUnknownTypes();
    void requestWhileNotReadyIsAnsweredOnce_data();
    void requestWhileNotReadyIsAnsweredOnce();
    void callRateWarnings();
    // Logs in and leaves the link up. Later tests that begin with QVERIFY(dc()->isNetIoReady())
    // depend on this and do not log in themselves.
    void requestTimeEndToEnd_data();
    void requestTimeEndToEnd();
    void callbackThatRequestsAgainKeepsItsRequest();
    void pollRowsOnTheWire();
    void pollRunsOnlyInTradingHours_data();
    void pollRunsOnlyInTradingHours();
    void otherTimersNeitherCountNorPoll();
    void setSubPeriodKeepsTheCount();
    void familiesClearedOnDisconnect_data();
    void familiesClearedOnDisconnect();
    void lostConnectionClearsAndKeeps();
    void cancelSubResults();
    void repliesAndPushesFromTheWire();
    void cancelOfServerSubscriptionsReachesTheServer();
    void klineReplyAndPush();
    void optionalQuotePushAndSortedFieldValues();
    void moneyRecordTypes();
    void warnResultSearchesFamiliesInOrder();
    void broadcastListenersDuringDelivery();
    void secondStoreKeepsSubscriptions();
    void typeTableStaysBounded();

private:
    DataController *dc() const { return DataController::instance(); }
    // Gives the controller's own store, not a copy. An entry added here is seen by the next poll,
    // reply or cancel.
    RequestStore &store() const { return *dc()->m_requestStore; }
    ExtRequestStore &ext() const { return *dc()->m_extRequestStore; }
    void tick();
    void setExchangeClock(const QTime &time);
    bool logInReady();

    QByteArray dataLayerLog() const;

    QuotePeerProcess *m_peer = nullptr;
    // Current time in milliseconds as MarketTime sees it. It moves only when a test changes it,
    // and it is separate from the server time that setExchangeClock() sets.
    qint64 m_clockMs = 0;
    QTemporaryDir m_appDir;
};

void tst_DataController::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    // The directory and its copy of log.cfg must be in place before readLogCfg(), because the
    // tests later look for the data layer log under this same temporary directory.
    Vorncfg::getInstance()->setApplicationDirForTest(m_appDir.path());
    QVERIFY(QDir(m_appDir.path()).mkpath(QStringLiteral("cfg")));
    QVERIFY(QFile::copy(QStringLiteral(VORN_SOURCE_DIR "/shell/cfg/log.cfg"), m_appDir.filePath("cfg/log.cfg")));
    Vorncfg::getInstance()->readLogCfg();

    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    // The key comes from the running peer, so the peer has to be started first, and the key must
    // be set before the first log-in.
    RSASignature::setServerPublicKey(m_peer->publicKeyPem());
    m_clockMs = exchangeSecs(QTime(20, 0)) * 1000;
    // The lambda reads a member of this object, which is why cleanupTestCase() takes it out again
    // with an empty clock.
    MarketTime::setClock([this] { return m_clockMs; });
    // Evenings keep the real poll timer quiet; tests tick by hand.
    Vorncfg::getInstance()->setSysTime(exchangeSecs(QTime(20, 0)));
    // Standing answer to server time requests. requestTimeEndToEnd replaces it for each row and
    // puts it back at its end.
    m_peer->command({{"op", "reply"}, {"cmd", 101}, {"reply", timeReply(0, kServerClock)}});
    // Tells the peer the message types of the two commands whose frames are later checked by their
    // text and not just by number and id.
    m_peer->command({{"op", "decode"}, {"cmd", 17001}, {"request", "QuoteProto.PublishRequest"}});
    m_peer->command({{"op", "decode"}, {"cmd", 10006}, {"request", "QuoteProto.GetZhubiRequest"}});
}

// Logs out while the peer still exists, then resets the process-wide clock and server key, so that
// neither keeps a link to this test object.
void tst_DataController::cleanupTestCase()
{
    dc()->logOut();
    delete m_peer;
    m_peer = nullptr;
    MarketTime::setClock({});
    RSASignature::setServerPublicKey(QByteArray());
}

// Returns the whole log so far, including lines from earlier tests. A file that can't be opened
// reads as empty, so a check that a line is absent also passes when there is no log yet.
QByteArray tst_DataController::dataLayerLog() const
{
    QFile file(m_appDir.filePath(QStringLiteral("log/datalayer.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs one poll step at once by passing timerEvent() an event with the current timer id. The id is
// read on each call because setSubPeriod() may replace the timer. Whether the step counts depends
// on the exchange clock set beforehand.
void tst_DataController::tick()
{
    QTimerEvent event(dc()->m_pollTimerId);
    dc()->timerEvent(&event);
}

// Changes only the server time held by Vorncfg, not m_clockMs. Tests that set trading hours go
// back to 20:00 before they let the event loop run; otherwise the real timer would poll and count
// as well.
void tst_DataController::setExchangeClock(const QTime &time)
{
    Vorncfg::getInstance()->setSysTime(exchangeSecs(time));
}

// logIn() only starts the process; readiness arrives later through the event loop. False means
// either that the start was refused or that the link was not ready within the timeout.
bool tst_DataController::logInReady()
{
    dc()->setServer(QStringLiteral("127.0.0.1"), m_peer->port());
    if (!dc()->logIn(kUid, QString::fromLatin1(kToken)))
        return false;
    return QTest::qWaitFor([this] { return dc()->isNetIoReady(); }, kEventTimeoutMs);
}

void tst_DataController::firstIdsAndUnknownTypes()
{
    QVERIFY(!dc()->isNetIoReady());
    QCOMPARE(dc()->subPeriod(), SubPeriodOneSecond);
    dc()->init(true);
    QVERIFY(dc()->m_pollTimerId > 0);
    // Ids count up by one from 101, even for an empty callback. Other tests rely on ids being
    // above 100 and consecutive.
    QCOMPARE(dc()->requestTime({}), 101u);
    QCOMPARE(dc()->requestTime({}), 102u);
    QCOMPARE(dc()->serviceType(101), ServiceRequestTime);
    // Ids that were not handed out, whether below the first one or beyond the last, have no type.
    QCOMPARE(dc()->serviceType(0), ServiceNone);
    QCOMPARE(dc()->serviceType(99), ServiceNone);
    QCOMPARE(dc()->serviceType(5000), ServiceNone);
    // Both requests are still unanswered because no event loop has run since, so no error has been
    // recorded.
    QCOMPARE(dc()->errCode(), 0);
    QVERIFY(dc()->errString().empty());
}

void tst_DataController::requestWhileNotReadyIsAnsweredOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("cancelAtOnce");
    QTest::addColumn<int>("expectedCalls");
    QTest::newRow("server time (kept on disconnect)") << "time" << false << 1;
    QTest::newRow("batch quotes (cleared on disconnect)") << "batch" << false << 1;
    QTest::newRow("alert") << "warn" << false << 1;
    QTest::newRow("expert plate cycle (second store)") << "cycle" << false << 1;
    QTest::newRow("cancelled before the answer") << "time" << true << 0;
    // A subscription is not failed when the link is down. It keeps its entry and waits for a poll
    // after the link is ready, so no call is expected.
    QTest::newRow("polled subscription waits for the link") << "subTick" << false << 0;
}

// Checks that a request made without a ready link is answered later, from the event loop, exactly
// once and with kErrorNotConnected, whichever store or family holds it.
void tst_DataController::requestWhileNotReadyIsAnsweredOnce()
{
    QFETCH(QString, kind);
    QFETCH(bool, cancelAtOnce);
    QFETCH(int, expectedCalls);

    // The server takes the connection and the key but refuses the log-in.
    dc()->logOut();
    // Waits for the peer to confirm, because the refusal must be in force before the log-in below
    // reaches it.
    QVERIFY(m_peer->commandAndWait({{"op", "set"}, {"login_code", 7}, {"login_msg", "no"}}, kEventTimeoutMs));
    // Created before logIn() so that the refusal can't slip by unseen.
    QSignalSpy errors(dc(), &DataController::pkctrlErrors);
    dc()->setServer(QStringLiteral("127.0.0.1"), m_peer->port());
    QVERIFY(dc()->logIn(kUid, QString::fromLatin1(kToken)));
    QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), kEventTimeoutMs);
    QCOMPARE(errors.first().at(0).toInt(), 7);
    QVERIFY(!dc()->isNetIoReady());
    // Taken after the refused log-in, so that frames from the log-in itself are not held against
    // the request.
    const int framesBefore = m_peer->frames().size();

    QList<QPair<uint32_t, int32_t>> calls;
    bool returned = false;
    // `returned` stays false until the request call has come back, so a callback run from inside
    // that call fails here. QVERIFY in a lambda leaves only the lambda, but the test still counts
    // as failed.
    auto record = [&](uint32_t id, int32_t err) {
        QVERIFY(returned);
        calls << qMakePair(id, err);
    };
    uint32_t id = 0;
    // The common base lets the checks below serve families with different request and callback
    // types.
    RequestFamilyBase *family = nullptr;
    if (kind == "time") {
        id = dc()->requestTime([&](uint32_t i, int32_t time, int32_t err) {
            QCOMPARE(time, 0);
            record(i, err);
        });
        family = &store().serverTime;
    } else if (kind == "batch") {
        id = dc()->requestBatchDyna(ReqBatchDynaInfo(), [&](uint32_t i, char *records, int32_t count, int32_t err) {
            QVERIFY(!records);
            QCOMPARE(count, 0);
            record(i, err);
        });
        family = &store().batchDyna;
    } else if (kind == "warn") {
        id = dc()->requestWarn(WarnReqInfo(), [&](uint32_t i, int32_t err) { record(i, err); });
        family = &store().warn;
    } else if (kind == "cycle") {
        id = dc()->reqExpertBlockCycle(ExpertBlockCycleRequest(),
                                       [&](uint32_t i, const ExpertBlockCycleResponse &, int32_t err) { record(i, err); });
        family = &ext().expertBlockCycle;
    } else {
        id = dc()->subTick(ReqTickInfo(), [&](uint32_t i, const Zhubi &, int32_t err) { record(i, err); });
        family = &store().tick;
    }
    returned = true;
    QVERIFY(id > 100);
    QVERIFY(family->contains(id));
    // No event loop has run since the request, so the cancel comes before the pending answer can
    // be delivered.
    if (cancelAtOnce)
        dc()->cancelSub(id);

    // First waits for the expected call, then stays on for the quiet time so that a second,
    // unwanted call would also be counted.
    if (expectedCalls > 0)
        QTRY_COMPARE_WITH_TIMEOUT(calls.size(), expectedCalls, kEventTimeoutMs);
    QTest::qWait(kQuietMs);
    QCOMPARE(calls.size(), expectedCalls);
    if (expectedCalls > 0) {
        QCOMPARE(calls.first().first, id);
        QCOMPARE(calls.first().second, kErrorNotConnected);
        QVERIFY(!family->contains(id));
    }
    // Nothing reached the server, and a subscription stays for the poll.
    QCOMPARE(m_peer->frames().size(), framesBefore);
    // This covers the cancelled row too: its entry is gone by now although its callback never ran.
    QCOMPARE(family->contains(id), kind == "subTick");
    dc()->cancelSub(id);

    dc()->logOut();
    // Lets log-ins succeed again; requestTimeEndToEnd needs that.
    QVERIFY(m_peer->commandAndWait({{"op", "set"}, {"login_code", 0}, {"login_msg", ""}}, kEventTimeoutMs));
}

// The guard looks at how many calls the window already holds, not counting the present one. Call
// 31 is therefore the first to log, with the number 30, and call 101 is the first to emit
// sigWarning, with the number 100.
void tst_DataController::callRateWarnings()
{
    dc()->logOut();
    QTRY_VERIFY_WITH_TIMEOUT(!dc()->isNetIoReady(), kEventTimeoutMs);
    // Pushes calls from earlier tests out of the window. The clock then stands still, so all the
    // calls below fall into a single window.
    m_clockMs += 10 * 1000;
    QSignalSpy warnings(dc(), &DataController::sigWarning);
    const QByteArray line = "DataController::requestTime has been called %1 times in last 2 seconds.";
    for (int i = 0; i < 30; ++i)
        dc()->requestTime({});
    QVERIFY(!dataLayerLog().contains("DataController::requestTime has been called"));
    dc()->requestTime({});
    QVERIFY(dataLayerLog().contains(QString::fromLatin1(line).arg(30).toLatin1()));
    for (int i = 31; i < 100; ++i)
        dc()->requestTime({});
    QCOMPARE(warnings.size(), 0);
    // One line from call 31 and 69 from the loop, which makes calls 32 to 100.
    QCOMPARE(dataLayerLog().count("DataController::requestTime has been called"), 70);
    const quint32 id = dc()->requestTime({});
    QCOMPARE(warnings.size(), 1);
    QVERIFY(dataLayerLog().contains(QString::fromLatin1(line).arg(100).toLatin1()));
    QCOMPARE(warnings.first().at(0).toString(),
             QStringLiteral("DataController::requestTime在最近2秒内被调了100次\n检查代码是否有误"));
    QCOMPARE(dc()->serviceType(id), ServiceRequestTime);
    QVERIFY(store().serverTime.contains(id));

    // Cancelling ids that are not held is not counted; held ones count alone.
    QVERIFY(!dc()->cancelSub(0));
    // 200 calls would be enough to trigger a warning if cancels of unknown ids were counted.
    for (quint32 unknown = id + 1000; unknown < id + 1200; ++unknown)
        QVERIFY(!dc()->cancelSub(unknown));
    QCOMPARE(warnings.size(), 1);
    // The 30 + 1 + 69 + 1 = 101 requests above hold the consecutive ids from id - 100 to id. The
    // last of these cancels is the first to find 100 before it, so exactly one more warning is
    // due.
    for (quint32 held = id - 100; held <= id; ++held)
        QVERIFY(dc()->cancelSub(held));
    QCOMPARE(warnings.size(), 2);
    QVERIFY(warnings.last().at(0).toString().startsWith(QStringLiteral("DataController::cancelSub在最近2秒内被调了100次")));

    // Two seconds later the window is empty again.
    m_clockMs += 2000;
    // All the earlier calls were made at one clock value and are now exactly 2000 ms old, so this
    // tests the very edge of the window.
    dc()->requestTime({});
    QCOMPARE(warnings.size(), 2);
}

void tst_DataController::requestTimeEndToEnd_data()
{
    QTest::addColumn<int>("errCode");
    QTest::addColumn<int>("serverTime");
    QTest::newRow("ok") << 0 << kServerClock;
    // An error does not suppress the value: the callback is expected to get the time 1234 together
    // with the code 9.
    QTest::newRow("server error") << 9 << 1234;
}

void tst_DataController::requestTimeEndToEnd()
{
    QFETCH(int, errCode);
    QFETCH(int, serverTime);
    // Only the first row needs to log in; the next one finds the link ready.
    if (!dc()->isNetIoReady())
        QVERIFY(logInReady());
    m_peer->command({{"op", "reply"}, {"cmd", 101}, {"reply", timeReply(errCode, serverTime)}});
    const int before = m_peer->frames(-1, 101).size();

    QList<QList<int>> calls;
    const quint32 id = dc()->requestTime([&calls](uint32_t gotId, int32_t time, int32_t err) {
        calls << QList<int>{int(gotId), time, err};
    });
    QVERIFY(calls.isEmpty()); // never inside the call
    QTRY_COMPARE_WITH_TIMEOUT(calls.size(), 1, kEventTimeoutMs);
    QCOMPARE(calls.first(), (QList<int>{int(id), serverTime, errCode}));
    // errCode() and errString() reflect the latest reply, so they can be compared directly once
    // the callback has run.
    QCOMPARE(dc()->errCode(), errCode);
    QCOMPARE(QString::fromStdString(dc()->errString()), QStringLiteral("m%1").arg(errCode));
    const QList<QJsonObject> frames = m_peer->frames(-1, 101);
    QCOMPARE(frames.size(), before + 1);
    // The request id travels as the frame's seq, and that ties a reply to its request. JSON
    // numbers are doubles, which hold any 32-bit id exactly.
    QCOMPARE(quint32(frames.last().value("seq").toDouble()), id);
    // Answered: the entry is gone, the type stays until cancelSub.
    QVERIFY(!store().serverTime.contains(id));
    QCOMPARE(dc()->serviceType(id), ServiceRequestTime);
    m_peer->command({{"op", "reply"}, {"cmd", 101}, {"reply", timeReply(0, kServerClock)}});
}

void tst_DataController::callbackThatRequestsAgainKeepsItsRequest()
{
    QVERIFY(dc()->isNetIoReady());
    QList<quint32> answered;
    quint32 second = 0;
    const quint32 first = dc()->requestTime([&](uint32_t id, int32_t, int32_t) {
        answered << id;
        // This adds an entry to the family whose entry is just being delivered. Removing the first
        // entry must not take the new one with it, and the new one must still get its own reply.
        second = dc()->requestTime([&answered](uint32_t id2, int32_t, int32_t) { answered << id2; });
        QVERIFY(store().serverTime.contains(second));
    });
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 2, kEventTimeoutMs);
    QCOMPARE(answered, (QList<quint32>{first, second}));
    QVERIFY(second != first);
    QVERIFY(!store().serverTime.contains(first));
    QVERIFY(!store().serverTime.contains(second));
}

// Entries are stored directly under fresh ids, so storing them sends nothing and the frames seen
// afterwards come from the poll. The one-shot tick shares a family with the subscription and shows
// that the poll picks by service type, not by family.
void tst_DataController::pollRowsOnTheWire()
{
    QVERIFY(dc()->isNetIoReady());
    RequestStore &s = store();
    ReqTickInfo tickReq;
    tickReq.code = "600519";
    tickReq.count = 20;
    const quint32 subTick = dc()->getReqId(ServiceSubTick);
    s.tick.store(subTick, {tickReq, {}});
    const quint32 oneShotTick = dc()->getReqId(ServiceRequestTick);
    s.tick.store(oneShotTick, {tickReq, {}});
    const quint32 subMoney = dc()->getReqId(ServiceSubOptionalMoney);
    s.optionalMoney.store(subMoney, {ReqOptionalFundInfo{{"600000"}, 1}, {}});
    const quint32 subBatchMoney = dc()->getReqId(ServiceSubBatchMoney);
    s.batchMoney.store(subBatchMoney, {ReqBatchFundInfo{}, {}});
    const quint32 subBatch = dc()->getReqId(ServiceSubBatchDyna);
    s.batchDyna.store(subBatch, {ReqBatchDynaInfo{}, {}});

    // The frames of a tick once `expected` came, and then no more for a moment.
    auto pollFrames = [this](int before, int expected) {
        const auto sinceBefore = [this, before] {
            QList<QJsonObject> frames;
            const QList<QJsonObject> all = m_peer->frames();
            for (int i = before; i < all.size(); ++i) {
                if (all.at(i).value("cmd").toInt() != 0) // heartbeats
                    frames << all.at(i);
            }
            return frames;
        };
        QTest::qWaitFor([&] { return sinceBefore().size() >= expected; }, kEventTimeoutMs);
        QTest::qWait(kQuietMs);
        return sinceBefore();
    };

    setExchangeClock(QTime(10, 0));
    // The tick raises the count to 30, at which all four rows stored here are due. At 31 only
    // 10006 is sent, and at 32 only 10007 once the tick subscription is cancelled, so 10007 runs
    // on even counts while 10008 and 10003 need a longer step.
    dc()->m_tickCount = 29;
    int before = m_peer->frames().size();
    tick();
    // Back to the evening before pollFrames() runs the event loop; a real timer event in trading
    // hours would add frames and move the count.
    setExchangeClock(QTime(20, 0));
    QCOMPARE(dc()->m_tickCount, 30);
    QList<QJsonObject> frames = pollFrames(before, 4);
    QCOMPARE(commandsOf(frames), (QList<int>{10006, 10007, 10008, 10003}));
    // Each polled frame carries the id of its subscription. A polled one-shot tick would have
    // shown up as a second 10006.
    QCOMPARE(quint32(frames.at(0).value("seq").toDouble()), subTick);
    QVERIFY(frames.at(0).value("text").toString().contains("600519"));
    QCOMPARE(quint32(frames.at(1).value("seq").toDouble()), subMoney);
    QCOMPARE(quint32(frames.at(2).value("seq").toDouble()), subBatchMoney);
    QCOMPARE(quint32(frames.at(3).value("seq").toDouble()), subBatch);

    setExchangeClock(QTime(10, 0));
    before = m_peer->frames().size();
    tick(); // 31: the every-tick row only
    setExchangeClock(QTime(20, 0));
    QCOMPARE(commandsOf(pollFrames(before, 1)), QList<int>{10006});

    QVERIFY(dc()->cancelSub(subTick));
    // The first cancel also forgot the type of the id, so there is nothing left to cancel.
    QVERIFY(!dc()->cancelSub(subTick));
    setExchangeClock(QTime(10, 0));
    before = m_peer->frames().size();
    tick(); // 32: nothing left of the every-tick row
    setExchangeClock(QTime(20, 0));
    QCOMPARE(commandsOf(pollFrames(before, 1)), QList<int>{10007});

    for (quint32 id : {oneShotTick, subMoney, subBatchMoney, subBatch})
        QVERIFY(dc()->cancelSub(id));
}

// The window includes its start and excludes its end: 07:00:00 still counts and 17:00:00 no longer
// does.
void tst_DataController::pollRunsOnlyInTradingHours_data()
{
    QTest::addColumn<QTime>("serverTime");
    QTest::addColumn<bool>("counts");
    QTest::newRow("06:59:59") << QTime(6, 59, 59) << false;
    QTest::newRow("07:00:00") << QTime(7, 0, 0) << true;
    QTest::newRow("16:59:59") << QTime(16, 59, 59) << true;
    QTest::newRow("17:00:00") << QTime(17, 0, 0) << false;
}

// Each row ticks twice, once with a server time and once with only the local clock, so the count
// must rise by two inside the window and by zero outside it.
void tst_DataController::pollRunsOnlyInTradingHours()
{
    QFETCH(QTime, serverTime);
    QFETCH(bool, counts);
    const int before = dc()->m_tickCount;
    setExchangeClock(serverTime);
    tick();
    QCOMPARE(dc()->m_tickCount, before + (counts ? 1 : 0));

    // Without a server time the clock decides, read in exchange time too.
    Vorncfg::getInstance()->setSysTime(0);
    const qint64 saved = m_clockMs;
    m_clockMs = exchangeSecs(serverTime) * 1000;
    tick();
    // Puts the clock back to where it was, so that the call-rate windows of later tests keep
    // moving forward.
    m_clockMs = saved;
    setExchangeClock(QTime(20, 0));
    QCOMPARE(dc()->m_tickCount, before + (counts ? 2 : 0));
}

void tst_DataController::otherTimersNeitherCountNorPoll()
{
    const int before = dc()->m_tickCount;
    setExchangeClock(QTime(10, 0));
    // An id that is not the poll timer's. The clock is set to trading hours, so only the id can be
    // what stops this event.
    QTimerEvent other(dc()->m_pollTimerId + 1000);
    dc()->timerEvent(&other);
    setExchangeClock(QTime(20, 0));
    QCOMPARE(dc()->m_tickCount, before);
}

// A new period replaces the timer but not the count. The count decides which poll rows are due, so
// a restart at zero would shift the rhythm of the slower rows.
void tst_DataController::setSubPeriodKeepsTheCount()
{
    const int count = dc()->m_tickCount;
    dc()->setSubPeriod(SubPeriodTwoSeconds);
    QCOMPARE(dc()->subPeriod(), SubPeriodTwoSeconds);
    QVERIFY(dc()->m_pollTimerId > 0);
    QCOMPARE(dc()->m_tickCount, count);
    const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(dc());
    // Exactly one timer may remain. If the old one kept running next to the new one, events would
    // come from both.
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first().timerId, dc()->m_pollTimerId);
    QCOMPARE(timers.first().interval, 2000);
    QCOMPARE(timers.first().timerType, Qt::CoarseTimer);
    setExchangeClock(QTime(10, 0));
    // tick() picks up the new timer id, so this also shows that timerEvent() accepts the replaced
    // timer.
    tick();
    setExchangeClock(QTime(20, 0));
    QCOMPARE(dc()->m_tickCount, count + 1);
    dc()->setSubPeriod(SubPeriodOneSecond);
}

// Lists service types by whether their family drops its entries when the link is lost. A row is
// named after its number, so a failure points straight at the type.
void tst_DataController::familiesClearedOnDisconnect_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("cleared");
    const int cleared[] = {1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  17,  13,  14,  15,  16,  100, 18,
                           19,  20,  21,  22,  23,  101, 102, 103, 105, 106, 107, 109, 114, 115, 116, 33,  35,
                           161, 163, 165, 167, 169, 172, 174, 175, 177, 180, 181, 183, 185, 187};
    const int kept[] = {11,  159, 24,  28,  29,  30,  31,  130, 142, 132, 136, 156, 152, 158, 118,
                        120, 122, 124, 125, 126, 128, 134, 138, 144, 140, 146, 148, 150, 200};
    for (int type : cleared)
        QTest::addRow("%d", type) << type << true;
    for (int type : kept)
        QTest::addRow("%d", type) << type << false;
}

void tst_DataController::familiesClearedOnDisconnect()
{
    QFETCH(int, type);
    QFETCH(bool, cleared);
    // A type may belong to either store. The first one returns null for a type it does not hold,
    // and then the second one is asked.
    RequestFamilyBase *family = store().familyOf(ServiceType(type));
    if (!family)
        family = ext().familyOf(ServiceType(type));
    QVERIFY(family);
    QCOMPARE(family->clearedOnDisconnect(), cleared);
}

// Stores one entry of each sort in both stores, breaks the link and checks which survive: batch
// quotes and the expert block rank go, while batch bidding, the warn infos and the trade day
// listener stay.
void tst_DataController::lostConnectionClearsAndKeeps()
{
    QVERIFY(dc()->isNetIoReady());
    RequestStore &s = store();
    const quint32 batch = dc()->getReqId(ServiceSubBatchDyna);
    s.batchDyna.store(batch, {});
    const quint32 bidding = dc()->getReqId(ServiceSubBatchBidding);
    s.batchBidding.store(bidding, {});
    const quint32 warnInfos = dc()->getReqId(ServiceRequestWarnInfos);
    s.warnInfos.store(warnInfos, {kUid, {}});
    const quint32 rank = dc()->getReqId(ServiceSubExpertBlockRank);
    // The last member marks the entry as a subscription, which normally survives deliveries. The
    // lost link must remove it all the same.
    ext().expertBlockRank.store(rank, {{}, {}, true});
    int tradeDayCalls = 0;
    s.tradeDayListeners[4242] = [&tradeDayCalls](const TradeDayMsg &) { ++tradeDayCalls; };

    // The client retries every few seconds, and on loopback a retry can be
    // ready again within one poll of the checks below: the server takes no
    // new link until they are done.
    QVERIFY(m_peer->commandAndWait({{"op", "listen"}, {"enabled", false}}, kEventTimeoutMs));
    // If a check below fails and leaves the test early, the guard still makes the peer accept
    // links again for the tests that follow.
    auto listenAgain = qScopeGuard([this] { m_peer->commandAndWait({{"op", "listen"}, {"enabled", true}}, kEventTimeoutMs); });
    QSignalSpy ready(dc(), &DataController::signalNetIoReady);
    m_peer->command({{"op", "drop"}});
    QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty(), kEventTimeoutMs);
    QCOMPARE(ready.first().at(0).toBool(), false);
    QVERIFY(!dc()->isNetIoReady());
    QVERIFY(!s.batchDyna.contains(batch));
    QVERIFY(!ext().expertBlockRank.contains(rank));
    QVERIFY(s.batchBidding.contains(bidding));
    QVERIFY(s.warnInfos.contains(warnInfos));
    QCOMPARE(s.tradeDayListeners.count(4242), std::size_t(1));
    // Clearing a family removes its entries only. The types of all four ids stay known, including
    // those of the two cleared ones.
    for (quint32 id : {batch, bidding, warnInfos, rank})
        QVERIFY(dc()->serviceType(id) != ServiceNone);

    // A second report while down clears again and is announced again.
    dc()->netioReady(false);
    QCOMPARE(ready.last().at(0).toBool(), false);

    // The automatic reconnect brings readiness back; the kept subscription
    // is polled again under its old id.
    listenAgain.dismiss();
    QVERIFY(m_peer->commandAndWait({{"op", "listen"}, {"enabled", true}}, kEventTimeoutMs));
    // The client reconnects on its own schedule with seconds between tries, hence the longer
    // limit.
    QTRY_VERIFY_WITH_TIMEOUT(dc()->isNetIoReady(), 3 * kEventTimeoutMs);
    const int before = m_peer->frames(-1, 10012).size();
    setExchangeClock(QTime(10, 0));
    // The tick makes the count 2, at which the bidding row is due.
    dc()->m_tickCount = 1;
    tick();
    setExchangeClock(QTime(20, 0));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->frames(-1, 10012).size(), before + 1, kEventTimeoutMs);
    QCOMPARE(quint32(m_peer->frames(-1, 10012).last().value("seq").toDouble()), bidding);

    // The listener holds a reference to a local variable, so it must be gone before this function
    // returns.
    s.tradeDayListeners.erase(4242);
    QVERIFY(dc()->cancelSub(bidding));
    QVERIFY(dc()->cancelSub(warnInfos));
    QCOMPARE(tradeDayCalls, 0);
}

// Uses the request sender directly with entries stored by hand, so the path under test runs from
// the peer's reply through the packet processor to the stored callback.
void tst_DataController::repliesAndPushesFromTheWire()
{
    QVERIFY(dc()->isNetIoReady());
    RequestStore &s = store();
    RequestSender *sender = dc()->m_packetProcessor->requestSender();
    m_peer->command({{"op", "reply"},
                     {"cmd", 15001},
                     {"reply", QJsonObject{{"message", "QuoteProto.QueryCodeResponse"},
                                           {"text", "ret { err_code: 3 } codes_table { type: \"A\" code: "
                                                    "\"600000\" name: \"pf\" }"}}}});
    m_peer->command({{"op", "reply"},
                     {"cmd", 17002},
                     {"reply", QJsonObject{{"message", "QuoteProto.WarnResponse"}, {"text", "ret { err_code: 11 }"}}}});

    QList<QString> seen;
    const quint32 search = dc()->getReqId(ServiceRequestCodeInfo);
    // The entry has to exist before the request goes out, because the reply is matched to it by
    // id. The reply carries both an error and one row, and both must arrive: "id:1:3", followed by
    // the code.
    s.codeInfo.store(search, {ReqQueryCode{0, "6000"}, [&seen](uint32_t id, QVector<CodeInfo> codes, int32_t err) {
                                  seen << QStringLiteral("%1:%2:%3").arg(id).arg(codes.size()).arg(err);
                                  if (!codes.isEmpty())
                                      seen << QString::fromStdString(codes.first().code);
                              }});
    sender->sendQueryCodeRequest(search, ReqQueryCode{0, "6000"});
    const quint32 warn = dc()->getReqId(ServiceRequestWarn);
    s.warn.store(warn, {WarnReqInfo{}, [&seen](uint32_t id, int32_t result) {
                            seen << QStringLiteral("warn %1:%2").arg(id).arg(result);
                        }});
    sender->sendWarnRequest(warn, WarnReqInfo{});
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 3, kEventTimeoutMs);
    QCOMPARE(seen, (QList<QString>{QStringLiteral("%1:1:3").arg(search), "600000",
                                   QStringLiteral("warn %1:11").arg(warn)}));
    QVERIFY(!s.codeInfo.contains(search));
    QVERIFY(!s.warn.contains(warn));

    // Pushes carry id 0 and go to the listeners.
    QList<int> days;
    s.tradeDayListeners[8101] = [&days](const TradeDayMsg &msg) { days << msg.tradeDay; };
    QStringList infos;
    s.cmsInfoListeners[8102] = [&infos](const CmsInfoMessage &msg) { infos << msg.infoMsg; };
    // Makes the peer send a frame nobody asked for.
    m_peer->command({{"op", "send"},
                     {"cmd", 19001},
                     {"seq", 0},
                     {"reply", QJsonObject{{"message", "QuoteProto.BroadCastTradeDayMsg"},
                                           {"text", "trade_day: 20260310 trade_type: 1"}}}});
    m_peer->command({{"op", "send"},
                     {"cmd", 5556},
                     {"seq", 0},
                     {"reply", QJsonObject{{"message", "QuoteProto.CmsInfoMsg"},
                                           {"text", "info_type: 2 info_msg: \"news\""}}}});
    // Waits for both, as nothing here depends on which of the two pushes arrives first.
    QTRY_VERIFY_WITH_TIMEOUT(!days.isEmpty() && !infos.isEmpty(), kEventTimeoutMs);
    QCOMPARE(days, QList<int>{20260310});
    QCOMPARE(infos, QStringList{"news"});
    QVERIFY(dataLayerLog().contains("Recieve TradeDay = 20260310."));
    // These listeners also refer to locals of this function and must not outlive it.
    s.tradeDayListeners.erase(8101);
    s.cmsInfoListeners.erase(8102);
    // The search was answered and its entry removed, but its type is still known, so the cancel
    // succeeds.
    QVERIFY(dc()->cancelSub(search));
}

// What cancelSub() returns depends on the service type. For some it tells whether an entry was
// still held, for others whether the id was still known.
void tst_DataController::cancelSubResults()
{
    RequestStore &s = store();
    QVERIFY(!dc()->cancelSub(0));
    QVERIFY(!dc()->cancelSub(0xFFFFFFFFu));

    // Delivered one-shots: the type entry is still there.
    const quint32 warn = dc()->getReqId(ServiceRequestWarn);
    s.warn.store(warn, {});
    dc()->recvWarnResult(warn, 0);
    QVERIFY(!s.warn.contains(warn));
    // For this type the entry counts. It left with the delivery, so the result is false although
    // the type is still recorded.
    QVERIFY(!dc()->cancelSub(warn));

    const quint32 batch = dc()->getReqId(ServiceRequestBatchDyna);
    s.batchDyna.store(batch, {});
    dc()->recvBatchDyna(batch, nullptr, 0);
    QVERIFY(!s.batchDyna.contains(batch));
    // For this type knowing the id is enough: the first cancel succeeds even after delivery and
    // forgets the id, and the second one fails.
    QVERIFY(dc()->cancelSub(batch));
    QVERIFY(!dc()->cancelSub(batch));

    // Types that only forget their id: the entry stays and is answered.
    int answered = 0;
    const quint32 time = dc()->getReqId(ServiceRequestTime);
    s.serverTime.store(time, {NoRequest{}, [&answered](uint32_t, int32_t, int32_t) { ++answered; }});
    QVERIFY(dc()->cancelSub(time));
    QCOMPARE(dc()->serviceType(time), ServiceNone);
    dc()->recvTime(time, 5);
    QCOMPARE(answered, 1);
    QVERIFY(!s.serverTime.contains(time));

    // A cancelled subscription's late reply reaches nobody.
    int ticks = 0;
    const quint32 sub = dc()->getReqId(ServiceSubTick);
    s.tick.store(sub, {ReqTickInfo{}, [&ticks](uint32_t, const Zhubi &, int32_t) { ++ticks; }});
    dc()->recvTick(sub, Zhubi{});
    QCOMPARE(ticks, 1);
    QVERIFY(s.tick.contains(sub));
    QVERIFY(dc()->cancelSub(sub));
    dc()->recvTick(sub, Zhubi{});
    QCOMPARE(ticks, 1);

    // Second store: whether an entry went.
    const quint32 cycle = dc()->getReqId(ServiceReqExpertBlockCycle);
    // The id has a type but no entry was stored for it, so the second store has nothing to remove.
    QVERIFY(!dc()->cancelSub(cycle));
    const quint32 upDown = dc()->getReqId(ServiceSubExpertBlockUpDown);
    ext().expertBlockUpDown.store(upDown, {{}, {}, true});
    QVERIFY(dc()->cancelSub(upDown));
    QVERIFY(!ext().expertBlockUpDown.contains(upDown));
}

// Some subscriptions live on the server, so cancelling them must send a frame and not merely drop
// the entry. The frame counts 1, 2 and 3 are absolute, so no earlier test may send command 17001.
void tst_DataController::cancelOfServerSubscriptionsReachesTheServer()
{
    QVERIFY(dc()->isNetIoReady());
    RequestSender *sender = dc()->m_packetProcessor->requestSender();
    ReqOptionalDynaInfo quotes;
    quotes.codes = {"600000", "000001"};
    const quint32 sub = dc()->getReqId(ServiceSubOptionalDyna);
    store().optionalDyna.store(sub, {quotes, {}});
    sender->sendStockPublishRequest(sub, quotes.codes, 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->frames(-1, 17001).size(), 1, kEventTimeoutMs);

    QVERIFY(dc()->cancelSub(sub));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->frames(-1, 17001).size(), 2, kEventTimeoutMs);
    const QJsonObject cancel = m_peer->frames(-1, 17001).last();
    // The cancel reuses the subscription's id as seq and names all of its codes, with state 2
    // where the subscription was sent with 1.
    QCOMPARE(quint32(cancel.value("seq").toDouble()), sub);
    const QString text = cancel.value("text").toString();
    QVERIFY2(text.contains("state: 2") && text.contains("600000") && text.contains("000001"), qPrintable(text));
    QVERIFY(!dc()->cancelSub(sub));

    ReqKlineInfo kline;
    kline.code = "600519";
    kline.klineType = 5;
    const quint32 k = dc()->getReqId(ServiceSubKline);
    store().kline.store(k, {kline, {}});
    // This subscription was never sent to the server, yet its cancel must still send the third
    // frame.
    QVERIFY(dc()->cancelSub(k));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->frames(-1, 17001).size(), 3, kEventTimeoutMs);
    const QString ktext = m_peer->frames(-1, 17001).last().value("text").toString();
    QVERIFY2(ktext.contains("state: 2") && ktext.contains("600519"), qPrintable(ktext));
}

// A push has id 0 and is matched by code and kline type. It goes to subscriptions in both the
// kline and the time kline family, and it passes the id 0 on to their callbacks.
void tst_DataController::klineReplyAndPush()
{
    RequestStore &s = store();
    QList<QPair<quint32, quint32>> calls; // (entry, id passed)
    // Makes a callback that notes which entry was called and with what id, so that one list shows
    // who got the push.
    auto record = [&calls](quint32 entry) {
        return [&calls, entry](uint32_t id, DataKLine *series, int32_t) {
            QVERIFY(series);
            QCOMPARE(series->bars.size(), 2);
            calls << qMakePair(entry, quint32(id));
        };
    };
    auto klineReq = [](const char *code, int type) {
        ReqKlineInfo r;
        r.code = code;
        r.klineType = type;
        return r;
    };
    const quint32 subA = dc()->getReqId(ServiceSubKline);
    s.kline.store(subA, {klineReq("sh600000", 1), record(1)});
    const quint32 oneShot = dc()->getReqId(ServiceRequestKline);
    s.kline.store(oneShot, {klineReq("sh600000", 1), record(2)});
    const quint32 otherType = dc()->getReqId(ServiceSubKline);
    s.kline.store(otherType, {klineReq("sh600000", 2), record(3)});
    const quint32 otherCase = dc()->getReqId(ServiceSubKline);
    // Same code in capitals: matching is case-sensitive, so this entry must not be called.
    s.kline.store(otherCase, {klineReq("SH600000", 1), record(4)});
    ReqTimeKlineInfo timeReq;
    timeReq.code = "sh600000";
    timeReq.klineType = 1;
    const quint32 subTime = dc()->getReqId(ServiceSubTimeKline);
    s.timeKline.store(subTime, {timeReq, record(5)});

    KlineInfo push;
    push.klineType = 1;
    push.stockCode = "sh600000";
    push.bars.resize(2);
    dc()->recvKline(0, push);
    // Entry 2 is a one-shot, entry 3 has another kline type and entry 4 another spelling, which
    // leaves 1 and 5. The kline family still holds its four entries afterwards.
    QCOMPARE(calls, (QList<QPair<quint32, quint32>>{{1, 0}, {5, 0}}));
    QCOMPARE(s.kline.size(), std::size_t(4));

    calls.clear();
    dc()->recvKline(oneShot, push);
    // The first reply used up the one-shot entry, so the second one finds nobody to call.
    dc()->recvKline(oneShot, push);
    QCOMPARE(calls, (QList<QPair<quint32, quint32>>{{2, oneShot}}));
    QVERIFY(!s.kline.contains(oneShot));

    for (quint32 id : {subA, otherType, otherCase, subTime})
        QVERIFY(dc()->cancelSub(id));
}

void tst_DataController::optionalQuotePushAndSortedFieldValues()
{
    RequestStore &s = store();
    QList<QStringList> seen;
    ReqOptionalDynaInfo sub;
    sub.codes = {"E", "D", "C", "B", "A"};
    sub.recordType = 3;
    const quint32 subId = dc()->getReqId(ServiceSubOptionalDyna);
    s.optionalDyna.store(subId, {sub, [&seen](uint32_t id, char *records, int32_t count, int32_t) {
                                     QCOMPARE(id, 0u);
                                     // The record type in the request decides what the char
                                     // pointer points to: 3 gives an array of Stock, 100 an array
                                     // of StockFieldValues. The callback has to cast to match.
                                     const auto *stocks = reinterpret_cast<const Stock *>(records);
                                     QStringList codes;
                                     for (int i = 0; i < count; ++i)
                                         codes << QString::fromStdString(stocks[i].code);
                                     seen << codes;
                                 }});
    ReqOptionalDynaInfo other;
    other.codes = {"Z"};
    const quint32 otherId = dc()->getReqId(ServiceSubOptionalDyna);
    s.optionalDyna.store(otherId, {other, [&seen](uint32_t, char *, int32_t, int32_t) { seen << QStringList{"?"}; }});

    dc()->recvOptionalDyna(0, {quote("B", 1), quote("X", 2), quote("D", 3)});
    // The records come in the order of the subscribed codes, not of the push: B, X, D arrives as
    // D, B. X was not subscribed and is left out, and the subscription to Z alone is not called at
    // all.
    QCOMPARE(seen, (QList<QStringList>{{"D", "B"}}));

    ReqOptionalDynaInfo req;
    req.codes = {"A", "B", "C"};
    req.recordType = 100;
    req.sortField = 3; // last price
    req.isDesc = true;
    req.fieldIds = {3};
    QList<QPair<QString, double>> values;
    const quint32 reqId = dc()->getReqId(ServiceRequestOptionalDyna);
    s.optionalDyna.store(reqId, {req, [&values](uint32_t, char *records, int32_t count, int32_t) {
                                     const auto *rows = reinterpret_cast<const StockFieldValues *>(records);
                                     for (int i = 0; i < count; ++i) {
                                         // Each row holds only the fields listed in fieldIds.
                                         QCOMPARE(rows[i].values.keys(), QList<int32_t>{3});
                                         values << qMakePair(QString::fromStdString(rows[i].code),
                                                             rows[i].values.value(3).toDouble());
                                     }
                                 }});
    dc()->recvOptionalDyna(reqId, {quote("A", 5), quote("B", 9), quote("C", 7)});
    // Sorted by last price, highest first: 5, 9, 7 for A, B, C becomes B 9, C 7, A 5.
    QCOMPARE(values, (QList<QPair<QString, double>>{{"B", 9}, {"C", 7}, {"A", 5}}));
    QVERIFY(!s.optionalDyna.contains(reqId));

    // An empty reply still calls back, with no records.
    int emptyCalls = -1;
    const quint32 emptyId = dc()->getReqId(ServiceRequestOptionalDyna);
    s.optionalDyna.store(emptyId, {ReqOptionalDynaInfo{}, [&emptyCalls](uint32_t, char *, int32_t count, int32_t) {
                                       emptyCalls = count;
                                   }});
    dc()->recvOptionalDyna(emptyId, {});
    QCOMPARE(emptyCalls, 0);

    QVERIFY(dc()->cancelSub(subId));
    QVERIFY(dc()->cancelSub(otherId));
}

void tst_DataController::moneyRecordTypes()
{
    RequestStore &s = store();
    QVector<Str_MoneyMsg> money(2);
    money[0].code = "600000";
    money[1].code = "000001";
    money[1].name = "pa";

    char *passed = nullptr;
    const quint32 own = dc()->getReqId(ServiceRequestOptionalMoney);
    s.optionalMoney.store(own, {ReqOptionalFundInfo{{"600000"}, 1},
                                [&passed](uint32_t, char *records, int32_t count, int32_t) {
                                    QCOMPARE(count, 2);
                                    passed = records;
                                }});
    QCOMPARE(dc()->getMask(ServiceRequestOptionalMoney, own), 1);
    dc()->recvStockMoney(own, money);
    // Record type 1 hands over the vector's own buffer without converting it. The pointer is only
    // compared here; a callback must not count on it once the vector is gone.
    QCOMPARE(passed, reinterpret_cast<char *>(money.data()));
    QVERIFY(!s.optionalMoney.contains(own));

    QStringList names;
    const quint32 items = dc()->getReqId(ServiceSubBatchMoney);
    ReqBatchFundInfo batch;
    batch.recordType = 2;
    s.batchMoney.store(items, {batch, [&names](uint32_t, char *records, int32_t count, int32_t) {
                                   // Record type 2 gives MoneyItem rows instead. The first input
                                   // has no name, so its row reads "600000/".
                                   const auto *rows = reinterpret_cast<const MoneyItem *>(records);
                                   for (int i = 0; i < count; ++i)
                                       names << QString::fromStdString(rows[i].code + "/" + rows[i].name);
                               }});
    dc()->recvStockMoney(items, money);
    QCOMPARE(names, (QStringList{"600000/", "000001/pa"}));
    QVERIFY(s.batchMoney.contains(items)); // a subscription stays
    QCOMPARE(dc()->getMask(ServiceSubBatchMoney, items), 2);
    // No request was stored under id 1, so the default record type is returned.
    QCOMPARE(dc()->getMask(ServiceRequestBatchDyna, 1), 1); // default record type
    // Tick subscriptions have no record type, and -1 says so.
    QCOMPARE(dc()->getMask(ServiceSubTick, items), -1);
    QVERIFY(dc()->cancelSub(items));
}

// One receive function serves several warn families, and the id alone finds the right one. The
// result 3 for the message entry is recorded as 103, while the other entry is neither called nor
// removed.
void tst_DataController::warnResultSearchesFamiliesInOrder()
{
    RequestStore &s = store();
    QList<int> calls;
    const quint32 warn = dc()->getReqId(ServiceRequestWarn);
    s.warn.store(warn, {WarnReqInfo{}, [&calls](uint32_t, int32_t) { calls << 1; }});
    const quint32 message = dc()->getReqId(ServiceRequestMessageWarn);
    s.messageWarn.store(message, {MessageWarnReqInfo{}, [&calls](uint32_t, int32_t r) { calls << 100 + r; }});
    dc()->recvWarnResult(message, 3);
    QCOMPARE(calls, QList<int>{103});
    QVERIFY(!s.messageWarn.contains(message));
    QVERIFY(s.warn.contains(warn));
    QVERIFY(dc()->cancelSub(warn));
}

void tst_DataController::broadcastListenersDuringDelivery()
{
    RequestStore &s = store();
    QList<int> heard;
    s.tradeDayListeners[9001] = [&](const TradeDayMsg &) {
        heard << 1;
        // Cancels a listener that has not been reached yet. It is still called, because trade day
        // delivery works through the listeners as they were when it began, and it is gone only for
        // the next message.
        dc()->cancelTradeDayMsg(9002);
    };
    s.tradeDayListeners[9002] = [&heard](const TradeDayMsg &) { heard << 2; };
    dc()->recvTradeDay(TradeDayMsg{20260309, 1});
    QCOMPARE(heard, (QList<int>{1, 2}));
    QCOMPARE(s.tradeDayListeners.count(9002), std::size_t(0));
    dc()->cancelTradeDayMsg(9001);
    dc()->cancelTradeDayMsg(123456); // not stored: nothing happens

    heard.clear();
    s.cmsInfoListeners[7001] = [&](const CmsInfoMessage &) {
        heard << 1;
        // The same move has the opposite outcome for CMS messages: a listener erased during
        // delivery is no longer called.
        s.cmsInfoListeners.erase(7002);
    };
    s.cmsInfoListeners[7002] = [&heard](const CmsInfoMessage &) { heard << 2; };
    dc()->recvCmsInfoMessage(CmsInfoMessage{});
    QCOMPARE(heard, QList<int>{1});
    s.cmsInfoListeners.clear();

    // A kick-out listener that replaces itself is not destroyed under its feet.
    int kicks = 0;
    s.userKickListener = [&](const UserLoginKickInfo &) {
        ++kicks;
        s.userKickListener = {};
    };
    dc()->recvUserKick(UserLoginKickInfo{});
    // By now the listener is empty, and a kick must then do nothing.
    dc()->recvUserKick(UserLoginKickInfo{});
    QCOMPARE(kicks, 1);
}

// Entries in the second store carry their own flag: true keeps an entry after a delivery, false
// removes it with the first one.
void tst_DataController::secondStoreKeepsSubscriptions()
{
    QList<quint32> calls;
    const quint32 sub = dc()->getReqId(ServiceSubExpertBlock);
    ext().expertBlock.store(sub, {{}, [&calls](uint32_t id, const GetExpertBlockResponse &, int32_t) { calls << id; },
                                  true});
    const quint32 once = dc()->getReqId(ServiceReqPeriodBlock);
    ext().periodBlock.store(once, {{}, [&calls](uint32_t id, const PeriodBlockResponse &, int32_t) { calls << id; },
                                   false});
    const quint32 concept = dc()->getReqId(ServiceSubMinLinkageConcept);
    ext().minLinkageConcept.store(
        concept, {{}, [&calls](uint32_t id, const QVector<MinLinkageIndustryRows> &, int32_t) { calls << id; }, true});

    ResponseReciever *reciever = dc()->m_packetProcessor->responseReciever();
    // The receiver and the controller must share one store; otherwise replies would look for
    // entries where none were put.
    QCOMPARE(reciever->extRequestStore(), &ext());
    reciever->extRequestStore()->deliver(sub, GetExpertBlockResponse{});
    reciever->extRequestStore()->deliver(sub, GetExpertBlockResponse{});
    reciever->extRequestStore()->deliver(once, PeriodBlockResponse{});
    reciever->extRequestStore()->deliver(once, PeriodBlockResponse{});
    reciever->extRequestStore()->deliver(concept, QVector<MinLinkageIndustryRows>{});
    reciever->extRequestStore()->deliver(0, GetExpertBlockResponse{});
    // The subscription hears both deliveries and the one-shot only its first. The delivery with id
    // 0 reaches nobody.
    QCOMPARE(calls, (QList<quint32>{sub, sub, once, concept}));
    QVERIFY(ext().expertBlock.contains(sub));
    QVERIFY(!ext().periodBlock.contains(once));
    QVERIFY(dc()->cancelSub(sub));
    QVERIFY(dc()->cancelSub(concept));
}

// Makes more than twice as many requests as the 64 * 1024 limit, to show that unanswered ones do
// not pile up without end while an old subscription is kept.
void tst_DataController::typeTableStaysBounded()
{
    dc()->logOut();
    QTRY_VERIFY_WITH_TIMEOUT(!dc()->isNetIoReady(), kEventTimeoutMs);
    // The oldest id in this test. Trimming by age alone would remove it first, yet both its type
    // and its entry must last.
    const quint32 keptSub = dc()->getReqId(ServiceSubBatchBidding);
    store().batchBidding.store(keptSub, {});
    constexpr int kRequests = 140 * 1000;
    quint32 last = 0;
    // The loop never returns to the event loop, so no answers are delivered meanwhile and the
    // server time entries can stay within the limit only through trimming.
    for (int i = 0; i < kRequests; ++i) {
        // Allows at most 20 calls in each two-second window, below the 30 at which the guard
        // begins to log.
        if (i % 20 == 0)
            m_clockMs += 2000; // stay below the call-rate guard
        const int sizeBefore = store().typeTable.size();
        last = dc()->requestTime({});
        // The request that makes the table trim keeps its own entry.
        if (store().typeTable.size() < sizeBefore)
            QCOMPARE(dc()->serviceType(last), ServiceRequestTime);
    }
    QVERIFY(store().typeTable.size() <= 64 * 1024);
    QVERIFY(store().serverTime.size() <= std::size_t(64 * 1024));
    QCOMPARE(dc()->serviceType(keptSub), ServiceSubBatchBidding);
    QVERIFY(store().batchBidding.contains(keptSub));
    QCOMPARE(dc()->serviceType(last), ServiceRequestTime);
    QVERIFY(store().serverTime.contains(last));
    QVERIFY(dc()->cancelSub(keptSub));
}

// Gives the tests an event loop without needing a display. The moc file has to be included below
// because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(tst_DataController)
#include "tst_datacontroller.moc"

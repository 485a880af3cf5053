/*
 * Drives the VornQuoteHttpCenter singleton over real HTTP on the local machine and checks what it
 * sends, what reaches its callbacks and how it fails. A test scripts replies by path on m_peer,
 * issues a request, spins the event loop until the callback fires, then compares the callback's
 * data and the requests the peer recorded. The base address travels through a JSON file in a
 * temporary application directory, which writeBase rewrites and has Vorncfg read again. The
 * center, the login data and that file are shared by the tests, so init and cleanup bring them
 * back to a known state around every test row. Two tests replace the peer with Python server
 * processes that send oversized or compressed answers.
 */
#include "markettime.h"
#include "picturecost.h"
#include "pythonpeer.h"
#include "quotehttppeer.h"
#include "vornauthenopt.h"
#include "vorncfg.h"
#include "vornquotehttpcenter/vornquotehttpcenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <limits>
#include <memory>

using Done = std::function<void(const QuoteHttpRet &)>;
using Issue = std::function<qint64(const Done &)>;
// Lets an Issue travel through a QVariant, which is how QtTest stores table cells and QFETCH reads
// them back. The macro has to stand at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(Issue)

namespace {

// Upper bound for waits that end as soon as their condition holds, so a generous value costs time
// only when a test fails.
constexpr int kReplyWaitMs = 60000;
// Time given to a callback that must not come. It is spent in full and has to exceed the 300 ms
// reply delays used below, or a late callback would go unnoticed.
constexpr int kQuietWaitMs = 800;
constexpr int kShortTimeoutMs = 600;
// Twice kReplyWaitMs, so the peer cannot answer within a test's wait and only the client's own
// time-out can end the request.
constexpr int kNeverAnswerMs = 120000;
const QByteArray kOkReply = R"({"code":0,"message":"ok","data":{}})";

// The least successful reply of the request behind path: its data is a list
// or carries the one answer where the request asks for that.
QByteArray okReplyFor(const QString &path)
{
    // Matched by the exact path, without base prefix or query. A new request that expects a list
    // needs its path here, otherwise it is answered with an object.
    static const QStringList listReplies = {
        QStringLiteral("/kline/train/shapeinfo"),        QStringLiteral("/kline/train/history/self"),
        QStringLiteral("/kline/train/history/others"),   QStringLiteral("/money/effect/rank/bkupdown"),
        QStringLiteral("/money/effect/rank/lastuplimit"), QStringLiteral("/msg/monitortradingday"),
        QStringLiteral("/msg/tractortrade"),
    };
    if (listReplies.contains(path))
        return R"({"code":0,"message":"ok","data":[]})";
    // Used by both the GET and the POST of this path, since replies are chosen by path and not by
    // method.
    if (path == QLatin1String("/kline/train/historystatus"))
        return R"({"code":0,"message":"ok","data":{"open":true}})";
    if (path == QLatin1String("/kline/train/settlement"))
        return R"({"code":0,"message":"ok","data":{"success_rate":0.5}})";
    // Any other path gets an empty object as data, which getUrl and postBody expect to arrive as
    // code 0.
    return kOkReply;
}

VornQuoteHttpCenter *center()
{
    return VornQuoteHttpCenter::getInstance();
}

// Every callback shape (const record, float&, bool&) ends in Done.
auto relay(const Done &done)
{
    // The generic second parameter binds to a const record as well as to a mutable float or bool,
    // so one lambda fits the different callback types. Done is captured by copy because the
    // request outlives the call that issued it; whatever Done itself refers to must still live
    // until the answer or the cancel.
    return [done](const QuoteHttpRet &ret, auto &&) { done(ret); };
}

// Builds a moment from the exchange's wall clock, whatever the zone of the test machine. For
// example 2024-03-01 09:30 becomes 1709256600, which is 01:30 UTC, so the exchange clock runs
// eight hours ahead of UTC.
QDateTime exchangeTime(int y, int m, int d, int h = 0, int min = 0)
{
    return MarketTime::fromSecs(MarketTime::toSecs(QDate(y, m, d), QTime(h, min)));
}

// Carries out pending deleteLater() calls at once instead of at the next return to the event loop,
// so objects released by unInit() do not linger into the following step or test.
void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One POST (a game result) or GET (K-line training) and what it cost until
// its callback: calls counts the callbacks, ret holds the last answer.
PictureCost::Cost measureOneRequest(bool post, QuoteHttpRet &ret, int &calls)
{
    // The wait belongs inside the measured lambda, because the transfer happens while QTRY_COMPARE
    // spins the event loop. If the wait fails, the macro leaves only this lambda, so callers
    // compare calls with 1 again to end their own test.
    return PictureCost::measure([&] {
        if (post) {
            center()->postGameResult(GameResultInfo(), [&](const QuoteHttpRet &r, float &) {
                ++calls;
                ret = r;
            });
        } else {
            center()->reqKlineTrainingInfo(QStringLiteral("day"), [&](const QuoteHttpRet &r, const KlineTrainingInfo &) {
                ++calls;
                ret = r;
            });
        }
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, kReplyWaitMs);
    });
}

} // namespace

// QtTest runs the private slots in the order declared: initTestCase once, then init and cleanup
// around every test function and every row of its _data table. A slot ending in _data fills the
// table of the function with the same name.
class tst_VornQuoteHttpCenter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void requestsWithoutClient();
    void getUrl_data();
    void getUrl();
    void postBody_data();
    void postBody();
    void replyReachesCallback();
    void recordStatusSharesCallbackForBothTypes();
    void httpErrorGivesNetworkCodeAndDefaults();
    void brokenBodyIsNeverSuccess_data();
    void brokenBodyIsNeverSuccess();
    void cancleDropsCallback();
    void unInitCancelsEverything();
    void baseIsReadForEveryRequest();
    void callbackMayRequestAgain();
    void emptyCallbackIsHarmless();
    void secondInitKeepsPendingRequests();
    void answerAboveTheLimitFails_data();
    void answerAboveTheLimitFails();
    void compressedAnswerFails_data();
    void compressedAnswerFails();
    void stalledRequestTimesOut_data();
    void stalledRequestTimesOut();

private:
    // Points the center at another server. The check inside returns only from this helper, so a
    // failure marks the test as failed but does not stop the caller.
    void writeBase(const QString &base);
    QJsonObject onlyRequest();

    // Stands in for the application directory and holds cfg/quotehttpaddress.json; it is removed
    // together with the test object.
    QTemporaryDir m_appDir;
    QuoteHttpPeer m_peer;
};

void tst_VornQuoteHttpCenter::initTestCase()
{
    // The order matters: the peer must be running before its baseUrl() is written, and the
    // application directory must be redirected and its cfg folder created before writeBase,
    // because QFile does not create missing directories.
    QVERIFY(m_appDir.isValid());
    QVERIFY(m_peer.start());
    Vorncfg::getInstance()->setApplicationDirForTest(m_appDir.path());
    QVERIFY(QDir(m_appDir.path()).mkpath(QStringLiteral("cfg")));
    writeBase(m_peer.baseUrl());
    // User id 42 is the one the expected queries contain unless a row sets its own; cleanup puts
    // it back after each row.
    VornAuthenOpt::instance()->setLogUserInfo(VornAuthen::UserInfo{42});
    VornAuthenOpt::instance()->setUserProfile(VornAuthen::UserProfile{QStringLiteral("trader")});
}

void tst_VornQuoteHttpCenter::init()
{
    // Request counts are taken per test, as in onlyRequest and the size checks, so the peer starts
    // afresh before each row.
    QVERIFY(m_peer.reset());
    center()->init();
}

void tst_VornQuoteHttpCenter::cleanup()
{
    // Replaces the 600 ms set by stalledRequestTimesOut, which would otherwise stay in the
    // singleton and cut off slower tests.
    center()->setRequestTimeoutForTest(0);
    // Callbacks capture locals of the test that has just returned. Cancelling what is still
    // pending keeps a late answer from writing to variables that no longer exist.
    center()->unInit();
    flushDeferredDeletes();
    // Undoes the tests that point the center at another server or at no base. The nickname is not
    // put back here, so a test that depends on it has to set it, as postBody does.
    writeBase(m_peer.baseUrl());
    VornAuthenOpt::instance()->setLogUserInfo(VornAuthen::UserInfo{42});
}

void tst_VornQuoteHttpCenter::writeBase(const QString &base)
{
    // Truncating matters when the new base is shorter than the old one, as leftover characters
    // would spoil the JSON. The file is closed before Vorncfg reads it, so that the buffered text
    // is on disk by then.
    QFile file(m_appDir.filePath(QStringLiteral("cfg/quotehttpaddress.json")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("klinetrain"), base}}).toJson());
    file.close();
    Vorncfg::getInstance()->readQuoteHttpSrvCfg();
}

// Returns the single request the peer recorded. With none or several it logs them and returns an
// empty object, whose fields read as empty strings, so the caller's comparison of method or path
// fails.
QJsonObject tst_VornQuoteHttpCenter::onlyRequest()
{
    const QJsonArray seen = m_peer.requests();
    if (seen.size() != 1) {
        qWarning() << "requests seen:" << seen;
        return {};
    }
    return seen.first().toObject();
}

void tst_VornQuoteHttpCenter::requestsWithoutClient()
{
    // init() has already set the client up for this test, so it has to be taken down first.
    center()->unInit();
    flushDeferredDeletes();
    int calls = 0;
    const Done done = [&calls](const QuoteHttpRet &) { ++calls; };
    // One request of each family stands for the rest: money effect, training GET, training POST
    // and monitor. Without a client each returns -1, a value no issued request has, as the other
    // tests require ids of at least 0.
    QCOMPARE(center()->reqMoneyEffectHeatDegree(relay(done)), qint64(-1));
    QCOMPARE(center()->reqKlineTrainingInfo(QStringLiteral("day"), relay(done)), qint64(-1));
    QCOMPARE(center()->postGameResult(GameResultInfo(), relay(done)), qint64(-1));
    QCOMPARE(center()->reqOrgMonitorTradingDay(OrgMonitor::TradingDayReq(), relay(done)), qint64(-1));
    // Cancelling an id and shutting down a second time must both be harmless when there is no
    // client.
    center()->cancle(0);
    center()->unInit();
    // The -1 must be the only sign of refusal: neither a delayed callback nor a request at the
    // peer may follow.
    QTest::qWait(kQuietWaitMs);
    QCOMPARE(calls, 0);
    QVERIFY(m_peer.requests().isEmpty());
}

void tst_VornQuoteHttpCenter::getUrl_data()
{
    // Each row holds a deferred call, the logged-in user and the exact path and query expected.
    // The call is wrapped in a lambda because it must run in getUrl, after the user id and the
    // reply are in place. The numbers in the row names continue across postBody_data: 3, 4 and 14
    // are POST requests and stand there.
    QTest::addColumn<Issue>("issue");
    QTest::addColumn<quint64>("userId");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");

    const quint64 uid = 42;
    // Equals 9223372036854775813, which does not fit a signed 64-bit integer and would print as
    // -9223372036854775803 if it passed through one.
    const quint64 bigUid = (quint64(1) << 63) + 5;

    // The lambda is converted to Issue explicitly because QtTest checks a cell's type against its
    // column, and a bare lambda has a type of its own.
    QTest::newRow("1 training info") << Issue([](const Done &d) {
        return center()->reqKlineTrainingInfo(QStringLiteral("day"), relay(d));
    }) << uid << "/kline/train/stockinfo"
                                     << "uid=42&type=day";
    QTest::newRow("1 user id above 2^63 is unsigned") << Issue([](const Done &d) {
        return center()->reqKlineTrainingInfo(QStringLiteral("week"), relay(d));
    }) << bigUid << "/kline/train/stockinfo"
                                                      << "uid=9223372036854775813&type=week";
    // The text must arrive as one value: & becomes %26, = becomes %3D, the space %20 and # becomes
    // %23. Unencoded, it would add a second uid parameter and end the query at the #.
    QTest::newRow("1 hostile text keeps the query shape") << Issue([](const Done &d) {
        return center()->reqKlineTrainingInfo(QStringLiteral("a&uid=7 #x"), relay(d));
    }) << uid << "/kline/train/stockinfo"
                                                          << "uid=42&type=a%26uid%3D7%20%23x";
    QTest::newRow("2 shapes") << Issue([](const Done &d) { return center()->reqKlineTrainingShapeInfo(relay(d)); })
                              << uid << "/kline/train/shapeinfo"
                              << "uid=42";
    QTest::newRow("5 record status") << Issue([](const Done &d) { return center()->reqRecordStatus(relay(d)); })
                                     << uid << "/kline/train/historystatus"
                                     << "uid=42";
    // A negative index is passed on as it is, neither clamped nor left out.
    QTest::newRow("6 own records") << Issue([](const Done &d) {
        return center()->reqMyRecordInfo(MyRecordReqInfo{QStringLiteral("day"), -1, 20}, relay(d));
    }) << uid << "/kline/train/history/self"
                                   << "uid=42&type=day&index=-1&count=20";
    // Here uid is the one in the request record, -5, and not the logged-in user. The large login
    // id in this row would show up in the query if the two were mixed up.
    QTest::newRow("7 others' records, signed uid") << Issue([](const Done &d) {
        return center()->reqOthersRecordInfo(OthersRecordReqInfo{QStringLiteral("day"), 0, 20, -5}, relay(d));
    }) << bigUid << "/kline/train/history/others"
                                                   << "uid=-5&type=day&index=0&count=20";
    QTest::newRow("8 ranking") << Issue([](const Done &d) {
        return center()->reqRanklist(QStringLiteral("all"), QStringLiteral("week"), relay(d));
    }) << uid << "/kline/train/ranklist"
                               << "uid=42&type=all&duration=week";
    QTest::newRow("9 overview chart") << Issue([](const Done &d) {
        return center()->reqMoneyEffectOverviewChart(relay(d), QStringLiteral("1"));
    }) << uid << "/money/effect/updown/overviews"
                                      << "type=1";
    // The money effect and monitor requests carry no user id, so one without parameters of its own
    // has an empty query.
    QTest::newRow("10 heat degree") << Issue([](const Done &d) {
        return center()->reqMoneyEffectHeatDegree(relay(d));
    }) << uid << "/money/effect/heat/degree"
                                    << "";
    QTest::newRow("11 plate table") << Issue([](const Done &d) {
        return center()->reqMoneyEffectBlockTable(relay(d), QStringLiteral("up"));
    }) << uid << "/money/effect/rank/bkupdown"
                                    << "type=up";
    // The flag is sent as the word false or true, not as 0 or 1, and comes after type although it
    // is the earlier argument.
    QTest::newRow("12 stock table without info") << Issue([](const Done &d) {
        return center()->reqMoneyEffectStockTable(relay(d), false, QStringLiteral("today"));
    }) << uid << "/money/effect/rank/lastuplimit"
                                                 << "type=today&needinfo=false";
    QTest::newRow("12 stock table with info") << Issue([](const Done &d) {
        return center()->reqMoneyEffectStockTable(relay(d), true, QStringLiteral("today"));
    }) << uid << "/money/effect/rank/lastuplimit"
                                              << "type=today&needinfo=true";
    // The challenger is taken from the login and the rival from the argument. The largest quint64
    // shows that the rival is written unsigned and in full, not as -1.
    QTest::newRow("13 challenge, largest rival id") << Issue([](const Done &d) {
        return center()->reqPkKlineTrainingInfo(std::numeric_limits<quint64>::max(), relay(d));
    }) << uid << "/kline/train/battle/challenge"
                                                    << "challenger=42&rival=18446744073709551615";
    QTest::newRow("15 battle history") << Issue([](const Done &d) {
        return center()->reqMyPkRecordInfo(MyPkRecordReqInfo{3, 10}, relay(d));
    }) << uid << "/kline/train/battle/history/self"
                                       << "uid=42&index=3&count=10";
    QTest::newRow("16 trading days") << Issue([](const Done &d) {
        return center()->reqOrgMonitorTradingDay(OrgMonitor::TradingDayReq(), relay(d));
    }) << uid << "/msg/monitortradingday"
                                     << "";
    // Codes are joined by plain commas that stay unencoded. Times go out as seconds since 1970:
    // 09:30 gives 1709256600 and 15:00, five and a half hours or 19800 seconds later, gives
    // 1709276400.
    QTest::newRow("17 tractor list") << Issue([](const Done &d) {
        OrgMonitor::TractorListReq req;
        req.stockcodes = QStringList{QStringLiteral("sh600000"), QStringLiteral("sz000001")};
        req.begintime = exchangeTime(2024, 3, 1, 9, 30);
        req.endtime = exchangeTime(2024, 3, 1, 15, 0);
        req.qryvoltype = 2;
        req.side = 1;
        req.page = 3;
        return center()->reqOrgMonitorTractorList(req, relay(d));
    }) << uid << "/msg/tractor"
                                     << "stockcode=sh600000,sz000001&begintime=1709256600&endtime=1709276400"
                                        "&qryvoltype=2&side=1&page=3";
    // An invalid time is sent as 4294967295, which is 2^32 - 1, and an empty code list still
    // leaves its key in the query with no value.
    QTest::newRow("17 empty codes, invalid times") << Issue([](const Done &d) {
        return center()->reqOrgMonitorTractorList(OrgMonitor::TractorListReq(), relay(d));
    }) << uid << "/msg/tractor"
                                                   << "stockcode=&begintime=4294967295&endtime=4294967295"
                                                      "&qryvoltype=0&side=0&page=0";
    // Start and end are converted separately: a valid start keeps its seconds while the missing
    // end becomes 4294967295.
    QTest::newRow("18 big orders") << Issue([](const Done &d) {
        OrgMonitor::BigOrderReq req;
        req.stockcodes = QStringList{QStringLiteral("sh600000")};
        req.begintime = exchangeTime(2024, 3, 1, 9, 30);
        req.endtime = QDateTime();
        req.qrytrdtype = 4;
        req.side = 2;
        req.page = 1;
        return center()->reqOrgMonitorBigOrder(req, relay(d));
    }) << uid << "/msg/maintrade"
                                   << "stockcode=sh600000&begintime=1709256600&endtime=4294967295"
                                      "&qrytrdtype=4&side=2&page=1";
    // With qrytype 0 the time selects the tractor. tractorid and tradingday are filled in here to
    // show that they are left out of the query.
    QTest::newRow("19 tractor detail by time") << Issue([](const Done &d) {
        OrgMonitor::TractorDetailReq req;
        req.stockcode = QStringLiteral("sz000001");
        req.qrytype = 0;
        req.begintime = exchangeTime(2024, 3, 1, 9, 30);
        req.tractorid = 77;
        req.tradingday = exchangeTime(2024, 3, 1);
        req.side = 1;
        req.count = 50;
        return center()->reqOrgMonitorTractorDetail(req, relay(d));
    }) << uid << "/msg/tractorpos"
                                               << "stockcode=sz000001&qrytype=0&begintime=1709256600&side=1&count=50";
    // Any qrytype other than 0 is meant to select by id: 5 is sent as 1, the id and trading day
    // appear, and the begintime that was filled in is dropped. A negative id keeps its sign.
    QTest::newRow("19 tractor detail by id") << Issue([](const Done &d) {
        OrgMonitor::TractorDetailReq req;
        req.stockcode = QStringLiteral("sz000001");
        req.qrytype = 5;
        req.begintime = exchangeTime(2024, 3, 1, 9, 30);
        req.tractorid = -77;
        req.tradingday = exchangeTime(2024, 3, 1);
        req.side = 2;
        req.count = 10;
        return center()->reqOrgMonitorTractorDetail(req, relay(d));
    }) << uid << "/msg/tractorpos"
                                             << "stockcode=sz000001&qrytype=1&tractorid=-77&tradingday=20240301"
                                                "&side=2&count=10";
    // The same split as for tractors: by time, the tradeid of 9 is not sent, and the invalid time
    // again becomes 4294967295.
    QTest::newRow("20 big-order detail by time") << Issue([](const Done &d) {
        OrgMonitor::BigOrderDetailReq req;
        req.stockcode = QStringLiteral("sh600000");
        req.qrytype = 0;
        req.begintime = QDateTime();
        req.tradeid = 9;
        req.side = 1;
        req.count = 5;
        return center()->reqOrgMonitorBigOrderDetail(req, relay(d));
    }) << uid << "/msg/maintradepos"
                                                 << "stockcode=sh600000&qrytype=0&begintime=4294967295&side=1&count=5";
    // The trade id needs more than 32 bits. The day is the exchange's date: 23:30 on 29 December
    // is already the 30th in a zone one hour further east, yet 20231229 must be sent.
    QTest::newRow("20 big-order detail by trade id") << Issue([](const Done &d) {
        OrgMonitor::BigOrderDetailReq req;
        req.stockcode = QStringLiteral("sh600000");
        req.qrytype = 2;
        req.tradeid = 1234567890123LL;
        req.tradingday = exchangeTime(2023, 12, 29, 23, 30);
        req.side = 1;
        req.count = 5;
        return center()->reqOrgMonitorBigOrderDetail(req, relay(d));
    }) << uid << "/msg/maintradepos"
                                                     << "stockcode=sh600000&qrytype=1&tradeid=1234567890123"
                                                        "&tradingday=20231229&side=1&count=5";
    // Midnight at the exchange is still the previous day in UTC, so a day taken from UTC would
    // read 20240228 here.
    QTest::newRow("21 tractor trades") << Issue([](const Done &d) {
        return center()->reqOrgMonitorTractorTrade(OrgMonitor::TractorTradeReq{88, exchangeTime(2024, 2, 29)},
                                                   relay(d));
    }) << uid << "/msg/tractortrade"
                                       << "tractorid=88&tradingday=20240229";
    // An invalid trading day is sent as 0, unlike an invalid begin or end time, which is sent as
    // 4294967295.
    QTest::newRow("22 sections, invalid day") << Issue([](const Done &d) {
        return center()->reqOrgMonitorBigOrderSection(
            OrgMonitor::BigOrderSectionReq{QStringLiteral("sh600000"), QDateTime()}, relay(d));
    }) << uid << "/msg/maintradesection"
                                              << "stockcode=sh600000&tradingday=0";
    QTest::newRow("23 tractor totals") << Issue([](const Done &d) {
        return center()->reqOrgMonitorTractorTotal(
            OrgMonitor::TractorTotalReq{QStringList{QStringLiteral("sh600000"), QStringLiteral("sz000002")},
                                        exchangeTime(2024, 3, 1)},
            relay(d));
    }) << uid << "/msg/tractortotal"
                                       << "stockcode=sh600000,sz000002&tradingday=20240301";
    QTest::newRow("24 big-order totals") << Issue([](const Done &d) {
        return center()->reqOrgMonitorBigOrderTotal(
            OrgMonitor::BigOrderTotalReq{QStringList{QStringLiteral("sz300750")}, exchangeTime(2024, 3, 4)},
            relay(d));
    }) << uid << "/msg/maintradetotal"
                                         << "stockcode=sz300750&tradingday=20240304";
}

void tst_VornQuoteHttpCenter::getUrl()
{
    QFETCH(Issue, issue);
    QFETCH(quint64, userId);
    QFETCH(QString, path);
    QFETCH(QString, query);

    // The login is set before the request is issued, so that the id in the query is the one of
    // this row.
    VornAuthenOpt::instance()->setLogUserInfo(VornAuthen::UserInfo{userId});
    QVERIFY(m_peer.setReply(path, okReplyFor(path)));
    bool called = false;
    QuoteHttpRet seen;
    const qint64 id = issue([&](const QuoteHttpRet &ret) {
        called = true;
        seen = ret;
    });
    // A refused request returns -1 and has no callback, so without this check the wait below would
    // run its full minute.
    QVERIFY(id >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(called, kReplyWaitMs);
    // The id given to the callback must be the one returned at issue time, since that is how a
    // caller tells its answers apart and what it passes to cancle.
    QCOMPARE(seen.reqId, id);
    QCOMPARE(seen.code, 0);
    QCOMPARE(seen.message, QStringLiteral("ok"));

    const QJsonObject request = onlyRequest();
    QCOMPARE(request.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    QCOMPARE(request.value(QStringLiteral("path")).toString(), path);
    // Compared as whole text, so the order of the parameters and their encoding are part of what
    // is fixed here.
    QCOMPARE(request.value(QStringLiteral("query")).toString(), query);
}

void tst_VornQuoteHttpCenter::postBody_data()
{
    // The expected bodies list their keys alphabetically, as they are compared with the peer's
    // body_canon field. The nickname column sets the profile that the result requests take their
    // nickname from.
    QTest::addColumn<Issue>("issue");
    QTest::addColumn<quint64>("userId");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");

    // The uid and nickname in the record must be replaced by those of the login, so 999 and
    // "ignored" may not appear in the body. The login id is 2^62 + 1, which a double would round
    // to 4611686018427387904. The rates are exact in binary; 0.1f, for instance, would turn into a
    // long decimal once widened to double.
    QTest::newRow("3 game result") << Issue([](const Done &d) {
        GameResultInfo info;
        info.type = QStringLiteral("day");
        info.uid = 999;
        info.nickname = QStringLiteral("ignored");
        info.trainId = 17;
        info.stockCode = QStringLiteral("600000");
        info.kOpDay = 20190315;
        info.kEndDay = 20190415;
        info.incomeRate = 0.5f;
        info.buySell = {3, 1, 2};
        info.rangeRate = -1.25f;
        info.cpgjRate = 0.75f;
        info.cpgjPoint = {20190320};
        info.shapePoint = {};
        return center()->postGameResult(info, relay(d));
    }) << quint64((quint64(1) << 62) + 1) << QString::fromUtf8("小明") << "/kline/train/settlement"
                                   << QString::fromUtf8(
                                          R"({"buy_sell":[3,1,2],"cpgj_point":[20190320],"cpgj_rate":0.75,)"
                                          R"("income_rate":0.5,"k_end_day":20190415,"k_op_day":20190315,)"
                                          R"("nickname":"小明","range_rate":-1.25,"shape_point":[],)"
                                          R"("stock_code":"600000","train_id":17,"type":"day",)"
                                          R"("uid":4611686018427387905})");
    QTest::newRow("4 record status") << Issue([](const Done &d) {
        return center()->postRecordStatus(true, relay(d));
    }) << quint64(42) << QString() << "/kline/train/historystatus"
                                     << R"({"open":true,"uid":42})";
    // This body writes the user id as a signed number, so the largest quint64 becomes -1, whereas
    // the queries in getUrl_data write large login ids unsigned.
    QTest::newRow("4 user id taken as signed") << Issue([](const Done &d) {
        return center()->postRecordStatus(false, relay(d));
    }) << std::numeric_limits<quint64>::max() << QString() << "/kline/train/historystatus"
                                               << R"({"open":false,"uid":-1})";
    // battleId is 2^53 + 1 and rival is -(2^53 + 3), neither of which a double can hold: the first
    // would become 9007199254740992. Both must arrive digit for digit.
    QTest::newRow("14 battle result") << Issue([](const Done &d) {
        PkGameResultInfo info;
        info.battleId = 9007199254740993LL;
        info.stockCode = QStringLiteral("000001");
        info.kOpDay = 20200102;
        info.kEndDay = 20200302;
        info.rangeRate = 2.5f;
        info.incomeRate = -0.5f;
        info.buySell = {1};
        info.rival = -9007199254740995LL;
        info.rivalIncomeRate = 0.25f;
        info.rivalBuySell = {4, 5};
        return center()->postPkGameResult(info, relay(d));
    }) << quint64(7) << QStringLiteral("pk") << "/kline/train/battle/result"
                                      << R"({"battle_id":9007199254740993,"buy_sell":[1],"income_rate":-0.5,)"
                                         R"("k_end_day":20200302,"k_op_day":20200102,"nickname":"pk",)"
                                         R"("range_rate":2.5,"rival":-9007199254740995,"rival_buy_sell":[4,5],)"
                                         R"("rival_income_rate":0.25,"stock_code":"000001","uid":7})";
}

void tst_VornQuoteHttpCenter::postBody()
{
    QFETCH(Issue, issue);
    QFETCH(quint64, userId);
    QFETCH(QString, nickname);
    QFETCH(QString, path);
    QFETCH(QString, body);

    VornAuthenOpt::instance()->setLogUserInfo(VornAuthen::UserInfo{userId});
    VornAuthenOpt::instance()->setUserProfile(VornAuthen::UserProfile{nickname});
    QVERIFY(m_peer.setReply(path, okReplyFor(path)));
    bool called = false;
    const qint64 id = issue([&](const QuoteHttpRet &ret) {
        called = true;
        // A failed comparison here returns from the callback only, so called is set first and the
        // wait below still ends promptly.
        QCOMPARE(ret.code, 0);
    });
    QVERIFY(id >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(called, kReplyWaitMs);

    const QJsonObject request = onlyRequest();
    QCOMPARE(request.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    QCOMPARE(request.value(QStringLiteral("path")).toString(), path);
    QCOMPARE(request.value(QStringLiteral("content_type")).toString(), QStringLiteral("application/json"));
    const QString raw = request.value(QStringLiteral("body")).toString();
    // The raw body must be compact JSON. The check holds because no text value in the table
    // contains a space or a newline.
    QVERIFY2(!raw.contains(QLatin1Char(' ')) && !raw.contains(QLatin1Char('\n')), qPrintable(raw));
    // The peer's canonical form makes the comparison independent of the order in which the client
    // wrote its keys.
    QCOMPARE(request.value(QStringLiteral("body_canon")).toString(), body);
}

void tst_VornQuoteHttpCenter::replyReachesCallback()
{
    // The reply leaves out k_end_day and puts a text among the numbers of cpgj_point, to fix what
    // the parser makes of missing and mistyped values.
    QVERIFY(m_peer.setReply(QStringLiteral("/kline/train/stockinfo"),
                            R"({"code":0,"message":"m","data":{"train_id":8,"stock_code":"600000",)"
                            R"("k_op_day":20190315,"success_rate":0.5,"cpgj_point":[20190315,"x"]}})"));
    bool called = false;
    KlineTrainingInfo got;
    QuoteHttpRet header;
    const qint64 id = center()->reqKlineTrainingInfo(QStringLiteral("day"),
                                                     [&](const QuoteHttpRet &ret, const KlineTrainingInfo &info) {
                                                         called = true;
                                                         header = ret;
                                                         got = info;
                                                     });
    QTRY_VERIFY_WITH_TIMEOUT(called, kReplyWaitMs);
    QCOMPARE(header.reqId, id);
    QCOMPARE(header.code, 0);
    QCOMPARE(header.message, QStringLiteral("m"));
    QCOMPARE(got.trainId, 8);
    QCOMPARE(got.stockCode, QStringLiteral("600000"));
    // A day number turns into seconds at 15:00 exchange time: 2019-03-15 starts at 1552608000 in
    // UTC, and 15:00 there is 07:00 UTC, 25200 seconds later.
    QCOMPARE(got.kOpDay, 1552633200);
    // A field that is absent from the answer is left at INT_MAX, not 0, so a reader can tell it
    // from a real value.
    QCOMPARE(got.kEndDay, INT_MAX);
    QCOMPARE(got.successRate, 0.5f);
    // The entry "x" is not skipped. It counts as day 0 and keeps only the time of day, 15 x 3600 =
    // 54000.
    QCOMPARE(got.cpgjPoint, (QVector<qint32>{1552633200, 54000}));
}

void tst_VornQuoteHttpCenter::recordStatusSharesCallbackForBothTypes()
{
    // One scripted reply serves both calls, because the query and the change of the record status
    // use the same path.
    QVERIFY(m_peer.setReply(QStringLiteral("/kline/train/historystatus"),
                            R"({"code":0,"message":"","data":{"open":true}})"));
    QList<bool> values;
    const RecordStatusCallBack cb = [&](const QuoteHttpRet &ret, bool &open) {
        QCOMPARE(ret.code, 0);
        values.append(open);
    };
    QVERIFY(center()->reqRecordStatus(cb) >= 0);
    QVERIFY(center()->postRecordStatus(false, cb) >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(values.size(), 2, kReplyWaitMs);
    // The POST asked for false but the server answered true, so the callback must be given the
    // server's state and not the value that was sent.
    QCOMPARE(values, (QList<bool>{true, true}));
}

void tst_VornQuoteHttpCenter::httpErrorGivesNetworkCodeAndDefaults()
{
    // Both error replies carry well-formed bodies with code 0 and real values. None of that may
    // get through: the HTTP status alone makes the request fail.
    QVERIFY(m_peer.setReply(QStringLiteral("/msg/tractor"), R"({"code":0,"data":{"page":4}})", 404));
    QVERIFY(m_peer.setReply(QStringLiteral("/kline/train/stockinfo"), R"({"code":0,"data":{"train_id":1}})", 500));
    int calls = 0;
    OrgMonitor::TractorListResult list;
    KlineTrainingInfo info;
    QuoteHttpRet listRet;
    QuoteHttpRet infoRet;
    const qint64 listId = center()->reqOrgMonitorTractorList(
        OrgMonitor::TractorListReq(), [&](const QuoteHttpRet &ret, const OrgMonitor::TractorListResult &result) {
            ++calls;
            listRet = ret;
            list = result;
        });
    const qint64 infoId = center()->reqKlineTrainingInfo(QStringLiteral("day"),
                                                         [&](const QuoteHttpRet &ret, const KlineTrainingInfo &r) {
                                                             ++calls;
                                                             infoRet = ret;
                                                             info = r;
                                                         });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 2, kReplyWaitMs);
    QCOMPARE(listRet.reqId, listId);
    // The code is Qt's own error number, 203 for this one, and not the HTTP status 404.
    QCOMPARE(listRet.code, int(QNetworkReply::ContentNotFoundError));
    QCOMPARE(listRet.message, QString::fromUtf8("请求发送网络错误"));
    // The record is still handed over, but with its defaults: page is 0 and not the 4 from the
    // body, and further down trainId is INT_MAX and not 1.
    QCOMPARE(list.page, 0);
    QVERIFY(list.values.isEmpty());
    QCOMPARE(infoRet.reqId, infoId);
    QCOMPARE(infoRet.code, int(QNetworkReply::InternalServerError));
    QCOMPARE(info.trainId, INT_MAX);
}

void tst_VornQuoteHttpCenter::brokenBodyIsNeverSuccess_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // Compared letter for letter with what the client reports, so the spelling has to stay the
    // same on both sides.
    const QString jsonError = QString::fromUtf8("josn格式错误");
    // The first three bodies do not parse and give -1 with the client's own message. The next
    // three are valid JSON without a numeric code: they also give -1, but with the body's message,
    // or an empty one where there is none. Even the text "0" does not count as code 0.
    QTest::newRow("not json") << QByteArray("abc") << -1 << jsonError;
    QTest::newRow("empty") << QByteArray() << -1 << jsonError;
    QTest::newRow("truncated") << QByteArray(R"({"code":0,"data":{"day":[)") << -1 << jsonError;
    QTest::newRow("no code") << QByteArray(R"({"message":"x","data":{}})") << -1 << QStringLiteral("x");
    QTest::newRow("code as text") << QByteArray(R"({"code":"0","data":{}})") << -1 << QString();
    QTest::newRow("top-level array") << QByteArray("[1,2]") << -1 << QString();
    // A numeric code from the server is passed on unchanged together with its message, and the
    // missing data leaves the result empty.
    QTest::newRow("server code") << QByteArray(R"({"code":3,"message":"busy"})") << 3 << QStringLiteral("busy");
}

void tst_VornQuoteHttpCenter::brokenBodyIsNeverSuccess()
{
    QFETCH(QByteArray, body);
    QFETCH(int, code);
    QFETCH(QString, message);

    QVERIFY(m_peer.setReply(QStringLiteral("/money/effect/rank/bkupdown"), body));
    bool called = false;
    QuoteHttpRet header;
    MoneyEffect::BlockTableResult result;
    const qint64 id = center()->reqMoneyEffectBlockTable(
        [&](const QuoteHttpRet &ret, const MoneyEffect::BlockTableResult &r) {
            called = true;
            header = ret;
            result = r;
        },
        QStringLiteral("up"));
    QTRY_VERIFY_WITH_TIMEOUT(called, kReplyWaitMs);
    // Even a body that cannot be read leads to a callback with the right request id, so a caller
    // is not left waiting.
    QCOMPARE(header.reqId, id);
    QCOMPARE(header.code, code);
    QCOMPARE(header.message, message);
    QVERIFY(result.items.isEmpty());
}

void tst_VornQuoteHttpCenter::cancleDropsCallback()
{
    // The delay of 300 ms keeps the first request in flight and the other two behind it while the
    // cancels below are made.
    QVERIFY(m_peer.setReply(QStringLiteral("/money/effect/heat/degree"), kOkReply, 200, 300));
    QVERIFY(m_peer.setReply(QStringLiteral("/money/effect/rank/bkupdown"), kOkReply));
    QList<QString> calls;
    const auto heat = [&calls](const QString &name) {
        return [&calls, name](const QuoteHttpRet &, const MoneyEffect::HeatDegreeResult &) { calls.append(name); };
    };
    const qint64 running = center()->reqMoneyEffectHeatDegree(heat(QStringLiteral("running")));
    const qint64 queued = center()->reqMoneyEffectBlockTable(
        [&calls](const QuoteHttpRet &, const MoneyEffect::BlockTableResult &) { calls.append(QStringLiteral("queued")); },
        QStringLiteral("up"));
    const qint64 kept = center()->reqMoneyEffectHeatDegree(heat(QStringLiteral("kept")));
    // Ids rise with each request. No callback can have run yet, because control has not returned
    // to the event loop since the first call.
    QVERIFY(running >= 0 && queued > running && kept > queued);

    // Four cases in a row: an id that was not issued, a request still waiting, the one in flight,
    // and that one a second time. The waiting one goes through cancel, the others through cancle,
    // so both spellings are exercised.
    center()->cancle(std::numeric_limits<qint64>::max() - 1);
    center()->cancel(queued);
    center()->cancle(running);
    center()->cancle(running);
    QTRY_COMPARE_WITH_TIMEOUT(calls, QList<QString>{QStringLiteral("kept")}, kReplyWaitMs);
    // Once the kept request is answered, this gives a callback of a cancelled one the time to show
    // itself.
    QTest::qWait(kQuietWaitMs);
    QCOMPARE(calls, QList<QString>{QStringLiteral("kept")});
    // The client was told: the queued request never went out.
    for (const auto &request : m_peer.requests())
        QVERIFY(request.toObject().value(QStringLiteral("path")).toString() != QLatin1String("/money/effect/rank/bkupdown"));
}

void tst_VornQuoteHttpCenter::unInitCancelsEverything()
{
    QVERIFY(m_peer.setReply(QStringLiteral("/msg/monitortradingday"), R"({"code":0,"data":[]})", 200, 300));
    int calls = 0;
    const auto cb = [&calls](const QuoteHttpRet &, const OrgMonitor::TradingDayResult &) { ++calls; };
    for (int i = 0; i < 3; ++i)
        QVERIFY(center()->reqOrgMonitorTradingDay(OrgMonitor::TradingDayReq(), cb) >= 0);
    center()->unInit();
    // After unInit new requests are refused immediately and not queued for a later init.
    QCOMPARE(center()->reqOrgMonitorTradingDay(OrgMonitor::TradingDayReq(), cb), qint64(-1));
    // Doubled because the replies take 300 ms each and are served one after another: three would
    // need about 900 ms, more than a single quiet wait of 800 ms.
    QTest::qWait(kQuietWaitMs * 2);
    flushDeferredDeletes();
    QCOMPARE(calls, 0);

    // The center must be usable again after a shutdown. A count of exactly 1 also shows that none
    // of the three earlier callbacks came back to life.
    center()->init();
    QVERIFY(center()->reqOrgMonitorTradingDay(OrgMonitor::TradingDayReq(), cb) >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, kReplyWaitMs);
}

void tst_VornQuoteHttpCenter::baseIsReadForEveryRequest()
{
    QVERIFY(m_peer.setReply(QStringLiteral("/pre/money/effect/heat/degree"), kOkReply));
    // The base changes without another init(), so the very next request has to pick it up. Its own
    // path part, /pre, must stay in front of the request's path.
    writeBase(m_peer.baseUrl() + QStringLiteral("/pre"));
    bool called = false;
    QVERIFY(center()->reqMoneyEffectHeatDegree([&](const QuoteHttpRet &ret, const MoneyEffect::HeatDegreeResult &) {
        called = true;
        QCOMPARE(ret.code, 0);
    }) >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(called, kReplyWaitMs);
    QCOMPARE(onlyRequest().value(QStringLiteral("path")).toString(), QStringLiteral("/pre/money/effect/heat/degree"));

    // Without a base the URL is the bare path: it reaches no server and is never reported as a success.
    writeBase(QString());
    bool failed = false;
    QVERIFY(center()->reqMoneyEffectHeatDegree([&](const QuoteHttpRet &ret, const MoneyEffect::HeatDegreeResult &) {
        // Stays false if the request is reported as a success, which makes the wait below fail.
        failed = ret.code != 0;
    }) >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(failed, kReplyWaitMs);
    // Still the one request from the first half: the one without a base did not arrive at the
    // peer.
    QCOMPARE(m_peer.requests().size(), 1);
}

void tst_VornQuoteHttpCenter::callbackMayRequestAgain()
{
    QVERIFY(m_peer.setReply(QStringLiteral("/money/effect/heat/degree"),
                            R"({"code":0,"data":{"mid_min":{"degree":61.5,"rate":0.25}}})"));
    QList<double> degrees;
    // Declared before it is assigned so that the lambda can capture it by reference and pass
    // itself to the next request.
    std::function<void(const QuoteHttpRet &, const MoneyEffect::HeatDegreeResult &)> cb;
    cb = [&](const QuoteHttpRet &, const MoneyEffect::HeatDegreeResult &result) {
        // Appending before the size check ends the chain: the first answer makes the size 1 and
        // starts one more request, the second makes it 2 and starts none.
        degrees.append(result.degree);
        if (degrees.size() == 1)
            QVERIFY(center()->reqMoneyEffectHeatDegree(cb) >= 0);
    };
    QVERIFY(center()->reqMoneyEffectHeatDegree(cb) >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(degrees.size(), 2, kReplyWaitMs);
    QCOMPARE(degrees, (QList<double>{61.5, 61.5}));
}

void tst_VornQuoteHttpCenter::emptyCallbackIsHarmless()
{
    QVERIFY(m_peer.setReply(QStringLiteral("/kline/train/settlement"), R"({"code":0,"data":{"success_rate":1}})"));
    // A default-built callback holds nothing to call, so the answer has to be dropped without an
    // attempt to invoke it.
    QVERIFY(center()->postGameResult(GameResultInfo(), GameResultCallBack()) >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_peer.requests().size(), 1, kReplyWaitMs);
    // The peer has recorded the request by now, but its answer may still be on the way. This wait
    // lets the client handle it, which is the moment under test.
    QTest::qWait(200);
}

void tst_VornQuoteHttpCenter::secondInitKeepsPendingRequests()
{
    QVERIFY(m_peer.setReply(QStringLiteral("/msg/monitortradingday"),
                            R"({"code":0,"data":[{"tradingday":20240301,"index":1}]})", 200, 200));
    // Starts at -1 so that an answer with an empty list, 0, differs from no answer at all.
    int days = -1;
    QVERIFY(center()->reqOrgMonitorTradingDay(OrgMonitor::TradingDayReq(),
                                              [&](const QuoteHttpRet &ret, const OrgMonitor::TradingDayResult &r) {
                                                  QCOMPARE(ret.code, 0);
                                                  days = r.days.size();
                                              }) >= 0);
    // init() already ran before this test. Calling it again while the answer is 200 ms away must
    // not replace the client and lose the request.
    center()->init();
    QTRY_COMPARE_WITH_TIMEOUT(days, 1, kReplyWaitMs);
}

void tst_VornQuoteHttpCenter::answerAboveTheLimitFails_data()
{
    // A declared length lets the client see the size before any body arrives, while a chunked body
    // has to be counted as it comes in. GET and POST are both covered for each.
    QTest::addColumn<bool>("post");
    QTest::addColumn<bool>("declared");
    QTest::newRow("GET, declared length") << false << true;
    QTest::newRow("GET, chunked") << false << false;
    QTest::newRow("POST, declared length") << true << true;
    QTest::newRow("POST, chunked") << true << false;
}

// A quote service that answers a gigabyte: the request fails at the
// answer's limit, with a network code, and memory stays near that limit.
void tst_VornQuoteHttpCenter::answerAboveTheLimitFails()
{
    QFETCH(bool, post);
    QFETCH(bool, declared);
    QProcess flood;
    // The size is 2^30 bytes, one GiB. VORN_SOURCE_DIR must be a string literal, as it is joined
    // to the script's path at compile time.
    const quint16 port = PythonPeer::start(
        flood, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/flood_http_server.py"),
        {QStringLiteral("--size"), QString::number(qint64(1) << 30), QStringLiteral("--length"),
         QString::number(declared ? 1 : 0)});
    // Port 0 means the server did not start, and no address can be built from it.
    QVERIFY(port != 0);
    writeBase(QStringLiteral("http://127.0.0.1:%1/flood").arg(port));

    QuoteHttpRet ret;
    int calls = 0;
    const PictureCost::Cost cost = measureOneRequest(post, ret, calls);
    // Stopped before the comparisons, because a failed one returns from the test at once.
    PythonPeer::stop(flood);
    qInfo("answer of a gigabyte: peak grew %lld KiB in %lld ms", cost.peakGrowthKiB, cost.elapsedMs);
    QCOMPARE(calls, 1);
    QCOMPARE(ret.code, int(QNetworkReply::UnknownContentError));
    // The limit is 8 MiB; a body without a length grows by doubling, and
    // under the sanitizers its earlier copies stay resident a while.
    QVERIFY2(cost.peakGrowthKiB < 6 * 8 * 1024 + 64 * 1024, QByteArray::number(cost.peakGrowthKiB));
}

void tst_VornQuoteHttpCenter::compressedAnswerFails_data()
{
    QTest::addColumn<bool>("post");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("declared");
    // Gives eight rows, from "GET, gzip, declared length" to "POST, deflate, chunked".
    for (const bool post : {false, true}) {
        for (const char *encoding : {"gzip", "deflate"}) {
            for (const bool declared : {true, false}) {
                QTest::addRow("%s, %s, %s", post ? "POST" : "GET", encoding, declared ? "declared length" : "chunked")
                    << post << QString::fromLatin1(encoding) << declared;
            }
        }
    }
}

// A quote service that answers a quarter of a megabyte of gzip or deflate
// that inflates to a quarter of a gigabyte, though asked for as stored: the
// request fails with the limit's code and memory stays under the limit and
// the read-ahead buffer.
void tst_VornQuoteHttpCenter::compressedAnswerFails()
{
    QFETCH(bool, post);
    QFETCH(QString, encoding);
    QFETCH(bool, declared);
    // The quote services' answer limit (8 MiB), the read-ahead buffer, and
    // the process's own noise (thread stacks, the sanitizer's bookkeeping).
    constexpr qint64 kMostGrowthKiB = 8 * 1024 + 256 + 16 * 1024;
    QProcess peer;
    const quint16 port = PythonPeer::start(
        peer, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/compressed_http_server.py"),
        {QStringLiteral("--enc"), encoding, QStringLiteral("--inflated"), QString::number(qint64(256) << 20),
         QStringLiteral("--length"), QString::number(declared ? 1 : 0)});
    QVERIFY(port != 0);
    writeBase(QStringLiteral("http://127.0.0.1:%1/q").arg(port));

    QuoteHttpRet ret;
    int calls = 0;
    const PictureCost::Cost cost = measureOneRequest(post, ret, calls);
    PythonPeer::stop(peer);
    qInfo("compressed answer: peak grew %lld KiB in %lld ms", cost.peakGrowthKiB, cost.elapsedMs);
    QCOMPARE(calls, 1);
    // The same code as for an answer that is too long, so callers need no separate case for
    // compression.
    QCOMPARE(ret.code, int(QNetworkReply::UnknownContentError));
    QVERIFY2(cost.peakGrowthKiB < kMostGrowthKiB, QByteArray::number(cost.peakGrowthKiB));
}

void tst_VornQuoteHttpCenter::stalledRequestTimesOut_data()
{
    // Three rows are the POST requests and one is a GET, so the time-out is checked for both ways
    // of sending.
    QTest::addColumn<Issue>("issue");
    QTest::addColumn<QString>("path");

    QTest::newRow("3 game result") << Issue([](const Done &d) {
        return center()->postGameResult(GameResultInfo(), relay(d));
    }) << "/kline/train/settlement";
    QTest::newRow("4 record status") << Issue([](const Done &d) {
        return center()->postRecordStatus(true, relay(d));
    }) << "/kline/train/historystatus";
    QTest::newRow("14 battle result") << Issue([](const Done &d) {
        return center()->postPkGameResult(PkGameResultInfo(), relay(d));
    }) << "/kline/train/battle/result";
    QTest::newRow("16 trading day (GET)") << Issue([](const Done &d) {
        return center()->reqOrgMonitorTradingDay(OrgMonitor::TradingDayReq(), relay(d));
    }) << "/msg/monitortradingday";
}

// The client sends one request at a time, so one that never ends would hold
// back every later one: it fails after the time-out and the next is served.
void tst_VornQuoteHttpCenter::stalledRequestTimesOut()
{
    QFETCH(Issue, issue);
    QFETCH(QString, path);

    // Has to be in place before the requests are issued below. cleanup replaces it again.
    center()->setRequestTimeoutForTest(kShortTimeoutMs);
    QVERIFY(m_peer.setReply(path, kOkReply, 200, kNeverAnswerMs));
    QVERIFY(m_peer.setReply(QStringLiteral("/money/effect/heat/degree"),
                            R"({"code":0,"data":{"mid_min":{"degree":61.5}}})"));

    QElapsedTimer clock;
    // Started before the request is issued, so the time measured covers the whole time-out.
    clock.start();
    bool stalledCalled = false;
    QuoteHttpRet stalled;
    qint64 stalledAfterMs = -1;
    const qint64 id = issue([&](const QuoteHttpRet &ret) {
        stalledCalled = true;
        stalled = ret;
        stalledAfterMs = clock.elapsed();
    });
    QVERIFY(id >= 0);
    QList<double> later;
    QVERIFY(center()->reqMoneyEffectHeatDegree([&](const QuoteHttpRet &ret, const MoneyEffect::HeatDegreeResult &r) {
        // If this comparison fails, the callback returns before the append, and the wait for later
        // fails as well.
        QCOMPARE(ret.code, 0);
        later.append(r.degree);
    }) >= 0);

    QTRY_VERIFY_WITH_TIMEOUT(stalledCalled, kReplyWaitMs);
    QCOMPARE(stalled.reqId, id);
    QCOMPARE(stalled.code, int(QNetworkReply::TimeoutError));
    QCOMPARE(stalled.message, QString::fromUtf8("请求发送网络错误"));
    // The lower bound of 550 ms allows 50 ms for coarse timers and shows that the request was not
    // given up early. The upper bound lies well under the peer's delay of 120 s, so the end cannot
    // have come from an answer.
    QVERIFY2(stalledAfterMs >= kShortTimeoutMs - 50 && stalledAfterMs < kReplyWaitMs,
             qPrintable(QString::number(stalledAfterMs)));
    // The second request spent the first one's 600 ms waiting in line and must still succeed
    // afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(later, QList<double>{61.5}, kReplyWaitMs);

    const QJsonArray seen = m_peer.requests();
    QCOMPARE(seen.size(), 2);
    // The order at the peer matches the order of issue, and the timed-out request appears once, so
    // it was not sent again.
    QCOMPARE(seen.at(0).toObject().value(QStringLiteral("path")).toString(), path);
    QCOMPARE(seen.at(1).toObject().value(QStringLiteral("path")).toString(),
             QStringLiteral("/money/effect/heat/degree"));
}

// Creates a QCoreApplication without a GUI, so the test runs without a display and still has the
// event loop that networking and the QTRY macros need.
QTEST_GUILESS_MAIN(tst_VornQuoteHttpCenter)
#include "tst_vornquotehttpcenter.moc"

/*
 * Checks how VornHostInfo finds a public address, a hardware address and a product name, using a
 * local HTTP peer and injected interface and address lists in place of the real network. A test
 * first sets the peer's reply and the lists, then constructs the object, because the lookup is
 * expected to finish inside the constructor. Results are read through the getters and, for
 * lookups, through log lines captured from the "HttpClient" category. The peer and the appender
 * live for the whole run, so init() and cleanup() put the shared state back around each data row.
 */
#include "crashdumppeerprocess.h"
#include "hostinfo/hostinterfaces.h"
#include "hostinfo/vornhostinfo.h"
#include "log/vornlog.h"
#include "vorncfg.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <log4cpp/Category.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/StringQueueAppender.hh>

namespace {

constexpr auto kSuccess = "request public ip address success:";
constexpr auto kInvalid = "request public ip address got invalid result";
constexpr auto kTimeout = "request public ip address timeout";

// Can be constructed directly, so each row gets a fresh lookup instead of the one shared object
// from instance().
class TestHostInfo : public VornHostInfo
{
public:
    TestHostInfo() = default;
};

// The three flags are easy to swap at a call site: up, running, then loopback.
HostInterface interface(const QString &name, const QString &mac, bool up, bool running, bool loopBack)
{
    HostInterface entry;
    entry.humanReadableName = name;
    entry.hardwareAddress = mac;
    entry.up = up;
    entry.running = running;
    entry.loopBack = loopBack;
    return entry;
}

// Keeps the order of the texts, which matters because the fallback picks by position.
QList<QHostAddress> addresses(const QStringList &texts)
{
    QList<QHostAddress> result;
    for (const QString &text : texts)
        result.append(QHostAddress(text));
    return result;
}

// Port 0 lets the system choose a free port. The listener is destroyed on return, so a later
// connection to that number finds nobody listening.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

// Lets QTest store the list in a data column and QFETCH read it back; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(QList<HostInterface>)

class tst_VornHostInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void publicAddress_data();
    void publicAddress();
    void lookupFailures_data();
    void lookupFailures();
    void hardwareAddress_data();
    void hardwareAddress();
    void ownAddressFallback_data();
    void ownAddressFallback();
    void productName();
    void instanceAsksOnce();

private:
    QStringList takeLogLines();

    QTemporaryDir m_appDir;
    CrashDumpPeerProcess m_peer;
    // Owned by the log category once added there, so it is not deleted here.
    log4cpp::StringQueueAppender *m_appender = nullptr;
};

void tst_VornHostInfo::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    Vorncfg::getInstance()->setApplicationDirForTest(m_appDir.path());
    QVERIFY(m_peer.start());
    // The query part is checked again in publicAddress(), so both have to change together.
    VornHostInfo::setLookupUrlForTest(m_peer.url(QStringLiteral("/cityjson?ie=utf-8")));

    m_appender = new log4cpp::StringQueueAppender(std::string("hostinfo-test"));
    auto *layout = new log4cpp::PatternLayout;
    // Yields lines such as "INFO|request public ip address timeout", with no line break because
    // the pattern has no %n.
    layout->setConversionPattern("%p|%m");
    m_appender->setLayout(layout);
    // Called before the appender and priority are set, so nothing it does to the category can undo
    // them.
    VornLog::Instance();
    log4cpp::Category::getInstance("HttpClient").addAppender(m_appender);
    // Lets debug messages through as well, so an unexpected extra line makes the exact list
    // comparisons fail.
    log4cpp::Category::getInstance("HttpClient").setPriority(log4cpp::Priority::DEBUG);
}

void tst_VornHostInfo::init()
{
    HostInterfaces::setInterfacesForTest({interface("eth0", "52:54:00:12:34:56", true, true, false)});
    HostInterfaces::setAddressesForTest(addresses({"127.0.0.1", "10.0.0.8"}));
    QVERIFY(m_peer.configure({{QStringLiteral("cityjson_body"), QString()}, {QStringLiteral("cityjson_delay_ms"), 0}}));
    // Drops lines left by earlier tests, since several of them never read the queue.
    takeLogLines();
}

void tst_VornHostInfo::cleanup()
{
    HostInterfaces::resetForTest();
    // Needed after the "connection refused" row, which points the lookup at a closed port.
    VornHostInfo::setLookupUrlForTest(m_peer.url(QStringLiteral("/cityjson?ie=utf-8")));
    // Deletes objects released with deleteLater() now, rather than letting them live on into the
    // next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Works on the appender's own queue by reference, so reading also empties it and the next call
// sees only newer lines.
QStringList tst_VornHostInfo::takeLogLines()
{
    QStringList lines;
    std::queue<std::string> &queue = m_appender->getQueue();
    while (!queue.empty()) {
        lines.append(QString::fromStdString(queue.front()));
        queue.pop();
    }
    return lines;
}

void tst_VornHostInfo::publicAddress_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");

    QTest::newRow("wrapped in script text")
        << "var returnCitySN = {\"cip\": \"203.0.113.7\", \"cid\": \"110000\", \"cname\": \"x\"};\n"
        << "203.0.113.7";
    QTest::newRow("bare object") << "{\"cip\":\"198.51.100.23\"}" << "198.51.100.23";
    QTest::newRow("second object ignored") << "a {\"cip\":\"192.0.2.1\"} b {\"cip\":\"192.0.2.2\"}" << "192.0.2.1";
}

void tst_VornHostInfo::publicAddress()
{
    QFETCH(QString, body);
    QFETCH(QString, expected);

    QVERIFY(m_peer.configure({{QStringLiteral("cityjson_body"), body}}));
    // The peer keeps its request list across tests, so only the difference is meaningful.
    const int before = m_peer.requests(QStringLiteral("/cityjson")).size();
    TestHostInfo info;
    QCOMPARE(info.ipAdress(), expected);
    QCOMPARE(takeLogLines(), QStringList{QStringLiteral("INFO|") + QLatin1String(kSuccess) + expected});

    const QJsonArray requests = m_peer.requests(QStringLiteral("/cityjson"));
    QCOMPARE(requests.size(), before + 1);
    const QJsonObject request = requests.last().toObject();
    QCOMPARE(request.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    QCOMPARE(request.value(QStringLiteral("query")).toString(), QStringLiteral("ie=utf-8"));
}

// Each row must end in the local fallback address with one log line. The oversized row starts with
// a valid answer, so only the 98,304 spaces after it can cause the rejection.
void tst_VornHostInfo::lookupFailures_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("no cip member") << "var x = {\"cid\": \"110000\"};" << 0 << false << kInvalid;
    QTest::newRow("close before open") << "} {\"cip\": \"203.0.113.7\"" << 0 << false << kInvalid;
    QTest::newRow("no braces") << "203.0.113.7" << 0 << false << kInvalid;
    QTest::newRow("empty reply") << "" << 0 << false << kInvalid;
    QTest::newRow("not json") << "{cip: 203.0.113.7}" << 0 << false << kInvalid;
    QTest::newRow("array inside") << "{[\"cip\"]}" << 0 << false << kInvalid;
    // The cut stops at the first closing brace, leaving {"geo": {"c": 1}, which is incomplete JSON
    // even though the full reply is valid.
    QTest::newRow("nested object cut") << "{\"geo\": {\"c\": 1}, \"cip\": \"203.0.113.7\"}" << 0 << false << kInvalid;
    QTest::newRow("connection refused") << "" << 0 << true << kInvalid;
    // The delay equals the time limit in lookupFailures(), so the lookup has to give up before the
    // reply arrives.
    QTest::newRow("too slow") << "{\"cip\": \"203.0.113.7\"}" << 1500 << false << kTimeout;
    // An address and then far more than any lookup answer holds: not read on.
    QTest::newRow("answer above its limit") << QStringLiteral("{\"cip\": \"203.0.113.7\"}") + QString(96 * 1024, ' ')
                                            << 0 << false << kInvalid;
}

void tst_VornHostInfo::lookupFailures()
{
    QFETCH(QString, body);
    QFETCH(int, delayMs);
    QFETCH(bool, refused);
    QFETCH(QString, logLine);

    QVERIFY(m_peer.configure({{QStringLiteral("cityjson_body"), body}, {QStringLiteral("cityjson_delay_ms"), delayMs}}));
    if (refused)
        VornHostInfo::setLookupUrlForTest(QStringLiteral("http://127.0.0.1:%1/cityjson?ie=utf-8").arg(closedPort()));

    // Times construction alone, where the lookup takes place.
    QElapsedTimer timer;
    timer.start();
    TestHostInfo info;
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(info.ipAdress(), QStringLiteral("10.0.0.8"));
    QCOMPARE(takeLogLines(), QStringList{QStringLiteral("INFO|") + logLine});
}

void tst_VornHostInfo::hardwareAddress_data()
{
    QTest::addColumn<QList<HostInterface>>("interfaces");
    QTest::addColumn<QString>("expected");

    QTest::newRow("virtual adapter first")
        << QList<HostInterface>{interface("VMware Network Adapter VMnet1", "00:50:56:C0:00:01", true, true, false),
                                interface("Ethernet", "52:54:00:AB:CD:EF", true, true, false)}
        << "52:54:00:AB:CD:EF";
    // Together with the row above, this pins the name match: "VMware Network Adapter VMnet1" is
    // skipped, "VMwareNet" is not.
    QTest::newRow("vmware without space counts")
        << QList<HostInterface>{interface("VMwareNet", "00:50:56:C0:00:02", true, true, false),
                                interface("Ethernet", "52:54:00:AB:CD:EF", true, true, false)}
        << "00:50:56:C0:00:02";
    // The loopback flag is false here, so only the name can exclude the adapter.
    QTest::newRow("loopback by name")
        << QList<HostInterface>{interface("Npcap Loopback Adapter", "02:00:4C:4F:4F:50", true, true, false),
                                interface("Wi-Fi", "52:54:00:00:00:01", true, true, false)}
        << "52:54:00:00:00:01";
    QTest::newRow("down and not running skipped")
        << QList<HostInterface>{interface("eth0", "52:54:00:00:00:02", false, false, false),
                                interface("eth1", "52:54:00:00:00:03", true, false, false),
                                interface("lo", "00:00:00:00:00:00", true, true, true),
                                interface("eth2", "52:54:00:00:00:04", true, true, false)}
        << "52:54:00:00:00:04";
    QTest::newRow("only loopback") << QList<HostInterface>{interface("lo", "00:00:00:00:00:00", true, true, true)}
                                   << QString();
    // The first qualifying interface decides even when its address is empty; eth0 is not tried,
    // and the time-based substitute is expected.
    QTest::newRow("first qualifying has no address")
        << QList<HostInterface>{interface("tun0", "", true, true, false),
                                interface("eth0", "52:54:00:00:00:05", true, true, false)}
        << QString();
}

void tst_VornHostInfo::hardwareAddress()
{
    QFETCH(QList<HostInterface>, interfaces);
    QFETCH(QString, expected);

    HostInterfaces::setInterfacesForTest(interfaces);
    // With no hardware address, the value is expected to be the current time in epoch seconds, so
    // it must lie between readings taken on either side of construction, bounds included.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    TestHostInfo info;
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    if (!expected.isEmpty()) {
        QCOMPARE(info.macAdress(), expected);
        return;
    }
    bool isNumber = false;
    const qint64 seconds = info.macAdress().toLongLong(&isNumber);
    QVERIFY2(isNumber, qPrintable(info.macAdress()));
    QVERIFY(seconds >= before && seconds <= after);
}

void tst_VornHostInfo::ownAddressFallback_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("last of two") << QStringList{"192.168.1.5", "127.0.0.1", "10.1.2.3", "fe80::1"} << "10.1.2.3";
    QTest::newRow("only loopback") << QStringList{"127.0.0.1", "::1"} << "127.0.0.1";
    QTest::newRow("nothing listed") << QStringList{} << "127.0.0.1";
    QTest::newRow("ipv6 ignored") << QStringList{"172.16.0.9", "2001:db8::7"} << "172.16.0.9";
}

// The empty reply set in init() makes the public lookup fail, which brings the listed addresses
// into play.
void tst_VornHostInfo::ownAddressFallback()
{
    QFETCH(QStringList, listed);
    QFETCH(QString, expected);

    HostInterfaces::setInterfacesForTest({interface("lo", "00:00:00:00:00:00", true, true, true)});
    HostInterfaces::setAddressesForTest(addresses(listed));
    TestHostInfo info;
    QCOMPARE(info.ipAdress(), expected);
}

void tst_VornHostInfo::productName()
{
    TestHostInfo info;
    QCOMPARE(info.productName(), QSysInfo::prettyProductName());
    QVERIFY(!info.productName().isEmpty());
}

// The reply must be set before the first instance() call, which does the lookup. No other test
// here may call instance(), or the object would already exist and the request count would not
// rise.
void tst_VornHostInfo::instanceAsksOnce()
{
    QVERIFY(m_peer.configure({{QStringLiteral("cityjson_body"), QStringLiteral("{\"cip\":\"203.0.113.9\"}")}}));
    const int before = m_peer.requests(QStringLiteral("/cityjson")).size();
    VornHostInfo *first = VornHostInfo::instance();
    VornHostInfo *second = VornHostInfo::instance();
    QCOMPARE(first, second);
    QCOMPARE(first->ipAdress(), QStringLiteral("203.0.113.9"));
    QCOMPARE(first->macAdress(), QStringLiteral("52:54:00:12:34:56"));
    QCOMPARE(m_peer.requests(QStringLiteral("/cityjson")).size(), before + 1);
}

// Runs with a QCoreApplication, so networking has an event loop but no display is needed.
QTEST_GUILESS_MAIN(tst_VornHostInfo)
#include "tst_vornhostinfo.moc"

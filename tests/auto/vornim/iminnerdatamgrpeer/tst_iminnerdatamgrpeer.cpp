// The chat data cache over a real quote connection: the Python quote-server
// peer decodes every request with its own protobuf runtime, answers the
// contact pages from a queue and pushes notices; chat.db is read back with
// the sqlite3 command.
#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"
#include "packetprocessor/packetprocessor.h"
#include "chatpeerlink.h"
#include "quotepeerprocess.h"
#include "threadpool/threadpool.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"

#include <QtTest>

using Imx::ImInnerDataMgr;

namespace {

// Upper bound for a single wait on the peer or on an event; longer steps use multiples of it, such
// as 3 for the login and 6 for a whole contact load.
constexpr int kEventTimeoutMs = 10000;
// Fixed wait after the expected events have come, so that a surplus request or signal has time to
// show up and fail the exact comparisons.
constexpr int kQuietMs = 500;
constexpr quint64 kOwn = 660021;
constexpr quint64 kFirstCustomer = 7000;
constexpr int kEditionAdviser = 4;

QJsonObject reply(const QString &message, const QString &text)
{
    return QJsonObject{{"message", QStringLiteral("QuoteProto.") + message}, {"text", text}};
}

// Customer i gets uid 7000 + i and nickname "c" + i, so customersPage(200, 50) holds uids 7200 to
// 7249. With count 0 the loop adds nothing and the page is a successful reply without customers.
QJsonObject customersPage(int first, int count)
{
    QString text = QStringLiteral("ret { err_code: 0 }");
    for (int i = first; i < first + count; ++i)
        text += QStringLiteral(" customers { userinfo { uid: %1 nickname: \"c%2\" } valid: 1 }")
                    .arg(kFirstCustomer + quint64(i)).arg(i);
    return reply(QStringLiteral("GetAllCustomersResponse"), text);
}

// Returns an empty array on a timeout or a nonzero exit code, which a caller can't tell from a
// statement that printed no rows.
QByteArray sqlite(const QString &file, const QString &sql)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {file, sql});
    if (!process.waitForFinished(kEventTimeoutMs) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

} // namespace

// QtTest runs the private slots in declaration order, with init() and cleanup() around each test
// and each data row. The peer, the connection and the cache singleton live through all of them, so
// a test has to leave the cache disconnected for the next one.
class tst_ImInnerDataMgrPeer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void contactPages_data();
    void contactPages();
    void twentyFailuresEndTheLoad();
    void pushesAfterASecondConnect();
    void disconnectStoresSessions();

private:
    // The decoded requests since the test began, as "cmd text" lines.
    QStringList requestLines();
    void load(const QJsonArray &pages);

    QTemporaryDir m_dir;
    QuotePeerProcess *m_peer = nullptr;
    PacketProcessor *m_processor = nullptr;
    // Index into the peer's event list where the current test begins; requestLines() skips
    // everything before it.
    int m_framesBefore = 0;
    // Signals and failure boxes as text lines in order of arrival, filled by the handlers that
    // init() installs.
    QStringList m_events;
    QList<QMetaObject::Connection> m_connections;
};

void tst_ImInnerDataMgrPeer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    VornUserDataMgr::getInstance()->setBaseDir(m_dir.path() + QStringLiteral("/base"));
    VornUserDataMgr::getInstance()->setCurrentUserId(QString::number(kOwn));
    ThreadPool::GetInstance()->Init(2);
    Vorncfg::getInstance()->setClientVersionType(kEditionAdviser);

    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    const QList<QPair<int, QString>> decoded = {{21009, "GetStaffIdentityRequest"},
                                                {21003, "GetAllCustomersRequest"},
                                                {20004, "GetUnreadConversationRequest"},
                                                {20010, "GetReadedStatusRequest"}};
    // Each command is awaited, so the peer can decode these requests before the client connects.
    for (const auto &d : decoded)
        QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "decode"}, {"cmd", d.first}, {"request", "QuoteProto." + d.second}},
                                       kEventTimeoutMs));
    // Standing replies by command number. The one for 21003 is a failure on purpose: a contact
    // load succeeds only with pages that load() has queued.
    const QList<QPair<int, QJsonObject>> canned = {
        {21009, reply("GetStaffIdentityResponse",
                      QStringLiteral("ret { err_code: 0 } staff { userinfo { uid: %1 nickname: \"me\" } valid: 1 role: 21 }").arg(kOwn))},
        {20004, reply("GetUnreadConversationResponse", QStringLiteral("ret { err_code: 0 } all_unread_count: 0"))},
        {20010, reply("GetReadedStatusResponse", QStringLiteral("ret { err_code: 0 }"))},
        {21003, reply("GetAllCustomersResponse", QStringLiteral("ret { err_code: -1 err_msg: \"down\" }"))}};
    for (const auto &c : canned)
        QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "reply"}, {"cmd", c.first}, {"reply", c.second}}, kEventTimeoutMs));

    QVERIFY(ChatPeerLink::connectAndLogIn(m_peer, m_processor, kOwn, 3 * kEventTimeoutMs,
                                          m_dir.path() + QStringLiteral("/user")));
}

void tst_ImInnerDataMgrPeer::init()
{
    m_framesBefore = m_peer->events().size();
    m_events.clear();
    Imx::FailureBox::setTestHook([this](const QString &, const QString &text) { m_events << QStringLiteral("box ") + text; });
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    // A success with empty text is recorded as "finished 0 " with a trailing space, which the
    // comparisons have to include.
    m_connections << connect(cache, &ImInnerDataMgr::signalFinishedRefreshMailList, this, [this](int code, const QString &text) {
        m_events << QStringLiteral("finished %1 %2").arg(code).arg(text);
    });
    m_connections << connect(cache, &ImInnerDataMgr::signalChangeUnreadMsg, this, [this] { m_events << QStringLiteral("unread"); });
    m_connections << connect(cache, &ImInnerDataMgr::signalMsgNotice, this, [this](unsigned int, const MsgNotice &n) {
        m_events << QStringLiteral("notice %1").arg(n.fromuid);
    });
}

void tst_ImInnerDataMgrPeer::cleanup()
{
    // Puts the cache back into the disconnected state, so that netIoReady(true) in the next test
    // starts a fresh load.
    ImInnerDataMgr::instance()->netIoReady(false);
    for (const auto &c : qAsConst(m_connections))
        disconnect(c);
    m_connections.clear();
    Imx::FailureBox::setTestHook(nullptr);
    // Let replies still on their way arrive and be dropped before the next test.
    QTest::qWait(kQuietMs);
}

void tst_ImInnerDataMgrPeer::cleanupTestCase()
{
    // The client side goes before the peer it talks to. Both pointers start as null, so this also
    // works if initTestCase() stopped early.
    delete m_processor;
    delete m_peer;
}

QStringList tst_ImInnerDataMgrPeer::requestLines()
{
    QStringList lines;
    const QList<QJsonObject> all = m_peer->events();
    // Keeps only frames with commands 20000 to 21999, so other traffic doesn't disturb the
    // comparisons. A request with empty text, such as 21009, is trimmed to its bare number.
    for (int i = m_framesBefore; i < all.size(); ++i) {
        const QJsonObject e = all.at(i);
        const int cmd = e.value("cmd").toInt();
        if (e.value("event").toString() == QLatin1String("frame") && cmd >= 20000 && cmd < 22000)
            lines << QStringLiteral("%1 %2").arg(cmd).arg(e.value("text").toString()).trimmed();
    }
    return lines;
}

// A failed check in here returns only from load(); the calling test is marked as failed but still
// runs on.
void tst_ImInnerDataMgrPeer::load(const QJsonArray &pages)
{
    // The pages must be queued before netIoReady(true), or the first contact request would get the
    // canned failure.
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "queue"}, {"cmd", 21003}, {"replies", pages}}, kEventTimeoutMs));
    ImInnerDataMgr::instance()->netIoReady(true);
    QTRY_VERIFY_WITH_TIMEOUT(!m_events.filter(QStringLiteral("finished")).isEmpty(), 6 * kEventTimeoutMs);
    // The finished signal isn't the end of the traffic: requests may still reach the peer, and a
    // second signal would show up here.
    QTest::qWait(kQuietMs);
}

void tst_ImInnerDataMgrPeer::contactPages_data()
{
    QTest::addColumn<int>("customers");
    QTest::addColumn<QStringList>("starts");
    // A full page of 100 leads to another request and a shorter one ends the load. 250 gives pages
    // of 100, 100 and 50; exactly 200 needs a third, empty page to find the end; 99 stops after
    // the first.
    QTest::newRow("250") << 250 << QStringList{"0", "100", "200"};
    QTest::newRow("exactly 200") << 200 << QStringList{"0", "100", "200"};
    QTest::newRow("99") << 99 << QStringList{"0"};
}

void tst_ImInnerDataMgrPeer::contactPages()
{
    QFETCH(int, customers);
    QFETCH(QStringList, starts);
    QJsonArray pages;
    // The <= matters for multiples of 100: with 200 customers, first = 200 still queues a page of
    // 0, which answers the third request.
    for (int first = 0; first <= customers; first += 100)
        pages << customersPage(first, qMin(100, customers - first));
    load(pages);
    QCOMPARE(m_events.filter(QStringLiteral("finished")), QStringList{QStringLiteral("finished 0 ")});
    QCOMPARE(ImInnerDataMgr::instance()->getMailListCount(), customers);

    QStringList expected{QStringLiteral("21009")};
    for (int i = 0; i < starts.size(); ++i) {
        // start 0 is the default of an optional field and still sent.
        expected << QStringLiteral("21003 start: %1 count: 100").arg(starts.at(i));
        // The 20004 and 20010 pair is expected twice, once after the first page and once after the
        // last. With a single page the two pairs follow each other directly.
        if (i == 0)
            expected << QStringLiteral("20004 device: 4") << QStringLiteral("20010 suid: %1").arg(kOwn);
    }
    expected << QStringLiteral("20004 device: 4") << QStringLiteral("20010 suid: %1").arg(kOwn);
    QCOMPARE(requestLines(), expected);
}

void tst_ImInnerDataMgrPeer::twentyFailuresEndTheLoad()
{
    // Nothing queued: every contact page request gets the canned failure.
    load(QJsonArray());
    QCOMPARE(m_events.filter(QStringLiteral("finished")),
             QStringList{QStringLiteral("finished -1 获取通讯录失败,请退出重新登陆")});
    // Both counts being 20 means that each contact request asked for start 0: a failed page is
    // retried and never skipped.
    QCOMPARE(requestLines().filter(QStringLiteral("21003 start: 0 count: 100")).size(), 20);
    QCOMPARE(requestLines().filter(QStringLiteral("21003")).size(), 20);
    QCOMPARE(ImInnerDataMgr::instance()->getMailListCount(), 0);
}

void tst_ImInnerDataMgrPeer::pushesAfterASecondConnect()
{
    load(QJsonArray{customersPage(0, 3)});
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    // A second connect without a disconnect in between must not make the cache handle a push
    // twice.
    cache->netIoReady(true);
    QTest::qWait(kQuietMs);
    // Drops the events of the load, because the list is compared as a whole below.
    m_events.clear();
    const QString contact = QString::number(kFirstCustomer + 1);
    m_peer->command(QJsonObject{{"op", "send"}, {"cmd", 20006}, {"seq", 0},
                                {"reply", reply("MsgNotice", "svrmsgid: 5 fromuid: " + contact + " touid: 1 type: 1")}});
    m_peer->command(QJsonObject{{"op", "send"}, {"cmd", 20006}, {"seq", 0},
                                {"reply", reply("MsgNotice", "svrmsgid: 6 fromuid: " + contact + " touid: 1 type: 0")}});
    // Waits for at least two events rather than exactly two, so that a surplus one fails the
    // comparison and not the wait.
    QTRY_VERIFY_WITH_TIMEOUT(m_events.size() >= 2, kEventTimeoutMs);
    QTest::qWait(kQuietMs);
    QCOMPARE(m_events, (QStringList{QStringLiteral("notice ") + contact, QStringLiteral("unread")}));
    // Two messages were pushed from uid 7001, but only one may count as unread.
    QCOMPARE(cache->getNormalMsgUnReadedCount(), 1);
    QCOMPARE(cache->getnormalMsgUnReadedMap().value(kFirstCustomer + 1), 1);
    // The pushes carry only the uid, so "c1" has to come from the loaded contact.
    QCOMPARE(cache->getConversationVec().first().displayName, QStringLiteral("c1"));
}

void tst_ImInnerDataMgrPeer::disconnectStoresSessions()
{
    // Earlier tests stored sessions of their own; the list starts from them.
    const QString db = m_dir.path() + QStringLiteral("/user/history/chat.db");
    sqlite(db, QStringLiteral("DELETE FROM session_table;"));
    load(QJsonArray{customersPage(0, 3)});
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    cache->apendConversationVec({kFirstCustomer, kFirstCustomer + 1, kFirstCustomer + 2});
    // The database is read right after this call, so the sessions must be stored by the time it
    // returns.
    cache->netIoReady(false);
    // sqlite3 prints columns separated by "|" and one row per line, so the first row is
    // "7000|660021". Ordering by rowid also checks that the sessions keep their order.
    QCOMPARE(sqlite(db, QStringLiteral("SELECT uid, fromuid FROM session_table ORDER BY rowid;")),
             QStringLiteral("%1|%4\n%2|%4\n%3|%4\n").arg(kFirstCustomer).arg(kFirstCustomer + 1).arg(kFirstCustomer + 2).arg(kOwn).toUtf8());
    QVERIFY(cache->getMailListVec().isEmpty());
    QVERIFY(cache->getDagnosticUnReadedMap().isEmpty());
    QCOMPARE(cache->getNormalMsgUnReadedCount(), 0);
}

QTEST_MAIN(tst_ImInnerDataMgrPeer)
#include "tst_iminnerdatamgrpeer.moc"

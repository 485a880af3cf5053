// The chat data cache against a scripted server: requests are taken from the
// request manager's recorder and answered through its injector; what the
// cache stores is read back from chat.db with the sqlite3 command, and head
// downloads are counted by a Python HTTP server on 127.0.0.1.
#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "helpers/imclock.h"
#include "immsgmanager/immsghistory.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"
#include "pythonpeer.h"
#include "resource/resourcehelper.h"
#include "threadpool/threadpool.h"
#include "vornauthenopt.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using Imx::ImInnerDataMgr;

namespace {

constexpr quint64 kOwn = 880077;
constexpr quint64 kOther = 990011;
constexpr quint64 kFirstCustomer = 5000;
constexpr int kSqliteTimeoutMs = 10000;
constexpr int kQuietMs = 300;
constexpr int kEditionAdviser = 4;
constexpr int kEditionCustomer = 1;

QByteArray sqlite(const QString &file, const QString &sql)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {file, sql});
    if (!process.waitForFinished(kSqliteTimeoutMs) || process.exitCode() != 0) {
        qWarning() << "sqlite3 failed:" << process.readAllStandardError();
        return {};
    }
    return process.readAllStandardOutput();
}

Customer customer(quint64 uid, const std::string &name, const std::string &nickname, const std::string &url = {})
{
    Customer c;
    c.userinfo.uid = uid;
    c.userinfo.name = name;
    c.userinfo.nickname = nickname;
    c.userinfo.url = url;
    c.valid = 1;
    return c;
}

MsgNotice notice(quint64 from, int type)
{
    MsgNotice n;
    n.fromuid = from;
    n.touid = kOwn;
    n.svrmsgid = 42;
    n.type = type;
    return n;
}

QString uidList(const QVector<Imx::InnerCustomer> &contacts)
{
    QStringList out;
    for (const Imx::InnerCustomer &c : contacts)
        out << QString::number(c.customer.userinfo.uid);
    return out.join(QLatin1Char(','));
}

} // namespace

class tst_ImInnerDataMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void selfUidIsAllOnesUntilLoaded();
    void onlyFailuresCountTowardsTheLimit_data();
    void onlyFailuresCountTowardsTheLimit();
    void noticesCountAndSignalInOrder();
    void secondConnectKeepsOneListener();
    void receiptsCreateMarksThatReadNothing();
    void failedCountsShowOneBoxAndKeepTheMaps_data();
    void failedCountsShowOneBoxAndKeepTheMaps();
    void unreadLoadKeepsContactsOnly();
    void unreadEntriesCountAsTheyCame_data();
    void unreadEntriesCountAsTheyCame();
    void storedSessionsSurviveAnEarlyPush_data();
    void storedSessionsSurviveAnEarlyPush();
    void pagingEndsWhenAPageBringsNoOneNew_data();
    void pagingEndsWhenAPageBringsNoOneNew();
    void pagingStopsAtThePageLimit();
    void settersOnMissingEntriesDoNothing();
    void conversationRowsKeepTheirOrder();
    void randomOperationsKeepTotalsEqualToSums();
    void headIcons_data();
    void headIcons();
    void ownHeadIsFetchedOncePerLoad();
    void customerSideLoadAndConversations();
    void disconnectSavesSessionsAndClears();
    void readMarksOfThisAccountOnly();
    void diagnosedCountsAreStored();

private:
    // Every recorded request of a command, oldest first.
    QList<IMMsgManager::TestRequest> requests(int cmd) const;
    // The newest still pending request of a command, or id 0.
    IMMsgManager::TestRequest pending(int cmd) const;
    template<class Reply>
    bool answer(int cmd, const Reply &reply)
    {
        const IMMsgManager::TestRequest r = pending(cmd);
        return r.id != 0 && IMMsgManager::instance()->injectReplyForTest(r.id, reply);
    }
    // Drives an adviser-side load with `count` customers; `fail` says which
    // contact-list requests (0-based) are answered with an error.
    void adviserLoad(int count, const QSet<int> &fail = {}, const std::string &selfUrl = {});
    QString dbFile() const { return m_dir.path() + QStringLiteral("/user/history/chat.db"); }
    QJsonObject headStats();

    QTemporaryDir m_dir;
    QProcess m_server;
    quint16 m_port = 0;
    QList<IMMsgManager::TestRequest> m_requests;
    QStringList m_events;
    QList<QPair<QString, QString>> m_boxes;
    QList<QMetaObject::Connection> m_connections;
};

void tst_ImInnerDataMgr::initTestCase()
{
    QVERIFY(m_dir.isValid());
    VornUserDataMgr::getInstance()->setBaseDir(m_dir.path() + QStringLiteral("/base"));
    VornUserDataMgr::getInstance()->setCurrentUserId(QString::number(kOwn));
    ThreadPool::GetInstance()->Init(2);
    m_port = PythonPeer::start(m_server, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/resource_server.py"));
    QVERIFY(m_port != 0);

    IMMsgManager *manager = IMMsgManager::instance();
    manager->setPacketProcessor(nullptr); // makes the request sender that holds the own id
    manager->requestSender()->setUserId(kOwn);
    manager->initialization(m_dir.path() + QStringLiteral("/user"));
    QVERIFY(QFile::exists(dbFile()));
}

void tst_ImInnerDataMgr::init()
{
    Vorncfg::getInstance()->setClientVersionType(kEditionAdviser);
    m_requests.clear();
    m_events.clear();
    m_boxes.clear();
    IMMsgManager::instance()->setRequestRecorderForTest(
        [this](const IMMsgManager::TestRequest &r) { m_requests << r; });
    Imx::FailureBox::setTestHook([this](const QString &title, const QString &text) { m_boxes.append({title, text}); });
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    m_connections << connect(cache, &ImInnerDataMgr::signalFinishedRefreshMailList, this,
                             [this](int code, const QString &text) { m_events << QStringLiteral("finished %1 %2").arg(code).arg(text); });
    m_connections << connect(cache, &ImInnerDataMgr::signalChangeUnreadMsg, this, [this] { m_events << QStringLiteral("unread"); });
    m_connections << connect(cache, &ImInnerDataMgr::signalMsgNotice, this, [this](unsigned int id, const MsgNotice &n) {
        m_events << QStringLiteral("notice %1 %2").arg(id).arg(n.fromuid);
    });
    m_connections << connect(cache, &ImInnerDataMgr::signalZGMsgNotice, this, [this](unsigned int id, const MsgNotice &n) {
        m_events << QStringLiteral("zgnotice %1 %2").arg(id).arg(n.fromuid);
    });
    m_connections << connect(cache, &ImInnerDataMgr::signalReadedStatus, this, [this](unsigned int id, const MsgReadedNotice &n) {
        m_events << QStringLiteral("readed %1 %2 %3").arg(id).arg(n.suid).arg(n.msgid);
    });
    sqlite(dbFile(), QStringLiteral("DELETE FROM session_table; DELETE FROM alreadmsg_table; DELETE FROM zhengu_table;"));
}

void tst_ImInnerDataMgr::cleanup()
{
    ImInnerDataMgr::instance()->netIoReady(false);
    for (const auto &c : qAsConst(m_connections))
        disconnect(c);
    m_connections.clear();
    IMMsgManager::instance()->setRequestRecorderForTest(nullptr);
    Imx::FailureBox::setTestHook(nullptr);
    Imx::ImClock::clearForTest();
    VornAuthenOpt::instance()->resetForTest();
}

void tst_ImInnerDataMgr::cleanupTestCase()
{
    PythonPeer::stop(m_server);
}

QList<IMMsgManager::TestRequest> tst_ImInnerDataMgr::requests(int cmd) const
{
    QList<IMMsgManager::TestRequest> out;
    for (const auto &r : m_requests) {
        if (r.cmd == cmd)
            out << r;
    }
    return out;
}

IMMsgManager::TestRequest tst_ImInnerDataMgr::pending(int cmd) const
{
    for (int i = m_requests.size() - 1; i >= 0; --i) {
        if (m_requests.at(i).cmd == cmd && IMMsgManager::instance()->isPendingForTest(m_requests.at(i).id))
            return m_requests.at(i);
    }
    return {};
}

void tst_ImInnerDataMgr::adviserLoad(int count, const QSet<int> &fail, const std::string &selfUrl)
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    cache->netIoReady(true);
    GetStaffIdentityResponse self;
    self.staff.userinfo.uid = kOwn;
    self.staff.userinfo.nickname = "me";
    self.staff.userinfo.url = selfUrl;
    self.staff.role = 21;
    QVERIFY(answer(21009, self));
    int asked = 0;
    for (int guard = 0; guard < 1000; ++guard) {
        const IMMsgManager::TestRequest r = pending(21003);
        if (r.id == 0)
            break;
        GetAllCustomersResponse page;
        if (fail.contains(asked++)) {
            page.err_code = -1;
        } else {
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("start: (\\d+)")).match(r.text);
            const int start = m.hasMatch() ? m.captured(1).toInt() : 0;
            for (int i = start; i < qMin(count, start + 100); ++i)
                page.customers << customer(kFirstCustomer + i, i % 2 ? "" : "name" + std::to_string(i),
                                           "nick" + std::to_string(i));
        }
        QVERIFY(IMMsgManager::instance()->injectReplyForTest(r.id, page));
    }
}

QJsonObject tst_ImInnerDataMgr::headStats()
{
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(
        manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/stats").arg(m_port)))));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    if (!done.wait(5000))
        return {};
    return QJsonDocument::fromJson(reply->readAll()).object();
}

void tst_ImInnerDataMgr::selfUidIsAllOnesUntilLoaded()
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    QCOMPARE(cache->getSelfInfo().userinfo.uid, ~quint64(0));
    adviserLoad(3);
    QCOMPARE(cache->getSelfInfo().userinfo.uid, kOwn);
    cache->netIoReady(false);
    QCOMPARE(cache->getSelfInfo().userinfo.uid, ~quint64(0));
    QCOMPARE(cache->getMailListCount(), 0);
}

void tst_ImInnerDataMgr::onlyFailuresCountTowardsTheLimit_data()
{
    QTest::addColumn<int>("customers");
    QTest::addColumn<QList<int>>("failing");
    QTest::addColumn<QString>("finished");
    QTest::addColumn<int>("contacts");
    QTest::addColumn<int>("requests");

    QList<int> nineteen;
    for (int i = 0; i < 19; ++i)
        nineteen << i;
    QList<int> twenty = nineteen;
    twenty << 19;
    // 25 full pages, then one failure: the load starts over and completes.
    QTest::newRow("long list, one failure") << 2550 << QList<int>{25} << "finished 0 " << 2550 << 26 + 26;
    QTest::newRow("19 failures") << 150 << nineteen << "finished 0 " << 150 << 19 + 2;
    QTest::newRow("20 failures") << 150 << twenty << QStringLiteral("finished -1 获取通讯录失败,请退出重新登陆") << 0 << 20;
    // Failures spread over the load still add up.
    QTest::newRow("failures between pages") << 250 << QList<int>{1, 3, 5} << "finished 0 " << 250 << 3 * 2 + 3;
}

void tst_ImInnerDataMgr::onlyFailuresCountTowardsTheLimit()
{
    QFETCH(int, customers);
    QFETCH(QList<int>, failing);
    QFETCH(QString, finished);
    QFETCH(int, contacts);
    QFETCH(int, requests);
    adviserLoad(customers, QSet<int>(failing.cbegin(), failing.cend()));
    QCOMPARE(m_events.filter(QStringLiteral("finished")), QStringList{finished});
    QCOMPARE(ImInnerDataMgr::instance()->getMailListCount(), contacts);
    QCOMPARE(ImInnerDataMgr::instance()->getMailListVec().size(), contacts);
    QCOMPARE(this->requests(21003).size(), requests);
}

void tst_ImInnerDataMgr::noticesCountAndSignalInOrder()
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    adviserLoad(3);
    m_events.clear();
    IMMsgManager *manager = IMMsgManager::instance();
    const quint64 contact = kFirstCustomer + 1;

    manager->injectMsgNoticeForTest(7, notice(contact, 0));
    QCOMPARE(m_events, (QStringList{QStringLiteral("notice 7 %1").arg(contact), QStringLiteral("unread")}));
    QCOMPARE(cache->getnormalMsgUnReadedMap().value(contact), 1);
    QCOMPARE(cache->getNormalMsgUnReadedCount(), 1);
    QCOMPARE(cache->getConversationVec().size(), 1);
    QCOMPARE(cache->getConversationVec().first().uid, contact);
    QCOMPARE(cache->getConversationVec().first().displayName, QStringLiteral("nick1"));

    manager->injectMsgNoticeForTest(8, notice(contact, 0));
    QCOMPARE(cache->getnormalMsgUnReadedMap().value(contact), 2);
    QCOMPARE(cache->getConversationVec().size(), 1);

    m_events.clear();
    manager->injectMsgNoticeForTest(9, notice(contact, 1));
    QCOMPARE(m_events, QStringList{QStringLiteral("zgnotice 9 %1").arg(contact)});
    manager->injectMsgNoticeForTest(10, notice(contact, 2));
    QCOMPARE(m_events.mid(1), (QStringList{QStringLiteral("notice 10 %1").arg(contact), QStringLiteral("unread")}));
    QCOMPARE(cache->getNormalMsgUnReadedCount(), 2);

    // Not a contact: counted, but no row.
    manager->injectMsgNoticeForTest(11, notice(424242, 0));
    QCOMPARE(cache->getNormalMsgUnReadedCount(), 3);
    QCOMPARE(cache->getConversationVec().size(), 1);
}

void tst_ImInnerDataMgr::secondConnectKeepsOneListener()
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    IMMsgManager *manager = IMMsgManager::instance();
    const int before = manager->msgListenerCountForTest();
    adviserLoad(2);
    cache->netIoReady(true);
    QCOMPARE(manager->msgListenerCountForTest(), before + 1);
    QCOMPARE(manager->readedListenerCountForTest(), 1);
    // A reconnect with contacts reloads only the counts.
    QCOMPARE(requests(21009).size(), 1);
    QVERIFY(pending(20004).id != 0);
    QVERIFY(pending(20010).id != 0);
    manager->injectMsgNoticeForTest(1, notice(kFirstCustomer, 0));
    QCOMPARE(cache->getNormalMsgUnReadedCount(), 1);
    cache->netIoReady(false);
    QCOMPARE(manager->msgListenerCountForTest(), before);
    QCOMPARE(manager->readedListenerCountForTest(), 0);
}

void tst_ImInnerDataMgr::receiptsCreateMarksThatReadNothing()
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    adviserLoad(2);
    m_events.clear();
    MsgReadedNotice receipt;
    receipt.suid = 777;
    receipt.msgid = 500;
    receipt.type = 0;
    IMMsgManager::instance()->injectMsgReadedNoticeForTest(3, receipt);
    QCOMPARE(m_events, QStringList{QStringLiteral("readed 3 777 500")});
    QVERIFY(cache->isReaded(777, 500, false));
    QVERIFY(!cache->isReaded(777, 501, false));
    QVERIFY(!cache->isReaded(777, 1, true));
    QCOMPARE(cache->readMarksForTest().value(777).zgmsgid, quint64(0));

    receipt.type = 1;
    receipt.msgid = 900;
    IMMsgManager::instance()->injectMsgReadedNoticeForTest(4, receipt);
    QCOMPARE(m_events.size(), 1);
    QVERIFY(!cache->isReaded(777, 900, true));
    QVERIFY(!cache->isReaded(778, 0, false));
}

void tst_ImInnerDataMgr::failedCountsShowOneBoxAndKeepTheMaps_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("unread, known code") << 20004 << -5 << "x" << QStringLiteral("获取普通消息未读失败： 无效的操作权限");
    QTest::newRow("unread, server text") << 20004 << 9 << "busy" << QStringLiteral("获取普通消息未读失败：busy");
    QTest::newRow("read marks") << 20010 << -1 << "" << QStringLiteral("获取自己发送的普通消息已读状态：失败");
}

void tst_ImInnerDataMgr::failedCountsShowOneBoxAndKeepTheMaps()
{
    QFETCH(int, cmd);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, text);
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    adviserLoad(2);
    GetReadedStatusResponse marks;
    marks.readed_data << ReadedStatusData{kFirstCustomer, 70};
    QVERIFY(answer(20010, marks));
    cache->setNormalMsgUnReadedMap({{kFirstCustomer, 4}});
    m_events.clear();

    bool answered = false;
    if (cmd == 20004) {
        GetUnreadConversationResponse r;
        r.err_code = code;
        r.err_msg = message.toStdString();
        answered = answer(cmd, r);
    } else {
        cache->netIoReady(true); // asks again
        GetReadedStatusResponse r;
        r.err_code = code;
        r.err_msg = message.toStdString();
        answered = answer(cmd, r);
    }
    QVERIFY(answered);
    QCOMPARE(m_boxes, (QList<QPair<QString, QString>>{{QStringLiteral("系统提示"), text}}));
    QVERIFY(m_events.isEmpty());
    QCOMPARE(cache->getNormalMsgUnReadedCount(), 4);
    QVERIFY(cache->isReaded(kFirstCustomer, 70, false));
}

void tst_ImInnerDataMgr::unreadLoadKeepsContactsOnly()
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    adviserLoad(3);
    m_events.clear();
    GetUnreadConversationResponse r;
    r.unread_conversations << UnreadConversation{kFirstCustomer, 2, 0} << UnreadConversation{kFirstCustomer + 2, 5, 0}
                           << UnreadConversation{999999, 7, 0};
    r.unprocess_conversations << UnreadConversation{kFirstCustomer + 1, 9, 0};
    r.all_unread_count = 14;
    QVERIFY(answer(20004, r));
    QCOMPARE(cache->getnormalMsgUnReadedMap(), (QMap<quint64, int>{{kFirstCustomer, 2}, {kFirstCustomer + 2, 5}}));
    QCOMPARE(cache->getNormalMsgUnReadedCount(), 7);
    QCOMPARE(m_events, QStringList{QStringLiteral("unread")});
}

void tst_ImInnerDataMgr::settersOnMissingEntriesDoNothing()
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    cache->setNormalMsgUnReadedMap({{1, 3}, {2, 1}});
    m_events.clear();
    cache->setNormalMsgUnReaded(1, 0);
    QCOMPARE(cache->getNormalMsgUnReadedCount(), 1);
    QVERIFY(!cache->getnormalMsgUnReadedMap().contains(1));
    QCOMPARE(m_events, QStringList{QStringLiteral("unread")});
    cache->setNormalMsgUnReaded(1, 5);
    cache->setDagnosticUnReaded(1, 5);
    cache->subUnDiagnosticstockUser(1, 1);
    QCOMPARE(m_events.size(), 1);
    QCOMPARE(cache->getNormalMsgUnReadedCount(), 1);

    cache->setImgCache(QString(), QStringLiteral("/x.png"));
    cache->setImgCache(QStringLiteral("http://a/b.png"), QString());
    QString out = QStringLiteral("kept");
    QVERIFY(!cache->getImgCache(QStringLiteral("http://a/b.png"), out));
    QCOMPARE(out, QStringLiteral("kept"));
    cache->setImgCache(QStringLiteral("http://a/b.png"), QStringLiteral("/b.png"));
    QVERIFY(cache->getImgCache(QStringLiteral("http://a/b.png"), out));
    QCOMPARE(out, QStringLiteral("/b.png"));
}

void tst_ImInnerDataMgr::conversationRowsKeepTheirOrder()
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    adviserLoad(6);
    const auto row = [](quint64 uid) {
        Imx::UserItem item;
        item.uid = uid;
        return item;
    };
    const auto uids = [cache] {
        QList<quint64> out;
        for (const Imx::UserItem &item : cache->getConversationVec())
            out << item.uid - kFirstCustomer;
        return out;
    };
    cache->prependConversationVec({row(kFirstCustomer + 0), row(kFirstCustomer + 1)});
    cache->apendConversationVec({kFirstCustomer + 2});
    QCOMPARE(uids(), (QList<quint64>{1, 0, 2}));
    cache->prependConversationVec({row(kFirstCustomer + 3), row(kFirstCustomer + 0)});
    IMMsgManager::instance()->injectMsgNoticeForTest(1, notice(kFirstCustomer + 4, 0));
    cache->prependConversationVec({row(kFirstCustomer + 5)});
    QCOMPARE(uids(), (QList<quint64>{5, 4, 3, 1, 0, 2}));
    cache->prependConversationVec({row(kFirstCustomer + 2)});
    cache->setConversationVec({row(kFirstCustomer + 2), row(kFirstCustomer + 1)});
    QCOMPARE(uids(), (QList<quint64>{2, 1}));
}

// The test keeps its own copy of the four maps, changed by the rules each
// operation follows, and checks maps and totals against it: a total is
// compared with a sum the cache did not compute.
void tst_ImInnerDataMgr::randomOperationsKeepTotalsEqualToSums()
{
    constexpr int kContacts = 20;
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    adviserLoad(kContacts);
    QRandomGenerator random(20261218);
    IMMsgManager *manager = IMMsgManager::instance();
    using Map = QMap<quint64, int>;
    Map normal, diagUnread, diagnosed, pending;
    const auto setExisting = [](Map &map, quint64 uid, int n) {
        if (!map.contains(uid))
            return;
        if (n <= 0)
            map.remove(uid);
        else
            map[uid] = n;
    };
    const auto isContact = [](quint64 uid) { return uid < kFirstCustomer + kContacts; };
    const auto total = [](const Map &map) {
        qint64 sum = 0;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            sum += it.value();
        return sum;
    };
    for (int step = 0; step < 3000; ++step) {
        const quint64 uid = kFirstCustomer + random.bounded(25); // some are no contacts
        const int n = random.bounded(-3, 6);
        const int k = qAbs(n) + 1;
        const int op = random.bounded(12);
        switch (op) {
        case 0:
            cache->setNormalMsgUnReaded(uid, n);
            setExisting(normal, uid, n);
            break;
        case 1:
            cache->setDagnosticUnReaded(uid, n);
            setExisting(diagUnread, uid, n);
            break;
        case 2:
            cache->plusUnDiagnosticstockUser(uid, k);
            pending[uid] += k;
            break;
        case 3:
            cache->subUnDiagnosticstockUser(uid, n);
            setExisting(pending, uid, pending.value(uid) - n);
            break;
        case 4:
            cache->plusDiagnosticstockUser(uid, k);
            diagnosed[uid] += k;
            break;
        case 5: {
            const int type = random.bounded(3);
            manager->injectMsgNoticeForTest(1, notice(uid, type));
            if (type == 0)
                normal[uid] += 1;
            break;
        }
        case 6:
            cache->setDagnosticUnReadedMap({{uid, k}, {uid + 1, 2}});
            diagUnread = Map{{uid, k}, {uid + 1, 2}};
            break;
        case 7:
            cache->setUnDiagnosticstockUserMap({{uid, k}});
            pending = Map{{uid, k}};
            break;
        case 8: {
            cache->netIoReady(true);
            GetUnreadConversationResponse r;
            r.unread_conversations << UnreadConversation{uid, unsigned(k), 0} << UnreadConversation{uid + 30, 4, 0};
            r.all_unread_count = 1000; // a server total that disagrees with its rows
            QVERIFY(answer(20004, r));
            normal.clear();
            if (isContact(uid))
                normal.insert(uid, k);
            break;
        }
        case 9:
            cache->setDiagnosticstockUserMap({{uid, 2}});
            diagnosed = Map{{uid, 2}};
            break;
        case 10:
            cache->setNormalMsgUnReadedMap({{uid, k}});
            normal = Map{{uid, k}};
            break;
        default:
            // Non-empty once anything was counted, so nothing is read back
            // from chat.db; while empty, chat.db holds nothing either.
            cache->getDiagnosticstockUserMap();
            break;
        }
        const QString where = QStringLiteral("step %1 op %2").arg(step).arg(op);
        QVERIFY2(cache->getnormalMsgUnReadedMap() == normal, qPrintable(where));
        QVERIFY2(cache->getDagnosticUnReadedMap() == diagUnread, qPrintable(where));
        QVERIFY2(cache->getDiagnosticstockUserMap() == diagnosed, qPrintable(where));
        QVERIFY2(cache->getUnDiagnosticstockUserMap() == pending, qPrintable(where));
        QVERIFY2(cache->getNormalMsgUnReadedCount() == total(normal), qPrintable(where));
        QVERIFY2(cache->getTotalDagnosticUnReadedCount() == total(diagUnread), qPrintable(where));
        QVERIFY2(cache->getTotalDiagnosticMsgCount() == total(diagnosed), qPrintable(where));
        QVERIFY2(cache->getTotalUnDiagnosticMsgCount() == total(pending), qPrintable(where));
        if (op == 0 || op == 1 || op == 3) {
            for (const auto *map : {&cache->getnormalMsgUnReadedMap(), &cache->getDagnosticUnReadedMap(),
                                    &cache->getUnDiagnosticstockUserMap()})
                QVERIFY2(map->value(uid, 1) >= 1, qPrintable(where));
        }
    }
}

void tst_ImInnerDataMgr::unreadEntriesCountAsTheyCame_data()
{
    QTest::addColumn<quint32>("second");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("total");
    // The first contact always has 4 unread.
    QTest::newRow("no count: nothing unread") << imnotset::kUInt << -1 << 4;
    QTest::newRow("zero") << 0u << -1 << 4;
    QTest::newRow("three") << 3u << 3 << 7;
    QTest::newRow("beyond any int") << 0xFFFFFFFEu << ImInnerDataMgr::kMaxUnreadCount << 4 + ImInnerDataMgr::kMaxUnreadCount;
}

void tst_ImInnerDataMgr::unreadEntriesCountAsTheyCame()
{
    QFETCH(quint32, second);
    QFETCH(int, stored);
    QFETCH(int, total);
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    adviserLoad(3);
    GetUnreadConversationResponse r;
    UnreadConversation counted{kFirstCustomer, 4, 0};
    UnreadConversation other;
    other.uid = kFirstCustomer + 1;
    other.unread_count = second;
    r.unread_conversations << counted << other;
    QVERIFY(answer(20004, r));
    QCOMPARE(cache->getnormalMsgUnReadedMap().value(kFirstCustomer + 1, -1), stored);
    QCOMPARE(cache->getNormalMsgUnReadedCount(), total);
    for (int value : cache->getnormalMsgUnReadedMap())
        QVERIFY(value >= 1);
    // A pushed message adds one to whatever the load left.
    IMMsgManager::instance()->injectMsgNoticeForTest(1, notice(kFirstCustomer + 1, 0));
    QCOMPARE(cache->getNormalMsgUnReadedCount(), total + (stored == ImInnerDataMgr::kMaxUnreadCount ? 0 : 1));
}

void tst_ImInnerDataMgr::storedSessionsSurviveAnEarlyPush_data()
{
    QTest::addColumn<quint64>("pushed");
    QTest::addColumn<QList<quint64>>("rows");
    const quint64 a = kFirstCustomer, b = kFirstCustomer + 1, c = kFirstCustomer + 2;
    QTest::newRow("a new peer goes in front") << c << QList<quint64>{c, a, b};
    QTest::newRow("a stored peer keeps its row") << b << QList<quint64>{a, b};
}

// A message pushed before any page has asked for the conversation list must
// join the stored sessions, not replace them in chat.db.
void tst_ImInnerDataMgr::storedSessionsSurviveAnEarlyPush()
{
    QFETCH(quint64, pushed);
    QFETCH(QList<quint64>, rows);
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    sqlite(dbFile(), QStringLiteral("INSERT INTO session_table (uid, fromuid, topflag, timestamp) VALUES "
                                    "(%1, %3, 0, 100), (%2, %3, 0, 200);")
                         .arg(kFirstCustomer).arg(kFirstCustomer + 1).arg(kOwn));
    adviserLoad(3);
    IMMsgManager::instance()->injectMsgNoticeForTest(1, notice(pushed, 0));
    QCOMPARE(cache->getNormalMsgUnReadedCount(), 1);
    cache->netIoReady(false);

    QStringList expected;
    for (quint64 uid : rows)
        expected << QString::number(uid);
    QCOMPARE(QString::fromUtf8(sqlite(dbFile(), QStringLiteral("SELECT uid FROM session_table WHERE fromuid = %1 "
                                                               "ORDER BY rowid;").arg(kOwn)))
                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             expected);
}

void tst_ImInnerDataMgr::pagingEndsWhenAPageBringsNoOneNew_data()
{
    QTest::addColumn<int>("shift");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("contacts");
    // The server answers every page with 100 customers starting at
    // (request number * shift), whatever `start` says.
    QTest::newRow("the same page every time") << 0 << 2 << 100;
    QTest::newRow("half of each page is known") << 50 << 7 << 350;
}

void tst_ImInnerDataMgr::pagingEndsWhenAPageBringsNoOneNew()
{
    QFETCH(int, shift);
    QFETCH(int, requests);
    QFETCH(int, contacts);
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    cache->netIoReady(true);
    GetStaffIdentityResponse self;
    self.staff.userinfo.uid = kOwn;
    QVERIFY(answer(21009, self));
    // With a shift, the fifth page is the last that brings anyone new; after
    // it the server repeats itself.
    for (int asked = 0; asked < 50; ++asked) {
        const IMMsgManager::TestRequest r = pending(21003);
        if (r.id == 0)
            break;
        GetAllCustomersResponse page;
        const int first = qMin(asked, 5) * shift;
        for (int i = first; i < first + 100; ++i)
            page.customers << customer(kFirstCustomer + i, "n", "k");
        QVERIFY(IMMsgManager::instance()->injectReplyForTest(r.id, page));
    }
    QCOMPARE(this->requests(21003).size(), requests);
    QCOMPARE(m_events.filter(QStringLiteral("finished")), QStringList{QStringLiteral("finished 0 ")});
    QCOMPARE(cache->getMailListCount(), contacts);
    QCOMPARE(cache->getMailListVec().size(), contacts);
    QStringList expected;
    for (int i = 0; i < contacts; ++i)
        expected << QString::number(kFirstCustomer + i);
    QCOMPARE(uidList(cache->getMailListVec()), expected.join(QLatin1Char(',')));
    // Every later page asked from the number of distinct contacts.
    const QList<IMMsgManager::TestRequest> asked = this->requests(21003);
    QCOMPARE(asked.last().text, QStringLiteral("start: %1 count: 100").arg(contacts));
    QVERIFY(pending(20004).id != 0);
}

void tst_ImInnerDataMgr::pagingStopsAtThePageLimit()
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    cache->netIoReady(true);
    GetStaffIdentityResponse self;
    self.staff.userinfo.uid = kOwn;
    QVERIFY(answer(21009, self));
    // Every page is full and new: only the limit ends the load.
    int asked = 0;
    for (; asked < ImInnerDataMgr::kMaxMailListPages + 10; ++asked) {
        const IMMsgManager::TestRequest r = pending(21003);
        if (r.id == 0)
            break;
        GetAllCustomersResponse page;
        for (int i = 0; i < 100; ++i)
            page.customers << customer(kFirstCustomer + quint64(asked) * 100 + quint64(i), "", "k");
        QVERIFY(IMMsgManager::instance()->injectReplyForTest(r.id, page));
    }
    QCOMPARE(asked, ImInnerDataMgr::kMaxMailListPages);
    QCOMPARE(cache->getMailListCount(), ImInnerDataMgr::kMaxMailListPages * 100);
    QCOMPARE(m_events.filter(QStringLiteral("finished")), QStringList{QStringLiteral("finished 0 ")});
}

void tst_ImInnerDataMgr::headIcons_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<quint64>("uid");
    QTest::addColumn<unsigned int>("kind");
    QTest::addColumn<QString>("ending");
    const quint64 staff21 = kFirstCustomer, staff23 = kFirstCustomer + 1, staffOther = kFirstCustomer + 2;
    QTest::newRow("diagnosis, even for the own head") << kEditionCustomer << kOwn << 1u << "/cfg/icon/default_zg.png";
    QTest::newRow("customer side, role 21") << kEditionCustomer << staff21 << 0xFFFFFFFFu << "/cfg/icon/default_kfzy.png";
    QTest::newRow("customer side, role 23") << kEditionCustomer << staff23 << 0xFFFFFFFFu << "/cfg/icon/default_tgzl.png";
    QTest::newRow("customer side, other role") << kEditionCustomer << staffOther << 0xFFFFFFFFu << "/cfg/icon/default_profile.png";
    QTest::newRow("unknown user") << kEditionCustomer << quint64(31337) << 0xFFFFFFFFu << "/cfg/icon/default_profile.png";
    QTest::newRow("adviser side, contact without head") << kEditionAdviser << staff21 << 0xFFFFFFFFu << "/cfg/icon/default_profile.png";
}

void tst_ImInnerDataMgr::headIcons()
{
    QFETCH(int, edition);
    QFETCH(quint64, uid);
    QFETCH(unsigned int, kind);
    QFETCH(QString, ending);
    Vorncfg::getInstance()->setClientVersionType(edition);
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    QVector<Imx::InnerCustomer> vec;
    QMap<quint64, Imx::InnerCustomer> map;
    const int roles[] = {21, 23, 5};
    for (int i = 0; i < 3; ++i) {
        Imx::InnerCustomer c;
        c.customer.userinfo.uid = kFirstCustomer + i;
        c.role = roles[i];
        vec << c;
        map.insert(c.customer.userinfo.uid, c);
    }
    cache->setMailList(vec, map);
    QCOMPARE(cache->getUserHeadIcon(qint64(uid), kind), QCoreApplication::applicationDirPath() + ending);
}

void tst_ImInnerDataMgr::ownHeadIsFetchedOncePerLoad()
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    // No URL: nothing is fetched, however often the head is asked for.
    adviserLoad(1);
    for (int i = 0; i < 20; ++i)
        cache->getUserHeadIcon(qint64(kOwn), 0xFFFFFFFFu);
    QTest::qWait(kQuietMs);
    QVERIFY(headStats().isEmpty());
    cache->netIoReady(false);

    const QString path = QStringLiteral("/ok/own-head.png");
    const QString url = QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    adviserLoad(1, {}, url.toStdString());
    for (int i = 0; i < 20; ++i)
        cache->getUserHeadIcon(qint64(kOwn), 0xFFFFFFFFu);
    QTRY_VERIFY_WITH_TIMEOUT(!cache->getResourceHelper()->getFileByUrl(url).isEmpty(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(cache->getUserHeadIcon(qint64(kOwn), 0xFFFFFFFFu), cache->getResourceHelper()->getFileByUrl(url),
                              60000);
    // The own head is on disk: the diagnosis conversation still shows its own picture.
    QCOMPARE(cache->getUserHeadIcon(qint64(kOwn), 1),
             QCoreApplication::applicationDirPath() + QStringLiteral("/cfg/icon/default_zg.png"));
    QTest::qWait(kQuietMs);
    QCOMPARE(headStats().value(path).toObject().value("count").toInt(), 1);
}

void tst_ImInnerDataMgr::customerSideLoadAndConversations()
{
    Vorncfg::getInstance()->setClientVersionType(kEditionCustomer);
    VornAuthenOpt::instance()->setUserProfile(VornAuthen::UserProfile(kOwn, QStringLiteral("me"), QString(), QString()));
    Imx::ImClock::setForTest(1760000000);
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    cache->netIoReady(true);
    QCOMPARE(pending(21001).text, QStringLiteral("uids: %1").arg(kOwn));
    GetUserBaseinfoByIdResponse self;
    self.userBaseInfo << UserBaseInfo{kOwn, "me", "meme", ""};
    QVERIFY(answer(21001, self));
    QCOMPARE(cache->getSelfInfo().userinfo.uid, kOwn);
    QCOMPARE(pending(20004).text, QStringLiteral("device: 2"));
    GetAllStaffResponse staff;
    Staff a;
    a.userinfo = UserBaseInfo{11, "", "Ann", ""};
    a.role = 23;
    Staff b;
    b.userinfo = UserBaseInfo{12, "", "", ""};
    b.role = 21;
    staff.staffs << a << b;
    QVERIFY(answer(21002, staff));
    QCOMPARE(m_events.filter(QStringLiteral("finished")), QStringList{QStringLiteral("finished 0 ")});
    QCOMPARE(requests(20004).size(), 2);

    const QVector<Imx::UserItem> &rows = cache->getConversationVec();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).displayName, QStringLiteral("Ann"));
    QCOMPARE(rows.at(1).displayName, QStringLiteral("12"));
    for (const Imx::UserItem &row : rows) {
        QCOMPARE(row.lastMsg, QStringLiteral("尊敬的用户，欢迎使用青语聊天系统！"));
        QCOMPARE(row.msgTime, 1760000000u);
        QCOMPARE(row.role, 0u);
    }
    // The customer side shows no pushed rows and stores nothing.
    IMMsgManager::instance()->injectMsgNoticeForTest(1, notice(11, 0));
    QCOMPARE(cache->getConversationVec().size(), 2);
    QCOMPARE(IMMsgManager::instance()->readedListenerCountForTest(), 0);
    cache->netIoReady(false);
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT count(*) FROM session_table;")), QByteArray("0\n"));
}

void tst_ImInnerDataMgr::disconnectSavesSessionsAndClears()
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    sqlite(dbFile(), QStringLiteral("INSERT INTO session_table (uid, fromuid, topflag, timestamp) VALUES "
                                    "(%1, %2, 1, 100), (%3, %2, 0, 200), (77, %4, 0, 300);")
                         .arg(kFirstCustomer + 1).arg(kOwn).arg(424242).arg(kOther));
    adviserLoad(3);
    const QVector<Imx::UserItem> &rows = cache->getConversationVec();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).uid, kFirstCustomer + 1);
    QCOMPARE(rows.at(0).displayName, QStringLiteral("nick1")); // no name: the nickname
    QCOMPARE(rows.at(0).msgTime, 100u);
    QVERIFY(!rows.at(0).topFlag);
    QCOMPARE(rows.at(1).uid, quint64(424242));
    QCOMPARE(rows.at(1).role, 0u);
    Imx::ImClock::setForTest(1750000000);
    cache->apendConversationVec({kFirstCustomer + 2, kFirstCustomer + 1});
    QCOMPARE(cache->getConversationVec().size(), 3);
    QCOMPARE(cache->getConversationVec().at(2).displayName, QStringLiteral("name2"));
    cache->setNormalMsgUnReadedMap({{kFirstCustomer, 2}});

    cache->netIoReady(false);
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT uid, fromuid, topflag, timestamp FROM session_table "
                                             "WHERE fromuid = %1 ORDER BY rowid;").arg(kOwn)),
             QStringLiteral("%1|%2|0|100\n424242|%2|0|200\n%3|%2|0|1750000000\n")
                 .arg(kFirstCustomer + 1).arg(kOwn).arg(kFirstCustomer + 2).toUtf8());
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT count(*) FROM session_table WHERE fromuid = %1;").arg(kOther)),
             QByteArray("1\n"));
    QCOMPARE(cache->getMailListCount(), 0);
    QCOMPARE(cache->getNormalMsgUnReadedCount(), 0);
    QVERIFY(cache->getnormalMsgUnReadedMap().isEmpty());
    QCOMPARE(cache->getTotalDiagnosticMsgCount(), 0);
    QVERIFY(cache->readMarksForTest().isEmpty());
}

void tst_ImInnerDataMgr::readMarksOfThisAccountOnly()
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    sqlite(dbFile(), QStringLiteral("INSERT INTO alreadmsg_table (uid, fromuid, zgmsgid, commsgid) VALUES "
                                    "(1, %1, 10, 11), (2, %2, 20, 21);").arg(kOwn).arg(kOther));
    adviserLoad(1);
    QCOMPARE(cache->readMarksForTest().keys(), QList<quint64>{1});
    QVERIFY(cache->isReaded(1, 11, false));
    QVERIFY(cache->isReaded(1, 10, true));
    QVERIFY(!cache->isReaded(2, 1, false));

    GetReadedStatusResponse marks;
    marks.readed_data << ReadedStatusData{3, 33} << ReadedStatusData{1, 12};
    marks.zg_readed_data << ReadedStatusData{4, 44};
    QVERIFY(answer(20010, marks));
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT uid, zgmsgid, commsgid FROM alreadmsg_table WHERE fromuid = %1 "
                                             "ORDER BY uid;").arg(kOwn)),
             QByteArray("1|10|12\n3|0|33\n4|44|0\n"));
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT uid FROM alreadmsg_table WHERE fromuid = %1;").arg(kOther)),
             QByteArray("2\n"));
}

void tst_ImInnerDataMgr::diagnosedCountsAreStored()
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    sqlite(dbFile(), QStringLiteral("INSERT INTO zhengu_table (uid, fromuid, already_num, already_count) VALUES "
                                    "(%1, %2, 3, 99), (31337, %2, 4, 99), (%1, %3, 8, 8);")
                         .arg(kFirstCustomer).arg(kOwn).arg(kOther));
    adviserLoad(2);
    // The customer who is no contact is dropped with what it held.
    QCOMPARE(cache->getDiagnosticstockUserMap(), (QMap<quint64, int>{{kFirstCustomer, 3}}));
    QCOMPARE(cache->getTotalDiagnosticMsgCount(), 3);
    cache->plusDiagnosticstockUser(kFirstCustomer + 1, 2);
    QCOMPARE(cache->getTotalDiagnosticMsgCount(), 5);
    QCOMPARE(sqlite(dbFile(), QStringLiteral("SELECT uid, already_num, already_count FROM zhengu_table "
                                             "WHERE fromuid = %1 ORDER BY uid;").arg(kOwn)),
             QStringLiteral("%1|3|5\n%2|2|5\n").arg(kFirstCustomer).arg(kFirstCustomer + 1).toUtf8());
}

QTEST_MAIN(tst_ImInnerDataMgr)
#include "tst_iminnerdatamgr.moc"

// The contact table's model and its provider. The provider's requests are
// decoded by the Python quote-server peer with its own protobuf runtime; the
// peer's canned replies are merged into the table.
#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "helpers/failurebox.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"
#include "datamgr/iminnerdatamgr.h"
#include "maillist/maillistmodel.h"
#include "maillist/maillistprovider.h"
#include "packetprocessor/packetprocessor.h"
#include "chatpeerlink.h"
#include "quotepeerprocess.h"
#include "records/itemroles.h"
#include "vornauthenopt.h"

#include <QAbstractItemModelTester>
#include <QSortFilterProxyModel>
#include <QtTest>

#include <limits>

using namespace Imx;

namespace {

// Drives the contact table on two levels. The earlier tests work mainly on MailListModel: role
// values, check marks, resets and removals. The later ones follow a window through
// MailListProvider: reqRangeData() sends a chat time request, a good reply to it sends the login
// state request, and the reply to that refreshes the model. Some of these exchanges run over the
// socket to the shared peer process, others are recorded and answered by hand with
// injectReplyForTest(). The contact cache, request recorder and failure box hook are process-wide,
// so init() and cleanup() reset them around each test.
constexpr int kEventTimeoutMs = 10000;
constexpr quint64 kOwnUid = 770001;

// The nickname is fixed at "nick", so a contact with an empty name still has something to display;
// values_data() relies on that.
InnerCustomer contact(quint64 uid, const char *name = "", const char *age = "", double assets = 0)
{
    InnerCustomer c;
    c.customer.userinfo.uid = uid;
    c.customer.userinfo.name = name;
    c.customer.userinfo.nickname = "nick";
    c.customer.age = age;
    c.customer.assets = assets;
    return c;
}

// Uids start at 1 while rows start at 0, so row r holds uid r + 1. The window tests depend on
// this: rows 1 to 3 are uids 2 to 4.
QVector<InnerCustomer> contacts(int n)
{
    QVector<InnerCustomer> out;
    for (int i = 1; i <= n; ++i)
        out << contact(quint64(i));
    return out;
}

// The cache takes the same contacts twice, as an ordered list and as a map by uid. If a uid occurs
// twice in rows, the list keeps both entries and the map only the last.
void setCache(const QVector<InnerCustomer> &rows)
{
    QMap<quint64, InnerCustomer> map;
    for (const InnerCustomer &c : rows)
        map.insert(c.customer.userinfo.uid, c);
    ImInnerDataMgr::instance()->setMailList(rows, map);
}

// Column 0 must stay mapped to CheckedRole: the check mark tests write through it and expect
// column 1 to refuse the same write.
QMap<int, int> columns()
{
    return {{0, CheckedRole}, {1, HeadIconRole}, {2, AssetsRole}, {3, FirstChatTimeRole}, {4, OnlineRole}};
}

} // namespace

// Qt Test runs the private slots in the order they are declared and pairs each _data slot with the
// test of the same name. framesOf() sits in the plain private section so that it is not run as a
// test.
class tst_MailListModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void modelTester();
    void values_data();
    void values();
    void emptyModelAnswersNothing();
    void checkMarks();
    void checkAllInOneReset();
    void removals();

    void windowRequestsDecodedByPeer();
    void windowPastEndSendsEmptyLists();
    void emptyCopySendsNothing();
    void lateTimeReplyDropped();
    void loginReplyAfterClearLeavesModelEmpty();
    void failedTimeReplyShowsBoxAndStops();
    void checkMarksCarriedOver();

private:
    QList<QJsonObject> framesOf(int cmd, int atLeast);

    QuotePeerProcess *m_peer = nullptr;
    PacketProcessor *m_processor = nullptr;
    QStringList m_boxes;
};

// The decoders and canned replies are registered before the login, so they are in place for the
// first request any test sends. Each step is verified, since the socket tests mean nothing without
// it.
void tst_MailListModel::initTestCase()
{
    VornAuthen::UserInfo me;
    me.userId = kOwnUid;
    VornAuthenOpt::instance()->setLogUserInfo(me);

    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "decode"}, {"cmd", 20011}, {"request", "QuoteProto.GetMsgTimeRequest"}},
                                   kEventTimeoutMs));
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "decode"}, {"cmd", 21010}, {"request", "QuoteProto.GetUserLoginStatusRequest"}}, kEventTimeoutMs));
    // The reply is chosen by command alone, so the same entries come back whatever uids were asked
    // for. Uid 3 appears twice on purpose, first with 0 and 300, then with 5 and 500, to show
    // which entry is kept.
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "reply"},
                    {"cmd", 20011},
                    {"reply", QJsonObject{{"message", "QuoteProto.GetMstTimeResponse"},
                                          {"text", "ret { err_code: 0 } "
                                                   "msgtime_data { tuid: 2 first_msgtime: 100 last_msgtime: 200 } "
                                                   "msgtime_data { tuid: 3 first_msgtime: 0 last_msgtime: 300 } "
                                                   "msgtime_data { tuid: 3 first_msgtime: 5 last_msgtime: 500 }"}}}},
        kEventTimeoutMs));
    // Uid 9 is in no window that the tests request, so its entry checks that a state for a
    // stranger is ignored.
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "reply"},
                    {"cmd", 21010},
                    {"reply", QJsonObject{{"message", "QuoteProto.GetUserLoginStatusResponse"},
                                          {"text", "ret { err_code: 0 } userLoginStates { uid: 3 pc_online: true } "
                                                   "userLoginStates { uid: 9 pc_online: true }"}}}},
        kEventTimeoutMs));
    QVERIFY(ChatPeerLink::connectAndLogIn(m_peer, m_processor, kOwnUid, 3 * kEventTimeoutMs));
}

// Both pointers start as null and Qt Test calls this even when initTestCase() failed, so deleting
// them is harmless if the setup stopped early.
void tst_MailListModel::cleanupTestCase()
{
    delete m_processor;
    delete m_peer;
}

// Runs before every test and every data row. The hook collects the text of each failure box in
// m_boxes, so a test can check both that a box came and that none did.
void tst_MailListModel::init()
{
    m_boxes.clear();
    FailureBox::setTestHook([this](const QString &, const QString &text) { m_boxes << text; });
}

// The recorders capture a test's local list by reference, and that list is gone once the test
// returns. Dropping the recorder here keeps a later request from writing to it. Emptying the cache
// stops one test's contact names from reaching the rows of the next.
void tst_MailListModel::cleanup()
{
    FailureBox::setTestHook({});
    IMMsgManager::instance()->setRequestRecorderForTest({});
    setCache({});
}

// The peer's frames add up over the whole run, so callers count the frames first and pass that
// count plus one to get their own request.
QList<QJsonObject> tst_MailListModel::framesOf(int cmd, int atLeast)
{
    return ChatPeerLink::framesOf(m_peer, cmd, atLeast, kEventTimeoutMs);
}

// The testers watch the model and a proxy on top of it through every kind of change, and report a
// broken model rule as a test failure. The proxy shows that the signals are complete enough for
// another model to follow.
void tst_MailListModel::modelTester()
{
    MailListModel model;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setColumnRoleMap(columns());
    model.setMailListVec(contacts(5));
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.columnCount(), 5);
    QVERIFY(model.setData(model.index(2, 0), true, CheckedRole));
    // Checks every row. After uid 3 is removed the remaining four are all still marked, so
    // removeChecked() with the model's own list empties the table.
    model.onStateChanged(2);
    model.removeByUid(3);
    model.removeChecked(model.mailListVec());
    QCOMPARE(model.rowCount(), 0);
    model.setMailListVec(contacts(3));
    model.clear();
    QCOMPARE(proxy.rowCount(), 0);
}

void tst_MailListModel::values_data()
{
    QTest::addColumn<InnerCustomer>("row");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");

    InnerCustomer c = contact(42, "张三", "B", 123456.0);
    QTest::newRow("name") << c << int(DisplayNameRole) << QVariant(QStringLiteral("张三"));
    QTest::newRow("nickname when name empty") << contact(42) << int(DisplayNameRole) << QVariant(QStringLiteral("nick"));
    QTest::newRow("uid") << c << int(UidRole) << QVariant::fromValue<quint64>(42);
    QTest::newRow("customer uid") << c << int(CustomerUidRole) << QVariant::fromValue<quint64>(42);
    QTest::newRow("age B") << c << int(AgeRole) << QVariant(QStringLiteral("30-45"));
    // Only single known letters give a range: G becomes 50-65, while H and the two-letter AB fall
    // back to "--".
    QTest::newRow("age G") << contact(1, "", "G") << int(AgeRole) << QVariant(QStringLiteral("50-65"));
    QTest::newRow("age H") << contact(1, "", "H") << int(AgeRole) << QVariant(QStringLiteral("--"));
    QTest::newRow("age AB") << contact(1, "", "AB") << int(AgeRole) << QVariant(QStringLiteral("--"));
    QTest::newRow("shares age empty") << c << int(SharesAgeRole) << QVariant(QStringLiteral("--"));
    InnerCustomer s = c;
    s.customer.shares_age = "C";
    QTest::newRow("shares age C") << s << int(SharesAgeRole) << QVariant(QStringLiteral("3年以上"));
    InnerCustomer unknown = c;
    // The largest double stands for assets that are not known, and is shown as "--" rather than as
    // a number.
    unknown.customer.assets = std::numeric_limits<double>::max();
    QTest::newRow("unknown assets") << unknown << int(AssetsRole) << QVariant(QStringLiteral("--"));
    // The contact has assets of 123456, yet this role still answers "--": the real assets do not
    // fall back to the assets value.
    QTest::newRow("unknown real assets") << c << int(RealAssetsRole) << QVariant(QStringLiteral("--"));
    QTest::newRow("dash") << c << int(DashRole) << QVariant(QStringLiteral("--"));
    QTest::newRow("offline") << c << int(OnlineRole) << QVariant(QStringLiteral("不在线"));
    InnerCustomer on = c;
    on.bOnline = true;
    QTest::newRow("online") << on << int(OnlineRole) << QVariant(QStringLiteral("在线"));
    // 21, 22 and 23 have a title. For 24 and -1 the expected value is an invalid QVariant, not an
    // empty string or "--".
    for (int code : {21, 22, 23, 24, -1}) {
        InnerCustomer r = c;
        r.role = code;
        const QVariant want = code == 21 ? QVariant(QStringLiteral("前端"))
                              : code == 22 ? QVariant(QStringLiteral("后端"))
                              : code == 23 ? QVariant(QStringLiteral("客服"))
                                           : QVariant();
        QTest::newRow(qPrintable(QStringLiteral("role %1").arg(code))) << r << int(RoleCodeRole) << want;
    }
    // 0xFFFFFFFF is the time of a contact for which no chat time has arrived. The quint32 type
    // matters, because values() compares the type as well as the text.
    QTest::newRow("unknown first time") << c << int(FirstChatTimeRole) << QVariant::fromValue<quint32>(0xFFFFFFFFu);
    QTest::newRow("product id") << c << int(ProductIdRole) << QVariant::fromValue<quint32>(0xFFFFFFFFu);
    QTest::newRow("unanswered role") << c << int(UnservedRole361) << QVariant();
    QTest::newRow("display role") << c << int(Qt::DisplayRole) << QVariant();
}

void tst_MailListModel::values()
{
    QFETCH(InnerCustomer, row);
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    MailListModel model;
    model.setMailListVec({row});
    const QVariant got = model.value(0, role);
    // Validity is compared first because an invalid QVariant also turns into an empty string. The
    // type is compared after the text because a number 42 and a string "42" would read the same.
    QCOMPARE(got.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(got.toString(), expected.toString());
        QCOMPARE(got.userType(), expected.userType());
    }
    // With one row in the model, row 1 is just past the end and row -1 just before the start; both
    // must answer with nothing.
    QVERIFY(!model.value(1, role).isValid());
    QCOMPARE(model.value(0, HeadIconRole).toString(),
             ImInnerDataMgr::instance()->getUserHeadIcon(qint64(row.customer.userinfo.uid), 0xFFFFFFFFu));
    QVERIFY(!model.value(-1, role).isValid());
    // The cell of a column mapped to the role answers the same through 258.
    model.setColumnRoleMap({{0, role}});
    QCOMPARE(model.data(model.index(0, 0), CellValueRole), got);
    QVERIFY(!model.data(model.index(0, 0), Qt::DisplayRole).isValid());
}

// The columns are mapped but there are no rows, so reading a cell gives an invalid value and
// setting a mark is refused.
void tst_MailListModel::emptyModelAnswersNothing()
{
    MailListModel model;
    model.setColumnRoleMap(columns());
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.data(model.index(0, 2), CellValueRole).isValid());
    QVERIFY(!model.setData(model.index(0, 0), true, CheckedRole));
}

// Two roles set a mark. Qt::CheckStateRole changes the row silently, while CheckedRole also
// rebuilds the checked map from all rows and emits stateChanged with 0 for none, 1 for some or 2
// for all.
void tst_MailListModel::checkMarks()
{
    MailListModel model;
    model.setColumnRoleMap(columns());
    model.setMailListVec(contacts(3));
    QSignalSpy state(&model, &MailListModel::stateChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    QVERIFY(model.setData(model.index(0, 0), true, Qt::CheckStateRole));
    QCOMPARE(state.count(), 0);
    QCOMPARE(model.value(0, CheckedRole).toBool(), true);
    // Row 0 is marked, but the checked map still lacks it because the silent role does not rebuild
    // the map. The next write through CheckedRole picks up both rows, giving uids 1 and 2.
    QVERIFY(model.getCheckedMap().isEmpty());

    QVERIFY(model.setData(model.index(1, 0), true, CheckedRole));
    QCOMPARE(state.takeLast().at(0).toInt(), 1);
    QCOMPARE(model.getCheckedMap().keys(), (QList<quint64>{1, 2}));
    QVERIFY(model.setData(model.index(2, 0), true, CheckedRole));
    QCOMPARE(state.takeLast().at(0).toInt(), 2);
    // Rows 0 and 1 are cleared silently and row 2 through CheckedRole, so the final signal has to
    // count all three rows to arrive at 0.
    for (int r = 0; r < 3; ++r)
        QVERIFY(model.setData(model.index(r, 0), false, r == 2 ? CheckedRole : Qt::CheckStateRole));
    QCOMPARE(state.takeLast().at(0).toInt(), 0);
    // Three marks set and three cleared, with one reset for each accepted setData(), silent or
    // not.
    QCOMPARE(resets.count(), 6);

    // Refused in turn: a column not mapped to CheckedRole, a role that is not for marks, and an
    // invalid index.
    QVERIFY(!model.setData(model.index(0, 1), true, CheckedRole));
    QVERIFY(!model.setData(model.index(0, 0), true, Qt::EditRole));
    QVERIFY(!model.setData(QModelIndex(), true, CheckedRole));
}

// Checking all 50 rows costs one reset instead of 50. No stateChanged is sent back, so whoever
// passed the state in is not answered with the same state.
void tst_MailListModel::checkAllInOneReset()
{
    MailListModel model;
    model.setColumnRoleMap(columns());
    model.setMailListVec(contacts(50));
    QSignalSpy state(&model, &MailListModel::stateChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.onStateChanged(2);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(state.count(), 0);
    QCOMPARE(model.getCheckedMap().size(), 50);
    for (int r = 0; r < 50; ++r)
        QVERIFY(model.value(r, CheckedRole).toBool());
    model.onStateChanged(0);
    QVERIFY(model.getCheckedMap().isEmpty());
    QVERIFY(!model.value(49, CheckedRole).toBool());
}

// The uids are 1, 2, 3, 4, 2. removeByUid(2) takes only the first match and leaves 1, 3, 4, 2, so
// uid 2 is now found in row 3.
void tst_MailListModel::removals()
{
    MailListModel model;
    QVector<InnerCustomer> rows = contacts(4);
    rows << contact(2);
    model.setMailListVec(rows);
    model.removeByUid(2);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.rowOfUid(2), 3);
    QCOMPARE(model.rowOfUid(99), -1);
    QVector<InnerCustomer> checked = model.mailListVec();
    checked[0].bChecked = true;
    checked[2].bChecked = true;
    // Removal follows the marks in the list passed in, not those in the model. The copy marks rows
    // 0 and 2, uids 1 and 4, which leaves 3 and 2.
    model.removeChecked(checked);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.value(0, UidRole).toULongLong(), 3ull);
    QCOMPARE(model.value(1, UidRole).toULongLong(), 2ull);

    MailListProvider provider;
    provider.setMailListVec(contacts(3));
    provider.removeByUid(2);
    QCOMPARE(provider.mailListVec().size(), 2);
}

// Follows one window from request to merged row over the real socket. The cache has a newer name
// for uid 3 than the provider's copy, so the name shown in row 2 tells which record was used.
void tst_MailListModel::windowRequestsDecodedByPeer()
{
    QVector<InnerCustomer> all = contacts(6);
    InnerCustomer fresh = contact(3, "新名字");
    QVector<InnerCustomer> cache = all;
    cache[2] = fresh;
    setCache(cache);

    MailListModel model;
    model.setColumnRoleMap(columns());
    MailListProvider provider;
    provider.setModel(&model);
    provider.setMailListVec(all);
    provider.refreshModel();
    QCOMPARE(model.rowCount(), 6);

    const int timesBefore = m_peer->frames(-1, 20011).size();
    const int loginsBefore = m_peer->frames(-1, 21010).size();
    // The second argument is the distance to the last row, not a count: 1 and 2 cover three rows,
    // with uids 2, 3 and 4.
    provider.reqRangeData(1, 2); // rows 1..3
    const QList<QJsonObject> times = framesOf(20011, timesBefore + 1);
    QCOMPARE(times.size(), timesBefore + 1);
    QCOMPARE(times.last().value("text").toString().simplified(),
             QStringLiteral("suid: %1 tuids: 2 tuids: 3 tuids: 4").arg(kOwnUid));
    const QList<QJsonObject> logins = framesOf(21010, loginsBefore + 1);
    QCOMPARE(logins.size(), loginsBefore + 1);
    QCOMPARE(logins.last().value("text").toString().simplified(), QStringLiteral("uids: 2 uids: 3 uids: 4"));

    // The online state arrives with the second of the two replies, so once it shows, the chat
    // times have been merged too and can be compared without waiting.
    QTRY_COMPARE_WITH_TIMEOUT(model.value(2, OnlineRole).toString(), QStringLiteral("在线"), kEventTimeoutMs);
    QCOMPARE(model.value(1, FirstChatTimeRole).toUInt(), 100u);
    QCOMPARE(model.value(1, LastChatTimeRole).toUInt(), 200u);
    // A later entry for the same uid wins; the row took the cache's record.
    QCOMPARE(model.value(2, FirstChatTimeRole).toUInt(), 5u);
    QCOMPARE(model.value(2, DisplayNameRole).toString(), QStringLiteral("新名字"));
    // Rows without an entry keep their values; uid 9 is not in the window.
    QCOMPARE(model.value(3, FirstChatTimeRole).toUInt(), 0xFFFFFFFFu);
    QCOMPARE(model.value(1, OnlineRole).toString(), QStringLiteral("不在线"));
    QCOMPARE(provider.timeReqId(), MailListProvider::kIdle);
    QCOMPARE(provider.loginReqId(), MailListProvider::kIdle);
    QVERIFY(m_boxes.isEmpty());
}

// Rows 5 to 8 do not exist in a list of two contacts. Both requests still go out, the first with
// only the own uid and the second with no content at all.
void tst_MailListModel::windowPastEndSendsEmptyLists()
{
    MailListModel model;
    MailListProvider provider;
    provider.setModel(&model);
    provider.setMailListVec(contacts(2));
    const int timesBefore = m_peer->frames(-1, 20011).size();
    const int loginsBefore = m_peer->frames(-1, 21010).size();
    provider.reqRangeData(5, 3);
    QCOMPARE(provider.headReqId(), MailListProvider::kIdle);
    QCOMPARE(framesOf(20011, timesBefore + 1).last().value("text").toString().simplified(),
             QStringLiteral("suid: %1").arg(kOwnUid));
    QCOMPARE(framesOf(21010, loginsBefore + 1).last().value("text").toString().simplified(), QString());
}

// Unlike a window past the end, a provider without any contacts sends no request. The short wait
// lets the event loop run, so that a delayed request would be recorded too.
void tst_MailListModel::emptyCopySendsNothing()
{
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager::instance()->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });
    MailListProvider provider;
    provider.reqRangeData(0, 10);
    QTest::qWait(50);
    QVERIFY(sent.isEmpty());
    QCOMPARE(provider.headReqId(), MailListProvider::kIdle);
}

void tst_MailListModel::lateTimeReplyDropped()
{
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });
    MailListModel model;
    MailListProvider provider;
    provider.setModel(&model);
    provider.setMailListVec(contacts(4));
    provider.reqRangeData(0, 1);
    // The second window does not wait for the first to be answered: its time request goes out at
    // once and takes the place of the first.
    provider.reqRangeData(2, 1);
    QCOMPARE(sent.size(), 2);
    // The first request was replaced: its reply can no longer reach the provider.
    GetMstTimeResponse reply;
    reply.msgtime_data << MsgTimeData{1, 10, 20};
    QVERIFY(!manager->injectReplyForTest(sent.at(0).id, reply));
    QVERIFY(manager->injectReplyForTest(sent.at(1).id, reply));
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent.at(2).cmd, 21010);
    // The reply named only uid 1, but the login request asks for uids 3 and 4. The uids come from
    // the current window, not from the entries of the time reply.
    QCOMPARE(sent.at(2).text.simplified(), QStringLiteral("uids: 3 uids: 4"));
    provider.clear();
    QCOMPARE(provider.timeReqId(), MailListProvider::kIdle);
}

// The requests are sent.at(0) for times, sent.at(1) for login states and sent.at(2) for the newer
// times. clear() cancels the last, but the login reply is still accepted, so it must not bring the
// removed rows back.
void tst_MailListModel::loginReplyAfterClearLeavesModelEmpty()
{
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });
    MailListModel model;
    MailListProvider provider;
    provider.setModel(&model);
    provider.setMailListVec(contacts(4));
    provider.reqRangeData(0, 3);
    QVERIFY(manager->injectReplyForTest(sent.at(0).id, GetMstTimeResponse()));
    QCOMPARE(sent.size(), 2);
    provider.reqRangeData(0, 3); // a newer time request, cancelled by clear below
    provider.clear();
    model.clear();
    QVERIFY(!manager->injectReplyForTest(sent.at(2).id, GetMstTimeResponse()));
    GetUserLoginStatusResponse login;
    login.userLoginStates << UserLoginState{1, true, 0};
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QVERIFY(manager->injectReplyForTest(sent.at(1).id, login));
    // The late reply does refresh the model once, with the provider's copy that is now empty.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.rowCount(), 0);
}

void tst_MailListModel::failedTimeReplyShowsBoxAndStops()
{
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });
    MailListModel model;
    MailListProvider provider;
    provider.setModel(&model);
    provider.setMailListVec(contacts(2));
    provider.refreshModel();
    provider.reqRangeData(0, 1);
    GetMstTimeResponse failed;
    failed.err_code = 987654;
    failed.err_msg = "busy";
    // Created after refreshModel(), so that only resets caused by the failed reply would be
    // counted. There must be none, and no login request may follow.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QVERIFY(manager->injectReplyForTest(sent.at(0).id, failed));
    QCOMPARE(m_boxes, QStringList{QStringLiteral("读取首次和最近聊天时间失败：busy")});
    QCOMPARE(sent.size(), 1);
    QCOMPARE(resets.count(), 0);
}

// A refresh must keep the marks the user sees in the model, not those in the provider's copy. The
// two disagree on rows 0 and 1.
void tst_MailListModel::checkMarksCarriedOver()
{
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });
    MailListModel model;
    model.setColumnRoleMap(columns());
    MailListProvider provider;
    provider.setModel(&model);
    QVector<InnerCustomer> rows = contacts(3);
    rows[0].bChecked = true; // stale mark in the provider's copy
    provider.setMailListVec(rows);
    provider.refreshModel();
    QVERIFY(model.setData(model.index(1, 0), true, CheckedRole));
    // Cleared explicitly, so the result does not depend on what refreshModel() did with the stale
    // mark.
    QVERIFY(model.setData(model.index(0, 0), false, CheckedRole));
    // A window of one row. Row 1 lies outside it but must keep its mark through the refresh as
    // well.
    provider.reqRangeData(0, 0);
    QVERIFY(manager->injectReplyForTest(sent.at(0).id, GetMstTimeResponse()));
    QVERIFY(manager->injectReplyForTest(sent.at(1).id, GetUserLoginStatusResponse()));
    QCOMPARE(model.value(0, CheckedRole).toBool(), false);
    QCOMPARE(model.value(1, CheckedRole).toBool(), true);
    QCOMPARE(model.value(2, CheckedRole).toBool(), false);
}

// Runs on a QCoreApplication, which gives the sockets an event loop but cannot show widgets.
// Failure texts therefore have to go to the hook set in init().
QTEST_GUILESS_MAIN(tst_MailListModel)
#include "tst_maillistmodel.moc"

// The label tree: its model under Qt's model checker, and its provider's
// label requests decoded by the Python quote-server peer.
#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"
#include "packetprocessor/packetprocessor.h"
#include "chatpeerlink.h"
#include "quotepeerprocess.h"
#include "records/itemroles.h"
#include "tag/tagbuildtreemodel.h"
#include "tag/tagbuildtreeview.h"
#include "tag/tagdataprovider.h"

#include <QAbstractItemModelTester>
#include <QtTest>

using namespace Imx;

namespace {

// Upper limit for one wait on the peer; connecting and logging in gets three times as much.
constexpr int kEventTimeoutMs = 10000;
constexpr quint64 kOwnUid = 770003;

InnerCustomer contact(quint64 uid)
{
    InnerCustomer c;
    c.customer.userinfo.uid = uid;
    c.customer.userinfo.name = "c" + std::to_string(uid);
    return c;
}

// Replaces the shared contact list. The rows keep the given order and the map finds the same
// records by uid; an empty vector empties both.
void setCache(const QVector<quint64> &uids)
{
    QVector<InnerCustomer> rows;
    QMap<quint64, InnerCustomer> map;
    for (quint64 uid : uids) {
        rows << contact(uid);
        map.insert(uid, rows.last());
    }
    ImInnerDataMgr::instance()->setMailList(rows, map);
}

// Builds a group as the model takes it. The customer list fixes the row order and the map holds
// the same records by uid, so both have to be filled together.
LabelWithCustomers group(quint64 id, const char *name, const QVector<quint64> &uids)
{
    LabelWithCustomers g;
    g.id = id;
    g.name = name;
    for (quint64 uid : uids) {
        g.customers << contact(uid);
        g.customerMap.insert(uid, g.customers.last());
    }
    return g;
}

// "name: uid uid | name: uid" of the tree as it is now.
QString treeText(const TagBuildTreeModel &model)
{
    QStringList groups;
    for (int g = 0; g < model.rowCount(); ++g) {
        const QModelIndex gi = model.index(g, 0);
        QStringList uids;
        for (int c = 0; c < model.rowCount(gi); ++c)
            uids << model.index(c, 1, gi).data(DisplayNameRole).toString();
        // Customers 3 and 1 of VIP give "VIP:c3 c1". A group without customers still shows its
        // name and colon, while an empty tree gives an empty string.
        groups << gi.data(TagNameRole).toString() + QStringLiteral(":") + uids.join(QLatin1Char(' '));
    }
    return groups.join(QStringLiteral(" | "));
}

// Keeps the order of the records, so the tests can check the order in which a signal lists its
// customers.
QVector<quint64> uidsOf(const QVector<InnerCustomer> &records)
{
    QVector<quint64> out;
    for (const InnerCustomer &c : records)
        out << c.customer.userinfo.uid;
    return out;
}

} // namespace

// Three kinds of test share this class. Some drive the model alone, one runs the view against the
// Python peer over a logged-in connection, and the others record the provider's requests and
// inject replies by id, which lets them choose when a reply arrives.
class tst_TagDataProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void modelTester();
    void groupTickFollowsChildren();
    void selectAllAscendingOnce();
    void outsideTickInEveryGroup();
    void addGroupSecondAndLeavesUnlabelled();

    void loadCreateBindDecodedByPeer();
    void noLabels_data();
    void noLabels();
    void lateByTagReplyDropped();
    void createWithoutLabelRecordSendsNoBind();
    void expandEmptyGroupStartsNoDownload();

private:
    QList<QJsonObject> framesOf(int cmd, int atLeast);
    bool setReply(int cmd, const char *message, const char *text);

    QuotePeerProcess *m_peer = nullptr;
    PacketProcessor *m_processor = nullptr;
    // Texts passed to the failure box since init(); an empty list means that no failure was
    // reported.
    QStringList m_boxes;
};

void tst_TagDataProvider::initTestCase()
{
    qRegisterMetaType<QVector<Imx::InnerCustomer>>();
    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    // Tells the peer which message type to parse for a command number. That is what lets the tests
    // compare the "text" of a received frame with readable protobuf text.
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "decode"}, {"cmd", 21006}, {"request", "QuoteProto.StaffLabelManageRequest"}}, kEventTimeoutMs));
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "decode"}, {"cmd", 21005}, {"request", "QuoteProto.GetCustomerByLabelRequest"}}, kEventTimeoutMs));
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "decode"}, {"cmd", 21007}, {"request", "QuoteProto.StaffLabelRelationRequest"}}, kEventTimeoutMs));
    QVERIFY(ChatPeerLink::connectAndLogIn(m_peer, m_processor, kOwnUid, 3 * kEventTimeoutMs));
}

void tst_TagDataProvider::cleanupTestCase()
{
    // The client side goes before the peer it is connected to. Both pointers start as null, so
    // this also works when the set-up stopped early.
    delete m_processor;
    delete m_peer;
}

void tst_TagDataProvider::init()
{
    m_boxes.clear();
    FailureBox::setTestHook([this](const QString &, const QString &text) { m_boxes << text; });
    // Contacts 1 to 5 are the starting point of each test; a test that needs others replaces them
    // itself.
    setCache({1, 2, 3, 4, 5});
}

void tst_TagDataProvider::cleanup()
{
    FailureBox::setTestHook({});
    // Recorders set by the tests capture a local list by reference. That list is gone once the
    // test function returns, so the singleton must not keep the recorder.
    IMMsgManager::instance()->setRequestRecorderForTest({});
    setCache({});
}

// Sets what the peer answers to a command from now on, written as protobuf text. The text is read
// as UTF-8 because label names hold Chinese characters. Returns false if the peer does not confirm
// in time.
bool tst_TagDataProvider::setReply(int cmd, const char *message, const char *text)
{
    return m_peer->commandAndWait(
        QJsonObject{{"op", "reply"},
                    {"cmd", cmd},
                    {"reply", QJsonObject{{"message", QString::fromLatin1(message)}, {"text", QString::fromUtf8(text)}}}},
        kEventTimeoutMs);
}

QList<QJsonObject> tst_TagDataProvider::framesOf(int cmd, int atLeast)
{
    return ChatPeerLink::framesOf(m_peer, cmd, atLeast, kEventTimeoutMs);
}

void tst_TagDataProvider::modelTester()
{
    TagBuildTreeModel model;
    // The tester listens to the model's signals and checks its structure on each change. It is
    // attached before the first change, so the calls below are tests even where no comparison
    // follows.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setTagGroups({group(0, "未标签客户", {4, 5}), group(11, "VIP", {1, 3}), group(12, "空", {})});
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 2);
    // Customers hang under column 0 of a group; its name column has no children.
    QCOMPARE(model.rowCount(model.index(1, 1)), 0);
    model.clickItem(model.index(0, 0, model.index(1, 0)));
    model.clickItem(model.index(0, 0));
    model.selectAll(true);
    model.setUidChecked(3, false);
    // Uid 4 is in the unlabelled group at this point, so this step removes a row from one group as
    // well as inserting another.
    model.addTagGroup(group(20, "新", {4}));
    model.refreshHeadIcons({}, 20);
    model.setTagGroups({});
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::DisplayRole).isValid());
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
}

void tst_TagDataProvider::groupTickFollowsChildren()
{
    TagBuildTreeModel model;
    model.setTagGroups({group(0, "未标签客户", {4}), group(11, "VIP", {1, 2, 3})});
    QSignalSpy picks(&model, &TagBuildTreeModel::signalClickUserIds);
    QSignalSpy all(&model, &TagBuildTreeModel::signalClickAllItem);
    const QModelIndex vip = model.index(1, 0);
    // Ticks the customers one by one. The third completes the group, which then ticks itself.
    for (int r = 0; r < 3; ++r)
        model.clickItem(model.index(r, 0, vip));
    QCOMPARE(vip.data(TagCheckedRole).toBool(), true);
    // Three picks but one group signal: it comes when the group becomes full, not with each
    // customer.
    QCOMPARE(all.count(), 1);
    QCOMPARE(all.last().at(0).toBool(), true);
    QCOMPARE(picks.count(), 3);

    // Unticking one customer of a full group: the group keeps its tick.
    model.clickItem(model.index(1, 0, vip));
    QCOMPARE(vip.data(TagCheckedRole).toBool(), true);
    QCOMPARE(all.count(), 1);
    QCOMPARE(uidsOf(picks.last().at(0).value<QVector<InnerCustomer>>()), QVector<quint64>{2});
    QCOMPARE(picks.last().at(1).toBool(), false);

    // A name click never ticks.
    model.clickItem(model.index(0, 1, vip));
    // Three ticks and one untick make four; the click on the name column added nothing.
    QCOMPARE(picks.count(), 4);

    // Ticking the group ticks its three customers in one signal.
    model.clickItem(model.index(0, 0));
    QCOMPARE(uidsOf(picks.last().at(0).value<QVector<InnerCustomer>>()), QVector<quint64>{4});
    model.clickItem(vip); // ticked group: unticks all three
    // Uid 2 was already unticked, yet it is listed too: the signal names the whole group, not just
    // the rows that changed.
    QCOMPARE(uidsOf(picks.last().at(0).value<QVector<InnerCustomer>>()), (QVector<quint64>{1, 2, 3}));
    QCOMPARE(picks.last().at(1).toBool(), false);
    for (int r = 0; r < 3; ++r)
        QCOMPARE(model.index(r, 0, vip).data(TagCheckedRole).toBool(), false);
}

void tst_TagDataProvider::selectAllAscendingOnce()
{
    // Uid 9 is used below and is not among the contacts set by init().
    setCache({1, 2, 3, 4, 5, 9});
    TagBuildTreeModel model;
    model.setTagGroups({group(0, "未标签客户", {9, 5}), group(11, "VIP", {3, 1}), group(12, "B", {3, 2})});
    QSignalSpy picks(&model, &TagBuildTreeModel::signalClickUserIds);
    QSignalSpy all(&model, &TagBuildTreeModel::signalClickAllItem);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.selectAll(true);
    // The whole tree changes in one reset, and the customers go out in one signal.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(all.count(), 0);
    QCOMPARE(picks.count(), 1);
    // The groups {9, 5}, {3, 1} and {3, 2} are merged in ascending order, and uid 3 is listed once
    // although two groups hold it.
    QCOMPARE(uidsOf(picks.last().at(0).value<QVector<InnerCustomer>>()), (QVector<quint64>{1, 2, 3, 5, 9}));
    QCOMPARE(model.index(1, 0, model.index(2, 0)).data(TagCheckedRole).toBool(), true);
}

void tst_TagDataProvider::outsideTickInEveryGroup()
{
    TagBuildTreeModel model;
    model.setTagGroups({group(11, "A", {3}), group(12, "B", {1, 3})});
    QSignalSpy picks(&model, &TagBuildTreeModel::signalClickUserIds);
    QSignalSpy all(&model, &TagBuildTreeModel::signalClickAllItem);
    // This is the way in for ticks made outside the tree, such as a closed card or a search pick.
    model.setUidChecked(3, true);
    QCOMPARE(model.index(0, 0, model.index(0, 0)).data(TagCheckedRole).toBool(), true);
    QCOMPARE(model.index(1, 0, model.index(1, 0)).data(TagCheckedRole).toBool(), true);
    QCOMPARE(model.index(0, 0).data(TagCheckedRole).toBool(), true); // only child ticked
    // B was unticked before and uid 1 still is, so ticking uid 3 does not complete the group.
    QCOMPARE(model.index(1, 0).data(TagCheckedRole).toBool(), false); // mixed keeps its tick
    // The change came from outside, so it is not reported back as a pick. The one group signal
    // comes from A, whose single customer is now ticked.
    QCOMPARE(picks.count(), 0);
    QCOMPARE(all.count(), 1);
    model.setUidChecked(77, true);
    // Uid 77 is in no group, so the call changes nothing and sends no signal.
    QCOMPARE(all.count(), 1);
    // A click in one group leaves the same customer in the other group alone.
    model.clickItem(model.index(1, 0, model.index(1, 0)));
    // That click unticked uid 3 in B, while its row in A stays ticked. setUidChecked() reaches
    // every group; clickItem() works on the clicked one.
    QCOMPARE(model.index(0, 0, model.index(0, 0)).data(TagCheckedRole).toBool(), true);
}

void tst_TagDataProvider::addGroupSecondAndLeavesUnlabelled()
{
    TagBuildTreeModel model;
    model.addTagGroup(group(20, "first", {1}));
    // With no unlabelled group to stay behind, the new group becomes the first row.
    QCOMPARE(treeText(model), QStringLiteral("first:c1"));
    model.setTagGroups({group(0, "未标签客户", {2, 4, 5}), group(11, "VIP", {1})});
    model.addTagGroup(group(20, "新", {2, 4}));
    // Customers 2 and 4 move out of the unlabelled group, which stays first. The new group takes
    // row 1 and pushes VIP down.
    QCOMPARE(treeText(model), QStringLiteral("未标签客户:c5 | 新:c2 c4 | VIP:c1"));
    QCOMPARE(model.index(1, 0).data(TagCheckedRole).toBool(), false);
}

void tst_TagDataProvider::loadCreateBindDecodedByPeer()
{
    // Both replies have to be in place before loadData(), since the reply to the first request
    // sets off the second.
    QVERIFY(setReply(21006, "QuoteProto.StaffLabelManageResponse",
                     "ret { err_code: 0 } labels { lable_id: 11 lable_info: \"VIP\" lable_type: 1 } "
                     "labels { lable_id: 12 lable_info: \"老客户\" lable_type: 1 }"));
    QVERIFY(setReply(21005, "QuoteProto.GetCustomerByLabelResponse",
                     "ret { err_code: 0 } label_with_uid { lable_id: 11 user_count: 2 uids: 3 uids: 1 } "
                     "label_with_uid { lable_id: 12 user_count: 2 uids: 3 uids: 99 }"));
    TagBuildTreeView view;
    TagBuildTreeModel *model = view.treeModel();
    // The peer keeps the frames of earlier requests, so the count before the call is the index of
    // the first new frame.
    const int manage = m_peer->frames(-1, 21006).size();
    const int byTag = m_peer->frames(-1, 21005).size();
    view.loadData();
    QCOMPARE(framesOf(21006, manage + 1).value(manage).value("text").toString(), QStringLiteral("type: 3"));
    // The ids come from the label list reply, in its order.
    QCOMPARE(framesOf(21005, byTag + 1).value(byTag).value("text").toString(), QStringLiteral("lable_ids: 11 lable_ids: 12"));
    // Uid 99 is no contact: skipped, never a record with uid 0.
    QTRY_COMPARE_WITH_TIMEOUT(treeText(*model), QStringLiteral("未标签客户:c2 c4 c5 | VIP:c3 c1 | 老客户:c3"),
                              kEventTimeoutMs);
    // The unlabelled group is a row of the tree but not a label, so it is not counted.
    QCOMPARE(view.getTagList().size(), 2);

    // The same command creates labels, so its reply is swapped once the list has been loaded. From
    // here on it returns the new label with id 20.
    QVERIFY(setReply(21006, "QuoteProto.StaffLabelManageResponse",
                     "ret { err_code: 0 } labels { lable_id: 20 lable_info: \"新标签\" lable_type: 1 }"));
    QVERIFY(setReply(21007, "QuoteProto.StaffLabelRelationResponse", "ret { err_code: 0 }"));
    const int relations = m_peer->frames(-1, 21007).size();
    QSignalSpy picks(&view, &TagBuildTreeView::signalClickUserIds);
    view.createTag(QStringLiteral("新标签"), {2, 4});
    // Checked straight after the call: the untick signal is sent at once, before any reply has
    // been handled.
    QCOMPARE(picks.count(), 1);
    QCOMPARE(picks.at(0).at(1).toBool(), false);
    QCOMPARE(framesOf(21006, manage + 2).value(manage + 1).value("text").toString(),
             QStringLiteral("type: 1 staff_lable_info { lable_info: \"新标签\" lable_type: 1 }"));
    // The bind request uses id 20 from the creation reply and holds one entry for each customer.
    QCOMPARE(framesOf(21007, relations + 1).value(relations).value("text").toString(),
             QStringLiteral("type: 1 labels { uid: 2 staff_lable_id: 20 } labels { uid: 4 staff_lable_id: 20 }"));
    QTRY_COMPARE_WITH_TIMEOUT(treeText(*model), QStringLiteral("未标签客户:c5 | 新标签:c2 c4 | VIP:c3 c1 | 老客户:c3"),
                              kEventTimeoutMs);
    QCOMPARE(view.getTagList().size(), 3);
    QVERIFY(m_boxes.isEmpty());
}

void tst_TagDataProvider::noLabels_data()
{
    QTest::addColumn<QVector<quint64>>("contacts");
    QTest::addColumn<QString>("tree");
    // The contacts are stored as 5, 2, 9, but the unlabelled group lists them in ascending order.
    QTest::newRow("contacts") << QVector<quint64>{5, 2, 9} << QStringLiteral("未标签客户:c2 c5 c9");
    // Without contacts even the unlabelled group is left out, and the tree is empty.
    QTest::newRow("no contacts") << QVector<quint64>{} << QString();
}

void tst_TagDataProvider::noLabels()
{
    QFETCH(QVector<quint64>, contacts);
    QFETCH(QString, tree);
    setCache(contacts);
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });
    TagBuildTreeModel model;
    TagDataProvider provider;
    provider.setModel(&model);
    // An old group is put in first, so the comparison at the end also shows that the reply
    // replaced it.
    model.setTagGroups({group(11, "old", {1})});
    provider.reqTagList();
    QCOMPARE(sent.size(), 1);
    QVERIFY(manager->injectReplyForTest(sent.at(0).id, StaffLabelManageResponse()));
    QCOMPARE(sent.size(), 1); // no customers-by-label request
    QCOMPARE(treeText(model), tree);
}

void tst_TagDataProvider::lateByTagReplyDropped()
{
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });
    TagBuildTreeModel model;
    TagDataProvider provider;
    provider.setModel(&model);
    model.setTagGroups({group(11, "old", {1})});
    provider.reqTagList();
    StaffLabelManageResponse labels;
    LabelInfo info;
    info.lable_id = 11;
    info.lable_info = "VIP";
    labels.labels << info;
    QVERIFY(manager->injectReplyForTest(sent.at(0).id, labels));
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(1).cmd, 21005);
    provider.clearData();
    QCOMPARE(provider.byTagReqId(), TagDataProvider::kIdle);
    // Injection returns false because clearData() gave up the pending request and nothing waits
    // for that id any more.
    QVERIFY(!manager->injectReplyForTest(sent.at(1).id, GetCustomerByLabelResponse()));
    // clearData() drops the provider's labels and pending request but leaves the model's groups in
    // place.
    QCOMPARE(treeText(model), QStringLiteral("old:c1"));
    QVERIFY(provider.getTagList().isEmpty());

    // A failed list reply shows the box and changes nothing.
    provider.reqTagList();
    StaffLabelManageResponse failed;
    failed.err_code = 765432;
    failed.err_msg = "down";
    QVERIFY(manager->injectReplyForTest(sent.last().id, failed));
    // The box joins a fixed prefix with the message from the server.
    QCOMPARE(m_boxes, QStringList{QStringLiteral("查询标签列表失败：down")});
    QCOMPARE(treeText(model), QStringLiteral("old:c1"));
}

void tst_TagDataProvider::createWithoutLabelRecordSendsNoBind()
{
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });
    TagBuildTreeModel model;
    TagDataProvider provider;
    provider.setModel(&model);
    provider.createTag(QStringLiteral("x"), {1});
    // The reply reports no error but holds no label, so there is no id to bind customer 1 to and
    // the creation ends here.
    QVERIFY(manager->injectReplyForTest(sent.at(0).id, StaffLabelManageResponse()));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(model.rowCount(), 0);

    // Bound customers that left the contact list are left out; none left, no group.
    provider.createTag(QStringLiteral("y"), {77});
    StaffLabelManageResponse created;
    LabelInfo info;
    info.lable_id = 30;
    info.lable_info = "y";
    created.labels << info;
    QVERIFY(manager->injectReplyForTest(sent.at(1).id, created));
    // Creating "x", creating "y" and binding "y" make three. The bind request goes out although
    // uid 77 is not a contact; contacts are looked up when the group is built.
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent.at(2).cmd, 21007);
    QVERIFY(manager->injectReplyForTest(sent.at(2).id, StaffLabelRelationResponse()));
    QCOMPARE(model.rowCount(), 0);
}

void tst_TagDataProvider::expandEmptyGroupStartsNoDownload()
{
    TagDataProvider provider;
    provider.reqHeadFiles({1, 2}, 11);
    // The request is still pending, which gives the next call something to reset.
    QVERIFY(provider.headReqId() != TagDataProvider::kIdle);
    provider.reqHeadFiles({}, 12);
    // An empty list starts nothing and also forgets the earlier request for group 11, so the
    // provider is idle again.
    QCOMPARE(provider.headReqId(), TagDataProvider::kIdle);
}

QTEST_MAIN(tst_TagDataProvider)
#include "tst_tagdataprovider.moc"

// Diagnosis tree: grouping by product, the model under
// QAbstractItemModelTester, automatic selection, what expanding a group asks
// the server (decoded by protoc), notices, removals and read marks.

#include "datamgr/iminnerdatamgr.h"
#include "chatrequestlog.h"
#include "diagnosis/diagnosticstockmodel.h"
#include "diagnosis/diagnosticstockprovider.h"
#include "diagnosis/diagnosticstocktreeview.h"
#include "helpers/failurebox.h"
#include "helpers/imclock.h"
#include "records/itemroles.h"
#include "vorncfg.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include "msgbody/msgbodycodec.h"

#include <QtTest>

using namespace Imx;

// One customer in the short form the test rows use. It is declared outside the anonymous namespace
// because Q_DECLARE_METATYPE has to name the type at global scope.
struct Contact
{
    quint64 uid;
    quint32 productId;
    QString productName;
};
// QTest stores a data column in a QVariant, so QFETCH can only hand back a QList<Contact> once the
// type is registered. The struct and its list are separate types to the metatype system.
Q_DECLARE_METATYPE(Contact)
Q_DECLARE_METATYPE(QList<Contact>)

namespace {

constexpr int kGetMsg = 20002;
constexpr int kSetRead = 20003;

// Fills both forms the data manager takes from the same values: a vector in the order given and a
// map keyed by uid. The two must agree, and a uid listed twice would stand twice in the vector but
// once in the map. An empty list wipes the contacts, which cleanup() relies on.
void setContacts(const QList<Contact> &list)
{
    QVector<InnerCustomer> vec;
    QMap<quint64, InnerCustomer> map;
    for (const Contact &c : list) {
        InnerCustomer inner;
        inner.customer.userinfo.uid = c.uid;
        inner.customer.userinfo.nickname = QStringLiteral("n%1").arg(c.uid).toStdString();
        inner.customer.userinfo.url = QStringLiteral("http://127.0.0.1:9/h%1.png").arg(c.uid).toStdString();
        inner.customer.product_id = c.productId;
        inner.customer.product_name = c.productName.toStdString();
        inner.customer.group_name = "g";
        vec.append(inner);
        map.insert(c.uid, inner);
    }
    ImInnerDataMgr::instance()->setMailList(vec, map);
}

// Gives each uid one open request. The QMap sorts by uid, so the order in which a test lists the
// uids is lost here: 8, 6, 5 arrives as 5, 6, 8.
void setPending(const QList<quint64> &uids)
{
    QMap<quint64, int> map;
    for (quint64 uid : uids)
        map.insert(uid, 1);
    ImInnerDataMgr::instance()->setUnDiagnosticstockUserMap(map);
}

// "title:uid,uid|title:uid"
QString treeText(const QAbstractItemModel &model)
{
    QStringList groups;
    // Walks the two levels of the tree, with group rows at the root and customers below them. A
    // model without groups gives an empty string, which is what the "empty tab" row expects.
    for (int g = 0; g < model.rowCount(); ++g) {
        const QModelIndex group = model.index(g, 0);
        QStringList uids;
        for (int c = 0; c < model.rowCount(group); ++c)
            uids << QString::number(model.index(c, 0, group).data(UidRole).toULongLong());
        groups << group.data(ProductNameRole).toString() + ":" + uids.join(',');
    }
    return groups.join('|');
}

// Collects the number after each "requid: " in the order of the decoded text, keeping repeats.
// Comparing the result with a list therefore also checks the order and that nobody was asked for
// twice.
QList<quint64> requestedUids(const QString &text)
{
    QList<quint64> uids;
    QRegularExpression re(QStringLiteral("requid: (\\d+)"));
    auto it = re.globalMatch(text);
    while (it.hasNext())
        uids << it.next().captured(1).toULongLong();
    return uids;
}

// A record that counts as a diagnosis message because svr_msg_type is 1. The body stays empty;
// callers that need text encode it into record.msg afterwards, and lastMessagePreview() overrides
// the server type.
MsgData diagnosisRecord(qint64 id, int cliType, quint32 time)
{
    MsgData record;
    record.svr_msg_type = 1;
    record.cli_msg_type = cliType;
    record.svrmsgid = id;
    record.msgtime = time;
    return record;
}

} // namespace

// Each test fills the shared data manager first, then creates the view and calls loadData(), since
// the tree is built from the contacts and the pending map. The ChatRequestLog is declared before
// the view, so it is there when the first request goes out and outlives the view. Replies are
// injected by request id, so no server is needed.
class TstDiagnosisTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void grouping_data();
    void grouping();
    void modelChangesStayConsistent();
    void firstCustomerIsChosenOnlyWhileNoneIsCurrent();
    void expandingAGroupAsksForItsCustomers();
    void lastMessagePreview_data();
    void lastMessagePreview();
    void diagnosisPreviewKeepsCustomerText_data();
    void diagnosisPreviewKeepsCustomerText();
    void staleRepliesChangeNothing();
    void removingTheLastCustomerRemovesTheGroup();
    void diagnosisNoticeAddsTheCustomer();
    void everyReadReplyClearsItsBadge();

private:
    // Texts of the failure boxes raised during the current test; init() empties it.
    QStringList m_failures;
};

// The client version type is set once for the whole run. The hook records the second argument, the
// text of a failure, so tests can count and read failures instead of facing a box.
void TstDiagnosisTree::initTestCase()
{
    Vorncfg::getInstance()->setClientVersionType(4);
    FailureBox::setTestHook([this](const QString &, const QString &text) { m_failures << text; });
}

// Runs before each test and each data row. The unread map lives in a singleton, so counts set by
// one test would otherwise show up in the next.
void TstDiagnosisTree::init()
{
    m_failures.clear();
    ImInnerDataMgr::instance()->setDagnosticUnReadedMap({});
}

// Also runs after a failed check, when the test function has returned early. The views are locals
// of the tests and are gone by then, so the contacts can be emptied under nobody.
void TstDiagnosisTree::cleanup()
{
    setContacts({});
    setPending({});
}

void TstDiagnosisTree::grouping_data()
{
    QTest::addColumn<QList<Contact>>("contacts");
    QTest::addColumn<QList<quint64>>("pending");
    QTest::addColumn<QString>("tree");

    QTest::newRow("shared product") << QList<Contact>{{1, 7, "A"}, {2, 7, "A"}, {3, 9, "B"}}
                                    << QList<quint64>{1, 2, 3} << "A:1,2|B:3";
    // Uid 5 brings in product 9 first, so group B comes before A although 9 is larger than 7. Uid
    // 8 then joins the existing B group.
    QTest::newRow("order of first product seen") << QList<Contact>{{5, 9, "B"}, {6, 7, "A"}, {8, 9, "B"}}
                                                 << QList<quint64>{8, 6, 5} << "B:5,8|A:6";
    // A product without a name still gets a group, shown under a fixed title instead of an empty
    // one.
    QTest::newRow("empty product name") << QList<Contact>{{1, 3, ""}, {2, 4, "C"}} << QList<quint64>{1, 2}
                                        << "其他用户:1|C:2";
    // Uids 1 and 3 have open requests but no contact entry. They get no node, yet the provider
    // still holds three rows, which the last check of grouping() counts.
    QTest::newRow("non-contacts left out") << QList<Contact>{{2, 7, "A"}} << QList<quint64>{1, 2, 3} << "A:2";
    // A contact without an open request does not appear, and with nobody in the tree no customer
    // is chosen.
    QTest::newRow("empty tab") << QList<Contact>{{2, 7, "A"}} << QList<quint64>{} << "";
}

void TstDiagnosisTree::grouping()
{
    QFETCH(QList<Contact>, contacts);
    QFETCH(QList<quint64>, pending);
    QFETCH(QString, tree);
    ChatRequestLog log;
    setContacts(contacts);
    setPending(pending);
    DiagnosticstockTreeView view;
    // Attached before loadData() so that it watches the rows arrive. In QtTest mode a broken model
    // rule fails the test instead of only being logged.
    QAbstractItemModelTester tester(view.treeModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The spy has to exist before loadData(), because the first customer is chosen during the
    // load.
    QSignalSpy chosen(&view, &DiagnosticstockTreeView::signalSwitchUserId);
    view.loadData();
    QCOMPARE(treeText(*view.treeModel()), tree);
    QCOMPARE(chosen.count(), tree.isEmpty() ? 0 : 1);
    // Compared with the pending uids, not with the tree: "non-contacts left out" expects 3 rows
    // here and a single customer in the tree.
    QCOMPARE(view.provider()->rows().size(), pending.size());
}

// Drives the model without a view or provider. The items carry just a uid, so the product groups
// in the expected texts can only come from the contacts, which must be set before any item goes
// in.
void TstDiagnosisTree::modelChangesStayConsistent()
{
    setContacts({{1, 7, "A"}, {2, 7, "A"}, {3, 9, "B"}, {4, 11, "C"}});
    DiagnosticstockModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    UserItem one;
    one.uid = 1;
    UserItem three;
    three.uid = 3;
    model.setUserItems({one, three});
    QCOMPARE(treeText(model), QStringLiteral("A:1|B:3"));

    // Both spies start after setUserItems(), so the initial fill is not counted and the numbers
    // below belong to addUserItem() alone.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    UserItem two;
    two.uid = 2;
    // Group A already exists, so uid 2 must come in as one inserted row. A reset here would make
    // an attached view lose its expanded groups and selection.
    model.addUserItem(two);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(resets.count(), 0);
    UserItem four;
    four.uid = 4;
    // Uid 4 is the first customer of product 11 and needs a new group; the model answers that with
    // a reset, not with a row insertion.
    model.addUserItem(four);
    QCOMPARE(resets.count(), 1);
    UserItem stranger;
    stranger.uid = 99;
    // Uid 99 is not among the contacts, so there is no product to file it under and the tree stays
    // as it was.
    model.addUserItem(stranger);
    QCOMPARE(treeText(model), QStringLiteral("A:1,2|B:3|C:4"));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The copy comes from an item that had only its uid set here, so it names no product. The
    // check for product 7 below makes sure that an update does not wipe what the node knew about
    // its product.
    UserItem update = two;
    update.unreadCount = 5;
    update.lastMsg = QStringLiteral("x");
    model.updateUserItems({{2, update}});
    QVERIFY(changed.count() >= 1);
    // Looked up only now because the reset caused by uid 4 invalidated all earlier indexes. Row 1
    // of group A is uid 2.
    const QModelIndex nodeOfTwo = model.index(1, 0, model.index(0, 0));
    QCOMPARE(nodeOfTwo.data(UnreadCountRole).toInt(), 5);
    QCOMPARE(nodeOfTwo.data(ProductIdRole).toUInt(), 7u);

    // Uid 3 was alone in B, so the group must go with it; an empty group would show up as "B:" in
    // the text.
    model.removeUserItem(3);
    QCOMPARE(treeText(model), QStringLiteral("A:1,2|C:4"));
    // Removing a uid the tree does not hold must be harmless.
    model.removeUserItem(42);
    QCOMPARE(treeText(model), QStringLiteral("A:1,2|C:4"));
    QCOMPARE(model.index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));
    // A group row has no value for AssetsRole and must answer with an invalid QVariant.
    QCOMPARE(model.index(0, 0).data(AssetsRole), QVariant());
}

void TstDiagnosisTree::firstCustomerIsChosenOnlyWhileNoneIsCurrent()
{
    ChatRequestLog log;
    setContacts({{1, 7, "A"}, {2, 9, "B"}});
    setPending({1, 2});
    DiagnosticstockTreeView view;
    QSignalSpy chosen(&view, &DiagnosticstockTreeView::signalSwitchUserId);
    view.loadData();
    // Loading alone chooses a customer when none is current, and it announces the choice once.
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toULongLong(), quint64(1));
    QCOMPARE(view.currentUser(), quint64(1));

    // A click on another customer makes it current; a reload keeps it.
    const QModelIndex second = view.treeModel()->index(0, 0, view.treeModel()->index(1, 0));
    view.itemClicked(second);
    QCOMPARE(view.currentUser(), quint64(2));
    // This index is a group row. The count of 2 below covers both clicks, so the click on the
    // customer was announced and the one on the group was not.
    view.itemClicked(view.treeModel()->index(1, 0));
    QCOMPARE(chosen.count(), 2);
    view.loadData();
    QCOMPARE(chosen.count(), 2);
    QCOMPARE(view.currentUser(), quint64(2));

    // clearData() also forgets the current customer. That is why the next load chooses the first
    // one again, uid 1, although uid 2 was current before.
    view.clearData();
    view.loadData();
    QCOMPARE(chosen.count(), 3);
    QCOMPARE(chosen.last().at(0).toULongLong(), quint64(1));
}

void TstDiagnosisTree::expandingAGroupAsksForItsCustomers()
{
    ChatRequestLog log;
    setContacts({{1, 7, "A"}, {2, 9, "B"}, {3, 7, "A"}, {5, 9, "B"}, {6, 9, "B"}});
    setPending({1, 2, 3, 5, 6});
    DiagnosticstockTreeView view;
    view.loadData();
    // loadData() sends a request of its own, which would otherwise be counted with the one caused
    // by expanding.
    log.clear();
    const QModelIndex groupB = view.treeModel()->index(1, 0);
    QCOMPARE(groupB.data(ProductNameRole).toString(), QStringLiteral("B"));
    // This call toggles: it expands a collapsed group here and collapses the same group when
    // called again below.
    view.onExpandedFromDegetel(groupB);
    QVERIFY(view.isExpanded(groupB));
    const QList<IMMsgManager::TestRequest> asks = log.ofCommand(kGetMsg);
    // One request carries the whole group. Asking customer by customer would give three here.
    QCOMPARE(asks.size(), 1);
    const QString text = ChatRequestLog::decode(QStringLiteral("GetMsgRequest"), asks.first().body);
    QCOMPARE(requestedUids(text), (QList<quint64>{2, 5, 6}));
    // The start is the largest signed 64-bit number and the end is 0, so the range spans every
    // positive message id. With a count of 1 this fetches just the latest message. Each of the
    // three entries must repeat these fields, hence the counts of 3.
    QCOMPARE(text.count(QStringLiteral("start: 9223372036854775807")), 3);
    QCOMPARE(text.count(QStringLiteral("end: 0")), 3);
    QCOMPARE(text.count(QStringLiteral("count: 1")), 3);
    QCOMPARE(text.count(QStringLiteral("type: 1")), 3);
    QCOMPARE(text.count(QStringLiteral("status: 2")), 3);

    // Collapsing asks nothing.
    log.clear();
    view.onExpandedFromDegetel(groupB);
    QVERIFY(!view.isExpanded(groupB));
    QCOMPARE(log.ofCommand(kGetMsg).size(), 0);
}

void TstDiagnosisTree::lastMessagePreview_data()
{
    QTest::addColumn<int>("svrType");
    QTest::addColumn<int>("cliType");
    QTest::addColumn<QString>("preview");
    const QString welcome = QStringLiteral("尊敬的用户，欢迎使用青语聊天系统！");
    QTest::newRow("picture") << 1 << 13 << QStringLiteral("【收到图片】");
    QTest::newRow("voice") << 1 << 12 << QStringLiteral("【收到语音】");
    QTest::newRow("file") << 1 << 15 << QStringLiteral("【收到文件】");
    // The client type 13 alone would mean a picture. With server type 0 it must not be read that
    // way, and the customer keeps the welcome text.
    QTest::newRow("not a diagnosis message") << 0 << 13 << welcome;
    QTest::newRow("unknown type") << 1 << 99 << welcome;
}

void TstDiagnosisTree::lastMessagePreview()
{
    QFETCH(int, svrType);
    QFETCH(int, cliType);
    QFETCH(QString, preview);
    ChatRequestLog log;
    setContacts({{1, 7, "A"}});
    setPending({1});
    DiagnosticstockTreeView view;
    view.loadData();
    const IMMsgManager::TestRequest ask = log.last(kGetMsg);
    // The request must still be open, as a reply can only be injected for a pending id.
    QVERIFY(ChatRequestLog::isPending(ask.id));
    GetMsgResponse reply;
    MsgResponseData entry;
    entry.requid = 1;
    MsgData record = diagnosisRecord(77, cliType, 1700000000);
    // Replaces the 1 set by diagnosisRecord() so that the rows can also try a record that is no
    // diagnosis message.
    record.svr_msg_type = svrType;
    entry.detail_data.append(record);
    reply.msgdata.append(entry);
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(ask.id, reply));
    const QModelIndex customer = view.treeModel()->index(0, 0, view.treeModel()->index(0, 0));
    QCOMPARE(customer.data(LastMsgRole).toString(), preview);
    // Only the rows with a bracketed preview took their text from the record, so only they check
    // that the time came from it too. The welcome rows leave the time open.
    if (preview.startsWith(QStringLiteral("【")))
        QCOMPARE(customer.data(MsgTimeRole).toUInt(), 1700000000u);
}

// QString::arg() replaces the lowest place marker it finds, including one that an earlier arg()
// call has just inserted. With chained calls the name "%1 bank" would have its %1 filled by a
// later value, so the rows put markers, also the localized form %L1, into both customer texts and
// expect them back unchanged.
void TstDiagnosisTree::diagnosisPreviewKeepsCustomerText_data()
{
    QTest::addColumn<QString>("stock");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("preview");
    QTest::newRow("plain") << QStringLiteral("浦发银行") << QStringLiteral("500")
                           << QStringLiteral("浦发银行 600000 成本价12.34  500");
    QTest::newRow("markers in the name") << QStringLiteral("%1 bank") << QStringLiteral("500%5")
                                         << QStringLiteral("%1 bank 600000 成本价12.34  500%5");
    QTest::newRow("markers everywhere") << QStringLiteral("%2%3") << QStringLiteral("%1%L1")
                                        << QStringLiteral("%2%3 600000 成本价12.34  %1%L1");
}

void TstDiagnosisTree::diagnosisPreviewKeepsCustomerText()
{
    QFETCH(QString, stock);
    QFETCH(QString, position);
    QFETCH(QString, preview);
    ChatRequestLog log;
    setContacts({{1, 7, "A"}});
    setPending({1});
    DiagnosticstockTreeView view;
    view.loadData();
    const IMMsgManager::TestRequest ask = log.last(kGetMsg);
    MessageDef::MessageContent content;
    content.diagnosis.stockName = stock;
    // The expected previews show 600000, so the market prefix "sh" must be dropped on the way.
    content.diagnosis.stockCode = QStringLiteral("sh600000");
    content.diagnosis.costPrice = 12.34f;
    content.diagnosis.positon = position;
    MsgData record = diagnosisRecord(78, 1, 1700000000);
    // The body is encoded for type 1, the same client type the record carries. Both have to match,
    // or the reader would decode the body as something else.
    encodeMsgBody(content, 1, &record.msg);
    GetMsgResponse reply;
    MsgResponseData entry;
    entry.requid = 1;
    entry.detail_data.append(record);
    reply.msgdata.append(entry);
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(ask.id, reply));
    const QModelIndex customer = view.treeModel()->index(0, 0, view.treeModel()->index(0, 0));
    QCOMPARE(customer.data(LastMsgRole).toString(), preview);
}

// Loading sends one request and expanding the group sends another that takes its place. Only the
// reply to the newer one may have an effect, here a failure box.
void TstDiagnosisTree::staleRepliesChangeNothing()
{
    ChatRequestLog log;
    setContacts({{1, 7, "A"}});
    setPending({1});
    DiagnosticstockTreeView view;
    view.loadData();
    const unsigned int first = log.last(kGetMsg).id;
    view.onExpandedFromDegetel(view.treeModel()->index(0, 0));
    const unsigned int second = log.last(kGetMsg).id;
    QVERIFY(first != second);
    // Sending the second request must cancel the first, not merely outdate it.
    QVERIFY(!ChatRequestLog::isPending(first));

    GetMsgResponse failing;
    failing.err_code = -3;
    // The cancelled request no longer takes replies; a late one to the
    // provider by hand is dropped as well.
    QVERIFY(!IMMsgManager::instance()->injectReplyForTest(first, failing));
    view.provider()->onMsgReqResponse(first, failing);
    QVERIFY(m_failures.isEmpty());
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(second, failing));
    // Exactly one failure: the same error handed over for the first id left no trace.
    QCOMPARE(m_failures.size(), 1);
    QVERIFY(m_failures.first().startsWith(QStringLiteral("诊股列表拉取最后一条消息失败：")));
}

void TstDiagnosisTree::removingTheLastCustomerRemovesTheGroup()
{
    ChatRequestLog log;
    setContacts({{1, 7, "A"}, {2, 9, "B"}, {3, 9, "B"}});
    setPending({1, 2, 3});
    DiagnosticstockTreeView view;
    QAbstractItemModelTester tester(view.treeModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.loadData();
    QCOMPARE(view.currentUser(), quint64(1));
    // Created after the load, so the automatic choice of uid 1 is not counted.
    QSignalSpy chosen(&view, &DiagnosticstockTreeView::signalSwitchUserId);
    // Uid 2 is not current and uid 3 still keeps group B alive, so neither the choice nor the
    // number of groups changes.
    view.removeUser(2);
    QCOMPARE(treeText(*view.treeModel()), QStringLiteral("A:1|B:3"));
    QCOMPARE(chosen.count(), 0);
    view.removeUser(1);
    QCOMPARE(treeText(*view.treeModel()), QStringLiteral("B:3"));
    // The provider has to drop the customers as well, or a later load from its rows could bring
    // them back.
    QCOMPARE(view.provider()->rows().size(), 1);
    // The current customer went; the next one is chosen.
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toULongLong(), quint64(3));
}

void TstDiagnosisTree::diagnosisNoticeAddsTheCustomer()
{
    ChatRequestLog log;
    setContacts({{1, 7, "A"}, {2, 7, "A"}, {3, 9, "B"}});
    setPending({1});
    DiagnosticstockTreeView view;
    QAbstractItemModelTester tester(view.treeModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.loadData();
    log.clear();
    MsgNotice notice;
    notice.fromuid = 2;
    // A notice of type 0 must neither add the customer nor send a request; the same notice with
    // type 1 does add it.
    notice.type = 0;
    view.msgNoticeCallBack(notice);
    QCOMPARE(treeText(*view.treeModel()), QStringLiteral("A:1"));
    QCOMPARE(log.all().size(), 0);
    notice.type = 1;
    // The new node takes its time from the clock, since the notice built here sets none. The fixed
    // value makes that time predictable.
    ImClock::setForTest(1750000000);
    view.msgNoticeCallBack(notice);
    // Uid 2 joined the existing group A. Uid 3 needs a new group, so both ways of adding run under
    // the model tester.
    notice.fromuid = 3;
    view.msgNoticeCallBack(notice);
    // Released before the checks below, because a failing QCOMPARE returns at once and would leave
    // the fixed time in place for later tests.
    ImClock::clearForTest();
    QCOMPARE(treeText(*view.treeModel()), QStringLiteral("A:1,2|B:3"));
    const QModelIndex added = view.treeModel()->index(0, 0, view.treeModel()->index(1, 0));
    QCOMPARE(added.data(MsgTimeRole).toUInt(), 1750000000u);
    // Until its last message has been fetched, an added customer shows the welcome text.
    QCOMPARE(added.data(LastMsgRole).toString(), QStringLiteral("尊敬的用户，欢迎使用青语聊天系统！"));
    QCOMPARE(added.data(MsgDirectionRole).toInt(), 11);
    const QString text = ChatRequestLog::decode(QStringLiteral("GetMsgRequest"), log.last(kGetMsg).body);
    // The latest request names just the customer added last, not the whole list.
    QCOMPARE(requestedUids(text), QList<quint64>{3});
}

// Two read requests are open at the same time, and each reply must clear the badge of its own
// customer. Keeping only the latest request would lose the first badge.
void TstDiagnosisTree::everyReadReplyClearsItsBadge()
{
    ChatRequestLog log;
    setContacts({{1, 7, "A"}, {2, 7, "A"}});
    setPending({1, 2});
    // Must be set before the view loads, since the badges are read from this map; init() has
    // emptied it.
    ImInnerDataMgr::instance()->setDagnosticUnReadedMap({{1, 3}, {2, 4}});
    DiagnosticstockTreeView view;
    view.loadData();
    const QModelIndex group = view.treeModel()->index(0, 0);
    QCOMPARE(view.treeModel()->index(0, 0, group).data(UnreadCountRole).toInt(), 3);

    view.setMsgRead(500, 1);
    // The id is taken right away, because last() moves on to the next request after the second
    // call.
    const unsigned int first = log.last(kSetRead).id;
    view.setMsgRead(600, 2);
    const unsigned int second = log.last(kSetRead).id;
    QCOMPARE(ChatRequestLog::decode(QStringLiteral("SetMsgReadStatusRequest"), log.last(kSetRead).body),
             QStringLiteral("targetuid: 2 device: 4 msgid: 600 type: 1"));

    QVERIFY(IMMsgManager::instance()->injectReplyForTest(first, SetMsgReadStatusResponse()));
    QCOMPARE(view.treeModel()->index(0, 0, group).data(UnreadCountRole).toInt(), 0);
    // The cache must be cleared along with the tree, or the badge would return on the next load.
    // value() also gives 0 when the entry has been removed, so either way of clearing passes.
    QCOMPARE(ImInnerDataMgr::instance()->getDagnosticUnReadedMap().value(1), 0);
    // Uid 2 keeps its 4 unread messages while its own request is still unanswered.
    QCOMPARE(view.treeModel()->index(1, 0, group).data(UnreadCountRole).toInt(), 4);
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(second, SetMsgReadStatusResponse()));
    QCOMPARE(view.treeModel()->index(1, 0, group).data(UnreadCountRole).toInt(), 0);

    view.setMsgRead(700, 1);
    const unsigned int third = log.last(kSetRead).id;
    // Clearing the view must cancel a read request still under way, so that no late reply reaches
    // an emptied tree.
    view.clearData();
    QVERIFY(!ChatRequestLog::isPending(third));
}

// The view is a widget and needs the QApplication that QTEST_MAIN creates. The .moc include is
// required because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(TstDiagnosisTree)
#include "tst_diagnosistree.moc"

// Stock-diagnosis page: the newest-page and older-page requests (decoded by
// protoc), replies into the request lists, tab switches, answering and
// diagnosis notices reaching the tree.

#include "datamgr/iminnerdatamgr.h"
#include "chatrequestlog.h"
#include "diagnosis/diagnosticstockmodel.h"
#include "diagnosis/diagnosticstockspage.h"
#include "diagnosis/diagnosticstocktreeview.h"
#include "helpers/failurebox.h"
#include "msgbody/msgbodycodec.h"
#include "records/itemroles.h"
#include "vorncfg.h"
#include "zgwnd/asexposewnd.h"
#include "zgwnd/asitemwnd.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

using namespace Imx;

namespace {

constexpr int kGetMsg = 20002;
constexpr int kSetRead = 20003;
// All 64 bits set, which is 18446744073709551615 in decimal. diagnosisNoticeReachesTheTree()
// searches the requests for that number to make sure nobody asks for "no customer".
constexpr quint64 kNoUser = ~quint64(0);

// The product id is the uid modulo 2, so 10 and 12 share product 0 while 11 and 13 share product
// 1. Both products are named "P", which means that the groups can only be told apart by id. Tests
// rely on 11 being alone in its group under the setup of init().
void setContacts(const QList<quint64> &uids)
{
    QVector<InnerCustomer> vec;
    QMap<quint64, InnerCustomer> map;
    for (quint64 uid : uids) {
        InnerCustomer inner;
        inner.customer.userinfo.uid = uid;
        inner.customer.userinfo.name = QStringLiteral("客户%1").arg(uid).toStdString();
        inner.customer.product_id = uid % 2;
        inner.customer.product_name = "P";
        vec.append(inner);
        map.insert(uid, inner);
    }
    ImInnerDataMgr::instance()->setMailList(vec, map);
}

// Builds a stock request with an encoded type 1 body. The time grows with the id, so a record with
// a higher id is also the later one, as the paging tests need.
MsgData request(qint64 id, quint64 from, const QString &stock, float cost, const QString &position)
{
    MessageDef::MessageContent content;
    content.diagnosis.stockName = stock;
    content.diagnosis.stockCode = QStringLiteral("sh600000");
    content.diagnosis.costPrice = cost;
    content.diagnosis.positon = position;
    MsgData record;
    record.svr_msg_type = 1;
    record.cli_msg_type = 1;
    encodeMsgBody(content, 1, &record.msg);
    record.svrmsgid = id;
    record.fromuid = from;
    record.msgtime = 1700000000u + quint32(id);
    return record;
}

// Wraps the records into a reply with one entry for one customer, keeping their order; the tests
// pass them newest first.
GetMsgResponse replyOf(quint64 uid, const QVector<MsgData> &records)
{
    GetMsgResponse reply;
    MsgResponseData entry;
    entry.requid = uid;
    entry.detail_data = records;
    reply.msgdata.append(entry);
    return reply;
}

// The texts in list order, so a comparison checks both wording and sorting.
QStringList itemTexts(const ASExposeWnd *list)
{
    QStringList texts;
    for (const ASItemWnd *item : list->items())
        texts << item->data().text;
    return texts;
}

QString decoded(const IMMsgManager::TestRequest &r)
{
    return ChatRequestLog::decode(QStringLiteral("GetMsgRequest"), r.body);
}

// The page's own requests: the tree asks for last messages with count 1.
QList<IMMsgManager::TestRequest> pageRequests(const ChatRequestLog &log)
{
    QList<IMMsgManager::TestRequest> out;
    // The decoded text names only fields that were set. The page sets no count, so a request
    // without "count:" is its own, and one that has it comes from the tree.
    for (const IMMsgManager::TestRequest &r : log.ofCommand(kGetMsg))
        if (!decoded(r).contains(QStringLiteral("count:")))
            out.append(r);
    return out;
}

} // namespace

// The tests share one course: create the log, then the page, show it and call afterActive(), which
// loads the tree. The tree chooses its first customer, and that choice makes the page ask for the
// newest requests. Replies are then injected by the id of the logged request.
class TstDiagnosticStocksPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void newestPageThenOlderPage();
    void olderReplyWithOnlyTheOldestShownAddsNothing();
    void failedRequestShowsTheBox();
    void tabClickResetsEvenOnTheCurrentTab();
    void answeringTheLastRequestRemovesTheCustomer();
    void diagnosisNoticeReachesTheTree();
    void noCustomerNoRequest();
    void customerTextStaysText_data();
    void customerTextStaysText();

private:
    QStringList m_failures;
};

void TstDiagnosticStocksPage::initTestCase()
{
    Vorncfg::getInstance()->setClientVersionType(4);
    FailureBox::setTestHook([this](const QString &, const QString &text) { m_failures << text; });
}

// Two open requests for 10 and one for 11 add up to the 3 on the pending button. Customer 12 is a
// contact without open requests, free for the tests that bring it in later. Setting both maps
// again before each test undoes what the last one changed.
void TstDiagnosticStocksPage::init()
{
    m_failures.clear();
    setContacts({10, 11, 12});
    ImInnerDataMgr::instance()->setUnDiagnosticstockUserMap({{10, 2}, {11, 1}});
}

void TstDiagnosticStocksPage::newestPageThenOlderPage()
{
    ChatRequestLog log;
    DiagnosticStocksPage page(nullptr, QStringLiteral("tst/diagnosis"));
    page.show();
    page.afterActive();
    // The number is the sum of open requests, 2 + 1, not the number of customers, which is 2.
    QCOMPARE(page.pendingButton()->text(), QStringLiteral("未诊(3)"));
    QCOMPARE(page.currentCustomer(), quint64(10));

    // The tree asks for last messages under the same command number, so this relies on the page
    // sending its request last.
    const IMMsgManager::TestRequest newest = log.last(kGetMsg);
    QCOMPARE(decoded(newest),
             QStringLiteral("requests { requid: 10 start: 9223372036854775807 end: 0 type: 1 status: 2 }"));
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(
        newest.id, replyOf(10, {request(30, 10, "浦发银行", 10.456f, "1000"), request(20, 10, "b", 1, "2")})));
    // The cost is shown with two decimals: 10.456 becomes 10.46 and 1 becomes 1.00. The stock code
    // loses its "sh".
    QCOMPARE(itemTexts(page.pendingList()),
             (QStringList{QStringLiteral("浦发银行 600000 成本价10.46   仓位/股数：1000"),
                          QStringLiteral("b 600000 成本价1.00   仓位/股数：2")}));
    // The read mark goes out by itself after the reply and names the newest record shown, 30, not
    // the oldest.
    QCOMPARE(ChatRequestLog::decode(QStringLiteral("SetMsgReadStatusRequest"), log.last(kSetRead).body),
             QStringLiteral("targetuid: 10 device: 4 msgid: 30 type: 1"));

    // Scrolling to the end asks for what is older than the oldest shown.
    emit page.pendingList()->signalScrollMaximumValueTrigger(500);
    const IMMsgManager::TestRequest older = log.last(kGetMsg);
    // The start is 20, the oldest id shown. The end stays 0, so the range runs back to the very
    // beginning.
    QCOMPARE(decoded(older), QStringLiteral("requests { requid: 10 start: 20 end: 0 type: 1 status: 2 }"));
    // The reply repeats record 20, because the range includes its start. The page has to leave out
    // the one it already shows: 2 + 2 - 1 = 3 records.
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(
        older.id, replyOf(10, {request(20, 10, "b", 1, "2"), request(15, 10, "c", 2, "3")})));
    QCOMPARE(page.shownRecords().size(), 3);
    QCOMPARE(itemTexts(page.pendingList()).last(), QStringLiteral("c 600000 成本价2.00   仓位/股数：3"));

    // A new notice asks for what is newer than the newest shown.
    page.msgNoticeCallBack(0, MsgNotice());
    // This time the end is 30, the newest id shown, so that only later records are fetched.
    QCOMPARE(decoded(log.last(kGetMsg)),
             QStringLiteral("requests { requid: 10 start: 9223372036854775807 end: 30 type: 1 status: 2 }"));
    // Leaving the page must cancel the request the notice has just caused.
    page.afterDeactive();
    QVERIFY(!ChatRequestLog::isPending(log.last(kGetMsg).id));
}

// When nothing older exists, the reply still holds the record the request started from. It must
// not appear a second time, neither in the records nor as an item in the list.
void TstDiagnosticStocksPage::olderReplyWithOnlyTheOldestShownAddsNothing()
{
    ChatRequestLog log;
    DiagnosticStocksPage page(nullptr, QStringLiteral("tst/diagnosis"));
    page.show();
    page.afterActive();
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(log.last(kGetMsg).id,
                                                         replyOf(10, {request(30, 10, "a", 1, "1")})));
    emit page.pendingList()->signalScrollMaximumValueTrigger(1);
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(log.last(kGetMsg).id,
                                                         replyOf(10, {request(30, 10, "a", 1, "1")})));
    QCOMPARE(page.shownRecords().size(), 1);
    QCOMPARE(page.pendingList()->items().size(), 1);
}

void TstDiagnosticStocksPage::failedRequestShowsTheBox()
{
    ChatRequestLog log;
    DiagnosticStocksPage page(nullptr, QStringLiteral("tst/diagnosis"));
    page.show();
    page.afterActive();
    const unsigned int first = log.last(kGetMsg).id;
    // Scrolling while the first request is still open replaces it. The failing reply to the old id
    // is then refused and shows no box.
    emit page.pendingList()->signalScrollMaximumValueTrigger(1);
    GetMsgResponse failing;
    failing.err_code = -3;
    failing.err_msg = "busy";
    QVERIFY(!IMMsgManager::instance()->injectReplyForTest(first, failing));
    QVERIFY(m_failures.isEmpty());
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(log.last(kGetMsg).id, failing));
    QCOMPARE(m_failures.size(), 1);
    QVERIFY(m_failures.first().startsWith(QStringLiteral("请求消息列表失败：")));
    // A failure must leave the list as it was, which is empty here since no reply ever succeeded.
    QVERIFY(page.shownRecords().isEmpty());
}

void TstDiagnosticStocksPage::tabClickResetsEvenOnTheCurrentTab()
{
    ChatRequestLog log;
    DiagnosticStocksPage page(nullptr, QStringLiteral("tst/diagnosis"));
    page.show();
    page.afterActive();
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(log.last(kGetMsg).id,
                                                         replyOf(10, {request(30, 10, "a", 1, "1")})));
    QCOMPARE(page.pendingList()->items().size(), 1);
    // Drops the requests of the first load, so the count below covers only what the click caused.
    log.clear();
    // The pending tab is already the current one. The click must still empty the list and start
    // over, as a way to reload.
    page.pendingButton()->click();
    QCOMPARE(page.currentTab(), 2);
    QVERIFY(page.pendingList()->items().isEmpty());
    QVERIFY(page.shownRecords().isEmpty());
    // The tree chose its first customer again and the page asked for it.
    QCOMPARE(page.currentCustomer(), quint64(10));
    QCOMPARE(pageRequests(log).size(), 1);

    // The answered tab has its own customer map. Only 12 is in it, so the tree has to switch its
    // source to end up with that customer.
    ImInnerDataMgr::instance()->setDiagnosticstockUserMap({{12, 1}});
    log.clear();
    page.answeredButton()->click();
    QCOMPARE(page.currentTab(), 3);
    QCOMPARE(page.requestStack()->currentWidget(), page.answeredList());
    // The status follows the tab: 3 for the answered tab where the pending tab asks with 2, the
    // same numbers currentTab() gives.
    QCOMPARE(decoded(log.last(kGetMsg)),
             QStringLiteral("requests { requid: 12 start: 9223372036854775807 end: 0 type: 1 status: 3 }"));
    // init() does not set this map, so the test empties it itself.
    ImInnerDataMgr::instance()->setDiagnosticstockUserMap({});
}

void TstDiagnosticStocksPage::answeringTheLastRequestRemovesTheCustomer()
{
    ChatRequestLog log;
    DiagnosticStocksPage page(nullptr, QStringLiteral("tst/diagnosis"));
    page.show();
    page.afterActive();
    // Leaves customer 10, chosen on loading, for one with a single open request; the page must
    // follow the tree.
    page.customerTree()->selectUser(11);
    QCOMPARE(page.currentCustomer(), quint64(11));
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(log.last(kGetMsg).id,
                                                         replyOf(11, {request(40, 11, "a", 1, "1")})));
    const int before = page.customerTree()->treeModel()->rowCount();
    // Answers request 40, the only one of customer 11. Its count drops from 1 to 0, so its entry
    // leaves the pending map and the total on the button falls from 3 to 2.
    page.slotMsgAleadyZG(40);
    QCOMPARE(page.pendingButton()->text(), QStringLiteral("未诊(2)"));
    QVERIFY(!ImInnerDataMgr::instance()->getUnDiagnosticstockUserMap().contains(11));
    // Customer 11 was alone in its product group: the group went too.
    QCOMPARE(page.customerTree()->treeModel()->rowCount(), before - 1);
    // An id the page does not show must change nothing, above all not the total.
    page.slotMsgAleadyZG(999);
    QCOMPARE(page.pendingButton()->text(), QStringLiteral("未诊(2)"));
}

void TstDiagnosticStocksPage::diagnosisNoticeReachesTheTree()
{
    ChatRequestLog log;
    // The cache listens to the server's pushes from here on.
    ImInnerDataMgr::instance()->init();
    // Adds 13 to the contacts, since a notice from someone who is no contact would get no node in
    // the tree.
    setContacts({10, 11, 12, 13});
    DiagnosticStocksPage page(nullptr, QStringLiteral("tst/diagnosis"));
    page.show();
    page.afterActive();
    MsgNotice notice;
    notice.fromuid = 12;
    notice.type = 1;
    // Injected at the message manager instead of calling the page, so the whole way from there to
    // the tree is tested.
    IMMsgManager::instance()->injectMsgNoticeForTest(0, notice);
    bool found = false;
    const QAbstractItemModel *tree = page.customerTree()->treeModel();
    // Searches all groups, because the test is about customer 12 being present and not about where
    // it stands.
    for (int g = 0; g < tree->rowCount(); ++g)
        for (int c = 0; c < tree->rowCount(tree->index(g, 0)); ++c)
            found = found || tree->index(c, 0, tree->index(g, 0)).data(UidRole).toULongLong() == 12;
    QVERIFY(found);
    for (const IMMsgManager::TestRequest &r : log.ofCommand(kGetMsg))
        QVERIFY2(!decoded(r).contains(QStringLiteral("requid: 18446744073709551615")), qPrintable(decoded(r)));

    // Hidden, the page lets the tree be.
    page.hide();
    notice.fromuid = 13;
    // Counts the customers in both groups: 10 and 12 in one, 11 in the other, so 3. Customer 13
    // would make the second group grow if the hidden page still passed the notice on.
    const int before = tree->rowCount(tree->index(0, 0)) + tree->rowCount(tree->index(1, 0));
    IMMsgManager::instance()->injectMsgNoticeForTest(0, notice);
    QCOMPARE(tree->rowCount(tree->index(0, 0)) + tree->rowCount(tree->index(1, 0)), before);
    // Ends the listening started by init() above, so that later tests are not affected by injected
    // notices.
    ImInnerDataMgr::instance()->uninit();
}

void TstDiagnosticStocksPage::noCustomerNoRequest()
{
    ChatRequestLog log;
    // Replaces the map from init() with an empty one, leaving nobody to choose.
    ImInnerDataMgr::instance()->setUnDiagnosticstockUserMap({});
    DiagnosticStocksPage page(nullptr, QStringLiteral("tst/diagnosis"));
    page.show();
    page.afterActive();
    QCOMPARE(page.currentCustomer(), kNoUser);
    // A notice and a scroll to the end both normally lead to a request. Without a customer they
    // must send none, not one that carries kNoUser as the uid.
    page.msgNoticeCallBack(0, MsgNotice());
    emit page.pendingList()->signalScrollMaximumValueTrigger(1);
    QCOMPARE(pageRequests(log).size(), 0);
}

void TstDiagnosticStocksPage::customerTextStaysText_data()
{
    QTest::addColumn<QString>("stock");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("line");
    // The name and position hold arg() place markers, which must reach the list untouched. Filling
    // the line with one arg() call after another would replace the %1 inside the name with a later
    // value.
    QTest::newRow("markers in the name") << QStringLiteral("%1 bank") << QStringLiteral("500%5")
                                         << QStringLiteral("%1 bank 600000 成本价12.34   仓位/股数：500%5");
    QTest::newRow("markers everywhere") << QStringLiteral("%2%3") << QStringLiteral("%1%L1")
                                        << QStringLiteral("%2%3 600000 成本价12.34   仓位/股数：%1%L1");
}

void TstDiagnosticStocksPage::customerTextStaysText()
{
    QFETCH(QString, stock);
    QFETCH(QString, position);
    QFETCH(QString, line);
    ChatRequestLog log;
    DiagnosticStocksPage page(nullptr, QStringLiteral("tst/diagnosis"));
    page.show();
    page.afterActive();
    // Takes the page's own request by way of the filter, as a reply to the tree's request for last
    // messages would never reach this list.
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(
        pageRequests(log).last().id, replyOf(10, {request(30, 10, stock, 12.34f, position)})));
    QCOMPARE(itemTexts(page.pendingList()), QStringList{line});
}

QTEST_MAIN(TstDiagnosticStocksPage)
#include "tst_diagnosticstockspage.moc"

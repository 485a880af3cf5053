// Conversation lists of both sides: what a shown list asks the server for
// (decoded by protoc), stale replies, notices, leaving, opening a chat from
// outside, and the customer side's two lists.

#include "datamgr/iminnerdatamgr.h"
#include "chatrequestlog.h"
#include "helpers/failurebox.h"
#include "helpers/imclock.h"
#include "lists/conversation/conversationlistprovider.h"
#include "lists/conversation/conversationlistview.h"
#include "lists/conversation/conversationmodel.h"
#include "lists/conversation/customerconversationlistprovider.h"
#include "lists/conversation/customerconversationlistview.h"
#include "records/itemroles.h"
#include "userinfopart/userinfowidget.h"
#include "vorncfg.h"

#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using namespace Imx;

namespace {

// Drives the adviser-side and customer-side conversation lists through their public methods and
// checks what they ask for and what they show. A test fills the shared ImInnerDataMgr, builds a
// view on it and calls afterActive, which opens a chat; slotCurrentRangeChanged then sends
// requests that ChatRequestLog records. Replies go back in by request id, through IMMsgManager or
// straight to the provider, and the result is read from the model's roles. The manager, the client
// version and the clock outlive a single test, so init puts the first two back to a known state,
// and the clock stays pinned for the whole run.
constexpr int kGetMsg = 20002;
constexpr int kZG4Customer = 20008;
constexpr int kRowHeight = 65;
// All 64 bits set. Given to changeUserId, it clears the selection instead of opening a chat.
constexpr quint64 kNoUser = ~quint64(0);
// The pinned clock value. Row times are written as offsets below it, so a row stamped with the
// current time sorts above the prepared ones.
constexpr quint32 kNow = 1800000000u;

// Hands the manager the same contacts twice, as an ordered vector and as a map by uid, so the two
// can't disagree. Tests that need one more contact repeat the whole list 1..10 with it.
void setContacts(const QList<QPair<quint64, int>> &uidAndValid)
{
    QVector<InnerCustomer> vec;
    QMap<quint64, InnerCustomer> map;
    for (const auto &c : uidAndValid) {
        InnerCustomer inner;
        inner.customer.userinfo.uid = c.first;
        inner.customer.userinfo.name = QStringLiteral("name%1").arg(c.first).toStdString();
        inner.customer.userinfo.nickname = QStringLiteral("nick%1").arg(c.first).toStdString();
        inner.customer.valid = quint32(c.second);
        vec.append(inner);
        map.insert(c.first, inner);
    }
    ImInnerDataMgr::instance()->setMailList(vec, map);
}

// Builds a row with just the fields the tests sort or filter by. Role 0 is an ordinary
// conversation and role 1 a diagnosis row; valid stays -1 unless a customer-side test sets it.
UserItem conversation(quint64 uid, quint32 time, quint32 role = 0, int valid = -1)
{
    UserItem row;
    row.uid = uid;
    row.msgTime = time;
    row.role = role;
    row.valid = valid;
    return row;
}

// Takes the uids out of protoc's text in the order they occur, so comparing the result with a list
// checks the order of the request too. Text without a match gives an empty list.
QList<quint64> requestedUids(const QString &text)
{
    QList<quint64> uids;
    QRegularExpression re(QStringLiteral("requid: (\\d+)"));
    auto it = re.globalMatch(text);
    while (it.hasNext())
        uids << it.next().captured(1).toULongLong();
    return uids;
}

// Reads the uids through UidRole in row order, that is, as a view would see them rather than as
// the provider stores them.
QList<quint64> modelUids(const ConversationModel &model)
{
    QList<quint64> uids;
    for (int i = 0; i < model.rowCount(); ++i)
        uids << model.index(i, 0).data(UidRole).toULongLong();
    return uids;
}

// Ten conversations 1..10, newest first, and a diagnosis row with peer 3.
void tenConversations(quint32 diagnosisRowTime)
{
    QList<QPair<quint64, int>> contacts;
    QVector<UserItem> rows;
    for (quint64 uid = 1; uid <= 10; ++uid) {
        contacts.append({uid, 1});
        // Ten seconds apart: uid 1 gets kNow - 10 and uid 10 gets kNow - 100, so uid order is also
        // newest-first order.
        rows.append(conversation(uid, kNow - quint32(uid) * 10));
    }
    // Zero means no diagnosis row. The row is appended last whatever its time, so its place on
    // screen comes from sorting: kNow - 15 lands between uid 1 (kNow - 10) and uid 2 (kNow - 20).
    if (diagnosisRowTime)
        rows.append(conversation(3, diagnosisRowTime, 1));
    setContacts(contacts);
    ImInnerDataMgr::instance()->setConversationVec(rows);
}

// The host's style gives conversation rows their 65 px.
void styleRows(QWidget *view)
{
    view->setStyleSheet(QStringLiteral("QListView::item { height: 65px; }"));
}

} // namespace

// QtTest runs the private slots in the order declared here. A slot ending in _data supplies the
// table for the slot of the same name, and init runs again before every row of such a table.
class TstConversationList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void shownListAsksForItsVisibleRows_data();
    void shownListAsksForItsVisibleRows();
    void repliesFillRowsAndStaleOnesAreDropped();
    void rowsKeepTheirHeightWithoutASkinRule();
    void noticeFromHiddenPeerInsertsItsRow();
    void leavingCancelsTheThreeRequests();
    void chatOpenedFromOutsideStaysOpen();
    void clicksAndTheUnreadPull();
    void customerListsSplitByValid_data();
    void customerListsSplitByValid();
    void customerListHeightAndClearedSelection();

private:
    // Texts passed to the failure box, in order. The hook set in initTestCase appends to it and
    // init empties it, so a test sees its own failures.
    QStringList m_failures;
};

void TstConversationList::initTestCase()
{
    // Without a fixed clock the time given to a new conversation could not be compared with kNow
    // exactly.
    ImClock::setForTest(kNow);
    // Collects the text in place of a real failure box; the first argument is ignored.
    FailureBox::setTestHook([this](const QString &, const QString &text) { m_failures << text; });
}

void TstConversationList::cleanupTestCase()
{
    ImClock::clearForTest();
}

void TstConversationList::init()
{
    // Type 4 is the adviser side here. The customer-side tests switch to 1 themselves, so this has
    // to be set again each time.
    Vorncfg::getInstance()->setClientVersionType(4);
    m_failures.clear();
    // Empties rows and both unread maps, since the manager is one instance shared by the tests; a
    // leftover unread entry would add a row or a count to the next test.
    ImInnerDataMgr::instance()->setConversationVec({});
    ImInnerDataMgr::instance()->setNormalMsgUnReadedMap({});
    ImInnerDataMgr::instance()->setDagnosticUnReadedMap({});
}

void TstConversationList::shownListAsksForItsVisibleRows_data()
{
    QTest::addColumn<int>("scrollTo");
    QTest::addColumn<quint32>("diagnosisTime");
    QTest::addColumn<QList<quint64>>("asked");
    QTest::addColumn<bool>("zg");
    // 3 full rows and a part of the fourth are on screen.
    QTest::newRow("top") << 0 << 0u << QList<quint64>{1, 2, 3, 4} << false;
    // Rows 2 to 5 are in sight, which are uids 3 to 6.
    QTest::newRow("scrolled by two") << 2 << 0u << QList<quint64>{3, 4, 5, 6} << false;
    // The order is 1, diagnosis 3, 2, 3, so four rows on screen give three uids for the message
    // request. The diagnosis row is asked for by the other command.
    QTest::newRow("diagnosis row in sight") << 0 << (kNow - 15) << QList<quint64>{1, 2, 3} << true;
    // At kNow - 1000 the diagnosis row is older than uid 10 and sorts last, so no second request
    // is expected.
    QTest::newRow("diagnosis row out of sight") << 0 << (kNow - 1000) << QList<quint64>{1, 2, 3, 4} << false;
}

// Scrolls to a position, triggers one range change and decodes the requests it caused. The message
// request must name exactly the ordinary rows in sight, and the diagnosis request must go out just
// when such a row is in sight.
void TstConversationList::shownListAsksForItsVisibleRows()
{
    QFETCH(int, scrollTo);
    QFETCH(quint32, diagnosisTime);
    QFETCH(QList<quint64>, asked);
    QFETCH(bool, zg);
    ChatRequestLog log;
    tenConversations(diagnosisTime);
    ConversationListView view(nullptr, QStringLiteral("tst/conversations"));
    styleRows(&view);
    // The frame is added on both sides so that the viewport is 225 px high: three rows of 65 px
    // and 30 px of the fourth.
    view.resize(250, 3 * kRowHeight + 30 + 2 * view.frameWidth());
    view.show();
    // The range is worked out from the laid-out view, so the window must be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.afterActive();
    // The bar counts rows, not pixels, as the page step of 3 below confirms; a value of 2 hides
    // two whole rows.
    view.verticalScrollBar()->setValue(scrollTo);
    // Drops what activation and scrolling sent, so the count of one below belongs to the explicit
    // call alone.
    log.clear();
    view.slotCurrentRangeChanged();
    QCOMPARE(view.verticalScrollBar()->pageStep(), 3);

    const QList<IMMsgManager::TestRequest> asks = log.ofCommand(kGetMsg);
    QCOMPARE(asks.size(), 1);
    const QString text = ChatRequestLog::decode(QStringLiteral("GetMsgRequest"), asks.first().body);
    QCOMPARE(requestedUids(text), asked);
    // The largest signed 64-bit number as start and a count of 1 must occur once per uid asked.
    QCOMPARE(text.count(QStringLiteral("start: 9223372036854775807")), asked.size());
    QCOMPARE(text.count(QStringLiteral("count: 1")), asked.size());
    // These optional fields must be left unset, not sent with a default; protoc prints a field
    // once it is present.
    QVERIFY(!text.contains(QStringLiteral("type:")));
    QVERIFY(!text.contains(QStringLiteral("status:")));
    const QList<IMMsgManager::TestRequest> zgAsks = log.ofCommand(kZG4Customer);
    QCOMPARE(zgAsks.size(), zg ? 1 : 0);
    if (zg)
        QCOMPARE(ChatRequestLog::decode(QStringLiteral("GetZG4CustomerRequest"), zgAsks.first().body),
                 QStringLiteral("start: 9223372036854775807 end: 0"));
}

// Two range changes in a row make the first request stale. Its reply must change nothing, the
// newer one must fill the row with a single reset, and a failed reply must report an error and
// leave the earlier preview alone.
void TstConversationList::repliesFillRowsAndStaleOnesAreDropped()
{
    ChatRequestLog log;
    tenConversations(0);
    // Four unread messages from uid 2, to be found in its row's unread count after the reply.
    ImInnerDataMgr::instance()->setNormalMsgUnReadedMap({{2, 4}});
    ConversationListView view(nullptr, QStringLiteral("tst/conversations"));
    styleRows(&view);
    QAbstractItemModelTester tester(view.conversationModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.resize(250, 3 * kRowHeight + 30 + 2 * view.frameWidth());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.afterActive();
    view.slotCurrentRangeChanged();
    // Kept before the second call, because last returns the most recent request of that command.
    const unsigned int older = log.last(kGetMsg).id;
    view.slotCurrentRangeChanged();
    const unsigned int newer = log.last(kGetMsg).id;
    QVERIFY(older != newer);

    GetMsgResponse reply;
    MsgResponseData entry;
    entry.requid = 2;
    MsgData record;
    record.svr_msg_type = 0;
    record.cli_msg_type = 13;
    // The sender is the peer itself, which is what makes the direction role 1 below.
    record.fromuid = 2;
    record.msgtime = kNow - 5;
    record.svrmsgid = 900;
    entry.detail_data.append(record);
    reply.msgdata.append(entry);

    QSignalSpy resets(view.conversationModel(), &QAbstractItemModel::modelReset);
    // The stale reply goes straight to the provider's handler, so it is the provider's own id
    // check that is tested.
    view.provider()->onGetMsgResponse(older, reply);
    QCOMPARE(resets.count(), 0);
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(newer, reply));
    QCOMPARE(resets.count(), 1);
    // Looked up by key because the reply's time, kNow - 5, is newer than uid 1's and the row need
    // not stay where it was.
    const int row = view.conversationModel()->rowOfKey(ConversationModel::keyOf(2, 0));
    const QModelIndex index = view.conversationModel()->index(row, 0);
    QCOMPARE(index.data(LastMsgRole).toString(), QStringLiteral("【图片】"));
    QCOMPARE(index.data(UnreadCountRole).toInt(), 4);
    QCOMPARE(index.data(MsgDirectionRole).toInt(), 1);

    // A fresh request is needed here: the id used above has already had its answer.
    view.slotCurrentRangeChanged();
    GetMsgResponse failing;
    failing.err_code = -3;
    failing.err_msg = "busy";
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(log.last(kGetMsg).id, failing));
    QCOMPARE(m_failures.size(), 1);
    QVERIFY(m_failures.first().startsWith(QStringLiteral("会话列表拉取最后一条消息失败：")));
    QCOMPARE(view.conversationModel()->index(row, 0).data(LastMsgRole).toString(), QStringLiteral("【图片】"));
}

// Sends notices from a peer in sight, from one with no row, and from one whose row is scrolled
// out. The first leads to a message request, the other two change the rows; the open chat must
// stay the same throughout.
void TstConversationList::noticeFromHiddenPeerInsertsItsRow()
{
    ChatRequestLog log;
    tenConversations(0);
    // Same ten contacts plus 42, who is a contact but has no conversation yet.
    setContacts({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {42, 1}});
    ConversationListView view(nullptr, QStringLiteral("tst/conversations"));
    styleRows(&view);
    QAbstractItemModelTester tester(view.conversationModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.resize(250, 3 * kRowHeight + 30 + 2 * view.frameWidth());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.afterActive();
    // Activation opens the first row, uid 1. The signal spy is set up after that, so it counts
    // switches caused by notices.
    const quint64 open = view.currentUid();
    QCOMPARE(open, quint64(1));
    QSignalSpy switched(&view, &ConversationListView::signalChangeUserId);

    MsgNotice fromVisible;
    fromVisible.fromuid = 2;
    log.clear();
    // Uid 2 is in sight, so the list asks for its last message and adds no row.
    view.msgNoticeCallBack(fromVisible);
    QCOMPARE(log.ofCommand(kGetMsg).size(), 1);
    QCOMPARE(view.conversationModel()->rowCount(), 10);

    MsgNotice fromHidden;
    fromHidden.fromuid = 42;
    view.msgNoticeCallBack(fromHidden);
    QCOMPARE(view.conversationModel()->rowCount(), 11);
    // The new row must come first in the model, the provider's list and the manager alike; a place
    // missed here would show an old list after the next reload.
    QCOMPARE(modelUids(*view.conversationModel()).first(), quint64(42));
    QCOMPARE(view.provider()->conversations().first().uid, quint64(42));
    QCOMPARE(ImInnerDataMgr::instance()->getConversationVec().first().uid, quint64(42));
    // The row takes its time from the pinned clock, as the notice was given none.
    QCOMPARE(view.provider()->conversations().first().msgTime, kNow);
    QCOMPARE(view.currentUid(), open);
    QCOMPARE(switched.count(), 0);

    // A hidden peer with a row: that row is renewed, not doubled.
    MsgNotice fromTenth;
    fromTenth.fromuid = 10;
    view.msgNoticeCallBack(fromTenth);
    // Uid 10 moves from last place to index 1, right behind 42, and the count stays 11.
    QCOMPARE(view.conversationModel()->rowCount(), 11);
    QCOMPARE(view.provider()->conversations().at(1).uid, quint64(10));
}

// Checks that afterDeactive cancels the pending message and diagnosis requests while the
// conversations stay in the manager. The diagnosis row at kNow - 15 is in sight, so both kinds of
// request are really pending beforehand.
void TstConversationList::leavingCancelsTheThreeRequests()
{
    ChatRequestLog log;
    tenConversations(kNow - 15);
    ConversationListView view(nullptr, QStringLiteral("tst/conversations"));
    styleRows(&view);
    view.resize(250, 3 * kRowHeight + 30 + 2 * view.frameWidth());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.afterActive();
    view.slotCurrentRangeChanged();
    const unsigned int msg = log.last(kGetMsg).id;
    const unsigned int zg = log.last(kZG4Customer).id;
    QVERIFY(ChatRequestLog::isPending(msg));
    QVERIFY(ChatRequestLog::isPending(zg));
    // Ten ordinary rows and the diagnosis row.
    QVERIFY(view.provider()->conversations().size() == 11);
    view.afterDeactive();
    QVERIFY(!ChatRequestLog::isPending(msg));
    QVERIFY(!ChatRequestLog::isPending(zg));
    QCOMPARE(ImInnerDataMgr::instance()->getConversationVec().size(), 11);
}

// Opens a chat with contact 77, who has no row, through setCurrentUser. The list must add a row
// for 77 and keep it open across a reply, a deactivation and a new activation, although activation
// otherwise opens the first row.
void TstConversationList::chatOpenedFromOutsideStaysOpen()
{
    ChatRequestLog log;
    tenConversations(0);
    setContacts({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {77, 1}});
    ConversationListView view(nullptr, QStringLiteral("tst/conversations"));
    styleRows(&view);
    view.resize(250, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.afterActive();
    QSignalSpy switched(&view, &ConversationListView::signalChangeUserId);
    view.setCurrentUser(77);
    QCOMPARE(view.currentUid(), quint64(77));
    // The row made for an outside chat carries role 0xFFFFFFFF, so a lookup with role 0 would be a
    // different key.
    QVERIFY(view.conversationModel()->rowOfKey(ConversationModel::keyOf(77, 0xFFFFFFFFu)) >= 0);

    // Resets from replies and a new activation keep the chat with 77.
    view.slotCurrentRangeChanged();
    GetMsgResponse empty;
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(log.last(kGetMsg).id, empty));
    view.afterDeactive();
    view.afterActive();
    QCOMPARE(view.currentUid(), quint64(77));
    // How often the signal fires is left open; what matters is that no emission names another
    // peer.
    for (const QList<QVariant> &args : switched)
        QCOMPARE(args.at(0).toULongLong(), quint64(77));
    const QModelIndex current = view.currentIndex();
    QCOMPARE(current.data(UidRole).toULongLong(), quint64(77));
}

void TstConversationList::clicksAndTheUnreadPull()
{
    ChatRequestLog log;
    tenConversations(0);
    ConversationListView view(nullptr, QStringLiteral("tst/conversations"));
    styleRows(&view);
    view.resize(250, 300);
    view.afterActive();
    QSignalSpy switched(&view, &ConversationListView::signalChangeUserId);
    // Row 0 is uid 1, already opened by activation, so the click must not announce a switch. Row 2
    // is uid 3 and must.
    view.itemClicked(view.conversationModel()->index(0, 0));
    QCOMPARE(switched.count(), 0);
    view.itemClicked(view.conversationModel()->index(2, 0));
    QCOMPARE(switched.count(), 1);
    QCOMPARE(switched.at(0).at(0).toULongLong(), quint64(3));

    // The unread pull: not before the map has an entry, then once only.
    view.slotChangeUnreadMsg();
    // init left the unread map empty, so the first request to pull adds nothing.
    QCOMPARE(view.conversationModel()->rowCount(), 10);
    // No further slot call is made: setting the map is enough to add a row for 55. The same step
    // with 56 then adds none.
    ImInnerDataMgr::instance()->setNormalMsgUnReadedMap({{55, 1}});
    QCOMPARE(view.conversationModel()->rowCount(), 11);
    ImInnerDataMgr::instance()->setNormalMsgUnReadedMap({{56, 1}});
    QCOMPARE(view.conversationModel()->rowCount(), 11);

    // A head picture opens the customer card on the adviser side.
    view.slotClickUserHead(3);
    QVERIFY(view.userCard());
    QVERIFY(view.userCard()->isVisible());
    // The card must not stay on screen once the list is left.
    view.afterDeactive();
    QVERIFY(!view.userCard()->isVisible());
}

void TstConversationList::customerListsSplitByValid_data()
{
    QTest::addColumn<int>("valid");
    QTest::addColumn<int>("rowsInOne");
    QTest::addColumn<int>("rowsInZero");
    QTest::newRow("valid 1") << 1 << 1 << 0;
    QTest::newRow("valid 0") << 0 << 0 << 1;
    // Any other valid value belongs to neither list.
    QTest::newRow("valid 2") << 2 << 0 << 0;
}

// Gives the same notice to both customer lists. Each looks at the contact's valid value and adds a
// row just if it matches the value the list was built with.
void TstConversationList::customerListsSplitByValid()
{
    QFETCH(int, valid);
    QFETCH(int, rowsInOne);
    QFETCH(int, rowsInZero);
    ChatRequestLog log;
    Vorncfg::getInstance()->setClientVersionType(1);
    // The contact must be known before the notice, since the notice carries no valid value of its
    // own.
    setContacts({{7, valid}});
    ImInnerDataMgr::instance()->setConversationVec({});
    CustomerConversationListView one(1, nullptr, QStringLiteral("tst/one"));
    CustomerConversationListView zero(0, nullptr, QStringLiteral("tst/zero"));
    one.afterActive();
    zero.afterActive();
    MsgNotice notice;
    notice.fromuid = 7;
    one.msgNoticeCallBack(notice);
    zero.msgNoticeCallBack(notice);
    QCOMPARE(one.conversationModel()->rowCount(), rowsInOne);
    QCOMPARE(zero.conversationModel()->rowCount(), rowsInZero);
    QCOMPARE(one.conversationCount(), rowsInOne);
    QCOMPARE(zero.conversationCount(), rowsInZero);
    // With valid 2 no row is made, and calling first on an empty vector is not allowed.
    if (rowsInOne + rowsInZero)
        QCOMPARE(ImInnerDataMgr::instance()->getConversationVec().first().valid, valid);
}

// Checks that the customer list grows to fit its rows instead of scrolling, that a cleared
// selection survives a model reset, and that leaving keeps rows the list doesn't show.
void TstConversationList::customerListHeightAndClearedSelection()
{
    ChatRequestLog log;
    Vorncfg::getInstance()->setClientVersionType(1);
    setContacts({{1, 1}, {2, 1}, {3, 1}, {4, 0}});
    // Uid 4 is the newest but has valid 0, so this list must leave it out and show 1, 2 and 3.
    ImInnerDataMgr::instance()->setConversationVec({conversation(4, kNow - 1, 0, 0), conversation(1, kNow - 2, 0, 1),
                                                    conversation(2, kNow - 3, 0, 1), conversation(3, kNow - 4, 0, 1)});
    CustomerConversationListView list(1, nullptr, QStringLiteral("tst/one"));
    QAbstractItemModelTester tester(list.conversationModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy switched(&list, &ConversationListView::signalChangeUserId);
    list.afterActive();
    // Three rows of 65 px, with no style rule applied; uid 4 would have made it 260.
    QCOMPARE(list.height(), 195);
    QCOMPARE(list.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(list.verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
    // From activation, which opens the first row.
    QCOMPARE(switched.count(), 1);
    list.slotClickUserHead(1);
    QVERIFY(!list.userCard());

    list.changeUserId(kNoUser);
    QVERIFY(list.selectionCleared());
    QVERIFY(!list.currentIndex().isValid());
    // Setting the rows resets the model, and a reset must not select the first row again after the
    // selection was cleared on purpose.
    list.conversationModel()->setConversations(list.provider()->conversations());
    QCOMPARE(switched.count(), 1);
    QVERIFY(!list.currentIndex().isValid());

    // Leaving saves the other mode's rows first.
    list.afterDeactive();
    const QVector<UserItem> saved = ImInnerDataMgr::instance()->getConversationVec();
    // The three rows shown here and uid 4, which stays first as the newest.
    QCOMPARE(saved.size(), 4);
    QCOMPARE(saved.first().uid, quint64(4));
}

// Leaves out styleRows on purpose: the 65 px must then come from the list itself. Row 2, for
// example, has to start at y = 130 and span the viewport's width.
void TstConversationList::rowsKeepTheirHeightWithoutASkinRule()
{
    ChatRequestLog log;
    tenConversations(0);
    ConversationListView view(nullptr, QStringLiteral("tst/conversations"));
    view.resize(250, 3 * kRowHeight + 30 + 2 * view.frameWidth());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.afterActive();
    QVERIFY(view.conversationModel()->rowCount() >= 3);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(view.visualRect(view.conversationModel()->index(row, 0)), QRect(0, row * kRowHeight, view.viewport()->width(), kRowHeight));
    QCOMPARE(view.verticalScrollBar()->pageStep(), 3);
}

// Supplies main with a QApplication, which widgets need. The moc file is included after it because
// a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TstConversationList)
#include "tst_conversationlist.moc"

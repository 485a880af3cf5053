// The contact tables: columns, sorting by header clicks, the check-all box,
// the label table's requests (decoded by the Python quote-server peer) and
// the dropping of replies that come too late.
#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"
#include "maillist/baseheaderview.h"
#include "maillist/maillistmodel.h"
#include "maillist/maillistprovider.h"
#include "maillist/maillisttabview.h"
#include "maillist/taglisttabview.h"
#include "modalhelpers.h"
#include "packetprocessor/packetprocessor.h"
#include "chatpeerlink.h"
#include "quotepeerprocess.h"
#include "records/itemroles.h"
#include "vornauthenopt.h"

#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QtTest>

#include <limits>

using namespace Imx;

namespace {

// Upper limit for one exchange with the peer. Logging in takes several steps and is given three
// times as long.
constexpr int kEventTimeoutMs = 10000;
constexpr quint64 kOwnUid = 770002;
// Largest finite double, used as the assets of contact 2. It sorts as an ordinary number, so that
// contact comes first in descending order and last in ascending order.
constexpr double kUnknown = std::numeric_limits<double>::max();

InnerCustomer contact(quint64 uid, double assets)
{
    InnerCustomer c;
    c.customer.userinfo.uid = uid;
    c.customer.userinfo.name = "c" + std::to_string(uid);
    c.customer.assets = assets;
    return c;
}

// Fills the shared contact cache with a vector, which keeps the row order, and a map for lookup by
// uid. An empty vector clears the cache, which is how cleanup uses it.
void setCache(const QVector<InnerCustomer> &rows)
{
    QMap<quint64, InnerCustomer> map;
    for (const InnerCustomer &c : rows)
        map.insert(c.customer.userinfo.uid, c);
    ImInnerDataMgr::instance()->setMailList(rows, map);
}

// Reads the source model and not the proxy, so a changed order here means the rows themselves were
// moved, not just their display.
QVector<quint64> uidsOf(const MailListModel *model)
{
    QVector<quint64> out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->value(r, UidRole).toULongLong();
    return out;
}

// Clicks the middle of a section in viewport coordinates, which already take scrolling into
// account. For an unscrolled first column 150 wide, x is 0 + 75. The section's middle has to be
// visible, hence the wide views in the tests that use this.
void clickSection(QHeaderView *header, int section)
{
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

class tst_MailListTabView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void columnsAndRows();
    void sortByAssets();
    void clickOnCustomerNeverSorts();
    void checkAllPartialAllNone();
    void doubleClickGivesUid();
    void setCurrentUserSelects();
    void labelCustomersDecodedByPeer();
    void labelRepliesForOtherLabelOrUnknownUids_data();
    void labelRepliesForOtherLabelOrUnknownUids();
    void unbindAsksFirstAndDropsLateReply();
    void batchUnbindSendsCheckedPairs();
    void labelFailureShowsBox();
    void batchUnbindRemovesTheRowsSent_data();
    void batchUnbindRemovesTheRowsSent();
    void singleUnbindsEachKeepTheirReply_data();
    void singleUnbindsEachKeepTheirReply();

private:
    QList<QJsonObject> framesOf(int cmd, int atLeast);
    static QVector<InnerCustomer> sample();

    // Created in initTestCase and shared by all tests, so the frames it has received add up over
    // the whole run.
    QuotePeerProcess *m_peer = nullptr;
    PacketProcessor *m_processor = nullptr;
    // Texts of the failure boxes raised during the current test; init empties the list.
    QStringList m_boxes;
};

QVector<InnerCustomer> tst_MailListTabView::sample()
{
    // Row order is 1, 2, 3, 4, 42, so row 4 is uid 42. The tests address rows by these positions.
    // All assets differ, which leaves one possible order for each sort direction.
    return {contact(1, 500), contact(2, kUnknown), contact(3, 2000), contact(4, 10), contact(42, 800)};
}

void tst_MailListTabView::initTestCase()
{
    // QSignalSpy can record the sort order argument of sortIndicatorChanged only if the type is
    // known to the meta-type system.
    qRegisterMetaType<Qt::SortOrder>();
    VornAuthen::UserInfo me;
    me.userId = kOwnUid;
    VornAuthenOpt::instance()->setLogUserInfo(me);
    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    // Tells the peer which message type to parse each command as, so that its frames carry
    // readable text for the tests to compare.
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "decode"}, {"cmd", 21005}, {"request", "QuoteProto.GetCustomerByLabelRequest"}}, kEventTimeoutMs));
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "decode"}, {"cmd", 21007}, {"request", "QuoteProto.StaffLabelRelationRequest"}}, kEventTimeoutMs));
    // Standing answer to every label query. Uids 42 and 3 are contacts while 99 is not, and 42
    // comes before 3 to show that the reply's order is kept and not the cache's.
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "reply"},
                    {"cmd", 21005},
                    {"reply", QJsonObject{{"message", "QuoteProto.GetCustomerByLabelResponse"},
                                          {"text", "ret { err_code: 0 } "
                                                   "label_with_uid { lable_id: 7 user_count: 3 uids: 42 uids: 99 uids: 3 }"}}}},
        kEventTimeoutMs));
    // Error code 0 accepts every unbind that reaches the peer, so the tests without a recorder see
    // their rows removed.
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "reply"},
                    {"cmd", 21007},
                    {"reply", QJsonObject{{"message", "QuoteProto.StaffLabelRelationResponse"}, {"text", "ret { err_code: 0 }"}}}},
        kEventTimeoutMs));
    // Comes last, once the peer knows how to decode and answer both commands.
    QVERIFY(ChatPeerLink::connectAndLogIn(m_peer, m_processor, kOwnUid, 3 * kEventTimeoutMs));
}

void tst_MailListTabView::cleanupTestCase()
{
    // The processor goes before the peer it talks to. If initTestCase stopped early either pointer
    // may still be null, and deleting null does nothing.
    delete m_processor;
    delete m_peer;
}

void tst_MailListTabView::init()
{
    m_boxes.clear();
    // Collects the text instead of the title, so a test can compare the exact wording or check
    // that no failure was reported.
    FailureBox::setTestHook([this](const QString &, const QString &text) { m_boxes << text; });
    setCache(sample());
    // The link may have dropped and be logging in again: a request made
    // before it is back fails at once instead of reaching the peer.
    QVERIFY(ChatPeerLink::waitSendReady(3 * kEventTimeoutMs));
}

void tst_MailListTabView::cleanup()
{
    // Runs even when a test function has failed and returned early. This matters because many
    // recorders capture a list local to the test, which must not be written to after the function
    // has ended.
    FailureBox::setTestHook({});
    IMMsgManager::instance()->setRequestRecorderForTest({});
    setCache({});
}

// Waits until the peer holds at least the given number of frames for the command. Frames are never
// reset between tests, so callers take the current count first and ask for that count plus one.
QList<QJsonObject> tst_MailListTabView::framesOf(int cmd, int atLeast)
{
    return ChatPeerLink::framesOf(m_peer, cmd, atLeast, kEventTimeoutMs);
}

void tst_MailListTabView::columnsAndRows()
{
    MailListTabView view;
    view.initView();
    view.resize(1300, 500);
    view.show();
    // Activation copies the cached contacts into the table; initView alone only sets up the
    // columns.
    view.afterActive();
    QCOMPARE(view.model()->rowCount(), 5);
    QCOMPARE(view.model()->columnCount(), 11);
    QCOMPARE(view.rowHeight(0), 60);
    QCOMPARE(view.columnWidth(0), 150);
    QCOMPARE(view.columnWidth(10), 100);
    QCOMPARE(view.header()->columnInfos().at(1).title, QStringLiteral("资金量"));
    QCOMPARE(view.model()->columnRoleMap().value(10), int(CustomerUidRole));
    // The cell role gives formatted text with two decimals, so assets of 500 read as 500.00.
    QCOMPARE(view.model()->data(view.model()->index(0, 1), CellValueRole).toString(), QStringLiteral("500.00"));
    // Leaving the table empties the provider's list as well as the model, so no old rows remain
    // for the next activation.
    view.afterDeactive();
    QCOMPARE(view.model()->rowCount(), 0);
    QCOMPARE(view.provider()->mailListVec().size(), 0);

    TagListTabView tags;
    tags.initView();
    // The label table has its own column set: the check box takes column 0 and there are ten
    // columns instead of eleven.
    QCOMPARE(tags.model()->columnCount(), 10);
    QCOMPARE(tags.model()->columnRoleMap().value(0), int(CheckedRole));
    QCOMPARE(tags.model()->columnRoleMap().value(2), int(UnservedRole361));
}

void tst_MailListTabView::sortByAssets()
{
    MailListTabView view;
    view.initView();
    view.resize(1300, 500);
    view.show();
    view.afterActive();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The first click on a column sorts it in descending order: 2 with the largest double, 3 with
    // 2000, 42 with 800, 1 with 500 and 4 with 10. The second click reverses this.
    clickSection(view.header(), 1);
    QCOMPARE(view.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(uidsOf(view.model()), (QVector<quint64>{2, 3, 42, 1, 4}));
    // The provider's list is sorted along with the model. If only one of them moved, a later
    // refresh would bring back the old order.
    QCOMPARE(view.provider()->mailListVec().first().customer.userinfo.uid, 2ull);
    clickSection(view.header(), 1);
    QCOMPARE(view.header()->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(uidsOf(view.model()), (QVector<quint64>{4, 1, 42, 3, 2}));
}

void tst_MailListTabView::clickOnCustomerNeverSorts()
{
    MailListTabView view;
    view.initView();
    view.resize(1300, 500);
    view.show();
    view.afterActive();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Two spies are needed: one for the sort indicator that Qt itself would move, the other for
    // the header's own state signal.
    QSignalSpy sorts(view.header(), &QHeaderView::sortIndicatorChanged);
    QSignalSpy state(view.header(), &BaseHeaderView::stateChanged);
    // None of these columns takes part in sorting, so neither signal may fire and the rows keep
    // the order of the cache.
    for (int section : {0, 3, 5, 10})
        clickSection(view.header(), section);
    QCOMPARE(sorts.count(), 0);
    QCOMPARE(state.count(), 0);
    QCOMPARE(uidsOf(view.model()), (QVector<quint64>{1, 2, 3, 4, 42}));
}

void tst_MailListTabView::checkAllPartialAllNone()
{
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager::instance()->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });
    TagListTabView view;
    view.initView();
    view.resize(1300, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Fills the table without a label request. The provider's list is set first, because
    // refreshModel builds the rows from it.
    view.provider()->setMailListVec(sample());
    view.provider()->refreshModel();
    MailListModel *model = view.model();
    QSignalSpy sorts(view.header(), &QHeaderView::sortIndicatorChanged);

    // A press on one row's box gives the partial state.
    const QRect cell = view.visualRect(view.proxy()->index(1, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(model->value(1, CheckedRole).toBool(), true);
    // One row of five is ticked, so the header box is neither empty nor full.
    QVERIFY(view.header()->isPartial());

    // From the partial state a click ticks every row; only the next click, from the full state,
    // clears them.
    clickSection(view.header(), 0);
    for (int r = 0; r < model->rowCount(); ++r)
        QVERIFY(model->value(r, CheckedRole).toBool());
    QVERIFY(view.header()->isChecked());
    clickSection(view.header(), 0);
    for (int r = 0; r < model->rowCount(); ++r)
        QVERIFY(!model->value(r, CheckedRole).toBool());
    QVERIFY(!view.header()->isChecked());
    // Column 0 belongs to the check box, so the header clicks above must not have sorted anything.
    QCOMPARE(sorts.count(), 0);
    QCOMPARE(uidsOf(model), (QVector<quint64>{1, 2, 3, 4, 42}));

    // The same change made from code instead of by a click has to reach all five rows of the
    // model.
    view.setAllChecked(true);
    QCOMPARE(model->getCheckedMap().size(), 5);
}

void tst_MailListTabView::doubleClickGivesUid()
{
    MailListTabView view;
    view.initView();
    view.resize(1300, 500);
    view.show();
    view.afterActive();
    QSignalSpy dbl(&view, &MailListTabView::signalDbclick);
    // Calls the slot directly with a proxy index. Row 4 is uid 42, and the signal carries the uid
    // and not the row.
    view.slotDoubleClicked(view.proxy()->index(4, 3));
    QCOMPARE(dbl.count(), 1);
    QCOMPARE(dbl.at(0).at(0).toULongLong(), 42ull);
    // An invalid index, as from a double click on empty space, must not emit the signal.
    view.slotDoubleClicked(QModelIndex());
    QCOMPARE(dbl.count(), 1);
}

void tst_MailListTabView::setCurrentUserSelects()
{
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager::instance()->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });
    MailListTabView view;
    view.initView();
    view.resize(1300, 500);
    view.show();
    view.afterActive();
    // Activation may already have sent requests, so only the growth after this point is counted.
    const int before = sent.size();
    view.setCurrentUser(3);
    QCOMPARE(view.currentUid(), 3ull);
    QCOMPARE(view.selectionModel()->selectedRows().value(0).row(), 2);
    // Choosing a known contact sends exactly one request, with command 20011.
    QCOMPARE(sent.size(), before + 1);
    QCOMPARE(sent.last().cmd, 20011);
    // Uid 777 is not in the table: the selection stays on contact 3 and nothing is sent.
    view.setCurrentUser(777);
    QCOMPARE(view.currentUid(), 3ull);
    QCOMPARE(sent.size(), before + 1);
}

void tst_MailListTabView::labelCustomersDecodedByPeer()
{
    TagListTabView view;
    view.initView();
    view.resize(1300, 500);
    view.show();
    view.afterActive(); // no label yet: nothing asked
    view.setLableId(7);
    // Frames from earlier tests count too, so this is the base. Finding exactly one more shows
    // that activation asks once.
    const int asks = m_peer->frames(-1, 21005).size();
    view.afterActive();
    const QList<QJsonObject> frames = framesOf(21005, asks + 1);
    QCOMPARE(frames.size(), asks + 1);
    QCOMPARE(frames.last().value("text").toString().simplified(), QStringLiteral("lable_ids: 7"));
    // Uid 99 is not a contact and is skipped.
    QTRY_COMPARE_WITH_TIMEOUT(uidsOf(view.model()), (QVector<quint64>{42, 3}), kEventTimeoutMs);

    // Answers the confirmation box with Ok for as long as this object lives. It has to be in place
    // before slotDeleteItem, which would otherwise wait for a user.
    ModalHelpers::ExecHookScope ok(QMessageBox::Ok);
    const int unbinds = m_peer->frames(-1, 21007).size();
    // Row 0 is uid 42, because the rows follow the order of the reply.
    view.slotDeleteItem(view.proxy()->index(0, 2));
    const QList<QJsonObject> rel = framesOf(21007, unbinds + 1);
    QCOMPARE(rel.size(), unbinds + 1);
    QCOMPARE(rel.last().value("text").toString().simplified(), QStringLiteral("type: 2 labels { uid: 42 staff_lable_id: 7 }"));
    // The row disappears only after the peer has accepted the request, so the test waits for it.
    QTRY_COMPARE_WITH_TIMEOUT(uidsOf(view.model()), (QVector<quint64>{3}), kEventTimeoutMs);
    QCOMPARE(ok.seen(), QStringList{QStringLiteral("CustomMsgBox")});
}

void tst_MailListTabView::labelRepliesForOtherLabelOrUnknownUids_data()
{
    QTest::addColumn<quint64>("replyLabel");
    QTest::addColumn<QVector<quint64>>("uids");
    QTest::addColumn<bool>("deactivateFirst");
    QTest::addColumn<QVector<quint64>>("expected");
    QTest::newRow("right label") << quint64(7) << QVector<quint64>{4, 1} << false << QVector<quint64>{4, 1};
    // The reply names label 8 while the table shows label 7, so its uids must not be used even
    // though both are contacts.
    QTest::newRow("other label") << quint64(8) << QVector<quint64>{4, 1} << false << QVector<quint64>{};
    QTest::newRow("all unknown") << quint64(7) << QVector<quint64>{500, 501} << false << QVector<quint64>{};
    // The uids and the label are right, but the table is left before the reply arrives.
    QTest::newRow("late after leaving") << quint64(7) << QVector<quint64>{4, 1} << true << QVector<quint64>{};
}

void tst_MailListTabView::labelRepliesForOtherLabelOrUnknownUids()
{
    QFETCH(quint64, replyLabel);
    QFETCH(QVector<quint64>, uids);
    QFETCH(bool, deactivateFirst);
    QFETCH(QVector<quint64>, expected);
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });
    TagListTabView view;
    view.initView();
    view.setLableId(7);
    view.afterActive();
    // Activation with a label sends a single request. Its id is the one the made-up reply below is
    // addressed to.
    QCOMPARE(sent.size(), 1);
    if (deactivateFirst)
        view.afterDeactive();
    GetCustomerByLabelResponse reply;
    LabelWithUid entry;
    entry.lable_id = replyLabel;
    entry.uids = uids;
    reply.label_with_uid << entry;
    // The call returns whether a receiver was still waiting. After a deactivation it must be
    // false, which shows that the request was dropped on leaving and not just ignored on arrival.
    QCOMPARE(manager->injectReplyForTest(sent.at(0).id, reply), !deactivateFirst);
    QCOMPARE(uidsOf(view.model()), expected);
    // Ignoring a reply is not a failure, so no box may appear in any of the four cases.
    QVERIFY(m_boxes.isEmpty());
}

void tst_MailListTabView::unbindAsksFirstAndDropsLateReply()
{
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });
    TagListTabView view;
    view.initView();
    view.setLableId(7);
    view.provider()->setMailListVec(sample());
    view.provider()->refreshModel();
    // Picks out the unbind requests, since the recorder also stores any other command the view
    // sends.
    const auto unbinds = [&sent] {
        QList<IMMsgManager::TestRequest> out;
        for (const IMMsgManager::TestRequest &r : sent)
            if (r.cmd == 21007)
                out << r;
        return out;
    };
    {
        // Limited to this block so that the Ok hook below takes over afterwards. With Cancel the
        // question is asked once and no request goes out.
        ModalHelpers::ExecHookScope cancel(QMessageBox::Cancel);
        view.slotDeleteItem(view.proxy()->index(0, 2));
        QCOMPARE(cancel.seen().size(), 1);
    }
    QVERIFY(unbinds().isEmpty());
    ModalHelpers::ExecHookScope ok(QMessageBox::Ok);
    view.slotDeleteItem(view.proxy()->index(0, 2));
    QCOMPARE(unbinds().size(), 1);
    // Leaving the table while the unbind is under way gives up its reply, so the injection that
    // follows finds no receiver.
    view.afterDeactive();
    QVERIFY(!manager->injectReplyForTest(unbinds().at(0).id, StaffLabelRelationResponse()));
    // Without a label the button does nothing.
    TagListTabView unset;
    unset.initView();
    unset.provider()->setMailListVec(sample());
    unset.provider()->refreshModel();
    // The label is checked before the question is asked: there is no new request, and the Ok hook
    // has still seen only the one box from above.
    unset.slotDeleteItem(unset.proxy()->index(0, 2));
    QCOMPARE(unbinds().size(), 1);
    QCOMPARE(ok.seen().size(), 1);
}

void tst_MailListTabView::batchUnbindSendsCheckedPairs()
{
    TagListTabView view;
    view.initView();
    view.setLableId(9);
    view.provider()->setMailListVec(sample());
    view.provider()->refreshModel();
    MailListModel *model = view.model();
    // Ticks rows 1 and 4, which are uids 2 and 42. Both end up in a single request, in row order,
    // each paired with label 9.
    QVERIFY(model->setData(model->index(1, 0), true, CheckedRole));
    QVERIFY(model->setData(model->index(4, 0), true, CheckedRole));
    const int unbinds = m_peer->frames(-1, 21007).size();
    // No answer hook is installed here, so a confirmation box on this path would stall the test.
    view.deleteCheckedItems();
    const QList<QJsonObject> rel = framesOf(21007, unbinds + 1);
    QCOMPARE(rel.size(), unbinds + 1);
    QCOMPARE(rel.last().value("text").toString().simplified(),
             QStringLiteral("type: 2 labels { uid: 2 staff_lable_id: 9 } labels { uid: 42 staff_lable_id: 9 }"));
    QTRY_COMPARE_WITH_TIMEOUT(uidsOf(model), (QVector<quint64>{1, 3, 4}), kEventTimeoutMs);
    // Two of the five rows are gone from the provider too, so a refresh cannot bring them back.
    QCOMPARE(view.provider()->mailListVec().size(), 3);
}

void tst_MailListTabView::labelFailureShowsBox()
{
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });
    TagListTabView view;
    view.initView();
    view.setLableId(7);
    view.provider()->setMailListVec(sample());
    view.provider()->refreshModel();
    QVERIFY(view.model()->setData(view.model()->index(0, 0), true, CheckedRole));
    view.deleteCheckedItems();
    StaffLabelRelationResponse failed;
    // Any code other than 0 counts as a refusal. The box shows the message text after a fixed
    // prefix, and the code does not appear in it.
    failed.err_code = 888777;
    failed.err_msg = "nope";
    QVERIFY(manager->injectReplyForTest(sent.last().id, failed));
    QCOMPARE(m_boxes, QStringList{QStringLiteral("标签解绑失败！：nope")});
    // A refused batch leaves all five rows in place, including the ticked one.
    QCOMPARE(view.model()->rowCount(), 5);
}

void tst_MailListTabView::batchUnbindRemovesTheRowsSent_data()
{
    // Rows ticked when the request goes out, then the ticks changed before
    // its reply; the rows left after the reply.
    QTest::addColumn<QVector<quint64>>("ticked");
    QTest::addColumn<QVector<quint64>>("tickedLater");
    QTest::addColumn<QVector<quint64>>("left");
    QTest::newRow("ticks unchanged") << QVector<quint64>{2, 42} << QVector<quint64>{2, 42} << QVector<quint64>{1, 3, 4};
    // The reply must remove rows 2 and 42, as sent. Reading the ticks when the reply arrives would
    // remove 1 and 3 instead.
    QTest::newRow("other rows ticked meanwhile")
        << QVector<quint64>{2, 42} << QVector<quint64>{1, 3} << QVector<quint64>{1, 3, 4};
    // With no ticks left at reply time, contact 4 still has to go.
    QTest::newRow("all unticked meanwhile") << QVector<quint64>{4} << QVector<quint64>{} << QVector<quint64>{1, 2, 3, 42};
}

void tst_MailListTabView::batchUnbindRemovesTheRowsSent()
{
    QFETCH(QVector<quint64>, ticked);
    QFETCH(QVector<quint64>, tickedLater);
    QFETCH(QVector<quint64>, left);
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });
    TagListTabView view;
    view.initView();
    view.setLableId(9);
    view.provider()->setMailListVec(sample());
    view.provider()->refreshModel();
    MailListModel *model = view.model();
    // Sets every row's box on or off, so each call replaces the earlier ticks instead of adding to
    // them. A failed QVERIFY in here leaves only the lambda, though the test is still marked as
    // failed.
    const auto tick = [model](const QVector<quint64> &uids) {
        for (int r = 0; r < model->rowCount(); ++r) {
            const bool on = uids.contains(model->value(r, UidRole).toULongLong());
            QVERIFY(model->setData(model->index(r, 0), on, CheckedRole));
        }
    };
    tick(ticked);
    view.deleteCheckedItems();
    const IMMsgManager::TestRequest request = sent.last();
    QCOMPARE(request.cmd, 21007);
    // Changes the ticks between request and reply. The view therefore has to remember the uids it
    // sent.
    tick(tickedLater);
    QVERIFY(manager->injectReplyForTest(request.id, StaffLabelRelationResponse()));
    QCOMPARE(uidsOf(model), left);
    QCOMPARE(view.provider()->mailListVec().size(), left.size());
    // The remembered uids are released once their reply has been handled, so nothing stays
    // pending.
    QCOMPARE(view.pendingUnbindCount(), 0);
    QVERIFY(m_boxes.isEmpty());
}

void tst_MailListTabView::singleUnbindsEachKeepTheirReply_data()
{
    // Two single deletes, rows 1 then 3, before either reply; the replies'
    // codes and the order they come in.
    QTest::addColumn<int>("firstCode");
    QTest::addColumn<int>("secondCode");
    QTest::addColumn<bool>("secondAnswersFirst");
    QTest::addColumn<QVector<quint64>>("left");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("both accepted") << 0 << 0 << false << QVector<quint64>{2, 4, 42} << QStringList();
    // Swapping the replies must not change the result, so each reply has to be matched to its own
    // request and not to the latest one.
    QTest::newRow("both accepted, second answers first") << 0 << 0 << true << QVector<quint64>{2, 4, 42} << QStringList();
    // The refusal keeps contact 1, while the later acceptance still removes contact 3. The single
    // box carries the message e5 of the refused request.
    QTest::newRow("first refused") << 5 << 0 << false << QVector<quint64>{1, 2, 4, 42}
                                   << QStringList{QStringLiteral("标签解绑失败！：e5")};
    QTest::newRow("second refused") << 0 << 6 << false << QVector<quint64>{2, 3, 4, 42}
                                    << QStringList{QStringLiteral("标签解绑失败！：e6")};
}

void tst_MailListTabView::singleUnbindsEachKeepTheirReply()
{
    QFETCH(int, firstCode);
    QFETCH(int, secondCode);
    QFETCH(bool, secondAnswersFirst);
    QFETCH(QVector<quint64>, left);
    QFETCH(QStringList, boxes);
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });
    TagListTabView view;
    view.initView();
    view.setLableId(7);
    view.provider()->setMailListVec(sample());
    view.provider()->refreshModel();
    ModalHelpers::ExecHookScope ok(QMessageBox::Ok);
    // Finds the row by uid, because positions shift as rows are removed. The slot expects a proxy
    // index, so the source index is mapped first.
    const auto deleteRow = [&view](quint64 uid) {
        const int row = view.model()->rowOfUid(uid);
        view.slotDeleteItem(view.proxy()->mapFromSource(view.model()->index(row, 2)));
    };
    deleteRow(1);
    // Copied now, because sent.last() will mean the second request after the next delete.
    const IMMsgManager::TestRequest first = sent.last();
    deleteRow(3);
    const IMMsgManager::TestRequest second = sent.last();
    // Different ids let both requests wait side by side; with a shared id the second would take
    // over the first one's reply.
    QVERIFY(first.id != second.id);
    QCOMPARE(first.text.simplified(), QStringLiteral("type: 2 labels { uid: 1 staff_lable_id: 7 }"));
    QCOMPARE(second.text.simplified(), QStringLiteral("type: 2 labels { uid: 3 staff_lable_id: 7 }"));
    const auto answer = [manager](const IMMsgManager::TestRequest &request, int code) {
        StaffLabelRelationResponse reply;
        reply.err_code = code;
        // The message is derived from the code, so 5 gives e5 and a box can be traced to its
        // request. With code 0 the text e0 is never shown.
        reply.err_msg = "e" + std::to_string(code);
        return manager->injectReplyForTest(request.id, reply);
    };
    // Both injections must return true in either order: handling one reply may not cancel the
    // other request.
    if (secondAnswersFirst) {
        QVERIFY(answer(second, secondCode));
        QVERIFY(answer(first, firstCode));
    } else {
        QVERIFY(answer(first, firstCode));
        QVERIFY(answer(second, secondCode));
    }
    QCOMPARE(uidsOf(view.model()), left);
    // The provider's list shrinks by the accepted deletes only, in step with the model.
    QCOMPARE(view.provider()->mailListVec().size(), left.size());
    QCOMPARE(m_boxes, boxes);
}

QTEST_MAIN(tst_MailListTabView)
#include "tst_maillisttabview.moc"

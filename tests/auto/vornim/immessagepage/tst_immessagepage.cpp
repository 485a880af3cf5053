// The adviser chat page: a bus spy stands for the host's main frame, the
// chat requests are held by the request log and decoded with protoc.

#include "chatpanel/chatpanel.h"
#include "chatpanel/immessagepage.h"
#include "datamgr/iminnerdatamgr.h"
#include "entry/pagefactory.h"
#include "helpers/failurebox.h"
#include "helpers/imclock.h"
#include "immessagepage/texteditwidget.h"
#include "lists/conversation/conversationlistview.h"
#include "lists/conversation/conversationmodel.h"
#include "records/itemroles.h"
#include "searchui/imlineedit.h"
#include "searchui/imsearchmodel.h"
#include "searchui/imsearchui.h"
#include "searchui/imsearchview.h"
#include "searchui/searchfaceinputwnd.h"

#include "basewidget.h"
#include "chatrequestlog.h"
#include "internalmsgobj.h"
#include "vorncfg.h"

#include <QtTest>

#include <QLineEdit>
#include <QRegularExpression>

using namespace Imx;

namespace {

constexpr int kAdviserEdition = 4;
constexpr int kCustomerEdition = 1;
// pageRequests() picks requests out of the log by this command and decodes their bodies as
// GetMsgRequest.
constexpr int kGetMsg = 20002;
// The clock is frozen at this value for the whole run. Conversation times are written as offsets
// from it, so the order of the list does not depend on when the test runs.
constexpr quint32 kNow = 1765000000u;
// All 64 bits set, which is what the conversation list reports when no row is selected. The chat
// panel reports 0 in the same situation, so the two checks cannot share one constant.
constexpr quint64 kNoUser = ~quint64(0);

class RootFrameSpy : public BaseWidget
{
public:
    RootFrameSpy()
        : BaseWidget(nullptr, QStringLiteral("root_frame"))
    {
        // The spy joins the bus under the path root_frame, the address the page sends its switch
        // request to. It has to exist before the choice is made.
        attachMessageBus(true);
    }
    // Messages are kept in order of arrival with all their parameters, so a case can check both
    // how many came and exactly what they held.
    void onMessage(const QString &, const std::map<QString, QString> &params) override { messages.append(params); }
    QList<std::map<QString, QString>> messages;
};

InnerCustomer contact(quint64 uid, const char *name, const char *nickname)
{
    InnerCustomer c;
    c.customer.userinfo.uid = uid;
    c.customer.userinfo.name = name;
    c.customer.userinfo.nickname = nickname;
    c.role = 0;
    return c;
}

// The data manager takes the contacts in two forms: a vector that keeps the given order and a map
// for lookup by uid. With a repeated uid the vector would hold both entries and the map just the
// later one.
void setContacts(const QList<InnerCustomer> &contacts)
{
    QVector<InnerCustomer> vec;
    QMap<quint64, InnerCustomer> map;
    for (const InnerCustomer &c : contacts) {
        vec << c;
        map.insert(c.customer.userinfo.uid, c);
    }
    ImInnerDataMgr::instance()->setMailList(vec, map);
}

UserItem conversation(quint64 uid, quint32 time)
{
    UserItem item;
    item.uid = uid;
    item.msgTime = time;
    item.displayName = QString::number(uid);
    return item;
}

// Works on protoc's text form of a request: "requests { requid: 501 ... }" gives {501}. The uids
// come in the order they stand in the text, repeats included, and a text without any gives an
// empty list.
QList<quint64> requestedUids(const QString &text)
{
    QList<quint64> uids;
    auto it = QRegularExpression(QStringLiteral("requid: (\\d+)")).globalMatch(text);
    while (it.hasNext())
        uids << it.next().captured(1).toULongLong();
    return uids;
}

// Rows are read from top to bottom, so comparing the result checks the order of the list as well
// as its contents.
QList<quint64> modelUids(ConversationListView *list)
{
    QList<quint64> uids;
    ConversationModel *model = list->conversationModel();
    for (int i = 0; i < model->rowCount(); ++i)
        uids << model->index(i, 0).data(UidRole).toULongLong();
    return uids;
}

// Searches the way a user would, through key events, and reads the rows straight after the last
// key without waiting. The uids are collected before the second clear(), because emptying the text
// ends the search; that clear leaves the field ready for the next call.
QList<quint64> found(IMSearchUi *box, const QString &text)
{
    QLineEdit *edit = box->inputRow()->getInput();
    edit->clear();
    QTest::keyClicks(edit, text);
    QList<quint64> uids;
    IMSearchModel *model = box->dropDown()->searchModel();
    for (int row = 0; row < model->rowCount(); ++row)
        uids.append(model->index(row).data().value<SearchItemData>().uid);
    edit->clear();
    return uids;
}

// Decoded message-page requests held by the log.
QStringList pageRequests(const ChatRequestLog &log)
{
    QStringList texts;
    for (const IMMsgManager::TestRequest &request : log.ofCommand(kGetMsg))
        texts << ChatRequestLog::decode(QStringLiteral("GetMsgRequest"), request.body);
    return texts;
}

} // namespace

class tst_IMMessagePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void layout();
    void choiceSendsOneSwitchMessage();
    void recvParam_data();
    void recvParam();
    void noticeRouting_data();
    void noticeRouting();
    void readReceiptsBySide_data();
    void readReceiptsBySide();
    void networkDropKeepsSearchContents();
    void sentMessageReachesList();
    void factoryCreatesPage();
};

void tst_IMMessagePage::initTestCase()
{
    VornObject::init();
    ImClock::setForTest(kNow);
    // The hook takes both strings and does nothing with them. cleanupTestCase() removes it again
    // by passing an empty function.
    FailureBox::setTestHook([](const QString &, const QString &) {});
}

void tst_IMMessagePage::cleanupTestCase()
{
    FailureBox::setTestHook({});
    ImClock::clearForTest();
}

// Qt Test calls this before each test function and again before each data row. The edition,
// contacts, conversations and unread counts live in singletons that outlast a page, so whatever
// one case changes is put back here. 501 is the newest conversation and 503 the oldest; 503 has a
// nickname but no name.
void tst_IMMessagePage::init()
{
    Vorncfg::getInstance()->setClientVersionType(kAdviserEdition);
    VornObject::clearHistoryMsgList();
    setContacts({contact(501, "Li Si", "lisi"), contact(502, "Wang Wu", "ww"), contact(503, "", "Zhao")});
    ImInnerDataMgr::instance()->setConversationVec(
        {conversation(501, kNow - 10), conversation(502, kNow - 20), conversation(503, kNow - 30)});
    ImInnerDataMgr::instance()->setNormalMsgUnReadedMap({});
}

void tst_IMMessagePage::layout()
{
    IMMessagePage page(nullptr, QStringLiteral("im_page"));
    QCOMPARE(page.getPath(), QStringLiteral("im_page"));
    QCOMPARE(page.conversationList()->width(), IMMessagePage::kListWidth);
    QVERIFY(page.searchBox()->minimumWidth() >= IMMessagePage::kSearchMinWidth);
    QVERIFY(page.chatPanel());
    QCOMPARE(page.chatPanel()->parentWidget(), &page);
    // The search box knows every contact at once.
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // afterActive() has not been called here, so the box must have its contacts by the time the
    // page is shown. "Wang" is found in the name of 502 alone.
    QCOMPARE(found(page.searchBox(), QStringLiteral("Wang")), QList<quint64>{502});
}

void tst_IMMessagePage::choiceSendsOneSwitchMessage()
{
    // Declared before the page, so the log is in place while the page is built and is destroyed
    // after it.
    ChatRequestLog log;
    RootFrameSpy root;
    IMMessagePage page(nullptr, QStringLiteral("im_page"));
    page.resize(1000, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Drops what the page asked for while it was being shown, so that the last check of this case
    // speaks of the choice alone.
    log.clear();

    QLineEdit *edit = page.searchBox()->inputRow()->getInput();
    // 503 has an empty name and the nickname "Zhao", so this one match also shows that nicknames
    // are searched.
    QTest::keyClicks(edit, QStringLiteral("Zh"));
    IMSearchView *view = page.searchBox()->dropDown();
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 60000);
    QCOMPARE(view->searchModel()->rowCount(), 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->searchModel()->index(0)).center());

    QCOMPARE(root.messages.size(), 1);
    const std::map<QString, QString> expected{{QStringLiteral("vorn_cmd"), QStringLiteral("root_switch_page")},
                                              {QStringLiteral("page_id"), QStringLiteral("0")},
                                              {QStringLiteral("user_uid"), QStringLiteral("503")}};
    // The maps are compared whole: a missing parameter fails, and so does an extra one. The uid
    // travels as decimal text.
    QVERIFY(root.messages.first() == expected);
    // Recorded in the back history.
    QCOMPARE(VornObject::m_sMsgBus->currentPath(), QStringLiteral("im_page"));
    QCOMPARE(VornObject::m_sMsgBus->currentMsg(), VornObject::createMsg(QStringLiteral("root_frame"), expected));
    // The page waits for the host: nothing selected, nothing asked.
    QCOMPARE(page.conversationList()->currentUid(), kNoUser);
    // The panel's value for nobody is 0, unlike the list's kNoUser.
    QCOMPARE(page.chatPanel()->currentUserId(), qulonglong(0));
    QVERIFY(log.ofCommand(kGetMsg).isEmpty());
}

// "rows" is the whole list expected after the call. With activation the cached conversations 501,
// 502 and 503 follow the opened one; without it the opened one stands alone. When the uid is
// missing the list stays empty even though activation was asked for.
void tst_IMMessagePage::recvParam_data()
{
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<bool>("activate");
    QTest::addColumn<quint64>("current");
    QTest::addColumn<QList<quint64>>("rows");

    QTest::newRow("select only") << true << false << quint64(9001) << QList<quint64>{9001};
    QTest::newRow("select and activate") << true << true << quint64(9001) << QList<quint64>{9001, 501, 502, 503};
    QTest::newRow("no uid, activate asked") << false << true << kNoUser << QList<quint64>{};
}

void tst_IMMessagePage::recvParam()
{
    QFETCH(bool, withKey);
    QFETCH(bool, activate);
    QFETCH(quint64, current);
    QFETCH(QList<quint64>, rows);

    ChatRequestLog log;
    // 9001 becomes a contact here but has no conversation in the cache. Its row can therefore come
    // from nothing but the page opening it.
    setContacts({contact(501, "Li Si", "lisi"), contact(502, "Wang Wu", "ww"), contact(503, "", "Zhao"),
                 contact(9001, "New", "")});
    IMMessagePage page(nullptr, QStringLiteral("im_page"));
    DetailPageParam param;
    param.params[QStringLiteral("vorn_cmd")] = QStringLiteral("root_switch_page");
    param.params[QStringLiteral("page_id")] = QStringLiteral("0");
    if (withKey)
        param.params[QStringLiteral("user_uid")] = QStringLiteral("9001");
    page.recvParam(param, activate);
    QCOMPARE(page.conversationList()->currentUid(), current);
    QCOMPARE(modelUids(page.conversationList()), rows);
}

// 777 is neither a contact nor a cached conversation, so a row for it proves that the list handled
// the notice. Type 1 keeps a notice from both sides, whoever sent it, and a hidden page passes
// nothing on.
void tst_IMMessagePage::noticeRouting_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("type");
    QTest::addColumn<quint64>("from");
    QTest::addColumn<bool>("toPanel");
    QTest::addColumn<bool>("toList");

    QTest::newRow("shown peer") << true << 0 << quint64(501) << true << true;
    QTest::newRow("other peer") << true << 0 << quint64(777) << false << true;
    QTest::newRow("diagnosis notice") << true << 1 << quint64(777) << false << false;
    QTest::newRow("diagnosis notice, shown peer") << true << 1 << quint64(501) << false << false;
    QTest::newRow("hidden page") << false << 0 << quint64(777) << false << false;
}

void tst_IMMessagePage::noticeRouting()
{
    QFETCH(bool, shown);
    QFETCH(int, type);
    QFETCH(quint64, from);
    QFETCH(bool, toPanel);
    QFETCH(bool, toList);

    ChatRequestLog log;
    IMMessagePage page(nullptr, QStringLiteral("im_page"));
    page.resize(1000, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.afterActive();
    // Makes 501 the panel's peer after activation has filled the list. This starts a history
    // request that may still be open when the notice comes.
    page.chatPanel()->slotChangeUserId(501, 0);
    if (!shown)
        page.hide();
    // Empties the record of requests sent so far. The panel's page request may still be waiting
    // for its answer, which is dealt with below.
    log.clear();

    MsgNotice notice;
    notice.fromuid = from;
    notice.touid = 880001;
    notice.svrmsgid = 42;
    notice.type = type;
    emit ImInnerDataMgr::instance()->signalMsgNotice(7, notice);

    // The panel reloads the newest page of its peer alone, once the page on
    // its way is in: that page is not given up for the notice.
    const QString panelAsk = QStringLiteral("requests { requid: 501 start: 9223372036854775807 end: 0 }");
    const unsigned int onItsWay = page.chatPanel()->sessionWidget()->historyRequestId();
    // While a page is on its way the panel must not have asked again. An empty answer completes
    // that request, and only then is the new one due.
    if (onItsWay != TextEditWidget::kNoRequest) {
        QVERIFY(!pageRequests(log).contains(panelAsk));
        QVERIFY(IMMsgManager::instance()->injectReplyForTest(onItsWay, GetMsgResponse()));
    }
    // The wait applies just where a request is expected. In the other rows the log is read at
    // once.
    if (toPanel)
        QTRY_VERIFY_WITH_TIMEOUT(pageRequests(log).contains(panelAsk), 60000);
    const QStringList asks = pageRequests(log);
    QCOMPARE(asks.contains(panelAsk), toPanel);
    // The list opens a conversation it does not show, or refreshes the rows
    // in sight when it does.
    const bool listReached = modelUids(page.conversationList()).contains(from) && from != 501
        ? true
        : std::any_of(asks.cbegin(), asks.cend(), [](const QString &t) { return requestedUids(t).size() > 1; });
    QCOMPARE(listReached, toList);
    if (!toList)
        QVERIFY(!modelUids(page.conversationList()).contains(777));
}

void tst_IMMessagePage::readReceiptsBySide_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<bool>("handled");

    QTest::newRow("adviser") << kAdviserEdition << true;
    QTest::newRow("customer") << kCustomerEdition << false;
}

void tst_IMMessagePage::readReceiptsBySide()
{
    QFETCH(int, edition);
    QFETCH(bool, handled);

    ChatRequestLog log;
    // Replaces the edition set by init(), and does so before the page is built.
    Vorncfg::getInstance()->setClientVersionType(edition);
    IMMessagePage page(nullptr, QStringLiteral("im_page"));
    page.resize(1000, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.afterActive();
    log.clear();

    // Receipts count while hidden too.
    page.hide();
    MsgReadedNotice receipt;
    // The receipt concerns 502 alone, yet the adviser's page answers with a single request that
    // names all three rows.
    receipt.suid = 502;
    receipt.msgid = 9;
    emit ImInnerDataMgr::instance()->signalReadedStatus(3, receipt);
    // Read straight after the emit, so the request has to go out while the signal is being
    // handled.
    const QStringList asks = pageRequests(log);
    QCOMPARE(asks.size(), handled ? 1 : 0);
    if (handled)
        QCOMPARE(requestedUids(asks.first()), (QList<quint64>{501, 502, 503}));
}

void tst_IMMessagePage::networkDropKeepsSearchContents()
{
    ChatRequestLog held;
    IMMessagePage page(nullptr, QStringLiteral("im_page"));
    page.resize(1000, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.afterActive();
    IMSearchUi *box = page.searchBox();
    QCOMPARE(found(box, QStringLiteral("Li")), QList<quint64>{501});

    // The cache empties on a drop; the box keeps what it had.
    page.chatPanel()->slotChangeUserId(501, 0);
    const unsigned int pending = page.chatPanel()->sessionWidget()->historyRequestId();
    // Makes sure there is a request to drop; without it the checks after the network drop would
    // pass without proving anything.
    QVERIFY(ChatRequestLog::isPending(pending));

    // A drop deactivates the panel: its page request is dropped.
    page.onNetIoReady(false);
    QCOMPARE(page.chatPanel()->sessionWidget()->historyRequestId(), TextEditWidget::kNoRequest);
    QVERIFY(!ChatRequestLog::isPending(pending));
    // The cache now holds 601 and no longer 501, while the box must go on finding 501 and not 601.
    setContacts({contact(601, "Sun Qi", "")});
    QCOMPARE(found(box, QStringLiteral("Li")), QList<quint64>{501});
    QCOMPARE(found(box, QStringLiteral("Sun")), QList<quint64>{});

    page.onNetIoReady(true);
    // Once the network is ready the box takes over the new contacts as a replacement, not an
    // addition: 601 is found and 501 is gone.
    QCOMPARE(found(box, QStringLiteral("Sun")), QList<quint64>{601});
    QCOMPARE(found(box, QStringLiteral("Li")), QList<quint64>{});
    // Ready activates the list, which fills from the cache.
    QCOMPARE(modelUids(page.conversationList()), (QList<quint64>{501, 502, 503}));
}

void tst_IMMessagePage::sentMessageReachesList()
{
    ChatRequestLog log;
    IMMessagePage page(nullptr, QStringLiteral("im_page"));
    page.resize(1000, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.afterActive();
    log.clear();
    // The signal is emitted by hand, so no message is sent. Success with 502 is enough for one
    // refresh of all three rows.
    emit page.chatPanel()->signalSendMsgSuccess(502, 0);
    const QStringList asks = pageRequests(log);
    QCOMPARE(asks.size(), 1);
    QCOMPARE(requestedUids(asks.first()), (QList<quint64>{501, 502, 503}));
}

void tst_IMMessagePage::factoryCreatesPage()
{
    QWidget parent;
    // The page is built from its class name as a string. The parent on the stack owns it, so the
    // test does not delete it.
    BasePage *page = PageFactory::getIoc()->create("IMMessagePage", &parent, QStringLiteral("im_page_bus"));
    // The factory returns the base type; the cast gives null if the name led to some other class.
    QVERIFY(qobject_cast<IMMessagePage *>(page));
    QCOMPARE(page->getPath(), QStringLiteral("im_page_bus"));
    QCOMPARE(page->parentWidget(), &parent);
}

QTEST_MAIN(tst_IMMessagePage)
#include "tst_immessagepage.moc"

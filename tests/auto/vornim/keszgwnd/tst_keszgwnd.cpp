// The customer chat page against the quote-server peer, which decodes the
// page's message requests (20001 sends, 20002 history pages) with its own
// protobuf runtime. The conversation lists are fed from the chat cache.

#include "kesclient/kesleftitlebar.h"
#include "kesclient/keszgwnd.h"
#include "kesclient/userconverstationpanel.h"

#include "basedialog.h"
#include "chatpanel/chatpanel.h"
#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "im_msg.pb.h"
#include "immessagepage/texteditwidget.h"
#include "immsgmanager/immsghistory.h"
#include "immsgmanager/immsgmanager.h"
#include "lists/conversation/conversationmodel.h"
#include "lists/conversation/customerconversationlistview.h"
#include "modalhelpers.h"
#include "msgbody/msgbodycodec.h"
#include "packetprocessor/packetprocessor.h"
#include "pushbuttonwithimgtext.h"
#include "chatpeerlink.h"
#include "quotepeerprocess.h"
#include "requestsweep.h"
#include "StyleSheet/stylesheet.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"
#include "zgwnd/keszginputedit.h"
#include "zgwnd/keszgpopdlg.h"

#include <google/protobuf/text_format.h>

#include <QtTest>

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>

using namespace Imx;

namespace {

constexpr int kEventTimeoutMs = 10000;
// How long the peer must stay silent before its requests count as settled, and how long a check
// for no request waits.
constexpr int kQuietMs = 500;
// A page's reply time-out where one is waited for: longer than the steps
// before it take on a busy machine.
constexpr int kPageTimeoutMs = 8000;
constexpr int kCustomerEdition = 1;
constexpr quint64 kOwn = 880061;
constexpr quint64 kAdviser = 611;   // current adviser, ordinary chat
constexpr quint64 kDiagnoser = 612; // current adviser, diagnosis chat
constexpr quint64 kFormer = 621;    // former adviser
constexpr quint64 kNewcomer = 613;  // current adviser without a conversation yet
// A fixed base for message times, so the order of the conversation rows does not depend on the
// clock.
constexpr quint32 kNow = 1800000000u;
constexpr int kGetMsg = 20002;
constexpr int kSendMsg = 20001;

// Fills both stores in the data manager: the contact list, as a vector and as a map by uid, and
// the conversation rows. The newcomer becomes a contact but gets no row, so a notice from him has
// a row to add.
void setContacts(bool withFormer)
{
    // The second number is the contact's valid flag: 1 for a current adviser, 0 for a former one.
    QList<QPair<quint64, int>> contacts{{kAdviser, 1}, {kDiagnoser, 1}, {kNewcomer, 1}};
    if (withFormer)
        contacts.append({kFormer, 0});
    QVector<InnerCustomer> vec;
    QMap<quint64, InnerCustomer> map;
    for (const auto &c : contacts) {
        InnerCustomer inner;
        inner.customer.userinfo.uid = c.first;
        inner.customer.userinfo.name = QStringLiteral("adviser%1").arg(c.first).toStdString();
        inner.customer.valid = quint32(c.second);
        vec.append(inner);
        map.insert(c.first, inner);
    }
    ImInnerDataMgr::instance()->setMailList(vec, map);

    auto row = [](quint64 uid, quint32 time, quint32 role, int valid) {
        UserItem item;
        item.uid = uid;
        item.msgTime = time;
        item.role = role;
        item.valid = valid;
        return item;
    };
    // Times fall by ten seconds per row, newest first. Role 1 marks the diagnosis chat, and the
    // last argument repeats the contact's valid flag.
    QVector<UserItem> rows{row(kAdviser, kNow - 10, 0, 1), row(kDiagnoser, kNow - 20, 1, 1)};
    if (withFormer)
        rows.append(row(kFormer, kNow - 30, 0, 0));
    ImInnerDataMgr::instance()->setConversationVec(rows);
}

// Sets just the two ends of the message, which is what the tests vary; other fields keep their
// defaults.
MsgNotice noticeFrom(quint64 uid)
{
    MsgNotice notice;
    notice.fromuid = uid;
    notice.touid = kOwn;
    return notice;
}

} // namespace

// One peer process and one login serve the whole run, while each test gets its own page, cache
// directory and request sweep. Picks and notices are emitted as signals on the lists and the data
// manager, and their effect is read from the widgets or from the requests the peer recorded. Those
// records are never cleared, so m_seen marks how many belong to the past; settle() moves the mark
// once traffic has died down, and the framesSince and historyAsks helpers look beyond it. A test
// must settle before it claims that something caused no request.
class tst_KesZGWnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void layoutAndHeading();
    void picksAndFirstHistory_data();
    void picksAndFirstHistory();
    void noticesWhileHiddenAreIgnored();
    void noticeOfShownPeerReachesPanelOthersOnlyLists();
    void historyToggle();
    void adviserPickLeavesCollapsedHistorySelection();
    void cancelledFormSendsNothing();
    void acceptedFormSendsDiagnosisCard();

private:
    void makePage(bool withFormer);
    QList<QJsonObject> framesSince(int cmd, int atLeast);
    QList<quint64> historyAsksSince(int atLeast);
    QList<quint64> historyAsksNow();
    bool historyAskFor(quint64 uid);
    void settle(int cmd);
    // Emits the list's own signal in place of a mouse click, so a test can pick a peer without
    // finding its row. Role is 0 for an ordinary chat and 1 for a diagnosis chat.
    void pick(CustomerConversationListView *list, quint64 uid, int role)
    {
        emit list->signalChangeUserId(uid, role);
    }

    QuotePeerProcess *m_peer = nullptr;
    PacketProcessor *m_processor = nullptr;
    // Per command, the number of recorded frames that are already accounted for. Reading frames
    // does not move it; init() and settle() do.
    QHash<int, int> m_seen;
    QTemporaryDir m_base;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RequestSweep> m_sweep;
    // Raised by one span before each test, so the id ranges of two tests' sweeps do not overlap.
    unsigned int m_sweepBase = 1000000;
    // Owned by the test. cleanup() deletes it and makePage() overwrites it, so a test that needs a
    // second page must delete the first itself.
    KesZGWnd *m_page = nullptr;
};

void tst_KesZGWnd::initTestCase()
{
    QVERIFY(m_base.isValid());
    VornObject::init();
    // The user data is pointed at a temporary directory, which keeps the run away from a real
    // profile.
    VornUserDataMgr::getInstance()->setBaseDir(m_base.path());
    VornUserDataMgr::getInstance()->setCurrentUserId(QString::number(kOwn));
    // Replaces the history's warnings with nothing, so that no message interrupts the run.
    IMMsgHistory::setWarningHandler([](const QString &, const QString &) {});
    Vorncfg::getInstance()->setClientVersionType(kCustomerEdition);
    Vorncfg::getInstance()->setProductCfg(QStringLiteral("service_tel"), QStringLiteral("400-820-0000"));

    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    const QList<QPair<int, const char *>> decoders{{kSendMsg, "QuoteProto.ProcessMsgRequest"},
                                                   {kGetMsg, "QuoteProto.GetMsgRequest"},
                                                   {20008, "QuoteProto.GetZG4CustomerRequest"}};
    for (const auto &decoder : decoders) {
        // Waits for the peer to confirm each decoder, so they are all in place before the login
        // below can lead to requests.
        QVERIFY(m_peer->commandAndWait(
            QJsonObject{{"op", "decode"}, {"cmd", decoder.first}, {"request", QString::fromLatin1(decoder.second)}},
            kEventTimeoutMs));
    }
    // History pages stay unanswered: the page's own rules are under test.
    for (int cmd : {kGetMsg, 20008})
        QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "reply"}, {"cmd", cmd}, {"reply", QJsonArray()}},
                                       kEventTimeoutMs));
    QVERIFY(ChatPeerLink::connectAndLogIn(m_peer, m_processor, kOwn, 3 * kEventTimeoutMs));
    // Requests that time out are part of these tests, so failure boxes are swallowed here.
    // cleanupTestCase() removes the hook again.
    FailureBox::setTestHook([](const QString &, const QString &) {});
}

void tst_KesZGWnd::cleanupTestCase()
{
    FailureBox::setTestHook({});
    // The processor goes first, while the peer it is connected to still exists.
    delete m_processor;
    delete m_peer;
}

void tst_KesZGWnd::init()
{
    // The link may have dropped and be logging in again: the steps below
    // need their requests to reach the peer.
    QVERIFY(ChatPeerLink::waitSendReady(3 * kEventTimeoutMs));
    // Counted after the link is ready, so requests from earlier tests or from logging in again
    // fall before the mark.
    for (int cmd : {kSendMsg, kGetMsg})
        m_seen[cmd] = m_peer->frames(-1, cmd).size();
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // A fresh directory for each test, so history cached by one test cannot be found by the next.
    IMMsgHistory::instance()->setCachePath(m_dir->path() + QStringLiteral("/user"));
    m_sweepBase += RequestSweep::kSpan;
    m_sweep.reset(new RequestSweep(m_sweepBase));
}

void tst_KesZGWnd::cleanup()
{
    // The order matters: the page goes first, then the sweep takes what it left pending, then the
    // history is shut down. The directory is removed last because the history's cache path points
    // into it.
    delete m_page;
    m_page = nullptr;
    // The conversation body leaves its requests pending when it is deleted.
    m_sweep.reset();
    IMMsgHistory::instance()->unInit();
    m_dir.reset();
}

void tst_KesZGWnd::makePage(bool withFormer)
{
    // The contacts and rows are in the data manager before the page is built, so it starts with
    // them.
    setContacts(withFormer);
    m_page = new KesZGWnd(nullptr, QStringLiteral("kesclient"));
    m_page->resize(900, 640);
    m_page->show();
    // Later checks use isVisible() and real mouse clicks, which need the window to be on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

QList<QJsonObject> tst_KesZGWnd::framesSince(int cmd, int atLeast)
{
    QList<QJsonObject> frames;
    QDeadlineTimer deadline(atLeast > 0 ? kEventTimeoutMs : kQuietMs);
    // With atLeast above 0 this waits up to ten seconds for that many new frames. With 0 it waits
    // half a second but returns at the first unexpected frame. For example, with 7 frames seen and
    // atLeast 1, the loop ends at 8 and the one new frame is returned.
    while ((frames = m_peer->frames(-1, cmd)).size() - m_seen.value(cmd) < qMax(atLeast, 1) && !deadline.hasExpired())
        QTest::qWait(20);
    return frames.mid(m_seen.value(cmd));
}

// Waits until the peer has seen no new request of cmd for a while (bounded),
// then marks the count: later checks look only at what follows.
void tst_KesZGWnd::settle(int cmd)
{
    QDeadlineTimer deadline(kEventTimeoutMs);
    // Starts at a value no count can have, so at least one quiet period is waited through. The
    // loop ends when two counts taken half a second apart agree.
    int count = -1;
    while (count != m_peer->frames(-1, cmd).size() && !deadline.hasExpired()) {
        count = m_peer->frames(-1, cmd).size();
        QTest::qWait(kQuietMs);
    }
    m_seen[cmd] = m_peer->frames(-1, cmd).size();
}

// The peers whose history the page asked for since the last mark. The
// lists' requests for their rows' last message (one each, "count: 1") are
// not a conversation's history.
QList<quint64> tst_KesZGWnd::historyAsksSince(int atLeast)
{
    QList<quint64> uids;
    QDeadlineTimer deadline(atLeast > 0 ? kEventTimeoutMs : kQuietMs);
    // With atLeast 0 the loop runs for the whole quiet time, even after something has arrived, and
    // returns the last reading. A positive atLeast ends it early, as soon as enough peers are
    // listed.
    do {
        uids = historyAsksNow();
        if (atLeast > 0 && uids.size() >= atLeast)
            break;
        QTest::qWait(20);
    } while (!deadline.hasExpired());
    return uids;
}

QList<quint64> tst_KesZGWnd::historyAsksNow()
{
    QList<quint64> uids;
    const QList<QJsonObject> frames = m_peer->frames(-1, kGetMsg).mid(m_seen.value(kGetMsg));
    for (const QJsonObject &frame : frames) {
        const QString text = frame.value("text").toString();
        if (text.contains(QLatin1String("count: 1")))
            continue;
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("requid: (\\d+)")).match(text);
        // A request without a readable id is kept as 0 instead of being dropped, so it still makes
        // a check for an empty list fail.
        uids << (m.hasMatch() ? m.captured(1).toULongLong() : 0);
    }
    return uids;
}

// Waits until the page has asked for uid's history since the last mark: other
// asks (the lists' rows, another conversation) may come before it.
bool tst_KesZGWnd::historyAskFor(quint64 uid)
{
    return QTest::qWaitFor([this, uid] { return historyAsksNow().contains(uid); }, kEventTimeoutMs);
}

void tst_KesZGWnd::layoutAndHeading()
{
    // Set before the page is built, because the pixel colours checked below belong to this skin.
    CStyleSheet::GetInstance()->SetStyle(CStyleSheet::Black);
    makePage(false);
    QCOMPARE(m_page->objectName(), QStringLiteral("KesZGWnd"));
    QCOMPARE(m_page->windowTitle(), QStringLiteral("KesZGWnd"));
    QCOMPARE(m_page->leftTitleBar()->height(), 73);
    QCOMPARE(m_page->conversationPanel()->width(), 260);
    QCOMPARE(m_page->stack()->count(), 2);
    QCOMPARE(m_page->stack()->widget(KesZGWnd::kHintIndex), static_cast<QWidget *>(m_page->tipsFrame()));
    QCOMPARE(m_page->stack()->widget(KesZGWnd::kChatIndex), static_cast<QWidget *>(m_page->chatPanel()));
    // A new page opens on the chat side of the stack, with the diagnosis bar hidden and role 0.
    QCOMPARE(m_page->stack()->currentIndex(), KesZGWnd::kChatIndex);
    QVERIFY(m_page->bottomFrame()->isHidden());
    QCOMPARE(m_page->bottomFrame()->objectName(), QStringLiteral("KesZGBottomFrame"));
    QCOMPARE(m_page->diagnosisButton()->text(), QStringLiteral("我要诊股"));
    QCOMPARE(m_page->diagnosisButton()->objectName(), QStringLiteral("ZGBtn"));
    QCOMPARE(m_page->diagnosisButton()->size(), QSize(127, 30));
    QCOMPARE(m_page->role(), 0);

    // The heading shows the customer-service number of the product settings.
    QCOMPARE(m_page->leftTitleBar()->telephone(), QStringLiteral("400-820-0000"));
    QCOMPARE(m_page->leftTitleBar()->productName(), QStringLiteral("青语"));
    const QImage heading = m_page->leftTitleBar()->grab().toImage();
    QCOMPARE(heading.pixelColor(5, 5), QColor(QStringLiteral("#363E47")));
    // The skin's logo fills (20, 20)-(55, 53): its teal edge at the left.
    QCOMPARE(heading.pixelColor(22, 37), QColor(QStringLiteral("#2BA7A0")));
    // Some telephone text is drawn right of its start, in its grey.
    bool grey = false;
    // Searches for a single pixel near the text colour, since smoothed glyph edges differ from the
    // pure grey. Red may lie from 102 to 180 and blue from 123 to 201; the background's 54 and 71
    // are outside both ranges.
    for (int x = m_page->leftTitleBar()->telephoneX(); x < heading.width() && !grey; ++x) {
        for (int y = 30; y < 60 && !grey; ++y) {
            const QColor c = heading.pixelColor(x, y);
            grey = c != QColor(QStringLiteral("#363E47")) && qAbs(c.red() - 0x8D) < 40 && qAbs(c.blue() - 0xA2) < 40;
        }
    }
    QVERIFY(grey);

    // The hint is not the stack's current page here, so it is given a definite size before it is
    // drawn into an image.
    m_page->tipsFrame()->resize(400, 200);
    const QImage hint = m_page->tipsFrame()->grab().toImage();
    QCOMPARE(hint.pixelColor(2, 2), QColor(Qt::white));
}

void tst_KesZGWnd::picksAndFirstHistory_data()
{
    // Steps: "o" ordinary pick, "d" diagnosis pick, "h" the body reports a
    // diagnosis history page, "n" it reports an ordinary page.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("stackIndex");
    QTest::addColumn<bool>("barShown");
    // The bar follows the last pick: shown after "d", hidden after "o". The hint, index 0, appears
    // when the last pick is a diagnosis chat and no "h" has come yet. In "ohd" the report arrives
    // on the ordinary chat and is remembered, so the later "d" goes straight to the panel.
    QTest::newRow("ordinary") << "o" << 1 << false;
    QTest::newRow("diagnosis before any history") << "d" << 0 << true;
    QTest::newRow("ordinary after diagnosis") << "do" << 1 << false;
    QTest::newRow("ordinary page report keeps the hint") << "dn" << 0 << true;
    QTest::newRow("history report shows the panel") << "dh" << 1 << true;
    QTest::newRow("later diagnosis picks go to the panel") << "dhod" << 1 << true;
    QTest::newRow("history seen on an ordinary chat counts") << "ohd" << 1 << true;
    QTest::newRow("report on an ordinary chat keeps its panel") << "don" << 1 << false;
}

void tst_KesZGWnd::picksAndFirstHistory()
{
    QFETCH(QString, steps);
    QFETCH(int, stackIndex);
    QFETCH(bool, barShown);
    makePage(false);
    m_page->afterActive();
    CustomerConversationListView *list = m_page->conversationPanel()->adviserList();
    TextEditWidget *body = m_page->chatPanel()->sessionWidget();
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 'o':
            pick(list, kAdviser, 0);
            // The panel switches to the picked peer even when the stack goes on showing the hint,
            // so it is checked after each pick.
            QCOMPARE(m_page->chatPanel()->currentUserId(), qulonglong(kAdviser));
            QCOMPARE(body->role(), 0);
            break;
        case 'd':
            pick(list, kDiagnoser, 1);
            QCOMPARE(m_page->chatPanel()->currentUserId(), qulonglong(kDiagnoser));
            QCOMPARE(body->role(), 1);
            break;
        case 'h':
            // The peer leaves history pages unanswered, so the body's report is emitted by hand.
            emit body->signalGetMessageSucess(true);
            break;
        case 'n':
            emit body->signalGetMessageSucess(false);
            break;
        }
    }
    QCOMPARE(m_page->stack()->currentIndex(), stackIndex);
    QCOMPARE(m_page->bottomFrame()->isVisible(), barShown);
}

void tst_KesZGWnd::noticesWhileHiddenAreIgnored()
{
    makePage(false);
    m_page->afterActive();
    pick(m_page->conversationPanel()->adviserList(), kAdviser, 0);
    // The pick itself asks for history. That request must have arrived and been marked as seen, or
    // it would be mistaken for an effect of the notices.
    QVERIFY(historyAskFor(kAdviser));
    settle(kGetMsg);
    const int rows = m_page->conversationPanel()->adviserList()->conversationModel()->rowCount();

    m_page->hide();
    emit ImInnerDataMgr::instance()->signalMsgNotice(1, noticeFrom(kAdviser));
    // A notice from the newcomer adds a row while the page is visible, as the next test shows, so
    // an unchanged row count proves this one was ignored.
    emit ImInnerDataMgr::instance()->signalMsgNotice(2, noticeFrom(kNewcomer));
    QCOMPARE(historyAsksSince(0), QList<quint64>());
    QCOMPARE(m_page->conversationPanel()->adviserList()->conversationModel()->rowCount(), rows);
}

void tst_KesZGWnd::noticeOfShownPeerReachesPanelOthersOnlyLists()
{
    makePage(false);
    m_page->afterActive();
    CustomerConversationListView *list = m_page->conversationPanel()->adviserList();
    // The peer never answers pages: the adviser's fails at this time-out.
    IMMsgManager::instance()->setReplyTimeoutForTest(kPageTimeoutMs);
    auto restore = qScopeGuard([] { IMMsgManager::instance()->setReplyTimeoutForTest(IMMsgManager::kReplyTimeoutMs); });
    pick(list, kAdviser, 0);
    QVERIFY(historyAskFor(kAdviser));
    settle(kGetMsg);
    const int rows = list->conversationModel()->rowCount();

    // Another adviser writes: a new row, the shown chat asks for nothing.
    emit ImInnerDataMgr::instance()->signalMsgNotice(1, noticeFrom(kNewcomer));
    QCOMPARE(list->conversationModel()->rowCount(), rows + 1);
    // Asks for other peers are allowed here; what must not happen is a reload of the chat being
    // shown.
    QVERIFY(!historyAsksSince(0).contains(kAdviser));
    QCOMPARE(m_page->chatPanel()->currentUserId(), qulonglong(kAdviser));

    // The shown adviser writes while his page is on its way: that page is
    // not given up, and the chat reloads its newest page once it has failed.
    settle(kGetMsg);
    TextEditWidget *body = m_page->chatPanel()->sessionWidget();
    const unsigned int onItsWay = body->historyRequestId();
    // Proves that the page request is still open when the notice comes. If it had already timed
    // out, the check for an unchanged id below would show nothing.
    QVERIFY(onItsWay != TextEditWidget::kNoRequest);
    emit ImInnerDataMgr::instance()->signalMsgNotice(2, noticeFrom(kAdviser));
    QCOMPARE(body->historyRequestId(), onItsWay);
    // The reload follows the failure of the open page, so the wait covers the full eight-second
    // time-out plus the usual ten seconds for an event. The settle above means the first request
    // for this adviser does not count.
    QVERIFY(QTest::qWaitFor([this] { return historyAsksNow().contains(kAdviser); }, kPageTimeoutMs + kEventTimeoutMs));
    // The shown adviser already has a row, so his notice adds none; the one extra row is still the
    // newcomer's.
    QCOMPARE(list->conversationModel()->rowCount(), rows + 1);
}

void tst_KesZGWnd::historyToggle()
{
    // No former advisers: the toggle and the line under it go, the first
    // line stays.
    makePage(false);
    UserConverstationPanel *column = m_page->conversationPanel();
    column->afterActive();
    QVERIFY(column->toggleButton()->isHidden());
    QCOMPARE(column->toggledLines().size(), 1);
    QVERIFY(column->toggledLines().first()->isHidden());
    const QList<QFrame *> lines = column->findChildren<QFrame *>(QStringLiteral("customerConvLine"));
    QCOMPARE(lines.size(), 2);
    int shownLines = 0;
    // Two lines share this object name and one of them belongs to the toggle. Counting the visible
    // ones shows that the other stayed.
    for (QFrame *line : lines)
        shownLines += line->isVisible() ? 1 : 0;
    QCOMPARE(shownLines, 1);
    QCOMPARE(column->toggleButton()->textEx(), QStringLiteral(" 历史"));
    QCOMPARE(column->toggleButton()->size(), QSize(260, 65));
    QCOMPARE(column->toggleButton()->objectName(), QStringLiteral("button"));
    // makePage() assigns a new page without deleting the old one, so the first page is removed
    // here.
    delete m_page;
    m_page = nullptr;

    // A former adviser: the toggle shows, opens and closes the history.
    makePage(true);
    column = m_page->conversationPanel();
    column->afterActive();
    QVERIFY(column->toggleButton()->isVisible());
    QVERIFY(column->toggledLines().first()->isVisible());
    QVERIFY(column->historyList()->isHidden());
    QTest::mouseClick(column->toggleButton(), Qt::LeftButton);
    QVERIFY(column->historyList()->isVisible());
    // The one row is the former adviser that makePage(true) adds; current advisers do not appear
    // in this list.
    QCOMPARE(column->historyList()->conversationCount(), 1);
    QTest::mouseClick(column->toggleButton(), Qt::LeftButton);
    QVERIFY(column->historyList()->isHidden());

    // Every activation starts collapsed.
    QTest::mouseClick(column->toggleButton(), Qt::LeftButton);
    QVERIFY(column->historyList()->isVisible());
    column->afterActive();
    QVERIFY(column->historyList()->isHidden());
    QVERIFY(!column->toggleButton()->isCheckedEx());
}

void tst_KesZGWnd::adviserPickLeavesCollapsedHistorySelection()
{
    makePage(true);
    UserConverstationPanel *column = m_page->conversationPanel();
    column->afterActive();
    // Watches the signal the column passes on, not those of its two lists, so it shows which picks
    // get through.
    QSignalSpy picks(column, &UserConverstationPanel::signalChangeUserId);

    // Collapsed history: its selection is not touched.
    pick(column->adviserList(), kAdviser, 0);
    QVERIFY(!column->historyList()->selectionCleared());
    QCOMPARE(picks.size(), 1);
    QCOMPARE(picks.last().at(0).toULongLong(), kAdviser);

    // Opened history: a pick in one list clears the other's selection.
    QTest::mouseClick(column->toggleButton(), Qt::LeftButton);
    pick(column->adviserList(), kDiagnoser, 1);
    QVERIFY(column->historyList()->selectionCleared());
    // The same rule in the other direction, and the former adviser's chat is opened in the panel
    // like a current one.
    pick(column->historyList(), kFormer, 0);
    QVERIFY(column->adviserList()->selectionCleared());
    QCOMPARE(picks.last().at(0).toULongLong(), kFormer);
    QCOMPARE(m_page->chatPanel()->currentUserId(), qulonglong(kFormer));

    // A hidden list's picks go nowhere.
    const int before = picks.size();
    QTest::mouseClick(column->toggleButton(), Qt::LeftButton);
    pick(column->historyList(), kFormer, 0);
    QCOMPARE(picks.size(), before);
}

void tst_KesZGWnd::cancelledFormSendsNothing()
{
    makePage(false);
    m_page->afterActive();
    pick(m_page->conversationPanel()->adviserList(), kDiagnoser, 1);
    const int stackBefore = m_page->stack()->currentIndex();
    // The hook stands in for running the modal dialog and its return value becomes the dialog's
    // result, so the test does not block waiting for a user.
    ModalHelpers::ExecHookScope hook([](BaseDialog *dialog) {
        if (auto *form = qobject_cast<KesZGPopDlg *>(dialog)) {
            // The form holds a stock and a price when it is rejected, so the test shows that
            // entered values are not sent after a cancel.
            form->stockEdit()->setText(QStringLiteral("浦发银行 600000"));
            form->priceEdit()->setText(QStringLiteral("10.5"));
        }
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(m_page->diagnosisButton(), Qt::LeftButton);
    QCOMPARE(hook.seen(), QStringList{QStringLiteral("KesZGPopDlg")});
    // Half a second without a frame covers the network side. The empty pending list below also
    // rules out a message that was queued but had not left yet.
    QCOMPARE(framesSince(kSendMsg, 0).size(), 0);
    QCOMPARE(m_page->stack()->currentIndex(), stackBefore);
    QVERIFY(m_page->chatPanel()->sessionWidget()->pendingSends().isEmpty());
}

void tst_KesZGWnd::acceptedFormSendsDiagnosisCard()
{
    makePage(false);
    m_page->afterActive();
    pick(m_page->conversationPanel()->adviserList(), kDiagnoser, 1);
    ModalHelpers::ExecHookScope hook([](BaseDialog *dialog) {
        auto *form = qobject_cast<KesZGPopDlg *>(dialog);
        if (!form)
            return int(QDialog::Rejected);
        // The blank inside the name checks that the text is split at the last blank: the card must
        // carry "浦发 银行" and 600000. The fields are set directly and the hook reports acceptance,
        // so the commit button is not pressed.
        form->stockEdit()->setText(QStringLiteral("浦发 银行 600000"));
        form->priceEdit()->setText(QStringLiteral("10.5"));
        form->positionEdit()->setText(QStringLiteral("半仓"));
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(m_page->diagnosisButton(), Qt::LeftButton);
    // Waits for the first send request and returns what is there at that moment.
    const QList<QJsonObject> frames = framesSince(kSendMsg, 1);
    QCOMPARE(frames.size(), 1);

    QuoteProto::ProcessMsgRequest request;
    // The peer's decoded text is parsed back into a message, so the checks below apply to what
    // went over the connection and not to the page's own copy.
    QVERIFY(google::protobuf::TextFormat::ParseFromString(frames.first().value("text").toString().toStdString(),
                                                          &request));
    QCOMPARE(request.touids_size(), 1);
    QCOMPARE(quint64(request.touids(0)), kDiagnoser);
    MessageDef::MessageContent content;
    // The body is packed inside the request and is decoded by the type the request itself names,
    // so a wrong type would fail here or in the fields below.
    QVERIFY(decodeMsgBody(content, request.msg_info().msg(), request.msg_info().cli_msg_type()));
    QCOMPARE(content.diagnosis.stockName, QStringLiteral("浦发 银行"));
    QCOMPARE(content.diagnosis.stockCode, QStringLiteral("600000"));
    // 10.5 has an exact binary form, so nothing is lost on the way from text to float.
    QCOMPARE(content.diagnosis.costPrice, 10.5f);
    QCOMPARE(content.diagnosis.positon, QStringLiteral("半仓"));
}

QTEST_MAIN(tst_KesZGWnd)
#include "tst_keszgwnd.moc"

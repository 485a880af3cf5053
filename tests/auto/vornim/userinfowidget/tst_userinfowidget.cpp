// The customer card and its labels against the quote-server peer, which
// decodes every customer, label-list, attach/detach and update request and
// answers with canned replies.

#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "userinfopart/labeleditwidget.h"
#include "userinfopart/labelwiget.h"
#include "userinfopart/userinfowidget.h"

#include "basewidget.h"
#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "custombutton.h"
#include "customeditwidget.h"
#include "customlineedit.h"
#include "custommsgbox.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"
#include "internalmsgobj.h"
#include "modalhelpers.h"
#include "packetprocessor/packetprocessor.h"
#include "chatpeerlink.h"
#include "quotepeerprocess.h"

#include <QLineEdit>
#include <QtTest>

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QValidator>

namespace {

// Upper bound for a single wait. The waits return as soon as their condition holds, so only a
// failing run spends the full minute.
constexpr int kEventTimeoutMs = 60000;
constexpr quint64 kAdviser = 880041;
constexpr quint64 kCustomerA = 501;
// This is 2^53 + 1, the smallest positive whole number a double cannot hold. A uid that passed
// through a double or a JSON number on its way would come out as 9007199254740992 and fail the
// comparisons.
constexpr quint64 kCustomerB = 9007199254740993ULL;

// Plays the root frame on the message bus under the name root_frame and keeps the parameter map of
// each message in order of arrival. The first argument of onMessage is dropped, so tests can check
// parameters only.
class RootFrameSpy : public BaseWidget
{
public:
    RootFrameSpy()
        : BaseWidget(nullptr, QStringLiteral("root_frame"))
    {
        attachMessageBus(true);
    }
    void onMessage(const QString &, const std::map<QString, QString> &params) override { messages.append(params); }
    QList<std::map<QString, QString>> messages;
};

// Builds a label as the client holds it. The type is fixed at 1, the same as in labelText(), so a
// local label and one from a canned reply differ in nothing but id and text.
LabelInfo label(quint64 id, const char *text)
{
    LabelInfo info;
    info.lable_id = id;
    info.lable_info = text;
    info.lable_type = 1;
    return info;
}

// Builds one labels entry in protobuf text format. The trailing space lets several results be
// joined with + into a repeated field. The text goes in unescaped, so it must hold no double quote
// or backslash.
QString labelText(quint64 id, const char *text)
{
    return QStringLiteral("labels { lable_id: %1 lable_info: \"%2\" lable_type: 1 } ").arg(id).arg(QString::fromUtf8(text));
}

// A press and release inside the check square at the button's top-right corner.
void toggle(CustomButton *button)
{
    // A null button is recorded as a failure and leaves this helper before the click. QVERIFY
    // returns from toggle() only, so the calling test carries on with its next line.
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 4, 4));
}

// Searches the editor's children recursively, so the pencil is found even inside a nested layout
// widget. The result is null when there is no push button, and callers use it without a check.
QPushButton *editButtonOf(CustomEditWidget *editor)
{
    const auto buttons = editor->findChildren<QPushButton *>();
    return buttons.isEmpty() ? nullptr : buttons.first();
}

} // namespace

// One peer process and one logged-in connection serve the whole run. A test first tells the peer
// how to answer, then drives the widget, then compares the decoded requests, the signals and the
// recorded failure boxes. Peer state outlives a test: a canned reply stays until another replaces
// it, so each test sets the replies it depends on.
class tst_UserInfoWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void labelRowLayout_data();
    void labelRowLayout();
    void editorRowsAndMirroredToggle();
    void twoQuickTogglesActOnSecondReply();
    void failedToggleTexts_data();
    void failedToggleTexts();
    void everyFailedToggleIsTold();
    void closingEditorReloadsLabels();
    void destroyedEditorRunsNoCallback();

    void cardShowsCustomer_data();
    void cardShowsCustomer();
    void unchangedFinishStillSends();
    void longStoredRemarkGoesOnlyWhenEdited_data();
    void longStoredRemarkGoesOnlyWhenEdited();
    void twoQuickRemarkEditsActOnSecondReply();
    void nextCustomerDoesNotCarryEarlierEdits();
    void failedUpdateShowsBox();
    void fundsEditorSendsOnlyAnAmount_data();
    void fundsEditorSendsOnlyAnAmount();
    void everyFailedUpdateIsTold();
    void sendMessageSwitchesToChat();
    void destroyedCardRunsNoCallback();
    void roundHead();

private:
    void reply(int cmd, const QString &message, const QString &text);
    void noReply(int cmd);
    QStringList requests(int cmd, int atLeast);
    QString customerReply(const QString &customer) const;
    void loadCard(UserInfoWidget &card, quint64 uid, const QString &customer);

    // Created in initTestCase() and owned here. It is a raw pointer, so cleanupTestCase() has to
    // delete it.
    QuotePeerProcess *m_peer = nullptr;
    PacketProcessor *m_processor = nullptr;
    // For each command, the number of frames the peer had recorded when the current test function
    // or data row began. The peer's record is not cleared between tests, so requests() starts
    // reading at this index.
    QHash<int, int> m_seen;
    QString storedRemark(quint64 uid) const;
    // Failure boxes of the current test in the order they were raised, each as "title|text".
    // init() empties it.
    QStringList m_boxes;
};

void tst_UserInfoWidget::initTestCase()
{
    VornObject::init();
    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    // Pairs each command with the protobuf message its request is parsed as. The decoders are
    // registered before login, so requests sent later arrive with the readable text that
    // requests() returns.
    const QList<QPair<int, const char *>> decoders{{21004, "QuoteProto.GetCustomerInfoByIdRequest"},
                                                   {21006, "QuoteProto.StaffLabelManageRequest"},
                                                   {21007, "QuoteProto.StaffLabelRelationRequest"},
                                                   {21008, "QuoteProto.UpdateCustomerInfoRequest"}};
    for (const auto &decoder : decoders) {
        QVERIFY(m_peer->commandAndWait(
            QJsonObject{{"op", "decode"}, {"cmd", decoder.first}, {"request", QString::fromLatin1(decoder.second)}},
            kEventTimeoutMs));
    }
    // Connecting and logging in take several steps, so they get three times the usual limit, which
    // is three minutes.
    QVERIFY(ChatPeerLink::connectAndLogIn(m_peer, m_processor, kAdviser, 3 * kEventTimeoutMs));

    // Records each failure box so that tests can compare title and text together. The lambda
    // captures this, and the test object lives until the run ends.
    Imx::FailureBox::setTestHook([this](const QString &title, const QString &text) {
        m_boxes << title + QLatin1Char('|') + text;
    });
}

void tst_UserInfoWidget::cleanupTestCase()
{
    // The client side goes first, while the peer it talks to still exists. Deleting null does
    // nothing, so this also holds when initTestCase() stopped before either object was made.
    delete m_processor;
    delete m_peer;
}

// Qt Test runs this before each test function and before each data row, so the rows of one test do
// not see each other's requests or boxes.
void tst_UserInfoWidget::init()
{
    for (int cmd : {21004, 21006, 21007, 21008})
        m_seen[cmd] = m_peer->frames(-1, cmd).size();
    m_boxes.clear();
    // Starts with an empty contact list. A remark found there later must therefore have been put
    // there by the test itself.
    Imx::ImInnerDataMgr::instance()->setMailList({}, {});
}

QString tst_UserInfoWidget::storedRemark(quint64 uid) const
{
    const auto &contacts = Imx::ImInnerDataMgr::instance()->getMailListMap();
    return contacts.contains(uid) ? QString::fromStdString(contacts.value(uid).customer.remark)
                                  : QStringLiteral("<none>");
}

// Sets the standing answer for a command: one call serves any number of requests, as the tests
// with two quick toggles rely on. It waits for the peer to confirm, so a request sent after it
// returns already meets the new answer.
void tst_UserInfoWidget::reply(int cmd, const QString &message, const QString &text)
{
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "reply"}, {"cmd", cmd}, {"reply", QJsonObject{{"message", message}, {"text", text}}}},
        kEventTimeoutMs));
}

// An empty array in place of a message makes the peer record requests but send nothing back. The
// requests then stay pending, which the tests on destroyed widgets need.
void tst_UserInfoWidget::noReply(int cmd)
{
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "reply"}, {"cmd", cmd}, {"reply", QJsonArray()}}, kEventTimeoutMs));
}

// The decoded requests of a command since this test function began.
QStringList tst_UserInfoWidget::requests(int cmd, int atLeast)
{
    // With m_seen at 5 and atLeast 2, the loop runs until 7 frames are there and returns those at
    // index 5 and 6. With atLeast 0 it does not wait at all. After the deadline it returns what
    // has arrived, so the caller's comparison fails instead of hanging, and it may return more
    // than atLeast.
    QList<QJsonObject> frames;
    QDeadlineTimer deadline(kEventTimeoutMs);
    // qWait runs the event loop between polls. A plain sleep would keep the client's own socket
    // from sending the request being waited for.
    while ((frames = m_peer->frames(-1, cmd)).size() - m_seen.value(cmd) < atLeast && !deadline.hasExpired())
        QTest::qWait(20);
    QStringList texts;
    for (int i = m_seen.value(cmd); i < frames.size(); ++i)
        texts << frames.at(i).value("text").toString().simplified();
    return texts;
}

// Wraps the fields of one customer in a successful answer. The argument is the inside of the
// Customers block, in protobuf text format.
QString tst_UserInfoWidget::customerReply(const QString &customer) const
{
    return QStringLiteral("ret { err_code: 0 } Customers { %1 }").arg(customer);
}

// The reply must be in place before setUserID(), because that call sends the request. The uid in
// the customer text has to equal the uid argument, or the wait runs out and fails.
void tst_UserInfoWidget::loadCard(UserInfoWidget &card, quint64 uid, const QString &customer)
{
    reply(21004, "QuoteProto.GetCustomerInfoByIdResponse", customerReply(customer));
    card.setUserID(uid);
    QTRY_COMPARE_WITH_TIMEOUT(card.displayRecord().customer.userinfo.uid, uid, kEventTimeoutMs);
}

// The expected cells follow from three columns: the edit button takes the cell after the last
// label, at row count / 3 and column count % 3. Three labels give (1, 0) and four give (1, 1).
void tst_UserInfoWidget::labelRowLayout_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("none: button alone") << 0 << 0 << 0;
    QTest::newRow("three: button on a new row") << 3 << 1 << 0;
    QTest::newRow("four: button after the fourth") << 4 << 1 << 1;
}

void tst_UserInfoWidget::labelRowLayout()
{
    QFETCH(int, count);
    QFETCH(int, row);
    QFETCH(int, column);
    LabelWiget strip;
    QVector<LabelInfo> labels;
    for (int i = 0; i < count; ++i)
        labels << label(100 + i, "tag");
    strip.setLabels(labels);
    strip.setLabels(labels); // a second list replaces the first
    // One grid item for each label plus the button. Had the first list stayed in the grid, three
    // labels would give 7 items instead of 4.
    QCOMPARE(strip.grid()->count(), count + 1);
    int r = -1, c = -1, rs = 0, cs = 0;
    strip.grid()->getItemPosition(strip.grid()->indexOf(strip.editButton()), &r, &c, &rs, &cs);
    QCOMPARE(r, row);
    QCOMPARE(c, column);
    QCOMPARE(strip.editButton()->size(), QSize(14, 14));
}

// Covers the editor's two rows: the labels attached to the customer, and the adviser's own list,
// which arrives in the 21006 answer. A label in both rows has two separate buttons that must
// agree.
void tst_UserInfoWidget::editorRowsAndMirroredToggle()
{
    reply(21006, "QuoteProto.StaffLabelManageResponse",
          "ret { err_code: 0 } " + labelText(11, "短线") + labelText(13, "价值"));
    reply(21007, "QuoteProto.StaffLabelRelationResponse", "ret { err_code: 0 }");
    LabelEditWidget editor;
    editor.setUserId(kCustomerA);
    // The ids cover the three cases: 11 is in both lists, 12 only on the customer and 13 only in
    // the adviser's list from the reply above.
    editor.setLabels({label(11, "短线"), label(12, "只在客户")});
    QCOMPARE(editor.windowTitle(), QStringLiteral("编辑标签"));
    QCOMPARE(editor.width(), 280);
    editor.show();
    QTRY_VERIFY_WITH_TIMEOUT(editor.allButton(QStringLiteral("价值")), kEventTimeoutMs);
    // Showing the editor asks for the adviser's list with type 3 and an empty label block.
    QCOMPARE(requests(21006, 1).first(), QStringLiteral("type: 3 staff_lable_info { }"));

    CustomButton *attached = editor.attachedButton(QStringLiteral("短线"));
    CustomButton *all = editor.allButton(QStringLiteral("短线"));
    QVERIFY(attached && all && attached != all);
    QVERIFY(attached->isChecked() && all->isChecked());
    QVERIFY(!editor.allButton(QStringLiteral("价值"))->isChecked());
    QVERIFY(editor.attachedButton(QStringLiteral("只在客户"))->isChecked());
    QVERIFY(!editor.allButton(QStringLiteral("只在客户")));

    QSignalSpy accepted(&editor, &LabelEditWidget::signalDeletedTag);
    // Clicking the button in one row also unchecks its twin in the other. The state is read right
    // after the click, before waiting for the server, so the change does not depend on the answer.
    toggle(all);
    QVERIFY(!all->isChecked());
    QVERIFY(!attached->isChecked());
    // Type 2 detaches a label and type 1, further down, attaches one.
    QCOMPARE(requests(21007, 1),
             QStringList{QStringLiteral("type: 2 labels { uid: %1 staff_lable_id: 11 }").arg(kCustomerA)});
    QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 1, kEventTimeoutMs);
    QCOMPARE(accepted.first().at(1).toULongLong(), 11ULL);

    toggle(editor.allButton(QStringLiteral("价值")));
    QCOMPARE(requests(21007, 2).last(), QStringLiteral("type: 1 labels { uid: %1 staff_lable_id: 13 }").arg(kCustomerA));
    // Answered before the next toggle: only the newest toggle's answer counts.
    QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 2, kEventTimeoutMs);
    // Row A's shape stays while the editor is open; a label missing from the
    // adviser's list is detached from row A.
    QVERIFY(!editor.attachedButton(QStringLiteral("价值")));
    toggle(editor.attachedButton(QStringLiteral("只在客户")));
    QCOMPARE(requests(21007, 3).last(), QStringLiteral("type: 2 labels { uid: %1 staff_lable_id: 12 }").arg(kCustomerA));
    QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 3, kEventTimeoutMs);
}

// Both requests are answered with success, yet the signal comes once and names label 22. A success
// that belongs to an older toggle is dropped.
void tst_UserInfoWidget::twoQuickTogglesActOnSecondReply()
{
    reply(21006, "QuoteProto.StaffLabelManageResponse",
          "ret { err_code: 0 } " + labelText(21, "甲") + labelText(22, "乙"));
    reply(21007, "QuoteProto.StaffLabelRelationResponse", "ret { err_code: 0 }");
    LabelEditWidget editor;
    editor.setUserId(kCustomerA);
    editor.show();
    QTRY_VERIFY_WITH_TIMEOUT(editor.allButton(QStringLiteral("乙")), kEventTimeoutMs);
    QSignalSpy accepted(&editor, &LabelEditWidget::signalDeletedTag);
    toggle(editor.allButton(QStringLiteral("甲")));
    toggle(editor.allButton(QStringLiteral("乙")));
    QCOMPARE(requests(21007, 2).size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 1, kEventTimeoutMs);
    // The wait above ends at the first signal. This pause gives a wrong second one time to show up
    // before the count is checked again.
    QTest::qWait(200);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(accepted.first().at(0).toULongLong(), kCustomerA);
    QCOMPARE(accepted.first().at(1).toULongLong(), 22ULL);
}

void tst_UserInfoWidget::failedToggleTexts_data()
{
    QTest::addColumn<bool>("attach");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("attach") << true << QStringLiteral("标签绑定失败：");
    QTest::newRow("detach") << false << QStringLiteral("标签解绑失败：");
}

void tst_UserInfoWidget::failedToggleTexts()
{
    QFETCH(bool, attach);
    QFETCH(QString, prefix);
    reply(21006, "QuoteProto.StaffLabelManageResponse", "ret { err_code: 0 } " + labelText(31, "丙"));
    reply(21007, "QuoteProto.StaffLabelRelationResponse", "ret { err_code: 7 err_msg: \"busy\" }");
    LabelEditWidget editor;
    editor.setUserId(kCustomerA);
    // The starting state decides the direction of the click. With the label already on the
    // customer the button starts checked and the click detaches; without it the click attaches.
    if (!attach)
        editor.setLabels({label(31, "丙")});
    editor.show();
    QTRY_VERIFY_WITH_TIMEOUT(editor.allButton(QStringLiteral("丙")), kEventTimeoutMs);

    QSignalSpy accepted(&editor, &LabelEditWidget::signalDeletedTag);
    toggle(editor.allButton(QStringLiteral("丙")));
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, kEventTimeoutMs);
    QCOMPARE(m_boxes.first(), QStringLiteral("系统提示|") + prefix + QStringLiteral("busy"));
    QCOMPARE(accepted.count(), 0);
    // The buttons keep the state the user gave them.
    QCOMPARE(editor.allButton(QStringLiteral("丙"))->isChecked(), attach);
}

// The counterpart to twoQuickTogglesActOnSecondReply(): an older toggle's success is ignored, but
// its failure must still reach the user. An editor that cancelled the older request would lose
// this box.
void tst_UserInfoWidget::everyFailedToggleIsTold()
{
    reply(21006, "QuoteProto.StaffLabelManageResponse",
          "ret { err_code: 0 } " + labelText(61, "戊") + labelText(62, "己"));
    // Queued answers are used one per request, in order, so the toggle of 61 gets error 7 and the
    // toggle of 62 gets success. Both must be queued before the first click.
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "queue"}, {"cmd", 21007},
                    {"replies", QJsonArray{QJsonObject{{"message", "QuoteProto.StaffLabelRelationResponse"},
                                                       {"text", "ret { err_code: 7 err_msg: \"busy\" }"}},
                                           QJsonObject{{"message", "QuoteProto.StaffLabelRelationResponse"},
                                                       {"text", "ret { err_code: 0 }"}}}}},
        kEventTimeoutMs));
    reply(21007, "QuoteProto.StaffLabelRelationResponse", "ret { err_code: 0 }");
    LabelEditWidget editor;
    editor.setUserId(kCustomerA);
    editor.show();
    QTRY_VERIFY_WITH_TIMEOUT(editor.allButton(QStringLiteral("己")), kEventTimeoutMs);
    QSignalSpy accepted(&editor, &LabelEditWidget::signalDeletedTag);
    toggle(editor.allButton(QStringLiteral("戊")));
    toggle(editor.allButton(QStringLiteral("己")));
    QCOMPARE(requests(21007, 2).size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 1, kEventTimeoutMs);
    QCOMPARE(accepted.first().at(1).toULongLong(), 62ULL);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes, QStringList{QStringLiteral("系统提示|标签绑定失败：busy")}, kEventTimeoutMs);
}

void tst_UserInfoWidget::closingEditorReloadsLabels()
{
    reply(21006, "QuoteProto.StaffLabelManageResponse", "ret { err_code: 0 }");
    // The server knows four labels while the strip starts with one, so a count of four afterwards
    // can come only from the reload.
    reply(21004, "QuoteProto.GetCustomerInfoByIdResponse",
          customerReply(QStringLiteral("userinfo { uid: %1 nickname: \"n\" } ").arg(kCustomerA) + labelText(41, "一")
                        + labelText(42, "二") + labelText(43, "三") + labelText(44, "四")));
    LabelWiget strip;
    strip.setUserId(kCustomerA);
    strip.setLabels({label(41, "一")});
    quint64 editorUid = 0;
    int editorLabels = -1;
    // The hook runs in place of the dialog's modal loop, which would otherwise block the test
    // inside click(). The editor's values are copied out here because the dialog need not exist
    // once click() has returned.
    ModalHelpers::ExecHookScope hook([&](BaseDialog *dialog) {
        if (auto *editor = qobject_cast<LabelEditWidget *>(dialog)) {
            editorUid = editor->userId();
            editorLabels = editor->customerLabels().size();
        }
        return int(QDialog::Accepted);
    });
    strip.editButton()->click();
    QCOMPARE(hook.seen(), QStringList{"LabelEditWidget"});
    QCOMPARE(editorUid, kCustomerA);
    QCOMPARE(editorLabels, 1);
    QTRY_COMPARE_WITH_TIMEOUT(strip.labels().size(), 4, kEventTimeoutMs);
    // Closing the editor leads to exactly one customer request, and it is for this customer.
    QCOMPARE(requests(21004, 1), QStringList{QStringLiteral("uids: %1").arg(kCustomerA)});
    QCOMPARE(strip.grid()->count(), 5);
}

void tst_UserInfoWidget::destroyedEditorRunsNoCallback()
{
    reply(21006, "QuoteProto.StaffLabelManageResponse", "ret { err_code: 0 } " + labelText(51, "丁"));
    auto editor = std::make_unique<LabelEditWidget>();
    editor->setUserId(kCustomerA);
    editor->show();
    QTRY_VERIFY_WITH_TIMEOUT(editor->allButton(QStringLiteral("丁")), kEventTimeoutMs);
    // The peer goes silent only now, because the button to click had to come from an answered list
    // request.
    noReply(21007);
    noReply(21006);
    toggle(editor->allButton(QStringLiteral("丁")));
    // Clicking the same label twice still makes two requests, and the second does not cancel the
    // first.
    toggle(editor->allButton(QStringLiteral("丁")));
    editor->hide();
    editor->show(); // asks for the list again
    QCOMPARE(requests(21007, 2).size(), 2);
    QCOMPARE(requests(21006, 2).size(), 2);
    // Three requests are open: two toggles and the repeated list request. Other parts of the
    // client may have more pending, hence at least three.
    QVERIFY(IMMsgManager::instance()->pendingCountForTest() >= 3);
    const int before = IMMsgManager::instance()->pendingCountForTest();
    editor.reset();
    // Destroying the editor must withdraw exactly its own three requests. A callback left behind
    // would run on a deleted object when an answer came.
    QCOMPARE(IMMsgManager::instance()->pendingCountForTest(), before - 3);
    // Answers that come late find nobody waiting.
    m_peer->command(QJsonObject{{"op", "send"}, {"cmd", 21007},
                                {"reply", QJsonObject{{"message", "QuoteProto.StaffLabelRelationResponse"},
                                                      {"text", "ret { err_code: 0 }"}}}});
    // Runs the event loop so the unrequested answer is really delivered. Nothing is compared
    // afterwards; a callback into the deleted editor would show as a crash.
    QTest::qWait(300);
}

void tst_UserInfoWidget::cardShowsCustomer_data()
{
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("funds");
    QTest::addColumn<bool>("editable");
    // The two rows differ in three ways: a name takes precedence over the nickname and changes the
    // caption, missing funds show as "--", and valid: 0 disables the pencils. Funds are rounded to
    // whole units for display, so 1234.56 reads 1235.
    QTest::newRow("nickname only, funds rounded")
        << QStringLiteral("userinfo { uid: 501 nickname: \"小王\" } valid: 1 real_assets: 1234.56 product_name: \"VIP\"")
        << QStringLiteral("昵称：") << QStringLiteral("小王") << QStringLiteral("1235") << true;
    QTest::newRow("name, funds unset, not editable")
        << QStringLiteral("userinfo { uid: 501 name: \"王五\" nickname: \"小王\" } valid: 0 product_name: \"VIP\"")
        << QStringLiteral("姓名：") << QStringLiteral("王五") << QStringLiteral("--") << false;
}

void tst_UserInfoWidget::cardShowsCustomer()
{
    QFETCH(QString, customer);
    QFETCH(QString, caption);
    QFETCH(QString, name);
    QFETCH(QString, funds);
    QFETCH(bool, editable);
    UserInfoWidget card;
    QCOMPARE(card.width(), 303);
    QVERIFY(card.windowFlags() & Qt::WindowStaysOnTopHint);
    loadCard(card, kCustomerA, customer);
    QCOMPARE(requests(21004, 1), QStringList{QStringLiteral("uids: %1").arg(kCustomerA)});
    QCOMPARE(card.nameCaption()->text(), caption);
    QCOMPARE(card.nameValue()->text(), name);
    QCOMPARE(card.productValue()->text(), QStringLiteral("VIP"));
    QCOMPARE(card.fundEditor()->lineEdit()->text(), funds);
    QCOMPARE(editButtonOf(card.remarkEditor())->isEnabled(), editable);
    QCOMPARE(editButtonOf(card.fundEditor())->isEnabled(), editable);
    // Checked for both rows: label editing stays available even when valid is 0 and the other two
    // editors are locked.
    QVERIFY(card.labelStrip()->editButton()->isEnabled());
    QCOMPARE(card.headLabel()->size(), QSize(60, 60));

    // The funds editor takes digits only, with at least one that is not 0.
    const QValidator *validator = card.fundEditor()->lineEdit()->validator();
    QVERIFY(validator);
    QString text = QStringLiteral("12a");
    int pos = 0;
    // Invalid, rather than Intermediate, means that QLineEdit refuses the keystroke itself.
    // Leading zeros are accepted, as "0100" shows.
    QCOMPARE(validator->validate(text, pos), QValidator::Invalid);
    text = QStringLiteral("0100");
    QCOMPARE(validator->validate(text, pos), QValidator::Acceptable);
}

// Finishing the remark editor without a change sends the old text again. The request carries just
// the uid and the remark, not the rest of the customer.
void tst_UserInfoWidget::unchangedFinishStillSends()
{
    reply(21008, "QuoteProto.UpdateCustomerInfoResponse", "ret { err_code: 0 }");
    UserInfoWidget card;
    loadCard(card, kCustomerA, QStringLiteral("userinfo { uid: 501 nickname: \"n\" } valid: 1 remark: \"old\""));
    QSignalSpy remarked(&card, &UserInfoWidget::remarkchanged);
    QSignalSpy changed(&card, &UserInfoWidget::changeUserInfo);
    card.remarkEditor()->onEditFinished();
    QCOMPARE(remarked.count(), 1);
    QCOMPARE(requests(21008, 1),
             QStringList{QStringLiteral("type: 1 customer { userinfo { uid: 501 } remark: \"old\" }")});
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, kEventTimeoutMs);
    QCOMPARE(changed.first().first().toULongLong(), kCustomerA);
    // The contact list was emptied in init(), so the accepted update must have created this entry.
    // It is already there when changeUserInfo is emitted.
    QCOMPARE(storedRemark(kCustomerA), QStringLiteral("old"));
}

void tst_UserInfoWidget::longStoredRemarkGoesOnlyWhenEdited_data()
{
    // 24 characters, 25 UTF-16 units: the emoji straddles unit 20.
    const QString stored = QStringLiteral("ABCDEFGHIJKLMNOPQRS") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("TUVW");
    // An empty "sent" column means that no request may go out. The emoji takes units 20 and 21, so
    // a cut after 20 units would leave half a surrogate pair.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("sent");
    QTest::newRow("pencil and Return leave it") << stored << QList<int>{} << QString();
    QTest::newRow("a longer text is refused") << stored << QList<int>{Qt::Key_X} << QString();
    // Removing one letter leaves 24 units, still past unit 20. The text must go out whole and not
    // be cut down.
    QTest::newRow("shortened at the end") << stored << QList<int>{Qt::Key_End, Qt::Key_Backspace} << stored.chopped(1);
    QTest::newRow("shortened at the start") << stored << QList<int>{Qt::Key_Home, Qt::Key_Delete} << stored.mid(1);
}

void tst_UserInfoWidget::longStoredRemarkGoesOnlyWhenEdited()
{
    QFETCH(QString, stored);
    QFETCH(QList<int>, keys);
    QFETCH(QString, sent);
    reply(21008, "QuoteProto.UpdateCustomerInfoResponse", "ret { err_code: 0 }");
    UserInfoWidget card;
    loadCard(card, kCustomerA,
             QStringLiteral("userinfo { uid: 501 nickname: \"n\" } valid: 1 remark: \"%1\"").arg(stored));
    QLineEdit *edit = card.remarkEditor()->lineEdit();
    QCOMPARE(edit->text(), stored);
    card.remarkEditor()->onBtnClicked();
    QVERIFY(edit->isEnabled());
    for (const int key : keys)
        QTest::keyClick(edit, Qt::Key(key));
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(!edit->isEnabled());
    QCOMPARE(edit->text(), sent.isEmpty() ? stored : sent);
    if (sent.isEmpty()) {
        // A request that must not come gives nothing to wait for, so the test allows it 300 ms and
        // then reads the record with atLeast 0, which returns at once.
        QTest::qWait(300);
        QCOMPARE(requests(21008, 0), QStringList());
        return;
    }
    QCOMPARE(requests(21008, 1),
             QStringList{QStringLiteral("type: 1 customer { userinfo { uid: 501 } remark: \"%1\" }").arg(sent)});
    // Taken with the comparison above, this shows that the text on the wire holds no half of a
    // surrogate pair.
    QVERIFY(sent.isValidUtf16());
}

// The rule for toggles holds for card updates too: of two successful answers only the newest is
// acted on, so the contact list ends with "second" and one signal is emitted.
void tst_UserInfoWidget::twoQuickRemarkEditsActOnSecondReply()
{
    reply(21008, "QuoteProto.UpdateCustomerInfoResponse", "ret { err_code: 0 }");
    UserInfoWidget card;
    loadCard(card, kCustomerA, QStringLiteral("userinfo { uid: 501 nickname: \"n\" } valid: 1"));
    QSignalSpy changed(&card, &UserInfoWidget::changeUserInfo);
    card.onRemarkEditFinished(QStringLiteral("first"));
    card.onRemarkEditFinished(QStringLiteral("second"));
    QCOMPARE(requests(21008, 2).size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, kEventTimeoutMs);
    QTest::qWait(200);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(storedRemark(kCustomerA), QStringLiteral("second"));
}

void tst_UserInfoWidget::nextCustomerDoesNotCarryEarlierEdits()
{
    reply(21008, "QuoteProto.UpdateCustomerInfoResponse", "ret { err_code: 0 }");
    UserInfoWidget card;
    loadCard(card, kCustomerA, QStringLiteral("userinfo { uid: 501 nickname: \"a\" } valid: 1"));
    // Leaves an edit behind on customer A. The next load must drop it, or the remark would travel
    // in B's update.
    card.onRemarkEditFinished(QStringLiteral("VIP of A"));
    loadCard(card, kCustomerB, QStringLiteral("userinfo { uid: %1 name: \"B\" } valid: 1").arg(kCustomerB));
    QCOMPARE(card.nameValue()->text(), QStringLiteral("B"));
    card.onFundEditFinished(QStringLiteral("500"));
    const QStringList sent = requests(21008, 2);
    QCOMPARE(sent.size(), 2);
    // The request names B and carries the funds alone. Customer A's remark would show up here as
    // an extra field.
    QCOMPARE(sent.last(), QStringLiteral("type: 2 customer { userinfo { uid: %1 } real_assets: 500.0 }").arg(kCustomerB));
    // Clearing the funds is no amount: nothing goes out and the card keeps 500.
    card.onFundEditFinished(QString());
    QTest::qWait(300);
    // Still the two earlier requests, A's remark and B's funds. The cleared text added none.
    QCOMPARE(requests(21008, 2).size(), 2);
    QCOMPARE(card.fundEditor()->lineEdit()->text(), QStringLiteral("500"));
    QCOMPARE(card.displayRecord().customer.real_assets, 500.0);
}

void tst_UserInfoWidget::fundsEditorSendsOnlyAnAmount_data()
{
    QTest::addColumn<QString>("funds"); // the customer's real_assets field, or empty when unset
    QTest::addColumn<bool>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent"); // the request's text, or empty for none
    QTest::addColumn<QString>("shown");
    // An empty "typed" with "type" set means the field is cleared and left empty, while "type"
    // false leaves the shown text alone. In both cases the earlier display returns, "--" or 1235,
    // and nothing is sent.
    QTest::newRow("unset, left without typing") << QString() << false << QString() << QString() << QStringLiteral("--");
    QTest::newRow("unset, cleared") << QString() << true << QString() << QString() << QStringLiteral("--");
    QTest::newRow("set, left without typing")
        << QStringLiteral("1234.56") << false << QString() << QString() << QStringLiteral("1235");
    QTest::newRow("set, cleared") << QStringLiteral("1234.56") << true << QString() << QString() << QStringLiteral("1235");
    // Zero is treated like an empty field: it is not sent, and the display goes back to the stored
    // amount.
    QTest::newRow("set, zero") << QStringLiteral("1234.56") << true << QStringLiteral("0") << QString()
                               << QStringLiteral("1235");
    QTest::newRow("unset, an amount") << QString() << true << QStringLiteral("42")
                                      << QStringLiteral("type: 2 customer { userinfo { uid: 501 } real_assets: 42.0 }")
                                      << QStringLiteral("42");
    // The request carries the number, 900.0, while the editor keeps the text as typed, "0900".
    QTest::newRow("set, another amount") << QStringLiteral("1234.56") << true << QStringLiteral("0900")
                                         << QStringLiteral("type: 2 customer { userinfo { uid: 501 } real_assets: 900.0 }")
                                         << QStringLiteral("0900");
}

void tst_UserInfoWidget::fundsEditorSendsOnlyAnAmount()
{
    QFETCH(QString, funds);
    QFETCH(bool, type);
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QFETCH(QString, shown);
    reply(21008, "QuoteProto.UpdateCustomerInfoResponse", "ret { err_code: 0 }");
    UserInfoWidget card;
    loadCard(card, kCustomerA,
             QStringLiteral("userinfo { uid: 501 nickname: \"n\" } valid: 1")
                 + (funds.isEmpty() ? QString() : QStringLiteral(" real_assets: ") + funds));
    // The pencil, then the keys, then leaving the editor.
    card.fundEditor()->onBtnClicked();
    if (type) {
        card.fundEditor()->lineEdit()->clear();
        QTest::keyClicks(card.fundEditor()->lineEdit(), typed);
    }
    // Called directly because QLineEdit does not report Return as finished while its validator
    // rejects the text. The empty and zero rows would otherwise never reach the handler.
    card.fundEditor()->onEditFinished();
    if (sent.isEmpty()) {
        QTest::qWait(300);
        QCOMPARE(requests(21008, 0), QStringList());
    } else {
        QCOMPARE(requests(21008, 1), QStringList{sent});
    }
    QCOMPARE(card.fundEditor()->lineEdit()->text(), shown);
}

void tst_UserInfoWidget::everyFailedUpdateIsTold()
{
    // The remark update gets the error and the funds update the success. The two are different
    // kinds of update, yet they share the newest-answer rule: one success signal, and the older
    // failure is still shown.
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "queue"}, {"cmd", 21008},
                    {"replies", QJsonArray{QJsonObject{{"message", "QuoteProto.UpdateCustomerInfoResponse"},
                                                       {"text", "ret { err_code: 9 err_msg: \"first\" }"}},
                                           QJsonObject{{"message", "QuoteProto.UpdateCustomerInfoResponse"},
                                                       {"text", "ret { err_code: 0 }"}}}}},
        kEventTimeoutMs));
    reply(21008, "QuoteProto.UpdateCustomerInfoResponse", "ret { err_code: 0 }");
    UserInfoWidget card;
    loadCard(card, kCustomerA, QStringLiteral("userinfo { uid: 501 nickname: \"n\" } valid: 1"));
    QSignalSpy changed(&card, &UserInfoWidget::changeUserInfo);
    card.onRemarkEditFinished(QStringLiteral("first"));
    card.onFundEditFinished(QStringLiteral("77"));
    QCOMPARE(requests(21008, 2).size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, kEventTimeoutMs);
    // The "first" at the end of the box text is the server's err_msg, not the remark typed above.
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes, QStringList{QStringLiteral("系统提示|修改用户信息失败！first")}, kEventTimeoutMs);
}

void tst_UserInfoWidget::failedUpdateShowsBox()
{
    reply(21008, "QuoteProto.UpdateCustomerInfoResponse", "ret { err_code: 9 err_msg: \"denied\" }");
    UserInfoWidget card;
    loadCard(card, kCustomerA, QStringLiteral("userinfo { uid: 501 nickname: \"n\" } valid: 1"));
    QSignalSpy changed(&card, &UserInfoWidget::changeUserInfo);
    card.onFundEditFinished(QStringLiteral("42"));
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, kEventTimeoutMs);
    QCOMPARE(m_boxes.first(), QStringLiteral("系统提示|修改用户信息失败！denied"));
    QCOMPARE(changed.count(), 0);
    // After a refusal the card keeps the amount the user entered, but the contact list gets no
    // entry and changeUserInfo is not emitted.
    QCOMPARE(card.displayRecord().customer.real_assets, 42.0);
    QCOMPARE(storedRemark(kCustomerA), QStringLiteral("<none>"));
}

void tst_UserInfoWidget::sendMessageSwitchesToChat()
{
    // Declared before the card, so it is destroyed after it. The card is given a pointer to it as
    // owner.
    RootFrameSpy root;
    UserInfoWidget card;
    card.setOwner(&root);
    // Clears the current history entry, so that the check at the end cannot pass on an entry left
    // by something else.
    VornObject::m_sMsgBus->setCurrent(QString(), QString());
    // With no customer data coming back, the uid in the message must come from setUserID() and not
    // from a loaded record.
    noReply(21004);
    card.setUserID(kCustomerB);
    card.sendButton()->click();
    // Checked without a wait: the message reaches the root frame within click() itself.
    QCOMPARE(root.messages.size(), 1);
    const std::map<QString, QString> expected{{"vorn_cmd", "root_switch_page"},
                                              {"page_id", "0"},
                                              {"user_uid", QString::number(kCustomerB)}};
    QCOMPARE(root.messages.first(), expected);
    // Repeats the uid as a literal so the expected digits do not depend on a conversion in the
    // test. A rounded uid would end in 992.
    QCOMPARE(root.messages.first().at("user_uid"), QStringLiteral("9007199254740993"));
    // Recorded in the back history.
    QVERIFY2(VornObject::m_sMsgBus->currentMsg().startsWith(QStringLiteral("root_frame?")),
             qPrintable(VornObject::m_sMsgBus->currentMsg()));
}

void tst_UserInfoWidget::destroyedCardRunsNoCallback()
{
    noReply(21004);
    noReply(21008);
    // Requests from elsewhere in the client may already be pending, so the later counts are taken
    // relative to this one.
    const int idle = IMMsgManager::instance()->pendingCountForTest();
    auto card = std::make_unique<UserInfoWidget>();
    card->setUserID(kCustomerA);
    card->setUserID(kCustomerA); // replaces (cancels) the first load
    card->onRemarkEditFinished(QStringLiteral("x"));
    card->onRemarkEditFinished(QStringLiteral("y"));
    QCOMPARE(requests(21008, 2).size(), 2);
    // Four calls leave three requests open: one load, since the second setUserID() replaced the
    // first, and two remark updates, which do not cancel each other.
    QCOMPARE(IMMsgManager::instance()->pendingCountForTest(), idle + 3);
    card.reset();
    // Destroying the card brings the count back to the starting level, so no callback is left
    // pointing at it.
    QCOMPARE(IMMsgManager::instance()->pendingCountForTest(), idle);
    QTest::qWait(200);
}

void tst_UserInfoWidget::roundHead()
{
    // A source that is not square shows that the result has a side of twice the radius, 60 by 60,
    // whatever the shape of the input.
    QPixmap source(100, 40);
    source.fill(Qt::red);
    const QImage round = UserInfoWidget::PixmapToRound(source, 30).toImage();
    QCOMPARE(round.size(), QSize(60, 60));
    QCOMPARE(QColor(round.pixel(30, 30)), QColor(Qt::red));
    // This pixel lies 28 left of the centre, inside the radius of 30. Being red, it shows that the
    // picture fills the circle to its edge instead of leaving bands beside or above it.
    QCOMPARE(QColor(round.pixel(2, 30)), QColor(Qt::red));
    // The corner (2, 2) is about 39.6 from the centre and (57, 57) about 38.2, both beyond 30, so
    // they must be fully transparent.
    QCOMPARE(qAlpha(round.pixel(2, 2)), 0);
    QCOMPARE(qAlpha(round.pixel(57, 57)), 0);
}

// Supplies main() with an application object, which the widgets need. The .moc include follows
// because a Q_OBJECT class defined in a .cpp file needs its generated code compiled in the same
// file.
QTEST_MAIN(tst_UserInfoWidget)
#include "tst_userinfowidget.moc"

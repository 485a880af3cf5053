// The label list: list, rename and delete requests decoded by the Python
// quote-server peer; ticks, refusals and the label stack's switch to one
// label's customers.
#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "custommsgbox.h"
#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "im_user.pb.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"
#include "maillist/tagmainwnd.h"
#include "maillist/taglisttabview.h"
#include "modalhelpers.h"
#include "packetprocessor/packetprocessor.h"
#include "popuptwinkleframedialog.h"
#include "chatpeerlink.h"
#include "quotepeerprocess.h"
#include "tag/taglistpanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace Imx;

namespace {

// Upper bound in milliseconds for one wait on the peer or on the panel. Logging in gets three
// times as much, 30 seconds.
constexpr int kEventTimeoutMs = 10000;
constexpr quint64 kOwnUid = 770004;

// The protobuf text the peer turns into its list reply. Label 12 holds an ampersand and a tag on
// purpose: drawn as rich text it would look different from the string the test compares.
// loadThree() builds the same three labels without the peer.
const char kThreeLabels[] = "ret { err_code: 0 } labels { lable_id: 11 lable_info: \"VIP\" lable_type: 1 } "
                            "labels { lable_id: 12 lable_info: \"B&C <b>\" lable_type: 1 } "
                            "labels { lable_id: 13 lable_info: \"老客户\" lable_type: 1 }";

// Answers boxes with `boxAnswer` and keeps their texts; fills the rename
// dialog with `rename` and presses its "确定".
struct Answers
{
    // Box texts and the name the rename dialog opened with, in the order they came up; the name is
    // prefixed with "rename:" so the two kinds can be told apart.
    QStringList texts;
    int boxAnswer = QMessageBox::Ok;
    QString rename;
    bool renameSeen = false;
};

// Builds the hook that stands in for running a modal dialog. It keeps the pointer `a`, so the
// Answers must outlive the ExecHookScope; the tests declare it first, and locals are destroyed in
// reverse order.
std::function<int(BaseDialog *)> answering(Answers *a)
{
    return [a](BaseDialog *dialog) {
        if (auto *box = qobject_cast<CustomMsgBox *>(dialog)) {
            a->texts << box->label()->text();
            return a->boxAnswer;
        }
        // The name in the edit is noted before it is overwritten, so texts holds what the dialog
        // offered, not what the test typed. A refusal box raised by the submit therefore comes
        // after this entry.
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("renameEdit"))) {
            a->renameSeen = true;
            a->texts << QStringLiteral("rename:") + edit->text();
            edit->setText(a->rename);
            dialog->findChild<QPushButton *>(QStringLiteral("gSubmit"))->click();
        }
        return int(QDialog::Accepted);
    };
}

} // namespace

class tst_TagListPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void listRenameDeleteDecodedByPeer();
    void ticksAndHeader();
    void renameRefusals_data();
    void renameRefusals();
    void renameCountsCharacters_data();
    void renameCountsCharacters();
    void batchDeleteRefusals();
    void failedListShowsBox();
    void doubleClickOpensLabelCustomers();

private:
    // Asks the peer for the frames it received for `cmd`, waiting for `atLeast` of them. Callers
    // read the result with value(i), which yields an empty object when the list is too short, so a
    // frame that never came shows up as an empty text in the comparison.
    QList<QJsonObject> framesOf(int cmd, int atLeast);
    bool setReply(int cmd, const char *message, const char *text);
    void loadThree(TagListPanel &panel);

    // Both are made in initTestCase() and shared by all tests. If the peer does not start,
    // m_processor is still null when cleanupTestCase() runs, and deleting a null pointer does
    // nothing.
    QuotePeerProcess *m_peer = nullptr;
    PacketProcessor *m_processor = nullptr;
    // The texts FailureBox was asked to show since init(); a test without failures expects it to
    // stay empty.
    QStringList m_boxes;
};

void tst_TagListPanel::initTestCase()
{
    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    // The peer is told which message type requests of command 21006 have before anything is sent,
    // because the list test compares the decoded "text" of each frame.
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "decode"}, {"cmd", 21006}, {"request", "QuoteProto.StaffLabelManageRequest"}}, kEventTimeoutMs));
    QVERIFY(ChatPeerLink::connectAndLogIn(m_peer, m_processor, kOwnUid, 3 * kEventTimeoutMs));
}

void tst_TagListPanel::cleanupTestCase()
{
    // The processor goes first, while the peer it was connected to still exists.
    delete m_processor;
    delete m_peer;
}

void tst_TagListPanel::init()
{
    m_boxes.clear();
    // The hook writes into this object, so cleanup() replaces it with an empty one.
    FailureBox::setTestHook([this](const QString &, const QString &text) { m_boxes << text; });
}

void tst_TagListPanel::cleanup()
{
    FailureBox::setTestHook({});
    // The recorders the tests install write into lists local to the test function. They are taken
    // out here, as those lists are gone once the function has returned.
    IMMsgManager::instance()->setRequestRecorderForTest({});
}

bool tst_TagListPanel::setReply(int cmd, const char *message, const char *text)
{
    // The type name is plain ASCII, but the reply text holds Chinese label names in UTF-8; read as
    // Latin-1 they would reach the peer garbled.
    return m_peer->commandAndWait(
        QJsonObject{{"op", "reply"},
                    {"cmd", cmd},
                    {"reply", QJsonObject{{"message", QString::fromLatin1(message)}, {"text", QString::fromUtf8(text)}}}},
        kEventTimeoutMs);
}

QList<QJsonObject> tst_TagListPanel::framesOf(int cmd, int atLeast)
{
    return ChatPeerLink::framesOf(m_peer, cmd, atLeast, kEventTimeoutMs);
}

// Fills the panel without the peer: records the request that afterActive() sends and answers it by
// its id. The recorder writes into a list local to this method, so a test that goes on to send
// requests installs its own after calling this.
void tst_TagListPanel::loadThree(TagListPanel &panel)
{
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });
    panel.afterActive();
    StaffLabelManageResponse reply;
    // The first element spells out its type and fixes it for the whole list; the braced ones after
    // it are converted to the same pair.
    for (auto [id, name] : {std::pair<quint64, const char *>{11, "VIP"}, {12, "B&C <b>"}, {13, "老客户"}}) {
        LabelInfo l;
        l.lable_id = id;
        l.lable_info = name;
        reply.labels << l;
    }
    // value(0) of an empty list gives a default request instead of going out of range, so a panel
    // that asked for nothing ends in a failed check.
    QVERIFY(manager->injectReplyForTest(sent.value(0).id, reply));
    QCOMPARE(panel.list()->count(), 3);
}

void tst_TagListPanel::listRenameDeleteDecodedByPeer()
{
    // Four requests follow one another: list (type 3), rename (type 4), delete one (type 2) and
    // delete two (type 2). Each reply is set before the action that asks for it, since the peer
    // answers as soon as the frame arrives.
    QVERIFY(setReply(21006, "QuoteProto.StaffLabelManageResponse", kThreeLabels));
    TagListPanel panel(nullptr, QString());
    // Frames of this command that the peer already holds are counted first, so the positions
    // before, before + 1 and so on stay right whatever was sent earlier.
    const int before = m_peer->frames(-1, 21006).size();
    panel.afterActive();
    QCOMPARE(framesOf(21006, before + 1).value(before).value("text").toString(), QStringLiteral("type: 3"));
    QTRY_COMPARE_WITH_TIMEOUT(panel.list()->count(), 3, kEventTimeoutMs);
    // Names are shown as plain text, markup and all.
    QCOMPARE(panel.row(12)->nameLabel()->text(), QStringLiteral("B&C <b>"));
    QCOMPARE(panel.row(12)->nameLabel()->textFormat(), Qt::PlainText);
    // The rows keep the order of the reply: the third item carries the id of the third label, 13.
    QCOMPARE(panel.list()->item(2)->data(TagListPanel::kTagIdRole).toULongLong(), 13ull);

    QVERIFY(setReply(21006, "QuoteProto.StaffLabelManageResponse",
                     "ret { err_code: 0 } labels { lable_id: 12 lable_info: \"大客户\" lable_type: 1 }"));
    Answers answers;
    answers.rename = QStringLiteral("大客户");
    {
        // The hook covers just the emit, so the dialog has to open and finish inside it. The same
        // pattern is used for both deletions below.
        ModalHelpers::ExecHookScope hook(answering(&answers));
        emit panel.row(12)->signalRename(12);
    }
    // A list of exactly one entry: the dialog opened with the old name, markup unchanged, and no
    // box followed.
    QCOMPARE(answers.texts, QStringList{QStringLiteral("rename:B&C <b>")});
    QCOMPARE(framesOf(21006, before + 2).value(before + 1).value("text").toString(),
             QStringLiteral("type: 4 staff_lable_info { lable_id: 12 lable_info: \"大客户\" }"));
    // While row(12) is null the expression yields an empty string, so the wait goes on instead of
    // dereferencing a null row.
    QTRY_COMPARE_WITH_TIMEOUT(panel.row(12) ? panel.row(12)->nameLabel()->text() : QString(), QStringLiteral("大客户"),
                              kEventTimeoutMs);

    // This reply carries no labels and stays in force for the batch deletion further down, which
    // sets none of its own.
    QVERIFY(setReply(21006, "QuoteProto.StaffLabelManageResponse", "ret { err_code: 0 }"));
    {
        ModalHelpers::ExecHookScope hook(answering(&answers));
        emit panel.row(11)->signalDelete(11);
    }
    QCOMPARE(answers.texts.last(), QStringLiteral("确定删除该标签？"));
    QCOMPARE(framesOf(21006, before + 3).value(before + 2).value("text").toString(),
             QStringLiteral("type: 2 staff_lable_info { lable_id: 11 }"));
    QTRY_COMPARE_WITH_TIMEOUT(panel.list()->count(), 2, kEventTimeoutMs);

    panel.row(12)->checkBox()->click();
    panel.row(13)->checkBox()->click();
    {
        ModalHelpers::ExecHookScope hook(answering(&answers));
        panel.batchDeleteButton()->click();
    }
    QCOMPARE(answers.texts.last(), QStringLiteral("确定删除选中标签?"));
    // A batch deletion sends each label whole, with the new name of 12, while the single deletion
    // above sent nothing but the id.
    QCOMPARE(framesOf(21006, before + 4).value(before + 3).value("text").toString(),
             QStringLiteral("type: 2 staff_lable_info { lable_id: 12 lable_info: \"大客户\" lable_type: 1 } "
                            "staff_lable_info { lable_id: 13 lable_info: \"老客户\" lable_type: 1 }"));
    QTRY_COMPARE_WITH_TIMEOUT(panel.list()->count(), 0, kEventTimeoutMs);
    // The header was ticked when both rows were; the last deletion unticks it.
    QVERIFY(!panel.header()->checkBox()->isChecked());
    QVERIFY(m_boxes.isEmpty());
}

void tst_TagListPanel::ticksAndHeader()
{
    TagListPanel panel(nullptr, QString());
    loadThree(panel);
    for (quint64 id : {11, 12, 13}) {
        // Checked before each click, so the header is seen unticked with none, one and two of the
        // three rows ticked; the third tick sets it.
        QVERIFY(!panel.header()->checkBox()->isChecked());
        panel.row(id)->checkBox()->click();
    }
    QVERIFY(panel.header()->checkBox()->isChecked());
    panel.row(12)->checkBox()->click();
    // Unticking one row leaves the header ticked: it follows the rows up when all are ticked, but
    // not down on a single one.
    QVERIFY(panel.header()->checkBox()->isChecked());
    panel.cancelButton()->click();
    QVERIFY(!panel.header()->checkBox()->isChecked());
    for (quint64 id : {11, 12, 13})
        QVERIFY(!panel.row(id)->checkBox()->isChecked());
    panel.header()->checkBox()->click();
    for (quint64 id : {11, 12, 13})
        QVERIFY(panel.row(id)->checkBox()->isChecked());
    QSignalSpy switches(&panel, &TagListPanel::signalSwitchPage);
    panel.newButton()->click();
    QCOMPARE(switches.count(), 1);
    // 3 is the id of the page for a new label; doubleClickOpensLabelCustomers() sees the label
    // stack arrive at the same number.
    QCOMPARE(switches.at(0).at(0).toInt(), 3);
}

void tst_TagListPanel::renameRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString() << QStringLiteral("输入的标签名称不能为空！");
    // Label 11 is the one being renamed, so this is the name of another label, 13.
    QTest::newRow("duplicate") << QStringLiteral("老客户") << QStringLiteral("不能创建已有标签！");
}

void tst_TagListPanel::renameRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    TagListPanel panel(nullptr, QString());
    loadThree(panel);
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager::instance()->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });
    Answers answers;
    answers.rename = name;
    ModalHelpers::ExecHookScope hook(answering(&answers));
    emit panel.row(11)->signalRename(11);
    // Entry 0 is "rename:VIP" from the dialog, entry 1 the refusal box.
    QCOMPARE(answers.texts.value(1), text);
    QVERIFY(sent.isEmpty());
    // Unchanged, the name goes out as it is.
    answers.rename = QStringLiteral("VIP");
    // The label's own name does not count as a duplicate of itself, so exactly one request goes
    // out.
    emit panel.row(11)->signalRename(11);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).text.simplified(), QStringLiteral("type: 4 staff_lable_info { lable_id: 11 lable_info: \"VIP\" }"));
    // The id in the signal decides, not the row that emits it: row 11 emits 99, which no label
    // has.
    emit panel.row(11)->signalRename(99); // not listed: no dialog
    QCOMPARE(sent.size(), 1);
}

void tst_TagListPanel::renameCountsCharacters_data()
{
    // The label's name; how many backspaces, then what each key press types;
    // the name sent, or the refusal shown when nothing is sent.
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("backspaces");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("refusal");
    // One character for the user but two UTF-16 units in a QString. "123456789" plus this emoji
    // has a size() of 11 and still counts as 10 characters, which is what the limit cases below
    // rely on.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QStringList nine{"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    QTest::newRow("long name unchanged") << QStringLiteral("ABCDEFGHIJKL") << 0 << QStringList()
                                         << QStringLiteral("ABCDEFGHIJKL") << QString();
    QTest::newRow("emoji at the limit unchanged") << QStringLiteral("123456789") + emoji << 0 << QStringList()
                                                  << QStringLiteral("123456789") + emoji << QString();
    QTest::newRow("typed to the limit with an emoji")
        << QStringLiteral("VIP") << 3 << nine + QStringList{emoji} << QStringLiteral("123456789") + emoji << QString();
    // The eleventh key, "x", is not taken by the edit, so the ten characters before it are sent
    // and no box appears.
    QTest::newRow("an eleventh character is refused") << QStringLiteral("VIP") << 3 << nine + QStringList{emoji, "x"}
                                                      << QStringLiteral("123456789") + emoji << QString();
    QTest::newRow("long name shortened") << QStringLiteral("ABCDEFGHIJKL") << 2 << QStringList()
                                         << QStringLiteral("ABCDEFGHIJ") << QString();
    // A name already over the limit takes no further character. The "M" is dropped, the name is
    // unchanged and is therefore sent with all its 12 characters.
    QTest::newRow("long name does not grow") << QStringLiteral("ABCDEFGHIJKL") << 0 << QStringList{"M"}
                                             << QStringLiteral("ABCDEFGHIJKL") << QString();
    // One backspace leaves 11 characters, too many whether or not the "Z" is taken, and the name
    // now differs from the label's own. Being unchanged no longer excuses its length, so it is
    // refused.
    QTest::newRow("long name changed, still long") << QStringLiteral("ABCDEFGHIJKL") << 1 << QStringList{"Z"}
                                                   << QString() << QStringLiteral("标签名称不能超过10个字！");
}

void tst_TagListPanel::renameCountsCharacters()
{
    QFETCH(QString, current);
    QFETCH(int, backspaces);
    QFETCH(QStringList, keys);
    QFETCH(QString, sent);
    QFETCH(QString, refusal);
    TagListPanel panel(nullptr, QString());
    QList<IMMsgManager::TestRequest> requests;
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setRequestRecorderForTest([&requests](const IMMsgManager::TestRequest &r) { requests << r; });
    panel.afterActive();
    StaffLabelManageResponse list;
    LabelInfo label;
    label.lable_id = 11;
    label.lable_info = current.toStdString();
    list.labels << label;
    QVERIFY(manager->injectReplyForTest(requests.value(0).id, list));
    // Drops the list request, so that whatever is counted below comes from the rename.
    requests.clear();

    QStringList shown;
    QStringList boxes;
    ModalHelpers::ExecHookScope hook([&](BaseDialog *dialog) {
        if (auto *box = qobject_cast<CustomMsgBox *>(dialog)) {
            boxes << box->label()->text();
            return int(QMessageBox::Ok);
        }
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("renameEdit"))) {
            shown << edit->text();
            // The cases expect the cursor at the end with nothing selected: two backspaces turn
            // ABCDEFGHIJKL into ABCDEFGHIJ.
            for (int i = 0; i < backspaces; ++i)
                QTest::keyClick(edit, Qt::Key_Backspace);
            // sendKeyEvent() takes the typed text as a string, so an emoji of two UTF-16 units
            // arrives as a single key press.
            for (const QString &key : keys)
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, key, Qt::NoModifier);
            dialog->findChild<QPushButton *>(QStringLiteral("gSubmit"))->click();
        }
        return int(QDialog::Accepted);
    });
    emit panel.row(11)->signalRename(11);
    // The dialog opens with the whole name.
    QCOMPARE(shown, QStringList{current});
    // An empty `sent` in the data row means a refusal: one box with the given text and no request
    // at all.
    if (sent.isEmpty()) {
        QCOMPARE(boxes, QStringList{refusal});
        QVERIFY(requests.isEmpty());
        return;
    }
    QCOMPARE(boxes, QStringList());
    QCOMPARE(requests.size(), 1);
    QuoteProto::StaffLabelManageRequest request;
    // The bytes are parsed back into the message, so the name is compared as the label's UTF-8
    // text and not as its printed form.
    QVERIFY(request.ParseFromArray(requests.first().body.constData(), requests.first().body.size()));
    QCOMPARE(request.type(), 4u);
    QCOMPARE(request.staff_lable_info_size(), 1);
    QCOMPARE(request.staff_lable_info(0).lable_id(), 11ULL);
    QCOMPARE(QString::fromStdString(request.staff_lable_info(0).lable_info()), sent);
}

void tst_TagListPanel::batchDeleteRefusals()
{
    TagListPanel panel(nullptr, QString());
    loadThree(panel);
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager::instance()->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });
    Answers answers;
    // Each box is answered with Cancel. For the first one, which merely tells that nothing is
    // ticked, the answer makes no difference.
    answers.boxAnswer = QMessageBox::Cancel;
    ModalHelpers::ExecHookScope hook(answering(&answers));
    panel.batchDeleteButton()->click();
    QCOMPARE(answers.texts, QStringList{QStringLiteral("请选择需要删除的标签！")});
    panel.row(13)->checkBox()->click();
    panel.batchDeleteButton()->click();
    emit panel.row(13)->signalDelete(13);
    // mid(1) skips the box about the missing tick. Both confirmations were shown and cancelled,
    // hence no request.
    QCOMPARE(answers.texts.mid(1), (QStringList{QStringLiteral("确定删除选中标签?"), QStringLiteral("确定删除该标签？")}));
    QVERIFY(sent.isEmpty());
}

void tst_TagListPanel::failedListShowsBox()
{
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });
    TagListPanel panel(nullptr, QString());
    panel.afterActive();
    StaffLabelManageResponse failed;
    failed.err_code = 654321;
    failed.err_msg = "later";
    QVERIFY(manager->injectReplyForTest(sent.at(0).id, failed));
    // The message of the server is appended to the panel's own prefix.
    QCOMPARE(m_boxes, QStringList{QStringLiteral("查询标签列表失败：later")});
    QCOMPARE(panel.list()->count(), 0);
    // A reply after leaving is dropped.
    panel.afterActive();
    panel.afterDeactive();
    // The second request is the one sent just before leaving; the manager reports that nobody
    // takes its reply any more.
    QVERIFY(!manager->injectReplyForTest(sent.at(1).id, StaffLabelManageResponse()));
}

void tst_TagListPanel::doubleClickOpensLabelCustomers()
{
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });
    TagMainWnd wnd(nullptr, QString());
    wnd.afterActive();
    auto *list = qobject_cast<TagListPanel *>(wnd.childStack()->current().widget);
    QVERIFY(list);
    QCOMPARE(sent.size(), 1);
    StaffLabelManageResponse reply;
    LabelInfo l;
    l.lable_id = 77;
    l.lable_info = "x";
    reply.labels << l;
    QVERIFY(manager->injectReplyForTest(sent.at(0).id, reply));
    // The slot is called directly in place of a mouse double click. It moves the stack from page
    // 0, the list, to page 1, the customers of the label.
    list->slotItemDoubleClicked(list->list()->item(0));
    QCOMPARE(wnd.childStack()->currentId(), 1);
    auto *detail = qobject_cast<TagDetailPanel *>(wnd.childStack()->current().widget);
    QVERIFY(detail);
    QCOMPARE(detail->table()->lableId(), 77ull);
    // Opening the page at once asks for the customers under another command, with the id of the
    // clicked label as its filter.
    QCOMPARE(sent.last().cmd, 21005);
    QCOMPARE(sent.last().text.simplified(), QStringLiteral("lable_ids: 77"));
    // A call without an item is made while the customers are shown; going back must still lead to
    // page 0.
    list->slotItemDoubleClicked(nullptr);
    emit detail->signalReBack();
    QCOMPARE(wnd.childStack()->currentId(), 0);
    list->slotsClickNewBt();
    QCOMPARE(wnd.childStack()->currentId(), 3);
}

QTEST_MAIN(tst_TagListPanel)
#include "tst_taglistpanel.moc"

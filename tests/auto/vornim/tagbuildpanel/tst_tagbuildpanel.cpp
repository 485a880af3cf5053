// The label-building page: ticks and picks fill the chosen strip, and the
// name form refuses what it must before anything is sent.
#include "custommsgbox.h"
#include "datamgr/iminnerdatamgr.h"
#include "groupsending/customtablewidget.h"
#include "characterlimit.h"
#include "im_user.pb.h"
#include "immsgmanager/immsgmanager.h"
#include "modalhelpers.h"
#include "records/itemroles.h"
#include "searchui/imsearchui.h"
#include "tag/tagbuildpanel.h"
#include "tag/tagbuildtreemodel.h"
#include "tag/tagbuildtreeview.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QClipboard>
#include <QToolTip>
#include <QtTest>

using namespace Imx;

namespace {

// Builds a contact whose name follows from its uid, so uid 3 is "c3"; the remaining fields keep
// their defaults.
InnerCustomer contact(quint64 uid)
{
    InnerCustomer c;
    c.customer.userinfo.uid = uid;
    c.customer.userinfo.name = "c" + std::to_string(uid);
    return c;
}

} // namespace

// The tests drive a real page without a server: a recorder stores what the page sends, and replies
// are injected by request id. The contact cache and the recorder live in process-wide singletons,
// so init() and cleanup() set them up and release them around each test and each data row.
class tst_TagBuildPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void ticksFillTheStrip();
    void searchPickTicksEveryGroup();
    void refusals_data();
    void refusals();
    void createSendsAndClears();
    void cancelUnticks();
    void nameCountsCharacters_data();
    void nameCountsCharacters();
    void pastedNameSaysWhyItIsRefused_data();
    void pastedNameSaysWhyItIsRefused();

private:
    // Shows the page and loads labels 11 "VIP" {1, 2, 3} and 12 "B" {3}.
    void load(TagBuildPanel &panel);

    // Requests in sending order. load() reads positions 0 and 1, so the list has to be empty when
    // it is called.
    QList<IMMsgManager::TestRequest> m_sent;
};

void tst_TagBuildPanel::initTestCase()
{
    qRegisterMetaType<QVector<Imx::InnerCustomer>>();
}

void tst_TagBuildPanel::init()
{
    m_sent.clear();
    // The recorder captures this object, which is why cleanup() replaces it with an empty
    // function.
    IMMsgManager::instance()->setRequestRecorderForTest([this](const IMMsgManager::TestRequest &r) { m_sent << r; });
    QVector<InnerCustomer> rows;
    QMap<quint64, InnerCustomer> map;
    for (quint64 uid : {1, 2, 3, 4}) {
        rows << contact(uid);
        map.insert(uid, rows.last());
    }
    // Contacts 1 to 4 go in as a list and as a map by uid. Uid 4 has no label in load(), so it
    // becomes the unlabelled customer.
    ImInnerDataMgr::instance()->setMailList(rows, map);
}

void tst_TagBuildPanel::cleanup()
{
    IMMsgManager::instance()->setRequestRecorderForTest({});
}

// Plays the server's side of the two-step load: activating the page asks for the labels, and the
// answer to that makes it ask for the customers of those labels.
void tst_TagBuildPanel::load(TagBuildPanel &panel)
{
    IMMsgManager *manager = IMMsgManager::instance();
    panel.afterActive();
    QCOMPARE(m_sent.size(), 1);
    StaffLabelManageResponse labels;
    // The first element spells out the pair type so that the braced list has a type; the second
    // pair converts to it.
    for (auto [id, name] : {std::pair<quint64, const char *>{11, "VIP"}, {12, "B"}}) {
        LabelInfo info;
        info.lable_id = id;
        info.lable_info = name;
        labels.labels << info;
    }
    // Handling this reply is what sends the second request, so m_sent.at(1) exists only after this
    // line.
    QVERIFY(manager->injectReplyForTest(m_sent.at(0).id, labels));
    GetCustomerByLabelResponse byLabel;
    LabelWithUid vip;
    vip.lable_id = 11;
    vip.uids = {1, 2, 3};
    LabelWithUid b;
    b.lable_id = 12;
    // Uid 3 sits in both labels, which gives the tests a customer that appears in two groups.
    b.uids = {3};
    byLabel.label_with_uid << vip << b;
    QVERIFY(manager->injectReplyForTest(m_sent.at(1).id, byLabel));
    // Row 0 is the unlabelled group with uid 4, row 1 is VIP and row 2 is B. The tests address
    // groups by these rows.
    QCOMPARE(panel.leftPanel()->treeView()->treeModel()->rowCount(), 3);
}

void tst_TagBuildPanel::ticksFillTheStrip()
{
    TagBuildPanel panel(nullptr, QString());
    load(panel);
    TagBuildTreeModel *model = panel.leftPanel()->treeView()->treeModel();
    const QModelIndex vip = model->index(1, 0);
    panel.leftPanel()->treeView()->slotClicked(vip);
    QCOMPARE(panel.table()->getUids(), (QVector<quint64>{1, 2, 3}));
    // Closing a card unticks its row; the mixed group keeps its tick.
    panel.table()->slotsClickClose(2);
    // Customers keep the order of the reply, so row 1 inside VIP is uid 2, the card just closed.
    QCOMPARE(model->index(1, 0, vip).data(TagCheckedRole).toBool(), false);
    QCOMPARE(vip.data(TagCheckedRole).toBool(), true);
    // The "全选" box follows the tree and drives it.
    panel.leftPanel()->slotCheckedSelectAll(true);
    // New picks go after the cards already shown.
    QCOMPARE(panel.table()->getUids(), (QVector<quint64>{1, 3, 2, 4}));
    panel.leftPanel()->slotCheckedSelectAll(false);
    QVERIFY(panel.table()->getUids().isEmpty());
    panel.leftPanel()->treeView()->slotClicked(model->index(0, 0)); // "未标签客户" {4}
    // One fully ticked group is enough to check the box here: VIP and B were cleared just before.
    QVERIFY(panel.leftPanel()->selectAllBox()->isChecked());
}

void tst_TagBuildPanel::searchPickTicksEveryGroup()
{
    TagBuildPanel panel(nullptr, QString());
    load(panel);
    TagBuildTreeModel *model = panel.leftPanel()->treeView()->treeModel();
    // The signal carries the picked uid, so emitting it stands in for choosing a search result.
    emit panel.searchUi()->signalTextChanged(3);
    QCOMPARE(panel.table()->getUids(), QVector<quint64>{3});
    // Uid 3 is row 2 of VIP and row 0 of B; one pick has to tick both.
    QCOMPARE(model->index(2, 0, model->index(1, 0)).data(TagCheckedRole).toBool(), true);
    QCOMPARE(model->index(0, 0, model->index(2, 0)).data(TagCheckedRole).toBool(), true);
    // Uid 99 is not a contact, so the pick leaves the strip as it was.
    emit panel.searchUi()->signalTextChanged(99);
    QCOMPARE(panel.table()->getUids(), QVector<quint64>{3});
}

void tst_TagBuildPanel::refusals_data()
{
    QTest::addColumn<bool>("choose");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // This row breaks two rules at once, and the expected text shows that the missing customers
    // are reported before the empty name.
    QTest::newRow("nobody, no name") << false << QString() << QStringLiteral("请先选入用户！");
    QTest::newRow("no name") << true << QString() << QStringLiteral("输入的标签名称不能为空！");
    QTest::newRow("existing name") << true << QStringLiteral("VIP") << QStringLiteral("不能创建已有标签！");
}

void tst_TagBuildPanel::refusals()
{
    QFETCH(bool, choose);
    QFETCH(QString, name);
    QFETCH(QString, text);
    TagBuildPanel panel(nullptr, QString());
    load(panel);
    if (choose)
        emit panel.searchUi()->signalTextChanged(4);
    panel.nameEdit()->setText(name);
    QStringList texts;
    // The hook answers each modal dialog with Ok instead of letting it wait for a user, and keeps
    // the message box texts for comparison.
    ModalHelpers::ExecHookScope hook([&texts](BaseDialog *dialog) {
        if (auto *box = qobject_cast<CustomMsgBox *>(dialog))
            texts << box->label()->text();
        return int(QMessageBox::Ok);
    });
    // Counted after load(), which has already sent two requests of its own.
    const int before = m_sent.size();
    panel.okButton()->click();
    QCOMPARE(texts, QStringList{text});
    QCOMPARE(m_sent.size(), before);
    // A refusal keeps the picked customer, so the user can correct the name and try again.
    QCOMPARE(panel.table()->getUids().size(), choose ? 1 : 0);
}

void tst_TagBuildPanel::createSendsAndClears()
{
    TagBuildPanel panel(nullptr, QString());
    load(panel);
    auto *limit = qobject_cast<const CharacterLimitValidator *>(panel.nameEdit()->validator());
    QVERIFY(limit);
    QCOMPARE(limit->maxCharacters(), 10);
    emit panel.searchUi()->signalTextChanged(4);
    emit panel.searchUi()->signalTextChanged(1);
    // The spaces make this a different name from the existing "VIP": it passes the duplicate check
    // and is sent untrimmed.
    panel.nameEdit()->setText(QStringLiteral(" VIP "));
    ModalHelpers::ExecHookScope hook(QMessageBox::Ok);
    const int before = m_sent.size();
    panel.okButton()->click();
    QCOMPARE(hook.seen().size(), 0);
    // One request, because no reply is injected here and binding customers needs the id of the
    // created label.
    QCOMPARE(m_sent.size(), before + 1);
    QCOMPARE(m_sent.last().cmd, 21006);
    // simplified() shrinks each run of whitespace to one space, so the layout of the text does not
    // matter while the single spaces inside the quoted name survive.
    QCOMPARE(m_sent.last().text.simplified(),
             QStringLiteral("type: 1 staff_lable_info { lable_info: \" VIP \" lable_type: 1 }"));
    // The page is cleared on sending, without waiting for the reply.
    QVERIFY(panel.table()->getUids().isEmpty());
    QVERIFY(panel.nameEdit()->text().isEmpty());
    QCOMPARE(panel.leftPanel()->treeView()->treeModel()->index(0, 0).data(TagCheckedRole).toBool(), false);
}

void tst_TagBuildPanel::cancelUnticks()
{
    TagBuildPanel panel(nullptr, QString());
    load(panel);
    emit panel.searchUi()->signalTextChanged(3);
    panel.nameEdit()->setText(QStringLiteral("x"));
    panel.cancelButton()->click();
    TagBuildTreeModel *model = panel.leftPanel()->treeView()->treeModel();
    // Row 0 of B is uid 3, the customer picked above.
    QCOMPARE(model->index(0, 0, model->index(2, 0)).data(TagCheckedRole).toBool(), false);
    QVERIFY(panel.table()->getUids().isEmpty());
    QVERIFY(panel.nameEdit()->text().isEmpty());
    panel.afterDeactive();
    QVERIFY(panel.leftPanel()->treeView()->getTagList().isEmpty());
}

void tst_TagBuildPanel::nameCountsCharacters_data()
{
    // Each entry is what one key press types.
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("created");
    // One character that takes two UTF-16 code units in a QString. Ten of them have a size() of
    // 20, so a limit counted in code units would fail these rows.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("emoji as the tenth character")
        << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", emoji} << QStringLiteral("123456789") + emoji;
    QTest::newRow("an eleventh character is refused")
        << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", emoji, "x"} << QStringLiteral("123456789") + emoji;
    QTest::newRow("ten emoji") << QStringList(QVector<QString>(10, emoji).toList()) << emoji.repeated(10);
    QTest::newRow("ten letters, then no more") << QString("ABCDEFGHIJKL").split(QString(), Qt::SkipEmptyParts)
                                               << QStringLiteral("ABCDEFGHIJ");
}

void tst_TagBuildPanel::nameCountsCharacters()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, created);
    TagBuildPanel panel(nullptr, QString());
    load(panel);
    emit panel.searchUi()->signalTextChanged(4);
    // Keys go in one at a time so that the validator judges each intermediate text; an emoji
    // arrives whole, as one key's text.
    for (const QString &key : keys)
        QTest::sendKeyEvent(QTest::Click, panel.nameEdit(), Qt::Key_unknown, key, Qt::NoModifier);
    QCOMPARE(panel.nameEdit()->text(), created);
    ModalHelpers::ExecHookScope hook(QMessageBox::Ok);
    const int before = m_sent.size();
    panel.okButton()->click();
    QCOMPARE(hook.seen().size(), 0);
    QCOMPARE(m_sent.size(), before + 1);
    QuoteProto::StaffLabelManageRequest request;
    QVERIFY(request.ParseFromArray(m_sent.last().body.constData(), m_sent.last().body.size()));
    QCOMPARE(request.staff_lable_info_size(), 1);
    QCOMPARE(QString::fromStdString(request.staff_lable_info(0).lable_info()), created);
    // Fails if the limit ever cuts an emoji between its two code units.
    QVERIFY(QString::fromStdString(request.staff_lable_info(0).lable_info()).isValidUtf16());
}

void tst_TagBuildPanel::pastedNameSaysWhyItIsRefused_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("ten characters fit") << QString() << QStringLiteral("ABCDEFGHIJ") << true;
    QTest::newRow("eleven are refused") << QString() << QStringLiteral("ABCDEFGHIJK") << false;
    // Each part fits alone, but 3 typed and 8 pasted characters make 11, one over the limit of 10.
    QTest::newRow("beside what is typed") << QStringLiteral("VIP") << QStringLiteral("客户分组名称八个") << false;
}

void tst_TagBuildPanel::pastedNameSaysWhyItIsRefused()
{
    QFETCH(QString, before);
    QFETCH(QString, pasted);
    QFETCH(bool, accepted);
    TagBuildPanel panel(nullptr, QString());
    load(panel);
    QToolTip::hideText();
    // The tooltip is shared by the whole application and may hide with a delay, so a tip left by
    // an earlier row must be gone before this one is judged.
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 60000);
    panel.nameEdit()->setText(before);
    // Puts the cursor at the end with nothing selected, so the paste appends to the typed text
    // instead of replacing it.
    panel.nameEdit()->end(false);
    QApplication::clipboard()->setText(pasted);
    panel.nameEdit()->paste();
    if (accepted) {
        QCOMPARE(panel.nameEdit()->text(), before + pasted);
        QVERIFY(!QToolTip::isVisible());
        return;
    }
    // A paste that is too long is refused whole, not cut to the characters that would still fit.
    QCOMPARE(panel.nameEdit()->text(), before);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("标签名称不能超过10个字！"));
}

QTEST_MAIN(tst_TagBuildPanel)
#include "tst_tagbuildpanel.moc"

// Choosing group-message receivers by label: which buttons appear, and which
// customers a check or an uncheck hands to the page.
#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "immsgmanager/immsgmanager.h"
#include "tag/lableselectpanel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

using namespace Imx;

namespace {

using Uids = QVector<quint64>;

// Puts the same records in the shared cache twice, as a list in the given order and as a map keyed
// by uid. The cache outlives a test, so a test that needs other contacts than init() sets must
// call this before it builds its panel.
void setCache(const Uids &uids)
{
    QVector<InnerCustomer> rows;
    QMap<quint64, InnerCustomer> map;
    for (quint64 uid : uids) {
        InnerCustomer c;
        c.customer.userinfo.uid = uid;
        rows << c;
        map.insert(uid, c);
    }
    ImInnerDataMgr::instance()->setMailList(rows, map);
}

// Keeps the order of the records, because labelSetLogic() compares the joined uids as text:
// "20,10" would not match "10,20".
Uids uidsOf(const QVector<InnerCustomer> &records)
{
    Uids out;
    for (const InnerCustomer &c : records)
        out << c.customer.userinfo.uid;
    return out;
}

// What a tool tip shows: Qt renders one that looks like markup as rich text
// and any other as it is.
QString shownToolTip(const QString &tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

} // namespace

// The panel talks to singletons, so init() hooks the request recorder and the failure box before a
// test builds its panel. Tests then play the server: they answer the last recorded request and
// look at the buttons, signals or boxes that follow.
class tst_LableSelectPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void buttons_data();
    void buttons();
    void toolTipShowsTheName_data();
    void toolTipShowsTheName();
    void labelSetLogic_data();
    void labelSetLogic();
    void uncheckAllEmitsNothing();
    void lateReplyIgnored();

private:
    // Labels 1 "A&B" {10, 20}, 2 "B" {20, 30}, 3 "C" {30}; contacts 10..40.
    void load(LableSelectPanel &panel);

    // Requests sent since init(), oldest first. The id of the last one is the key for injecting
    // its reply.
    QList<IMMsgManager::TestRequest> m_sent;
    QStringList m_boxes;
};

void tst_LableSelectPanel::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariants, which needs this vector type to be known to
    // the meta-type system.
    qRegisterMetaType<QVector<Imx::InnerCustomer>>();
}

void tst_LableSelectPanel::init()
{
    m_sent.clear();
    m_boxes.clear();
    IMMsgManager::instance()->setRequestRecorderForTest([this](const IMMsgManager::TestRequest &r) { m_sent << r; });
    FailureBox::setTestHook([this](const QString &, const QString &text) { m_boxes << text; });
    setCache({10, 20, 30, 40});
}

void tst_LableSelectPanel::cleanup()
{
    // The hooks capture this test object, so they are replaced by empty ones before they could
    // outlive it.
    IMMsgManager::instance()->setRequestRecorderForTest({});
    FailureBox::setTestHook({});
}

// Plays both server replies in order: activating the panel asks for the labels, and their reply
// makes it ask for the members. The buttons are there once this returns.
void tst_LableSelectPanel::load(LableSelectPanel &panel)
{
    IMMsgManager *manager = IMMsgManager::instance();
    panel.afterActive();
    StaffLabelManageResponse labels;
    // The first entry spells out the pair type; the bare braces after it cannot be deduced without
    // it.
    for (auto [id, name] : {std::pair<quint64, const char *>{1, "A&B"}, {2, "B"}, {3, "C"}}) {
        LabelInfo l;
        l.lable_id = id;
        l.lable_info = name;
        labels.labels << l;
    }
    // True means a request with this id was still waiting. The panel sends its follow-up during
    // this call, so m_sent.last() is the members request from here on.
    QVERIFY(manager->injectReplyForTest(m_sent.last().id, labels));
    // simplified() folds line breaks and indents of the message text into single blanks, leaving
    // the ids and their order to compare.
    QCOMPARE(m_sent.last().text.simplified(), QStringLiteral("lable_ids: 1 lable_ids: 2 lable_ids: 3"));
    GetCustomerByLabelResponse members;
    // Uid 20 sits in labels 1 and 2 and uid 30 in 2 and 3, which gives labelSetLogic() its
    // overlaps; 40 is in none and counts as untagged.
    for (auto [id, uids] : {std::pair<quint64, Uids>{1, {10, 20}}, {2, {20, 30}}, {3, {30}}}) {
        LabelWithUid e;
        e.lable_id = id;
        e.uids = uids;
        members.label_with_uid << e;
    }
    QVERIFY(manager->injectReplyForTest(m_sent.last().id, members));
}

void tst_LableSelectPanel::buttons_data()
{
    QTest::addColumn<Uids>("contacts");
    QTest::addColumn<bool>("withLabels");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("no labels, no contacts") << Uids{} << false << QStringList{};
    // With no labels at all, both contacts count as untagged.
    QTest::newRow("no labels, contacts") << Uids{5, 6} << false << QStringList{"未标签客户"};
    QTest::newRow("labels and an untagged contact")
        << Uids{10, 20, 30, 40} << true << QStringList{"未标签客户", "A&&B", "B", "C"};
    // Nobody is left untagged, so that button is missing and the first label takes id 0.
    QTest::newRow("everyone tagged") << Uids{10, 20, 30} << true << QStringList{"A&&B", "B", "C"};
    // Members 10, 20 and 30 are not among the contacts, so the three labels have nobody to offer
    // and get no button.
    QTest::newRow("members unknown") << Uids{40} << true << QStringList{"未标签客户"};
}

void tst_LableSelectPanel::buttons()
{
    QFETCH(Uids, contacts);
    QFETCH(bool, withLabels);
    QFETCH(QStringList, texts);
    setCache(contacts);
    LableSelectPanel panel;
    if (withLabels) {
        load(panel);
    } else {
        panel.afterActive();
        QVERIFY(IMMsgManager::instance()->injectReplyForTest(m_sent.last().id, StaffLabelManageResponse()));
        // An empty label list ends the exchange: no members request follows.
        QCOMPARE(m_sent.size(), 1);
    }
    QStringList got;
    // Ids must run from 0 without gaps in the order of the texts; the size check after the loop
    // rules out extra buttons. "A&&B" is the button text for "A&B", as a single & would mark a
    // shortcut key.
    for (int j = 0; j < texts.size(); ++j) {
        QAbstractButton *b = panel.buttonGroup()->button(j);
        QVERIFY(b);
        QVERIFY(b->isCheckable());
        got << b->text();
    }
    QCOMPARE(panel.buttonGroup()->buttons().size(), texts.size());
    QCOMPARE(got, texts);
    if (withLabels && texts.contains(QStringLiteral("A&&B")))
        QCOMPARE(shownToolTip(panel.buttonGroup()->button(texts.indexOf(QStringLiteral("A&&B")))->toolTip()),
                 QStringLiteral("A&B"));
}

void tst_LableSelectPanel::toolTipShowsTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("quotes") << QStringLiteral("VIP \"金卡\"");
    QTest::newRow("ampersand") << QStringLiteral("A&B");
    QTest::newRow("markup stays text") << QStringLiteral("<b>x</b>");
    QTest::newRow("an entity stays text") << QStringLiteral("&amp;&lt;");
    // HTML folds runs of blanks, so the two inner blanks and the trailing one have to be protected
    // in a rich text tip.
    QTest::newRow("blanks kept") << QStringLiteral("a  b ");
    QTest::newRow("plain") << QStringLiteral("老客户");
}

void tst_LableSelectPanel::toolTipShowsTheName()
{
    QFETCH(QString, name);
    // The one contact is in the one label, so there is no untagged button and id 0 is the label.
    setCache({10});
    LableSelectPanel panel;
    panel.afterActive();
    StaffLabelManageResponse labels;
    LabelInfo label;
    label.lable_id = 1;
    label.lable_info = name.toStdString();
    labels.labels << label;
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(m_sent.last().id, labels));
    GetCustomerByLabelResponse members;
    LabelWithUid entry;
    entry.lable_id = 1;
    entry.uids = {10};
    members.label_with_uid << entry;
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(m_sent.last().id, members));
    QCOMPARE(panel.buttonGroup()->buttons().size(), 1);
    const QString tip = panel.buttonGroup()->button(0)->toolTip();
    QCOMPARE(shownToolTip(tip), name);
    // A peer's name never turns into markup: no bold text in the tool tip.
    QTextDocument document;
    // The tip is parsed as HTML here even where Qt would show it as plain text, which makes this
    // stricter than shownToolTip(). A name "<b>x</b>" taken as markup would leave a bold range.
    document.setHtml(tip);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (const QTextLayout::FormatRange &range : block.textFormats())
            QVERIFY(range.format.fontWeight() <= QFont::Normal);
}

void tst_LableSelectPanel::labelSetLogic_data()
{
    // Buttons: 0 "未标签客户" {40}, 1 A {10, 20}, 2 B {20, 30}, 3 C {30}.
    // Each step clicks a button; the expected signal is "+uids" or "-uids".
    QTest::addColumn<QVector<int>>("clicks");
    // The trailing underscore keeps the name apart from the Qt keyword macro "signals".
    QTest::addColumn<QStringList>("signals_");
    QTest::newRow("check A") << QVector<int>{1} << QStringList{"+10,20"};
    // Checking B reports 20 again although A gave it already. Unchecking A reports just 10, as the
    // checked B still covers 20.
    QTest::newRow("A, B, uncheck A keeps 20") << QVector<int>{1, 2, 1} << QStringList{"+10,20", "+20,30", "-10"};
    QTest::newRow("then uncheck B") << QVector<int>{1, 2, 1, 2} << QStringList{"+10,20", "+20,30", "-10", "-20,30"};
    // When B goes, A still covers 20 and C covers 30. Nothing is left to remove, yet the signal
    // comes with an empty list.
    QTest::newRow("covered by others: empty") << QVector<int>{2, 1, 3, 2} << QStringList{"+20,30", "+10,20", "+30", "-"};
    QTest::newRow("check twice gives all again") << QVector<int>{3, 3, 3} << QStringList{"+30", "-30", "+30"};
    QTest::newRow("untagged") << QVector<int>{0} << QStringList{"+40"};
}

void tst_LableSelectPanel::labelSetLogic()
{
    QFETCH(QVector<int>, clicks);
    QFETCH(QStringList, signals_);
    LableSelectPanel panel;
    load(panel);
    QStringList got;
    const auto text = [](const QVector<InnerCustomer> &items) {
        QStringList uids;
        for (quint64 uid : uidsOf(items))
            uids << QString::number(uid);
        return uids.join(QLatin1Char(','));
    };
    connect(&panel, &LableSelectPanel::signalAddItem, [&](const QVector<InnerCustomer> &items) { got << "+" + text(items); });
    connect(&panel, &LableSelectPanel::signalRemoveItem, [&](const QVector<InnerCustomer> &items) { got << "-" + text(items); });
    // click() toggles the button and runs the connected lambdas before it returns, so the entries
    // in got follow the order of the clicks.
    for (int id : clicks)
        panel.buttonGroup()->button(id)->click();
    QCOMPARE(got, signals_);
}

void tst_LableSelectPanel::uncheckAllEmitsNothing()
{
    LableSelectPanel panel;
    load(panel);
    panel.buttonGroup()->button(1)->click();
    // The spies start after the click, so the signal of that check is not counted.
    QSignalSpy added(&panel, &LableSelectPanel::signalAddItem);
    QSignalSpy removed(&panel, &LableSelectPanel::signalRemoveItem);
    panel.uncheckAllLabels();
    QVERIFY(!panel.buttonGroup()->button(1)->isChecked());
    QCOMPARE(added.count() + removed.count(), 0);
}

void tst_LableSelectPanel::lateReplyIgnored()
{
    LableSelectPanel panel;
    panel.afterActive();
    // Leaving the page drops the pending request: its reply finds no taker and builds no buttons.
    panel.afterDeactive();
    QVERIFY(!IMMsgManager::instance()->injectReplyForTest(m_sent.last().id, StaffLabelManageResponse()));
    QCOMPARE(panel.buttonGroup()->buttons().size(), 0);
    // Activating again sends a new request under m_sent.last(), and this one is answered with an
    // error. The server's message "x" ends up behind the box's own prefix.
    panel.afterActive();
    StaffLabelManageResponse failed;
    failed.err_code = 543210;
    failed.err_msg = "x";
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(m_sent.last().id, failed));
    QCOMPARE(m_boxes, QStringList{QStringLiteral("查询标签列表失败：x")});
}

// The panel is a widget, so the tests need the QApplication this macro creates.
QTEST_MAIN(tst_LableSelectPanel)
#include "tst_lableselectpanel.moc"

// The side bar: its buttons, the switches they ask for on the bus and how the
// check follows the shell's page changes.
#include "mainsidebar.h"

#include "modalhelpers.h"

#include "basewidget.h"
#include "internalmsgobj.h"
#include "outsidecalllog.h"
#include "redpointtoolbutton.h"
#include "sidebar.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

using Messages = QList<std::map<QString, QString>>;
// A row holds a list of messages because some cases need an earlier page change to start from.
Q_DECLARE_METATYPE(Messages)

namespace {

// Keeps the switches the side bar sends to root_frame, in the order they arrive.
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

// The page is passed as text, so a row can also send one that is not a number.
std::map<QString, QString> pageChanged(const QString &page)
{
    return {{QStringLiteral("vorn_cmd"), QStringLiteral("page_changed")}, {QStringLiteral("page_id"), page}};
}

} // namespace

// The tests reach the bar by the click signal of its inner SideBar, by page_changed messages
// handed to onMessage, and, for publicNumber, by a real button click that opens a modal dialog.
class tst_MainSideBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void buttonsInOrder();
    void clickSendsRecordedSwitch();
    void pageChangedMovesTheCheck_data();
    void pageChangedMovesTheCheck();
    void publicNumberReturnsToTheLastChoice();
    void publicNumberRightAfterStartChecksHome();

private:
    QString checkedName() const;
    // Emits the signal without pressing the button, so a test that needs the check moved sends the
    // page_changed as well.
    void click(int id) { emit m_bar->sideBar()->signalClickButton(id); }

    std::unique_ptr<RootFrameSpy> m_root;
    std::unique_ptr<MainSideBar> m_bar;
};

void tst_MainSideBar::initTestCase()
{
    VornObject::init();
}

void tst_MainSideBar::init()
{
    OutsideCallLog::clear();
    m_root = std::make_unique<RootFrameSpy>();
    m_bar = std::make_unique<MainSideBar>(nullptr, QStringLiteral("mainsidebar"));
    m_bar->setOwner(m_root.get());
    // Emptied so that clickSendsRecordedSwitch can tell that its own click set the current
    // message.
    VornObject::m_sMsgBus->setCurrent(QString(), QString());
}

void tst_MainSideBar::cleanup()
{
    // The bar goes first, as it was given a plain pointer to the spy.
    m_bar.reset();
    m_root.reset();
}

QString tst_MainSideBar::checkedName() const
{
    // The current id alone is not enough: its button must really be checked too. An id without an
    // entry gives an empty name.
    const int id = m_bar->sideBar()->getCurrCheckId();
    for (const SideBarEntry &e : MainSideBar::entries())
        if (e.pageId == id && m_bar->sideBar()->isCheck(id))
            return e.objectName;
    return QString();
}

void tst_MainSideBar::buttonsInOrder()
{
    const QStringList names{"home", "selfstock", "hsstock", "Quotes", "hsbk",
                            "hszx", "Data", "strategy", "publicNumber", "LiveBroadcast"};
    // Paired with the names by position: hsstock is page 3 and stands before Quotes, page 2. Pages
    // 10 and 12 have no button here.
    const QList<int> ids{0, 1, 3, 2, 4, 6, 7, 8, 11, 13};
    QStringList got;
    for (RedPointToolButton *b : m_bar->sideBar()->findChildren<RedPointToolButton *>()) {
        got << b->objectName();
        QVERIFY(b->isCheckable());
        QVERIFY(b->text().isEmpty());
    }
    QCOMPARE(got, names);
    QList<int> gotIds;
    for (const SideBarEntry &e : MainSideBar::entries())
        gotIds << e.pageId;
    QCOMPARE(gotIds, ids);
    QVERIFY(m_bar->findChild<QPushButton *>(QStringLiteral("logo")));
    QCOMPARE(m_bar->sideBar()->objectName(), QStringLiteral("mainLeftWnd"));
}

void tst_MainSideBar::clickSendsRecordedSwitch()
{
    click(2);
    QCOMPARE(m_root->messages.size(), 1);
    const std::map<QString, QString> expected{
        {"vorn_cmd", "root_switch_page"}, {"page_id", "2"}, {"stock_detail_type", "2"}};
    QVERIFY(m_root->messages.first() == expected);
    QVERIFY(!VornObject::m_sMsgBus->currentMsg().isEmpty());
}

// The messages of a row are handed over in order, and the check is read after the last one.
void tst_MainSideBar::pageChangedMovesTheCheck_data()
{
    QTest::addColumn<Messages>("messages");
    QTest::addColumn<QString>("checked");
    QTest::newRow("detail page") << Messages{pageChanged("3")} << QStringLiteral("hsstock");
    // Page 3 comes first so that there is a check to lose; page 10 has no button, so none may stay
    // checked.
    QTest::newRow("page 10") << Messages{pageChanged("3"), pageChanged("10")} << QString();
    QTest::newRow("page 12") << Messages{pageChanged("2"), pageChanged("12")} << QString();
    // Home is page 0 and has a button here, so the check comes back after page 12 took it away.
    QTest::newRow("back home") << Messages{pageChanged("12"), pageChanged("0")}
                               << QStringLiteral("home");
    QTest::newRow("no page id") << Messages{
        pageChanged("6"), {{QStringLiteral("vorn_cmd"), QStringLiteral("page_changed")}}}
                                << QStringLiteral("hszx");
    QTest::newRow("other command") << Messages{
        pageChanged("7"), {{QStringLiteral("vorn_cmd"), QStringLiteral("x")}, {QStringLiteral("page_id"), "1"}}}
                                   << QStringLiteral("Data");
    // QString::toInt gives 0 for "abc", and 0 is home; the row expects no check at all, not home.
    QTest::newRow("not a number") << Messages{pageChanged("7"), pageChanged("abc")}
                                  << QString();
}

void tst_MainSideBar::pageChangedMovesTheCheck()
{
    QFETCH(Messages, messages);
    QFETCH(QString, checked);
    for (const auto &m : messages)
        m_bar->onMessage(QStringLiteral("broadcast"), m);
    QCOMPARE(checkedName(), checked);
    QVERIFY(m_root->messages.isEmpty());
}

// The check goes back to the last page chosen on the bar itself, 2, not to page 6, which was
// reached from elsewhere and was checked just before the dialog opened.
void tst_MainSideBar::publicNumberReturnsToTheLastChoice()
{
    // Answers the dialog with Rejected and notes its class; it has to be in place before the
    // click, or exec() would wait for a user.
    ModalHelpers::ExecHookScope hook(QDialog::Rejected);
    click(2); // Quotes from the bar
    // The spy only records the switch, so the shell's page change that follows it is played by
    // hand.
    m_bar->onMessage(QStringLiteral("broadcast"), pageChanged("2"));
    // The information page from a menu.
    m_bar->onMessage(QStringLiteral("broadcast"), pageChanged("6"));
    QCOMPARE(checkedName(), QStringLiteral("hszx"));

    auto *button = m_bar->sideBar()->findChild<RedPointToolButton *>(QStringLiteral("publicNumber"));
    QVERIFY(button);
    // A real click, which also runs the checkable button's own check change; that is what has to
    // be undone once the dialog closes.
    button->click();
    QCOMPARE(hook.seen(), QStringList{"PopupTwinkleFrameDialog"});
    QCOMPARE(checkedName(), QStringLiteral("Quotes"));
    // The one message is from click(2) above.
    QCOMPARE(m_root->messages.size(), 1); // no switch for the dialog
    QVERIFY(OutsideCallLog::entries().contains("VornInfoCenter::statisticsClientEvent(41-102-0001,)"));
}

// Nothing was chosen on the bar yet, so the check falls back to home, and no switch is sent.
void tst_MainSideBar::publicNumberRightAfterStartChecksHome()
{
    ModalHelpers::ExecHookScope hook(QDialog::Rejected);
    m_bar->sideBar()->findChild<RedPointToolButton *>(QStringLiteral("publicNumber"))->click();
    QCOMPARE(hook.seen().size(), 1);
    QCOMPARE(checkedName(), QStringLiteral("home"));
    QVERIFY(m_root->messages.isEmpty());
}

QTEST_MAIN(tst_MainSideBar)
#include "tst_mainsidebar.moc"

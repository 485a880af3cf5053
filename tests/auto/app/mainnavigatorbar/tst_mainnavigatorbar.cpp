// The navigator bar: tab clicks and their switches on the bus, the check
// following page changes, and the login-dependent tabs.
#include "mainnavigatorbar.h"

#include "basewidget.h"
#include "csubtab.h"
#include "internalmsgobj.h"
#include "outsidecalllog.h"
#include "vornauthenopt.h"
#include "vorninfodialogs.h"
#include "vornline.h"

#include <QPushButton>
#include <QtTest>

#include <memory>

using Message = std::map<QString, QString>;
// addColumn<Message> and QFETCH keep the value in a QVariant, which needs the type declared as a
// metatype. The alias keeps the comma of std::map<QString, QString> out of the macro, where it
// would split the type into two arguments.
Q_DECLARE_METATYPE(Message)

namespace {

// Receives what the bar sends to root_frame and keeps it, so a test can compare a whole switch, or
// see from an empty list that none was sent.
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

} // namespace

// init() builds a new spy and bar for each test and each data row, but the bus, VornAuthenOpt and
// the call log are shared by the whole process and have to be put back there. Tests drive the bar
// by emitting subTabSectionChanged for a picked tab, by calling onMessage for a message from the
// shell, and by calling onNetIoReady after changing the login data.
class tst_MainNavigatorBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tabsInOrder();
    void pickSendsSwitch_data();
    void pickSendsSwitch();
    void pageChanged_data();
    void pageChanged();
    void productWithoutAnyProductShowsBanner();
    void productTabFollowsPermission();
    void losingProductOnItsPageGoesHome();
    void activityTabFollowsBanner_data();
    void activityTabFollowsBanner();

private:
    // The object name of the first checked tab, or an empty string when no tab is checked.
    QString checkedCaption() const;
    // Declared before m_bar, so that the bar is also destroyed first when the members are.
    std::unique_ptr<RootFrameSpy> m_root;
    std::unique_ptr<MainNavigatorBar> m_bar;
};

void tst_MainNavigatorBar::initTestCase()
{
    VornObject::init();
}

void tst_MainNavigatorBar::init()
{
    // productWithoutAnyProductShowsBanner compares the whole log, so a call left over from an
    // earlier test would fail it.
    OutsideCallLog::clear();
    // A product, permission or banner left by an earlier test could show tabs 10 and 12, which
    // tabsInOrder expects hidden.
    VornAuthenOpt::instance()->resetForTest();
    m_root = std::make_unique<RootFrameSpy>();
    m_bar = std::make_unique<MainNavigatorBar>(nullptr, QStringLiteral("mainnavigatorbar"));
    m_bar->setOwner(m_root.get());
    // pickSendsSwitch checks that a switch leaves a current message, which proves something only
    // if there was none before.
    VornObject::m_sMsgBus->setCurrent(QString(), QString());
    // losingProductOnItsPageGoesHome leaves the global page at 12.
    VornObject::m_sMsgBus->setGlobalPageId(0);
}

void tst_MainNavigatorBar::cleanup()
{
    // The bar was given a plain pointer to the spy as its owner, so it goes before the spy.
    m_bar.reset();
    m_root.reset();
}

QString tst_MainNavigatorBar::checkedCaption() const
{
    for (QPushButton *b : m_bar->tabStrip()->getAllButton())
        if (b->isChecked())
            return b->objectName();
    return QString();
}

void tst_MainNavigatorBar::tabsInOrder()
{
    CSubTab *tab = m_bar->tabStrip();
    QCOMPARE(tab->objectName(), QStringLiteral("roottab"));
    // The ids in the order of the tabs, not ascending; names[i] belongs to ids[i], so the fourth
    // tab is page 4, 板块.
    const QList<int> ids{10, 2, 1, 4, 7, 6, 12};
    const QStringList names{"actcenter", "沪深综合", "自选股", "板块", "数据", "机会", "productItem"};
    QList<int> gotIds;
    for (const NavigatorTabEntry &e : MainNavigatorBar::entries())
        gotIds << e.pageId;
    QCOMPARE(gotIds, ids);
    for (int i = 0; i < ids.size(); ++i) {
        QPushButton *b = tab->getButton(ids[i]);
        QVERIFY(b);
        QCOMPARE(b->objectName(), names[i]);
        QVERIFY(tab->getLine(ids[i]));
        // The activity and product tabs depend on a banner and a permission, and init() has
        // cleared both.
        const bool hidden = ids[i] == 10 || ids[i] == 12;
        // The bar is never shown, so isVisible() would be false for every tab; isVisibleTo() tells
        // whether the tab itself was hidden.
        QCOMPARE(b->isVisibleTo(tab), !hidden);
        QCOMPARE(tab->getLine(ids[i])->isVisibleTo(tab), !hidden);
    }
}

// The whole map is compared, so a key too many fails as much as a wrong value: only page 1 carries
// third_child_wnd_id.
void tst_MainNavigatorBar::pickSendsSwitch_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<Message>("expected");
    QTest::newRow("self stocks") << 1
                                 << Message{{"vorn_cmd", "root_switch_page"}, {"page_id", "1"},
                                            {"child_wnd_id", "0"}, {"third_child_wnd_id", "0"}};
    QTest::newRow("plates") << 4
                            << Message{{"vorn_cmd", "root_switch_page"}, {"page_id", "4"}, {"child_wnd_id", "103"}};
    // Tab 10 is hidden after init(), but the signal is emitted directly, so the switch is still
    // expected.
    QTest::newRow("activity") << 10
                              << Message{{"vorn_cmd", "root_switch_page"}, {"page_id", "10"}, {"child_wnd_id", "-1"}};
    // No tab has the id 0; the switch goes out all the same, without a child_wnd_id.
    QTest::newRow("no tab") << 0 << Message{{"vorn_cmd", "root_switch_page"}, {"page_id", "0"}};
}

void tst_MainNavigatorBar::pickSendsSwitch()
{
    QFETCH(int, id);
    QFETCH(Message, expected);
    // The result is read without a turn of the event loop, so the bar has to send, and the bus
    // deliver, before emit returns.
    emit m_bar->subTabSectionChanged(0, id);
    QCOMPARE(m_root->messages.size(), 1);
    QVERIFY(m_root->messages.first() == expected);
    QVERIFY(!VornObject::m_sMsgBus->currentMsg().isEmpty());
}

// Each row starts with 数据 checked. Expecting 数据 therefore means the message was ignored, and an
// empty string means the check was taken away.
void tst_MainNavigatorBar::pageChanged_data()
{
    QTest::addColumn<Message>("message");
    QTest::addColumn<QString>("checked");
    QTest::newRow("page 2 child 0") << Message{{"vorn_cmd", "page_changed"}, {"page_id", "2"}, {"vorn_child_cmd", "0"}}
                                    << QStringLiteral("沪深综合");
    // Page 2 checks 沪深综合 with child 0 or with no child given, but child 8 of the same page belongs
    // to no tab.
    QTest::newRow("page 2 child 8") << Message{{"vorn_cmd", "page_changed"}, {"page_id", "2"}, {"vorn_child_cmd", "8"}}
                                    << QString();
    QTest::newRow("page 2 no child") << Message{{"vorn_cmd", "page_changed"}, {"page_id", "2"}}
                                     << QStringLiteral("沪深综合");
    QTest::newRow("page 0") << Message{{"vorn_cmd", "page_changed"}, {"page_id", "0"}} << QString();
    // A missing page_id must not be read as 0: page 0 clears the check, while here it stays.
    QTest::newRow("no page id") << Message{{"vorn_cmd", "page_changed"}} << QStringLiteral("数据");
    QTest::newRow("other command") << Message{{"vorn_cmd", "x"}, {"page_id", "2"}} << QStringLiteral("数据");
}

void tst_MainNavigatorBar::pageChanged()
{
    QFETCH(Message, message);
    QFETCH(QString, checked);
    m_bar->onMessage(QStringLiteral("broadcast"), Message{{"vorn_cmd", "page_changed"}, {"page_id", "7"}});
    QCOMPARE(checkedCaption(), QStringLiteral("数据"));
    m_bar->onMessage(QStringLiteral("broadcast"), message);
    QCOMPARE(checkedCaption(), checked);
    // A check moved by a message is not a pick; a switch sent here would answer every page change
    // with a request for another.
    QVERIFY(m_root->messages.isEmpty());
}

// Logged in, but with no current product and no permissions: picking tab 12 opens the banner
// dialog instead of switching the page. The log is compared in order, the statistics event first.
void tst_MainNavigatorBar::productWithoutAnyProductShowsBanner()
{
    VornAuthenOpt *authen = VornAuthenOpt::instance();
    authen->setLoginState(VornAuthenOpt::Account);
    authen->setBannerInfo(QStringLiteral("banner_product_entry"), {QStringLiteral("product_entry"), QStringLiteral("t")});
    emit m_bar->subTabSectionChanged(0, 12);
    QVERIFY(m_root->messages.isEmpty());
    QCOMPARE(OutsideCallLog::entries(),
             (QStringList{"VornInfoCenter::statisticsClientEvent(41-117-0004,)",
                          "VornBannerDlg::setServiceBannerInfo(product_entry,青禾理财)"}));
}

void tst_MainNavigatorBar::productTabFollowsPermission()
{
    VornAuthenOpt *authen = VornAuthenOpt::instance();
    authen->setLoginState(VornAuthenOpt::Account);
    authen->setCurrentProduct({QStringLiteral("p1"), QStringLiteral("金股宝")});
    authen->setUserPermissions({{QStringLiteral("p1")}});
    // Brings the tab up to date with the data set above: p1 is both the current product and a
    // permitted one, so the tab appears with the product's name.
    m_bar->onNetIoReady(true);
    QPushButton *product = m_bar->tabStrip()->getButton(12);
    QVERIFY(product->isVisibleTo(m_bar->tabStrip()));
    QCOMPARE(product->text(), QStringLiteral("金股宝"));

    emit m_bar->subTabSectionChanged(0, 12);
    QCOMPARE(m_root->messages.size(), 1);
    QVERIFY(m_root->messages.first()
            == (Message{{"vorn_cmd", "root_switch_page"}, {"page_id", "12"}, {"child_wnd_id", "3"}}));
    QVERIFY(OutsideCallLog::entries().contains("VornInfoCenter::statisticsClientEvent(41-117-0001,)"));

    // Not ready: nothing changes.
    authen->setUserPermissions({});
    // With true the lost permission would hide the tab, as losingProductOnItsPageGoesHome shows;
    // with false the bar must leave it as it is.
    m_bar->onNetIoReady(false);
    QVERIFY(product->isVisibleTo(m_bar->tabStrip()));
}

void tst_MainNavigatorBar::losingProductOnItsPageGoesHome()
{
    VornAuthenOpt *authen = VornAuthenOpt::instance();
    authen->setLoginState(VornAuthenOpt::Account);
    authen->setCurrentProduct({QStringLiteral("p1"), QStringLiteral("金股宝")});
    authen->setUserPermissions({{QStringLiteral("p1")}});
    m_bar->onNetIoReady(true);
    // Set straight on the bus, without a message, so that the bar finds its product page open when
    // the permission goes.
    VornObject::m_sMsgBus->setGlobalPageId(12);

    authen->setUserPermissions({});
    m_bar->onNetIoReady(true);
    QVERIFY(!m_bar->tabStrip()->getButton(12)->isVisibleTo(m_bar->tabStrip()));
    QVERIFY(!m_bar->tabStrip()->getLine(12)->isVisibleTo(m_bar->tabStrip()));
    // Exactly one: the first onNetIoReady, with the permission still there, must have sent
    // nothing.
    QCOMPARE(m_root->messages.size(), 1);
    QVERIFY(m_root->messages.first() == (Message{{"vorn_cmd", "root_switch_page"}, {"page_id", "0"}}));
}

void tst_MainNavigatorBar::activityTabFollowsBanner_data()
{
    QTest::addColumn<QString>("bannerType");
    QTest::addColumn<bool>("shown");
    QTest::newRow("opening") << QStringLiteral("service_opening") << true;
    QTest::newRow("upgrade") << QStringLiteral("service_upgrade") << true;
    QTest::newRow("other") << QStringLiteral("service_other") << false;
    QTest::newRow("none") << QString() << false;
}

void tst_MainNavigatorBar::activityTabFollowsBanner()
{
    QFETCH(QString, bannerType);
    QFETCH(bool, shown);
    VornAuthenOpt *authen = VornAuthenOpt::instance();
    // The tab is shown first in every row, so the rows expecting false prove that it gets hidden,
    // not merely that it never appeared.
    authen->setBannerInfo(QStringLiteral("banner_active_page"), {QStringLiteral("service_opening"), QString()});
    m_bar->onNetIoReady(true);
    QVERIFY(m_bar->tabStrip()->getButton(10)->isVisibleTo(m_bar->tabStrip()));
    // An empty type stands for no banner at all: the reset drops the one set above.
    if (!bannerType.isEmpty())
        authen->setBannerInfo(QStringLiteral("banner_active_page"), {bannerType, QString()});
    else
        authen->resetForTest();
    m_bar->onNetIoReady(true);
    QCOMPARE(m_bar->tabStrip()->getButton(10)->isVisibleTo(m_bar->tabStrip()), shown);
    QCOMPARE(m_bar->tabStrip()->getLine(10)->isVisibleTo(m_bar->tabStrip()), shown);
}

QTEST_MAIN(tst_MainNavigatorBar)
#include "tst_mainnavigatorbar.moc"

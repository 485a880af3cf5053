// The contacts page: page switches sent to a stand-in host on the message
// bus, children created on first use, and the label stack's switching.
#include "basewidget.h"
#include "datamgr/iminnerdatamgr.h"
#include "entry/pagefactory.h"
#include "immsgmanager/immsgmanager.h"
#include "maillist/childwndstack.h"
#include "maillist/maillistmainwnd.h"
#include "maillist/maillistmodel.h"
#include "maillist/maillistpage.h"
#include "maillist/maillisttabview.h"
#include "maillist/tagmainwnd.h"
#include "searchui/imsearchui.h"

#include <QListWidget>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QtTest>

using namespace Imx;

namespace {

using Params = std::map<QString, QString>;

// The host window as the bus knows it: keeps every message it is sent.
class RootFrame : public VornObject
{
public:
    RootFrame()
        : VornObject(QStringLiteral("root_frame"))
    {
        // From here on, messages addressed to root_frame end up in the list below. The tests build
        // this object on the stack, so the destructor has to detach it before a later test sends
        // to the same name.
        attachMessageBus(true);
    }
    ~RootFrame() { detachMessageBus(); }
    void onMessage(const QString &, const Params &params) override { messages.append(params); }
    QList<Params> messages;
};

// A child that logs its activation hooks.
class LogChild : public BaseWidget
{
    Q_OBJECT

public:
    LogChild(QWidget *parent, const QString &name)
        : BaseWidget(parent, name)
    {
    }
    void afterActive() override { log << QStringLiteral("active"); }
    void afterDeactive() override { log << QStringLiteral("deactive"); }
    QStringList log;
    // Stays 0 until the callback in tagStackSwitches writes the number that came with the page
    // switch.
    quint64 label = 0;

signals:
    void signalReBack();
    void signalSwitchPage(int id, quint64 *data);
};

InnerCustomer contact(quint64 uid)
{
    InnerCustomer c;
    c.customer.userinfo.uid = uid;
    c.customer.userinfo.name = "c" + std::to_string(uid);
    return c;
}

} // namespace

class tst_MailListPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void navigationSendsPageTwo();
    void doubleClickOpensChat();
    void searchPick();
    void childStackCreatesLazilyAndDeactivatesFirst();
    void tagStackSwitches();
    void factoryCreatesPage();

private:
    QList<IMMsgManager::TestRequest> m_sent;
};

void tst_MailListPage::initTestCase()
{
    IMMsgManager::instance()->setRequestRecorderForTest([this](const IMMsgManager::TestRequest &r) { m_sent << r; });
    // Uid 42 sits at row 1 on purpose: the double-click and search tests both count on that row.
    // The map would order the uids 7, 9, 42, so the row order has to come from the vector.
    QVector<InnerCustomer> rows{contact(7), contact(42), contact(9)};
    QMap<quint64, InnerCustomer> map;
    for (const InnerCustomer &c : rows)
        map.insert(c.customer.userinfo.uid, c);
    ImInnerDataMgr::instance()->setMailList(rows, map);
}

void tst_MailListPage::cleanupTestCase()
{
    // The recorder captured this test object, so it is removed before the object goes away.
    IMMsgManager::instance()->setRequestRecorderForTest({});
}

void tst_MailListPage::navigationSendsPageTwo()
{
    RootFrame root;
    MailListPage page(nullptr, QStringLiteral("MailListPage"));
    page.resize(1400, 700);
    page.show();
    QVERIFY(!page.childStack()->hasChild(0));
    // Stands for the host opening the page. Until this call not even the default child exists.
    page.recvParam(DetailPageParam(), true);
    QVERIFY(page.childStack()->hasChild(0));
    QVERIFY(!page.childStack()->hasChild(1));
    QVERIFY(page.searchUi()->isVisible());
    QCOMPARE(page.leftNav()->count(), 2);
    QCOMPARE(page.leftNav()->item(1)->text(), QStringLiteral("标签"));

    // Picking a row only asks the host to switch. RootFrame merely stores the message, so the test
    // calls recvParam itself to complete the round trip.
    page.leftNav()->setCurrentRow(1);
    QCOMPARE(root.messages.size(), 1);
    QCOMPARE(root.messages.at(0), (Params{{"vorn_cmd", "root_switch_page"}, {"page_id", "2"}}));
    page.recvParam(DetailPageParam(), true);
    QVERIFY(page.childStack()->hasChild(1));
    QCOMPARE(page.childStack()->currentId(), 1);
    QVERIFY(!page.searchUi()->isVisible());
    // Leaving the contact list emptied its table.
    QCOMPARE(page.mailListMainWnd()->tabView()->model()->rowCount(), 0);

    page.leftNav()->setCurrentRow(0);
    QCOMPARE(root.messages.size(), 2);
    // Both rows send page_id 2 and the message does not say which row was picked. The page
    // therefore has to remember the child to show until recvParam arrives.
    QCOMPARE(root.messages.at(1), (Params{{"vorn_cmd", "root_switch_page"}, {"page_id", "2"}}));
    page.recvParam(DetailPageParam(), true);
    QVERIFY(page.searchUi()->isVisible());
    QCOMPARE(page.mailListMainWnd()->tabView()->model()->rowCount(), 3);
}

void tst_MailListPage::doubleClickOpensChat()
{
    RootFrame root;
    MailListMainWnd wnd(nullptr, QString());
    wnd.resize(1300, 600);
    wnd.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wnd));
    wnd.afterActive();
    MailListTabView *view = wnd.tabView();
    QCOMPARE(view->objectName(), QStringLiteral("mailTab"));
    // The view works on proxy indexes, so the cell is looked up through the proxy. Row 1 is uid
    // 42, which is the user_uid expected in the message below.
    const QRect cell = view->visualRect(view->proxy()->index(1, 3));
    // A double click arrives after the press of its first click.
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(root.messages.size(), 1);
    QCOMPARE(root.messages.at(0), (Params{{"vorn_cmd", "root_switch_page"}, {"page_id", "0"}, {"user_uid", "42"}}));
}

void tst_MailListPage::searchPick()
{
    MailListPage page(nullptr, QStringLiteral("MailListPage"));
    page.resize(1400, 700);
    page.show();
    emit page.searchUi()->signalTextChanged(42); // before the list exists: ignored
    page.recvParam(DetailPageParam(), true);
    MailListTabView *view = page.mailListMainWnd()->tabView();
    // No cached contact has uid 4242, so the pick must leave both the selection and the current
    // uid unset.
    emit page.searchUi()->signalTextChanged(4242);
    QVERIFY(view->selectionModel()->selectedRows().isEmpty());
    QCOMPARE(view->currentUid(), MailListTabView::kNoUid);
    emit page.searchUi()->signalTextChanged(42);
    // With nothing selected, value(0) yields an invalid index whose row is -1, so the comparison
    // fails cleanly instead of reading past the list.
    QCOMPARE(view->selectionModel()->selectedRows().value(0).row(), 1);
    QCOMPARE(view->currentUid(), 42ull);
}

void tst_MailListPage::childStackCreatesLazilyAndDeactivatesFirst()
{
    // Declared before the stack so that it is destroyed after it; the children are created with
    // this widget as parent.
    QWidget owner;
    ChildWndStack stack(&owner);
    stack.setStockCode(QStringLiteral("SH600000"));
    QList<LogChild *> made;
    for (int id : {0, 1}) {
        // Creators append to the list when they run, so its size counts creations and its order
        // shows which child came first.
        stack.registerCreator(id, [&made, &owner] {
            auto *c = new LogChild(&owner, QString());
            made << c;
            return ChildWndItem{c, c};
        });
    }
    QCOMPARE(made.size(), 0);
    // The stack starts on id 0. Switching to 1 creates child 0, deactivates it, and then creates
    // and activates child 1, which is why made.at(0) is the default child.
    ChildWndItem item = stack.switchTo(1, true);
    // The default child was created to be deactivated first.
    QCOMPARE(made.size(), 2);
    QCOMPARE(made.at(0)->log, QStringList{"deactive"});
    QCOMPARE(made.at(1)->log, QStringList{"active"});
    QCOMPARE(made.at(1)->getStockCode(), QStringLiteral("SH600000"));
    QCOMPARE(item.widget, made.at(1));
    QCOMPARE(stack.stack()->currentWidget(), made.at(1));

    // Switching to the id already shown is not skipped: the child is deactivated and activated
    // again.
    stack.switchTo(1, true);
    QCOMPARE(made.at(1)->log, (QStringList{"active", "deactive", "active"}));
    // The current child is deactivated before the lookup fails, and the current id stays at 1.
    stack.switchTo(5, true); // nothing registered
    QCOMPARE(made.at(1)->log.last(), QStringLiteral("deactive"));
    QCOMPARE(stack.currentId(), 1);
    // Passing false moves to child 0 without running its activation hook, so its log keeps the
    // single entry from the first switch.
    stack.switchTo(0, false);
    QCOMPARE(made.at(0)->log, QStringList{"deactive"});
    QCOMPARE(made.size(), 2);
    // Reactivation works on the current child and adds a deactivate and activate pair to its log.
    stack.reactivate(true);
    QCOMPARE(made.at(0)->log, (QStringList{"deactive", "deactive", "active"}));
}

void tst_MailListPage::tagStackSwitches()
{
    TagMainWnd wnd(nullptr, QString());
    QList<LogChild *> panels;
    // Keeps a panel once, however often the callback runs for it, and always stores the latest
    // label.
    const auto track = [&panels](LogChild *p, quint64 label) {
        p->label = label;
        if (!panels.contains(p))
            panels << p;
    };
    wnd.addPanel<LogChild>(0);
    // Only panel 1 gets the callback, so the list panel never enters panels and the later count of
    // 1 means the detail panel alone.
    wnd.addPanel<LogChild>(1, std::function<void(LogChild *, quint64)>(track));
    wnd.afterActive();
    auto *list = qobject_cast<LogChild *>(wnd.childStack()->current().widget);
    QVERIFY(list);
    QCOMPARE(list->parentWidget(), wnd.childStack()->stack());

    // Without a label the switch to panel 1 is refused and the list stays current.
    emit list->signalSwitchPage(1, nullptr);
    QCOMPARE(wnd.childStack()->currentId(), 0);
    {
        // The pointer is valid only inside this block. The label has to be copied during the emit,
        // and the check for 314 after the block shows that it was.
        quint64 local = 314;
        emit list->signalSwitchPage(1, &local);
    }
    QCOMPARE(wnd.childStack()->currentId(), 1);
    QCOMPARE(panels.size(), 1);
    LogChild *detail = panels.first();
    QCOMPARE(detail->label, 314ull);
    // The new panel logs a deactivation before its activation, the same pair that reactivate(true)
    // adds in the child stack test.
    QCOMPARE(detail->log, (QStringList{"deactive", "active"}));
    QCOMPARE(list->log, (QStringList{"active", "deactive"}));

    emit detail->signalReBack();
    QCOMPARE(wnd.childStack()->currentId(), 0);
    QCOMPARE(list->log.last(), QStringLiteral("active"));
    // A null pointer is accepted for id 0, since the list needs no label. Skipping the first two
    // log entries leaves the return by signalReBack, then the pair from this switch.
    emit list->signalSwitchPage(0, nullptr);
    QCOMPARE(list->log.mid(2), (QStringList{"active", "deactive", "active"}));
}

void tst_MailListPage::factoryCreatesPage()
{
    QWidget parent;
    // The parent owns the page and deletes it at the end of the test, so there is no delete here.
    BasePage *page = PageFactory::getIoc()->create("MailListPage", &parent, QStringLiteral("mail_page"));
    QVERIFY(qobject_cast<MailListPage *>(page));
    QCOMPARE(page->parentWidget(), &parent);
}

QTEST_MAIN(tst_MailListPage)
#include "tst_maillistpage.moc"

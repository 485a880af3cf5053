#include "globalpopwndmgr/globalpopwndmgr.h"

#include <QCloseEvent>
#include <QPointer>
#include <QApplication>
#include <QWidget>
#include <QtTest>

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#endif

namespace {

// Behaves like the program's pop-ups: registers when created, unregisters
// when destroyed, and counts the close requests it receives.
class PopWindow : public QWidget
{
public:
    explicit PopWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::Window)
        : QWidget(parent, flags)
    {
        GlobalPopWndMgr::instance().addWindow(this);
    }
    ~PopWindow() override { GlobalPopWndMgr::instance().remove(this); }

    int closeRequests = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closeRequests;
        // The base class accepts the event, so the window really is hidden, or deleted if it has
        // that attribute.
        QWidget::closeEvent(event);
    }
};

class MainWindow : public QWidget
{
public:
    // The event filter is the only link between the two: through it the registry sees this
    // window's hide and close events.
    MainWindow() { installEventFilter(&GlobalPopWndMgr::instance()); }
    int closeEvents = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closeEvents;
        QWidget::closeEvent(event);
    }
};

} // namespace

class tst_GlobalPopWndMgr : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void registersOnceInOrder();
    void hidingTheMainWindowMinimisesVisibleOnes();
    void closingTheMainWindowClosesEveryOne();
    void destroyedWindowsLeaveTheRegistry();
    // Has to stay the last slot. QTest runs slots in the order of declaration, and the registry
    // ignores remove() after uninit(), which the other tests depend on.
    void uninitDeletesTheRest();

private:
    GlobalPopWndMgr &registry() { return GlobalPopWndMgr::instance(); }
};

void tst_GlobalPopWndMgr::cleanup()
{
    // Runs after the test's local windows are gone, so it also proves that their destruction took
    // them off the list.
    QVERIFY2(registry().windows().isEmpty(), "every test leaves the registry empty");
}

void tst_GlobalPopWndMgr::registersOnceInOrder()
{
    QWidget a;
    QWidget b;
    registry().addWindow(&a);
    registry().addWindow(&b);
    // Adding a window again neither lists it twice nor moves it to the end.
    registry().addWindow(&a);
    QCOMPARE(registry().windows(), (QVector<QWidget *>{&a, &b}));
    registry().remove(&a);
    QCOMPARE(registry().windows(), (QVector<QWidget *>{&b}));
    // Removing a window that is no longer listed does nothing.
    registry().remove(&a);
    registry().remove(&b);
    QVERIFY(registry().windows().isEmpty());
}

void tst_GlobalPopWndMgr::hidingTheMainWindowMinimisesVisibleOnes()
{
    MainWindow main;
    main.show();
    PopWindow visible1;
    PopWindow visible2;
    PopWindow hidden;
    QWidget unregistered;
    visible1.show();
    visible2.show();
    unregistered.show();

    main.hide();

    QVERIFY(visible1.isMinimized());
    QVERIFY(visible2.isMinimized());
    // A registered window that was never shown is left alone, neither shown nor minimised.
    QVERIFY(!hidden.isVisible());
    QVERIFY(!hidden.isMinimized());
    QVERIFY(!unregistered.isMinimized());
    QVERIFY(!main.isVisible());
}

void tst_GlobalPopWndMgr::closingTheMainWindowClosesEveryOne()
{
    auto main = std::make_unique<MainWindow>();
    main->show();
    PopWindow visible;
    PopWindow hidden;
    visible.show();
    // Closing deletes this one, and its destructor unregisters it while the
    // registry is still walking its windows.
    QPointer<PopWindow> deleteOnClose = new PopWindow;
    deleteOnClose->setAttribute(Qt::WA_DeleteOnClose);
    deleteOnClose->show();
    PopWindow last;
    last.show();

    QVERIFY(main->close());

    QCOMPARE(main->closeEvents, 1);
    QVERIFY(!main->isVisible());
    QCOMPARE(visible.closeRequests, 1);
    // Unlike minimising, closing also reaches windows that are not visible.
    QCOMPARE(hidden.closeRequests, 1);
    QCOMPARE(last.closeRequests, 1);
    QVERIFY(!visible.isVisible());
    QVERIFY(!last.isVisible());
    // Carries out a deletion that closing put off as a deferred delete event, so the pointer can
    // be checked right away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(deleteOnClose.isNull());
    // The deleted window stood between hidden and last; its removal neither skipped last nor
    // changed the order.
    QCOMPARE(registry().windows(), (QVector<QWidget *>{&visible, &hidden, &last}));
}

void tst_GlobalPopWndMgr::destroyedWindowsLeaveTheRegistry()
{
    auto own = std::make_unique<PopWindow>();
    auto parent = std::make_unique<QWidget>();
    // A registered window that its parent deletes and that never unregisters.
    auto *plain = new QWidget(parent.get(), Qt::Window);
    registry().addWindow(plain);
    QCOMPARE(registry().windows().size(), 2);

    own.reset();
    QCOMPARE(registry().windows(), (QVector<QWidget *>{plain}));
    parent.reset();
    QVERIFY(registry().windows().isEmpty());

    // With an empty registry, hiding and closing the main window must still work.
    MainWindow main;
    main.show();
    main.hide();
    QVERIFY(main.close());
}

void tst_GlobalPopWndMgr::uninitDeletesTheRest()
{
    QPointer<PopWindow> outer = new PopWindow;
    // Registered and owned by another registered window: deleted once only.
    QPointer<PopWindow> inner = new PopWindow(outer.data());
    QPointer<PopWindow> lone = new PopWindow;
    lone->show();
    QCOMPARE(registry().windows().size(), 3);

    // Deleting outer takes its child inner along, so the registry must notice that inner is gone
    // before it gets to that entry.
    registry().uninit();

    QVERIFY(outer.isNull());
    QVERIFY(inner.isNull());
    QVERIFY(lone.isNull());
    QVERIFY(registry().windows().isEmpty());

    // After uninit adding still works, removing is ignored.
    QWidget late;
    registry().addWindow(&late);
    registry().remove(&late);
    // The ignored removal leaves the window listed, so its destruction at the end of the test has
    // to take it off before cleanup() looks.
    QCOMPARE(registry().windows(), (QVector<QWidget *>{&late}));
}

QTEST_MAIN(tst_GlobalPopWndMgr)
#include "tst_globalpopwndmgr.moc"

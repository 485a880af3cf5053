/*
 * Builds the real main window in this process and checks its size, its bars, its page area, its
 * close handling and its reaction to the network becoming ready. The tests act as the outside
 * would, with clicks, close requests or DataController's signalNetIoReady, and read the result
 * from the window, from the message bus or from OutsideCallLog. The log and the account and stock
 * group objects are shared by all tests, so init() resets them before each. Dialogs are answered
 * through exec hooks, so no test waits for a user.
 */
#include "vornmainwnd.h"

#include "maincompent/maintitlebar.h"
#include "mainsidebar.h"
#include "mainstatusbar.h"
#include "StyleSheet/stylesheet.h"
#include "datacontroller/snapshotrecords.h"
#include "vornpagehelper.h"

#include "basedialog.h"
#include "basewidget.h"
#include "datacontroller/datacontroller.h"
#include "internalmsgobj.h"
#include "logindialog.h"
#include "modalhelpers.h"
#include "outsidecalllog.h"
#include "threadpool/threadpool.h"
#include "vornauthenopt.h"
#include "windowcontrolbox.h"
#include "zxstockgroupopt.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

namespace {
// A window elsewhere on the bus that hears every broadcast.
class BusListener : public BaseWidget
{
public:
    BusListener()
        : BaseWidget(nullptr, QStringLiteral("listener"))
    {
        attachMessageBus(true);
    }
    void onMessage(const QString &sender, const std::map<QString, QString> &params) override
    {
        // Messages sent by a named sender are dropped, so count() speaks of broadcasts alone.
        if (sender == QLatin1String("broadcast"))
            broadcasts.append(params);
    }
    QList<std::map<QString, QString>> broadcasts;

    int count(const QString &cmd) const
    {
        int n = 0;
        // Adds 1 for a broadcast whose vorn_cmd equals cmd and 0 otherwise. The key is looked for
        // first because at() throws when it is absent.
        for (const auto &m : broadcasts)
            n += m.count(QStringLiteral("vorn_cmd")) && m.at(QStringLiteral("vorn_cmd")) == cmd;
        return n;
    }
};

// Casts across from VornObject to QObject, which needs the dynamic cast. The result is null
// without a bus as well as for an unknown path, so the check made after the window is destroyed
// holds in either case.
QObject *registeredObject(const QString &path)
{
    VornObject *object = VornObject::m_sMsgBus ? VornObject::m_sMsgBus->registered(path) : nullptr;
    return dynamic_cast<QObject *>(object);
}
} // namespace

class tst_VornMainWnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();
    void defaultSizeKeepsThePageAreaWhole();
    void barsAreOwnedOnTheBus_data();
    void barsAreOwnedOnTheBus();
    void sizeFollowsThePrimaryScreen();
    void minimumSizeKeepsEveryPartUsable();
    void startsOnPageZero();
    void controlBoxDrivesTheWindow();
    void windowManagerCloseAsksAsTheCloseButton_data();
    void windowManagerCloseAsksAsTheCloseButton();
    void readySignal_data();
    void readySignal();
    void firstReadyOffersTheBannerOnce();
    void initialPasswordOfferReachesTheLoginDialog();
};

void tst_VornMainWnd::init()
{
    OutsideCallLog::clear();
    VornAuthenOpt::instance()->resetForTest();
    ZXStockGroupOpt::instance()->resetForTest();
}

void tst_VornMainWnd::cleanup()
{
    // The hook is static and may capture a test's local variables by reference, as in
    // initialPasswordOfferReachesTheLoginDialog(). Qt Test calls cleanup() after a failed test
    // too, so no later dialog reaches a hook whose variables are gone.
    BaseDialog::setExecHook(nullptr);
}

void tst_VornMainWnd::cleanupTestCase()
{
    // The pool is one shared object, so it is ended once after the last test and not between
    // tests.
    ThreadPool::GetInstance()->UnInit();
}

// At the default 1360x840 the bars leave the page area its full 1280x720:
// no scroll bar appears.
void tst_VornMainWnd::defaultSizeKeepsThePageAreaWhole()
{
    VornMainWnd wnd;
    // Set by hand, since the constructor takes the size of the screen when that is smaller than
    // 1360x840.
    wnd.resize(1360, 840);
    wnd.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wnd));
    auto *area = wnd.findChild<QScrollArea *>();
    QVERIFY(area);
    // The window system may apply a size some time after it is asked for, so sizes and window
    // states are polled in these tests, with a long limit for slow machines.
    QTRY_COMPARE_WITH_TIMEOUT(wnd.size(), QSize(1360, 840), 60000);
    QVERIFY(area->viewport()->width() >= 1280);
    // 840 - 720 leaves 120 pixels of height for everything around the page area. The fixed heights
    // listed in barsAreOwnedOnTheBus_data() add up to 40 + 36 + 42 = 118, so making a bar only a
    // little higher can bring the scroll bar in.
    QVERIFY(area->viewport()->height() >= 720);
    QVERIFY(!area->verticalScrollBar()->isVisible());
    QVERIFY(!area->horizontalScrollBar()->isVisible());
}

void tst_VornMainWnd::barsAreOwnedOnTheBus_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("fixedHeight"); // 0: not fixed
    QTest::newRow("window") << "root_frame" << "VornMainWnd" << 0;
    QTest::newRow("side bar") << "root_frame//mainsidebar" << "MainSideBar" << 0;
    QTest::newRow("title bar") << "root_frame//maintitlebar" << "MainTitleBar" << 40;
    QTest::newRow("navigator bar") << "root_frame//mainnavigatorbar" << "MainNavigatorBar" << 36;
    QTest::newRow("page helper") << "root_frame//VornPageHelper" << "VornPageHelper" << 0;
    // Two rows of cells: indexes above, the feedback to clock line below.
    QTest::newRow("status bar") << "root_frame//mainstatusbar" << "MainStatusBar" << 42;
    QTest::newRow("alert helper") << "root_frame//dingpan_helper" << "DingPanHelper" << 0;
}

void tst_VornMainWnd::barsAreOwnedOnTheBus()
{
    QFETCH(QString, path);
    QFETCH(QString, className);
    QFETCH(int, fixedHeight);
    {
        // The inner block destroys the window before the last check, which then shows that each
        // part took itself off the bus along with it.
        VornMainWnd wnd;
        QVERIFY(!wnd.isVisible());
        QCOMPARE(wnd.objectName(), QStringLiteral("VornMainWnd"));
        QObject *object = registeredObject(path);
        QVERIFY2(object, qPrintable(path));
        QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
        if (fixedHeight > 0) {
            auto *widget = qobject_cast<QWidget *>(object);
            // A fixed height is one whose minimum and maximum are equal; rows with 0 skip this
            // check.
            QCOMPARE(widget->minimumHeight(), fixedHeight);
            QCOMPARE(widget->maximumHeight(), fixedHeight);
        }
    }
    QVERIFY(!registeredObject(path));
}

void tst_VornMainWnd::sizeFollowsThePrimaryScreen()
{
    VornMainWnd wnd;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Both sides must fit. On a 1920x1080 screen the window is 1360x840 at (280, 120); on
    // 1280x1024 the width is too small, so it takes the whole screen at (0, 0).
    const bool large = screen.width() >= 1360 && screen.height() >= 840;
    const QSize expected = large ? QSize(1360, 840) : screen.size();
    QCOMPARE(wnd.size(), expected);
    QCOMPARE(wnd.pos(), QPoint((screen.width() - expected.width()) / 2, (screen.height() - expected.height()) / 2));
    // No smaller than what keeps every part usable, unless the screen is.
    QCOMPARE(wnd.minimumSize(), wnd.usableMinimumSize().boundedTo(QGuiApplication::primaryScreen()->availableSize()));
    QCOMPARE(wnd.pageHelper()->minimumSize(), QSize(1280, 720));
}

// At its minimum, no larger than 1024x640, every part can be used: the
// page area scrolls, every side-bar button is inside the bar or reached by
// its scroll bar, and each index shows its name and at least its figure
// (wide, falling values, as the widest a market day shows).
void tst_VornMainWnd::minimumSizeKeepsEveryPartUsable()
{
    CStyleSheet::GetInstance()->SetStyle(CStyleSheet::EStyleSheet(0));
    VornMainWnd wnd;
    const QSize least = wnd.usableMinimumSize();
    qInfo("usable minimum %dx%d", least.width(), least.height());
    QVERIFY(least.width() <= 1024 && least.height() <= 640);
    QVERIFY(least.width() >= 800 && least.height() >= 600);
    // The constructor bounds the minimum by the screen's available size, which may be smaller;
    // this sets the usable minimum itself, whatever the screen.
    wnd.setMinimumSize(least);
    wnd.resize(least);
    wnd.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wnd));
    QTRY_COMPARE_WITH_TIMEOUT(wnd.size(), least, 60000);
    VornData::SLStock records[6];
    const struct { const char *code; double price, change, percent; } lines[] = {
        {"sh000001", 3245.67, -45.17, -1.37}, {"sz399001", 10523.45, -123.45, -1.16}, {"sz399005", 6351.02, -78.90, -1.23},
        {"sz399006", 1918.33, -23.47, -1.21}, {"sh000016", 2466.02, -33.21, -1.33}, {"sh000300", 3575.12, -45.67, -1.26}};
    for (int i = 0; i < 6; ++i) {
        records[i].code = lines[i].code;
        records[i].lastPrice = lines[i].price;
        records[i].riseFall = lines[i].change;
        records[i].riseFallRate = lines[i].percent;
    }
    // The slot takes raw bytes and a count, so the compiler cannot check the element type: the
    // array must hold VornData::SLStock records and the count must be its length.
    wnd.statusBar()->slotSubIndexArrived(reinterpret_cast<char *>(records), 6);
    QCoreApplication::processEvents();

    QScrollArea *area = nullptr;
    // The side bar has a scroll area of its own, so the one wanted is picked by the widget it
    // holds.
    for (QScrollArea *a : wnd.findChildren<QScrollArea *>()) {
        if (a->widget() == wnd.pageHelper())
            area = a;
    }
    QVERIFY(area);
    // The page helper needs at least 1280x720 and the window is at most 1024x640, so it has to
    // scroll both ways.
    QTRY_VERIFY_WITH_TIMEOUT(area->verticalScrollBar()->isVisible(), 60000);
    QVERIFY(area->horizontalScrollBar()->isVisible());

    // Each side-bar button is inside the bar's view, or the view scrolls.
    QWidget *side = wnd.sideBar();
    auto *sideScroll = side->findChild<QScrollArea *>();
    QVERIFY(sideScroll);
    bool allInside = true;
    for (const char *name : {"home", "strategy", "publicNumber", "LiveBroadcast"}) {
        auto *button = side->findChild<QWidget *>(QString::fromLatin1(name));
        QVERIFY2(button, name);
        // The button's rectangle in the coordinates of the viewport, as it is scrolled now; a
        // button further down lies outside the viewport's rectangle and clears allInside.
        const QRect inView(button->mapTo(sideScroll->viewport(), QPoint(0, 0)), button->size());
        allInside = allInside && sideScroll->viewport()->rect().contains(inView);
        // Never cut at the sides by the scroll bar.
        QVERIFY2(inView.left() >= 0 && inView.right() < sideScroll->viewport()->width(), name);
    }
    QVERIFY(allInside || sideScroll->verticalScrollBar()->isVisible());

    MainStatusBar *bar = wnd.statusBar();
    for (const QString &code : bar->indexCodes()) {
        QLabel *value = bar->indexLabel(code);
        QVERIFY2(value->isVisible(), qPrintable(code));
        const QString shown = value->text();
        // The label may show a shortened text, but it has to be the beginning of the full one and
        // not empty. The tool tip, checked at the end of the loop, must still hold the full text.
        QVERIFY2(!shown.isEmpty() && bar->indexFullText(code).startsWith(shown), qPrintable(code + QLatin1Char(':') + shown));
        // Once the row is laid out anew for its shorter texts.
        QTRY_VERIFY2_WITH_TIMEOUT(value->width() >= value->fontMetrics().horizontalAdvance(value->text()), qPrintable(code),
                                  60000);
        // The value's last pixel column, taken in the bar's coordinates, must lie inside the bar.
        QVERIFY2(value->mapTo(bar, QPoint(value->width() - 1, 0)).x() < bar->width(), qPrintable(code));
        QVERIFY2(value->parentWidget()->toolTip().contains(bar->indexFullText(code)), qPrintable(code));
    }
}

void tst_VornMainWnd::startsOnPageZero()
{
    // Built before the window, so that it also hears a page_changed sent while the window is being
    // built.
    BusListener listener;
    VornMainWnd wnd;
    // The page may come after the constructor, so the event loop gets up to two seconds to bring
    // it on the bus.
    QTRY_VERIFY_WITH_TIMEOUT(registeredObject(QStringLiteral("root_frame//VornPageHelper//home_page")), 2000);
    QCOMPARE(wnd.pageHelper()->currentPageId(), 0);
    QCOMPARE(listener.count(QStringLiteral("page_changed")), 1);
    QCOMPARE(VornObject::m_sMsgBus->currentPath(), QStringLiteral("root_frame"));
    QString target;
    std::map<QString, QString> params;
    // The bus keeps the message as text; it is parsed again so that the command and page number
    // are compared as a map and not by their order in the text.
    QVERIFY(VornObject::parseMsg(VornObject::m_sMsgBus->currentMsg(), target, params));
    QCOMPARE(target, QStringLiteral("root_frame"));
    QCOMPARE(params, (std::map<QString, QString>{{QStringLiteral("vorn_cmd"), QStringLiteral("root_switch_page")},
                                                 {QStringLiteral("page_id"), QStringLiteral("0")}}));
}

void tst_VornMainWnd::controlBoxDrivesTheWindow()
{
    VornMainWnd wnd;
    wnd.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wnd));
    WindowControlBox *box = wnd.titleBar()->windowControlBox();
    QVERIFY(box);
    QCOMPARE(box->getCtrlWnd(), &wnd);
    QVERIFY(box->maxButton()->isVisible());
    box->maxButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(wnd.isMaximized(), 60000);
    // The button's object name follows the window's state: narrowBtn while maximised, expandBtn
    // otherwise. The checks below rely on it for each way of changing the state.
    QCOMPARE(box->maxButton()->objectName(), QStringLiteral("narrowBtn"));
    box->maxButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!wnd.isMaximized(), 60000);
    QCOMPARE(box->maxButton()->objectName(), QStringLiteral("expandBtn"));

    // Maximised by other means, the button follows the window.
    wnd.showMaximized();
    QTRY_COMPARE_WITH_TIMEOUT(box->maxButton()->objectName(), QStringLiteral("narrowBtn"), 60000);
    wnd.showNormal();
    QTRY_COMPARE_WITH_TIMEOUT(box->maxButton()->objectName(), QStringLiteral("expandBtn"), 60000);

    // A double click on the title strip toggles.
    QTest::mouseDClick(wnd.titleBar(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 10));
    QTRY_VERIFY_WITH_TIMEOUT(wnd.isMaximized(), 60000);
    QCOMPARE(box->maxButton()->objectName(), QStringLiteral("narrowBtn"));
    QTest::mouseDClick(wnd.titleBar(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 10));
    QTRY_VERIFY_WITH_TIMEOUT(!wnd.isMaximized(), 60000);

    // Close asks first; the window stays until the exit is confirmed.
    {
        ModalHelpers::ExecHookScope refuse(QDialog::Rejected);
        QTest::mouseClick(box->closeButton(), Qt::LeftButton);
        QCOMPARE(refuse.seen(), QStringList{"ExitDialog"});
        // Gives a close that comes late the time to happen; checked at once, the window could
        // still be visible and then vanish.
        QTest::qWait(100);
        QVERIFY(wnd.isVisible());
    }
    {
        // The hook calls accept() as well as returning Accepted, so the dialog's own result and
        // the answer the caller gets agree.
        ModalHelpers::ExecHookScope confirm([](BaseDialog *dialog) {
            dialog->accept();
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(box->closeButton(), Qt::LeftButton);
        QCOMPARE(confirm.seen(), QStringList{"ExitDialog"});
        QTRY_VERIFY_WITH_TIMEOUT(!wnd.isVisible(), 60000);
    }
}

void tst_VornMainWnd::windowManagerCloseAsksAsTheCloseButton_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("cancelled") << false;
    QTest::newRow("confirmed") << true;
}

// A close request from the window system (the window manager's button,
// Alt+F4) comes as a spontaneous close: it opens the exit box as the close
// button does, and the window stays unless the box is confirmed.
void tst_VornMainWnd::windowManagerCloseAsksAsTheCloseButton()
{
    QFETCH(bool, confirm);
    VornMainWnd wnd;
    QSignalSpy closed(&wnd, &VornMainWnd::mainWindowClosed);
    wnd.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wnd));
    ModalHelpers::ExecHookScope answer([confirm](BaseDialog *dialog) {
        if (!confirm)
            return int(QDialog::Rejected);
        dialog->accept();
        return int(QDialog::Accepted);
    });
    // The native window exists only once the widget has been shown; before that windowHandle() is
    // null.
    QVERIFY(wnd.windowHandle());
    // Closes the QWindow and not the widget: QWidget::close() would send a close event that is not
    // spontaneous and so would not stand for the window manager's button.
    wnd.windowHandle()->close();
    QTRY_COMPARE_WITH_TIMEOUT(answer.seen(), QStringList{"ExitDialog"}, 60000);
    if (confirm) {
        QTRY_VERIFY_WITH_TIMEOUT(!wnd.isVisible(), 60000);
        QCOMPARE(closed.count(), 1);
        return;
    }
    // A second request asks again only once the first has been answered in
    // full: had the refused box closed the window, it would be closed now.
    wnd.windowHandle()->close();
    QTRY_COMPARE_WITH_TIMEOUT(answer.seen(), (QStringList{"ExitDialog", "ExitDialog"}), 60000);
    QVERIFY(wnd.isVisible());
    QCOMPARE(closed.count(), 0);
}

void tst_VornMainWnd::readySignal_data()
{
    QTest::addColumn<bool>("ready");
    QTest::addColumn<bool>("permissionsHeld");
    QTest::addColumn<bool>("listsHeld");
    QTest::addColumn<QStringList>("calls");
    const QString token = QStringLiteral("VornWebEngineCore::switchToken");
    const QStringList permission = {QStringLiteral("VornAuthenOpt::queryPermission"), QStringLiteral("VornAuthenOpt::waitForFinshed(3000)")};
    const QStringList lists = {QStringLiteral("ZXStockGroupOpt::qeuryOptionGroup"), QStringLiteral("ZXStockGroupOpt::queryZXStocks(0)")};
    // The status bar renews its parts on every ready, the marquee among them;
    // the alert helper is told last and hands the ready state to the alerts.
    const QString marquee = QStringLiteral("MarqueePanel::afterActive");
    const QString alerts = QStringLiteral("DingPanManager::onNetIoReady(true)");
    // The token is switched first, then only what is not held yet is asked for. Each row leaves
    // out the queries for what it holds, and the marquee and the alerts close the list in every
    // ready row.
    QTest::newRow("nothing held") << true << false << false << (QStringList{token} + permission + lists + QStringList{marquee, alerts});
    QTest::newRow("permissions held") << true << true << false << (QStringList{token} + lists + QStringList{marquee, alerts});
    QTest::newRow("all held") << true << true << true << QStringList{token, marquee, alerts};
    // Losing the connection makes none of these calls and sends no vorn_netio_notify.
    QTest::newRow("lost") << false << false << false << QStringList();
}

void tst_VornMainWnd::readySignal()
{
    QFETCH(bool, ready);
    QFETCH(bool, permissionsHeld);
    QFETCH(bool, listsHeld);
    QFETCH(QStringList, calls);
    VornMainWnd wnd;
    BusListener listener;
    if (permissionsHeld)
        VornAuthenOpt::instance()->setUserPermissions({{QStringLiteral("im")}});
    // Sets what the coming query will answer. It names another permission than the one held above,
    // so that finding mcgp afterwards proves the query's answer was taken in.
    VornAuthenOpt::instance()->setPermissionAnswer({{QStringLiteral("mcgp")}});
    if (listsHeld) {
        ZXStockGroupOpt::instance()->setServerGroups({{0, QStringLiteral("all")}});
        ZXStockGroupOpt::instance()->setServerStocks(0, {QStringLiteral("sh600000")});
        // Asking once beforehand is what makes the groups and stocks held. These calls are logged
        // as well, so the log is emptied before the signal.
        QVERIFY(ZXStockGroupOpt::instance()->qeuryOptionGroup());
        QVERIFY(ZXStockGroupOpt::instance()->queryZXStocks(0));
    }
    OutsideCallLog::clear();
    emit DataController::instance()->signalNetIoReady(ready);
    // Compared straight after the emit with no event loop in between, so the handlers must make
    // these calls directly and in this order; work put off to a timer would not be seen here.
    QCOMPARE(OutsideCallLog::entries(), calls);
    QCOMPARE(listener.count(QStringLiteral("vorn_netio_notify")), ready ? 1 : 0);
    if (ready && !permissionsHeld)
        QVERIFY(VornAuthenOpt::instance()->hasPermission(QStringLiteral("mcgp")));
}

void tst_VornMainWnd::firstReadyOffersTheBannerOnce()
{
    VornMainWnd wnd;
    VornAuthenOpt::instance()->setBannerInfo(QStringLiteral("banner_popup_open"), {QStringLiteral("service_upgrade"), QString()});
    emit DataController::instance()->signalNetIoReady(true);
    // The second signal stands for a connection that was lost and came back; the banner must not
    // be offered again then.
    emit DataController::instance()->signalNetIoReady(true);
    const QString shown = QStringLiteral("VornBannerDlg::setServiceBannerInfo(service_upgrade,青禾理财)");
    QTRY_COMPARE_WITH_TIMEOUT(OutsideCallLog::entries().count(shown), 1, 60000);
    QTest::qWait(1300); // a second offer would come in this time
    QCOMPARE(OutsideCallLog::entries().count(shown), 1);
    // Two token switches prove that both signals were handled, so the single banner comes from the
    // offer being made once and not from a signal that went astray.
    QCOMPARE(OutsideCallLog::entries().count(QStringLiteral("VornWebEngineCore::switchToken")), 2);
}

void tst_VornMainWnd::initialPasswordOfferReachesTheLoginDialog()
{
    VornMainWnd wnd;
    LogInDialog login(nullptr, QStringLiteral("login_dialog"));
    // The dialog belongs to the main window here, and it is the one that must receive the password
    // change once the offer is accepted.
    login.setOwner(&wnd);
    VornAuthen::UserInfo user;
    user.initialPassword = true;
    VornAuthenOpt::instance()->setLogUserInfo(user);
    QStringList boxes;
    // Answers every box with Ok, as a user taking the offer would, and notes its class, so that
    // the check below can tell that exactly one CustomMsgBox was opened.
    BaseDialog::setExecHook([&](BaseDialog *dialog) {
        boxes.append(dialog->metaObject()->className());
        return int(QMessageBox::Ok);
    });
    emit DataController::instance()->signalNetIoReady(true);
    QTRY_VERIFY_WITH_TIMEOUT(OutsideCallLog::entries().contains(QStringLiteral("LogInDialog::changePassword")), 3000);
    QCOMPARE(boxes, QStringList{QStringLiteral("CustomMsgBox")});
    // Taking the offer also clears the flag in the stored user record, so the same record no
    // longer calls for the offer.
    QVERIFY(!VornAuthenOpt::instance()->logUserInfo().initialPassword);
}

QTEST_MAIN(tst_VornMainWnd)
#include "tst_vornmainwnd.moc"

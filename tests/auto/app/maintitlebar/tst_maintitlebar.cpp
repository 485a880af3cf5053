// The title bar's menus: what each entry asks of the shell on the bus, the
// skin entry and the product manual's address check.
#include "maincompent/maintitlebar.h"

#include "heavypictures.h"
#include "threadcpu.h"
#include "threadpool/threadpool.h"

#include "modalhelpers.h"
#include "urlcapture.h"

#include "entry/keschatindbutton.h"
#include "kesclient/keschatclient.h"
#include "kesclient/keszgwnd.h"
#include "kesclient/userconverstationpanel.h"
#include "pushbuttonwithimgtext.h"

#include "basewidget.h"
#include "componentdialogs.h"
#include "smallcontrols.h"
#include "internalmsgobj.h"
#include "StyleSheet/stylesheet.h"
#include "vornauthenopt.h"
#include "loginwatch.h"
#include "datacontroller/datacontroller.h"
#include "vornline.h"
#include "outsidepictureloader.h"

#include <QAction>
#include <QBoxLayout>
#include <QFrame>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWindow>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Params = std::map<QString, QString>;

namespace {

// Keeps the warnings Qt and the program write while it lives (the handler
// before it still gets them).
class WarningCatcher
{
public:
    WarningCatcher()
    {
        s_caught = &m_caught;
        s_before = qInstallMessageHandler(&WarningCatcher::handle);
    }
    ~WarningCatcher()
    {
        qInstallMessageHandler(s_before);
        s_caught = nullptr;
    }
    QStringList caught() const { return m_caught; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtWarningMsg && s_caught)
            s_caught->append(text);
        if (s_before)
            s_before(type, context, text);
    }
    static inline QStringList *s_caught = nullptr;
    static inline QtMessageHandler s_before = nullptr;
    QStringList m_caught;
};

class RootFrameSpy : public BaseWidget
{
public:
    explicit RootFrameSpy(const QString &name = QStringLiteral("root_frame"))
        : BaseWidget(nullptr, name)
    {
        attachMessageBus(true);
    }
    void onMessage(const QString &, const Params &params) override { messages.append(params); }
    QList<Params> messages;
};

} // namespace

class tst_MainTitleBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void menusInOrder();
    void pageEntries_data();
    void pageEntries();
    void twinEntriesSendTheSame_data();
    void twinEntriesSendTheSame();
    void drawingToolsAlternate();
    void skinEntryTwiceReturns();
    void manualUrl_data();
    void manualUrl();
    void manualAfterQueryThenAtOnce();
    void otherCommandIdOpensNothing();
    void profileName_data();
    void profileName();
    void otherProfileIdChangesNothing();
    void logoutEndsAnonymous();
    void logInOnItsWayShowsNoAccount_data();
    void logInOnItsWayShowsNoAccount();
    void userDataChangeShowsTheLoginState_data();
    void userDataChangeShowsTheLoginState();
    void endedSessionShowsNoAccount();
    void shortcutListIsOneWindowOverTheMainWindow();
    void avatarClick_data();
    void avatarClick();
    void bellCommands_data();
    void bellCommands();
    void bellClickAsksForTheAlertDialog();
    void miniCommandShowsTheMiniWindow();
    void linkDownClearsTheBell();
    void rowInOrder();
    void backButtonReturnsToThePreviousPage();
    void profileCommands();
    void chatButtonInTheRow();
    void chatEntryByPermission();
    void chatCaptionAtReady_data();
    void chatCaptionAtReady();
    void chatButtonWaitsForTheLink();
    void manualWithoutAddressSaysSo();
    void manualWithoutBrowserShowsItsAddress();
    void miniRestoreBringsTheMainWindowBack();
    // Last: it starts the program's pool, which then runs for the others.
    void profileHeadIsReadOnAWorker();
    void onlyTheHeadAskedLastIsDrawn();

private:
    QAction *action(int id) const;
    Params trigger(int id);

    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<RootFrameSpy> m_root;
    MainTitleBar *m_bar = nullptr;
};

void tst_MainTitleBar::initTestCase()
{
    VornObject::init();
}

void tst_MainTitleBar::init()
{
    LogInWatch::instance()->forget();
    VornAuthenOpt::instance()->resetForTest();
    CStyleSheet::GetInstance()->SetStyle(CStyleSheet::Black);
    m_root = std::make_unique<RootFrameSpy>();
    m_window = std::make_unique<QWidget>();
    m_bar = new MainTitleBar(m_window.get(), QStringLiteral("maintitlebar"));
    m_bar->setOwner(m_root.get());
    m_bar->createTitleBar(m_window.get());
    // The link is up, as in a program that has logged in with the chat.
    VornAuthenOpt::instance()->setUserPermissions({{QStringLiteral("im")}});
    m_bar->onNetIoReady(true);
    VornAuthenOpt::instance()->resetForTest();
    VornObject::m_sMsgBus->clearHistory();
    VornObject::m_sMsgBus->setCurrent(QStringLiteral("root_frame"), QStringLiteral("start"));
    m_root->setGlobalPageId(0);
}

void tst_MainTitleBar::cleanup()
{
    m_window.reset();
    m_root.reset();
    m_bar = nullptr;
}

QAction *tst_MainTitleBar::action(int id) const
{
    for (QAction *menu : m_bar->menuBar()->actions())
        for (QAction *a : menu->menu()->actions())
            if (a->data().toInt() == id)
                return a;
    return nullptr;
}

Params tst_MainTitleBar::trigger(int id)
{
    QAction *a = action(id);
    if (!a)
        return {};
    const int before = m_root->messages.size();
    a->trigger();
    return m_root->messages.size() == before + 1 ? m_root->messages.last() : Params{};
}

void tst_MainTitleBar::menusInOrder()
{
    QStringList titles;
    QStringList rows;
    for (QAction *menu : m_bar->menuBar()->actions()) {
        titles << menu->text();
        for (QAction *a : menu->menu()->actions()) {
            QVERIFY(!a->isCheckable());
            rows << QStringLiteral("%1:%2").arg(a->text()).arg(a->data().toInt());
        }
    }
    QCOMPARE(titles, QStringList({"系统", "行情", "资讯", "分析", "帮助"}));
    QCOMPARE(rows, QStringList({"切换账号:0", "最小化设置:1", "导入自选股:28", "切换白版:29", "注销:2", "退出系统:3",
                                "自选股:4", "沪深指数:5", "沪深板块:6", "涨幅排名:7", "沪深股票:8", "资金流向:10",
                                "机会:11", "7*24小时资讯:12", "经济日历:13", "股市日历:14", "自选股新闻:15",
                                "板块监测:16", "集合竞价:17", "数据:21", "关于我们:25", "产品说明书:23",
                                "快捷键列表:26", "显示/隐藏画线工具:31"}));
}

// Each entry asked for from another page is recorded in the page history;
// asked for on its own page it is not. Both on one bar: a bar is dear to
// build in the sanitizer build, and the second ask depends on nothing the
// first one left.
void tst_MainTitleBar::pageEntries_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("child");
    QTest::addColumn<QString>("third");

    const struct {
        int id;
        const char *page;
        const char *child;
        const char *third;
    } rows[] = {
        {4, "1", "0", nullptr},  {5, "2", "8", nullptr},  {6, "4", "103", nullptr}, {7, "2", "0", nullptr},
        {8, "2", "1", "0"},      {10, "2", "1", "1"},     {11, "6", "0", nullptr},   {12, "6", "1", nullptr},
        {13, "6", "2", nullptr}, {14, "6", "3", nullptr}, {15, "6", "5", nullptr},   {16, "4", "103", nullptr},
        {17, "7", "0", nullptr}, {21, "7", "0", nullptr},
    };
    for (const auto &r : rows) {
        const QString third = r.third ? QString::fromLatin1(r.third) : QString();
        QTest::addRow("%d", r.id) << r.id << r.page << r.child << third;
    }
}

void tst_MainTitleBar::pageEntries()
{
    QFETCH(int, id);
    QFETCH(QString, page);
    QFETCH(QString, child);
    QFETCH(QString, third);

    Params expected{{"vorn_cmd", "root_switch_page"}, {"page_id", page}, {"child_wnd_id", child}};
    if (!third.isNull())
        expected["third_child_wnd_id"] = third;
    // On its own page: sent, not recorded.
    m_root->setGlobalPageId(page.toInt());
    int historyBefore = VornObject::m_sMsgBus->history().size();
    QCOMPARE(trigger(id), expected);
    QCOMPARE(VornObject::m_sMsgBus->history().size(), historyBefore);
    // From home: sent and recorded.
    m_root->setGlobalPageId(0);
    historyBefore = VornObject::m_sMsgBus->history().size();
    QCOMPARE(trigger(id), expected);
    QCOMPARE(VornObject::m_sMsgBus->history().size(), historyBefore + 1);
}

void tst_MainTitleBar::twinEntriesSendTheSame_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::newRow("sectors") << 6 << 16;
    QTest::newRow("data centre") << 17 << 21;
}

void tst_MainTitleBar::twinEntriesSendTheSame()
{
    QFETCH(int, a);
    QFETCH(int, b);
    const Params first = trigger(a);
    QVERIFY(!first.empty());
    QCOMPARE(trigger(b), first);
}

void tst_MainTitleBar::drawingToolsAlternate()
{
    const int historyBefore = VornObject::m_sMsgBus->history().size();
    QStringList flags;
    for (int i = 0; i < 3; ++i) {
        const Params p = trigger(31);
        QCOMPARE(p.at("vorn_cmd"), QStringLiteral("live_tools_show"));
        flags << p.at("vorn_show_hide_falg");
    }
    QCOMPARE(flags, QStringList({"1", "0", "1"}));
    QCOMPARE(VornObject::m_sMsgBus->history().size(), historyBefore);
}

void tst_MainTitleBar::skinEntryTwiceReturns()
{
    CStyleSheet *sheet = CStyleSheet::GetInstance();
    sheet->SetStyle(CStyleSheet::Black);
    QCOMPARE(m_bar->styleAction()->text(), QStringLiteral("切换白版"));
    QCOMPARE(trigger(29), Params{});
    QCOMPARE(sheet->getEStyleSheet(), CStyleSheet::White);
    QCOMPARE(m_bar->styleAction()->text(), QStringLiteral("切换黑版"));
    trigger(29);
    QCOMPARE(sheet->getEStyleSheet(), CStyleSheet::Black);
    QCOMPARE(m_bar->styleAction()->text(), QStringLiteral("切换白版"));
}

void tst_MainTitleBar::manualUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    QTest::newRow("http") << "http://a.example/manual.pdf" << true;
    QTest::newRow("https") << "https://a.example/manual?x=1" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("ftp naming http") << "ftp://a.example/http" << false;
    QTest::newRow("garbage") << "ht tp://%%zz" << false;
}

void tst_MainTitleBar::manualUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, opened);
    UrlCapture capture({"http", "https", "file", "ftp", "javascript"});
    VornAuthenOpt::instance()->setManualPcUrl(url);
    trigger(23);
    QTest::qWait(50);
    trigger(23);
    QCOMPARE(capture.urls().size(), opened ? 2 : 0);
    if (opened)
        QCOMPARE(capture.urls().first(), QUrl(url));
}

void tst_MainTitleBar::manualAfterQueryThenAtOnce()
{
    UrlCapture capture;
    VornAuthenOpt::instance()->setManualPcUrl(QStringLiteral("https://a.example/m"));
    trigger(23);
    QVERIFY(capture.urls().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(capture.urls().size(), 1, 2000);
    trigger(23);
    QCOMPARE(capture.urls().size(), 2);
}

void tst_MainTitleBar::otherCommandIdOpensNothing()
{
    UrlCapture capture;
    VornAuthenOpt::instance()->setManualPcUrl(QStringLiteral("https://a.example/m"));
    m_bar->slotcommandFinished(-1, 0);
    m_bar->slotcommandFinished(12345, 0);
    QVERIFY(capture.urls().isEmpty());
}

void tst_MainTitleBar::profileName_data()
{
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("shown");
    QTest::newRow("nickname wins") << "Ana" << "13812345678" << "Ana";
    QTest::newRow("11 digits") << "" << "13812345678" << "138XXXX5678";
    QTest::newRow("short number") << "" << "1381" << "138XXXX";
    QTest::newRow("neither") << "" << "" << "岚越222";
}

void tst_MainTitleBar::profileName()
{
    QFETCH(QString, nickname);
    QFETCH(QString, mobile);
    QFETCH(QString, shown);
    VornAuthenOpt::instance()->setUserProfile({nickname, mobile, QString()});
    VornAuthenOpt::instance()->setLoginState(VornAuthenOpt::Account);
    m_bar->updateLoginInfo();
    auto *name = m_bar->findChild<QPushButton *>(QStringLiteral("register"));
    QTRY_COMPARE_WITH_TIMEOUT(name->text(), shown, 2000);
    QCOMPARE(m_bar->findChild<QLabel *>(QStringLiteral("login"))->size(), QSize(28, 28));
}

void tst_MainTitleBar::otherProfileIdChangesNothing()
{
    auto *name = m_bar->findChild<QPushButton *>(QStringLiteral("register"));
    auto *icon = m_bar->findChild<QLabel *>(QStringLiteral("login"));
    VornAuthenOpt::instance()->setUserProfile({QStringLiteral("Ana"), QString(), QString()});
    VornAuthenOpt::instance()->setLoginState(VornAuthenOpt::Account);
    m_bar->slotcommandFinished(9999, 0);
    m_bar->slotcommandFinished(9999, 1);
    QCOMPARE(name->text(), QStringLiteral("注册"));
    QCOMPARE(icon->text(), QStringLiteral("登录"));
}

void tst_MainTitleBar::logoutEndsAnonymous()
{
    VornAuthenOpt::instance()->setUserProfile({QStringLiteral("Ana"), QString(), QString()});
    VornAuthenOpt::instance()->setLoginState(VornAuthenOpt::Account);
    m_bar->updateLoginInfo();
    auto *name = m_bar->findChild<QPushButton *>(QStringLiteral("register"));
    QTRY_COMPARE_WITH_TIMEOUT(name->text(), QStringLiteral("Ana"), 2000);
    trigger(2);
    // The server accepts the guest's log-in (no server here: its answer as
    // the link reports it).
    emit DataController::instance()->logInAnswered(0, QString());
    QCOMPARE(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::Anonymous));
    // The anonymous login brings the guest's own profile.
    QCOMPARE(name->text(), QStringLiteral("游客"));
    QVERIFY(m_bar->findChild<QPushButton *>(QStringLiteral("onlinepay"))->isHidden());
    auto *icon = m_bar->findChild<QLabel *>(QStringLiteral("login"));
    QVERIFY(icon->pixmap() && !icon->pixmap()->isNull());
    QCOMPARE(icon->pixmap()->size(), QSize(28, 28));
    // Outside an account login there is nothing to leave.
    const int before = m_root->messages.size();
    trigger(2);
    QCOMPARE(m_root->messages.size(), before);
}

void tst_MainTitleBar::logInOnItsWayShowsNoAccount_data()
{
    QTest::addColumn<int>("answer"); // the server's code; 0 accepts
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("state");
    QTest::newRow("accepted") << 0 << QStringLiteral("游客") << int(VornAuthenOpt::Anonymous);
    QTest::newRow("refused") << 7 << QStringLiteral("注册") << int(VornAuthenOpt::NotLoggedIn);
}

// Between the log-in and the server's answer the user area says 登录中… and
// shows nobody's name, picture or chat; the answer then shows the guest, or
// nobody when the server refused.
void tst_MainTitleBar::logInOnItsWayShowsNoAccount()
{
    QFETCH(int, answer);
    QFETCH(QString, name);
    QFETCH(int, state);
    VornAuthenOpt::instance()->setUserProfile({QStringLiteral("Ana"), QString(), QString()});
    VornAuthenOpt::instance()->setLoginState(VornAuthenOpt::Account);
    m_bar->updateLoginInfo();
    auto *nameButton = m_bar->findChild<QPushButton *>(QStringLiteral("register"));
    auto *icon = m_bar->findChild<QLabel *>(QStringLiteral("login"));
    QTRY_COMPARE_WITH_TIMEOUT(nameButton->text(), QStringLiteral("Ana"), 2000);
    QSignalSpy refused(LogInWatch::instance(), &LogInWatch::refused);

    trigger(2);
    QVERIFY(LogInWatch::instance()->isPending());
    QCOMPARE(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::NotLoggedIn));
    QCOMPARE(nameButton->text(), QStringLiteral("登录中…"));
    QCOMPARE(icon->text(), QStringLiteral("登录"));
    QVERIFY(!m_bar->chatButton()->isEnabled());

    emit DataController::instance()->logInAnswered(answer, QStringLiteral("账号已被停用"));
    QTRY_COMPARE_WITH_TIMEOUT(nameButton->text(), name, 2000);
    QCOMPARE(VornAuthenOpt::instance()->m_loginState, state);
    QVERIFY(!LogInWatch::instance()->isPending());
    QCOMPARE(refused.size(), answer == 0 ? 0 : 1);
    if (answer != 0)
        QCOMPARE(refused.first().first().toString(), QStringLiteral("账号已被停用"));
}

// The login library's "user data changed" (type 15) redraws the user area
// for the state it reports; other types change nothing.
void tst_MainTitleBar::userDataChangeShowsTheLoginState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("holdsProduct");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("payShown");
    QTest::newRow("not logged in") << 0 << false << "登录" << "注册" << true;
    QTest::newRow("anonymous") << 1 << false << "" << "游客" << false;
    QTest::newRow("account without product") << 2 << false << "" << "138XXXX8000" << true;
    QTest::newRow("account with product") << 2 << true << "" << "138XXXX8000" << false;
}

void tst_MainTitleBar::userDataChangeShowsTheLoginState()
{
    QFETCH(int, state);
    QFETCH(bool, holdsProduct);
    QFETCH(QString, icon);
    QFETCH(QString, name);
    QFETCH(bool, payShown);
    VornAuthenOpt *authen = VornAuthenOpt::instance();
    auto *nameButton = m_bar->findChild<QPushButton *>(QStringLiteral("register"));
    auto *iconLabel = m_bar->findChild<QLabel *>(QStringLiteral("login"));
    auto *pay = m_bar->findChild<QPushButton *>(QStringLiteral("onlinepay"));
    authen->setUserProfile(state == 1 ? VornAuthenOpt::guestProfile() : VornAuthenOpt::accountProfile(QString()));
    if (holdsProduct)
        authen->setCurrentProduct({QStringLiteral("p1"), QStringLiteral("product")});
    authen->setLoginState(state);

    emit authen->cmdDataResponse(VornAuthenOpt::kUserDataChanged + 1);
    QTest::qWait(50);
    QCOMPARE(nameButton->text(), QStringLiteral("注册"));

    authen->notifyUserDataChanged();
    QTRY_COMPARE_WITH_TIMEOUT(nameButton->text(), name, 2000);
    QCOMPARE(iconLabel->text(), icon);
    QCOMPARE(!pay->isHidden(), payShown);
    if (state != 0) {
        QVERIFY(iconLabel->pixmap() && !iconLabel->pixmap()->isNull());
        QCOMPARE(iconLabel->size(), QSize(28, 28));
    }
}

// A session that ends without a new log-in (state 0 after an account):
// the user area looks as before the first log-in, also when the answer to
// the account's profile query comes after the end; the chat button is off
// and the chat window goes, until the next log-in.
void tst_MainTitleBar::endedSessionShowsNoAccount()
{
    VornAuthenOpt *authen = VornAuthenOpt::instance();
    auto *nameButton = m_bar->findChild<QPushButton *>(QStringLiteral("register"));
    auto *iconLabel = m_bar->findChild<QLabel *>(QStringLiteral("login"));
    auto *pay = m_bar->findChild<QPushButton *>(QStringLiteral("onlinepay"));
    authen->setUserProfile(VornAuthenOpt::accountProfile(QString()));
    authen->setUserPermissions({{QStringLiteral("im")}});
    authen->setLoginState(VornAuthenOpt::Account);
    authen->notifyUserDataChanged();
    QTRY_COMPARE_WITH_TIMEOUT(nameButton->text(), QStringLiteral("138XXXX8000"), 2000);
    m_bar->chatButton()->click();
    QVERIFY(m_bar->chatClient() && m_bar->chatClient()->isVisible());

    // Ended while the next profile answer is still on its way.
    authen->notifyUserDataChanged();
    authen->setLoginState(VornAuthenOpt::NotLoggedIn);
    authen->notifyUserDataChanged();
    QTest::qWait(100);
    QCOMPARE(nameButton->text(), QStringLiteral("注册"));
    QCOMPARE(iconLabel->text(), QStringLiteral("登录"));
    QVERIFY(!iconLabel->pixmap() || iconLabel->pixmap()->isNull());
    QVERIFY(iconLabel->maximumWidth() > 28);
    QVERIFY(!pay->isHidden());
    QVERIFY(!m_bar->chatButton()->isEnabled());
    QVERIFY(!m_bar->chatClient()->isVisible());

    authen->setLoginState(VornAuthenOpt::Account);
    authen->notifyUserDataChanged();
    QTRY_COMPARE_WITH_TIMEOUT(nameButton->text(), QStringLiteral("138XXXX8000"), 2000);
    QVERIFY(m_bar->chatButton()->isEnabled());
    QCOMPARE(iconLabel->size(), QSize(28, 28));
}

// "快捷键列表" opens one window, over the middle of the main window, and
// brings the same one to the front every time.
void tst_MainTitleBar::shortcutListIsOneWindowOverTheMainWindow()
{
    m_window->setGeometry(100, 80, 1000, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    trigger(26);
    QWidget *list = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("KeyPopWnd"))
            list = top;
    }
    QVERIFY(list);
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(list->windowTitle(), QStringLiteral("快捷键列表"));
    const QPoint offset = list->frameGeometry().center() - m_window->frameGeometry().center();
    // The window frame, unknown before the first show, may shift it a little.
    QVERIFY2(qAbs(offset.x()) <= 3 && qAbs(offset.y()) <= 3,
             qPrintable(QStringLiteral("list %1,%2 %3x%4")
                            .arg(list->frameGeometry().x())
                            .arg(list->frameGeometry().y())
                            .arg(list->frameGeometry().width())
                            .arg(list->frameGeometry().height())));
    QTest::keyClick(list, Qt::Key_Escape);
    QTRY_VERIFY(!list->isVisible());
    trigger(26);
    QTRY_VERIFY(list->isVisible());
    int lists = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        lists += top->objectName() == QLatin1String("KeyPopWnd") ? 1 : 0;
    QCOMPARE(lists, 1);
}

void tst_MainTitleBar::avatarClick_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("dialog");
    QTest::newRow("not logged in") << 0 << true;
    QTest::newRow("anonymous") << 1 << true;
    QTest::newRow("account") << 2 << false;
}

void tst_MainTitleBar::avatarClick()
{
    QFETCH(int, state);
    QFETCH(bool, dialog);
    RootFrameSpy login(QStringLiteral("login_dialog"));
    login.setOwner(m_root.get());
    VornAuthenOpt::instance()->setLoginState(state);
    auto *icon = m_bar->findChild<QLabel *>(QStringLiteral("login"));
    QTest::mouseClick(icon, Qt::RightButton);
    QVERIFY(login.messages.isEmpty() && m_root->messages.isEmpty());
    QTest::mouseClick(icon, Qt::LeftButton);
    if (dialog) {
        QCOMPARE(login.messages.size(), 1);
        QCOMPARE(login.messages.first(), Params({{"vorn_cmd", "show_login_dialog"}}));
        QVERIFY(m_root->messages.isEmpty());
    } else {
        QVERIFY(login.messages.isEmpty());
        QCOMPARE(m_root->messages.size(), 1);
        QCOMPARE(m_root->messages.first(),
                 Params({{"vorn_cmd", "root_switch_page"}, {"child_wnd_id", "0"}, {"page_id", "12"}}));
    }
}

void tst_MainTitleBar::bellCommands_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("states");
    QTest::newRow("set") << QStringList{"dingpan_warndone_flag=5"} << 5;
    QTest::newRow("set then remove") << QStringList{"dingpan_warndone_flag=5", "remove_dingpan_warndone_flag=1"} << 4;
    QTest::newRow("no value") << QStringList{"dingpan_warndone_flag=5", "dingpan_warndone_flag"} << 5;
    QTest::newRow("not a number") << QStringList{"dingpan_warndone_flag=5", "dingpan_warndone_flag=x"} << 5;
    QTest::newRow("unknown command") << QStringList{"dingpan_warndone_flag=5", "no_such_cmd=0"} << 5;
}

void tst_MainTitleBar::bellCommands()
{
    QFETCH(QStringList, commands);
    QFETCH(int, states);
    for (const QString &c : commands) {
        Params p{{"vorn_cmd", c.section('=', 0, 0)}};
        if (c.contains('='))
            p["msg_param_int"] = c.section('=', 1);
        m_root->sendMessage(QStringLiteral("root_frame//maintitlebar"), p);
    }
    auto *bell = m_bar->findChild<BellButton *>(QStringLiteral("dingpanbutton"));
    QVERIFY(bell);
    QCOMPARE(bell->states(), states);
}

void tst_MainTitleBar::bellClickAsksForTheAlertDialog()
{
    RootFrameSpy helper(QStringLiteral("dingpan_helper"));
    helper.setOwner(m_root.get());
    m_bar->findChild<BellButton *>(QStringLiteral("dingpanbutton"))->click();
    QCOMPARE(helper.messages.size(), 1);
    QCOMPARE(helper.messages.first(), Params({{"vorn_cmd", "show_dingpan_dlg"}}));
}

void tst_MainTitleBar::miniCommandShowsTheMiniWindow()
{
    m_root->sendMessage(QStringLiteral("root_frame//maintitlebar"),
                        {{"vorn_cmd", "dingpan_warndone_flag"}, {"msg_param_int", "3"}});
    m_root->sendMessage(QStringLiteral("root_frame//maintitlebar"), {{"vorn_cmd", "show_mini_dlg"}});
    MiniMornitorWnd *mini = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if ((mini = qobject_cast<MiniMornitorWnd *>(w)))
            break;
    QVERIFY(mini);
    QVERIFY(mini->isVisible());
    QCOMPARE(mini->dingPanStates(), 3);
    m_root->sendMessage(QStringLiteral("root_frame//maintitlebar"),
                        {{"vorn_cmd", "remove_dingpan_warndone_flag"}, {"msg_param_int", "1"}});
    QCOMPARE(mini->dingPanStates(), 2);
    // The main window may be away; the bus command never minimises it.
    QVERIFY(!m_window->isMinimized());
}

void tst_MainTitleBar::linkDownClearsTheBell()
{
    auto *bell = m_bar->findChild<BellButton *>(QStringLiteral("dingpanbutton"));
    m_root->sendMessage(QStringLiteral("root_frame//maintitlebar"),
                        {{"vorn_cmd", "dingpan_warndone_flag"}, {"msg_param_int", "6"}});
    m_bar->onNetIoReady(true);
    QCOMPARE(bell->states(), 6);
    m_bar->onNetIoReady(false);
    QCOMPARE(bell->states(), 0);
}


void tst_MainTitleBar::rowInOrder()
{
    QStringList row;
    QLayout *layout = m_bar->layout();
    QVERIFY(layout);
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget())
            row << (qobject_cast<VornLine *>(w) ? QStringLiteral("|") : w->objectName());
        else if (QSpacerItem *gap = item->spacerItem())
            row << (gap->expandingDirections() ? QStringLiteral("stretch") : QString::number(gap->sizeHint().width()));
    }
    QCOMPARE(row, (QStringList{"14", "login", "14", "register", "15", "message", "12", "|", "12", "backtrack",
                               "stretch", "stretch", "dingpanbutton", "titlemenubar", "imButton", "onlinepay",
                               "5", "|", "13", "mini", "13", "|", m_bar->windowControlBox()->objectName()}));
    QVERIFY(m_bar->findChild<QPushButton *>(QStringLiteral("message"))->isHidden());
    auto *service = m_bar->findChild<QFrame *>(QStringLiteral("customerservice"));
    QVERIFY(service);
    QCOMPARE(service->size(), QSize(165, 68));
    QVERIFY(!service->isVisible());
}

void tst_MainTitleBar::backButtonReturnsToThePreviousPage()
{
    RootFrameSpy page(QStringLiteral("quote_page"));
    page.setOwner(m_root.get());
    m_root->sendMessage(QStringLiteral("root_frame//quote_page"), {{"vorn_cmd", "show"}, {"code", "sh600000"}}, true);
    m_root->sendMessage(QStringLiteral("root_frame//quote_page"), {{"vorn_cmd", "show"}, {"code", "sz000001"}}, true);
    QCOMPARE(page.messages.size(), 2);
    auto *back = m_bar->findChild<QPushButton *>(QStringLiteral("backtrack"));
    QVERIFY(back && back->text().isEmpty());
    back->click();
    QCOMPARE(page.messages.size(), 3);
    QCOMPARE(page.messages.last(), Params({{"vorn_cmd", "show"}, {"code", "sh600000"}}));
}

void tst_MainTitleBar::profileCommands()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("head.png"));
    QVERIFY(image.save(path));
    VornAuthenOpt::instance()->setUserProfile({QStringLiteral("Nick"), QStringLiteral("13912345678"), path});
    auto *name = m_bar->findChild<QPushButton *>(QStringLiteral("register"));
    auto *icon = m_bar->findChild<QLabel *>(QStringLiteral("login"));
    const QString before = name->text();
    m_root->sendMessage(QStringLiteral("root_frame//maintitlebar"), {{"vorn_cmd", "updateHeader"}});
    QCOMPARE(name->text(), before);
    QVERIFY(icon->pixmap() && !icon->pixmap()->isNull());
    QCOMPARE(icon->pixmap()->size(), QSize(28, 28));
    // The avatar is a disc: the corner stays clear, the middle takes the picture.
    const QImage shown = icon->pixmap()->toImage();
    QCOMPARE(qAlpha(shown.pixel(0, 0)), 0);
    QCOMPARE(QColor(shown.pixel(14, 14)).red(), 255);
    m_root->sendMessage(QStringLiteral("root_frame//maintitlebar"), {{"vorn_cmd", "updateNickName"}});
    QCOMPARE(name->text(), QStringLiteral("Nick"));
}

// With the program's pool running, as the main window starts it, the head
// the profile names is read there: the disc is empty at once, whatever the
// file costs to walk, and takes the picture when it comes.
void tst_MainTitleBar::profileHeadIsReadOnAWorker()
{
    ThreadPool::GetInstance()->Init(2);
    QTemporaryDir dir;
    const QString costly = HeavyPictures::make(dir.path(), QStringLiteral("ico-repeat-250"));
    QVERIFY(!costly.isEmpty());
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("head.png"));
    QVERIFY(image.save(path));
    auto *icon = m_bar->findChild<QLabel *>(QStringLiteral("login"));
    QVERIFY(icon);
    // The empty round is drawn without a word from Qt.
    const WarningCatcher warnings;
    for (const QString &head : {costly, path}) {
        VornAuthenOpt::instance()->setUserProfile({QStringLiteral("Nick"), QStringLiteral("13912345678"), head});
        const qint64 guiMs = ThreadCpu::msOf([&] {
            m_root->sendMessage(QStringLiteral("root_frame//maintitlebar"), {{"vorn_cmd", "updateHeader"}});
        });
        QVERIFY2(guiMs <= 200, QByteArray::number(guiMs));
        QVERIFY(icon->pixmap() && !icon->pixmap()->isNull());
        QCOMPARE(icon->pixmap()->size(), QSize(28, 28));
        QCOMPARE(qAlpha(icon->pixmap()->toImage().pixel(14, 14)), 0);
    }
    QVERIFY2(warnings.caught().isEmpty(), qPrintable(warnings.caught().join(QLatin1Char('\n'))));
    // Only the head asked last is drawn.
    QTRY_VERIFY_WITH_TIMEOUT(QColor(icon->pixmap()->toImage().pixel(14, 14)).red() == 255, 60000);
    QCOMPARE(qAlpha(icon->pixmap()->toImage().pixel(0, 0)), 0);
}

// Two heads asked for in turn, the first slower to read: once both reads
// are back, the round shows the second, whichever came last; a head that
// comes after the log-out is no one's.
void tst_MainTitleBar::onlyTheHeadAskedLastIsDrawn()
{
    ThreadPool::GetInstance()->Init(2);
    QTemporaryDir dir;
    // Noise: a large file that takes its time to inflate.
    QImage slowImage(1400, 1400, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < slowImage.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(slowImage.scanLine(y));
        for (int x = 0; x < slowImage.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = qRgb(0, (seed >> 8) & 0x3f, 0xc0 + ((seed >> 16) & 0x3f));
        }
    }
    const QString slow = dir.filePath(QStringLiteral("slow.png"));
    QVERIFY(slowImage.save(slow));
    QImage fastImage(64, 64, QImage::Format_ARGB32);
    fastImage.fill(Qt::red);
    const QString fast = dir.filePath(QStringLiteral("fast.png"));
    QVERIFY(fastImage.save(fast));
    auto *icon = m_bar->findChild<QLabel *>(QStringLiteral("login"));
    auto *loader = m_bar->findChild<OutsidePictureLoader *>();
    QVERIFY(icon && loader);
    const auto middle = [icon] {
        return icon->pixmap() ? QColor(icon->pixmap()->toImage().pixel(14, 14)) : QColor();
    };

    for (const QString &head : {slow, fast}) {
        VornAuthenOpt::instance()->setUserProfile({QStringLiteral("Nick"), QStringLiteral("13912345678"), head});
        m_root->sendMessage(QStringLiteral("root_frame//maintitlebar"), {{"vorn_cmd", "updateHeader"}});
    }
    QTRY_COMPARE_WITH_TIMEOUT(loader->pendingCount(), 0, 60000);
    QCoreApplication::processEvents();
    QCOMPARE(middle().red(), 255);
    QCOMPARE(middle().blue(), 0);

    // The other way round: the quick head asked first comes back first, and
    // is not drawn, as it is no longer the head asked for.
    for (const QString &head : {fast, slow}) {
        VornAuthenOpt::instance()->setUserProfile({QStringLiteral("Nick"), QStringLiteral("13912345678"), head});
        m_root->sendMessage(QStringLiteral("root_frame//maintitlebar"), {{"vorn_cmd", "updateHeader"}});
    }
    QTRY_COMPARE_WITH_TIMEOUT(loader->pendingCount(), 0, 60000);
    QCoreApplication::processEvents();
    QCOMPARE(middle().red(), 0);
    QVERIFY2(middle().blue() >= 0xc0, qPrintable(middle().name()));

    // Asked, then the session ends before it comes.
    VornAuthenOpt::instance()->setUserProfile({QStringLiteral("Nick"), QStringLiteral("13912345678"), slow});
    m_root->sendMessage(QStringLiteral("root_frame//maintitlebar"), {{"vorn_cmd", "updateHeader"}});
    VornAuthenOpt::instance()->setLoginState(VornAuthenOpt::NotLoggedIn);
    VornAuthenOpt::instance()->notifyUserDataChanged();
    QTRY_COMPARE_WITH_TIMEOUT(loader->pendingCount(), 0, 60000);
    QCoreApplication::processEvents();
    QCOMPARE(icon->text(), QStringLiteral("登录"));
    QVERIFY(!icon->pixmap() || icon->pixmap()->isNull());
}

void tst_MainTitleBar::chatButtonInTheRow()
{
    auto *button = m_bar->findChild<Imx::KesChatIndButton *>(QStringLiteral("imButton"));
    QVERIFY(button);
    QCOMPARE(m_bar->chatButton(), button);
    QCOMPARE(button->text(), QStringLiteral("青语"));
    QVERIFY(button->QPushButton::text().isEmpty());
    QCOMPARE(button->minimumWidth(), 50);
    QCOMPARE(button->maximumWidth(), 50);
    QCOMPARE(button->parentWidget(), m_bar);
    QVERIFY(!button->hasUnreadForTest());
    QCOMPARE(button->blinkTimerIdForTest(), -1);
    // Nothing is created before the first click.
    QVERIFY(!m_bar->chatClient());
}

// The permission code held at each click, in order, each click checked: the
// chat window with "im", else the customer-service card. The chat window is
// the dearest thing to build here in the sanitizer build, so one walk goes
// through every change from one click to the next: the first click without
// the permission, another code only while the card is up, the permission
// gained while the card is up, held at two clicks in a row, lost while the
// window is open and gained again. (The first click with the permission is
// the one of endedSessionShowsNoAccount.) On the same window then: the link
// going down hides it and turns the button off, the first click once the
// link is back shows the same window again, and it goes with the bar.
void tst_MainTitleBar::chatEntryByPermission()
{
    const QStringList clicks{"", "l2", "im", "im", "", "im"};
    m_window->resize(1200, 80);
    m_window->move(40, 30);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    Imx::KesChatIndButton *button = m_bar->chatButton();
    Imx::KesChatClient *first = nullptr;
    for (const QString &code : clicks) {
        QList<VornAuthen::PermissionItem> items;
        if (!code.isEmpty())
            items.append({code});
        VornAuthenOpt::instance()->setUserPermissions(items);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY2(m_bar->chatClient(), qPrintable(code));
        if (!first)
            first = m_bar->chatClient();
        // One window for the bar's whole life, without a parent.
        QCOMPARE(m_bar->chatClient(), first);
        QVERIFY(!first->parent());
        const bool chatShown = code == QLatin1String("im");
        QVERIFY2(first->isVisible() == chatShown, qPrintable(code));
        QVERIFY2(m_bar->serviceMenu()->isVisible() == !chatShown, qPrintable(code));
        if (chatShown) {
            QCOMPARE(first->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowNoState);
            // Shown through afterActive: the empty chat cache folds the history toggle.
            QVERIFY(first->zgWnd()->conversationPanel()->toggleButton()->isHidden());
        } else {
            // Directly under the button, left up for the next click.
            // The offscreen platform gives every top-level window, pop-ups too, a
            // 2 px frame and places the frame where the pop-up was first moved
            // to; shown again, the window itself.
            QMenu *menu = m_bar->serviceMenu();
            const QMargins frame = menu->windowHandle() ? menu->windowHandle()->frameMargins() : QMargins();
            const QPoint under = button->mapToGlobal(QPoint(0, 0)) + QPoint(0, button->height() - 1);
            QVERIFY2(menu->pos() == under || menu->pos() - QPoint(frame.left(), frame.top()) == under,
                     qPrintable(QStringLiteral("%1: card at %2,%3, button's foot at %4,%5")
                                    .arg(code, QString::number(menu->pos().x()), QString::number(menu->pos().y()),
                                         QString::number(under.x()), QString::number(under.y()))));
            auto *service = m_bar->findChild<QFrame *>(QStringLiteral("customerservice"));
            QVERIFY(service->isVisible());
        }
    }
    m_bar->serviceMenu()->hide();

    Imx::KesChatClient *chat = first;
    QVERIFY(chat->isVisible());
    Imx::UserConverstationPanel *column = chat->zgWnd()->conversationPanel();
    column->toggleButton()->show();
    m_bar->onNetIoReady(false);
    QVERIFY(!chat->isVisible());
    QVERIFY(!m_bar->chatButton()->hasUnreadForTest());
    QCOMPARE(m_bar->chatButton()->blinkTimerIdForTest(), -1);
    // Without the link the button is off and says why; a click does nothing.
    QVERIFY(!m_bar->chatButton()->isEnabled());
    QVERIFY2(m_bar->chatButton()->toolTip().contains(QStringLiteral("连接")), qPrintable(m_bar->chatButton()->toolTip()));
    QTest::mouseClick(m_bar->chatButton(), Qt::LeftButton);
    QVERIFY(!chat->isVisible());
    // The link back, reopening activates the page again.
    m_bar->onNetIoReady(true);
    QVERIFY(m_bar->chatButton()->isEnabled());
    QVERIFY(m_bar->chatButton()->toolTip().isEmpty());
    m_bar->chatButton()->click();
    QVERIFY(chat->isVisible());
    QVERIFY(column->toggleButton()->isHidden());
    QCOMPARE(m_bar->chatClient(), chat);

    // The chat window, without a parent, goes with the bar.
    QPointer<Imx::KesChatClient> kept = chat;
    m_window.reset();
    m_bar = nullptr;
    QVERIFY(kept.isNull());
}

void tst_MainTitleBar::chatCaptionAtReady_data()
{
    QTest::addColumn<QString>("permission");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("caption");
    QTest::newRow("ready with im") << "im" << true << "青语";
    QTest::newRow("ready without im") << "" << true << "客服";
    QTest::newRow("ready with another code") << "l2" << true << "客服";
    // Not ready keeps the caption of the last ready.
    QTest::newRow("not ready with im") << "im" << false << "客服";
    QTest::newRow("not ready without im") << "" << false << "青语";
}

void tst_MainTitleBar::chatCaptionAtReady()
{
    QFETCH(QString, permission);
    QFETCH(bool, ready);
    QFETCH(QString, caption);
    // The caption before: the other one, set by a ready with the other permission.
    VornAuthenOpt::instance()->setUserPermissions(permission == QLatin1String("im")
                                                      ? QList<VornAuthen::PermissionItem>{}
                                                      : QList<VornAuthen::PermissionItem>{{QStringLiteral("im")}});
    m_bar->onNetIoReady(true);
    QList<VornAuthen::PermissionItem> items;
    if (!permission.isEmpty())
        items.append({permission});
    VornAuthenOpt::instance()->setUserPermissions(items);
    m_bar->onNetIoReady(ready);
    QCOMPARE(m_bar->chatButton()->text(), caption);
}

// A start without a server: the link never comes, and the chat button is
// off from the first, saying why.
void tst_MainTitleBar::chatButtonWaitsForTheLink()
{
    QWidget window;
    auto *bar = new MainTitleBar(&window, QStringLiteral("othertitlebar"));
    bar->createTitleBar(&window);
    VornAuthenOpt *authen = VornAuthenOpt::instance();
    authen->setUserPermissions({{QStringLiteral("im")}});
    authen->setLoginState(VornAuthenOpt::Anonymous);
    authen->notifyUserDataChanged();
    QTRY_VERIFY_WITH_TIMEOUT(!bar->chatButton()->toolTip().isEmpty(), 2000);
    QVERIFY(!bar->chatButton()->isEnabled());
    QVERIFY2(bar->chatButton()->toolTip().contains(QStringLiteral("连接")), qPrintable(bar->chatButton()->toolTip()));
    QTest::mouseClick(bar->chatButton(), Qt::LeftButton);
    QVERIFY(!bar->chatClient());
    bar->onNetIoReady(true);
    QVERIFY(bar->chatButton()->isEnabled());
    bar->chatButton()->click();
    QVERIFY(bar->chatClient() && bar->chatClient()->isVisible());
}

void tst_MainTitleBar::manualWithoutAddressSaysSo()
{
    UrlCapture capture;
    ModalHelpers::ExecHookScope hook(QDialog::Rejected);
    // No address to be had: the query fails.
    trigger(23);
    QTRY_COMPARE_WITH_TIMEOUT(hook.seen(), QStringList{"ProductManualDialog"}, 2000);
    QVERIFY(capture.urls().isEmpty());
    // The next click asks again, and an address then opens.
    VornAuthenOpt::instance()->setManualPcUrl(QStringLiteral("https://a.example/m"));
    trigger(23);
    QTRY_COMPARE_WITH_TIMEOUT(capture.urls().size(), 1, 2000);
    QCOMPARE(hook.seen(), QStringList{"ProductManualDialog"});
}

void tst_MainTitleBar::manualWithoutBrowserShowsItsAddress()
{
    // No handler and no browser on the path: the desktop cannot open it.
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    qputenv("PATH", QFile::encodeName(empty.path()));
    const QString address = QStringLiteral("http://127.0.0.1:9/manual.html");
    QString shown;
    ModalHelpers::ExecHookScope hook([&shown](BaseDialog *dialog) {
        if (auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("manualAddress")))
            shown = field->selectedText();
        return int(QDialog::Rejected);
    });
    VornAuthenOpt::instance()->setManualPcUrl(address);
    trigger(23);
    QTRY_COMPARE_WITH_TIMEOUT(hook.seen(), QStringList{"ProductManualDialog"}, 2000);
    qputenv("PATH", path);
    QCOMPARE(shown, address);
}

void tst_MainTitleBar::miniRestoreBringsTheMainWindowBack()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    auto *miniButton = m_bar->findChild<QPushButton *>(QStringLiteral("mini"));
    QVERIFY(miniButton);
    miniButton->click();
    QTRY_VERIFY(m_window->isMinimized());
    MiniMornitorWnd *mini = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if ((mini = qobject_cast<MiniMornitorWnd *>(w)))
            break;
    QVERIFY(mini);
    QVERIFY(mini->isVisible());
    QVERIFY(!mini->windowTitle().isEmpty());
    mini->findChild<QPushButton *>(QStringLiteral("maxiMize"))->click();
    QTRY_VERIFY(!m_window->isMinimized());
    QVERIFY(m_window->isVisible());
    QVERIFY(!mini->isVisible());
}

QTEST_MAIN(tst_MainTitleBar)
#include "tst_maintitlebar.moc"

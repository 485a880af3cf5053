/*
 * Sends string maps to a main window inside the test process, as its pages would over the bus, and
 * checks what each command leads to. Before each test the process-wide objects are reset and a
 * container of recording pages is put behind the page helper, so a test builds its window only
 * after that. Effects are then read from the pages' records, the log of outside calls, the
 * captured Qt messages, the texts of answered dialogs or the widgets themselves. Those logs are
 * process-wide, so tests often clear them once the window stands, just before the command they
 * look at. Page switches and log-in answers take effect later than the call that starts them and
 * are polled for.
 */
#include "vornmainwnd.h"
#include "maincompent/maintitlebar.h"

#include "vornguidewnd.h"
#include "vornpagehelper.h"
#include "picturecost.h"

#include "alltimedealdialog.h"
#include "any.h"
#include "basedialog.h"
#include "basepage.h"
#include "componentdialogs.h"
#include "custommsgbox.h"
#include "detailpageparam.h"
#include "ioccontainer.h"
#include "loginwatch.h"
#include "datacontroller/datacontroller.h"
#include "outsidecalllog.h"
#include "smallcontrols.h"
#include "titlebar.h"
#include "threadpool/threadpool.h"
#include "vorncfg.h"
#include "vornauthenopt.h"
#include "vornflexiblewebdlg.h"
#include "vorninfodialogs.h"
#include "zxstockgroupopt.h"

#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QPushButton>
#include <QMenuBar>
#include <QMenu>
#include <QtTest>
#include <QSignalSpy>

#include <memory>

#include <sys/stat.h>

using Params = std::map<QString, QString>;
// Lets the map be a column of a test table and be fetched by QFETCH. The alias is needed here: the
// comma in the map's own type would split the macro's argument in two.
Q_DECLARE_METATYPE(Params)

namespace {

// Upper limit for a page switch to be applied. The wait polls, so a quick switch does not cost the
// full time.
constexpr int kApplyTimeoutMs = 3000;
const QString kToken = QStringLiteral("tok3n5ecret");
const QString kMcgpBase = QStringLiteral("https://pages.example.test/mcgp/");

// Every Qt message of the process; the crash log is fed from the same handler.
QStringList g_messages;
// The handler that was in place before captureMessage. It is set by initTestCase and put back by
// cleanupTestCase.
QtMessageHandler g_previous = nullptr;
// Keeps the text and hands the message on, so the test's normal output still shows it.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_messages.append(text);
    // Still null if a message comes between the installing of this handler and the storing of the
    // old one.
    if (g_previous)
        g_previous(type, context, text);
}

// One delivery of parameters to a page: which page got it, and what it got.
struct PageRecord
{
    QString name;
    DetailPageParam param;
};

// Takes the place of each real page the window asks the container for. All the pages write into
// one list, so its order is the order of delivery across pages, and a count of one proves that no
// other page was reached.
class RecordingPage : public BasePage
{
public:
    RecordingPage(QWidget *parent, const QString &name, QList<PageRecord> *records)
        : BasePage(parent, name)
        , m_name(name)
        , m_records(records)
    {
    }
    void recvParam(const DetailPageParam &param, bool) override { m_records->append({m_name, param}); }

private:
    QString m_name;
    // Belongs to the test object and is not owned here; it has to outlive the page.
    QList<PageRecord> *m_records;
};

// Stands at a bus path below the main window and keeps what reaches it.
class BusSpy : public VornObject
{
public:
    explicit BusSpy(const QString &name)
        : VornObject(name)
    {
    }
    // The message is stored before the hook runs, so the hook can already see it. The hook runs
    // inside this call, which lets a test change the log-in state while the sender is still
    // waiting for its message to be handled.
    void onMessage(const QString &sender, const Params &params) override
    {
        senders.append(sender);
        received.append(params);
        if (onReceive)
            onReceive();
    }
    // The asks for the log-in dialog among what came: a broadcast to every
    // object (a change of user, say) reaches the spy too.
    int dialogAsks() const
    {
        // Each match adds 1 and anything else adds 0. A message without a command is skipped by
        // the check against end(), so an ask, a broadcast and an empty map together count as 1.
        int asks = 0;
        for (const Params &params : received) {
            const auto it = params.find(QStringLiteral("vorn_cmd"));
            asks += it != params.end() && it->second == QLatin1String("show_login_dialog");
        }
        return asks;
    }
    // Entry i here belongs to entry i of the senders.
    QList<Params> received;
    QStringList senders;
    // May stay empty; then messages are only recorded.
    std::function<void()> onReceive;
};

// Answers every modal box and chooser while it lives; keeps their texts.
class DialogAnswers
{
public:
    // The hook is global and holds this object's address, so only one of these may live at a time:
    // the end of either would remove the hook for both. The argument is the result for choosers
    // only; message boxes get Ok whatever it is.
    explicit DialogAnswers(int chooserResult = QDialog::Accepted)
    {
        BaseDialog::setExecHook([this, chooserResult](BaseDialog *dialog) {
            // Message boxes are told apart first, because they are kept as "title|text" and
            // answered in their own way. Any other dialog is kept by its class name.
            if (auto *box = qobject_cast<CustomMsgBox *>(dialog)) {
                boxes.append(box->getTilte()->titleLabel()->text() + QLatin1Char('|') + box->label()->text());
                return int(QMessageBox::Ok);
            }
            dialogs.append(QString::fromLatin1(dialog->metaObject()->className()));
            return chooserResult;
        });
    }
    // Without this the next dialog would call into an object that is gone.
    ~DialogAnswers() { BaseDialog::setExecHook(nullptr); }
    QStringList boxes;
    QStringList dialogs;
};

// Finds the warning popups that exist now, hidden ones too, since they are top-level windows and
// not found below the main window.
QList<StockWaringDetailWidget *> popups()
{
    QList<StockWaringDetailWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *p = qobject_cast<StockWaringDetailWidget *>(w))
            found.append(p);
    }
    return found;
}

// Builds a command message from a copy of the other keys. The name is written last, so it wins
// over a command already in them.
Params cmd(const QString &name, const Params &rest = {})
{
    Params p = rest;
    p[QStringLiteral("vorn_cmd")] = name;
    return p;
}

} // namespace

// QtTest runs a test once for each row of its _data slot, with init() before and cleanup() after
// every row, so no row may count on what an earlier one left.
class tst_MainWndCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void pageParamFromMessage_data();
    void pageParamFromMessage();
    void switchPageReachesThePage();
    void switchWithoutPageIdDoesNothing();
    void unknownOrMissingCommandIsIgnored();
    void pageIdQuery();
    void infoWebType_data();
    void infoWebType();
    void liveTools_data();
    void liveTools();
    void liveToolsToggleAfterTheStripClosedItself();
    void mcgpUrl_data();
    void mcgpUrl();
    void mcgpOpensWithToken();
    void mcgpWithoutPermission();
    void mcgpAnonymous_data();
    void mcgpAnonymous();
    void mcgpAfterTheServersAnswer_data();
    void mcgpAfterTheServersAnswer();
    void mcgpAnswerAfterTheWindowWent();
    void pointParam_data();
    void pointParam();
    void popupPerMessage();
    void watchList_data();
    void watchList();
    void allTimeDeal();
    void guideShowsItsImage();
    void guidePictureFromOutside_data();
    void guidePictureFromOutside();
    void backReturnsToThePreviousPage();
    void watchListReloadAndBanner();
    void closingDestroysAllTimeDeal();

private:
    // Lives from init() to cleanup(). The page helper reaches it through a plain pointer, so it
    // may go only after the helper's source is cleared.
    std::unique_ptr<IocContainer> m_ioc;
    // Filled by the pages through the pointer they were given. Tests that count entries clear it
    // after the window's first page has come up.
    QList<PageRecord> m_records;
};

void tst_MainWndCommands::initTestCase()
{
    // Done once, before the first window exists, so messages from building a window are caught as
    // well.
    g_previous = qInstallMessageHandler(captureMessage);
}

// The log-in, the stock groups and the settings are singletons that outlive a test. Without the
// reset, an account or permission set by one test would decide the path taken in the next.
void tst_MainWndCommands::init()
{
    LogInWatch::instance()->forget();
    OutsideCallLog::clear();
    g_messages.clear();
    m_records.clear();
    VornAuthenOpt::instance()->resetForTest();
    ZXStockGroupOpt::instance()->resetForTest();
    // The base of the addresses that the mcgp tests expect; the telephone number set after it
    // turns up in the text of the box shown without permission.
    Vorncfg::getInstance()->setProductCfg(QStringLiteral("mcgp"), kMcgpBase);
    Vorncfg::getInstance()->setProductCfg(QStringLiteral("service_tel"), QStringLiteral("400-123-4567"));
    m_ioc = std::make_unique<IocContainer>();
    // These are the keys the window's pages are created by. The name handed to the creator is a
    // different one: the page made for "StockDetailPage" records itself as "stock_detail_page".
    for (const char *name : {"HomePage", "OptionStockPage", "QuoteListPage", "StockDetailPage"}) {
        m_ioc->registerCreator(name, [this](QWidget *parent, QString pageName) {
            return new RecordingPage(parent, pageName, &m_records);
        });
    }
    // The source captures a plain pointer, not the owning one, so it is valid only until cleanup()
    // resets the container.
    IocContainer *ioc = m_ioc.get();
    VornPageHelper::setIocSource([ioc] { return ioc; });
}

// Runs after a failed test too, so nothing here relies on the test having reached its end.
void tst_MainWndCommands::cleanup()
{
    BaseDialog::setExecHook(nullptr);
    // Popups are top-level and can outlast the test that opened them. Left alive, they would be
    // counted by the next call of popups().
    qDeleteAll(popups());
    // Before the container is reset, since the source would otherwise return a pointer to a
    // deleted object.
    VornPageHelper::setIocSource(nullptr);
    m_ioc.reset();
}

void tst_MainWndCommands::cleanupTestCase()
{
    qInstallMessageHandler(g_previous);
    // The pool serves the whole process, so it is ended once after the last test and not in
    // cleanup().
    ThreadPool::GetInstance()->UnInit();
}

// The rows separate a missing key from an unreadable one: missing gives -1, unreadable gives 0.
void tst_MainWndCommands::pageParamFromMessage_data()
{
    QTest::addColumn<Params>("message");
    QTest::addColumn<QString>("stock");
    QTest::addColumn<QList<int>>("numbers"); // period, child, third child, from child
    QTest::addColumn<qint64>("timeNumber");
    QTest::addColumn<QString>("winners");
    // The time number is 2 to the power of 40, too large for 32 bits, so a reading through int
    // would fail here.
    QTest::newRow("all keys") << Params{{"stock_id", "SZ000001"}, {"period_type", "5"}, {"child_wnd_id", "2"},
                                        {"third_child_wnd_id", "7"}, {"from_child_wnd_id", "1"},
                                        {"time_number", "1099511627776"}, {"winners_list_id", "w9"}}
                              << "SZ000001" << QList<int>{5, 2, 7, 1} << qint64(1099511627776LL) << "w9";
    QTest::newRow("none") << Params{} << QString() << QList<int>{-1, -1, -1, -1} << qint64(-1) << QString();
    // "0x10" has to give 0, which shows that numbers are read as decimal without looking at a
    // prefix. The two keys left out stay at -1 in the same row.
    QTest::newRow("not numbers") << Params{{"period_type", "x"}, {"child_wnd_id", "0x10"}, {"time_number", "soon"}}
                                 << QString() << QList<int>{0, 0, -1, -1} << qint64(0) << QString();
    QTest::newRow("negative time") << Params{{"time_number", "-1099511627776"}} << QString()
                                   << QList<int>{-1, -1, -1, -1} << qint64(-1099511627776LL) << QString();
}

void tst_MainWndCommands::pageParamFromMessage()
{
    QFETCH(Params, message);
    QFETCH(QString, stock);
    QFETCH(QList<int>, numbers);
    QFETCH(qint64, timeNumber);
    QFETCH(QString, winners);
    const DetailPageParam param = VornMainWnd::pageParamFromMessage(message);
    QCOMPARE(param.stockId, stock);
    // The outer brackets keep the commas of the braced list from being taken as further arguments
    // of the macro.
    QCOMPARE((QList<int>{param.periodType, param.childWndId, param.thirdChildWndId, param.fromChildWndId}), numbers);
    QCOMPARE(param.timeNumber, timeNumber);
    QCOMPARE(param.winnersListId, winners);
    // No key of the message fills this field, so it keeps -1 in every row. The whole message
    // travels along in params, which is where a page finds keys that have no field of their own.
    QCOMPARE(param.reserved, -1);
    QCOMPARE(param.params, message);
}

void tst_MainWndCommands::switchPageReachesThePage()
{
    VornMainWnd wnd;
    // The window goes to page 0 by itself some time after it is built. Only when that has happened
    // are the records cleared; otherwise that first delivery could be counted along with the
    // switch.
    QTRY_COMPARE_WITH_TIMEOUT(wnd.pageHelper()->currentPageId(), 0, kApplyTimeoutMs);
    m_records.clear();
    g_messages.clear();
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("root_switch_page"),
                                              {{"page_id", "3"}, {"stock_id", "SZ000001"}, {"child_wnd_id", "2"},
                                               {"time_number", "1099511627776"}}));
    QTRY_COMPARE_WITH_TIMEOUT(wnd.pageHelper()->currentPageId(), 3, kApplyTimeoutMs);
    QCOMPARE(m_records.size(), 1);
    QCOMPARE(m_records.first().name, QStringLiteral("stock_detail_page"));
    QCOMPARE(m_records.first().param.stockId, QStringLiteral("SZ000001"));
    QCOMPARE(m_records.first().param.childWndId, 2);
    QCOMPARE(m_records.first().param.timeNumber, qint64(1099511627776LL));
    // The whole line is compared, so the page's name, its number and the child's number are all
    // part of what the log must show.
    QVERIFY2(g_messages.contains(QStringLiteral("切换页面 主页面:个股(3) 子页面:(2)")), qPrintable(g_messages.join('\n')));
}

void tst_MainWndCommands::switchWithoutPageIdDoesNothing()
{
    VornMainWnd wnd;
    QTRY_COMPARE_WITH_TIMEOUT(wnd.pageHelper()->currentPageId(), 0, kApplyTimeoutMs);
    m_records.clear();
    g_messages.clear();
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("root_switch_page"), {{"stock_id", "SZ000001"}}));
    // There is no event to poll for when nothing should happen, so the test gives a wrong switch
    // this long to show up.
    QTest::qWait(700);
    QCOMPARE(wnd.pageHelper()->currentPageId(), 0);
    QVERIFY(m_records.isEmpty());
    for (const QString &line : g_messages)
        QVERIFY(!line.contains(QStringLiteral("切换页面")));
}

// Three ways not to match: no command at all, a command differing only in letter case from the
// real live_tools_show, and an unknown name. The first two carry otherwise usable keys, so only
// the command can be what stops them.
void tst_MainWndCommands::unknownOrMissingCommandIsIgnored()
{
    VornMainWnd wnd;
    // Cleared after the window is built, so that calls made by its construction are not held
    // against the messages.
    OutsideCallLog::clear();
    wnd.onMessage(QStringLiteral("test"), {{"page_id", "2"}, {"vorn_show_hide_falg", "1"}});
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("Live_Tools_Show"), {{"vorn_show_hide_falg", "1"}}));
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("no_such_cmd")));
    QVERIFY(OutsideCallLog::entries().isEmpty());
}

void tst_MainWndCommands::pageIdQuery()
{
    VornMainWnd wnd;
    Params query{{"vorn_get", "page_id"}};
    Any before;
    // Asked right after construction, before the first page is applied. The query is answered with
    // true, but the value stays null.
    QVERIFY(wnd.onProcessGetMessage(QStringLiteral("test"), query, before));
    QVERIFY(before.IsNull());
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("root_switch_page"), {{"page_id", "2"}}));
    QTRY_COMPARE_WITH_TIMEOUT(wnd.pageHelper()->currentPageId(), 2, kApplyTimeoutMs);
    Any after;
    QVERIFY(wnd.onProcessGetMessage(QStringLiteral("test"), query, after));
    QCOMPARE(after.AnyCast<int>(), 2);
    Params other{{"vorn_get", "stock_id"}};
    Any untouched;
    // An unknown key is also answered with true, so the return value does not tell whether there
    // is a result. A caller has to look at IsNull().
    QVERIFY(wnd.onProcessGetMessage(QStringLiteral("test"), other, untouched));
    QVERIFY(untouched.IsNull());
}

// The number in the message is not the type handed to the dialog: 3 and 5 both become 3, 4 becomes
// 6, 6 becomes 4 and 7 becomes 0. If either the address or the number is missing, the dialog is
// not touched.
void tst_MainWndCommands::infoWebType_data()
{
    QTest::addColumn<Params>("message");
    QTest::addColumn<QStringList>("calls");
    const Params all{{"stock_id", "SH600000"}, {"msg_param_url", "https://x.test/a"}};
    // Works on a copy, so the "no int" row below still gets the shared keys without a type.
    auto with = [&](const QString &type) { Params p = all; p["msg_param_int"] = type; return p; };
    QTest::newRow("3") << with("3") << QStringList{"VornInfoWebDlg::setInfo(SH600000,3)"};
    QTest::newRow("4") << with("4") << QStringList{"VornInfoWebDlg::setInfo(SH600000,6)"};
    QTest::newRow("5") << with("5") << QStringList{"VornInfoWebDlg::setInfo(SH600000,3)"};
    QTest::newRow("6") << with("6") << QStringList{"VornInfoWebDlg::setInfo(SH600000,4)"};
    QTest::newRow("7") << with("7") << QStringList{"VornInfoWebDlg::setInfo(SH600000,0)"};
    QTest::newRow("no url") << Params{{"stock_id", "SH600000"}, {"msg_param_int", "4"}} << QStringList();
    QTest::newRow("no int") << all << QStringList();
}

void tst_MainWndCommands::infoWebType()
{
    QFETCH(Params, message);
    QFETCH(QStringList, calls);
    VornMainWnd wnd;
    OutsideCallLog::clear();
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("infowebdlg_set_info"), message));
    QCOMPARE(OutsideCallLog::entries(), calls);
}

// Only exactly 1 and 0 act. The "x" row matters because a failed conversion to a number gives 0,
// which must not be taken for a wish to hide the strip.
void tst_MainWndCommands::liveTools_data()
{
    QTest::addColumn<Params>("message");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("1") << Params{{"vorn_show_hide_falg", "1"}} << QStringList{"LiveScreenShot::showToolBar"};
    QTest::newRow("0") << Params{{"vorn_show_hide_falg", "0"}} << QStringList{"LiveScreenShot::hideToolBar"};
    QTest::newRow("2") << Params{{"vorn_show_hide_falg", "2"}} << QStringList();
    QTest::newRow("x") << Params{{"vorn_show_hide_falg", "x"}} << QStringList();
    QTest::newRow("missing") << Params{} << QStringList();
}

void tst_MainWndCommands::liveTools()
{
    QFETCH(Params, message);
    QFETCH(QStringList, calls);
    VornMainWnd wnd;
    OutsideCallLog::clear();
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("live_tools_show"), message));
    QCOMPARE(OutsideCallLog::entries(), calls);
}

// The strip closed by its own button (or Escape) is shown again by the next
// toggle, not hidden a second time.
void tst_MainWndCommands::liveToolsToggleAfterTheStripClosedItself()
{
    VornMainWnd wnd;
    // The action is found by the number in its data, not by its text, so a renamed entry does not
    // break the test. The inner loop expects every entry of the bar to have a menu.
    QAction *toggle = nullptr;
    for (QAction *menu : wnd.titleBar()->menuBar()->actions())
        for (QAction *a : menu->menu()->actions())
            if (a->data().toInt() == 31)
                toggle = a;
    QVERIFY(toggle);
    // The strip is a top-level window that exists before it is first shown, so it can be looked up
    // while still hidden.
    QWidget *strip = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("LiveScreenShot"))
            strip = w;
    QVERIFY(strip);

    toggle->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(strip->isVisible(), 60000);
    auto *close = strip->findChild<QPushButton *>(QStringLiteral("standInClose"));
    QVERIFY(close);
    close->click();
    QVERIFY(!strip->isVisible());
    // The second trigger has to show the strip. A toggle that only flipped its own remembered
    // state would still believe the strip open and hide it.
    toggle->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(strip->isVisible(), 60000);

    // The same again for the Escape key, which closes the strip without going through the button.
    QTest::keyClick(strip, Qt::Key_Escape);
    QVERIFY(!strip->isVisible());
    toggle->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(strip->isVisible(), 60000);
    // With the strip really visible, the toggle has to hide it, so showing every time would not
    // pass either.
    toggle->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!strip->isVisible(), 60000);
}

// The expected results fit a code made of the last six characters. "SH600000" gives 600000,
// "sz000001" gives 000001, and "1234" is too short and gives "--". "SH600000?x=1#f" ends in
// "?x=1#f", which is not six digits, so no address is made.
void tst_MainWndCommands::mcgpUrl_data()
{
    QTest::addColumn<QString>("stock");
    QTest::addColumn<QString>("url"); // empty: refused
    QTest::newRow("market form") << "SH600000" << kMcgpBase + "600000?Token=" + kToken;
    QTest::newRow("lower case") << "sz000001" << kMcgpBase + "000001?Token=" + kToken;
    QTest::newRow("short") << "1234" << kMcgpBase + "--?Token=" + kToken;
    QTest::newRow("path and fragment") << "SH6000/#" << QString();
    QTest::newRow("query") << "SH600000?x=1#f" << QString();
    // Only the code reaches the address: the configured host stays.
    QTest::newRow("host") << "//evil.test/600000" << kMcgpBase + "600000?Token=" + kToken;
    QTest::newRow("letters") << "SHABCDEF" << QString();
}

void tst_MainWndCommands::mcgpUrl()
{
    QFETCH(QString, stock);
    QFETCH(QString, url);
    const QUrl made = VornMainWnd::mcgpPageUrl(stock, kToken);
    // A refused stock gives an empty QUrl, whose text is empty, so one comparison serves both
    // kinds of row.
    QCOMPARE(made.toString(QUrl::FullyEncoded), url);
    if (!url.isEmpty())
        QCOMPARE(made.host(), QStringLiteral("pages.example.test"));
}

// The way without a question: logged in with an account and holding the permission, so the page
// opens within the call and no box appears.
void tst_MainWndCommands::mcgpOpensWithToken()
{
    VornAuthen::UserInfo user;
    user.token = kToken;
    VornAuthenOpt::instance()->setLogUserInfo(user);
    VornAuthenOpt::instance()->setLoginState(VornAuthenOpt::Account);
    VornAuthenOpt::instance()->setUserPermissions({{QStringLiteral("mcgp")}});
    VornMainWnd wnd;
    DialogAnswers answers;
    VornFlexibleWebDlg *web = nullptr;
    // The main window's own web dialog, not the information or banner
    // windows that earlier pages left open.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Top-level windows of the whole process are searched, so the two shared dialogs have to
        // be excluded by the window they sit in.
        auto *d = qobject_cast<VornFlexibleWebDlg *>(w);
        if (d && d != VornInfoWebDlg::instance()->window() && d != VornBannerDlg::instance()->window())
            web = d;
    }
    QVERIFY(web);
    // From here on only messages caused by the two commands are kept; they are searched for the
    // token at the end.
    g_messages.clear();
    wnd.onMessage(QStringLiteral("web"), cmd(QStringLiteral("show_mcgp_dlg"), {{"stock_id", "SH600000"}}));
    QCOMPARE(web->windowTitle(), QStringLiteral("明策股评"));
    QCOMPARE(web->pageUrl(), kMcgpBase + "600000?Token=" + kToken);
    QVERIFY(web->isVisible());
    // A refused stock leaves the open page as it was; the address is not emptied or half changed.
    wnd.onMessage(QStringLiteral("web"), cmd(QStringLiteral("show_mcgp_dlg"), {{"stock_id", "SH600000?x=1#f"}}));
    QCOMPARE(web->pageUrl(), kMcgpBase + "600000?Token=" + kToken);
    QVERIFY(answers.boxes.isEmpty());
    // The address holds the token, so a log line that printed the full address would fail here.
    for (const QString &line : g_messages)
        QVERIFY2(!line.contains(kToken), qPrintable(line));
}

// Logged in with an account, but init() left no permission. The box is compared with title and
// text, including the telephone number from the settings, and no page may be loaded behind it.
void tst_MainWndCommands::mcgpWithoutPermission()
{
    VornAuthenOpt::instance()->setLoginState(VornAuthenOpt::Account);
    VornMainWnd wnd;
    DialogAnswers answers;
    OutsideCallLog::clear();
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("show_mcgp_dlg"), {{"stock_id", "SH600000"}}));
    QCOMPARE(answers.boxes, QStringList{QStringLiteral("明策股评-无权限|请联系助理老师(购买后获得权限),\n客服电话:400-123-4567。")});
    QVERIFY(!OutsideCallLog::entries().join(' ').contains(QStringLiteral("setPageInfo")));
}

void tst_MainWndCommands::mcgpAnonymous_data()
{
    QTest::addColumn<int>("stateAfterLogin");
    QTest::addColumn<bool>("opened");
    QTest::newRow("account login") << int(VornAuthenOpt::Account) << true;
    QTest::newRow("still anonymous") << int(VornAuthenOpt::Anonymous) << false;
}

// Here the log-in is settled while the dialog's message is being handled, so the outcome is
// checked right after the command, without waiting.
void tst_MainWndCommands::mcgpAnonymous()
{
    QFETCH(int, stateAfterLogin);
    QFETCH(bool, opened);
    VornAuthenOpt::instance()->setLoginState(VornAuthenOpt::Anonymous);
    VornMainWnd wnd;
    BusSpy login(QStringLiteral("login_dialog"));
    login.setOwner(&wnd);
    // Plays the dialog: the user and the state are in place before the window's request to the bus
    // returns.
    login.onReceive = [stateAfterLogin] {
        VornAuthen::UserInfo user;
        user.token = kToken;
        VornAuthenOpt::instance()->setLogUserInfo(user);
        VornAuthenOpt::instance()->setLoginState(stateAfterLogin);
    };
    OutsideCallLog::clear();
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("show_mcgp_dlg"), {{"stock_id", "SH600000"}}));
    // The whole list is compared, so the dialog is asked for exactly once and with no further
    // keys.
    QCOMPARE(login.received, (QList<Params>{{{"vorn_cmd", "show_login_dialog"}}}));
    QCOMPARE(OutsideCallLog::entries().contains(QStringLiteral("VornFlexibleWebDlg::setPageInfo(明策股评)")), opened);
}

void tst_MainWndCommands::mcgpAfterTheServersAnswer_data()
{
    QTest::addColumn<QString>("ending"); // how the log-in the dialog began ends
    QTest::addColumn<bool>("opened");
    QTest::newRow("accepted") << "accept" << true;
    QTest::newRow("refused") << "refuse" << false;
    QTest::newRow("cancelled while unanswered") << "cancel" << false;
    QTest::newRow("superseded by another log-in") << "supersede" << false;
    QTest::newRow("dialog closed without a log-in") << "none" << false;
}

// The log-in dialog only begins the log-in: the page opens once the server
// has accepted it, and not at all when the log-in ends any other way.
void tst_MainWndCommands::mcgpAfterTheServersAnswer()
{
    QFETCH(QString, ending);
    QFETCH(bool, opened);
    VornAuthenOpt::instance()->setLoginState(VornAuthenOpt::Anonymous);
    VornMainWnd wnd;
    DialogAnswers answers;
    BusSpy login(QStringLiteral("login_dialog"));
    login.setOwner(&wnd);
    login.onReceive = [ending] {
        if (ending == QLatin1String("none"))
            return;
        // What the dialog's 登录 does: the user becomes current, nobody is
        // logged in until the server answers.
        VornAuthen::UserInfo user;
        user.token = kToken;
        VornAuthenOpt::instance()->setLogUserInfo(user);
        // This state sets the test apart from mcgpAnonymous: when the dialog's message returns the
        // user is known but not logged in, so the window has to wait for the watch instead of
        // deciding at once.
        VornAuthenOpt::instance()->setLoginState(VornAuthenOpt::NotLoggedIn);
        LogInWatch::instance()->begin(VornAuthenOpt::Account, QStringLiteral("10001"));
    };
    const QString page = QStringLiteral("VornFlexibleWebDlg::setPageInfo(明策股评)");
    OutsideCallLog::clear();
    // The log-in's end as it comes: a refusal's box may begin the next
    // log-in before a look at isPending() gets its turn.
    QSignalSpy ended(LogInWatch::instance(), &LogInWatch::finished);
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("show_mcgp_dlg"), {{"stock_id", "SH600000"}}));
    QCOMPARE(login.dialogAsks(), 1);
    QVERIFY(!OutsideCallLog::entries().contains(page));

    if (ending == QLatin1String("accept")) {
        // The server's answer is played by emitting its signal directly: 0 accepts, and the 7 in
        // the next branch refuses.
        emit DataController::instance()->logInAnswered(0, QString());
        // Not from inside the frame that carried the answer.
        QVERIFY(!OutsideCallLog::entries().contains(page));
    } else if (ending == QLatin1String("refuse")) {
        emit DataController::instance()->logInAnswered(7, QStringLiteral("账号已被停用"));
    } else if (ending == QLatin1String("cancel")) {
        LogInWatch::instance()->cancel();
    } else if (ending == QLatin1String("supersede")) {
        // The second begin() replaces the first log-in, so the acceptance that follows belongs to
        // the other account. The page asked for under the first one must stay closed although a
        // log-in did succeed.
        LogInWatch::instance()->begin(VornAuthenOpt::Account, QStringLiteral("10002"));
        emit DataController::instance()->logInAnswered(0, QString());
    }
    // The second half of the condition serves the "none" row, where no log-in was begun and no end
    // will be signalled.
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty() || !LogInWatch::instance()->isPending(), 60000);
    if (opened) {
        QTRY_VERIFY_WITH_TIMEOUT(OutsideCallLog::entries().contains(page), 60000);
        // Opened once, not once for each signal that reports the log-in.
        QCOMPARE(OutsideCallLog::entries().count(page), 1);
    } else {
        // Whatever the answer posted has run by the time a later event does.
        bool later = false;
        QTimer::singleShot(0, [&later] { later = true; });
        QTRY_VERIFY_WITH_TIMEOUT(later, 5000);
        QVERIFY(!OutsideCallLog::entries().contains(page));
    }
    // No ending may bring the dialog up a second time. On failure the senders show where the extra
    // messages came from.
    QVERIFY2(login.dialogAsks() == 1, qPrintable(login.senders.join(QLatin1Char(' '))));
}

// A window that goes before the server answers is not reached by the answer.
void tst_MainWndCommands::mcgpAnswerAfterTheWindowWent()
{
    VornAuthenOpt::instance()->setLoginState(VornAuthenOpt::Anonymous);
    {
        // The inner block destroys the window while the log-in is still unanswered. The spy is
        // declared after the window and so goes first, before its owner.
        VornMainWnd wnd;
        BusSpy login(QStringLiteral("login_dialog"));
        login.setOwner(&wnd);
        login.onReceive = [] { LogInWatch::instance()->begin(VornAuthenOpt::Account, QStringLiteral("10001")); };
        wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("show_mcgp_dlg"), {{"stock_id", "SH600000"}}));
        QCOMPARE(login.dialogAsks(), 1);
    }
    // Cleared after the window is gone, so whatever the log holds later was caused by the answer.
    OutsideCallLog::clear();
    emit DataController::instance()->logInAnswered(0, QString());
    // Proves that the answer was really handled. Without this check the test would also pass if
    // the signal had reached nobody.
    QCOMPARE(VornAuthenOpt::instance()->m_loginState, int(VornAuthenOpt::Account));
    bool later = false;
    // Gives anything the answer posted a turn in the event loop before the log is read.
    QTimer::singleShot(0, [&later] { later = true; });
    QTRY_VERIFY_WITH_TIMEOUT(later, 5000);
    QVERIFY(!OutsideCallLog::entries().contains(QStringLiteral("VornFlexibleWebDlg::setPageInfo(明策股评)")));
}

// The text has to be "QPoint(x,y)" after exactly one decoding. "100%252C200" decodes to
// "100%2C200", which has no comma, and so gives (0,0). Unreadable text and a real origin look the
// same to the caller.
void tst_MainWndCommands::pointParam_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("point");
    QTest::newRow("escaped comma") << "QPoint(100%2C200)" << QPoint(100, 200);
    QTest::newRow("lower-case escape") << "QPoint(100%2c200)" << QPoint(100, 200);
    QTest::newRow("escaped brackets") << "QPoint%28-5%2C7%29" << QPoint(-5, 7);
    QTest::newRow("plain comma") << "QPoint(3,4)" << QPoint(3, 4);
    QTest::newRow("bare numbers") << "100,200" << QPoint(0, 0);
    QTest::newRow("escaped percent decoded once") << "QPoint(100%252C200)" << QPoint(0, 0);
    QTest::newRow("type name case") << "qpoint(1,2)" << QPoint(0, 0);
    QTest::newRow("one number") << "QPoint(5)" << QPoint(0, 0);
    // Empty parts are skipped and not read as 0, so the two numbers left over become x and y.
    QTest::newRow("empty parts dropped") << "QPoint(,8,,9)" << QPoint(8, 9);
    QTest::newRow("trailing percent") << "QPoint(1,2)%" << QPoint(0, 0);
}

void tst_MainWndCommands::pointParam()
{
    QFETCH(QString, text);
    QFETCH(QPoint, point);
    QCOMPARE(VornMainWnd::readPointParam(VornMainWnd::decodePointParam(text)), point);
}

// Four messages, two popups. The first opens at its point, the second has an unreadable point and
// opens at (0,0), the third names another popup and the fourth has no point at all; the last two
// open nothing.
void tst_MainWndCommands::popupPerMessage()
{
    VornMainWnd wnd;
    const Params message{{"popup_window_id", "popup_stock_warn_detil"}, {"stock_id", "SH600000"},
                         {"msg_param_point", "QPoint(100%2C200)"}};
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("popup_window"), message));
    Params second = message;
    second["msg_param_point"] = QStringLiteral("100,200");
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("popup_window"), second));
    Params other = message;
    other["popup_window_id"] = QStringLiteral("other");
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("popup_window"), other));
    Params noPoint = message;
    noPoint.erase(QStringLiteral("msg_param_point"));
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("popup_window"), noPoint));
    QList<QPoint> at;
    for (StockWaringDetailWidget *p : popups()) {
        QVERIFY(p->isVisible());
        QCOMPARE(p->getStockCode(), QStringLiteral("SH600000"));
        at.append(p->pos());
    }
    // Top-level widgets come in no fixed order. Sorting by x is enough, as the expected values 0
    // and 100 differ.
    std::sort(at.begin(), at.end(), [](const QPoint &a, const QPoint &b) { return a.x() < b.x(); });
    QCOMPARE(at, (QList<QPoint>{QPoint(0, 0), QPoint(100, 200)}));
}

// The plain command works as a switch: it adds a stock that is not in the group and removes one
// that is. The insert key only adds, and the delete key removes.
void tst_MainWndCommands::watchList_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("groupSize"); // stocks already in group 2 (not the one asked for)
    QTest::addColumn<bool>("present");  // the stock is in group 2 already
    QTest::addColumn<int>("chooser");   // result of the group chooser
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("inGroupAfter");
    const QString add = QStringLiteral("add_remove_option_stock");
    const QString ins = QStringLiteral("add_remove_option_stock_from_key_insert");
    const QString del = QStringLiteral("add_remove_option_stock_from_key_delete");
    const QStringList added{"SelectGroupDialog::exec", "ZXStockGroupOpt::addZXStock(2,SH600000)", "AddZXSuccessTip::showTips(true)"};
    // Removal names group 0 although the message names group 2, and it asks no chooser. The stock
    // is expected to leave both groups.
    const QStringList removed{"ZXStockGroupOpt::delZXStock(0,SH600000)", "AddZXSuccessTip::showTips(false)"};
    // The limit from both sides: 99 stocks take one more and reach 100, while 100 are refused with
    // a box. In both cases the chooser comes first.
    QTest::newRow("99 takes one more") << add << 99 << false << 1 << added << QStringList() << true;
    QTest::newRow("100 is full") << add << 100 << false << 1 << QStringList{"SelectGroupDialog::exec"}
                                 << QStringList{"系统提示|单个分组只能添加100只自选"} << false;
    QTest::newRow("refused chooser") << add << 3 << false << 0 << QStringList{"SelectGroupDialog::exec"} << QStringList() << false;
    QTest::newRow("present is removed via group 0") << add << 3 << true << 1 << removed << QStringList() << false;
    QTest::newRow("delete key removes") << del << 3 << true << 1 << removed << QStringList() << false;
    // The stock is already there, so the chooser is still asked, then a box reports the duplicate
    // and the group stays as it was.
    QTest::newRow("insert key asks the chooser") << ins << 3 << true << 1 << QStringList{"SelectGroupDialog::exec"}
                                                 << QStringList{"系统提示|已存在相同股票"} << true;
}

void tst_MainWndCommands::watchList()
{
    QFETCH(QString, command);
    QFETCH(int, groupSize);
    QFETCH(bool, present);
    QFETCH(int, chooser);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, boxes);
    QFETCH(bool, inGroupAfter);
    QVector<QString> stocks;
    // Makes distinct codes, SZ000000, SZ000001 and so on. The SZ prefix keeps them apart from
    // SH600000, so the group's size and the stock's presence are set independently.
    for (int i = 0; i < groupSize; ++i)
        stocks.append(QStringLiteral("SZ%1").arg(i, 6, 10, QLatin1Char('0')));
    if (present)
        stocks.append(QStringLiteral("SH600000"));
    ZXStockGroupOpt *groups = ZXStockGroupOpt::instance();
    // Both groups get the same stocks, so a removal through group 0 has something to remove there.
    groups->setServerStocks(2, stocks);
    groups->setServerStocks(0, stocks);
    QVERIFY(groups->queryZXStocks(2));
    QVERIFY(groups->queryZXStocks(0));
    // The dialog hook returns only accepted or refused, so the group that an accepted chooser
    // stands for is set beforehand.
    SelectGroupDialog::setChosenGroup(2);
    VornMainWnd wnd;
    DialogAnswers answers(chooser);
    OutsideCallLog::clear();
    wnd.onMessage(QStringLiteral("test"), cmd(command, {{"stock_id", "SH600000"}, {"zxgroups_id", "2"}}));
    QStringList seen = OutsideCallLog::entries();
    // Queries of group 2 are not compared, so a reload does not matter. The remaining calls have
    // to match in order.
    seen.removeAll(QStringLiteral("ZXStockGroupOpt::queryZXStocks(2)"));
    QCOMPARE(seen, calls);
    QCOMPARE(answers.boxes, boxes);
    QCOMPARE(groups->isHas(2, QStringLiteral("SH600000")), inGroupAfter);
    if (present && !inGroupAfter)
        QVERIFY(!groups->isHas(0, QStringLiteral("SH600000")));
}

void tst_MainWndCommands::allTimeDeal()
{
    VornMainWnd wnd;
    wnd.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wnd));
    OutsideCallLog::clear();
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("show_all_time_deal_dlg"), {{"stock_id", "SH600000"}}));
    QVERIFY(wnd.allTimeDealDialog());
    QVERIFY(wnd.allTimeDealDialog()->isVisible());
    QCOMPARE(wnd.allTimeDealDialog()->getStockCode(), QStringLiteral("SH600000"));
    // The order counts: the dialog is deactivated before it is activated with the new stock, even
    // when it is shown for the first time.
    QCOMPARE(OutsideCallLog::entries(), (QStringList{"AllTimeDealDialog::afterDeactive", "AllTimeDealDialog::afterActive(SH600000)"}));
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("hide_all_time_deal_dlg")));
    QVERIFY(!wnd.allTimeDealDialog()->isVisible());
    // An empty stock does not open the dialog, although the key is present.
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("show_all_time_deal_dlg"), {{"stock_id", ""}}));
    QVERIFY(!wnd.allTimeDealDialog()->isVisible());
}

void tst_MainWndCommands::closingDestroysAllTimeDeal()
{
    VornMainWnd wnd;
    wnd.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wnd));
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("show_all_time_deal_dlg"), {{"stock_id", "SH600000"}}));
    // The guarded pointer becomes null when the dialog is destroyed, so it can be tested
    // afterwards without touching freed memory.
    QPointer<AllTimeDealDialog> dialog = wnd.allTimeDealDialog();
    QVERIFY(dialog);
    wnd.close();
    // No event loop runs in between, so the dialog has to be destroyed during close() itself. The
    // window's own accessor must then give null as well, not the old address.
    QVERIFY(!dialog);
    QVERIFY(!wnd.allTimeDealDialog());
}

void tst_MainWndCommands::guideShowsItsImage()
{
    VornMainWnd wnd;
    // Only direct children, as a page may hold a stack of its own. Index 0 is the normal view and
    // index 1 the guide.
    auto *stack = wnd.findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(stack);
    QCOMPARE(stack->currentIndex(), 0);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("guide.png"));
    QVERIFY(picture.save(path));
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("novice_guidance"), {{"guidance_img", path}}));
    QCOMPARE(stack->currentIndex(), 1);
    auto *guide = qobject_cast<VornGuideWnd *>(stack->currentWidget());
    QVERIFY(guide);
    auto *label = guide->findChild<QLabel *>();
    QVERIFY(label && !label->pixmap(Qt::ReturnByValue).isNull());
    // The guide's button signal is what leads back to the normal view.
    emit guide->signalClicGuideButton();
    QCOMPARE(stack->currentIndex(), 0);
    // Without a picture the guide still opens. The count of 2 after it shows that the first guide
    // is used again and not added a second time.
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("novice_guidance")));
    QCOMPARE(stack->currentIndex(), 1);
    QCOMPARE(stack->count(), 2);
}

void tst_MainWndCommands::guidePictureFromOutside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("shown");
    // 20000 x 20000 in some 400 KB: 1.6 GB decoded whole.
    QTest::newRow("PNG of 20000 x 20000") << "huge" << false;
    // Six million pixels, about 24 MB at four bytes each: much larger than the window but still
    // accepted.
    QTest::newRow("PNG of 3000 x 2000") << "large" << true;
    // Opening a FIFO for reading blocks until someone writes, so it has to be recognised before it
    // is opened; otherwise the window would hang.
    QTest::newRow("FIFO") << "fifo" << false;
}

// The guide's picture path comes with the bus command from pages: it is read
// as any picture from outside, within the pixel limits and at about the
// window's size, and only from a regular file.
void tst_MainWndCommands::guidePictureFromOutside()
{
    QFETCH(QString, kind);
    QFETCH(bool, shown);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("guide.png"));
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(PictureCost::makePng(path, kind == QLatin1String("huge") ? 20000 : 3000,
                                     kind == QLatin1String("huge") ? 20000 : 2000));

    VornMainWnd wnd;
    auto *stack = wnd.findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(stack);
    // Sets the size that the picture is expected to be scaled to, so it has to come before the
    // command.
    wnd.resize(800, 600);
    // Only the command is measured. The window and the large test picture are made beforehand, so
    // their cost is not counted.
    const PictureCost::Cost cost = PictureCost::measure([&] {
        wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("novice_guidance"), {{"guidance_img", path}}));
    });
    qInfo("%s: peak grew %lld KiB in %lld ms", qPrintable(kind), cost.peakGrowthKiB, cost.elapsedMs);
    // The guide opens even when its picture is refused; only the label stays empty.
    QCOMPARE(stack->currentIndex(), 1);
    auto *guide = qobject_cast<VornGuideWnd *>(stack->currentWidget());
    QVERIFY(guide);
    auto *label = guide->findChild<QLabel *>();
    QVERIFY(label);
    const QPixmap picture = label->pixmap(Qt::ReturnByValue);
    QCOMPARE(!picture.isNull(), shown);
    if (shown)
        QCOMPARE(picture.size(), guide->size());
    // A picture the size of the window and its scaled copy, at most.
    QVERIFY2(cost.peakGrowthKiB < 64 * 1024, QByteArray::number(cost.peakGrowthKiB));
    // The time limit covers both refusals: the FIFO must not be waited for, and the huge picture
    // must not be decoded first and rejected afterwards.
    QVERIFY2(cost.elapsedMs < 1500, QByteArray::number(cost.elapsedMs));
}

// Two switches are made, so that the page before the current one (2) differs from the first page
// (0). Going back has to reach 2.
void tst_MainWndCommands::backReturnsToThePreviousPage()
{
    VornMainWnd wnd;
    QTRY_COMPARE_WITH_TIMEOUT(wnd.pageHelper()->currentPageId(), 0, kApplyTimeoutMs);
    // The switches are sent over the bus to root_frame, not handed to onMessage() directly, so the
    // window's address on the bus is covered too.
    BusSpy sender(QStringLiteral("sender"));
    sender.setOwner(&wnd);
    sender.sendMessage(QStringLiteral("root_frame"), cmd(QStringLiteral("root_switch_page"), {{"page_id", "2"}}), true);
    // Each switch has to be applied before the next is sent; otherwise page 2 might not have been
    // current and there would be nothing to go back to.
    QTRY_COMPARE_WITH_TIMEOUT(wnd.pageHelper()->currentPageId(), 2, kApplyTimeoutMs);
    sender.sendMessage(QStringLiteral("root_frame"), cmd(QStringLiteral("root_switch_page"), {{"page_id", "3"}}), true);
    QTRY_COMPARE_WITH_TIMEOUT(wnd.pageHelper()->currentPageId(), 3, kApplyTimeoutMs);
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("msg_back")));
    QTRY_COMPARE_WITH_TIMEOUT(wnd.pageHelper()->currentPageId(), 2, kApplyTimeoutMs);
}

void tst_MainWndCommands::watchListReloadAndBanner()
{
    VornMainWnd wnd;
    QSignalSpy reload(InfoStyle::instance(), &InfoStyle::signalUpdateCustomStockCache);
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("infostyle_update_zx")));
    QCOMPARE(reload.count(), 1);
    // Stored under the name that the second command gives as its banner type. The first command
    // has no type and must not show anything, although a banner is there.
    VornAuthenOpt::instance()->setBannerInfo(QStringLiteral("banner_x"), {QStringLiteral("service_upgrade"), QString()});
    OutsideCallLog::clear();
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("bannerdlg_pop_up")));
    QVERIFY(OutsideCallLog::entries().isEmpty());
    wnd.onMessage(QStringLiteral("test"), cmd(QStringLiteral("bannerdlg_pop_up"), {{"banner_type", "banner_x"}}));
    QCOMPARE(OutsideCallLog::entries(), QStringList{"VornBannerDlg::setServiceBannerInfo(service_upgrade,zodo)"});
}

QTEST_MAIN(tst_MainWndCommands)
#include "tst_mainwndcommands.moc"

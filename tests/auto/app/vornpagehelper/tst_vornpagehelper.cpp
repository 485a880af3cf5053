/*
 * Tests how the page helper turns switch requests into shown pages, bus broadcasts and stored ids.
 * init() builds a container, a root frame, a bus spy and a helper for every test, and creators
 * registered in the container hand out SpyPage objects that write into one shared log. A test asks
 * for a page through switchPage(), which takes effect on a later timer tick, and then compares the
 * log, the recorded broadcasts, the creation counts and the current ids. Creators have to be
 * registered before the first switch, because a page is built when it is first shown.
 */
#include "ioccontainer.h"
#include "vornobject.h"
#include "vornpagehelper.h"

#include <QElapsedTimer>
#include <QStackedWidget>
#include <QtTest>

#include <memory>
#include <stdexcept>

using Params = std::map<QString, QString>;

namespace {

// Must match the period of the helper's switch timer, since the waits and the burst test are built
// on it.
constexpr int kTickMs = 300;
// Long enough for two ticks of the switch timer, so a request that would be
// applied has been.
constexpr int kTwoTicksMs = 2 * kTickMs + 150;
// Upper limit for polling, ten ticks long. A request that is applied ends the wait at once, so
// only a failing test spends the full time.
constexpr int kApplyTimeoutMs = 3000;

// A page that writes every call the helper makes on it into one shared log.
class SpyPage : public BasePage
{
public:
    SpyPage(QWidget *parent, const QString &name, QStringList *log)
        : BasePage(parent, name)
        , m_name(name)
        , m_log(log)
    {
    }

    // Logs the flag as 1 or 0, so an entry reads "quote_list_page recv 1 child 4".
    void recvParam(const DetailPageParam &param, bool activate) override
    {
        m_log->append(QStringLiteral("%1 recv %2 child %3").arg(m_name).arg(activate).arg(param.childWndId));
    }
    // Both hooks write the page name first, so one list shows the order of calls across two pages.
    void afterActive() override { m_log->append(m_name + QStringLiteral(" active")); }
    void afterDeactive() override { m_log->append(m_name + QStringLiteral(" deactive")); }

private:
    QString m_name;
    // Not owned. The list belongs to the test object and must outlive the page.
    QStringList *m_log;
};

// Stands on the bus beside the helper and keeps every "page_changed".
class BusSpy : public VornObject
{
public:
    BusSpy()
        : VornObject(QStringLiteral("bus_spy"))
    {
        attachMessageBus(true);
    }
    // The destructor body runs before the members are destroyed, so the spy leaves the bus while
    // its list still exists.
    ~BusSpy() { detachMessageBus(); }

    void onMessage(const QString &, const Params &params) override
    {
        // Messages without the command key are skipped; a lookup with at() would throw on them.
        auto it = params.find(QStringLiteral("vorn_cmd"));
        if (it != params.end() && it->second == QLatin1String("page_changed"))
            changes.append(params);
    }

    // Whole parameter maps are kept, so a test can check the number of entries as well as their
    // values.
    QList<Params> changes;
};

// The owner given to the helper. Its name is the first part of the bus path that pages get, as in
// "root_frame//VornPageHelper//stock_detail_page".
class RootFrame : public VornObject
{
public:
    RootFrame()
        : VornObject(QStringLiteral("root_frame"))
    {
        attachMessageBus(true);
    }
    ~RootFrame() { detachMessageBus(); }
};

// Keys under which the creators are registered; they must equal the names the helper looks up. The
// position here is not the page id: page 6 is InfoMasterPage, which stands at index 7.
const char *const kClassNames[] = {"HomePage",           "OptionStockPage", "QuoteListPage", "StockDetailPage",
                                   "BlockListPage",      "DataCenterPage",  "StrategyCenterPage",
                                   "InfoMasterPage",     "QActivePage",     "LiveBroadcastPage",
                                   "ProductInfoWnd"};

// Sets the child id alone. A default parameter carries child -1, which is what the log shows for a
// request without a child.
DetailPageParam withChild(int child)
{
    DetailPageParam param;
    param.childWndId = child;
    return param;
}

} // namespace

class tst_VornPageHelper : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this pair around every test function and, for tests with data, around every
    // row, so no row sees pages or ids of another.
    void init();
    void cleanup();

    void burstLastRequestWins();
    void currentPageIsRefreshed();
    void firstUseCreatesThenReuses();
    void idsWithoutPage_data();
    void idsWithoutPage();
    void childIdBroadcast_data();
    void childIdBroadcast();
    void failingCreator_data();
    void failingCreator();
    void captions_data();
    void captions();

private:
    void registerAll();
    void showPage(int id, const DetailPageParam &param = DetailPageParam());
    QString currentBusPath() const;

    // Listed in the order init() builds them; cleanup() releases them in reverse.
    std::unique_ptr<IocContainer> m_ioc;
    std::unique_ptr<RootFrame> m_root;
    std::unique_ptr<BusSpy> m_spy;
    std::unique_ptr<VornPageHelper> m_helper;
    QStringList m_log;
    // Creations counted by class name. Only the creators from registerAll() count; those in
    // failingCreator() do not.
    QMap<QString, int> m_created;
};

void tst_VornPageHelper::init()
{
    m_ioc = std::make_unique<IocContainer>();
    IocContainer *ioc = m_ioc.get();
    // The source holds a plain pointer to the container, so it has to be replaced before the
    // container goes.
    VornPageHelper::setIocSource([ioc] { return ioc; });
    m_root = std::make_unique<RootFrame>();
    m_spy = std::make_unique<BusSpy>();
    m_log.clear();
    m_created.clear();
    m_helper = std::make_unique<VornPageHelper>(nullptr, QStringLiteral("VornPageHelper"));
    m_helper->setOwner(m_root.get());
    // Both ids start at -1, a value no successful switch to a page leaves, so an old value cannot
    // satisfy a check.
    m_helper->setGlobalPageId(-1);
    m_helper->setGlobalChildPageId(-1);
}

// The helper goes first, while the bus objects and the container it works with still exist. The
// source is cleared before the container is destroyed, so it is not left holding a dead pointer.
void tst_VornPageHelper::cleanup()
{
    m_helper.reset();
    m_spy.reset();
    m_root.reset();
    VornPageHelper::setIocSource(nullptr);
    m_ioc.reset();
}

void tst_VornPageHelper::registerAll()
{
    for (const char *name : kClassNames) {
        const QString className = QString::fromLatin1(name);
        // The class name is captured by value because the loop variable is gone when the creator
        // runs. The page name is supplied by the caller, for example "quote_list_page" for
        // QuoteListPage.
        m_ioc->registerCreator(name, [this, className](QWidget *parent, QString pageName) {
            ++m_created[className];
            return new SpyPage(parent, pageName, &m_log);
        });
    }
}

// Shows a page and returns once its broadcast has arrived. The count is taken before the request,
// so earlier broadcasts do not matter: with 2 recorded, it waits for exactly 3.
void tst_VornPageHelper::showPage(int id, const DetailPageParam &param)
{
    const int before = m_spy->changes.size();
    m_helper->switchPage(id, param);
    QTRY_COMPARE_WITH_TIMEOUT(m_spy->changes.size(), before + 1, kApplyTimeoutMs);
    QCOMPARE(m_helper->currentPageId(), id);
}

// Three requests about 40 ms apart fall inside one 300 ms tick, and just the last may be applied.
void tst_VornPageHelper::burstLastRequestWins()
{
    registerAll();
    showPage(0);
    // The tick that applied page 0 has just passed: the next is ~300 ms away.
    QElapsedTimer sinceTick;
    sinceTick.start();
    m_spy->changes.clear();
    m_helper->switchPage(2, DetailPageParam());
    QTest::qWait(40);
    m_helper->switchPage(3, DetailPageParam());
    QTest::qWait(40);
    m_helper->switchPage(6, DetailPageParam());
    // Past 250 ms a tick may have come between two requests, and then more than one broadcast
    // would be correct. The test is skipped because it could prove nothing.
    if (sinceTick.elapsed() > 250)
        QSKIP("the machine was too slow to place three requests inside one tick");
    QTRY_COMPARE_WITH_TIMEOUT(m_helper->currentPageId(), 6, 60000);
    QTest::qWait(kTwoTicksMs); // a tick for an earlier request would come in this time

    QCOMPARE(m_spy->changes.size(), 1);
    QCOMPARE(m_spy->changes.first().at(QStringLiteral("page_id")), QStringLiteral("6"));
    QCOMPARE(m_helper->currentPageId(), 6);
    QCOMPARE(m_helper->getGlobalPageId(), 6);
    // Requests that were overtaken must not even build their page; creation belongs to applying a
    // request, not to making it.
    QCOMPARE(m_created.value(QStringLiteral("QuoteListPage")), 0);
    QCOMPARE(m_created.value(QStringLiteral("StockDetailPage")), 0);
    QCOMPARE(m_created.value(QStringLiteral("InfoMasterPage")), 1);
}

void tst_VornPageHelper::currentPageIsRefreshed()
{
    registerAll();
    showPage(2);
    m_log.clear();
    m_spy->changes.clear();
    showPage(2, withChild(4));
    // Comparing the whole log also proves that a page already shown gets neither "deactive" nor
    // "active". It receives the new parameters with the flag set, and the switch is still
    // broadcast.
    QCOMPARE(m_log, QStringList{QStringLiteral("quote_list_page recv 1 child 4")});
    QCOMPARE(m_spy->changes.size(), 1);
    QCOMPARE(m_spy->changes.first().at(QStringLiteral("page_id")), QStringLiteral("2"));
    QCOMPARE(m_created.value(QStringLiteral("QuoteListPage")), 1);
}

void tst_VornPageHelper::firstUseCreatesThenReuses()
{
    registerAll();
    m_helper->resize(800, 600);
    m_helper->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_helper.get()));

    showPage(2);
    m_log.clear();
    showPage(3);
    QCOMPARE(m_created.value(QStringLiteral("StockDetailPage")), 1);
    QCOMPARE(currentBusPath(), QStringLiteral("root_frame//VornPageHelper//stock_detail_page"));
    // The order matters: the old page is left first, then the new one gets its parameters with the
    // flag at 0, and only then is it activated.
    QCOMPARE(m_log, (QStringList{QStringLiteral("quote_list_page deactive"),
                                 QStringLiteral("stock_detail_page recv 0 child -1"),
                                 QStringLiteral("stock_detail_page active")}));

    // Going back to page 2 makes the next switch to page 3 a reuse. The calls must be the same as
    // on first use, with the creation count still 1.
    showPage(2);
    m_log.clear();
    showPage(3);
    QCOMPARE(m_created.value(QStringLiteral("StockDetailPage")), 1);
    QCOMPARE(m_log, (QStringList{QStringLiteral("quote_list_page deactive"),
                                 QStringLiteral("stock_detail_page recv 0 child -1"),
                                 QStringLiteral("stock_detail_page active")}));
}

// Reads the path from the page on top of the helper's stack. It gives an empty string if there is
// no stack or the top widget is not a BasePage, so the comparison fails instead of crashing.
QString tst_VornPageHelper::currentBusPath() const
{
    auto *stack = m_helper->findChild<QStackedWidget *>();
    auto *page = stack ? qobject_cast<BasePage *>(stack->currentWidget()) : nullptr;
    return page ? page->getPath() : QString();
}

void tst_VornPageHelper::idsWithoutPage_data()
{
    QTest::addColumn<int>("id");
    // These ids have no page to show. Id 5 still has a caption, as captions_data() shows, so a
    // caption alone does not make an id switchable.
    for (int id : {5, 9, 11, 14, 99, -7})
        QTest::addRow("%d", id) << id;
}

void tst_VornPageHelper::idsWithoutPage()
{
    QFETCH(int, id);
    registerAll();
    showPage(2, withChild(1));
    m_spy->changes.clear();
    m_log.clear();
    // Child 3 differs from the stored child 1, so a request that changed just the child id would
    // be noticed.
    m_helper->switchPage(id, withChild(3));
    // Nothing happening cannot be polled for, so the test waits out 750 ms.
    QTest::qWait(kTwoTicksMs);
    QVERIFY(m_spy->changes.isEmpty());
    QVERIFY(m_log.isEmpty());
    QCOMPARE(m_helper->currentPageId(), 2);
    QCOMPARE(m_helper->getGlobalPageId(), 2);
    QCOMPARE(m_helper->getGlobalChildPageId(), 1);
}

void tst_VornPageHelper::childIdBroadcast_data()
{
    QTest::addColumn<bool>("hasChild");
    QTest::addColumn<QString>("expected");
    QTest::newRow("child 5") << true << QStringLiteral("5");
    QTest::newRow("no child") << false << QStringLiteral("-1");
}

void tst_VornPageHelper::childIdBroadcast()
{
    QFETCH(bool, hasChild);
    QFETCH(QString, expected);
    registerAll();
    // Once on creation, once on reuse of the page that is shown.
    for (int round = 0; round < 2; ++round) {
        m_spy->changes.clear();
        showPage(7, hasChild ? withChild(5) : DetailPageParam());
        QCOMPARE(m_spy->changes.size(), 1);
        const Params &change = m_spy->changes.first();
        // The three entries are the command, the page id and the child id. Without a child the
        // entry is still sent, with "-1".
        QCOMPARE(change.size(), size_t(3));
        QCOMPARE(change.at(QStringLiteral("page_id")), QStringLiteral("7"));
        QCOMPARE(change.at(QStringLiteral("vorn_child_cmd")), expected);
        QCOMPARE(QString::number(m_helper->getGlobalChildPageId()), expected);
    }
}

void tst_VornPageHelper::failingCreator_data()
{
    // The number selects a case in failingCreator(). Rows 3 and 5 take the default branch, which
    // registers nothing; row 5 also makes the source return null.
    QTest::addColumn<int>("failure");
    QTest::newRow("throws invalid_argument") << 0;
    QTest::newRow("throws a non-standard value") << 1;
    QTest::newRow("returns null") << 2;
    QTest::newRow("not registered") << 3;
    QTest::newRow("stored with another type") << 4;
    QTest::newRow("no container") << 5;
}

void tst_VornPageHelper::failingCreator()
{
    QFETCH(int, failure);
    // A std::string makes the comparison with the array entries compare characters, not pointers.
    const std::string broken = "StockDetailPage";
    // The creators are replaced by a container whose detail page fails.
    auto ioc = std::make_unique<IocContainer>();
    for (const char *name : kClassNames) {
        if (broken == name)
            continue;
        ioc->registerCreator(name, [this](QWidget *parent, QString pageName) {
            return new SpyPage(parent, pageName, &m_log);
        });
    }
    switch (failure) {
    case 0:
        // The return type is spelled out because a lambda that only throws would be deduced to
        // return void.
        ioc->registerCreator(broken, [](QWidget *, QString) -> BasePage * { throw std::invalid_argument("broken"); });
        break;
    case 1:
        // An int is not a std::exception, so a handler for that type alone would let it through.
        ioc->registerCreator(broken, [](QWidget *, QString) -> BasePage * { throw 17; });
        break;
    case 2:
        ioc->registerCreator(broken, [](QWidget *, QString) -> BasePage * { return nullptr; });
        break;
    case 4:
        // The name is found in the container, but what is stored there cannot be used as a
        // creator.
        ioc->registerAny(broken, Any(QStringLiteral("not a creator")));
        break;
    default:
        break;
    }
    IocContainer *raw = ioc.get();
    bool containerGone = false;
    // The flag is captured by reference, so changing it later changes the answer of the source
    // already installed.
    VornPageHelper::setIocSource([raw, &containerGone] { return containerGone ? nullptr : raw; });

    // Page 2 with child 1 is the state that must survive the failure. It is shown while the
    // container is still available.
    showPage(2, withChild(1));
    containerGone = failure == 5;
    m_spy->changes.clear();
    m_log.clear();
    m_helper->switchPage(3, withChild(6));
    QTest::qWait(kTwoTicksMs);

    // An empty log means page 2 was not even deactivated, so the new page has to be obtained
    // before the old one is left.
    QVERIFY(m_spy->changes.isEmpty());
    QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(QLatin1Char(';'))));
    QCOMPARE(m_helper->currentPageId(), 2);
    QCOMPARE(m_helper->getGlobalPageId(), 2);
    QCOMPARE(m_helper->getGlobalChildPageId(), 1);

    // The timer lives on: the next request is applied.
    containerGone = false;
    showPage(4);
}

void tst_VornPageHelper::captions_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("child");
    QTest::addColumn<QString>("pageText");
    QTest::addColumn<QString>("childText");
    QTest::newRow("home") << 0 << -1 << QStringLiteral("首页") << QString();
    // A page without child captions yields an empty child text, even for child 0.
    QTest::newRow("pool, no table entry") << 5 << 0 << QStringLiteral("股票池") << QString();
    QTest::newRow("watch list last child") << 1 << 6 << QStringLiteral("自选") << QStringLiteral("多股同列");
    // Child indexes start at 0: the watch list ends at 6, and 7 gives an empty text, not an error.
    QTest::newRow("watch list past end") << 1 << 7 << QStringLiteral("自选") << QString();
    QTest::newRow("quotes first child") << 2 << 0 << QStringLiteral("行情") << QStringLiteral("沪深综合");
    QTest::newRow("data last child") << 7 << 21 << QStringLiteral("数据") << QStringLiteral("研报选股");
    QTest::newRow("live") << 13 << 0 << QStringLiteral("直播") << QString();
    QTest::newRow("outside") << 14 << 0 << QString() << QString();
}

void tst_VornPageHelper::captions()
{
    QFETCH(int, page);
    QFETCH(int, child);
    QFETCH(QString, pageText);
    QFETCH(QString, childText);
    QCOMPARE(VornPageHelper::pageCaption(page), pageText);
    QCOMPARE(VornPageHelper::childCaption(page, child), childText);
}

// Pages are widgets, so the tests need the full application object this macro creates.
QTEST_MAIN(tst_VornPageHelper)
#include "tst_vornpagehelper.moc"

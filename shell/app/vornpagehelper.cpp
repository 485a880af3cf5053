/*
 * Keeps the shell's pages in a stack and moves between them on a repeating timer, not at the
 * moment of the request. A request is only stored; the next tick takes it, creates the page
 * through the component container if it is not in the stack yet, hands it the parameters and
 * broadcasts the change. Two maps, page id to stack index and back, tie the stack to the ids the
 * callers use. Activation, network and event-filter calls are passed on to whichever page is
 * current.
 */
#include "vornpagehelper.h"

#include "ioccontainer.h"
#include "pagefactory.h"

#include <QDebug>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>
#include <vector>

namespace {

constexpr auto kSwitchIntervalMs = 300;

struct PageRow
{
    int id;
    const char *pageName;
    const char *className;
};

// In insertion order; ids 5, 9 and 11 have no page.
constexpr PageRow kPageTable[] = {
    {0, "home_page", "HomePage"},
    {1, "option_stock_page", "OptionStockPage"},
    {2, "quote_list_page", "QuoteListPage"},
    {3, "stock_detail_page", "StockDetailPage"},
    {4, "block_list_page", "BlockListPage"},
    {7, "data_center_page", "DataCenterPage"},
    {8, "strategy_center_page", "StrategyCenterPage"},
    {6, "info_center_page", "InfoMasterPage"},
    {10, "activity_center_page", "QActivePage"},
    {13, "livebroadcast_page", "LiveBroadcastPage"},
    {12, "my_counter_number_page", "ProductInfoWnd"},
};

struct Caption
{
    int id;
    const char *text;
};

// Ids 5, 9 and 11 have a caption here but no row in the page table, so a caption does not mean
// that the page can be opened.
constexpr Caption kPageCaptions[] = {
    {0, "首页"}, {1, "自选"},  {2, "行情"},  {3, "个股"},      {4, "板块"},  {5, "股票池"}, {6, "资讯"},
    {7, "数据"}, {8, "策略"},  {9, "产品"},  {10, "活动"},     {11, "公众号"}, {12, "个人中心"}, {13, "直播"},
};

struct ChildCaptions
{
    int pageId;
    std::vector<const char *> texts; // child id = position
};

// Position is the id: for page 7, child 2 is "龙虎榜" and child 11 is "涨停监测无权限". A text inserted in
// the middle shifts every id after it, so add new ones at the end.
const ChildCaptions kChildCaptions[] = {
    {1, {"行情列表", "最近浏览", "自选股资讯", "智能盯盘", "自选股预警", "自选股周报", "多股同列"}},
    {2,
     {"沪深综合", "沪深A股", "上证A股", "深证A股", "沪深风险警示", "中小板", "创业板", "重要指数", "全部指数",
      "多股同列", "科创版"}},
    {7,
     {"集合竞价", "涨停监测", "龙虎榜", "资金异动", "新股日历", "融资融券", "大宗交易", "龙虎榜营业部详情",
      "融资融券详情", "融资融券板块成分股", "集合竞价", "涨停监测无权限", "相似K線", "相似K線无权限",
      "新股日历详情页面", "智能股票池", "游资关注", "股东变更", "资金监控", "松涛精选股票池", "分类", "研报选股"}},
};

// The component library publishes the shell's page creators.
IocContainer *componentPageCreators()
{
    return PageFactory::getIoc();
}

VornPageHelper::IocSource &iocSource()
{
    static VornPageHelper::IocSource source = componentPageCreators;
    return source;
}

} // namespace

// An empty source brings back the default. The source is asked at each page creation, so a change
// affects later pages only; those already in the stack stay.
void VornPageHelper::setIocSource(IocSource source)
{
    iocSource() = source ? std::move(source) : IocSource(componentPageCreators);
}

VornPageHelper::VornPageHelper(QWidget *parent, QString busName)
    : BasePage(parent, busName)
{
    m_pageStack = new QStackedWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pageStack);
    initPageTable();
    m_switchTimer.setInterval(kSwitchIntervalMs);
    m_switchTimer.start();
    connect(&m_switchTimer, &QTimer::timeout, this, &VornPageHelper::slotPageChagneDelay);
}

VornPageHelper::~VornPageHelper() = default;

void VornPageHelper::initPageTable()
{
    for (const PageRow &row : kPageTable)
        m_pageTable.insert(row.id, qMakePair(QString::fromUtf8(row.className), QString::fromUtf8(row.pageName)));
}

// The last request before a tick wins: switchPage(1) and then switchPage(2) within one 300 ms
// interval opens page 2 only, and page 1 is never created. An id of -1 cancels a waiting request.
void VornPageHelper::switchPage(int pageId, const DetailPageParam &param)
{
    m_pendingPageId = pageId;
    m_pendingParam = param;
}

// Gives -1 while the stack is empty, which differs from any id in the page table, so the first
// switch is never taken for a repeat.
int VornPageHelper::currentPageId() const
{
    const int index = m_pageStack->currentIndex();
    if (index == -1)
        return -1;
    return m_indexPage.value(index, -1);
}

BasePage *VornPageHelper::currentPage() const
{
    return qobject_cast<BasePage *>(m_pageStack->currentWidget());
}

BasePage *VornPageHelper::createPage(const QString &className, const QString &pageName)
{
    if (className.isEmpty())
        return nullptr;
    qDebug() << "VornPageHelper::createPage:" << className << ": " << pageName;
    IocContainer *ioc = iocSource()();
    if (!ioc)
        return nullptr;
    return ioc->create(className.toStdString(), this, pageName);
}

// Turns an exception from the page's creation into a null result, so the caller has a single
// failure case to test.
BasePage *VornPageHelper::createPageContained(const QString &className, const QString &pageName)
{
    try {
        return createPage(className, pageName);
    } catch (const std::exception &e) {
        qWarning() << "VornPageHelper: page" << className << "could not be created:" << QString::fromUtf8(e.what());
    } catch (...) {
        qWarning() << "VornPageHelper: page" << className << "could not be created";
    }
    return nullptr;
}

void VornPageHelper::slotPageChagneDelay()
{
    if (m_pendingPageId == -1)
        return;
    const int id = m_pendingPageId;
    const DetailPageParam param = m_pendingParam;
    // Cleared before any page code runs, so a switchPage() called from a page's own hooks survives
    // until the next tick. A request whose page cannot be made is dropped, not retried.
    m_pendingPageId = -1;
    m_pendingParam = DetailPageParam();
    const int childId = param.childWndId;

    // Nothing may leave a timer slot: an exception would cross the event loop.
    try {
        if (m_pageIndex.contains(id)) {
            setGlobalPageId(id);
            setGlobalChildPageId(childId);
            BasePage *page = qobject_cast<BasePage *>(m_pageStack->widget(m_pageIndex.value(id)));
            // The flag given to recvParam() is true only when the page was already the current
            // one; it then gets the new parameters without being deactivated and activated again.
            if (id != currentPageId()) {
                if (BasePage *current = currentPage())
                    current->afterDeactive();
                m_pageStack->setCurrentIndex(m_pageIndex.value(id));
                if (page) {
                    page->recvParam(param, false);
                    // A page is not visible while a parent is hidden, and is then not activated
                    // here; afterActive() of this class passes the call on when it is made later.
                    if (page->isVisible())
                        page->afterActive();
                }
            } else if (page) {
                page->recvParam(param, true);
            }
            broadcastPageChanged(id, childId);
            return;
        }

        if (!m_pageTable.contains(id))
            return;

        // The page is made before anything changes, so a page that cannot be
        // made leaves the current one active and the global ids untouched.
        const QPair<QString, QString> entry = m_pageTable.value(id);
        BasePage *page = createPageContained(entry.first, entry.second);
        if (!page)
            return;

        setGlobalPageId(id);
        setGlobalChildPageId(childId);
        // Must come before addWidget(): an empty QStackedWidget makes its first widget current, so
        // the new page would otherwise be deactivated before it was ever active.
        if (BasePage *current = currentPage())
            current->afterDeactive();
        page->setOwner(this);
        const int index = m_pageStack->addWidget(page);
        // Both maps rely on stack indexes that never move, so pages are only appended. If page 7
        // is opened first and page 1 second, they get indexes 0 and 1.
        m_indexPage.insert(index, id);
        m_pageIndex.insert(id, index);
        m_pageStack->setCurrentIndex(index);
        page->recvParam(param, false);
        if (page->isVisible())
            page->afterActive();
        broadcastPageChanged(id, childId);
    } catch (const std::exception &e) {
        qWarning() << "VornPageHelper: switch to page" << id << "failed:" << QString::fromUtf8(e.what());
    } catch (...) {
        qWarning() << "VornPageHelper: switch to page" << id << "failed";
    }
}

// Sent as the last step of a switch, after the page has its parameters, and also when the current
// page is requested again. Page 7 with child 2 goes out as page_id "7" and vorn_child_cmd "2".
void VornPageHelper::broadcastPageChanged(int pageId, int childId)
{
    broadcastMessage({{QStringLiteral("vorn_cmd"), QStringLiteral("page_changed")},
                      {QStringLiteral("page_id"), QString::number(pageId)},
                      {QStringLiteral("vorn_child_cmd"), QString::number(childId)}});
}

QString VornPageHelper::pageCaption(int pageId)
{
    for (const Caption &caption : kPageCaptions) {
        if (caption.id == pageId)
            return QString::fromUtf8(caption.text);
    }
    return QString();
}

QString VornPageHelper::childCaption(int pageId, int childId)
{
    for (const ChildCaptions &row : kChildCaptions) {
        if (row.pageId != pageId)
            continue;
        // The negative test also protects the cast to size_t below. Page 1 has seven texts, so
        // child 6 is the last and child 7 gives an empty string.
        if (childId < 0 || childId >= int(row.texts.size()))
            return QString();
        return QString::fromUtf8(row.texts[size_t(childId)]);
    }
    return QString();
}

void VornPageHelper::afterActive()
{
    if (BasePage *page = currentPage())
        page->afterActive();
}

void VornPageHelper::afterDeactive()
{
    if (BasePage *page = currentPage())
        page->afterDeactive();
}

void VornPageHelper::onNetIoReady(bool ready)
{
    if (BasePage *page = currentPage())
        page->onNetIoReady(ready);
}

// Returns the current page's own answer; with no page the event is not claimed.
bool VornPageHelper::preProceEventFilter(QObject *watched, QEvent *event)
{
    if (BasePage *page = currentPage())
        return page->preProceEventFilter(watched, event);
    return false;
}

/*
 * Builds one container, on the first request, that maps each page class name in a fixed table to a
 * creator, and returns that same container from then on. Running a creator makes a placeholder
 * page with the table's caption centred on it. A page is added by adding a row to the table.
 */
#include "pagefactory.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
struct PageClass
{
    const char *className;
    const char *caption;
};

const PageClass kPageClasses[] = {
    {"HomePage", "首页"},
    {"OptionStockPage", "自选"},
    {"QuoteListPage", "行情"},
    {"StockDetailPage", "个股"},
    {"BlockListPage", "板块"},
    {"DataCenterPage", "数据"},
    {"StrategyCenterPage", "策略"},
    {"InfoMasterPage", "资讯"},
    {"QActivePage", "活动"},
    {"LiveBroadcastPage", "直播"},
    {"ProductInfoWnd", "个人中心"},
};

IocContainer *buildContainer()
{
    auto *ioc = new IocContainer;
    for (const PageClass &page : kPageClasses) {
        const QString caption = QString::fromUtf8(page.caption);
        // The creator outlives the loop, so it holds its own copy of the caption; a reference
        // would dangle after the iteration.
        ioc->registerCreator(page.className, [caption](QWidget *parent, QString name) -> BasePage * {
            return new PlaceholderPage(parent, name, caption);
        });
    }
    return ioc;
}
} // namespace

IocContainer *PageFactory::getIoc()
{
    // Built once and never deleted, so the pointer stays valid until the process ends.
    static IocContainer *ioc = buildContainer();
    return ioc;
}

PlaceholderPage::PlaceholderPage(QWidget *parent, const QString &busName, const QString &caption)
    : BasePage(parent, busName)
    , m_caption(caption)
{
    setObjectName(busName);
    auto *label = new QLabel(caption, this);
    label->setObjectName(QStringLiteral("placeholderCaption"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(28);
    label->setFont(font);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

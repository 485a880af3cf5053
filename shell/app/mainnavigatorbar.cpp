/*
 * Builds the row of page tabs from a fixed table and keeps it in step with the page on show. A
 * press goes out to the root frame as a root_switch_page message, and a page_changed message
 * coming in checks the matching tab or clears them. Both directions look pages up in m_entries,
 * which createWg fills along with the buttons. Two of the tabs depend on the account and stay
 * hidden until onNetIoReady decides.
 */
#include "mainnavigatorbar.h"

#include "csubtab.h"
#include "vornauthenopt.h"
#include "vorninfocenter.h"
#include "vorninfodialogs.h"
#include "vornline.h"

#include <QPushButton>

namespace {
const QString kRootFrame = QStringLiteral("root_frame");
}

const QVector<NavigatorTabEntry> &MainNavigatorBar::entries()
{
    // Each row holds page, child, third child and caption. Pressing {1, 0, 0} sends all three ids,
    // while {4, 103, -1} sends page 4 and child 103 only.
    static const QVector<NavigatorTabEntry> table = {
        {kActivityId, -1, -1, QStringLiteral("活动中心")},
        {2, 0, -1, QStringLiteral("沪深综合")},
        {1, 0, 0, QStringLiteral("自选股")},
        {4, 103, -1, QStringLiteral("板块")},
        {7, 0, -1, QStringLiteral("数据")},
        {6, 0, -1, QStringLiteral("机会")},
        {kProductId, 3, -1, QString()},
    };
    return table;
}

MainNavigatorBar::MainNavigatorBar(QWidget *parent, const QString &path)
    : NavigatorBar(parent, path)
{
    setFixedHeight(kHeight);
    createWg();
    connect(this, &NavigatorBar::subTabSectionChanged, this, &MainNavigatorBar::slotSubTabSectionChanged);
}

void MainNavigatorBar::createWg()
{
    m_tab = addCSubTab(0, QStringLiteral("roottab"));
    m_tab->setObjectName(QStringLiteral("roottab"));
    m_tab->setPacing(0);
    m_tab->setContentsMargins(2, 0, 0, 0);
    for (const NavigatorTabEntry &entry : entries()) {
        auto *line = new VornLine(Qt::Vertical, nullptr, QString());
        line->setFixedSize(1, 26);
        m_tab->addButton(entry.caption, entry.pageId, line, 0);
        // Keyed by page id, so ids in the table must be unique: a repeated one would replace the
        // earlier entry.
        m_entries.insert(entry.pageId, entry);
    }
    setTabVisible(kActivityId, false);
    setTabVisible(kProductId, false);
    m_tab->setStretchLastType(CSubTab::FillAfter);
    if (QPushButton *b = m_tab->getButton(kActivityId))
        b->setObjectName(QStringLiteral("actcenter"));
    if (QPushButton *b = m_tab->getButton(kProductId))
        b->setObjectName(QStringLiteral("productItem"));
}

void MainNavigatorBar::setTabVisible(int id, bool visible)
{
    QPushButton *button = m_tab->getButton(id);
    // isVisibleTo ignores whether the bar itself is on screen, so the test also holds before the
    // window is first shown.
    if (button && button->isVisibleTo(m_tab) != visible)
        button->setVisible(visible);
    // The separator follows its button, or a hidden tab would leave a stray line.
    VornLine *line = m_tab->getLine(id);
    if (line && line->isVisibleTo(m_tab) != visible)
        line->setVisible(visible);
}

void MainNavigatorBar::slotSubTabSectionChanged(int section, int id)
{
    Q_UNUSED(section)
    if (id == kProductId) {
        VornAuthenOpt *authen = VornAuthenOpt::instance();
        // Without a product the user gets the banner, and returning here means no page switch is
        // sent.
        if (authen->isLoginUserWithoutPoroduct()) {
            VornInfoCenter::statisticsClientEvent(QStringLiteral("41-117-0004"));
            VornBannerDlg::instance()->setServiceBannerInfo(
                authen->getBannerInfoByType(QStringLiteral("banner_product_entry")), QStringLiteral("青禾理财"));
            return;
        }
        VornInfoCenter::statisticsClientEvent(QStringLiteral("41-117-0001"));
    }
    std::map<QString, QString> msg{{QStringLiteral("vorn_cmd"), QStringLiteral("root_switch_page")},
                                   {QStringLiteral("page_id"), QString::number(id)}};
    const auto it = m_entries.constFind(id);
    // An id with no entry still switches page, with page_id alone.
    if (it != m_entries.constEnd()) {
        msg[QStringLiteral("child_wnd_id")] = QString::number(it->childId);
        if (it->thirdChildId != -1)
            msg[QStringLiteral("third_child_wnd_id")] = QString::number(it->thirdChildId);
    }
    sendMessage(kRootFrame, msg, true);
    update();
}

void MainNavigatorBar::onNetIoReady(bool ready)
{
    // Losing the connection leaves the tabs as they were.
    if (!ready)
        return;
    VornAuthenOpt *authen = VornAuthenOpt::instance();
    const VornAuthen::ProductInfo product = authen->getCurrentProductID();
    if (!authen->hasPermission(product.id)) {
        setTabVisible(kProductId, false);
        // The product page can't stay open without permission, so page 0 is requested through the
        // same path as a press.
        if (getGlobalPageId() == kProductId)
            slotSubTabSectionChanged(0, 0);
    } else {
        setTabVisible(kProductId, true);
        if (QPushButton *b = m_tab->getButton(kProductId))
            b->setText(product.name);
    }
    setTabVisible(kActivityId, authen->getBannerInfoByType(QStringLiteral("banner_active_page")).offersService());
}

void MainNavigatorBar::onMessage(const QString &sender, const std::map<QString, QString> &message)
{
    Q_UNUSED(sender)
    const auto it = message.find(QStringLiteral("vorn_cmd"));
    if (it != message.end() && it->second == QLatin1String("page_changed"))
        onPageChanged(message);
}

void MainNavigatorBar::onPageChanged(const std::map<QString, QString> &message)
{
    // -1 stands for no child given, which then matches on the page alone.
    int child = -1;
    const auto childIt = message.find(QStringLiteral("vorn_child_cmd"));
    if (childIt != message.end())
        child = childIt->second.toInt();
    const auto pageIt = message.find(QStringLiteral("page_id"));
    if (pageIt != message.end()) {
        bool ok = false;
        const int page = pageIt->second.toInt(&ok);
        const auto entry = m_entries.constFind(page);
        // Page 4 with child 103 or no child checks tab 4; page 4 with child 5 belongs to no tab,
        // so all are cleared.
        if (!ok || entry == m_entries.constEnd() || (child != -1 && child != entry->childId))
            m_tab->setAllUnCheck();
        else if (m_tab->currentButton() != page)
            m_tab->setCurrentButton(page);
    }
    update();
}

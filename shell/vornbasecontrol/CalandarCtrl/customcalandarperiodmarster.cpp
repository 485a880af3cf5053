/*
 * Builds a page of period tabs, a single-day calendar and a hint line, and opens that page as the
 * menu's content. A tab change sets the calendar's period, adjusts the hint and announces the held
 * date again; picks follow the inherited onPicked path.
 */
#include "CalandarCtrl/customcalandarperiodmarster.h"

#include "CalandarCtrl/calandarbutton.h"
#include "CalandarCtrl/vorncalandersinglectrl.h"
#include "csubtab.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
// Equal to the width that VornCalanderCtrl fixes for itself.
constexpr int kPageWidthPx = 218;
constexpr int kTabHeightPx = 26;
constexpr int kDescHeightPx = 16;
} // namespace

CustomCalandarPeriodMarster::CustomCalandarPeriodMarster(bool alignRight, bool hideTodayBar, QWidget *parent)
    : CustomCalandarBtnMarster(alignRight, hideTodayBar, parent)
{
}

// Replaces the base version without calling it, so neither createCalanderCtrl nor onCreate runs;
// createCalandar makes the calendar and its pick connection instead. buildMenu has to come before
// the connect because it creates the button.
void CustomCalandarPeriodMarster::createWg()
{
    m_page = createCalandar();
    buildMenu(m_page);
    // The page, not the calendar alone, is what opens under the button; and
    // the period picker has nothing to prepare before opening.
    connect(calandarButton(), &CalandarButton::signalClicked, this,
            [this](const QPoint &pos) { openMenuAt(pos, m_page->width(), false); });
}

QWidget *CustomCalandarPeriodMarster::createCalandar()
{
    auto *page = new QWidget(this);
    page->setFixedWidth(kPageWidthPx);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *tab = new CSubTab(page, QString());
    tab->setFixedHeight(kTabHeightPx);
    tab->setContentsMargins(0, 0, 0, 2);
    tab->setObjectName(QStringLiteral("sletTab"));
    tab->addButton(QStringLiteral("按日统计"), CalanderCtrlDay);
    tab->addButton(QStringLiteral("按周统计"), CalanderCtrlWeek);
    tab->addButton(QStringLiteral("按月统计"), CalanderCtrlMonth);
    // Made current before listening, so creating the page announces no period.
    tab->setCurrentButton(CalanderCtrlDay);
    connect(tab, &CSubTab::currentButtonChanged, this, &CustomCalandarPeriodMarster::slotCurrentButtonChanged);
    layout->addWidget(tab);

    m_single = new VornCalanderSingleCtrl(hideTodayBar(), page);
    // Registers the calendar with the base class; without this, addValidTimes, initCurrentDate and
    // setAutoTimesFill would skip it.
    setCalanderCtrl(m_single);
    connect(m_single, &VornCalanderSingleCtrl::signalDatePressed, this, &CustomCalandarPeriodMarster::onPicked);
    layout->addWidget(m_single);

    m_desc = new QLabel(page);
    m_desc->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_desc->setObjectName(QStringLiteral("descTab"));
    m_desc->setFixedHeight(kDescHeightPx);
    layout->addWidget(m_desc);
    layout->addStretch();
    return page;
}

void CustomCalandarPeriodMarster::slotCurrentButtonChanged(int id)
{
    // The tabs are connected before the calendar is made, so a change that early is ignored.
    if (!m_single)
        return;
    m_single->setCalanderCtrlType(CalanderCtrlType(id));
    if (id == CalanderCtrlWeek) {
        m_desc->setText(QStringLiteral("选中某日即选中该日期所在的自然周"));
        m_desc->show();
    } else if (id == CalanderCtrlMonth) {
        m_desc->setText(QStringLiteral("选中某日即选中该日期所在的自然月"));
        m_desc->show();
    } else if (id == CalanderCtrlDay) {
        m_desc->hide();
    }
    // The date is unchanged but now stands for another period, so listeners need to hear it again.
    // The new type is already set, and getCalanderCtrlType answers correctly during the signal.
    emit signalCalandarBarClicked(m_single->getDate());
}

int CustomCalandarPeriodMarster::getCalanderCtrlType() const
{
    // Counts as by day until the page has been created.
    return m_single ? int(m_single->getCalanderCtrlType()) : int(CalanderCtrlDay);
}

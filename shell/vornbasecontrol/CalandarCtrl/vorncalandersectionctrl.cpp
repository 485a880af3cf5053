/*
 * Builds a calendar on which a range of days is picked and then confirmed with OK or dropped with
 * Cancel. The range is held twice, in m_startTime and m_endTime and in m_display. setDate() and
 * initCurrentDate() fill the members and push them to the display through udpateDisplay(), while
 * presses on the grid reach the members when OK reads them back. Cancelling or hiding therefore
 * reports the range last set or confirmed, not the one being picked.
 */
#include "CalandarCtrl/vorncalandersectionctrl.h"

#include "CalandarCtrl/calandarsectiondisplay.h"
#include "markettime.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kWidthPx = 216;
constexpr int kHeightPx = 220;
constexpr int kBarHeightPx = 40;
constexpr int kButtonGapPx = 5;
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
} // namespace

VornCalanderSectionCtrl::VornCalanderSectionCtrl(bool hideTodayBar, QWidget *parent)
    : VornCalanderCtrl(hideTodayBar, parent)
    , m_display(new CalandarSectionDisplay(this))
{
    gridPlace()->addWidget(m_display);
    // The button row goes directly below the base class's bottom bar. If the bar were not in this
    // layout, indexOf() would give -1 and the row would land at the top, index 0.
    const int barAt = bottomPlace()->indexOf(bottomBar());
    bottomPlace()->insertWidget(barAt + 1, getBottomBar());
    connect(m_display, &CalandarSectionDisplay::signalDateSectionPressed, this,
            &VornCalanderSectionCtrl::signalDateSectionPressed);
    setFixedSize(kWidthPx, kHeightPx);
}

QWidget *VornCalanderSectionCtrl::getBottomBar()
{
    auto *bar = new QWidget(this);
    bar->setFixedHeight(kBarHeightPx);
    auto *layout = new QHBoxLayout(bar);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *ok = new QPushButton(QStringLiteral("确定"), bar);
    ok->setObjectName(QStringLiteral("CalandarSubmit"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), bar);
    cancel->setObjectName(QStringLiteral("CalandarCancel"));
    layout->addWidget(ok, 0, Qt::AlignCenter);
    layout->addSpacing(kButtonGapPx);
    layout->addWidget(cancel, 0, Qt::AlignCenter);
    connect(ok, &QPushButton::clicked, this, &VornCalanderSectionCtrl::slotOkClick);
    connect(cancel, &QPushButton::clicked, this, &VornCalanderSectionCtrl::slotCancleClick);
    return bar;
}

// The two times may come in either order and are stored as given; getDate() and emitDate() sort
// them on the way out.
void VornCalanderSectionCtrl::setDate(quint64 start, quint64 end)
{
    m_startTime = start;
    m_endTime = end;
    udpateDisplay();
}

void VornCalanderSectionCtrl::getDate(quint64 &start, quint64 &end) const
{
    start = qMin(m_startTime, m_endTime);
    end = qMax(m_startTime, m_endTime);
}

void VornCalanderSectionCtrl::udpateDisplay()
{
    // The later day's month is the one shown.
    const QDate date = CalandarBaseDisplay::dateOfTime(m_startTime >= m_endTime ? m_startTime : m_endTime);
    if (date.isValid()) {
        m_currentDate = date;
        formatCurrTime(date.toString(kDayFormat));
        m_display->setDate(date);
    }
    // The section is passed on even when no valid date was found above; in that case the shown
    // month and the title stay as they were.
    m_display->setSection(m_startTime, m_endTime);
}

void VornCalanderSectionCtrl::initCurrentDate()
{
    const quint64 today = CalandarBaseDisplay::timeOfDate(MarketTime::dateOf(MarketTime::nowSecs()));
    m_startTime = today;
    m_endTime = today;
    udpateDisplay();
}

void VornCalanderSectionCtrl::onDateChanged(const QDate &date)
{
    VornCalanderCtrl::onDateChanged(date);
    m_display->updateSectionMarks();
}

void VornCalanderSectionCtrl::emitDate(quint64 start, quint64 end, bool cancelled)
{
    // Receivers get the earlier time first: a start of 200 and an end of 100 go out as 100, 200.
    emit sigalDateClick(qMin(start, end), qMax(start, end), cancelled);
}

void VornCalanderSectionCtrl::slotOkClick()
{
    // Set before the signal goes out, because a slot that hides this widget runs hideEvent() at
    // once, which would otherwise report the pick as cancelled.
    m_confirmed = true;
    m_display->getSection(m_startTime, m_endTime);
    emitDate(m_startTime, m_endTime, false);
}

void VornCalanderSectionCtrl::slotCancleClick()
{
    m_confirmed = false;
    emitDate(m_startTime, m_endTime, true);
}

void VornCalanderSectionCtrl::hideEvent(QHideEvent *event)
{
    if (!m_confirmed)
        emitDate(m_startTime, m_endTime, true);
    // Cleared for the next showing, or an earlier OK would keep a later dismissal from being
    // reported.
    m_confirmed = false;
    VornCalanderCtrl::hideEvent(event);
}

CalandarBaseDisplay *VornCalanderSectionCtrl::getDisplayPanel()
{
    return m_display;
}

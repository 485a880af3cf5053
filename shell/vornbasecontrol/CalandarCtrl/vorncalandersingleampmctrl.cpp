/*
 * Runs a one-day calendar with a morning and an afternoon box and an OK button below the grid.
 * Presses and clicks on the grid update m_currentDate, and a click also updates the title, but
 * neither emits this class's signal. onSubmit() does that, taking the day from the display and the
 * half from the checked box. Days set by the program go through showDate(), and the half is
 * applied if the day was accepted.
 */
#include "CalandarCtrl/vorncalandersingleampmctrl.h"

#include "CalandarCtrl/calandardisplay.h"
#include "markettime.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kBarHeightPx = 65;
constexpr int kBarBottomMarginPx = 10;
constexpr int kCheckHeightPx = 22;
constexpr int kSubmitWidthPx = 80;
constexpr int kSubmitHeightPx = 22;
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
} // namespace

VornCalanderSingleAmPmCtrl::VornCalanderSingleAmPmCtrl(bool hideTodayBar, QWidget *parent)
    : VornCalanderCtrl(hideTodayBar, parent)
    , m_display(new CalandarDisplay(this))
{
    // Lets an AmpmType argument travel through a queued connection, which has to copy it by its
    // registered type name.
    qRegisterMetaType<AmpmType>("AmpmType");
    m_display->setCalanderCtrlType(CalanderCtrlDay);
    gridPlace()->addWidget(m_display);
    gridPlace()->addWidget(createBottomWnd());
    m_display->setDate(m_currentDate);
    // A press only moves the current date; OK is what announces a pick.
    connect(m_display, &CalandarDisplay::signalDatePressed, this, [this](quint64 time) {
        const QDate date = CalandarBaseDisplay::dateOfTime(time);
        if (date.isValid())
            m_currentDate = date;
    });
    connect(m_display, &CalandarDisplay::signalDateClicked, this, [this](quint64 time) {
        // The match is on the exact time value, so a day missing from validTimes() changes neither
        // the current date nor the title.
        if (!validTimes().contains(time))
            return;
        const QDate date = CalandarBaseDisplay::dateOfTime(time);
        if (!date.isValid())
            return;
        m_currentDate = date;
        formatCurrTime(date.toString(kDayFormat));
    });
}

QWidget *VornCalanderSingleAmPmCtrl::createBottomWnd()
{
    auto *bar = new QWidget(this);
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setFixedHeight(kBarHeightPx);
    auto *layout = new QGridLayout(bar);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, kBarBottomMarginPx);

    m_group = new QButtonGroup(bar);
    // Makes the two check boxes behave like radio buttons: ticking one clears the other, and the
    // ticked one cannot be cleared by clicking it.
    m_group->setExclusive(true);
    m_morning = new QCheckBox(QStringLiteral("上午场"), bar);
    m_afternoon = new QCheckBox(QStringLiteral("下午场"), bar);
    for (QCheckBox *box : {m_morning, m_afternoon}) {
        box->setCheckable(true);
        box->setFixedHeight(kCheckHeightPx);
        box->setObjectName(QStringLiteral("ampmBt"));
    }
    // The enum values serve as button ids, so checkedId() converts straight back: with the
    // afternoon box ticked it returns 1, which is AmpmAfternoon.
    m_group->addButton(m_morning, AmpmMorning);
    m_group->addButton(m_afternoon, AmpmAfternoon);
    // One box is ticked from the start, so onSubmit() gets a real id and not the -1 that
    // checkedId() returns when nothing is checked.
    m_morning->setChecked(true);
    layout->addWidget(m_morning, 0, 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(m_afternoon, 0, 1, Qt::AlignHCenter | Qt::AlignTop);

    auto *submit = new QPushButton(QStringLiteral("确定"), bar);
    submit->setFixedSize(kSubmitWidthPx, kSubmitHeightPx);
    submit->setObjectName(QStringLiteral("CalandarSubmit"));
    // Second row, spanning both columns, so the button is centred under the pair of boxes.
    layout->addWidget(submit, 1, 0, 1, 2, Qt::AlignHCenter);
    connect(submit, &QPushButton::clicked, this, &VornCalanderSingleAmPmCtrl::onSubmit);
    return bar;
}

void VornCalanderSingleAmPmCtrl::onSubmit()
{
    // Nothing picked yet: there is no day to announce, so the pop-up stays.
    const quint64 time = m_display->getDate();
    if (time == 0)
        return;
    emit signalDatePressed(time, AmpmType(m_group->checkedId()));
}

// The result decides whether the two setters touch the half: on false they leave it as it was.
bool VornCalanderSingleAmPmCtrl::showDate(quint64 time)
{
    return showDayOn(m_display, time);
}

void VornCalanderSingleAmPmCtrl::setDate(quint64 time, AmpmType half)
{
    if (showDate(time))
        setAmpmType(half);
}

void VornCalanderSingleAmPmCtrl::setPrivateStrDate(quint64 time, AmpmType half)
{
    if (showDate(time))
        m_half = half;
}

void VornCalanderSingleAmPmCtrl::getDate(quint64 &time, AmpmType &half) const
{
    time = m_display->getDate();
    half = m_half;
}

void VornCalanderSingleAmPmCtrl::setAmpmType(AmpmType half)
{
    m_half = half;
    // The lookup gives null for a value that has no box; m_half is then stored without a tick
    // being moved.
    if (QAbstractButton *box = m_group->button(half))
        box->setChecked(true);
}

void VornCalanderSingleAmPmCtrl::initCurrentDate()
{
    // Moves to today's date by market time and passes the stored half back in, so the session
    // choice survives.
    setDate(CalandarBaseDisplay::timeOfDate(MarketTime::dateOf(MarketTime::nowSecs())), m_half);
}

void VornCalanderSingleAmPmCtrl::onSwitchTodary(const QDateTime &dateTime)
{
    // Built from the date alone, so the time of day in dateTime does not reach the signal.
    const quint64 time = CalandarBaseDisplay::timeOfDate(dateTime.date());
    m_display->setDate(dateTime.date());
    m_display->selectDate(time);
    emit signalDatePressed(time, m_half);
    m_currentDate = dateTime.date();
}

CalandarBaseDisplay *VornCalanderSingleAmPmCtrl::getDisplayPanel()
{
    return m_display;
}

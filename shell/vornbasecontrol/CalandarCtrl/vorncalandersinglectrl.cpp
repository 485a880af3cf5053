/*
 * Runs a calendar on which one click picks a date. A click on the grid passes through
 * onGridClicked(), which filters it and updates the date and title before announcing it. Dates set
 * by the program go through showDate() instead; setDate() then emits signalDateClicked, while
 * setPrivateStrDate() shows the date without emitting it.
 */
#include "CalandarCtrl/vorncalandersinglectrl.h"

#include "CalandarCtrl/calandardisplay.h"
#include "markettime.h"

#include <QVBoxLayout>

namespace {
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
}

VornCalanderSingleCtrl::VornCalanderSingleCtrl(bool hideTodayBar, QWidget *parent)
    : VornCalanderCtrl(hideTodayBar, parent)
    , m_display(new CalandarDisplay(this))
{
    gridPlace()->addWidget(m_display);
    m_display->setDate(m_currentDate);
    // Presses are forwarded unfiltered; the check against validTimes() applies to clicks.
    connect(m_display, &CalandarDisplay::signalDatePressed, this, &VornCalanderSingleCtrl::signalDatePressed);
    connect(m_display, &CalandarDisplay::signalDateClicked, this, &VornCalanderSingleCtrl::onGridClicked);
}

void VornCalanderSingleCtrl::onGridClicked(quint64 time)
{
    if (!validTimes().contains(time))
        return;
    const QDate date = CalandarBaseDisplay::dateOfTime(time);
    if (!date.isValid())
        return;
    // The date and the title are updated before the signal, so a slot that reads them back finds
    // the new day.
    m_currentDate = date;
    formatCurrTime(date.toString(kDayFormat));
    emit signalDateClicked(time);
}

bool VornCalanderSingleCtrl::showDate(quint64 time)
{
    return showDayOn(m_display, time);
}

void VornCalanderSingleCtrl::setDate(quint64 time)
{
    if (showDate(time))
        emit signalDateClicked(time);
}

void VornCalanderSingleCtrl::setPrivateStrDate(quint64 time)
{
    showDate(time);
}

quint64 VornCalanderSingleCtrl::getDate() const
{
    return m_display->getDate();
}

void VornCalanderSingleCtrl::setCalanderCtrlType(CalanderCtrlType type)
{
    m_display->setCalanderCtrlType(type);
    // Rewrites the title after the type has changed; without a valid date there is nothing to
    // format.
    if (m_currentDate.isValid())
        formatCurrTime(m_currentDate.toString(kDayFormat));
}

CalanderCtrlType VornCalanderSingleCtrl::getCalanderCtrlType() const
{
    return CalanderCtrlType(m_display->getCalanderCtrlType());
}

void VornCalanderSingleCtrl::initCurrentDate()
{
    // Goes through setDate(), so when today is accepted, connected slots receive signalDateClicked
    // as if the user had picked it.
    setDate(CalandarBaseDisplay::timeOfDate(MarketTime::dateOf(MarketTime::nowSecs())));
}

void VornCalanderSingleCtrl::onSwitchTodary(const QDateTime &dateTime)
{
    const quint64 time = quint64(dateTime.toSecsSinceEpoch());
    m_display->setDate(dateTime.date());
    m_display->selectDate(time);
    emit signalDateClicked(time);
    m_currentDate = dateTime.date();
}

CalandarBaseDisplay *VornCalanderSingleCtrl::getDisplayPanel()
{
    return m_display;
}

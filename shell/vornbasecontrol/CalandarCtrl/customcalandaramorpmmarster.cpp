/*
 * Connects a button to a pop-up calendar that picks a day and a half-day. createCalanderCtrl
 * builds the calendar and must run before onCreate, which connects m_ampm without a check. A
 * confirmed pick passes through onConfirmed to the button and out as sigalDateClick, while
 * setCurrentDate and onValidTimesChanged set the date from code.
 */
#include "CalandarCtrl/customcalandaramorpmmarster.h"

#include "CalandarCtrl/calandarbasedisplay.h"
#include "CalandarCtrl/calandarbutton.h"

#include <QMenu>

namespace {
QString dayText(quint64 time)
{
    return CalandarBaseDisplay::dateOfTime(time).toString(QStringLiteral("yyyy-MM-dd"));
}
} // namespace

CustomCalandarAmOrPmMarster::CustomCalandarAmOrPmMarster(bool alignRight, bool hideTodayBar, QWidget *parent)
    : CustomCalandarBaseMarster(alignRight, hideTodayBar, parent)
{
}

VornCalanderCtrl *CustomCalandarAmOrPmMarster::createCalanderCtrl(bool hideTodayBar, QWidget *parent)
{
    m_ampm = new VornCalanderSingleAmPmCtrl(hideTodayBar, parent);
    return m_ampm;
}

void CustomCalandarAmOrPmMarster::onCreate()
{
    connect(m_ampm, &VornCalanderSingleAmPmCtrl::signalDatePressed, this, &CustomCalandarAmOrPmMarster::onConfirmed);
}

void CustomCalandarAmOrPmMarster::onConfirmed(quint64 time, AmpmType half)
{
    menu()->hide();
    m_ampm->setPrivateStrDate(time, half);
    calandarButton()->setStrText(dayText(time));
    // Emitted last, so a slot runs after the menu is hidden and the button has its new text.
    emit sigalDateClick(time, half);
}

void CustomCalandarAmOrPmMarster::getCurrentDate(quint64 &time, AmpmType &half) const
{
    // Defaults come first, so the caller gets defined values even without a calendar control.
    time = 0;
    half = AmpmMorning;
    if (m_ampm)
        m_ampm->getDate(time, half);
}

void CustomCalandarAmOrPmMarster::setCurrentDate(quint64 time, AmpmType half)
{
    if (!m_ampm)
        return;
    const QVector<quint64> times = m_ampm->validTimes();
    if (times.isEmpty()) {
        m_ampm->setDate(time, half);
        calandarButton()->setStrText(dayText(time));
        return;
    }
    const QDate day = CalandarBaseDisplay::dateOfTime(time);
    // Matches by calendar day and passes on the listed time, not the given one. With several
    // entries for a day the last one wins; with none the date stays as it was.
    for (int i = times.size() - 1; i >= 0; --i) {
        if (CalandarBaseDisplay::dateOfTime(times.at(i)) == day) {
            m_ampm->setDate(times.at(i), half);
            return;
        }
    }
}

void CustomCalandarAmOrPmMarster::onValidTimesChanged(const QVector<quint64> &times, int index)
{
    if (!m_ampm)
        return;
    quint64 unused = 0;
    AmpmType half = AmpmMorning;
    // Only the half-day is needed, so that it carries over to the date chosen from the new list.
    m_ampm->getDate(unused, half);
    if (index >= 0 && index < times.size()) {
        m_ampm->setDate(times.at(index), half);
        return;
    }
    // An index outside the list, such as -1, ends up here; first() below needs a list that is not
    // empty.
    if (times.isEmpty())
        return;
    setCurrentDate(times.first(), half);
    m_ampm->setDate(timeAfterToday(times), half);
}

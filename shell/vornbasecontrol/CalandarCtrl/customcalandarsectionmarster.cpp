/*
 * Runs a range picker in which the calendar holds the stored range and the button text mirrors it.
 * While the user picks, slotDateSectionPressed changes only the text; slotDateClick closes the
 * menu and emits the range unless it was cancelled. Opening the menu first rewrites the text from
 * the stored range. These handlers use the calendar and button without a check, so createWg has to
 * come first.
 */
#include "CalandarCtrl/customcalandarsectionmarster.h"

#include "CalandarCtrl/calandarbasedisplay.h"
#include "CalandarCtrl/calandarbutton.h"
#include "CalandarCtrl/vorncalandersectionctrl.h"
#include "markettime.h"

#include <QMenu>

namespace {
constexpr int kButtonWidthPx = 185;
} // namespace

CustomCalandarSectionMarster::CustomCalandarSectionMarster(bool alignRight, bool hideTodayBar, QWidget *parent)
    : CustomCalandarBaseMarster(alignRight, hideTodayBar, parent)
{
}

CustomCalandarSectionMarster::~CustomCalandarSectionMarster()
{
    // The calendar outlives this part of the picker and says "cancelled" when
    // it is hidden on the way out; nobody is left to hear it.
    if (m_section)
        disconnect(m_section, nullptr, this, nullptr);
}

VornCalanderCtrl *CustomCalandarSectionMarster::createCalanderCtrl(bool hideTodayBar, QWidget *parent)
{
    m_section = new VornCalanderSectionCtrl(hideTodayBar, parent);
    connect(m_section, &VornCalanderSectionCtrl::signalDateSectionPressed, this,
            &CustomCalandarSectionMarster::slotDateSectionPressed);
    connect(m_section, &VornCalanderSectionCtrl::sigalDateClick, this, &CustomCalandarSectionMarster::slotDateClick);
    return m_section;
}

void CustomCalandarSectionMarster::onCreate()
{
    calandarButton()->setFixedWidth(kButtonWidthPx);
    // A negative clock value is raised to 0 first; converted directly to unsigned, -1 would become
    // 18446744073709551615.
    const quint64 now = quint64(qMax<qint64>(0, MarketTime::nowSecs()));
    setCurrentDate(now, now);
}

// Gives text such as 2024-03-01-2024-03-08. The joining dash belongs to the second format, so an
// invalid end date drops the dash as well.
QString CustomCalandarSectionMarster::fromatTimes(quint64 start, quint64 end)
{
    return CalandarBaseDisplay::dateOfTime(start).toString(QStringLiteral("yyyy-MM-dd"))
           + CalandarBaseDisplay::dateOfTime(end).toString(QStringLiteral("-yyyy-MM-dd"));
}

// Runs just before the menu opens, so the button and the calendar both start from the stored range
// and not from an earlier preview.
void CustomCalandarSectionMarster::onClickCalandarBtn()
{
    quint64 start = 0;
    quint64 end = 0;
    m_section->getDate(start, end);
    calandarButton()->setStrText(fromatTimes(start, end));
    m_section->udpateDisplay();
}

// A 0 marks an end that was not supplied; the stored end fills its place in the preview. Nothing
// is emitted here.
void CustomCalandarSectionMarster::slotDateSectionPressed(quint64 start, quint64 end, bool)
{
    quint64 storedStart = 0;
    quint64 storedEnd = 0;
    m_section->getDate(storedStart, storedEnd);
    calandarButton()->setStrText(fromatTimes(start != 0 ? start : storedStart, end != 0 ? end : storedEnd));
}

// A cancelled pick still closes the menu and rewrites the text with the range it carries, but the
// owner hears nothing.
void CustomCalandarSectionMarster::slotDateClick(quint64 start, quint64 end, bool cancelled)
{
    menu()->hide();
    calandarButton()->setStrText(fromatTimes(start, end));
    if (!cancelled)
        emit sigalDateClick(start, end);
}

void CustomCalandarSectionMarster::apply(quint64 start, quint64 end)
{
    m_section->setDate(start, end);
    calandarButton()->setStrText(fromatTimes(start, end));
}

void CustomCalandarSectionMarster::setCurrentDate(quint64 start, quint64 end)
{
    if (!m_section)
        return;
    const QVector<quint64> times = m_section->validTimes();
    // With no list to check against, the range is taken as given. This lets onCreate start on
    // today before a list arrives.
    if (times.isEmpty()) {
        apply(start, end);
        return;
    }
    // Both ends must be days of the list.
    const QDate startDay = CalandarBaseDisplay::dateOfTime(start);
    const QDate endDay = CalandarBaseDisplay::dateOfTime(end);
    int found = 0;
    for (int i = times.size() - 1; i >= 0; --i) {
        const QDate day = CalandarBaseDisplay::dateOfTime(times.at(i));
        if (day == startDay || day == endDay)
            ++found;
        if (found > 1) {
            apply(start, end);
            return;
        }
    }
}

// Both values are 0 when there is no calendar yet.
void CustomCalandarSectionMarster::getCurrentDate(quint64 &start, quint64 &end) const
{
    start = 0;
    end = 0;
    if (m_section)
        m_section->getDate(start, end);
}

void CustomCalandarSectionMarster::onValidTimesChanged(const QVector<quint64> &times, int index)
{
    if (!m_section)
        return;
    if (index >= 0 && index < times.size()) {
        // The range becomes this one day at both ends. Unlike CustomCalandarBtnMarster, this
        // picker emits nothing when the list changes.
        m_section->setDate(times.at(index), times.at(index));
        return;
    }
    if (times.isEmpty())
        return;
    setCurrentDate(times.first(), times.first());
    const quint64 chosen = timeAfterToday(times);
    m_section->setDate(chosen, chosen);
}

/*
 * Drives the single-day picker: a pick closes the menu, is stored in the calendar and is then
 * announced by two signals. A new list of valid days also selects and announces a day, while
 * setCurrentDate only selects. The button text changes solely through setStrText, which words it
 * by the calendar's period.
 */
#include "CalandarCtrl/customcalandarbtnmarster.h"

#include "CalandarCtrl/calandarbasedisplay.h"
#include "CalandarCtrl/calandarbutton.h"
#include "CalandarCtrl/vorncalandersinglectrl.h"

#include <QMenu>

namespace {
const QString kKeyFormat = QStringLiteral("yyyyMMdd");

// Reduces a time to its day, such as 20240308, so times within one day compare equal.
QString keyOf(quint64 time)
{
    return CalandarBaseDisplay::dateOfTime(time).toString(kKeyFormat);
}
} // namespace

CustomCalandarBtnMarster::CustomCalandarBtnMarster(bool alignRight, bool hideTodayBar, QWidget *parent)
    : CustomCalandarBaseMarster(alignRight, hideTodayBar, parent)
{
}

VornCalanderCtrl *CustomCalandarBtnMarster::createCalanderCtrl(bool hideTodayBar, QWidget *parent)
{
    m_single = new VornCalanderSingleCtrl(hideTodayBar, parent);
    return m_single;
}

void CustomCalandarBtnMarster::onCreate()
{
    connect(m_single, &VornCalanderSingleCtrl::signalDatePressed, this, &CustomCalandarBtnMarster::onPicked);
}

void CustomCalandarBtnMarster::onPicked(quint64 time)
{
    menu()->hide();
    m_single->setPrivateStrDate(time);
    emit signalCalandarBarClicked(time);
    emit signalClicked(time);
}

void CustomCalandarBtnMarster::onValidTimesChanged(const QVector<quint64> &times, int index)
{
    if (times.isEmpty() || !m_single)
        return;
    // An index outside the list, such as -1, leaves the choice to timeAfterToday.
    const quint64 chosen = index >= 0 && index < times.size() ? times.at(index) : timeAfterToday(times);
    m_single->setDate(chosen);
    emit signalCalandarBarClicked(chosen);
}

void CustomCalandarBtnMarster::setCurrentDate(unsigned int secs)
{
    if (!m_single)
        return;
    const QVector<quint64> times = m_single->validTimes();
    const QString key = keyOf(secs);
    for (int i = times.size() - 1; i >= 0; --i) {
        if (keyOf(times.at(i)) == key) {
            // The list's own time is stored, not the caller's; when no entry shares the day, the
            // selection stays as it was.
            m_single->setDate(times.at(i));
            return;
        }
    }
}

void CustomCalandarBtnMarster::setStrText(const QString &date)
{
    if (!calandarButton())
        return;
    QString text = date;
    const QDate d = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    const int period = m_single ? m_single->getCalanderCtrlType() : CalanderCtrlDay;
    // Text that is not a yyyy-MM-dd date passes through unchanged. By week, 2021-01-01 becomes
    // week 53 of 2020; by month, 2024-03-08 becomes 2024-03.
    if (d.isValid() && period == CalanderCtrlWeek) {
        // Early January can still belong to the last week of the year before,
        // and late December to week 1 of the next: name the week's own year.
        int weekYear = 0;
        const int week = d.weekNumber(&weekYear);
        text = QStringLiteral("%1第%2周").arg(weekYear).arg(week);
    } else if (d.isValid() && period == CalanderCtrlMonth) {
        text = d.toString(QStringLiteral("yyyy-MM"));
    }
    calandarButton()->setStrText(text);
}

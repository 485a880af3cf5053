/*
 * Tracks one picked day and highlights that day, its ISO week or its month. A press stores the
 * time and emits signalDatePressed at once; signalDateClicked comes from the next paint, when
 * drawItem meets a highlighted cell while m_clickPending is set. selectDate takes the same route
 * without the press signal, so a selection from code is reported as a click too. It finds the day
 * only after setDate has filled the grid.
 */
#include "CalandarCtrl/calandardisplay.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Weeks are told apart by the ISO week-year, not the calendar year, so the
// days of one week that spans New Year light up together.
bool sameIsoWeek(const QDate &a, const QDate &b)
{
    // 2024-12-30 and 2025-01-02 both give week 1 of 2025 and match. ISO weeks start on Monday and
    // the grid on Sunday, so a week's own Sunday lights up one row below its other days.
    int yearA = 0;
    int yearB = 0;
    const int weekA = a.weekNumber(&yearA);
    const int weekB = b.weekNumber(&yearB);
    return weekA == weekB && yearA == yearB;
}

bool sameMonth(const QDate &a, const QDate &b)
{
    return a.year() == b.year() && a.month() == b.month();
}
} // namespace

CalandarDisplay::CalandarDisplay(QWidget *parent)
    : CalandarBaseDisplay(parent)
{
    setMouseTracking(true);
}

void CalandarDisplay::setCalanderCtrlType(int type)
{
    m_ctrlType = type;
    update();
}

void CalandarDisplay::selectDate(quint64 time)
{
    // Kept even when the day is not in the grid, so getDate returns it and a later resize tries
    // again.
    m_selectedTime = time;
    const int index = indexOfTime(time);
    if (index < 0)
        return;
    const QPoint centre = cellRectOfIndex(index).center();
    if (m_headerRect.contains(centre) || !timeAt(centre))
        return;
    m_pressPoint = centre;
    m_clickPending = true;
    update();
}

void CalandarDisplay::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->pos();
    if (m_headerRect.contains(pos))
        return;
    const std::optional<quint64> time = timeAt(pos);
    if (!time)
        return;
    m_selectedTime = *time;
    emit signalDatePressed(m_selectedTime);
    m_pressPoint = pos;
    m_clickPending = true;
    update();
}

void CalandarDisplay::resizeEvent(QResizeEvent *event)
{
    CalandarBaseDisplay::resizeEvent(event);
    m_headerRect = QRect(0, 0, width(), height() / kRows);
    selectDate(m_selectedTime);
}

void CalandarDisplay::drawItem(QPainter *painter, const QRect &rect, int row, int column)
{
    const CalandarDayItem *item = itemAt(row, column);
    if (!item)
        return;
    const int index = (row - 1) * kColumns + column;
    const bool valid = isValidTime(item->time);
    drawHover(painter, rect, valid);

    bool highlighted = false;
    switch (m_ctrlType) {
    case CalanderCtrlDay:
        // The press point must lie in the cell as well, so once setDate has moved the day to
        // another cell, it takes selectDate or a press to highlight it again.
        highlighted = valid && item->time == m_selectedTime && rect.contains(m_pressPoint);
        break;
    case CalanderCtrlWeek:
        highlighted = isListedTime(item->time) && sameIsoWeek(dateOfTime(item->time), dateOfTime(m_selectedTime));
        break;
    case CalanderCtrlMonth:
        highlighted = isListedTime(item->time) && sameMonth(dateOfTime(item->time), dateOfTime(m_selectedTime));
        break;
    default:
        break;
    }

    if (!highlighted) {
        drawPlain(painter, rect, item->day, isInMonth(index), valid);
        return;
    }
    drawHighlighted(painter, rect, item->day);
    if (m_clickPending) {
        qDebug() << "pressed...";
        // Cleared before the emit, so only the first painted of several highlighted cells reports,
        // and a repaint caused by the slot does not report again.
        m_clickPending = false;
        emit signalDateClicked(item->time);
    }
}

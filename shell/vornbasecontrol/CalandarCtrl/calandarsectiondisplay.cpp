/*
 * Tracks the two ends of a date range and highlights their cells. The times say which days are
 * chosen, the points say where they were marked, and a cell is highlighted only if it holds a
 * chosen time and one of the points. A press sets time and point together, while setSection
 * derives the points from the times. After the grid or the valid times change, updateSectionMarks
 * has to run again, as it does on a resize.
 */
#include "CalandarCtrl/calandarsectiondisplay.h"

#include <QMouseEvent>
#include <QPainter>

CalandarSectionDisplay::CalandarSectionDisplay(QWidget *parent)
    : CalandarBaseDisplay(parent)
{
    setMouseTracking(true);
}

void CalandarSectionDisplay::setSection(quint64 start, quint64 end)
{
    m_startTime = start;
    m_endTime = end;
    updateSectionMarks();
}

void CalandarSectionDisplay::getSection(quint64 &start, quint64 &end) const
{
    // A missing end is filled from the other: start 0 with end E gives E twice, and two zeros stay
    // 0. The two are not sorted.
    start = m_startTime == 0 ? m_endTime : m_startTime;
    end = m_endTime == 0 ? start : m_endTime;
}

void CalandarSectionDisplay::updateSectionMarks()
{
    m_startPoint = QPoint(-1, -1);
    m_endPoint = QPoint(-1, -1);
    bool startFound = false;
    bool endFound = false;
    for (int i = 0; i < m_items.size() && !(startFound && endFound); ++i) {
        const quint64 time = m_items.at(i).time;
        // When both ends fall on one day only the start point is set, which is enough for drawItem
        // to highlight it.
        const bool isStart = time == m_startTime;
        if (!isStart && time != m_endTime)
            continue;
        const QPoint centre = cellRectOfIndex(i).center();
        if (m_headerRect.contains(centre) || !timeAt(centre))
            continue;
        if (isStart) {
            m_startPoint = centre;
            startFound = true;
        } else {
            m_endPoint = centre;
            endFound = true;
        }
    }
    update();
}

void CalandarSectionDisplay::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->pos();
    if (m_headerRect.contains(pos))
        return;
    // A count of 0 picks the start and 1 the end; 2 wraps to 0, so a third press begins a new
    // range.
    if (m_pressCount > 1)
        m_pressCount = 0;
    const std::optional<quint64> time = timeAt(pos);
    if (time && m_pressCount == 0) {
        m_startTime = *time;
        m_startPoint = pos;
        update();
        // The end still holds its earlier value here; true tells the receiver that the start is
        // what changed.
        emit signalDateSectionPressed(m_startTime, m_endTime, true);
    } else if (time && m_pressCount == 1) {
        m_endTime = *time;
        m_endPoint = pos;
        update();
        emit signalDateSectionPressed(m_startTime, m_endTime, false);
    }
    ++m_pressCount;
}

void CalandarSectionDisplay::resizeEvent(QResizeEvent *event)
{
    CalandarBaseDisplay::resizeEvent(event);
    m_headerRect = QRect(0, 0, width(), height() / kRows);
    updateSectionMarks();
}

void CalandarSectionDisplay::showEvent(QShowEvent *event)
{
    CalandarBaseDisplay::showEvent(event);
    // Showing the grid again begins with the start, while the chosen times stay.
    m_pressCount = 0;
}

void CalandarSectionDisplay::drawItem(QPainter *painter, const QRect &rect, int row, int column)
{
    const CalandarDayItem *item = itemAt(row, column);
    if (!item)
        return;
    const int index = (row - 1) * kColumns + column;
    const bool valid = isValidTime(item->time);
    drawHover(painter, rect, valid);
    const bool selected = valid && (item->time == m_startTime || item->time == m_endTime);
    const bool highlighted = selected && (rect.contains(m_startPoint) || rect.contains(m_endPoint));
    if (highlighted)
        drawHighlighted(painter, rect, item->day);
    else
        drawPlain(painter, rect, item->day, isInMonth(index), valid);
}

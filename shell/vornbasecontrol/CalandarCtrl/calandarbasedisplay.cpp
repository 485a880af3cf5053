/*
 * Lays out one month as 42 day cells and paints the grid, leaving the look of each day to the
 * virtual drawItem. setDate fills m_items in reading order, and painting, hit testing and lookup
 * by time all work on that list. Row 0 holds the weekday captions, so day rows start at 1 and an
 * index equals (row - 1) * 7 + column. The setters store state and call update(), so their effect
 * shows at the next paint.
 */
#include "CalandarCtrl/calandarbasedisplay.h"

#include "markettime.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kHeaderFontPx = 12;
constexpr int kDayFontPx = 11;
constexpr int kHoverInsetPx = 2;
constexpr int kHighlightInsetPx = 1;
constexpr qreal kCornerRadiusPx = 3;
constexpr quint64 kLow32Bits = 0xFFFFFFFFull;
} // namespace

CalandarBaseDisplay::CalandarBaseDisplay(QWidget *parent)
    : QFrame(parent)
    , m_headerRect(0, 0, width(), height() / kRows)
{
}

quint64 CalandarBaseDisplay::timeOfDate(const QDate &date)
{
    // A negative result becomes 0, because the unsigned cast would turn it into a huge time.
    const qint64 secs = MarketTime::toSecs(date);
    return secs < 0 ? 0 : quint64(secs);
}

QDate CalandarBaseDisplay::dateOfTime(quint64 time)
{
    // Only the low 32 bits count as seconds; anything above them is dropped before the conversion.
    return MarketTime::dateOf(qint64(time & kLow32Bits));
}

void CalandarBaseDisplay::setDate(const QDate &date)
{
    if (!date.isValid())
        return;
    const QDate first(date.year(), date.month(), 1);
    const QDate before = first.addMonths(-1);
    const QDate after = first.addMonths(1);

    m_lastLeadingIndex = -1;
    m_firstTrailingIndex = -1;
    m_items.clear();

    // Qt numbers Monday 1 to Sunday 7, so the remainder by 7 is the number of cells before the 1st
    // in a grid that starts on Sunday. A month starting on Wednesday has lead 3, and after a
    // 30-day month the loop adds 28, 29 and 30; a Sunday start adds none.
    const int lead = first.dayOfWeek() % 7;
    const int beforeLength = before.daysInMonth();
    for (int day = beforeLength - lead + 1; day <= beforeLength; ++day) {
        const QDate d(before.year(), before.month(), day);
        m_items.push_back({day, timeOfDate(d)});
    }
    for (int day = 1; day <= first.daysInMonth(); ++day)
        m_items.push_back({day, timeOfDate(QDate(first.year(), first.month(), day))});
    // With lead 3 and 31 days this is 34, which leaves 8 cells for the next month. At least 28
    // cells are filled by now, so the day numbers added below stay within 14.
    m_firstTrailingIndex = m_items.size();
    for (int day = 1; m_items.size() < kCellCount; ++day)
        m_items.push_back({day, timeOfDate(QDate(after.year(), after.month(), day))});
    m_lastLeadingIndex = lead - 1;
    update();
}

void CalandarBaseDisplay::setValidTimes(const QVector<quint64> &times)
{
    m_validTimes = times;
    update();
}

void CalandarBaseDisplay::setAutoTimesFill(bool allValid)
{
    m_autoTimesFill = allValid;
    update();
}

QRect CalandarBaseDisplay::cellRect(int row, int column) const
{
    // Integer division can leave up to 6 pixels at the right and bottom that belong to no cell: a
    // width of 200 gives 28-pixel columns and 4 pixels over.
    const int w = width() / kColumns;
    const int h = height() / kRows;
    return QRect(column * w, row * h, w, h);
}

QRect CalandarBaseDisplay::cellRectOfIndex(int index) const
{
    return cellRect(index / kColumns + 1, index % kColumns);
}

// Searches the day rows for the cell that holds pos. The header, the spare edge, an unfilled grid
// and a day that is not valid all give nullopt, so a disabled day cannot be picked through it.
std::optional<quint64> CalandarBaseDisplay::timeAt(const QPoint &pos) const
{
    for (int c = 0; c < kColumns; ++c) {
        for (int r = 1; r < kRows; ++r) {
            if (!cellRect(r, c).contains(pos))
                continue;
            const int index = (r - 1) * kColumns + c;
            if (index >= m_items.size())
                return std::nullopt;
            const quint64 time = m_items.at(index).time;
            if (!isValidTime(time))
                return std::nullopt;
            return time;
        }
    }
    return std::nullopt;
}

const CalandarDayItem *CalandarBaseDisplay::itemAt(int row, int column) const
{
    const int index = (row - 1) * kColumns + column;
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return &m_items.at(index);
}

bool CalandarBaseDisplay::isInMonth(int index) const
{
    // Both bounds are exclusive: with lead 3 and 31 days, indexes 3 to 33 pass. Before the first
    // setDate both are -1 and no index passes.
    return m_lastLeadingIndex < index && index < m_firstTrailingIndex;
}

bool CalandarBaseDisplay::isListedTime(quint64 time) const
{
    // Compares the whole 64-bit value, so a listed time must equal the timeOfDate value of its day
    // to match a cell.
    return m_validTimes.contains(time);
}

bool CalandarBaseDisplay::isValidTime(quint64 time) const
{
    return m_autoTimesFill || isListedTime(time);
}

int CalandarBaseDisplay::indexOfTime(quint64 time) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).time == time)
            return i;
    }
    return -1;
}

void CalandarBaseDisplay::drawHover(QPainter *painter, const QRect &rect, bool valid)
{
    if (!valid || !rect.contains(m_hoverPoint))
        return;
    painter->save();
    painter->setPen(m_hoverColor);
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(rect.adjusted(kHoverInsetPx, kHoverInsetPx, -kHoverInsetPx, -kHoverInsetPx),
                             kCornerRadiusPx, kCornerRadiusPx);
    painter->restore();
}

void CalandarBaseDisplay::drawHighlighted(QPainter *painter, const QRect &rect, int day)
{
    const QRect inner = rect.adjusted(kHighlightInsetPx, kHighlightInsetPx, -kHighlightInsetPx, -kHighlightInsetPx);
    painter->save();
    painter->setPen(m_highlightTextColor);
    painter->setBrush(m_highlightFillColor);
    painter->drawRoundedRect(inner, kCornerRadiusPx, kCornerRadiusPx);
    painter->drawText(inner, Qt::AlignCenter, QString::number(day));
    painter->restore();
}

void CalandarBaseDisplay::drawPlain(QPainter *painter, const QRect &rect, int day, bool inMonth, bool valid)
{
    QColor pen = inMonth ? m_currentMonthColor : m_otherMonthColor;
    if (!m_autoTimesFill && !valid)
        pen = m_disabledColor;
    painter->save();
    painter->setPen(pen);
    painter->drawText(rect, Qt::AlignCenter, QString::number(day));
    painter->restore();
}

void CalandarBaseDisplay::drawItem(QPainter *, const QRect &, int, int)
{
}

void CalandarBaseDisplay::mousePressEvent(QMouseEvent *)
{
}

// Qt sends moves without a held button only when mouse tracking is on, so a subclass whose hover
// frame should follow the free mouse has to enable it.
void CalandarBaseDisplay::mouseMoveEvent(QMouseEvent *event)
{
    m_hoverPoint = event->pos();
    update();
}

void CalandarBaseDisplay::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont headerFont(QStringLiteral("MicrosoftYaHei"));
    headerFont.setPixelSize(kHeaderFontPx);
    QFont dayFont(QStringLiteral("Arial"));
    dayFont.setPixelSize(kDayFontPx);
    // Cells are painted column by column, so a subclass that acts on the first matching cell meets
    // the lower column first, not the earlier date.
    for (int c = 0; c < kColumns; ++c) {
        for (int r = 0; r < kRows; ++r) {
            const QRect rect = cellRect(r, c);
            if (r == 0) {
                painter.setFont(headerFont);
                painter.setPen(m_headerColor);
                painter.drawText(rect, Qt::AlignCenter, kCalandarWeekdayNames[c]);
                continue;
            }
            painter.setFont(dayFont);
            drawItem(&painter, rect, r, c);
        }
    }
}

void CalandarBaseDisplay::resizeEvent(QResizeEvent *)
{
}

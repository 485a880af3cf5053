/*
 * Declares the common layer of the calendar grids: cell layout, month contents, the rule for which
 * days may be picked, and ready-made cell painting. A subclass implements drawItem, fetches its
 * cell with itemAt and chooses between drawPlain and drawHighlighted. setDate has to come before a
 * lookup by position or time, since those read m_items.
 */
#pragma once

#include "CalandarCtrl/calandardayitem.h"
#include "vornbasecontrol_global.h"

#include <QColor>
#include <QDate>
#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QVector>

#include <optional>

class QPainter;

// The painted 7 x 7 grid shared by every calendar: a weekday header row and
// 42 day cells of one month with its neighbours' days around it.
class VORNBASECONTROL_EXPORT CalandarBaseDisplay : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kColumns = 7;
    static constexpr int kRows = 7;
    // Six day rows of seven. The longest case, 6 leading days plus 31, needs 37 cells, so a month
    // always fits.
    static constexpr int kCellCount = 42;

    explicit CalandarBaseDisplay(QWidget *parent = nullptr);

    void setDate(const QDate &date);
    void setValidTimes(const QVector<quint64> &times);
    // With true every day counts as valid, but isListedTime still looks only at the list from
    // setValidTimes.
    void setAutoTimesFill(bool allValid);

    const QVector<CalandarDayItem> &items() const { return m_items; }
    const QVector<quint64> &validTimes() const { return m_validTimes; }
    bool autoTimesFill() const { return m_autoTimesFill; }
    int lastLeadingIndex() const { return m_lastLeadingIndex; }
    int firstTrailingIndex() const { return m_firstTrailingIndex; }

    QRect cellRect(int row, int column) const;
    std::optional<quint64> timeAt(const QPoint &pos) const;

    static quint64 timeOfDate(const QDate &date);
    static QDate dateOfTime(quint64 time);

protected:
    // Called at each paint for rows 1 to 6; the base version paints nothing.
    virtual void drawItem(QPainter *painter, const QRect &rect, int row, int column);

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // Shared cell state for the subclasses' drawItem; null when the cell is empty.
    const CalandarDayItem *itemAt(int row, int column) const;
    bool isInMonth(int index) const;
    bool isValidTime(quint64 time) const;
    bool isListedTime(quint64 time) const;
    void drawHover(QPainter *painter, const QRect &rect, bool valid);
    void drawHighlighted(QPainter *painter, const QRect &rect, int day);
    void drawPlain(QPainter *painter, const QRect &rect, int day, bool inMonth, bool valid);
    int indexOfTime(quint64 time) const;
    QRect cellRectOfIndex(int index) const;

    QColor m_headerColor{QStringLiteral("#9da2a8")};
    QColor m_currentMonthColor{QStringLiteral("#f4a023")};
    QColor m_otherMonthColor{QStringLiteral("#b17164")};
    QColor m_highlightFillColor{QStringLiteral("#f4a023")};
    QColor m_highlightTextColor{Qt::black};
    QColor m_hoverColor{Qt::white};
    QColor m_disabledColor{QStringLiteral("#6b6b6b")};
    bool m_autoTimesFill = false;
    int m_lastLeadingIndex = -1;
    int m_firstTrailingIndex = -1;
    QVector<CalandarDayItem> m_items;
    QVector<quint64> m_validTimes;
    // Starts outside every cell, so nothing is hovered before the first mouse move.
    QPoint m_hoverPoint{-1, -1};
    // Taken from the size at construction; a subclass that tests it must refresh it in
    // resizeEvent, because the base handler is empty.
    QRect m_headerRect;
};

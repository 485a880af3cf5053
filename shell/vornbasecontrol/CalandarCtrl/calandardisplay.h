/*
 * Declares the single-date grid: a caller fills it with setDate, then calls selectDate, and learns
 * the outcome from signalDateClicked.
 */
#pragma once

#include "CalandarCtrl/calandarbasedisplay.h"

// A month grid with one selected date, highlighted as a day, a week or a month.
class VORNBASECONTROL_EXPORT CalandarDisplay : public CalandarBaseDisplay
{
    Q_OBJECT

public:
    explicit CalandarDisplay(QWidget *parent = nullptr);

    void setCalanderCtrlType(int type);
    int getCalanderCtrlType() const { return m_ctrlType; }
    quint64 getDate() const { return m_selectedTime; }
    void selectDate(quint64 time);

signals:
    void signalDatePressed(quint64 time);
    void signalDateClicked(quint64 time);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void drawItem(QPainter *painter, const QRect &rect, int row, int column) override;

private:
    quint64 m_selectedTime = 0;
    QPoint m_pressPoint{-1, -1};
    // Set by a press or by selectDate, cleared by the paint that emits signalDateClicked.
    bool m_clickPending = false;
    int m_ctrlType = CalanderCtrlDay;
};

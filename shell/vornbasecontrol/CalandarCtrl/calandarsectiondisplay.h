/*
 * Declares the range grid: signalDateSectionPressed reports each pick, and getSection returns the
 * range with a missing end filled in.
 */
#pragma once

#include "CalandarCtrl/calandarbasedisplay.h"

// A month grid whose presses alternately pick the start and the end of a range.
class VORNBASECONTROL_EXPORT CalandarSectionDisplay : public CalandarBaseDisplay
{
    Q_OBJECT

public:
    explicit CalandarSectionDisplay(QWidget *parent = nullptr);

    // A time of 0 stands for an end that is not chosen.
    void setSection(quint64 start, quint64 end);
    void updateSectionMarks();
    void getSection(quint64 &start, quint64 &end) const;

signals:
    // first is true when the start was picked and false for the end.
    void signalDateSectionPressed(quint64 start, quint64 end, bool first);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void drawItem(QPainter *painter, const QRect &rect, int row, int column) override;

private:
    quint64 m_startTime = 0;
    quint64 m_endTime = 0;
    QPoint m_startPoint{0, 0};
    QPoint m_endPoint{0, 0};
    int m_pressCount = 0;
};

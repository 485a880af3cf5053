/*
 * Declares the track of a slider: it knows the range and the handle width but not the handles.
 */
#pragma once

#include "basewidget.h"
#include "vornbasecontrol_global.h"

class VORNBASECONTROL_EXPORT VornSliderBar : public BaseWidget
{
    Q_OBJECT
public:
    explicit VornSliderBar(QWidget *parent = nullptr);

    void setRange(int minimum, int maximum);
    int minValue() const;
    int maxValue() const;
    int minX() const;
    int maxX() const;
    void setControlWidth(int width);
    /* x is the handle's left edge, not the cursor. Returns -1 while the bar has no width, as
       xByValue does. */
    int valueByX(int x) const;
    int xByValue(int value) const;

signals:
    void sigMoved(int x);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int m_min = 0;
    int m_max = 100;
    int m_controlWidth = 0;
};

/*
 * Declares the slider's draggable handle, which carries a value and the point where it was
 * grabbed.
 */
#pragma once

#include "basewidget.h"
#include "vornbasecontrol_global.h"

class VORNBASECONTROL_EXPORT VornSliderControl : public BaseWidget
{
    Q_OBJECT
public:
    explicit VornSliderControl(QWidget *parent = nullptr);

    void setValue(int value);
    int value() const;
    int startDragX() const;
    static int fixedWidth();
    static int fixedHeight();

signals:
    void sigStartDrag();
    void sigEndDrag();
    void sigValueChanged(int value);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    /* Starts outside the slider's default range of 0 to 100, so a first value of 0 still counts as
       a change. */
    int m_value = -1;
    int m_startDragX = 0;
};

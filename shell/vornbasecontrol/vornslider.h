/*
 * Declares a slider that can carry several handles on one shared range. Add handles first, then
 * address them by the index addControl returned.
 */
#pragma once

#include "basewidget.h"
#include "vornbasecontrol_global.h"

#include <QList>
#include <QMap>

class QVBoxLayout;
class VornSliderBar;
class VornSliderControl;

class VORNBASECONTROL_EXPORT VornSlider : public BaseWidget
{
    Q_OBJECT
public:
    explicit VornSlider(QWidget *parent = nullptr);

    int addControl();
    void setRange(int minimum, int maximum);
    int minValue() const;
    int maxValue() const;
    /* Clamps the value to the range; an unknown index is ignored. */
    void setControlValue(int index, int value);
    /* Returns -1 for an unknown index, and also for a handle whose value was never set. */
    int getControlValue(int index) const;

signals:
    void sigValueChanged(int id, int value);

private slots:
    void onControlStartDrag();
    void onControlEndDrag();
    void onControlMoved(int x);
    void onControlValueChanged(int value);

private:
    QVBoxLayout *m_layout = nullptr;
    VornSliderBar *m_bar = nullptr;
    QList<VornSliderControl *> m_controls;
    /* Reverse lookup that turns a signalling handle into its index. */
    QMap<VornSliderControl *, int> m_controlIndex;
    /* Null while no drag is running. */
    VornSliderControl *m_dragged = nullptr;
};

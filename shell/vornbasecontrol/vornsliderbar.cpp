/*
 * Maps pixel positions to values on a linear track and reports mouse moves over the bar.
 */
#include "vornsliderbar.h"

#include <QMouseEvent>

VornSliderBar::VornSliderBar(QWidget *parent)
    : BaseWidget(parent, QString())
{
}

void VornSliderBar::setRange(int minimum, int maximum)
{
    // Keeps minimum below maximum, which xByValue needs for its division and the slider for
    // clamping. A bad range leaves the old one in place.
    if (minimum >= maximum)
        return;
    m_min = minimum;
    m_max = maximum;
}

int VornSliderBar::minValue() const { return m_min; }
int VornSliderBar::maxValue() const { return m_max; }
int VornSliderBar::minX() const { return 0; }
int VornSliderBar::maxX() const { return width() - m_controlWidth; }
void VornSliderBar::setControlWidth(int width) { m_controlWidth = width; }

int VornSliderBar::valueByX(int x) const
{
    const double w = width();
    const double c = m_controlWidth;
    if (w <= 0)
        return -1;
    if (x <= 0)
        return m_min;
    // Also catches a bar no wider than the handle, so the division below never meets a zero track.
    if (x >= w - c)
        return m_max;
    // With width 210, handle 10 and range 0 to 100, x 51 gives 25.5, cut to 25.
    return static_cast<int>(double(m_max - m_min) * x / (w - c) + m_min);
}

int VornSliderBar::xByValue(int value) const
{
    const double w = width();
    const double c = m_controlWidth;
    if (w <= 0)
        return -1;
    return static_cast<int>(double(value - m_min) * (w - c) / double(m_max - m_min));
}

void VornSliderBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_controlWidth > 0)
        emit sigMoved(event->pos().x());
}

/*
 * Implements a fixed-size handle that stores a value and signals the start and end of a
 * left-button press. It does not move itself; whoever listens does that.
 */
#include "vornslidercontrol.h"

#include <QMouseEvent>

namespace {
constexpr auto kHandleWidthPx = 10;
constexpr auto kHandleHeightPx = 20;
} // namespace

VornSliderControl::VornSliderControl(QWidget *parent)
    : BaseWidget(parent, QString())
{
    setFixedSize(kHandleWidthPx, kHandleHeightPx);
}

void VornSliderControl::setValue(int value)
{
    // Repeating a value emits nothing, which also keeps a listener that sets the same value back
    // from looping.
    if (value == m_value)
        return;
    m_value = value;
    emit sigValueChanged(value);
}

int VornSliderControl::value() const { return m_value; }
int VornSliderControl::startDragX() const { return m_startDragX; }
int VornSliderControl::fixedWidth() { return kHandleWidthPx; }
int VornSliderControl::fixedHeight() { return kHandleHeightPx; }

void VornSliderControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Recorded before the signal so that a connected slot already reads the new offset.
    m_startDragX = event->pos().x();
    emit sigStartDrag();
}

void VornSliderControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit sigEndDrag();
}

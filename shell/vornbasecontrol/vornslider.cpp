/*
 * Combines a bar with any number of draggable handles and reports value changes by handle index.
 * The bar converts between pixels and values, and the handles hold the values. A press on a handle
 * marks it as dragged, the bar's move signal then shifts it, and its release ends the drag.
 */
#include "vornslider.h"

#include "vornslidercontrol.h"
#include "vornsliderbar.h"

#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr auto kSliderHeightPx = 20;
constexpr auto kDefaultMin = 0;
constexpr auto kDefaultMax = 100;
} // namespace

VornSlider::VornSlider(QWidget *parent)
    : BaseWidget(parent, QString())
{
    setFixedHeight(kSliderHeightPx);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_bar = new VornSliderBar(this);
    m_bar->setRange(kDefaultMin, kDefaultMax);
    // The bar needs the handle width before it converts anything or reports moves, as its usable
    // track is its own width minus one handle.
    m_bar->setControlWidth(VornSliderControl::fixedWidth());
    m_layout->addWidget(m_bar);
    connect(m_bar, &VornSliderBar::sigMoved, this, &VornSlider::onControlMoved);
}

int VornSlider::addControl()
{
    auto *control = new VornSliderControl(m_bar);
    control->move(0, 0);
    // The size before appending is the new index, so handles are numbered 0, 1, 2 in order of
    // creation. Handles are not removed, so an index stays valid.
    const int index = m_controls.size();
    m_controls.append(control);
    m_controlIndex.insert(control, index);
    connect(control, &VornSliderControl::sigStartDrag, this, &VornSlider::onControlStartDrag);
    connect(control, &VornSliderControl::sigEndDrag, this, &VornSlider::onControlEndDrag);
    connect(control, &VornSliderControl::sigValueChanged, this, &VornSlider::onControlValueChanged);
    return index;
}

// Existing handles keep their value and position; set their values again to fit them to the new
// range.
void VornSlider::setRange(int minimum, int maximum)
{
    m_bar->setRange(minimum, maximum);
}

int VornSlider::minValue() const { return m_bar->minValue(); }
int VornSlider::maxValue() const { return m_bar->maxValue(); }

void VornSlider::setControlValue(int index, int value)
{
    if (index < 0 || index >= m_controls.size())
        return;
    const int clamped = std::clamp(value, m_bar->minValue(), m_bar->maxValue());
    // Before the bar has a width there is no position to compute, so -1 is used while the value is
    // still stored.
    const int x = m_bar->width() <= 0 ? -1 : m_bar->xByValue(clamped);
    VornSliderControl *control = m_controls.at(index);
    control->move(x, m_bar->y());
    // Stores the value itself instead of reading it back from x, since pixel rounding can lose a
    // step: on a 150-pixel track over 0 to 100, 33 maps to x 49, which maps back to 32.
    control->setValue(clamped);
}

int VornSlider::getControlValue(int index) const
{
    if (index < 0 || index >= m_controls.size())
        return -1;
    return m_controls.at(index)->value();
}

void VornSlider::onControlStartDrag()
{
    auto *control = qobject_cast<VornSliderControl *>(sender());
    // The first pressed handle keeps the drag until its own release.
    if (!m_dragged && control)
        m_dragged = control;
}

void VornSlider::onControlEndDrag()
{
    if (sender() == m_dragged)
        m_dragged = nullptr;
}

void VornSlider::onControlMoved(int x)
{
    if (!m_dragged)
        return;
    // Removes the offset at which the handle was grabbed, so it does not jump: cursor at 54,
    // grabbed 4 pixels in, puts the left edge at 50. Positions off the track are ignored.
    const int pos = x - m_dragged->startDragX();
    if (pos < 0 || pos > m_bar->maxX())
        return;
    m_dragged->move(pos, m_dragged->y());
    m_dragged->setValue(m_bar->valueByX(pos));
}

void VornSlider::onControlValueChanged(int value)
{
    auto *control = qobject_cast<VornSliderControl *>(sender());
    const auto it = m_controlIndex.constFind(control);
    if (it != m_controlIndex.constEnd())
        emit sigValueChanged(it.value(), value);
}

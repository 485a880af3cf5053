#pragma once

#include "vornbasecontrol_global.h"

#include <QPoint>
#include <QRect>

// Which edges and corners of a rectangle a point lies on, within a border
// width; all bounds inclusive.
class VORNBASECONTROL_EXPORT CursorPosCalculator
{
public:
    void reset();
    void recalculate(const QPoint &globalPos, const QRect &frameRect, int borderWidth);

    bool m_bOnEdges = false;
    bool m_bOnLeftEdge = false;
    bool m_bOnRightEdge = false;
    bool m_bOnTopEdge = false;
    bool m_bOnBottomEdge = false;
    bool m_bOnTopLeftEdge = false;
    bool m_bOnBottomLeftEdge = false;
    bool m_bOnTopRightEdge = false;
    bool m_bOnBottomRightEdge = false;
};

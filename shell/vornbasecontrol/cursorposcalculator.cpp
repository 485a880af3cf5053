/*
 * Sorts a global point into the border strips of a rectangle. The four sides are worked out first,
 * then combined into corners and one overall flag, so a point in a corner also has both of its
 * side flags set.
 */
#include "cursorposcalculator.h"

void CursorPosCalculator::reset()
{
    *this = CursorPosCalculator();
}

void CursorPosCalculator::recalculate(const QPoint &globalPos, const QRect &frameRect, int borderWidth)
{
    const int x = globalPos.x();
    const int y = globalPos.y();
    const int rx = frameRect.x();
    const int ry = frameRect.y();
    const int w = frameRect.width();
    const int h = frameRect.height();

    // With rx 100, w 200 and a border of 5, left covers x 100 to 105 and right covers 295 to 300.
    m_bOnLeftEdge = x >= rx && x <= rx + borderWidth;
    m_bOnRightEdge = x >= rx + w - borderWidth && x <= rx + w;
    m_bOnTopEdge = y >= ry && y <= ry + borderWidth;
    m_bOnBottomEdge = y >= ry + h - borderWidth && y <= ry + h;

    m_bOnTopLeftEdge = m_bOnTopEdge && m_bOnLeftEdge;
    m_bOnBottomLeftEdge = m_bOnBottomEdge && m_bOnLeftEdge;
    m_bOnTopRightEdge = m_bOnTopEdge && m_bOnRightEdge;
    m_bOnBottomRightEdge = m_bOnBottomEdge && m_bOnRightEdge;

    m_bOnEdges = m_bOnLeftEdge || m_bOnRightEdge || m_bOnTopEdge || m_bOnBottomEdge;
}

/*
 * Draws a thin separator line, horizontal unless told otherwise. Both constructors end in setup(),
 * which fixes the size across the line and lets the layout choose its length.
 */
#include "vornline.h"

VornLine::VornLine(QWidget *parent, const QString &name)
    : VornLine(Qt::Horizontal, parent, name)
{
}

VornLine::VornLine(Qt::Orientation orientation, QWidget *parent, const QString &name)
    : QFrame(parent)
    , m_orientation(orientation)
{
    setup(name);
}

void VornLine::setup(const QString &name)
{
    m_width = 1;
    setFrameShape(m_orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
    if (m_orientation == Qt::Horizontal) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setFixedHeight(m_width);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        setFixedWidth(m_width);
    }
    if (!name.isEmpty())
        setObjectName(name);
}

void VornLine::setVornlineWidth(const int &width)
{
    m_width = width;
    if (m_orientation == Qt::Horizontal)
        setFixedHeight(width);
    else
        setFixedWidth(width);
}

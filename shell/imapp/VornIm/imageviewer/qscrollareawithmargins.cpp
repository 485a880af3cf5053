/*
 * Reapplies the stored margins to the viewport on each resize, before the base class handles the
 * event.
 */
#include "imageviewer/qscrollareawithmargins.h"

QScrollAreaWithMargins::QScrollAreaWithMargins(const QMargins &margins, QWidget *parent)
    : QScrollArea(parent)
    , m_margins(margins)
{
}

void QScrollAreaWithMargins::resizeEvent(QResizeEvent *event)
{
    setViewportMargins(m_margins);
    QScrollArea::resizeEvent(event);
}

/*
 * Emits rightKeyClicked when the right mouse button is released, before the normal button handling
 * runs.
 */
#include "rightkeybtn.h"

#include <QMouseEvent>

RightKeyBtn::RightKeyBtn(QWidget *parent)
    : QPushButton(parent)
{
}

void RightKeyBtn::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        emit rightKeyClicked();
    QPushButton::mouseReleaseEvent(event);
}

/*
 * Turns the mouse events of one widget into moving, resizing and cursor changes. A press records
 * which edges were hit and where the pointer sits in the frame, and these decide what every later
 * move does until release. With a rubber band switched on, the band follows the pointer and the
 * widget takes over its geometry only on release. While no button is held, moves just update the
 * cursor shape.
 */
#include "framelesswidgetdata.h"

#include "framelesshelperprivate.h"

#include <QHoverEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWidget>

namespace {

constexpr auto kKeepLeftRatio = 0.3;
constexpr auto kKeepRightRatio = 0.7;

} // namespace

FramelessWidgetData::FramelessWidgetData(FramelessHelperPrivate *helper, QWidget *widget)
    : d(helper)
    , m_pWidget(widget)
{
    // Without tracking, Qt sends moves only while a button is held, and the cursor would not
    // change over the border.
    m_pWidget->setMouseTracking(true);
    m_pWidget->setAttribute(Qt::WA_Hover, true);
    updateRubberBandStatus();
}

FramelessWidgetData::~FramelessWidgetData()
{
    delete m_pRubberBand;
}

void FramelessWidgetData::updateRubberBandStatus()
{
    if (d->m_bRubberBandOnMove || d->m_bRubberBandOnResize) {
        if (!m_pRubberBand) {
            // The band has no parent, so this record owns it and must delete it.
            m_pRubberBand = new QRubberBand(QRubberBand::Rectangle);
            // Its frame geometry must be its geometry on every platform.
            m_pRubberBand->setWindowFlags(m_pRubberBand->windowFlags() | Qt::FramelessWindowHint);
        }
    } else {
        delete m_pRubberBand;
        m_pRubberBand = nullptr;
    }
}

void FramelessWidgetData::handleWidgetEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        handleMousePressEvent(static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseButtonRelease:
        handleMouseReleaseEvent(static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseMove:
        handleMouseMoveEvent(static_cast<QMouseEvent *>(event));
        break;
    case QEvent::Leave:
        handleLeaveEvent(event);
        break;
    case QEvent::HoverMove:
        handleHoverMoveEvent(static_cast<QHoverEvent *>(event));
        break;
    default:
        break;
    }
}

void FramelessWidgetData::updateCursorShape(const QPoint &globalPos)
{
    // A maximized or full-screen window offers no resize cursors.
    if (m_pWidget->isFullScreen() || m_pWidget->isMaximized()) {
        if (m_bCursorShapeChanged)
            m_pWidget->unsetCursor();
        return;
    }

    m_moveMousePos.recalculate(globalPos, m_pWidget->frameGeometry(), m_nBorderWidth);

    // Corners are tested before sides because a corner point has its side flags set too and would
    // otherwise get a plain horizontal cursor.
    if (m_moveMousePos.m_bOnTopLeftEdge || m_moveMousePos.m_bOnBottomRightEdge) {
        m_pWidget->setCursor(Qt::SizeFDiagCursor);
        m_bCursorShapeChanged = true;
    } else if (m_moveMousePos.m_bOnTopRightEdge || m_moveMousePos.m_bOnBottomLeftEdge) {
        m_pWidget->setCursor(Qt::SizeBDiagCursor);
        m_bCursorShapeChanged = true;
    } else if (m_moveMousePos.m_bOnLeftEdge || m_moveMousePos.m_bOnRightEdge) {
        m_pWidget->setCursor(Qt::SizeHorCursor);
        m_bCursorShapeChanged = true;
    } else if (m_moveMousePos.m_bOnTopEdge || m_moveMousePos.m_bOnBottomEdge) {
        m_pWidget->setCursor(Qt::SizeVerCursor);
        m_bCursorShapeChanged = true;
    } else if (m_bCursorShapeChanged) {
        m_pWidget->unsetCursor();
        m_bCursorShapeChanged = false;
    }
}

void FramelessWidgetData::resizeWidget(const QPoint &globalPos)
{
    // When the band is used the widget keeps its old geometry during the drag, so each step has to
    // start from the band.
    const bool onBand = d->m_bRubberBandOnResize && m_pRubberBand;
    const QRect origRect = onBand ? m_pRubberBand->frameGeometry() : m_pWidget->frameGeometry();

    int left = origRect.left();
    int top = origRect.top();
    int right = origRect.right();
    int bottom = origRect.bottom();
    const int x = globalPos.x();
    const int y = globalPos.y();

    if (m_pressedMousePos.m_bOnTopLeftEdge) {
        left = x;
        top = y;
    } else if (m_pressedMousePos.m_bOnBottomLeftEdge) {
        left = x;
        bottom = y;
    } else if (m_pressedMousePos.m_bOnTopRightEdge) {
        right = x;
        top = y;
    } else if (m_pressedMousePos.m_bOnBottomRightEdge) {
        right = x;
        bottom = y;
    } else if (m_pressedMousePos.m_bOnLeftEdge) {
        left = x;
    } else if (m_pressedMousePos.m_bOnRightEdge) {
        right = x;
    } else if (m_pressedMousePos.m_bOnTopEdge) {
        top = y;
    } else if (m_pressedMousePos.m_bOnBottomEdge) {
        bottom = y;
    }

    QRect newRect(QPoint(left, top), QPoint(right, bottom));
    // A pointer dragged beyond the opposite edge gives an inverted rectangle, and that step is
    // skipped.
    if (!newRect.isValid())
        return;

    // A step below the minimum width is undone, not clamped. With left 100, right 399 and a
    // minimum of 200, dragging the left edge to 250 leaves 150, so left returns to 100. Comparing
    // left with its old value tells which side moved.
    if (newRect.width() < m_pWidget->minimumWidth()) {
        if (left == origRect.left())
            newRect.setRight(origRect.right());
        else
            newRect.setLeft(origRect.left());
    }
    // Height is checked on its own, so a corner drag can still change one direction when the other
    // is refused.
    if (newRect.height() < m_pWidget->minimumHeight()) {
        if (top == origRect.top())
            newRect.setBottom(origRect.bottom());
        else
            newRect.setTop(origRect.top());
    }

    // Without a system frame the frame geometry equals the geometry, so the rectangle can be set
    // directly.
    if (onBand)
        m_pRubberBand->setGeometry(newRect);
    else
        m_pWidget->setGeometry(newRect);
}

void FramelessWidgetData::moveWidget(const QPoint &globalPos)
{
    if (d->m_bRubberBandOnMove && m_pRubberBand) {
        m_pRubberBand->move(globalPos - m_ptDragPos);
        return;
    }

    QRect normal = m_pWidget->normalGeometry();
    // Child widgets have no normal geometry of their own.
    if (normal.isEmpty())
        normal = m_pWidget->geometry();
    // Restoring changes the width, so the grab point is refitted. Pressed at 500 of 1000, the
    // scale is 0.5 and a normal width of 600 gives an offset of 300. Pressed at 900, the distance
    // of 100 to the right edge is kept, giving 500. At a scale of 0.3 or less the left offset
    // stays as it was.
    if (m_pWidget->isMaximized() || m_pWidget->isFullScreen()) {
        if (m_dLeftScale > kKeepLeftRatio && m_dLeftScale < kKeepRightRatio)
            m_ptDragPos.setX(static_cast<int>(normal.width() * m_dLeftScale));
        else if (m_dLeftScale >= kKeepRightRatio)
            m_ptDragPos.setX(normal.width() - m_nRightLength);
    }
    m_pWidget->resize(normal.size());
    m_pWidget->showNormal();
    // Comes after the restore, which would otherwise put the window back at its old position.
    m_pWidget->move(globalPos - m_ptDragPos);
}

void FramelessWidgetData::handleMousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_bLeftButtonPressed = true;
    m_bLeftButtonTitlePressed = event->pos().y() < m_nTitleHeight;

    const QRect frameRect = m_pWidget->frameGeometry();
    m_pressedMousePos.recalculate(event->globalPos(), frameRect, m_nBorderWidth);

    // Subtracting this offset later keeps the grabbed point under the pointer. For a frame at
    // (100, 50) pressed at (130, 60) it is (30, 10), so moving the pointer to (200, 100) places
    // the window at (170, 90).
    m_ptDragPos = event->globalPos() - frameRect.topLeft();
    m_dLeftScale = frameRect.width() > 0 ? double(m_ptDragPos.x()) / double(frameRect.width()) : 0.0;
    m_nRightLength = frameRect.width() - m_ptDragPos.x();

    // The band appears only if it is enabled for the kind of drag this press can start: resizing
    // on an edge, moving elsewhere.
    if (m_pRubberBand
        && ((m_pressedMousePos.m_bOnEdges && d->m_bRubberBandOnResize)
            || (!m_pressedMousePos.m_bOnEdges && d->m_bRubberBandOnMove))) {
        m_pRubberBand->setGeometry(frameRect);
        m_pRubberBand->show();
    }
}

void FramelessWidgetData::handleMouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_bLeftButtonPressed = false;
    m_bLeftButtonTitlePressed = false;
    m_pressedMousePos.reset();
    // A visible band means this drag was drawn with it, so its final rectangle is applied now.
    if (m_pRubberBand && m_pRubberBand->isVisible()) {
        m_pRubberBand->hide();
        m_pWidget->setGeometry(m_pRubberBand->geometry());
    }
}

void FramelessWidgetData::handleMouseMoveEvent(QMouseEvent *event)
{
    if (m_bLeftButtonPressed) {
        // A press on the top border also counts as a title press. Resizing is tested first and
        // wins; with resizing off, the same press moves the window.
        if (d->m_bWidgetResizable && m_pressedMousePos.m_bOnEdges)
            resizeWidget(event->globalPos());
        else if (d->m_bWidgetMovable && m_bLeftButtonTitlePressed)
            moveWidget(event->globalPos());
    } else if (d->m_bWidgetResizable) {
        updateCursorShape(event->globalPos());
    }
}

void FramelessWidgetData::handleLeaveEvent(QEvent *)
{
    // The pointer can leave the widget during a drag, and the resize cursor must last until the
    // button is released.
    if (!m_bLeftButtonPressed)
        m_pWidget->unsetCursor();
}

void FramelessWidgetData::handleHoverMoveEvent(QHoverEvent *event)
{
    // Hover positions are local to the widget, while the edge test compares global coordinates.
    if (d->m_bWidgetResizable)
        updateCursorShape(m_pWidget->mapToGlobal(event->pos()));
}

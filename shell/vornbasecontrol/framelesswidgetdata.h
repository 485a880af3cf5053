/*
 * Declares the state and handlers with which one widget is moved and resized by the mouse.
 * handleWidgetEvent() is the public entry that takes an event, while the private handlers are
 * typed by kind, such as a press or a hover move. The press flags and positions are members
 * because a drag spans several events, so each widget needs an instance of its own.
 */
#pragma once

#include "vornbasecontrol_global.h"
#include "cursorposcalculator.h"

#include <QPoint>

class FramelessHelperPrivate;
class QEvent;
class QHoverEvent;
class QMouseEvent;
class QRubberBand;
class QWidget;

// Mouse handling for one widget managed by a FramelessHelper.
class VORNBASECONTROL_EXPORT FramelessWidgetData
{
public:
    static constexpr int kDefaultTitleHeight = 30;
    static constexpr int kDefaultBorderWidth = 5;

    FramelessWidgetData(FramelessHelperPrivate *helper, QWidget *widget);
    ~FramelessWidgetData();
    // Not copyable: a copy would share the raw helper, widget and rubber band pointers and split
    // the state of one drag between two objects.
    FramelessWidgetData(const FramelessWidgetData &) = delete;
    FramelessWidgetData &operator=(const FramelessWidgetData &) = delete;

    QWidget *widget() const { return m_pWidget; }
    // Starts out null, so callers have to check the result.
    QRubberBand *rubberBand() const { return m_pRubberBand; }
    void updateRubberBandStatus();
    void handleWidgetEvent(QEvent *event);

    // Both setters store the value as given, without clamping or any other effect.
    void setTitleHeight(int height) { m_nTitleHeight = height; }
    void setBorderWidth(int width) { m_nBorderWidth = width; }
    int titleHeight() const { return m_nTitleHeight; }
    int borderWidth() const { return m_nBorderWidth; }

private:
    void updateCursorShape(const QPoint &globalPos);
    void resizeWidget(const QPoint &globalPos);
    void moveWidget(const QPoint &globalPos);
    void handleMousePressEvent(QMouseEvent *event);
    void handleMouseReleaseEvent(QMouseEvent *event);
    void handleMouseMoveEvent(QMouseEvent *event);
    void handleLeaveEvent(QEvent *event);
    void handleHoverMoveEvent(QHoverEvent *event);

    // This pointer and m_pWidget have no default here, so the constructor must set both.
    FramelessHelperPrivate *d;
    QRubberBand *m_pRubberBand = nullptr;
    QWidget *m_pWidget;
    QPoint m_ptDragPos;
    double m_dLeftScale = 0.0;
    int m_nRightLength = 0;
    CursorPosCalculator m_pressedMousePos;
    CursorPosCalculator m_moveMousePos;
    bool m_bLeftButtonPressed = false;
    bool m_bCursorShapeChanged = false;
    bool m_bLeftButtonTitlePressed = false;
    int m_nTitleHeight = kDefaultTitleHeight;
    int m_nBorderWidth = kDefaultBorderWidth;
};

/*
 * Keeps one record per managed widget and feeds it the mouse, hover and leave events caught by an
 * event filter. The movable, resizable and rubber band switches live in a shared object that every
 * record points to, so they apply to all managed widgets at once. Border width and title height
 * are instead pushed into each existing record. A widget must be taken out with removeFrom()
 * before it is destroyed, since the table holds plain pointers.
 */
#include "framelesshelper.h"

#include "framelesshelperprivate.h"
#include "framelesswidgetdata.h"

#include <QEvent>
#include <QWidget>

FramelessHelper::FramelessHelper(QObject *parent)
    : QObject(parent)
    , m_borderWidth(FramelessWidgetData::kDefaultBorderWidth)
    , m_titleHeight(FramelessWidgetData::kDefaultTitleHeight)
    , d(new FramelessHelperPrivate)
{
}

FramelessHelper::~FramelessHelper()
{
    // Works on a copy of the keys because take() changes the table during the loop.
    const QList<QWidget *> keys = d->m_widgetDataHash.keys();
    for (QWidget *widget : keys)
        delete d->m_widgetDataHash.take(widget);
    delete d;
}

void FramelessHelper::activateOn(QWidget *topLevelWidget)
{
    // A second activation is ignored, which keeps the existing record and its settings.
    if (!topLevelWidget || d->m_widgetDataHash.contains(topLevelWidget))
        return;
    d->m_widgetDataHash.insert(topLevelWidget, new FramelessWidgetData(d, topLevelWidget));
    topLevelWidget->installEventFilter(this);
}

void FramelessHelper::removeFrom(QWidget *topLevelWidget)
{
    // The record is owned by the table, so taking it out makes this method responsible for
    // deleting it; an unmanaged widget gives null.
    FramelessWidgetData *data = d->m_widgetDataHash.take(topLevelWidget);
    if (!data)
        return;
    topLevelWidget->removeEventFilter(this);
    delete data;
}

void FramelessHelper::setWidgetMovable(bool movable)
{
    d->m_bWidgetMovable = movable;
}

void FramelessHelper::setWidgetResizable(bool resizable)
{
    d->m_bWidgetResizable = resizable;
}

void FramelessHelper::setRubberBandOnMove(bool movable)
{
    d->m_bRubberBandOnMove = movable;
    // Each record creates or deletes its own band to match the new switch.
    for (FramelessWidgetData *data : qAsConst(d->m_widgetDataHash))
        data->updateRubberBandStatus();
}

void FramelessHelper::setRubberBandOnResize(bool resizable)
{
    d->m_bRubberBandOnResize = resizable;
    for (FramelessWidgetData *data : qAsConst(d->m_widgetDataHash))
        data->updateRubberBandStatus();
}

void FramelessHelper::setBorderWidth(uint width)
{
    if (width == 0)
        return;
    for (FramelessWidgetData *data : qAsConst(d->m_widgetDataHash))
        data->setBorderWidth(static_cast<int>(width));
    m_borderWidth = width;
}

void FramelessHelper::setTitleHeight(uint height)
{
    if (height == 0)
        return;
    for (FramelessWidgetData *data : qAsConst(d->m_widgetDataHash))
        data->setTitleHeight(static_cast<int>(height));
    m_titleHeight = height;
}

bool FramelessHelper::widgetMovable()
{
    return d->m_bWidgetMovable;
}

bool FramelessHelper::widgetResizable()
{
    return d->m_bWidgetResizable;
}

bool FramelessHelper::rubberBandOnMove()
{
    return d->m_bRubberBandOnMove;
}

bool FramelessHelper::rubberBandOnResisze()
{
    return d->m_bRubberBandOnResize;
}

uint FramelessHelper::borderWidth()
{
    return m_borderWidth;
}

uint FramelessHelper::titleHeight()
{
    return m_titleHeight;
}

FramelessWidgetData *FramelessHelper::widgetData(QWidget *widget) const
{
    return d->m_widgetDataHash.value(widget, nullptr);
}

bool FramelessHelper::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Leave: {
        if (FramelessWidgetData *data = d->m_widgetDataHash.value(qobject_cast<QWidget *>(watched), nullptr))
            data->handleWidgetEvent(event);
        break;
    }
    default:
        break;
    }
    // The event is observed, not consumed: the base filter returns false, so the widget still
    // handles it.
    return QObject::eventFilter(watched, event);
}

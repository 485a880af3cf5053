#pragma once

#include <QHash>

class QWidget;
class FramelessWidgetData;

// State shared by the helper and the records of the widgets it manages.
class FramelessHelperPrivate
{
public:
    QHash<QWidget *, FramelessWidgetData *> m_widgetDataHash;
    bool m_bWidgetMovable : 1;
    bool m_bWidgetResizable : 1;
    bool m_bRubberBandOnResize : 1;
    bool m_bRubberBandOnMove : 1;

    FramelessHelperPrivate()
        : m_bWidgetMovable(true)
        , m_bWidgetResizable(true)
        , m_bRubberBandOnResize(false)
        , m_bRubberBandOnMove(false)
    {
    }
};

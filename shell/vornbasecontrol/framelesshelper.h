#pragma once

#include "vornbasecontrol_global.h"

#include <QObject>

class FramelessHelperPrivate;
class FramelessWidgetData;

// Moves and resizes frameless widgets by their title area and edges.
// GUI thread only.
class VORNBASECONTROL_EXPORT FramelessHelper : public QObject
{
    Q_OBJECT

public:
    explicit FramelessHelper(QObject *parent = nullptr);
    ~FramelessHelper() override;

    void activateOn(QWidget *topLevelWidget);
    void removeFrom(QWidget *topLevelWidget);

    void setWidgetMovable(bool movable);
    void setWidgetResizable(bool resizable);
    void setRubberBandOnMove(bool movable);
    void setRubberBandOnResize(bool resizable);
    // Zero is ignored; widgets activated later start again with the defaults.
    void setBorderWidth(uint width);
    void setTitleHeight(uint height);

    bool widgetMovable();
    bool widgetResizable();
    bool rubberBandOnMove();
    bool rubberBandOnResisze();
    uint borderWidth();
    uint titleHeight();

    // Test access to a managed widget's record; null when not managed.
    FramelessWidgetData *widgetData(QWidget *widget) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    uint m_borderWidth;
    uint m_titleHeight;
    FramelessHelperPrivate *d;
};

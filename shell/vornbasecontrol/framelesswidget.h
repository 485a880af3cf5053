/*
 * A widget base class without a system frame; subclasses can override createWg() to build their
 * content and use the helper to adjust dragging.
 */
#pragma once

#include "vornbasecontrol_global.h"
#include "basewidget.h"

class FramelessHelper;

class VORNBASECONTROL_EXPORT FrameLessWidget : public BaseWidget
{
    Q_OBJECT

public:
    explicit FrameLessWidget(QWidget *parent = nullptr, const QString &path = QString());
    ~FrameLessWidget() override;

    virtual void createWg();

    FramelessHelper *framelessHelper() const { return m_pHelper; }

protected:
    FramelessHelper *m_pHelper;
};

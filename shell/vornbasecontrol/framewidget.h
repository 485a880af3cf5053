/*
 * Declares a frameless window base that exposes its helper and title bar to callers.
 */
#pragma once

#include "vornbasecontrol_global.h"
#include "basewidget.h"

class FramelessHelper;
class QVBoxLayout;
class TitleBar;

class VORNBASECONTROL_EXPORT FrameWidget : public BaseWidget
{
    Q_OBJECT

public:
    explicit FrameWidget(QWidget *parent = nullptr, const QString &path = QString());
    ~FrameWidget() override;

    /* Not called by the constructor; an override has to call this version to keep the layout and
       helper set up. */
    virtual void create();

    FramelessHelper *framelessHelper() const { return m_pHelper; }
    TitleBar *titleBar() const { return m_pTitleBar; }

protected:
    FramelessHelper *m_pHelper;
    TitleBar *m_pTitleBar;
    QVBoxLayout *m_pLayout;
};

/*
 * Declares a BaseWidget subclass that adds only a constructor.
 */
#pragma once

#include "basewidget.h"
#include "vornbasecontrol_global.h"

class VORNBASECONTROL_EXPORT HotTipWidget : public BaseWidget
{
    Q_OBJECT
public:
    explicit HotTipWidget(QWidget *parent = nullptr);
};

#pragma once

#include "vorncontrols_global.h"
#include "basewidget.h"

// Base of the shell's status bar.
class VORNCONTROLS_EXPORT StatusBar : public BaseWidget
{
    Q_OBJECT

public:
    explicit StatusBar(QWidget *parent = nullptr, const QString &path = QString());
};

// Base of the shell's navigator bar.
class VORNCONTROLS_EXPORT NavigatorBar : public BaseWidget
{
    Q_OBJECT

public:
    explicit NavigatorBar(QWidget *parent = nullptr, const QString &path = QString());
};

#pragma once

#include "basewidget.h"

// The vertical bar along the left edge of the main window.
class MainSideBar : public BaseWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 70;

    explicit MainSideBar(QWidget *parent = nullptr, const QString &path = QString());
};

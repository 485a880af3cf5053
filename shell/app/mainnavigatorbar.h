#pragma once

#include "statusbar.h"

// The row of page tabs under the title bar.
class MainNavigatorBar : public NavigatorBar
{
    Q_OBJECT

public:
    static constexpr int kHeight = 36;

    explicit MainNavigatorBar(QWidget *parent = nullptr, const QString &path = QString());
};

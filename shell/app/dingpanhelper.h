#pragma once

#include "basewidget.h"

// The shell's side of the intraday alerts; a bus object without a look.
class DingPanHelper : public BaseWidget
{
    Q_OBJECT

public:
    explicit DingPanHelper(QWidget *parent = nullptr, const QString &path = QStringLiteral("dingpan_helper"));
};

#pragma once

#include "vorncontrols_global.h"

#include <QWidget>

// The drawing-tools window: top-level, hidden until asked for.
class VORNCONTROLS_EXPORT LiveScreenShot : public QWidget
{
    Q_OBJECT

public:
    explicit LiveScreenShot(QWidget *parent = nullptr);

    void showToolBar();
    void hideToolBar();
};

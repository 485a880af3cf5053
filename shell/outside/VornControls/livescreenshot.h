#pragma once

#include "vorncontrols_global.h"

#include <QWidget>

// The drawing-tools strip: a titled tool window, hidden until asked for.
class VORNCONTROLS_EXPORT LiveScreenShot : public QWidget
{
    Q_OBJECT

public:
    explicit LiveScreenShot(QWidget *parent = nullptr);

    void showToolBar();
    void hideToolBar();

protected:
    // Escape closes the strip, as its close button does.
    void keyPressEvent(QKeyEvent *event) override;
};

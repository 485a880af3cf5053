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

signals:
    // Also when the strip closes itself (its button, Escape, the window
    // manager), so that whoever toggles it knows its real state.
    void shownChanged(bool shown);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Escape closes the strip, as its close button does.
    void keyPressEvent(QKeyEvent *event) override;
};

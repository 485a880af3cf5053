/*
 * Push button with an extra signal for the right mouse button, which clicked does not cover.
 */
#pragma once

#include "vornbasecontrol_global.h"

#include <QPushButton>

class VORNBASECONTROL_EXPORT RightKeyBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit RightKeyBtn(QWidget *parent = nullptr);

signals:
    void rightKeyClicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

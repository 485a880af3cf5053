/*
 * A line edit that reports focus loss and Return or Enter as two separate signals, which its owner
 * can connect to.
 */
#pragma once

#include "vornbasecontrol_global.h"

#include <QLineEdit>

class VORNBASECONTROL_EXPORT CustomLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CustomLineEdit(QWidget *parent = nullptr);

signals:
    void LostFocus();
    void enterPressed();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

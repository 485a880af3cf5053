/*
 * Wraps a single checkable button, letting the owner set its state, object name and fixed size
 * without access to the button itself.
 */
#pragma once

#include "basewidget.h"
#include "vornbasecontrol_global.h"

class QPushButton;

class VORNBASECONTROL_EXPORT ExpandWidget : public BaseWidget
{
    Q_OBJECT
public:
    explicit ExpandWidget(QWidget *parent = nullptr);

    void setBtnChecked(bool checked);
    void setBtnName(const QString &name);
    void setBtnSize(int width, int height);

signals:
    void btnClicked(bool checked);
    void btnClicked();

private:
    QPushButton *m_button = nullptr;
};

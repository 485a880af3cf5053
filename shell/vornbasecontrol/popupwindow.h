#pragma once

#include "vornbasecontrol_global.h"
#include "basewidget.h"
#include "popupwndwithtitlestyle.h"

class VORNBASECONTROL_EXPORT PopupWindow : public BaseWidget, public PopupWndWithTitleStyle
{
    Q_OBJECT

public:
    explicit PopupWindow(QWidget *parent = nullptr, const QString &path = QString());
    ~PopupWindow() override;

    // Builds title bar, body and frame handling; derived classes call it
    // from their constructor once the flags are set.
    virtual void createWg();

    QColor getBkClr() const { return m_bkClr; }
    void setBkClr(QColor color) { m_bkClr = color; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

#pragma once

#include "popupwindow.h"
#include "vornbasecontrol_global.h"

class VORNBASECONTROL_EXPORT ImageShowWnd : public PopupWindow
{
    Q_OBJECT
public:
    explicit ImageShowWnd(QWidget *parent = nullptr);

    // Reserved: nothing in the program hands this window a picture yet.
    void setImage(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

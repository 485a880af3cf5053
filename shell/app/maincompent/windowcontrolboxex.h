#pragma once

#include "windowcontrolbox.h"

// The main window's buttons: close only asks (mainWndClose); whoever listens
// decides whether the window really closes.
class WindowControlBoxEx : public WindowControlBox
{
    Q_OBJECT

public:
    explicit WindowControlBoxEx(QWidget *parent = nullptr, QWidget *ctrlWnd = nullptr,
                                const QString &path = QString());

public slots:
    void OnClose() override;
};

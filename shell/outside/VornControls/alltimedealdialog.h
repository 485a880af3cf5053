#pragma once

#include "vorncontrols_global.h"
#include "basewidget.h"

// The all-time deal window of one stock: a tool window over the main window.
class VORNCONTROLS_EXPORT AllTimeDealDialog : public BaseWidget
{
    Q_OBJECT

public:
    explicit AllTimeDealDialog(QWidget *parent = nullptr);

    void afterActive() override;
    void afterDeactive() override;
};

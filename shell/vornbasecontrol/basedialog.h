#pragma once

#include "vornbasecontrol_global.h"
#include "vornobject.h"

#include <QDialog>

#include <functional>

class VORNBASECONTROL_EXPORT BaseDialog : public QDialog, public VornObject
{
    Q_OBJECT

public:
    // Replaces the modal loop of every dialog built on this base while set;
    // tests answer dialogs through it so that nothing blocks. Null restores
    // the real loop.
    using ExecHook = std::function<int(BaseDialog *)>;
    static void setExecHook(ExecHook hook);

    explicit BaseDialog(QWidget *parent = nullptr, const QString &path = QString());
    ~BaseDialog() override;

public slots:
    int exec() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

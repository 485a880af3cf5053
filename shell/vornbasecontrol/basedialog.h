/*
 * Declares a dialog base that paints itself through the style and hands its path to VornObject.
 */
#pragma once

#include "vornbasecontrol_global.h"
#include "vornobject.h"

#include <QDialog>

class VORNBASECONTROL_EXPORT BaseDialog : public QDialog, public VornObject
{
    Q_OBJECT

public:
    explicit BaseDialog(QWidget *parent = nullptr, const QString &path = QString());
    ~BaseDialog() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

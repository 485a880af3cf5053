/*
 * A dialog base class without a system frame; subclasses and callers tune dragging and resizing
 * through the helper it exposes.
 */
#pragma once

#include "vornbasecontrol_global.h"
#include "basedialog.h"

class FramelessHelper;

class VORNBASECONTROL_EXPORT FrameLessDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit FrameLessDialog(QWidget *parent = nullptr, const QString &path = QString());
    ~FrameLessDialog() override;

    FramelessHelper *framelessHelper() const { return m_pHelper; }

protected:
    FramelessHelper *m_pHelper;
};

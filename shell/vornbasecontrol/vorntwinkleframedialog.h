/*
 * Callers put their content into centralWidget() and reach the move and resize settings through
 * framelessHelper(); both pointers are set in the constructor and stay the same.
 */
#pragma once

#include "vornbasecontrol_global.h"
#include "vorntwinklebasedialog.h"

class FramelessHelper;

class VORNBASECONTROL_EXPORT VornTwinkleFrameDialog : public VornTwinkleBaseDialog
{
    Q_OBJECT

public:
    explicit VornTwinkleFrameDialog(QWidget *parent = nullptr);
    ~VornTwinkleFrameDialog() override;

    FramelessHelper *framelessHelper() const { return m_pHelper; }
    QWidget *centralWidget() const { return m_pCentralWidget; }

private:
    FramelessHelper *m_pHelper;
    QWidget *m_pCentralWidget;
};

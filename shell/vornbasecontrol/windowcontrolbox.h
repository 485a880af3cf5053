/*
 * Holds the buttons, the window they act on and two pieces of state: which buttons show and
 * whether the window counts as maximised. Either flag setter applies the visibility at once;
 * updateMaximize() only records the state and renames the button, leaving the window alone.
 */
#pragma once

#include "vornbasecontrol_global.h"
#include "basewidget.h"

class QPushButton;
class WindowControlBoxForm;

// Minimise, maximise/restore and close buttons for one window.
class VORNBASECONTROL_EXPORT WindowControlBox : public BaseWidget
{
    Q_OBJECT

public:
    enum ControlFlag {
        // Separate bits, so flags combine: all three give 1 + 2 + 8 = 11.
        MinimizeButton = 1,
        MaximizeButton = 2,
        CloseButton = 8,
    };
    Q_DECLARE_FLAGS(ControlFlags, ControlFlag)

    explicit WindowControlBox(QWidget *parent = nullptr, QWidget *ctrlWnd = nullptr,
                              const QString &path = QString());
    ~WindowControlBox() override;

    QWidget *getCtrlWnd() const { return m_ctrlWnd; }
    void setControlFlag(const ControlFlag &flag, bool on = true);
    void setControlFlags(const ControlFlags &flags);
    ControlFlags controlFlags() const { return m_controlFlags; }

    void updateMaximize(bool maximized);
    void onRestoreWindow();

    QPushButton *minButton() const;
    QPushButton *maxButton() const;
    QPushButton *closeButton() const;

signals:
    void mainWndMinimized();
    void mainWndMaximized();
    void mainWndClose();

public slots:
    void OnMinimized();
    void OnMaximinzed();
    void SwitchExpandOrNarrow();
    virtual void OnClose();

private:
    void updateButtons();
    void renameMaxButton(const QString &name);

    bool m_bMaximized = false;
    // Not owned and may be null; a window that is set must stay valid while the buttons can be
    // used.
    QWidget *m_ctrlWnd;
    WindowControlBoxForm *ui;
    ControlFlags m_controlFlags = ControlFlags(MinimizeButton | MaximizeButton | CloseButton);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(WindowControlBox::ControlFlags)

#pragma once

#include "vornbasecontrol_global.h"
#include "windowcontrolbox.h"

#include <QColor>

class BaseWidget;
class FramelessHelper;
class QVBoxLayout;
class QWidget;
class TitleBar;

// Gives a pop-up a title bar, a body and a painted border. The widgets it
// points to are Qt children of the host window and die with it.
class VORNBASECONTROL_EXPORT PopupWndWithTitleStyle
{
public:
    enum WindowPopFlag {
        WindowMovable = 1,
        WindowResizable = 2,
        RubberBandOnMove = 4,
        RubberBandOnResize = 8,
    };

    PopupWndWithTitleStyle();
    PopupWndWithTitleStyle(const PopupWndWithTitleStyle &other);
    PopupWndWithTitleStyle &operator=(const PopupWndWithTitleStyle &other);
    virtual ~PopupWndWithTitleStyle();

    void setTitle(TitleBar *titleBar) { m_pTitleBar = titleBar; }
    TitleBar *getTilte() const { return m_pTitleBar; }
    void setCentralWidget(BaseWidget *widget) { m_pCentralWidget = widget; }
    BaseWidget *getCentralWidget() const { return m_pCentralWidget; }
    void setTitleAndBodyInterval(int interval) { m_titleBodyInterval = interval; }

    void setTitleFlag(const WindowControlBox::ControlFlag &flag, bool on = true);
    void setTitleFlags(const WindowControlBox::ControlFlags &flags);
    WindowControlBox::ControlFlags titleFlags() const { return m_titleFlags; }

    // Read once by createEx; later changes do not reach its FramelessHelper.
    void setWindowsFlag(const WindowPopFlag &flag, bool on = true);
    void setWindowsFlags(const WindowPopFlag &flags);
    int windowsFlags() const { return m_popFlags; }

    FramelessHelper *framelessHelper() const { return m_pHelper; }

protected:
    void createEx(QWidget *host);
    void drawBorder(QWidget *host);

    WindowControlBox::ControlFlags m_titleFlags;
    TitleBar *m_pTitleBar = nullptr;
    BaseWidget *m_pCentralWidget = nullptr;
    FramelessHelper *m_pHelper = nullptr;
    QVBoxLayout *m_pLayout = nullptr;
    int m_popFlags = WindowMovable;
    int m_borderWidth = 1;
    int m_titleBodyInterval = 0;
    QColor m_bkClr;
};

#include "maincompent/maintitlebar.h"

#include "maincompent/windowcontrolboxex.h"

#include "componentdialogs.h"

#include <QEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

MainTitleBar::MainTitleBar(QWidget *parent, const QString &path)
    : TitleBar(parent, path)
{
    setObjectName(QStringLiteral("maintitlebar"));
}

void MainTitleBar::createTitleBar(QWidget *window)
{
    m_mainWindow = window ? window : parentWidget();
    TitleBar::createTitleBar(m_mainWindow);
    setWinTitle(QStringLiteral("青禾理财"));

    // The main window's box only asks to close.
    m_ctrlBox = new WindowControlBoxEx(this, m_mainWindow, QString());
    WindowControlBox *plain = m_controlBox;
    if (plain && layout()) {
        delete layout()->replaceWidget(plain, m_ctrlBox);
        delete plain;
    }
    m_controlBox = m_ctrlBox;
    connect(m_ctrlBox, &WindowControlBox::mainWndClose, this, &MainTitleBar::showExitDialog);
    // Runs after the box's own toggle.
    if (QPushButton *max = m_ctrlBox->maxButton())
        connect(max, &QPushButton::clicked, this, &MainTitleBar::syncMaximizeButton);
}

void MainTitleBar::restoreMainWindow()
{
    if (m_mainWindow && m_mainWindow->isMinimized() && m_ctrlBox)
        m_ctrlBox->onRestoreWindow();
}

bool MainTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        syncMaximizeButton();
        break;
    default:
        break;
    }
    return TitleBar::eventFilter(watched, event);
}

void MainTitleBar::syncMaximizeButton()
{
    if (m_ctrlBox && m_ctrlBox->getCtrlWnd())
        m_ctrlBox->updateMaximize(m_ctrlBox->getCtrlWnd()->isMaximized());
}

void MainTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_ctrlBox) {
        m_ctrlBox->OnMaximinzed();
        // The box names its button after its own toggle; where the window
        // changes state at once, that comes after the state events.
        syncMaximizeButton();
        return;
    }
    TitleBar::mouseDoubleClickEvent(event);
}

void MainTitleBar::showExitDialog()
{
    QPointer<ExitDialog> dlg = new ExitDialog(nullptr);
    QPointer<QWidget> window = m_mainWindow;
    connect(dlg, &ExitDialog::closemainwnd, this, [window](bool close) {
        if (close && window)
            window->close();
    });
    dlg->exec();
    delete dlg;
}

#include "maincompent/maintitlebar.h"

#include <QMouseEvent>
#include <QPushButton>

MainTitleBar::MainTitleBar(QWidget *parent, const QString &path)
    : TitleBar(parent, path)
{
    setObjectName(QStringLiteral("maintitlebar"));
}

void MainTitleBar::createTitleBar(QWidget *window)
{
    m_mainWindow = window ? window : parentWidget();
    TitleBar::createTitleBar(window);
    setWinTitle(QStringLiteral("青禾理财"));
}

void MainTitleBar::restoreMainWindow()
{
    if (m_mainWindow && m_mainWindow->isMinimized() && m_controlBox)
        m_controlBox->onRestoreWindow();
}

void MainTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_controlBox && m_controlBox->maxButton()
        && m_controlBox->maxButton()->isVisible()) {
        m_controlBox->maxButton()->click();
        return;
    }
    TitleBar::mouseDoubleClickEvent(event);
}

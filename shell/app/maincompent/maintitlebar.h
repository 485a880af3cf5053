#pragma once

#include "titlebar.h"

// The strip across the top of the main window. It starts with the title and
// the window buttons (minimise, maximise/restore, close) of the main window.
class MainTitleBar : public TitleBar
{
    Q_OBJECT

public:
    explicit MainTitleBar(QWidget *parent = nullptr, const QString &path = QString());

    void createTitleBar(QWidget *window = nullptr) override;
    // A minimised main window comes back in its previous state.
    void restoreMainWindow();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QWidget *m_mainWindow = nullptr;
};

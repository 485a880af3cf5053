#pragma once

#include "titlebar.h"

class WindowControlBoxEx;

// The strip across the top of the main window. Its window buttons keep the
// maximise button in step with the main window however it changes, and the
// close button asks for a confirmation instead of closing.
class MainTitleBar : public TitleBar
{
    Q_OBJECT

public:
    explicit MainTitleBar(QWidget *parent = nullptr, const QString &path = QString());

    void createTitleBar(QWidget *window = nullptr) override;
    // A minimised main window comes back in its previous state.
    void restoreMainWindow();

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void showExitDialog();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void syncMaximizeButton();

    QWidget *m_mainWindow = nullptr;
    WindowControlBoxEx *m_ctrlBox = nullptr;
};

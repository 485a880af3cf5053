#pragma once

#include "titlebar.h"

class QAction;
class QMenuBar;
class KeyPopWnd;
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

    QMenuBar *menuBar() const { return m_menuBar; }
    QAction *styleAction() const { return m_styleAction; }

public slots:
    void onStyleChanged();
    void actionTriggered(QAction *action);
    void showLogInDialog();
    void showFeedBackDialog();
    void showAboutDlg();
    void logout();
    void showExitDialog();
    void showProductManual();
    void slotcommandFinished(int id, int err);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void syncMaximizeButton();
    void createMenuBar();
    void switchPage(int page, int child, int thirdChild);
    void openManualUrl(const QString &text);
    void minimizeWindow();
    void showKeyPopWnd();
    void importSelfStock();
    void switchStyle();
    void toggleLiveTools();

    QWidget *m_mainWindow = nullptr;
    WindowControlBoxEx *m_ctrlBox = nullptr;
    QMenuBar *m_menuBar = nullptr;
    QAction *m_styleAction = nullptr;
    KeyPopWnd *m_keyPopWnd = nullptr;
    int m_manualReqId = -1;
    bool m_liveToolsShown = false;

public:
    ~MainTitleBar() override;
};

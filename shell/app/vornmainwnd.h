#pragma once

#include "vornmainstyledwnd.h"

#include <QHash>

class DingPanHelper;
class LiveScreenShot;
class MainNavigatorBar;
class MainSideBar;
class MainStatusBar;
class MainTitleBar;
class QStackedWidget;
class ShortCutManager;
class VornFlexibleWebDlg;
class VornPageHelper;
class VornReloginDlg;
class AllTimeDealDialog;

// The one top-level window and the root of the message bus ("root_frame"):
// title bar, side bar, navigator bar, page area and status bar in a grid.
class VornMainWnd : public VornMainStyledWnd
{
    Q_OBJECT

public:
    explicit VornMainWnd(QWidget *parent = nullptr, const QString &busName = QStringLiteral("root_frame"));
    ~VornMainWnd() override;

    void createWg() override;

    VornPageHelper *pageHelper() const { return m_pageHelper; }
    MainTitleBar *titleBar() const { return m_titleBar; }

public slots:
    void slotsNetIoReady(bool ready);
    void onDataLayerWarning(const QString &text);
    void slotClicByGuidance();
    void delayShowActiveWnd();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void renameOldDesktopShortcut();

    QStackedWidget *m_rootStack = nullptr;
    MainTitleBar *m_titleBar = nullptr;
    MainSideBar *m_sideBar = nullptr;
    MainStatusBar *m_statusBar = nullptr;
    MainNavigatorBar *m_navigatorBar = nullptr;
    VornPageHelper *m_pageHelper = nullptr;
    ShortCutManager *m_shortCutMgr = nullptr;
    VornReloginDlg *m_reloginDlg = nullptr;
    AllTimeDealDialog *m_allTimeDealDlg = nullptr;
    DingPanHelper *m_dingPanHelper = nullptr;
    bool m_firstNetIoReady = true;
    VornFlexibleWebDlg *m_flexibleWebDlg = nullptr;
    LiveScreenShot *m_liveScreenShot = nullptr;
    QHash<int, int> m_infoWebTypeMap;
};

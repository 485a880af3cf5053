#pragma once

#include "vornmainstyledwnd.h"

#include <QHash>
#include <QPoint>
#include <QUrl>

#include <map>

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
class VornLogInAnswerDlg;
class VornReloginDlg;
class AllTimeDealDialog;
class VornGuideWnd;
struct DetailPageParam;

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
    MainSideBar *sideBar() const { return m_sideBar; }
    MainStatusBar *statusBar() const { return m_statusBar; }
    AllTimeDealDialog *allTimeDealDialog() const { return m_allTimeDealDlg; }
    // The smallest size at which every part can be used: 800x600, wider
    // where the title bar, the navigator bar or the status bar (each index
    // its name and figure) needs it. The page area and the side bar scroll
    // there. The window's minimum, unless the screen is smaller.
    QSize usableMinimumSize() const;

    void onMessage(const QString &senderPath, const std::map<QString, QString> &params) override;
    bool onProcessGetMessage(const QString &name, std::map<QString, QString> &params, Any &out) override;
    void proceSwitchPageCmd(const QString &senderPath, const std::map<QString, QString> &params);
    void openMcgpPage(const QString &stock, bool);
    void showAllTimeDealDlg(const QString &stock, bool show);
    void showPopupWindow(const QString &senderPath, const std::map<QString, QString> &params);

    // The switch record of a message; numbers that are missing stay -1.
    static DetailPageParam pageParamFromMessage(const std::map<QString, QString> &params);
    // The address of the stock-diagnosis page, or an empty URL when the stock
    // or the configured base cannot make a safe one.
    static QUrl mcgpPageUrl(const QString &stock, const QString &token);
    // "msg_param_point": escapes decoded in one pass, then "QPoint(x,y)" read.
    static QString decodePointParam(const QString &text);
    static QPoint readPointParam(const QString &text);
    // The customer-service number shown in the no-permission boxes.
    static QString serviceTelephone();

public slots:
    void slotsNetIoReady(bool ready);
    void onDataLayerWarning(const QString &text);
    void slotClicByGuidance();
    void delayShowActiveWnd();
    // The session of the signed-in user ended: the chat window and the page
    // windows, which show that user's data, go.
    void dropUserViews();

signals:
    // The window was closed (the exit confirmed in its box, however it was
    // asked for): the program ends whatever other windows are open.
    void mainWindowClosed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    using CommandHandler = void (VornMainWnd::*)(const QString &cmd, const QString &senderPath,
                                                   const std::map<QString, QString> &params);
    struct CommandRow
    {
        const char *cmd;
        CommandHandler handler;
    };
    static const CommandRow kCommandRows[];

    // The stock-review page window, hidden until a page is opened in it.
    void makeFlexibleWebDlg();
    void cmdMsgBack(const QString &, const QString &, const std::map<QString, QString> &);
    void cmdSwitchPage(const QString &, const QString &senderPath, const std::map<QString, QString> &params);
    void cmdShowMcgp(const QString &, const QString &, const std::map<QString, QString> &params);
    void cmdShowAllTimeDeal(const QString &, const QString &, const std::map<QString, QString> &params);
    void cmdHideAllTimeDeal(const QString &, const QString &, const std::map<QString, QString> &params);
    void cmdToggleOptionStock(const QString &cmd, const QString &, const std::map<QString, QString> &params);
    void cmdNoviceGuidance(const QString &, const QString &, const std::map<QString, QString> &params);
    void cmdLiveTools(const QString &, const QString &, const std::map<QString, QString> &params);
    void cmdPopupWindow(const QString &, const QString &senderPath, const std::map<QString, QString> &params);
    void cmdUpdateZx(const QString &, const QString &, const std::map<QString, QString> &);
    void cmdInfoWebSetInfo(const QString &, const QString &, const std::map<QString, QString> &params);
    void cmdBannerPopUp(const QString &, const QString &, const std::map<QString, QString> &params);
    void showNoticeBox(const QString &title, const QString &text);

    QStackedWidget *m_rootStack = nullptr;
    MainTitleBar *m_titleBar = nullptr;
    MainSideBar *m_sideBar = nullptr;
    MainStatusBar *m_statusBar = nullptr;
    MainNavigatorBar *m_navigatorBar = nullptr;
    VornPageHelper *m_pageHelper = nullptr;
    ShortCutManager *m_shortCutMgr = nullptr;
    VornReloginDlg *m_reloginDlg = nullptr;
    VornLogInAnswerDlg *m_logInAnswerDlg = nullptr;
    AllTimeDealDialog *m_allTimeDealDlg = nullptr;
    DingPanHelper *m_dingPanHelper = nullptr;
    bool m_firstNetIoReady = true;
    VornFlexibleWebDlg *m_flexibleWebDlg = nullptr;
    // Whether the window above was given a page (with the token of its session).
    bool m_flexiblePageGiven = false;
    LiveScreenShot *m_liveScreenShot = nullptr;
    VornGuideWnd *m_guideWnd = nullptr;
};

#pragma once

#include "titlebar.h"

#include <QLabel>
#include <QPointer>

class QAction;
class QPushButton;
class QMenuBar;
class QMenu;
class QFrame;
class QHBoxLayout;
class KeyPopWnd;
class BellButton;
class MiniMornitorWnd;
class WindowControlBoxEx;
class OutsidePictureLoader;
namespace Imx {
class KesChatClient;
class KesChatIndButton;
}

// The avatar: reacts to a left click only.
class UserIconLabel : public QLabel
{
    Q_OBJECT

public:
    explicit UserIconLabel(const QString &text = QString(), QWidget *parent = nullptr)
        : QLabel(text, parent)
    {
    }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *) override {}
    void mouseMoveEvent(QMouseEvent *) override {}
    void mouseReleaseEvent(QMouseEvent *event) override;
};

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
    Imx::KesChatIndButton *chatButton() const { return m_chatButton; }
    Imx::KesChatClient *chatClient() const;
    QMenu *serviceMenu() const { return m_serviceMenu; }

    void afterActive() override;
    void onNetIoReady(bool ready) override;
    void onMessage(const QString &senderPath, const std::map<QString, QString> &params) override;
    void updateLoginInfo();
    // The chat window shows one user's conversations, history and pictures:
    // it goes when that user's session ends, and the chat button builds a
    // new one for whoever is signed in then.
    void dropChatWindow();
    // The drawing-tools strip tells its real state, so the next toggle
    // shows it again after it closed itself.
    void setLiveToolsShown(bool shown) { m_liveToolsShown = shown; }
    // Mobile number shown in place of an empty nickname.
    static QString displayName(const QString &nickname, const QString &mobile);

public slots:
    void onStyleChanged();
    void showImWnd();
    void actionTriggered(QAction *action);
    void showLogInDialog();
    void showMyProduct();
    void showFeedBackDialog();
    void showAboutDlg();
    void logout();
    void showExitDialog();
    void showProductManual();
    void slotcommandFinished(int id, int err);
    void slotCmdDataResponse(int type);
    void createMini();
    void showMini();
    void showDingPanHelper();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // LinkLost: hidden until the link is back, with the conversation it had open.
    enum class ChatWindowEnd { Hidden, LinkLost, Dropped };
    void putChatWindowAway(ChatWindowEnd end);
    void showNoAccount();
    void showLoggingIn();
    void updateChatButton();
    void syncMaximizeButton();
    void createMenuBar();
    void switchPage(int page, int child, int thirdChild);
    void openManualUrl(const QString &text);
    void minimizeWindow();
    void createUserArea();
    // The head at path is read on the worker pool: the disc is empty until
    // it comes.
    void setUserIcon(const QString &path);
    void drawUserIcon(const QImage &head);
    void showMiniFromButton();
    void bringUpMini();
    void updateMiniBell();
    void showKeyPopWnd();
    void importSelfStock();
    void switchStyle();
    void toggleLiveTools();

    QWidget *m_mainWindow = nullptr;
    WindowControlBoxEx *m_ctrlBox = nullptr;
    QMenuBar *m_menuBar = nullptr;
    QAction *m_styleAction = nullptr;
    // A window of the main window, which may free it first at exit.
    QPointer<KeyPopWnd> m_keyPopWnd;
    int m_manualReqId = -1;
    int m_profileReqId = -1;
    int m_loginState = 0;
    UserIconLabel *m_userIcon = nullptr;
    OutsidePictureLoader *m_iconLoader = nullptr;
    // The head the disc waits for; empty when it waits for none.
    QString m_wantedIcon;
    QPushButton *m_nameButton = nullptr;
    QPushButton *m_backButton = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QMenu *m_serviceMenu = nullptr;
    QFrame *m_serviceFrame = nullptr;
    QPushButton *m_payButton = nullptr;
    BellButton *m_bellButton = nullptr;
    MiniMornitorWnd *m_miniWnd = nullptr;
    bool m_liveToolsShown = false;
    bool m_exitAsked = false;
    // What the chat button needs: a user (as of the last login refresh) and
    // the link to the server.
    bool m_chatForUser = true;
    bool m_linkUp = false;
    // Guarded: the pop-up registry may delete it at exit before the bar goes.
    QPointer<Imx::KesChatClient> m_chatClient;
    Imx::KesChatIndButton *m_chatButton = nullptr;

public:
    ~MainTitleBar() override;
};

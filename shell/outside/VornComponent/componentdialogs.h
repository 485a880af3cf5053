#pragma once

#include "vorncomponent_global.h"
#include "basedialog.h"
#include "basewidget.h"

class QLabel;
class QPushButton;

namespace VornData {
struct UserLoginKickInfo;
}

// Dialogs and panels of the shell. They are small here: each is a BaseDialog
// (so BaseDialog::setExecHook answers it) or a BaseWidget with a title.

// The box for an account logged in elsewhere. While it exists it is the one
// listener of the quote server's kick-out notice: the session ends at once
// (LogInOpt::endSession: nobody is logged in, the link closes and is not
// reopened with the old token; the holders of the user's data are told) and
// the box shows the server's text, offering 重新登录 (the log-in dialog on the
// bus, as 切换账号 does) and 退出 (closing the main window, the normal exit).
// Escape only closes the box; the menus and the title bar's avatar still
// offer the log-in. GUI thread only.
class VORNCOMPONENT_EXPORT VornReloginDlg : public BaseDialog
{
    Q_OBJECT

public:
    explicit VornReloginDlg(QWidget *parent = nullptr);
    ~VornReloginDlg() override;

    QString text() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void onKicked(const VornData::UserLoginKickInfo &info);
    void showKick(const QString &text);
    void logInAgain();
    void exitProgram();

    QLabel *m_text = nullptr;
    QPushButton *m_again = nullptr;
    QPushButton *m_exit = nullptr;
    // The button that Return or Enter holds down; it is pressed when the
    // key comes up.
    QPushButton *m_keyHeld = nullptr;
    int m_heldKey = 0;
};

// The box that says what became of a log-in the server has not accepted
// (LogInWatch): its refusal, with the server's text, offering 重新登录 (the
// log-in dialog again, the account still typed there) and 取消 (nobody
// logged in); or its silence past LogInWatch::kAnswerLimitMs, offering 继续等待
// (the link keeps trying, and the box comes again after another limit) and
// 取消登录 (nobody logged in). An answer that comes while the silence is said
// takes the box away; a refusal then says itself. Escape closes the box and
// changes nothing: a refusal stays one, a silence is waited on. It is shown,
// never run modally: a log-in's answer may come inside any modal loop, and
// the box only hides, it is never deleted while the owner lives. GUI thread
// only.
class VORNCOMPONENT_EXPORT VornLogInAnswerDlg : public BaseDialog
{
    Q_OBJECT

public:
    enum Kind { Nothing = 0, Refused = 1, Unanswered = 2 };
    Q_ENUM(Kind)

    explicit VornLogInAnswerDlg(QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QString text() const;

public slots:
    void reject() override;

private:
    void showRefusal(const QString &text);
    void showSilence();
    void present(Kind kind, const QString &title, const QString &text, const QString &first, const QString &second);
    void onFinished(quint64 id, bool accepted);
    void pressFirst();
    void pressSecond();

    QLabel *m_text = nullptr;
    QPushButton *m_first = nullptr;
    QPushButton *m_second = nullptr;
    Kind m_kind = Nothing;
};

class VORNCOMPONENT_EXPORT SelectGroupDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit SelectGroupDialog(QWidget *parent = nullptr);

    // Test seam: the group the dialog reports before it ends.
    static void setChosenGroup(int group);

    int exec() override;

signals:
    void signalCurrentGroup(int group);
};

class VORNCOMPONENT_EXPORT ExitDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit ExitDialog(QWidget *parent = nullptr);

signals:
    void closemainwnd(bool close);
};

class VORNCOMPONENT_EXPORT FeedbackDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit FeedbackDialog(QWidget *parent = nullptr);
};

class VORNCOMPONENT_EXPORT OnlinePaymentDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit OnlinePaymentDialog(QWidget *parent = nullptr);
};

// Shown when the product manual cannot be opened in the browser: without an
// address it says that none is configured; with one (no browser could be
// started) it shows the address, selected, for the user to copy.
class VORNCOMPONENT_EXPORT ProductManualDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit ProductManualDialog(QWidget *parent = nullptr, const QString &address = QString());
};

class VORNCOMPONENT_EXPORT ShortTermChangeDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit ShortTermChangeDialog(QWidget *parent = nullptr);
};

// The MINI watch window. Its restore button (and the window manager's
// maximise button) emits maxiMize, which brings the main window back, and
// closes the MINI window; its close button, Escape and the window manager's
// close close it and emit closed: the user is done watching.
class VORNCOMPONENT_EXPORT MiniMornitorWnd : public BaseWidget
{
    Q_OBJECT

public:
    MiniMornitorWnd(BaseWidget *parent, const QString &name);

    void afterActive() override;
    void afterDeactive() override;
    void setDingPanStates(int flags);
    int dingPanStates() const { return m_dingPanStates; }

signals:
    void maxiMize();
    void closed();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void restoreMainWindow();
    void closeMini();

    QPushButton *m_restoreButton = nullptr;
    int m_dingPanStates = 0;
};

class VORNCOMPONENT_EXPORT MarqueePanel : public BaseWidget
{
    Q_OBJECT

public:
    explicit MarqueePanel(QWidget *parent = nullptr, const QString &path = QString());

    void afterActive() override;
};

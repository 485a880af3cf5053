#pragma once

#include "vorncomponent_global.h"
#include "basedialog.h"
#include "loginopt.h"

class QLineEdit;

// The login dialog: an account log-in, a guest log-in or giving up.
// Accepting does the login library's work (LogInOpt::logInAs): the account
// typed (a user id, or empty for the sample account) becomes the current
// user, and the quote connection is pointed at "Data_Server" and started.
// The environment variable TARVO_LOGIN_ANSWER ("account", "guest" or
// "cancel") answers it without showing anything.
class VORNCOMPONENT_EXPORT LogInDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit LogInDialog(QWidget *parent = nullptr, const QString &busName = QString());

    int exec() override;
    void onMessage(const QString &senderPath, const std::map<QString, QString> &params) override;

    static constexpr quint64 kAccountUserId = LogInOpt::kAccountUserId;

private:
    void logIn(int state);
    // A second asker while the dialog runs: the dialog's own answer, once
    // given.
    int waitForAnswer();

    QLineEdit *m_account = nullptr;
    bool m_running = false;
    // A button of the dialog gave this opening's answer (and logged in).
    bool m_answered = false;
};

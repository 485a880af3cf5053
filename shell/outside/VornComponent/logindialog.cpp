#include "logindialog.h"

#include "loginopt.h"
#include "outsidecalllog.h"
#include "vornauthenopt.h"

#include <QDebug>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char kAnswerVariable[] = "TARVO_LOGIN_ANSWER";
}

LogInDialog::LogInDialog(QWidget *parent, const QString &busName)
    : BaseDialog(parent, busName)
{
    setObjectName(QStringLiteral("LogInDialog"));
    setWindowTitle(QStringLiteral("登录"));
    m_account = new QLineEdit(this);
    m_account->setPlaceholderText(QStringLiteral("账号"));
    auto *accountButton = new QPushButton(QStringLiteral("登录"), this);
    accountButton->setObjectName(QStringLiteral("accountLogin"));
    auto *guestButton = new QPushButton(QStringLiteral("游客登录"), this);
    guestButton->setObjectName(QStringLiteral("guestLogin"));
    auto *cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelLogin"));
    // Return logs in, as the first button says, wherever the focus is: a
    // button that took the focus (取消 clicked the last time) does not
    // become the default in its place.
    accountButton->setDefault(true);
    guestButton->setAutoDefault(false);
    cancelButton->setAutoDefault(false);
    connect(accountButton, &QPushButton::clicked, this, [this] {
        m_answered = true;
        logIn(VornAuthenOpt::Account);
        accept();
    });
    connect(guestButton, &QPushButton::clicked, this, [this] {
        m_answered = true;
        logIn(VornAuthenOpt::Anonymous);
        accept();
    });
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(accountButton);
    buttons->addWidget(guestButton);
    buttons->addWidget(cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("青禾理财"), this));
    layout->addWidget(m_account);
    layout->addLayout(buttons);
}

int LogInDialog::exec()
{
    OutsideCallLog::append(QStringLiteral("LogInDialog::exec"));
    const QByteArray answer = qgetenv(kAnswerVariable).trimmed().toLower();
    qDebug() << "LogInDialog::exec answered by" << (answer.isEmpty() ? QByteArray("the user") : answer);
    if (answer == "account" || answer == "guest") {
        logIn(answer == "account" ? VornAuthenOpt::Account : VornAuthenOpt::Anonymous);
        return QDialog::Accepted;
    }
    if (answer == "cancel")
        return QDialog::Rejected;
    // There is one log-in dialog. Asked for again while it is up (重新登录 in
    // the kick-out box, a page that needs an account), it comes to the front
    // and this asker waits for the answer the user gives there.
    if (m_running)
        return waitForAnswer();
    m_running = true;
    m_answered = false;
    // Every log-in starts in the account field, its last text ready to be
    // typed over.
    m_account->setFocus(Qt::OtherFocusReason);
    m_account->selectAll();
    QPointer<LogInDialog> self(this);
    const int result = BaseDialog::exec();
    if (!self)
        return QDialog::Rejected;
    m_running = false;
    // Only 登录 and 游客登录 log in. An answer "accepted" that no button gave
    // comes from the test seam standing in for a press of 登录; any other
    // return (a loop that could not run, the program ending) logs in nobody.
    if (result == QDialog::Accepted && !m_answered
        && VornAuthenOpt::instance()->m_loginState == VornAuthenOpt::NotLoggedIn)
        logIn(VornAuthenOpt::Account);
    return result;
}

int LogInDialog::waitForAnswer()
{
    OutsideCallLog::append(QStringLiteral("LogInDialog::raised"));
    if (!isVisible())
        show();
    raise();
    activateWindow();
    QPointer<LogInDialog> self(this);
    QEventLoop wait;
    connect(this, &QDialog::finished, &wait, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::DialogExec);
    return self ? result() : int(QDialog::Rejected);
}

void LogInDialog::onMessage(const QString &, const std::map<QString, QString> &params)
{
    const auto cmd = params.find(QStringLiteral("vorn_cmd"));
    if (cmd == params.end() || cmd->second != QLatin1String("show_login_dialog"))
        return;
    const auto type = params.find(QStringLiteral("type"));
    if (type != params.end() && type->second == QLatin1String("2")) {
        OutsideCallLog::append(QStringLiteral("LogInDialog::changePassword"));
        VornAuthen::UserInfo info = VornAuthenOpt::instance()->logUserInfo();
        info.initialPassword = false;
        VornAuthenOpt::instance()->setLogUserInfo(info);
        return;
    }
    exec();
}

void LogInDialog::logIn(int state)
{
    LogInOpt::logInAs(state, state == VornAuthenOpt::Account ? m_account->text() : QString());
    // The title bar and the other holders of the user's data refresh.
    VornAuthenOpt::instance()->notifyUserDataChanged();
}

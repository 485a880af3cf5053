#include "loginwatch.h"

#include "loginopt.h"
#include "vornauthenopt.h"
#include "datacontroller/datacontroller.h"
#include "publicfuncs/publicfuncs.h"

#include <QDebug>

#include <memory>

LogInWatch *LogInWatch::instance()
{
    static LogInWatch *watch = new LogInWatch;
    return watch;
}

LogInWatch::LogInWatch()
{
    m_limit.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: the user is told of a silence
    // only once the whole limit has passed.
    m_limit.setTimerType(Qt::PreciseTimer);
    m_limit.setInterval(kAnswerLimitMs);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        if (!m_pending)
            return;
        qDebug() << "LogInWatch: no answer to the log-in within" << kAnswerLimitMs << "ms";
        emit unanswered();
    });
    connect(DataController::instance(), &DataController::logInAnswered, this, &LogInWatch::onAnswer);
}

quint64 LogInWatch::begin(int state, const QString &account)
{
    if (m_pending)
        end(false);
    m_pending = true;
    m_state = state;
    m_account = account;
    ++m_id;
    m_limit.start();
    return m_id;
}

// Runs inside the link's frame handling. An acceptance logs in here and now,
// so that everything that then hears of the ready link finds the user logged
// in; a reconnect's log-in of a session already accepted changes nothing. A
// refusal ends the session whichever log-in it answers, the one asked for or
// the one a reconnect sends for the account still logged in: the reconnect
// stops at once, the session ends once the frame handling has returned.
void LogInWatch::onAnswer(int code, const QString &text)
{
    if (code == 0) {
        if (!m_pending)
            return;
        m_limit.stop();
        VornAuthenOpt::instance()->setLoginState(m_state);
        m_pending = false;
        VornAuthenOpt::instance()->notifyUserDataChanged();
        end(true);
        return;
    }
    // Neither asked for nor logged in: no session for it to end.
    if (!m_pending && VornAuthenOpt::instance()->m_loginState == VornAuthenOpt::NotLoggedIn)
        return;
    DataController::instance()->enableTimerReconnet(false);
    m_limit.stop();
    QString said = publicfuncs::shownPeerText(text);
    if (said.isEmpty())
        said = QStringLiteral("服务器拒绝了登录（错误码 %1）。").arg(code);
    const quint64 id = m_id;
    const bool pending = m_pending;
    QTimer::singleShot(0, this, [this, id, pending, said] {
        // A log-in begun meanwhile is another one.
        if (m_pending != pending || m_id != id)
            return;
        // Ends a pending log-in too (forget).
        LogInOpt::endSession();
        VornAuthenOpt::instance()->notifyUserDataChanged();
        emit refused(said);
    });
}

bool LogInWatch::whenEnded(quint64 since, QObject *owner, std::function<void(bool accepted)> ended)
{
    if (!m_pending || m_id <= since || !owner || !ended)
        return false;
    const quint64 id = m_id;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &LogInWatch::finished, owner, [id, connection, ended](quint64 which, bool accepted) {
        if (which != id)
            return;
        // Once only, whatever ended does next (it may begin another log-in).
        QObject::disconnect(*connection);
        ended(accepted);
    });
    return true;
}

void LogInWatch::waitOn()
{
    if (m_pending)
        m_limit.start();
}

void LogInWatch::cancel()
{
    if (!m_pending)
        return;
    // Ends this log-in too (forget).
    LogInOpt::endSession();
    VornAuthenOpt::instance()->notifyUserDataChanged();
}

void LogInWatch::forget()
{
    m_limit.stop();
    if (m_pending) {
        m_pending = false;
        end(false);
    }
}

void LogInWatch::end(bool accepted)
{
    m_limit.stop();
    m_pending = false;
    emit finished(m_id, accepted);
}

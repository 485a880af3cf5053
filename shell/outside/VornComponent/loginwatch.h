#pragma once

#include "vorncomponent_global.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// The log-in on its way to the quote server. A log-in (LogInOpt::logInAs)
// makes its user current and opens the link, but nobody is logged in
// (VornAuthenOpt::m_loginState stays NotLoggedIn) until the server accepts
// it; then the state becomes the one asked for and the holders of the user
// data are told (VornAuthenOpt::notifyUserDataChanged), before anything
// hears that the link is ready. A refusal ends the session (nobody logged
// in, the link closed and not reopened: no automatic retry) and is said
// with the server's text, cut as publicfuncs::shownPeerText cuts, also the
// refusal of the log-in a reconnect sends for the account logged in; a
// log-in without an answer within kAnswerLimitMs is said too, and stays on
// its way until the user cancels it. GUI thread only.
class VORNCOMPONENT_EXPORT LogInWatch : public QObject
{
    Q_OBJECT

public:
    // The key exchange and the log-in are two small frames each way, answered
    // in well under a second by a server that runs; the link gives up on a
    // silent connection after three heartbeats (9 s) and tries again. After
    // 15 s, a wait longer than one such round, the user is told rather than
    // left looking at 登录中….
    static constexpr int kAnswerLimitMs = 15000;

    static LogInWatch *instance();

    // A log-in is on its way: asked for, not yet answered, not cancelled.
    bool isPending() const { return m_pending; }
    // The account typed for the pending (or last) log-in.
    QString account() const { return m_account; }
    // The id of the pending (or last) log-in.
    quint64 logInId() const { return m_id; }

    // By LogInOpt::logInAs once the link is asked to log in as state
    // (VornAuthenOpt::Account or Anonymous); a log-in still on its way is
    // superseded (finished with false). Returns the new log-in's id.
    quint64 begin(int state, const QString &account);
    // The user waits on after unanswered(): the limit runs again.
    void waitOn();
    // The user gives up waiting: the session ends, nobody is logged in.
    void cancel();
    // A session that ends otherwise (LogInOpt::endSession): nothing pending.
    void forget();

    // For a caller that asked for a log-in (the log-in dialog) and then goes
    // on with what the user asked for: since is logInId() before it asked.
    // When a log-in begun since then is on its way, ended is called once with
    // whether the server accepted it (false: refused, cancelled, superseded
    // or the session ended) and true is returned; ended is dropped with owner
    // if owner goes first. Otherwise (the dialog cancelled, the log-in over
    // already) nothing is called and false is returned. ended runs inside the
    // link's frame handling: it must not run a modal loop there, but post
    // such work to the event loop.
    bool whenEnded(quint64 since, QObject *owner, std::function<void(bool accepted)> ended);

signals:
    // Each log-in begun ends once: accepted, refused, cancelled or superseded.
    void finished(quint64 id, bool accepted);
    // The server refused the log-in (or a reconnect's log-in of the session);
    // nobody is logged in by now.
    void refused(const QString &text);
    // No answer within kAnswerLimitMs; the log-in is still on its way.
    void unanswered();

private:
    LogInWatch();
    void onAnswer(int code, const QString &text);
    void end(bool accepted);

    bool m_pending = false;
    int m_state = 0;
    QString m_account;
    quint64 m_id = 0;
    QTimer m_limit;
};

#pragma once

#include "vorncomponent_global.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace VornLogIn {
enum logInType { Account = 0, Anonymous = 1 };
}

// The log-in operation without a dialog (the title bar's anonymous log-in).
class VORNCOMPONENT_EXPORT LogInOpt : public QObject
{
    Q_OBJECT

public:
    enum LogInState { Idle = 0, Connecting = 1, Failed = 2, Succeeded = 3 };
    Q_ENUM(LogInState)

    // The sample account, logged in when no user id is typed.
    static constexpr quint64 kAccountUserId = 10001;

    explicit LogInOpt(QObject *parent = nullptr);

    // Connecting arrives before this returns; Succeeded once the server
    // has accepted the log-in, Failed when it refused it, the user gave up
    // waiting or another log-in or the end of the session came first.
    void logIn(const VornLogIn::logInType &type, const QStringList &args);

    // The one way a log-in completes, whoever asks for it (the login
    // dialog, a log-out's anonymous log-in, a log-in again after the
    // connection was taken over): state is VornAuthenOpt::Account or
    // VornAuthenOpt::Anonymous. First every view of the previous user's data
    // is told to drop it (VornAuthenOpt::userLeaving). Then that user's
    // settings are saved; the new user becomes current (none for a guest)
    // and their settings are loaded; an account that may chat gets its own
    // chat history, anyone else none; the login state, profile and
    // permissions are set, and the quote connection logs in with a fresh
    // token. Nobody is logged in (the login state is "not logged in") until
    // the server accepts the log-in: LogInWatch then sets the state and
    // tells the listeners; it also says a refusal or a silence. Listeners of
    // the new user data are not told here: the caller says so in its own
    // way. Returns the log-in's id (LogInWatch::finished). GUI thread only.
    static quint64 logInAs(int state, const QString &account = QString());
    // The end of a session that no log-in follows (the account was logged in
    // elsewhere): first every view of the user's data is told to drop it
    // (VornAuthenOpt::userLeaving); then the user's settings are saved,
    // nobody is current (no chat history open), the login state is "not
    // logged in" with no token, profile or permissions, and the quote
    // connection closes and stays closed until the next logInAs. Listeners
    // of the user data are not told. GUI thread only.
    static void endSession();
    // The user id an account name logs in as: a typed id (digits only),
    // otherwise the sample account.
    static quint64 accountUserId(const QString &account);

signals:
    void logInStateChanged(LogInOpt::LogInState state);
};

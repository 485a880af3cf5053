#pragma once

#include "vorncomponent_global.h"

#include <QObject>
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

    explicit LogInOpt(QObject *parent = nullptr);

    // logInStateChanged arrives before this returns.
    void logIn(const VornLogIn::logInType &type, const QStringList &args);

signals:
    void logInStateChanged(LogInOpt::LogInState state);
};

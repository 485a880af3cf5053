#pragma once

#include <QString>
#include <QtGlobal>

namespace VornAuthen {

// The signed-in user as the login library reports it.
struct UserInfo
{
    quint64 userId = 0;
    QString token;
    // The account still has the password it was opened with.
    bool initialPassword = false;
};

} // namespace VornAuthen

#pragma once

#include <QtGlobal>

namespace VornAuthen {

// The signed-in user as the login library reports it.
struct UserInfo
{
    quint64 userId = 0;
};

} // namespace VornAuthen

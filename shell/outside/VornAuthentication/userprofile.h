#pragma once

#include <QString>

namespace VornAuthen {

struct UserProfile
{
    QString nickname;
};

} // namespace VornAuthen

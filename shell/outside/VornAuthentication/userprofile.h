#pragma once

#include <QString>

namespace VornAuthen {

struct UserProfile
{
    QString nickname;
    QString mobile;
    QString headPath;
};

} // namespace VornAuthen

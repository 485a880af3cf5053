#pragma once

#include "vornuserdir_global.h"

#include <QJsonDocument>
#include <QString>

class VORNUSERDIR_EXPORT VornDirHelper
{
public:
    // JsonFiles::read and JsonFiles::saveWhole, for the outside libraries
    // that reach the user's files through this class.
    static bool readJson(QJsonDocument &doc, const QString &path);
    static bool saveJson(QJsonDocument &doc, const QString &path, QString *reason = nullptr);
    static bool createDir(const QString &path);
    static bool removeDirs(const QString &path);
};

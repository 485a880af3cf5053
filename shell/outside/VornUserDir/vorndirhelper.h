#pragma once

#include "vornuserdir_global.h"

#include <QJsonDocument>
#include <QString>

class VORNUSERDIR_EXPORT VornDirHelper
{
public:
    // True and doc filled when the file exists and holds a JSON object or array.
    static bool readJson(QJsonDocument &doc, const QString &path);
    // Writes atomically (temporary file then rename), creating the folder;
    // false when anything fails, and then the old file is untouched and
    // *reason says why.
    static bool saveJson(QJsonDocument &doc, const QString &path, QString *reason = nullptr);
    static bool createDir(const QString &path);
    static bool removeDirs(const QString &path);
};

/*
 * Forwards JSON reading and writing to JsonFiles, and does folder work through QDir.
 */
#include "vorndirhelper.h"

#include "jsonfiles.h"

#include <QDir>

bool VornDirHelper::readJson(QJsonDocument &doc, const QString &path)
{
    return JsonFiles::read(path, doc);
}

bool VornDirHelper::saveJson(QJsonDocument &doc, const QString &path, QString *reason)
{
    return JsonFiles::saveWhole(path, doc, reason);
}

bool VornDirHelper::createDir(const QString &path)
{
    // Missing parents are made too, and a folder that exists already counts as success.
    return QDir().mkpath(path);
}

bool VornDirHelper::removeDirs(const QString &path)
{
    QDir dir(path);
    // A folder that is already gone counts as removed.
    if (!dir.exists())
        return true;
    return dir.removeRecursively();
}

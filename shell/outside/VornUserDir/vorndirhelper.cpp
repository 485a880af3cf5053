#include "vorndirhelper.h"

#include "privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool VornDirHelper::readJson(QJsonDocument &doc, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || parsed.isNull())
        return false;
    doc = parsed;
    return true;
}

bool VornDirHelper::saveJson(QJsonDocument &doc, const QString &path, QString *reason)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        if (reason)
            *reason = QStringLiteral("the folder %1 cannot be made").arg(info.absolutePath());
        return false;
    }
    return PrivateFiles::saveWhole(path, doc.toJson(QJsonDocument::Indented), reason);
}

bool VornDirHelper::createDir(const QString &path)
{
    return QDir().mkpath(path);
}

bool VornDirHelper::removeDirs(const QString &path)
{
    QDir dir(path);
    if (!dir.exists())
        return true;
    return dir.removeRecursively();
}

#include "vorndirhelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

bool VornDirHelper::saveJson(QJsonDocument &doc, const QString &path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = doc.toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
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

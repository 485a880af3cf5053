/*
 * Parses JSON files and writes them back, leaving the replacing of the old file to PrivateFiles.
 */
#include "jsonfiles.h"

#include "privatefiles.h"

#include <QFile>
#include <QFileInfo>

namespace JsonFiles {

bool read(const QString &path, QJsonDocument &doc)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(file.readAll(), &error);
    // An empty file is a parse error too and ends here.
    if (error.error != QJsonParseError::NoError || parsed.isNull())
        return false;
    doc = parsed;
    return true;
}

bool saveWhole(const QString &path, const QJsonDocument &doc, QString *reason)
{
    // Made absolute first: a bare "a.json" gives the current directory, not an empty name that
    // makeFolder refuses.
    const QString folder = QFileInfo(path).absolutePath();
    if (!PrivateFiles::makeFolder(folder)) {
        if (reason)
            *reason = QStringLiteral("the folder %1 cannot be made").arg(folder);
        return false;
    }
    return PrivateFiles::saveWhole(path, doc.toJson(QJsonDocument::Indented), reason);
}

} // namespace JsonFiles

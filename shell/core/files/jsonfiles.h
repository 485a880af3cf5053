#pragma once

#include "vornfiles_global.h"

#include <QJsonDocument>
#include <QString>

// JSON files of the program's own: read whole, saved whole. Any thread.
namespace JsonFiles {

// True and doc filled when the file can be read and holds a JSON object or
// array; doc is untouched otherwise.
VORNFILES_EXPORT bool read(const QString &path, QJsonDocument &doc);

// Makes the folder when missing, then saves the document indented through
// PrivateFiles::saveWhole: on any failure the old file stays as it was,
// false is returned and *reason, when given, says why.
VORNFILES_EXPORT bool saveWhole(const QString &path, const QJsonDocument &doc, QString *reason = nullptr);

} // namespace JsonFiles

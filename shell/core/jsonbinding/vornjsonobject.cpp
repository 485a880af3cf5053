/*
 * Turns a record into a plain object, then bytes, then a file. Changes still held by an unreleased
 * handle are not included.
 */
#include "vornjsonobject.h"

#include <QJsonDocument>
#include "privatefiles.h"

VornJsonObject::VornJsonObject(const QJsonObject &object)
    : QJsonObject(object)
{
}

QJsonObject VornJsonObject::toJsonObject() const
{
    // Copies just the QJsonObject part, leaving out keys found only in the fallback.
    return *this;
}

QByteArray VornJsonObject::toJson(bool indented) const
{
    return QJsonDocument(toJsonObject()).toJson(indented ? QJsonDocument::Indented : QJsonDocument::Compact);
}

bool VornJsonObject::saveToFile(const QString &path, bool indented, QString *reason) const
{
    return PrivateFiles::saveWhole(path, toJson(indented), reason);
}

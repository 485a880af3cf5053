#include "vornjsonobject.h"

#include <QJsonDocument>
#include <QSaveFile>

VornJsonObject::VornJsonObject(const QJsonObject &object)
    : QJsonObject(object)
{
}

QJsonObject VornJsonObject::toJsonObject() const
{
    return *this;
}

QByteArray VornJsonObject::toJson(bool indented) const
{
    return QJsonDocument(toJsonObject()).toJson(indented ? QJsonDocument::Indented : QJsonDocument::Compact);
}

bool VornJsonObject::saveToFile(const QString &path, bool indented) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = toJson(indented);
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

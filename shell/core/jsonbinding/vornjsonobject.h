#pragma once

#include "vorncore_global.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Base of the typed JSON records: a QJsonObject whose subclasses declare
// their keys with the macros of vornjsonkeys.h.
class VORNCORE_EXPORT VornJsonObject : public QJsonObject
{
public:
    VornJsonObject() = default;
    explicit VornJsonObject(const QJsonObject &object);
    VornJsonObject(const VornJsonObject &) = default;
    VornJsonObject &operator=(const VornJsonObject &) = default;
    virtual ~VornJsonObject() = default;

    virtual void init() {}

    QJsonObject toJsonObject() const;
    QByteArray toJson(bool indented) const;
    // Replaces the file only when every byte reached the disk; a failed save
    // leaves the previous file as it was, and *reason says why.
    bool saveToFile(const QString &path, bool indented, QString *reason = nullptr) const;
};

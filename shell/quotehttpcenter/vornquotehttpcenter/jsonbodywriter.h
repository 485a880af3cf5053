#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QMap>
#include <QString>

// A flat JSON object written compactly in UTF-8. QJsonDocument writes
// integers beyond 2^53 as rounded doubles; 64-bit ids must arrive exactly.
class JsonBodyWriter
{
public:
    void insert(const QString &key, const QJsonValue &value);
    void insertInt64(const QString &key, qint64 value);
    QByteArray toJson() const;

private:
    QMap<QString, QByteArray> m_members;
};

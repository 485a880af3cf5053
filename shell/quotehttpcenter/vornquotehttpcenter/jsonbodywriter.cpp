/*
 * Encodes each value as it is inserted, then joins the members in the map's key order; inserting a
 * key again replaces its value.
 */
#include "vornquotehttpcenter/jsonbodywriter.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QByteArray encode(const QJsonValue &value)
{
    // QJsonDocument holds an array or an object, not a bare value, so the value is wrapped and the
    // brackets cut off: true becomes [true], six bytes, and mid(1, 4) gives true.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

void JsonBodyWriter::insert(const QString &key, const QJsonValue &value)
{
    m_members.insert(key, encode(value));
}

void JsonBodyWriter::insertInt64(const QString &key, qint64 value)
{
    m_members.insert(key, QByteArray::number(value));
}

QByteArray JsonBodyWriter::toJson() const
{
    QByteArray out("{");
    for (auto it = m_members.cbegin(); it != m_members.cend(); ++it) {
        if (out.size() > 1)
            out += ',';
        // Keys pass through encode as well, which quotes and escapes them.
        out += encode(it.key()) + ':' + it.value();
    }
    out += '}';
    return out;
}

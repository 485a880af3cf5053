/*
 * Generates the typed accessors of JSON records. A record is itself a QJsonObject holding the
 * values; K() copies one out into a handle, and the handle's release stores it again through
 * set_K. The handle captures the record's address, so the record must outlive it and must not be
 * moved meanwhile. The fallback is a plain pointer, neither owned nor deleted here; copying a
 * record copies that pointer, while a record built from a QJsonObject starts without one.
 */
#pragma once

#include "jsonbinding/vornjsonarray.h"
#include "jsonbinding/vornjsonconvert.h"
#include "jsonbinding/vornjsonobject.h"
#include "jsonbinding/vornjsonref.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

// Declaring a record:
//
//   class PointRaw : public VornJsonObject
//   {
//       VORN_JSON_RECORD(PointRaw)
//       VORN_JSON_INT(x)
//       VORN_JSON_TEXT(label)
//   };
//
// Every key K gets has_K(), K() (a handle that writes back when released)
// and set_K(value). A key that is absent here is read from the fallback
// record when that holds it.

#define VORN_JSON_RECORD(Class)                                                                                        \
public:                                                                                                                \
    Class() = default;                                                                                                 \
    explicit Class(const QJsonObject &object)                                                                          \
        : VornJsonObject(object)                                                                                       \
    {                                                                                                                  \
    }                                                                                                                  \
    Class *fallback() const { return m_fallback; }                                                                     \
    void setFallback(Class *fallback) { m_fallback = fallback; }                                                       \
                                                                                                                       \
private:                                                                                                               \
    Class *m_fallback = nullptr;                                                                                       \
                                                                                                                       \
public:

// Looks in the record, then in its fallback, then takes the absent value; a fallback of the
// fallback is not asked. Presence alone decides: an int key x holding null or "7" gives 0 even if
// the fallback has 5. Reading also stores: with x missing here and 5 in the fallback, x() gives 5
// and its release inserts x = 5 here, so later changes to the fallback no longer show. Use has_x()
// to test without inserting. Two live handles of one key hold separate copies, and the one
// released last decides what stays.
#define VORN_JSON_VALUE_KEY(Type, key, convert, absent)                                                                \
public:                                                                                                                \
    bool has_##key() const { return QJsonObject::contains(QStringLiteral(#key)); }                                     \
    VALUE_REF<Type> key()                                                                                              \
    {                                                                                                                  \
        Type current = absent;                                                                                         \
        if (has_##key())                                                                                               \
            current = convert(QJsonObject::value(QStringLiteral(#key)));                                               \
        else if (m_fallback && m_fallback->has_##key())                                                                \
            current = m_fallback->key().get();                                                                         \
        return VALUE_REF<Type>(current, [this](const Type &v) { set_##key(v); });                                     \
    }                                                                                                                  \
    void set_##key(const Type &v) { QJsonObject::insert(QStringLiteral(#key), QJsonValue(v)); }

#define VORN_JSON_TEXT(key) VORN_JSON_VALUE_KEY(QString, key, VornJsonConvert::toText, QString())
// The converted value is what the release stores: a key holding 2.5 reads as 0 and is 0 in the
// record afterwards.
#define VORN_JSON_INT(key) VORN_JSON_VALUE_KEY(int, key, VornJsonConvert::toInt, 0)
#define VORN_JSON_BOOL(key) VORN_JSON_VALUE_KEY(bool, key, VornJsonConvert::toBool, false)
// Keeps fractions, unlike VORN_JSON_INT: 0.5 is still 0.5 after a read and its write-back.
#define VORN_JSON_NUMBER(key) VORN_JSON_VALUE_KEY(double, key, VornJsonConvert::toNumber, 0.0)

// Here has_K asks for an actual array, so a key holding null or text counts as absent and the
// fallback is used, unlike the value keys. The handle works on a copy of the whole array: if the
// fallback holds three elements and this record none, changing element 1 and releasing the
// element, then the handle, stores all three here. With no array in either place the handle starts
// empty, and its release inserts an empty array. The write-back captures the record rather than
// the local handle, so it stays valid when the handle is returned.
#define VORN_JSON_ARRAY(Element, key)                                                                                  \
public:                                                                                                                \
    bool has_##key() const { return QJsonObject::value(QStringLiteral(#key)).isArray(); }                             \
    VornJsonArray<Element> key()                                                                                       \
    {                                                                                                                  \
        VornJsonArray<Element> handle;                                                                                 \
        if (has_##key()) {                                                                                             \
            handle.array() = QJsonObject::value(QStringLiteral(#key)).toArray();                                      \
        } else if (m_fallback && m_fallback->has_##key()) {                                                           \
            VornJsonArray<Element> from = m_fallback->key();                                                          \
            handle.array() = from.array();                                                                            \
            handle.setFallbackArray(from.fallbackArray());                                                            \
        }                                                                                                              \
        handle.setWriteBack([this](const VornJsonArray<Element> &a) { set_##key(a); });                              \
        return handle;                                                                                                 \
    }                                                                                                                  \
    void set_##key(const VornJsonArray<Element> &a) { QJsonObject::insert(QStringLiteral(#key), a.array()); }

#pragma once

#include <QByteArray>
#include <QString>

#include <google/protobuf/message.h>

// Wire bytes written by protoc from a text-format message, so the bytes our
// converters and encoders meet come from a writer that is not ours.
namespace ProtocFixture {

// The bytes of `text` as message `type` (without the package), or an empty
// array with `error` set.
QByteArray encode(const QString &type, const QByteArray &text, QString *error = nullptr);
// The text protoc reads from `bytes` as message `type`.
QByteArray decode(const QString &type, const QByteArray &bytes, QString *error = nullptr);

// encode() parsed into `message`; false with `error` set when either fails.
bool parse(google::protobuf::Message &message, const QByteArray &text, QString *error = nullptr);

} // namespace ProtocFixture

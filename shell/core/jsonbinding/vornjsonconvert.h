#pragma once

#include "vorncore_global.h"

#include <QJsonValue>
#include <QString>

namespace VornJsonConvert {

// A JSON number holding a whole value inside the range of int gives that
// value; anything else gives 0.
VORNCORE_EXPORT int toInt(const QJsonValue &value);
// Empty, false and 0 unless the value is of the matching JSON type.
VORNCORE_EXPORT QString toText(const QJsonValue &value);
VORNCORE_EXPORT bool toBool(const QJsonValue &value);
VORNCORE_EXPORT double toNumber(const QJsonValue &value);

} // namespace VornJsonConvert

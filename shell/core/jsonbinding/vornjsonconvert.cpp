/*
 * Reads JSON values as plain types without reporting failure; text is not parsed, so the string
 * "7" gives 0 as a number.
 */
#include "vornjsonconvert.h"

#include <cmath>
#include <limits>

namespace VornJsonConvert {

int toInt(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // Tested before the cast, which is undefined for a double outside int: 3.0 gives 3, while 2.5
    // and 3e9 give 0.
    if (!std::isfinite(number) || std::floor(number) != number
        || number < static_cast<double>(std::numeric_limits<int>::min())
        || number > static_cast<double>(std::numeric_limits<int>::max()))
        return 0;
    return static_cast<int>(number);
}

QString toText(const QJsonValue &value)
{
    return value.toString();
}

bool toBool(const QJsonValue &value)
{
    return value.toBool(false);
}

double toNumber(const QJsonValue &value)
{
    return value.toDouble(0.0);
}

} // namespace VornJsonConvert

/*
 * Reads and writes the "cip" text of a JSON object. A missing key is looked up in the fallback
 * result, if one is set, and otherwise gives an empty string.
 */
#include "publicipresult.h"

#include <QJsonValue>

namespace {

constexpr auto kCipKey = "cip";

} // namespace

PublicIpResult::PublicIpResult(const QJsonObject &object)
    : QJsonObject(object)
{
}

bool PublicIpResult::has_cip() const
{
    return contains(QLatin1String(kCipKey));
}

QString PublicIpResult::cip() const
{
    if (has_cip())
        return value(QLatin1String(kCipKey)).toString();
    if (m_fallback && m_fallback->has_cip())
        return m_fallback->cip();
    return QString();
}

void PublicIpResult::set_cip(const QString &value)
{
    insert(QLatin1String(kCipKey), value);
}

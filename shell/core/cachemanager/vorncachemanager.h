#pragma once

#include "vorncore_global.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

// Process-wide hand-over of JSON objects under text keys, between parts of
// the program that do not know each other. GUI thread only.
class VORNCORE_EXPORT VornCacheManager
{
public:
    static VornCacheManager *instance();

    VornCacheManager(const VornCacheManager &) = default;
    VornCacheManager &operator=(const VornCacheManager &) = default;
    ~VornCacheManager() = default;

    void setJsonCache(const QString &key, const QJsonObject &object);
    bool hasJsonCache(const QString &key) const;
    // Removes the object; an empty object when none is stored.
    QJsonObject takeJsonCache(const QString &key);

    static QString createGotoOrgMonitorParamKey();

private:
    VornCacheManager() = default;

    QMap<QString, QJsonObject> m_jsonCache;
};

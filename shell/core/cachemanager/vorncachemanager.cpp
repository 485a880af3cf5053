/*
 * Keeps JSON objects in one process-wide map until a reader takes them out; storing under a key
 * already in use replaces the object waiting there.
 */
#include "vorncachemanager.h"

VornCacheManager *VornCacheManager::instance()
{
    static VornCacheManager manager;
    return &manager;
}

void VornCacheManager::setJsonCache(const QString &key, const QJsonObject &object)
{
    m_jsonCache.insert(key, object);
}

bool VornCacheManager::hasJsonCache(const QString &key) const
{
    return m_jsonCache.contains(key);
}

QJsonObject VornCacheManager::takeJsonCache(const QString &key)
{
    return m_jsonCache.take(key);
}

QString VornCacheManager::createGotoOrgMonitorParamKey()
{
    return QStringLiteral("switch_page_orgmonitor_param");
}

#include "dingpanmanager.h"

#include "outsidecalllog.h"

DingPanManager *DingPanManager::instance()
{
    static DingPanManager *manager = new DingPanManager;
    return manager;
}

void DingPanManager::unInit()
{
    OutsideCallLog::append(QStringLiteral("DingPanManager::unInit"));
    m_alerts.clear();
}

void DingPanManager::fireAlert(const DingPanAlert &alert)
{
    m_alerts.append(alert);
    emit alertFired(alert);
}

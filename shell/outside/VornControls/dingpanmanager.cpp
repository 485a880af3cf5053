/*
 * Keeps alert types per stock and the newest fired alert in memory, and provides the dialogs
 * around them. Setting and deleting change the type map, while firing an alert replaces the newest
 * record and signals the change. The manager and the dialogs do not call each other here: a
 * listener of the signal fetches the record and passes it on. Most entry points also leave a line
 * in the outside call log.
 */
#include "dingpanmanager.h"

#include "outsidecalllog.h"

DingPanManager *DingPanManager::instance()
{
    static DingPanManager *manager = new DingPanManager;
    return manager;
}

bool DingPanManager::hasWarnInfos(const QString &stock) const
{
    // A stock set with type 0 still counts as having alerts, while dptType gives 0 both for it and
    // for a stock never set.
    return m_types.contains(stock);
}

void DingPanManager::deleteDingPan(const QString &stock)
{
    OutsideCallLog::append(QStringLiteral("DingPanManager::deleteDingPan(%1)").arg(stock));
    m_types.remove(stock);
}

int DingPanManager::dptType(const QString &stock) const
{
    return m_types.value(stock, 0);
}

void DingPanManager::onNetIoReady(bool ready)
{
    OutsideCallLog::append(QStringLiteral("DingPanManager::onNetIoReady(%1)").arg(ready ? "true" : "false"));
}

void DingPanManager::unInit()
{
    OutsideCallLog::append(QStringLiteral("DingPanManager::unInit"));
    // The newest alert survives this; resetForTest clears both.
    m_types.clear();
}

void DingPanManager::setWarnInfo(const QString &stock, int type)
{
    m_types.insert(stock, type);
}

void DingPanManager::fireWarnDone(const VornData::WarnDoneInfo &record)
{
    // Stored before the signal, so that a directly connected slot already gets this alert from
    // newestWarnDoneInfo.
    m_newest = record;
    emit dingpanStateChanged(NewWarnDone);
}

void DingPanManager::resetForTest()
{
    m_types.clear();
    m_newest = {};
}

DingPanDialog::DingPanDialog(QWidget *parent, const QString &name)
    : BaseDialog(parent, name)
{
    setObjectName(QStringLiteral("DingPanDialog"));
    setWindowTitle(QStringLiteral("智能盯盘"));
}

void DingPanDialog::setCurrentIndex(int index)
{
    m_currentIndex = index;
}

void DingPanDialog::afterActive()
{
    OutsideCallLog::append(QStringLiteral("DingPanDialog::afterActive"));
}

void DingPanDialog::afterDeactive()
{
    OutsideCallLog::append(QStringLiteral("DingPanDialog::afterDeactive"));
}

DingPanSettingDialog::DingPanSettingDialog(QWidget *parent)
    : BaseDialog(parent)
{
    setObjectName(QStringLiteral("DingPanSettingDialog"));
    setWindowTitle(QStringLiteral("盯盘设置"));
}

void DingPanSettingDialog::afterActive()
{
    OutsideCallLog::append(QStringLiteral("DingPanSettingDialog::afterActive(%1)").arg(getStockCode()));
}

DingPanMessageDialog::DingPanMessageDialog(QWidget *parent)
    : BaseDialog(parent)
{
    setObjectName(QStringLiteral("DingPanMessageDialog"));
}

void DingPanMessageDialog::showMessage(const VornData::WarnDoneInfo &record)
{
    OutsideCallLog::append(QStringLiteral("DingPanMessageDialog::showMessage(%1)").arg(record.stockCode));
    // Set before show, so that message() is right once the window appears; a later call replaces
    // the record in the same window.
    m_record = record;
    show();
}

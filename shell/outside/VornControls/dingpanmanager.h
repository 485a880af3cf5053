#pragma once

#include "vorncontrols_global.h"
#include "basedialog.h"
#include "datacontroller/alertrecords.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

// The intraday alerts, held in memory. State flags: bit value 4, a new alert
// has fired. Type of a stock: bit value 1 pop-up window, 2 sound. GUI thread.
class VORNCONTROLS_EXPORT DingPanManager : public QObject
{
    Q_OBJECT

public:
    enum StateFlag { NewWarnDone = 4 };
    enum TypeFlag { PopUpWindow = 1, Sound = 2 };

    static DingPanManager *instance();

    bool hasWarnInfos(const QString &stock) const;
    void deleteDingPan(const QString &stock);
    int dptType(const QString &stock) const;
    VornData::WarnDoneInfo newestWarnDoneInfo() const { return m_newest; }
    void onNetIoReady(bool ready);
    void unInit();

    // Test seams: alerts set on a stock, and one that fires as the server
    // would report it.
    void setWarnInfo(const QString &stock, int type);
    void fireWarnDone(const VornData::WarnDoneInfo &record);
    void resetForTest();

signals:
    void dingpanStateChanged(int flags);

private:
    DingPanManager() = default;

    QMap<QString, int> m_types;
    VornData::WarnDoneInfo m_newest;
};

// The alert dialog, the per-stock alert settings and the message pop-up.
class VORNCONTROLS_EXPORT DingPanDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit DingPanDialog(QWidget *parent = nullptr, const QString &name = QString());
    void setCurrentIndex(int index);
    int currentIndex() const { return m_currentIndex; }
    void afterActive() override;
    void afterDeactive() override;

private:
    int m_currentIndex = 0;
};

class VORNCONTROLS_EXPORT DingPanSettingDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit DingPanSettingDialog(QWidget *parent = nullptr);
    void afterActive() override;
};

class VORNCONTROLS_EXPORT DingPanMessageDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit DingPanMessageDialog(QWidget *parent = nullptr);
    void showMessage(const VornData::WarnDoneInfo &record);
    VornData::WarnDoneInfo message() const { return m_record; }

private:
    VornData::WarnDoneInfo m_record;
};

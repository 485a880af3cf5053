#pragma once

#include "vorncontrols_global.h"

#include <QObject>
#include <QString>
#include <QVector>

struct DingPanAlert
{
    QString stockCode;
    qint64 id = 0;
};

// The intraday alerts, held in memory. GUI thread only.
class VORNCONTROLS_EXPORT DingPanManager : public QObject
{
    Q_OBJECT

public:
    static DingPanManager *instance();

    QVector<DingPanAlert> alerts() const { return m_alerts; }
    void unInit();

    // Test seam: an alert fires as the server would report it.
    void fireAlert(const DingPanAlert &alert);

signals:
    void alertFired(const DingPanAlert &alert);

private:
    DingPanManager() = default;

    QVector<DingPanAlert> m_alerts;
};

#pragma once

#include "datacontroller/quoterecords.h"

#include <QObject>

#include <cstdint>

// Holds the status bar's one index subscription.
class StatusBarIndexMgr : public QObject
{
    Q_OBJECT

public:
    static constexpr uint32_t kNoSub = uint32_t(-1);

    explicit StatusBarIndexMgr(QObject *parent = nullptr);
    ~StatusBarIndexMgr() override;

    void setRequest(const VornData::ReqOptionalDynaInfo &request) { m_request = request; }
    const VornData::ReqOptionalDynaInfo &request() const { return m_request; }

    void subIndex();
    // Ends the subscription, if any.
    void cancel();
    uint32_t subId() const { return m_subId; }

    void onOptionalDyna(unsigned reqId, char *data, int count, int err);

signals:
    // The records are the data layer's and valid only during the emission.
    void subStockArrived(char *data, int count);

private:
    uint32_t m_subId = kNoSub;
    VornData::ReqOptionalDynaInfo m_request;
};

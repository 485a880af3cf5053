/*
 * Keeps at most one quote subscription with DataController: subIndex cancels the previous one
 * before it subscribes with the stored request, and pushes without an error go out as
 * subStockArrived.
 */
#include "statusbarindexmgr.h"

#include "datacontroller/datacontroller.h"

#include <QPointer>

namespace {
// Pushed quotes then arrive as an array of SLStock records.
constexpr int32_t kSLStockRecords = 2;
}

StatusBarIndexMgr::StatusBarIndexMgr(QObject *parent)
    : QObject(parent)
{
}

StatusBarIndexMgr::~StatusBarIndexMgr()
{
    cancel();
}

void StatusBarIndexMgr::cancel()
{
    if (m_subId != kNoSub) {
        DataController::instance()->cancelSub(m_subId);
        m_subId = kNoSub;
    }
}

void StatusBarIndexMgr::subIndex()
{
    cancel();
    m_request.recordType = kSLStockRecords;
    // The callback may outlive this object; the QPointer is null by then, so a late push is
    // dropped.
    QPointer<StatusBarIndexMgr> self(this);
    m_subId = DataController::instance()->subOptionalDyna(
        m_request, [self](uint32_t id, char *records, int32_t count, int32_t err) {
            if (self)
                self->onOptionalDyna(id, records, count, err);
        });
}

void StatusBarIndexMgr::onOptionalDyna(unsigned reqId, char *data, int count, int err)
{
    Q_UNUSED(reqId)
    if (err != 0)
        return;
    emit subStockArrived(data, count);
}

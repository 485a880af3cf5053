/*
 * Turns a tick count into the subscription types to send again. rowsForTick names the rows due,
 * typesOf gives the list behind each row, and isPollTime is a separate test on the hour of day.
 * The lists share no type, so a tick on which several rows are due still yields each type once.
 */
#include "datacontroller/pollschedule.h"

#include "markettime.h"

#include <QTime>

namespace PollSchedule {

using namespace VornData;

const std::vector<ServiceType> &typesOf(Row row)
{
    // Static lists live until the program ends, so the returned reference stays valid for callers.
    static const std::vector<ServiceType> everyTick = {ServiceSubTick};
    static const std::vector<ServiceType> evenTicks = {
        ServiceSubOptionalMoney,      ServiceSubBidKline,          ServiceSubBatchBidding,
        ServiceSubOptionalBidding,    ServiceSubBatchBiddingBlock, ServiceSubBatchFundAbnormal,
        ServiceSubOptionalFundAbnormal, ServiceSubShortMotionInfo, ServiceSubRfmNumInfo,
        ServiceSubRFMonitorInfo,      ServiceSubPriceTickInfo,     ServiceSubIncDecPositionInfo,
        ServiceSubRiseFallInfo,       ServiceSubBlockAbnormalInfo, ServiceSubMidAbnormalInfo,
        ServiceSubMarketSapmleInfo,   ServiceSubMarketDetailInfo,
    };
    static const std::vector<ServiceType> thirdTicks = {
        ServiceSubBatchMoney,         ServiceSubExpertBlockInfo,         ServiceSubExpertBlock,
        ServiceSubExpertBlockRank,    ServiceSubExpertBlockUpDown,       ServiceSubExpertBlockSpecialStock,
        ServiceSubMinLinkageIndustry, ServiceSubMinLinkageConcept,
    };
    static const std::vector<ServiceType> fifthTicks = {ServiceSubBatchDyna, ServiceSubWarnDoneFlag};
    switch (row) {
    case Row::EveryTick:
        return everyTick;
    case Row::EvenTicks:
        return evenTicks;
    case Row::ThirdTicks:
        return thirdTicks;
    case Row::FifthTicks:
        break;
    }
    // FifthTicks leaves the switch by break and ends here, which also gives a value outside the
    // enum a list.
    return fifthTicks;
}

std::vector<Row> rowsForTick(int32_t tick)
{
    // The tests are independent, so rows add up: tick 7 gives EveryTick alone, 6 adds EvenTicks
    // and ThirdTicks, and 30 gives all four.
    std::vector<Row> rows{Row::EveryTick};
    if (tick % 2 == 0)
        rows.push_back(Row::EvenTicks);
    if (tick % 3 == 0)
        rows.push_back(Row::ThirdTicks);
    if (tick % 5 == 0)
        rows.push_back(Row::FifthTicks);
    return rows;
}

bool isPollTime(qint64 serverTimeSecs, qint64 nowSecs)
{
    // Zero means the server time is unknown and selects the clock. The test looks at the full 64
    // bits before the cut, so 4294967301 becomes 5.
    const qint64 secs = serverTimeSecs != 0 ? static_cast<qint64>(static_cast<uint32_t>(serverTimeSecs)) : nowSecs;
    const int hour = MarketTime::timeOf(secs).hour();
    // Both bounds are inclusive on the hour, so 16:59 passes and 17:00 does not.
    return hour >= kFirstPollHour && hour <= kLastPollHour;
}

} // namespace PollSchedule

#pragma once

#include "vorndatalayer_global.h"

#include "datacontroller/servicetype.h"

#include <QtGlobal>

#include <cstdint>
#include <vector>

// Which polled subscriptions DataController sends again on which tick of its
// poll timer, and when the poll runs at all. Pure functions of their inputs.
namespace PollSchedule {

enum class Row { EveryTick, EvenTicks, ThirdTicks, FifthTicks };

// Trading hours in exchange time: 07:00:00 to 16:59:59.
constexpr int kFirstPollHour = 7;
constexpr int kLastPollHour = 16;

// The service types of one row, in the order their entries are sent.
VORNDATALAYER_EXPORT const std::vector<VornData::ServiceType> &typesOf(Row row);

// The rows due on a tick count (the count after it was raised), in order.
VORNDATALAYER_EXPORT std::vector<Row> rowsForTick(int32_t tick);

// Whether the poll runs: the server time when known (its low 32 bits are the
// seconds since 1970), else the clock, read as exchange time.
VORNDATALAYER_EXPORT bool isPollTime(qint64 serverTimeSecs, qint64 nowSecs);

} // namespace PollSchedule

#pragma once

#include "datacontroller/recordsentinels.h"

#include <cstdint>

namespace VornData {

// One K-line bar: a period of a K-line, a minute of the time K-line or one
// call-auction snapshot.
struct tagKlineInfo
{
    uint32_t tradingDay = kUnsetUInt;
    uint32_t updateTime = kUnsetUInt;
    uint32_t upsertTime = kUnsetUInt;
    double highPrice = kUnsetDouble;
    double openPrice = kUnsetDouble;
    double lowPrice = kUnsetDouble;
    double closePrice = kUnsetDouble;
    uint64_t volume = kUnsetUInt64;
    double turnover = kUnsetDouble;
    double preClosePrice = kUnsetDouble;
    double avgPrice = kUnsetDouble;
    double volumeBack = kUnsetDouble;
    double turnoverBack = kUnsetDouble;
};

} // namespace VornData

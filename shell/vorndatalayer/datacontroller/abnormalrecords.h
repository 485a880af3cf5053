/*
 * Holds plain data for abnormal-movement queries. A request struct is filled by the caller and
 * stored with its callback, and the stored copy is what the poll sends again, so its fields must
 * stay valid for repeated use. Measured values in result rows start at the kUnset marks, which
 * keeps a value that was not delivered apart from a real zero. Counts and type codes start at
 * ordinary numbers and carry no such mark.
 */
#pragma once

#include "datacontroller/recordsentinels.h"

#include <QVector>

#include <cstdint>
#include <list>
#include <string>

// Requests and results of abnormal movements.
namespace VornData {

// Market-wide fund-abnormal list.
struct ReqBatchFundAbnormal
{
    int32_t type = 0;
    int32_t sortField = 0;
    bool isDesc = false;
    int32_t index = 0;
    int32_t count = 0;
    uint64_t mask = kMaskNotGiven;
};

struct ReqOptionalFundAbnormal
{
    std::list<std::string> codes;
    uint64_t mask = kMaskNotGiven; // kept with the request, never sent
};

struct ReqAbnormalBlockInfo
{
    int32_t filter = 0;
};

struct ReqBlockAbnormalInfo
{
    std::string blockCode;
    uint32_t updateTime = 0;
    int32_t count = 0;
    bool isDesc = false;
};

struct ReqMidAbnormalInfo
{
    int32_t type = 0;
    std::string stockCode;
    int32_t index = 0;
    int32_t count = 0;
    int32_t direction = 0;
};

struct FundAbnormalItem
{
    std::string stockCode;
    std::string stockName;
    // Starts at 1 and not at an unset mark, so a row without this field looks the same as one that
    // gives 1.
    int32_t stockType = 1;
    std::string blockName;
    double lastPrice = kUnsetDouble;
    double reservedDouble = kUnsetDouble;
    double rate = kUnsetDouble;
    double thirtyRate = kUnsetDouble;
    int64_t activeNetput = kUnsetInt64;
    int64_t thirtyActiveNetput = kUnsetInt64;
    int64_t leaderNetput = kUnsetInt64;
    double activeRate = kUnsetDouble;
    double leaderRate = kUnsetDouble;
    double turnoverRate = kUnsetDouble;
    double ratio = kUnsetDouble;
    double cirValue = kUnsetDouble;
    double ped = kUnsetDouble;
    int64_t threeActiveNetput = kUnsetInt64;
    double threeRate = kUnsetDouble;
    int64_t fiveActiveNetput = kUnsetInt64;
    double fiveRate = kUnsetDouble;
};

struct FundAbnormalInfo
{
    QVector<FundAbnormalItem> items;
    int32_t totalCount = 0;
};

// Row 0 of a plate's rows is the plate itself, the rest its stocks.
struct BlockAbnormalRow
{
    std::string stockCode;
    std::string stockName;
    uint32_t updateTime = kUnsetUInt;
    double rate = kUnsetDouble;
    double change = kUnsetDouble;
};

struct BlockAbnormalInfo
{
    // One inner vector per plate. Check that it is not empty before reading row 0 as the plate;
    // its stocks start at index 1.
    QVector<QVector<BlockAbnormalRow>> blocks;
    int32_t blockCount = 0;
};

struct MidAbnormalItem
{
    int32_t abnormalType = 0;
    std::string stockCode;
    std::string stockName;
    uint32_t updateTime = kUnsetUInt;
    // Single precision here, unlike the rates of FundAbnormalItem, so test it against kUnsetFloat
    // and not kUnsetDouble.
    float rate = kUnsetFloat;
    float lastPrice = kUnsetFloat;
    double turnover = kUnsetDouble;
    uint64_t volume = kUnsetUInt64;
    float realTimeRate = kUnsetFloat;
};

struct MidAbnormalInfo
{
    QVector<MidAbnormalItem> items;
    int32_t totalCount = 0;
};

} // namespace VornData

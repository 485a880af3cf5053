/*
 * Plain value records that carry the arguments of quote, K-line and tick requests and the rows
 * that answer them. Result records nest: a container holds a list of items, some with a total
 * count beside it. Defaults matter, since many fields start at a sentinel from recordsentinels.h,
 * while others start at zero and cannot be told from a real zero.
 */
#pragma once

#include "datacontroller/klinebar.h"
#include "datacontroller/recordsentinels.h"

#include <QList>
#include <QVector>

#include <cstdint>
#include <list>
#include <string>

// Requests and results of quotes, K-lines and ticks.
namespace VornData {

// Ranked quote list.
struct ReqBatchDynaInfo
{
    int32_t filter = 0;
    std::string filterDetail;
    int32_t sortField = 0;
    bool isDesc = false;
    int32_t index = 0;
    int32_t count = 0;
    int32_t recordType = 1;
    // Defaults to all bits set, so a mask of 0 is a distinct, given value.
    uint64_t mask = kMaskNotGiven;
    uint64_t mask2 = kMaskNotGiven;
};

// Quotes of a code list.
struct ReqOptionalDynaInfo
{
    std::list<std::string> codes;
    // Starts at 0 here, whereas ReqBatchDynaInfo starts it at 1.
    int32_t recordType = 0;
    uint64_t mask = kMaskNotGiven;
    uint64_t mask2 = kMaskNotGiven;
    uint32_t sortField = 0;
    QList<int32_t> fieldIds;
    bool isDesc = false;
};

struct ReqKlineInfo
{
    std::string code;
    int32_t klineType = 0;
    int32_t startTime = 0;
    int32_t count = 0;
    bool isDesc = false;
};

struct ReqTimeKlineInfo
{
    std::string code;
    int32_t klineType = 0;
    int32_t startTime = 0;
};

struct ReqTickInfo
{
    std::string code;
    int32_t updateTime = 0;
    uint32_t count = 0;
    bool isDesc = false;
    int32_t zbType = 0;
};

struct ReqPriceTickInfo
{
    std::string code;
    int32_t index = 0;
    uint32_t count = 0;
};

struct ReqQueryCode
{
    int32_t searchType = 0;
    std::string searchWord;
};

struct KlineInfo
{
    int32_t klineType = kUnsetInt;
    std::string stockCode;
    QVector<tagKlineInfo> bars;
};

struct ZhubiItem
{
    uint32_t tradingDay = kUnsetUInt;
    double price = kUnsetDouble;
    uint64_t volume = kUnsetUInt64;
    // This field and updateTime use 2147483647 as "not set", while tradingDay uses 4294967295, so
    // each must be compared with its own constant.
    uint32_t accessWay = kUnsetUIntIntMax;
    uint32_t updateTime = kUnsetUIntIntMax;
    double turnover = kUnsetDouble;
};

struct Zhubi
{
    int32_t totalCount = 0;
    QVector<ZhubiItem> items;
};

struct PriceTickItem
{
    // Only the price has a sentinel; the three volumes start at 0.
    double price = kUnsetDouble;
    uint64_t buyVolume = 0;
    uint64_t sellVolume = 0;
    uint64_t totalVolume = 0;
};

struct PriceTickInfo
{
    int32_t totalCount = 0;
    uint64_t volume = 0;
    uint64_t maxVolume = 0;
    // Starts at 0.0, unlike the field of the same name in YearPreClosePrice, which starts at
    // kUnsetDouble.
    double preClosePrice = 0.0;
    QVector<PriceTickItem> items;
};

// One hit of a code search.
struct CodeInfo
{
    std::string type;
    std::string code;
    std::string name;
};

struct YearPreClosePrice
{
    std::string code;
    double preClosePrice = kUnsetDouble;
};

} // namespace VornData

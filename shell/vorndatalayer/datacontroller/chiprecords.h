/*
 * Holds the requests and results for chip distribution and cost prices, in a basic form and in an
 * Ex form with more figures per row and per day. A response contains days, and a day contains its
 * price rows and the two cost bands. Row figures mostly start at zero, while day figures start at
 * unset marks, so a reader must test a day's values before drawing or calculating with them.
 */
#pragma once

#include "datacontroller/recordsentinels.h"

#include <QMap>
#include <QVector>

#include <cstdint>
#include <string>

// Requests and results of chip distribution and cost prices.
namespace VornData {

struct ReqCbfbRequest
{
    std::string stockCode;
    int32_t startTime = 0;
    int32_t count = 0;
    bool desc = false;
};

struct ReqCbfbRequestEx
{
    int32_t type = 0;
    std::string stockCode;
    int32_t startTime = 0;
    int32_t count = 0;
    bool desc = false;
};

struct ReqCostPrice
{
    std::string code;
    uint32_t startUpsertTime = 0;
    uint32_t endUpsertTime = 0;
};

struct ReqVipCostPrice
{
    std::string code;
    uint32_t startUpsertTime = 0;
    uint32_t endUpsertTime = 0;
};

struct CbfbRow
{
    int32_t id = 0;
    int32_t volume = 0;
    float turnover = 0.0f;
    float startPrice = 0.0f;
    float endPrice = 0.0f;
    float midPrice = 0.0f;
};

// The price band holding a share of the cost (70 or 90 per cent).
struct CbfbCostBand
{
    int32_t costRate = kUnsetInt;
    float lowPrice = kUnsetFloat;
    float highPrice = kUnsetFloat;
    float concentration = kUnsetFloat;
};

struct CbfbDay
{
    int32_t tradingDay = kUnsetInt;
    QVector<CbfbRow> rows;
    float winnerRate = kUnsetFloat;
    CbfbCostBand cost70;
    CbfbCostBand cost90;
    // Starts at a tiny positive number, not at kUnsetFloat like minVolume, so the two ends of the
    // range need different tests for a missing value.
    float maxVolume = kSmallestNormalFloat;
    float minVolume = kUnsetFloat;
};

struct ReqCbfbResponse
{
    int32_t retCode = 0;
    std::string retMsg;
    int32_t count = kUnsetInt;
    std::string stockCode;
    // QMap walks its days in ascending key order, while the vector below keeps the order in which
    // days were appended. Nothing in the struct ties the two together, so code that changes one
    // must also update the other.
    QMap<int32_t, CbfbDay> dayMap;
    QVector<CbfbDay> days;
};

struct CbfbRowEx
{
    int32_t index = 0;
    // Whole: a level can hold more than 2^32 shares.
    int64_t volume = 0;
    float turnover = 0.0f;
    float startPrice = 0.0f;
    float endPrice = 0.0f;
    float midPrice = 0.0f;
    // These four use the all-ones mark, not the kUnsetInt64 used by other records; compare with
    // the matching constant.
    int64_t maxordVol = kUnsetInt64AllOnes;
    int64_t bigordVol = kUnsetInt64AllOnes;
    int64_t midordVol = kUnsetInt64AllOnes;
    int64_t minordVol = kUnsetInt64AllOnes;
};

struct CbfbWinner
{
    float price = kUnsetFloat;
    float rate = kUnsetFloat;
};

// Shares of the order sizes.
struct CbfbKindRate
{
    float maxRate = kUnsetFloat;
    float bigRate = kUnsetFloat;
    float midRate = kUnsetFloat;
    float minRate = kUnsetFloat;
};

struct CbfbDayEx
{
    int32_t tradingDay = kUnsetInt;
    QVector<CbfbRowEx> rows;
    QVector<CbfbWinner> winners;
    float reservedFloat = kUnsetFloat;
    CbfbCostBand cost70;
    CbfbCostBand cost90;
    float pressurePrice = kUnsetFloat;
    float supportPrice = kUnsetFloat;
    float avgPrice = kUnsetFloat;
    float concentrationRate = kUnsetFloat;
    float maxVolume = kSmallestNormalFloat;
    float minVolume = kUnsetFloat;
    CbfbKindRate totalKindRate;
    CbfbKindRate winnerKindRate;
    CbfbKindRate costKindRate;
};

struct ReqCbfbResponseEx
{
    int32_t retCode = 0;
    std::string retMsg;
    int32_t reservedCount = kUnsetInt;
    std::string reservedCode;
    QMap<int32_t, CbfbDayEx> dayMap;
    QVector<CbfbDayEx> days;
};

// One point of the cost-price series.
struct AllCostInfo
{
    uint32_t upsertTime = 0;
    double costPrice = 0.0;
};

struct VipCostPriceItem
{
    uint32_t upsertTime = kUnsetUInt;
    // A price missing from one entry repeats the entry before it. If the first entry gives 10.5
    // and the second gives none, both rows hold 10.5; the unset mark stays only until a first
    // value arrives.
    double price1 = kUnsetDouble;
    double price2 = kUnsetDouble;
    double price3 = kUnsetDouble;
    double price4 = kUnsetDouble;
};

struct VipCostPriceVipResponse
{
    std::string code;
    QVector<VipCostPriceItem> items;
};

} // namespace VornData

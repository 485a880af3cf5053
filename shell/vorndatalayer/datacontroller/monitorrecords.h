/*
 * Plain value types for monitor lists, market totals, indicator marks and support lines. Unset
 * marks vary even within one struct: signed fields use either the plain or the AllOnes constant,
 * unsigned and floating ones have their own. A reader has to test each field against the constant
 * in its declaration. Structs nested by value always exist, so an absent part shows in its fields
 * and not as a null.
 */
#pragma once

#include "datacontroller/recordsentinels.h"

#include <QString>
#include <QVector>

#include <cstdint>
#include <string>

// Requests and results of the market monitors.
namespace VornData {

// Limit-up and limit-down monitor list.
struct ReqBatchRfmInfo
{
    int32_t monitorType = 0;
    int32_t sortType = 0;
    bool isDesc = false;
    int32_t index = 0;
    int32_t count = 0;
};

struct ReqShortMotionInfo
{
    int32_t clientType = 0;
    bool isDesc = false;
    int32_t index = 0;
    int32_t count = 0;
};

struct GetMarketDetailInfoRequest
{
    std::string stockCode;
    int32_t beforeDay = 0;
};

struct ReqZhibiaoInfo
{
    std::string code;
    // The default 0 lies outside the range, so the caller has to set a command before the request
    // is used.
    int32_t command = 0; // the frame's command code, 18001 to 18004
    int32_t ztype = 0;
    int32_t startTime = 0;
    int32_t endTime = 0;
};

struct PressureLineRequest
{
    QString blockCode;
};

// Minute linkage requests: stored, nothing of them is sent.
struct GetFSLDRequest
{
};

// Empty like GetFSLDRequest, but a separate type, so that industry and concept requests are kept
// in different families.
struct GetFSLDCCRequest
{
};

// One stock on the limit monitor. Times and counts come with different signs and unset marks, so a
// helper written for one field may not fit the next.
struct RiseFallMonitorItem
{
    int32_t messageType = kUnsetIntAllOnes;
    std::string securityCode;
    int32_t securityType = 1;
    std::string securityName;
    double rise = kUnsetDouble;
    std::string plate;
    // Unsigned with kUnsetUInt64, whereas lowerLimitTime is signed with kUnsetInt64AllOnes; the
    // two limit times cannot share one unset test.
    uint64_t upLimitTime = kUnsetUInt64;
    std::string continuousUpLimitRate;
    std::string continuousLowerLimitRate;
    uint64_t upLimitVolume = kUnsetUInt64;
    uint64_t lowerLimitVolume = kUnsetUInt64;
    int64_t lowerLimitTime = kUnsetInt64AllOnes;
    int64_t friedTime = kUnsetInt64AllOnes;
    int64_t friedNum = kUnsetInt64AllOnes;
    // Uses kUnsetInt64, not the AllOnes constant of the signed fields around it.
    int64_t mainFunds = kUnsetInt64;
    int64_t toUpLimitTime = kUnsetInt64AllOnes;
    int64_t toLowerLimitTime = kUnsetInt64AllOnes;
    std::string historyContinuous;
    int64_t updateTime = kUnsetInt64AllOnes;
    int32_t tradingDay = kUnsetIntAllOnes;
    double lastPrice = kUnsetDouble;
};

struct RiseFallMonitorInfo
{
    QVector<RiseFallMonitorItem> items;
    int32_t totalCount = 0;
};

struct RiseFallMonitorNumInfo
{
    // The one signed count here; the others are unsigned and use kUnsetUInt.
    int32_t realTimeNum = kUnsetInt;
    uint32_t naturalNum = kUnsetUInt;
    uint32_t continuousNum = kUnsetUInt;
    uint32_t awordPlate = kUnsetUInt;
    // The rates are float, so compare them with kUnsetFloat and not with the double constant.
    float sealingPlateRate = kUnsetFloat;
    uint32_t friedPlate = kUnsetUInt;
    float yesterdayLimitRate = kUnsetFloat;
    float yesterdayHighOpenRate = kUnsetFloat;
    float yesterdayProfitRate = kUnsetFloat;
    float yesterdayContinuousLimitRate = kUnsetFloat;
    float yesterdayContinuousHighOpenRate = kUnsetFloat;
    float yesterdayContinuousProfitRate = kUnsetFloat;
    uint64_t updateTime = kUnsetUInt64;
    uint32_t tradingDay = kUnsetUInt;
};

// Rise-and-fall distribution of a plate's members.
struct StockRiseFallInfo
{
    std::string blockCode;
    std::string blockName;
    // The eight bands come first, from the largest rise to the largest fall, followed by the
    // counts of limits, directions, flat and stopped stocks. Nothing here checks that the bands
    // add up to upNum and downNum.
    int64_t greaterSeven = kUnsetInt64;
    int64_t upFiveSeven = kUnsetInt64;
    int64_t upTwoFive = kUnsetInt64;
    int64_t upZeroTwo = kUnsetInt64;
    int64_t downZeroTwo = kUnsetInt64;
    int64_t downTwoFive = kUnsetInt64;
    int64_t downFiveSeven = kUnsetInt64;
    int64_t lessSeven = kUnsetInt64;
    int64_t limitUpNum = kUnsetInt64;
    int64_t upNum = kUnsetInt64;
    int64_t limitDownNum = kUnsetInt64;
    int64_t downNum = kUnsetInt64;
    int64_t flatNum = kUnsetInt64;
    int64_t stopNum = kUnsetInt64;
};

// index and shortType start at 0, so a default row cannot be told from a real one by them; the
// times, volumes and prices start unset.
struct ShortMotionItem
{
    int32_t index = 0;
    int32_t shortType = 0;
    std::string stockCode;
    std::string stockName;
    int64_t updateTime = kUnsetInt64;
    int64_t detailVolume = kUnsetInt64;
    double rate = kUnsetDouble;
    double lastPrice = kUnsetDouble;
    int64_t buyVolume = kUnsetInt64;
    int64_t buyVolume1 = kUnsetInt64;
    int64_t sellVolume = kUnsetInt64;
    int64_t sellVolume1 = kUnsetInt64;
};

struct ShortMotionInfo
{
    int32_t totalCount = 0;
    QVector<ShortMotionItem> items;
};

// One trading day of position changes.
struct IncrDecPostion
{
    // Both fields start at 0, so a day without a change looks like one that was not filled.
    int32_t tradingDay = 0;
    int64_t leaderNetput = 0;
};

struct MinLinkageIndustry
{
    QString bkCode;
    QString bkName;
};

// The minute-linkage reply is a vector of these, used for industry and concept requests alike.
struct MinLinkageIndustryRows
{
    QVector<MinLinkageIndustry> rises;
    QVector<MinLinkageIndustry> declines;
};

// One point of a turnover-difference curve; both parts start unset.
struct TimeDiffTurnover
{
    int32_t updateTime = kUnsetInt;
    double diffTurnover = kUnsetDouble;
};

struct MarketDetailInfo
{
    std::string stockCode;
    std::string name;
    double currTurnover = kUnsetDouble;
    int32_t upLimitNum = kUnsetInt;
    int32_t downLimitNum = kUnsetInt;
    float upPercent = kUnsetFloat;
    float downPercent = kUnsetFloat;
    double lastDiffTurnover = kUnsetDouble;
    double lastNDayDiffTurnover = kUnsetDouble;
    // The two curves are separate vectors and may differ in length, so pair their points by
    // updateTime and not by position.
    QVector<TimeDiffTurnover> lastDiffTurnoverList;
    QVector<TimeDiffTurnover> lastNDayDiffTurnoverList;
    // The four reserved values are stored without any meaning given to them here.
    double reservedDouble1 = kUnsetDouble;
    double reservedDouble2 = kUnsetDouble;
    double reservedDouble3 = kUnsetDouble;
    double reservedDouble4 = kUnsetDouble;
};

struct MarketSampleItem
{
    std::string stockCode;
    std::string name;
    double currTurnover = kUnsetDouble;
    double lastTurnover = kUnsetDouble;
    double lastFiveDayTurnover = kUnsetDouble;
    double lastTenDayTurnover = kUnsetDouble;
    double lastTwentyDayTurnover = kUnsetDouble;
};

// The four samples are members and not a list, so code that treats them alike has to name each
// one.
struct MarketSampleInfoResponse
{
    MarketSampleItem shInfo;
    MarketSampleItem szInfo;
    MarketSampleItem cybInfo;
    MarketSampleItem allInfo;
    // Unset until filled; check it before dividing a turnover by it.
    double fiveDayMaxTurnover = kUnsetDouble;
};

struct ZhibiaoDot
{
    int32_t upsertTime = 0;
    int32_t stype = 0;
};

// Nothing here makes high at least as large as low, so drawing code should not count on it.
struct ZhibiaoColumn
{
    int32_t colorType = 0;
    int32_t upsertTime = 0;
    int32_t high = 0;
    int32_t low = 0;
};

// Dots and columns are independent lists, and either may be empty.
struct ZhibiaoInfo
{
    int32_t ztype = 0;
    QVector<ZhibiaoDot> dots;
    QVector<ZhibiaoColumn> columns;
};

struct PressureLineItem
{
    QString blockCode;
    int32_t tradeDay = kUnsetInt;
    double close = kUnsetDouble;
};

// Both lines are present as objects; a missing one has an empty blockCode and an unset tradeDay
// and close.
struct PressureLineResponse
{
    PressureLineItem supportLine;
    PressureLineItem pressureLine;
};

} // namespace VornData

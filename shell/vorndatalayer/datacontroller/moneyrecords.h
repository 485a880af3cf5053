/*
 * Plain value types for money-flow and auction requests and their rows. Defaults are not uniform:
 * some fields start at a kUnset constant, others at 0 or 1, so what a fresh object means has to be
 * read field by field. Result structs own their rows in containers, and no method here checks or
 * links the fields.
 */
#pragma once

#include "datacontroller/recordsentinels.h"

#include <QList>
#include <QString>
#include <QVector>

#include <cstdint>
#include <list>
#include <string>

// Requests and results of money flows and the call auction.
namespace VornData {

// Ranked money-flow list; same layout as ReqBatchDynaInfo.
struct ReqBatchFundInfo
{
    int32_t filter = 0;
    std::string filterDetail;
    int32_t sortField = 0;
    bool isDesc = false;
    int32_t index = 0;
    int32_t count = 0;
    // Starts at 1, while ReqOptionalFundInfo starts the same field at 0, so the two defaults
    // cannot be swapped.
    int32_t recordType = 1;
    // Compare with kMaskNotGiven to see whether a caller set a mask.
    uint64_t mask = kMaskNotGiven;
    uint64_t mask2 = kMaskNotGiven;
};

// Money flows of a code list.
struct ReqOptionalFundInfo
{
    std::list<std::string> codes;
    int32_t recordType = 0;
    uint64_t mask = kMaskNotGiven;
    uint64_t mask2 = kMaskNotGiven;
};

struct VornFundRequest
{
    QString stockCode;
};

// Both days start at 0 and nothing here checks their order, so the caller has to fill in a
// sensible range.
struct ReqSlztFund
{
    std::string code;
    uint32_t startDay = 0;
    uint32_t endDay = 0;
};

// Stored with its request; nothing of it is sent.
struct PeriodBlockRequest
{
};

struct ReqBatchBidding
{
    int32_t sortField = 0;
    bool isDesc = false;
    int32_t index = 0;
    int32_t count = 0;
};

// Has the same fields as ReqBatchBidding but stays a separate type, so a stock request cannot be
// passed where a plate request is expected.
struct ReqBatchBiddingBlock
{
    int32_t sortField = 0;
    bool isDesc = false;
    int32_t index = 0;
    int32_t count = 0;
};

// The amounts are signed and start at 0, so a zero flow looks the same as one that was not filled.
struct VornFundItem
{
    int64_t minuteActiveNetput = 0;
    int64_t totalActiveNetput = 0;
    int64_t totalMainNetput = 0;
    int64_t totalMinNetput = 0;
    uint32_t timestamp = 0;
};

struct VornFundResponse
{
    QList<VornFundItem> items;
};

struct SlztFundLine
{
    int64_t tradeTime = 0;
    double maxordNetput = 0.0;
    double bigordNetput = 0.0;
    double midordNetput = 0.0;
    double minordNetput = 0.0;
};

struct SlztFundResponse
{
    int32_t reservedInt1 = 0;
    std::string reservedText;
    std::string stockCode;
    // Its unset mark differs from reservedInt1, which starts at 0.
    int32_t reservedInt2 = kUnsetIntAllOnes;
    QVector<SlztFundLine> lines;
};

struct PeriodInfoItem
{
    QString blockCode;
    QString blockName;
    double blockCoordinate = kUnsetDouble;
    double blockRate = kUnsetDouble;
};

// One period with two pairs of plate lists; an empty list and one that was not filled look alike.
struct PeriodBlockItem
{
    QString periodName;
    QList<PeriodInfoItem> startUpList;
    QList<PeriodInfoItem> unStartUpList;
    QList<PeriodInfoItem> startUpList4;
    QList<PeriodInfoItem> unStartUpList4;
    bool isCurPeriod = false;
};

struct PeriodBlockResponse
{
    QList<PeriodBlockItem> periods;
};

// A stock in the call auction.
struct BiddingItem
{
    std::string stockCode;
    int32_t stockType = 1;
    std::string stockName;
    uint32_t tradingDay = kUnsetUInt;
    double biddingRise = kUnsetDouble;
    // Uses its own sentinel. A test against kUnsetUInt64, which the other 64-bit fields here use,
    // would miss an unset value.
    uint64_t mainFunds = kUnsetUInt64Int64Max;
    double biddingQuantityThan = kUnsetDouble;
    std::string plate;
    uint64_t biddingVolume = kUnsetUInt64;
    double biddingTurnover = kUnsetDouble;
    double biddingPrice = kUnsetDouble;
    // A double with kUnsetDouble, unlike the integer biddingVolume, so the two need different
    // tests.
    double biddingVolume1 = kUnsetDouble;
    double currentValue = kUnsetDouble;
    double yesterdayRate = kUnsetDouble;
    uint32_t tradeStatus = kUnsetUInt;
    uint64_t updateTime = kUnsetUInt64;
    double newQuantityRate = kUnsetDouble;
    double lastPrice = kUnsetDouble;
    double rate = kUnsetDouble;
    double preClosePrice = kUnsetDouble;
    uint64_t upsertTime = kUnsetUInt64;
};

struct BiddingInfo
{
    QVector<BiddingItem> items;
    // Kept apart from items.size(); nothing here makes the two agree.
    int32_t totalCount = 0;
};

// A plate in the call auction.
struct BiddingBlockItem
{
    std::string blockCode;
    std::string blockName;
    double rate = kUnsetDouble;
    uint64_t updateTime = kUnsetUInt64;
};

struct BiddingBlockInfo
{
    QVector<BiddingBlockItem> items;
    // Starts at 0, so it cannot tell an empty result from one that was not filled.
    int32_t totalCount = 0;
};

} // namespace VornData

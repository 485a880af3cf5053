/*
 * Plain value types that carry parameters out and decoded rows back. Many fields start at a kUnset
 * constant, and the constant differs by field, so a test for "not set" has to use the one given at
 * the declaration. Fields that start at 0 cannot show whether they were filled. The stock row is
 * shared by the special-stock, rank and motion results, so a change to it reaches all three.
 */
#pragma once

#include "datacontroller/recordsentinels.h"

#include <QList>
#include <QString>
#include <QVector>

#include <cstdint>

// Requests and results of the expert plate service.
namespace VornData {

// Has no parameters, but is still a type of its own because a request family is declared by its
// request type.
struct GetExperBlockRequest
{
};

struct ExpertBlockRankRequest
{
    int32_t sort = 0;
    int32_t type = 0;
};

struct ExpertBlockCycleRequest
{
    int32_t type = 0;
};

struct ExpertBlockUpDownRequest
{
    QString blockCode;
};

struct ExpertBlockInfoRequest
{
    QVector<int32_t> flags;
    int32_t sortType = 0;
    bool desc = false;
};

struct ExpertBlockSpecialStockRequset
{
    QString blockCode;
};

// count starts at 0, so a caller has to set it to ask for any rows.
struct ExpertBlockMotionRequest
{
    int32_t index = 0;
    int32_t count = 0;
    bool desc = false;
};

// One stock of a plate list.
struct ExpertBlockStockItem
{
    QString stockCode;
    QString stockName;
    double rate = kUnsetDouble;
    double moneyNetput = kUnsetDouble;
    double price = kUnsetDouble;
};

// Used in two ways: as a complete reply for one plate and as a row in both lists of
// GetExpertBlockResponse.
struct ExpertBlockSpecialStockInfo
{
    QString blockCode;
    QString blockName;
    QVector<ExpertBlockStockItem> dragonStocks;
    QVector<ExpertBlockStockItem> baimaStocks;
    QVector<ExpertBlockStockItem> activeStocks;
};

struct GetExpertBlockResponse
{
    QVector<ExpertBlockSpecialStockInfo> strongBlocks;
    QVector<ExpertBlockSpecialStockInfo> reverseBlocks;
};

struct ExpertBlockRankResponse
{
    QVector<ExpertBlockStockItem> orderList;
    QVector<ExpertBlockStockItem> reverseList;
};

struct ExpertBlockCycleItem
{
    QString blockCode;
    QString blockName;
};

struct ExpertBlockCycleDay
{
    uint32_t tradingTime = kUnsetUIntIntMax;
    QVector<ExpertBlockCycleItem> blocks;
};

struct ExpertBlockCycleResponse
{
    int32_t maxItemCount = 0;
    QVector<ExpertBlockCycleDay> days;
};

// One day's counts by size of move: five rising bands, then five falling ones. A band left at
// kUnsetInt is not a count and does not belong in a sum.
struct ExpertUpDownDay
{
    QString blockCode;
    uint32_t tradingDay = kUnsetUIntIntMax;
    int32_t limitUpNum = 0;
    int32_t graterEight = kUnsetInt;
    int32_t upSixEight = kUnsetInt;
    int32_t upFourSix = kUnsetInt;
    int32_t upTwoFour = kUnsetInt;
    int32_t upZeroTwo = kUnsetInt;
    int32_t downTwoZero = kUnsetInt;
    int32_t downFourTwo = kUnsetInt;
    int32_t downSixFour = kUnsetInt;
    int32_t downEightSix = kUnsetInt;
    int32_t lessEight = kUnsetInt;
    // Sums of up to five 32-bit band counts: 64 bits hold any sum the wire
    // can send.
    int64_t upTotal = 0;
    // Five bands of 2147483647 add up to 10737418235, far more than an int32_t can hold.
    int64_t downTotal = 0;
};

struct ExpertBlockUpDownResponse
{
    int32_t maxLimitUp = 0;
    // 64 bits wide like the daily totals it is compared with; narrowing it would cut off large
    // maxima.
    int64_t maxUpTotal = 0;
    int64_t maxDownTotal = 0;
    QVector<ExpertUpDownDay> days;
};

// The leading riser or faller of a plate.
struct ExpertBlockRisestStock
{
    QString stockCode;
    QString stockName;
    double lastPrice = kUnsetDouble;
    double preClosePrice = kUnsetDouble;
    double rate = kUnsetDouble;
};

struct ExpertBlockInfoItem
{
    QString blockCode;
    QString blockName;
    double price = kUnsetDouble;
    double rate = kUnsetDouble;
    double turnover = kUnsetDouble;
    int32_t riseNum = kUnsetInt;
    int32_t flatNum = kUnsetInt;
    int32_t fallNum = kUnsetInt;
    double moneyNetput = kUnsetDouble;
    int32_t thirtyMasculineLines = kUnsetInt;
    double turnoverRate = kUnsetDouble;
    double fiveRate = kUnsetDouble;
    double ratio = kUnsetDouble;
    // Held by value, so a leader always exists as an object. A missing one shows in its empty code
    // and unset numbers.
    ExpertBlockRisestStock riseStock;
    ExpertBlockRisestStock fallStock;
};

struct ExpertBlockInfoResponse
{
    QList<ExpertBlockInfoItem> items;
    // Both limits stay unset until filled, so check them before scaling anything by their
    // difference.
    double minRate = kUnsetDouble;
    double maxRate = kUnsetDouble;
};

struct ExpertBlockMotionItem
{
    QString blockCode;
    QString blockName;
    QString motionText;
    bool isUp = false;
    int32_t motionType = 0;
    double rate = kUnsetDouble;
    uint32_t updateTime = kUnsetUIntIntMax;
    int32_t index = kUnsetInt;
    QVector<ExpertBlockStockItem> riseStocks;
};

struct ExpertBlockMotionResponse
{
    QVector<ExpertBlockMotionItem> list;
    // Starts unset, unlike maxItemCount of the cycle result, which starts at 0.
    int32_t totalCount = kUnsetInt;
};

} // namespace VornData

/*
 * Records for querying stock pools, advice signals and selection lists, and for holding their
 * answers. The deepest is the pool history: StockPoolsResponse holds pools, each pool holds
 * stocks, and each stock holds a list of win/lose entries. Several sentinels are in use side by
 * side, so a reader must test a field against the constant it was initialised with.
 */
#pragma once

#include "datacontroller/recordsentinels.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <string>

// Requests and results of the stock-selection services.
namespace VornData {

// Pool history query; a field at its default is left out of the request.
struct StockPoolsRequest
{
    // Unset is 4294967295, so a day of 0 differs from the default and does not count as left out.
    uint32_t startDay = kUnsetUInt;
    uint32_t endDay = kUnsetUInt;
    std::string stockCode;
    QString xuanguType;
};

struct TotalInfoItem
{
    QString itemType;
    QString itemName;
};

struct BlockInfoItem
{
    QString blockCode;
    QString blockName;
};

struct StockInfoItem
{
    QString stockCode;
    QString stockBlockName;
    double reservedDouble = kUnsetDouble;
};

// One curated pool.
struct SelectedStkPoolItem
{
    int32_t poolType = 0;
    QString firstLabel;
    QStringList middleLabels;
    QString reservedText;
    QString lastLabel;
    QStringList stocks;
    uint32_t updateTime = 0;
};

struct BuySellInfo
{
    uint32_t upsertTime = 0;
    uint32_t typeInfo = 0;
};

// One signal of a position-advice series.
struct CpgjInfo
{
    int32_t zType = 0;
    // Unset is -1 here, not the kUnsetInt maximum.
    int32_t upsertTime = kUnsetIntAllOnes;
    double reservedDouble1 = 0.0;
    int32_t reservedInt = 0;
    double reservedDouble2 = 0.0;
    // Only open and close start at a sentinel; the reserved doubles start at 0.0.
    double open = kUnsetDouble;
    double close = kUnsetDouble;
    QString reservedText;
};

// Same fields as CpgjInfo, built the same way.
struct SightingInfo
{
    int32_t zType = 0;
    int32_t upsertTime = kUnsetIntAllOnes;
    double reservedDouble1 = 0.0;
    int32_t reservedInt = 0;
    double reservedDouble2 = 0.0;
    double open = kUnsetDouble;
    double close = kUnsetDouble;
    QString reservedText;
};

struct StockPoolWinLose
{
    double winLose = kUnsetDouble;
    double bankWinLose = kUnsetDouble;
    double winLoseRate = kUnsetDouble;
    double bankWinLoseRate = kUnsetDouble;
    uint32_t updateTime = kUnsetUInt;
};

struct StockPoolStock
{
    std::string stockCode;
    uint32_t updateTime = kUnsetUInt;
    double lastPrice = kUnsetDouble;
    // Unset is about -2.2e-308, which is below zero, so a plain sign test would take it for a
    // loss. The winLose of StockPoolWinLose uses the largest double instead.
    double winLose = kUnsetPoolDouble;
    QVector<StockPoolWinLose> fenhongWinLose;
    double rateHigh = kUnsetPoolDouble;
};

struct StockPool
{
    QVector<std::string> labels;
    QVector<StockPoolStock> stocks;
    QString xuanguType;
    int32_t reservedInt = 0;
};

struct StockPoolLabelItem
{
    int32_t reservedInt = 0;
    uint32_t updateTime = 0;
    QVector<std::string> labels;
};

// Pool history.
struct StockPoolsResponse
{
    // A default response already has code 0 and empty lists, so 0 alone does not show that an
    // answer arrived.
    int32_t retCode = 0;
    std::string retMsg;
    QVector<StockPool> pools;
    QVector<StockPoolLabelItem> labelItems;
    uint32_t updateTime = 0;
};

} // namespace VornData

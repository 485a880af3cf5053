/*
 * Defines the plain records that carry quotes and money figures: one full record of each sort, and
 * reduced records that hold part of it. A full record is filled first and the functions in
 * snapshotcopy.h then narrow it into the type a request names, matching members by name. Members
 * start at a sentinel, so a reader can tell a value that was never supplied from a real zero.
 * Integers use two families of sentinel, so a member has to be tested against the constant in its
 * own initialiser.
 */
#pragma once

#include "datacontroller/recordsentinels.h"
#include "datacontroller/stockfieldmap.h"

#include <QMap>
#include <QVariant>

#include <cstdint>
#include <string>

// Quote and money snapshots as the data layer hands them to its callers.
// Field order and widths are part of the interface: the records cross library
// boundaries by value and in arrays.
namespace VornData {

// What a code denotes.
enum SecurityKind : int32_t {
    // The values are written out because kind is stored as a plain int32_t in the records;
    // renumbering them would change what stored kinds mean.
    SecurityKindNone = 0,
    SecurityKindStock = 1,
    SecurityKindPlate = 2,
    SecurityKindIndex = 3,
};

// The full quote.
struct Str_Stock
{
    std::string code;
    std::string name;
    // Held as int32_t and not as the enum, so a value outside SecurityKind can be stored and
    // readers should expect one.
    int32_t kind = SecurityKindNone;
    // Starts empty here but as "--" in Stock; copying an untouched full quote therefore leaves
    // Stock with an empty block name.
    std::string blockName;
    double riseFallRate = kUnsetDouble;
    double lastPrice = kUnsetDouble;
    double riseFall = kUnsetDouble;
    double ratio = kUnsetDouble;
    double pbv = kUnsetDouble;
    int32_t tradingDay = kUnsetIntAllOnes;
    double preClosePrice = kUnsetDouble;
    double openPrice = kUnsetDouble;
    double highestPrice = kUnsetDouble;
    double lowestPrice = kUnsetDouble;
    // The five bid and five ask levels are separate members, so code that scans the book has to
    // name each one, as orderBookSpread does. In each level the price and the volume have
    // different sentinels.
    double buyPrice1 = kUnsetDouble;
    int64_t buyVolume1 = kUnsetInt64AllOnes;
    double buyPrice2 = kUnsetDouble;
    int64_t buyVolume2 = kUnsetInt64AllOnes;
    double buyPrice3 = kUnsetDouble;
    int64_t buyVolume3 = kUnsetInt64AllOnes;
    double buyPrice4 = kUnsetDouble;
    int64_t buyVolume4 = kUnsetInt64AllOnes;
    double buyPrice5 = kUnsetDouble;
    int64_t buyVolume5 = kUnsetInt64AllOnes;
    double sellPrice1 = kUnsetDouble;
    int64_t sellVolume1 = kUnsetInt64AllOnes;
    double sellPrice2 = kUnsetDouble;
    int64_t sellVolume2 = kUnsetInt64AllOnes;
    double sellPrice3 = kUnsetDouble;
    int64_t sellVolume3 = kUnsetInt64AllOnes;
    double sellPrice4 = kUnsetDouble;
    int64_t sellVolume4 = kUnsetInt64AllOnes;
    double sellPrice5 = kUnsetDouble;
    int64_t sellVolume5 = kUnsetInt64AllOnes;
    // volume and curVolume use the all-ones sentinel, while the stock counts and npVolume and
    // wpVolume below use kUnsetInt64. One shared test would misread one of the two groups.
    int64_t volume = kUnsetInt64AllOnes;
    int64_t curVolume = kUnsetInt64AllOnes;
    double turnoverRate = kUnsetDouble;
    double pes = kUnsetDouble;
    double ped = kUnsetDouble;
    double turnover = kUnsetDouble;
    double avgPrice = kUnsetDouble;
    int32_t updateTime = kUnsetIntAllOnes;
    double committee = kUnsetDouble;
    int64_t cirStock = kUnsetInt64;
    int64_t totStock = kUnsetInt64;
    double cirValue = kUnsetDouble;
    double totValue = kUnsetDouble;
    int64_t npVolume = kUnsetInt64;
    int64_t wpVolume = kUnsetInt64;
    int32_t reservedInt1 = kUnsetInt;
    int64_t avgStock = kUnsetInt64;
    int32_t rise = kUnsetIntAllOnes;
    int32_t fall = kUnsetIntAllOnes;
    int32_t flat = kUnsetIntAllOnes;
    double reservedDouble1 = kUnsetDouble;
    double ro = kUnsetDouble;
    double roe = kUnsetDouble;
    double profit = kUnsetDouble;
    double upperLimitPrice = kUnsetDouble;
    double downLimitPrice = kUnsetDouble;
    // A bool has no spare value for unset, so false can also mean that the flag was never filled.
    // The same holds for the mask bits below.
    bool reservedFlag = false;
    int32_t buySell = kUnsetIntAllOnes;
    // The name starts as "--" and the code as an empty string, so an untouched pair is recognised
    // by its empty code and not by an empty name.
    std::string risestStockName = "--";
    std::string risestStockCode;
    double risestStockRate = kUnsetDouble; // a fraction, not per cent
    double npWpRatio = kUnsetDouble;
    double amplitude = kUnsetDouble;
    double speedRate = kUnsetDouble;
    double reservedDouble2 = kUnsetDouble;
    double threeRate = kUnsetDouble;
    double fiveRate = kUnsetDouble;
    double threeTuvRate = kUnsetDouble;
    double fiveTuvRate = kUnsetDouble;
    int32_t reservedInt2 = kUnsetIntAllOnes;
    int32_t reservedInt3 = kUnsetIntAllOnes;
    // This and limitUp use kUnsetInt, unlike rise, fall and flat, which use kUnsetIntAllOnes.
    int32_t riseDayNum = kUnsetInt;
    int32_t limitUp = kUnsetInt;
    double reservedDouble3 = kUnsetDouble;
    int64_t volumeBack = kUnsetInt64AllOnes;
    double turnoverBack = kUnsetDouble;
    bool maskBit0 = false;
    bool maskBit1 = false;
    bool maskBit2 = false;
    bool maskBit3 = false;
    bool maskBit4 = false;
    bool maskBit5 = false;
    double twentyRate = kUnsetDouble;
    double netProfit = kUnsetDouble;
};

// Quote record type 3.
struct Stock
{
    std::string code;
    std::string name;
    // Set to stock for a fresh record; copyStrStockToStock replaces it with whatever kind the full
    // quote has.
    int32_t kind = SecurityKindStock;
    double lastPrice = kUnsetDouble;
    double riseFall = kUnsetDouble;
    double riseFallRate = kUnsetDouble;
    int64_t volume = kUnsetInt64AllOnes;
    double speedRate = kUnsetDouble;
    double turnoverRate = kUnsetDouble;
    double turnover = kUnsetDouble;
    // Text to show while no block is known. It survives only until a copy writes the source's
    // blockName, even an empty one.
    std::string blockName = "--";
    double highestPrice = kUnsetDouble;
    double lowestPrice = kUnsetDouble;
    double preClosePrice = kUnsetDouble;
    double openPrice = kUnsetDouble;
    double buyPrice1 = kUnsetDouble;
    double sellPrice1 = kUnsetDouble;
    double amplitude = kUnsetDouble;
    double ratio = kUnsetDouble;
    double committee = kUnsetDouble;
    double pbv = kUnsetDouble;
    double ped = kUnsetDouble;
    int64_t cirStock = kUnsetInt64;
    double cirValue = kUnsetDouble;
    int64_t totStock = kUnsetInt64;
    double totValue = kUnsetDouble;
    double threeRate = kUnsetDouble;
    double fiveRate = kUnsetDouble;
    double threeTuvRate = kUnsetDouble;
    double fiveTuvRate = kUnsetDouble;
    double reservedDouble3 = kUnsetDouble;
    double twentyRate = kUnsetDouble;
    double netProfit = kUnsetDouble;
};

// Quote record type 2: a row of a stock list.
struct SLStock
{
    std::string code;
    std::string name;
    // Starts without a kind, unlike Stock, Block and Index, so a freshly built row says nothing
    // about its code until it is filled.
    int32_t kind = SecurityKindNone;
    double lastPrice = kUnsetDouble;
    double preClosePrice = kUnsetDouble;
    double riseFall = kUnsetDouble;
    double riseFallRate = kUnsetDouble;
    double turnoverRate = kUnsetDouble;
    double turnover = kUnsetDouble;
    double fiveRate = kUnsetDouble;
    double speedRate = kUnsetDouble;
    double reservedDouble3 = kUnsetDouble;
};

// Quote record type 4: a plate.
struct Block
{
    std::string code;
    std::string name;
    int32_t kind = SecurityKindPlate;
    // Neither this nor lastPrice is written by copyStrStockToBlock, so after that copy both still
    // hold what they held before.
    double preClosePrice = kUnsetDouble;
    double lastPrice = kUnsetDouble;
    double riseFallRate = kUnsetDouble;
    double speedRate = kUnsetDouble;
    int32_t riseDayNum = kUnsetInt;
    std::string risestStockName = "--";
    std::string risestStockCode;
    // A fraction when copied from a full quote, per cent from a batch quote.
    double risestStockRate = kUnsetDouble;
    int32_t rise = kUnsetIntAllOnes;
    int32_t flat = kUnsetIntAllOnes;
    int32_t fall = kUnsetIntAllOnes;
    double threeRate = kUnsetDouble;
    double fiveRate = kUnsetDouble;
    // The full quote has no member of this name; its three are numbered, and the copy into Block
    // transfers none of them.
    double reservedDouble = kUnsetDouble;
    int64_t volume = kUnsetInt64AllOnes;
    double turnover = kUnsetDouble;
    double turnoverRate = kUnsetDouble;
    double threeTuvRate = kUnsetDouble;
    double cirValue = kUnsetDouble;
    double totValue = kUnsetDouble;
    int32_t limitUp = kUnsetInt;
    int32_t updateTime = kUnsetIntAllOnes;
};

// Quote record type 5.
struct Index
{
    std::string code;
    std::string name;
    // The kind is preset, but copyStrStockToIndex overwrites it with the source's kind.
    int32_t kind = SecurityKindIndex;
    double lastPrice = kUnsetDouble;
    double riseFall = kUnsetDouble;
    double riseFallRate = kUnsetDouble;
    double turnover = kUnsetDouble;
    double highestPrice = kUnsetDouble;
    double lowestPrice = kUnsetDouble;
    double preClosePrice = kUnsetDouble;
    double openPrice = kUnsetDouble;
};

// Quote record type 1, money record type 0.
struct CodeNameItem
{
    // There is no sentinel for text, so an empty string is the one sign that a member was not
    // filled.
    std::string code;
    std::string name;
};

// Quote record type 100: chosen fields by field id.
struct StockFieldValues
{
    std::string code;
    std::string name;
    // Filled together with code and name by fillStockFieldVariants, whatever ids are requested;
    // these three do not depend on the id list.
    int32_t kind = SecurityKindNone;
    // Read as a map from field id to variant (ordered by id).
    StockFieldMap values;
};

// One order size class of a money day.
struct MoneyFlow
{
    // The net figure is stored and not derived: nothing here keeps it equal to inflow minus
    // outflow, so whoever changes one must set the others.
    int64_t inflow = kUnsetInt64;
    int64_t outflow = kUnsetInt64;
    int64_t netflow = kUnsetInt64;
    double rate = kUnsetDouble;
};

struct MoneyDayDetail
{
    // An untouched day is recognised by this sentinel. The nested flows have their own sentinels
    // and can be unset even when the day is known.
    int32_t tradingDay = kUnsetIntAllOnes;
    double lastPrice = kUnsetDouble;
    double preClosePrice = kUnsetDouble;
    double upDownPrice = kUnsetDouble;
    double rate = kUnsetDouble;
    int64_t auctionVolume = kUnsetInt64AllOnes;
    MoneyFlow leader;
    MoneyFlow active;
    MoneyFlow maxord;
    MoneyFlow bigord;
    MoneyFlow midord;
    MoneyFlow minord;
    // These two are doubles with the double sentinel, while the inflow and outflow inside
    // MoneyFlow are 64-bit integers.
    double orderInflow = kUnsetDouble;
    double orderOutflow = kUnsetDouble;
};

// The full money record.
struct Str_MoneyMsg
{
    std::string code;
    std::string name;
    MoneyDayDetail oneDay;
    // Kept beside oneDay.leader.netflow and independent of it; the reduced MoneyItem is filled
    // from these four members.
    int64_t leaderNetOneDay = kUnsetInt64;
    int64_t leaderNetThreeDay = kUnsetInt64;
    int64_t leaderNetFiveDay = kUnsetInt64;
    int64_t leaderNetTenDay = kUnsetInt64;
};

// Money record type 2.
struct MoneyItem
{
    std::string code;
    std::string name;
    // Same names, types and sentinels as in Str_MoneyMsg, so an unset sum is still recognisable
    // after the copy.
    int64_t leaderNetOneDay = kUnsetInt64;
    int64_t leaderNetThreeDay = kUnsetInt64;
    int64_t leaderNetFiveDay = kUnsetInt64;
    int64_t leaderNetTenDay = kUnsetInt64;
};

} // namespace VornData

/*
 * Reduces full quote and money records to the smaller records that callers ask for, and picks
 * single quote members by numeric field id. The fixed copies are plain member assignments with no
 * conversion, so unset sentinels pass through unchanged and a target keeps its own value for a
 * member its copy does not list. The by-id path goes from fillStockFieldVariants to storeField,
 * where a switch picks the member and its storage kind, and ends in the target's StockFieldMap.
 * The spread is the one value computed here; it is worked out on request from the five price
 * levels on each side.
 */
#include "datacontroller/snapshotcopy.h"

#include <QString>

#include <algorithm>

namespace VornData {

namespace {

// A price of zero counts as missing just like the sentinel, so an empty order-book level cannot
// become the best bid or ask.
bool isSetPrice(double price)
{
    return price != kUnsetDouble && price > 0.0;
}

// Searches all five levels instead of trusting level 1 to be the best, so gaps and unsorted levels
// do no harm. With bids 10.01 and 10.00 and asks 10.03 and 10.05, the highest bid is 10.01, the
// lowest ask 10.03 and the result about 0.02. A book whose best bid is above its best ask gives a
// negative spread.
double orderBookSpread(const Str_Stock &src)
{
    const double bids[] = {src.buyPrice1, src.buyPrice2, src.buyPrice3, src.buyPrice4, src.buyPrice5};
    const double asks[] = {src.sellPrice1, src.sellPrice2, src.sellPrice3, src.sellPrice4, src.sellPrice5};
    double highestBid = kUnsetDouble;
    double lowestAsk = kUnsetDouble;
    for (double bid : bids) {
        // The first priced bid replaces the sentinel outright; after that std::max compares real
        // prices with each other. Taking the maximum against a large sentinel would keep the
        // sentinel.
        if (isSetPrice(bid))
            highestBid = highestBid == kUnsetDouble ? bid : std::max(highestBid, bid);
    }
    for (double ask : asks) {
        // The minimum starts from the sentinel without a special first step, which relies on
        // kUnsetDouble being larger than any real price.
        if (isSetPrice(ask))
            lowestAsk = std::min(lowestAsk, ask);
    }
    // One empty side is enough to leave the spread unset; subtracting a sentinel would give a
    // meaningless number.
    if (highestBid == kUnsetDouble || lowestAsk == kUnsetDouble)
        return kUnsetDouble;
    return lowestAsk - highestBid;
}

// Stores the value under a field id; ids that name no member store nothing.
void storeField(int32_t fieldId, const Str_Stock &s, StockFieldMap &values)
{
    // Each id fixes both the member and the kind it is stored as, so changing an insert call
    // changes the variant type that readers get. Several members answer to two ids, for example
    // turnoverRate to 12 and 103 and volume to 9 and 108; change such pairs together. Unset
    // members are stored as their sentinel, so contains() tells that an id was asked for and
    // known, not that the quote had a value.
    switch (fieldId) {
    case 1: values.insertDouble(fieldId, s.highestPrice); return;
    case 2: values.insertDouble(fieldId, s.lowestPrice); return;
    case 3: values.insertDouble(fieldId, s.lastPrice); return;
    case 4: values.insertDouble(fieldId, s.avgPrice); return;
    case 5: values.insertDouble(fieldId, s.riseFall); return;
    case 6: values.insertDouble(fieldId, s.reservedDouble1); return;
    case 7: values.insertDouble(fieldId, s.buyPrice1); return;
    case 8: values.insertDouble(fieldId, s.sellPrice1); return;
    case 9: values.insertUInt64(fieldId, static_cast<uint64_t>(s.volume)); return;
    // The cast keeps the bit pattern, so a negative value such as -1 is read back as a very large
    // unsigned number. Readers must compare against the sentinel in its unsigned form.
    case 10: values.insertDouble(fieldId, s.turnover); return;
    case 11: values.insertUInt64(fieldId, static_cast<uint64_t>(s.curVolume)); return;
    case 12: values.insertDouble(fieldId, s.turnoverRate); return;
    case 13: values.insertDouble(fieldId, s.preClosePrice); return;
    case 14: values.insertDouble(fieldId, s.openPrice); return;
    case 15: values.insertDouble(fieldId, s.pes); return;
    case 16: values.insertInt64(fieldId, s.npVolume); return;
    case 17: values.insertInt64(fieldId, s.wpVolume); return;
    case 18: values.insertDouble(fieldId, s.ratio); return;
    case 19: values.insertDouble(fieldId, s.committee); return;
    case 20: values.insertDouble(fieldId, orderBookSpread(s)); return;
    case 21: values.insertDouble(fieldId, s.pbv); return;
    case 22: values.insertInt64(fieldId, s.totStock); return;
    case 23: values.insertInt64(fieldId, s.cirStock); return;
    case 24: values.insertDouble(fieldId, s.totValue); return;
    case 25: values.insertDouble(fieldId, s.cirValue); return;
    case 26: values.insertDouble(fieldId, s.npWpRatio); return;
    case 27: values.insertDouble(fieldId, s.amplitude); return;
    case 28: values.insertDouble(fieldId, s.speedRate); return;
    case 29: values.insertDouble(fieldId, s.threeRate); return;
    case 31: values.insertDouble(fieldId, s.threeTuvRate); return;
    case 32: values.insertDouble(fieldId, s.fiveTuvRate); return;
    case 33: values.insertDouble(fieldId, s.ped); return;
    case 34: values.insertDouble(fieldId, s.fiveRate); return;
    case 35: values.insertText(fieldId, s.name); return;
    case 36: values.insertDouble(fieldId, s.reservedDouble3); return;
    case 101: values.insertDouble(fieldId, s.riseFallRate); return;
    case 103: values.insertDouble(fieldId, s.turnoverRate); return;
    case 104: values.insertDouble(fieldId, s.turnover); return;
    case 105: values.insertDouble(fieldId, s.totValue); return;
    case 106: values.insertDouble(fieldId, s.cirValue); return;
    case 108: values.insertUInt64(fieldId, static_cast<uint64_t>(s.volume)); return;
    case 109: values.insertUInt32(fieldId, static_cast<uint32_t>(s.rise)); return;
    case 110: values.insertUInt32(fieldId, static_cast<uint32_t>(s.fall)); return;
    case 111: values.insertDouble(fieldId, s.speedRate); return;
    case 112: values.insertDouble(fieldId, s.threeRate); return;
    case 114: values.insertDouble(fieldId, s.threeTuvRate); return;
    case 115: values.insertDouble(fieldId, s.fiveTuvRate); return;
    case 116: values.insertInt32(fieldId, s.riseDayNum); return;
    case 117: values.insertDouble(fieldId, s.fiveRate); return;
    case 118: values.insertText(fieldId, s.blockName); return;
    default: return;
    }
}

} // namespace

// The target's defaults for kind and blockName are overwritten too: a source of kind
// SecurityKindNone replaces SecurityKindStock, and an empty blockName replaces "--".
void copyStrStockToStock(const Str_Stock &src, Stock &dst)
{
    dst.code = src.code;
    dst.name = src.name;
    dst.kind = src.kind;
    dst.lastPrice = src.lastPrice;
    dst.riseFall = src.riseFall;
    dst.riseFallRate = src.riseFallRate;
    dst.volume = src.volume;
    dst.speedRate = src.speedRate;
    dst.turnoverRate = src.turnoverRate;
    dst.turnover = src.turnover;
    dst.blockName = src.blockName;
    dst.highestPrice = src.highestPrice;
    dst.lowestPrice = src.lowestPrice;
    dst.preClosePrice = src.preClosePrice;
    dst.openPrice = src.openPrice;
    dst.buyPrice1 = src.buyPrice1;
    dst.sellPrice1 = src.sellPrice1;
    dst.amplitude = src.amplitude;
    dst.ratio = src.ratio;
    dst.committee = src.committee;
    dst.pbv = src.pbv;
    dst.ped = src.ped;
    dst.cirStock = src.cirStock;
    dst.cirValue = src.cirValue;
    dst.totStock = src.totStock;
    dst.totValue = src.totValue;
    dst.threeRate = src.threeRate;
    dst.fiveRate = src.fiveRate;
    dst.threeTuvRate = src.threeTuvRate;
    dst.fiveTuvRate = src.fiveTuvRate;
    dst.reservedDouble3 = src.reservedDouble3;
    dst.twentyRate = src.twentyRate;
    dst.netProfit = src.netProfit;
}

void copyStrStockToSLStock(const Str_Stock &src, SLStock &dst)
{
    dst.code = src.code;
    dst.name = src.name;
    dst.kind = src.kind;
    dst.lastPrice = src.lastPrice;
    dst.preClosePrice = src.preClosePrice;
    dst.riseFall = src.riseFall;
    dst.riseFallRate = src.riseFallRate;
    dst.turnoverRate = src.turnoverRate;
    dst.turnover = src.turnover;
    dst.fiveRate = src.fiveRate;
    dst.speedRate = src.speedRate;
    dst.reservedDouble3 = src.reservedDouble3;
}

// The target's lastPrice, preClosePrice, turnoverRate and threeTuvRate are not written, although
// the source has members of the same names. The risestStockRate is copied unscaled and so stays a
// fraction, where 0.05 stands for 5 per cent.
void copyStrStockToBlock(const Str_Stock &src, Block &dst)
{
    dst.code = src.code;
    dst.name = src.name;
    dst.kind = src.kind;
    dst.riseFallRate = src.riseFallRate;
    dst.speedRate = src.speedRate;
    dst.riseDayNum = src.riseDayNum;
    dst.risestStockName = src.risestStockName;
    dst.risestStockCode = src.risestStockCode;
    dst.risestStockRate = src.risestStockRate;
    dst.rise = src.rise;
    dst.flat = src.flat;
    dst.fall = src.fall;
    dst.threeRate = src.threeRate;
    dst.fiveRate = src.fiveRate;
    dst.volume = src.volume;
    dst.turnover = src.turnover;
    dst.cirValue = src.cirValue;
    dst.totValue = src.totValue;
    dst.limitUp = src.limitUp;
    dst.updateTime = src.updateTime;
}

void copyStrStockToIndex(const Str_Stock &src, Index &dst)
{
    dst.code = src.code;
    dst.name = src.name;
    dst.kind = src.kind;
    dst.lastPrice = src.lastPrice;
    dst.riseFall = src.riseFall;
    dst.riseFallRate = src.riseFallRate;
    dst.turnover = src.turnover;
    dst.highestPrice = src.highestPrice;
    dst.lowestPrice = src.lowestPrice;
    dst.preClosePrice = src.preClosePrice;
    dst.openPrice = src.openPrice;
}

// Takes the four net sums alone; the per-day breakdown in oneDay has no counterpart in the target.
void copyStrMoneyMsgToMoneyRecord(const Str_MoneyMsg &src, MoneyItem &dst)
{
    dst.code = src.code;
    dst.name = src.name;
    dst.leaderNetOneDay = src.leaderNetOneDay;
    dst.leaderNetThreeDay = src.leaderNetThreeDay;
    dst.leaderNetFiveDay = src.leaderNetFiveDay;
    dst.leaderNetTenDay = src.leaderNetTenDay;
}

// Ids already in the target's map stay there, so a reused target needs values.clear() first if it
// is to hold just the listed fields.
void fillStockFieldVariants(const QList<int32_t> &fieldIds, const Str_Stock &src, StockFieldValues &dst)
{
    dst.code = src.code;
    dst.name = src.name;
    dst.kind = src.kind;
    // Sized for the whole list up front, so that filling a long row does not grow the slot array
    // step by step.
    dst.values.reserve(fieldIds.size());
    for (int32_t fieldId : fieldIds)
        storeField(fieldId, src, dst.values);
}

} // namespace VornData

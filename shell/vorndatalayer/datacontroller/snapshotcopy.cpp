#include "datacontroller/snapshotcopy.h"

#include <QString>

#include <algorithm>

namespace VornData {

namespace {

bool isSetPrice(double price)
{
    return price != kUnsetDouble && price > 0.0;
}

double orderBookSpread(const Str_Stock &src)
{
    const double bids[] = {src.buyPrice1, src.buyPrice2, src.buyPrice3, src.buyPrice4, src.buyPrice5};
    const double asks[] = {src.sellPrice1, src.sellPrice2, src.sellPrice3, src.sellPrice4, src.sellPrice5};
    double highestBid = kUnsetDouble;
    double lowestAsk = kUnsetDouble;
    for (double bid : bids) {
        if (isSetPrice(bid))
            highestBid = highestBid == kUnsetDouble ? bid : std::max(highestBid, bid);
    }
    for (double ask : asks) {
        if (isSetPrice(ask))
            lowestAsk = std::min(lowestAsk, ask);
    }
    if (highestBid == kUnsetDouble || lowestAsk == kUnsetDouble)
        return kUnsetDouble;
    return lowestAsk - highestBid;
}

QString text(const std::string &utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
}

// The value stored under a field id, or an invalid variant for ids that name
// no member.
QVariant fieldValue(int32_t fieldId, const Str_Stock &s)
{
    switch (fieldId) {
    case 1: return s.highestPrice;
    case 2: return s.lowestPrice;
    case 3: return s.lastPrice;
    case 4: return s.avgPrice;
    case 5: return s.riseFall;
    case 6: return s.reservedDouble1;
    case 7: return s.buyPrice1;
    case 8: return s.sellPrice1;
    case 9: return static_cast<qulonglong>(s.volume);
    case 10: return s.turnover;
    case 11: return static_cast<qulonglong>(s.curVolume);
    case 12: return s.turnoverRate;
    case 13: return s.preClosePrice;
    case 14: return s.openPrice;
    case 15: return s.pes;
    case 16: return static_cast<qlonglong>(s.npVolume);
    case 17: return static_cast<qlonglong>(s.wpVolume);
    case 18: return s.ratio;
    case 19: return s.committee;
    case 20: return orderBookSpread(s);
    case 21: return s.pbv;
    case 22: return static_cast<qlonglong>(s.totStock);
    case 23: return static_cast<qlonglong>(s.cirStock);
    case 24: return s.totValue;
    case 25: return s.cirValue;
    case 26: return s.npWpRatio;
    case 27: return s.amplitude;
    case 28: return s.speedRate;
    case 29: return s.threeRate;
    case 31: return s.threeTuvRate;
    case 32: return s.fiveTuvRate;
    case 33: return s.ped;
    case 34: return s.fiveRate;
    case 35: return text(s.name);
    case 36: return s.reservedDouble3;
    case 101: return s.riseFallRate;
    case 103: return s.turnoverRate;
    case 104: return s.turnover;
    case 105: return s.totValue;
    case 106: return s.cirValue;
    case 108: return static_cast<qulonglong>(s.volume);
    case 109: return static_cast<uint>(s.rise);
    case 110: return static_cast<uint>(s.fall);
    case 111: return s.speedRate;
    case 112: return s.threeRate;
    case 114: return s.threeTuvRate;
    case 115: return s.fiveTuvRate;
    case 116: return static_cast<int>(s.riseDayNum);
    case 117: return s.fiveRate;
    case 118: return text(s.blockName);
    default: return QVariant();
    }
}

} // namespace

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

void copyStrMoneyMsgToMoneyRecord(const Str_MoneyMsg &src, MoneyItem &dst)
{
    dst.code = src.code;
    dst.name = src.name;
    dst.leaderNetOneDay = src.leaderNetOneDay;
    dst.leaderNetThreeDay = src.leaderNetThreeDay;
    dst.leaderNetFiveDay = src.leaderNetFiveDay;
    dst.leaderNetTenDay = src.leaderNetTenDay;
}

void fillStockFieldVariants(const QList<int32_t> &fieldIds, const Str_Stock &src, StockFieldValues &dst)
{
    dst.code = src.code;
    dst.name = src.name;
    dst.kind = src.kind;
    for (int32_t fieldId : fieldIds) {
        QVariant value = fieldValue(fieldId, src);
        if (value.isValid())
            dst.values.insert(fieldId, std::move(value));
    }
}

} // namespace VornData

#include "sorter/dynasorter.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

namespace {

using VornData::kUnsetDouble;

// Str_Stock, Stock and Index: a not-set (or not finite) number counts as 0.
double unsetAsZero(double value)
{
    return (value == kUnsetDouble || !std::isfinite(value)) ? 0.0 : value;
}

// Block and SLStock compare doubles as stored, where not set is the largest;
// a value that is not finite joins the not-set ones.
double unsetAsLargest(double value)
{
    return std::isfinite(value) ? value : kUnsetDouble;
}

uint64_t volumeUnsetAsZero(int64_t volume)
{
    return volume == VornData::kUnsetInt64AllOnes ? 0u : static_cast<uint64_t>(volume);
}

int64_t int64UnsetAsZero(int64_t value)
{
    return value == VornData::kUnsetInt64 ? 0 : value;
}

uint32_t countUnsetAsZero(int32_t value)
{
    return value == VornData::kUnsetIntAllOnes ? 0u : static_cast<uint32_t>(value);
}

// Whether a predicate supports a field id; an unsupported id would make every
// comparison false, so such a sort is skipped.
bool allStockSupports(uint32_t field)
{
    switch (field) {
    case 1: case 2: case 3: case 5: case 6: case 7: case 8: case 9: case 10: case 12: case 13: case 14:
    case 18: case 19: case 21: case 22: case 23: case 24: case 25: case 27: case 28: case 29: case 31:
    case 32: case 33: case 34: case 101: case 104: case 105: case 106: case 108: case 109: case 110:
    case 111: case 112: case 117:
        return true;
    default:
        return false;
    }
}

bool stockSupports(uint32_t field)
{
    return field < 100 && allStockSupports(field);
}

bool indexSupports(uint32_t field)
{
    switch (field) {
    case 1: case 2: case 3: case 5: case 6: case 10: case 13: case 14:
        return true;
    default:
        return false;
    }
}

bool slStockSupports(uint32_t field)
{
    switch (field) {
    case 3: case 5: case 6: case 10: case 12:
        return true;
    default:
        return false;
    }
}

bool blockSupports(uint32_t field)
{
    return field > 100 && allStockSupports(field);
}

} // namespace

DynaSorter::DynaSorter() = default;

// The records are large; sorting positions and then moving each record once
// costs far less than swapping records inside the comparison sort.
template <typename T, typename Less>
void DynaSorter::sortRecords(QVector<T> &records, Less less)
{
    const int n = records.size();
    if (n < 2)
        return;
    T *data = records.data(); // detaches from other copies
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return less(data[a], data[b]); });

    // Position i receives the record that stood at order[i]; follow each cycle.
    std::vector<bool> placed(static_cast<size_t>(n), false);
    for (int start = 0; start < n; ++start) {
        if (placed[start] || order[start] == start) {
            placed[start] = true;
            continue;
        }
        T held = std::move(data[start]);
        int at = start;
        while (order[at] != start) {
            data[at] = std::move(data[order[at]]);
            placed[at] = true;
            at = order[at];
        }
        data[at] = std::move(held);
        placed[at] = true;
    }
}

void DynaSorter::sort(QVector<VornData::Block> &records)
{
    if (!blockSupports(sortField))
        return;
    sortRecords(records, [this](const VornData::Block &a, const VornData::Block &b) { return compareBlock(a, b); });
}

void DynaSorter::sort(QVector<VornData::Index> &records)
{
    qDebug() << "sort Index,sortField:" << sortField;
    if (!indexSupports(sortField))
        return;
    sortRecords(records, [this](const VornData::Index &a, const VornData::Index &b) { return compareIndex(a, b); });
}

void DynaSorter::sort(QVector<VornData::SLStock> &records)
{
    if (!slStockSupports(sortField))
        return;
    sortRecords(records,
                [this](const VornData::SLStock &a, const VornData::SLStock &b) { return compareSlStock(a, b); });
}

void DynaSorter::sort(QVector<VornData::Stock> &records)
{
    if (!stockSupports(sortField))
        return;
    sortRecords(records, [this](const VornData::Stock &a, const VornData::Stock &b) { return compareStock(a, b); });
}

void DynaSorter::sort(QVector<VornData::Str_Stock> &records)
{
    if (!allStockSupports(sortField))
        return;
    sortRecords(records,
                [this](const VornData::Str_Stock &a, const VornData::Str_Stock &b) { return compareAllStock(a, b); });
}

bool DynaSorter::compareAllStock(const VornData::Str_Stock &a, const VornData::Str_Stock &b) const
{
    auto byDouble = [this](double x, double y) { return ordered(unsetAsZero(x), unsetAsZero(y)); };
    switch (sortField) {
    case 1: return byDouble(a.highestPrice, b.highestPrice);
    case 2: return byDouble(a.lowestPrice, b.lowestPrice);
    case 3: return byDouble(a.lastPrice, b.lastPrice);
    case 5: return byDouble(a.riseFall, b.riseFall);
    case 6: case 101: return byDouble(a.riseFallRate, b.riseFallRate);
    case 7: return byDouble(a.buyPrice1, b.buyPrice1);
    case 8: case 27: return byDouble(a.amplitude, b.amplitude);
    case 9: case 108: return ordered(volumeUnsetAsZero(a.volume), volumeUnsetAsZero(b.volume));
    case 10: case 104: return byDouble(a.turnover, b.turnover);
    case 12: return byDouble(a.turnoverRate, b.turnoverRate);
    case 13: return byDouble(a.preClosePrice, b.preClosePrice);
    case 14: return byDouble(a.openPrice, b.openPrice);
    case 18: return byDouble(a.ratio, b.ratio);
    case 19: return byDouble(a.committee, b.committee);
    case 21: return byDouble(a.pbv, b.pbv);
    case 22: return ordered(int64UnsetAsZero(a.totStock), int64UnsetAsZero(b.totStock));
    case 23: return ordered(int64UnsetAsZero(a.cirStock), int64UnsetAsZero(b.cirStock));
    case 24: case 105: return byDouble(a.totValue, b.totValue);
    case 25: case 106: return byDouble(a.cirValue, b.cirValue);
    case 28: case 111: return byDouble(a.speedRate, b.speedRate);
    case 29: case 112: return byDouble(a.threeRate, b.threeRate);
    case 31: return byDouble(a.threeTuvRate, b.threeTuvRate);
    case 32: return byDouble(a.fiveTuvRate, b.fiveTuvRate);
    case 33: return byDouble(a.ped, b.ped);
    case 34: case 117: return byDouble(a.fiveRate, b.fiveRate);
    case 109: return ordered(countUnsetAsZero(a.rise), countUnsetAsZero(b.rise));
    case 110: return ordered(countUnsetAsZero(a.fall), countUnsetAsZero(b.fall));
    default: return false;
    }
}

bool DynaSorter::compareStock(const VornData::Stock &a, const VornData::Stock &b) const
{
    auto byDouble = [this](double x, double y) { return ordered(unsetAsZero(x), unsetAsZero(y)); };
    switch (sortField) {
    case 1: return byDouble(a.highestPrice, b.highestPrice);
    case 2: return byDouble(a.lowestPrice, b.lowestPrice);
    case 3: return byDouble(a.lastPrice, b.lastPrice);
    case 5: return byDouble(a.riseFall, b.riseFall);
    case 6: return byDouble(a.riseFallRate, b.riseFallRate);
    case 7: return byDouble(a.buyPrice1, b.buyPrice1);
    case 8: case 27: return byDouble(a.amplitude, b.amplitude);
    case 9: return ordered(volumeUnsetAsZero(a.volume), volumeUnsetAsZero(b.volume));
    case 10: return byDouble(a.turnover, b.turnover);
    case 12: return byDouble(a.turnoverRate, b.turnoverRate);
    case 13: return byDouble(a.preClosePrice, b.preClosePrice);
    case 14: return byDouble(a.openPrice, b.openPrice);
    case 18: return byDouble(a.ratio, b.ratio);
    case 19: return byDouble(a.committee, b.committee);
    case 21: return byDouble(a.pbv, b.pbv);
    case 22: return ordered(int64UnsetAsZero(a.totStock), int64UnsetAsZero(b.totStock));
    case 23: return ordered(int64UnsetAsZero(a.cirStock), int64UnsetAsZero(b.cirStock));
    case 24: return byDouble(a.totValue, b.totValue);
    case 25: return byDouble(a.cirValue, b.cirValue);
    case 28: return byDouble(a.speedRate, b.speedRate);
    case 29: return byDouble(a.threeRate, b.threeRate);
    case 31: return byDouble(a.threeTuvRate, b.threeTuvRate);
    case 32: return byDouble(a.fiveTuvRate, b.fiveTuvRate);
    case 33: return byDouble(a.ped, b.ped);
    case 34: return byDouble(a.fiveRate, b.fiveRate);
    default: return false;
    }
}

bool DynaSorter::compareIndex(const VornData::Index &a, const VornData::Index &b) const
{
    auto byDouble = [this](double x, double y) { return ordered(unsetAsZero(x), unsetAsZero(y)); };
    switch (sortField) {
    case 1: return byDouble(a.highestPrice, b.highestPrice);
    case 2: return byDouble(a.lowestPrice, b.lowestPrice);
    case 3: return byDouble(a.lastPrice, b.lastPrice);
    case 5: return byDouble(a.riseFall, b.riseFall);
    case 6: return byDouble(a.riseFallRate, b.riseFallRate);
    case 10: return byDouble(a.turnover, b.turnover);
    case 13: return byDouble(a.preClosePrice, b.preClosePrice);
    case 14: return byDouble(a.openPrice, b.openPrice);
    default: return false;
    }
}

bool DynaSorter::compareSlStock(const VornData::SLStock &a, const VornData::SLStock &b) const
{
    auto byDouble = [this](double x, double y) { return ordered(unsetAsLargest(x), unsetAsLargest(y)); };
    switch (sortField) {
    case 3: return byDouble(a.lastPrice, b.lastPrice);
    case 5: return byDouble(a.riseFall, b.riseFall);
    case 6: return byDouble(a.riseFallRate, b.riseFallRate);
    case 10: return byDouble(a.turnover, b.turnover);
    case 12: return byDouble(a.turnoverRate, b.turnoverRate);
    default: return false;
    }
}

bool DynaSorter::compareBlock(const VornData::Block &a, const VornData::Block &b) const
{
    auto byDouble = [this](double x, double y) { return ordered(unsetAsLargest(x), unsetAsLargest(y)); };
    switch (sortField) {
    case 101: return byDouble(a.riseFallRate, b.riseFallRate);
    case 104: return byDouble(a.turnover, b.turnover);
    case 105: return byDouble(a.totValue, b.totValue);
    case 106: return byDouble(a.cirValue, b.cirValue);
    case 108: return ordered(static_cast<uint64_t>(a.volume), static_cast<uint64_t>(b.volume));
    case 109: return ordered(a.rise, b.rise);
    case 110: return ordered(a.fall, b.fall);
    case 111: return byDouble(a.speedRate, b.speedRate);
    case 112: return byDouble(a.threeRate, b.threeRate);
    case 117: return byDouble(a.fiveRate, b.fiveRate);
    default: return false;
    }
}

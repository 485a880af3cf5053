/*
 * Sorts lists of quote records in place by the column and direction held in sortField and isDesc,
 * so setSortIndicator has to come before sort. Each sort overload first checks that its record
 * type carries the field; if not, the list stays as it is. Otherwise it hands sortRecords a key
 * function and the matching compare predicate. The key function decides the order, and the
 * predicate only confirms it in an assertion. Both read the same key switch, so a change to a key
 * reaches both.
 */
#include "sorter/dynasorter.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

// Each predicate compares one sort key per record: the member the field id
// names, its not-set rule applied, encoded as an unsigned 64-bit number whose
// order is the member's order. Sorting computes every record's key once and
// then orders positions by key, which gives the predicate's order.

namespace {

using VornData::kUnsetDouble;

constexpr uint64_t kSignBit = uint64_t(1) << 63;
// Returned for a field id the record type does not carry.
constexpr uint64_t kNoKey = 0;

// Makes unsigned order match numeric order. Positive values gain the top bit; negative ones have
// every bit inverted, because their raw bits grow as the value falls. So -2.0 becomes
// 0x3FFFFFFFFFFFFFFF, -1.0 becomes 0x400FFFFFFFFFFFFF and 1.0 becomes 0xBFF0000000000000, in
// rising order.
uint64_t encode(double value)
{
    // Without this step -0.0 would encode to 0x7FFFFFFFFFFFFFFF, one below the key of 0.0, and the
    // two would no longer tie.
    if (value == 0.0)
        value = 0.0; // -0.0 and 0.0 are equal
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & kSignBit) ? ~bits : bits | kSignBit;
}

// Flipping the sign bit moves negatives below positives: -1 becomes 0x7FFFFFFFFFFFFFFF, 0 becomes
// 0x8000000000000000 and 1 becomes 0x8000000000000001.
uint64_t encode(int64_t value)
{
    return static_cast<uint64_t>(value) ^ kSignBit;
}

// Full quote, stock and index: a not-set number counts as 0; one that is not
// finite (a rate over a zero divisor) is not set either.
uint64_t unsetAsZero(double value)
{
    // A not-set value therefore ranks in the middle, not at an end: ascending, a rate of -1.5
    // comes first, then the not-set ones together with true zeros, then 2.0.
    return encode((value == kUnsetDouble || !std::isfinite(value)) ? 0.0 : value);
}

// Plate and stock-list row compare doubles as stored, not set being the
// largest; one that is not finite joins the not-set ones.
uint64_t unsetAsLargest(double value)
{
    // Infinities and NaN of either sign collapse into one key, so such records tie with each
    // other.
    return encode(std::isfinite(value) ? value : kUnsetDouble);
}

// The volume is keyed as a plain unsigned number, without the sign flip, so 0 and not set both
// give key 0. This is sound because keys are compared only within one field, never across
// encodings.
uint64_t volumeUnsetAsZero(int64_t volume)
{
    return volume == VornData::kUnsetInt64AllOnes ? 0u : static_cast<uint64_t>(volume);
}

uint64_t sharesUnsetAsZero(int64_t shares)
{
    return encode(shares == VornData::kUnsetInt64 ? int64_t(0) : shares);
}

// The cast goes through 32 bits first, so the count is zero-extended and not sign-extended into
// the 64-bit key.
uint64_t countUnsetAsZero(int32_t count)
{
    return count == VornData::kUnsetIntAllOnes ? 0u : static_cast<uint32_t>(count);
}

// This record type answers to both id ranges, so several members have two ids: 6 and 101 both give
// riseFallRate. Keep the ids here in step with allStockSupports.
uint64_t allStockKey(const VornData::Str_Stock &s, uint32_t field)
{
    switch (field) {
    case 1: return unsetAsZero(s.highestPrice);
    case 2: return unsetAsZero(s.lowestPrice);
    case 3: return unsetAsZero(s.lastPrice);
    case 5: return unsetAsZero(s.riseFall);
    case 6: case 101: return unsetAsZero(s.riseFallRate);
    case 7: return unsetAsZero(s.buyPrice1);
    case 8: case 27: return unsetAsZero(s.amplitude);
    case 9: case 108: return volumeUnsetAsZero(s.volume);
    case 10: case 104: return unsetAsZero(s.turnover);
    case 12: return unsetAsZero(s.turnoverRate);
    case 13: return unsetAsZero(s.preClosePrice);
    case 14: return unsetAsZero(s.openPrice);
    case 18: return unsetAsZero(s.ratio);
    case 19: return unsetAsZero(s.committee);
    case 21: return unsetAsZero(s.pbv);
    case 22: return sharesUnsetAsZero(s.totStock);
    case 23: return sharesUnsetAsZero(s.cirStock);
    case 24: case 105: return unsetAsZero(s.totValue);
    case 25: case 106: return unsetAsZero(s.cirValue);
    case 28: case 111: return unsetAsZero(s.speedRate);
    case 29: case 112: return unsetAsZero(s.threeRate);
    case 31: return unsetAsZero(s.threeTuvRate);
    case 32: return unsetAsZero(s.fiveTuvRate);
    case 33: return unsetAsZero(s.ped);
    case 34: case 117: return unsetAsZero(s.fiveRate);
    case 109: return countUnsetAsZero(s.rise);
    case 110: return countUnsetAsZero(s.fall);
    default: return kNoKey;
    }
}

uint64_t stockKey(const VornData::Stock &s, uint32_t field)
{
    switch (field) {
    case 1: return unsetAsZero(s.highestPrice);
    case 2: return unsetAsZero(s.lowestPrice);
    case 3: return unsetAsZero(s.lastPrice);
    case 5: return unsetAsZero(s.riseFall);
    case 6: return unsetAsZero(s.riseFallRate);
    case 7: return unsetAsZero(s.buyPrice1);
    case 8: case 27: return unsetAsZero(s.amplitude);
    case 9: return volumeUnsetAsZero(s.volume);
    case 10: return unsetAsZero(s.turnover);
    case 12: return unsetAsZero(s.turnoverRate);
    case 13: return unsetAsZero(s.preClosePrice);
    case 14: return unsetAsZero(s.openPrice);
    case 18: return unsetAsZero(s.ratio);
    case 19: return unsetAsZero(s.committee);
    case 21: return unsetAsZero(s.pbv);
    case 22: return sharesUnsetAsZero(s.totStock);
    case 23: return sharesUnsetAsZero(s.cirStock);
    case 24: return unsetAsZero(s.totValue);
    case 25: return unsetAsZero(s.cirValue);
    case 28: return unsetAsZero(s.speedRate);
    case 29: return unsetAsZero(s.threeRate);
    case 31: return unsetAsZero(s.threeTuvRate);
    case 32: return unsetAsZero(s.fiveTuvRate);
    case 33: return unsetAsZero(s.ped);
    case 34: return unsetAsZero(s.fiveRate);
    default: return kNoKey;
    }
}

uint64_t indexKey(const VornData::Index &s, uint32_t field)
{
    switch (field) {
    case 1: return unsetAsZero(s.highestPrice);
    case 2: return unsetAsZero(s.lowestPrice);
    case 3: return unsetAsZero(s.lastPrice);
    case 5: return unsetAsZero(s.riseFall);
    case 6: return unsetAsZero(s.riseFallRate);
    case 10: return unsetAsZero(s.turnover);
    case 13: return unsetAsZero(s.preClosePrice);
    case 14: return unsetAsZero(s.openPrice);
    default: return kNoKey;
    }
}

// The same ids as in stockKey lead to another not-set rule here: a missing lastPrice ranks above
// every real price, not level with zero.
uint64_t slStockKey(const VornData::SLStock &s, uint32_t field)
{
    switch (field) {
    case 3: return unsetAsLargest(s.lastPrice);
    case 5: return unsetAsLargest(s.riseFall);
    case 6: return unsetAsLargest(s.riseFallRate);
    case 10: return unsetAsLargest(s.turnover);
    case 12: return unsetAsLargest(s.turnoverRate);
    default: return kNoKey;
    }
}

uint64_t blockKey(const VornData::Block &s, uint32_t field)
{
    switch (field) {
    case 101: return unsetAsLargest(s.riseFallRate);
    case 104: return unsetAsLargest(s.turnover);
    case 105: return unsetAsLargest(s.totValue);
    case 106: return unsetAsLargest(s.cirValue);
    // Keyed as stored, with no not-set check, so a 64-bit volume with all bits set ranks largest.
    case 108: return static_cast<uint64_t>(s.volume);
    case 109: return encode(int64_t(s.rise));
    case 110: return encode(int64_t(s.fall));
    case 111: return unsetAsLargest(s.speedRate);
    case 112: return unsetAsLargest(s.threeRate);
    case 117: return unsetAsLargest(s.fiveRate);
    default: return kNoKey;
    }
}

// The gate is separate from the key switch because kNoKey is 0, which is also the key of a zero
// volume. An id listed only here would give every record the same key; one listed only in the
// switch would never be used.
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

// Takes the ids below 100 from the shared list: 6 passes, while 101 is refused although it names
// the same member in Str_Stock.
bool stockSupports(uint32_t field)
{
    return field < 100 && allStockSupports(field);
}

bool blockSupports(uint32_t field)
{
    return field > 100 && allStockSupports(field);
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

// position is the record's index before sorting; it is signed so that -1 can mark a filled slot.
struct KeyedPosition
{
    uint64_t key;
    int position;
};

} // namespace

DynaSorter::DynaSorter() = default;

// The records are large: ordering keyed positions and then moving each record
// once costs far less than swapping records inside the sort.
template <typename T, typename KeyOf, typename Less>
void DynaSorter::sortRecords(QVector<T> &records, KeyOf keyOf, Less less) const
{
    const int n = records.size();
    // Returning before data() spares a shared list a needless copy.
    if (n < 2)
        return;
    // Taken once, ahead of the moves; the pointer stays valid because nothing below resizes the
    // list.
    T *data = records.data(); // detaches from other copies

    std::vector<KeyedPosition> keyed(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        keyed[i] = {keyOf(data[i]), i};
    // Both directions use a strict comparison, as std::sort requires. Records with equal keys may
    // end up in any order among themselves.
    if (isDesc)
        std::sort(keyed.begin(), keyed.end(), [](const KeyedPosition &a, const KeyedPosition &b) { return b.key < a.key; });
    else
        std::sort(keyed.begin(), keyed.end(), [](const KeyedPosition &a, const KeyedPosition &b) { return a.key < b.key; });

    // Position i receives the record that stood at keyed[i].position; follow
    // each cycle of that permutation, marking placed slots by position -1.
    for (int start = 0; start < n; ++start) {
        // An earlier cycle has already filled this slot.
        if (keyed[start].position < 0)
            continue;
        if (keyed[start].position == start) {
            keyed[start].position = -1;
            continue;
        }
        // Lifting this record out frees the first slot of the cycle. With keys 30, 10, 20
        // ascending, the positions are 1, 2, 0: record 0 is held, record 1 moves to slot 0, record
        // 2 to slot 1, and the held record lands in slot 2.
        T held = std::move(data[start]);
        int at = start;
        // The cycle closes at the slot whose source is start, as that record now sits in held.
        while (keyed[at].position != start) {
            const int from = keyed[at].position;
            data[at] = std::move(data[from]);
            // Mark the slot only after its source has been read into from, or the cycle could not
            // be followed further.
            keyed[at].position = -1;
            at = from;
        }
        data[at] = std::move(held);
        keyed[at].position = -1;
    }
    // In debug builds this stops if the predicate and the keys disagree, for instance when only
    // one of them follows isDesc.
    Q_ASSERT(std::is_sorted(records.cbegin(), records.cend(), less));
    Q_UNUSED(less)
}

void DynaSorter::sort(QVector<VornData::Block> &records)
{
    // The default sortField 0 is in no list of supported ids, so an unconfigured sorter changes
    // nothing.
    if (blockSupports(sortField))
        sortRecords(
            records, [this](const VornData::Block &r) { return blockKey(r, sortField); },
            [this](const VornData::Block &a, const VornData::Block &b) { return compareBlock(a, b); });
}

void DynaSorter::sort(QVector<VornData::Index> &records)
{
    qDebug() << "sort Index,sortField:" << sortField;
    if (indexSupports(sortField))
        sortRecords(
            records, [this](const VornData::Index &r) { return indexKey(r, sortField); },
            [this](const VornData::Index &a, const VornData::Index &b) { return compareIndex(a, b); });
}

void DynaSorter::sort(QVector<VornData::SLStock> &records)
{
    if (slStockSupports(sortField))
        sortRecords(
            records, [this](const VornData::SLStock &r) { return slStockKey(r, sortField); },
            [this](const VornData::SLStock &a, const VornData::SLStock &b) { return compareSlStock(a, b); });
}

void DynaSorter::sort(QVector<VornData::Stock> &records)
{
    if (stockSupports(sortField))
        sortRecords(
            records, [this](const VornData::Stock &r) { return stockKey(r, sortField); },
            [this](const VornData::Stock &a, const VornData::Stock &b) { return compareStock(a, b); });
}

void DynaSorter::sort(QVector<VornData::Str_Stock> &records)
{
    if (allStockSupports(sortField))
        sortRecords(
            records, [this](const VornData::Str_Stock &r) { return allStockKey(r, sortField); },
            [this](const VornData::Str_Stock &a, const VornData::Str_Stock &b) { return compareAllStock(a, b); });
}

// An unsupported field gives false both ways round, which makes all records equivalent and keeps
// the predicate valid for a standard sort. The other compare functions work alike, each with its
// own gate and key function.
bool DynaSorter::compareAllStock(const VornData::Str_Stock &a, const VornData::Str_Stock &b) const
{
    return allStockSupports(sortField) && ordered(allStockKey(a, sortField), allStockKey(b, sortField));
}

bool DynaSorter::compareStock(const VornData::Stock &a, const VornData::Stock &b) const
{
    return stockSupports(sortField) && ordered(stockKey(a, sortField), stockKey(b, sortField));
}

bool DynaSorter::compareIndex(const VornData::Index &a, const VornData::Index &b) const
{
    return indexSupports(sortField) && ordered(indexKey(a, sortField), indexKey(b, sortField));
}

bool DynaSorter::compareSlStock(const VornData::SLStock &a, const VornData::SLStock &b) const
{
    return slStockSupports(sortField) && ordered(slStockKey(a, sortField), slStockKey(b, sortField));
}

bool DynaSorter::compareBlock(const VornData::Block &a, const VornData::Block &b) const
{
    return blockSupports(sortField) && ordered(blockKey(a, sortField), blockKey(b, sortField));
}

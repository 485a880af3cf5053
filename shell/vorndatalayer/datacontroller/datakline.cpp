/*
 * Turns bars into parallel columns and keeps both in step while a series is cut, joined or edited.
 * Data enters through the two-argument constructor or initFromBidKline(), and both finish in
 * resolveData(), which rebuilds the columns from the bars. The editing methods instead apply the
 * same index operation to the bars and to the columns through the small templates below, without
 * deriving anything again. A field added to the class therefore has to be added to those methods
 * too, or its length drifts from the rest.
 */
#include "datacontroller/datakline.h"

#include <algorithm>

namespace {

// Unsigned, so dividing and multiplying the uint32_t times stays in unsigned arithmetic.
constexpr auto kSecondsPerMinute = 60u;

// The text of a bar's trading day: its decimal digits, empty when not set.
std::string tradingDayText(uint32_t tradingDay)
{
    // Without this test an unset day would show up as the digits of the sentinel.
    if (tradingDay == VornData::kUnsetUInt)
        return std::string();
    return std::to_string(tradingDay);
}

// Copies a clipped slice of one vector, reading pos and len the way Qt's mid() does. A start
// beyond the end gives an empty result, and a negative len runs to the end.
template <typename T>
void sliceInto(const QVector<T> &from, int pos, int len, QVector<T> &to)
{
    const int n = from.size();
    if (pos > n) {
        to.clear();
        return;
    }
    // A negative pos uses up part of len before the vector starts. With n = 5, pos = -2 and len =
    // 4 the sum is 2, so the first two elements are taken; with len = 2 the sum is 0 and the
    // result is empty.
    if (pos < 0) {
        if (len < 0 || pos + len >= n) {
            to = from;
            return;
        }
        if (pos + len <= 0) {
            to.clear();
            return;
        }
        len = pos + len;
        pos = 0;
    } else if (len < 0 || len > n - pos) {
        // Comparing len with n - pos avoids the sum pos + len, which could overflow for a huge
        // len. With n = 5, pos = 3 and len = 10 this leaves len = 2.
        len = n - pos;
    }
    to = from.mid(pos, len);
}

// Erases the part of the range that lies inside the vector. With n = 5, pos = -1 and count = 3 the
// bounds become 0 and 2, so two elements go, not three.
template <typename T>
void removeFrom(QVector<T> &v, int pos, int count)
{
    const int n = v.size();
    if (count <= 0 || pos >= n || pos + count <= 0)
        return;
    const int first = std::max(pos, 0);
    const int last = std::min(pos + count, n);
    v.remove(first, last - first);
}

// Checks both indexes against this pair of vectors. The columns are public and may have been
// changed from outside, so a column that is too short is skipped instead of being indexed out of
// range.
template <typename T>
void setFrom(QVector<T> &to, int dst, const QVector<T> &from, int src)
{
    if (dst >= 0 && dst < to.size() && src >= 0 && src < from.size())
        to[dst] = from.at(src);
}

// Builds the bar of one finished minute. Fields not assigned here keep their unset sentinels, so
// the bar has no trading day and no high, open or low.
VornData::tagKlineInfo minuteBar(uint32_t minute, const VornData::tagKlineInfo &last, uint64_t volume,
                                 double preClose)
{
    VornData::tagKlineInfo bar;
    bar.updateTime = last.updateTime;
    // Start of the minute in seconds: an update time of 33925 falls in minute 565, which gives
    // 33900. The exact time of the last snapshot stays in updateTime.
    bar.upsertTime = minute * kSecondsPerMinute;
    bar.closePrice = last.closePrice;
    bar.volume = volume;
    bar.preClosePrice = preClose;
    return bar;
}

} // namespace

DataKLine::DataKLine() = default;

// In the initialiser list bars(bars) sets the member from the parameter of the same name.
// resolveData() reads the member, so it has to run after that.
DataKLine::DataKLine(const QVector<VornData::tagKlineInfo> &bars, const bool &flag)
    : bars(bars)
    , flag(flag)
{
    resolveData();
}

DataKLine::DataKLine(const DataKLine &other) = default;

DataKLine &DataKLine::operator=(const DataKLine &other) = default;

DataKLine::~DataKLine() = default;

// Adds to the end without sorting or dropping duplicates, and leaves flag as it was.
void DataKLine::append(const DataKLine &other)
{
    tradingDays += other.tradingDays;
    updateTimes += other.updateTimes;
    upsertTimes += other.upsertTimes;
    highPrices += other.highPrices;
    openPrices += other.openPrices;
    lowPrices += other.lowPrices;
    closePrices += other.closePrices;
    volumes += other.volumes;
    turnovers += other.turnovers;
    preClosePrices += other.preClosePrices;
    avgPrices += other.avgPrices;
    volumeBacks += other.volumeBacks;
    turnoverBacks += other.turnoverBacks;
    bars += other.bars;
}

// Leaves flag unchanged; just the vectors are emptied.
void DataKLine::clear()
{
    bars.clear();
    tradingDays.clear();
    updateTimes.clear();
    upsertTimes.clear();
    highPrices.clear();
    openPrices.clear();
    lowPrices.clear();
    closePrices.clear();
    volumes.clear();
    turnovers.clear();
    preClosePrices.clear();
    avgPrices.clear();
    volumeBacks.clear();
    turnoverBacks.clear();
}

void DataKLine::mid(int pos, int len, DataKLine &out) const
{
    // When out is this very series, the slices are read from a copy, so the source stays whole
    // while the members are overwritten.
    if (&out == this) {
        DataKLine copy(*this);
        copy.mid(pos, len, out);
        return;
    }
    sliceInto(bars, pos, len, out.bars);
    sliceInto(tradingDays, pos, len, out.tradingDays);
    sliceInto(updateTimes, pos, len, out.updateTimes);
    sliceInto(upsertTimes, pos, len, out.upsertTimes);
    sliceInto(highPrices, pos, len, out.highPrices);
    sliceInto(openPrices, pos, len, out.openPrices);
    sliceInto(lowPrices, pos, len, out.lowPrices);
    sliceInto(closePrices, pos, len, out.closePrices);
    sliceInto(volumes, pos, len, out.volumes);
    sliceInto(turnovers, pos, len, out.turnovers);
    sliceInto(preClosePrices, pos, len, out.preClosePrices);
    sliceInto(avgPrices, pos, len, out.avgPrices);
    sliceInto(volumeBacks, pos, len, out.volumeBacks);
    sliceInto(turnoverBacks, pos, len, out.turnoverBacks);
    out.flag = flag;
}

void DataKLine::remove(int pos, int count)
{
    removeFrom(bars, pos, count);
    removeFrom(tradingDays, pos, count);
    removeFrom(updateTimes, pos, count);
    removeFrom(upsertTimes, pos, count);
    removeFrom(highPrices, pos, count);
    removeFrom(openPrices, pos, count);
    removeFrom(lowPrices, pos, count);
    removeFrom(closePrices, pos, count);
    removeFrom(volumes, pos, count);
    removeFrom(turnovers, pos, count);
    removeFrom(preClosePrices, pos, count);
    removeFrom(avgPrices, pos, count);
    removeFrom(volumeBacks, pos, count);
    removeFrom(turnoverBacks, pos, count);
}

void DataKLine::resize(int count)
{
    // A negative count is treated as 0 and empties the series.
    count = std::max(count, 0);
    bars.resize(count);
    tradingDays.resize(count);
    for (QVector<double> *column : {&updateTimes, &upsertTimes, &highPrices, &openPrices, &lowPrices,
                                    &closePrices, &volumes, &turnovers, &preClosePrices, &avgPrices,
                                    &volumeBacks, &turnoverBacks}) {
        column->resize(count);
    }
}

// The bars decide whether the indexes are valid; setFrom() then checks again for each column. flag
// is not copied.
void DataKLine::set(int dst, int src, const DataKLine &other)
{
    if (dst < 0 || dst >= bars.size() || src < 0 || src >= other.bars.size())
        return;
    setFrom(bars, dst, other.bars, src);
    setFrom(tradingDays, dst, other.tradingDays, src);
    setFrom(updateTimes, dst, other.updateTimes, src);
    setFrom(upsertTimes, dst, other.upsertTimes, src);
    setFrom(highPrices, dst, other.highPrices, src);
    setFrom(openPrices, dst, other.openPrices, src);
    setFrom(lowPrices, dst, other.lowPrices, src);
    setFrom(closePrices, dst, other.closePrices, src);
    setFrom(volumes, dst, other.volumes, src);
    setFrom(turnovers, dst, other.turnovers, src);
    setFrom(preClosePrices, dst, other.preClosePrices, src);
    setFrom(avgPrices, dst, other.avgPrices, src);
    setFrom(volumeBacks, dst, other.volumeBacks, src);
    setFrom(turnoverBacks, dst, other.turnoverBacks, src);
}

// Groups consecutive snapshots by minute, so the input has to be in time order: a minute that
// comes back after another one gets a second bar. Snapshots at 33900, 33925 and 33960 with volumes
// 100, 50 and 30 give a bar for 33900 with volume 150 and one for 33960 with volume 30.
void DataKLine::initFromBidKline(const QVector<VornData::tagKlineInfo> &snapshots)
{
    if (snapshots.isEmpty())
        return;

    // Taken once from the first snapshot and given to all the bars, whatever later snapshots
    // carry.
    const double preClose = snapshots.first().preClosePrice;
    QVector<VornData::tagKlineInfo> minutes;
    uint32_t minute = 0; // 0: no minute begun yet
    uint64_t volumeSum = 0;
    for (int i = 0; i < snapshots.size(); ++i) {
        const VornData::tagKlineInfo &snapshot = snapshots.at(i);
        const uint32_t k = snapshot.updateTime / kSecondsPerMinute;
        if (k != minute) {
            if (minute != 0) {
                // The minute has changed, so the snapshot before this one closed the previous
                // minute. The index i - 1 is valid because a begun minute means an earlier
                // snapshot was read.
                minutes.append(minuteBar(minute, snapshots.at(i - 1), volumeSum, preClose));
                volumeSum = 0;
            }
            minute = k;
        }
        // A snapshot without a volume adds nothing rather than wrapping the sum.
        if (snapshot.volume != VornData::kUnsetUInt64)
            volumeSum += snapshot.volume;
    }
    // The loop stores a minute when the next one begins, so the last minute has to be stored here.
    if (minute != 0)
        minutes.append(minuteBar(minute, snapshots.last(), volumeSum, preClose));

    // Assigned after the last read of snapshots, so a caller may pass this series' own bars.
    bars = minutes;
    resolveData();
}

// Makes the columns match the bars again. Code that changes bars directly leaves the columns
// stale, since this method is private.
void DataKLine::resolveData()
{
    const int n = bars.size();
    tradingDays.resize(n);
    for (QVector<double> *column : {&updateTimes, &upsertTimes, &highPrices, &openPrices, &lowPrices,
                                    &closePrices, &volumes, &turnovers, &preClosePrices, &avgPrices,
                                    &volumeBacks, &turnoverBacks}) {
        column->resize(n);
    }
    for (int i = 0; i < n; ++i) {
        const VornData::tagKlineInfo &bar = bars.at(i);
        tradingDays[i] = tradingDayText(bar.tradingDay);
        // Unset values are converted like any others, so a column holds the sentinel as a double
        // and a reader has to test for it.
        updateTimes[i] = static_cast<double>(bar.updateTime);
        upsertTimes[i] = static_cast<double>(bar.upsertTime);
        highPrices[i] = bar.highPrice;
        openPrices[i] = bar.openPrice;
        lowPrices[i] = bar.lowPrice;
        closePrices[i] = bar.closePrice;
        // A double holds whole numbers exactly up to 2^53; larger volumes are rounded here, while
        // the bar keeps the exact value.
        volumes[i] = static_cast<double>(bar.volume);
        turnovers[i] = bar.turnover;
        preClosePrices[i] = bar.preClosePrice;
        avgPrices[i] = bar.avgPrice;
        volumeBacks[i] = bar.volumeBack;
        turnoverBacks[i] = bar.turnoverBack;
    }
}

// Sorts 5,000 full quotes by a few field ids and compares each sort with
// sorting an array of positions by the same member, measured in the same run.

#include "sorter/dynasorter.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

constexpr auto kRecords = 5000;
constexpr auto kRounds = 50;

QVector<VornData::Str_Stock> makeQuotes()
{
    // The fixed seed gives the same quotes in each run, so figures from separate runs sort the
    // same data.
    QRandomGenerator rng(20240105);
    QVector<VornData::Str_Stock> quotes(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        VornData::Str_Stock &s = quotes[i];
        s.code = "sh" + std::to_string(600000 + i);
        s.name = "股票" + std::to_string(i);
        s.lastPrice = rng.generateDouble() * 100.0;
        s.riseFallRate = rng.generateDouble() * 20.0 - 10.0;
        s.turnover = rng.generateDouble() * 1e9;
        s.volume = static_cast<int64_t>(rng.bounded(100000000));
        // Positions 0, 17, 34 up to 4998 lose their price, 295 of the 5,000. The price is drawn
        // first and then overwritten, so the draws for the other fields don't shift.
        if (i % 17 == 0)
            s.lastPrice = VornData::kUnsetDouble;
    }
    return quotes;
}

// Only the int positions move and the quotes stay in place; key runs twice for each comparison.
template <typename Key>
double positionSortMs(const QVector<VornData::Str_Stock> &quotes, Key key, bool desc)
{
    QElapsedTimer timer;
    qint64 total = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<int> order(static_cast<size_t>(quotes.size()));
        std::iota(order.begin(), order.end(), 0);
        const VornData::Str_Stock *data = quotes.constData();
        // Started after the positions are filled, so allocation and iota stay out of the total.
        timer.start();
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            // Descending swaps the operands instead of negating the result: equal keys must
            // compare false both ways, or std::sort has undefined behaviour.
            return desc ? key(data[b]) < key(data[a]) : key(data[a]) < key(data[b]);
        });
        total += timer.nsecsElapsed();
    }
    return total / 1e6 / kRounds;
}

double sorterMs(const QVector<VornData::Str_Stock> &quotes, uint32_t field, bool desc)
{
    QElapsedTimer timer;
    qint64 total = 0;
    DynaSorter sorter;
    sorter.setSortIndicator(field, desc);
    for (int round = 0; round < kRounds; ++round) {
        QVector<VornData::Str_Stock> copy = quotes;
        // QVector copies share their data until written to. Detaching here makes the deep copy
        // before the clock starts; each round then sorts the original order again.
        copy.detach();
        timer.start();
        sorter.sort(copy);
        total += timer.nsecsElapsed();
    }
    return total / 1e6 / kRounds;
}

} // namespace

int main()
{
    const QVector<VornData::Str_Stock> quotes = makeQuotes();
    struct Case
    {
        const char *name;
        uint32_t field;
        // Filled while the array is initialised, so all position sorts finish before the first
        // sorter run. The key must read the member that the field id selects, or the ratio
        // compares different sorts.
        double baseline;
    };
    const Case cases[] = {
        {"3 last price", 3, positionSortMs(quotes, [](const VornData::Str_Stock &s) {
             // An unset price counts as 0.0, which puts it at the end in descending order.
             return s.lastPrice == VornData::kUnsetDouble ? 0.0 : s.lastPrice;
         }, true)},
        {"6 rise-fall rate", 6, positionSortMs(quotes, [](const VornData::Str_Stock &s) { return s.riseFallRate; }, true)},
        {"9 volume", 9, positionSortMs(quotes, [](const VornData::Str_Stock &s) { return static_cast<uint64_t>(s.volume); }, true)},
        {"10 turnover", 10, positionSortMs(quotes, [](const VornData::Str_Stock &s) { return s.turnover; }, true)},
    };
    std::printf("%d full quotes, %d rounds, descending\n", kRecords, kRounds);
    std::printf("%-18s %14s %14s %8s\n", "field", "sorter ms", "positions ms", "ratio");
    for (const Case &c : cases) {
        const double ms = sorterMs(quotes, c.field, true);
        // A ratio above 1 means the sorter is slower: 3 ms against 2 ms prints 1.50.
        std::printf("%-18s %14.3f %14.3f %8.2f\n", c.name, ms, c.baseline, ms / c.baseline);
    }
    return 0;
}

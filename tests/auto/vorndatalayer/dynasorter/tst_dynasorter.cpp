/*
 * Checks DynaSorter against a second, independent statement of its ordering rules for five record
 * types: Str_Stock, Stock, Index, SLStock and Block. The column tables pair a field id with a
 * function that turns a record into one comparable number, and the random builders fill records
 * with ordinary values, not-set marks, NaN and infinities. checkSortsAreOrderedPermutations joins
 * the two: it sorts by id, then walks the result with the key function. The remaining tests pin
 * single rules on lists of a few records, where the expected order can be worked out by hand.
 * Records carry their starting position as their code, so an order is compared as a list of codes.
 */
#include "sorter/dynasorter.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>

using namespace VornData;

namespace {

// DBL_MAX is a finite number, so a finiteness test alone does not recognise it as not set.
constexpr double kUnset = DBL_MAX;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The test's own reading of what a field id sorts by, as one long double
// (wide enough for every 64-bit value): for the full quote, the stock and the
// index a not-set value is 0; for the plate and the stock-list row it is the
// largest of its type. Anything not finite is not set.
long double zeroIfUnset(double v)
{
    // Both tests are needed, as DBL_MAX passes isfinite. 10.5 stays 10.5, while DBL_MAX, NaN and
    // either infinity become 0 and so land between the negative and the positive values.
    return (v == kUnset || !std::isfinite(v)) ? 0.0L : static_cast<long double>(v);
}

long double largestIfUnset(double v)
{
    // DBL_MAX needs no test of its own here because it is already the value wanted. Negative
    // infinity also becomes DBL_MAX, so it sorts with the largest values and not with the
    // smallest.
    return std::isfinite(v) ? static_cast<long double>(v) : static_cast<long double>(kUnset);
}

// std::function gives lambdas of different types, with or without captures, one type that fits in
// a list.
template <typename T>
using Key = std::function<long double(const T &)>;

// The id goes to setSortIndicator and the key judges the result, so a wrong pairing here shows up
// as a column out of order.
template <typename T>
struct Column
{
    uint32_t id;
    Key<T> key;
};

// Several ids share one member and must give equivalent orders: 8 and 27 both read amplitude, 6
// and 101 riseFallRate, 10 and 104 turnover, 9 and 108 volume. An id listed here must not also
// stand in the rows of unsupportedFieldsKeepTheElements_data.
QList<Column<Str_Stock>> allStockColumns()
{
    // The member pointer is captured by value, so the returned function stays valid after this
    // helper has gone out of scope.
    auto d = [](double Str_Stock::*m) { return [m](const Str_Stock &s) { return zeroIfUnset(s.*m); }; };
    // Volume is ordered as an unsigned number, with -1 taken out first as the not-set mark. Any
    // other negative wraps: -5 becomes 18446744073709551611 and sorts above every non-negative
    // volume.
    auto volume = [](const Str_Stock &s) {
        return s.volume == -1 ? 0.0L : static_cast<long double>(static_cast<uint64_t>(s.volume));
    };
    // The same rule in 32 bits. The cast to uint32_t has to come before the widening, so that -2
    // gives 4294967294 and not -2.
    auto count = [](int32_t Str_Stock::*m) {
        return [m](const Str_Stock &s) {
            return s.*m == -1 ? 0.0L : static_cast<long double>(static_cast<uint32_t>(s.*m));
        };
    };
    // Share counts keep their sign and use LLONG_MAX as the not-set mark, so -5 sorts below a
    // count that is not set, which reads as 0.
    auto shares = [](int64_t Str_Stock::*m) {
        return [m](const Str_Stock &s) { return s.*m == LLONG_MAX ? 0.0L : static_cast<long double>(s.*m); };
    };
    return {
        {1, d(&Str_Stock::highestPrice)}, {2, d(&Str_Stock::lowestPrice)}, {3, d(&Str_Stock::lastPrice)},
        {5, d(&Str_Stock::riseFall)}, {6, d(&Str_Stock::riseFallRate)}, {7, d(&Str_Stock::buyPrice1)},
        {8, d(&Str_Stock::amplitude)}, {9, volume}, {10, d(&Str_Stock::turnover)},
        {12, d(&Str_Stock::turnoverRate)}, {13, d(&Str_Stock::preClosePrice)}, {14, d(&Str_Stock::openPrice)},
        {18, d(&Str_Stock::ratio)}, {19, d(&Str_Stock::committee)}, {21, d(&Str_Stock::pbv)},
        {22, shares(&Str_Stock::totStock)}, {23, shares(&Str_Stock::cirStock)}, {24, d(&Str_Stock::totValue)},
        {25, d(&Str_Stock::cirValue)}, {27, d(&Str_Stock::amplitude)}, {28, d(&Str_Stock::speedRate)},
        {29, d(&Str_Stock::threeRate)}, {31, d(&Str_Stock::threeTuvRate)}, {32, d(&Str_Stock::fiveTuvRate)},
        {33, d(&Str_Stock::ped)}, {34, d(&Str_Stock::fiveRate)}, {101, d(&Str_Stock::riseFallRate)},
        {104, d(&Str_Stock::turnover)}, {105, d(&Str_Stock::totValue)}, {106, d(&Str_Stock::cirValue)},
        {108, volume}, {109, count(&Str_Stock::rise)}, {110, count(&Str_Stock::fall)},
        {111, d(&Str_Stock::speedRate)}, {112, d(&Str_Stock::threeRate)}, {117, d(&Str_Stock::fiveRate)},
    };
}

// Follows the rules of the full quote for ids 1 to 34, without the ids from 101 up and without the
// rise and fall counts.
QList<Column<Stock>> stockColumns()
{
    auto d = [](double Stock::*m) { return [m](const Stock &s) { return zeroIfUnset(s.*m); }; };
    auto shares = [](int64_t Stock::*m) {
        return [m](const Stock &s) { return s.*m == LLONG_MAX ? 0.0L : static_cast<long double>(s.*m); };
    };
    return {
        {1, d(&Stock::highestPrice)}, {2, d(&Stock::lowestPrice)}, {3, d(&Stock::lastPrice)},
        {5, d(&Stock::riseFall)}, {6, d(&Stock::riseFallRate)}, {7, d(&Stock::buyPrice1)},
        {8, d(&Stock::amplitude)},
        {9, [](const Stock &s) {
             // Without the test for -1 the cast would turn a volume that is not set into
             // 18446744073709551615, the largest key instead of the smallest.
             return s.volume == -1 ? 0.0L : static_cast<long double>(static_cast<uint64_t>(s.volume));
         }},
        {10, d(&Stock::turnover)}, {12, d(&Stock::turnoverRate)}, {13, d(&Stock::preClosePrice)},
        {14, d(&Stock::openPrice)}, {18, d(&Stock::ratio)}, {19, d(&Stock::committee)}, {21, d(&Stock::pbv)},
        {22, shares(&Stock::totStock)}, {23, shares(&Stock::cirStock)}, {24, d(&Stock::totValue)},
        {25, d(&Stock::cirValue)}, {27, d(&Stock::amplitude)}, {28, d(&Stock::speedRate)},
        {29, d(&Stock::threeRate)}, {31, d(&Stock::threeTuvRate)}, {32, d(&Stock::fiveTuvRate)},
        {33, d(&Stock::ped)}, {34, d(&Stock::fiveRate)},
    };
}

// The index columns are all doubles, so the one rule of zeroIfUnset covers the table.
QList<Column<Index>> indexColumns()
{
    auto d = [](double Index::*m) { return [m](const Index &s) { return zeroIfUnset(s.*m); }; };
    return {
        {1, d(&Index::highestPrice)}, {2, d(&Index::lowestPrice)}, {3, d(&Index::lastPrice)},
        {5, d(&Index::riseFall)}, {6, d(&Index::riseFallRate)}, {10, d(&Index::turnover)},
        {13, d(&Index::preClosePrice)}, {14, d(&Index::openPrice)},
    };
}

// Here a value that is not set counts as the largest, so it comes last ascending and first
// descending, the reverse of its usual place in a stock list of positive prices.
QList<Column<SLStock>> slStockColumns()
{
    auto d = [](double SLStock::*m) { return [m](const SLStock &s) { return largestIfUnset(s.*m); }; };
    return {
        {3, d(&SLStock::lastPrice)}, {5, d(&SLStock::riseFall)}, {6, d(&SLStock::riseFallRate)},
        {10, d(&SLStock::turnover)}, {12, d(&SLStock::turnoverRate)},
    };
}

// The plate has no special case for -1. A volume of -1 wraps to 18446744073709551615 and sorts as
// the largest, while rise and fall stay signed, so a count of -1 sorts below 0.
QList<Column<Block>> blockColumns()
{
    auto d = [](double Block::*m) { return [m](const Block &s) { return largestIfUnset(s.*m); }; };
    return {
        {101, d(&Block::riseFallRate)}, {104, d(&Block::turnover)}, {105, d(&Block::totValue)},
        {106, d(&Block::cirValue)},
        {108, [](const Block &s) { return static_cast<long double>(static_cast<uint64_t>(s.volume)); }},
        {109, [](const Block &s) { return static_cast<long double>(s.rise); }},
        {110, [](const Block &s) { return static_cast<long double>(s.fall); }},
        {111, d(&Block::speedRate)}, {112, d(&Block::threeRate)}, {117, d(&Block::fiveRate)},
    };
}

// A double as quotes deliver it: often a rate over a divisor that may be
// zero, not set or negative, so NaN and both infinities turn up.
double quoteDouble(QRandomGenerator &rng)
{
    // The divisors steer the quotient: either zero gives an infinity, or NaN when the numerator is
    // 0 too, kUnset gives a value next to zero, and 1e-300 gives huge but finite values such as
    // 2e300.
    static const double divisors[] = {0.0, -0.0, kUnset, 12.5, -3.0, 1e-300};
    // Cases 5 to 7 fall to the default, so three draws in eight are plain values between -100 and
    // 100. Case 1 yields whole numbers from -10 to 9, which makes equal keys common in a list of
    // 300.
    switch (rng.bounded(8)) {
    case 0: return kUnset;
    case 1: return rng.bounded(20) - 10.0;
    case 2: return (rng.bounded(5) - 2.0) / divisors[rng.bounded(6)];
    case 3: return kNaN;
    case 4: return rng.bounded(2) ? kInf : -kInf;
    default: return rng.generateDouble() * 200.0 - 100.0;
    }
}

// The caller passes the mark its field uses, -1 for a volume and LLONG_MAX for a share count. A
// quarter of the draws are that mark and another quarter lie between -999 and 0.
int64_t quoteInt64(QRandomGenerator &rng, int64_t unset)
{
    switch (rng.bounded(4)) {
    case 0: return unset;
    case 1: return -static_cast<int64_t>(rng.bounded(1000));
    // The random shift spreads the values over all magnitudes: a shift of 63 leaves 0 or 1, while
    // a shift of 0 keeps all 64 bits and can come out negative.
    default: return static_cast<int64_t>(rng.generate64() >> rng.bounded(64));
    }
}

// A quarter of the draws are -1 outright. The others run from -20 to 179, so negatives apart from
// the mark reach the unsigned reading of the counts as well.
int32_t quoteInt32(QRandomGenerator &rng)
{
    return rng.bounded(4) == 0 ? -1 : static_cast<int32_t>(rng.bounded(200)) - 20;
}

// A member that backs a column must be in the list passed here. Left out, it would keep the value
// each record was built with, the keys would all be equal and any order would pass the check.
template <typename T>
void fillDoubles(T &r, QRandomGenerator &rng, std::initializer_list<double T::*> members)
{
    for (double T::*m : members)
        r.*m = quoteDouble(rng);
}

// The code is the position in the input and therefore unique, which lets the checks tell records
// apart even when their sort keys are equal.
Str_Stock randomAllStock(QRandomGenerator &rng, int i)
{
    Str_Stock s;
    s.code = std::to_string(i);
    fillDoubles(s, rng, {&Str_Stock::highestPrice, &Str_Stock::lowestPrice, &Str_Stock::lastPrice,
                         &Str_Stock::riseFall, &Str_Stock::riseFallRate, &Str_Stock::buyPrice1,
                         &Str_Stock::amplitude, &Str_Stock::turnover, &Str_Stock::turnoverRate,
                         &Str_Stock::preClosePrice, &Str_Stock::openPrice, &Str_Stock::ratio,
                         &Str_Stock::committee, &Str_Stock::pbv, &Str_Stock::totValue, &Str_Stock::cirValue,
                         &Str_Stock::speedRate, &Str_Stock::threeRate, &Str_Stock::threeTuvRate,
                         &Str_Stock::fiveTuvRate, &Str_Stock::ped, &Str_Stock::fiveRate});
    // The marks given here have to agree with those the column keys test for, or the not-set
    // branch would hardly be exercised.
    s.volume = quoteInt64(rng, -1);
    s.totStock = quoteInt64(rng, LLONG_MAX);
    s.cirStock = quoteInt64(rng, LLONG_MAX);
    s.rise = quoteInt32(rng);
    s.fall = quoteInt32(rng);
    return s;
}

Stock randomStock(QRandomGenerator &rng, int i)
{
    Stock s;
    s.code = std::to_string(i);
    fillDoubles(s, rng, {&Stock::highestPrice, &Stock::lowestPrice, &Stock::lastPrice, &Stock::riseFall,
                         &Stock::riseFallRate, &Stock::buyPrice1, &Stock::amplitude, &Stock::turnover,
                         &Stock::turnoverRate, &Stock::preClosePrice, &Stock::openPrice, &Stock::ratio,
                         &Stock::committee, &Stock::pbv, &Stock::totValue, &Stock::cirValue, &Stock::speedRate,
                         &Stock::threeRate, &Stock::threeTuvRate, &Stock::fiveTuvRate, &Stock::ped,
                         &Stock::fiveRate});
    s.volume = quoteInt64(rng, -1);
    s.totStock = quoteInt64(rng, LLONG_MAX);
    s.cirStock = quoteInt64(rng, LLONG_MAX);
    return s;
}

Index randomIndex(QRandomGenerator &rng, int i)
{
    Index s;
    s.code = std::to_string(i);
    fillDoubles(s, rng, {&Index::highestPrice, &Index::lowestPrice, &Index::lastPrice, &Index::riseFall,
                         &Index::riseFallRate, &Index::turnover, &Index::preClosePrice, &Index::openPrice});
    return s;
}

SLStock randomSlStock(QRandomGenerator &rng, int i)
{
    SLStock s;
    s.code = std::to_string(i);
    fillDoubles(s, rng, {&SLStock::lastPrice, &SLStock::riseFall, &SLStock::riseFallRate, &SLStock::turnover,
                         &SLStock::turnoverRate});
    return s;
}

Block randomBlock(QRandomGenerator &rng, int i)
{
    Block s;
    s.code = std::to_string(i);
    fillDoubles(s, rng, {&Block::riseFallRate, &Block::turnover, &Block::totValue, &Block::cirValue,
                         &Block::speedRate, &Block::threeRate, &Block::fiveRate});
    // For a plate -1 is an ordinary input, not a mark: it tests the wrap to the largest unsigned
    // volume.
    s.volume = quoteInt64(rng, -1);
    s.rise = quoteInt32(rng);
    s.fall = quoteInt32(rng);
    return s;
}

// Keeps the order of the records, so the result shows where each one ended up.
template <typename T>
QStringList codes(const QVector<T> &records)
{
    QStringList out;
    for (const T &r : records)
        out << QString::fromStdString(r.code);
    return out;
}

// Sorts by every column both ways and checks the result is a permutation of
// the input ordered by the column's key.
template <typename T, typename Make>
void checkSortsAreOrderedPermutations(const QList<Column<T>> &columns, Make make, int count, quint32 seed)
{
    // A fixed seed makes a failure repeatable. One input serves all columns and both directions.
    QRandomGenerator rng(seed);
    QVector<T> input;
    for (int i = 0; i < count; ++i)
        input.append(make(rng, i));
    QStringList inputCodes = codes(input);
    // Sorted as text, so "10" comes before "2". That does no harm, since the codes after the sort
    // are ordered the same way before the two lists are compared.
    inputCodes.sort();

    for (const Column<T> &column : columns) {
        for (bool desc : {false, true}) {
            // Each pass starts from the unsorted input again, so an id that is silently ignored
            // cannot profit from the order left by the pass before.
            QVector<T> records = input;
            DynaSorter sorter;
            sorter.setSortIndicator(column.id, desc);
            sorter.sort(records);

            QStringList sortedCodes = codes(records);
            sortedCodes.sort();
            // Comparing sorted lists also catches a record that was duplicated over another, which
            // a size check would miss. On failure the macro returns from this helper alone: the
            // test counts as failed, but the caller goes on with its next record type.
            QVERIFY2(sortedCodes == inputCodes, qPrintable(QStringLiteral("field %1 lost records").arg(column.id)));
            for (int i = 1; i < records.size(); ++i) {
                const long double prev = column.key(records.at(i - 1));
                const long double next = column.key(records.at(i));
                // Equal keys pass in both directions, so the order among ties is left open and the
                // sort need not be stable.
                const bool ordered = desc ? prev >= next : prev <= next;
                QVERIFY2(ordered, qPrintable(QStringLiteral("field %1 %2 out of order at %3")
                                                 .arg(column.id)
                                                 .arg(desc ? "desc" : "asc")
                                                 .arg(i)));
            }
        }
    }
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot ending in _data
// supplies the rows for the slot it is named after. The tests share no members; each builds its
// own sorter and records.
class tst_DynaSorter : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void unsetLastPriceDescending();
    void unsetVolumeAscending();
    void slStockTurnoverColumns();
    void countsOfThePlate();
    void sharesNotSetCountAsZero();
    void notFiniteCountsAsNotSet();
    void unsupportedFieldsKeepTheElements_data();
    void unsupportedFieldsKeepTheElements();
    void indexSortWritesItsDebugLine();
    void sortDetachesFromCopies();
    void sortsAreOrderedPermutations();
};

void tst_DynaSorter::defaults()
{
    const DynaSorter sorter;
    QCOMPARE(sorter.sortField, uint32_t(0));
    QVERIFY(sorter.isDesc);
    DynaSorter other;
    // Both values differ from the defaults, 0 and descending, so an assignment that dropped either
    // of them would be noticed.
    other.setSortIndicator(27, false);
    DynaSorter assigned;
    assigned = other;
    QCOMPARE(assigned.sortField, uint32_t(27));
    QVERIFY(!assigned.isDesc);
}

void tst_DynaSorter::unsetLastPriceDescending()
{
    // With the middle price not set, the first three types read 10.5, 0 and 9.8, which descending
    // gives 0, 2, 1. The stock-list row reads it as DBL_MAX, which gives 1, 0, 2.
    const double prices[] = {10.5, kUnset, 9.8};
    DynaSorter sorter;
    sorter.setSortIndicator(3, true);

    QVector<Str_Stock> all(3);
    QVector<Stock> stocks(3);
    QVector<Index> indexes(3);
    QVector<SLStock> rows(3);
    for (int i = 0; i < 3; ++i) {
        all[i].code = stocks[i].code = indexes[i].code = rows[i].code = std::to_string(i);
        all[i].lastPrice = stocks[i].lastPrice = indexes[i].lastPrice = rows[i].lastPrice = prices[i];
    }
    sorter.sort(all);
    sorter.sort(stocks);
    // The expected message has to be announced before the sort that writes it. The text must match
    // exactly, and the test fails if it does not arrive.
    QTest::ignoreMessage(QtDebugMsg, "sort Index,sortField: 3");
    sorter.sort(indexes);
    sorter.sort(rows);
    const QStringList unsetAsZero = {"0", "2", "1"};
    QCOMPARE(codes(all), unsetAsZero);
    QCOMPARE(codes(stocks), unsetAsZero);
    QCOMPARE(codes(indexes), unsetAsZero);
    QCOMPARE(codes(rows), (QStringList{"1", "0", "2"}));
}

void tst_DynaSorter::unsetVolumeAscending()
{
    // Stocks read these as 500, 0 and 20, giving 1, 2, 0. The plate reads -1 as the largest
    // unsigned value, giving 2, 0, 1.
    const int64_t volumes[] = {500, -1, 20};
    QVector<Stock> stocks(3);
    QVector<Str_Stock> all(3);
    QVector<Block> blocks(3);
    for (int i = 0; i < 3; ++i) {
        stocks[i].code = all[i].code = blocks[i].code = std::to_string(i);
        stocks[i].volume = all[i].volume = blocks[i].volume = volumes[i];
    }
    DynaSorter sorter;
    sorter.setSortIndicator(9, false);
    sorter.sort(stocks);
    sorter.sort(all);
    // The plate's volume has id 108; id 9 is not among its columns.
    sorter.setSortIndicator(108, false);
    sorter.sort(blocks);
    QCOMPARE(codes(stocks), (QStringList{"1", "2", "0"}));
    QCOMPARE(codes(all), (QStringList{"1", "2", "0"}));
    QCOMPARE(codes(blocks), (QStringList{"2", "0", "1"}));
}

void tst_DynaSorter::slStockTurnoverColumns()
{
    // The two members are filled so that each column gives its own order. The second sort starts
    // from 1, 2, 0, so an id 12 that was ignored or that read turnover would leave that order
    // standing.
    QVector<SLStock> rows(3);
    const double turnovers[] = {3.0, 1.0, 2.0};
    const double rates[] = {1.0, 2.0, 3.0};
    for (int i = 0; i < 3; ++i) {
        rows[i].code = std::to_string(i);
        rows[i].turnover = turnovers[i];
        rows[i].turnoverRate = rates[i];
    }
    DynaSorter sorter;
    sorter.setSortIndicator(10, false);
    sorter.sort(rows);
    QCOMPARE(codes(rows), (QStringList{"1", "2", "0"}));
    sorter.setSortIndicator(12, false);
    sorter.sort(rows);
    QCOMPARE(codes(rows), (QStringList{"0", "1", "2"}));
}

void tst_DynaSorter::countsOfThePlate()
{
    // Ascending, both types give 1, 2, 0 but for different reasons. Read as plain unsigned, the -1
    // of the full quote would be 4294967295 and come last.
    const int32_t rises[] = {5, -1, 3};
    QVector<Block> blocks(3);
    QVector<Str_Stock> all(3);
    for (int i = 0; i < 3; ++i) {
        blocks[i].code = all[i].code = std::to_string(i);
        blocks[i].rise = all[i].rise = rises[i];
    }
    DynaSorter sorter;
    sorter.setSortIndicator(109, false);
    sorter.sort(blocks);
    sorter.sort(all);
    QCOMPARE(codes(blocks), (QStringList{"1", "2", "0"})); // -1 is the smallest int
    QCOMPARE(codes(all), (QStringList{"1", "2", "0"}));    // -1 counts as 0
    // Descending, the keys of the full quote are 5, 3 and 0, which puts the count that is not set
    // at the end.
    sorter.setSortIndicator(109, true);
    sorter.sort(all);
    QCOMPARE(codes(all), (QStringList{"0", "2", "1"}));
}

void tst_DynaSorter::sharesNotSetCountAsZero()
{
    // Descending the keys are 100, 0 and -5, hence 1, 0, 2. Taken as a number LLONG_MAX would
    // lead, and an unsigned reading would put -5 ahead of 100.
    const int64_t shares[] = {LLONG_MAX, 100, -5};
    QVector<Str_Stock> all(3);
    for (int i = 0; i < 3; ++i) {
        all[i].code = std::to_string(i);
        all[i].totStock = shares[i];
    }
    DynaSorter sorter;
    sorter.setSortIndicator(22, true);
    sorter.sort(all);
    QCOMPARE(codes(all), (QStringList{"1", "0", "2"}));
}

void tst_DynaSorter::notFiniteCountsAsNotSet()
{
    // NaN compares false with everything, which breaks the strict weak ordering std::sort relies
    // on, so it has to be replaced before comparing. The three values that are not finite tie at
    // 0, so only the first two places are fixed.
    const double amplitudes[] = {5.0, kNaN, kInf, -kInf, 2.0};
    QVector<Str_Stock> all(5);
    for (int i = 0; i < 5; ++i) {
        all[i].code = std::to_string(i);
        all[i].amplitude = amplitudes[i];
    }
    DynaSorter sorter;
    sorter.setSortIndicator(8, true);
    sorter.sort(all);
    QCOMPARE(codes(all).mid(0, 2), (QStringList{"0", "4"}));

    // For the plate NaN and negative infinity both count as DBL_MAX. Ascending they share the last
    // two places in either order, after 1.0 and 3.0.
    const double rates[] = {1.0, kNaN, 3.0, -kInf};
    QVector<Block> blocks(4);
    for (int i = 0; i < 4; ++i) {
        blocks[i].code = std::to_string(i);
        blocks[i].riseFallRate = rates[i];
    }
    sorter.setSortIndicator(101, false);
    sorter.sort(blocks);
    QCOMPARE(codes(blocks).mid(0, 2), (QStringList{"0", "2"}));
}

void tst_DynaSorter::unsupportedFieldsKeepTheElements_data()
{
    QTest::addColumn<uint>("field");
    // None of these ids appears in a column table above. 0 is the sorter's default field, and
    // 4000000000 does not fit a signed 32-bit integer, so it also checks that the id stays
    // unsigned.
    for (uint field : {0u, 4u, 11u, 15u, 16u, 17u, 20u, 26u, 30u, 35u, 36u, 102u, 103u, 107u, 113u, 114u,
                       115u, 116u, 118u, 119u, 4000000000u})
        QTest::newRow(qPrintable(QString::number(field))) << field;
}

void tst_DynaSorter::unsupportedFieldsKeepTheElements()
{
    QFETCH(uint, field);
    // The field doubles as the seed, so every row has its own repeatable records.
    QRandomGenerator rng(field);
    QVector<Str_Stock> all;
    QVector<Block> blocks;
    QVector<Index> indexes;
    for (int i = 0; i < 20; ++i) {
        all.append(randomAllStock(rng, i));
        blocks.append(randomBlock(rng, i));
        indexes.append(randomIndex(rng, i));
    }
    const QStringList before = codes(all);
    DynaSorter sorter;
    sorter.setSortIndicator(field, false);
    sorter.sort(all);
    sorter.sort(blocks);
    // The debug line is expected for an unsupported id too, with the number printed as unsigned.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("sort Index,sortField: %1").arg(field)));
    sorter.sort(indexes);
    // No order is asserted for an unsupported id, only that the elements survive: by code for the
    // full quote and by number for the plates and indexes.
    QStringList after = codes(all);
    after.sort();
    QStringList expected = before;
    expected.sort();
    QCOMPARE(after, expected);
    QCOMPARE(blocks.size(), 20);
    QCOMPARE(indexes.size(), 20);
}

void tst_DynaSorter::indexSortWritesItsDebugLine()
{
    // An empty list still produces the debug line, so the message does not depend on there being
    // anything to sort.
    QVector<Index> none;
    DynaSorter sorter;
    sorter.setSortIndicator(14, true);
    QTest::ignoreMessage(QtDebugMsg, "sort Index,sortField: 14");
    sorter.sort(none);
    QVERIFY(none.isEmpty());
}

void tst_DynaSorter::sortDetachesFromCopies()
{
    QVector<Stock> stocks(3);
    const double prices[] = {1.0, 3.0, 2.0};
    for (int i = 0; i < 3; ++i) {
        stocks[i].code = std::to_string(i);
        stocks[i].lastPrice = prices[i];
    }
    // The copy shares its buffer with stocks until one of them is written to. A sort that worked
    // on the shared buffer without detaching would reorder the copy as well.
    const QVector<Stock> copy = stocks;
    DynaSorter sorter;
    sorter.setSortIndicator(3, true);
    sorter.sort(stocks);
    QCOMPARE(codes(stocks), (QStringList{"1", "2", "0"}));
    QCOMPARE(codes(copy), (QStringList{"0", "1", "2"}));
}

void tst_DynaSorter::sortsAreOrderedPermutations()
{
    constexpr int kRecords = 300;
    for (quint32 seed : {1u, 2u, 3u}) {
        checkSortsAreOrderedPermutations(allStockColumns(), randomAllStock, kRecords, seed);
        checkSortsAreOrderedPermutations(stockColumns(), randomStock, kRecords, seed);
        checkSortsAreOrderedPermutations(slStockColumns(), randomSlStock, kRecords, seed);
        checkSortsAreOrderedPermutations(blockColumns(), randomBlock, kRecords, seed);
    }
    // The index overload reports every sort; let those lines through quietly.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    // Eight columns, two directions and three seeds make 48 index sorts, each with its line. A
    // filter rule holds for the whole process; left in place, it would keep an ignoreMessage for
    // that line waiting in vain.
    for (quint32 seed : {1u, 2u, 3u})
        checkSortsAreOrderedPermutations(indexColumns(), randomIndex, kRecords, seed);
    QLoggingCategory::setFilterRules(QString());
}

QTEST_GUILESS_MAIN(tst_DynaSorter)
#include "tst_dynasorter.moc"

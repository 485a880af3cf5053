/*
 * Exercises DataKLine, a bar series that keeps a vector of bars next to one column vector per bar
 * field, through its constructors, copying, slicing, editing and minute aggregation. Small
 * builders make bars whose values depend only on an index, so the closing prices alone show which
 * bars survived an operation and in what order. Most tests run one operation, then check that all
 * vectors still agree with the bars and compare the closes with literals. Each test builds its own
 * series, so no state passes between them and their order does not matter. Table-driven tests
 * fetch their inputs from the matching _data slot.
 */
#include "datacontroller/datakline.h"

#include <QtTest>

#include <cfloat>

using VornData::tagKlineInfo;

namespace {

// The largest uint32_t fits a double exactly, so an unset time keeps its precise value when it is
// widened into a column.
constexpr double kTwoPow32Minus1 = 4294967295.0;
// The largest uint64_t is 2^64 - 1, which a double's 53-bit significand cannot hold. The
// conversion rounds up to 2^64, so that is what an unset volume looks like in its column.
constexpr double kTwoPow64 = 18446744073709551616.0;

// Every field is offset by the index, so neighbouring bars differ in all of them. Bar 2, for
// example, has trading day 20240103 and close 12.8; the literals in the tests below rely on these
// bases.
tagKlineInfo makeBar(int i)
{
    tagKlineInfo bar;
    bar.tradingDay = 20240101u + static_cast<uint32_t>(i);
    bar.updateTime = 34200u + static_cast<uint32_t>(i) * 60u;
    bar.upsertTime = 1704072600u + static_cast<uint32_t>(i) * 60u;
    bar.highPrice = 11.0 + i;
    bar.openPrice = 10.5 + i;
    bar.lowPrice = 10.0 + i;
    bar.closePrice = 10.8 + i;
    bar.volume = 1000u + static_cast<uint64_t>(i);
    bar.turnover = 10800.0 + i;
    bar.preClosePrice = 10.4 + i;
    bar.avgPrice = 10.7 + i;
    bar.volumeBack = 5.0 + i;
    bar.turnoverBack = 50.0 + i;
    return bar;
}

// A non-zero first index yields bars that cannot be confused with those of another series:
// makeBars(2, 10) closes at 20.8 and 21.8, while makeBars(3) closes at 10.8 to 12.8.
QVector<tagKlineInfo> makeBars(int count, int first = 0)
{
    QVector<tagKlineInfo> bars;
    for (int i = 0; i < count; ++i)
        bars.append(makeBar(first + i));
    return bars;
}

// Returns 14 entries, the bars first and then the 13 columns. Tests compare the result with
// QVector<int>(14, n), so a new column has to be added here and in those literals.
QVector<int> lengths(const DataKLine &k)
{
    return {k.bars.size(), k.tradingDays.size(), k.updateTimes.size(), k.upsertTimes.size(),
            k.highPrices.size(), k.openPrices.size(), k.lowPrices.size(), k.closePrices.size(),
            k.volumes.size(), k.turnovers.size(), k.preClosePrices.size(), k.avgPrices.size(),
            k.volumeBacks.size(), k.turnoverBacks.size()};
}

// Every vector has the series' length and element i of each column is the
// value derived from bar i.
bool alignedAndDerived(const DataKLine &k)
{
    const int n = k.bars.size();
    // Lengths are checked before any element is read, because at() requires an index inside the
    // vector and a short column would break the loop below.
    for (int len : lengths(k)) {
        if (len != n)
            return false;
    }
    for (int i = 0; i < n; ++i) {
        const tagKlineInfo &b = k.bars.at(i);
        // Exact equality works because the columns are expected to hold plain copies or the same
        // integer-to-double conversion, sentinels included. Trading days are strings and only
        // their count is checked here, so tests that depend on their text compare it directly.
        const bool same = k.updateTimes.at(i) == double(b.updateTime)
            && k.upsertTimes.at(i) == double(b.upsertTime) && k.highPrices.at(i) == b.highPrice
            && k.openPrices.at(i) == b.openPrice && k.lowPrices.at(i) == b.lowPrice
            && k.closePrices.at(i) == b.closePrice && k.volumes.at(i) == double(b.volume)
            && k.turnovers.at(i) == b.turnover && k.preClosePrices.at(i) == b.preClosePrice
            && k.avgPrices.at(i) == b.avgPrice && k.volumeBacks.at(i) == b.volumeBack
            && k.turnoverBacks.at(i) == b.turnoverBack;
        if (!same)
            return false;
    }
    return true;
}

QVector<double> closes(const DataKLine &k)
{
    return k.closePrices;
}

// Sets just the four fields that the minute aggregation tests vary. The others keep their
// defaults, and minuteBars() expects those same sentinels in the resulting bars.
tagKlineInfo snapshot(uint32_t updateTime, uint64_t volume, double close, double preClose = 9.9)
{
    tagKlineInfo s;
    s.updateTime = updateTime;
    s.volume = volume;
    s.closePrice = close;
    s.preClosePrice = preClose;
    return s;
}

} // namespace

// Lets QVector<tagKlineInfo> travel through QVariant, which addColumn and QFETCH need. The macro
// has to stand at global scope and before the first use of the type in a test table.
Q_DECLARE_METATYPE(VornData::tagKlineInfo)

class tst_DataKLine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the private slots in declaration order through the meta-object. A slot named
    // like another with _data added is not a test itself: it fills the table, and the other slot
    // then runs once per row.
    void emptySeries();
    void columnsDeriveFromBars();
    void defaultBarColumnsHoldSentinels();
    void copiesShareAndDetach();
    void append();
    void clearKeepsFlag();
    void mid_data();
    void mid();
    void remove_data();
    void remove();
    void resizeGrowsWithDefaults();
    void resizeShrinks();
    void set_data();
    void set();
    void minuteBars_data();
    void minuteBars();
    void minuteBarsFromEmptyInputChangeNothing();
    void minuteBarsIgnoreMissingVolumes();
};

void tst_DataKLine::emptySeries()
{
    const DataKLine fromNothing;
    QCOMPARE(lengths(fromNothing), QVector<int>(14, 0));
    QVERIFY(!fromNothing.flag);
    const DataKLine fromEmpty(QVector<tagKlineInfo>(), true);
    QCOMPARE(lengths(fromEmpty), QVector<int>(14, 0));
    QVERIFY(fromEmpty.flag);
}

void tst_DataKLine::columnsDeriveFromBars()
{
    const DataKLine k(makeBars(4), false);
    QVERIFY(alignedAndDerived(k));
    QCOMPARE(k.tradingDays.at(2), std::string("20240103"));
    QCOMPARE(k.closePrices, (QVector<double>{10.8, 11.8, 12.8, 13.8}));
}

void tst_DataKLine::defaultBarColumnsHoldSentinels()
{
    // A vector built from a size alone holds one default-constructed bar, whose numeric fields
    // carry the "unset" maxima rather than zero.
    const DataKLine k(QVector<tagKlineInfo>(1), false);
    QVERIFY(alignedAndDerived(k));
    QCOMPARE(k.updateTimes.at(0), kTwoPow32Minus1);
    QCOMPARE(k.upsertTimes.at(0), kTwoPow32Minus1);
    QCOMPARE(k.volumes.at(0), kTwoPow64);
    for (const QVector<double> *column : {&k.highPrices, &k.openPrices, &k.lowPrices, &k.closePrices,
                                          &k.turnovers, &k.preClosePrices, &k.avgPrices, &k.volumeBacks,
                                          &k.turnoverBacks}) {
        QCOMPARE(column->at(0), DBL_MAX);
    }
    // An unset trading day becomes an empty string, not the digits of its sentinel.
    QCOMPARE(k.tradingDays.at(0), std::string());
}

void tst_DataKLine::copiesShareAndDetach()
{
    const DataKLine original(makeBars(3), true);
    DataKLine copy(original);
    QVERIFY(copy.flag);
    // Non-const indexing makes a shared QVector detach, so the write must reach only the copy and
    // leave the original at 10.8.
    copy.closePrices[0] = 99.0;
    QCOMPARE(original.closePrices.at(0), 10.8);

    DataKLine assigned;
    assigned = original;
    QVERIFY(assigned.flag);
    QVERIFY(alignedAndDerived(assigned));
    QCOMPARE(assigned.bars.size(), 3);
}

void tst_DataKLine::append()
{
    DataKLine three(makeBars(3), false);
    // The two flags differ on purpose: appending takes over the bars but must leave the receiver's
    // flag at false.
    const DataKLine two(makeBars(2, 10), true);
    three.append(two);
    QVERIFY(!three.flag);
    QVERIFY(alignedAndDerived(three));
    QCOMPARE(closes(three), (QVector<double>{10.8, 11.8, 12.8, 20.8, 21.8}));
    QCOMPARE(three.tradingDays.at(3), std::string("20240111"));

    DataKLine self(makeBars(2), false);
    // Source and destination are the same object here, so the source length changes while columns
    // grow. Two bars must become exactly four, in the order 0, 1, 0, 1.
    self.append(self);
    QVERIFY(alignedAndDerived(self));
    QCOMPARE(closes(self), (QVector<double>{10.8, 11.8, 10.8, 11.8}));
}

void tst_DataKLine::clearKeepsFlag()
{
    DataKLine k(makeBars(3), true);
    k.clear();
    QCOMPARE(lengths(k), QVector<int>(14, 0));
    QVERIFY(k.flag);
}

void tst_DataKLine::mid_data()
{
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("len");
    QTest::addColumn<QVector<double>>("expected"); // closes of the slice
    QTest::newRow("pos 2 len 100") << 2 << 100 << QVector<double>{12.8, 13.8, 14.8};
    QTest::newRow("pos 7 len 1") << 7 << 1 << QVector<double>{};
    QTest::newRow("pos 1 len 2") << 1 << 2 << QVector<double>{11.8, 12.8};
    // A negative length means everything up to the end.
    QTest::newRow("pos 0 negative len") << 0 << -1 << QVector<double>{10.8, 11.8, 12.8, 13.8, 14.8};
    QTest::newRow("pos at end") << 5 << 1 << QVector<double>{};
    QTest::newRow("len 0") << 1 << 0 << QVector<double>{};
    // The window is laid out from the negative position and then clipped: -1 with length 3 covers
    // indexes -1, 0 and 1, which leaves bars 0 and 1.
    QTest::newRow("negative pos, reaching in") << -1 << 3 << QVector<double>{10.8, 11.8};
    QTest::newRow("negative pos and len") << -2 << -1 << QVector<double>{10.8, 11.8, 12.8, 13.8, 14.8};
    QTest::newRow("negative pos past the end") << -1 << 10 << QVector<double>{10.8, 11.8, 12.8, 13.8, 14.8};
    // Covers indexes -3 and -2 only, so nothing is left after clipping.
    QTest::newRow("negative pos, not reaching in") << -3 << 2 << QVector<double>{};
}

void tst_DataKLine::mid()
{
    QFETCH(int, pos);
    QFETCH(int, len);
    QFETCH(QVector<double>, expected);
    for (bool flag : {false, true}) {
        const DataKLine source(makeBars(5), flag);
        // The output starts with two unrelated bars and the opposite flag, so leftovers or an
        // uncopied flag would show up in the checks.
        DataKLine out(makeBars(2, 40), !flag);
        source.mid(pos, len, out);
        QCOMPARE(out.flag, flag);
        QVERIFY(alignedAndDerived(out));
        QCOMPARE(closes(out), expected);
        QCOMPARE(source.bars.size(), 5);
    }
    // Slicing a series into itself must give the same result as slicing into a separate object,
    // although the output overwrites the source.
    DataKLine self(makeBars(5), true);
    self.mid(pos, len, self);
    QVERIFY(alignedAndDerived(self));
    QCOMPARE(closes(self), expected);
}

void tst_DataKLine::remove_data()
{
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("count");
    QTest::addColumn<QVector<double>>("expected");
    QTest::newRow("pos 1 count 2") << 1 << 2 << QVector<double>{10.8, 13.8, 14.8};
    QTest::newRow("count 0") << 2 << 0 << QVector<double>{10.8, 11.8, 12.8, 13.8, 14.8};
    QTest::newRow("the tail") << 3 << 2 << QVector<double>{10.8, 11.8, 12.8};
    QTest::newRow("reaching past the end") << 3 << 10 << QVector<double>{10.8, 11.8, 12.8};
    QTest::newRow("starting past the end") << 7 << 1 << QVector<double>{10.8, 11.8, 12.8, 13.8, 14.8};
    // The range is clipped here too: -1 with count 2 covers indexes -1 and 0, so only the first
    // bar goes.
    QTest::newRow("negative pos") << -1 << 2 << QVector<double>{11.8, 12.8, 13.8, 14.8};
    // A negative count removes nothing, unlike a negative length in mid(), which reaches to the
    // end.
    QTest::newRow("negative count") << 1 << -2 << QVector<double>{10.8, 11.8, 12.8, 13.8, 14.8};
}

void tst_DataKLine::remove()
{
    QFETCH(int, pos);
    QFETCH(int, count);
    QFETCH(QVector<double>, expected);
    DataKLine k(makeBars(5), true);
    k.remove(pos, count);
    QVERIFY(alignedAndDerived(k));
    QCOMPARE(closes(k), expected);
    QVERIFY(k.flag);
}

void tst_DataKLine::resizeGrowsWithDefaults()
{
    DataKLine k(makeBars(5), false);
    k.resize(7);
    // alignedAndDerived() does not hold after growing: new bars carry sentinels while the new
    // numeric column entries are 0.0. Lengths and both sets of defaults are therefore checked
    // separately.
    QCOMPARE(lengths(k), QVector<int>(14, 7));
    for (int i = 5; i < 7; ++i) {
        QCOMPARE(k.bars.at(i).closePrice, DBL_MAX);
        QCOMPARE(k.bars.at(i).volume, ~uint64_t(0));
        QCOMPARE(k.tradingDays.at(i), std::string());
        QCOMPARE(k.closePrices.at(i), 0.0);
        QCOMPARE(k.volumes.at(i), 0.0);
        QCOMPARE(k.updateTimes.at(i), 0.0);
    }
    QCOMPARE(k.closePrices.at(4), 14.8);
}

void tst_DataKLine::resizeShrinks()
{
    DataKLine k(makeBars(5), false);
    k.resize(2);
    QVERIFY(alignedAndDerived(k));
    QCOMPARE(closes(k), (QVector<double>{10.8, 11.8}));
    // A negative size empties the series in the same way as zero.
    k.resize(-1);
    QCOMPARE(lengths(k), QVector<int>(14, 0));
}

void tst_DataKLine::set_data()
{
    QTest::addColumn<int>("dst");
    QTest::addColumn<int>("src");
    QTest::addColumn<QVector<double>>("expected");
    QTest::newRow("inside both") << 1 << 0 << QVector<double>{10.8, 20.8, 12.8};
    // An index equal to the length is out of range, so set() leaves the series as it was and does
    // not append.
    QTest::newRow("dst at the length") << 3 << 0 << QVector<double>{10.8, 11.8, 12.8};
    QTest::newRow("negative dst") << -1 << 0 << QVector<double>{10.8, 11.8, 12.8};
    QTest::newRow("src at the other's length") << 0 << 2 << QVector<double>{10.8, 11.8, 12.8};
    QTest::newRow("negative src") << 0 << -1 << QVector<double>{10.8, 11.8, 12.8};
}

void tst_DataKLine::set()
{
    QFETCH(int, dst);
    QFETCH(int, src);
    QFETCH(QVector<double>, expected);
    DataKLine k(makeBars(3), false);
    const DataKLine other(makeBars(2, 10), true);
    k.set(dst, src, other);
    QVERIFY(alignedAndDerived(k));
    QCOMPARE(closes(k), expected);
    QVERIFY(!k.flag);
    // Only the row that really replaces bar 1 yields 20.8 there. Its trading day must then come
    // from the other series' bar 10, which shows that the string column is overwritten too.
    if (expected.at(1) == 20.8)
        QCOMPARE(k.tradingDays.at(1), std::string("20240111"));
}

void tst_DataKLine::minuteBars_data()
{
    QTest::addColumn<QVector<tagKlineInfo>>("snapshots");
    QTest::addColumn<QVector<uint>>("upsertTimes");
    QTest::addColumn<QVector<uint>>("updateTimes");
    QTest::addColumn<QVector<qulonglong>>("volumes");
    QTest::addColumn<QVector<double>>("closes");

    // Snapshots are grouped by update time rounded down to 60: 120 and 150 share the bar at 120,
    // and 180 opens the next. Volumes add up, 5 + 7 = 12, while close and update time come from
    // the last snapshot in the group.
    QTest::newRow("two minutes")
        << QVector<tagKlineInfo>{snapshot(120, 5, 10.1), snapshot(150, 7, 10.2), snapshot(180, 11, 10.3)}
        << QVector<uint>{120, 180} << QVector<uint>{150, 180} << QVector<qulonglong>{12, 11}
        << QVector<double>{10.2, 10.3};
    // Time 10 falls into minute 0, which gets no bar of its own. Its volume carries over, so the
    // bar at 120 holds 4 + 6 = 10.
    QTest::newRow("minute 0 counts into the next")
        << QVector<tagKlineInfo>{snapshot(10, 4, 10.1), snapshot(130, 6, 10.2)} << QVector<uint>{120}
        << QVector<uint>{130} << QVector<qulonglong>{10} << QVector<double>{10.2};
    QTest::newRow("one snapshot") << QVector<tagKlineInfo>{snapshot(34259, 3, 9.5)} << QVector<uint>{34200}
                                  << QVector<uint>{34259} << QVector<qulonglong>{3} << QVector<double>{9.5};
    QTest::newRow("only minute 0") << QVector<tagKlineInfo>{snapshot(0, 4, 10.1), snapshot(59, 4, 10.1)}
                                   << QVector<uint>{} << QVector<uint>{} << QVector<qulonglong>{}
                                   << QVector<double>{};
    // Bars follow runs of consecutive snapshots, not distinct minutes. Going back to 90 after 120
    // opens a second bar at 60 instead of adding to the first.
    QTest::newRow("a minute left and come back to")
        << QVector<tagKlineInfo>{snapshot(60, 1, 1.0), snapshot(120, 2, 2.0), snapshot(90, 4, 3.0)}
        << QVector<uint>{60, 120, 60} << QVector<uint>{60, 120, 90} << QVector<qulonglong>{1, 2, 4}
        << QVector<double>{1.0, 2.0, 3.0};
}

void tst_DataKLine::minuteBars()
{
    QFETCH(QVector<tagKlineInfo>, snapshots);
    QFETCH(QVector<uint>, upsertTimes);
    QFETCH(QVector<uint>, updateTimes);
    QFETCH(QVector<qulonglong>, volumes);
    QFETCH(QVector<double>, closes);

    // The four existing bars must be replaced by the aggregated ones, even in the row that
    // produces no bars, while the flag stays set.
    DataKLine k(makeBars(4), true);
    k.initFromBidKline(snapshots);
    QVERIFY(k.flag);
    QVERIFY(alignedAndDerived(k));
    QCOMPARE(k.bars.size(), upsertTimes.size());
    for (int i = 0; i < k.bars.size(); ++i) {
        const tagKlineInfo &bar = k.bars.at(i);
        // QCOMPARE needs both sides to have the same type, hence the casts to the element types of
        // the table columns.
        QCOMPARE(uint(bar.upsertTime), upsertTimes.at(i));
        QCOMPARE(uint(bar.updateTime), updateTimes.at(i));
        QCOMPARE(qulonglong(bar.volume), volumes.at(i));
        QCOMPARE(bar.closePrice, closes.at(i));
        // The expected 9.9 is the default previous close that snapshot() gives every input.
        QCOMPARE(bar.preClosePrice, 9.9);
        QCOMPARE(bar.tradingDay, ~uint32_t(0));
        QCOMPARE(bar.highPrice, DBL_MAX);
        QCOMPARE(bar.openPrice, DBL_MAX);
        QCOMPARE(bar.lowPrice, DBL_MAX);
        QCOMPARE(bar.turnover, DBL_MAX);
        QCOMPARE(bar.avgPrice, DBL_MAX);
        QCOMPARE(bar.volumeBack, DBL_MAX);
        QCOMPARE(bar.turnoverBack, DBL_MAX);
    }
}

void tst_DataKLine::minuteBarsFromEmptyInputChangeNothing()
{
    DataKLine k(makeBars(3), false);
    // An empty input returns with the old bars intact, whereas a non-empty input that yields no
    // bars clears them.
    k.initFromBidKline({});
    QVERIFY(alignedAndDerived(k));
    QCOMPARE(closes(k), (QVector<double>{10.8, 11.8, 12.8}));
}

void tst_DataKLine::minuteBarsIgnoreMissingVolumes()
{
    DataKLine k;
    // The middle snapshot has the unset volume and must be left out of the sum, giving 5 + 7 = 12.
    // Adding it would wrap around in uint64_t and give 11.
    k.initFromBidKline({snapshot(120, 5, 10.1), snapshot(130, ~uint64_t(0), 10.2), snapshot(140, 7, 10.3)});
    QCOMPARE(k.bars.size(), 1);
    QCOMPARE(k.bars.at(0).volume, uint64_t(12));
    QCOMPARE(k.volumes.at(0), 12.0);
}

// Generates a main() with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file, and it must come after the
// class definition.
QTEST_GUILESS_MAIN(tst_DataKLine)
#include "tst_datakline.moc"

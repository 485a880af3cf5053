/*
 * Checks the functions that fill the display records and the by-id value map from a full quote,
 * Str_Stock, and the money record from Str_MoneyMsg. A test builds a source, passes it with a
 * fresh target to one copy function, then compares members; the sentinels left in both show which
 * columns are copied and which are skipped. The field tests go through fillStockFieldVariants,
 * where the type of each stored value counts as much as the value. No state is shared between
 * tests: each builds its own records, so they can run in any order.
 */
#include "datacontroller/snapshotcopy.h"

#include <QtTest>

#include <cfloat>

using namespace VornData;

namespace {

// A plate's full quote as the full-quote conversion leaves it: the leading
// stock's rate is a fraction, and the fields the conversion never fills keep
// their sentinels.
Str_Stock plateQuote()
{
    // The prices all differ, so a copy that reads the wrong price column fails its comparison.
    // Members not assigned here, reservedDouble3 among them, keep their defaults, and several
    // tests rely on that.
    Str_Stock s;
    s.code = "sh880001";
    s.name = "半导体";
    s.blockName = "行业";
    // This rate is deliberately unrelated to the prices: 0.35 / 12.0 would give about 2.92 per
    // cent. A copy that recomputed the rate instead of taking the stored one would therefore fail.
    s.riseFallRate = 2.5;
    s.lastPrice = 12.35;
    s.riseFall = 0.35;
    s.preClosePrice = 12.0;
    s.openPrice = 12.1;
    s.highestPrice = 12.5;
    s.lowestPrice = 11.9;
    s.buyPrice1 = 12.34;
    s.sellPrice1 = 12.36;
    s.volume = 123456;
    s.curVolume = 300;
    s.turnoverRate = 1.25;
    s.turnover = 9876.5;
    s.avgPrice = 12.2;
    s.updateTime = 34200;
    s.cirStock = 1000000;
    s.totStock = 2000000;
    s.cirValue = 1.2e10;
    s.totValue = 2.4e10;
    s.npVolume = 600;
    s.wpVolume = 400;
    s.npWpRatio = 1.5;
    s.rise = 30;
    s.fall = 12;
    s.flat = 3;
    s.amplitude = 5.0;
    s.speedRate = 0.4;
    s.threeRate = 3.3;
    s.fiveRate = 5.5;
    s.threeTuvRate = 6.6;
    s.fiveTuvRate = 7.7;
    s.riseDayNum = 4;
    s.limitUp = 2;
    s.risestStockName = "领涨股";
    s.risestStockCode = "sz300001";
    s.risestStockRate = 0.1;
    s.twentyRate = 20.0;
    s.netProfit = 1.0e8;
    return s;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name, which then runs once per row.
class tst_SnapshotCopy : public QObject
{
    Q_OBJECT

private slots:
    void stockCopiesItsColumns();
    void stockWithoutPlateHasEmptyBlockName();
    void slStockCopiesItsColumns();
    void blockFromFullQuoteKeepsUncopiedSentinels();
    void blockLeadingRateStaysAsStored_data();
    void blockLeadingRateStaysAsStored();
    void indexCopiesItsColumns();
    void moneyItemCopiesLeaderNets();
    void fieldValues_data();
    void fieldValues();
    void fieldValuesStoreRepeatedIdsOnce();
    void fieldValuesOrderedByIdWhateverTheListOrder_data();
    void fieldValuesOrderedByIdWhateverTheListOrder();
    void orderBookSpread_data();
    void orderBookSpread();
};

void tst_SnapshotCopy::stockCopiesItsColumns()
{
    const Str_Stock s = plateQuote();
    Stock st;
    copyStrStockToStock(s, st);
    QCOMPARE(st.code, s.code);
    QCOMPARE(st.name, s.name);
    // A new Stock starts with kind 1 and a new Str_Stock with 0, so reading 0 here shows that the
    // copy overwrites the target's own kind.
    QCOMPARE(st.kind, 0); // the full quote carries no kind
    QCOMPARE(st.lastPrice, 12.35);
    QCOMPARE(st.riseFall, 0.35);
    QCOMPARE(st.riseFallRate, 2.5);
    QCOMPARE(st.volume, int64_t(123456));
    QCOMPARE(st.blockName, std::string("行业"));
    QCOMPARE(st.buyPrice1, 12.34);
    QCOMPARE(st.sellPrice1, 12.36);
    QCOMPARE(st.amplitude, 5.0);
    QCOMPARE(st.cirStock, int64_t(1000000));
    QCOMPARE(st.totValue, 2.4e10);
    QCOMPARE(st.fiveTuvRate, 7.7);
    // The source never sets this member, so the sentinel must survive the copy and not turn into
    // 0.
    QCOMPARE(st.reservedDouble3, DBL_MAX);
    QCOMPARE(st.twentyRate, 20.0);
    QCOMPARE(st.netProfit, 1.0e8);
}

void tst_SnapshotCopy::stockWithoutPlateHasEmptyBlockName()
{
    Str_Stock s;
    s.code = "sh600000";
    Stock st;
    // The starting text is checked first. Without it, the empty string after the copy could be
    // mistaken for a default that was never touched.
    QCOMPARE(st.blockName, std::string("--"));
    copyStrStockToStock(s, st);
    QCOMPARE(st.blockName, std::string());
}

void tst_SnapshotCopy::slStockCopiesItsColumns()
{
    const Str_Stock s = plateQuote();
    SLStock sl;
    copyStrStockToSLStock(s, sl);
    QCOMPARE(sl.code, s.code);
    QCOMPARE(sl.kind, 0);
    QCOMPARE(sl.lastPrice, 12.35);
    // SLStock takes the previous close from the quote, whereas Block, tested below, leaves its own
    // one unset.
    QCOMPARE(sl.preClosePrice, 12.0);
    QCOMPARE(sl.riseFall, 0.35);
    QCOMPARE(sl.riseFallRate, 2.5);
    QCOMPARE(sl.turnoverRate, 1.25);
    QCOMPARE(sl.turnover, 9876.5);
    QCOMPARE(sl.fiveRate, 5.5);
    QCOMPARE(sl.speedRate, 0.4);
    QCOMPARE(sl.reservedDouble3, DBL_MAX);
}

void tst_SnapshotCopy::blockFromFullQuoteKeepsUncopiedSentinels()
{
    const Str_Stock s = plateQuote();
    Block b;
    copyStrStockToBlock(s, b);
    QCOMPARE(b.code, s.code);
    // Block starts with kind 2, so this 0 also comes from the source.
    QCOMPARE(b.kind, 0);
    // The source holds 12.0 here, 12.35 for the last price, 1.25 for the turnover rate and 6.6 for
    // threeTuvRate. Finding DBL_MAX in the block proves that these columns are skipped, so a
    // reader of the block must expect them unset.
    QCOMPARE(b.preClosePrice, DBL_MAX);
    QCOMPARE(b.lastPrice, DBL_MAX);
    QCOMPARE(b.turnoverRate, DBL_MAX);
    QCOMPARE(b.threeTuvRate, DBL_MAX);
    QCOMPARE(b.reservedDouble, DBL_MAX);
    QCOMPARE(b.riseFallRate, 2.5);
    QCOMPARE(b.speedRate, 0.4);
    QCOMPARE(b.riseDayNum, 4);
    QCOMPARE(b.risestStockName, std::string("领涨股"));
    QCOMPARE(b.risestStockCode, std::string("sz300001"));
    QCOMPARE(b.rise, 30);
    QCOMPARE(b.flat, 3);
    QCOMPARE(b.fall, 12);
    QCOMPARE(b.threeRate, 3.3);
    QCOMPARE(b.fiveRate, 5.5);
    QCOMPARE(b.volume, int64_t(123456));
    QCOMPARE(b.turnover, 9876.5);
    QCOMPARE(b.cirValue, 1.2e10);
    QCOMPARE(b.totValue, 2.4e10);
    QCOMPARE(b.limitUp, 2);
    QCOMPARE(b.updateTime, 34200);
}

void tst_SnapshotCopy::blockLeadingRateStaysAsStored_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("leaderName");
    // A full quote holds the leader's change as a fraction; the copy must not
    // scale it, so a plate built from a full quote reads 0.1 where a batch
    // reply would have said 10 (per cent).
    QTest::newRow("fraction") << 0.1 << QStringLiteral("领涨股");
    QTest::newRow("negative fraction") << -0.035 << QStringLiteral("领跌");
    // Both values are the defaults of Str_Stock. The sentinel has to pass through unscaled as
    // well: DBL_MAX times 100 would overflow to infinity and no longer compare as unset.
    QTest::newRow("no leader") << DBL_MAX << QStringLiteral("--");
}

void tst_SnapshotCopy::blockLeadingRateStaysAsStored()
{
    QFETCH(double, rate);
    QFETCH(QString, leaderName);
    Str_Stock s;
    s.risestStockRate = rate;
    // The name travels as UTF-8 in the std::string and is turned back into a QString for the
    // comparison, so the Chinese text must survive both conversions.
    s.risestStockName = leaderName.toStdString();
    Block b;
    copyStrStockToBlock(s, b);
    QCOMPARE(b.risestStockRate, rate);
    QCOMPARE(QString::fromStdString(b.risestStockName), leaderName);
}

void tst_SnapshotCopy::indexCopiesItsColumns()
{
    const Str_Stock s = plateQuote();
    Index ix;
    copyStrStockToIndex(s, ix);
    // Index starts with kind 3, which the copy replaces with the source's 0.
    QCOMPARE(ix.kind, 0);
    QCOMPARE(ix.lastPrice, 12.35);
    QCOMPARE(ix.riseFall, 0.35);
    QCOMPARE(ix.riseFallRate, 2.5);
    QCOMPARE(ix.turnover, 9876.5);
    QCOMPARE(ix.highestPrice, 12.5);
    QCOMPARE(ix.lowestPrice, 11.9);
    QCOMPARE(ix.preClosePrice, 12.0);
    QCOMPARE(ix.openPrice, 12.1);
}

void tst_SnapshotCopy::moneyItemCopiesLeaderNets()
{
    Str_MoneyMsg m;
    m.code = "sz000001";
    m.name = "平安银行";
    m.leaderNetOneDay = -5;
    m.leaderNetThreeDay = 7;
    // This value needs more than 32 bits, so narrowing anywhere in the copy would change it. The
    // five-day net is left out on purpose, to see its sentinel arrive as LLONG_MAX.
    m.leaderNetTenDay = 1234567890123LL;
    MoneyItem item;
    copyStrMoneyMsgToMoneyRecord(m, item);
    QCOMPARE(item.code, m.code);
    QCOMPARE(item.name, m.name);
    QCOMPARE(item.leaderNetOneDay, int64_t(-5));
    QCOMPARE(item.leaderNetThreeDay, int64_t(7));
    QCOMPARE(item.leaderNetFiveDay, int64_t(LLONG_MAX));
    QCOMPARE(item.leaderNetTenDay, int64_t(1234567890123LL));
}

void tst_SnapshotCopy::fieldValues_data()
{
    QTest::addColumn<int>("fieldId");
    // The QVariant fixes the type as well as the number, so each row has to be written in the
    // exact type the caller will receive.
    QTest::addColumn<QVariant>("expected"); // invalid: nothing stored

    QTest::newRow("1 highest") << 1 << QVariant(12.5);
    QTest::newRow("3 last") << 3 << QVariant(12.35);
    QTest::newRow("4 average") << 4 << QVariant(12.2);
    // A known id whose member was never filled still stores an entry, holding the sentinel. An
    // unknown id such as 30 stores no entry at all.
    QTest::newRow("6 reserved, never filled") << 6 << QVariant(DBL_MAX);
    QTest::newRow("8 best ask") << 8 << QVariant(12.36);
    // The member is a signed int64_t but is handed out unsigned. Ids 16 and 22 keep the sign, so
    // the type has to be chosen per id.
    QTest::newRow("9 volume u64") << 9 << QVariant(qulonglong(123456));
    QTest::newRow("11 last trade u64") << 11 << QVariant(qulonglong(300));
    QTest::newRow("16 bid-side volume s64") << 16 << QVariant(qlonglong(600));
    QTest::newRow("22 total shares s64") << 22 << QVariant(qlonglong(2000000));
    QTest::newRow("26 np/wp") << 26 << QVariant(1.5);
    QTest::newRow("27 amplitude") << 27 << QVariant(5.0);
    QTest::newRow("30 unknown") << 30 << QVariant();
    QTest::newRow("35 name text") << 35 << QVariant(QStringLiteral("半导体"));
    QTest::newRow("36 reserved") << 36 << QVariant(DBL_MAX);
    QTest::newRow("101 rate") << 101 << QVariant(2.5);
    QTest::newRow("102 unknown") << 102 << QVariant();
    // Ids 9 and 108 both read the volume, and each gets its own entry when requested.
    QTest::newRow("108 volume u64") << 108 << QVariant(qulonglong(123456));
    QTest::newRow("109 rise uint") << 109 << QVariant(uint(30));
    QTest::newRow("110 fall uint") << 110 << QVariant(uint(12));
    QTest::newRow("116 rise days int") << 116 << QVariant(int(4));
    QTest::newRow("118 plate text") << 118 << QVariant(QStringLiteral("行业"));
    QTest::newRow("119 unknown") << 119 << QVariant();
    QTest::newRow("negative unknown") << -3 << QVariant();
}

void tst_SnapshotCopy::fieldValues()
{
    QFETCH(int, fieldId);
    QFETCH(QVariant, expected);
    StockFieldValues out;
    fillStockFieldVariants({fieldId}, plateQuote(), out);
    // Code and name are filled whatever id is asked for, even when the id is unknown and the value
    // map stays empty.
    QCOMPARE(out.code, std::string("sh880001"));
    QCOMPARE(out.name, std::string("半导体"));
    if (!expected.isValid()) {
        QVERIFY(out.values.isEmpty());
        return;
    }
    QCOMPARE(out.values.size(), 1);
    const QVariant value = out.values.value(fieldId);
    // The type is compared first because QVariant can convert between numeric types when
    // comparing, so equal numbers of different types might pass the value check alone.
    QCOMPARE(value.userType(), expected.userType());
    QCOMPARE(value, expected);
}

void tst_SnapshotCopy::fieldValuesStoreRepeatedIdsOnce()
{
    Str_Stock s;
    s.lastPrice = 10.5;
    s.volume = 500;
    StockFieldValues out;
    fillStockFieldVariants({3, 9, 999, 3}, s, out);
    // Of the four ids, the second 3 lands on the existing key and 999 is unknown, which leaves the
    // keys 3 and 9.
    QCOMPARE(out.values.keys(), (QList<int32_t>{3, 9}));
    QCOMPARE(out.values.value(3).userType(), int(QMetaType::Double));
    QCOMPARE(out.values.value(9).userType(), int(QMetaType::ULongLong));
    QCOMPARE(out.values.value(9).toULongLong(), qulonglong(500));

    // A not-set volume reaches the caller as all bits set, not as -1.
    StockFieldValues unset;
    fillStockFieldVariants({9}, Str_Stock(), unset);
    // The default volume is -1, and converting it to 64 unsigned bits gives 18446744073709551615.
    // A missing entry would read as 0 and fail too.
    QCOMPARE(unset.values.value(9).toULongLong(), ~qulonglong(0));
}

void tst_SnapshotCopy::fieldValuesOrderedByIdWhateverTheListOrder_data()
{
    QTest::addColumn<QList<int32_t>>("ids");
    QTest::newRow("ascending") << QList<int32_t>{1, 3, 9, 35, 109, 118};
    QTest::newRow("descending") << QList<int32_t>{118, 109, 35, 9, 3, 1};
    // Eleven ids go in. The second 35, 3 and 118 collapse onto the first, 30 and 999 are dropped,
    // and the same six keys remain as in the other rows.
    QTest::newRow("mixed, repeated, unknown") << QList<int32_t>{35, 3, 118, 30, 3, 1, 35, 109, 9, 118, 999};
}

// Whatever order the request lists its ids in, the record reads as a map
// ordered by id, each value as stored for that id alone, also in a copy.
void tst_SnapshotCopy::fieldValuesOrderedByIdWhateverTheListOrder()
{
    QFETCH(QList<int32_t>, ids);
    StockFieldValues out;
    fillStockFieldVariants(ids, plateQuote(), out);
    const StockFieldValues copy = out;
    // Clearing the original after the copy proves that the copy does not depend on it.
    out.values.clear();
    QCOMPARE(copy.values.keys(), (QList<int32_t>{1, 3, 9, 35, 109, 118}));
    for (int32_t id : copy.values.keys()) {
        // Each id is fetched again by itself, so a value that changed because of its neighbours in
        // the list would show up.
        StockFieldValues alone;
        fillStockFieldVariants({id}, plateQuote(), alone);
        QCOMPARE(copy.values.value(id).userType(), alone.values.value(id).userType());
        QCOMPARE(copy.values.value(id), alone.values.value(id));
    }
    QCOMPARE(copy.values.value(35).toString(), QStringLiteral("半导体"));
    QCOMPARE(copy.values.value(118).toString(), QStringLiteral("行业"));
    QVERIFY(!copy.values.contains(30));
}

void tst_SnapshotCopy::orderBookSpread_data()
{
    QTest::addColumn<QVector<double>>("bids");
    QTest::addColumn<QVector<double>>("asks");
    QTest::addColumn<double>("expected");
    const double unset = DBL_MAX;
    // The spread is the best ask minus the best bid: 10.02 - 10.0 = 0.02. The subtraction is not
    // exact in binary, so the test depends on QCOMPARE's tolerance for doubles.
    QTest::newRow("best levels") << QVector<double>{10.0, 9.99, 9.98, 9.97, 9.96}
                                 << QVector<double>{10.02, 10.03, 10.04, 10.05, 10.06} << 0.02;
    // The best price is searched for across the levels: highest bid 10.0, lowest ask 10.01, spread
    // 0.01. Taking the first levels would give 10.05 - 9.97 = 0.08.
    QTest::newRow("levels out of order") << QVector<double>{9.97, 10.0, unset, unset, unset}
                                         << QVector<double>{10.05, 10.01, unset, unset, unset} << 0.01;
    QTest::newRow("empty bid side") << QVector<double>{unset, unset, unset, unset, unset}
                                    << QVector<double>{10.02, 10.03, 10.04, 10.05, 10.06} << unset;
    // Without the zero rule the bid would count as 0.0 and the spread would come out as 10.02.
    QTest::newRow("zero prices are empty levels") << QVector<double>{0.0, 0.0, 0.0, 0.0, 0.0}
                                                  << QVector<double>{10.02, 0.0, 0.0, 0.0, 0.0} << unset;
}

void tst_SnapshotCopy::orderBookSpread()
{
    QFETCH(QVector<double>, bids);
    QFETCH(QVector<double>, asks);
    QFETCH(double, expected);
    Str_Stock s;
    // The levels are separately named members, so arrays of pointers let one loop fill them. Each
    // row must supply five prices per side.
    double *bidPrices[] = {&s.buyPrice1, &s.buyPrice2, &s.buyPrice3, &s.buyPrice4, &s.buyPrice5};
    double *askPrices[] = {&s.sellPrice1, &s.sellPrice2, &s.sellPrice3, &s.sellPrice4, &s.sellPrice5};
    for (int i = 0; i < 5; ++i) {
        *bidPrices[i] = bids.at(i);
        *askPrices[i] = asks.at(i);
    }
    StockFieldValues out;
    fillStockFieldVariants({20}, s, out);
    // An unset spread is still stored under id 20. This check tells that case apart from a missing
    // entry.
    QVERIFY(out.values.contains(20));
    QCOMPARE(out.values.value(20).toDouble(), expected);
}

// Only core classes are used, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_SnapshotCopy)
#include "tst_snapshotcopy.moc"

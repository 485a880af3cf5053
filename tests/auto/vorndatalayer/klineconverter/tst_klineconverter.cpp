/*
 * Writes quote server messages as protobuf text, passes them through the converters and compares
 * the resulting records field by field. The integer prices on the wire are thousandths, so 12345
 * becomes 12.345, while many fields without a source keep a kUnset marker. Which fields fall back
 * to 0 instead, which are scaled and which are rounded differs between converters, and that is
 * what these tests hold in place. The time tests rely on at(), which initTestCase() first checks
 * against MarketTime. One test replaces the MarketTime clock, and cleanup() takes it away again.
 */
#include "../quotefixtures/protocfixture.h"

#include "converter/batchquoterecords.h"
#include "converter/klineconverter.h"
#include "converter/quotereplyconverter.h"
#include "markettime.h"

#include "bidding.pb.h"
#include "kline.pb.h"
#include "public_message.pb.h"
#include "stock_basinfo.pb.h"
#include "zhubi.pb.h"

#include <QtTest>

using namespace VornData;

namespace {

template <typename Message>
Message fromText(const QByteArray &text)
{
    Message msg;
    QString error;
    // A fixture that does not parse only prints a warning, and the message is returned as it is.
    // The test then fails later on a value, so look for this warning first.
    if (!ProtocFixture::parse(msg, text, &error))
        qWarning("fixture: %s", qPrintable(error));
    return msg;
}

// The product is taken in single precision and widened afterwards, and the converters have to use
// the same order. 0.0125f is really about 0.0125000002: times 100 in float it rounds to 1.25, but
// widened first it gives about 1.2500000186, which QCOMPARE rejects.
double perCentOf(float fraction)
{
    return static_cast<double>(fraction * 100.0f);
}

// Seconds of a clock time on 2026-12-17 in exchange time, written out by hand:
// 2026-12-17 00:00 +08:00 is 2026-12-16 16:00 UTC.
constexpr qint64 kDayStartSecs = 1797436800;

// Plain arithmetic that does not go through MarketTime, so it can serve as an independent check of
// it. at(9, 15, 3) is 1797436800 + 32400 + 900 + 3 = 1797470103.
constexpr qint64 at(int h, int m, int s)
{
    return kDayStartSecs + h * 3600 + m * 60 + s;
}

// One auction row as text. The update time is the same in each row, 4800, which is 09:20 exchange
// time as seconds of the UTC day. Rows therefore differ only in upsert_time, which places them in
// or out of the window, and in bidding_volume1, which serves as a tag to recognise them by.
QByteArray bidRow(qint64 upsert, int volume1)
{
    return QStringLiteral("stk { base_info { stock_code: \"sh600000\" bidding_price: 12340 update_time: %1 "
                          "bidding_volume1: %2 bidding_turnover: 55000 } last_pice: 12300 rate: 0.0125 "
                          "pre_close_price: 12000 upsert_time: %3 }\n")
        .arg(at(9, 20, 0) % 86400)
        .arg(volume1)
        .arg(upsert)
        .toUtf8();
}

} // namespace

class tst_KlineConverter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void klineBar_data();
    void klineBar();
    void klineBarOptionalFields();
    void biddingBar();
    void tick();
    void bidding_data();
    void bidding();
    void biddingStopsWithoutLastPrice();
    void biddingBlock();
    void auctionWindow();
    void auctionWindowEmptyReply();
    void priceTicks();
    void klineReply();
    void batchRecords_data();
    void batchRecords();
};

void tst_KlineConverter::initTestCase()
{
    // If this fails, Qt Test skips the remaining test functions, whose window times would mean
    // nothing.
    QCOMPARE(MarketTime::toSecs(QDate(2026, 12, 17), QTime(9, 15, 3)), at(9, 15, 3));
}

void tst_KlineConverter::cleanup()
{
    // Runs after each test, so the fixed time set in auctionWindowEmptyReply() cannot reach the
    // tests that follow it.
    MarketTime::setClock({});
}

void tst_KlineConverter::klineBar_data()
{
    QTest::addColumn<quint64>("wireVolume");
    QTest::addColumn<quint64>("hands");
    QTest::addColumn<int>("wireAvg");
    QTest::addColumn<double>("avgPrice");
    // The wire counts shares and the bar counts hands of 100: 12350 is 123.5 hands and becomes
    // 124, while 12349 is 123.49 and becomes 123.
    QTest::newRow("half a hand rounds up") << quint64(12350) << quint64(124) << 10300 << 10.3;
    QTest::newRow("below half rounds down") << quint64(12349) << quint64(123) << 10300 << 10.3;
    QTest::newRow("no volume") << quint64(0) << quint64(0) << 10300 << 10.3;
    // The largest 64-bit value guards the way of rounding. Adding 50 before dividing by 100 would
    // wrap around to 49 and give 0 hands, and going through a double would lose the last digits.
    QTest::newRow("huge volume") << quint64(18446744073709551615ull) << quint64(184467440737095516ull) << 1
                                 << 0.001;
    // An average of 0 on the wire counts as missing, and the bar takes the close instead, here
    // 10250 or 10.25.
    QTest::newRow("no average takes close") << quint64(100) << quint64(1) << 0 << 10.25;
}

void tst_KlineConverter::klineBar()
{
    QFETCH(quint64, wireVolume);
    QFETCH(quint64, hands);
    QFETCH(int, wireAvg);
    QFETCH(double, avgPrice);
    const auto line = fromText<QuoteProto::KLine>(
        QStringLiteral("trading_day: 20261217 update_time: 1500 upsert_time: 1797400000 high_price: 10500 "
                       "open_price: 10100 low_price: 9900 close_price: 10250 volume: %1 turnover: 1234567 "
                       "pre_close_price: 10000 avg_price: %2")
            .arg(wireVolume)
            .arg(wireAvg)
            .toUtf8());
    tagKlineInfo bar;
    convertKLineToBar(bar, line);
    QCOMPARE(bar.volume, static_cast<uint64_t>(hands));
    QCOMPARE(bar.avgPrice, avgPrice);
    QCOMPARE(bar.tradingDay, 20261217u);
    QCOMPARE(bar.updateTime, 1500u);
    QCOMPARE(bar.upsertTime, 1797400000u);
    QCOMPARE(bar.highPrice, 10.5);
    QCOMPARE(bar.openPrice, 10.1);
    QCOMPARE(bar.lowPrice, 9.9);
    QCOMPARE(bar.closePrice, 10.25);
    // Turnover is in thousandths like the prices: 1234567 becomes 1234.567.
    QCOMPARE(bar.turnover, 1234.567);
    QCOMPARE(bar.preClosePrice, 10.0);
    // The text above leaves out both fields, so they stay at the marker and do not become 0.
    QCOMPARE(bar.volumeBack, kUnsetDouble);
    QCOMPARE(bar.turnoverBack, kUnsetDouble);
}

void tst_KlineConverter::klineBarOptionalFields()
{
    const auto line = fromText<QuoteProto::KLine>(
        "trading_day: 1 update_time: 2 upsert_time: 3 high_price: 0 open_price: 0 low_price: 0 close_price: 0 "
        "volume: 0 turnover: 0 pre_close_price: 0 avg_price: 0 volume_back: 777 turnover_back: 8500 ratio: 3");
    tagKlineInfo bar;
    convertKLineToBar(bar, line);
    // volume_back is taken over as it is, without the division into hands that volume gets,
    // whereas turnover_back is divided by 1000.
    QCOMPARE(bar.volumeBack, 777.0);
    QCOMPARE(bar.turnoverBack, 8.5);
    // The average falls back to the close, which is 0 here too, so the result is a plain 0 and not
    // a marker.
    QCOMPARE(bar.avgPrice, 0.0);
}

void tst_KlineConverter::biddingBar()
{
    const auto row = fromText<QuoteProto::BidClientMsg>(
        "base_info { bidding_price: 12340 update_time: 92000 bidding_volume1: 4321 bidding_turnover: 55000 } "
        "last_pice: 12300 rate: 0.0125 pre_close_price: 12000 upsert_time: 4294967297");
    tagKlineInfo bar;
    convertBidClientMsgToBar(bar, row);
    // An auction row borrows the fields of a bar: the bidding price goes into avgPrice, the rate
    // into openPrice and the last price into closePrice. Code that draws such bars must not read
    // openPrice as a price.
    QCOMPARE(bar.avgPrice, 12.34);
    // The rate stays a fraction here, only widened from float. The bidding list record gets the
    // same wire field as a percentage.
    QCOMPARE(bar.openPrice, static_cast<double>(0.0125f));
    QCOMPARE(bar.closePrice, 12.3);
    QCOMPARE(bar.preClosePrice, 12.0);
    QCOMPARE(bar.upsertTime, 1u); // the low 32 bits
    QCOMPARE(bar.updateTime, 92000u);
    // The volume comes from bidding_volume1 and is not divided into hands.
    QCOMPARE(bar.volume, uint64_t(4321));
    QCOMPARE(bar.turnover, 55.0);
    QCOMPARE(bar.tradingDay, kUnsetUInt);
    QCOMPARE(bar.highPrice, kUnsetDouble);

    // Without a base: no average, but the empty base's update time 0.
    const auto bare = fromText<QuoteProto::BidClientMsg>("last_pice: 12300");
    tagKlineInfo bareBar;
    convertBidClientMsgToBar(bareBar, bare);
    QCOMPARE(bareBar.avgPrice, kUnsetDouble);
    QCOMPARE(bareBar.updateTime, 0u);
    // A missing rate is written as the wire default 0, while the missing volume and turnover below
    // keep their markers.
    QCOMPARE(bareBar.openPrice, 0.0);
    QCOMPARE(bareBar.volume, kUnsetUInt64);
    QCOMPARE(bareBar.turnover, kUnsetDouble);
}

void tst_KlineConverter::tick()
{
    const auto row = fromText<QuoteProto::Zhubi>(
        "trading_day: 20261217 price: 12345 volume: 12350 access_way: 2 update_time: 93000 turnover: 152460750");
    ZhubiItem tick;
    convertZhubiToTick(tick, row);
    QCOMPARE(tick.tradingDay, 20261217u);
    QCOMPARE(tick.price, 12.345);
    // The same wire volume, 12350, becomes 124 in klineBar(), so tick and bar volumes cannot be
    // compared directly.
    QCOMPARE(tick.volume, uint64_t(12350)); // shares, not hands
    QCOMPARE(tick.accessWay, 2u);
    QCOMPARE(tick.updateTime, 93000u);
    QCOMPARE(tick.turnover, 152460.75);
}

void tst_KlineConverter::bidding_data()
{
    QTest::addColumn<QByteArray>("plate");
    QTest::addColumn<QByteArray>("expected");
    // Only the exact upper-case text "NULL" stands for no plate. The next two rows keep a prefix
    // match or a case-insensitive one from passing.
    QTest::newRow("NULL means none") << QByteArray("NULL") << QByteArray();
    QTest::newRow("longer text kept") << QByteArray("NULLS") << QByteArray("NULLS");
    QTest::newRow("lower case kept") << QByteArray("null") << QByteArray("null");
    QTest::newRow("a plate") << QByteArray("银行") << QByteArray("银行");
}

void tst_KlineConverter::bidding()
{
    QFETCH(QByteArray, plate);
    QFETCH(QByteArray, expected);
    const auto row = fromText<QuoteProto::BidClientMsg>(
        "base_info { stock_code: \"sh600000\" stock_name: \"浦发\" trading_day: 20261217 plate: \"" + plate
        + "\" trade_status: 3 yesterday_rate: 0.021 bidding_price: 12340 bidding_rise: 0.0283 main_funds: 900000 "
          "bidding_quantity_than: -42 bidding_volume: 7777 bidding_turnover: 95999000 bidding_volume1: 66 "
          "current_value: 5000000 update_time: 92503 new_quantity_rate: 1.5 stock_type: \"A\" } "
          "last_pice: 12345 rate: 0.0287 pre_close_price: 12000 upsert_time: 1797392703 ratio: 9");
    BiddingItem item;
    convertBidClientMsgToBidding(item, row);
    QCOMPARE(QByteArray::fromStdString(item.plate), expected);
    QCOMPARE(item.stockCode, std::string("sh600000"));
    QCOMPARE(item.stockName, std::string("浦发"));
    QCOMPARE(item.tradingDay, 20261217u);
    QCOMPARE(item.tradeStatus, 3u);
    // Rates in this record are percentages, computed in float as perCentOf() does.
    QCOMPARE(item.yesterdayRate, perCentOf(0.021f));
    QCOMPARE(item.lastPrice, 12.345);
    QCOMPARE(item.rate, perCentOf(0.0287f));
    QCOMPARE(item.preClosePrice, 12.0);
    QCOMPARE(item.biddingPrice, 12.34);
    QCOMPARE(item.biddingRise, perCentOf(0.0283f));
    // The full 64 bits are kept here, whereas a bar keeps the low 32.
    QCOMPARE(item.upsertTime, uint64_t(1797392703));
    // Main funds are taken over unscaled, unlike bidding_turnover and current_value below, which
    // are divided by 1000.
    QCOMPARE(item.mainFunds, uint64_t(900000));
    QCOMPARE(item.biddingQuantityThan, -42.0);
    // bidding_volume and bidding_volume1 are separate wire fields. The values 7777 and 66 differ
    // so that swapping them would show.
    QCOMPARE(item.biddingVolume, uint64_t(7777));
    QCOMPARE(item.biddingTurnover, 95999.0);
    QCOMPARE(item.biddingVolume1, 66.0);
    QCOMPARE(item.currentValue, 5000.0);
    QCOMPARE(item.updateTime, uint64_t(92503));
    QCOMPARE(item.newQuantityRate, 1.5);
}

void tst_KlineConverter::biddingStopsWithoutLastPrice()
{
    // The base carries a rate, a previous close, a bidding price and an update time, so where
    // those stay unset below it is because the conversion stopped and not because the input lacked
    // them.
    const QByteArray base = "base_info { stock_code: \"sz000001\" stock_name: \"平安\" trading_day: 20261217 "
                            "plate: \"NULL\" trade_status: 1 yesterday_rate: 0.01 bidding_price: 10000 "
                            "new_quantity_rate: 0 update_time: 5 } rate: 0.5 pre_close_price: 9000 ";
    // A last price of 0 and a missing one must act alike. The code, plate, trade status and
    // yesterday's rate are filled before the stop, and the fields checked after them keep their
    // markers.
    for (const QByteArray &last : {QByteArray("last_pice: 0"), QByteArray()}) {
        BiddingItem item;
        convertBidClientMsgToBidding(item, fromText<QuoteProto::BidClientMsg>(base + last));
        QCOMPARE(item.stockCode, std::string("sz000001"));
        QVERIFY(item.plate.empty());
        QCOMPARE(item.tradeStatus, 1u);
        QCOMPARE(item.yesterdayRate, perCentOf(0.01f));
        QCOMPARE(item.lastPrice, kUnsetDouble);
        QCOMPARE(item.rate, kUnsetDouble);
        QCOMPARE(item.preClosePrice, kUnsetDouble);
        QCOMPARE(item.biddingPrice, kUnsetDouble);
        QCOMPARE(item.updateTime, kUnsetUInt64);
    }
    BiddingItem zeroRate;
    // The smallest nonzero last price, 1, is enough to let the conversion go on to the end.
    convertBidClientMsgToBidding(zeroRate, fromText<QuoteProto::BidClientMsg>(base + "last_pice: 1"));
    // A new_quantity_rate of 0 counts as missing, though the wire does carry it.
    QCOMPARE(zeroRate.newQuantityRate, kUnsetDouble);
    QCOMPARE(zeroRate.updateTime, uint64_t(5));
    // mainFunds has a marker of its own, so testing it against kUnsetUInt64 would miss an unset
    // value.
    QCOMPARE(zeroRate.mainFunds, kUnsetUInt64Int64Max);
}

void tst_KlineConverter::biddingBlock()
{
    BiddingBlockItem item;
    convertBidBlockMsgToBiddingBlock(item, fromText<QuoteProto::BidBlockMsg>(
                                               "block_code: \"bk0475\" block_name: \"银行\" rate: 0.0125 "
                                               "update_time_sec: 92500"));
    QCOMPARE(item.blockCode, std::string("bk0475"));
    QCOMPARE(item.blockName, std::string("银行"));
    QCOMPARE(item.rate, perCentOf(0.0125f));
    QCOMPARE(item.updateTime, uint64_t(92500));

    BiddingBlockItem bare;
    convertBidBlockMsgToBiddingBlock(bare, fromText<QuoteProto::BidBlockMsg>("block_code: \"bk1\""));
    // The two missing fields end differently: the rate keeps its marker, while the update time
    // takes the wire default 0.
    QCOMPARE(bare.rate, kUnsetDouble);
    QCOMPARE(bare.updateTime, uint64_t(0));
}

void tst_KlineConverter::auctionWindow()
{
    QByteArray text = "ret { err_code: 0 } stock_code: \"sh600000\"\n";
    // The times sit on both edges and one second beyond each. Both edges belong to the window,
    // 09:15:03 to 09:25:03, so of the volumes 100 to 104 the rows 101, 102 and 103 remain.
    const qint64 times[] = {at(9, 15, 2), at(9, 15, 3), at(9, 20, 0), at(9, 25, 3), at(9, 25, 4)};
    for (int i = 0; i < 5; ++i)
        text += bidRow(times[i], 100 + i);
    // A late row of another day, inside that day's window, is still outside this one.
    text += bidRow(at(9, 20, 0) + 86400, 999);
    const auto reply = fromText<QuoteProto::GetBiddingQuoteKlineResponse>(text);
    // No clock is set in this test, yet rows of 2026-12-17 are expected whenever it runs, so the
    // day of the window has to come from the reply and not from the current date.
    const KlineInfo info = biddingKlineFromReply(reply);
    QCOMPARE(info.stockCode, std::string("sh600000"));
    // The type keeps its marker here, while klineInfoFromReply() writes 0 for a reply without one.
    QCOMPARE(info.klineType, kUnsetInt);
    QCOMPARE(info.bars.size(), 3);
    QCOMPARE(info.bars[0].volume, uint64_t(101));
    QCOMPARE(info.bars[1].volume, uint64_t(102));
    QCOMPARE(info.bars[2].volume, uint64_t(103));
    QCOMPARE(info.bars[0].upsertTime, static_cast<uint32_t>(at(9, 15, 3)));
}

void tst_KlineConverter::auctionWindowEmptyReply()
{
    // The clock gives milliseconds, hence the factor 1000. A fixed time keeps the result for a
    // reply without rows independent of the day the test runs.
    MarketTime::setClock([] { return at(9, 20, 0) * 1000; });
    const auto empty = fromText<QuoteProto::GetBiddingQuoteKlineResponse>("ret { err_code: 0 }");
    const KlineInfo info = biddingKlineFromReply(empty);
    QVERIFY(info.bars.isEmpty());
    QCOMPARE(info.klineType, kUnsetInt);
}

void tst_KlineConverter::priceTicks()
{
    const auto reply = fromText<QuoteProto::GetFenJiaResponse>(
        "ret { err_code: 0 } total_count: 2 stock_code: \"sh600000\" volume: 115 max_volume: 100 "
        "pre_close_price: 12.005 fenjia_info { trading_day: 1 price: 12345 buy_volume: 10 sell_volume: 5 } "
        "fenjia_info { price: 12350 buy_volume: 18446744073709551000 sell_volume: 100 }");
    const PriceTickInfo info = priceTickInfoFromReply(reply);
    QCOMPARE(info.totalCount, 2);
    QCOMPARE(info.volume, uint64_t(115));
    QCOMPARE(info.maxVolume, uint64_t(100));
    // This previous close is already a decimal on the wire and is not divided by 1000, unlike the
    // item prices.
    QCOMPARE(info.preClosePrice, 12.005);
    QCOMPARE(info.items.size(), 2);
    // The single-precision quotient widened, not the double nearest 12.345.
    QCOMPARE(info.items[0].price, 12.345000267028809);
    // Guards the comparison above: the two values differ by about 2.7e-7, which is more than
    // QCOMPARE tolerates for doubles.
    QVERIFY(info.items[0].price != 12.345);
    QCOMPARE(info.items[0].buyVolume, uint64_t(10));
    QCOMPARE(info.items[0].sellVolume, uint64_t(5));
    QCOMPARE(info.items[0].totalVolume, uint64_t(15));
    // The sum is 18446744073709551000 + 100. It still fits in 64 unsigned bits, but a signed or
    // floating-point sum would not give it exactly.
    QCOMPARE(info.items[1].totalVolume, uint64_t(18446744073709551100ull));

    const PriceTickInfo empty = priceTickInfoFromReply(
        fromText<QuoteProto::GetFenJiaResponse>("ret { err_code: 3 }"));
    QVERIFY(empty.items.isEmpty());
    // A reply with only an error code gives a count of 0, not a marker. This record does not carry
    // the error, so it looks like a reply without trades.
    QCOMPARE(empty.totalCount, 0);
}

void tst_KlineConverter::klineReply()
{
    // The close is the only value filled in per bar. With avg_price at 0 it also becomes the
    // average, so 10300 is expected back as 10.3 below.
    const QByteArray bar = "kline_info { trading_day: 20261217 update_time: 0 upsert_time: 0 high_price: 1 "
                           "open_price: 1 low_price: 1 close_price: %1 volume: 12350 turnover: 0 "
                           "pre_close_price: 0 avg_price: 0 }";
    const auto reply = fromText<QuoteProto::GetKLineResponse>(
        "ret { err_code: 0 } stock_code: \"sh600000\" kline_type: 5 " + QString::fromUtf8(bar).arg(10250).toUtf8()
        + " " + QString::fromUtf8(bar).arg(10300).toUtf8());
    const KlineInfo info = klineInfoFromReply(reply);
    QCOMPARE(info.klineType, 5);
    QCOMPARE(info.stockCode, std::string("sh600000"));
    QCOMPARE(info.bars.size(), 2);
    QCOMPARE(info.bars[0].closePrice, 10.25);
    QCOMPARE(info.bars[1].avgPrice, 10.3);
    QCOMPARE(info.bars[1].volume, uint64_t(124));

    // The time line reply is another message type that goes through the same function.
    const KlineInfo time = klineInfoFromReply(fromText<QuoteProto::GetTimeKLineResponse>("ret { err_code: 0 }"));
    QCOMPARE(time.klineType, 0); // the wire default
    QVERIFY(time.bars.isEmpty());
}

void tst_KlineConverter::batchRecords_data()
{
    // The number picks the record layout that convert() builds. For the types marked false it has
    // to return false and hold nothing.
    QTest::addColumn<int>("recordType");
    QTest::addColumn<bool>("converted");
    QTest::newRow("full quote: nothing") << 0 << false;
    QTest::newRow("code and name") << 1 << true;
    QTest::newRow("stock list") << 2 << true;
    QTest::newRow("stock") << 3 << true;
    QTest::newRow("plate") << 4 << true;
    QTest::newRow("index: nothing") << 5 << false;
    QTest::newRow("field values: nothing") << 100 << false;
    QTest::newRow("unknown request: nothing") << -1 << false;
}

void tst_KlineConverter::batchRecords()
{
    QFETCH(int, recordType);
    QFETCH(bool, converted);
    // total_cnt says 99 but three rows follow. The expected count of 3 shows that the rows are
    // counted and the announced total is not used.
    const auto reply = fromText<QuoteProto::BatchGetStockResponse>(
        "ret { err_code: 0 } total_cnt: 99 "
        "stk { stock_code: \"sh600000\" stock_name: \"a\" block_type: \"A\" stk_base { last_pice: 12345 "
        "pre_close_price: 12000 } } "
        "stk { stock_code: \"bk0475\" stock_name: \"b\" block_type: \"BK\" stk_base { last_pice: 1100 } } "
        "stk { stock_code: \"sh000001\" stock_name: \"c\" block_type: \"I\" }");
    BatchQuoteRecords records;
    QCOMPARE(records.convert(recordType, reply), converted);
    if (!converted) {
        QCOMPARE(records.count(), 0);
        // A refused type leaves a null pointer, so callers have to check the result or the count
        // before reading records.
        QVERIFY(!records.data());
        return;
    }
    QCOMPARE(records.count(), 3);
    switch (recordType) {
    case 1: {
        // data() carries no record type, so the cast has to match the type given to convert(). The
        // records lie one after another in reply order, which is why plain indexing works.
        const auto *r = reinterpret_cast<const CodeNameItem *>(records.data());
        QCOMPARE(r[2].code, std::string("sh000001"));
        QCOMPARE(r[1].name, std::string("b"));
        break;
    }
    case 2: {
        const auto *r = reinterpret_cast<const SLStock *>(records.data());
        // The stock list rounds to two decimals: 12345 is 12.345 and becomes 12.35.
        QCOMPARE(r[0].lastPrice, 12.35);
        // The rise is computed from the rounded price: 0.35 / 12 gives about 2.917 per cent, where
        // the unrounded 12.345 would give 2.875.
        QCOMPARE(r[0].riseFallRate, (12.35 - 12.0) / 12.0 * 100.0);
        // This row has no stk_base at all but still gets a record with its kind.
        QCOMPARE(r[2].kind, int32_t(SecurityKindIndex));
        break;
    }
    case 3: {
        const auto *r = reinterpret_cast<const Stock *>(records.data());
        QCOMPARE(r[0].kind, int32_t(SecurityKindStock));
        QCOMPARE(r[1].kind, int32_t(SecurityKindPlate));
        break;
    }
    case 4: {
        const auto *r = reinterpret_cast<const Block *>(records.data());
        QCOMPARE(r[1].lastPrice, 1.1);
        QCOMPARE(r[1].code, std::string("bk0475"));
        break;
    }
    }

    BatchQuoteRecords none;
    // No rows is still a success. False means that the type is not converted, so it must not be
    // read as an empty result.
    QVERIFY(none.convert(recordType, fromText<QuoteProto::BatchGetStockResponse>("ret { err_code: 0 }")));
    QCOMPARE(none.count(), 0);
}

QTEST_GUILESS_MAIN(tst_KlineConverter)
#include "tst_klineconverter.moc"

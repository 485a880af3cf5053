/*
 * Feeds quote rows to the converters for the records Str_Stock, Block, SLStock, Stock and
 * CodeNameItem and compares the results with values worked out by hand. A row is written as
 * protobuf text; rowOf() turns it into a message, the converter fills a record, and checkMembers()
 * reads one member by name through a table of getters. Prices arrive in thousandths, and the
 * converters differ in what they round, scale or leave unset, so the same row can have different
 * expected values per record. The name lookup outlives a single call, so the test that installs
 * one also removes it.
 */
#include "../quotefixtures/protocfixture.h"

#include "converter/codenamelookup.h"
#include "converter/quoteconverter.h"
#include "datacontroller/snapshotcopy.h"

#include "public_message.pb.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <map>

using namespace VornData;

namespace {

// A suspended-or-trading row with every field the rules read.
const QByteArray kFullRow = R"(
stock_code: "sh600000" stock_name: "浦发银行" block_type: "A"
stk_base {
  last_pice: 12345 pre_close_price: 12000 open_price: 12100 highest_price: 12500 lowest_price: 11900
  rate: 0.5 ratio: 1.25 pbv: 0.75 trading_day: 20261217 update_time: 93512
  volume: 12350 cur_volume: 300 turnover_rate: 0.0123 pes: 5.5 ped: 6.5 turnover: 152445750
  avg_price: 12344 committee: -0.25 cir_stock: 29352000000 tot_stock: 29352100000
  cir_value: 362496000000 tot_value: 362497000000 np_volume: 6000 wp_volume: 4000
  avg_stock: 77 rise: 3 fall: 4 flat: 5 ro: 0.1 roe: 0.2 profit: 0.3
  upper_limit_rice: 13200 down_limit_price: 10800 buy_sell: 2
  speed_rate: 0.0015 three_rate: 0.021 five_rate: 0.033 three_tuv_rate: 0.04 five_tuv_rate: 0.05
  rise_day_num: 2 limit_up: 1 volume_back: 999 turnover_back: 123456 twenty_rate: 0.125
  net_profit: 1234.5 block_name: "银行"
}
stk_mmp {
  buy_price1: 12340 buy_price2: 12330 buy_price3: 12320 buy_price4: 12310 buy_price5: 12300
  buy_volume1: 11 buy_volume2: 12 buy_volume3: 13 buy_volume4: 14 buy_volume5: 15
  sell_price1: 12350 sell_price2: 12360 sell_price3: 12370 sell_price4: 12380 sell_price5: 12390
  sell_volume1: 21 sell_volume2: 22 sell_volume3: 23 sell_volume4: 24 sell_volume5: 25
}
risest_stock { stock_code: "sh600036" stock_name: "招商银行" last_pice: 11000 pre_close_price: 10000 }
stock_code_feild { mask: 37 }
)";

// A last price of 0 marks the suspension. The trading fields carry real values all the same, so
// that a field left unset was dropped by the rule and was not merely absent from the row.
const QByteArray kSuspendedRow = R"(
stock_code: "sz000001" stock_name: "平安银行"
stk_base { last_pice: 0 pre_close_price: 10555 open_price: 10600 highest_price: 10700 lowest_price: 10400
  volume: 100 turnover_rate: 0.01 cir_value: 5000 tot_value: 6000 pbv: 1.5 update_time: 150000 }
stk_mmp {
  buy_price1: 10550 buy_price2: 0 buy_price3: 0 buy_price4: 0 buy_price5: 0
  buy_volume1: 7 buy_volume2: 0 buy_volume3: 0 buy_volume4: 0 buy_volume5: 0
  sell_price1: 10560 sell_price2: 0 sell_price3: 0 sell_price4: 0 sell_price5: 0
  sell_volume1: 8 sell_volume2: 0 sell_volume3: 0 sell_volume4: 0 sell_volume5: 0
}
risest_stock { stock_code: "sz000002" stock_name: "万科A" last_pice: 9000 pre_close_price: 10000 }
)";

// The pre-close is absent here, which must be told apart from one sent as 0 in the next row.
const QByteArray kNoPreCloseRow = R"(
stock_code: "sh600001"
stk_base { last_pice: 8888 highest_price: 9000 lowest_price: 8000 }
)";

// The divisors are present but 0: the pre-close, the leader's pre-close and wp_volume.
const QByteArray kZeroPreCloseRow = R"(
stock_code: "sh600002"
stk_base { last_pice: 8888 pre_close_price: 0 highest_price: 9000 lowest_price: 8000 np_volume: 5 wp_volume: 0 }
risest_stock { stock_code: "sh600003" last_pice: 5000 pre_close_price: 0 }
)";

// Neither price is a whole cent: 12344 rounds down to 12.34 and 12355 rounds up to 12.36.
const QByteArray kHalfDownRow = R"(
stock_code: "sh600004"
stk_base { last_pice: 12344 pre_close_price: 12355 }
)";

// The plate row of a batch reply.
const QByteArray kPlateRow = R"(
stock_code: "bk0475" block_type: "BK"
stk_base {
  last_pice: 1234567 pre_close_price: 1200004 rise_day_num: 3 rise: 30 flat: 2 fall: 10
  three_rate: 0.02 five_rate: 0.03 cir_value: 100000 speed_rate: 0.001 turnover: 987654321
  turnover_rate: 0.05 volume: 4242 limit_up: 6 update_time: 145959 tot_value: 200000 three_tuv_rate: 0.07
}
risest_stock { stock_code: "sh600036" stock_name: "招商银行" last_pice: 11000 pre_close_price: 10000 }
)";

// The sent rate contradicts the prices: 0.25 is 25 per cent, while 1.10 against 1.00 would give
// 10. The result shows which source was used.
const QByteArray kPlateWireRateRow = R"(
stock_code: "bk0476" stock_name: "券商" block_type: "BK"
stk_base { last_pice: 1100 pre_close_price: 1000 rate: 0.25 }
)";

// Differs from the plate rows above in its lower-case block type and its missing pre-close.
const QByteArray kPlateNoPreCloseRow = R"(
stock_code: "bk0477" stock_name: "保险" block_type: "bk"
stk_base { last_pice: 1100 }
)";

// Every member is read as a double, so that one column type serves prices, counts and flags. The
// share counts used here are far below 2^53 and stay exact.
template <typename Record>
using Getter = std::function<double(const Record &)>;

// Multiplies in single precision and widens afterwards. Multiplying in double could differ by more
// than the 1e-9 that sameValue() allows.
double perCentOf(float fraction)
{
    return static_cast<double>(fraction * 100.0f);
}

// Maps the member names used in the data rows to code that reads them. A member needs an entry
// here before a data row can name it.
const std::map<QString, Getter<Str_Stock>> &strStockMembers()
{
    static const std::map<QString, Getter<Str_Stock>> members = {
        {"lastPrice", [](const Str_Stock &s) { return s.lastPrice; }},
        {"preClosePrice", [](const Str_Stock &s) { return s.preClosePrice; }},
        {"riseFall", [](const Str_Stock &s) { return s.riseFall; }},
        {"riseFallRate", [](const Str_Stock &s) { return s.riseFallRate; }},
        {"openPrice", [](const Str_Stock &s) { return s.openPrice; }},
        {"highestPrice", [](const Str_Stock &s) { return s.highestPrice; }},
        {"lowestPrice", [](const Str_Stock &s) { return s.lowestPrice; }},
        {"amplitude", [](const Str_Stock &s) { return s.amplitude; }},
        {"volume", [](const Str_Stock &s) { return double(s.volume); }},
        {"curVolume", [](const Str_Stock &s) { return double(s.curVolume); }},
        {"turnoverRate", [](const Str_Stock &s) { return s.turnoverRate; }},
        {"turnover", [](const Str_Stock &s) { return s.turnover; }},
        {"avgPrice", [](const Str_Stock &s) { return s.avgPrice; }},
        {"ratio", [](const Str_Stock &s) { return s.ratio; }},
        {"committee", [](const Str_Stock &s) { return s.committee; }},
        {"pbv", [](const Str_Stock &s) { return s.pbv; }},
        {"pes", [](const Str_Stock &s) { return s.pes; }},
        {"ped", [](const Str_Stock &s) { return s.ped; }},
        {"tradingDay", [](const Str_Stock &s) { return double(s.tradingDay); }},
        {"updateTime", [](const Str_Stock &s) { return double(s.updateTime); }},
        {"cirStock", [](const Str_Stock &s) { return double(s.cirStock); }},
        {"totStock", [](const Str_Stock &s) { return double(s.totStock); }},
        {"cirValue", [](const Str_Stock &s) { return s.cirValue; }},
        {"totValue", [](const Str_Stock &s) { return s.totValue; }},
        {"npVolume", [](const Str_Stock &s) { return double(s.npVolume); }},
        {"wpVolume", [](const Str_Stock &s) { return double(s.wpVolume); }},
        {"npWpRatio", [](const Str_Stock &s) { return s.npWpRatio; }},
        {"avgStock", [](const Str_Stock &s) { return double(s.avgStock); }},
        {"rise", [](const Str_Stock &s) { return double(s.rise); }},
        {"fall", [](const Str_Stock &s) { return double(s.fall); }},
        {"flat", [](const Str_Stock &s) { return double(s.flat); }},
        {"ro", [](const Str_Stock &s) { return s.ro; }},
        {"roe", [](const Str_Stock &s) { return s.roe; }},
        {"profit", [](const Str_Stock &s) { return s.profit; }},
        {"upperLimitPrice", [](const Str_Stock &s) { return s.upperLimitPrice; }},
        {"downLimitPrice", [](const Str_Stock &s) { return s.downLimitPrice; }},
        {"buySell", [](const Str_Stock &s) { return double(s.buySell); }},
        {"risestStockRate", [](const Str_Stock &s) { return s.risestStockRate; }},
        {"speedRate", [](const Str_Stock &s) { return s.speedRate; }},
        {"threeRate", [](const Str_Stock &s) { return s.threeRate; }},
        {"fiveRate", [](const Str_Stock &s) { return s.fiveRate; }},
        {"threeTuvRate", [](const Str_Stock &s) { return s.threeTuvRate; }},
        {"fiveTuvRate", [](const Str_Stock &s) { return s.fiveTuvRate; }},
        {"riseDayNum", [](const Str_Stock &s) { return double(s.riseDayNum); }},
        {"limitUp", [](const Str_Stock &s) { return double(s.limitUp); }},
        {"volumeBack", [](const Str_Stock &s) { return double(s.volumeBack); }},
        {"turnoverBack", [](const Str_Stock &s) { return s.turnoverBack; }},
        {"twentyRate", [](const Str_Stock &s) { return s.twentyRate; }},
        {"netProfit", [](const Str_Stock &s) { return s.netProfit; }},
        {"kind", [](const Str_Stock &s) { return double(s.kind); }},
        {"buyPrice1", [](const Str_Stock &s) { return s.buyPrice1; }},
        {"buyVolume1", [](const Str_Stock &s) { return double(s.buyVolume1); }},
        {"buyPrice5", [](const Str_Stock &s) { return s.buyPrice5; }},
        {"buyVolume5", [](const Str_Stock &s) { return double(s.buyVolume5); }},
        {"sellPrice1", [](const Str_Stock &s) { return s.sellPrice1; }},
        {"sellVolume1", [](const Str_Stock &s) { return double(s.sellVolume1); }},
        {"sellPrice5", [](const Str_Stock &s) { return s.sellPrice5; }},
        {"sellVolume5", [](const Str_Stock &s) { return double(s.sellVolume5); }},
        {"maskBits", [](const Str_Stock &s) {
             // Packs the six flags into one number, with maskBit0 as the lowest bit, so that one
             // row can check them together.
             return double(s.maskBit0 | s.maskBit1 << 1 | s.maskBit2 << 2 | s.maskBit3 << 3 | s.maskBit4 << 4
                           | s.maskBit5 << 5);
         }},
    };
    return members;
}

// Some names also occur in strStockMembers() but follow other rules: risestStockRate is a fraction
// there, 0.1, and a percentage here, 10.
const std::map<QString, Getter<Block>> &blockMembers()
{
    static const std::map<QString, Getter<Block>> members = {
        {"kind", [](const Block &b) { return double(b.kind); }},
        {"preClosePrice", [](const Block &b) { return b.preClosePrice; }},
        {"lastPrice", [](const Block &b) { return b.lastPrice; }},
        {"riseFallRate", [](const Block &b) { return b.riseFallRate; }},
        {"speedRate", [](const Block &b) { return b.speedRate; }},
        {"riseDayNum", [](const Block &b) { return double(b.riseDayNum); }},
        {"risestStockRate", [](const Block &b) { return b.risestStockRate; }},
        {"rise", [](const Block &b) { return double(b.rise); }},
        {"flat", [](const Block &b) { return double(b.flat); }},
        {"fall", [](const Block &b) { return double(b.fall); }},
        {"threeRate", [](const Block &b) { return b.threeRate; }},
        {"fiveRate", [](const Block &b) { return b.fiveRate; }},
        {"volume", [](const Block &b) { return double(b.volume); }},
        {"turnover", [](const Block &b) { return b.turnover; }},
        {"turnoverRate", [](const Block &b) { return b.turnoverRate; }},
        {"threeTuvRate", [](const Block &b) { return b.threeTuvRate; }},
        {"cirValue", [](const Block &b) { return b.cirValue; }},
        {"totValue", [](const Block &b) { return b.totValue; }},
        {"limitUp", [](const Block &b) { return double(b.limitUp); }},
        {"updateTime", [](const Block &b) { return double(b.updateTime); }},
    };
    return members;
}

// Holds numbers only; the name of an SLStock is checked in batchNames().
const std::map<QString, Getter<SLStock>> &slStockMembers()
{
    static const std::map<QString, Getter<SLStock>> members = {
        {"kind", [](const SLStock &s) { return double(s.kind); }},
        {"lastPrice", [](const SLStock &s) { return s.lastPrice; }},
        {"preClosePrice", [](const SLStock &s) { return s.preClosePrice; }},
        {"riseFall", [](const SLStock &s) { return s.riseFall; }},
        {"riseFallRate", [](const SLStock &s) { return s.riseFallRate; }},
        {"turnoverRate", [](const SLStock &s) { return s.turnoverRate; }},
        {"turnover", [](const SLStock &s) { return s.turnover; }},
        {"fiveRate", [](const SLStock &s) { return s.fiveRate; }},
        {"speedRate", [](const SLStock &s) { return s.speedRate; }},
    };
    return members;
}

// lastPrice, preClosePrice and cirValue can be read although the Stock converter is expected to
// fill just the kind and total value from these; that way a test can show that a member stayed
// unset.
const std::map<QString, Getter<Stock>> &stockMembers()
{
    static const std::map<QString, Getter<Stock>> members = {
        {"kind", [](const Stock &s) { return double(s.kind); }},
        {"totValue", [](const Stock &s) { return s.totValue; }},
        {"lastPrice", [](const Stock &s) { return s.lastPrice; }},
        {"preClosePrice", [](const Stock &s) { return s.preClosePrice; }},
        {"cirValue", [](const Stock &s) { return s.cirValue; }},
    };
    return members;
}

// Unset values compare exactly; others within a few ulps of the hand value.
bool sameValue(double actual, double expected)
{
    // The sentinel has to match exactly on both sides, so a computed number that merely comes
    // close to it is not accepted as unset.
    if (expected == kUnsetDouble || actual == kUnsetDouble)
        return actual == expected;
    // The tolerance is 1e-9 up to a magnitude of 1 and grows with the expected value above that:
    // about 1.2e-8 for 12.35 and about 362 for 362497000000.
    return std::fabs(actual - expected) <= 1e-9 * std::max(1.0, std::fabs(expected));
}

// A failing QVERIFY2 returns from this helper and not from the test that called it, so callers
// make this their last step.
template <typename Record>
void checkMembers(const Record &record, const std::map<QString, Getter<Record>> &members, const QString &member,
                  double expected)
{
    const auto it = members.find(member);
    // A mistyped member name in a data row fails here instead of passing unnoticed.
    QVERIFY2(it != members.end(), qPrintable(QStringLiteral("no getter for ") + member));
    const double actual = it->second(record);
    // Seventeen significant digits tell any two different doubles apart in the failure text.
    QVERIFY2(sameValue(actual, expected), qPrintable(QStringLiteral("%1: got %2, expected %3")
                                                         .arg(member)
                                                         .arg(actual, 0, 'g', 17)
                                                         .arg(expected, 0, 'g', 17)));
}

// protoc runs once per fixture text.
QuoteProto::StockMsg rowOf(const QByteArray &text)
{
    // Holds the serialised bytes for the whole run, keyed by the fixture text. Each call parses
    // them into a message of its own, so a test cannot affect another through the cache.
    static QHash<QByteArray, QByteArray> bytesByText;
    auto it = bytesByText.find(text);
    if (it == bytesByText.end()) {
        QuoteProto::StockMsg msg;
        QString error;
        // A text that does not parse gives only a warning, and whatever the message then holds is
        // cached. The test notices through wrong values.
        if (!ProtocFixture::parse(msg, text, &error))
            qWarning("fixture: %s", qPrintable(error));
        // The partial forms do not insist on required fields, so a row as short as "stk_base {
        // last_pice: 5 }" can be used.
        it = bytesByText.insert(text, QByteArray::fromStdString(msg.SerializePartialAsString()));
    }
    QuoteProto::StockMsg msg;
    msg.ParsePartialFromArray(it->constData(), it->size());
    return msg;
}

// The order of the columns must match the order in which addMember() streams its values.
void addMemberColumns()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("member");
    QTest::addColumn<double>("expected");
}

// The tag names the row in the test output and can be used to run that row alone.
void addMember(const char *tag, const QByteArray &row, const char *member, double expected)
{
    QTest::newRow(tag) << row << QString::fromLatin1(member) << expected;
}

} // namespace

class tst_QuoteConverter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void strStock_data();
    void strStock();
    void strStockTexts();
    void strStockFieldValues();
    void batchBlock_data();
    void batchBlock();
    void batchBlockTexts();
    void batchStockList_data();
    void batchStockList();
    void batchStock_data();
    void batchStock();
    void batchNames_data();
    void batchNames();
    void emptyRowNeverFails();
};

// Parses one fixture up front and fails with the tool's own message. Qt Test then skips the
// remaining tests, which would otherwise each fail on wrong values.
void tst_QuoteConverter::initTestCase()
{
    QuoteProto::StockMsg probe;
    QString error;
    QVERIFY2(ProtocFixture::parse(probe, kFullRow, &error), qPrintable(error));
}

// Each data row checks one member of Str_Stock. The expected numbers are spelled out as
// calculations where the order of rounding and dividing matters.
void tst_QuoteConverter::strStock_data()
{
    addMemberColumns();
    const double unset = kUnsetDouble;
    // 12345 / 10 = 1234.5 rounds away from zero to 1235.
    addMember("last rounds half up", kFullRow, "lastPrice", 12.35);
    // Only divided by 1000. The last price is rounded to a cent, while this member keeps its
    // thousandths, as the 12.355 further down shows.
    addMember("pre-close unrounded", kFullRow, "preClosePrice", 12.0);
    // Uses the rounded 12.35, which gives 0.35; the wire value 12.345 would give 0.345.
    addMember("change of rounded prices", kFullRow, "riseFall", 12.35 - 12.0);
    // 0.35 / 12 is about 2.917 per cent, against 2.875 from the unrounded price.
    addMember("rate of rounded prices", kFullRow, "riseFallRate", (12.35 - 12.0) / 12.0 * 100.0);
    addMember("open", kFullRow, "openPrice", 12.1);
    addMember("high", kFullRow, "highestPrice", 12.5);
    addMember("low", kFullRow, "lowestPrice", 11.9);
    // High minus low is 0.6, and 0.6 / 12 makes 5 per cent.
    addMember("amplitude over pre-close", kFullRow, "amplitude", (12.5 - 11.9) / 12.0 * 100.0);
    addMember("volume in shares", kFullRow, "volume", 12350);
    addMember("current volume", kFullRow, "curVolume", 300);
    addMember("turnover rate single precision", kFullRow, "turnoverRate", perCentOf(0.0123f));
    // Turnover is sent in thousandths like the prices: 152445750 becomes 152445.75.
    addMember("turnover in yuan", kFullRow, "turnover", 152445.75);
    // Keeps its third decimal; the rounding to a cent is not applied to the average.
    addMember("average price", kFullRow, "avgPrice", 12.344);
    addMember("ratio widened", kFullRow, "ratio", 1.25);
    addMember("committee widened", kFullRow, "committee", -0.25);
    addMember("pbv widened", kFullRow, "pbv", 0.75);
    addMember("pes", kFullRow, "pes", 5.5);
    addMember("ped", kFullRow, "ped", 6.5);
    addMember("trading day", kFullRow, "tradingDay", 20261217);
    addMember("update time", kFullRow, "updateTime", 93512);
    addMember("circulating shares", kFullRow, "cirStock", 29352000000.0);
    addMember("total shares", kFullRow, "totStock", 29352100000.0);
    // Unlike turnover, the two market values are taken as sent, without dividing by 1000.
    addMember("circulating value unscaled", kFullRow, "cirValue", 362496000000.0);
    addMember("total value unscaled", kFullRow, "totValue", 362497000000.0);
    addMember("np volume", kFullRow, "npVolume", 6000);
    addMember("wp volume", kFullRow, "wpVolume", 4000);
    // 6000 / 4000 = 1.5.
    addMember("np wp ratio", kFullRow, "npWpRatio", 1.5);
    addMember("avg stock", kFullRow, "avgStock", 77);
    addMember("rise", kFullRow, "rise", 3);
    addMember("fall", kFullRow, "fall", 4);
    addMember("flat", kFullRow, "flat", 5);
    // The wire value is a float. Widened, 0.1f is about 1.5e-9 above 0.1, which is already outside
    // the tolerance, so the expected value is widened in the same way.
    addMember("ro", kFullRow, "ro", static_cast<double>(0.1f));
    addMember("roe", kFullRow, "roe", static_cast<double>(0.2f));
    addMember("profit", kFullRow, "profit", static_cast<double>(0.3f));
    addMember("upper limit", kFullRow, "upperLimitPrice", 13.2);
    addMember("lower limit", kFullRow, "downLimitPrice", 10.8);
    addMember("buy sell", kFullRow, "buySell", 2);
    // (11 - 10) / 10 = 0.1, without the factor of 100 that the plate record applies to the same
    // data.
    addMember("leader change as a fraction", kFullRow, "risestStockRate", 0.1);
    addMember("speed rate", kFullRow, "speedRate", perCentOf(0.0015f));
    addMember("three rate", kFullRow, "threeRate", perCentOf(0.021f));
    addMember("five rate", kFullRow, "fiveRate", perCentOf(0.033f));
    addMember("three tuv rate", kFullRow, "threeTuvRate", perCentOf(0.04f));
    addMember("five tuv rate", kFullRow, "fiveTuvRate", perCentOf(0.05f));
    addMember("rise days", kFullRow, "riseDayNum", 2);
    addMember("limit up", kFullRow, "limitUp", 1);
    addMember("volume back", kFullRow, "volumeBack", 999);
    // Divided by 1000 like turnover, whereas volumeBack above is not scaled.
    addMember("turnover back", kFullRow, "turnoverBack", 123.456);
    // The one rate in this group that is not turned into a percentage: 0.125 stays 0.125.
    addMember("twenty rate unscaled", kFullRow, "twentyRate", 0.125);
    addMember("net profit", kFullRow, "netProfit", 1234.5);
    // The row has block type "A", yet this converter leaves the kind at 0.
    addMember("kind not taken", kFullRow, "kind", 0);
    addMember("bid 1", kFullRow, "buyPrice1", 12.34);
    addMember("bid 1 volume", kFullRow, "buyVolume1", 11);
    addMember("bid 5", kFullRow, "buyPrice5", 12.3);
    addMember("bid 5 volume", kFullRow, "buyVolume5", 15);
    addMember("ask 1", kFullRow, "sellPrice1", 12.35);
    addMember("ask 1 volume", kFullRow, "sellVolume1", 21);
    addMember("ask 5", kFullRow, "sellPrice5", 12.39);
    addMember("ask 5 volume", kFullRow, "sellVolume5", 25);
    // The mask 37 is 32 + 4 + 1, so flags 0, 2 and 5 are set.
    addMember("code flags are the low six bits", kFullRow, "maskBits", 0b100101);

    // A suspended stock: no last price, so nothing of the trading half.
    addMember("suspended: last", kSuspendedRow, "lastPrice", unset);
    // The pre-close is known, but without a last price no change is derived from it; counting the
    // price as 0 would show a fall of 100 per cent.
    addMember("suspended: change", kSuspendedRow, "riseFall", unset);
    addMember("suspended: rate", kSuspendedRow, "riseFallRate", unset);
    addMember("suspended: open", kSuspendedRow, "openPrice", unset);
    addMember("suspended: high", kSuspendedRow, "highestPrice", unset);
    addMember("suspended: low", kSuspendedRow, "lowestPrice", unset);
    // Whole-number members have no kUnsetDouble and use -1 for "not set". The 100 sent in the row
    // is dropped.
    addMember("suspended: volume", kSuspendedRow, "volume", -1);
    addMember("suspended: turnover rate", kSuspendedRow, "turnoverRate", unset);
    addMember("suspended: update time", kSuspendedRow, "updateTime", -1);
    addMember("suspended: flags", kSuspendedRow, "maskBits", 0);
    // From here on come the members that do not depend on trading and are kept: pre-close, market
    // values, pbv, the order book and the leader.
    addMember("suspended: pre-close kept", kSuspendedRow, "preClosePrice", 10.555);
    addMember("suspended: circulating value kept", kSuspendedRow, "cirValue", 5000);
    addMember("suspended: total value kept", kSuspendedRow, "totValue", 6000);
    addMember("suspended: pbv kept", kSuspendedRow, "pbv", 1.5);
    addMember("suspended: bid kept", kSuspendedRow, "buyPrice1", 10.55);
    // This level was sent as 0 and is therefore 0.0. A level that was not sent at all stays unset,
    // as the row without stk_mmp shows below.
    addMember("suspended: empty bid level", kSuspendedRow, "buyPrice5", 0.0);
    addMember("suspended: ask kept", kSuspendedRow, "sellVolume1", 8);
    // The leader has prices of its own, so its rate is still worked out: (9 - 10) / 10 = -0.1.
    addMember("suspended: leader kept", kSuspendedRow, "risestStockRate", -0.1);

    addMember("no pre-close: last", kNoPreCloseRow, "lastPrice", 8.89);
    // The last price is valid here, so these members are unset purely for want of a pre-close.
    addMember("no pre-close: change", kNoPreCloseRow, "riseFall", unset);
    addMember("no pre-close: rate", kNoPreCloseRow, "riseFallRate", unset);
    // Nothing to measure the range against: not set, never a near-zero value.
    addMember("no pre-close: amplitude not set", kNoPreCloseRow, "amplitude", unset);
    addMember("no pre-close: no leader", kNoPreCloseRow, "risestStockRate", unset);
    addMember("no pre-close: mmp absent", kNoPreCloseRow, "buyPrice1", unset);

    // A pre-close sent as 0 is a value, so the difference 8.89 - 0 exists. Only the results that
    // would divide by it stay unset.
    addMember("zero pre-close: change", kZeroPreCloseRow, "riseFall", 8.89);
    addMember("zero pre-close: no infinite rate", kZeroPreCloseRow, "riseFallRate", unset);
    addMember("zero pre-close: no infinite amplitude", kZeroPreCloseRow, "amplitude", unset);
    addMember("zero wp volume: no infinite ratio", kZeroPreCloseRow, "npWpRatio", unset);
    addMember("zero leader pre-close: no rate", kZeroPreCloseRow, "risestStockRate", unset);

    // 1234.4 rounds down, 1235.5 rounds up.
    addMember("last rounds down", kHalfDownRow, "lastPrice", 12.34);
    // The cent nearest the wire value, halves up, at both ends of its range.
    addMember("last of 0.005 rounds up", "stk_base { last_pice: 5 }", "lastPrice", 0.01);
    // 0.4 of a cent rounds to 0.0. That is a set price: only a last price of 0 on the wire counts
    // as suspended.
    addMember("last of 0.004 rounds down", "stk_base { last_pice: 4 }", "lastPrice", 0.0);
    addMember("last of 0.015 rounds up", "stk_base { last_pice: 15 }", "lastPrice", 0.02);
    // 4294967295 is the largest 32-bit value. Adding 5 before dividing by 10 would wrap around in
    // 32 bits, so the rounding must be done in a wider type to reach 4294967.30.
    addMember("largest last rounds up", "stk_base { last_pice: 4294967295 }", "lastPrice", 4294967.3);
    // 428.4 and 428.5 millions of cents are not the point here but the last digit: 4294967284 ends
    // below the half and 4294967285 exactly on it.
    addMember("large last rounds down", "stk_base { last_pice: 4294967284 }", "lastPrice", 4294967.28);
    addMember("large last, half", "stk_base { last_pice: 4294967285 }", "lastPrice", 4294967.29);
    // The pre-close is rounded for this difference: 12.34 - 12.36 = -0.02, although the pre-close
    // member itself keeps 12.355.
    addMember("change of rounded", kHalfDownRow, "riseFall", 12.34 - 12.36);
    addMember("pre-close itself unrounded", kHalfDownRow, "preClosePrice", 12.355);
}

// Converts the row afresh for each member, so a failure points to one rule and does not hide the
// others.
void tst_QuoteConverter::strStock()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, member);
    QFETCH(double, expected);
    Str_Stock stock;
    convertStockMsgToStrStock(stock, rowOf(row));
    checkMembers(stock, strStockMembers(), member, expected);
}

void tst_QuoteConverter::strStockTexts()
{
    Str_Stock full;
    convertStockMsgToStrStock(full, rowOf(kFullRow));
    QCOMPARE(QString::fromStdString(full.code), QStringLiteral("sh600000"));
    QCOMPARE(QString::fromStdString(full.name), QStringLiteral("浦发银行"));
    QCOMPARE(QString::fromStdString(full.blockName), QStringLiteral("银行"));
    QCOMPARE(QString::fromStdString(full.risestStockName), QStringLiteral("招商银行"));
    QCOMPARE(QString::fromStdString(full.risestStockCode), QStringLiteral("sh600036"));

    Str_Stock bare;
    convertStockMsgToStrStock(bare, rowOf(kNoPreCloseRow));
    // A missing leader gets "--" as its name, while the stock's own missing name and block name
    // stay empty.
    QCOMPARE(bare.risestStockName, std::string("--"));
    QVERIFY(bare.blockName.empty());
    QVERIFY(bare.name.empty());
}

// The record-type-100 path of a converted quote: id 35 carries the name as
// text, and a repeated or unknown id adds nothing.
void tst_QuoteConverter::strStockFieldValues()
{
    Str_Stock stock;
    convertStockMsgToStrStock(stock, rowOf(kFullRow));
    StockFieldValues values;
    // Four ids go in, with 3 given twice and 999 unknown, and two values come out. Id 3 reads the
    // rounded last price.
    fillStockFieldVariants({3, 3, 999, 35}, stock, values);
    QCOMPARE(values.values.keys(), (QList<int32_t>{3, 35}));
    QCOMPARE(values.values.value(3).toDouble(), 12.35);
    QCOMPARE(values.values.value(35).toString(), QStringLiteral("浦发银行"));
}

// The plate record rounds its pre-close and gives the leader's rate in per cent, which sets it
// apart from Str_Stock.
void tst_QuoteConverter::batchBlock_data()
{
    addMemberColumns();
    const double unset = kUnsetDouble;
    addMember("kind from block type", kPlateRow, "kind", SecurityKindPlate);
    // 1200004 is 120000.4 cents, which rounds to 1200.00. Str_Stock would keep the thousandths.
    addMember("pre-close rounded", kPlateRow, "preClosePrice", 1200.0);
    addMember("last rounded", kPlateRow, "lastPrice", 1234.57);
    // Both prices are rounded first: 34.57 / 1200 is about 2.881 per cent.
    addMember("rate from rounded prices", kPlateRow, "riseFallRate", (1234.57 - 1200.0) / 1200.0 * 100.0);
    // The leader's rate is worked out in float and scaled by 100, which gives 10 here against the
    // 0.1 in Str_Stock.
    addMember("leader rate in per cent, single precision", kPlateRow, "risestStockRate",
              static_cast<double>((11.0f - 10.0f) / 10.0f * 100.0f));
    addMember("rise days", kPlateRow, "riseDayNum", 3);
    addMember("rise", kPlateRow, "rise", 30);
    addMember("flat", kPlateRow, "flat", 2);
    addMember("fall", kPlateRow, "fall", 10);
    addMember("three rate", kPlateRow, "threeRate", perCentOf(0.02f));
    addMember("five rate", kPlateRow, "fiveRate", perCentOf(0.03f));
    addMember("circulating value", kPlateRow, "cirValue", 100000);
    addMember("speed rate", kPlateRow, "speedRate", perCentOf(0.001f));
    addMember("turnover", kPlateRow, "turnover", 987654.321);
    addMember("turnover rate", kPlateRow, "turnoverRate", perCentOf(0.05f));
    addMember("volume", kPlateRow, "volume", 4242);
    addMember("limit up", kPlateRow, "limitUp", 6);
    addMember("update time", kPlateRow, "updateTime", 145959);
    addMember("total value", kPlateRow, "totValue", 200000);
    addMember("three tuv rate", kPlateRow, "threeTuvRate", perCentOf(0.07f));

    // Expects 25 per cent from the rate field and not the 10 per cent that the prices would give.
    addMember("wire rate wins", kPlateWireRateRow, "riseFallRate", perCentOf(0.25f));
    // Read without presence: absent fields give 0, not the sentinel.
    addMember("absent cir value is 0", kPlateWireRateRow, "cirValue", 0.0);
    addMember("absent speed rate is 0", kPlateWireRateRow, "speedRate", 0.0);
    addMember("absent rise is 0", kPlateWireRateRow, "rise", 0);
    // Within the same record some absent fields stay unset: total value and the three rate do,
    // while circulating value and speed rate above read as 0.
    addMember("absent total value stays unset", kPlateWireRateRow, "totValue", unset);
    addMember("absent three rate stays unset", kPlateWireRateRow, "threeRate", unset);
    addMember("no leader", kPlateWireRateRow, "risestStockRate", unset);

    // The block type is compared with regard to case, so "bk" is not a plate.
    addMember("lower-case kind is none", kPlateNoPreCloseRow, "kind", SecurityKindNone);
    addMember("no pre-close: unset", kPlateNoPreCloseRow, "preClosePrice", unset);
    addMember("no pre-close: last", kPlateNoPreCloseRow, "lastPrice", 1.1);
    // With neither a sent rate nor a pre-close there is nothing to derive the rate from.
    addMember("no pre-close: no rate", kPlateNoPreCloseRow, "riseFallRate", unset);
}

void tst_QuoteConverter::batchBlock()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, member);
    QFETCH(double, expected);
    Block block;
    convertStockMsgToBlock(block, rowOf(row));
    checkMembers(block, blockMembers(), member, expected);
}

void tst_QuoteConverter::batchBlockTexts()
{
    Block block;
    convertStockMsgToBlock(block, rowOf(kPlateRow));
    QCOMPARE(block.risestStockName, std::string("招商银行"));
    QCOMPARE(block.risestStockCode, std::string("sh600036"));
    Block noLeader;
    convertStockMsgToBlock(noLeader, rowOf(kPlateWireRateRow));
    // The same "--" as in Str_Stock stands in for a leader that was not sent.
    QCOMPARE(noLeader.risestStockName, std::string("--"));
    QCOMPARE(noLeader.name, std::string("券商"));
}

// SLStock treats its pre-close as Str_Stock does, unrounded, and not as the plate record does.
void tst_QuoteConverter::batchStockList_data()
{
    addMemberColumns();
    const double unset = kUnsetDouble;
    addMember("kind", kFullRow, "kind", SecurityKindStock);
    addMember("pre-close unrounded", kHalfDownRow, "preClosePrice", 12.355);
    addMember("last rounded", kFullRow, "lastPrice", 12.35);
    addMember("change", kFullRow, "riseFall", 12.35 - 12.0);
    addMember("rate", kFullRow, "riseFallRate", (12.35 - 12.0) / 12.0 * 100.0);
    addMember("turnover rate", kFullRow, "turnoverRate", perCentOf(0.0123f));
    addMember("five rate", kFullRow, "fiveRate", perCentOf(0.033f));
    addMember("speed rate", kFullRow, "speedRate", perCentOf(0.0015f));
    addMember("turnover", kFullRow, "turnover", 152445.75);
    addMember("suspended: last", kSuspendedRow, "lastPrice", unset);
    // The row sends a rate of 0.01, but a suspended stock's rate is dropped and stays unset.
    addMember("suspended: turnover rate", kSuspendedRow, "turnoverRate", unset);
    addMember("suspended: pre-close", kSuspendedRow, "preClosePrice", 10.555);
    addMember("no pre-close: change", kNoPreCloseRow, "riseFall", unset);
    // A missing rate in a row that does trade reads as 0, in contrast to the unset rate of the
    // suspended row above.
    addMember("no pre-close: absent rates read as 0", kNoPreCloseRow, "fiveRate", 0.0);
    addMember("no pre-close: absent turnover reads as 0", kNoPreCloseRow, "turnover", 0.0);
}

void tst_QuoteConverter::batchStockList()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, member);
    QFETCH(double, expected);
    SLStock stock;
    convertStockMsgToSLStock(stock, rowOf(row));
    checkMembers(stock, slStockMembers(), member, expected);
}

// The Stock record takes the kind and the total value; the last rows show that prices and the
// circulating value present in the message are not copied.
void tst_QuoteConverter::batchStock_data()
{
    addMemberColumns();
    addMember("kind", kFullRow, "kind", SecurityKindStock);
    addMember("kind of a row without one", kNoPreCloseRow, "kind", SecurityKindNone);
    addMember("kind of an index", R"(stock_code: "sh000001" block_type: "I")", "kind", SecurityKindIndex);
    addMember("kind of a plate", R"(stock_code: "bk0475" block_type: "BK")", "kind", SecurityKindPlate);
    addMember("empty kind", R"(stock_code: "sh600000" block_type: "")", "kind", SecurityKindNone);
    // The type must match as a whole. "AB" and "BKX" begin with known types and still give no
    // kind.
    addMember("unknown kind B", R"(stock_code: "sh600000" block_type: "B")", "kind", SecurityKindNone);
    addMember("unknown kind AB", R"(stock_code: "sh600000" block_type: "AB")", "kind", SecurityKindNone);
    addMember("unknown kind BKX", R"(stock_code: "sh600000" block_type: "BKX")", "kind", SecurityKindNone);
    // In the raw string \000 reaches the protobuf text parser, which makes it a zero byte. The
    // type is then two bytes long and differs from "A", although a comparison that stops at the
    // zero would accept it.
    addMember("kind A with a zero byte", R"(stock_code: "sh600000" block_type: "A\000")", "kind",
              SecurityKindNone);
    addMember("total value", kFullRow, "totValue", 362497000000.0);
    // Absent reads as 0 here, while the plate record leaves an absent total value unset.
    addMember("absent total value is 0", kNoPreCloseRow, "totValue", 0.0);
    addMember("nothing else: last", kFullRow, "lastPrice", kUnsetDouble);
    addMember("nothing else: cir value", kFullRow, "cirValue", kUnsetDouble);
}

void tst_QuoteConverter::batchStock()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, member);
    QFETCH(double, expected);
    Stock stock;
    convertStockMsgToStock(stock, rowOf(row));
    checkMembers(stock, stockMembers(), member, expected);
}

// Covers where a name comes from: the message if it has the field, otherwise the lookup by code,
// otherwise nothing.
void tst_QuoteConverter::batchNames_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<bool>("lookupInstalled");
    QTest::addColumn<QString>("name");
    QTest::newRow("sent name") << QByteArray(R"(stock_code: "sh600000" stock_name: "浦发")") << true
                               << QStringLiteral("浦发");
    // What counts is whether the field was sent, not whether it has text. An empty name is kept
    // even though the lookup knows this code.
    QTest::newRow("sent empty name is kept") << QByteArray(R"(stock_code: "sh600000" stock_name: "")") << true
                                             << QString();
    QTest::newRow("missing name from reference")
        << QByteArray(R"(stock_code: "sh600000")") << true << QStringLiteral("参考名");
    QTest::newRow("code not in reference") << QByteArray(R"(stock_code: "sh999999")") << true << QString();
    QTest::newRow("no reference tables") << QByteArray(R"(stock_code: "sh600000")") << false << QString();
}

void tst_QuoteConverter::batchNames()
{
    QFETCH(QByteArray, row);
    QFETCH(bool, lookupInstalled);
    QFETCH(QString, name);
    if (lookupInstalled) {
        // The lookup answers an unknown code with an empty string, which then becomes the name.
        setCodeNameLookup([](const std::string &code) {
            return code == "sh600000" ? std::string("参考名") : std::string();
        });
    } else {
        // An empty function stands for reference tables that have not been loaded; the converters
        // must cope without calling it.
        setCodeNameLookup({});
    }
    const QuoteProto::StockMsg msg = rowOf(row);
    CodeNameItem codeName;
    convertStockMsgToCodeName(codeName, msg);
    SLStock slStock;
    convertStockMsgToSLStock(slStock, msg);
    Stock stock;
    convertStockMsgToStock(stock, msg);
    Block block;
    convertStockMsgToBlock(block, msg);
    // Removed before the checks, because a failing QCOMPARE returns at once and would leave the
    // lookup installed for later tests.
    setCodeNameLookup({});
    // The four converters must agree on the name; taking pointers avoids copying the strings.
    for (const std::string *got : {&codeName.name, &slStock.name, &stock.name, &block.name})
        QCOMPARE(QString::fromStdString(*got), name);
    QCOMPARE(QString::fromStdString(codeName.code), QString::fromStdString(msg.stock_code()));
}

// Bytes that are not a quote row at all parse partly or not; whatever is left
// converts without failing.
void tst_QuoteConverter::emptyRowNeverFails()
{
    // No field is present in this message, so the record must keep its unset values.
    const QuoteProto::StockMsg empty;
    Str_Stock full;
    convertStockMsgToStrStock(full, empty);
    QCOMPARE(full.lastPrice, kUnsetDouble);
    QCOMPARE(full.preClosePrice, kUnsetDouble);
    QVERIFY(full.code.empty());

    QuoteProto::StockMsg garbage;
    // Begins like a length-delimited field 1 that claims 33554431 bytes, while only a few follow.
    // The 14 counts the literal's closing zero byte.
    const QByteArray junk("\x0a\xff\xff\xff\x0f garbage", 14);
    // The return value is not checked, since the point is to convert whatever was filled in before
    // parsing stopped.
    garbage.ParsePartialFromArray(junk.constData(), junk.size());
    Block block;
    convertStockMsgToBlock(block, garbage);
    SLStock slStock;
    convertStockMsgToSLStock(slStock, garbage);
    QCOMPARE(slStock.lastPrice, kUnsetDouble);
}

QTEST_GUILESS_MAIN(tst_QuoteConverter)
#include "tst_quoteconverter.moc"

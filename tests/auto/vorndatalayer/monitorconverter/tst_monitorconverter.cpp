// Monitor and market-breadth rows, written by protoc from text, converted into
// the data controller's records.
#include "../quotefixtures/protocfixture.h"

#include "converter/alertconverter.h"
#include "converter/expertblockconverter.h"
#include "converter/moneyconverter.h"
#include "converter/monitorconverter.h"
#include "datacontroller/recordsentinels.h"

#include "expert_block.pb.h"
#include "fsld.pb.h"
#include "public_message.pb.h"
#include "stock_basinfo.pb.h"
#include "zhibiao.pb.h"

#include <QtTest>

using namespace VornData;

namespace {

// 2026-12-17 00:00 in exchange time.
constexpr qint64 kDayStartSecs = 1797436800;

// No range check or carry is needed for in-day times: at(10, 31, 0) adds 37860 to the day start
// and gives 1797474660. The sum is 64-bit because kDayStartSecs is, so callers cast to quint64
// only where the column type asks for it.
constexpr qint64 at(int h, int m, int s)
{
    return kDayStartSecs + h * 3600 + m * 60 + s;
}

// Builds any of the protobuf messages used below from text format, so a case shows just the fields
// it sets and leaves the others absent.
template <typename Message>
Message parsed(const QByteArray &text)
{
    Message message;
    QString error;
    // A text that does not parse is only logged. The message is still returned, and the
    // comparisons in the calling test then run on whatever it holds, so look for this warning
    // first when a case fails in an unexpected way.
    if (!ProtocFixture::parse(message, text, &error))
        qWarning("fixture: %s", qPrintable(error));
    return message;
}

} // namespace

Q_DECLARE_METATYPE(std::string)

class tst_MonitorConverter : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: the slot ending in _data runs first and fills a table, then its
    // partner runs once for each row. Renaming one of a pair without the other breaks the link.
    void joinFirstParts_data();
    void joinFirstParts();
    void rateMsg_data();
    void rateMsg();
    void rateMsgEveryField();
    void riseFallMonitorNum_data();
    void riseFallMonitorNum();
    void stockRiseFallInfo();
    void shortMotion_data();
    void shortMotion();
    void marketDetail_data();
    void marketDetail();
    void marketSample();
    void positionChanges();
    void zhibiao();
    void pressureLines();
    void minuteLinkage();
};

void tst_MonitorConverter::joinFirstParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    // A list longer than count is cut after that many parts and joined again with the same
    // separator.
    QTest::newRow("four parts keep three") << "银行,保险,券商,信托" << 3 << "银行,保险,券商";
    QTest::newRow("three parts") << "a,b,c" << 3 << "a,b,c";
    QTest::newRow("two parts unchanged") << "a,b" << 3 << "a,b";
    QTest::newRow("no comma stays whole") << "银行" << 3 << "银行";
    // An empty part at the end vanishes together with its comma, while an empty part between two
    // commas still counts: "a,,b,c" with count 3 uses up "a", "" and "b", giving "a,,b".
    QTest::newRow("trailing comma dropped") << "a," << 3 << "a";
    QTest::newRow("empty") << "" << 3 << "";
    QTest::newRow("empty middle part kept") << "a,,b,c" << 3 << "a,,b";
    QTest::newRow("count one") << "a,b" << 1 << "a";
}

void tst_MonitorConverter::joinFirstParts()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, expected);
    // The leading :: is required. Inside this class the plain name finds the test slot, which
    // takes no arguments and hides the function under test.
    QCOMPARE(QString::fromStdString(::joinFirstParts(text.toStdString(), ",", count)), expected);
}

void tst_MonitorConverter::rateMsg_data()
{
    // Qt Test checks the type of each streamed value against its column, so the sentinels are
    // copied into locals of exactly the column types. Note that funds and fried time use two
    // different "not set" values; swapping them breaks the rows below.
    const qint64 kNoFunds = kUnsetInt64;
    const qint64 kNoTime = kUnsetInt64AllOnes;
    const quint64 kNoUp = kUnsetUInt64;
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<quint64>("upLimitTime");
    QTest::addColumn<qint64>("mainFunds");
    QTest::addColumn<qint64>("friedTime");
    QTest::addColumn<QString>("continuousUp");
    QTest::addColumn<QString>("history");
    QTest::addColumn<QString>("plate");

    // Makes a message that carries only the limit-up time, so the other columns of these rows must
    // show their unset values.
    const auto upAt = [](qint64 secs) { return QByteArray("up_limit_rate_time: ") + QByteArray::number(secs); };
    // The time is moved to the last second of its minute: 10:31:00 becomes 10:31:59.
    QTest::newRow("limit-up in the morning ends its minute")
        << upAt(at(10, 31, 0)) << quint64(at(10, 31, 59)) << kNoFunds << kNoTime << "" << "" << "";
    QTest::newRow("09:31:00") << upAt(at(9, 31, 0)) << quint64(at(9, 31, 59)) << kNoFunds << kNoTime
                              << "" << "" << "";
    // The cap is judged on the incoming time, not on the result. 15:00:00 is not later than the
    // close, so it still gets its 59 seconds and ends up at 15:00:59.
    QTest::newRow("exactly 15:00:00 is not capped")
        << upAt(at(15, 0, 0)) << quint64(at(15, 0, 59)) << kNoFunds << kNoTime << "" << "" << "";
    // One half minute past the close gives an earlier result than the row above: 15:00:30 becomes
    // 15:00:00 exactly, with no 59 seconds added after capping.
    QTest::newRow("after the close capped at 15:00:00")
        << upAt(at(15, 0, 30)) << quint64(at(15, 0, 0)) << kNoFunds << kNoTime << "" << "" << "";
    QTest::newRow("late evening capped on its own date")
        << upAt(at(23, 59, 30)) << quint64(at(15, 0, 0)) << kNoFunds << kNoTime << "" << "" << "";
    // The field is present here but zero, and the result is the same sentinel as for an absent
    // field. Zero therefore never reaches the record as a time.
    QTest::newRow("zero time not set") << upAt(0) << kNoUp << kNoFunds << kNoTime << "" << ""
                                       << "";
    // Funds are divided by 1000 and rounded to the nearest whole number, halves away from zero.
    // -1500 is -1.5 and gives -2, where truncation or adding a half and taking the floor would
    // give -1.
    QTest::newRow("funds -1500 rounds away from zero")
        << QByteArray("main_funds: -1500") << kNoUp << qint64(-2) << kNoTime << "" << "" << "";
    QTest::newRow("funds 1500") << QByteArray("main_funds: 1500") << kNoUp << qint64(2) << kNoTime
                                << "" << "" << "";
    // Just under the half: 1.499 goes down to 1, and -1.499 in the next row goes to -1, so the
    // rule is symmetric around zero.
    QTest::newRow("funds 1499") << QByteArray("main_funds: 1499") << kNoUp << qint64(1) << kNoTime
                                << "" << "" << "";
    QTest::newRow("funds -1499") << QByteArray("main_funds: -1499") << kNoUp << qint64(-1)
                                 << kNoTime << "" << "" << "";
    // The largest signed 64-bit value. The quotient 9223372036854775.807 rounds up to
    // 9223372036854776; an integer version that adds 500 before dividing would overflow on this
    // input.
    QTest::newRow("funds beyond double precision")
        << QByteArray("main_funds: 9223372036854775807") << kNoUp << qint64(9223372036854776)
        << kNoTime << "" << "" << "";
    // An explicit zero leaves the all-ones sentinel in place, which is not the one used for funds.
    QTest::newRow("fried time zero not set")
        << QByteArray("fried_time: 0") << kNoUp << kNoFunds << kNoTime << "" << "" << "";
    // Unlike the limit-up time, this one is copied as it is, with no move to the end of the
    // minute.
    QTest::newRow("fried time set") << QByteArray("fried_time: 1797477000") << kNoUp << kNoFunds
                                    << qint64(1797477000) << "" << "" << "";
    // Only the exact upper-case word is replaced by dashes. The match is case-sensitive, so "null"
    // in the next row passes through as ordinary text.
    QTest::newRow("NULL texts shown as dashes")
        << QByteArray("continuous_up_limit_rate: \"NULL\" history_continuous: \"NULL\"") << kNoUp
        << kNoFunds << kNoTime << "--" << "--" << "";
    QTest::newRow("lower-case null passes")
        << QByteArray("continuous_up_limit_rate: \"null\" history_continuous: \"3天2板\"") << kNoUp
        << kNoFunds << kNoTime << "null" << "3天2板" << "";
    // The plate follows the same rule as joinFirstParts with a comma and count 3.
    QTest::newRow("plate of four keeps three")
        << QByteArray("plate: \"银行,保险,券商,信托\"") << kNoUp << kNoFunds << kNoTime << ""
        << "" << "银行,保险,券商";
    QTest::newRow("plate without comma") << QByteArray("plate: \"银行\"") << kNoUp << kNoFunds
                                         << kNoTime << "" << "" << "银行";
}

void tst_MonitorConverter::rateMsg()
{
    QFETCH(QByteArray, text);
    QFETCH(quint64, upLimitTime);
    QFETCH(qint64, mainFunds);
    QFETCH(qint64, friedTime);
    QFETCH(QString, continuousUp);
    QFETCH(QString, history);
    QFETCH(QString, plate);
    // A fresh record holds the unset values, and the converter leaves them alone for absent
    // fields. That is what lets the rows expect sentinels.
    RiseFallMonitorItem item;
    convertRateMsg(parsed<QuoteProto::RateMsg>(text), item);
    QCOMPARE(item.upLimitTime, upLimitTime);
    QCOMPARE(item.mainFunds, mainFunds);
    QCOMPARE(item.friedTime, friedTime);
    QCOMPARE(QString::fromStdString(item.continuousUpLimitRate), continuousUp);
    QCOMPARE(QString::fromStdString(item.historyContinuous), history);
    QCOMPARE(QString::fromStdString(item.plate), plate);
    // Always copied, even when absent.
    QCOMPARE(item.messageType, 0);
    QCOMPARE(item.securityType, 0);
}

void tst_MonitorConverter::rateMsgEveryField()
{
    RiseFallMonitorItem item;
    convertRateMsg(parsed<QuoteProto::RateMsg>(
                       "message_type: 3 security_code: \"sh600000\" security_type: \"A\" security_name: \"浦发银行\" "
                       "rise: 0.1001 continuous_lower_limit_rate: \"NULL\" up_limit_volume: 123456789012 "
                       "lower_limit_volume: 7 lower_limit_rate_time: 1797476400 fried_num: 2 to_up_limit_time: 60 "
                       "to_lower_limit_time: 61 update_time_sec: 1797480000 tradingday: 20261217 last_price: 12345"),
                   item);
    QCOMPARE(item.messageType, 3);
    QCOMPARE(item.securityCode, std::string("sh600000"));
    QCOMPARE(item.securityType, 1);
    QCOMPARE(item.securityName, std::string("浦发银行"));
    // The expected product is formed in float and then widened. Forming it in double could differ
    // at around the eighth digit, far outside the tolerance QCOMPARE allows for doubles.
    QCOMPARE(item.rise, double(0.1001f * 100.0f));
    QCOMPARE(item.continuousLowerLimitRate, std::string("--"));
    // Larger than 32 bits can hold, so a narrowing step on the way would show here.
    QCOMPARE(item.upLimitVolume, quint64(123456789012));
    QCOMPARE(item.lowerLimitVolume, quint64(7));
    QCOMPARE(item.lowerLimitTime, qint64(1797476400));
    QCOMPARE(item.friedNum, qint64(2));
    QCOMPARE(item.toUpLimitTime, qint64(60));
    QCOMPARE(item.toLowerLimitTime, qint64(61));
    QCOMPARE(item.updateTime, qint64(1797480000));
    QCOMPARE(item.tradingDay, 20261217);
    // Prices arrive in thousandths: 12345 becomes 12.345.
    QCOMPARE(item.lastPrice, 12.345);
    // The text above sets neither the limit-up time nor the funds, so both keep their unset values
    // even though nearly everything else is filled.
    QCOMPARE(item.upLimitTime, kUnsetUInt64);
    QCOMPARE(item.mainFunds, kUnsetInt64);

    // Together with "A" giving 1 above, this covers the type mapping: "BK" gives 2, "I" gives 3,
    // and both an empty and an unknown text fall back to 0.
    for (const char *kind : {"BK", "I", "", "Z"}) {
        // A new record on each pass, so a type left over from the previous kind cannot satisfy the
        // check.
        RiseFallMonitorItem other;
        convertRateMsg(parsed<QuoteProto::RateMsg>(QByteArray("security_type: \"") + kind + "\""), other);
        QCOMPARE(other.securityType, QByteArray(kind) == "BK" ? 2 : QByteArray(kind) == "I" ? 3 : 0);
    }
}

void tst_MonitorConverter::riseFallMonitorNum_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");
    // Text format accepts only the field names of the schema, so the yeaterday spelling must stay
    // in the input while the record uses yesterday. The two profit rates are scaled by 1000 (1234
    // to 1.234, -2500 to -2.5); the other rates pass unscaled.
    QTest::newRow("every field")
        << QByteArray("real_time_num: -3 natural_num: 40 continuous_num: 12 aword_plate: 5 sealing_plate_rate: 0.75 "
                      "fried_plate: 9 yeaterday_limit_rate: 0.5 yeaterday_high_open_rate: 0.25 "
                      "yeaterday_profit_rate: 1234 yeaterday_continuous_limit_rate: 0.125 "
                      "yeaterday_continuous_high_open_rate: 0.0625 yeaterday_continuous_profit_rate: -2500 "
                      "update_time_sec: 1797480000 trading_day: 20261217")
        << "-3 40 12 5 0.75 9 0.5 0.25 1.234 0.125 0.0625 -2.5 1797480000 20261217";
    // This record has no sentinels after conversion: an empty message overwrites all fourteen
    // fields with zero, unlike the rate message above.
    QTest::newRow("absent fields give zero") << QByteArray("") << "0 0 0 0 0 0 0 0 0 0 0 0 0 0";
}

void tst_MonitorConverter::riseFallMonitorNum()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    RiseFallMonitorNumInfo i;
    convertRiseFallMonitorNum(parsed<QuoteProto::RiseFallMonitorNumMsg>(text), i);
    // All fields are put into one line so a row can state its result as a single string. The order
    // of the arg calls must match the order in the expected text. Floats are widened to double and
    // printed with six significant digits, which hides the widening error: 1.234f prints as 1.234.
    const QString got = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13 %14")
                            .arg(i.realTimeNum)
                            .arg(i.naturalNum)
                            .arg(i.continuousNum)
                            .arg(i.awordPlate)
                            .arg(double(i.sealingPlateRate))
                            .arg(i.friedPlate)
                            .arg(double(i.yesterdayLimitRate))
                            .arg(double(i.yesterdayHighOpenRate))
                            .arg(double(i.yesterdayProfitRate))
                            .arg(double(i.yesterdayContinuousLimitRate))
                            .arg(double(i.yesterdayContinuousHighOpenRate))
                            .arg(double(i.yesterdayContinuousProfitRate))
                            .arg(i.updateTime)
                            .arg(i.tradingDay);
    QCOMPARE(got, expected);
    // The string holds just six digits, so the scaled rate is compared once more as a float.
    QCOMPARE(i.yesterdayProfitRate, text.isEmpty() ? 0.0f : 1.234f);
}

void tst_MonitorConverter::stockRiseFallInfo()
{
    StockRiseFallInfo info;
    convertStockRiseFallInfo(parsed<QuoteProto::StockRiseFallInfo>(
                                 "block_code: \"bk0475\" block_name: \"银行\" greater_seven: 1 up_five_seven: 2 "
                                 "up_two_five: 3 up_zero_two: 4 down_zero_two: 5 down_two_five: 6 down_five_seven: 7 "
                                 "less_seven: 8 limit_up_num: 9 up_num: 10 limit_down_num: 11 down_num: 12 "
                                 "flat_num: 13 stop_num: 4294967295"),
                             info);
    QCOMPARE(info.blockCode, std::string("bk0475"));
    QCOMPARE(info.blockName, std::string("银行"));
    // Listed in the same order as the input, where each field carries its own position as its
    // value. Two swapped fields in the converter would show up as two swapped numbers.
    const QVector<int64_t> counts{info.greaterSeven,  info.upFiveSeven, info.upTwoFive,  info.upZeroTwo,
                                  info.downZeroTwo,   info.downTwoFive, info.downFiveSeven, info.lessSeven,
                                  info.limitUpNum,    info.upNum,       info.limitDownNum, info.downNum,
                                  info.flatNum,       info.stopNum};
    // The last count is the largest unsigned 32-bit value. It must be widened as unsigned; a
    // detour through a signed int would turn it into -1.
    QCOMPARE(counts, (QVector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 4294967295LL}));

    // Absent counts become zero here, not a sentinel.
    StockRiseFallInfo empty;
    convertStockRiseFallInfo(QuoteProto::StockRiseFallInfo(), empty);
    QCOMPARE(empty.greaterSeven, 0);
    QCOMPARE(empty.stopNum, 0);
}

void tst_MonitorConverter::shortMotion_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");
    // The 64-bit sentinel as text, for use inside an expected string.
    const QString unset = QString::number(kUnsetInt64);
    // The enum name is compared by its number: RocketLaunch is 2, and SellNew in the next row is
    // 17. Only the price is scaled, -10555 to -10.555; volumes and rate are not, and negative
    // volumes keep their sign.
    QTest::newRow("every field")
        << QByteArray("index: 4 short_type: RocketLaunch stock_code: \"sz000001\" stock_name: \"平安银行\" "
                      "update_time_sec: 1797469200 detail_vol: 120000 rate: 0.0312 last_price: -10555 "
                      "buy_volume: -5 buy_volume1: 6 sell_volume: 7 sell_volume1: -8")
        << "4 2 sz000001 平安银行 1797469200 120000 0.0312 -10.555 -5 6 7 -8";
    // The double space is the empty stock name, and the 0 after it is the update time, which has
    // no sentinel here. The single arg call fills every %1, that is, the detail volume and the
    // four buy and sell volumes.
    QTest::newRow("only the always-copied fields")
        << QByteArray("index: 1 short_type: SellNew stock_code: \"sh600000\"")
        << QStringLiteral("1 17 sh600000  0 %1 unset unset %1 %1 %1 %1").arg(unset);
}

void tst_MonitorConverter::shortMotion()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    ShortMotionItem m;
    convertShortMotionMsg(parsed<QuoteProto::ShortMotionMsg>(text), m);
    // Prints the sentinel as a word so the expected strings stay readable. The exact comparison is
    // right because an untouched field still holds the very same value.
    const auto number = [](double v) { return v == kUnsetDouble ? QStringLiteral("unset") : QString::number(v); };
    const QString got = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12")
                            .arg(m.index)
                            .arg(m.shortType)
                            .arg(QString::fromStdString(m.stockCode), QString::fromStdString(m.stockName))
                            .arg(m.updateTime)
                            .arg(m.detailVolume)
                            .arg(number(m.rate), number(m.lastPrice))
                            .arg(m.buyVolume)
                            .arg(m.buyVolume1)
                            .arg(m.sellVolume)
                            .arg(m.sellVolume1);
    QCOMPARE(got, expected);
    // Only the full row contains this word. The string above rounds to six digits, so the
    // float-to-double widening is checked separately.
    if (text.contains("rate"))
        QCOMPARE(m.rate, double(0.0312f)); // unscaled, widened
}

void tst_MonitorConverter::marketDetail_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");
    // With no detailInfo the converter touches nothing: empty code, unset turnovers, 2147483647
    // for both counts and two empty lists.
    QTest::newRow("without detailInfo the record stays as constructed")
        << QByteArray("ret { err_code: 0 }") << "|unset|2147483647|2147483647|unset|unset|0|0";
    // Presence decides, not the value: a zero that was sent is kept as 0, while an absent count in
    // the next row stays at 2147483647. This is the opposite of the zero times in the rate
    // message.
    QTest::newRow("zero counts are counts")
        << QByteArray("ret { err_code: 0 } detailInfo { stockCode: \"sh000001\" upLimitNum: 0 downLimitNum: 0 }")
        << "sh000001|unset|0|0|unset|unset|0|0";
    QTest::newRow("absent counts stay unset")
        << QByteArray("ret { err_code: 0 } detailInfo { stockCode: \"sh000001\" }")
        << "sh000001|unset|2147483647|2147483647|unset|unset|0|0";
    // Turnovers are divided by 1000, so 512345678901 becomes 512345678.901. A limit count of -1 is
    // passed through, and the two lists are checked by size here and by content in the test body.
    QTest::newRow("every field")
        << QByteArray("ret { err_code: 0 } detailInfo { stockCode: \"sh000001\" name: \"上证指数\" "
                      "currTurnover: 512345678901 upLimitNum: 55 downLimitNum: -1 upPercent: 0.625 "
                      "downPercent: 0.375 lastDiffTurnover: -1500 lastNDayDiffTurnover: 2500 "
                      "lastDiffTurnoverList { updateTime: 930 diffTurnover: 1000 } "
                      "lastDiffTurnoverList { diffTurnover: -2500 } "
                      "lastNDayDiffTurnoverList { updateTime: 931 } }")
        << "sh000001|512345678.901|55|-1|-1.5|2.5|2|1";
}

void tst_MonitorConverter::marketDetail()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    MarketDetailInfo info;
    convertMarketDetailInfo(parsed<QuoteProto::GetMarketDetailInfoResponse>(text), info);
    // Fifteen digits are needed because 512345678.901 has twelve; the default of six would print
    // it as 5.12346e+08.
    const auto number = [](double v) { return v == kUnsetDouble ? QStringLiteral("unset") : QString::number(v, 'g', 15); };
    const QString got = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                            .arg(QString::fromStdString(info.stockCode), number(info.currTurnover))
                            .arg(info.upLimitNum)
                            .arg(info.downLimitNum)
                            .arg(number(info.lastDiffTurnover), number(info.lastNDayDiffTurnover))
                            .arg(info.lastDiffTurnoverList.size())
                            .arg(info.lastNDayDiffTurnoverList.size());
    QCOMPARE(got, expected);
    // Only the full row has two entries in this list, so the size selects it for the detailed
    // checks.
    if (info.lastDiffTurnoverList.size() == 2) {
        QCOMPARE(info.name, std::string("上证指数"));
        QCOMPARE(info.upPercent, 0.625f);
        QCOMPARE(info.downPercent, 0.375f);
        QCOMPARE(info.lastDiffTurnoverList[0].updateTime, 930);
        QCOMPARE(info.lastDiffTurnoverList[0].diffTurnover, 1.0);
        // Each list entry follows the presence rule on its own: this one was sent without a time,
        // and the one in the N-day list without a turnover.
        QCOMPARE(info.lastDiffTurnoverList[1].updateTime, kUnsetInt);
        QCOMPARE(info.lastDiffTurnoverList[1].diffTurnover, -2.5);
        QCOMPARE(info.lastNDayDiffTurnoverList[0].diffTurnover, kUnsetDouble);
    } else {
        QCOMPARE(info.upPercent, kUnsetFloat);
    }
}

void tst_MonitorConverter::marketSample()
{
    MarketSampleInfoResponse info;
    // The four blocks differ on purpose: shInfo is full, szInfo has only a code, cybInfo is absent
    // and allInfo has only a turnover.
    convertMarketSampleInfo(parsed<QuoteProto::GetMarketSampleInfoResponse>(
                                "ret { err_code: 0 } shInfo { stockCode: \"sh000001\" name: \"上证\" "
                                "currTurnover: 1234567 lastTurnover: 1 lastFiveDayTurnover: 2 lastTenDayTurnover: 3 "
                                "lastTwentyDayTurnover: -4 } szInfo { stockCode: \"sz399001\" } "
                                "allInfo { currTurnover: 999 } fiveDayMaxTurnover: 1500"),
                            info);
    QCOMPARE(info.shInfo.stockCode, std::string("sh000001"));
    QCOMPARE(info.shInfo.name, std::string("上证"));
    QCOMPARE(info.shInfo.currTurnover, 1234.567);
    // The division must be done in floating point, since an integer division would turn 1 into 0.
    QCOMPARE(info.shInfo.lastTurnover, 0.001);
    QCOMPARE(info.shInfo.lastFiveDayTurnover, 0.002);
    QCOMPARE(info.shInfo.lastTenDayTurnover, 0.003);
    QCOMPARE(info.shInfo.lastTwentyDayTurnover, -0.004);
    QCOMPARE(info.szInfo.stockCode, std::string("sz399001"));
    // A block that is present but lacks the turnover ends up with the same sentinel as the absent
    // block checked next.
    QCOMPARE(info.szInfo.currTurnover, kUnsetDouble);
    QCOMPARE(info.cybInfo.stockCode, std::string());
    QCOMPARE(info.cybInfo.name, std::string());
    QCOMPARE(info.cybInfo.currTurnover, kUnsetDouble);
    QCOMPARE(info.cybInfo.lastTwentyDayTurnover, kUnsetDouble);
    QCOMPARE(info.allInfo.currTurnover, 0.999);
    QCOMPARE(info.fiveDayMaxTurnover, 1.5);
}

void tst_MonitorConverter::positionChanges()
{
    const QVector<IncrDecPostion> rows = incDecPositionsFromReply(parsed<QuoteProto::MoneyFieldLineResponse>(
        "ret { err_code: 0 } stk { trading_day: 20261216 leader_money { money_netput: -1999 } } "
        "stk { trading_day: 20261217 leader_money { money_netput: 1999 } } stk { trading_day: 20261218 }"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].tradingDay, 20261216);
    // Do not share the rounding of the main funds here: -1999 is -1.999 and gives -1, where
    // rounding to nearest would give -2.
    QCOMPARE(rows[0].leaderNetput, -1); // truncates toward zero
    QCOMPARE(rows[1].leaderNetput, 1);
    // A day without leader_money still yields a row, with zero as its net amount, so rows stay in
    // step with the days in the reply.
    QCOMPARE(rows[2].leaderNetput, 0);
}

void tst_MonitorConverter::zhibiao()
{
    const ZhibiaoInfo info = zhibiaoInfoFromReply(parsed<QuoteProto::GetZhibiaoResponse>(
        "ret { err_code: 0 } ztype: TIMA dot_info { upserttime_time: 1797469200 stype: 2 } "
        "col_info { color_type: 1 upserttime_time: 1797469260 high: 12500 low: -3 } "
        "col_info { color_type: 2 upserttime_time: 1797469320 high: 7 }"));
    // The enum value TIMA is carried as its number.
    QCOMPARE(info.ztype, 3);
    QCOMPARE(info.dots.size(), 1);
    QCOMPARE(info.dots[0].upsertTime, 1797469200);
    QCOMPARE(info.dots[0].stype, 2);
    QCOMPARE(info.columns.size(), 2);
    // High and low are copied without the division by 1000 used for prices elsewhere, and an
    // absent low, as in the second column, reads as 0.
    QCOMPARE(info.columns[0].high, 12500);
    QCOMPARE(info.columns[0].low, -3);
    QCOMPARE(info.columns[1].colorType, 2);
    QCOMPARE(info.columns[1].low, 0);
}

namespace {

// The converter fills an output argument; returning the record by value lets the test hold it as
// const. The unqualified type is the controller's record, the QuoteProto one is the message of the
// same name.
PressureLineResponse pressureLinesFromReply(const QuoteProto::PressureLineResponse &reply)
{
    PressureLineResponse lines;
    convertPressureLine(reply, lines);
    return lines;
}

// A template because the two linkage replies are separate message types that convert into the same
// row type.
template <typename Reply>
QVector<MinLinkageIndustryRows> minLinkageRowsFromReply(const Reply &reply)
{
    QVector<MinLinkageIndustryRows> rows;
    convertFsldRows(reply, rows);
    return rows;
}

} // namespace

void tst_MonitorConverter::pressureLines()
{
    const PressureLineResponse lines = pressureLinesFromReply(parsed<QuoteProto::PressureLineResponse>(
        "ret { err_code: 0 } supportline { blockCode: \"bk0475\" tradday: 20261217 close: 1234.5 } "
        "pressureline { close: 0.1 }"));
    QCOMPARE(lines.supportLine.blockCode, QStringLiteral("bk0475"));
    QCOMPARE(lines.supportLine.tradeDay, 20261217);
    QCOMPARE(lines.supportLine.close, 1234.5);
    QCOMPARE(lines.pressureLine.blockCode, QString());
    QCOMPARE(lines.pressureLine.tradeDay, kUnsetInt);
    // The message holds a float, so the expected value is 0.1f widened, about 0.1000000015.
    // Comparing with the double 0.1 would fail.
    QCOMPARE(lines.pressureLine.close, double(0.1f));

    // With neither line in the reply, both records keep their unset values.
    const PressureLineResponse none = pressureLinesFromReply(QuoteProto::PressureLineResponse());
    QCOMPARE(none.supportLine.close, kUnsetDouble);
    QCOMPARE(none.pressureLine.tradeDay, kUnsetInt);
}

void tst_MonitorConverter::minuteLinkage()
{
    const QVector<MinLinkageIndustryRows> rows = minLinkageRowsFromReply(parsed<QuoteProto::GetFSLDResponse>(
        "ret { err_code: 0 } data { rows { rises { bkcode: \"bk01\" bkname: \"银行\" } rises { bkname: \"保险\" } "
        "declines { bkcode: \"bk03\" } } rows { } }"));
    // The empty rows block still produces an entry, so positions match those in the reply.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].rises.size(), 2);
    QCOMPARE(rows[0].rises[0].bkCode, QStringLiteral("bk01"));
    QCOMPARE(rows[0].rises[0].bkName, QStringLiteral("银行"));
    // An item without a code is kept with an empty one rather than skipped.
    QCOMPARE(rows[0].rises[1].bkCode, QString());
    QCOMPARE(rows[0].declines.size(), 1);
    QCOMPARE(rows[0].declines[0].bkCode, QStringLiteral("bk03"));
    QVERIFY(rows[1].rises.isEmpty());

    const QVector<MinLinkageIndustryRows> concept = minLinkageRowsFromReply(
        parsed<QuoteProto::GetFSLDCCResponse>("ret { err_code: 0 } data { rows { declines { bkname: \"芯片\" } } }"));
    QCOMPARE(concept.size(), 1);
    QCOMPARE(concept[0].declines[0].bkName, QStringLiteral("芯片"));
    // A reply without data gives an empty list, not a list with one empty entry.
    QVERIFY(minLinkageRowsFromReply(QuoteProto::GetFSLDResponse()).isEmpty());
}

// Runs on QCoreApplication, so no display is needed. The moc include has to come after the class,
// because the generated code needs its full definition and the class lives in this source file.
QTEST_GUILESS_MAIN(tst_MonitorConverter)
#include "tst_monitorconverter.moc"

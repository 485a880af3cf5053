// Fund-flow and abnormal-movement rows written by protoc, turned into records:
// each table row names one record member and the value worked out by hand.
#include "../quotefixtures/protocfixture.h"

#include "converter/codenamelookup.h"
#include "converter/moneyconverter.h"

#include "mid_abnormal.pb.h"
#include "public_message.pb.h"
#include "stock_basinfo.pb.h"

#include <QtTest>

#include <cfloat>
#include <functional>
#include <limits>

using namespace VornData;

namespace {

// The value these tests expect in a 64-bit amount that was never set. Going through a double
// column it becomes 2^63, but the expected side is cast the same way, so the two still compare
// equal.
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();

// Reads one member of a record and widens it to double. Integers stay exact up to 2^53, far above
// the amounts used in the tables here.
template <typename Record>
using Member = std::function<double(const Record &)>;

// A member read as a double, so one table column holds every kind.
template <typename Record>
const QHash<QString, Member<Record>> &members();

// The keys are the words used in the "member" column of moneyDay_data. Record appears in no
// parameter, so callers must name it, as in members<MoneyDayDetail>(); this specialization finds
// it from the return type. A new table row for another member needs an entry here first.
template <>
const QHash<QString, Member<MoneyDayDetail>> &members()
{
    // Built once on the first call and returned by reference, so the reference stays valid for the
    // whole run. Note that "totalInput" and "totalOutput" read orderInflow and orderOutflow.
    static const QHash<QString, Member<MoneyDayDetail>> m = {
        {"tradingDay", [](const MoneyDayDetail &d) { return double(d.tradingDay); }},
        {"lastPrice", [](const MoneyDayDetail &d) { return d.lastPrice; }},
        {"rate", [](const MoneyDayDetail &d) { return d.rate; }},
        {"preClose", [](const MoneyDayDetail &d) { return d.preClosePrice; }},
        {"auctionVolume", [](const MoneyDayDetail &d) { return double(d.auctionVolume); }},
        {"upDownPrice", [](const MoneyDayDetail &d) { return d.upDownPrice; }},
        {"leader.net", [](const MoneyDayDetail &d) { return double(d.leader.netflow); }},
        {"active.in", [](const MoneyDayDetail &d) { return double(d.active.inflow); }},
        {"maxord.in", [](const MoneyDayDetail &d) { return double(d.maxord.inflow); }},
        {"maxord.out", [](const MoneyDayDetail &d) { return double(d.maxord.outflow); }},
        {"maxord.net", [](const MoneyDayDetail &d) { return double(d.maxord.netflow); }},
        {"maxord.rate", [](const MoneyDayDetail &d) { return d.maxord.rate; }},
        {"bigord.in", [](const MoneyDayDetail &d) { return double(d.bigord.inflow); }},
        {"bigord.out", [](const MoneyDayDetail &d) { return double(d.bigord.outflow); }},
        {"minord.in", [](const MoneyDayDetail &d) { return double(d.minord.inflow); }},
        {"totalInput", [](const MoneyDayDetail &d) { return d.orderInflow; }},
        {"totalOutput", [](const MoneyDayDetail &d) { return d.orderOutflow; }},
    };
    return m;
}

// The same lookup for the rows of fundAbnormal_data. Both specializations have to stand before the
// test functions that call them, because a specialization must be declared before its first use.
template <>
const QHash<QString, Member<FundAbnormalItem>> &members()
{
    static const QHash<QString, Member<FundAbnormalItem>> m = {
        {"stockType", [](const FundAbnormalItem &i) { return double(i.stockType); }},
        {"lastPrice", [](const FundAbnormalItem &i) { return i.lastPrice; }},
        {"rate", [](const FundAbnormalItem &i) { return i.rate; }},
        {"thirtyRate", [](const FundAbnormalItem &i) { return i.thirtyRate; }},
        {"activeNetput", [](const FundAbnormalItem &i) { return double(i.activeNetput); }},
        {"thirtyActiveNetput", [](const FundAbnormalItem &i) { return double(i.thirtyActiveNetput); }},
        {"leaderNetput", [](const FundAbnormalItem &i) { return double(i.leaderNetput); }},
        {"activeRate", [](const FundAbnormalItem &i) { return i.activeRate; }},
        {"turnoverRate", [](const FundAbnormalItem &i) { return i.turnoverRate; }},
        {"ratio", [](const FundAbnormalItem &i) { return i.ratio; }},
        {"cirValue", [](const FundAbnormalItem &i) { return i.cirValue; }},
        {"ped", [](const FundAbnormalItem &i) { return i.ped; }},
        {"threeActiveNetput", [](const FundAbnormalItem &i) { return double(i.threeActiveNetput); }},
        {"fiveActiveNetput", [](const FundAbnormalItem &i) { return double(i.fiveActiveNetput); }},
        {"fiveRate", [](const FundAbnormalItem &i) { return i.fiveRate; }},
    };
    return m;
}

// Turns protobuf text into a message of the given type. Text that does not parse is a mistake in
// the test itself, so it ends the run through qFatal. QVERIFY could not be used here, since it
// leaves the function with a bare return and this one returns a value.
template <typename Message>
Message parsed(const QByteArray &text)
{
    Message message;
    QString error;
    if (!ProtocFixture::parse(message, text, &error))
        qFatal("fixture: %s", qPrintable(error));
    return message;
}

} // namespace

// Qt Test calls each private slot by name. A slot ending in _data fills a table first, and the
// slot without the suffix then runs once for each row of it. The remaining slots check whole
// messages, where several members or rows have to agree with each other.
class tst_MoneyConverter : public QObject
{
    Q_OBJECT

private slots:
    void roundedMoney_data();
    void roundedMoney();
    void moneyDay_data();
    void moneyDay();
    void moneyMessage();
    void fundAbnormal_data();
    void fundAbnormal();
    void fundAbnormalText();
    void blockAbnormal();
    void marketMoneyRowsHoldOnlyTheirOwnValues();
    void leaderLineTruncates();
    void midAbnormal();
};

// Amounts arrive in thousandths and become whole yuan, with halves going away from zero on both
// sides: 2500 is 2.5 and gives 3, -2500 gives -3, while -2499 gives -2. The large row exceeds 32
// bits, so a narrower step inside the conversion would show.
void tst_MoneyConverter::roundedMoney_data()
{
    QTest::addColumn<qint64>("thousandths");
    QTest::addColumn<qint64>("yuan");
    QTest::newRow("half up") << qint64(2500) << qint64(3);
    QTest::newRow("below half") << qint64(1499) << qint64(1);
    QTest::newRow("negative half") << qint64(-2500) << qint64(-3);
    QTest::newRow("negative below half") << qint64(-2499) << qint64(-2);
    QTest::newRow("large") << qint64(123456789012345) << qint64(123456789012);
}

void tst_MoneyConverter::roundedMoney()
{
    QFETCH(qint64, thousandths);
    QFETCH(qint64, yuan);
    QCOMPARE(qint64(roundedMoneyYuan(thousandths)), yuan);
}

// The texts differ in how last_price is sent, because that decides which other members are filled:
// zero, absent or nonzero. Each text is reused by several rows, one member per row, so a failure
// names the exact member.
void tst_MoneyConverter::moneyDay_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("member");
    QTest::addColumn<double>("expected");

    // A price that is sent as 0 closes off the rest of the record. The day and the price itself
    // (0.0) are kept, but rate, leader money and the totals stay at their unset values even though
    // the text carries amounts for them.
    const QByteArray zeroPrice = "trading_day: 20261217 last_price: 0 rate: 0.05 pre_close_price: 12000 "
                                 "leader_money { money_netput: 5000 } maxord_money { money_input: 2500 }";
    QTest::newRow("zero price: day") << zeroPrice << "tradingDay" << 20261217.0;
    QTest::newRow("zero price: price") << zeroPrice << "lastPrice" << 0.0;
    QTest::newRow("zero price: no rate") << zeroPrice << "rate" << DBL_MAX;
    QTest::newRow("zero price: no leader") << zeroPrice << "leader.net" << double(kI64Max);
    QTest::newRow("zero price: no total") << zeroPrice << "totalInput" << DBL_MAX;

    // An absent price is not the same as a zero price: only lastPrice stays unset, and everything
    // else is still converted. Prices are divided by 1000, so 12000 gives 12.0 and -150 gives
    // -0.15.
    const QByteArray noPrice = "rate: 0.0125 pre_close_price: 12000 auction_volume: 12350 up_down_price: -150 "
                               "maxord_money { money_input: 2500 money_output: 1499 money_netput: 1001 "
                               "money_rate: 0.25 }";
    QTest::newRow("no price: price unset") << noPrice << "lastPrice" << DBL_MAX;
    // The expected value is multiplied in single precision and only then widened. 0.0125f is
    // slightly more than 0.0125, and the float product rounds back to 1.25, while widening first
    // would give about 1.25000002. QCOMPARE allows a relative difference of about 1e-12 for
    // doubles, so the order matters.
    QTest::newRow("no price: rate") << noPrice << "rate" << double(0.0125f * 100.0f);
    QTest::newRow("no price: pre close") << noPrice << "preClose" << 12.0;
    // Shares become hands of 100 and are rounded: 12350 / 100 is 123.5, which gives 124.
    QTest::newRow("no price: hands") << noPrice << "auctionVolume" << 124.0;
    QTest::newRow("no price: up down") << noPrice << "upDownPrice" << -0.15;
    QTest::newRow("max order in") << noPrice << "maxord.in" << 3.0;
    QTest::newRow("max order out") << noPrice << "maxord.out" << 1.0;
    QTest::newRow("max order net") << noPrice << "maxord.net" << 1.0;
    QTest::newRow("max order rate") << noPrice << "maxord.rate" << 25.0;
    // The total adds amounts that are already rounded. An input of 2500 counts as 3, so the total
    // is 3.0 and not 2.5; in the same way an output of 1499 counts as 1.
    QTest::newRow("total in of rounded") << noPrice << "totalInput" << 3.0;
    QTest::newRow("total out of rounded") << noPrice << "totalOutput" << 1.0;
    // The text has no bigord_money at all, so its amounts stay unset. Compare "absent amount
    // counts 0" below, where the block is present but lacks the amount.
    QTest::newRow("absent order block") << noPrice << "bigord.in" << double(kI64Max);

    // A total that comes to 0 is reported as unset. The inputs round to 1 and -1, the bigord block
    // adds 0 for its missing input, and the sum is 0. The only output sent, 400, rounds to 0
    // before it is added, so that total is 0 as well.
    const QByteArray cancelling = "last_price: 10000 maxord_money { money_input: 1000 money_output: 400 } "
                                  "minord_money { money_input: -1000 } bigord_money { money_rate: 0.1 }";
    QTest::newRow("inputs cancel: total unset") << cancelling << "totalInput" << DBL_MAX;
    QTest::newRow("outputs round to 0: total unset") << cancelling << "totalOutput" << DBL_MAX;
    QTest::newRow("absent amount counts 0") << cancelling << "bigord.out" << 0.0;
    QTest::newRow("negative input") << cancelling << "minord.in" << -1.0;
    // The price of 1 is there only to be nonzero, since with a price of 0 the leader money would
    // not be converted.
    QTest::newRow("leader away from zero")
        << QByteArray("last_price: 1 leader_money { money_netput: -2500 }") << "leader.net" << -3.0;
}

// Each row converts its text into a fresh record, so a member that the converter does not touch
// shows its default value.
void tst_MoneyConverter::moneyDay()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, member);
    QFETCH(double, expected);
    MoneyDayDetail day;
    convertMoneyFeild(day, parsed<QuoteProto::MoneyFeild>(text));
    // Looking up an unknown key would give an empty std::function, and calling that throws. This
    // check turns a mistyped member name into a failure that prints the name.
    QVERIFY2(members<MoneyDayDetail>().contains(member), qPrintable(member));
    QCOMPARE(members<MoneyDayDetail>().value(member)(day), expected);
}

// Checks where the name comes from and how the leader sums of the four periods are filled, each
// period following the same price and rounding rules as a single day.
void tst_MoneyConverter::moneyMessage()
{
    // The first message below sends no stock_name, so the expected name can only come from this
    // lookup. Its block_name must not be taken instead.
    setCodeNameLookup([](const std::string &code) { return code == "sh600000" ? std::string("浦发银行") : std::string(); });
    const auto msg = parsed<QuoteProto::MoneyMsg>(
        "stock_code: \"sh600000\" block_name: \"ignored\" "
        "money_one_day { last_price: 12000 leader_money { money_netput: 1500 } } "
        "money_three_day { last_price: 1 } "
        "money_five_day { leader_money { money_netput: -1500 } } "
        "money_ten_day { leader_money { money_netput: 999499 } }");
    Str_MoneyMsg money;
    convertMoneyMsgToStrMoneyMsg(money, msg);
    QCOMPARE(money.code, std::string("sh600000"));
    QCOMPARE(money.name, std::string("浦发银行"));
    QCOMPARE(money.oneDay.lastPrice, 12.0);
    QCOMPARE(money.oneDay.leader.netflow, int64_t(2));
    QCOMPARE(money.leaderNetOneDay, int64_t(2));
    // The three-day part has a price but no leader_money, so the sum is unset rather than 0. The
    // five-day and ten-day parts have no price and are converted all the same: -1500 gives -2, and
    // 999499 gives 999.
    QCOMPARE(money.leaderNetThreeDay, kI64Max);
    QCOMPARE(money.leaderNetFiveDay, int64_t(-2));
    QCOMPARE(money.leaderNetTenDay, int64_t(999));

    Str_MoneyMsg named;
    convertMoneyMsgToStrMoneyMsg(named, parsed<QuoteProto::MoneyMsg>("stock_code: \"sh600000\" stock_name: \"\""));
    QCOMPARE(named.name, std::string()); // a name sent, even empty, is the name
    // The message has no money_one_day, so tradingDay keeps the value -1.
    QCOMPARE(named.oneDay.tradingDay, -1);
    // With the lookup taken away, a message without a name ends up with an empty name. This also
    // keeps the lookup from staying in place for the tests that follow.
    setCodeNameLookup({});
    Str_MoneyMsg unknown;
    convertMoneyMsgToStrMoneyMsg(unknown, parsed<QuoteProto::MoneyMsg>("stock_code: \"sh600000\""));
    QCOMPARE(unknown.name, std::string());
}

// Field names such as last_pice and avtive_rate are spelled as the texts must spell them for the
// parser. The texts are a complete row, a row with a zero price and a row with almost nothing in
// it.
void tst_MoneyConverter::fundAbnormal_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("member");
    QTest::addColumn<double>("expected");

    // Rates are multiplied by 100 in single precision, but ratio and ped pass through unscaled.
    // Net amounts are rounded to whole yuan: 123456789 gives 123457, -500 is -0.5 and gives -1,
    // and 499 gives 0.
    const QByteArray full =
        "stock_code: \"sz000001\" stock_name: \"平安银行\" stock_type: \"A\" block_name: \"银行\" last_pice: 10555 "
        "rate: 0.0125 thirty_rate: 0.003 active_netput: 123456789 thirty_active_netput: -500 leader_netput: 499 "
        "avtive_rate: 0.1 leader_rate: 0.2 turnover_rate: 0.0123 ratio: 1.5 cir_value: 19400000000 ped: 5.5 "
        "three_avtive_netput: 1500 three_rate: 0.05 five_avtive_netput: -1500 five_rate: -0.05 f_rate: 9";
    QTest::newRow("kind A") << full << "stockType" << 1.0;
    QTest::newRow("price") << full << "lastPrice" << 10.555;
    QTest::newRow("rate") << full << "rate" << double(0.0125f * 100.0f);
    QTest::newRow("thirty rate") << full << "thirtyRate" << double(0.003f * 100.0f);
    QTest::newRow("active rounded up") << full << "activeNetput" << 123457.0;
    QTest::newRow("thirty half away") << full << "thirtyActiveNetput" << -1.0;
    QTest::newRow("leader below half") << full << "leaderNetput" << 0.0;
    QTest::newRow("active rate") << full << "activeRate" << double(0.1f * 100.0f);
    QTest::newRow("turnover rate") << full << "turnoverRate" << double(0.0123f * 100.0f);
    QTest::newRow("ratio unscaled") << full << "ratio" << 1.5;
    QTest::newRow("cir value") << full << "cirValue" << 19400000000.0;
    QTest::newRow("ped") << full << "ped" << 5.5;
    QTest::newRow("three days") << full << "threeActiveNetput" << 2.0;
    QTest::newRow("five days") << full << "fiveActiveNetput" << -2.0;
    QTest::newRow("five rate") << full << "fiveRate" << double(-0.05f * 100.0f);

    // Here a zero price leaves lastPrice itself unset, unlike the day record, which keeps 0.0.
    // Rate, ratio and the net amount are dropped with it, while the kind, cirValue and ped do not
    // depend on the price and are kept.
    const QByteArray noPrice = "stock_code: \"sz000001\" stock_type: \"BK\" last_pice: 0 rate: 0.1 ratio: 2 "
                               "active_netput: 5000 cir_value: 300 ped: 1.25";
    QTest::newRow("no price: kind BK") << noPrice << "stockType" << 2.0;
    QTest::newRow("no price: price") << noPrice << "lastPrice" << DBL_MAX;
    QTest::newRow("no price: rate") << noPrice << "rate" << DBL_MAX;
    QTest::newRow("no price: ratio") << noPrice << "ratio" << DBL_MAX;
    QTest::newRow("no price: net") << noPrice << "activeNetput" << double(kI64Max);
    QTest::newRow("no price: cir value kept") << noPrice << "cirValue" << 300.0;
    QTest::newRow("no price: ped kept") << noPrice << "ped" << 1.25;

    // With a nonzero price, a missing rate counts as 0 but a missing thirty_rate stays unset, so
    // the two cannot share one rule.
    const QByteArray bare = "stock_code: \"sz000001\" stock_type: \"X\" last_pice: 1";
    QTest::newRow("unknown kind") << bare << "stockType" << 0.0;
    QTest::newRow("absent rate is 0") << bare << "rate" << 0.0;
    QTest::newRow("absent thirty rate") << bare << "thirtyRate" << DBL_MAX;
    // A new FundAbnormalItem starts with stockType 1, as fundAbnormalText checks, so getting 0
    // shows that the converter writes the kind even when the message has none.
    QTest::newRow("missing kind") << QByteArray("stock_code: \"sz000001\"") << "stockType" << 0.0;
}

void tst_MoneyConverter::fundAbnormal()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, member);
    QFETCH(double, expected);
    FundAbnormalItem item;
    convertFundAbnormalMsg(item, parsed<QuoteProto::FundAbnormalMsg>(text));
    QVERIFY2(members<FundAbnormalItem>().contains(member), qPrintable(member));
    QCOMPARE(members<FundAbnormalItem>().value(member)(item), expected);
}

// The message has no price at all, and the text members must be filled regardless.
void tst_MoneyConverter::fundAbnormalText()
{
    FundAbnormalItem item;
    convertFundAbnormalMsg(item, parsed<QuoteProto::FundAbnormalMsg>(
                                     "stock_code: \"sz000001\" stock_name: \"平安银行\" block_name: \"银行\""));
    QCOMPARE(item.stockCode, std::string("sz000001"));
    QCOMPARE(item.stockName, std::string("平安银行"));
    QCOMPARE(item.blockName, std::string("银行"));
    QCOMPARE(FundAbnormalItem().stockType, 1);
}

// One item gives a flat list: the plate's own row first, then a row for each stk in the order
// sent. The stocks cover a normal price, a zero price, a missing stk_base and a previous close too
// small to divide by.
void tst_MoneyConverter::blockAbnormal()
{
    const auto item = parsed<QuoteProto::BlockFundAbnormalItem>(
        "block_info { stock_code: \"bk0475\" stock_name: \"银行\" stk_base { rate: 0.0125 update_time: 93000 "
        "  last_pice: 5000 pre_close_price: 4000 } } "
        "stk { stock_code: \"sh600000\" stock_name: \"浦发银行\" stk_base { last_pice: 12345 pre_close_price: 12000 "
        "  update_time: 93001 } } "
        "stk { stock_code: \"sz000001\" stk_base { last_pice: 0 pre_close_price: 10000 update_time: 93002 } } "
        "stk { stock_code: \"sh600036\" } "
        "stk { stock_code: \"sh600016\" stk_base { last_pice: 5000 pre_close_price: 4 } }");
    QVector<BlockAbnormalRow> rows;
    convertBlockFundAbnormalItem(rows, item);
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0].stockCode, std::string("bk0475"));
    QCOMPARE(rows[0].updateTime, 93000u);
    // This rate is a plain fraction, not multiplied by 100. The plate's row takes the rate that
    // was sent and leaves the change unset, although the text also carries both of its prices.
    QCOMPARE(rows[0].rate, double(0.0125f));
    QCOMPARE(rows[0].change, DBL_MAX);
    // 12.345 rounds to 12.35 first, in single precision.
    QCOMPARE(rows[1].stockName, std::string("浦发银行"));
    QCOMPARE(rows[1].updateTime, 93001u);
    // The subtraction has to be done in floats: 12.35f is about 12.3500004, so the change is about
    // 0.3500004, and a plain 0.35 would not pass. The rate is that change divided by 12.0.
    QCOMPARE(rows[1].change, double(12.35f - 12.0f));
    QCOMPARE(rows[1].rate, double(12.35f - 12.0f) / 12.0);
    // A price of 0 leaves rate and change unset but does not remove the row or its update time.
    QCOMPARE(rows[2].updateTime, 93002u);
    QCOMPARE(rows[2].rate, DBL_MAX);
    QCOMPARE(rows[2].change, DBL_MAX);
    QCOMPARE(rows[3].updateTime, 0u);
    // A previous close that rounds to 0 fen gives a change but no rate.
    QCOMPARE(rows[4].change, 5.0);
    QCOMPARE(rows[4].rate, DBL_MAX);

    // A plate without stocks still gives its own row.
    QVector<BlockAbnormalRow> lone;
    convertBlockFundAbnormalItem(lone, parsed<QuoteProto::BlockFundAbnormalItem>("block_info { stock_code: \"bk1\" }"));
    QCOMPARE(lone.size(), 1);
}

// Each list entry must give a row built from nothing but that entry. The first lacks totals, the
// second has them, and the third lacks them again, so a value carried over from the second would
// show in the third.
void tst_MoneyConverter::marketMoneyRowsHoldOnlyTheirOwnValues()
{
    const auto reply = parsed<QuoteProto::GetVornMarketMoneyResponse>(
        "ret { err_code: 0 } "
        "list { timestamp: 1797470000 minuteInfo { activeNetput: 5 mainNetput: 6 } } "
        "list { timestamp: 1797470060 minuteInfo { activeNetput: 7 } "
        "  totalInfo { activeNetput: 100 mainNetput: 200 minNetput: -300 } } "
        "list { minuteInfo { activeNetput: -8 } }");
    VornFundResponse fund;
    // A row is already present before the call. Ending with three rows and not four shows that the
    // converter replaces what was there.
    fund.items.append(VornFundItem());
    convertVornMarketMoney(fund, reply);
    QCOMPARE(fund.items.size(), 3);
    QCOMPARE(fund.items[0].minuteActiveNetput, int64_t(5));
    QCOMPARE(fund.items[0].totalActiveNetput, kI64Max);
    QCOMPARE(fund.items[0].timestamp, 1797470000u);
    QCOMPARE(fund.items[1].totalMainNetput, int64_t(200));
    // The third minute sent no totals and no time: not set, not the second's.
    QCOMPARE(fund.items[2].minuteActiveNetput, int64_t(-8));
    QCOMPARE(fund.items[2].totalActiveNetput, kI64Max);
    QCOMPARE(fund.items[2].totalMainNetput, kI64Max);
    QCOMPARE(fund.items[2].totalMinNetput, kI64Max);
    // The unset timestamp is the largest signed 32-bit value, 2147483647, held in an unsigned
    // member.
    QCOMPARE(fund.items[2].timestamp, uint32_t(std::numeric_limits<int32_t>::max()));
}

// Unlike the other amounts in this file, these are cut toward zero: 1999 gives 1 and -1999 gives
// -1, where rounding would give 2 and -2. A day without leader_money gives 0 here, not the unset
// value.
void tst_MoneyConverter::leaderLineTruncates()
{
    const auto reply = parsed<QuoteProto::MoneyFieldLineResponse>(
        "ret { err_code: 0 } stk { trading_day: 20261216 leader_money { money_netput: -1999 } } "
        "stk { trading_day: 20261217 leader_money { money_netput: 1999 } last_price: 5 } stk { trading_day: 20261218 }");
    const QVector<IncrDecPostion> rows = incDecPositionsFromReply(reply);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].tradingDay, 20261216);
    QCOMPARE(rows[0].leaderNetput, int64_t(-1));
    QCOMPARE(rows[1].leaderNetput, int64_t(1));
    QCOMPARE(rows[2].leaderNetput, int64_t(0));
}

// This record keeps its rates as fractions in single precision, and its total comes from
// total_count, not from the single row.
void tst_MoneyConverter::midAbnormal()
{
    const auto reply = parsed<QuoteProto::MidAbnormalResponse>(
        "ret { err_code: 0 } total_count: 42 "
        "ab_infos { abnormal_type: UpLimitRate stock_code: \"sh600000\" stock_name: \"浦发银行\" update_time: 93512 "
        "  rate: 0.1 last_price: 8880 turnover: 123456789 volume: 18446744073709551615 real_time_rate: 0.02 }");
    const MidAbnormalInfo info = midAbnormalInfoFromReply(reply);
    QCOMPARE(info.totalCount, 42);
    QCOMPARE(info.items.size(), 1);
    const MidAbnormalItem &item = info.items[0];
    // The record holds the number of the enumerator that the text calls UpLimitRate.
    QCOMPARE(item.abnormalType, 8);
    QCOMPARE(item.stockName, std::string("浦发银行"));
    QCOMPARE(item.updateTime, 93512u);
    QCOMPARE(item.rate, 0.1f);
    // 8880 / 1000 was computed as a float, and this is the double that 8.88f widens to. The
    // turnover below passed through a float too: near 123456 floats are 1/128 apart, so 123456.789
    // becomes 123456.7890625.
    QCOMPARE(double(item.lastPrice), 8.880000114440918);
    QCOMPARE(item.turnover, 123456.7890625);
    // The largest unsigned value fails if the volume goes through a signed type or a double, or is
    // turned into hands.
    QCOMPARE(item.volume, std::numeric_limits<uint64_t>::max());
    QCOMPARE(item.realTimeRate, 0.02f);
}

QTEST_GUILESS_MAIN(tst_MoneyConverter)
#include "tst_moneyconverter.moc"

/*
 * Converts fund-flow and abnormal-movement messages into records, from a single order flow up to
 * whole replies. convertOrdFeild is the smallest step: convertMoneyFeild uses it for each flow of
 * a day, and convertMoneyMsgToStrMoneyMsg builds on that for a stock. Plates go through
 * convertBlockFundAbnormalItem, which calls convertAbnormalMember for the plate and then for its
 * stocks. Several converters stop early when the last price is zero, so the order of assignments
 * decides which fields survive.
 */
#include "moneyconverter.h"

#include "converter/codenamelookup.h"
#include "converter/wireunits.h"
#include "requestsender/fieldmasks.h"

#include "mid_abnormal.pb.h"
#include "public_message.pb.h"
#include "stock_basinfo.pb.h"

#include <QString>

#include <cmath>
#include <limits>

using namespace WireUnits;

namespace {

// An integer for whole-yuan division; the float twin below keeps a quotient in single precision.
constexpr int64_t kThousandthsPerYuan = 1000;
constexpr float kThousandthsPerYuanF = 1000.0f;
constexpr float kFenPerYuanF = 100.0f;

// Thousandths of a yuan to whole fen, halves away from zero, in single precision.
float fenRoundedYuan(uint32_t thousandths)
{
    // Dividing by 10 gives fen, which is rounded before scaling to yuan: 12345 becomes 1234.5,
    // then 1235, then 12.35. The division runs in double so that the half is still exact when it
    // is rounded.
    return static_cast<float>(std::round(static_cast<double>(thousandths) / 10.0)) / kFenPerYuanF;
}

} // namespace

int64_t roundedMoneyYuan(int64_t thousandths)
{
    // C++ division truncates toward zero and the remainder takes the sign of the dividend, so each
    // sign needs its own test. 1500 splits into 1 and 500 and gives 2; -1500 splits into -1 and
    // -500 and gives -2; 1499 stays 1. Staying in integers keeps large sums exact.
    const int64_t whole = thousandths / kThousandthsPerYuan;
    const int64_t rest = thousandths % kThousandthsPerYuan;
    if (rest >= kThousandthsPerYuan / 2)
        return whole + 1;
    if (rest <= -kThousandthsPerYuan / 2)
        return whole - 1;
    return whole;
}

// Overwrites all four members without presence checks, so callers test that the flow itself was
// sent before calling.
void convertOrdFeild(VornData::MoneyFlow &order, const QuoteProto::OrdFeild &row)
{
    order.inflow = roundedMoneyYuan(row.money_input());
    order.outflow = roundedMoneyYuan(row.money_output());
    order.netflow = roundedMoneyYuan(row.money_netput());
    order.rate = perCent(row.money_rate());
}

void convertMoneyFeild(VornData::MoneyDayDetail &day, const QuoteProto::MoneyFeild &row)
{
    if (row.has_trading_day())
        day.tradingDay = static_cast<int32_t>(row.trading_day());
    if (row.has_last_price())
        day.lastPrice = yuan(row.last_price());
    // A zero price ends the conversion with only the trading day and price written. The test reads
    // the record, so a row without last_price is judged by the value the record came in with.
    if (day.lastPrice == 0.0)
        return;
    if (row.has_rate())
        day.rate = perCent(row.rate());
    if (row.has_pre_close_price())
        day.preClosePrice = yuan(row.pre_close_price());
    // The cast to an integer drops any fraction of a hand.
    if (row.has_auction_volume())
        day.auctionVolume = static_cast<int64_t>(hands(row.auction_volume()));
    if (row.has_up_down_price())
        day.upDownPrice = static_cast<double>(row.up_down_price()) / kThousandths;
    if (row.has_leader_money())
        convertOrdFeild(day.leader, row.leader_money());
    if (row.has_active_money())
        convertOrdFeild(day.active, row.active_money());

    // The totals cover the four order sizes only. The leader and active flows are converted above
    // but left out of the sums.
    double totalInput = 0.0;
    double totalOutput = 0.0;
    const auto addOrder = [&](bool present, VornData::MoneyFlow &order, const QuoteProto::OrdFeild &source) {
        if (!present)
            return;
        convertOrdFeild(order, source);
        // The sums add amounts already rounded to yuan, so they match the displayed parts, not the
        // raw data: two inflows of 1400 thousandths count as 1 + 1 = 2, although 2800 would round
        // to 3.
        if (order.inflow != VornData::kUnsetInt64)
            totalInput += static_cast<double>(order.inflow);
        if (order.outflow != VornData::kUnsetInt64)
            totalOutput += static_cast<double>(order.outflow);
    };
    addOrder(row.has_maxord_money(), day.maxord, row.maxord_money());
    addOrder(row.has_bigord_money(), day.bigord, row.bigord_money());
    addOrder(row.has_midord_money(), day.midord, row.midord_money());
    addOrder(row.has_minord_money(), day.minord, row.minord_money());
    // A zero sum leaves the member as it was. This covers both no flows sent and flows whose
    // inflows add up to nothing.
    if (totalInput != 0.0)
        day.orderInflow = totalInput;
    if (totalOutput != 0.0)
        day.orderOutflow = totalOutput;
}

void convertMoneyMsgToStrMoneyMsg(VornData::Str_MoneyMsg &money, const QuoteProto::MoneyMsg &row)
{
    money.code = row.stock_code();
    // The lookup runs only when the field is absent; a name sent as an empty string is kept as it
    // is.
    money.name = row.has_stock_name() ? row.stock_name() : codeNameOf(money.code);
    if (row.has_money_one_day())
        convertMoneyFeild(money.oneDay, row.money_one_day());
    // Takes just the leaders' net amount of a period. Both the period and its leader flow must
    // have been sent, otherwise the target keeps its not-set value.
    const auto leader = [](bool present, const QuoteProto::MoneyFeild &day, int64_t &target) {
        if (present && day.has_leader_money())
            target = roundedMoneyYuan(day.leader_money().money_netput());
    };
    // Read from the message rather than from money.oneDay, so the one-day figure is filled even if
    // convertMoneyFeild stopped at a zero price.
    leader(row.has_money_one_day(), row.money_one_day(), money.leaderNetOneDay);
    leader(row.has_money_three_day(), row.money_three_day(), money.leaderNetThreeDay);
    leader(row.has_money_five_day(), row.money_five_day(), money.leaderNetFiveDay);
    leader(row.has_money_ten_day(), row.money_ten_day(), money.leaderNetTenDay);
}

void convertFundAbnormalMsg(VornData::FundAbnormalItem &item, const QuoteProto::FundAbnormalMsg &row)
{
    item.stockCode = row.stock_code();
    item.stockName = row.stock_name();
    item.stockType = securityKindOf(QString::fromStdString(row.stock_type()));
    if (row.has_block_name())
        item.blockName = row.block_name();
    if (row.has_cir_value())
        item.cirValue = static_cast<double>(row.cir_value());
    if (row.has_ped())
        item.ped = static_cast<double>(row.ped());
    // A row without a price keeps its identity, plate name, cir_value and ped; the rates and net
    // amounts below stay not set.
    if (!row.has_last_pice() || row.last_pice() == 0)
        return;

    item.lastPrice = yuan(row.last_pice());
    // Written without a presence check: once a price exists, a missing rate is read as the
    // protobuf default.
    item.rate = perCent(row.rate());
    if (row.has_thirty_rate())
        item.thirtyRate = perCent(row.thirty_rate());
    if (row.has_active_netput())
        item.activeNetput = roundedMoneyYuan(row.active_netput());
    if (row.has_thirty_active_netput())
        item.thirtyActiveNetput = roundedMoneyYuan(row.thirty_active_netput());
    if (row.has_leader_netput())
        item.leaderNetput = roundedMoneyYuan(row.leader_netput());
    if (row.has_avtive_rate())
        item.activeRate = perCent(row.avtive_rate());
    if (row.has_leader_rate())
        item.leaderRate = perCent(row.leader_rate());
    if (row.has_turnover_rate())
        item.turnoverRate = perCent(row.turnover_rate());
    if (row.has_ratio())
        item.ratio = static_cast<double>(row.ratio());
    if (row.has_three_avtive_netput())
        item.threeActiveNetput = roundedMoneyYuan(row.three_avtive_netput());
    if (row.has_five_avtive_netput())
        item.fiveActiveNetput = roundedMoneyYuan(row.five_avtive_netput());
    if (row.has_three_rate())
        item.threeRate = perCent(row.three_rate());
    if (row.has_five_rate())
        item.fiveRate = perCent(row.five_rate());
}

// Fills one row for either a plate or a stock. A plate's rate is taken as sent and its change is
// left alone, while a stock's change and rate are computed here from its two prices.
void convertAbnormalMember(VornData::BlockAbnormalRow &item, const QuoteProto::StockMsg &row, bool isPlate)
{
    const QuoteProto::StockBase &base = row.stk_base();
    item.stockCode = row.stock_code();
    item.stockName = row.stock_name();
    item.updateTime = base.update_time();
    if (isPlate) {
        item.rate = static_cast<double>(base.rate());
        return;
    }
    // A stock without a last price would otherwise show a fall of its whole previous close.
    if (base.last_pice() == 0)
        return;
    // Both prices are rounded to fen before subtracting, so the change agrees with prices shown to
    // two decimals. 10560 against 10000 gives 10.56 - 10.00 = 0.56, and a rate of about 0.056,
    // which is a fraction and not a percentage.
    const float last = fenRoundedYuan(base.last_pice());
    const float pre = fenRoundedYuan(base.pre_close_price());
    const float change = last - pre;
    item.change = static_cast<double>(change);
    // Without a previous close there is no rate to give; an infinity would
    // sort and print as a real value.
    if (pre != 0.0f)
        item.rate = item.change / static_cast<double>(pre);
}

void convertBlockFundAbnormalItem(QVector<VornData::BlockAbnormalRow> &rows,
                                  const QuoteProto::BlockFundAbnormalItem &item)
{
    // Replaces any earlier contents. Row 0 is the plate and stock i sits at row i + 1, so three
    // stocks make four rows and a plate without stocks still makes one.
    rows = QVector<VornData::BlockAbnormalRow>(item.stk_size() + 1);
    convertAbnormalMember(rows[0], item.block_info(), true);
    for (int i = 0; i < item.stk_size(); ++i)
        convertAbnormalMember(rows[i + 1], item.stk(i), false);
}

void convertVornMarketMoney(VornData::VornFundResponse &fund, const QuoteProto::GetVornMarketMoneyResponse &reply)
{
    fund.items.clear();
    fund.items.reserve(reply.list_size());
    // Each minute holds only what its row sent: a value the row leaves out is
    // not set, never the previous minute's figure shown as this one's.
    for (const QuoteProto::VornMarketMinuteMoneyInfo &row : reply.list()) {
        VornData::VornFundItem entry;
        // The largest value of each type marks a member as not set. The marks go in before any
        // field is read, because a real amount or time may be zero.
        entry.minuteActiveNetput = std::numeric_limits<int64_t>::max();
        entry.totalActiveNetput = std::numeric_limits<int64_t>::max();
        entry.totalMainNetput = std::numeric_limits<int64_t>::max();
        entry.totalMinNetput = std::numeric_limits<int64_t>::max();
        entry.timestamp = std::numeric_limits<int32_t>::max();
        if (row.has_timestamp())
            entry.timestamp = row.timestamp();
        // An absent totalinfo yields a default instance whose has_ checks are all false, so the
        // marks survive without a separate test.
        const QuoteProto::VornMarketMoneyInfo &total = row.totalinfo();
        if (total.has_activenetput())
            entry.totalActiveNetput = total.activenetput();
        if (total.has_mainnetput())
            entry.totalMainNetput = total.mainnetput();
        if (total.has_minnetput())
            entry.totalMinNetput = total.minnetput();
        if (row.minuteinfo().has_activenetput())
            entry.minuteActiveNetput = row.minuteinfo().activenetput();
        fund.items.append(entry);
    }
}

// Gives one row per day in reply order; a day without a leader flow gets the protobuf default
// amount.
QVector<VornData::IncrDecPostion> incDecPositionsFromReply(const QuoteProto::MoneyFieldLineResponse &reply)
{
    QVector<VornData::IncrDecPostion> rows(reply.stk_size());
    for (int i = 0; i < reply.stk_size(); ++i) {
        const QuoteProto::MoneyFeild &day = reply.stk(i);
        rows[i].tradingDay = static_cast<int32_t>(day.trading_day());
        // Plain integer division cuts toward zero: 1999 gives 1 and -1999 gives -1.
        rows[i].leaderNetput = day.leader_money().money_netput() / kThousandthsPerYuan;
    }
    return rows;
}

VornData::MidAbnormalInfo midAbnormalInfoFromReply(const QuoteProto::MidAbnormalResponse &reply)
{
    VornData::MidAbnormalInfo info;
    info.totalCount = static_cast<int32_t>(reply.total_count());
    // Sizing the list first lets each wire row fill the item at the same index in place. An empty
    // reply leaves an empty list beside the total count.
    info.items.resize(reply.ab_infos_size());
    for (int i = 0; i < reply.ab_infos_size(); ++i) {
        const QuoteProto::MidAbnormalMsg &row = reply.ab_infos(i);
        VornData::MidAbnormalItem &item = info.items[i];
        // No field of the row is checked for presence, so a missing one is stored as its protobuf
        // default rather than as not set.
        item.abnormalType = static_cast<int32_t>(row.abnormal_type());
        item.stockCode = row.stock_code();
        item.stockName = row.stock_name();
        item.updateTime = row.update_time();
        item.rate = row.rate();
        item.lastPrice = static_cast<float>(row.last_price()) / kThousandthsPerYuanF;
        // The turnover is narrowed to float before the division, so the stored double carries only
        // about seven significant digits.
        item.turnover = static_cast<double>(static_cast<float>(row.turnover()) / kThousandthsPerYuanF);
        item.volume = row.volume();
        item.realTimeRate = row.real_time_rate();
    }
    return info;
}

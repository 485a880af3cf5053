/*
 * Builds one populated protobuf message for each supported type and returns it as serialized
 * bytes, for schema tests that look builders up by message name. Each builder makes a local
 * message, fills it with fixed literals, and hands it to bytesOf as its last step. No builder
 * takes input or shares mutable state, so they can run in any order and as often as needed. The
 * literals mix ordinary quotes with boundary cases such as negative numbers, 64-bit extremes,
 * embedded zero bytes and sparsely filled rows. Changing a literal changes the bytes, so whatever
 * is compared with them has to change too.
 */
#include "wirebuilders.h"

#include "base_news.pb.h"
#include "bidding.pb.h"
#include "broadcast.pb.h"
#include "cost_winner.pb.h"
#include "cpgj.pb.h"
#include "expert_block.pb.h"
#include "fsld.pb.h"
#include "im_msg.pb.h"
#include "im_user.pb.h"
#include "inner_svr.pb.h"
#include "kline.pb.h"
#include "mid_abnormal.pb.h"
#include "money_line.pb.h"
#include "public_message.pb.h"
#include "publish.pb.h"
#include "push.pb.h"
#include "rank.pb.h"
#include "ret_base.pb.h"
#include "rise_fall_monitor.pb.h"
#include "search.pb.h"
#include "short_motion.pb.h"
#include "sighting.pb.h"
#include "stock_basinfo.pb.h"
#include "stock_code.pb.h"
#include "user.pb.h"
#include "warn.pb.h"
#include "xuanguadd.pb.h"
#include "zhibiao.pb.h"
#include "zhubi.pb.h"

#include <cstdint>
#include <limits>

using namespace QuoteProto;

namespace {

// This is 18446744073709551615. As a varint it needs ten bytes, since 64 bits split into groups of
// seven; read as signed 64-bit it becomes -1, and a double cannot hold it exactly.
constexpr auto kMaxUint64 = std::numeric_limits<std::uint64_t>::max();

// "浦发银行", "平安银行", "银行" as UTF-8 bytes.
const char kNamePufa[] = "\346\265\246\345\217\221\351\223\266\350\241\214";
// Octal escapes keep the bytes independent of the encoding the compiler assumes for the source.
// Each character takes three bytes, so this name is 12 bytes long.
const char kNamePingan[] = "\345\271\263\345\256\211\351\223\266\350\241\214";
// These six bytes are also the tail of both names above.
const char kNameBank[] = "\351\223\266\350\241\214";

// Works for any generated message type through template deduction. The partial form of
// serialization skips the check for required fields, so a builder may leave fields unset and still
// get its bytes. The result is an owned string, which outlives the local message it came from.
template <typename T>
std::string bytesOf(const T &message)
{
    return message.SerializePartialAsString();
}

// Callers pass mutable_ret(), which creates the submessage, so ret counts as present even though
// its code is zero. Only the code is set; the error text stays unset.
void setSuccess(Ret *ret)
{
    ret->set_err_code(0);
}

// Head and body are both filled. The head pointer belongs to the message and must not be freed, as
// with every mutable_ and add_ pointer in these builders.
std::string baseMsg()
{
    BaseMsg m;
    BaseHead *h = m.mutable_head();
    h->set_req_id(kMaxUint64);
    h->set_pack_len(-2);
    h->set_cmd_set(DEFAULT);
    // Above 4294967295, so a reader that keeps only 32 bits gets a different number.
    h->set_seq_set(9000000000LL);
    h->set_uid(-7);
    h->set_version("5.5.0");
    h->set_safe_flag(1);
    // The explicit length of 6 is essential. The first byte is zero, so building the string from
    // the bare literal would stop at once and give an empty payload instead of 00 01 FF followed
    // by r, a, w.
    m.mutable_body()->set_msg_data(std::string("\000\001\377raw", 6));
    return bytesOf(m);
}

// Returns two rows, one with nested base_info and one almost empty, so a reader meets both shapes
// in one list.
std::string batchGetBiddingResponse()
{
    BatchGetBiddingResponse m;
    setSuccess(m.mutable_ret());
    BidClientMsg *row = m.add_stk();
    BidMsg *b = row->mutable_base_info();
    b->set_stock_code("600000");
    b->set_stock_type("A");
    b->set_stock_name(kNamePufa);
    b->set_trading_day(20261217);
    // 0.0125 has no exact binary form, unlike -0.5 and 1.5 below. Compare the decoded value with
    // the same float literal or with a tolerance, not with the double 0.0125.
    b->set_bidding_rise(0.0125f);
    b->set_main_funds(12345678901ULL);
    b->set_bidding_quantity_than(-3);
    b->set_plate("BK0475");
    b->set_bidding_price(10250);
    b->set_yesterday_rate(-0.5f);
    b->set_new_quantity_rate(1.5f);
    row->set_last_pice(10300);
    row->set_rate(0.02f);
    row->set_pre_close_price(10100);
    row->set_upsert_time(1766000000000ULL);
    row->set_ratio(1.25f);
    row->set_turnover_rate(0.003f);
    // This row never touches base_info, so that submessage is absent here, not merely empty.
    m.add_stk()->set_last_pice(1);
    // Independent of the rows: the total says 4821 while the list holds two, so a reader must not
    // size the list from it.
    m.set_total_cnt(4821);
    return bytesOf(m);
}

// One table row wraps one bar. The bar is consistent in itself: low 11400 is below open 11500 and
// close 11900, and high 12000 is above them all.
std::string klineInfoArray()
{
    KlineInfoArray m;
    PeriodKLine *p = m.add_table();
    p->set_kline_type(1440);
    p->set_stock_code("000001");
    KLine *k = p->mutable_kline_info();
    k->set_trading_day(20261217);
    k->set_update_time(150000);
    k->set_upsert_time(1766000000);
    k->set_high_price(12000);
    k->set_open_price(11500);
    k->set_low_price(11400);
    k->set_close_price(11900);
    // Volume and turnover both exceed 32 bits, so the two fields need 64-bit storage on the
    // reading side.
    k->set_volume(123456789012ULL);
    k->set_turnover(987654321098ULL);
    k->set_pre_close_price(11450);
    k->set_avg_price(11800);
    k->set_tuv_rate(0.75f);
    // The previous close is stored twice, in the bar and in the row around it. Keep the two at the
    // same value when editing.
    p->set_pre_close(11450);
    return bytesOf(m);
}

// The field called stock_name carries a prefixed code here, not a display name, and the start time
// is negative.
std::string getKLineRequest()
{
    GetKLineRequest m;
    m.set_stock_name("SH600000");
    m.set_kline_type(43200);
    m.set_start_time(-1);
    m.set_count(300);
    m.set_is_desc(true);
    return bytesOf(m);
}

// The price arguments run high, open, low, close, which is not the usual open, high, low, close.
// All four share one type, so the compiler will not notice a swap. For example, 5, 4, 3, 4 means
// high 5, open 4, low 3, close 4.
void fillBar(KLine *k, std::uint32_t day, std::uint32_t time, std::uint32_t upsert,
             std::uint32_t high, std::uint32_t open, std::uint32_t low, std::uint32_t close,
             std::uint64_t volume, std::uint64_t turnover, std::uint32_t preClose, std::uint32_t avg)
{
    k->set_trading_day(day);
    k->set_update_time(time);
    k->set_upsert_time(upsert);
    k->set_high_price(high);
    k->set_open_price(open);
    k->set_low_price(low);
    k->set_close_price(close);
    k->set_volume(volume);
    k->set_turnover(turnover);
    k->set_pre_close_price(preClose);
    k->set_avg_price(avg);
}

// Holds two bars in ascending day order. The first has zero time, volume and turnover, the second
// has real values.
std::string getKLineResponse()
{
    GetKLineResponse m;
    setSuccess(m.mutable_ret());
    KLine *first = m.add_kline_info();
    fillBar(first, 20261216, 0, 0, 5, 4, 3, 4, 0, 0, 4, 4);
    // fillBar does not cover these three fields, so only the first bar carries them and the second
    // leaves them unset.
    first->set_volume_back(7);
    first->set_turnover_back(8);
    first->set_ratio(0.5f);
    fillBar(m.add_kline_info(), 20261217, 93000, 1, 6, 5, 4, 6, 100, 600, 4, 5);
    m.set_stock_code("SH600000");
    m.set_kline_type(1440);
    return bytesOf(m);
}

// Fills the quote, the five-level order book, the leading stock and the field mask of one message,
// each in its own submessage.
std::string stockMsg()
{
    StockMsg m;
    m.set_stock_code("SZ000001");
    m.set_stock_name(kNamePingan);
    m.set_is_block(false);
    StockBase *b = m.mutable_stk_base();
    b->set_rate(-0.0123f);
    b->set_last_pice(11900);
    b->set_ratio(0.88f);
    b->set_trading_day(20261217);
    b->set_pre_close_price(12050);
    // This is 4294967296 times 1000, so its low 32 bits are all zero and a truncating reader would
    // see 0.
    b->set_volume(4294967296000ULL);
    b->set_buy_sell_buy(-1234567890123LL);
    b->set_flat(3);
    b->set_ro(1.5f);
    // The limits lie ten percent either side of the previous close of 12050: 12050 + 1205 = 13255
    // and 12050 - 1205 = 10845. Change the three together.
    b->set_upper_limit_rice(13255);
    b->set_down_limit_price(10845);
    b->set_clear_sig(true);
    b->set_speed_rate(0.001f);
    b->set_block_name(kNameBank);
    b->set_five_rate(0.05f);
    b->set_block_code("BK0475");
    // Needs a double. At this size neighbouring float values are 4096 apart, so a float would lose
    // the quarter and much more, while a double holds the number exactly.
    b->set_net_profit(46455000000.25);
    StockMmp *o = m.mutable_stk_mmp();
    // Buy prices fall by 10 per level from 11900 and sell prices rise by 10 from 11910. All ten
    // prices differ, so a mixed-up level or side shows in the decoded result.
    o->set_buy_price1(11900);
    o->set_buy_price2(11890);
    o->set_buy_price3(11880);
    o->set_buy_price4(11870);
    o->set_buy_price5(11860);
    o->set_buy_volume1(100);
    o->set_buy_volume2(200);
    o->set_buy_volume3(300);
    o->set_buy_volume4(400);
    // The largest unsigned 32-bit value; read as signed 32-bit it would turn into -1.
    o->set_buy_volume5(4294967295U);
    o->set_sell_price1(11910);
    o->set_sell_price2(11920);
    o->set_sell_price3(11930);
    o->set_sell_price4(11940);
    o->set_sell_price5(11950);
    o->set_sell_volume1(1);
    o->set_sell_volume2(2);
    o->set_sell_volume3(3);
    o->set_sell_volume4(4);
    o->set_sell_volume5(5);
    m.set_block_type("2");
    RisestStockInfo *r = m.mutable_risest_stock();
    r->set_stock_code("SZ002142");
    r->set_stock_name("NB");
    r->set_last_pice(30000);
    r->set_pre_close_price(27300);
    // The rate is a fraction, not a percentage: (30000 - 27300) / 27300 is about 0.0989.
    r->set_rate(0.0989f);
    // Both calls reach the same submessage, because mutable_ creates it once and then returns the
    // existing one. The first mask has all 64 bits set, the second only the lowest.
    m.mutable_stock_code_feild()->set_mask(kMaxUint64);
    m.mutable_stock_code_feild()->set_mask2(1);
    return bytesOf(m);
}

std::string userLoginKickInfo()
{
    UserLoginKickInfo m;
    m.set_uid(10000000001ULL);
    m.set_device_type(device_rilu_ios);
    m.set_kick_desc("\345\234\250\345\205\266\344\273\226\350\256\276\345\244\207\347\231\273\345\275\225");
    return bytesOf(m);
}

// Two subscriptions of different kinds; only the first sets a kline type.
std::string publishRequest()
{
    PublishRequest m;
    m.set_state(1);
    PublishItem *k = m.add_stocks();
    k->set_stock_code("SH600000");
    k->set_ptype(PublishType_stock_block_kline);
    k->set_kline_type(5);
    PublishItem *money = m.add_stocks();
    money->set_stock_code("SZ399001");
    money->set_ptype(PublishType_money_block_quote);
    return bytesOf(m);
}

// Puts one entry in each of four separate lists. Two of them, highest_price and security_code,
// share the RankFeild type, with a negative number beyond 32 bits in one and zero in the other.
std::string stockInfo()
{
    StockInfo m;
    m.add_quote_info()->set_stock_code("SH600000");
    RankFeild *high = m.add_highest_price();
    high->set_security_code("SH600000");
    high->set_number(-9000000000LL);
    StockRiseFallInfo *rf = m.add_rise_fall_info();
    rf->set_block_code("BK1");
    rf->set_limit_up_num(3);
    rf->set_stop_num(1);
    RankFeild *code = m.add_security_code();
    code->set_security_code("SZ000001");
    code->set_number(0);
    return bytesOf(m);
}

std::string ret()
{
    Ret m;
    m.set_err_code(-100);
    // The text ends in bytes FF and FE, which never occur in valid UTF-8. A strict decoder will
    // reject or replace them, so the error text cannot be assumed to survive a round trip through
    // Unicode.
    m.set_err_msg("\347\263\273\347\273\237\347\271\201\345\277\231 \377\376");
    return bytesOf(m);
}

std::string queryCodeRequest()
{
    QueryCodeRequest m;
    m.set_type(ChineseQuery);
    m.set_search_word("pfyh");
    m.set_code_type("A");
    return bytesOf(m);
}

// The second table entry has no name, so a reader must accept a type and code alone.
std::string queryCodeResponse()
{
    QueryCodeResponse m;
    setSuccess(m.mutable_ret());
    CodeTable *a = m.add_codes_table();
    a->set_type("A");
    a->set_code("600000");
    a->set_name(kNamePufa);
    CodeTable *b = m.add_codes_table();
    b->set_type("BK");
    b->set_code("BK0475");
    return bytesOf(m);
}

std::string batchGetStockRequest()
{
    BatchGetStockRequest m;
    m.set_filter(IndexStocks);
    m.set_filter_detail("");
    m.set_sort_field(money_security_code);
    m.set_is_desc(true);
    m.set_index(0);
    m.set_count_range(50);
    // The cast comes before the shift because shifting a plain int by 62 is undefined. The result
    // is a single high bit, 4611686018427387904, which still fits a signed 64-bit integer.
    m.mutable_msg_mask()->set_mask(std::uint64_t(1) << 62);
    return bytesOf(m);
}

std::string getVornMarketMoneyResponse()
{
    GetVornMarketMoneyResponse m;
    setSuccess(m.mutable_ret());
    VornMarketMinuteMoneyInfo *row = m.add_list();
    row->set_timestamp(1766000000);
    // Repeated mutable_minuteinfo calls fill one submessage, giving -5000000000, 42 and 0. The
    // first is below the 32-bit minimum. The totals submessage gets just one value.
    row->mutable_minuteinfo()->set_activenetput(-5000000000LL);
    row->mutable_minuteinfo()->set_mainnetput(42);
    row->mutable_minuteinfo()->set_minnetput(0);
    row->mutable_totalinfo()->set_activenetput(9000000000000LL);
    return bytesOf(m);
}

// Sets a failure code and text directly instead of calling setSuccess, yet still carries a row.
// Error and data can therefore arrive together in these bytes.
std::string getStockCodeResponse()
{
    GetStockCodeResponse m;
    m.mutable_ret()->set_err_code(1);
    m.mutable_ret()->set_err_msg("busy");
    StockCodeTableNew *row = m.add_codes_table();
    row->set_security_code("688981");
    row->set_security_souce("SH");
    row->set_buy_unit(200);
    row->set_pre_close_price(-1);
    row->set_rong_zi_biao(true);
    row->set_chu_xi(false);
    row->set_tgtq(true);
    row->set_detail_type("KC");
    return bytesOf(m);
}

std::string firstConnectRequest()
{
    FirstConnectRequest m;
    m.set_aeskey("0123456789abcdef");
    return bytesOf(m);
}

std::string userLoginResponse()
{
    UserLoginResponse m;
    setSuccess(m.mutable_ret());
    // The outer uid and the one inside kick_info differ, so reading the wrong level gives a
    // visibly wrong value.
    m.set_uid(kMaxUint64);
    m.mutable_kick_info()->set_uid(1);
    m.mutable_kick_info()->set_device_type(device_pc);
    UserPermissionItem *p = m.mutable_permissions()->add_permissions();
    p->set_pid(1);
    p->set_begin_time(1700000000);
    p->set_end_time(2000000000);
    // A second permission with an id alone, leaving both time limits unset.
    m.mutable_permissions()->add_permissions()->set_pid(15);
    return bytesOf(m);
}

std::string getZhubiResponse()
{
    GetZhubiResponse m;
    setSuccess(m.mutable_ret());
    m.set_total_count(2);
    Zhubi *z = m.add_zhubi_info();
    z->set_trading_day(20261217);
    z->set_price(11900);
    z->set_volume(500);
    z->set_access_way(2);
    z->set_update_time(93003);
    // Equals price times volume: 11900 * 500 = 5950000. Update it when either factor changes.
    z->set_turnover(5950000);
    m.set_stock_code("SZ000001");
    m.set_zb_type(zhubi_type_money);
    return bytesOf(m);
}

std::string getFenJiaResponse()
{
    GetFenJiaResponse m;
    setSuccess(m.mutable_ret());
    FenJia *f = m.add_fenjia_info();
    f->set_trading_day(20261217);
    f->set_price(11900);
    f->set_buy_volume(100);
    // 9223372036854775808 is one more than the signed 64-bit maximum, so this needs an unsigned
    // 64-bit field on the reading side. The cast again makes the shift 64 bits wide.
    f->set_sell_volume(std::uint64_t(1) << 63);
    m.set_volume(1);
    m.set_max_volume(2);
    m.set_pre_close_price(12.05);
    return bytesOf(m);
}

std::string rfmGroupTypesResponse()
{
    RFMGroupTypesResponse m;
    RFMGropeTypesResItem *item = m.add_items();
    item->mutable_item_type()->set_m_type(RFM_type_yestoday_zt);
    item->mutable_item_type()->set_sort_type(rfm_sort_dt_open_time);
    RateMsg *r = item->mutable_msg();
    r->set_message_type(1);
    r->set_security_code("SH600000");
    r->set_main_funds(-77);
    r->set_tradingday(20261217);
    return bytesOf(m);
}

std::string batchShortMotionRequest()
{
    BatchShortMotionRequest m;
    m.set_short_type(SMCT_Money);
    m.set_is_desc(false);
    m.set_index(10);
    m.set_count_range(20);
    // Repeated values keep the order in which they are added, so a reader should get these three
    // back in this sequence.
    m.add_typelist(OrganizationEat);
    m.add_typelist(RocketLaunch);
    m.add_typelist(SellNew);
    return bytesOf(m);
}

std::string broadCastTradeDayMsg()
{
    BroadCastTradeDayMsg m;
    m.set_trade_day(20261218);
    m.set_trade_type(2);
    return bytesOf(m);
}

std::string getZhibiaoResponse()
{
    GetZhibiaoResponse m;
    setSuccess(m.mutable_ret());
    m.set_ztype(SOPE_PURPLE);
    m.add_dot_info()->set_upserttime_time(1766000000);
    // Index 0 is valid only because add_dot_info ran just before. Calling add_dot_info again would
    // start a second dot instead of completing this one.
    m.mutable_dot_info(0)->set_stype(-1);
    // The first column sets no low and the second sets a negative one, so both a missing and a
    // below-zero value appear.
    ColumnResult *a = m.add_col_info();
    a->set_color_type(2);
    a->set_upserttime_time(1766000060);
    a->set_high(120);
    ColumnResult *b = m.add_col_info();
    b->set_color_type(1);
    b->set_upserttime_time(1766000120);
    b->set_high(150);
    b->set_low(-30);
    return bytesOf(m);
}

std::string midAbnormalResponse()
{
    MidAbnormalResponse m;
    setSuccess(m.mutable_ret());
    MidAbnormalMsg *a = m.add_ab_infos();
    a->set_abnormal_type(OpenDownLimitRate);
    a->set_stock_code("SH600000");
    a->set_stock_name("X");
    a->set_update_time(100000);
    a->set_rate(-0.1f);
    a->set_last_price(9000);
    a->set_turnover(1);
    a->set_volume(2);
    a->set_real_time_rate(0.25f);
    m.set_total_count(1);
    return bytesOf(m);
}

std::string warnRequest()
{
    WarnRequest m;
    m.set_state(2);
    WarnItem *a = m.add_stocks();
    a->set_stock_code("SH600000");
    a->set_warn_value(10.125);
    a->set_warn_direction(WarnDirection_Down);
    a->set_warn_type(WarnType_Three_Minutes);
    // The second item has only a code: no value, direction or type.
    m.add_stocks()->set_stock_code("SZ000001");
    return bytesOf(m);
}

std::string warnDoneQueryResponse()
{
    WarnDoneQueryResponse m;
    setSuccess(m.mutable_ret());
    WarnDoneInfo *w = m.add_pricewarnstocks();
    w->set_uid(10000000001ULL);
    w->set_idtype(1);
    w->set_stock_code("SH600000");
    w->set_stock_name("PF");
    w->set_warn_type(WarnType_Day_Rate);
    w->set_warn_direction(WarnDirection_Rise);
    w->set_warn_value(0.05);
    w->set_msgtype(3);
    w->set_content("c");
    w->set_contenturl("");
    w->set_related_id(-1);
    w->set_lastprice(10.5);
    // A float steps by 8 at this size and would drop the half; a double keeps it exactly.
    w->set_turnover(123456789.5);
    w->set_volume(8000000000LL);
    w->set_update_time(1766000000000LL);
    w->set_abtime(1766000000);
    w->set_abrate(-0.02);
    w->set_id(42);
    return bytesOf(m);
}

std::string cmsInfoMsg()
{
    CmsInfoMsg m;
    m.set_info_type(7);
    // The backslashes only escape quotes for the compiler. The field holds the seven characters of
    // a small JSON object, which protobuf carries as plain text without parsing.
    m.set_info_msg("{\"k\":1}");
    return bytesOf(m);
}

std::string pushNotify()
{
    PushNotify m;
    m.set_title("t");
    m.set_alert("a");
    m.set_target_type("stock");
    m.set_target_id("SH600000");
    m.set_url("https://example.invalid/x?y=1");
    return bytesOf(m);
}

std::string getCpgjResponse()
{
    GetCpgjResponse m;
    setSuccess(m.mutable_ret());
    // The entries run from newer to older: 1766000000 comes before 1765000000. The first sets a
    // close and a zero position, the second an open and a position of 0.3, so neither entry has
    // both prices.
    CpgjResult *clear = m.add_cpgj_data();
    clear->set_ztype(CLEAR);
    clear->set_upserttime(1766000000);
    clear->set_position(0);
    clear->set_close(11900);
    CpgjResult *setup = m.add_cpgj_data();
    setup->set_ztype(SETUP);
    setup->set_upserttime(1765000000);
    setup->set_position(0.3f);
    setup->set_open(10000);
    return bytesOf(m);
}

// Combines repeated strings, repeated messages and repeated numbers in one message, with two
// nested lists inside the pool entry.
std::string jingXuanPoolsResponse()
{
    JingXuanPoolsResponse m;
    setSuccess(m.mutable_ret());
    JingXuanPoolsMsg *pool = m.add_stks();
    pool->add_label("a");
    pool->add_label("b");
    pool->add_stks("SH600000");
    pool->add_stks("SZ000001");
    pool->set_xuangutype(25);
    HistoryOneItemAdd *h = m.add_allitem();
    h->set_code("SH600000");
    h->set_costprice(10.25);
    h->set_morrowrate(-0.01);
    m.add_tradingday(20261215);
    m.add_tradingday(20261216);
    m.add_tradingday(20261217);
    m.set_updatetime(1766000000);
    return bytesOf(m);
}

// As plain int32 varints the three values differ in length: 1 takes one byte, 300 takes two, and
// -2 takes ten because negatives are extended to 64 bits.
std::string itemRequestAdd()
{
    ItemRequestAdd m;
    m.add_allitemtype(1);
    m.add_allitemtype(-2);
    m.add_allitemtype(300);
    return bytesOf(m);
}

std::string getSightingResponse()
{
    GetSightingResponse m;
    setSuccess(m.mutable_ret());
    SightingResult *s = m.add_sighting_data();
    s->set_ztype(9);
    s->set_upserttime(1766000000);
    s->set_position(0.5f);
    return bytesOf(m);
}

std::string getMoneyLineResponse()
{
    GetMoneyLineResponse m;
    setSuccess(m.mutable_ret());
    m.set_stock_code("SH600000");
    m.set_count(1);
    MoneyLineInfo *l = m.add_money_lines();
    l->set_trade_day(20261217);
    l->set_maxord_netput(-123456789012LL);
    l->set_bigord_netput(5);
    l->set_midord_netput(0);
    // The signed 64-bit maximum. Adding the 5 above to it overflows, whereas starting a sum from
    // the negative first amount stays in range, so totals over these fields depend on the order of
    // addition.
    l->set_minord_netput(std::numeric_limits<std::int64_t>::max());
    return bytesOf(m);
}

std::string getCbfbResponse()
{
    GetCbfbResponse m;
    setSuccess(m.mutable_ret());
    m.set_count(1);
    m.set_stock_code("SH600000");
    // One day entry owns three parallel lists, for price bands, winners and costs. The band
    // repeats the stock code and day of its surroundings, and its turnover is 100 * 11.9 = 1190.
    CbfbInfo *day = m.add_cbfblist();
    day->set_tradingday(20261217);
    BasePriceInfo *band = day->add_cb_list();
    band->set_stock_code("SH600000");
    band->set_tradingday(20261217);
    band->set_id(1);
    band->set_volume(100);
    band->set_turnover(1190);
    band->set_start_price(11.8f);
    band->set_end_price(11.9f);
    WinnerInfo *w = day->add_winner_list();
    w->set_price(11.85f);
    w->set_rate(0.4f);
    CostInfo *c = day->add_cost_list();
    c->set_costrate(90);
    c->set_low_price(10);
    c->set_high_price(13);
    c->set_concentration(0.12f);
    return bytesOf(m);
}

std::string getCbfbRequestNew()
{
    GetCbfbRequestNew m;
    m.set_type(Max_Big_Mid_Min_Type);
    m.set_stock_code("SH600000");
    m.set_starttime(0);
    m.set_count(60);
    m.set_desc(true);
    m.set_req_type(2);
    return bytesOf(m);
}

std::string expertBlockInfoRequest()
{
    ExpertBlockInfoRequest m;
    m.add_flags(BlockIndustry);
    m.add_flags(BlockConcept);
    m.add_flags(IndexInner);
    m.set_sorttype(expertBlockSortType_fiveRate);
    m.set_desc(false);
    return bytesOf(m);
}

std::string expertBlockInfoResponse()
{
    ExpertBlockInfoResponse m;
    setSuccess(m.mutable_ret());
    ExpertBlockInfo *info = m.add_infolist();
    info->set_blockcode("BK0475");
    info->set_blockname("B");
    info->set_price(1000);
    info->set_rate(0.01f);
    info->set_turnover(-1);
    info->set_risenum(30);
    info->set_moneynetput(77);
    // The leading and lagging stocks are separate submessages, each filled through two calls on
    // the same object. Their rates, 0.1 and -0.1, match the maximum and minimum set on the
    // response below.
    info->mutable_risestock()->set_stock_code("SH600000");
    info->mutable_risestock()->set_rate(0.1f);
    info->mutable_fallstock()->set_stock_code("SZ000001");
    info->mutable_fallstock()->set_rate(-0.1f);
    m.set_maxrate(0.1f);
    m.set_minrate(-0.1f);
    return bytesOf(m);
}

std::string getFSLDBkDetailRequest()
{
    GetFSLDBkDetailRequest m;
    m.set_bkcode("BK0475");
    // False and 0 equal the protobuf defaults. Whether such values reach the wire depends on the
    // field's presence rules, but a reader gets the same values from the getters in both cases.
    m.set_ishistory(false);
    m.set_stype(0);
    return bytesOf(m);
}

// The rows are lopsided: the first has two rises and no declines, the second one decline and no
// rises. Code that pairs the two lists by index has to allow for an empty side.
std::string getFSLDResponse()
{
    GetFSLDResponse m;
    IndustryRows *first = m.mutable_data()->add_rows();
    first->add_rises()->set_bkname("A");
    // Returns to the entry just added, so name and code end up in one rise. The next add_rises
    // starts a new one with a code only.
    first->mutable_rises(0)->set_bkcode("BK1");
    first->add_rises()->set_bkcode("BK2");
    m.mutable_data()->add_rows()->add_declines()->set_bkname("D");
    return bytesOf(m);
}

std::string processMsgRequest()
{
    ProcessMsgRequest m;
    m.set_device(1);
    m.set_is_edit(0);
    MsgData *d = m.mutable_msg_info();
    d->set_version(1);
    d->set_svr_msg_type(2);
    d->set_cli_msg_type(3);
    // The fifth byte is zero, so the length of 6 is needed again; without it the payload would end
    // after four bytes and lose the final FF.
    d->set_msg(std::string("\n\003hi\000\377", 6));
    // Eight different bytes, so any mix-up of byte order changes the number.
    d->set_climsgid(0x0102030405060708ULL);
    d->set_fromuid(10000000001ULL);
    d->set_svrmsgid(kMaxUint64);
    d->set_msgtime(1766000000);
    d->set_status(-1);
    m.set_reply_msgid(1);
    m.add_touids(10000000002ULL);
    m.add_touids(10000000003ULL);
    m.add_touids(10000000004ULL);
    return bytesOf(m);
}

// The nesting is peer first, then messages: one peer entry holds one message, whose client id is 0
// and server id is 9.
std::string getMsgResponse()
{
    GetMsgResponse m;
    setSuccess(m.mutable_ret());
    m.set_totalnum(1);
    MsgResponseData *peer = m.add_msgdata();
    peer->set_requid(10000000002ULL);
    MsgData *d = peer->add_detail_data();
    d->set_climsgid(0);
    d->set_svrmsgid(9);
    d->set_msg("");
    return bytesOf(m);
}

std::string updateCustomerInfoRequest()
{
    UpdateCustomerInfoRequest m;
    m.set_type(2);
    Customer *c = m.mutable_customer();
    UserBaseInfo *u = c->mutable_userinfo();
    u->set_uid(10000000005ULL);
    u->set_name("n");
    u->set_nickname("nick");
    u->set_url("https://example.invalid/a.png");
    c->set_valid(1);
    c->set_assets(1000000.5);
    c->set_real_assets(-1);
    // The unsigned 32-bit maximum, which does not fit a signed 32-bit time.
    c->set_service_end_time(4294967295U);
    LabelInfo *vip = c->add_labels();
    vip->set_lable_id(3);
    vip->set_lable_info("VIP");
    vip->set_lable_type(1);
    // A second label with just an id, to go with the complete one above.
    c->add_labels()->set_lable_id(4);
    return bytesOf(m);
}

// Pairs the smallest and largest varint sizes for a non-zero id: 1 takes one byte and the maximum
// takes ten.
std::string getUserBaseinfoByIdRequest()
{
    GetUserBaseinfoByIdRequest m;
    m.add_uids(1);
    m.add_uids(kMaxUint64);
    return bytesOf(m);
}

} // namespace

// Gives access to the builders, which are otherwise hidden in the unnamed namespace; a new builder
// cannot be reached until it has an entry here. Keys must match the message name exactly,
// including case. The map is const, so callers use find or at, not the subscript operator.
// Iteration follows key order, not the order of the list.
const std::map<std::string, std::function<std::string()>> &wireBuilders()
{
    // Created once, on the first call, and safely so even if threads race for it; later calls
    // return the same object, so the reference stays valid until program shutdown. It stores
    // functions rather than bytes, so nothing is serialized until an entry is called. If a key
    // were listed twice, the map would silently keep a single entry for it.
    static const std::map<std::string, std::function<std::string()>> builders = {
        {"BaseMsg", baseMsg},
        {"BatchGetBiddingResponse", batchGetBiddingResponse},
        {"KlineInfoArray", klineInfoArray},
        {"GetKLineRequest", getKLineRequest},
        {"GetKLineResponse", getKLineResponse},
        {"StockMsg", stockMsg},
        {"UserLoginKickInfo", userLoginKickInfo},
        {"PublishRequest", publishRequest},
        {"StockInfo", stockInfo},
        {"Ret", ret},
        {"QueryCodeRequest", queryCodeRequest},
        {"QueryCodeResponse", queryCodeResponse},
        {"BatchGetStockRequest", batchGetStockRequest},
        {"GetVornMarketMoneyResponse", getVornMarketMoneyResponse},
        {"GetStockCodeResponse", getStockCodeResponse},
        {"FirstConnectRequest", firstConnectRequest},
        {"UserLoginResponse", userLoginResponse},
        {"GetZhubiResponse", getZhubiResponse},
        {"GetFenJiaResponse", getFenJiaResponse},
        {"RFMGroupTypesResponse", rfmGroupTypesResponse},
        {"BatchShortMotionRequest", batchShortMotionRequest},
        {"BroadCastTradeDayMsg", broadCastTradeDayMsg},
        {"GetZhibiaoResponse", getZhibiaoResponse},
        {"MidAbnormalResponse", midAbnormalResponse},
        {"WarnRequest", warnRequest},
        {"WarnDoneQueryResponse", warnDoneQueryResponse},
        {"CmsInfoMsg", cmsInfoMsg},
        {"PushNotify", pushNotify},
        {"GetCpgjResponse", getCpgjResponse},
        {"JingXuanPoolsResponse", jingXuanPoolsResponse},
        {"ItemRequestAdd", itemRequestAdd},
        {"GetSightingResponse", getSightingResponse},
        {"GetMoneyLineResponse", getMoneyLineResponse},
        {"GetCbfbResponse", getCbfbResponse},
        {"GetCbfbRequestNew", getCbfbRequestNew},
        {"ExpertBlockInfoRequest", expertBlockInfoRequest},
        {"ExpertBlockInfoResponse", expertBlockInfoResponse},
        {"GetFSLDBkDetailRequest", getFSLDBkDetailRequest},
        {"GetFSLDResponse", getFSLDResponse},
        {"ProcessMsgRequest", processMsgRequest},
        {"GetMsgResponse", getMsgResponse},
        {"UpdateCustomerInfoRequest", updateCustomerInfoRequest},
        {"GetUserBaseinfoByIdRequest", getUserBaseinfoByIdRequest},
    };
    return builders;
}

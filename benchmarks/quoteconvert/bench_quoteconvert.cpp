// Parses a 5,000-row batch quote reply and converts it into each record type,
// measured against parsing the same bytes alone, the two in strict
// alternation. Each figure is min / median / max over kPairs pairs of the
// time ratio (parse + convert) / (parse alone): 1.25 means converting adds a
// quarter to the parse.
//
// First, as a quote list (or a publish) is taken: the same rows as a quote
// list, parsed into a reply message kept across replies (protobuf reuses its
// row objects) and converted into records of type 0, and on to type 100,
// against a fresh message parsing the same bytes whole, the ratio again
// (parse + convert) / (parse alone).

#include "benchtiming.h"
#include "converter/batchquoterecords.h"
#include "converter/quoteconverter.h"
#include "converter/quotereplyconverter.h"
#include "datacontroller/snapshotcopy.h"
#include "requestsender/fieldmasks.h"

#include "stock_basinfo.pb.h"

#include <QRandomGenerator>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Row count of both replies and the divisor of the ns/row column. Stock codes count up from
// 600000, so 5,000 rows end at 604999 and each code keeps its six digits and stays unique.
constexpr auto kRows = 5000;
// On a machine that others share single pairs scatter widely; the median of
// many is what is compared.
constexpr int kPairs = 301;

// Builds the batch reply row by row and returns it serialized. The generator has a fixed seed, so
// two runs measure the same bytes; the draws come from one sequence, so adding, dropping or
// reordering a draw changes the values after it and with them the size of the reply.
std::string makeReply()
{
    QRandomGenerator rng(20261217);
    QuoteProto::BatchGetStockResponse reply;
    reply.mutable_ret()->set_err_code(0);
    reply.set_total_cnt(kRows);
    for (int i = 0; i < kRows; ++i) {
        QuoteProto::StockMsg *row = reply.add_stk();
        row->set_stock_code("sh" + std::to_string(600000 + i));
        row->set_stock_name("股票" + std::to_string(i));
        row->set_block_type(i % 10 == 0 ? "BK" : "A");
        QuoteProto::StockBase *b = row->mutable_stk_base();
        // Lies between 1000 and 100999, since bounded() excludes its limit. The prices below are
        // unsigned and subtract at most 1000 from it, so none of them can wrap below zero.
        const uint32_t preClose = 1000 + rng.bounded(100000);
        b->set_pre_close_price(preClose);
        // Every 50th row (0, 50, 100 and so on, 100 rows in all) has a last price of 0 and takes
        // no draw here. In the others it lies from preClose - 1000 to preClose + 999.
        b->set_last_pice(i % 50 == 0 ? 0 : preClose + rng.bounded(2000) - 1000);
        b->set_open_price(preClose + 10);
        b->set_highest_price(preClose + 500);
        b->set_lowest_price(preClose - 500);
        b->set_volume(rng.bounded(100000000));
        b->set_cur_volume(rng.bounded(10000));
        b->set_turnover(rng.generate64() % 10000000000ull);
        b->set_turnover_rate(static_cast<float>(rng.generateDouble()) * 0.1f);
        b->set_avg_price(preClose);
        b->set_update_time(93000 + i);
        b->set_trading_day(20261217);
        b->set_cir_value(rng.generate64() % 100000000000ull);
        b->set_tot_value(rng.generate64() % 100000000000ull);
        b->set_cir_stock(rng.generate64() % 10000000000ull);
        b->set_tot_stock(rng.generate64() % 10000000000ull);
        b->set_np_volume(rng.bounded(1000000));
        // The 1 added keeps this volume from being zero, while np_volume above may be 0.
        b->set_wp_volume(1 + rng.bounded(1000000));
        b->set_speed_rate(0.001f);
        b->set_three_rate(0.02f);
        b->set_five_rate(0.03f);
        b->set_pbv(1.5f);
        b->set_ped(10.5f);
        b->set_pes(11.5f);
        b->set_committee(0.25f);
        b->set_ratio(1.1f);
        b->set_rise(rng.bounded(100));
        b->set_fall(rng.bounded(100));
        b->set_flat(rng.bounded(100));
        b->set_block_name("银行");
        QuoteProto::StockMmp *m = row->mutable_stk_mmp();
        m->set_buy_price1(preClose - 10);
        m->set_buy_price2(preClose - 20);
        m->set_buy_price3(preClose - 30);
        m->set_buy_price4(preClose - 40);
        m->set_buy_price5(preClose - 50);
        m->set_buy_volume1(100);
        m->set_buy_volume2(200);
        m->set_buy_volume3(300);
        m->set_buy_volume4(400);
        m->set_buy_volume5(500);
        m->set_sell_price1(preClose + 10);
        m->set_sell_price2(preClose + 20);
        m->set_sell_price3(preClose + 30);
        m->set_sell_price4(preClose + 40);
        m->set_sell_price5(preClose + 50);
        m->set_sell_volume1(100);
        m->set_sell_volume2(200);
        m->set_sell_volume3(300);
        m->set_sell_volume4(400);
        m->set_sell_volume5(500);
        // The same condition as for block type "BK", so exactly those 500 rows carry this
        // submessage; in the other 4,500 it stays unset and takes no bytes.
        if (i % 10 == 0) {
            QuoteProto::RisestStockInfo *r = row->mutable_risest_stock();
            r->set_stock_code("sh600036");
            r->set_stock_name("招商银行");
            r->set_last_pice(11000);
            r->set_pre_close_price(10000);
        }
    }
    return reply.SerializeAsString();
}

// Volatile, so the compiler must carry out each write to it and cannot treat the results of the
// measured code as unused.
volatile long long g_sink = 0;

// Converts each row into its own element of a new vector. Allocating, constructing and freeing the
// 5,000 records happens in here, so it counts as part of the conversion time.
template <typename Record>
void convertAll(const QuoteProto::BatchGetStockResponse &reply, void (*convert)(Record &, const QuoteProto::StockMsg &))
{
    std::vector<Record> records(static_cast<size_t>(reply.stk_size()));
    for (int i = 0; i < reply.stk_size(); ++i)
        convert(records[static_cast<size_t>(i)], reply.stk(i));
    g_sink += static_cast<long long>(records.size());
}

} // namespace

// The same rows as a quote-list reply, the kind that carries type 0 records.
std::string asQuoteList(const std::string &batchBytes)
{
    // Goes through a parse so that the list gets the very rows of the batch. Only ret and the rows
    // are copied over; total_cnt is left behind.
    QuoteProto::BatchGetStockResponse batch;
    batch.ParseFromString(batchBytes);
    QuoteProto::StockOptionalResponse list;
    *list.mutable_ret() = batch.ret();
    *list.mutable_stk() = batch.stk();
    return list.SerializeAsString();
}

int main()
{
    const std::string bytes = makeReply();
    const std::string listBytes = asQuoteList(bytes);

    // Baseline of the batch figures: a new message each time, so creating and destroying its row
    // objects is part of the parse time.
    const auto parseOnly = [&] {
        QuoteProto::BatchGetStockResponse reply;
        reply.ParseFromString(bytes);
        g_sink += reply.stk_size();
    };
    // Baseline of the quote-list figures. It uses the same partial parse as the two takes below,
    // which skips the check for required fields, so the sides differ only in the fresh message and
    // the conversion.
    const auto parseListFresh = [&] {
        QuoteProto::StockOptionalResponse reply;
        reply.ParsePartialFromArray(listBytes.data(), int(listBytes.size()));
        g_sink += reply.stk_size();
    };
    // As the reply dispatcher keeps it.
    QuoteProto::StockOptionalResponse keptList;
    // Shared by both type 100 measurements, so that they fill the same fields for each row.
    const QList<int32_t> fieldIds{3, 6, 9, 10, 12, 13, 27, 35};
    // Parsing clears keptList but keeps its row objects for refilling, which the fresh baseline
    // has to allocate. The ratio can therefore fall below 1: a kept parse of 0.6 and a conversion
    // of 0.3 against a fresh parse of 1.0 give 0.9.
    const auto takeListAsStrStocks = [&] {
        keptList.ParsePartialFromArray(listBytes.data(), int(listBytes.size()));
        const QVector<VornData::Str_Stock> quotes = strStocksFromReply(keptList);
        g_sink += quotes.size();
    };
    // Takes two steps, the whole reply into Str_Stock records and then each of those into field
    // values, so its time includes the intermediate list.
    const auto takeListAsFieldValues = [&] {
        keptList.ParsePartialFromArray(listBytes.data(), int(listBytes.size()));
        const QVector<VornData::Str_Stock> quotes = strStocksFromReply(keptList);
        std::vector<VornData::StockFieldValues> out(static_cast<size_t>(quotes.size()));
        for (int i = 0; i < quotes.size(); ++i)
            VornData::fillStockFieldVariants(fieldIds, quotes.at(i), out[static_cast<size_t>(i)]);
        g_sink += static_cast<long long>(out.size());
    };

    struct Case
    {
        const char *name;
        // Gets a reply that is already parsed and converts all its rows in one call, so the
        // indirect call is paid once per 5,000 rows.
        std::function<void(const QuoteProto::BatchGetStockResponse &)> convert;
    };
    const std::vector<Case> cases = {
        {"0 Str_Stock", [](const auto &r) { convertAll<VornData::Str_Stock>(r, convertStockMsgToStrStock); }},
        {"1 CodeNameItem (batch)", [](const auto &r) { convertAll<VornData::CodeNameItem>(r, convertStockMsgToCodeName); }},
        {"2 SLStock (batch)", [](const auto &r) { convertAll<VornData::SLStock>(r, convertStockMsgToSLStock); }},
        {"3 Stock (batch)", [](const auto &r) { convertAll<VornData::Stock>(r, convertStockMsgToStock); }},
        {"4 Block (batch)", [](const auto &r) { convertAll<VornData::Block>(r, convertStockMsgToBlock); }},
        {"5 Index (via Str_Stock)",
         [](const auto &r) {
             std::vector<VornData::Index> out(static_cast<size_t>(r.stk_size()));
             for (int i = 0; i < r.stk_size(); ++i) {
                 // Constructed anew for each row, so nothing of the previous row can remain in it;
                 // that construction is part of the measured time.
                 VornData::Str_Stock full;
                 convertStockMsgToStrStock(full, r.stk(i));
                 VornData::copyStrStockToIndex(full, out[static_cast<size_t>(i)]);
             }
             g_sink += static_cast<long long>(out.size());
         }},
        {"100 StockFieldValues (via Str_Stock)",
         [&fieldIds](const auto &r) {
             std::vector<VornData::StockFieldValues> out(static_cast<size_t>(r.stk_size()));
             for (int i = 0; i < r.stk_size(); ++i) {
                 VornData::Str_Stock full;
                 convertStockMsgToStrStock(full, r.stk(i));
                 VornData::fillStockFieldVariants(fieldIds, full, out[static_cast<size_t>(i)]);
             }
             g_sink += static_cast<long long>(out.size());
         }},
    };

    // The allocator settles its thresholds only after the largest of these
    // runs; one untimed pass over everything keeps that out of the figures.
    parseOnly();
    parseListFresh();
    // Also fills keptList for the first time, so the timed takes start with its row objects
    // already allocated.
    takeListAsStrStocks();
    takeListAsFieldValues();
    for (const Case &c : cases) {
        QuoteProto::BatchGetStockResponse reply;
        reply.ParseFromString(bytes);
        c.convert(reply);
    }
    std::printf("load before: %s\n", bench::loadAverage().c_str());
    std::printf("quote list: %d rows, %zu bytes; time of parse into the kept message + convert / fresh whole "
                "parse, %d pairs\n",
                kRows, listBytes.size(), kPairs);
    std::printf("  %-40s %8s %8s %8s %10s\n", "record type", "min", "median", "max", "parse ns/row");
    const struct
    {
        const char *name;
        std::function<void()> take;
    } listCases[] = {{"0 Str_Stock", takeListAsStrStocks}, {"100 StockFieldValues (via Str_Stock)", takeListAsFieldValues}};
    for (const auto &c : listCases) {
        // The baseline goes first and the measured work second. With true the ratio is work time
        // over baseline time, so lower is better.
        const bench::Ratios r = bench::interleaved(parseListFresh, c.take, true, kPairs);
        // The last column is the baseline parse alone: 2,000,000 ns over 5,000 rows prints 400.0.
        // Conversion cost cannot be derived from it here, because the kept message parses at a
        // different speed than the fresh one.
        std::printf("  %-40s %8.3f %8.3f %8.3f %10.1f\n", c.name, r.min, r.median, r.max, r.baselineNs / kRows);
    }
    std::printf("\nbatch quote reply: %d rows, %zu bytes; time of parse + convert / parse alone, %d pairs\n", kRows,
                bytes.size(), kPairs);
    std::printf("  %-40s %8s %8s %8s %10s\n", "record type", "min", "median", "max", "parse ns/row");
    for (const Case &c : cases) {
        const bench::Ratios r = bench::interleaved(parseOnly, [&] {
            // Parsed into a new message inside the timed work, just as parseOnly does, so what
            // exceeds 1 is the conversion. A median of 1.25 at 400 ns/row means roughly 100 ns to
            // convert a row.
            QuoteProto::BatchGetStockResponse reply;
            reply.ParseFromString(bytes);
            c.convert(reply);
        }, true, kPairs);
        std::printf("  %-40s %8.3f %8.3f %8.3f %10.1f\n", c.name, r.min, r.median, r.max, r.baselineNs / kRows);
    }
    // Printed again to compare with the first load line: a large change means that other work on
    // the machine may have disturbed the figures.
    std::printf("load after: %s\n", bench::loadAverage().c_str());
    return 0;
}

#pragma once

#include "vorndatalayer_global.h"

#include "datacontroller/snapshotrecords.h"

#include <array>
#include <cstdint>

namespace QuoteProto {
class StockMsg;
class StockMmp;
}

// Quote rows of the wire into quote records. Each writes into a record the
// caller default-constructed; a member no rule writes keeps its not-set value.
// Pure functions, callable from any thread.

struct OrderBookLevel
{
    double price = VornData::kUnsetDouble;
    int64_t volume = VornData::kUnsetInt64AllOnes;
};

struct OrderBook
{
    std::array<OrderBookLevel, 5> bids;
    std::array<OrderBookLevel, 5> asks;
};

VORNDATALAYER_EXPORT void convertStockMmp(OrderBook &book, const QuoteProto::StockMmp &mmp);
VORNDATALAYER_EXPORT void convertStockMsgToStrStock(VornData::Str_Stock &stock, const QuoteProto::StockMsg &msg);

// The narrow records of a batch quote reply, straight from the row.
VORNDATALAYER_EXPORT void convertStockMsgToCodeName(VornData::CodeNameItem &item, const QuoteProto::StockMsg &msg);
VORNDATALAYER_EXPORT void convertStockMsgToStock(VornData::Stock &stock, const QuoteProto::StockMsg &msg);
VORNDATALAYER_EXPORT void convertStockMsgToSLStock(VornData::SLStock &stock, const QuoteProto::StockMsg &msg);
VORNDATALAYER_EXPORT void convertStockMsgToBlock(VornData::Block &block, const QuoteProto::StockMsg &msg);

#pragma once

#include "vorndatalayer_global.h"

#include "datacontroller/klinebar.h"
#include "datacontroller/moneyrecords.h"
#include "datacontroller/quoterecords.h"

namespace QuoteProto {
class BidBlockMsg;
class BidClientMsg;
class KLine;
class Zhubi;
}

// K-line, tick and call-auction rows of the wire into one element each. The
// element was default-constructed by the caller; a member no rule writes keeps
// its not-set value. Pure functions, callable from any thread.

VORNDATALAYER_EXPORT void convertKLineToBar(VornData::tagKlineInfo &bar, const QuoteProto::KLine &line);
// The bar's open slot carries the auction rate.
VORNDATALAYER_EXPORT void convertBidClientMsgToBar(VornData::tagKlineInfo &bar, const QuoteProto::BidClientMsg &row);
VORNDATALAYER_EXPORT void convertZhubiToTick(VornData::ZhubiItem &tick, const QuoteProto::Zhubi &row);
VORNDATALAYER_EXPORT void convertBidClientMsgToBidding(VornData::BiddingItem &item, const QuoteProto::BidClientMsg &row);
VORNDATALAYER_EXPORT void convertBidBlockMsgToBiddingBlock(VornData::BiddingBlockItem &item,
                                                           const QuoteProto::BidBlockMsg &row);

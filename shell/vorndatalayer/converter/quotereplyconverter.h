#pragma once

#include "vorndatalayer_global.h"

#include "datacontroller/quoterecords.h"
#include "datacontroller/snapshotrecords.h"

#include <QVector>

namespace QuoteProto {
class GetBiddingQuoteKlineResponse;
class GetFenJiaResponse;
class GetKLineResponse;
class GetTimeKLineResponse;
class GetZhubiResponse;
class PublishResponse;
class StockOptionalResponse;
}

// Whole quote replies into the records their callbacks receive, rows in wire
// order; absent reply fields give their wire defaults. Pure functions apart from the clock read by the call-auction K-line
// of an empty reply.

VORNDATALAYER_EXPORT VornData::KlineInfo klineInfoFromReply(const QuoteProto::GetKLineResponse &reply);
VORNDATALAYER_EXPORT VornData::KlineInfo klineInfoFromReply(const QuoteProto::GetTimeKLineResponse &reply);

// Only the snapshots of the opening call auction (09:15:03 to 09:25:03
// exchange time, both ends included) of the day of the first snapshot, or of
// today when there is none, become bars.
VORNDATALAYER_EXPORT VornData::KlineInfo biddingKlineFromReply(const QuoteProto::GetBiddingQuoteKlineResponse &reply);

VORNDATALAYER_EXPORT VornData::Zhubi zhubiFromReply(const QuoteProto::GetZhubiResponse &reply);
VORNDATALAYER_EXPORT VornData::PriceTickInfo priceTickInfoFromReply(const QuoteProto::GetFenJiaResponse &reply);

// The quote rows of a quote list or a publish (its money rows are not read).
VORNDATALAYER_EXPORT QVector<VornData::Str_Stock> strStocksFromReply(const QuoteProto::StockOptionalResponse &reply);
VORNDATALAYER_EXPORT QVector<VornData::Str_Stock> strStocksFromReply(const QuoteProto::PublishResponse &reply);

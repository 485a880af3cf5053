#pragma once

#include "vorndatalayer_global.h"

#include "datacontroller/quoterecords.h"

#include "kline.pb.h"
#include "publish.pb.h"
#include "search.pb.h"
#include "stock_basinfo.pb.h"
#include "zhubi.pb.h"

#include <list>
#include <string>

// The request messages of quotes, K-lines, ticks, price ticks, year-start
// prices, code search and server time, filled from the caller's records. Every
// listed field is set whatever its value; an enum value the schema does not
// know still reaches the wire as its number, which leaves the required field
// formally unset: serialise with SerializePartial*. Pure functions.
namespace QuoteRequestBuilder {

VORNDATALAYER_EXPORT QuoteProto::GetTimeRequest timeRequest();
VORNDATALAYER_EXPORT QuoteProto::BatchGetStockRequest batchGetStockRequest(const VornData::ReqBatchDynaInfo &req);
VORNDATALAYER_EXPORT QuoteProto::StockOptionalRequest stockOptionalRequest(const VornData::ReqOptionalDynaInfo &req);
VORNDATALAYER_EXPORT QuoteProto::GetKLineRequest kLineRequest(const VornData::ReqKlineInfo &req);
VORNDATALAYER_EXPORT QuoteProto::GetZhubiRequest zhubiRequest(const VornData::ReqTickInfo &req);
VORNDATALAYER_EXPORT QuoteProto::GetTimeKLineRequest timeKLineRequest(const VornData::ReqTimeKlineInfo &req);
VORNDATALAYER_EXPORT QuoteProto::GetStockRiseFallInfoRequest stockRiseFallInfoRequest(const std::string &code);
VORNDATALAYER_EXPORT QuoteProto::GetFenJiaRequest fenJiaRequest(const VornData::ReqPriceTickInfo &req);
VORNDATALAYER_EXPORT QuoteProto::YearFirstKLineRequest yearFirstKLineRequest(const std::list<std::string> &codes);
VORNDATALAYER_EXPORT QuoteProto::QueryCodeRequest queryCodeRequest(const VornData::ReqQueryCode &req);
VORNDATALAYER_EXPORT QuoteProto::PublishRequest klinePublishRequest(const std::string &code, int klineType, int action);
// One quote item per code, in order; no state of its own (see
// QuoteSubscriptionCounts for which codes go out).
VORNDATALAYER_EXPORT QuoteProto::PublishRequest stockPublishRequest(const std::list<std::string> &codes, int action);

// The wire mask of a quote request: the caller's words where given, else the
// default of the record type (the fixed set for type 100 of a code list).
VORNDATALAYER_EXPORT QuoteProto::MsgMask quoteMask(uint64_t mask, uint64_t mask2, int recordType,
                                                    bool fieldListRequest);

} // namespace QuoteRequestBuilder

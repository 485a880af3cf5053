#pragma once

#include "vorndatalayer_global.h"

#include "datacontroller/chiprecords.h"
#include "datacontroller/moneyrecords.h"

#include <cstdint>
#include <string>

namespace QuoteProto {
class GetCbfbResponse;
class GetCbfbResponseNew;
class GetMoneyLineResponse;
} // namespace QuoteProto

// Chip distribution (both generations) and fund lines from their replies.
// The return code and text are the ones the dispatcher kept for this reply.
VORNDATALAYER_EXPORT VornData::ReqCbfbResponse chipDistributionFromReply(const QuoteProto::GetCbfbResponse &reply,
                                                                         int32_t retCode, const std::string &retMsg);
VORNDATALAYER_EXPORT VornData::ReqCbfbResponseEx chipDistributionExFromReply(
    const QuoteProto::GetCbfbResponseNew &reply, int32_t retCode, const std::string &retMsg);
VORNDATALAYER_EXPORT VornData::SlztFundResponse fundLinesFromReply(const QuoteProto::GetMoneyLineResponse &reply);

#pragma once

#include "vorndatalayer_global.h"

#include "datacontroller/alertrecords.h"
#include "datacontroller/monitorrecords.h"

#include <QVector>

namespace QuoteProto {
class GetZhibiaoResponse;
class WarnDoneQueryResponse;
class WarnQueryResponse;
}

// Alert and indicator replies into the records their callbacks receive, rows
// in wire order; an absent field gives its wire default.

VORNDATALAYER_EXPORT VornData::WarnInfo warnInfoFromReply(const QuoteProto::WarnQueryResponse &reply);
VORNDATALAYER_EXPORT QVector<VornData::WarnDoneInfo> warnDoneInfosFromReply(
    const QuoteProto::WarnDoneQueryResponse &reply);
VORNDATALAYER_EXPORT VornData::ZhibiaoInfo zhibiaoInfoFromReply(const QuoteProto::GetZhibiaoResponse &reply);

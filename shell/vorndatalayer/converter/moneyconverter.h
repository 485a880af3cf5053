#pragma once

#include "vorndatalayer_global.h"

#include "datacontroller/abnormalrecords.h"
#include "datacontroller/monitorrecords.h"
#include "datacontroller/moneyrecords.h"
#include "datacontroller/snapshotrecords.h"

#include <QVector>

#include <cstdint>

namespace QuoteProto {
class BlockFundAbnormalItem;
class FundAbnormalMsg;
class GetVornMarketMoneyResponse;
class MidAbnormalResponse;
class MoneyFeild;
class MoneyFieldLineResponse;
class MoneyMsg;
class OrdFeild;
class StockMsg;
}

// Fund-flow and abnormal-movement rows of the wire into their records. Each
// writes into a record the caller default-constructed; a member no rule writes
// keeps its not-set value. Pure functions, callable from any thread, except
// that a missing stock name is looked up in the reference tables (GUI thread).

// Thousandths of a yuan to whole yuan, halves away from zero.
VORNDATALAYER_EXPORT int64_t roundedMoneyYuan(int64_t thousandths);

VORNDATALAYER_EXPORT void convertOrdFeild(VornData::MoneyFlow &order, const QuoteProto::OrdFeild &row);
VORNDATALAYER_EXPORT void convertMoneyFeild(VornData::MoneyDayDetail &day, const QuoteProto::MoneyFeild &row);
VORNDATALAYER_EXPORT void convertMoneyMsgToStrMoneyMsg(VornData::Str_MoneyMsg &money, const QuoteProto::MoneyMsg &row);

VORNDATALAYER_EXPORT void convertFundAbnormalMsg(VornData::FundAbnormalItem &item,
                                                 const QuoteProto::FundAbnormalMsg &row);
VORNDATALAYER_EXPORT void convertAbnormalMember(VornData::BlockAbnormalRow &item, const QuoteProto::StockMsg &row,
                                                bool isPlate);
VORNDATALAYER_EXPORT void convertBlockFundAbnormalItem(QVector<VornData::BlockAbnormalRow> &rows,
                                                       const QuoteProto::BlockFundAbnormalItem &item);
VORNDATALAYER_EXPORT void convertVornMarketMoney(VornData::VornFundResponse &fund,
                                                 const QuoteProto::GetVornMarketMoneyResponse &reply);

// Whole replies of the handlers that need more than one converter call.
VORNDATALAYER_EXPORT QVector<VornData::IncrDecPostion>
incDecPositionsFromReply(const QuoteProto::MoneyFieldLineResponse &reply);
VORNDATALAYER_EXPORT VornData::MidAbnormalInfo midAbnormalInfoFromReply(const QuoteProto::MidAbnormalResponse &reply);

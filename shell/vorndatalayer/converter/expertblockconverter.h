/*
 * Turns decoded protobuf replies about expert plates, pressure lines, linkage rows and period
 * plates into the application's own records. Each function takes the message by const reference
 * and writes into a record or container that the caller owns. Functions for one wire item stand
 * beside functions for a whole reply, so a single row can also be converted alone. None returns a
 * value, so a caller who must know whether anything arrived has to look at the result.
 */
#pragma once

#include "vorndatalayer_global.h"

#include "datacontroller/expertblockrecords.h"
#include "datacontroller/moneyrecords.h"
#include "datacontroller/monitorrecords.h"

#include <QList>
#include <QVector>

namespace QuoteProto {
// Forward declarations are enough here because the messages appear only as references. A source
// file that builds or reads one of them must include the generated protobuf header itself.
class ExpertBlockStockBaseItem;
class ExpertBlockSpecialStockInfo;
class GetExpertBlockResponse;
class ExpertBlockRankResponse;
class ExpertBlockCycleResponse;
class ExpertBlockUpDownResponse;
class ExpertBlockInfoResponse;
class ExpertBlockSpecialStockResponse;
class ExpertBlockMotionResponse;
class PressureLineResponse;
class GetFSLDResponse;
class GetFSLDCCResponse;
class VornTimerPeriodBlockResponse;
class PeriodInfo;
} // namespace QuoteProto

// Expert plates, plate rotation and period plates from their replies.
// Converters never fail: a field the reply lacks leaves the record's default.
// The plate cycle reads plate names through the reference data, so it runs
// on the GUI thread.
VORNDATALAYER_EXPORT void convertExpertStockItem(const QuoteProto::ExpertBlockStockBaseItem &wire,
                                                 VornData::ExpertBlockStockItem &item);
VORNDATALAYER_EXPORT void convertSpecialStockInfo(const QuoteProto::ExpertBlockSpecialStockInfo &wire,
                                                  VornData::ExpertBlockSpecialStockInfo &info);
VORNDATALAYER_EXPORT void convertGetExpertBlock(const QuoteProto::GetExpertBlockResponse &reply,
                                                VornData::GetExpertBlockResponse &result);
VORNDATALAYER_EXPORT void convertExpertBlockRank(const QuoteProto::ExpertBlockRankResponse &reply,
                                                 VornData::ExpertBlockRankResponse &result);
VORNDATALAYER_EXPORT void convertExpertBlockCycle(const QuoteProto::ExpertBlockCycleResponse &reply,
                                                  VornData::ExpertBlockCycleResponse &result);
VORNDATALAYER_EXPORT void convertExpertBlockUpDown(const QuoteProto::ExpertBlockUpDownResponse &reply,
                                                   VornData::ExpertBlockUpDownResponse &result);
VORNDATALAYER_EXPORT void convertExpertBlockInfo(const QuoteProto::ExpertBlockInfoResponse &reply,
                                                 VornData::ExpertBlockInfoResponse &result);
// The whole reply goes into the same record type that convertSpecialStockInfo fills for one wire
// item, so both give the caller one shape.
VORNDATALAYER_EXPORT void convertExpertBlockSpecialStock(const QuoteProto::ExpertBlockSpecialStockResponse &reply,
                                                         VornData::ExpertBlockSpecialStockInfo &result);
VORNDATALAYER_EXPORT void convertExpertBlockMotion(const QuoteProto::ExpertBlockMotionResponse &reply,
                                                   VornData::ExpertBlockMotionResponse &result);
VORNDATALAYER_EXPORT void convertPressureLine(const QuoteProto::PressureLineResponse &reply,
                                              VornData::PressureLineResponse &result);
// The two overloads are picked by reply type and deliver the same row type, so code behind them
// need not know which request was answered.
VORNDATALAYER_EXPORT void convertFsldRows(const QuoteProto::GetFSLDResponse &reply,
                                          QVector<VornData::MinLinkageIndustryRows> &rows);
VORNDATALAYER_EXPORT void convertFsldRows(const QuoteProto::GetFSLDCCResponse &reply,
                                          QVector<VornData::MinLinkageIndustryRows> &rows);
// The target is the list, not a single record, unlike the other two functions that take one wire
// item.
VORNDATALAYER_EXPORT void convertPeriodItem(const QuoteProto::PeriodInfo &wire,
                                            QList<VornData::PeriodInfoItem> &list);
VORNDATALAYER_EXPORT void convertPeriodBlocks(const QuoteProto::VornTimerPeriodBlockResponse &reply,
                                              VornData::PeriodBlockResponse &result);

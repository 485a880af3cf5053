/*
 * Declares the converters that turn protobuf messages of the market monitors into VornData
 * records, plus one string helper. Each converter reads a const message and fills a record the
 * caller owns and passes by reference, so nothing is returned and no ownership moves. The message
 * classes are only forward-declared, which keeps the generated protobuf headers out of every file
 * that includes this one.
 */
#pragma once

#include "vorndatalayer_global.h"

#include "datacontroller/monitorrecords.h"

#include <QVector>

#include <string>

namespace QuoteProto {
class RateMsg;
class RiseFallMonitorNumMsg;
class StockRiseFallInfo;
class ShortMotionMsg;
class GetMarketDetailInfoResponse;
class GetMarketSampleInfoResponse;
// The spelling has to match the generated message class exactly; a corrected one here would
// declare a different, undefined type.
class MarketSapmleInfo;
} // namespace QuoteProto

// Wire rows of the market monitors into their records. A member the wire
// leaves out keeps the record's not-set value.
VORNDATALAYER_EXPORT std::string joinFirstParts(const std::string &text, const std::string &separator, int count);

VORNDATALAYER_EXPORT void convertRateMsg(const QuoteProto::RateMsg &msg, VornData::RiseFallMonitorItem &item);
VORNDATALAYER_EXPORT void convertRiseFallMonitorNum(const QuoteProto::RiseFallMonitorNumMsg &msg,
                                                    VornData::RiseFallMonitorNumInfo &info);
VORNDATALAYER_EXPORT void convertStockRiseFallInfo(const QuoteProto::StockRiseFallInfo &msg,
                                                   VornData::StockRiseFallInfo &info);
VORNDATALAYER_EXPORT void convertShortMotionMsg(const QuoteProto::ShortMotionMsg &msg, VornData::ShortMotionItem &item);
VORNDATALAYER_EXPORT void convertMarketDetailInfo(const QuoteProto::GetMarketDetailInfoResponse &reply,
                                                  VornData::MarketDetailInfo &info);
VORNDATALAYER_EXPORT void convertMarketSample(const QuoteProto::MarketSapmleInfo &msg, VornData::MarketSampleItem &item);
VORNDATALAYER_EXPORT void convertMarketSampleInfo(const QuoteProto::GetMarketSampleInfoResponse &reply,
                                                  VornData::MarketSampleInfoResponse &info);


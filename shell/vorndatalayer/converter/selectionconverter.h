#pragma once

#include "vorndatalayer_global.h"

#include "datacontroller/chiprecords.h"
#include "datacontroller/selectionrecords.h"

#include <QList>
#include <QString>
#include <QVector>

namespace QuoteProto {
class BuySellResponseAdd;
class CostPriceResponseAdd;
class CostPriceVipResponse;
class GetCpgjResponse;
class GetSightingResponse;
class HotStockSelectItemResponse;
class HotStockSelectStockResponse;
class HotStockSelectToTalItemResponse;
class JingXuanPoolsResponse;
class StockPoolsResponseAdd;
}

// Stock-selection replies into the records their callbacks receive, rows in
// wire order unless said otherwise. A field an entry lacks leaves that row's
// member at its record default; it never takes a neighbouring row's value.

VORNDATALAYER_EXPORT QVector<VornData::BuySellInfo> buySellInfosFromReply(const QuoteProto::BuySellResponseAdd &reply);
VORNDATALAYER_EXPORT QVector<VornData::AllCostInfo> allCostInfosFromReply(
    const QuoteProto::CostPriceResponseAdd &reply);
VORNDATALAYER_EXPORT VornData::StockPoolsResponse stockPoolsFromReply(const QuoteProto::StockPoolsResponseAdd &reply);
VORNDATALAYER_EXPORT QVector<VornData::TotalInfoItem> totalInfoItemsFromReply(
    const QuoteProto::HotStockSelectToTalItemResponse &reply);
VORNDATALAYER_EXPORT QVector<VornData::BlockInfoItem> blockInfoItemsFromReply(
    const QuoteProto::HotStockSelectItemResponse &reply);
VORNDATALAYER_EXPORT QVector<VornData::StockInfoItem> stockInfoItemsFromReply(
    const QuoteProto::HotStockSelectStockResponse &reply);
VORNDATALAYER_EXPORT QList<VornData::SelectedStkPoolItem> selectedPoolsFromReply(
    const QuoteProto::JingXuanPoolsResponse &reply);
VORNDATALAYER_EXPORT QVector<unsigned int> poolTradingDaysFromReply(const QuoteProto::JingXuanPoolsResponse &reply);
VORNDATALAYER_EXPORT QVector<QString> poolStocksFromReply(const QuoteProto::JingXuanPoolsResponse &reply);

// A cost type an entry does not list keeps the price of the entry before.
VORNDATALAYER_EXPORT VornData::VipCostPriceVipResponse vipCostPricesFromReply(
    const QuoteProto::CostPriceVipResponse &reply);

// Newest first; prices from thousandths of a yuan.
VORNDATALAYER_EXPORT QVector<VornData::CpgjInfo> cpgjInfosFromReply(const QuoteProto::GetCpgjResponse &reply);
VORNDATALAYER_EXPORT QVector<VornData::SightingInfo> sightingInfosFromReply(
    const QuoteProto::GetSightingResponse &reply);

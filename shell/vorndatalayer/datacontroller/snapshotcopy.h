#pragma once

#include "vorndatalayer_global.h"

#include "datacontroller/snapshotrecords.h"

#include <QList>

// Narrowing a full quote or a full money record into the reduced record a
// request asked for. Each writes only the members it copies; the others keep
// what the target held (its defaults when freshly constructed).
namespace VornData {

VORNDATALAYER_EXPORT void copyStrStockToStock(const Str_Stock &src, Stock &dst);
VORNDATALAYER_EXPORT void copyStrStockToSLStock(const Str_Stock &src, SLStock &dst);
VORNDATALAYER_EXPORT void copyStrStockToBlock(const Str_Stock &src, Block &dst);
VORNDATALAYER_EXPORT void copyStrStockToIndex(const Str_Stock &src, Index &dst);
VORNDATALAYER_EXPORT void copyStrMoneyMsgToMoneyRecord(const Str_MoneyMsg &src, MoneyItem &dst);

// Copies code, name and kind, then stores under each listed field id the
// member it names; unknown ids store nothing, a repeated id is stored once.
// Id 20 carries the order-book spread: the lowest ask minus the highest bid
// over the five levels, not set when either side has no price.
VORNDATALAYER_EXPORT void fillStockFieldVariants(const QList<int32_t> &fieldIds, const Str_Stock &src,
                                                 StockFieldValues &dst);

} // namespace VornData

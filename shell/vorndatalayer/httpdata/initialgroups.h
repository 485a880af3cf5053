#pragma once

#include "httpdata/blockformatdataitem.h"
#include "httpdata/stocktable.h"

#include <QVector>

// Groups entries by the first pinyin initial of their names: "AB", "CD", ...
// "YZ" in that order, then "#" for names that begin with a digit. Empty
// groups are left out; entries keep their order within a group; entries
// whose first initial is neither a letter nor a digit are dropped.
QVector<BlockFormatDataItem> groupByInitials(const QVector<VornData::StockTable> &entries);

#pragma once

#include "httpdata/stocktable.h"

#include <QString>
#include <QVector>

// One group of a list grouped by the first pinyin letter of its names: key is
// a pair of capitals such as "AB", or "#" for names that begin with a digit.
struct BlockFormatDataItem
{
    QString key;
    QVector<VornData::StockTable> stocks;
};

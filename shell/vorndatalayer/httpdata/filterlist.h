#pragma once

#include "httpdata/stocktable.h"

#include <QMap>
#include <QString>
#include <QVector>

// One reference list. items keeps the file order and may hold a code twice;
// byCode holds each code once.
struct FilterList
{
    int filterFlag = -1;
    QString name;
    QMap<QString, VornData::StockTable> byCode;
    QVector<VornData::StockTable> items;
};

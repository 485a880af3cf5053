#pragma once

#include <QString>
#include <QVector>

// The stock list a detail page was opened from.
struct StockQuoteListParam
{
    int listType = 6;
    bool flag = false;
    QVector<QString> stockList;
};

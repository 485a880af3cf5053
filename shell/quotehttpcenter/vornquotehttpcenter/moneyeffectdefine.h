/*
 * Groups the rows of charts and tables into result structs that hold them by value. A missing rate
 * or amount in a table row stays at DBL_MAX, but chart counts and the heat degree start at 0,
 * where unfilled and zero look the same.
 */
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <cfloat>

namespace MoneyEffect {

struct OverviewChartItem
{
    int index = 0;
    QDateTime time;
    int upLimitCnt = 0;
    int downLimitCnt = 0;
    int upTouchCnt = 0;
    int downTouchCnt = 0;
    int upCnt = 0;
    int downCnt = 0;
    bool flag = false;
};

struct OverviewChartResult
{
    QList<OverviewChartItem> day;
    QList<OverviewChartItem> minute;
};

struct HeatDegreeResult
{
    double degree = 0;
    double rate = 0;
};

struct BlockTableItem
{
    QString bkCode;
    QString bkName;
    // Starts at -1, so a real count of 0 stands apart; the count of the same name in
    // OverviewChartItem starts at 0.
    int upLimitCnt = -1;
    double moneyNetput = DBL_MAX;
    double preDayRate = DBL_MAX;
    double rate = DBL_MAX;
};

struct BlockTableResult
{
    QList<BlockTableItem> items;
};

struct StockTableItem
{
    int index = 0;
    QString stockCode;
    QString stockName;
    QString upLimitInfo;
    double fiveRate = DBL_MAX;
    QString bkCode;
    QString bkName;
    int upCnt = 0;
};

struct StockTableResult
{
    QList<StockTableItem> items;
};

} // namespace MoneyEffect

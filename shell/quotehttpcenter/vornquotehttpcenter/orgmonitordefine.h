/*
 * Pairs plain request structs with the results that answer them, for tractors and for big orders.
 * The row types are shared: a list and a detail result hold the same info struct, and both kinds
 * of totals use TotalInfo, so a change to one row type reaches several results. Prices, volumes
 * and turnovers in the rows start at DBL_MAX, which marks them as unfilled, while ids and counts
 * start at 0.
 */
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cfloat>

namespace OrgMonitor {

// Requests: the caller sets every field the request reads.

struct TradingDayReq
{
};

struct TractorListReq
{
    QStringList stockcodes;
    // A default QDateTime is invalid, so a time left unset can be found with isValid().
    QDateTime begintime;
    QDateTime endtime;
    int qryvoltype = 0;
    int side = 0;
    int page = 0;
};

struct TractorDetailReq
{
    QString stockcode;
    int qrytype = 0;
    QDateTime begintime;
    qint64 tractorid = 0;
    QDateTime tradingday;
    int side = 0;
    int count = 0;
};

struct TractorTradeReq
{
    qint64 tractorid = 0;
    QDateTime tradingday;
};

struct TractorTotalReq
{
    QStringList stockcodes;
    QDateTime tradingday;
};

struct BigOrderReq
{
    QStringList stockcodes;
    QDateTime begintime;
    QDateTime endtime;
    int qrytrdtype = 0;
    int side = 0;
    int page = 0;
};

struct BigOrderDetailReq
{
    QString stockcode;
    int qrytype = 0;
    QDateTime begintime;
    qint64 tradeid = 0;
    QDateTime tradingday;
    int side = 0;
    int count = 0;
};

struct BigOrderSectionReq
{
    QString stockcode;
    QDateTime tradingday;
};

struct BigOrderTotalReq
{
    QStringList stockcodes;
    QDateTime tradingday;
};

// Results.

struct TradingDayInfo
{
    // A full date and time: two values for the same day compare equal only when their times match
    // as well.
    QDateTime tradingday;
    int index = 0;
};

struct TradingDayResult
{
    QList<TradingDayInfo> days;
};

struct TractorInfo
{
    qint64 tractorid = 0;
    QDateTime tradingday;
    QString stockcode;
    QString stockname;
    QDateTime begintime;
    QDateTime endtime;
    // Check for DBL_MAX before adding or sorting: two unfilled values add up to infinity, and one
    // sorts above every other finite number.
    double avgprice = DBL_MAX;
    double avgvol = DBL_MAX;
    int count = 0;
    int buytimes = 0;
    int selltimes = 0;
    int side = 0;
    double totalvol = DBL_MAX;
    double totaltuv = DBL_MAX;
};

struct TractorListResult
{
    int page = 0;
    int totalpage = 0;
    QList<TractorInfo> values;
};

struct TractorDetailResult
{
    int totalcount = 0;
    int valuecount = 0;
    QList<TractorInfo> values;
};

struct TractorTradeInfo
{
    qint64 tradeid = 0;
    QString stockcode;
    QString stockname;
    QDateTime tradingday;
    QDateTime tradetime;
    double vol = DBL_MAX;
    double tuv = DBL_MAX;
    double avgprice = DBL_MAX;
    int tradetype = 1;
};

struct TractorTradeResult
{
    QList<TractorTradeInfo> trades;
};

struct TotalInfo
{
    QString stockcode;
    QString stockname;
    QDateTime tradingday;
    // Starts at 1, unlike the side of TractorInfo and BigOrderInfo, which starts at 0; an unfilled
    // total therefore differs from an unfilled row.
    int side = 1;
    double totalvol = DBL_MAX;
    double totaltuv = DBL_MAX;
    int totalcount = 0;
};

struct TractorTotalResult
{
    // Here totalpage comes before page, the reverse of TractorListResult. Both are int, so filling
    // by position in the wrong order compiles: {3, 1} means page 1 of 3 here, but page 3 of 1
    // there.
    int totalpage = 0;
    int page = 0;
    QList<TotalInfo> values;
};

struct BigOrderInfo
{
    qint64 tradeid = 0;
    QDateTime tradingday;
    QString stockcode;
    QString stockname;
    QDateTime tradetime;
    int tradetype = 1;
    int side = 0;
    double avgprice = DBL_MAX;
    double vol = DBL_MAX;
    double tuv = DBL_MAX;
};

struct BigOrderResult
{
    int page = 0;
    int totalpage = 0;
    QList<BigOrderInfo> values;
};

struct BigOrderDetailResult
{
    int totalcount = 0;
    int valuecount = 0;
    QList<BigOrderInfo> values;
};

struct SectionInfo
{
    int sectiontype = 1;
    int side = 0;
    int count = 0;
    double tuv = DBL_MAX;
    double vol = DBL_MAX;
};

struct BigOrderSectionResult
{
    // Stock and day are given once for the whole result, since the SectionInfo entries carry
    // neither.
    QString stockcode;
    QString stockname;
    QDateTime tradingday;
    QList<SectionInfo> totalinfo;
};

struct BigOrderTotalResult
{
    // The same order as in TractorTotalResult, and the reverse of BigOrderResult.
    int totalpage = 0;
    int page = 0;
    QList<TotalInfo> values;
};

} // namespace OrgMonitor

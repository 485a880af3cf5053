#pragma once

#include <QPair>
#include <QString>
#include <QVector>

#include <cstdint>
#include <list>
#include <string>

// Requests and results of price and message alerts.
namespace VornData {

// One price alert, in requests and replies alike.
struct WarnItemInfo
{
    std::string stockCode;
    double warnValue = 0.0;
    int32_t warnDirection = 0;
    int32_t warnType = 0;
};

struct WarnReqInfo
{
    int32_t state = 0;
    std::list<WarnItemInfo> items;
};

// One message alert, in requests and replies alike.
struct MessageWarnItemInfo
{
    std::string stockCode;
    int32_t warnType = 0;
};

struct MessageWarnReqInfo
{
    int32_t state = 0;
    std::list<MessageWarnItemInfo> items;
};

struct ReqWarnDoneInfo
{
    int64_t end = 0;
    int32_t number = 0;
};

// The user's alert settings, per stock code.
struct WarnInfo
{
    QVector<QPair<QString, QVector<WarnItemInfo>>> priceWarnStocks;
    QVector<QPair<QString, QVector<MessageWarnItemInfo>>> messageWarnStocks;
};

// One fired alert.
struct WarnDoneInfo
{
    uint64_t uid = 0;
    int32_t idType = 0;
    QString stockCode;
    QString stockName;
    int32_t warnType = 0;
    int32_t warnDirection = 0;
    double warnValue = 0.0;
    int32_t msgType = 0;
    QString content;
    QString contentUrl;
    int64_t relatedId = 0;
    double lastPrice = 0.0;
    double turnover = 0.0;
    int64_t volume = 0;
    int64_t updateTime = 0;
    int64_t abTime = 0;
    double abRate = 0.0;
    int64_t id = 0;
};

} // namespace VornData

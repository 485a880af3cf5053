/*
 * Holds plain values with no methods, so whoever fills or reads a record must keep its rules. The
 * two game result structs start their numbers at 0, while the training, record and ranking structs
 * start rates at FLT_MAX or DBL_MAX, which keeps an unfilled rate apart from a real 0. A reader
 * should test for that maximum before showing or adding a rate.
 */
#pragma once

#include <QString>
#include <QVector>

#include <cfloat>
#include <climits>

// Records of the K-line training game, its battles and its ranking.

struct GameResultInfo
{
    QString type;
    quint64 uid = 0;
    QString nickname;
    qint32 trainId = 0;
    QString stockCode;
    qint32 kOpDay = 0;
    qint32 kEndDay = 0;
    float incomeRate = 0;
    QVector<qint32> buySell;
    float rangeRate = 0;
    float cpgjRate = 0;
    QVector<qint32> cpgjPoint;
    QVector<qint32> shapePoint;
};

struct KlineTrainingInfo
{
    // Starts at INT_MAX, whereas GameResultInfo::trainId starts at 0: copied across unfilled, it
    // arrives as 2147483647 and no longer matches that struct's default.
    qint32 trainId = INT_MAX;
    QString stockCode;
    QString stockName;
    qint32 kOpDay = INT_MAX;
    qint32 kEndDay = INT_MAX;
    // Compare with FLT_MAX, not DBL_MAX: widened to double, this default is still about 3.4e38, so
    // a test against DBL_MAX would miss it.
    float rangeRate = FLT_MAX;
    float successRate = FLT_MAX;
    float cpgjRate = FLT_MAX;
    QVector<qint32> cpgjPoint;
    QVector<qint32> shapePoint;
};

struct KlineTrainingShapeInfo
{
    QString shapeType;
    QString shapeName;
    QString shapeInfo;
};

struct MyRecordReqInfo
{
    QString type;
    qint32 index = 0;
    qint32 count = 0;
};

struct OthersRecordReqInfo
{
    QString type;
    qint32 index = 0;
    qint32 count = 0;
    // Signed here but quint64 in GameResultInfo; comparing the two directly converts this one to
    // unsigned, where -1 becomes 18446744073709551615.
    qint64 uid = 0;
};

struct MyRecordInfo
{
    QString type;
    qint32 trainDay = 0;
    QString stockCode;
    QString stockName;
    qint32 kOpDay = 0;
    qint32 kEndDay = 0;
    double rangeRate = DBL_MAX;
    double incomeRate = DBL_MAX;
    double cpgjRate = DBL_MAX;
    QVector<qint32> buySell;
    QVector<qint32> cpgjPoint;
    QVector<qint32> shapePoint;
};

struct OthersRecordInfo
{
    QString type;
    qint32 trainDay = 0;
    QString stockCode;
    QString stockName;
    qint32 kOpDay = 0;
    qint32 kEndDay = 0;
    double rangeRate = DBL_MAX;
    double incomeRate = DBL_MAX;
    double cpgjRate = DBL_MAX;
    QVector<qint32> buySell;
    QVector<qint32> cpgjPoint;
    QVector<qint32> shapePoint;
};

struct RankItemInfo
{
    qint64 uid = 0;
    QString nickname;
    double totalIncomeRate = DBL_MAX;
    double avgIncomeRate = DBL_MAX;
    double successRate = DBL_MAX;
    // The default of -1 leaves 0 free as a real count.
    qint64 trainCount = -1;
};

struct RankListInfo
{
    qint32 index = 0;
    double totalIncomeRate = DBL_MAX;
    double avgIncomeRate = DBL_MAX;
    double successRate = DBL_MAX;
    qint64 trainCount = -1;
    QVector<RankItemInfo> rankItem;
};

struct PkKlineTrainingInfo
{
    // Narrower than the qint64 battleId of PkGameResultInfo: going there it widens without loss,
    // but a value above 2147483647 does not fit on the way back.
    qint32 battleId = INT_MAX;
    QString stockCode;
    QString stockName;
    qint32 kOpDay = INT_MAX;
    qint32 kEndDay = INT_MAX;
    float rangeRate = FLT_MAX;
    float rivalIncomeRate = FLT_MAX;
    float extraRate = FLT_MAX;
    QVector<qint32> rivalBuySell;
};

struct PkGameResultInfo
{
    qint64 battleId = 0;
    quint64 uid = 0;
    QString nickname;
    QString stockCode;
    qint32 kOpDay = 0;
    qint32 kEndDay = 0;
    float rangeRate = 0;
    float incomeRate = 0;
    QVector<qint32> buySell;
    qint64 rival = 0;
    float rivalIncomeRate = 0;
    QVector<qint32> rivalBuySell;
};

struct MyPkRecordReqInfo
{
    qint32 index = 0;
    qint32 count = 0;
};

struct MyPkRecordInfo
{
    // Preset to battle, while the type of MyRecordInfo and OthersRecordInfo starts empty and has
    // to be filled.
    QString type = QStringLiteral("battle");
    qint32 trainDay = 0;
    QString stockCode;
    QString stockName;
    qint32 kOpDay = 0;
    qint32 kEndDay = 0;
    double rangeRate = DBL_MAX;
    double incomeRate = DBL_MAX;
    QVector<qint32> buySell;
    double rivalIncomeRate = DBL_MAX;
    QVector<qint32> rivalBuySell;
};

struct MyPkRecordInfoDatas
{
    qint32 totalBattleCnt = 0;
    qint32 totalSuccessCnt = 0;
    QVector<MyPkRecordInfo> list;
};

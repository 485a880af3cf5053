#include "quotehttpjsonparser.h"

#include "markettime.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 kDayStampOffsetSecs = 15 * 60 * 60;
constexpr double kHundredths = 100.0;
constexpr auto kDayFormat = "yyyyMMdd";

QString jsonErrorText()
{
    return QString::fromUtf8("josn格式错误");
}

float narrowToFloat(double value)
{
    if (std::isnan(value))
        return std::numeric_limits<float>::quiet_NaN();
    if (value > double(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (value < -double(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// A double that a 64-bit integer can hold; QVariant's own rounding of larger ones overflows.
bool fitsInt64(double value)
{
    return std::isfinite(value) && value > -9.2e18 && value < 9.2e18;
}

qint64 variantToInt64(const QVariant &value, bool *ok = nullptr)
{
    if (value.userType() == QMetaType::Double) {
        const double d = value.toDouble();
        const bool fits = fitsInt64(d);
        if (ok)
            *ok = fits;
        return fits ? qRound64(d) : 0;
    }
    return value.toLongLong(ok);
}

qint32 variantToInt(const QVariant &value)
{
    if (value.userType() == QMetaType::Double)
        return static_cast<qint32>(variantToInt64(value));
    return value.toInt();
}

float variantToFloat(const QVariant &value)
{
    return narrowToFloat(value.toDouble());
}

QVector<qint32> variantIntList(const QVariant &value)
{
    QVector<qint32> out;
    const QVariantList items = value.toList();
    out.reserve(items.size());
    for (const QVariant &item : items)
        out.append(variantToInt(item));
    return out;
}

qint64 jsonToInt64(const QJsonValue &value)
{
    return variantToInt64(value.toVariant());
}

bool isWholeInt(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    return std::isfinite(d) && std::trunc(d) == d && d >= double(INT_MIN) && d <= double(INT_MAX);
}

QDateTime dayNumberToDateTime(qint32 day)
{
    const QDate date = QDate::fromString(QString::number(day), QLatin1String(kDayFormat));
    if (!date.isValid())
        return QDateTime();
    return MarketTime::fromSecs(MarketTime::toSecs(date));
}

QDateTime secondsToDateTime(qint32 seconds)
{
    return MarketTime::fromSecs(static_cast<qint64>(static_cast<quint32>(seconds)));
}

int clampSide(int side)
{
    return side == 1 || side == 2 ? side : 1;
}

int clampType(int type)
{
    return type >= 1 && type <= 4 ? type : 1;
}

bool parseDocument(const QByteArray &body, QJsonDocument &doc, QuoteHttpRet &ret)
{
    QJsonParseError error{};
    doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull()) {
        ret.code = QuoteHttpRet::kJsonErrorCode;
        ret.message = jsonErrorText();
        return false;
    }
    return true;
}

// An envelope without an integer "code" is never taken for a success.
bool readObjectEnvelope(const QByteArray &body, QJsonObject &root, QuoteHttpRet &ret)
{
    QJsonDocument doc;
    if (!parseDocument(body, doc, ret))
        return false;
    root = doc.object();
    const QJsonValue code = root.value(QLatin1String("code"));
    ret.code = isWholeInt(code) ? code.toInt() : QuoteHttpRet::kJsonErrorCode;
    ret.message = root.value(QLatin1String("message")).toString();
    return true;
}

bool readVariantEnvelope(const QByteArray &body, QVariantMap &root, QuoteHttpRet &ret)
{
    QJsonDocument doc;
    if (!parseDocument(body, doc, ret) || !doc.isObject())
        return false;
    root = doc.object().toVariantMap();
    const auto code = root.constFind(QStringLiteral("code"));
    if (code != root.constEnd()) {
        bool ok = false;
        const qint64 value = variantToInt64(code.value(), &ok);
        ret.code = ok && value >= INT_MIN && value <= INT_MAX ? static_cast<int>(value) : QuoteHttpRet::kJsonErrorCode;
    }
    const auto message = root.constFind(QStringLiteral("message"));
    if (message != root.constEnd())
        ret.message = message.value().toString();
    return true;
}

// Reads a member only when its key is present.
class VariantReader
{
public:
    explicit VariantReader(const QVariantMap &map) : m_map(map) {}

    void read(const char *key, QString &out) const
    {
        if (const QVariant *v = find(key))
            out = v->toString();
    }
    void read(const char *key, qint32 &out) const
    {
        if (const QVariant *v = find(key))
            out = variantToInt(*v);
    }
    void read(const char *key, qint64 &out) const
    {
        if (const QVariant *v = find(key))
            out = variantToInt64(*v);
    }
    void read(const char *key, double &out) const
    {
        if (const QVariant *v = find(key))
            out = v->toDouble();
    }
    void read(const char *key, QVector<qint32> &out) const
    {
        if (const QVariant *v = find(key))
            out = variantIntList(*v);
    }
    void readWidened(const char *key, qint64 &out) const
    {
        if (const QVariant *v = find(key))
            out = variantToInt(*v);
    }

private:
    const QVariant *find(const char *key) const
    {
        const auto it = m_map.constFind(QLatin1String(key));
        return it == m_map.constEnd() ? nullptr : &it.value();
    }

    const QVariantMap m_map;
};

class JsonReader
{
public:
    explicit JsonReader(const QJsonObject &object) : m_object(object) {}

    bool has(const char *key) const { return m_object.contains(QLatin1String(key)); }
    QJsonValue value(const char *key) const { return m_object.value(QLatin1String(key)); }

    void readInt(const char *key, int &out) const
    {
        if (has(key))
            out = value(key).toInt(0);
    }
    void readInt64(const char *key, qint64 &out) const
    {
        if (has(key))
            out = jsonToInt64(value(key));
    }
    void readDouble(const char *key, double &out) const
    {
        if (has(key))
            out = value(key).toDouble(0);
    }
    void readFloat(const char *key, float &out) const
    {
        if (has(key))
            out = narrowToFloat(value(key).toDouble(0));
    }
    void readText(const char *key, QString &out) const
    {
        if (has(key))
            out = value(key).toString();
    }
    void readDay(const char *key, QDateTime &out) const
    {
        if (has(key))
            out = dayNumberToDateTime(value(key).toInt(0));
    }
    void readSeconds(const char *key, QDateTime &out) const
    {
        if (has(key))
            out = secondsToDateTime(value(key).toInt(0));
    }
    // Hundredths on the wire; a missing key leaves the "not set" default whole.
    void readIntHundredths(const char *key, double &out) const
    {
        if (has(key))
            out = value(key).toInt(0) / kHundredths;
    }
    void readInt64Hundredths(const char *key, double &out) const
    {
        if (has(key))
            out = static_cast<double>(jsonToInt64(value(key))) / kHundredths;
    }
    void readDoubleHundredths(const char *key, double &out) const
    {
        if (has(key))
            out = value(key).toDouble(0) / kHundredths;
    }
    void readInt64AsDouble(const char *key, double &out) const
    {
        if (has(key))
            out = static_cast<double>(jsonToInt64(value(key)));
    }
    QVector<qint32> dayStampList(const char *key) const
    {
        QVector<qint32> out;
        const QJsonValue list = value(key);
        if (!list.isArray())
            return out;
        const QJsonArray items = list.toArray();
        out.reserve(items.size());
        for (const QJsonValue &item : items)
            out.append(QuoteHttpJsonParser::dayStamp(item.toInt(0)));
        return out;
    }

private:
    const QJsonObject m_object;
};

template<typename Record>
Record readTrainRecord(const QVariantMap &element)
{
    const VariantReader r(element);
    Record record;
    r.read("type", record.type);
    r.read("train_day", record.trainDay);
    r.read("stock_code", record.stockCode);
    r.read("stock_name", record.stockName);
    r.read("k_op_day", record.kOpDay);
    r.read("k_end_day", record.kEndDay);
    r.read("range_rate", record.rangeRate);
    r.read("income_rate", record.incomeRate);
    r.read("cpgj_rate", record.cpgjRate);
    r.read("buy_sell", record.buySell);
    r.read("cpgj_point", record.cpgjPoint);
    r.read("shape_point", record.shapePoint);
    return record;
}

template<typename Record>
QuoteHttpRet parseTrainRecords(const QByteArray &body, QVector<Record> &result)
{
    QuoteHttpRet ret;
    QVariantMap root;
    if (!readVariantEnvelope(body, root, ret))
        return ret;
    const auto data = root.constFind(QStringLiteral("data"));
    if (data == root.constEnd())
        return ret;
    for (const QVariant &element : data.value().toList())
        result.append(readTrainRecord<Record>(element.toMap()));
    return ret;
}

OrgMonitor::TractorInfo readTractorInfo(const QJsonObject &object)
{
    const JsonReader r(object);
    OrgMonitor::TractorInfo info;
    r.readInt64("tractorid", info.tractorid);
    r.readDay("tradingday", info.tradingday);
    r.readText("stockcode", info.stockcode);
    r.readText("stockname", info.stockname);
    r.readSeconds("begintime", info.begintime);
    r.readSeconds("endtime", info.endtime);
    r.readIntHundredths("avgprice", info.avgprice);
    r.readDoubleHundredths("avgvol", info.avgvol);
    r.readInt("count", info.count);
    r.readInt("buytimes", info.buytimes);
    r.readInt("selltimes", info.selltimes);
    if (r.has("side"))
        info.side = clampSide(r.value("side").toInt(0));
    r.readInt64AsDouble("totalvol", info.totalvol);
    r.readInt64Hundredths("totaltuv", info.totaltuv);
    return info;
}

OrgMonitor::BigOrderInfo readBigOrderInfo(const QJsonObject &object)
{
    const JsonReader r(object);
    OrgMonitor::BigOrderInfo info;
    r.readInt64("tradeid", info.tradeid);
    r.readDay("tradingday", info.tradingday);
    r.readText("stockcode", info.stockcode);
    r.readText("stockname", info.stockname);
    r.readSeconds("tradetime", info.tradetime);
    if (r.has("tradetype"))
        info.tradetype = clampType(r.value("tradetype").toInt(0));
    if (r.has("side"))
        info.side = clampSide(r.value("side").toInt(0));
    r.readIntHundredths("avgprice", info.avgprice);
    r.readInt64AsDouble("vol", info.vol);
    r.readInt64Hundredths("tuv", info.tuv);
    return info;
}

// Elements whose "side" is 0 (or missing, or no number) are left out.
QuoteHttpRet parseTotals(const QByteArray &body, int &totalpage, int &page, QList<OrgMonitor::TotalInfo> &values)
{
    QuoteHttpRet ret;
    QJsonObject root;
    if (!readObjectEnvelope(body, root, ret))
        return ret;
    const JsonReader data(root.value(QLatin1String("data")).toObject());
    values.clear();
    data.readInt("totalpage", totalpage);
    data.readInt("page", page);
    for (const QJsonValue &element : data.value("values").toArray()) {
        const QJsonObject object = element.toObject();
        const JsonReader r(object);
        const int side = r.value("side").toInt(0);
        if (side == 0)
            continue;
        OrgMonitor::TotalInfo info;
        r.readText("stockcode", info.stockcode);
        r.readText("stockname", info.stockname);
        r.readDay("tradingday", info.tradingday);
        info.side = clampSide(side);
        r.readInt("totalcount", info.totalcount);
        r.readInt64AsDouble("totalvol", info.totalvol);
        r.readInt64Hundredths("totaltuv", info.totaltuv);
        values.append(info);
    }
    return ret;
}

template<typename Result, typename ReadInfo>
QuoteHttpRet parsePagedList(const QByteArray &body, Result &result, const char *firstKey, int &first,
                            const char *secondKey, int &second, ReadInfo readInfo)
{
    QuoteHttpRet ret;
    QJsonObject root;
    if (!readObjectEnvelope(body, root, ret))
        return ret;
    const JsonReader data(root.value(QLatin1String("data")).toObject());
    data.readInt(firstKey, first);
    data.readInt(secondKey, second);
    result.values.clear();
    for (const QJsonValue &element : data.value("values").toArray())
        result.values.append(readInfo(element.toObject()));
    return ret;
}

} // namespace

qint64 QuoteHttpJsonParser::dayToTime_t(const QString &day)
{
    const QDate date = QDate::fromString(day, QLatin1String(kDayFormat));
    if (!date.isValid())
        return 0;
    const qint64 secs = MarketTime::toSecs(date);
    if (secs < 0 || secs > qint64(std::numeric_limits<quint32>::max()))
        return 0;
    return secs;
}

qint32 QuoteHttpJsonParser::dayStamp(qint32 day)
{
    return static_cast<qint32>(dayToTime_t(QString::number(day)) + kDayStampOffsetSecs);
}

QuoteHttpRet QuoteHttpJsonParser::parseKlineTrainingInfo(const QByteArray &body, KlineTrainingInfo &result)
{
    QuoteHttpRet ret;
    QJsonObject root;
    if (!readObjectEnvelope(body, root, ret) || ret.code != 0)
        return ret;
    result = KlineTrainingInfo();
    const QJsonObject data = root.value(QLatin1String("data")).toObject();
    const JsonReader r(data);
    r.readInt("train_id", result.trainId);
    r.readText("stock_code", result.stockCode);
    r.readText("stock_name", result.stockName);
    r.readInt("k_op_day", result.kOpDay);
    r.readInt("k_end_day", result.kEndDay);
    r.readFloat("range_rate", result.rangeRate);
    r.readFloat("success_rate", result.successRate);
    r.readFloat("cpgj_rate", result.cpgjRate);
    result.cpgjPoint = r.dayStampList("cpgj_point");
    result.shapePoint = r.dayStampList("shape_point");
    if (result.kOpDay != INT_MAX)
        result.kOpDay = dayStamp(result.kOpDay);
    if (result.kEndDay != INT_MAX)
        result.kEndDay = dayStamp(result.kEndDay);
    return ret;
}

QuoteHttpRet QuoteHttpJsonParser::parseKlineTrainingShapeInfo(const QByteArray &body,
                                                              QVector<KlineTrainingShapeInfo> &result)
{
    QuoteHttpRet ret;
    QVariantMap root;
    if (!readVariantEnvelope(body, root, ret))
        return ret;
    const auto data = root.constFind(QStringLiteral("data"));
    if (data == root.constEnd())
        return ret;
    for (const QVariant &element : data.value().toList()) {
        const QVariantMap map = element.toMap();
        const VariantReader r(map);
        KlineTrainingShapeInfo info;
        r.read("shape_type", info.shapeType);
        r.read("shape_name", info.shapeName);
        r.read("shape_info", info.shapeInfo);
        result.append(info);
    }
    return ret;
}

QuoteHttpRet QuoteHttpJsonParser::parseGameResult(const QByteArray &body, float &result)
{
    QuoteHttpRet ret;
    QVariantMap root;
    if (!readVariantEnvelope(body, root, ret))
        return ret;
    const auto data = root.constFind(QStringLiteral("data"));
    if (data == root.constEnd())
        return ret;
    const QVariantMap map = data.value().toMap();
    const auto rate = map.constFind(QStringLiteral("success_rate"));
    if (rate != map.constEnd())
        result = variantToFloat(rate.value());
    return ret;
}

QuoteHttpRet QuoteHttpJsonParser::parseRecordStatus(const QByteArray &body, bool &result)
{
    QuoteHttpRet ret;
    QVariantMap root;
    if (!readVariantEnvelope(body, root, ret))
        return ret;
    const auto data = root.constFind(QStringLiteral("data"));
    if (data == root.constEnd())
        return ret;
    const QVariantMap map = data.value().toMap();
    const auto open = map.constFind(QStringLiteral("open"));
    if (open != map.constEnd())
        result = open.value().toBool();
    return ret;
}

QuoteHttpRet QuoteHttpJsonParser::parseMyRecordInfo(const QByteArray &body, QVector<MyRecordInfo> &result)
{
    return parseTrainRecords(body, result);
}

QuoteHttpRet QuoteHttpJsonParser::parseOthersRecordInfo(const QByteArray &body, QVector<OthersRecordInfo> &result)
{
    return parseTrainRecords(body, result);
}

QuoteHttpRet QuoteHttpJsonParser::parseRanklist(const QByteArray &body, RankListInfo &result)
{
    QuoteHttpRet ret;
    QVariantMap root;
    if (!readVariantEnvelope(body, root, ret))
        return ret;
    const auto data = root.constFind(QStringLiteral("data"));
    if (data == root.constEnd())
        return ret;
    const QVariantMap map = data.value().toMap();
    const VariantReader r(map);
    r.read("index", result.index);
    r.read("total_income_rate", result.totalIncomeRate);
    r.read("avg_income_rate", result.avgIncomeRate);
    r.read("success_rate", result.successRate);
    r.readWidened("train_count", result.trainCount);
    const auto items = map.constFind(QStringLiteral("rank_item"));
    if (items == map.constEnd())
        return ret;
    for (const QVariant &element : items.value().toList()) {
        const QVariantMap itemMap = element.toMap();
        const VariantReader ir(itemMap);
        RankItemInfo item;
        ir.read("uid", item.uid);
        ir.read("nickname", item.nickname);
        ir.read("total_income_rate", item.totalIncomeRate);
        ir.read("avg_income_rate", item.avgIncomeRate);
        ir.read("success_rate", item.successRate);
        ir.readWidened("train_count", item.trainCount);
        result.rankItem.append(item);
    }
    return ret;
}

QuoteHttpRet QuoteHttpJsonParser::parseMoneyEffectOverviewChart(const QByteArray &body,
                                                                MoneyEffect::OverviewChartResult &result)
{
    QuoteHttpRet ret;
    QJsonObject root;
    if (!readObjectEnvelope(body, root, ret))
        return ret;
    const QJsonObject data = root.value(QLatin1String("data")).toObject();
    result.day.clear();
    result.minute.clear();
    const auto readPoints = [](const QJsonArray &points, QList<MoneyEffect::OverviewChartItem> &out) {
        for (const QJsonValue &element : points) {
            const QJsonObject object = element.toObject();
            const JsonReader r(object);
            MoneyEffect::OverviewChartItem item;
            item.index = out.size();
            r.readSeconds("timestamp", item.time);
            r.readInt("up_limit_cnt", item.upLimitCnt);
            r.readInt("down_limit_cnt", item.downLimitCnt);
            r.readInt("up_touch_cnt", item.upTouchCnt);
            r.readInt("down_touch_cnt", item.downTouchCnt);
            r.readInt("up_cnt", item.upCnt);
            r.readInt("down_cnt", item.downCnt);
            out.append(item);
        }
    };
    readPoints(data.value(QLatin1String("day")).toArray(), result.day);
    readPoints(data.value(QLatin1String("minute")).toArray(), result.minute);
    return ret;
}

QuoteHttpRet QuoteHttpJsonParser::parseMoneyEffectHeatDegree(const QByteArray &body,
                                                             MoneyEffect::HeatDegreeResult &result)
{
    QuoteHttpRet ret;
    QJsonObject root;
    if (!readObjectEnvelope(body, root, ret))
        return ret;
    const QJsonObject midMin =
        root.value(QLatin1String("data")).toObject().value(QLatin1String("mid_min")).toObject();
    const JsonReader r(midMin);
    r.readDouble("degree", result.degree);
    r.readDouble("rate", result.rate);
    return ret;
}

QuoteHttpRet QuoteHttpJsonParser::parseMoneyEffectBlockTable(const QByteArray &body,
                                                             MoneyEffect::BlockTableResult &result)
{
    QuoteHttpRet ret;
    QJsonObject root;
    if (!readObjectEnvelope(body, root, ret))
        return ret;
    result.items.clear();
    for (const QJsonValue &element : root.value(QLatin1String("data")).toArray()) {
        const QJsonObject object = element.toObject();
        const JsonReader r(object);
        MoneyEffect::BlockTableItem item;
        r.readText("bk_code", item.bkCode);
        r.readText("bk_name", item.bkName);
        r.readInt("up_limit_cnt", item.upLimitCnt);
        r.readDouble("money_netput", item.moneyNetput);
        r.readDouble("pre_day_rate", item.preDayRate);
        r.readDouble("rate", item.rate);
        result.items.append(item);
    }
    return ret;
}

QuoteHttpRet QuoteHttpJsonParser::parseMoneyEffectStockTable(const QByteArray &body,
                                                             MoneyEffect::StockTableResult &result)
{
    QuoteHttpRet ret;
    QJsonObject root;
    if (!readObjectEnvelope(body, root, ret))
        return ret;
    result.items.clear();
    for (const QJsonValue &groupValue : root.value(QLatin1String("data")).toArray()) {
        const QJsonObject group = groupValue.toObject();
        const int upCnt = group.value(QLatin1String("up_cnt")).toInt(0);
        for (const QJsonValue &element : group.value(QLatin1String("detail")).toArray()) {
            const QJsonObject object = element.toObject();
            const JsonReader r(object);
            MoneyEffect::StockTableItem item;
            item.index = result.items.size() + 1;
            item.upCnt = upCnt;
            r.readText("stock_code", item.stockCode);
            r.readText("stock_name", item.stockName);
            r.readText("up_limit_info", item.upLimitInfo);
            r.readDouble("five_rate", item.fiveRate);
            r.readText("bk_code", item.bkCode);
            r.readText("bk_name", item.bkName);
            result.items.append(item);
        }
    }
    return ret;
}

QuoteHttpRet QuoteHttpJsonParser::parsePkKlineTrainingInfo(const QByteArray &body, PkKlineTrainingInfo &result)
{
    QuoteHttpRet ret;
    QJsonObject root;
    if (!readObjectEnvelope(body, root, ret) || ret.code != 0)
        return ret;
    result = PkKlineTrainingInfo();
    const QJsonObject data = root.value(QLatin1String("data")).toObject();
    const JsonReader r(data);
    r.readInt("battle_id", result.battleId);
    r.readText("stock_code", result.stockCode);
    r.readText("stock_name", result.stockName);
    r.readInt("k_op_day", result.kOpDay);
    r.readInt("k_end_day", result.kEndDay);
    r.readFloat("range_rate", result.rangeRate);
    r.readFloat("rival_income_rate", result.rivalIncomeRate);
    result.rivalBuySell = r.dayStampList("rival_buy_sell");
    if (result.kOpDay != INT_MAX)
        result.kOpDay = dayStamp(result.kOpDay);
    if (result.kEndDay != INT_MAX)
        result.kEndDay = dayStamp(result.kEndDay);
    return ret;
}

QuoteHttpRet QuoteHttpJsonParser::parsePkGameResult(const QByteArray &body, float &result)
{
    QuoteHttpRet ret;
    QVariantMap root;
    if (readVariantEnvelope(body, root, ret))
        result = 0.0f;
    return ret;
}

QuoteHttpRet QuoteHttpJsonParser::parseMyPkRecordInfo(const QByteArray &body, MyPkRecordInfoDatas &result)
{
    QuoteHttpRet ret;
    QVariantMap root;
    if (!readVariantEnvelope(body, root, ret))
        return ret;
    const auto data = root.constFind(QStringLiteral("data"));
    if (data == root.constEnd())
        return ret;
    const QVariantMap map = data.value().toMap();
    const VariantReader r(map);
    r.read("total_battle_cnt", result.totalBattleCnt);
    r.read("total_success_cnt", result.totalSuccessCnt);
    const auto list = map.constFind(QStringLiteral("list"));
    if (list == map.constEnd())
        return ret;
    for (const QVariant &element : list.value().toList()) {
        const QVariantMap itemMap = element.toMap();
        const VariantReader ir(itemMap);
        MyPkRecordInfo record;
        ir.read("type", record.type);
        ir.read("train_day", record.trainDay);
        ir.read("stock_code", record.stockCode);
        ir.read("stock_name", record.stockName);
        ir.read("k_op_day", record.kOpDay);
        ir.read("k_end_day", record.kEndDay);
        ir.read("range_rate", record.rangeRate);
        ir.read("income_rate", record.incomeRate);
        ir.read("buy_sell", record.buySell);
        ir.read("rival_income_rate", record.rivalIncomeRate);
        ir.read("rival_buy_sell", record.rivalBuySell);
        result.list.append(record);
    }
    return ret;
}

QuoteHttpRet QuoteHttpJsonParser::parseOrgMonitorTradingDay(const QByteArray &body,
                                                            OrgMonitor::TradingDayResult &result)
{
    QuoteHttpRet ret;
    QJsonObject root;
    if (!readObjectEnvelope(body, root, ret))
        return ret;
    result.days.clear();
    for (const QJsonValue &element : root.value(QLatin1String("data")).toArray()) {
        const QJsonObject object = element.toObject();
        const JsonReader r(object);
        OrgMonitor::TradingDayInfo info;
        r.readDay("tradingday", info.tradingday);
        r.readInt("index", info.index);
        result.days.append(info);
    }
    std::sort(result.days.begin(), result.days.end(),
              [](const OrgMonitor::TradingDayInfo &a, const OrgMonitor::TradingDayInfo &b) { return a.index < b.index; });
    return ret;
}

QuoteHttpRet QuoteHttpJsonParser::parseOrgMonitorTractorList(const QByteArray &body,
                                                             OrgMonitor::TractorListResult &result)
{
    return parsePagedList(body, result, "page", result.page, "totalpage", result.totalpage, readTractorInfo);
}

QuoteHttpRet QuoteHttpJsonParser::parseOrgMonitorBigOrder(const QByteArray &body, OrgMonitor::BigOrderResult &result)
{
    return parsePagedList(body, result, "page", result.page, "totalpage", result.totalpage, readBigOrderInfo);
}

QuoteHttpRet QuoteHttpJsonParser::parseOrgMonitorTractorDetail(const QByteArray &body,
                                                               OrgMonitor::TractorDetailResult &result)
{
    return parsePagedList(body, result, "totalcount", result.totalcount, "valuecount", result.valuecount,
                          readTractorInfo);
}

QuoteHttpRet QuoteHttpJsonParser::parseOrgMonitorBigOrderDetail(const QByteArray &body,
                                                                OrgMonitor::BigOrderDetailResult &result)
{
    return parsePagedList(body, result, "totalcount", result.totalcount, "valuecount", result.valuecount,
                          readBigOrderInfo);
}

QuoteHttpRet QuoteHttpJsonParser::parseOrgMonitorTractorTrade(const QByteArray &body,
                                                              OrgMonitor::TractorTradeResult &result)
{
    QuoteHttpRet ret;
    QJsonObject root;
    if (!readObjectEnvelope(body, root, ret))
        return ret;
    result.trades.clear();
    for (const QJsonValue &element : root.value(QLatin1String("data")).toArray()) {
        const QJsonObject object = element.toObject();
        const JsonReader r(object);
        OrgMonitor::TractorTradeInfo info;
        r.readInt64("tradeid", info.tradeid);
        r.readDay("tradingday", info.tradingday);
        r.readText("stockcode", info.stockcode);
        r.readText("stockname", info.stockname);
        r.readSeconds("tradetime", info.tradetime);
        if (r.has("tradetype"))
            info.tradetype = clampType(r.value("tradetype").toInt(0));
        r.readIntHundredths("avgprice", info.avgprice);
        r.readInt64Hundredths("vol", info.vol);
        r.readInt64Hundredths("tuv", info.tuv);
        result.trades.append(info);
    }
    return ret;
}

QuoteHttpRet QuoteHttpJsonParser::parseOrgMonitorBigOrderSection(const QByteArray &body,
                                                                 OrgMonitor::BigOrderSectionResult &result)
{
    QuoteHttpRet ret;
    QJsonObject root;
    if (!readObjectEnvelope(body, root, ret))
        return ret;
    result.totalinfo.clear();
    const QJsonObject data = root.value(QLatin1String("data")).toObject();
    const JsonReader d(data);
    d.readText("stockcode", result.stockcode);
    d.readText("stockname", result.stockname);
    d.readDay("tradingday", result.tradingday);
    for (const QJsonValue &element : d.value("totalinfo").toArray()) {
        const QJsonObject object = element.toObject();
        const JsonReader r(object);
        const int sectionType = r.value("sectiontype").toInt(0);
        if (sectionType == 0)
            continue;
        OrgMonitor::SectionInfo info;
        info.sectiontype = clampType(sectionType);
        if (r.has("side"))
            info.side = clampSide(r.value("side").toInt(0));
        r.readInt("count", info.count);
        r.readInt64AsDouble("vol", info.vol);
        r.readInt64Hundredths("tuv", info.tuv);
        result.totalinfo.append(info);
    }
    return ret;
}

QuoteHttpRet QuoteHttpJsonParser::parseOrgMonitorTractorTotal(const QByteArray &body,
                                                              OrgMonitor::TractorTotalResult &result)
{
    return parseTotals(body, result.totalpage, result.page, result.values);
}

QuoteHttpRet QuoteHttpJsonParser::parseOrgMonitorBigOrderTotal(const QByteArray &body,
                                                               OrgMonitor::BigOrderTotalResult &result)
{
    return parseTotals(body, result.totalpage, result.page, result.values);
}

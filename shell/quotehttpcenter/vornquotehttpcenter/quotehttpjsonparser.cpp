/*
 * Turns the JSON bodies of quote HTTP replies into typed records and reports the outcome as a
 * QuoteHttpRet. Apart from parsePkGameResult, which stops at the envelope, the parsers go through
 * readReply: it checks code and message, then the shape of "data", and only then runs the parser's
 * lambda. Constant field tables tie each JSON key to a record member, and an assign overload
 * chosen by the member's type converts the value. One style reads QJsonValue directly and empties
 * its result lists first; the other goes through QVariant, converts more leniently, and appends to
 * the lists it is given.
 */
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

#include <initializer_list>
#include <variant>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// 54000 seconds, the distance from 00:00 to 15:00; dayStamp adds it to the start of a day.
constexpr qint64 kDayStampOffsetSecs = 15 * 60 * 60;
constexpr double kHundredths = 100.0;
constexpr auto kDayFormat = "yyyyMMdd";

QString jsonErrorText()
{
    return QString::fromUtf8("josn格式错误");
}

// Converting a double beyond float's range with a plain cast is undefined behaviour, so such
// values are turned into infinity of the same sign first. For example 1e39 gives +infinity and
// -1e39 gives -infinity, while 12.5 passes through the final cast.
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
    // The bounds sit just inside the 64-bit limit of about 9.223e18, which leaves room for
    // rounding. NaN and the infinities are refused by isfinite.
    return std::isfinite(value) && value > -9.2e18 && value < 9.2e18;
}

// Doubles are rounded here after a range check, so 2.5 gives 3, while 1e19 gives 0 and sets ok to
// false. Any other type is left to QVariant, which also converts text such as "12".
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

// A double takes the 64-bit route so that rounding and the range check match variantToInt64; the
// cast then keeps the low 32 bits, so 4294967297.0 gives 1.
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

// Elements are converted one for one: an item that cannot be read becomes 0 instead of being
// dropped, so positions and length match the source list. A value that is no list gives an empty
// vector.
QVector<qint32> variantIntList(const QVariant &value)
{
    QVector<qint32> out;
    const QVariantList items = value.toList();
    out.reserve(items.size());
    for (const QVariant &item : items)
        out.append(variantToInt(item));
    return out;
}

// Going through QVariant reuses the rounding and range check of variantToInt64. It also means that
// text is converted: "12" gives 12 here, where QJsonValue::toInt(0) would give 0.
qint64 jsonToInt64(const QJsonValue &value)
{
    return variantToInt64(value.toVariant());
}

bool isWholeInt(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // The range test belongs here because readCode casts the accepted value to int, and that cast
    // is undefined for a double outside int's range. 200.0 passes; 0.5 and 3e9 do not.
    return std::isfinite(d) && std::trunc(d) == d && d >= double(INT_MIN) && d <= double(INT_MAX);
}

// The number is read through its decimal text: 20240105 becomes "20240105" and then 5 January
// 2024. Anything that is no calendar day in that form, such as 0 or 20241301, gives an invalid
// QDateTime, which callers can tell apart from a real day.
QDateTime dayNumberToDateTime(qint32 day)
{
    const QDate date = QDate::fromString(QString::number(day), QLatin1String(kDayFormat));
    if (!date.isValid())
        return QDateTime();
    return MarketTime::fromSecs(MarketTime::toSecs(date));
}

QDateTime secondsToDateTime(qint32 seconds)
{
    // The bits are taken as unsigned before widening, so a negative input becomes a late moment
    // rather than one before 1970: -1 stands for 4294967295 seconds.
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

// Marks a reply that could not be read; the result keeps what it holds.
void failReading(QuoteHttpRet &ret)
{
    ret.code = QuoteHttpRet::kJsonErrorCode;
    ret.message = jsonErrorText();
}

// A code is a whole number written as a JSON number. Text ("0", "-0"),
// booleans and fractions, however small, are no code at all: a lenient
// reading would turn each of them into a success.
bool readCode(const QJsonValue &value, int &code)
{
    // On false, code is left untouched; readEnvelope relies only on the return value.
    if (!isWholeInt(value))
        return false;
    code = static_cast<int>(value.toDouble());
    return true;
}

// The envelope both reading styles share: a JSON object with a whole-number
// "code" and, optionally, a text "message". Anything else is never taken for
// a success.
bool readEnvelope(const QByteArray &body, QJsonObject &root, QuoteHttpRet &ret)
{
    // Returning true means that root holds the reply's object, not that the reply succeeded.
    // Callers must still look at ret.code. On false, root has not been filled.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull()) {
        failReading(ret);
        return false;
    }
    // Well-formed JSON whose top level is an array gets the error code only; the message keeps the
    // value that QuoteHttpRet started with, unlike the syntax error case above.
    if (!doc.isObject()) {
        ret.code = QuoteHttpRet::kJsonErrorCode;
        return false;
    }
    root = doc.object();
    // The message is taken before the code is judged, so a failing reply still carries the text
    // the server sent. A message that is not text is ignored.
    const QJsonValue message = root.value(QLatin1String("message"));
    if (message.isString())
        ret.message = message.toString();
    int code = 0;
    // A missing or malformed code becomes the error code, yet the function goes on to return true,
    // so parsers that use DataWhen::Always can still read the data of such a reply.
    ret.code = readCode(root.value(QLatin1String("code")), code) ? code : QuoteHttpRet::kJsonErrorCode;
    return true;
}

// How a field's value on the wire becomes its member.
enum class As {
    Plain,            // the member's own type
    Int32,            // a 32-bit whole number, widened into a 64-bit member
    Day,              // a day number yyyyMMdd, 00:00 exchange time
    Seconds,          // seconds since 1970
    Int64,            // a 64-bit whole number kept as a double
    IntHundredths,    // hundredths, sent as a 32-bit whole number
    Int64Hundredths,  // hundredths, sent as a 64-bit whole number
    DoubleHundredths, // hundredths, sent as any number
    Side,             // 1 (buy) or 2 (sell); anything else reads as 1
    TradeType,        // 1 to 4; anything else reads as 1
};

// One member of a record read from an object-style reply. A member is set
// only when its key is present; a value of another type reads as 0 or empty.
template<typename Record>
struct JsonField
{
    using Member = std::variant<int Record::*, qint64 Record::*, double Record::*, float Record::*,
                                QString Record::*, QDateTime Record::*>;
    // Only the pointer is stored, so the text must outlive the table; the tables here use string
    // literals.
    const char *key;
    // The alternative held is fixed by the type of the member pointer written in the table.
    // Together with "as" it decides the conversion, so a new member type needs both an alternative
    // here and a matching assign overload.
    Member member;
    As as = As::Plain;
};

// One member of a record read from a variant-map reply, set only when its key is present.
template<typename Record>
struct VariantField
{
    using Member = std::variant<qint32 Record::*, qint64 Record::*, double Record::*, QString Record::*,
                                QVector<qint32> Record::*>;
    // As in JsonField, the text is not copied and must outlive the table.
    const char *key;
    // Lists of numbers are possible here, unlike in JsonField, whose parsers read such lists
    // separately through dayStampList.
    Member member;
    As as = As::Plain;
};

// An initializer_list does not own its elements, and copying it copies only a handle. The named
// tables below live as long as the program; a braced list written in a call lives until that full
// expression ends, which is long enough because readReply runs its lambda before it returns.
template<typename Record>
using JsonFields = std::initializer_list<JsonField<Record>>;
template<typename Record>
using VariantFields = std::initializer_list<VariantField<Record>>;

// toInt(0) yields 0 for text, fractions and numbers outside int's range, and the clamps then act
// on that 0. A side of 3 or "2" therefore ends up as 1, while a plain count of 3.5 ends up as 0.
void assign(int &out, const QJsonValue &value, As as)
{
    const int number = value.toInt(0);
    out = as == As::Side ? clampSide(number) : as == As::TradeType ? clampType(number) : number;
}

// The As value is ignored: a 64-bit member takes the whole 64-bit number whatever the table says.
void assign(qint64 &out, const QJsonValue &value, As)
{
    out = jsonToInt64(value);
}

// The three hundredths forms differ in what they accept. For 1234 all give 12.34. For 1234.5,
// IntHundredths gives 0 because toInt refuses a fraction, Int64Hundredths works on a rounded whole
// number, and DoubleHundredths gives 12.345. Choose the form by what the server may send.
void assign(double &out, const QJsonValue &value, As as)
{
    switch (as) {
    case As::Int64:
        out = static_cast<double>(jsonToInt64(value));
        return;
    case As::IntHundredths:
        out = value.toInt(0) / kHundredths;
        return;
    case As::Int64Hundredths:
        out = static_cast<double>(jsonToInt64(value)) / kHundredths;
        return;
    case As::DoubleHundredths:
        out = value.toDouble(0) / kHundredths;
        return;
    default:
        out = value.toDouble(0);
        return;
    }
}

void assign(float &out, const QJsonValue &value, As)
{
    out = narrowToFloat(value.toDouble(0));
}

// A JSON number is not turned into text here; it gives an empty string. The QVariant overload
// below does convert it.
void assign(QString &out, const QJsonValue &value, As)
{
    out = value.toString();
}

// Anything not marked As::Day is read as seconds, Plain included, so a day number listed without
// As::Day would be taken for a moment in 1970. An unreadable value becomes 0, which gives an
// invalid time for a day but the 1970 epoch for seconds.
void assign(QDateTime &out, const QJsonValue &value, As as)
{
    out = as == As::Day ? dayNumberToDateTime(value.toInt(0)) : secondsToDateTime(value.toInt(0));
}

void assign(qint32 &out, const QVariant &value, As)
{
    out = variantToInt(value);
}

// With As::Int32 the value is cut to 32 bits before it is widened again, so 4294967297.0 is stored
// as 1; without it the full number is kept.
void assign(qint64 &out, const QVariant &value, As as)
{
    out = as == As::Int32 ? variantToInt(value) : variantToInt64(value);
}

void assign(double &out, const QVariant &value, As)
{
    out = value.toDouble();
}

// QVariant turns numbers into text, so a code sent as 12 arrives as "12", where the JSON overload
// would leave it empty.
void assign(QString &out, const QVariant &value, As)
{
    out = value.toString();
}

void assign(QVector<qint32> &out, const QVariant &value, As)
{
    out = variantIntList(value);
}

// Absent keys leave the member as it was, so what a record held before the call shows through. A
// key that is present with null is not absent: it overwrites the member with 0 or an empty value.
template<typename Record>
void readFields(const QJsonObject &object, Record &record, JsonFields<Record> fields)
{
    for (const JsonField<Record> &field : fields) {
        const auto it = object.constFind(QLatin1String(field.key));
        if (it == object.constEnd())
            continue;
        const QJsonValue value = it.value();
        // The lambda is instantiated for each pointer type in the variant, and overload resolution
        // picks the assign that fits the member, so a missing overload is a compile error and not
        // a silent skip.
        std::visit([&](auto member) { assign(record.*member, value, field.as); }, field.member);
    }
}

// This is the same walk as for QJsonObject; the QVariant value selects the more lenient assign
// overloads.
template<typename Record>
void readFields(const QVariantMap &map, Record &record, VariantFields<Record> fields)
{
    for (const VariantField<Record> &field : fields) {
        const auto it = map.constFind(QLatin1String(field.key));
        if (it == map.constEnd())
            continue;
        std::visit([&](auto member) { assign(record.*member, it.value(), field.as); }, field.member);
    }
}

// Every element of a JSON array read as one record; elements that are not
// objects give records with their defaults.
template<typename Container>
void appendRecords(const QJsonValue &array, Container &out, JsonFields<typename Container::value_type> fields)
{
    // Records are added behind what out already holds, in the order of the array, and a value that
    // is no array adds nothing. Callers that want only this reply's records clear the container
    // first.
    for (const QJsonValue &element : array.toArray()) {
        typename Container::value_type record;
        readFields(element.toObject(), record, fields);
        out.append(record);
    }
}

template<typename Container>
void appendRecords(const QVariant &list, Container &out, VariantFields<typename Container::value_type> fields)
{
    // Like the JSON version, this appends without clearing, and a value that cannot be read as a
    // list adds nothing.
    for (const QVariant &element : list.toList()) {
        typename Container::value_type record;
        readFields(element.toMap(), record, fields);
        out.append(record);
    }
}

// The result has one entry per array element. An element that is no whole number is passed on as
// day 0, which dayStamp turns into 54000, so later entries keep their positions.
QVector<qint32> dayStampList(const QJsonValue &list)
{
    QVector<qint32> out;
    if (!list.isArray())
        return out;
    const QJsonArray items = list.toArray();
    out.reserve(items.size());
    for (const QJsonValue &item : items)
        out.append(QuoteHttpJsonParser::dayStamp(item.toInt(0)));
    return out;
}

// Which replies have their "data" read.
enum class DataWhen {
    // The data is read even when "code" reports a failure, so result may change although the
    // returned code is not 0.
    Always,
    OnSuccess, // only when "code" is 0
};

// What a reply's "data" must be. A success whose data has another shape
// carries nothing the caller asked for, so it is no success.
enum class Shape {
    None, // the reply's data is not read
    Object,
    Array,
};

bool hasShape(const QJsonValue &data, Shape shape)
{
    return shape == Shape::Object ? data.isObject() : shape == Shape::Array ? data.isArray() : false;
}

// Reads a reply: the envelope, then "data" through readData when it has the
// expected shape (and, with requiredKey, holds that key: a reply whose one
// answer is missing answers nothing). A success without such data is turned
// into a failure; a failure's data is read when it has the shape.
template<typename ReadData>
QuoteHttpRet readReply(const QByteArray &body, Shape shape, DataWhen when, ReadData readData,
                       const char *requiredKey = nullptr)
{
    // The order matters: the envelope is judged first, so an unreadable body never reaches
    // readData, and the shape is checked before the lambda runs, so the lambda may convert data
    // without testing it. Whenever readData is not called, the caller's result stays untouched.
    QuoteHttpRet ret;
    QJsonObject root;
    if (!readEnvelope(body, root, ret) || shape == Shape::None)
        return ret;
    const QJsonValue data = root.value(QLatin1String("data"));
    // The required key is looked for in an object, so it is meant for Shape::Object; an array
    // converts to an empty object and would never hold it.
    const bool usable = hasShape(data, shape) && (!requiredKey || data.toObject().contains(QLatin1String(requiredKey)));
    if (!usable) {
        // Only a claimed success is rewritten, message included. A reply with code 5 and no data
        // keeps its 5 and the server's own message, which say more than a format error would.
        if (ret.code == 0)
            failReading(ret);
        return ret;
    }
    if (when == DataWhen::Always || ret.code == 0)
        readData(data);
    return ret;
}

// The variant-map replies read "data" through QVariant's conversions.
template<typename ReadData>
QuoteHttpRet readVariantReply(const QByteArray &body, Shape shape, ReadData readData,
                              const char *requiredKey = nullptr)
{
    // toVariant turns an object into a QVariantMap and an array into a QVariantList, nested values
    // included. The data is read for failures too, since DataWhen::Always is fixed here.
    return readReply(
        body, shape, DataWhen::Always, [&](const QJsonValue &data) { readData(data.toVariant()); }, requiredKey);
}

// A value under key of a variant map, when the key is there.
template<typename Read>
void ifPresent(const QVariantMap &map, const char *key, Read read)
{
    const auto it = map.constFind(QLatin1String(key));
    if (it != map.constEnd())
        read(it.value());
}

// The K-line day numbers of a training become 15:00 exchange time of the day.
template<typename Training>
void stampTrainingDays(Training &result)
{
    // INT_MAX marks a day that is not set and must survive; dayStamp would read 2147483647 as no
    // valid day and return 54000. Call this once per record, because afterwards the members hold
    // seconds, and a second pass would no longer find a yyyyMMdd number in them.
    if (result.kOpDay != INT_MAX)
        result.kOpDay = QuoteHttpJsonParser::dayStamp(result.kOpDay);
    if (result.kEndDay != INT_MAX)
        result.kEndDay = QuoteHttpJsonParser::dayStamp(result.kEndDay);
}

using MoneyEffect::BlockTableItem;
using MoneyEffect::HeatDegreeResult;
using MoneyEffect::OverviewChartItem;
using MoneyEffect::StockTableItem;
using OrgMonitor::BigOrderInfo;
using OrgMonitor::BigOrderSectionResult;
using OrgMonitor::SectionInfo;
using OrgMonitor::TotalInfo;
using OrgMonitor::TractorInfo;
using OrgMonitor::TractorTradeInfo;
using OrgMonitor::TradingDayInfo;

// K-line training.

const JsonFields<KlineTrainingInfo> kTrainingFields = {
    {"train_id", &KlineTrainingInfo::trainId},
    {"stock_code", &KlineTrainingInfo::stockCode},
    {"stock_name", &KlineTrainingInfo::stockName},
    {"k_op_day", &KlineTrainingInfo::kOpDay},
    {"k_end_day", &KlineTrainingInfo::kEndDay},
    {"range_rate", &KlineTrainingInfo::rangeRate},
    {"success_rate", &KlineTrainingInfo::successRate},
    {"cpgj_rate", &KlineTrainingInfo::cpgjRate},
};

// The two days are stored as yyyyMMdd first and converted by stampTrainingDays afterwards.
// "rival_buy_sell" is a list of days and is read by the parser itself.
const JsonFields<PkKlineTrainingInfo> kPkTrainingFields = {
    {"battle_id", &PkKlineTrainingInfo::battleId},
    {"stock_code", &PkKlineTrainingInfo::stockCode},
    {"stock_name", &PkKlineTrainingInfo::stockName},
    {"k_op_day", &PkKlineTrainingInfo::kOpDay},
    {"k_end_day", &PkKlineTrainingInfo::kEndDay},
    {"range_rate", &PkKlineTrainingInfo::rangeRate},
    {"rival_income_rate", &PkKlineTrainingInfo::rivalIncomeRate},
};

const VariantFields<KlineTrainingShapeInfo> kShapeFields = {
    {"shape_type", &KlineTrainingShapeInfo::shapeType},
    {"shape_name", &KlineTrainingShapeInfo::shapeName},
    {"shape_info", &KlineTrainingShapeInfo::shapeInfo},
};

// My and others' records share one layout.
template<typename Record>
const VariantFields<Record> kTrainRecordFields = {
    {"type", &Record::type},
    {"train_day", &Record::trainDay},
    {"stock_code", &Record::stockCode},
    {"stock_name", &Record::stockName},
    {"k_op_day", &Record::kOpDay},
    {"k_end_day", &Record::kEndDay},
    {"range_rate", &Record::rangeRate},
    {"income_rate", &Record::incomeRate},
    {"cpgj_rate", &Record::cpgjRate},
    {"buy_sell", &Record::buySell},
    {"cpgj_point", &Record::cpgjPoint},
    {"shape_point", &Record::shapePoint},
};

// The ranking and each of its rows share these keys.
template<typename Rank>
const VariantFields<Rank> kRankFields = {
    {"total_income_rate", &Rank::totalIncomeRate},
    {"avg_income_rate", &Rank::avgIncomeRate},
    {"success_rate", &Rank::successRate},
    {"train_count", &Rank::trainCount, As::Int32},
};

// Only the keys that differ between the ranking and its rows are listed in these two tables;
// parseRanklist applies kRankFields to both as a second step.
const VariantFields<RankListInfo> kRankListFields = {{"index", &RankListInfo::index}};
const VariantFields<RankItemInfo> kRankItemFields = {{"uid", &RankItemInfo::uid},
                                                     {"nickname", &RankItemInfo::nickname}};

// The records under "list" are not covered here; parseMyPkRecordInfo appends them separately.
const VariantFields<MyPkRecordInfoDatas> kPkRecordCountFields = {
    {"total_battle_cnt", &MyPkRecordInfoDatas::totalBattleCnt},
    {"total_success_cnt", &MyPkRecordInfoDatas::totalSuccessCnt},
};

// Days stay as the server sends them: no dayStamp is applied to these records, in contrast to the
// days of PkKlineTrainingInfo.
const VariantFields<MyPkRecordInfo> kPkRecordFields = {
    {"type", &MyPkRecordInfo::type},
    {"train_day", &MyPkRecordInfo::trainDay},
    {"stock_code", &MyPkRecordInfo::stockCode},
    {"stock_name", &MyPkRecordInfo::stockName},
    {"k_op_day", &MyPkRecordInfo::kOpDay},
    {"k_end_day", &MyPkRecordInfo::kEndDay},
    {"range_rate", &MyPkRecordInfo::rangeRate},
    {"income_rate", &MyPkRecordInfo::incomeRate},
    {"buy_sell", &MyPkRecordInfo::buySell},
    {"rival_income_rate", &MyPkRecordInfo::rivalIncomeRate},
    {"rival_buy_sell", &MyPkRecordInfo::rivalBuySell},
};

// Money effect.

const JsonFields<OverviewChartItem> kOverviewPointFields = {
    {"timestamp", &OverviewChartItem::time, As::Seconds},
    {"up_limit_cnt", &OverviewChartItem::upLimitCnt},
    {"down_limit_cnt", &OverviewChartItem::downLimitCnt},
    {"up_touch_cnt", &OverviewChartItem::upTouchCnt},
    {"down_touch_cnt", &OverviewChartItem::downTouchCnt},
    {"up_cnt", &OverviewChartItem::upCnt},
    {"down_cnt", &OverviewChartItem::downCnt},
};

// These keys sit in the nested "mid_min" object, not directly in "data".
const JsonFields<HeatDegreeResult> kHeatDegreeFields = {
    {"degree", &HeatDegreeResult::degree},
    {"rate", &HeatDegreeResult::rate},
};

const JsonFields<BlockTableItem> kBlockFields = {
    {"bk_code", &BlockTableItem::bkCode},
    {"bk_name", &BlockTableItem::bkName},
    {"up_limit_cnt", &BlockTableItem::upLimitCnt},
    {"money_netput", &BlockTableItem::moneyNetput},
    {"pre_day_rate", &BlockTableItem::preDayRate},
    {"rate", &BlockTableItem::rate},
};

// index and upCnt have no key in a stock's own object; parseMoneyEffectStockTable fills them from
// the position and from the surrounding group.
const JsonFields<StockTableItem> kStockFields = {
    {"stock_code", &StockTableItem::stockCode},
    {"stock_name", &StockTableItem::stockName},
    {"up_limit_info", &StockTableItem::upLimitInfo},
    {"five_rate", &StockTableItem::fiveRate},
    {"bk_code", &StockTableItem::bkCode},
    {"bk_name", &StockTableItem::bkName},
};

// Institution monitor.

const JsonFields<TradingDayInfo> kTradingDayFields = {
    {"tradingday", &TradingDayInfo::tradingday, As::Day},
    {"index", &TradingDayInfo::index},
};

// avgprice must arrive as a whole number, so 1050 gives 10.5, whereas avgvol may carry a fraction,
// so 1050.5 gives 10.505. totalvol is kept undivided; totaltuv is divided by 100.
const JsonFields<TractorInfo> kTractorFields = {
    {"tractorid", &TractorInfo::tractorid},
    {"tradingday", &TractorInfo::tradingday, As::Day},
    {"stockcode", &TractorInfo::stockcode},
    {"stockname", &TractorInfo::stockname},
    {"begintime", &TractorInfo::begintime, As::Seconds},
    {"endtime", &TractorInfo::endtime, As::Seconds},
    {"avgprice", &TractorInfo::avgprice, As::IntHundredths},
    {"avgvol", &TractorInfo::avgvol, As::DoubleHundredths},
    {"count", &TractorInfo::count},
    {"buytimes", &TractorInfo::buytimes},
    {"selltimes", &TractorInfo::selltimes},
    {"side", &TractorInfo::side, As::Side},
    {"totalvol", &TractorInfo::totalvol, As::Int64},
    {"totaltuv", &TractorInfo::totaltuv, As::Int64Hundredths},
};

// vol is stored as sent: 500 stays 500. In kTractorTradeFields the same key is divided by 100.
const JsonFields<BigOrderInfo> kBigOrderFields = {
    {"tradeid", &BigOrderInfo::tradeid},
    {"tradingday", &BigOrderInfo::tradingday, As::Day},
    {"stockcode", &BigOrderInfo::stockcode},
    {"stockname", &BigOrderInfo::stockname},
    {"tradetime", &BigOrderInfo::tradetime, As::Seconds},
    {"tradetype", &BigOrderInfo::tradetype, As::TradeType},
    {"side", &BigOrderInfo::side, As::Side},
    {"avgprice", &BigOrderInfo::avgprice, As::IntHundredths},
    {"vol", &BigOrderInfo::vol, As::Int64},
    {"tuv", &BigOrderInfo::tuv, As::Int64Hundredths},
};

// vol counts in hundredths here, so 500 on the wire becomes 5, unlike vol in kBigOrderFields.
const JsonFields<TractorTradeInfo> kTractorTradeFields = {
    {"tradeid", &TractorTradeInfo::tradeid},
    {"tradingday", &TractorTradeInfo::tradingday, As::Day},
    {"stockcode", &TractorTradeInfo::stockcode},
    {"stockname", &TractorTradeInfo::stockname},
    {"tradetime", &TractorTradeInfo::tradetime, As::Seconds},
    {"tradetype", &TractorTradeInfo::tradetype, As::TradeType},
    {"avgprice", &TractorTradeInfo::avgprice, As::IntHundredths},
    {"vol", &TractorTradeInfo::vol, As::Int64Hundredths},
    {"tuv", &TractorTradeInfo::tuv, As::Int64Hundredths},
};

// "side" is read by the caller, which leaves out the elements without one.
const JsonFields<TotalInfo> kTotalFields = {
    {"stockcode", &TotalInfo::stockcode},
    {"stockname", &TotalInfo::stockname},
    {"tradingday", &TotalInfo::tradingday, As::Day},
    {"totalcount", &TotalInfo::totalcount},
    {"totalvol", &TotalInfo::totalvol, As::Int64},
    {"totaltuv", &TotalInfo::totaltuv, As::Int64Hundredths},
};

// Only the head of the reply is listed; its "totalinfo" sections go through appendKeyedRecords.
const JsonFields<BigOrderSectionResult> kSectionHeadFields = {
    {"stockcode", &BigOrderSectionResult::stockcode},
    {"stockname", &BigOrderSectionResult::stockname},
    {"tradingday", &BigOrderSectionResult::tradingday, As::Day},
};

// "sectiontype" is read by the caller, which leaves out the sections of type 0.
const JsonFields<SectionInfo> kSectionFields = {
    {"side", &SectionInfo::side, As::Side},
    {"count", &SectionInfo::count},
    {"vol", &SectionInfo::vol, As::Int64},
    {"tuv", &SectionInfo::tuv, As::Int64Hundredths},
};

// Records under a key of an object whose own key ("side", "sectiontype") is
// read first: 0 (or missing, or no number) leaves the element out, any other
// value goes to the record through clamp.
template<typename Container>
void appendKeyedRecords(const QJsonValue &array, const char *key, int (*clamp)(int),
                        int Container::value_type::*member, Container &out,
                        JsonFields<typename Container::value_type> fields)
{
    for (const QJsonValue &element : array.toArray()) {
        const QJsonObject object = element.toObject();
        // toInt(0) folds missing, non-numeric and fractional values into 0, so one test drops them
        // all. With clampType, a key of 3 is kept as 3 and a key of 7 is kept as 1, but 0 must be
        // caught before the clamp, which would turn it into 1.
        const int keyed = object.value(QLatin1String(key)).toInt(0);
        if (keyed == 0)
            continue;
        typename Container::value_type record;
        // The key is stored before the other fields are read, so the table passed as fields must
        // not list that key, or the clamped value would be overwritten.
        record.*member = clamp(keyed);
        readFields(object, record, fields);
        out.append(record);
    }
}

template<typename Result>
QuoteHttpRet parseTotals(const QByteArray &body, Result &result)
{
    return readReply(body, Shape::Object, DataWhen::Always, [&](const QJsonValue &data) {
        const QJsonObject object = data.toObject();
        // The old records go even when the new reply has no "values". totalpage and page, in
        // contrast, keep their earlier values when their keys are missing.
        result.values.clear();
        readFields(object, result, {{"totalpage", &Result::totalpage}, {"page", &Result::page}});
        appendKeyedRecords(object.value(QLatin1String("values")), "side", clampSide, &TotalInfo::side,
                           result.values, kTotalFields);
    });
}

// A page of records under "values" and two counts beside it.
template<typename Result>
QuoteHttpRet parsePagedList(const QByteArray &body, Result &result, JsonFields<Result> counts,
                            JsonFields<typename decltype(Result::values)::value_type> fields)
{
    return readReply(body, Shape::Object, DataWhen::Always, [&](const QJsonValue &data) {
        const QJsonObject object = data.toObject();
        // The counts are read into the result itself and the fields table into each record. A
        // count whose key is absent keeps its earlier value, while the list below is replaced in
        // any case.
        readFields(object, result, counts);
        result.values.clear();
        appendRecords(object.value(QLatin1String("values")), result.values, fields);
    });
}

// Records are appended without clearing result, so a caller that wants only this reply's records
// must pass an empty vector.
template<typename Record>
QuoteHttpRet parseTrainRecords(const QByteArray &body, QVector<Record> &result)
{
    return readVariantReply(body, Shape::Array,
                            [&](const QVariant &data) { appendRecords(data, result, kTrainRecordFields<Record>); });
}

} // namespace

// 0 stands for every day that cannot be given: text that is no yyyyMMdd date, a day before 1970,
// or one whose seconds do not fit in 32 unsigned bits. Callers cannot tell these cases apart.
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

// The sum is formed in 64 bits and then cut to 32, so a result above 2147483647 comes out negative
// with the same low 32 bits. For an unreadable day dayToTime_t gives 0, and the stamp is 54000.
qint32 QuoteHttpJsonParser::dayStamp(qint32 day)
{
    return static_cast<qint32>(dayToTime_t(QString::number(day)) + kDayStampOffsetSecs);
}

QuoteHttpRet QuoteHttpJsonParser::parseKlineTrainingInfo(const QByteArray &body, KlineTrainingInfo &result)
{
    return readReply(body, Shape::Object, DataWhen::OnSuccess, [&](const QJsonValue &data) {
        const QJsonObject object = data.toObject();
        // The reset makes keys that are missing from this reply fall back to defaults instead of
        // keeping an earlier training's values. It happens only for code 0, so a failed request
        // leaves the previous training in place.
        result = KlineTrainingInfo();
        readFields(object, result, kTrainingFields);
        result.cpgjPoint = dayStampList(object.value(QLatin1String("cpgj_point")));
        result.shapePoint = dayStampList(object.value(QLatin1String("shape_point")));
        // This has to follow readFields, which puts the yyyyMMdd numbers in place; the lists above
        // are already stamped by dayStampList.
        stampTrainingDays(result);
    });
}

// New shapes are added behind those already in result.
QuoteHttpRet QuoteHttpJsonParser::parseKlineTrainingShapeInfo(const QByteArray &body,
                                                              QVector<KlineTrainingShapeInfo> &result)
{
    return readVariantReply(body, Shape::Array, [&](const QVariant &data) { appendRecords(data, result, kShapeFields); });
}

// Without "success_rate" a reply with code 0 becomes a format error and result keeps its value, so
// a missing rate is never mistaken for a rate of 0.
QuoteHttpRet QuoteHttpJsonParser::parseGameResult(const QByteArray &body, float &result)
{
    return readVariantReply(
        body, Shape::Object,
        [&](const QVariant &data) { result = variantToFloat(data.toMap().value(QStringLiteral("success_rate"))); },
        "success_rate");
}

// toBool accepts numbers and text as well as booleans: 1 gives true, while 0, "0" and "false" give
// false. The key is required, so an absent "open" does not pass for false.
QuoteHttpRet QuoteHttpJsonParser::parseRecordStatus(const QByteArray &body, bool &result)
{
    return readVariantReply(
        body, Shape::Object, [&](const QVariant &data) { result = data.toMap().value(QStringLiteral("open")).toBool(); },
        "open");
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
    return readVariantReply(body, Shape::Object, [&](const QVariant &data) {
        const QVariantMap map = data.toMap();
        readFields(map, result, kRankListFields);
        readFields(map, result, kRankFields<RankListInfo>);
        // Rows are added to the rankItem list already in result, so reading several pages into one
        // object accumulates them, while the head fields are overwritten by each reply that has
        // them. Without "rank_item" the list is untouched.
        ifPresent(map, "rank_item", [&](const QVariant &items) {
            for (const QVariant &element : items.toList()) {
                const QVariantMap item = element.toMap();
                RankItemInfo row;
                readFields(item, row, kRankItemFields);
                readFields(item, row, kRankFields<RankItemInfo>);
                result.rankItem.append(row);
            }
        });
    });
}

QuoteHttpRet QuoteHttpJsonParser::parseMoneyEffectOverviewChart(const QByteArray &body,
                                                                MoneyEffect::OverviewChartResult &result)
{
    return readReply(body, Shape::Object, DataWhen::Always, [&](const QJsonValue &data) {
        const QJsonObject object = data.toObject();
        result.day.clear();
        result.minute.clear();
        appendRecords(object.value(QLatin1String("day")), result.day, kOverviewPointFields);
        appendRecords(object.value(QLatin1String("minute")), result.minute, kOverviewPointFields);
        // Positions start at 0 separately in each list and follow the order of the reply. They are
        // set after appending, since the field table has no key for them.
        for (auto *points : {&result.day, &result.minute}) {
            for (int i = 0; i < points->size(); ++i)
                (*points)[i].index = i;
        }
    });
}

QuoteHttpRet QuoteHttpJsonParser::parseMoneyEffectHeatDegree(const QByteArray &body,
                                                             MoneyEffect::HeatDegreeResult &result)
{
    return readReply(body, Shape::Object, DataWhen::Always, [&](const QJsonValue &data) {
        // If "mid_min" is missing or no object, an empty object is read: result keeps its earlier
        // values and the reply's code is returned unchanged.
        readFields(data.toObject().value(QLatin1String("mid_min")).toObject(), result, kHeatDegreeFields);
    });
}

QuoteHttpRet QuoteHttpJsonParser::parseMoneyEffectBlockTable(const QByteArray &body,
                                                             MoneyEffect::BlockTableResult &result)
{
    return readReply(body, Shape::Array, DataWhen::Always, [&](const QJsonValue &data) {
        result.items.clear();
        appendRecords(data, result.items, kBlockFields);
    });
}

// Stocks come in groups that share an up count; the index runs over all groups from 1.
QuoteHttpRet QuoteHttpJsonParser::parseMoneyEffectStockTable(const QByteArray &body,
                                                             MoneyEffect::StockTableResult &result)
{
    return readReply(body, Shape::Array, DataWhen::Always, [&](const QJsonValue &data) {
        result.items.clear();
        for (const QJsonValue &groupValue : data.toArray()) {
            const QJsonObject group = groupValue.toObject();
            const int upCnt = group.value(QLatin1String("up_cnt")).toInt(0);
            // Remembering the size before appending limits the loop below to this group's stocks.
            // With groups of 2 and 3 stocks, first is 0 and then 2, so the indexes are 1, 2 and
            // then 3, 4, 5, and each group gets its own up count.
            const int first = result.items.size();
            appendRecords(group.value(QLatin1String("detail")), result.items, kStockFields);
            for (int i = first; i < result.items.size(); ++i) {
                result.items[i].index = i + 1;
                result.items[i].upCnt = upCnt;
            }
        }
    });
}

QuoteHttpRet QuoteHttpJsonParser::parsePkKlineTrainingInfo(const QByteArray &body, PkKlineTrainingInfo &result)
{
    return readReply(body, Shape::Object, DataWhen::OnSuccess, [&](const QJsonValue &data) {
        const QJsonObject object = data.toObject();
        // As in parseKlineTrainingInfo, the old values are dropped only once a success with an
        // object as data has arrived.
        result = PkKlineTrainingInfo();
        readFields(object, result, kPkTrainingFields);
        result.rivalBuySell = dayStampList(object.value(QLatin1String("rival_buy_sell")));
        stampTrainingDays(result);
    });
}

QuoteHttpRet QuoteHttpJsonParser::parsePkGameResult(const QByteArray &body, float &result)
{
    QuoteHttpRet ret;
    QJsonObject root;
    if (readEnvelope(body, root, ret))
        result = 0.0f;
    return ret;
}

QuoteHttpRet QuoteHttpJsonParser::parseMyPkRecordInfo(const QByteArray &body, MyPkRecordInfoDatas &result)
{
    return readVariantReply(body, Shape::Object, [&](const QVariant &data) {
        const QVariantMap map = data.toMap();
        readFields(map, result, kPkRecordCountFields);
        // Battles are appended to the list that result already holds; the two counts are
        // overwritten when present.
        ifPresent(map, "list", [&](const QVariant &list) { appendRecords(list, result.list, kPkRecordFields); });
    });
}

QuoteHttpRet QuoteHttpJsonParser::parseOrgMonitorTradingDay(const QByteArray &body,
                                                            OrgMonitor::TradingDayResult &result)
{
    return readReply(body, Shape::Array, DataWhen::Always, [&](const QJsonValue &data) {
        result.days.clear();
        appendRecords(data, result.days, kTradingDayFields);
        // The server's order is not relied on: days end up by ascending index. std::sort is not
        // stable, so days with equal indexes may come out in either order.
        std::sort(result.days.begin(), result.days.end(),
                  [](const TradingDayInfo &a, const TradingDayInfo &b) { return a.index < b.index; });
    });
}

QuoteHttpRet QuoteHttpJsonParser::parseOrgMonitorTractorList(const QByteArray &body,
                                                             OrgMonitor::TractorListResult &result)
{
    using Result = OrgMonitor::TractorListResult;
    return parsePagedList(body, result, {{"page", &Result::page}, {"totalpage", &Result::totalpage}},
                          kTractorFields);
}

QuoteHttpRet QuoteHttpJsonParser::parseOrgMonitorBigOrder(const QByteArray &body, OrgMonitor::BigOrderResult &result)
{
    using Result = OrgMonitor::BigOrderResult;
    return parsePagedList(body, result, {{"page", &Result::page}, {"totalpage", &Result::totalpage}},
                          kBigOrderFields);
}

QuoteHttpRet QuoteHttpJsonParser::parseOrgMonitorTractorDetail(const QByteArray &body,
                                                               OrgMonitor::TractorDetailResult &result)
{
    using Result = OrgMonitor::TractorDetailResult;
    // The detail replies carry totalcount and valuecount beside "values" in place of the page and
    // totalpage of the list replies; the records use the same table as the list.
    return parsePagedList(body, result,
                          {{"totalcount", &Result::totalcount}, {"valuecount", &Result::valuecount}},
                          kTractorFields);
}

QuoteHttpRet QuoteHttpJsonParser::parseOrgMonitorBigOrderDetail(const QByteArray &body,
                                                                OrgMonitor::BigOrderDetailResult &result)
{
    using Result = OrgMonitor::BigOrderDetailResult;
    return parsePagedList(body, result,
                          {{"totalcount", &Result::totalcount}, {"valuecount", &Result::valuecount}},
                          kBigOrderFields);
}

QuoteHttpRet QuoteHttpJsonParser::parseOrgMonitorTractorTrade(const QByteArray &body,
                                                              OrgMonitor::TractorTradeResult &result)
{
    return readReply(body, Shape::Array, DataWhen::Always, [&](const QJsonValue &data) {
        result.trades.clear();
        appendRecords(data, result.trades, kTractorTradeFields);
    });
}

QuoteHttpRet QuoteHttpJsonParser::parseOrgMonitorBigOrderSection(const QByteArray &body,
                                                                 OrgMonitor::BigOrderSectionResult &result)
{
    return readReply(body, Shape::Object, DataWhen::Always, [&](const QJsonValue &data) {
        const QJsonObject object = data.toObject();
        // Sections are replaced on each readable reply, while the head fields below keep their
        // earlier values when a key is absent.
        result.totalinfo.clear();
        readFields(object, result, kSectionHeadFields);
        // A section whose type is 0 is dropped, and types outside 1 to 4 are stored as 1 by
        // clampType.
        appendKeyedRecords(object.value(QLatin1String("totalinfo")), "sectiontype", clampType,
                           &SectionInfo::sectiontype, result.totalinfo, kSectionFields);
    });
}

QuoteHttpRet QuoteHttpJsonParser::parseOrgMonitorTractorTotal(const QByteArray &body,
                                                              OrgMonitor::TractorTotalResult &result)
{
    return parseTotals(body, result);
}

QuoteHttpRet QuoteHttpJsonParser::parseOrgMonitorBigOrderTotal(const QByteArray &body,
                                                               OrgMonitor::BigOrderTotalResult &result)
{
    return parseTotals(body, result);
}

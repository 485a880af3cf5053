/*
 * Feeds literal JSON bodies to QuoteHttpJsonParser and compares both the returned code and message
 * and the filled result structs. The stress lies on what absent, mistyped, fractional and
 * oversized values turn into. The parse methods do not share one rule set: some fill their struct
 * in spite of a server failure code, others leave it alone, and a key may be scaled in one method
 * and kept raw in another, so the tests pin each method on its own. Fields that received no value
 * are recognised by markers such as INT_MAX, FLT_MAX, DBL_MAX or -1. The closing data-driven tests
 * walk the table from quoteReplyParsers() and hold the rules that its entries have in common.
 */
#include "markettime.h"
#include "quotereplyparsers.h"
#include "vornquotehttpcenter/quotehttpjsonparser.h"

#include <QtTest>

#include <cfloat>
#include <climits>
#include <functional>

namespace {

// Compared character by character with the message returned for a body that does not parse, so
// this text has to stay identical to the parser's.
const QString kJsonError = QString::fromUtf8("josn格式错误");
constexpr qint64 kDay20190315 = 1552579200; // 2019-03-15 00:00 UTC+8
// The same day at 15:00 UTC+8: 1552579200 + 15 * 3600 = 1552633200. The training parsers are
// expected to turn the day number 20190315 into this value.
constexpr qint32 kStamp20190315 = 1552633200;

// Builds expected epoch seconds through MarketTime instead of the parser under test. The time of
// day defaults to midnight, so exchangeSecs(2024, 2, 29) is the start of that day.
qint64 exchangeSecs(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return MarketTime::toSecs(QDate(y, m, d), QTime(h, min, s));
}

// Parses a body and hands back every double of its first element that the
// server sends in hundredths, or nothing when no element came out.
using HundredthsOf = std::function<QList<double>(QuoteHttpJsonParser &, const QByteArray &)>;

} // namespace

// QTest columns store their values through the meta-type system, so the function type must be
// declared before addColumn and QFETCH can use it. The macro specialises a Qt template and
// therefore has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(HundredthsOf)

class tst_QuoteHttpJsonParser : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the tests by slot name and calls a slot ending in _data first to fill the
    // table for the slot without that suffix. Renaming one of a pair means renaming both, or the
    // test loses its rows.
    void envelope_data();
    void envelope();
    void dayToTime_t_data();
    void dayToTime_t();
    void trainingInfo_data();
    void trainingInfo();
    void trainingInfoServerCode();
    void shapeInfo();
    void gameResultAndRecordStatus();
    void recordLists();
    void ranklist();
    void pkTrainingInfo();
    void pkGameResult_data();
    void pkGameResult();
    void pkRecords();
    void moneyEffectChart();
    void moneyEffectHeatDegree();
    void moneyEffectBlockTable();
    void moneyEffectStockTable();
    void tradingDays();
    void tractorList();
    void tractorDetail();
    void tractorTrades();
    void totals();
    void bigOrders();
    void bigOrderSections();
    void missingHundredthsStayUnset_data();
    void missingHundredthsStayUnset();
    void hostileBodies_data();
    void hostileBodies();
    void noFalseSuccess_data();
    void noFalseSuccess();
    void minimalSuccess_data();
    void minimalSuccess();

private:
    // One parser serves all tests and rows, so the expectations hold only as long as parsing one
    // body leaves nothing behind that changes the result of the next.
    QuoteHttpJsonParser m_parser;
};

// Lists bodies with the code and message that must come back. Object and variant columns are kept
// apart for the two methods called in envelope(), although the values agree in each row.
void tst_QuoteHttpJsonParser::envelope_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("objectCode");
    QTest::addColumn<QString>("objectMessage");
    QTest::addColumn<int>("variantCode");
    QTest::addColumn<QString>("variantMessage");

    QTest::newRow("server code") << QByteArray(R"({"code":3,"message":"x"})") << 3 << "x" << 3 << "x";
    QTest::newRow("success") << QByteArray(R"({"code":0,"message":"ok","data":{}})") << 0 << "ok" << 0 << "ok";
    // A body that does not parse gives -1 together with the parser's own error text, since there
    // is no message from the server to pass on.
    QTest::newRow("not json") << QByteArray("abc") << -1 << kJsonError << -1 << kJsonError;
    QTest::newRow("empty body") << QByteArray() << -1 << kJsonError << -1 << kJsonError;
    // A lone number is valid JSON in itself, yet it is treated like unparsable text. Reading it as
    // a code would turn the body 0 into a success.
    QTest::newRow("bare number") << QByteArray("0") << -1 << kJsonError << -1 << kJsonError;
    // From here the body parses but has no usable code. The result is again -1, but the message is
    // whatever text the reply held, or empty, and not the format error.
    QTest::newRow("no keys") << QByteArray("{}") << -1 << QString() << -1 << QString();
    QTest::newRow("top-level array") << QByteArray(R"([{"code":0}])") << -1 << QString() << -1 << QString();
    QTest::newRow("code null") << QByteArray(R"({"code":null,"message":"n"})") << -1 << "n" << -1 << "n";
    QTest::newRow("code as object") << QByteArray(R"({"code":{},"message":"n"})") << -1 << "n" << -1 << "n";
    // 4294967296 is 2^32, whose low 32 bits are all zero. A plain narrowing to int would give 0
    // and report success, so a code outside the int range has to count as no code.
    QTest::newRow("code beyond 32 bits") << QByteArray(R"({"code":4294967296})") << -1 << QString() << -1
                                         << QString();
    // Text is not converted for the code, unlike some data fields, where "0.25" or "123" is read
    // as a number.
    QTest::newRow("code as numeric text") << QByteArray(R"({"code":"7"})") << -1 << QString() << -1 << QString();
    QTest::newRow("fractional code") << QByteArray(R"({"code":2.5})") << -1 << QString() << -1 << QString();
    // A message of the wrong type is dropped without touching the code, which stays 1.
    QTest::newRow("message not text") << QByteArray(R"({"code":1,"message":5})") << 1 << QString() << 1 << QString();
}

// Sends each body through a method that fills a struct and one that fills a plain float, so that
// both ways of reading the envelope are held to the same code and message.
void tst_QuoteHttpJsonParser::envelope()
{
    QFETCH(QByteArray, body);
    QFETCH(int, objectCode);
    QFETCH(QString, objectMessage);
    QFETCH(int, variantCode);
    QFETCH(QString, variantMessage);

    MoneyEffect::HeatDegreeResult heat;
    const QuoteHttpRet objectRet = m_parser.parseMoneyEffectHeatDegree(body, heat);
    // The parser does not know which request a reply belongs to, so reqId must still hold the
    // largest qint64 as its unset mark.
    QCOMPARE(objectRet.reqId, std::numeric_limits<qint64>::max());
    QCOMPARE(objectRet.code, objectCode);
    QCOMPARE(objectRet.message, objectMessage);

    float pkResult = 1.0f;
    const QuoteHttpRet variantRet = m_parser.parsePkGameResult(body, pkResult);
    QCOMPARE(variantRet.reqId, std::numeric_limits<qint64>::max());
    QCOMPARE(variantRet.code, variantCode);
    QCOMPARE(variantRet.message, variantMessage);
}

// Pairs day texts with the epoch seconds of midnight in UTC+8. A result of 0 stands for malformed
// text, an impossible date and a date before 1970 alike, so a caller cannot tell these cases
// apart.
void tst_QuoteHttpJsonParser::dayToTime_t_data()
{
    QTest::addColumn<QString>("day");
    QTest::addColumn<qint64>("secs");

    QTest::newRow("valid") << "20190315" << kDay20190315;
    QTest::newRow("leap day") << "20240229" << exchangeSecs(2024, 2, 29);
    // Midnight of 2 January in UTC+8 is 16:00 UTC on 1 January, hence 16 * 3600 = 57600. This is a
    // small but real result, next to the 0 used for refused days.
    QTest::newRow("epoch day") << "19700102" << qint64(16 * 3600);
    QTest::newRow("dashes") << "2019-03-15" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("month 13") << "20191301" << qint64(0);
    QTest::newRow("february 30") << "20190230" << qint64(0);
    QTest::newRow("seven digits") << "2019315" << qint64(0);
    QTest::newRow("before 1970") << "19650101" << qint64(0);
}

void tst_QuoteHttpJsonParser::dayToTime_t()
{
    QFETCH(QString, day);
    QFETCH(qint64, secs);
    QCOMPARE(QuoteHttpJsonParser::dayToTime_t(day), secs);
}

// Each row gives only the data part; trainingInfo() wraps it in a successful envelope. Keys that a
// row leaves out must keep the marker values of the struct.
void tst_QuoteHttpJsonParser::trainingInfo_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qint32>("trainId");
    QTest::addColumn<qint32>("kOpDay");
    QTest::addColumn<qint32>("kEndDay");
    QTest::addColumn<float>("successRate");
    QTest::addColumn<QVector<qint32>>("cpgjPoint");

    // Days are moved to 15:00, which is 54000 seconds after midnight. A day number of 0 yields no
    // date, so only the 54000 remains. In the list, the text "20190315" and the object end the
    // same way: here a day counts only when it is a JSON number.
    QTest::newRow("full") << QByteArray(R"({"train_id":9,"k_op_day":20190315,"k_end_day":0,"success_rate":0.5,)"
                                        R"("cpgj_point":[20190315,"20190315",{}]})")
                          << 9 << kStamp20190315 << 54000 << 0.5f
                          << QVector<qint32>{kStamp20190315, 54000, 54000};
    // An absent key differs from an unreadable one: the first leaves INT_MAX or FLT_MAX in place,
    // the second writes a converted value such as 0 or 54000.
    QTest::newRow("missing keys keep defaults") << QByteArray("{}") << INT_MAX << INT_MAX << INT_MAX << FLT_MAX
                                                << QVector<qint32>();
    // 12.5 is not rounded to 12 or 13 but reads as 0. The seven-digit 2019315 forms no date and
    // gives 0 + 54000.
    QTest::newRow("fractional id reads 0") << QByteArray(R"({"train_id":12.5,"k_op_day":2019315})") << 0 << 54000
                                           << INT_MAX << FLT_MAX << QVector<qint32>();
    // A text where a list belongs yields an empty list, not a list of one. The rate "x" is present
    // but not numeric, so it becomes 0 and not the FLT_MAX of an absent key.
    QTest::newRow("points as text") << QByteArray(R"({"cpgj_point":"20190315","success_rate":"x"})") << INT_MAX
                                    << INT_MAX << INT_MAX << 0.0f << QVector<qint32>();
    // 1e300 fits a double but not a float, so the narrowed rate is expected to be infinity.
    QTest::newRow("points as object") << QByteArray(R"({"cpgj_point":{"a":1},"success_rate":1e300})") << INT_MAX
                                      << INT_MAX << INT_MAX << std::numeric_limits<float>::infinity()
                                      << QVector<qint32>();
}

void tst_QuoteHttpJsonParser::trainingInfo()
{
    QFETCH(QByteArray, data);
    QFETCH(qint32, trainId);
    QFETCH(qint32, kOpDay);
    QFETCH(qint32, kEndDay);
    QFETCH(float, successRate);
    QFETCH(QVector<qint32>, cpgjPoint);

    // A fresh struct for each row, since the checks on untouched fields depend on its initial
    // markers.
    KlineTrainingInfo info;
    const QuoteHttpRet ret =
        m_parser.parseKlineTrainingInfo(R"({"code":0,"message":"","data":)" + data + "}", info);
    QCOMPARE(ret.code, 0);
    QCOMPARE(info.trainId, trainId);
    QCOMPARE(info.kOpDay, kOpDay);
    QCOMPARE(info.kEndDay, kEndDay);
    QCOMPARE(info.successRate, successRate);
    QCOMPARE(info.cpgjPoint, cpgjPoint);
    // No row sends a range rate, so this field has to come through each parse with its marker
    // intact.
    QCOMPARE(info.rangeRate, FLT_MAX);
}

// This method reads the data only on success. With code 3 the code and message are passed on while
// the struct keeps its markers, although the data is complete and well formed.
void tst_QuoteHttpJsonParser::trainingInfoServerCode()
{
    KlineTrainingInfo info;
    QuoteHttpRet ret = m_parser.parseKlineTrainingInfo(
        R"({"code":3,"message":"no","data":{"train_id":1,"stock_code":"600000","k_op_day":20190315}})", info);
    QCOMPARE(ret.code, 3);
    QCOMPARE(ret.message, QStringLiteral("no"));
    QCOMPARE(info.trainId, INT_MAX);
    QVERIFY(info.stockCode.isEmpty());
    QCOMPARE(info.kOpDay, INT_MAX);

    // Without an integer code the reply is not taken as a success, and so not read.
    ret = m_parser.parseKlineTrainingInfo(R"({"data":{"train_id":1}})", info);
    QCOMPARE(ret.code, -1);
    QCOMPARE(info.trainId, INT_MAX);
}

// Unlike the training info, the shape list is filled even when the code reports a failure, so
// callers must look at the code and not at whether the list has entries.
void tst_QuoteHttpJsonParser::shapeInfo()
{
    QVector<KlineTrainingShapeInfo> shapes;
    const QuoteHttpRet ret = m_parser.parseKlineTrainingShapeInfo(
        R"({"code":3,"message":"m","data":[{"shape_type":"1","shape_name":"W","shape_info":"i"},)"
        R"({"shape_name":"M"},7]})",
        shapes);
    QCOMPARE(ret.code, 3);
    // The list keeps one entry per array element. The bare 7 is not an object, yet it still
    // produces an entry with empty texts, which keeps positions in step with the reply.
    QCOMPARE(shapes.size(), 3);
    QCOMPARE(shapes[0].shapeType, QStringLiteral("1"));
    QCOMPARE(shapes[0].shapeInfo, QStringLiteral("i"));
    QCOMPARE(shapes[1].shapeName, QStringLiteral("M"));
    QVERIFY(shapes[1].shapeType.isEmpty());
    QVERIFY(shapes[2].shapeType.isEmpty() && shapes[2].shapeName.isEmpty() && shapes[2].shapeInfo.isEmpty());

    // Emptied first, so that the size of 1 checked below can only come from the second body.
    shapes.clear();
    const QuoteHttpRet noCode = m_parser.parseKlineTrainingShapeInfo(R"({"data":[{"shape_type":"2"}]})", shapes);
    QCOMPARE(noCode.code, -1);
    QCOMPARE(shapes.size(), 1);
}

// Covers two methods that hand back a single value. The game result must not be overwritten when
// the answer is absent, while the record status is updated even with a failure code.
void tst_QuoteHttpJsonParser::gameResultAndRecordStatus()
{
    // -7 is a value none of the bodies sends, so a write to the output, or the lack of one, can be
    // told from the result.
    float rate = -7;
    QCOMPARE(m_parser.parseGameResult(R"({"code":0,"data":{"success_rate":0.75}})", rate).code, 0);
    QCOMPARE(rate, 0.75f);
    rate = -7;
    // The code in the reply is 0, but without success_rate there is no answer to hand over, so the
    // method itself turns the success into an error and leaves the rate at -7.
    QCOMPARE(m_parser.parseGameResult(R"({"code":0,"data":{}})", rate).code, QuoteHttpRet::kJsonErrorCode);
    QCOMPARE(rate, -7.0f);
    QCOMPARE(m_parser.parseGameResult(R"({"code":0,"data":{"success_rate":"0.25"}})", rate).code, 0);
    QCOMPARE(rate, 0.25f);

    bool open = false;
    QCOMPARE(m_parser.parseRecordStatus(R"({"code":0,"data":{"open":true}})", open).code, 0);
    QVERIFY(open);
    // The server's 2 is returned and the flag is written all the same: open goes from true to
    // false.
    QCOMPARE(m_parser.parseRecordStatus(R"({"code":2,"data":{"open":0}})", open).code, 2);
    QVERIFY(!open);
    // Set to true again, so that the check after the unparsable body proves that nothing was
    // written.
    open = true;
    QCOMPARE(m_parser.parseRecordStatus("nope", open).code, -1);
    QVERIFY(open);
}

// Gives one body to the parsers for own and for others' records, which must agree on the fields
// they have in common. The second and third elements show the defaults of a sparse object and of a
// non-object.
void tst_QuoteHttpJsonParser::recordLists()
{
    const QByteArray body = R"({"code":0,"data":[)"
                            R"({"type":"day","train_day":20200101,"stock_code":"1","k_op_day":20190315,)"
                            R"("income_rate":0.5,"buy_sell":[1,2.6,"3"],"cpgj_point":[4],"shape_point":true},)"
                            R"({"stock_name":"n"},5]})";
    QVector<MyRecordInfo> mine;
    QCOMPARE(m_parser.parseMyRecordInfo(body, mine).code, 0);
    QVector<OthersRecordInfo> others;
    QCOMPARE(m_parser.parseOthersRecordInfo(body, others).code, 0);
    QCOMPARE(mine.size(), 3);
    QCOMPARE(others.size(), 3);

    // Days stay plain day numbers here. The same k_op_day becomes a timestamp in the training
    // info, so the two kinds of record must not be compared directly.
    QCOMPARE(mine[0].trainDay, 20200101);
    QCOMPARE(mine[0].kOpDay, 20190315);
    QCOMPARE(mine[0].incomeRate, 0.5);
    QCOMPARE(mine[0].rangeRate, DBL_MAX);
    // Inside these lists 2.6 is rounded to 3 and the text "3" is accepted, whereas a fractional
    // train_id reads as 0. The extra parentheses keep the preprocessor from splitting the macro
    // argument at the commas between the braces.
    QCOMPARE(mine[0].buySell, (QVector<qint32>{1, 3, 3}));
    QCOMPARE(mine[0].cpgjPoint, QVector<qint32>{4});
    // The reply has true in place of a list, which results in an empty list.
    QVERIFY(mine[0].shapePoint.isEmpty());
    // An absent day is 0 in a record, while an absent rate is DBL_MAX.
    QCOMPARE(mine[1].trainDay, 0);
    QCOMPARE(mine[1].kOpDay, 0);
    QCOMPARE(mine[1].stockName, QStringLiteral("n"));
    QCOMPARE(mine[2].incomeRate, DBL_MAX);
    QCOMPARE(others[0].buySell, mine[0].buySell);
    QCOMPARE(others[1].trainDay, 0);
}

// The rank list is filled in spite of code 5. The count -2 is sent because -1 is the marker for an
// absent count, so the check can tell a value that was read from the default.
void tst_QuoteHttpJsonParser::ranklist()
{
    RankListInfo rank;
    QCOMPARE(m_parser.parseRanklist(R"({"code":5,"data":{"index":2,"train_count":-2,"success_rate":0.5,)"
                                    R"("rank_item":[{"uid":"123","nickname":"a","train_count":7},3]}})",
                                    rank)
                 .code,
             5);
    QCOMPARE(rank.index, 2);
    QCOMPARE(rank.trainCount, qint64(-2));
    QCOMPARE(rank.successRate, 0.5);
    QCOMPARE(rank.totalIncomeRate, DBL_MAX);
    QCOMPARE(rank.rankItem.size(), 2);
    // The uid arrives as text and is converted to a number.
    QCOMPARE(rank.rankItem[0].uid, qint64(123));
    QCOMPARE(rank.rankItem[0].trainCount, qint64(7));
    // The second item is the bare 3, which still yields an entry, made up of defaults only.
    QCOMPARE(rank.rankItem[1].trainCount, qint64(-1));
    QCOMPARE(rank.rankItem[1].avgIncomeRate, DBL_MAX);

    RankListInfo empty;
    QCOMPARE(m_parser.parseRanklist(R"({"code":0,"data":{}})", empty).code, 0);
    QCOMPARE(empty.trainCount, qint64(-1));
    QCOMPARE(empty.totalIncomeRate, DBL_MAX);
    QVERIFY(empty.rankItem.isEmpty());
}

// Follows the rules of the plain training info: the struct is filled on success only, a fractional
// id reads as 0 and an absent id stays INT_MAX.
void tst_QuoteHttpJsonParser::pkTrainingInfo()
{
    PkKlineTrainingInfo info;
    QCOMPARE(m_parser.parsePkKlineTrainingInfo(R"({"code":0,"data":{"battle_id":12.5,"rival_buy_sell":[20190315],)"
                                               R"("rival_income_rate":0.25,"k_end_day":20190315}})",
                                               info)
                 .code,
             0);
    QCOMPARE(info.battleId, 0);
    // Entries of the rival's list are day numbers here and are converted like k_end_day, to 15:00
    // of that day. The pk records keep the same key as raw integers.
    QCOMPARE(info.rivalBuySell, QVector<qint32>{kStamp20190315});
    QCOMPARE(info.rivalIncomeRate, 0.25f);
    QCOMPARE(info.kOpDay, INT_MAX);
    QCOMPARE(info.kEndDay, kStamp20190315);
    QCOMPARE(info.extraRate, FLT_MAX);

    PkKlineTrainingInfo missing;
    QCOMPARE(m_parser.parsePkKlineTrainingInfo(R"({"code":0,"data":{}})", missing).code, 0);
    QCOMPARE(missing.battleId, INT_MAX);

    // Code 9 is passed on, and the battle id of 3 must not reach the struct.
    PkKlineTrainingInfo refused;
    QCOMPARE(m_parser.parsePkKlineTrainingInfo(R"({"code":9,"data":{"battle_id":3}})", refused).code, 9);
    QCOMPARE(refused.battleId, INT_MAX);
}

// The expected rate is 0 when the reply has an integer code and 8, the value set beforehand, when
// it does not. The 0.9 in the first row shows that the data is not read at all.
void tst_QuoteHttpJsonParser::pkGameResult_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");
    QTest::addColumn<float>("rate");

    QTest::newRow("success with data") << QByteArray(R"({"code":0,"data":{"success_rate":0.9}})") << 0 << 0.0f;
    QTest::newRow("server code") << QByteArray(R"({"code":4,"data":5})") << 4 << 0.0f;
    QTest::newRow("array") << QByteArray("[]") << -1 << 8.0f;
    QTest::newRow("not json") << QByteArray("x") << -1 << 8.0f;
}

void tst_QuoteHttpJsonParser::pkGameResult()
{
    QFETCH(QByteArray, body);
    QFETCH(int, code);
    QFETCH(float, rate);
    float result = 8.0f;
    QCOMPARE(m_parser.parsePkGameResult(body, result).code, code);
    QCOMPARE(result, rate);
}

// Totals and list are read despite code 5. An empty element shows the defaults: the type "battle",
// empty texts and lists, and DBL_MAX for the rates.
void tst_QuoteHttpJsonParser::pkRecords()
{
    MyPkRecordInfoDatas datas;
    QCOMPARE(m_parser.parseMyPkRecordInfo(R"({"code":5,"data":{"total_battle_cnt":10,"total_success_cnt":4,)"
                                          R"("list":[{},{"type":"x","rival_buy_sell":[1,"2"],"income_rate":1.5}]}})",
                                          datas)
                 .code,
             5);
    QCOMPARE(datas.totalBattleCnt, 10);
    QCOMPARE(datas.totalSuccessCnt, 4);
    QCOMPARE(datas.list.size(), 2);
    QCOMPARE(datas.list[0].type, QStringLiteral("battle"));
    QVERIFY(datas.list[0].stockCode.isEmpty() && datas.list[0].buySell.isEmpty());
    QCOMPARE(datas.list[0].rangeRate, DBL_MAX);
    QCOMPARE(datas.list[0].incomeRate, DBL_MAX);
    QCOMPARE(datas.list[0].rivalIncomeRate, DBL_MAX);
    QCOMPARE(datas.list[1].type, QStringLiteral("x"));
    QCOMPARE(datas.list[1].rivalBuySell, (QVector<qint32>{1, 2}));
    QCOMPARE(datas.list[1].incomeRate, 1.5);
}

// The chart is filled even though the code is 1. No minute series is sent, so that list stays
// empty while the day series gets its three points.
void tst_QuoteHttpJsonParser::moneyEffectChart()
{
    MoneyEffect::OverviewChartResult chart;
    const QuoteHttpRet ret = m_parser.parseMoneyEffectOverviewChart(
        R"({"code":1,"message":"late","data":{"day":[{"timestamp":0,"up_cnt":5,"down_cnt":2},)"
        R"({"timestamp":1709256600,"up_limit_cnt":30},{}]}})",
        chart);
    QCOMPARE(ret.code, 1);
    QCOMPARE(ret.message, QStringLiteral("late"));
    QCOMPARE(chart.day.size(), 3);
    QVERIFY(chart.minute.isEmpty());
    for (int i = 0; i < 3; ++i) {
        // The index is the position in the series, counted from 0; it does not come from the
        // reply.
        QCOMPARE(chart.day[i].index, i);
        QVERIFY(!chart.day[i].flag);
    }
    // A timestamp of 0 is a real moment and not a missing one: the epoch, shown as 08:00 because
    // the times are in UTC+8. Only the point without the key gets an invalid time.
    QCOMPARE(chart.day[0].time.toSecsSinceEpoch(), qint64(0));
    QCOMPARE(chart.day[0].time.time(), QTime(8, 0));
    QCOMPARE(chart.day[0].upCnt, 5);
    QCOMPARE(chart.day[1].downCnt, 0);
    QCOMPARE(chart.day[1].upLimitCnt, 30);
    QCOMPARE(chart.day[1].time.date(), QDate(2024, 3, 1));
    // 1709256600 lies 34200 seconds after midnight of 1 March in UTC+8, which is 9.5 hours, so
    // 09:30.
    QCOMPARE(chart.day[1].time.time(), QTime(9, 30));
    QVERIFY(!chart.day[2].time.isValid());
}

// The degree sits one level down, under mid_min. Absent values are 0.0 here and not DBL_MAX, so a
// missing degree looks the same as a degree of zero.
void tst_QuoteHttpJsonParser::moneyEffectHeatDegree()
{
    MoneyEffect::HeatDegreeResult heat;
    QCOMPARE(m_parser.parseMoneyEffectHeatDegree(R"({"code":0,"data":{"mid_min":{"degree":61.5}}})", heat).code, 0);
    QCOMPARE(heat.degree, 61.5);
    QCOMPARE(heat.rate, 0.0);

    MoneyEffect::HeatDegreeResult none;
    QCOMPARE(m_parser.parseMoneyEffectHeatDegree(R"({"code":2,"message":"m","data":{}})", none).code, 2);
    QCOMPARE(none.degree, 0.0);
    QCOMPARE(none.rate, 0.0);
}

void tst_QuoteHttpJsonParser::moneyEffectBlockTable()
{
    MoneyEffect::BlockTableResult table;
    QCOMPARE(m_parser.parseMoneyEffectBlockTable(R"({"code":0,"data":[{"bk_code":"BK1","rate":1.5},)"
                                                 R"({"up_limit_cnt":4,"money_netput":"x"}]})",
                                                 table)
                 .code,
             0);
    QCOMPARE(table.items.size(), 2);
    QCOMPARE(table.items[0].bkCode, QStringLiteral("BK1"));
    // An absent count is -1 and an absent rate DBL_MAX, but the text "x" sent for money_netput
    // reads as 0.0, so unreadable and absent remain distinguishable.
    QCOMPARE(table.items[0].upLimitCnt, -1);
    QCOMPARE(table.items[0].rate, 1.5);
    QCOMPARE(table.items[0].preDayRate, DBL_MAX);
    QCOMPARE(table.items[1].upLimitCnt, 4);
    QCOMPARE(table.items[1].moneyNetput, 0.0);
    QCOMPARE(table.items[1].rate, DBL_MAX);
}

// The reply groups stocks under a shared up_cnt, and the parser flattens the groups into single
// rows. The last group has no detail and so adds no row, which makes four rows out of four groups.
void tst_QuoteHttpJsonParser::moneyEffectStockTable()
{
    MoneyEffect::StockTableResult table;
    QCOMPARE(m_parser.parseMoneyEffectStockTable(
                 R"({"code":0,"data":[{"up_cnt":3,"detail":[{"stock_code":"a"},{"stock_code":"b","five_rate":2.5}]},)"
                 R"({"up_cnt":2,"detail":[{"stock_code":"c"}]},{"detail":[{"stock_code":"d"}]},{"up_cnt":9}]})",
                 table)
                 .code,
             0);
    QCOMPARE(table.items.size(), 4);
    // Numbering starts at 1 and runs on across groups, unlike the chart's index, which starts at
    // 0.
    const QList<int> indexes{1, 2, 3, 4};
    // Each row carries the count of its group: a and b share 3, c has 2, and d gets 0 because its
    // group sends none.
    const QList<int> upCnts{3, 3, 2, 0};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(table.items[i].index, indexes[i]);
        QCOMPARE(table.items[i].upCnt, upCnts[i]);
    }
    QCOMPARE(table.items[1].fiveRate, 2.5);
    QCOMPARE(table.items[0].fiveRate, DBL_MAX);
    QCOMPARE(table.items[2].stockCode, QStringLiteral("c"));
}

// The days come back ordered by their index: the reply sends 2, 1, 3 and the result holds 1, 2, 3.
void tst_QuoteHttpJsonParser::tradingDays()
{
    OrgMonitor::TradingDayResult days;
    QCOMPARE(m_parser.parseOrgMonitorTradingDay(R"({"code":0,"data":[{"tradingday":20240301,"index":2},)"
                                                R"({"tradingday":20240229,"index":1},{"tradingday":"20240228","index":3}]})",
                                                days)
                 .code,
             0);
    QCOMPARE(days.days.size(), 3);
    QCOMPARE(days.days[0].index, 1);
    QCOMPARE(days.days[0].tradingday.toSecsSinceEpoch(), exchangeSecs(2024, 2, 29));
    QCOMPARE(days.days[0].tradingday.date(), QDate(2024, 2, 29));
    QCOMPARE(days.days[1].index, 2);
    QCOMPARE(days.days[2].index, 3);
    // The day was sent as text, which is not accepted here. The row is kept and only its date is
    // invalid.
    QVERIFY(!days.days[2].tradingday.isValid());
}

// Pins the scaling and the defaults of the list rows, which are filled although the code is 7.
// Prices, average volumes and turnovers arrive in hundredths; the total volume does not.
void tst_QuoteHttpJsonParser::tractorList()
{
    OrgMonitor::TractorListResult list;
    QCOMPARE(m_parser.parseOrgMonitorTractorList(
                 R"({"code":7,"data":{"totalpage":5,"values":[{"tractorid":"9007199254740993","tradingday":20240301,)"
                 R"("begintime":1709256600,"avgprice":1234,"avgvol":250.5,"side":0,"totalvol":500,"totaltuv":12345},)"
                 R"({"side":2,"count":3},{"side":3},1]}})",
                 list)
                 .code,
             7);
    // The reply holds no page, so it reads as 0.
    QCOMPARE(list.page, 0);
    QCOMPARE(list.totalpage, 5);
    QCOMPARE(list.values.size(), 4);
    const OrgMonitor::TractorInfo &a = list.values[0];
    // 9007199254740993 is 2^53 + 1, which a double cannot hold and would round to ...992. The id
    // must therefore go from text to integer without a floating-point step.
    QCOMPARE(a.tractorid, qint64(9007199254740993LL));
    QCOMPARE(a.tradingday.toSecsSinceEpoch(), exchangeSecs(2024, 3, 1));
    QCOMPARE(a.begintime.toSecsSinceEpoch(), qint64(1709256600));
    QCOMPARE(a.begintime.time(), QTime(9, 30));
    // 1234 / 100 = 12.34. Likewise 250.5 becomes 2.505 and 12345 becomes 123.45, while totalvol
    // stays at 500.
    QCOMPARE(a.avgprice, 12.34);
    QCOMPARE(a.avgvol, 2.505);
    // Only 1 and 2 are kept as a side; the 0 and 3 sent here are both turned into 1.
    QCOMPARE(a.side, 1);
    QCOMPARE(a.totalvol, 500.0);
    QCOMPARE(a.totaltuv, 123.45);
    QVERIFY(!a.endtime.isValid());
    const OrgMonitor::TractorInfo &b = list.values[1];
    QCOMPARE(b.side, 2);
    QCOMPARE(b.count, 3);
    QCOMPARE(b.avgprice, DBL_MAX);
    QCOMPARE(b.totaltuv, DBL_MAX);
    QCOMPARE(b.totalvol, DBL_MAX);
    QCOMPARE(list.values[2].side, 1);
    // The element 1 is not an object, so its side keeps the default 0. That 0 means no side was
    // given, as a side that was sent as 0 has become 1.
    QCOMPARE(list.values[3].side, 0);
    QCOMPARE(list.values[3].tractorid, qint64(0));
}

void tst_QuoteHttpJsonParser::tractorDetail()
{
    OrgMonitor::TractorDetailResult detail;
    QCOMPARE(m_parser.parseOrgMonitorTractorDetail(
                 R"({"code":0,"data":{"totalcount":12,"valuecount":1,"values":[{"stockcode":"sh600000"}]}})", detail)
                 .code,
             0);
    QCOMPARE(detail.totalcount, 12);
    QCOMPARE(detail.valuecount, 1);
    QCOMPARE(detail.values.size(), 1);
    QCOMPARE(detail.values[0].stockcode, QStringLiteral("sh600000"));
}

// In this method the volume is in hundredths too, so 500 becomes 5.0, whereas the big orders keep
// 500 as it is.
void tst_QuoteHttpJsonParser::tractorTrades()
{
    OrgMonitor::TractorTradeResult trades;
    QCOMPARE(m_parser.parseOrgMonitorTractorTrade(R"({"code":0,"data":[{"tradeid":5,"vol":500,"tuv":12345,)"
                                                  R"("avgprice":999,"tradetype":4,"tradetime":1709256600},)"
                                                  R"({"tradetype":0},{"tradetype":5}]})",
                                                  trades)
                 .code,
             0);
    QCOMPARE(trades.trades.size(), 3);
    QCOMPARE(trades.trades[0].tradeid, qint64(5));
    QCOMPARE(trades.trades[0].vol, 5.0);
    QCOMPARE(trades.trades[0].tuv, 123.45);
    QCOMPARE(trades.trades[0].avgprice, 9.99);
    QCOMPARE(trades.trades[0].tradetype, 4);
    // Trade types 0 and 5 fall outside the accepted range and become 1; the 4 in the first trade
    // is kept.
    QCOMPARE(trades.trades[1].tradetype, 1);
    QCOMPARE(trades.trades[2].tradetype, 1);
    QCOMPARE(trades.trades[1].vol, DBL_MAX);
}

// Both totals methods must select and convert rows alike, so they get the same body. A row needs a
// nonzero numeric side: a is dropped for 0, b for having none and d for sending text. Row c has
// side 5, which is kept and becomes 1.
void tst_QuoteHttpJsonParser::totals()
{
    const QByteArray body = R"({"code":0,"data":{"totalpage":7,"values":[{"side":0,"stockcode":"a"},)"
                            R"({"stockcode":"b"},{"side":5,"stockcode":"c","totalvol":10,"totaltuv":250,)"
                            R"("totalcount":3,"tradingday":20240301},{"side":"2","stockcode":"d"}]}})";
    OrgMonitor::TractorTotalResult tractor;
    QCOMPARE(m_parser.parseOrgMonitorTractorTotal(body, tractor).code, 0);
    OrgMonitor::BigOrderTotalResult bigOrder;
    QCOMPARE(m_parser.parseOrgMonitorBigOrderTotal(body, bigOrder).code, 0);
    // Runs the same checks on both lists. Of the two figures only the turnover is scaled, 250 /
    // 100 = 2.5, while the volume remains 10.
    for (const QList<OrgMonitor::TotalInfo> &values : {tractor.values, bigOrder.values}) {
        QCOMPARE(values.size(), 1);
        QCOMPARE(values[0].stockcode, QStringLiteral("c"));
        QCOMPARE(values[0].side, 1);
        QCOMPARE(values[0].totalvol, 10.0);
        QCOMPARE(values[0].totaltuv, 2.5);
        QCOMPARE(values[0].totalcount, 3);
        QCOMPARE(values[0].tradingday.date(), QDate(2024, 3, 1));
    }
    QCOMPARE(tractor.totalpage, 7);
    QCOMPARE(tractor.page, 0);
    QCOMPARE(bigOrder.totalpage, 7);
}

// Uses one set of rows for the paged list and for the detail reply, which wrap it in different
// counters.
void tst_QuoteHttpJsonParser::bigOrders()
{
    const QByteArray values = R"([{"tradetype":3,"side":2,"vol":500,"tuv":12345,"avgprice":1000,)"
                              R"("tradingday":20240301,"tradetime":1709256600},{},{"tradetype":0,"side":0},)"
                              R"({"tradetype":5,"side":7}])";
    OrgMonitor::BigOrderResult list;
    QCOMPARE(m_parser.parseOrgMonitorBigOrder(R"({"code":0,"data":{"page":2,"totalpage":3,"values":)" + values + "}}",
                                              list)
                 .code,
             0);
    QCOMPARE(list.page, 2);
    QCOMPARE(list.totalpage, 3);
    QCOMPARE(list.values.size(), 4);
    QCOMPARE(list.values[0].tradetype, 3);
    QCOMPARE(list.values[0].side, 2);
    QCOMPARE(list.values[0].vol, 500.0);
    QCOMPARE(list.values[0].tuv, 123.45);
    QCOMPARE(list.values[0].avgprice, 10.0);
    // The empty row shows that an absent trade type ends up as 1, but an absent side as 0. The
    // rows after it send values out of range, and there both fields become 1.
    QCOMPARE(list.values[1].tradetype, 1);
    QCOMPARE(list.values[1].side, 0);
    QCOMPARE(list.values[1].vol, DBL_MAX);
    QCOMPARE(list.values[1].tuv, DBL_MAX);
    QCOMPARE(list.values[2].tradetype, 1);
    QCOMPARE(list.values[2].side, 1);
    QCOMPARE(list.values[3].tradetype, 1);
    QCOMPARE(list.values[3].side, 1);

    OrgMonitor::BigOrderDetailResult detail;
    QCOMPARE(m_parser.parseOrgMonitorBigOrderDetail(
                 R"({"code":0,"data":{"totalcount":4,"valuecount":4,"values":)" + values + "}}", detail)
                 .code,
             0);
    QCOMPARE(detail.totalcount, 4);
    QCOMPARE(detail.values.size(), 4);
}

// Sections are filtered by type much as totals are by side: the rows with no type, with 0 and with
// the text "2" are dropped, and type 9 is kept as 1.
void tst_QuoteHttpJsonParser::bigOrderSections()
{
    OrgMonitor::BigOrderSectionResult sections;
    QCOMPARE(m_parser.parseOrgMonitorBigOrderSection(
                 R"({"code":0,"data":{"stockcode":"sh600000","stockname":"n","tradingday":20240301,"totalinfo":[)"
                 R"({"side":1},{"sectiontype":0},{"sectiontype":9,"side":2,"count":4,"vol":500,"tuv":12345},)"
                 R"({"sectiontype":"2"}]}})",
                 sections)
                 .code,
             0);
    QCOMPARE(sections.stockcode, QStringLiteral("sh600000"));
    QCOMPARE(sections.tradingday.date(), QDate(2024, 3, 1));
    QCOMPARE(sections.totalinfo.size(), 1);
    QCOMPARE(sections.totalinfo[0].sectiontype, 1);
    QCOMPARE(sections.totalinfo[0].side, 2);
    QCOMPARE(sections.totalinfo[0].count, 4);
    QCOMPARE(sections.totalinfo[0].vol, 500.0);
    QCOMPARE(sections.totalinfo[0].tuv, 123.45);

    // Without totalinfo the reply is still a success, and the stock fields are read, so an empty
    // section list is no sign of a failed parse.
    OrgMonitor::BigOrderSectionResult noRows;
    QCOMPARE(m_parser.parseOrgMonitorBigOrderSection(
                 R"({"code":0,"data":{"stockcode":"a","stockname":"b","tradingday":20240229}})", noRows)
                 .code,
             0);
    QCOMPARE(noRows.stockname, QStringLiteral("b"));
    QCOMPARE(noRows.tradingday.date(), QDate(2024, 2, 29));
    QVERIFY(noRows.totalinfo.isEmpty());
}

// Pairs each method that divides by 100 with a body lacking those fields. The lambdas return only
// the fields a method scales, which is why trades list their volume and big orders do not.
void tst_QuoteHttpJsonParser::missingHundredthsStayUnset_data()
{
    QTest::addColumn<HundredthsOf>("hundredthsOf");
    QTest::addColumn<QByteArray>("body");

    // The side has to be there: the totals methods drop rows without one, and then there would be
    // no element to look at.
    const QByteArray paged = R"({"code":0,"data":{"values":[{"stockcode":"a","side":1}]}})";
    QTest::newRow("tractor list") << HundredthsOf([](QuoteHttpJsonParser &p, const QByteArray &body) {
        OrgMonitor::TractorListResult r;
        p.parseOrgMonitorTractorList(body, r);
        return r.values.isEmpty() ? QList<double>()
                                  : QList<double>{r.values[0].avgprice, r.values[0].avgvol, r.values[0].totaltuv};
    }) << paged;
    QTest::newRow("tractor detail") << HundredthsOf([](QuoteHttpJsonParser &p, const QByteArray &body) {
        OrgMonitor::TractorDetailResult r;
        p.parseOrgMonitorTractorDetail(body, r);
        return r.values.isEmpty() ? QList<double>()
                                  : QList<double>{r.values[0].avgprice, r.values[0].avgvol, r.values[0].totaltuv};
    }) << paged;
    QTest::newRow("big order") << HundredthsOf([](QuoteHttpJsonParser &p, const QByteArray &body) {
        OrgMonitor::BigOrderResult r;
        p.parseOrgMonitorBigOrder(body, r);
        return r.values.isEmpty() ? QList<double>() : QList<double>{r.values[0].avgprice, r.values[0].tuv};
    }) << paged;
    QTest::newRow("big order detail") << HundredthsOf([](QuoteHttpJsonParser &p, const QByteArray &body) {
        OrgMonitor::BigOrderDetailResult r;
        p.parseOrgMonitorBigOrderDetail(body, r);
        return r.values.isEmpty() ? QList<double>() : QList<double>{r.values[0].avgprice, r.values[0].tuv};
    }) << paged;
    QTest::newRow("tractor trades") << HundredthsOf([](QuoteHttpJsonParser &p, const QByteArray &body) {
        OrgMonitor::TractorTradeResult r;
        p.parseOrgMonitorTractorTrade(body, r);
        return r.trades.isEmpty() ? QList<double>()
                                  : QList<double>{r.trades[0].avgprice, r.trades[0].vol, r.trades[0].tuv};
    }) << QByteArray(R"({"code":0,"data":[{"tradeid":5}]})");
    QTest::newRow("tractor totals") << HundredthsOf([](QuoteHttpJsonParser &p, const QByteArray &body) {
        OrgMonitor::TractorTotalResult r;
        p.parseOrgMonitorTractorTotal(body, r);
        return r.values.isEmpty() ? QList<double>() : QList<double>{r.values[0].totaltuv};
    }) << paged;
    QTest::newRow("big order totals") << HundredthsOf([](QuoteHttpJsonParser &p, const QByteArray &body) {
        OrgMonitor::BigOrderTotalResult r;
        p.parseOrgMonitorBigOrderTotal(body, r);
        return r.values.isEmpty() ? QList<double>() : QList<double>{r.values[0].totaltuv};
    }) << paged;
    QTest::newRow("big order sections") << HundredthsOf([](QuoteHttpJsonParser &p, const QByteArray &body) {
        OrgMonitor::BigOrderSectionResult r;
        p.parseOrgMonitorBigOrderSection(body, r);
        // The section type of 2 serves the same end, since a section without a type is dropped.
        return r.totalinfo.isEmpty() ? QList<double>() : QList<double>{r.totalinfo[0].tuv};
    }) << QByteArray(R"({"code":0,"data":{"totalinfo":[{"sectiontype":2,"side":1}]}})");
}

// Scaling must skip absent fields. Dividing the marker would leave DBL_MAX / 100, a number that
// callers would take for a real price.
void tst_QuoteHttpJsonParser::missingHundredthsStayUnset()
{
    QFETCH(HundredthsOf, hundredthsOf);
    QFETCH(QByteArray, body);
    const QList<double> values = hundredthsOf(m_parser, body);
    // Without this check an empty list would skip the loop and the row would pass with nothing
    // compared.
    QVERIFY(!values.isEmpty());
    for (double value : values)
        QCOMPARE(value, DBL_MAX);
}

// Bodies chosen to strain the parser: nesting of 100000 brackets, numbers beyond the integer
// types, a zero byte, a text in place of the data, and bytes that are not UTF-8.
void tst_QuoteHttpJsonParser::hostileBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("deep nesting") << QByteArray(100000, '[');
    // The keys of several reply kinds share one data object, so that a single body reaches the
    // number conversions of several methods.
    QTest::newRow("huge numbers") << QByteArray(R"({"code":0,"data":{"values":[{"tractorid":1e300,"avgprice":1e300,)"
                                                R"("totalvol":-1e300,"side":1e300}],"day":[{"timestamp":1e300}],)"
                                                R"("list":[{"buy_sell":[1e300,-1e300]}],"rank_item":[{"uid":1e300}]}})");
    // The length is given because the zero byte would otherwise end the string: 10 bytes before
    // it, the byte itself and 9 after it make 20.
    QTest::newRow("nul bytes") << QByteArray("{\"code\":0,\0\"data\":1}", 20);
    QTest::newRow("wrong shapes") << QByteArray(R"({"code":0,"data":"text"})");
    QTest::newRow("invalid utf-8") << QByteArray("{\"code\":0,\"message\":\"\xff\xfe\"}");
}

// The main demand is that each call returns. The field values are left open, and the code of the
// last reply may be either success or the parser's own error.
void tst_QuoteHttpJsonParser::hostileBodies()
{
    QFETCH(QByteArray, body);
    KlineTrainingInfo a;
    m_parser.parseKlineTrainingInfo(body, a);
    QVector<MyRecordInfo> b;
    m_parser.parseMyRecordInfo(body, b);
    RankListInfo c;
    m_parser.parseRanklist(body, c);
    MoneyEffect::OverviewChartResult d;
    m_parser.parseMoneyEffectOverviewChart(body, d);
    OrgMonitor::TractorListResult e;
    m_parser.parseOrgMonitorTractorList(body, e);
    OrgMonitor::TractorTotalResult f;
    m_parser.parseOrgMonitorTractorTotal(body, f);
    MyPkRecordInfoDatas g;
    m_parser.parseMyPkRecordInfo(body, g);
    OrgMonitor::BigOrderSectionResult h;
    const QuoteHttpRet ret = m_parser.parseOrgMonitorBigOrderSection(body, h);
    QVERIFY(ret.code == 0 || ret.code == -1);
}

// Whatever a reply holds, a code that is not a whole JSON number, or a
// success without the data its kind carries, never reaches the caller as 0.
void tst_QuoteHttpJsonParser::noFalseSuccess_data()
{
    QTest::addColumn<int>("parser");
    QTest::addColumn<QByteArray>("body");

    // Values that a careless conversion would turn into 0: 0.4, -0.49 and 1e-300 by rounding or
    // truncation, false and null by type, and the texts by parsing. The data sent with them is
    // acceptable, so only the code can cause the refusal.
    const QList<QPair<const char *, QByteArray>> codes = {
        {"code 0.4", "0.4"},         {"code -0.49", "-0.49"},   {"code 1e-300", "1e-300"},
        {"code false", "false"},     {"code true", "true"},     {"code null", "null"},
        {"code text 0", "\"0\""},    {"code text spaced", "\" 0 \""}, {"code text -0", "\"-0\""},
        {"code list", "[0]"},        {"code object", "{}"},
    };
    const auto &parsers = quoteReplyParsers();
    // Rows store an index and not the entry itself. noFalseSuccess() looks the entry up again, so
    // quoteReplyParsers() must return the same order on each call.
    for (int i = 0; i < int(parsers.size()); ++i) {
        const QuoteReplyParser &p = parsers[i];
        const QByteArray data = p.minimalData.isEmpty() ? QByteArray("{}") : p.minimalData;
        for (const auto &code : codes)
            QTest::addRow("%s %s", p.name, code.first)
                << i << QByteArray(R"({"code":)" + code.second + R"(,"data":)" + data + "}");
        QTest::addRow("%s no code", p.name) << i << QByteArray(R"({"data":)" + data + "}");
        if (p.minimalData.isEmpty())
            continue; // its data is never read
        // The first character of the minimal data tells whether a method expects a list or an
        // object; the row for the other container then sends the opposite one.
        const bool wantsList = p.minimalData.startsWith('[');
        QTest::addRow("%s data missing", p.name) << i << QByteArray(R"({"code":0})");
        QTest::addRow("%s data null", p.name) << i << QByteArray(R"({"code":0,"data":null})");
        // The text looks like a list but is a JSON string, so it must not be accepted as one.
        QTest::addRow("%s data text", p.name) << i << QByteArray(R"({"code":0,"data":"[]"})");
        QTest::addRow("%s data number", p.name) << i << QByteArray(R"({"code":0,"data":1})");
        QTest::addRow("%s data other container", p.name)
            << i << QByteArray(wantsList ? R"({"code":0,"data":{}})" : R"({"code":0,"data":[]})");
        // A colon means that the minimal data names a key, so the method needs that one answer.
        // For such a method an empty object is not enough, while others accept it as a success.
        if (p.minimalData.contains(':'))
            QTest::addRow("%s answer missing", p.name) << i << QByteArray(R"({"code":0,"data":{}})");
    }
}

void tst_QuoteHttpJsonParser::noFalseSuccess()
{
    QFETCH(int, parser);
    QFETCH(QByteArray, body);
    const QuoteHttpRet ret = quoteReplyParsers()[parser].parse(m_parser, body);
    // Checked ahead of the exact code so that a false success prints the body that caused it.
    QVERIFY2(ret.code != 0, body.constData());
    QCOMPARE(ret.code, QuoteHttpRet::kJsonErrorCode);
}

// The least a success may carry (an empty list or object, or the one answer)
// still is one, and a server's failure code still reaches the caller.
void tst_QuoteHttpJsonParser::minimalSuccess_data()
{
    QTest::addColumn<int>("parser");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");

    const auto &parsers = quoteReplyParsers();
    for (int i = 0; i < int(parsers.size()); ++i) {
        const QuoteReplyParser &p = parsers[i];
        const QByteArray data = p.minimalData.isEmpty() ? QByteArray("{}") : p.minimalData;
        // Methods whose minimal data is empty do not read it, so an empty object stands in to keep
        // the body valid JSON.
        QTest::addRow("%s success", p.name) << i << QByteArray(R"({"code":0,"data":)" + data + "}") << 0;
        // No data is sent along with the failure. The result must still be 7, so the check for
        // missing data may only turn a success into an error.
        QTest::addRow("%s server failure", p.name) << i << QByteArray(R"({"code":7,"message":"m"})") << 7;
        // 7.0 has no fractional part and counts as a whole number, in contrast to 2.5. The data of
        // 1 fits no method, but must not replace the server's code.
        QTest::addRow("%s whole code as 7.0", p.name) << i << QByteArray(R"({"code":7.0,"data":1})") << 7;
    }
}

void tst_QuoteHttpJsonParser::minimalSuccess()
{
    QFETCH(int, parser);
    QFETCH(QByteArray, body);
    QFETCH(int, code);
    QCOMPARE(quoteReplyParsers()[parser].parse(m_parser, body).code, code);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// after it because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_QuoteHttpJsonParser)
#include "tst_quotehttpjsonparser.moc"

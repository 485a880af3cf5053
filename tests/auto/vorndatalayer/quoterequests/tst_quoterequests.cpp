// Quote, K-line and tick requests of DataController end to end: the Python
// quote-server peer decodes each request with its own protobuf runtime and
// answers with canned replies; the callbacks must see the hand-computed
// records.
#include "clientsocket/rsasignature.h"
#include "datacontroller/datacontroller.h"
#include "datacontroller/datakline.h"
#include "familypeer.h"
#include "quotepeerprocess.h"
#include "settledcount.h"

#include <QtTest>

#include <cfloat>
#include <functional>
#include <vector>

using namespace VornData;

namespace {

// An upper limit only: the waiting macros go on as soon as their condition holds.
constexpr int kEventTimeoutMs = 10000;
// Long enough for a stray frame or callback to have arrived.
constexpr int kQuietMs = 500;

constexpr quint64 kUid = 880099;

// Command numbers as text, each with the message type the peer decodes it as; FamilyPeer::start()
// turns the text into integers. The fund commands 10007 and 10008 are not listed, since the tests
// use them only to see that nothing is sent.
const char *const kRequestMessages[][2] = {
    {"10003", "QuoteProto.BatchGetStockRequest"},    {"10004", "QuoteProto.StockOptionalRequest"},
    {"10005", "QuoteProto.GetKLineRequest"},         {"10006", "QuoteProto.GetZhubiRequest"},
    {"10009", "QuoteProto.GetTimeKLineRequest"},     {"10025", "QuoteProto.GetFenJiaRequest"},
    {"10030", "QuoteProto.YearFirstKLineRequest"},   {"15001", "QuoteProto.QueryCodeRequest"},
    {"17001", "QuoteProto.PublishRequest"},
};

// Rows with the rounding cases: 12345 / 10 = 1234.5 rounds away from zero.
const char kBatchRows[] =
    "stk { stock_code: \"sh600000\" stock_name: \"浦发银行\" block_type: \"A\" "
    "  stk_base { last_pice: 12345 pre_close_price: 12000 turnover: 152445750 turnover_rate: 0.0123 "
    "    five_rate: 0.033 speed_rate: 0.0015 tot_value: 362497000000 } } "
    "stk { stock_code: \"bk0475\" stock_name: \"银行\" block_type: \"BK\" "
    "  stk_base { last_pice: 1234567 pre_close_price: 1200004 rise: 30 flat: 2 fall: 10 } "
    "  risest_stock { stock_code: \"sh600036\" stock_name: \"招商银行\" last_pice: 11000 pre_close_price: 10000 } } "
    "stk { stock_code: \"sz000001\" stock_name: \"平安银行\" block_type: \"A\" stk_base { last_pice: 0 "
    "  pre_close_price: 10555 } }";

// Three full quotes in the order the server sends them.
const char kQuoteRows[] =
    "{ stock_code: \"sz000001\" stock_name: \"平安银行\" stk_base { last_pice: 10555 pre_close_price: 10000 "
    "  highest_price: 10600 lowest_price: 10000 volume: 12350 } } "
    "{ stock_code: \"sh600000\" stock_name: \"浦发银行\" stk_base { last_pice: 12345 pre_close_price: 12000 "
    "  highest_price: 12500 lowest_price: 11900 volume: 800 } } "
    "{ stock_code: \"sh600036\" stock_name: \"招商银行\" stk_base { last_pice: 33330 pre_close_price: 33000 } }";

// The two bars cover opposite cases. The first has an average price and no volume_back or
// turnover_back; the second has an average of 0 and both of those fields. Their volumes, 12350 and
// 12349, lie on either side of the rounding limit between 123 and 124 hands.
const char kKLineBars[] =
    "kline_info { trading_day: 20261216 update_time: 150000 upsert_time: 1797408000 high_price: 12500 "
    "  open_price: 12010 low_price: 11900 close_price: 12345 volume: 12350 turnover: 152445750 "
    "  pre_close_price: 12000 avg_price: 12344 } "
    "kline_info { trading_day: 20261217 update_time: 150000 upsert_time: 1797494400 high_price: 10300 "
    "  open_price: 10100 low_price: 10000 close_price: 10250 volume: 12349 turnover: 0 "
    "  pre_close_price: 12345 avg_price: 0 volume_back: 5 turnover_back: 8500 }";

// Writes the repeated field's name before each row, so the same quotes serve as "stk" in a list
// reply and "quote_arr" in a push. This relies on rows opening with exactly "{ stock_code"; the
// nested stk_base opens with another field and is left alone.
QString quoteArray(const char *field)
{
    QString rows = QString::fromUtf8(kQuoteRows);
    return rows.replace(QStringLiteral("{ stock_code"), QStringLiteral("%1 { stock_code").arg(QLatin1String(field)));
}

// The form in which the peer takes a reply: the full message name and the body in text format.
QJsonObject reply(const char *message, const QString &text)
{
    return QJsonObject{{"message", QString::fromLatin1(message)}, {"text", text}};
}

// The tolerance is relative, with a floor of 1e-9 for values below 1. It is meant for results of a
// subtraction or division, such as 12.35 - 12, whose last bits need not match the decimal literal.
bool near(double actual, double expected)
{
    return std::fabs(actual - expected) <= 1e-9 * std::max(1.0, std::fabs(expected));
}

// One callback call, flattened so that the tests can check different record types alike. Which
// vectors are filled depends on the record type, and the starting values of -1 cannot be mistaken
// for a count or error that was really delivered.
struct DynaDelivery
{
    uint32_t id = 0;
    int32_t count = -1;
    int32_t err = -1;
    std::vector<std::string> codes;
    std::vector<double> lastPrices;
    std::vector<double> rates;
    std::vector<double> changes;
    std::vector<int32_t> kinds;
    std::vector<StockFieldMap> fields;
    std::vector<std::string> names;
    int recordType = -1;
};

// Copies what the test checks out of the array while it is alive.
DynaDelivery readRecords(int recordType, uint32_t id, char *records, int32_t count, int32_t err)
{
    DynaDelivery d;
    d.id = id;
    d.count = count;
    d.err = err;
    d.recordType = recordType;
    for (int i = 0; i < count; ++i) {
        // The pointer carries no type, so recordType must be the one the request was made with; it
        // alone decides which structure, and so which row size, the array is read with.
        switch (recordType) {
        case 0: {
            const auto &r = reinterpret_cast<const Str_Stock *>(records)[i];
            d.codes.push_back(r.code);
            d.lastPrices.push_back(r.lastPrice);
            d.rates.push_back(r.riseFallRate);
            d.changes.push_back(r.riseFall);
            break;
        }
        case 1: {
            const auto &r = reinterpret_cast<const CodeNameItem *>(records)[i];
            d.codes.push_back(r.code);
            d.names.push_back(r.name);
            break;
        }
        case 2: {
            const auto &r = reinterpret_cast<const SLStock *>(records)[i];
            d.codes.push_back(r.code);
            d.lastPrices.push_back(r.lastPrice);
            d.rates.push_back(r.riseFallRate);
            d.changes.push_back(r.riseFall);
            d.kinds.push_back(r.kind);
            break;
        }
        case 3: {
            const auto &r = reinterpret_cast<const Stock *>(records)[i];
            d.codes.push_back(r.code);
            d.lastPrices.push_back(r.lastPrice);
            d.rates.push_back(r.riseFallRate);
            // A stock row has its total value stored here, not a price change.
            d.changes.push_back(r.totValue);
            d.kinds.push_back(r.kind);
            break;
        }
        case 4: {
            const auto &r = reinterpret_cast<const Block *>(records)[i];
            d.codes.push_back(r.code);
            d.lastPrices.push_back(r.lastPrice);
            d.rates.push_back(r.riseFallRate);
            // For a plate this slot holds the rate of its leading stock.
            d.changes.push_back(r.risestStockRate);
            d.kinds.push_back(r.kind);
            break;
        }
        case 100: {
            const auto &r = reinterpret_cast<const StockFieldValues *>(records)[i];
            d.codes.push_back(r.code);
            d.fields.push_back(r.values);
            break;
        }
        // An unlisted type leaves the vectors empty, while count still tells how many rows came.
        default:
            break;
        }
    }
    return d;
}

} // namespace

// The tests share one peer and one login, and run in the order declared. A canned reply stays
// until it is replaced, so a test that depends on an answer sets it first, before its request goes
// out.
class tst_QuoteRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void batchQuotes_data();
    void batchQuotes();
    void requestsWithoutUsableRecordTypeAreRefused_data();
    void requestsWithoutUsableRecordTypeAreRefused();
    void batchSubscriptionIsPolledUnderItsId();
    void optionalQuotes_data();
    void optionalQuotes();
    void kLines();
    void timeKLines();
    void ticks();
    void tickSubscription();
    void priceTicks();
    void codeSearch();
    void yearPreClose();
    void quoteSubscriptionsAndPushes();
    void kLineSubscriptionsAndPushes();
    void serverErrorReachesTheCallback();

private:
    QJsonObject frameOf(uint32_t id, int cmd);
    void quiet();

    FamilyPeer m_family;
    QuotePeerProcess *m_peer = nullptr;
    DataController *m_dc = nullptr;
};

// The pointers are shortcuts to what m_family set up, and can be taken only after start() has
// succeeded.
void tst_QuoteRequests::initTestCase()
{
    QVERIFY2(m_family.start(kUid, kRequestMessages), qPrintable(m_family.errorString()));
    m_peer = m_family.peer();
    m_dc = m_family.dc();
    // The server's answer to a subscription carries no quotes here; pushes do.
    m_family.setReply(17001, reply("QuoteProto.PublishResponse", "ret { err_code: 0 }"));
}

void tst_QuoteRequests::cleanupTestCase()
{
    // The peer and controller are not to be used after stop(), so the shortcuts are cleared with
    // it.
    m_family.stop();
    m_peer = nullptr;
    m_dc = nullptr;
}

QJsonObject tst_QuoteRequests::frameOf(uint32_t id, int cmd)
{
    const QJsonObject found = m_peer->requestFrame(id, cmd, kEventTimeoutMs);
    return found;
}

// A call that must not happen gives nothing to wait for, so such checks let this time pass and
// then look at the counts.
void tst_QuoteRequests::quiet()
{
    QTest::qWait(kQuietMs);
}

// Without a mask in the request, the record type picks the default one. Code-and-name rows ask for
// mask 0.
void tst_QuoteRequests::batchQuotes_data()
{
    QTest::addColumn<int>("recordType");
    QTest::addColumn<QString>("mask");
    QTest::newRow("code and name") << 1 << "msg_mask { mask: 0 }";
    QTest::newRow("stock list") << 2 << "msg_mask { mask: 70677998682385 }";
    QTest::newRow("stock") << 3 << "msg_mask { mask: 218226498055266163 }";
    QTest::newRow("plate") << 4 << "msg_mask { mask: 1075082813329685 }";
}

// Runs one batch request per record type through the whole path: the request as the peer decoded
// it, the single reply, and the rows converted to the structure of that type. The reply is the
// same each time, so differences in the records come from the type alone.
void tst_QuoteRequests::batchQuotes()
{
    QFETCH(int, recordType);
    QFETCH(QString, mask);
    m_family.setReply(10003, reply("QuoteProto.BatchGetStockResponse",
                          QStringLiteral("ret { err_code: 0 } total_cnt: 3 ") + QString::fromUtf8(kBatchRows)));
    ReqBatchDynaInfo req;
    req.filter = 2;
    req.filterDetail = "bk0475";
    req.sortField = 6;
    req.isDesc = true;
    req.index = 0;
    req.count = 3;
    req.recordType = recordType;
    QList<DynaDelivery> got;
    // The callback writes to a local list by reference, so the test must not return while the
    // request could still be answered.
    const uint32_t id = m_dc->requestBatchDyna(req, [&](uint32_t i, char *r, int32_t n, int32_t e) {
        got << readRecords(recordType, i, r, n, e);
    });
    const QJsonObject frame = frameOf(id, 10003);
    QCOMPARE(frame.value("text").toString(),
             "filter: MarketSH filter_detail: \"bk0475\" sort_field: rise_fall_rate is_desc: true index: 0 "
             "count_range: 3 " + mask);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    const DynaDelivery &d = got.first();
    QCOMPARE(d.id, id);
    QCOMPARE(d.err, 0);
    QCOMPARE(d.count, 3);
    // The rows stay in the server's order; isDesc goes out with the request and does not cause a
    // local sort here.
    QCOMPARE(d.codes, (std::vector<std::string>{"sh600000", "bk0475", "sz000001"}));
    switch (recordType) {
    case 1:
        QCOMPARE(d.names, (std::vector<std::string>{"浦发银行", "银行", "平安银行"}));
        break;
    case 2:
        QCOMPARE(d.lastPrices[0], 12.35);
        QVERIFY(near(d.changes[0], 0.35));
        // Worked out from the rounded price: 0.35 / 12 * 100.
        QVERIFY(near(d.rates[0], 2.9166666666666665));
        // The third row has a last price of 0, which is delivered as DBL_MAX, the mark for no
        // value.
        QCOMPARE(d.lastPrices[2], DBL_MAX);
        // The kind follows block_type: "A" gives 1 and "BK" gives 2.
        QCOMPARE(d.kinds, (std::vector<int32_t>{1, 2, 1}));
        break;
    case 3:
        QCOMPARE(d.changes[0], 362497000000.0); // total value
        QCOMPARE(d.lastPrices[0], DBL_MAX);      // not in a batch stock row
        QCOMPARE(d.kinds, (std::vector<int32_t>{1, 2, 1}));
        break;
    case 4:
        QCOMPARE(d.lastPrices[1], 1234.57);
        // Both prices are rounded to hundredths before the division: 1234567 becomes 1234.57 and
        // 1200004 becomes 1200.00.
        QVERIFY(near(d.rates[1], (1234.57 - 1200.0) / 1200.0 * 100.0));
        // The expected value is computed in float on purpose, since the exact comparison needs the
        // same single-precision result: 11 against 10, about 10 per cent.
        QCOMPARE(d.changes[1], double((11.0f - 10.0f) / 10.0f * 100.0f)); // leader in per cent
        break;
    }
    // Answered: the one-shot request is forgotten, a late duplicate finds nobody.
    QCOMPARE(m_dc->cancelSub(id), true);
    // The first cancel still finds the id after the reply and removes it, so the second returns
    // false.
    QCOMPARE(m_dc->cancelSub(id), false);
}

// The cmd column is the command the call would have used; the test checks that the peer gets no
// further frame of it.
void tst_QuoteRequests::requestsWithoutUsableRecordTypeAreRefused_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("recordType");
    QTest::addColumn<int>("cmd");
    QTest::newRow("batch, full quote") << "requestBatchDyna" << 0 << 10003;
    QTest::newRow("batch, index") << "requestBatchDyna" << 5 << 10003;
    QTest::newRow("batch, field values") << "requestBatchDyna" << 100 << 10003;
    QTest::newRow("batch subscription, index") << "subBatchDyna" << 5 << 10003;
    QTest::newRow("optional, 6") << "requestOptionalDyna" << 6 << 10004;
    QTest::newRow("optional subscription, -1") << "subOptionalDyna" << -1 << 17001;
    QTest::newRow("batch money, 3") << "requestBatchMoney" << 3 << 10008;
    QTest::newRow("optional money subscription, 5") << "subOptionalMoney" << 5 << 10007;
}

// One test body serves six methods, chosen by name from the data row. The record type is the only
// thing wrong with each request.
void tst_QuoteRequests::requestsWithoutUsableRecordTypeAreRefused()
{
    QFETCH(QString, method);
    QFETCH(int, recordType);
    QFETCH(int, cmd);
    // With a proper reply in place, a batch request that slipped through would be answered and
    // would show up in the call count too.
    m_family.setReply(10003, reply("QuoteProto.BatchGetStockResponse",
                          QStringLiteral("ret { err_code: 0 } ") + QString::fromUtf8(kBatchRows)));
    // The peer's log covers the whole run, so the earlier frames are counted first and compared
    // against.
    const int sentBefore = m_peer->frames(-1, cmd).size();
    int calls = 0;
    const DynaCallBack count = [&](uint32_t, char *, int32_t, int32_t) { ++calls; };
    // Starts at a value other than 0, so the check for 0 proves that the call returned it.
    uint32_t id = 1;
    // Has to come before the test for "Optional", because "subOptionalMoney" contains both words.
    if (method.contains("Money")) {
        ReqBatchFundInfo batch;
        batch.recordType = recordType;
        ReqOptionalFundInfo optional;
        optional.codes = {"sh600000"};
        optional.recordType = recordType;
        id = method == "requestBatchMoney" ? m_dc->requestBatchMoney(batch, count)
                                           : m_dc->subOptionalMoney(optional, count);
    } else if (method.contains("Optional")) {
        ReqOptionalDynaInfo req;
        req.codes = {"sh600000"};
        req.recordType = recordType;
        id = method == "requestOptionalDyna" ? m_dc->requestOptionalDyna(req, count) : m_dc->subOptionalDyna(req, count);
    } else {
        ReqBatchDynaInfo req;
        req.recordType = recordType;
        id = method == "requestBatchDyna" ? m_dc->requestBatchDyna(req, count) : m_dc->subBatchDyna(req, count);
    }
    // Refused at the call: no id, nothing sent, nothing stored to wait.
    QCOMPARE(id, 0u);
    quiet();
    QCOMPARE(m_peer->frames(-1, cmd).size(), sentBefore);
    QCOMPARE(calls, 0);
}

// A subscription sends its first request at once and keeps its id after the reply, where the
// callback sees that same id. Fields left unset go out with their defaults: MarketAll, an empty
// detail, index 0 and count 0.
void tst_QuoteRequests::batchSubscriptionIsPolledUnderItsId()
{
    m_family.setReply(10003, reply("QuoteProto.BatchGetStockResponse",
                          QStringLiteral("ret { err_code: 0 } ") + QString::fromUtf8(kBatchRows)));
    ReqBatchDynaInfo req;
    req.recordType = 2;
    req.sortField = 10;
    QList<DynaDelivery> got;
    const uint32_t id = m_dc->subBatchDyna(
        req, [&](uint32_t i, char *r, int32_t n, int32_t e) { got << readRecords(2, i, r, n, e); });
    QCOMPARE(frameOf(id, 10003).value("text").toString(),
             "filter: MarketAll filter_detail: \"\" sort_field: turnover is_desc: false index: 0 count_range: 0 "
             "msg_mask { mask: 70677998682385 }");
    QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty(), kEventTimeoutMs);
    QCOMPARE(got.first().id, id);
    QCOMPARE(got.first().count, 3);
    // A subscription stays after its reply.
    QVERIFY(m_dc->cancelSub(id));
    // Counted after the cancel, so that a further frame under the id would show as a difference.
    const int sent = m_family.framesOf(id, 10003);
    quiet();
    QCOMPARE(m_family.framesOf(id, 10003), sent);
}

// Full quotes ask for all 64 bits. Field values use one set mask, whichever field ids were
// requested.
void tst_QuoteRequests::optionalQuotes_data()
{
    QTest::addColumn<int>("recordType");
    QTest::addColumn<QString>("mask");
    QTest::newRow("full quotes") << 0 << "msg_mask { mask: 18446744073709551615 }";
    QTest::newRow("field values, sorted") << 100 << "msg_mask { mask: 218226498055266163 }";
}

// Both rows send the same codes and sort settings, but only field values are sorted locally; full
// quotes keep the server's order. The sort field is not part of the request, as the expected text
// shows.
void tst_QuoteRequests::optionalQuotes()
{
    QFETCH(int, recordType);
    QFETCH(QString, mask);
    m_family.setReply(10004, reply("QuoteProto.StockOptionalResponse", "ret { err_code: 0 } " + quoteArray("stk")));
    ReqOptionalDynaInfo req;
    req.codes = {"sz000001", "sh600000", "sh600036"};
    req.recordType = recordType;
    req.fieldIds = {3, 35, 9};
    req.sortField = 3;
    req.isDesc = true;
    QList<DynaDelivery> got;
    const uint32_t id = m_dc->requestOptionalDyna(req, [&](uint32_t i, char *r, int32_t n, int32_t e) {
        got << readRecords(recordType, i, r, n, e);
    });
    QCOMPARE(frameOf(id, 10004).value("text").toString(),
             "stock_code: \"sz000001\" stock_code: \"sh600000\" stock_code: \"sh600036\" " + mask);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    const DynaDelivery &d = got.first();
    QCOMPARE(d.count, 3);
    if (recordType == 0) {
        QCOMPARE(d.codes, (std::vector<std::string>{"sz000001", "sh600000", "sh600036"}));
        QCOMPARE(d.lastPrices[1], 12.35);
        QVERIFY(near(d.changes[1], 0.35));
        QVERIFY(near(d.rates[1], 2.9166666666666665));
        QCOMPARE(d.lastPrices[0], 10.56); // 1055.5 rounds up
        return;
    }
    // Descending by last price, whatever order the server sent.
    QCOMPARE(d.codes, (std::vector<std::string>{"sh600036", "sh600000", "sz000001"}));
    // Asked for as 3, 35, 9, the fields come back in ascending key order.
    QCOMPARE(d.fields[1].keys(), (QList<int32_t>{3, 9, 35}));
    QCOMPARE(d.fields[1].value(3).toDouble(), 12.35);
    // The volume is passed on as sent, 800, without the division by 100 that K-line bars get.
    QCOMPARE(d.fields[1].value(9).toULongLong(), 800ull);
    QCOMPARE(d.fields[1].value(35).toString(), QStringLiteral("浦发银行"));
}

void tst_QuoteRequests::kLines()
{
    m_family.setReply(10005, reply("QuoteProto.GetKLineResponse", QStringLiteral("ret { err_code: 0 } stock_code: \"sh600000\" "
                                                                        "kline_type: 5 ")
                                                              + QString::fromUtf8(kKLineBars)));
    QList<QVector<tagKlineInfo>> got;
    // The series is reached through a pointer inside the callback, so its bars are copied out for
    // the checks that follow.
    const uint32_t id = m_dc->requestKline({"sh600000", 5, 20261201, 2, true},
                                           [&](uint32_t, DataKLine *series, int32_t) { got << series->bars; });
    QCOMPARE(frameOf(id, 10005).value("text").toString(),
             "stock_name: \"sh600000\" kline_type: 5 start_time: 20261201 count: 2 is_desc: true");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    const QVector<tagKlineInfo> &bars = got.first();
    QCOMPARE(bars.size(), 2);
    QCOMPARE(bars[0].volume, uint64_t(124)); // 12350 shares: 123.5 hands round up
    // 12349 shares are 123.49 hands, which rounds down.
    QCOMPARE(bars[1].volume, uint64_t(123));
    // Bars keep the third decimal of a price; the quote tests get 12.35 from the same 12345.
    QCOMPARE(bars[0].closePrice, 12.345);
    QCOMPARE(bars[0].avgPrice, 12.344);
    QCOMPARE(bars[1].avgPrice, 10.25); // no average: the close
    QCOMPARE(bars[1].volumeBack, 5.0);
    // turnover_back is divided by 1000, 8500 to 8.5, while volume_back above stays 5.
    QCOMPARE(bars[1].turnoverBack, 8.5);
    // The first bar lacks this field, and absence is delivered as DBL_MAX and not as 0.
    QCOMPARE(bars[0].volumeBack, DBL_MAX);
    QCOMPARE(bars[0].tradingDay, 20261216u);
}

// The K-line type 1 given to the call is not in the request; the time K-line message goes out with
// only the code and the start time. The reply's bars are converted by the same rules as ordinary
// ones.
void tst_QuoteRequests::timeKLines()
{
    m_family.setReply(10009, reply("QuoteProto.GetTimeKLineResponse",
                          QStringLiteral("ret { err_code: 0 } stock_code: \"sz000001\" ") + QString::fromUtf8(kKLineBars)));
    QList<QVector<tagKlineInfo>> got;
    const uint32_t id = m_dc->requestTimeKline({"sz000001", 1, 0},
                                               [&](uint32_t, DataKLine *series, int32_t) { got << series->bars; });
    QCOMPARE(frameOf(id, 10009).value("text").toString(), "stock_name: \"sz000001\" start_time: 0");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    QCOMPARE(got.first().size(), 2);
    QCOMPARE(got.first()[0].volume, uint64_t(124));
}

// The last value of the request, 1, goes out as zhubi_type_total. totalCount is the server's 40,
// independent of the two rows that came with the reply.
void tst_QuoteRequests::ticks()
{
    m_family.setReply(10006, reply("QuoteProto.GetZhubiResponse",
                          "ret { err_code: 0 } total_count: 40 stock_code: \"sh600000\" zb_type: zhubi_type_total "
                          "zhubi_info { trading_day: 20261217 price: 12345 volume: 12350 access_way: 2 "
                          "update_time: 93000 turnover: 152460750 } "
                          "zhubi_info { trading_day: 20261217 price: 12350 volume: 100 access_way: 1 "
                          "update_time: 93003 turnover: 1235000 }"));
    QList<Zhubi> got;
    const uint32_t id = m_dc->requestTick({"sh600000", 93000, 2, false, 1},
                                          [&](uint32_t, const Zhubi &z, int32_t) { got << z; });
    QCOMPARE(frameOf(id, 10006).value("text").toString(),
             "stock_code: \"sh600000\" update_time: 93000 count: 2 is_desc: false zb_type: zhubi_type_total");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    const Zhubi &z = got.first();
    QCOMPARE(z.totalCount, 40);
    QCOMPARE(z.items.size(), 2);
    QCOMPARE(z.items[0].price, 12.345);
    QCOMPARE(z.items[0].volume, uint64_t(12350)); // shares, not hands
    // Turnover comes in thousandths: 152460750 / 1000 = 152460.75.
    QCOMPARE(z.items[0].turnover, 152460.75);
    QCOMPARE(z.items[1].accessWay, 1u);
    QCOMPARE(z.items[1].updateTime, 93003u);
}

// Covers the life of a tick subscription: it asks at once, delivers under its own id, and after
// the cancel neither sends requests nor calls back.
void tst_QuoteRequests::tickSubscription()
{
    m_family.setReply(10006, reply("QuoteProto.GetZhubiResponse", "ret { err_code: 0 } total_count: 1 zhubi_info { "
                                                         "trading_day: 1 price: 1000 volume: 1 access_way: 1 "
                                                         "update_time: 1 turnover: 1000 }"));
    QList<uint32_t> ids;
    const uint32_t id = m_dc->subTick({"sz000001", 0, 1, true, 1}, [&](uint32_t i, const Zhubi &, int32_t) { ids << i; });
    QCOMPARE(frameOf(id, 10006).value("text").toString(),
             "stock_code: \"sz000001\" update_time: 0 count: 1 is_desc: true zb_type: zhubi_type_total");
    QTRY_VERIFY_WITH_TIMEOUT(!ids.isEmpty(), kEventTimeoutMs);
    QCOMPARE(ids.first(), id);
    QVERIFY(m_dc->cancelSub(id));
    // A frame sent just before the cancel may still be on its way to the peer, so the count is
    // taken once it has come to rest; counting too early would make that frame look like a new
    // request.
    const int sent = settledCount([&] { return m_family.framesOf(id, 10006); }, kQuietMs);
    const int delivered = ids.size();
    QTest::qWait(1500); // longer than a poll period
    QCOMPARE(m_family.framesOf(id, 10006), sent);
    QCOMPARE(ids.size(), delivered);
}

// Price levels come as a subscription here, and only the first delivery is examined, so further
// ones would do no harm. The overall volumes 115 and 100 are the server's own figures, while each
// level's total is added up locally.
void tst_QuoteRequests::priceTicks()
{
    m_family.setReply(10025, reply("QuoteProto.GetFenJiaResponse",
                          "ret { err_code: 0 } total_count: 2 stock_code: \"sh600000\" volume: 115 max_volume: 100 "
                          "pre_close_price: 12.0 fenjia_info { trading_day: 20261217 price: 12345 buy_volume: 10 "
                          "sell_volume: 5 } fenjia_info { price: 12350 buy_volume: 60 sell_volume: 40 }"));
    QList<PriceTickInfo> got;
    const uint32_t id = m_dc->subPriceTickInfo({"sh600000", 0, 20},
                                               [&](uint32_t, const PriceTickInfo &p, int32_t) { got << p; });
    QCOMPARE(frameOf(id, 10025).value("text").toString(), "stock_code: \"sh600000\" index: 0 count: 20");
    QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty(), kEventTimeoutMs);
    // Cancelled before the checks, because a failed one returns from the test at once and would
    // leave a live callback referring to a list that is gone.
    QVERIFY(m_dc->cancelSub(id));
    const PriceTickInfo &p = got.first();
    QCOMPARE(p.totalCount, 2);
    QCOMPARE(p.volume, uint64_t(115));
    QCOMPARE(p.maxVolume, uint64_t(100));
    // Sent as 12.0 and passed on unscaled, unlike the level prices, which come in thousandths.
    QCOMPARE(p.preClosePrice, 12.0);
    QCOMPARE(p.items.size(), 2);
    QCOMPARE(p.items[0].price, 12.345000267028809); // the single-precision quotient
    QCOMPARE(p.items[0].totalVolume, uint64_t(15));
    // 60 bought and 40 sold.
    QCOMPARE(p.items[1].totalVolume, uint64_t(100));
}

// Search type 4 goes out as ChineseQuery. The peer prints the search word as readable characters,
// so the expected text needs no octal escapes.
void tst_QuoteRequests::codeSearch()
{
    m_family.setReply(15001, reply("QuoteProto.QueryCodeResponse",
                          "ret { err_code: 0 } codes_table { type: \"A\" code: \"sh600000\" name: \"浦发银行\" } "
                          "codes_table { type: \"I\" code: \"sh000001\" name: \"上证指数\" }"));
    QList<QVector<CodeInfo>> got;
    const uint32_t id = m_dc->requestCodeInfo({4, "浦发"}, [&](uint32_t, QVector<CodeInfo> c, int32_t) { got << c; });
    QCOMPARE(frameOf(id, 15001).value("text").toString(), "type: ChineseQuery search_word: \"浦发\"");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    QCOMPARE(got.first().size(), 2);
    QCOMPARE(got.first()[0].name, std::string("浦发银行"));
    QCOMPARE(got.first()[1].type, std::string("I"));
}

// Each code gets one entry, taken from the pre-close of its bar: 10555 becomes 10.555. A code
// whose bar has none still gets its entry, so callers must test the price before using it.
void tst_QuoteRequests::yearPreClose()
{
    m_family.setReply(10030, reply("QuoteProto.YearFirstKLineResponse",
                          "ret { err_code: 0 } klines { kline_type: 1 stock_code: \"sh600000\" kline_info { "
                          "trading_day: 20260102 update_time: 0 upsert_time: 0 high_price: 0 open_price: 0 "
                          "low_price: 0 close_price: 0 volume: 0 turnover: 0 pre_close_price: 10555 avg_price: 0 } } "
                          "klines { kline_type: 1 stock_code: \"sz000001\" kline_info { trading_day: 20260102 "
                          "update_time: 0 upsert_time: 0 high_price: 0 open_price: 0 low_price: 0 close_price: 0 "
                          "volume: 0 turnover: 0 avg_price: 0 } }"));
    QList<QVector<YearPreClosePrice>> got;
    const uint32_t id = m_dc->requestYearPreClosePrice(
        {"sh600000", "sz000001"}, [&](uint32_t, const QVector<YearPreClosePrice> &p, int32_t) { got << p; });
    QCOMPARE(frameOf(id, 10030).value("text").toString(), "stock_codes: \"sh600000\" stock_codes: \"sz000001\"");
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    QCOMPARE(got.first().size(), 2);
    QCOMPARE(got.first()[0].preClosePrice, 10.555);
    QCOMPARE(got.first()[1].code, std::string("sz000001"));
    QCOMPARE(got.first()[1].preClosePrice, DBL_MAX); // the bar carries no pre-close
}

// Four subscriptions overlap on purpose: a and b hold sh600000, c holds sz000001, and d holds both
// of these and sh600036. One push must reach each callback once, cut down to its own codes and
// converted to its own record type. The cancels then show that a code is given up at the server
// only when its last holder leaves.
void tst_QuoteRequests::quoteSubscriptionsAndPushes()
{
    QList<DynaDelivery> first, second, other, fields;
    ReqOptionalDynaInfo a;
    a.codes = {"sh600000"};
    a.recordType = 2;
    ReqOptionalDynaInfo b = a;
    b.recordType = 3;
    ReqOptionalDynaInfo c;
    c.codes = {"sz000001"};
    c.recordType = 0;
    ReqOptionalDynaInfo d;
    d.codes = {"sz000001", "sh600036", "sh600000"};
    d.recordType = 100;
    d.fieldIds = {3};
    d.sortField = 3;
    d.isDesc = false;
    const uint32_t idA = m_dc->subOptionalDyna(a, [&](uint32_t i, char *r, int32_t n, int32_t e) {
        first << readRecords(2, i, r, n, e);
    });
    const uint32_t idB = m_dc->subOptionalDyna(b, [&](uint32_t i, char *r, int32_t n, int32_t e) {
        second << readRecords(3, i, r, n, e);
    });
    const uint32_t idC = m_dc->subOptionalDyna(c, [&](uint32_t i, char *r, int32_t n, int32_t e) {
        other << readRecords(0, i, r, n, e);
    });
    const uint32_t idD = m_dc->subOptionalDyna(d, [&](uint32_t i, char *r, int32_t n, int32_t e) {
        fields << readRecords(100, i, r, n, e);
    });
    const QString subscribe = QStringLiteral("state: 1 stocks { stock_code: \"sh600000\" ptype: PublishType_stock_block_quote }");
    QCOMPARE(frameOf(idA, 17001).value("text").toString(), subscribe);
    // The second subscription sends sh600000 again although the first already holds it; only
    // cancels are held back by the count.
    QCOMPARE(frameOf(idB, 17001).value("text").toString(), subscribe);
    QCOMPARE(frameOf(idD, 17001).value("text").toString(),
             "state: 1 stocks { stock_code: \"sz000001\" ptype: PublishType_stock_block_quote } "
             "stocks { stock_code: \"sh600036\" ptype: PublishType_stock_block_quote } "
             "stocks { stock_code: \"sh600000\" ptype: PublishType_stock_block_quote }");

    // A push (sequence 0) of quotes of every code, and of one nobody holds.
    m_family.command(QJsonObject{
        {"op", "send"}, {"cmd", 17001}, {"seq", 0},
        {"reply", reply("QuoteProto.PublishResponse",
                        "ret { err_code: 0 } " + quoteArray("quote_arr")
                            + " quote_arr { stock_code: \"sh601988\" stk_base { last_pice: 4000 } }")}});
    QTRY_VERIFY_WITH_TIMEOUT(!first.isEmpty() && !second.isEmpty() && !other.isEmpty() && !fields.isEmpty(),
                             kEventTimeoutMs);
    // The wait above ends with the first delivery to each callback; this pause lets a repeated one
    // arrive, so the size checks below mean exactly one.
    quiet();
    QCOMPARE(first.size(), 1);
    // A push answers no request, so the callback sees id 0 and not the id of its subscription.
    QCOMPARE(first[0].id, 0u);
    QCOMPARE(first[0].codes, std::vector<std::string>{"sh600000"});
    QCOMPARE(first[0].lastPrices[0], 12.35);
    QVERIFY(near(first[0].rates[0], 2.9166666666666665));
    QCOMPARE(second.size(), 1);
    QCOMPARE(second[0].codes, std::vector<std::string>{"sh600000"});
    QCOMPARE(other.size(), 1);
    QCOMPARE(other[0].codes, std::vector<std::string>{"sz000001"});
    QCOMPARE(other[0].lastPrices[0], 10.56);
    QCOMPARE(fields.size(), 1);
    // Sorted by field 3, the last price: 10.56, 12.35, 33.33.
    QCOMPARE(fields[0].codes, (std::vector<std::string>{"sz000001", "sh600000", "sh600036"})); // ascending
    QCOMPARE(fields[0].fields[0].value(3).toDouble(), 10.56);

    // Two subscriptions hold sh600000 (three with d): cancelling one sends no
    // cancel item for it.
    QVERIFY(m_dc->cancelSub(idA));
    quiet();
    // The one frame is the original subscribe; b and d still hold the code.
    QCOMPARE(m_family.framesOf(idA, 17001), 1);
    QVERIFY(m_dc->cancelSub(idB));
    quiet();
    // Now d is the only holder left of sh600000, so still no cancel goes out.
    QCOMPARE(m_family.framesOf(idB, 17001), 1);
    QVERIFY(m_dc->cancelSub(idD));
    // Two frames under one id: the subscribe and now the cancel, which reuses the subscription's
    // id as its sequence.
    QTRY_COMPARE_WITH_TIMEOUT(m_family.framesOf(idD, 17001), 2, kEventTimeoutMs);
    QJsonObject cancel;
    // Both frames of d match this id. The loop keeps the last match, which is the cancel, as it
    // was sent after the subscribe.
    for (const QJsonObject &e : m_peer->frames(-1, 17001)) {
        if (uint32_t(e.value("seq").toDouble()) == idD)
            cancel = e;
    }
    // sz000001 is missing from the list because c still holds it; the other two have lost their
    // last holder.
    QCOMPARE(cancel.value("text").toString(),
             "state: 2 stocks { stock_code: \"sh600036\" ptype: PublishType_stock_block_quote } "
             "stocks { stock_code: \"sh600000\" ptype: PublishType_stock_block_quote }");
    QVERIFY(m_dc->cancelSub(idC));
    // c was the last holder of sz000001, so this cancel does reach the server.
    QTRY_COMPARE_WITH_TIMEOUT(m_family.framesOf(idC, 17001), 2, kEventTimeoutMs);
    QVERIFY(!m_dc->cancelSub(idC));

    // Nobody holds a quote any more: a push reaches no callback.
    const int before = first.size() + second.size() + other.size() + fields.size();
    m_family.command(QJsonObject{{"op", "send"}, {"cmd", 17001}, {"seq", 0},
                            {"reply", reply("QuoteProto.PublishResponse",
                                            "ret { err_code: 0 } " + quoteArray("quote_arr"))}});
    quiet();
    QCOMPARE(first.size() + second.size() + other.size() + fields.size(), before);
}

// A pushed K-line must match a subscription in both code and type. Of the five callbacks set up
// here, the first and fourth fit the push; the others differ in type, in code, or in being a
// one-shot request.
void tst_QuoteRequests::kLineSubscriptionsAndPushes()
{
    QList<QPair<uint32_t, int>> got; // pushes: (subscription, bars)
    // Makes a callback that notes which subscription it belongs to, since a push arrives with id 0
    // and does not say. Deliveries with another id, such as the answer to the one-shot request,
    // are not recorded.
    auto record = [&got](uint32_t which) {
        return [&got, which](uint32_t id, DataKLine *series, int32_t) {
            if (id == 0)
                got << qMakePair(which, series->bars.size());
        };
    };
    const uint32_t five = m_dc->subKline({"sh600000", 5, 0, 0, false}, record(1));
    const uint32_t six = m_dc->subKline({"sh600000", 6, 0, 0, false}, record(2));
    // This code begins with the whole of sh600000, so a match by prefix instead of equality would
    // wrongly deliver the push here.
    const uint32_t otherCode = m_dc->subKline({"sh6000001", 5, 0, 0, false}, record(3));
    // A time K-line subscription is registered at the server as an ordinary K-line of its type, 5,
    // and so gets the same pushes as the first subscription.
    const uint32_t time = m_dc->subTimeKline({"sh600000", 5, 0}, record(4));
    const uint32_t oneShot = m_dc->requestKline({"sh600000", 5, 0, 0, false}, record(5));
    QCOMPARE(frameOf(five, 17001).value("text").toString(),
             "state: 1 stocks { stock_code: \"sh600000\" ptype: PublishType_stock_block_kline kline_type: 5 }");
    QCOMPARE(frameOf(time, 17001).value("text").toString(),
             "state: 1 stocks { stock_code: \"sh600000\" ptype: PublishType_stock_block_kline kline_type: 5 }");
    QVERIFY(!frameOf(oneShot, 10005).isEmpty());
    QVERIFY(!frameOf(six, 17001).isEmpty());
    QVERIFY(!frameOf(otherCode, 17001).isEmpty());
    quiet();
    QVERIFY(got.isEmpty()); // a subscription asks for no history

    // Sequence 0 marks the frame as a push, though it uses the command number of a K-line reply.
    m_family.command(QJsonObject{{"op", "send"}, {"cmd", 10005}, {"seq", 0},
                            {"reply", reply("QuoteProto.GetKLineResponse",
                                            QStringLiteral("ret { err_code: 0 } stock_code: \"sh600000\" kline_type: 5 ")
                                                + QString::fromUtf8(kKLineBars))}});
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, kEventTimeoutMs);
    quiet();
    // The two matching subscriptions each get both bars, in the order in which they subscribed.
    // The pause before this would have let a delivery to the wrong callback come in.
    QCOMPARE(got, (QList<QPair<uint32_t, int>>{{1, 2}, {4, 2}}));

    for (uint32_t id : {five, six, otherCode, time})
        QVERIFY(m_dc->cancelSub(id));
    // Every K-line cancel goes to the server.
    QTRY_COMPARE_WITH_TIMEOUT(m_family.framesOf(six, 17001), 2, kEventTimeoutMs);
    // This one shares its code and type with the first subscription, yet its cancel is sent as
    // well, unlike quotes, where shared codes are counted.
    QTRY_COMPARE_WITH_TIMEOUT(m_family.framesOf(time, 17001), 2, kEventTimeoutMs);
}

// A reply with an error still calls back: the caller gets the server's code along with a series
// that has no bars, and the message text is read from the controller.
void tst_QuoteRequests::serverErrorReachesTheCallback()
{
    m_family.setReply(10005, reply("QuoteProto.GetKLineResponse", "ret { err_code: 7 err_msg: \"busy\" } stock_code: \"sh600000\""));
    QList<int32_t> errs;
    QList<int> sizes;
    // The series is used without a null check, so this also shows that an object is passed when
    // the request has failed.
    m_dc->requestKline({"sh600000", 5, 0, 0, false}, [&](uint32_t, DataKLine *series, int32_t err) {
        errs << err;
        sizes << series->bars.size();
    });
    QTRY_COMPARE_WITH_TIMEOUT(errs.size(), 1, kEventTimeoutMs);
    QCOMPARE(errs.first(), 7);
    QCOMPARE(sizes.first(), 0);
    QCOMPARE(m_dc->errString(), std::string("busy"));
}

QTEST_GUILESS_MAIN(tst_QuoteRequests)
#include "tst_quoterequests.moc"

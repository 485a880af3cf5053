/*
 * Checks the wire form of the quote requests by letting protoc read the serialized bytes back as
 * text. requests_data() calls the builder and stores each request's bytes next to the expected
 * text; requests() decodes them and compares the whole line, so a missing, extra or misplaced
 * field fails the row. The mask rows cover how the record type and the two optional mask words
 * decide what is asked for. subscriptionCounts() works without protoc and checks which codes a
 * subscribe or cancel reports back.
 */
#include "../quotefixtures/protocfixture.h"

#include "requestsender/commandtable.h"
#include "requestsender/quoterequestbuilder.h"
#include "requestsender/quotesubscriptioncounts.h"

#include <QtTest>

using namespace VornData;
namespace B = QuoteRequestBuilder;

// Qt Test keeps column values by meta type, so std::string must be declared before it can be a
// column.
Q_DECLARE_METATYPE(std::string)

namespace {

// Marks a mask word as absent. It is not the same as 0, which counts as a given mask and replaces
// the default.
constexpr uint64_t kNotGiven = kMaskNotGiven;

// protoc's reading of the bytes on one line.
QString decodedOneLine(const QString &type, const std::string &bytes)
{
    QString error;
    const QByteArray text = ProtocFixture::decode(type, QByteArray::fromStdString(bytes), &error);
    // The failure is returned as text, so the comparison in requests() fails and shows protoc's
    // own message.
    if (!error.isEmpty())
        return QStringLiteral("protoc error: ") + error;
    QStringList parts;
    // protoc prints one field per line and indents nested ones. Trimmed and joined, a nested mask
    // reads "msg_mask { mask: 5 }"; the empty piece after the last newline is skipped, and a
    // message without fields gives an empty string.
    for (const QByteArray &line : text.split('\n')) {
        if (!line.trimmed().isEmpty())
            parts << QString::fromUtf8(line.trimmed());
    }
    return parts.join(QLatin1Char(' '));
}

// The fields set here are the same for every batch row and match batchHead: filter 2 prints as
// MarketSH and sort field 6 as rise_fall_rate. Change them together.
ReqBatchDynaInfo batch(int recordType, uint64_t mask, uint64_t mask2)
{
    ReqBatchDynaInfo r;
    r.filter = 2;
    r.filterDetail = "bk0475";
    r.sortField = 6;
    r.isDesc = true;
    r.index = 20;
    r.count = 50;
    r.recordType = recordType;
    r.mask = mask;
    r.mask2 = mask2;
    return r;
}

// The field ids are set to show that they stay off the wire: none of the expected texts has them.
ReqOptionalDynaInfo optional(std::list<std::string> codes, int recordType, uint64_t mask, uint64_t mask2)
{
    ReqOptionalDynaInfo r;
    r.codes = std::move(codes);
    r.recordType = recordType;
    r.mask = mask;
    r.mask2 = mask2;
    r.fieldIds = {3, 6, 35};
    return r;
}

} // namespace

class tst_QuoteRequestBuilder : public QObject
{
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
    void subscriptionCounts();
};

void tst_QuoteRequestBuilder::requests_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<QString>("expected");

    const QString batchHead = QStringLiteral(
        "filter: MarketSH filter_detail: \"bk0475\" sort_field: rise_fall_rate is_desc: true index: 20 "
        "count_range: 50 ");
    QTest::newRow("batch, stock record default mask")
        << "BatchGetStockRequest" << B::batchGetStockRequest(batch(3, kNotGiven, kNotGiven)).SerializeAsString()
        << batchHead + "msg_mask { mask: 218226498055266163 }";
    // All 64 bits set is 2^64 - 1 = 18446744073709551615.
    QTest::newRow("batch, full record: all bits")
        << "BatchGetStockRequest" << B::batchGetStockRequest(batch(0, kNotGiven, kNotGiven)).SerializeAsString()
        << batchHead + "msg_mask { mask: 18446744073709551615 }";
    QTest::newRow("batch, type 7 sends mask 0")
        << "BatchGetStockRequest" << B::batchGetStockRequest(batch(7, kNotGiven, kNotGiven)).SerializeAsString()
        << batchHead + "msg_mask { mask: 0 }";
    QTest::newRow("batch, type 100 has no default")
        << "BatchGetStockRequest" << B::batchGetStockRequest(batch(100, kNotGiven, kNotGiven)).SerializeAsString()
        << batchHead + "msg_mask { mask: 0 }";
    // The given 0 must survive; falling back would send record type 3's default,
    // 218226498055266163.
    QTest::newRow("batch, mask 0 given, no mask2")
        << "BatchGetStockRequest" << B::batchGetStockRequest(batch(3, 0, kNotGiven)).SerializeAsString()
        << batchHead + "msg_mask { mask: 0 }";
    // Giving either word switches the default off, so mask itself is left out here.
    QTest::newRow("batch, only mask2")
        << "BatchGetStockRequest" << B::batchGetStockRequest(batch(3, kNotGiven, 5)).SerializeAsString()
        << batchHead + "msg_mask { mask2: 5 }";
    QTest::newRow("batch, both words")
        << "BatchGetStockRequest" << B::batchGetStockRequest(batch(3, 9, 5)).SerializeAsString()
        << batchHead + "msg_mask { mask: 9 mask2: 5 }";
    // Numbers outside the enums must still reach the server. protoc cannot name them, so it prints
    // them as raw field numbers after the known fields, and -3 appears as an unsigned 64-bit
    // value, 2^64 - 3. The partial serialization does not insist on required fields.
    ReqBatchDynaInfo odd = batch(2, kNotGiven, kNotGiven);
    odd.filter = 999;
    odd.sortField = -3;
    QTest::newRow("batch, numbers the schema does not name")
        << "BatchGetStockRequest" << B::batchGetStockRequest(odd).SerializePartialAsString()
        << "filter_detail: \"bk0475\" is_desc: true index: 20 count_range: 50 msg_mask { mask: 70677998682385 } "
           "1: 999 3: 18446744073709551613";

    QTest::newRow("code list, codes in order, plate default")
        << "StockOptionalRequest"
        << B::stockOptionalRequest(optional({"sh600000", "sz000001", "bk0475"}, 4, kNotGiven, kNotGiven))
               .SerializeAsString()
        << "stock_code: \"sh600000\" stock_code: \"sz000001\" stock_code: \"bk0475\" "
           "msg_mask { mask: 1075082813329685 }";
    QTest::newRow("code list, type 100 fixed mask")
        << "StockOptionalRequest"
        << B::stockOptionalRequest(optional({"sh600000"}, 100, kNotGiven, kNotGiven)).SerializeAsString()
        << "stock_code: \"sh600000\" msg_mask { mask: 218226498055266163 }";
    // Without codes the request still carries the default mask of its record type.
    QTest::newRow("code list empty still asks")
        << "StockOptionalRequest" << B::stockOptionalRequest(optional({}, 5, kNotGiven, kNotGiven)).SerializeAsString()
        << "msg_mask { mask: 69393 }";
    QTest::newRow("code list, only mask2")
        << "StockOptionalRequest" << B::stockOptionalRequest(optional({"sh600000"}, 100, kNotGiven, 1)).SerializeAsString()
        << "stock_code: \"sh600000\" msg_mask { mask2: 1 }";

    QTest::newRow("k-line") << "GetKLineRequest"
                            << B::kLineRequest({"sh600000", 5, 1797400000, 300, false}).SerializeAsString()
                            << "stock_name: \"sh600000\" kline_type: 5 start_time: 1797400000 count: 300 "
                               "is_desc: false";
    // The 99 passed as the type must not appear, while a start time of 0 is written out.
    QTest::newRow("time k-line, no type on the wire")
        << "GetTimeKLineRequest" << B::timeKLineRequest({"sz000001", 99, 0}).SerializeAsString()
        << "stock_name: \"sz000001\" start_time: 0";
    QTest::newRow("ticks, all five") << "GetZhubiRequest"
                                     << B::zhubiRequest({"sh600000", 93000, 20, true, 2}).SerializeAsString()
                                     << "stock_code: \"sh600000\" update_time: 93000 count: 20 is_desc: true "
                                        "zb_type: zhubi_type_money";
    // Zeros are sent explicitly. Type 0 has no name in the schema, so it prints as field number 5.
    QTest::newRow("ticks, zero type still sent") << "GetZhubiRequest"
                                                 << B::zhubiRequest({"sh600000", 0, 0, false, 0}).SerializeAsString()
                                                 << "stock_code: \"sh600000\" update_time: 0 count: 0 "
                                                    "is_desc: false 5: 0";
    QTest::newRow("price ticks") << "GetFenJiaRequest" << B::fenJiaRequest({"sh600000", 3, 40}).SerializeAsString()
                                 << "stock_code: \"sh600000\" index: 3 count: 40";
    QTest::newRow("year pre-close") << "YearFirstKLineRequest"
                                    << B::yearFirstKLineRequest({"sz000001", "sh600000"}).SerializeAsString()
                                    << "stock_codes: \"sz000001\" stock_codes: \"sh600000\"";
    // protoc escapes bytes outside ASCII in octal: the two characters are six UTF-8 bytes, the
    // first three being 346 265 246.
    QTest::newRow("code search, no code type")
        << "QueryCodeRequest" << B::queryCodeRequest({4, "浦发"}).SerializeAsString()
        << "type: ChineseQuery search_word: \"\\346\\265\\246\\345\\217\\221\"";
    QTest::newRow("rise-fall") << "GetStockRiseFallInfoRequest"
                               << B::stockRiseFallInfoRequest("bk0475").SerializeAsString()
                               << "stock_code: \"bk0475\"";
    // A request without fields serializes to no bytes and decodes to the empty string.
    QTest::newRow("time") << "GetTimeRequest" << B::timeRequest().SerializeAsString() << "";
    QTest::newRow("k-line publish") << "PublishRequest"
                                    << B::klinePublishRequest("sh600000", 5, QuoteCommand::kPublishSubscribe).SerializeAsString()
                                    << "state: 1 stocks { stock_code: \"sh600000\" ptype: "
                                       "PublishType_stock_block_kline kline_type: 5 }";
    // A cancel differs from a subscribe in its state, 2 instead of 1. Each code gets its own
    // entry, and a quote entry has no K-line type.
    QTest::newRow("quote publish cancel")
        << "PublishRequest" << B::stockPublishRequest({"sh600000", "sz000001"}, QuoteCommand::kPublishCancel).SerializeAsString()
        << "state: 2 stocks { stock_code: \"sh600000\" ptype: PublishType_stock_block_quote } "
           "stocks { stock_code: \"sz000001\" ptype: PublishType_stock_block_quote }";
}

void tst_QuoteRequestBuilder::requests()
{
    QFETCH(QString, type);
    QFETCH(std::string, bytes);
    QFETCH(QString, expected);
    QCOMPARE(decodedOneLine(type, bytes), expected);
}

// subscribe() reports back every code it was given, held already or not, while cancel() reports
// only those whose last holder is gone. Here sh600000 goes from 2 to 1, which reports nothing, and
// then to 0, which reports it.
void tst_QuoteRequestBuilder::subscriptionCounts()
{
    QuoteSubscriptionCounts counts;
    using Codes = std::list<std::string>;
    QCOMPARE(counts.subscribe({"sh600000", "sz000001"}), (Codes{"sh600000", "sz000001"}));
    QCOMPARE(counts.subscribe({"sh600000"}), (Codes{"sh600000"}));
    QCOMPARE(counts.count("sh600000"), 2);
    // Still held by the other subscription.
    QCOMPARE(counts.cancel({"sh600000"}), Codes{});
    // sh999999 was never subscribed, so it is passed over and not reported.
    QCOMPARE(counts.cancel({"sh600000", "sz000001", "sh999999"}), (Codes{"sh600000", "sz000001"}));
    QVERIFY(counts.isEmpty());
    QCOMPARE(counts.cancel({"sh600000"}), Codes{});

    // clear() drops the holds without reporting them, so a later cancel finds nothing to give up.
    counts.subscribe({"sh600000"});
    counts.clear();
    QCOMPARE(counts.cancel({"sh600000"}), Codes{});
}

QTEST_GUILESS_MAIN(tst_QuoteRequestBuilder)
#include "tst_quoterequestbuilder.moc"

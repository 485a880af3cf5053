// The reply dispatcher's rows for quotes, K-lines and ticks: frames whose
// bodies protoc wrote reach the right receive slot with the converted records.
#include "../quotefixtures/protocfixture.h"

#include "clientsocket/pack.h"
#include "markettime.h"
#include "packetprocessor/responsereciever.h"

#include <QtTest>

using namespace VornData;

namespace {

// 2026-12-17 00:00 in exchange time.
constexpr qint64 kDayStartSecs = 1797436800;

// Seconds since the epoch for a time on the test day: at(9, 15, 3) is kDayStartSecs + 32400 + 900
// + 3 = 1797470103.
constexpr qint64 at(int h, int m, int s)
{
    return kDayStartSecs + h * 3600 + m * 60 + s;
}

// Builds a packet as if it had come off the socket. A text that protoc rejects only logs a warning
// and leaves the body empty, so look for that warning first when a test misses its records.
Pack_ frame(quint16 cmd, quint32 seq, const QString &type, const QByteArray &text)
{
    Pack_ pack;
    pack.cmd = cmd;
    pack.seq = seq;
    QString error;
    pack.body = ProtocFixture::encode(type, text, &error);
    if (!error.isEmpty())
        qWarning("fixture: %s", qPrintable(error));
    return pack;
}

// Stands in for the receivers of converted records and keeps whatever each callback is given,
// paired with the request id. recordType is the answer the dispatcher gets when it asks how a
// batch reply is to be converted; a test changes it before dispatching.
struct Slots
{
    QList<QPair<ServiceType, quint32>> maskQueries;
    int recordType = 2;
    QList<QPair<quint32, int>> batch;
    std::vector<SLStock> slStocks;
    QList<QPair<quint32, QVector<Str_Stock>>> optional;
    QList<QPair<quint32, KlineInfo>> klines, timeKlines, bidKlines;
    QList<QPair<quint32, Zhubi>> ticks;
    QList<QPair<quint32, PriceTickInfo>> priceTicks;

    // The lambdas hold this object's address, so it has to stay alive and in place for as long as
    // the table may be called.
    RecvCallBackTable table()
    {
        RecvCallBackTable t;
        t.getMask = [this](ServiceType type, quint32 id) {
            maskQueries << qMakePair(type, id);
            return recordType;
        };
        t.recvBatchDyna = [this](const quint32 &id, char *records, int count) {
            batch << qMakePair(id, count);
            // The records arrive as untyped bytes, and they are an array of SLStock only for
            // record type 2; reading them so for another type would misread memory. The rows are
            // copied so the checks made after dispatch() do not depend on the array.
            if (recordType == 2) {
                const auto *r = reinterpret_cast<const SLStock *>(records);
                slStocks.assign(r, r + count);
            }
        };
        t.recvOptionalDyna = [this](const quint32 &id, const QVector<Str_Stock> &q) { optional << qMakePair(id, q); };
        t.recvKline = [this](const quint32 &id, const KlineInfo &k) { klines << qMakePair(id, k); };
        t.recvTimeKline = [this](const quint32 &id, const KlineInfo &k) { timeKlines << qMakePair(id, k); };
        t.recvBidKline = [this](const quint32 &id, const KlineInfo &k) { bidKlines << qMakePair(id, k); };
        t.recvTick = [this](const quint32 &id, const Zhubi &z) { ticks << qMakePair(id, z); };
        t.recvPriceTickInfo = [this](quint32 id, const PriceTickInfo &p) { priceTicks << qMakePair(id, p); };
        return t;
    }
};

// One auction snapshot. Only the first volume and upsert_time vary: the time decides whether the
// row is kept, and the volume tells which row a resulting bar came from. update_time is the same
// in each row, so it cannot be what separates them.
QByteArray bidRow(qint64 upsert, int volume1)
{
    return QStringLiteral("stk { base_info { stock_code: \"sh600000\" bidding_price: 12340 update_time: 92000 "
                          "bidding_volume1: %1 } last_pice: 12300 rate: 0.0125 pre_close_price: 12000 "
                          "upsert_time: %2 }\n")
        .arg(volume1)
        .arg(upsert)
        .toUtf8();
}

} // namespace

// Each test feeds packets straight into ResponseReciever::dispatch() and then reads the Slots,
// with no socket involved. Delivery is synchronous, so the checks follow the call directly.
class tst_QuoteReplies : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void batchQuotesAskTheRecordType();
    void batchQuotesOfUnusableRecordTypes_data();
    void batchQuotesOfUnusableRecordTypes();
    void quoteListsAndPublishes();
    void kLinesAndTicks();
    void auctionKLineKeepsTheOpeningAuction();
    void priceTicks();
    void unreadableBodyIsNotSuccess();

private:
    ResponseReciever *m_reciever = nullptr;
    Slots *m_slots = nullptr;
};

// Runs before every test function and every data row, so recorded calls and the receiver's error
// state start fresh each time.
void tst_QuoteReplies::init()
{
    m_reciever = new ResponseReciever;
    m_slots = new Slots;
    m_reciever->setRecvCallBack(m_slots->table());
}

// The receiver goes first because its callbacks point into the slots. The clock is global to the
// process, so the one set by the auction test is cleared here, where it happens even if that test
// stopped at a failed check.
void tst_QuoteReplies::cleanup()
{
    delete m_reciever;
    delete m_slots;
    MarketTime::setClock({});
}

// The dispatcher asks once, with the request's id, which record type to build. The delivered count
// is 3, the number of rows, and not the 99 of total_cnt; the error code 3 is kept but does not
// hold back the rows.
void tst_QuoteReplies::batchQuotesAskTheRecordType()
{
    m_reciever->dispatch(frame(10003, 41, "BatchGetStockResponse",
                               "ret { err_code: 3 err_msg: \"partial\" } total_cnt: 99 "
                               "stk { stock_code: \"sh600000\" stock_name: \"a\" stk_base { last_pice: 12345 "
                               "pre_close_price: 12000 } } stk { stock_code: \"sz000001\" stock_name: \"b\" } "
                               "stk { stock_code: \"sh600036\" stock_name: \"c\" }"));
    QCOMPARE(m_slots->maskQueries, (QList<QPair<ServiceType, quint32>>{{ServiceRequestBatchDyna, 41u}}));
    QCOMPARE(m_slots->batch, (QList<QPair<quint32, int>>{{41u, 3}}));
    // 12345 thousandths are rounded to hundredths, half away from zero: 1234.5 becomes 1235, hence
    // 12.35.
    QCOMPARE(m_slots->slStocks[0].lastPrice, 12.35);
    QCOMPARE(m_slots->slStocks[2].code, std::string("sh600036"));
    QCOMPARE(m_reciever->m_errCode, 3);
    QCOMPARE(m_reciever->m_errString, std::string("partial"));

    // No rows: the slot still hears of the reply.
    m_reciever->dispatch(frame(10003, 42, "BatchGetStockResponse", "ret { err_code: 0 }"));
    QCOMPARE(m_slots->batch.last(), qMakePair(42u, 0));
}

void tst_QuoteReplies::batchQuotesOfUnusableRecordTypes_data()
{
    QTest::addColumn<int>("recordType");
    QTest::newRow("request unknown") << -1;
    QTest::newRow("full quote") << 0;
    QTest::newRow("index") << 5;
    QTest::newRow("field values") << 100;
}

// With these record types the reply is dropped: the type is asked for once, yet the batch callback
// is not called.
void tst_QuoteReplies::batchQuotesOfUnusableRecordTypes()
{
    QFETCH(int, recordType);
    m_slots->recordType = recordType;
    m_reciever->dispatch(frame(10003, 43, "BatchGetStockResponse",
                               "ret { err_code: 6 } stk { stock_code: \"sh600000\" }"));
    QCOMPARE(m_slots->maskQueries.size(), 1);
    QVERIFY(m_slots->batch.isEmpty());
    QCOMPARE(m_reciever->m_errCode, 6); // set before the drop
}

void tst_QuoteReplies::quoteListsAndPublishes()
{
    m_reciever->dispatch(frame(10004, 7, "StockOptionalResponse",
                               "ret { err_code: 0 } stk { stock_code: \"sh600000\" stk_base { last_pice: 12345 "
                               "pre_close_price: 12000 } } stk { stock_code: \"sz000001\" }"));
    m_reciever->dispatch(frame(10004, 8, "StockOptionalResponse", "ret { err_code: 0 }"));
    // This publish has a money row but no quote row, so the optional callback must not run; that
    // is why four frames give three deliveries.
    m_reciever->dispatch(frame(17001, 0, "PublishResponse", "ret { err_code: 0 } money_arr { stock_code: \"x\" }"));
    m_reciever->dispatch(frame(17001, 0, "PublishResponse",
                               "ret { err_code: 0 } quote_arr { stock_code: \"sh600036\" stk_base { "
                               "last_pice: 33330 } }"));
    QCOMPARE(m_slots->optional.size(), 3);
    QCOMPARE(m_slots->optional[0].first, 7u);
    QCOMPARE(m_slots->optional[0].second.size(), 2);
    QCOMPARE(m_slots->optional[0].second[0].lastPrice, 12.35);
    QCOMPARE(m_slots->optional[1].first, 8u); // an empty list is still delivered
    QVERIFY(m_slots->optional[1].second.isEmpty());
    // A publish without quotes delivers nothing; a push goes on with id 0.
    QCOMPARE(m_slots->optional[2].first, 0u);
    QCOMPARE(m_slots->optional[2].second[0].code, std::string("sh600036"));
}

// Commands 10005, 10009 and 10006 each have their own callback, and the units differ between them:
// K-line volume is turned from shares into hands, tick volume stays in shares.
void tst_QuoteReplies::kLinesAndTicks()
{
    // The average price of 0 is deliberate: the converter then takes the close, 10250 thousandths,
    // which gives the 10.25 checked below.
    const QByteArray bar = "kline_info { trading_day: 1 update_time: 2 upsert_time: 3 high_price: 4 open_price: 5 "
                           "low_price: 6 close_price: 10250 volume: 12350 turnover: 8 pre_close_price: 9 "
                           "avg_price: 0 }";
    m_reciever->dispatch(frame(10005, 0, "GetKLineResponse",
                               "ret { err_code: 0 } stock_code: \"sh600000\" kline_type: 5 " + bar));
    m_reciever->dispatch(frame(10009, 12, "GetTimeKLineResponse", "ret { err_code: 0 } stock_code: \"sz000001\" " + bar + bar));
    m_reciever->dispatch(frame(10006, 13, "GetZhubiResponse",
                               "ret { err_code: 0 } total_count: 9 zhubi_info { trading_day: 1 price: 12345 "
                               "volume: 12350 access_way: 2 update_time: 3 turnover: 1500 }"));
    QCOMPARE(m_slots->klines.size(), 1);
    QCOMPARE(m_slots->klines[0].first, 0u);
    QCOMPARE(m_slots->klines[0].second.klineType, 5);
    QCOMPARE(m_slots->klines[0].second.stockCode, std::string("sh600000"));
    // 12350 shares are 123.5 hands, rounded up to 124.
    QCOMPARE(m_slots->klines[0].second.bars[0].volume, uint64_t(124));
    QCOMPARE(m_slots->klines[0].second.bars[0].avgPrice, 10.25);
    QCOMPARE(m_slots->timeKlines.size(), 1);
    QCOMPARE(m_slots->timeKlines[0].second.klineType, 0); // absent: the wire default
    QCOMPARE(m_slots->timeKlines[0].second.bars.size(), 2);
    QCOMPARE(m_slots->ticks.size(), 1);
    QCOMPARE(m_slots->ticks[0].second.totalCount, 9);
    // A tick price keeps its third decimal, unlike the 12.35 that a quote makes of the same 12345.
    QCOMPARE(m_slots->ticks[0].second.items[0].price, 12.345);
    QCOMPARE(m_slots->ticks[0].second.items[0].volume, uint64_t(12350));
}

// The auction window includes both ends, 9:15:03 and 9:25:03. The five snapshots lie one second
// before it, on its start, inside, on its end and one second after it, so the middle three become
// bars.
void tst_QuoteReplies::auctionKLineKeepsTheOpeningAuction()
{
    QByteArray text = "ret { err_code: 0 } stock_code: \"sh600000\"\n";
    const qint64 times[] = {at(9, 15, 2), at(9, 15, 3), at(9, 20, 0), at(9, 25, 3), at(9, 25, 4)};
    for (int i = 0; i < 5; ++i)
        text += bidRow(times[i], 100 + i);
    // The volumes are 100 to 104 in row order; the first bar's 101 shows that the row at index 0
    // was the one left out.
    m_reciever->dispatch(frame(10015, 21, "GetBiddingQuoteKlineResponse", text));
    QCOMPARE(m_slots->bidKlines.size(), 1);
    const KlineInfo &info = m_slots->bidKlines[0].second;
    QCOMPARE(m_slots->bidKlines[0].first, 21u);
    QCOMPARE(info.klineType, kUnsetInt);
    QCOMPARE(info.bars.size(), 3);
    QCOMPARE(info.bars[0].upsertTime, uint32_t(at(9, 15, 3)));
    QCOMPARE(info.bars[1].upsertTime, uint32_t(at(9, 20, 0)));
    QCOMPARE(info.bars[2].upsertTime, uint32_t(at(9, 25, 3)));
    QCOMPARE(info.bars[0].volume, uint64_t(101));
    QCOMPARE(info.bars[0].avgPrice, 12.34);
    // The bar's open price carries the snapshot's rate. It went through single precision, so it
    // equals 0.0125f widened to double and not the double 0.0125.
    QCOMPARE(info.bars[0].openPrice, double(0.0125f));

    // No snapshots: today's window, no bars.
    MarketTime::setClock([] { return at(10, 0, 0) * 1000; });
    // The clock set just before returns milliseconds, hence the factor 1000. The reply without
    // rows is still delivered, so a waiting caller hears of it.
    m_reciever->dispatch(frame(10015, 22, "GetBiddingQuoteKlineResponse", "ret { err_code: 0 }"));
    QCOMPARE(m_slots->bidKlines.size(), 2);
    QVERIFY(m_slots->bidKlines[1].second.bars.isEmpty());
    QCOMPARE(m_slots->bidKlines[1].second.klineType, kUnsetInt);
}

// Each price level's total is its buy and sell volume added, 10 + 5 = 15.
void tst_QuoteReplies::priceTicks()
{
    m_reciever->dispatch(frame(10025, 31, "GetFenJiaResponse",
                               "ret { err_code: 0 } total_count: 1 stock_code: \"sh600000\" volume: 15 "
                               "max_volume: 10 pre_close_price: 12.0 fenjia_info { price: 12345 buy_volume: 10 "
                               "sell_volume: 5 }"));
    QCOMPARE(m_slots->priceTicks.size(), 1);
    const PriceTickInfo &p = m_slots->priceTicks[0].second;
    QCOMPARE(m_slots->priceTicks[0].first, 31u);
    QCOMPARE(p.items.size(), 1);
    // The division by 1000 is done in single precision, and widening the quotient exposes its
    // error; 12.345 would not compare equal here.
    QCOMPARE(p.items[0].price, 12.345000267028809);
    QCOMPARE(p.items[0].totalVolume, uint64_t(15));
    QCOMPARE(p.preClosePrice, 12.0);
}

// A body cut short is delivered empty with a client error code, never as
// success, and never crashes a handler.
void tst_QuoteReplies::unreadableBodyIsNotSuccess()
{
    const QByteArray garbage("\x12\xff\xff\xff\xff\x0f\x01", 7);
    for (quint16 cmd : {10003, 10004, 10005, 10006, 10009, 10015, 10025, 17001}) {
        Pack_ pack;
        pack.cmd = cmd;
        pack.seq = 77;
        pack.body = garbage;
        m_reciever->dispatch(pack);
        // Checked after each frame, since the next dispatch overwrites the code.
        QCOMPARE(m_reciever->m_errCode, int(ResponseReciever::kErrorBadReply));
    }
    // Record type 2 is the default of the slots, so the batch callback runs, with a count of 0.
    QCOMPARE(m_slots->batch, (QList<QPair<quint32, int>>{{77u, 0}}));
    // Both 10004 and 17001 use this callback, but only one call is expected: the unreadable
    // publish yields no quotes and therefore no delivery.
    QCOMPARE(m_slots->optional.size(), 1);
    QVERIFY(m_slots->optional[0].second.isEmpty());
    QCOMPARE(m_slots->klines.size(), 1);
    QVERIFY(m_slots->klines[0].second.bars.isEmpty());
    QCOMPARE(m_slots->priceTicks.size(), 1);
    QVERIFY(m_slots->priceTicks[0].second.items.isEmpty());
}

QTEST_GUILESS_MAIN(tst_QuoteReplies)
#include "tst_quotereplies.moc"

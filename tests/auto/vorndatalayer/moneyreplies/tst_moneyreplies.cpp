// The reply dispatcher's rows for money flows, the call auction and abnormal
// movements: frames whose bodies protoc wrote reach the right receive slot
// with the request id, the row count and the total the command calls for;
// unreadable bodies arrive with the bad-reply code.
#include "../quotefixtures/protocfixture.h"

#include "clientsocket/pack.h"
#include "datacontroller/extrequeststore.h"
#include "packetprocessor/responsereciever.h"

#include <QtTest>

using namespace VornData;

namespace {

// One call of a receive slot, boiled down to what the tables compare. A total of -1 stands for a
// slot whose callback has no total, which keeps it apart from a total of 0.
struct Delivery
{
    QString slot;
    quint32 id = 0;
    int rows = -1;
    int total = -1;
    int err = 0;
};

} // namespace

// Each test row goes the same way: init clears the list and installs the callbacks, dispatch is
// given one pack, and the callback that runs adds a Delivery to m_got. The reciever is shared by
// all rows, so nothing recorded for one row may be left for the next.
class tst_MoneyReplies : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void rows_data();
    void rows();
    void unreadableBody_data();
    void unreadableBody();

private:
    RecvCallBackTable table();

    ResponseReciever m_reciever;
    QList<Delivery> m_got;
};

// Each lambda records its own slot name, so a reply that goes to the wrong callback fails on the
// name. The lambdas hold this object's pointer, so the table must not be used after the object is
// gone.
RecvCallBackTable tst_MoneyReplies::table()
{
    // The error code is not an argument of the callbacks, so it is read from the reciever. It must
    // be read while the callback runs, when it belongs to the reply being delivered.
    const auto err = [this] { return m_reciever.m_errCode; };
    RecvCallBackTable t;
    t.recvStockMoney = [=](const quint32 &id, const QVector<Str_MoneyMsg> &m) {
        m_got << Delivery{"money", id, m.size(), -1, err()};
    };
    t.recvBiddingInfo = [=](quint32 id, const BiddingInfo &i) {
        m_got << Delivery{"bidding", id, i.items.size(), i.totalCount, err()};
    };
    t.recvBiddingBlockInfo = [=](quint32 id, const BiddingBlockInfo &i) {
        m_got << Delivery{"biddingBlock", id, i.items.size(), i.totalCount, err()};
    };
    t.recvFundAbnormalInfo = [=](quint32 id, const FundAbnormalInfo &i) {
        m_got << Delivery{"fundAbnormal", id, i.items.size(), i.totalCount, err()};
    };
    t.recvBlockAbnormalInfo = [=](quint32 id, const BlockAbnormalInfo &i) {
        // Rows are counted in plates here, not in the stocks inside them.
        m_got << Delivery{"blockAbnormal", id, i.blocks.size(), i.blockCount, err()};
    };
    t.recvIncDecPosInfo = [=](quint32 id, const QVector<IncrDecPostion> &r) {
        m_got << Delivery{"incDecPos", id, r.size(), -1, err()};
    };
    t.recvMidAbnormalInfo = [=](quint32 id, const MidAbnormalInfo &i) {
        m_got << Delivery{"midAbnormal", id, i.items.size(), i.totalCount, err()};
    };
    t.recvAbnormalBlockInfo = [=](quint32 id, const QVector<Block> &b) {
        m_got << Delivery{"abnormalBlock", id, b.size(), -1, err()};
    };
    return t;
}

// Qt Test calls this before every test function and every data row. Without the clear, the second
// row would find two deliveries and fail the size check.
void tst_MoneyReplies::init()
{
    m_got.clear();
    m_reciever.setRecvCallBack(table());
}

// The commands differ in where the total comes from: the number sent, the rows counted, or
// nothing. Most texts therefore send a total that differs from the row count, or send none, so
// that the sources cannot be mixed up unnoticed.
void tst_MoneyReplies::rows_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("total");

    // The one row with a nonzero err_code. The rows of such a reply are still delivered, along
    // with the server's code.
    QTest::newRow("10007") << 10007 << "MoneyOptionalResponse"
                           << QByteArray("ret { err_code: 3 } stk { stock_code: \"a\" } stk { stock_code: \"b\" }")
                           << "money" << 2 << -1;
    // A total of 40 is sent, but the money callback has no place for it, so -1 is expected.
    QTest::newRow("10008") << 10008 << "BatchGetMoneyResponse"
                           << QByteArray("ret { err_code: 0 } total_cnt: 40 stk { stock_code: \"a\" }") << "money" << 1
                           << -1;
    QTest::newRow("10011 total is the rows") << 10011 << "BiddingOptionalResponse"
                                             << QByteArray("ret { err_code: 0 } stk { } stk { } stk { }") << "bidding"
                                             << 3 << 3;
    QTest::newRow("10012 total sent") << 10012 << "BatchGetBiddingResponse"
                                      << QByteArray("ret { err_code: 0 } total_cnt: 57 stk { }") << "bidding" << 1 << 57;
    // Two rows with a total of 0: this command does not fall back on the row count, as 10011 does
    // above.
    QTest::newRow("10013 total 0") << 10013 << "BiddingBlockOptionalResponse"
                                   << QByteArray("ret { err_code: 0 } stk { } stk { }") << "biddingBlock" << 2 << 0;
    QTest::newRow("10014 total sent") << 10014 << "BatchGetBiddingBlockResponse"
                                      << QByteArray("ret { err_code: 0 } total_cnt: 8 stk { }") << "biddingBlock" << 1
                                      << 8;
    QTest::newRow("10018 total sent") << 10018 << "BatchGetMoneyAbnormalResponse"
                                      << QByteArray("ret { err_code: 0 } total_cnt: 321 stk { } stk { }")
                                      << "fundAbnormal" << 2 << 321;
    QTest::newRow("10018 no total") << 10018 << "BatchGetMoneyAbnormalResponse" << QByteArray("ret { err_code: 0 }")
                                    << "fundAbnormal" << 0 << 0;
    // The 57 that is sent is ignored and the three blocks are counted. The stk nested in the last
    // block does not add to either number.
    QTest::newRow("10019 plates counted") << 10019 << "BlockMoneyAbnoramlResponse"
                                          << QByteArray("ret { err_code: 0 } total_cnt: 57 blocks { } blocks { } "
                                                        "blocks { stk { } }")
                                          << "blockAbnormal" << 3 << 3;
    QTest::newRow("10020 total is the rows") << 10020 << "MoneyAbnormalOptionalResponse"
                                             << QByteArray("ret { err_code: 0 } stk { } stk { } stk { } stk { } stk { }")
                                             << "fundAbnormal" << 5 << 5;
    QTest::newRow("10026") << 10026 << "MoneyFieldLineResponse" << QByteArray("ret { err_code: 0 } stk { } stk { }")
                           << "incDecPos" << 2 << -1;
    QTest::newRow("10027") << 10027 << "MidAbnormalResponse"
                           << QByteArray("ret { err_code: 0 } total_count: 4 ab_infos { abnormal_type: UpFiveRate "
                                         "stock_code: \"a\" stock_name: \"b\" update_time: 1 rate: 0 last_price: 1 "
                                         "turnover: 1 volume: 1 real_time_rate: 0 }")
                           << "midAbnormal" << 1 << 4;
    QTest::newRow("10028") << 10028 << "BlockMoneyAbnormalPCResponse" << QByteArray("ret { err_code: 0 } blocks { }")
                           << "abnormalBlock" << 1 << -1;
}

// The text is encoded to a body, put in a pack and dispatched. The delivery is checked straight
// after that without waiting for events, so the callback has to run inside dispatch.
void tst_MoneyReplies::rows()
{
    QFETCH(int, cmd);
    QFETCH(QString, type);
    QFETCH(QByteArray, text);
    QFETCH(QString, slot);
    QFETCH(int, rows);
    QFETCH(int, total);
    Pack_ pack;
    pack.cmd = quint16(cmd);
    // The pack's sequence number must come back as the request id.
    pack.seq = 77;
    QString error;
    pack.body = ProtocFixture::encode(type, text, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_reciever.dispatch(pack);
    QCOMPARE(m_got.size(), 1);
    QCOMPARE(m_got[0].slot, slot);
    QCOMPARE(m_got[0].id, 77u);
    QCOMPARE(m_got[0].rows, rows);
    QCOMPARE(m_got[0].total, total);
    // The expected code is derived from the text, so another row with a different nonzero err_code
    // would need this line extended.
    QCOMPARE(m_got[0].err, text.contains("err_code: 3") ? 3 : 0);
}

// Names the same commands as rows_data. A command added there belongs here too, because each must
// report a bad body through its own slot.
void tst_MoneyReplies::unreadableBody_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QString>("slot");
    QTest::newRow("10007") << 10007 << "money";
    QTest::newRow("10008") << 10008 << "money";
    QTest::newRow("10011") << 10011 << "bidding";
    QTest::newRow("10012") << 10012 << "bidding";
    QTest::newRow("10013") << 10013 << "biddingBlock";
    QTest::newRow("10014") << 10014 << "biddingBlock";
    QTest::newRow("10018") << 10018 << "fundAbnormal";
    QTest::newRow("10019") << 10019 << "blockAbnormal";
    QTest::newRow("10020") << 10020 << "fundAbnormal";
    QTest::newRow("10026") << 10026 << "incDecPos";
    QTest::newRow("10027") << 10027 << "midAbnormal";
    QTest::newRow("10028") << 10028 << "abnormalBlock";
}

// The callback must still run, exactly once, with no rows and the bad-reply code. A caller that
// waits for its answer then gets an error instead of silence.
void tst_MoneyReplies::unreadableBody()
{
    QFETCH(int, cmd);
    QFETCH(QString, slot);
    Pack_ pack;
    pack.cmd = quint16(cmd);
    pack.seq = 5;
    pack.body = QByteArray::fromHex("12ff01"); // a field longer than the body
    m_reciever.dispatch(pack);
    QCOMPARE(m_got.size(), 1);
    QCOMPARE(m_got[0].slot, slot);
    QCOMPARE(m_got[0].rows, 0);
    QCOMPARE(m_got[0].err, int(ResponseReciever::kErrorBadReply));
}

QTEST_GUILESS_MAIN(tst_MoneyReplies)
#include "tst_moneyreplies.moc"

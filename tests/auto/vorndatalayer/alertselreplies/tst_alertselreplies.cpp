// The reply dispatcher's rows for alerts, indicators and stock selection:
// frames whose bodies protoc wrote reach the right receive slot with the
// converted records.
#include "../quotefixtures/protocfixture.h"

#include "clientsocket/pack.h"
#include "packetprocessor/responsereciever.h"

#include <QtTest>

#include <cfloat>

using namespace VornData;

namespace {

// The not-set mark that poolHistory() expects in winLose and rateHigh of a stock without those
// fields. It is the smallest normal double with a minus sign, so it stays distinct from a real
// gain of exactly 0. Other absent prices in the same record carry DBL_MAX instead, so the two
// marks can't be swapped.
constexpr double kPoolUnset = -2.2250738585072014e-308;

// Builds a reply as the dispatcher takes it: text in protobuf text format is encoded as the named
// message type and becomes the body. cmd selects the row under test, and seq is the number that
// the tests expect back as the slot's id.
Pack_ frame(quint16 cmd, quint32 seq, const QString &type, const QByteArray &text)
{
    Pack_ pack;
    pack.cmd = cmd;
    pack.seq = seq;
    QString error;
    pack.body = ProtocFixture::encode(type, text, &error);
    // A text that doesn't encode is only logged here, because QVERIFY and QCOMPARE leave with a
    // plain return, which a function with a return value can't use. When comparisons fail for no
    // clear reason, look for this warning first: a misspelt field name in the text ends up here.
    if (!error.isEmpty())
        qWarning("fixture: %s", qPrintable(error));
    return pack;
}

// What every slot of this family received, in call order.
struct Slots
{
    // calls, ids and codes run in parallel: entry i of each belongs to the i-th slot call. They
    // grow over a whole test, while the records below hold just what the latest call of their slot
    // delivered.
    QStringList calls;
    QList<quint32> ids;
    // A slot without a code argument is logged with 0, so a 0 here proves success only for slots
    // that do pass a code. For the others the tests read m_errCode from the receiver.
    QList<int> codes;
    WarnInfo warnInfo;
    QVector<WarnDoneInfo> warnDone;
    // Starts at a value that no test sends, so a delivered flag of 0 can be told from a slot that
    // was not called. stockNum starts at -1 for the same reason.
    int flag = -1;
    ZhibiaoInfo zhibiao;
    QVector<BuySellInfo> buySell;
    QVector<AllCostInfo> costs;
    StockPoolsResponse pools;
    QVector<TotalInfoItem> totals;
    QVector<BlockInfoItem> blocks;
    int stockNum = -1;
    QVector<StockInfoItem> stocks;
    QList<SelectedStkPoolItem> selected;
    QVector<unsigned int> days;
    QVector<QString> poolCodes;
    VipCostPriceVipResponse vip;
    QVector<CpgjInfo> cpgj;
    QVector<SightingInfo> sighting;

    // Logs one call by adding one entry to each of the three lists, which keeps them in step.
    // Comparing a whole list therefore also proves that no extra slot was called.
    void heard(const char *slot, quint32 id, int code = 0)
    {
        calls << QLatin1String(slot);
        ids << id;
        codes << code;
    }

    // Fills a callback table whose lambdas store the record and then log the call. They capture
    // this, so the table is valid only as long as this object lives at the same address: don't
    // copy Slots and go on using the old table.
    RecvCallBackTable table()
    {
        RecvCallBackTable t;
        t.recvWarnResult = [this](quint32 id, int code) { heard("warnResult", id, code); };
        t.recvWarnInfos = [this](quint32 id, const WarnInfo &i, int code) {
            warnInfo = i;
            heard("warnInfos", id, code);
        };
        t.recvWarnDoneInfos = [this](quint32 id, const QVector<WarnDoneInfo> &r, int code) {
            warnDone = r;
            heard("warnDone", id, code);
        };
        t.recvWarnFlag = [this](quint32 id, int f, int code) {
            flag = f;
            heard("warnFlag", id, code);
        };
        // This slot type has no code argument, so heard() falls back to code 0 even when the reply
        // holds an error.
        t.recvZhibiaoInfo = [this](quint32 id, const ZhibiaoInfo &z) {
            zhibiao = z;
            heard("zhibiao", id);
        };
        t.recvBuySellInfo = [this](quint32 id, const QVector<BuySellInfo> &r) {
            buySell = r;
            heard("buySell", id);
        };
        t.recvCostPriceInfo = [this](quint32 id, const QVector<AllCostInfo> &r) {
            costs = r;
            heard("costPrice", id);
        };
        t.recvStockPoolInfos = [this](quint32 id, const StockPoolsResponse &p, int code) {
            pools = p;
            heard("stockPools", id, code);
        };
        t.recvHotStockSelectToTalItemInfos = [this](quint32 id, const QVector<TotalInfoItem> &r, int code) {
            totals = r;
            heard("hotTotals", id, code);
        };
        // The block list and the stock count come in one call, so a single log entry covers both
        // values.
        t.recvHotStockSelectItemInfos = [this](quint32 id, const QVector<BlockInfoItem> &r, int n, int code) {
            blocks = r;
            stockNum = n;
            heard("hotItems", id, code);
        };
        t.recvHotStockSelectDetailInfos = [this](quint32 id, const QVector<StockInfoItem> &r, int code) {
            stocks = r;
            heard("hotStocks", id, code);
        };
        t.recvSelectedStkPoolsInfo = [this](quint32 id, const QList<SelectedStkPoolItem> &p) {
            selected = p;
            heard("selectedPools", id);
        };
        t.recvSelectedStkPoolTradingdaysInfo = [this](quint32 id, const QVector<unsigned int> &d) {
            days = d;
            heard("poolDays", id);
        };
        t.recvSelectedStkPoolStocksInfo = [this](quint32 id, const QVector<QString> &c) {
            poolCodes = c;
            heard("poolStocks", id);
        };
        t.recvVipCostPriceInfo = [this](quint32 id, const VipCostPriceVipResponse &v) {
            vip = v;
            heard("vipCost", id);
        };
        t.recvCpgjInfo = [this](quint32 id, const QVector<CpgjInfo> &r) {
            cpgj = r;
            heard("cpgj", id);
        };
        t.recvSightingInfo = [this](quint32 id, const QVector<SightingInfo> &r) {
            sighting = r;
            heard("sighting", id);
        };
        return t;
    }
};

} // namespace

// QtTest calls init() and cleanup() around each test function and, for a test with a _data
// function, around each of its rows. Every row thus starts with a new receiver and empty logs, and
// a test may compare the full call list without regard to the tests before it.
class tst_AlertSelReplies : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void alertSettings();
    void firedAlertsAndTheirFlag();
    void indicatorCommandsShareOneRecord_data();
    void indicatorCommandsShareOneRecord();
    void signalSeriesNewestFirst_data();
    void signalSeriesNewestFirst();
    void pointAndCostLines();
    void poolHistory();
    void hotStockScreens();
    void selectedPoolLabels_data();
    void selectedPoolLabels();
    void selectedPoolDaysAndStocks();
    void vipCostPricesHoldOnlyListedTypes();
    void unreadableBodyIsNotSuccess_data();
    void unreadableBodyIsNotSuccess();

private:
    // Both objects are owned by the fixture: init() creates them and cleanup() deletes them.
    // Between a cleanup and the next init the pointers are stale, so nothing may use them there.
    ResponseReciever *m_reciever = nullptr;
    Slots *m_slots = nullptr;
};

// Slots has to exist before table() is called, since the lambdas handed to the receiver point into
// it.
void tst_AlertSelReplies::init()
{
    m_reciever = new ResponseReciever;
    m_slots = new Slots;
    m_reciever->setRecvCallBack(m_slots->table());
}

// The receiver goes first because its callbacks hold a pointer to the Slots object. QtTest runs
// this after a failed test too, so an early return from a QCOMPARE leaks nothing.
void tst_AlertSelReplies::cleanup()
{
    delete m_reciever;
    delete m_slots;
}

// Price alerts and message alerts arrive under one command, 17003, and are split into two lists of
// stock code and items. The replies to setting and deleting share a single slot.
void tst_AlertSelReplies::alertSettings()
{
    // The error code 7 doesn't hold back the data: the slot gets the code together with both
    // stocks. The message text goes to m_errString instead, as the slot has no argument for it.
    // The second stock has no items and must still appear, with an empty list.
    m_reciever->dispatch(frame(17003, 5, "WarnQueryResponse",
                               "ret { err_code: 7 err_msg: \"partial\" } "
                               "pricewarnstocks { stockcode: \"sh600000\" "
                               "  warnitem { stock_code: \"sh600000\" warn_value: 12.5 warn_direction: WarnDirection_Down "
                               "    warn_type: WarnType_Day_Rate } "
                               "  warnitem { warn_value: 3 } } "
                               "pricewarnstocks { stockcode: \"sz000001\" }"));
    QCOMPARE(m_slots->calls, QStringList{"warnInfos"});
    QCOMPARE(m_slots->ids, QList<quint32>{5});
    QCOMPARE(m_slots->codes, QList<int>{7});
    QCOMPARE(m_reciever->m_errString, std::string("partial"));
    // info and items refer into the record that the next dispatch overwrites. Use them only up to
    // there; the checks after it read m_slots->warnInfo afresh.
    const WarnInfo &info = m_slots->warnInfo;
    QCOMPARE(info.priceWarnStocks.size(), 2);
    QVERIFY(info.messageWarnStocks.isEmpty());
    QCOMPARE(info.priceWarnStocks[0].first, QStringLiteral("sh600000"));
    const QVector<WarnItemInfo> &items = info.priceWarnStocks[0].second;
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0].stockCode, std::string("sh600000"));
    QCOMPARE(items[0].warnValue, 12.5);
    // Enum values are delivered as their wire numbers: WarnDirection_Down is 1 and
    // WarnType_Day_Rate is 1. The value 0 is what an item without these fields shows, as the
    // second item does below.
    QCOMPARE(items[0].warnDirection, 1);
    QCOMPARE(items[0].warnType, 1);
    // Missing fields of an item are the wire defaults.
    QCOMPARE(items[1].stockCode, std::string());
    QCOMPARE(items[1].warnValue, 3.0);
    QCOMPARE(items[1].warnDirection, 0);
    QCOMPARE(items[1].warnType, 0);
    QCOMPARE(info.priceWarnStocks[1].first, QStringLiteral("sz000001"));
    QVERIFY(info.priceWarnStocks[1].second.isEmpty());

    // A reply with message alerts only must leave the price list empty, which would fail if stocks
    // from the previous reply were carried over.
    m_reciever->dispatch(frame(17003, 6, "WarnQueryResponse",
                               "ret { err_code: 0 } messagewarnstocks { stockcode: \"sz000002\" "
                               "codemessagewarnitem { stock_code: \"sz000002\" warn_type: MessageWarnType_Research } "
                               "codemessagewarnitem { stock_code: \"sz000002\" warn_type: MessageWarnType_Notice } }"));
    QCOMPARE(m_slots->codes.last(), 0);
    QVERIFY(m_slots->warnInfo.priceWarnStocks.isEmpty());
    QCOMPARE(m_slots->warnInfo.messageWarnStocks.size(), 1);
    QCOMPARE(m_slots->warnInfo.messageWarnStocks[0].first, QStringLiteral("sz000002"));
    const QVector<MessageWarnItemInfo> &messages = m_slots->warnInfo.messageWarnStocks[0].second;
    QCOMPARE(messages.size(), 2);
    // The items keep the order of the wire: Research, number 6, was sent before Notice, number 5,
    // so sorting by type would break this.
    QCOMPARE(messages[0].warnType, 6);
    QCOMPARE(messages[1].warnType, 5);
    QCOMPARE(messages[1].stockCode, std::string("sz000002"));

    // The acknowledgements of setting and deleting carry only the code.
    for (quint16 cmd : {17002, 17004, 17005})
        m_reciever->dispatch(frame(cmd, cmd, "WarnResponse", "ret { err_code: 12 }"));
    // mid(2) skips the two query replies logged above. Each acknowledgement used its own command
    // as sequence number, so the ids show that all three commands reached the slot, in the order
    // sent.
    QCOMPARE(m_slots->calls.mid(2), (QStringList{"warnResult", "warnResult", "warnResult"}));
    QCOMPARE(m_slots->ids.mid(2), (QList<quint32>{17002, 17004, 17005}));
    QCOMPARE(m_slots->codes.mid(2), (QList<int>{12, 12, 12}));
}

// Covers the list of alerts that have fired and the separate flag reply, with values chosen to
// show a field that is narrowed, swapped or left out on the way.
void tst_AlertSelReplies::firedAlertsAndTheirFlag()
{
    m_reciever->dispatch(frame(17006, 9, "WarnDoneQueryResponse",
                               "ret { err_code: 0 } pricewarnstocks { uid: 18446744073709551615 idtype: 2 "
                               "stock_code: \"sh600000\" stock_name: \"浦发银行\" warn_type: WarnType_Three_Minutes "
                               "warn_direction: WarnDirection_Down warn_value: 0.05 msgtype: 3 content: \"三分钟涨速\" "
                               "contenturl: \"https://example.invalid/a?b=1\" related_id: -5 lastprice: 12.34 "
                               "turnover: 1.5e9 volume: 9000000000 update_time: 1797480000 abtime: 1797480001 "
                               "abrate: 0.0512 id: 42 } "
                               "pricewarnstocks { uid: 1 idtype: 0 stock_code: \"sz000001\" stock_name: \"\" "
                               "warn_type: WarnType_Price warn_direction: WarnDirection_Rise warn_value: 10.5 msgtype: 0 "
                               "content: \"\" contenturl: \"\" related_id: 0 lastprice: 10.5 turnover: 0 volume: 0 "
                               "update_time: 0 abtime: 0 abrate: 0 id: 43 }"));
    QCOMPARE(m_slots->calls, QStringList{"warnDone"});
    QCOMPARE(m_slots->ids, QList<quint32>{9});
    QCOMPARE(m_slots->warnDone.size(), 2);
    const WarnDoneInfo &a = m_slots->warnDone[0];
    // The uid sent is 2^64 - 1, the largest unsigned 64-bit value. It survives only if no step
    // goes through a signed 64-bit type, a double or a narrower integer.
    QCOMPARE(a.uid, std::numeric_limits<uint64_t>::max());
    QCOMPARE(a.idType, 2);
    QCOMPARE(a.stockCode, QStringLiteral("sh600000"));
    QCOMPARE(a.stockName, QStringLiteral("浦发银行"));
    QCOMPARE(a.warnType, 2);
    QCOMPARE(a.warnDirection, 1);
    QCOMPARE(a.warnValue, 0.05);
    QCOMPARE(a.msgType, 3);
    QCOMPARE(a.content, QStringLiteral("三分钟涨速"));
    QCOMPARE(a.contentUrl, QStringLiteral("https://example.invalid/a?b=1"));
    QCOMPARE(a.relatedId, int64_t(-5));
    QCOMPARE(a.lastPrice, 12.34);
    QCOMPARE(a.turnover, 1.5e9);
    // 9000000000 is above 4294967295, so a 32-bit step anywhere would cut the volume. The related
    // id of -5 above checks in the same way that the sign is kept.
    QCOMPARE(a.volume, int64_t(9000000000));
    QCOMPARE(a.updateTime, int64_t(1797480000));
    QCOMPARE(a.abTime, int64_t(1797480001));
    QCOMPARE(a.abRate, 0.0512);
    QCOMPARE(a.id, int64_t(42));
    QCOMPARE(m_slots->warnDone[1].stockCode, QStringLiteral("sz000001"));
    QCOMPARE(m_slots->warnDone[1].id, int64_t(43));

    m_reciever->dispatch(frame(17007, 10, "WarnDoneQueryFlagResponse", "ret { err_code: 0 } flag: 1"));
    QCOMPARE(m_slots->calls.last(), QStringLiteral("warnFlag"));
    QCOMPARE(m_slots->ids.last(), 10u);
    QCOMPARE(m_slots->flag, 1);
    QCOMPARE(m_slots->codes.last(), 0);

    // The flag goes from 1 back to 0 while the error code is 3. The slot must receive both, so a
    // failed reply still hands on the flag from its body.
    m_reciever->dispatch(frame(17007, 11, "WarnDoneQueryFlagResponse", "ret { err_code: 3 } flag: 0"));
    QCOMPARE(m_slots->flag, 0);
    QCOMPARE(m_slots->codes.last(), 3);
}

// One row for each command from 18001 to 18004, named after the command so that a failure shows
// which one is routed wrongly.
void tst_AlertSelReplies::indicatorCommandsShareOneRecord_data()
{
    QTest::addColumn<int>("cmd");
    for (int cmd = 18001; cmd <= 18004; ++cmd)
        QTest::newRow(qPrintable(QString::number(cmd))) << cmd;
}

// The same body is sent under each of the commands and must give the same record through the same
// slot, so the handling may not depend on which one it was.
void tst_AlertSelReplies::indicatorCommandsShareOneRecord()
{
    QFETCH(int, cmd);
    m_reciever->dispatch(frame(quint16(cmd), 21, "GetZhibiaoResponse",
                               "ret { err_code: 2 err_msg: \"late\" } ztype: SOPE_RED "
                               "dot_info { upserttime_time: 930 stype: 2 } dot_info { upserttime_time: 931 stype: -1 } "
                               "col_info { color_type: 1 upserttime_time: 932 high: 50 low: -7 } "
                               "col_info { color_type: 3 upserttime_time: 933 high: 60 }"));
    QCOMPARE(m_slots->calls, QStringList{"zhibiao"});
    QCOMPARE(m_slots->ids, QList<quint32>{21});
    // recvZhibiaoInfo has no code argument, so the reply's error is visible only on the receiver.
    // The record is delivered all the same.
    QCOMPARE(m_reciever->m_errCode, 2);
    const ZhibiaoInfo &z = m_slots->zhibiao;
    // SOPE_RED is delivered as its enum number, 12.
    QCOMPARE(z.ztype, 12);
    QCOMPARE(z.dots.size(), 2);
    QCOMPARE(z.dots[0].upsertTime, 930);
    QCOMPARE(z.dots[0].stype, 2);
    QCOMPARE(z.dots[1].stype, -1);
    QCOMPARE(z.columns.size(), 2);
    QCOMPARE(z.columns[0].colorType, 1);
    QCOMPARE(z.columns[0].upsertTime, 932);
    QCOMPARE(z.columns[0].high, 50);
    QCOMPARE(z.columns[0].low, -7);
    QCOMPARE(z.columns[1].colorType, 3);
    // The second column was sent without low. It reads 0, the wire default, and not the -7 of the
    // column before it.
    QCOMPARE(z.columns[1].low, 0);
}

// Each row gives a command, its message type, the entries in the order sent, and the times and
// types expected after sorting. The types are listed too, because they show that whole records
// moved and not only their times.
void tst_AlertSelReplies::signalSeriesNewestFirst_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("entries");
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<QList<int>>("types");

    // The times are sent as 100, 300, 200, which is neither rising nor falling, so passing the
    // order through or just reversing it would fail. Some entries lack open or close to test the
    // not-set price.
    const QString cpgj = QStringLiteral("cpgj_data { ztype: SETUP upserttime: 100 position: 0.5 open: 10500 close: 10499 } "
                                        "cpgj_data { ztype: PLUS upserttime: 300 position: 0.7 open: 1 } "
                                        "cpgj_data { ztype: CLEAR upserttime: 200 position: 0 close: -2500 }");
    QTest::newRow("position advice") << 25001 << "GetCpgjResponse" << cpgj << QList<int>{300, 200, 100}
                                     << QList<int>{2, 4, 1};
    // The sightings use the same entries under another field name, with plain numbers in place of
    // the enum names. SETUP becomes 1, PLUS 2 and CLEAR 4, so both rows expect the same types.
    QString sighting = cpgj;
    sighting.replace("cpgj_data", "sighting_data").replace("SETUP", "1").replace("PLUS", "2").replace("CLEAR", "4");
    QTest::newRow("sightings") << 26001 << "GetSightingResponse" << sighting << QList<int>{300, 200, 100}
                               << QList<int>{2, 4, 1};
    // A time past 2038 in the signed field is still the newest.
    QTest::newRow("time past 2038") << 25001 << "GetCpgjResponse"
                                    << "cpgj_data { ztype: SETUP upserttime: 2000000000 position: 0 } "
                                       "cpgj_data { ztype: PLUS upserttime: -2000000000 position: 0 } "
                                       "cpgj_data { ztype: MINUS upserttime: 5 position: 0 }"
                                    << QList<int>{-2000000000, 2000000000, 5} << QList<int>{2, 1, 3};
    // A reply without entries must still call the slot, with an empty list. Otherwise the
    // requester would not learn that there is nothing to show.
    QTest::newRow("empty") << 26001 << "GetSightingResponse" << "" << QList<int>{} << QList<int>{};
}

// Runs one row for either command. Only the slot name and the record type differ, so both paths
// fill the same lists and share the comparisons at the end.
void tst_AlertSelReplies::signalSeriesNewestFirst()
{
    QFETCH(int, cmd);
    QFETCH(QString, message);
    QFETCH(QString, entries);
    QFETCH(QList<int>, times);
    QFETCH(QList<int>, types);
    m_reciever->dispatch(frame(quint16(cmd), 31, message, "ret { err_code: 0 } " + entries.toUtf8()));
    QCOMPARE(m_slots->ids, QList<quint32>{31});
    QList<int> gotTimes, gotTypes;
    QList<double> opens, closes;
    // A generic lambda, since the two slots deliver different record types with the same member
    // names. A QCOMPARE that fails in here returns from the lambda only: the test is marked as
    // failed but runs on, so later failures may just follow from the first.
    auto collect = [&](const auto &rows) {
        for (const auto &r : rows) {
            gotTimes << r.upsertTime;
            gotTypes << r.zType;
            opens << r.open;
            closes << r.close;
            QCOMPARE(r.reservedDouble1, 0.0);
            QCOMPARE(r.reservedInt, 0);
            QCOMPARE(r.reservedDouble2, 0.0);
            QVERIFY(r.reservedText.isEmpty());
        }
    };
    if (cmd == 25001) {
        QCOMPARE(m_slots->calls, QStringList{"cpgj"});
        collect(m_slots->cpgj);
    } else {
        QCOMPARE(m_slots->calls, QStringList{"sighting"});
        collect(m_slots->sighting);
    }
    // In the row for a time past 2038, -2000000000 read as unsigned 32 bits is 2294967296. That is
    // above 2000000000, so it comes first, and 5 comes last. The value itself is still delivered
    // as the signed number.
    QCOMPARE(gotTimes, times);
    QCOMPARE(gotTypes, types);
    // Only these two rows send prices. The others are checked for order alone.
    if (QByteArray(QTest::currentDataTag()) == "position advice" || QByteArray(QTest::currentDataTag()) == "sightings") {
        // Prices are sent in thousandths: 10500 becomes 10.5 and 1 becomes 0.001. In sorted order,
        // the entry at 300 has open 1 and no close, the one at 200 has no open and close -2500,
        // and the one at 100 has both. An absent price is DBL_MAX, not 0.
        QCOMPARE(opens, (QList<double>{0.001, DBL_MAX, 10.5}));
        QCOMPARE(closes, (QList<double>{DBL_MAX, -2.5, 10.499}));
    }
}

// Two chart series with a time on each row. Their slots take neither a code nor the stock code
// that the body holds.
void tst_AlertSelReplies::pointAndCostLines()
{
    m_reciever->dispatch(frame(22012, 41, "BuySellResponseAdd",
                               "ret { err_code: 0 } code: \"ignored\" buysellinfo { upserttime: 4000000000 typeinfo: 1 } "
                               "buysellinfo { upserttime: 20 typeinfo: 2 }"));
    QCOMPARE(m_slots->buySell.size(), 2);
    // 4000000000 doesn't fit a signed 32-bit integer, so the time has to stay unsigned all the
    // way.
    QCOMPARE(m_slots->buySell[0].upsertTime, 4000000000u);
    QCOMPARE(m_slots->buySell[0].typeInfo, 1u);
    QCOMPARE(m_slots->buySell[1].upsertTime, 20u);
    QCOMPARE(m_slots->buySell[1].typeInfo, 2u);

    m_reciever->dispatch(frame(22013, 42, "CostPriceResponseAdd",
                               "ret { err_code: 5 } code: \"sh600000\" costinfo { upserttime: 100 costprice: 10.25 } "
                               "costinfo { upserttime: 200 costprice: 10.5 }"));
    QCOMPARE(m_slots->calls, (QStringList{"buySell", "costPrice"}));
    QCOMPARE(m_slots->ids, (QList<quint32>{41, 42}));
    // Error 5 is kept on the receiver, while the rows of that reply are still delivered.
    QCOMPARE(m_reciever->m_errCode, 5);
    QCOMPARE(m_slots->costs.size(), 2);
    // Unlike the signal series, these rows stay in wire order: 100 comes before 200.
    QCOMPARE(m_slots->costs[0].upsertTime, 100u);
    QCOMPARE(m_slots->costs[0].costPrice, 10.25);
    QCOMPARE(m_slots->costs[1].costPrice, 10.5);
}

// The body leaves out different fields at each level, since the record uses several not-set values
// and which one applies depends on the field.
void tst_AlertSelReplies::poolHistory()
{
    m_reciever->dispatch(frame(22014, 51, "StockPoolsResponseAdd",
                               "ret { err_code: 4 err_msg: \"late\" } "
                               "stks { label: \"龙头\" label: \"b\" "
                               "  stks { stock_code: \"sh600000\" update_time: 20261216 last_pice: 12.5 win_lose: 0.1 "
                               "    fenhong_win_lose { win_lose: 1.5 update_time: 20261201 } "
                               "    fenhong_win_lose { bank_win_lose: 2.5 win_lose_rate: 0.25 bank_win_lose_rate: 0.5 } "
                               "    rate_high: 0.3 } "
                               "  stks { stock_code: \"sz000001\" } "
                               "  xuangutype: \"超跌\" } "
                               "stks { } "
                               "label { update_time: 20261217 label: \"x\" label: \"y\" } label { } "
                               "update_time: 1797480000"));
    QCOMPARE(m_slots->calls, QStringList{"stockPools"});
    QCOMPARE(m_slots->codes, QList<int>{4});
    const StockPoolsResponse &r = m_slots->pools;
    // The code and the message are stored in the record as well, and the code must equal the one
    // passed to the slot.
    QCOMPARE(r.retCode, 4);
    QCOMPARE(r.retMsg, std::string("late"));
    QCOMPARE(r.updateTime, 1797480000u);
    QCOMPARE(r.pools.size(), 2);
    QCOMPARE(r.pools[0].labels, (QVector<std::string>{"龙头", "b"}));
    QCOMPARE(r.pools[0].xuanguType, QStringLiteral("超跌"));
    QCOMPARE(r.pools[0].stocks.size(), 2);
    const StockPoolStock &a = r.pools[0].stocks[0];
    QCOMPARE(a.stockCode, std::string("sh600000"));
    QCOMPARE(a.updateTime, 20261216u);
    QCOMPARE(a.lastPrice, 12.5);
    QCOMPARE(a.winLose, 0.1);
    QCOMPARE(a.rateHigh, 0.3);
    QCOMPARE(a.fenhongWinLose.size(), 2);
    QCOMPARE(a.fenhongWinLose[0].winLose, 1.5);
    // The first entry was sent with only win_lose and a time, the second with the other three
    // values and no time. Each gap must show as not set: DBL_MAX for the numbers and 0xFFFFFFFF
    // for the time.
    QCOMPARE(a.fenhongWinLose[0].bankWinLose, DBL_MAX);
    QCOMPARE(a.fenhongWinLose[0].winLoseRate, DBL_MAX);
    QCOMPARE(a.fenhongWinLose[0].bankWinLoseRate, DBL_MAX);
    QCOMPARE(a.fenhongWinLose[0].updateTime, 20261201u);
    QCOMPARE(a.fenhongWinLose[1].winLose, DBL_MAX);
    QCOMPARE(a.fenhongWinLose[1].bankWinLose, 2.5);
    QCOMPARE(a.fenhongWinLose[1].winLoseRate, 0.25);
    QCOMPARE(a.fenhongWinLose[1].bankWinLoseRate, 0.5);
    QCOMPARE(a.fenhongWinLose[1].updateTime, 0xFFFFFFFFu);
    // A stock without values keeps the not-set marks, not its neighbour's.
    const StockPoolStock &b = r.pools[0].stocks[1];
    QCOMPARE(b.stockCode, std::string("sz000001"));
    QCOMPARE(b.updateTime, 0xFFFFFFFFu);
    QCOMPARE(b.lastPrice, DBL_MAX);
    // Two marks meet in one stock: lastPrice is DBL_MAX when absent, but winLose and rateHigh are
    // kPoolUnset. Code that tests for a missing value has to use the mark that belongs to the
    // field.
    QCOMPARE(b.winLose, kPoolUnset);
    QCOMPARE(b.rateHigh, kPoolUnset);
    QVERIFY(b.fenhongWinLose.isEmpty());
    // The empty stks entry still counts as a pool, so the positions in the list match those on the
    // wire.
    QVERIFY(r.pools[1].labels.isEmpty());
    QVERIFY(r.pools[1].stocks.isEmpty());
    QVERIFY(r.pools[1].xuanguType.isEmpty());
    QCOMPARE(r.labelItems.size(), 2);
    QCOMPARE(r.labelItems[0].updateTime, 20261217u);
    QCOMPARE(r.labelItems[0].labels, (QVector<std::string>{"x", "y"}));
    // A label entry without a time reads 0, whereas a stock without one reads 0xFFFFFFFF.
    QCOMPARE(r.labelItems[1].updateTime, 0u);
    QVERIFY(r.labelItems[1].labels.isEmpty());
}

// Follows the three levels of the screen: totals, then blocks with a stock count, then stocks. All
// three slots take the error code.
void tst_AlertSelReplies::hotStockScreens()
{
    m_reciever->dispatch(frame(22015, 61, "HotStockSelectToTalItemResponse",
                               "ret { err_code: 0 } total_info { item_type: \"1\" item_name: \"题材\" } "
                               "total_info { item_type: \"2\" }"));
    QCOMPARE(m_slots->totals.size(), 2);
    QCOMPARE(m_slots->totals[0].itemType, QStringLiteral("1"));
    QCOMPARE(m_slots->totals[0].itemName, QStringLiteral("题材"));
    QCOMPARE(m_slots->totals[1].itemType, QStringLiteral("2"));
    QCOMPARE(m_slots->totals[1].itemName, QString());

    m_reciever->dispatch(frame(22016, 62, "HotStockSelectItemResponse",
                               "ret { err_code: 8 } block_info { block_code: \"bk01\" block_name: \"锂电\" } "
                               "block_info { block_name: \"光伏\" }"));
    // stock_num was not sent, so the count is 0. This differs from the starting -1 and thus proves
    // that the slot set it. The blocks arrive despite error 8.
    QCOMPARE(m_slots->stockNum, 0);
    QCOMPARE(m_slots->blocks.size(), 2);
    QCOMPARE(m_slots->blocks[0].blockCode, QStringLiteral("bk01"));
    QCOMPARE(m_slots->blocks[0].blockName, QStringLiteral("锂电"));
    QCOMPARE(m_slots->blocks[1].blockCode, QString());
    QCOMPARE(m_slots->blocks[1].blockName, QStringLiteral("光伏"));
    // The reverse case: a count without blocks. The list must be empty and not keep the two blocks
    // of the reply before.
    m_reciever->dispatch(frame(22016, 63, "HotStockSelectItemResponse", "ret { err_code: 0 } stock_num: 35"));
    QCOMPARE(m_slots->stockNum, 35);
    QVERIFY(m_slots->blocks.isEmpty());

    m_reciever->dispatch(frame(22017, 64, "HotStockSelectStockResponse",
                               "ret { err_code: 0 } stock_info { stock_code: \"sh600000\" stock_block_name: \"银行\" }"));
    QCOMPARE(m_slots->stocks.size(), 1);
    QCOMPARE(m_slots->stocks[0].stockCode, QStringLiteral("sh600000"));
    QCOMPARE(m_slots->stocks[0].stockBlockName, QStringLiteral("银行"));
    // Nothing on the wire feeds this field. The receiver must set it to DBL_MAX itself, while the
    // reserved numbers of the signal records are 0.
    QCOMPARE(m_slots->stocks[0].reservedDouble, DBL_MAX);

    QCOMPARE(m_slots->calls, (QStringList{"hotTotals", "hotItems", "hotItems", "hotStocks"}));
    QCOMPARE(m_slots->ids, (QList<quint32>{61, 62, 63, 64}));
    QCOMPARE(m_slots->codes, (QList<int>{0, 8, 0, 0}));
}

// The labels of a pool are split into first, middle and last. With four labels A, B, C, D the
// first is A, the last is D and the middle holds B and C. With just one, it counts as the first
// and the last stays empty, so A is not shown twice.
void tst_AlertSelReplies::selectedPoolLabels_data()
{
    QTest::addColumn<QString>("labels");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QStringList>("middle");
    QTest::addColumn<QString>("last");
    QTest::newRow("none") << "" << "" << QStringList{} << "";
    QTest::newRow("one") << "label: \"A\"" << "A" << QStringList{} << "";
    QTest::newRow("two") << "label: \"A\" label: \"B\"" << "A" << QStringList{} << "B";
    QTest::newRow("three") << "label: \"A\" label: \"中\" label: \"C\"" << "A" << QStringList{"中"} << "C";
    QTest::newRow("four") << "label: \"A\" label: \"B\" label: \"C\" label: \"D\"" << "A" << QStringList{"B", "C"}
                          << "D";
}

// Each row puts its labels into the first pool. The second pool has only a type, which checks that
// a sparse pool is kept too.
void tst_AlertSelReplies::selectedPoolLabels()
{
    QFETCH(QString, labels);
    QFETCH(QString, first);
    QFETCH(QStringList, middle);
    QFETCH(QString, last);
    m_reciever->dispatch(frame(22018, 71, "JingXuanPoolsResponse",
                               "ret { err_code: 0 } stks { " + labels.toUtf8()
                                   + " stks: \"sh600000\" stks: \"sz000001\" xuangutype: 7 } "
                                     "stks { xuangutype: 9 } updatetime: 1797480000"));
    QCOMPARE(m_slots->calls, QStringList{"selectedPools"});
    QCOMPARE(m_slots->ids, QList<quint32>{71});
    QCOMPARE(m_slots->selected.size(), 2);
    const SelectedStkPoolItem &p = m_slots->selected[0];
    QCOMPARE(p.poolType, 7);
    QCOMPARE(p.firstLabel, first);
    QCOMPARE(p.middleLabels, middle);
    QCOMPARE(p.lastLabel, last);
    QVERIFY(p.reservedText.isEmpty());
    QCOMPARE(p.stocks, (QStringList{"sh600000", "sz000001"}));
    // The reply holds one update time for all pools, and it is copied into each of them. The
    // second pool is checked for it below.
    QCOMPARE(p.updateTime, 1797480000u);
    QCOMPARE(m_slots->selected[1].poolType, 9);
    QVERIFY(m_slots->selected[1].stocks.isEmpty());
    QCOMPARE(m_slots->selected[1].updateTime, 1797480000u);
}

// Both commands use the message type that 22018 uses as well. The command alone decides which part
// of the body is delivered and to which slot.
void tst_AlertSelReplies::selectedPoolDaysAndStocks()
{
    m_reciever->dispatch(frame(22020, 81, "JingXuanPoolsResponse",
                               "ret { err_code: 0 } tradingday: 20261216 tradingday: 4294967295 "
                               "allitem { code: \"ignored\" costprice: 1 morrowrate: 2 }"));
    // The item in the body is ignored under 22020. The second day is the largest unsigned 32-bit
    // value and must pass as an ordinary entry, neither dropped nor made negative.
    QCOMPARE(m_slots->days, (QVector<unsigned int>{20261216u, 4294967295u}));
    m_reciever->dispatch(frame(22021, 82, "JingXuanPoolsResponse",
                               "ret { err_code: 6 } tradingday: 1 allitem { code: \"sh600000\" costprice: 1 morrowrate: 2 } "
                               "allitem { code: \"sz000001\" costprice: 3 morrowrate: 4 }"));
    // Under 22021 only the codes are handed on; the cost price and rate of each item are left out.
    // The trading day in the same body must not trigger the days slot, which the call list below
    // confirms.
    QCOMPARE(m_slots->poolCodes, (QVector<QString>{"sh600000", "sz000001"}));
    QCOMPARE(m_reciever->m_errCode, 6);
    QCOMPARE(m_slots->calls, (QStringList{"poolDays", "poolStocks"}));
    QCOMPARE(m_slots->ids, (QList<quint32>{81, 82}));
}

// Each time on the wire has a list of typed prices, which is turned into fixed members: type 1
// goes to price1, type 2 to price2 and type 4 to price4.
void tst_AlertSelReplies::vipCostPricesHoldOnlyListedTypes()
{
    m_reciever->dispatch(frame(22022, 91, "CostPriceVipResponse",
                               "ret { err_code: 0 } code: \"sh600000\" "
                               "costinfo { upserttime: 100 costprices { costtype: 1 costprice: 10.5 } "
                               "  costprices { costtype: 2 costprice: 11 } costprices { costtype: 9 costprice: 99 } } "
                               "costinfo { upserttime: 200 costprices { costtype: 2 costprice: 12 } "
                               "  costprices { costtype: 4 costprice: 13.25 } } "
                               "costinfo { }"));
    QCOMPARE(m_slots->calls, QStringList{"vipCost"});
    const VipCostPriceVipResponse &v = m_slots->vip;
    QCOMPARE(v.code, std::string("sh600000"));
    QCOMPARE(v.items.size(), 3);
    // This time also lists type 9, which has no member. It must be dropped without disturbing the
    // others: price1 and price2 hold 10.5 and 11, and the two types not listed stay at DBL_MAX.
    QCOMPARE(v.items[0].upsertTime, 100u);
    QCOMPARE(v.items[0].price1, 10.5);
    QCOMPARE(v.items[0].price2, 11.0);
    QCOMPARE(v.items[0].price3, DBL_MAX);
    QCOMPARE(v.items[0].price4, DBL_MAX);
    QCOMPARE(v.items[1].upsertTime, 200u);
    // Type 1 is not listed for this time: not set, not the earlier price.
    QCOMPARE(v.items[1].price1, DBL_MAX);
    QCOMPARE(v.items[1].price2, 12.0);
    QCOMPARE(v.items[1].price3, DBL_MAX);
    QCOMPARE(v.items[1].price4, 13.25);
    // An empty entry is kept with time 0 and unset prices, so the number of items equals the
    // number of times sent.
    QCOMPARE(v.items[2].upsertTime, 0u);
    QCOMPARE(v.items[2].price2, DBL_MAX);
    QCOMPARE(v.items[2].price4, DBL_MAX);
}

// Lists for each command the slot that must answer and the code it is logged with. Slots that take
// a code get kErrorBadReply. The rest are logged with 0, since heard() has no code from them, and
// this is not a sign of success.
void tst_AlertSelReplies::unreadableBodyIsNotSuccess_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("slotCode");
    const int bad = ResponseReciever::kErrorBadReply;
    QTest::newRow("17002") << 17002 << "warnResult" << bad;
    QTest::newRow("17003") << 17003 << "warnInfos" << bad;
    QTest::newRow("17006") << 17006 << "warnDone" << bad;
    QTest::newRow("17007") << 17007 << "warnFlag" << bad;
    QTest::newRow("18002") << 18002 << "zhibiao" << 0;
    QTest::newRow("22012") << 22012 << "buySell" << 0;
    QTest::newRow("22013") << 22013 << "costPrice" << 0;
    QTest::newRow("22014") << 22014 << "stockPools" << bad;
    QTest::newRow("22015") << 22015 << "hotTotals" << bad;
    QTest::newRow("22016") << 22016 << "hotItems" << bad;
    QTest::newRow("22017") << 22017 << "hotStocks" << bad;
    QTest::newRow("22018") << 22018 << "selectedPools" << 0;
    QTest::newRow("22020") << 22020 << "poolDays" << 0;
    QTest::newRow("22021") << 22021 << "poolStocks" << 0;
    QTest::newRow("22022") << 22022 << "vipCost" << 0;
    QTest::newRow("25001") << 25001 << "cpgj" << 0;
    QTest::newRow("26001") << 26001 << "sighting" << 0;
}

// A body that can't be parsed must still lead to exactly one call of the right slot, so that
// whoever waits for this id gets an answer. The error has to be on the receiver in each case, also
// where the slot can't carry it.
void tst_AlertSelReplies::unreadableBodyIsNotSuccess()
{
    QFETCH(int, cmd);
    QFETCH(QString, slot);
    QFETCH(int, slotCode);
    Pack_ pack;
    pack.cmd = quint16(cmd);
    pack.seq = 77;
    // Written as raw bytes because frame() can only produce bodies that encode properly. The
    // length is passed explicitly, so the array doesn't depend on a terminating zero.
    pack.body = QByteArray("\x12\xff\xff\xff\xff\x0f\x01", 7);
    m_reciever->dispatch(pack);
    QCOMPARE(m_reciever->m_errCode, int(ResponseReciever::kErrorBadReply));
    QCOMPARE(m_slots->calls, QStringList{slot});
    QCOMPARE(m_slots->ids, QList<quint32>{77});
    QCOMPARE(m_slots->codes, QList<int>{slotCode});
    // The stock pool record has its own return code, which must report the failure too and not
    // remain at a default.
    if (cmd == 22014)
        QCOMPARE(m_slots->pools.retCode, int(ResponseReciever::kErrorBadReply));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_AlertSelReplies)
#include "tst_alertselreplies.moc"

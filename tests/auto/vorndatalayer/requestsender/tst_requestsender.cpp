/*
 * Drives a real RequestSender, owned by a PacketProcessor, against a QuotePeerProcess on loopback
 * that reports the frames it receives as JSON events. One log-in is shared by the test functions:
 * initTestCase starts the peer, hands over its public key, registers the message types and waits
 * for the ready callback. A test then sends with a fresh request id and finds its frame by that
 * id, which comes back as seq. To show that something was not sent, a later marker frame or a
 * quiet period must pass before the recorded frames are searched. Subscription counts live in the
 * shared sender, so they carry over from one test to the next.
 */
#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "packetprocessor/packetprocessor.h"
#include "quotepeerprocess.h"
#include "requestsender/commandtable.h"
#include "requestsender/requestsender.h"
#include "vorncfg.h"

#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {

// Upper bound for a wait, not a delay: the waits end as soon as their condition holds.
constexpr int kEventTimeoutMs = 10000;
// Long enough for a stray frame to have reached the peer.
constexpr int kQuietMs = 400;
// Small enough to pass through a JSON double unchanged, which the uid check on the frames relies
// on.
constexpr quint64 kUid = 770017;
// Lies below the first value m_nextId hands out, 5001, so no later request can reuse it and blur
// the check in nothingLeavesWhileNotReady.
constexpr quint32 kBeforeLogInId = 4242;
// Set as the client version type before log-in; frames are then expected to carry connect type 21
// (kEditionConnectType) rather than the 1 that cleanupTestCase puts back.
constexpr int kEditionWithOwnConnectType = 3;
constexpr int kEditionConnectType = 21;

using SendCall = std::function<void(RequestSender &, quint32)>;

// A frame without a text field gives an empty string, the same as a message with no fields set, so
// an empty result alone does not prove that the peer decoded anything.
QString text(const QJsonObject &frame)
{
    return frame.value("text").toString();
}

} // namespace

// Needed so that a std::function can be stored in a test data column and fetched again with
// QFETCH. The macro has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(SendCall)

class tst_RequestSender : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs private slots in the order of declaration, with initTestCase first and
    // cleanupTestCase last. The slot ending in _data is not a test of its own; it supplies the
    // rows for the slot of the same name.
    void initTestCase();
    void cleanupTestCase();

    void everyCommandReachesThePeerAsItsMessage_data();
    void everyCommandReachesThePeerAsItsMessage();
    void commandTableCoversEverySendOperation();
    void emptyRequestIsOneEncryptedBlock();
    void enumValuesOutsideTheSchemaGoOutAsNumbers();
    void quoteSubscriptionsAreCounted();
    void nothingLeavesWhileNotReady();

private:
    // These stay out of the slots section, otherwise Qt Test would treat those without arguments
    // as tests.
    QJsonObject waitForSeq(quint32 seq);
    bool noFrameWithSeq(quint32 seq);
    void decodeAll();

    QuotePeerProcess *m_peer = nullptr;
    PacketProcessor *m_processor = nullptr;
    // Ready states in the order the processor reported them. Clear it before provoking a change,
    // or an older entry will satisfy the wait.
    QList<bool> m_ready;
    // Incremented before use, so the first id is 5001. Ids are not reused between tests because
    // the peer's recorded frames are searched by id alone.
    quint32 m_nextId = 5000;
};

// The order matters. The version type is set before any connection exists, the peer must be
// running before its key and port can be read, and the key must be in place before log-in. If a
// step fails here, Qt Test skips the test functions.
void tst_RequestSender::initTestCase()
{
    Vorncfg::getInstance()->setClientVersionType(kEditionWithOwnConnectType);
    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    RSASignature::setServerPublicKey(m_peer->publicKeyPem());
    // Done before log-in so that the peer already knows which message type belongs to a command
    // when the first frame arrives.
    decodeAll();

    // The callback captures this and appends to m_ready, so the processor has to be deleted while
    // this object is still alive; cleanupTestCase does that.
    m_processor = new PacketProcessor([this](bool ready) { m_ready << ready; });
    // Before log-in nothing may leave.
    m_processor->requestSender()->sendGetTimeRequest(kBeforeLogInId);
    m_processor->packCtrl()->setServer(QStringLiteral("127.0.0.1"), m_peer->port());
    // A true result is not yet a usable link. Readiness arrives later through the callback, hence
    // the wait on m_ready that follows.
    QVERIFY(m_processor->logIn(kUid, QStringLiteral("tok")));
    QTRY_VERIFY_WITH_TIMEOUT(m_ready.contains(true), kEventTimeoutMs);
    QVERIFY(m_processor->requestSender()->sendReady());
    QCOMPARE(m_processor->requestSender()->userId(), kUid);
}

// The processor goes first, so the client is gone before its server disappears and cannot report a
// lost link or retry. The version type and the connect type are process-wide settings that outlive
// this object, so they are put back by hand.
void tst_RequestSender::cleanupTestCase()
{
    delete m_processor;
    m_processor = nullptr;
    delete m_peer;
    m_peer = nullptr;
    Vorncfg::getInstance()->setClientVersionType(0);
    PackFormat::setQuoteConnectType(1);
}

// Tells the peer, command by command, which request message to decode. A table row may span a
// range from cmd to lastCmd, and each number in it is registered separately: a row from 5 to 7
// would give three decode operations.
void tst_RequestSender::decodeAll()
{
    for (const QuoteCommandRow &row : quoteCommandTable()) {
        for (int cmd = row.cmd; cmd <= row.lastCmd; ++cmd)
            m_peer->command(QJsonObject{{"op", "decode"}, {"cmd", cmd},
                                        {"request", QString::fromLatin1(row.requestMessage)}});
    }
    // Counts the replies up to 66. The table has 63 rows, so its ranges add three commands beyond
    // one per row; 17001 has two rows and is therefore counted twice. A change to the table's rows
    // or ranges has to be matched here, or the wait runs into its timeout.
    QVERIFY(m_peer->waitFor(
        [n = 0](const QJsonObject &e) mutable { return e.value("op") == "decode" && ++n == 66; }, kEventTimeoutMs));
}

// Returns the event of the frame whose seq equals the request id, or an empty object when the
// timeout passes. Callers must check for the empty object themselves, since the result of waitFor
// is not passed on.
QJsonObject tst_RequestSender::waitForSeq(quint32 seq)
{
    QJsonObject found;
    m_peer->waitFor(
        [&](const QJsonObject &e) {
            // JSON numbers are doubles, which hold any 32-bit value exactly, so the cast back
            // loses nothing. The event check keeps replies to peer operations from being taken for
            // frames.
            if (e.value("event") == "frame" && quint32(e.value("seq").toDouble()) == seq) {
                found = e;
                return true;
            }
            return false;
        },
        kEventTimeoutMs);
    return found;
}

// Looks at the frames recorded so far and does not wait. Called too early it returns true for a
// frame still on its way, so first wait for a frame sent later, or for kQuietMs.
bool tst_RequestSender::noFrameWithSeq(quint32 seq)
{
    for (const QJsonObject &e : m_peer->frames()) {
        if (quint32(e.value("seq").toDouble()) == seq)
            return false;
    }
    return true;
}

// Each row holds a call to make, the command number expected in the frame and the decoded message
// as text. Fields appear in the text when they are present on the wire, so "is_desc: false" means
// that the value was sent explicitly, while a missing name means that the field was left out. Enum
// fields are given as numbers in the records and appear as names in the text.
void tst_RequestSender::everyCommandReachesThePeerAsItsMessage_data()
{
    QTest::addColumn<SendCall>("send");
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QString>("expected");

    using namespace VornData;
    // The order counts: the expected texts list the codes in the same sequence.
    const std::list<std::string> twoCodes{"sh600000", "sz000001"};

    QTest::newRow("101 time") << SendCall([](RequestSender &s, quint32 id) { s.sendGetTimeRequest(id); }) << 101
                              << "";
    {
        ReqBatchDynaInfo r;
        r.filter = 2;
        r.filterDetail = "BK0001";
        r.sortField = 3;
        r.isDesc = true;
        r.index = 20;
        r.count = 50;
        r.recordType = 2;
        // No mask is set in the record, so the sender fills one in from record type 2.
        QTest::newRow("10003 batch quotes, default mask of the record type")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendBatchGetStockRequest(id, r); }) << 10003
            << "filter: MarketSH filter_detail: \"BK0001\" sort_field: last_price is_desc: true index: 20 "
               "count_range: 50 msg_mask { mask: 70677998682385 }";
        // The lambda of the row above captured r by value, so changing r here does not affect it.
        // The same copying lets the rows outlive this function's local records.
        r.recordType = 100;
        // Without a default the mask is still written, as 0, rather than left out.
        QTest::newRow("10003 record type 100 has no default")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendBatchGetStockRequest(id, r); }) << 10003
            << "filter: MarketSH filter_detail: \"BK0001\" sort_field: last_price is_desc: true index: 20 "
               "count_range: 50 msg_mask { mask: 0 }";
    }
    {
        ReqOptionalDynaInfo r;
        r.codes = twoCodes;
        r.recordType = 100;
        // The field ids have no effect on the expected text: the mask is the fixed one for record
        // type 100, and the next row, with the same ids, gets a different mask.
        r.fieldIds = {1, 2, 3};
        QTest::newRow("10004 record type 100, fixed mask")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendStockOptionalRequest(id, r); }) << 10004
            << "stock_code: \"sh600000\" stock_code: \"sz000001\" msg_mask { mask: 218226498055266163 }";
        r.recordType = 0;
        // 18446744073709551615 is 2^64 - 1, a mask with all 64 bits set.
        QTest::newRow("10004 record type 0, all fields")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendStockOptionalRequest(id, r); }) << 10004
            << "stock_code: \"sh600000\" stock_code: \"sz000001\" msg_mask { mask: 18446744073709551615 }";
        // Giving just the second word is enough to switch the default off: the expected text has
        // mask2 but no mask, although record type 0 gave a full mask in the row before.
        r.mask2 = 6;
        QTest::newRow("10004 only the second word given")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendStockOptionalRequest(id, r); }) << 10004
            << "stock_code: \"sh600000\" stock_code: \"sz000001\" msg_mask { mask2: 6 }";
        r.mask = 9;
        // An empty code list does not hold the request back; the message goes out with the mask
        // words alone.
        r.codes.clear();
        QTest::newRow("10004 both words, no codes")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendStockOptionalRequest(id, r); }) << 10004
            << "msg_mask { mask: 9 mask2: 6 }";
    }
    {
        ReqKlineInfo r{"sz300750", 5, 20240102, 240, true};
        QTest::newRow("10005 K-lines")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendGetKLineRequest(id, r); }) << 10005
            << "stock_name: \"sz300750\" kline_type: 5 start_time: 20240102 count: 240 is_desc: true";
    }
    {
        // Time, count, direction and type are given by position. The false for the direction must
        // still reach the wire as is_desc.
        ReqTickInfo r{"sh600519", 93000, 100, false, 2};
        QTest::newRow("10006 ticks")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendGetZhubiRequest(id, r); }) << 10006
            << "stock_code: \"sh600519\" update_time: 93000 count: 100 is_desc: false zb_type: zhubi_type_money";
    }
    {
        ReqOptionalFundInfo r;
        r.codes = twoCodes;
        r.recordType = 1;
        QTest::newRow("10007 money list, money default")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendMoneyOptionalRequest(id, r); }) << 10007
            << "stock_code: \"sh600000\" stock_code: \"sz000001\" msg_mask { mask: 289356344782233598 }";
    }
    {
        ReqBatchFundInfo r;
        r.filter = 1;
        r.sortField = 1;
        r.index = 0;
        r.count = 30;
        r.recordType = 1;
        // 0x55 is 85 in decimal. A mask from the caller takes precedence over the default that
        // record type 1 would otherwise bring.
        r.mask = 0x55;
        // filterDetail was not set, yet the field is sent as an empty string, and the unset
        // direction goes out as false.
        QTest::newRow("10008 ranked money, caller's mask")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendBatchGetMoneyRequest(id, r); }) << 10008
            << "filter: MarketSZ filter_detail: \"\" sort_field: highest_price is_desc: false index: 0 "
               "count_range: 30 msg_mask { mask: 85 }";
    }
    {
        // The middle value, 1, does not appear in the message; just the code and the start time
        // are sent.
        ReqTimeKlineInfo r{"sh000001", 1, 20240105};
        QTest::newRow("10009 time K-line")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendGetTimeKLineRequest(id, r); }) << 10009
            << "stock_name: \"sh000001\" start_time: 20240105";
    }
    QTest::newRow("10010 rise and fall")
        << SendCall([](RequestSender &s, quint32 id) { s.sendGetStockRiseFallInfoRequest(id, "sh000300"); })
        << 10010 << "stock_code: \"sh000300\"";
    QTest::newRow("10011 bidding list")
        << SendCall([twoCodes](RequestSender &s, quint32 id) { s.sendBiddingOptionalRequest(id, twoCodes); })
        << 10011 << "stock_code: \"sh600000\" stock_code: \"sz000001\"";
    {
        ReqBatchBidding r{2, false, 10, 40};
        QTest::newRow("10012 ranked bidding, false is sent")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendBatchGetBiddingRequest(id, r); }) << 10012
            << "sort_field: bid_quantity_than is_desc: false index: 10 count_range: 40";
    }
    {
        ReqBatchBiddingBlock r{1, true, 0, 20};
        QTest::newRow("10014 ranked bidding blocks")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendBatchGetBiddingBlockRequest(id, r); }) << 10014
            << "sort_field: bid_block_rate is_desc: true index: 0 count_range: 20";
    }
    QTest::newRow("10015 bidding K-line")
        << SendCall([](RequestSender &s, quint32 id) { s.sendGetBiddingQuoteKlineRequest(id, "sz002594"); })
        << 10015 << "stock_code: \"sz002594\"";
    {
        ReqBatchFundAbnormal r;
        r.type = 1;
        r.sortField = 2;
        r.isDesc = true;
        r.index = 5;
        r.count = 25;
        // Unlike the ranked quotes with record type 100, where a missing mask becomes 0, here it
        // becomes all 64 bits.
        QTest::newRow("10018 abnormal fund, mask sent even when not given")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendBatchGetMoneyAbnormalRequest(id, r); }) << 10018
            << "type: FAT_abnormal sort_field: fa_thirty_rate is_desc: true index: 5 count_range: 25 "
               "msg_mask { mask: 18446744073709551615 }";
    }
    {
        ReqBlockAbnormalInfo r{"BK0475", 143000, 15, true};
        QTest::newRow("10019 block abnormal")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendBlockMoneyAbnoramlRequest(id, r); }) << 10019
            << "block_code: \"BK0475\" update_time: 143000 count_range: 15 is_desc: true";
    }
    {
        ReqOptionalFundAbnormal r;
        r.codes = twoCodes;
        // Set on purpose although it must not show up: the expected message for 10020 holds the
        // codes and nothing else.
        r.mask = 3;
        QTest::newRow("10020 abnormal fund list, no mask")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendOptionalFundAbnormalRequest(id, r); }) << 10020
            << "stock_code: \"sh600000\" stock_code: \"sz000001\"";
    }
    {
        ReqShortMotionInfo r{2, true, 0, 100};
        QTest::newRow("10021 short motions")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendBatchShortMotionRequest(id, r); }) << 10021
            << "short_type: SMCT_Money is_desc: true index: 0 count_range: 100";
    }
    QTest::newRow("10022 monitor numbers")
        << SendCall([](RequestSender &s, quint32 id) { s.sendRFMonitorNumInfoOptionalRequest(id); }) << 10022 << "";
    {
        ReqBatchRfmInfo r{2, 1, false, 3, 30};
        QTest::newRow("10023 monitor list")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendBatchRFMonitorRequest(id, r); }) << 10023
            << "m_type: RFM_type_dt sort_type: rfm_sort_fb_rise is_desc: false index: 3 count_range: 30";
    }
    {
        ReqPriceTickInfo r{"sh601318", 2, 60};
        QTest::newRow("10025 price ticks")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendGetFenJiaRequest(id, r); }) << 10025
            << "stock_code: \"sh601318\" index: 2 count: 60";
    }
    QTest::newRow("10026 money field line")
        << SendCall([](RequestSender &s, quint32 id) { s.sendMoneyFieldLineRequest(id, "sz000858"); }) << 10026
        << "stock_code: \"sz000858\"";
    {
        ReqMidAbnormalInfo r{2, "sh600036", 1, 20, 1};
        QTest::newRow("10027 mid abnormal")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendMidAbnormalRequest(id, r); }) << 10027
            << "type: 2 stock_code: \"sh600036\" index: 1 count: 20 direction: 1";
    }
    QTest::newRow("10028 abnormal blocks")
        << SendCall([](RequestSender &s, quint32 id) { s.sendBlockMoneyAbnormalPCRequest(id, {3}); }) << 10028
        << "filter: MarketCY";
    QTest::newRow("10030 year first K-line")
        << SendCall([twoCodes](RequestSender &s, quint32 id) { s.sendYearFirstKLineRequest(id, twoCodes); })
        << 10030 << "stock_codes: \"sh600000\" stock_codes: \"sz000001\"";
    QTest::newRow("10035 market sample")
        << SendCall([](RequestSender &s, quint32 id) { s.sendGetBaseConfigInfoRequest(id); }) << 10035 << "";
    {
        GetMarketDetailInfoRequest r{"sh000001", 5};
        QTest::newRow("10036 market detail")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendGetMarketDetailInfoRequest(id, r); }) << 10036
            << "stockCode: \"sh000001\" beforeDay: 5";
    }
    QTest::newRow("10037 expert blocks")
        << SendCall([](RequestSender &s, quint32 id) { s.sendGetExpertBlockRequest(id); }) << 10037 << "";
    // The first number is the sort and the second the type, so 2 and 3 must come out as money and
    // five. Exchanged values would give different names.
    QTest::newRow("10038 expert block rank")
        << SendCall([](RequestSender &s, quint32 id) { s.sendExpertBlockRankRequest(id, {2, 3}); }) << 10038
        << "sort: expertRankSort_money type: expertRankType_five";
    QTest::newRow("10039 expert block cycle")
        << SendCall([](RequestSender &s, quint32 id) { s.sendExpertBlockCycleRequest(id, {2}); }) << 10039
        << "type: expertCycleType_heat";
    // The non-ASCII code checks the conversion from QString to UTF-8 on the way out and back.
    QTest::newRow("10040 expert block up and down, UTF-8")
        << SendCall([](RequestSender &s, quint32 id) {
               s.sendExpertBlockUpDownRequest(id, VornData::ExpertBlockUpDownRequest{QStringLiteral("板块01")});
           })
        << 10040 << QStringLiteral("blockCode: \"板块01\"");
    {
        ExpertBlockInfoRequest r{{1, 2}, 3, true};
        QTest::newRow("10041 expert block info")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendExpertBlockInfoRequest(id, r); }) << 10041
            << "flags: MarketSZ flags: MarketSH sortType: expertBlockSortType_rate desc: true";
        // An empty flag list leaves the repeated field out entirely, while sort type and direction
        // are still sent.
        r.flags.clear();
        QTest::newRow("10041 no flags")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendExpertBlockInfoRequest(id, r); }) << 10041
            << "sortType: expertBlockSortType_rate desc: true";
    }
    QTest::newRow("10042 expert block special stocks")
        << SendCall([](RequestSender &s, quint32 id) {
               s.sendExpertBlockSpecialStockRequest(id, VornData::ExpertBlockSpecialStockRequset{"EB0012"});
           })
        << 10042 << "blockCode: \"EB0012\"";
    QTest::newRow("10043 expert block motion")
        << SendCall([](RequestSender &s, quint32 id) { s.sendExpertBlockMotionRequest(id, {4, 16, false}); })
        << 10043 << "index: 4 count: 16 desc: false";
    QTest::newRow("10044 pressure line")
        << SendCall([](RequestSender &s, quint32 id) {
               s.sendPressureLineRequest(id, VornData::PressureLineRequest{"EB0099"});
           })
        << 10044 << "blockCode: \"EB0099\"";
    QTest::newRow("15001 code search")
        << SendCall([](RequestSender &s, quint32 id) { s.sendQueryCodeRequest(id, {1, "pfyh"}); }) << 15001
        << "type: CodeQuery search_word: \"pfyh\"";
    // The last two arguments are the K-line type, 7, and the state, 1. This goes out under the
    // same command as the quote subscription below and differs by ptype and by carrying
    // kline_type.
    QTest::newRow("17001 K-line subscription")
        << SendCall([](RequestSender &s, quint32 id) { s.sendKlinePublishRequest(id, "sh600000", 7, 1); }) << 17001
        << "state: 1 stocks { stock_code: \"sh600000\" ptype: PublishType_stock_block_kline kline_type: 7 }";
    // This subscription is not cancelled afterwards, so the sender keeps counting sz399001. The
    // subscription tests further down use other codes, which keeps their counts independent of
    // this row.
    QTest::newRow("17001 quote subscription")
        << SendCall([](RequestSender &s, quint32 id) { s.sendStockPublishRequest(id, {"sz399001"}, 1); })
        << 17001 << "state: 1 stocks { stock_code: \"sz399001\" ptype: PublishType_stock_block_quote }";
    {
        WarnReqInfo r;
        r.state = 1;
        // The values 10.25, 3.5 and -2.75 are exact in binary, so their text is stable. Between
        // them the items use both directions and three warn types, and the negative value with a
        // rise direction shows that sign and direction are independent.
        r.items = {{"sh600000", 10.25, 0, 0}, {"sz000001", 3.5, 1, 1}, {"sh601988", -2.75, 0, 2}};
        QTest::newRow("17002 three alerts in order")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendWarnRequest(id, r); }) << 17002
            << "state: 1 stocks { stock_code: \"sh600000\" warn_value: 10.25 warn_direction: WarnDirection_Rise "
               "warn_type: WarnType_Price } stocks { stock_code: \"sz000001\" warn_value: 3.5 warn_direction: "
               "WarnDirection_Down warn_type: WarnType_Day_Rate } stocks { stock_code: \"sh601988\" warn_value: -2.75 "
               "warn_direction: WarnDirection_Rise warn_type: WarnType_Three_Minutes }";
        r.items.clear();
        QTest::newRow("17002 empty list sends the state")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendWarnRequest(id, r); }) << 17002 << "state: 1";
    }
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. Any detour
    // through a double on the way would turn it into 9007199254740992 and fail the row.
    QTest::newRow("17003 alert query")
        << SendCall([](RequestSender &s, quint32 id) { s.sendWarnQueryRequest(id, 9007199254740993ull); })
        << 17003 << "uid: 9007199254740993";
    QTest::newRow("17004 alert delete")
        << SendCall([](RequestSender &s, quint32 id) { s.sendWarnDeleteByStockRequest(id, "sz000001"); }) << 17004
        << "stockcode: \"sz000001\"";
    {
        MessageWarnReqInfo r;
        r.state = 2;
        r.items = {{"sh600000", 0}};
        QTest::newRow("17005 message alerts")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendMessageWarnRequest(id, r); }) << 17005
            << "state: 2 stocks { stock_code: \"sh600000\" warn_type: MessageWarnType_Order }";
    }
    QTest::newRow("17006 alerts done")
        << SendCall([](RequestSender &s, quint32 id) { s.sendWarnDoneQueryRequest(id, {1704067200123ll, 20}); })
        << 17006 << "end: 1704067200123 number: 20";
    QTest::newRow("17007 alerts done flag")
        << SendCall([](RequestSender &s, quint32 id) { s.sendWarnDoneQueryFlagRequest(id, kUid); }) << 17007
        << "uid: 770017";
    {
        // The second value is the command itself: it selects 18003 for the frame and does not
        // appear in the message, whose ztype comes from the third value, 1.
        ReqZhibiaoInfo r{"sh600000", 18003, 1, 20240101, 20240301};
        QTest::newRow("18003 indicator, command from the record")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendGetZhibiaoRequest(id, r); }) << 18003
            << "stock_code: \"sh600000\" ztype: RAVO start_time: 20240101 end_time: 20240301";
    }
    QTest::newRow("22012 buy and sell points")
        << SendCall([](RequestSender &s, quint32 id) { s.sendBuySellRequestAdd(id, QStringLiteral("sh600000")); })
        << 22012 << "code: \"sh600000\"";
    QTest::newRow("22013 cost price")
        << SendCall([](RequestSender &s, quint32 id) { s.sendCostPriceRequestAdd(id, {"sz000002", 100, 200}); })
        << 22013 << "code: \"sz000002\" start_upserttime: 100 end_upserttime: 200";
    {
        // Fields left unset are omitted here, unlike in the ranked requests, which send their
        // defaults. A request with nothing set is therefore an empty message.
        StockPoolsRequest r;
        r.endDay = 20240131;
        r.xuanguType = QStringLiteral("强势");
        QTest::newRow("22014 stock pools, only the set fields")
            << SendCall([r](RequestSender &s, quint32 id) { s.sendStockPoolsRequestAdd(id, r); }) << 22014
            << QStringLiteral("end_day: 20240131 xuangutype: \"强势\"");
        QTest::newRow("22014 nothing set")
            << SendCall([](RequestSender &s, quint32 id) { s.sendStockPoolsRequestAdd(id, {}); }) << 22014 << "";
    }
    QTest::newRow("22015 hot selection totals")
        << SendCall([](RequestSender &s, quint32 id) { s.sendHotStockSelectToTalItemRequest(id); }) << 22015 << "";
    QTest::newRow("22016 hot selection items")
        << SendCall([](RequestSender &s, quint32 id) { s.sendHotStockSelectItemRequest(id, QStringLiteral("hot")); })
        << 22016 << "select_type: \"hot\"";
    // This operation takes the select type before the request id. The lambda hides the difference,
    // so the test body can call it like the others.
    QTest::newRow("22017 hot selection stocks, id second")
        << SendCall([](RequestSender &s, quint32 id) {
               s.sendHotStockSelectStockRequest(QStringLiteral("hot"), id, {QStringLiteral("BK1"), QStringLiteral("BK2")});
           })
        << 22017 << "block_code: \"BK1\" block_code: \"BK2\" select_type: \"hot\"";
    // The caller passes no day; the sender writes tradingday as 0 explicitly instead of leaving it
    // out.
    QTest::newRow("22018 selected pools")
        << SendCall([](RequestSender &s, quint32 id) { s.sendJingXuanPoolsRequest(id); }) << 22018
        << "tradingday: 0";
    // The 4 is the xuangutype. The tradingday of 1 is added by the sender.
    QTest::newRow("22020 selected pool trading days")
        << SendCall([](RequestSender &s, quint32 id) { s.sendJingXuanPoolTradingDaysRequest(id, 4); }) << 22020
        << "tradingday: 1 xuangutype: 4";
    // The day passed in is 7 * 2^32 + 20240105 = 30085011177. Cutting it to 32 bits drops the 7
    // and leaves 20240105.
    QTest::newRow("22021 selected pool stocks, low 32 bits of the day")
        << SendCall([](RequestSender &s, quint32 id) {
               s.sendJingXuanPoolStocksRequest(id, 4, (quint64(7) << 32) | 20240105u);
           })
        << 22021 << "tradingday: 20240105 xuangutype: 4";
    QTest::newRow("22022 VIP cost price")
        << SendCall([](RequestSender &s, quint32 id) { s.sendCostPriceVipRequest(id, {"sh600000", 1, 2}); }) << 22022
        << "code: \"sh600000\" start_upserttime: 1 end_upserttime: 2";
    QTest::newRow("25001 cpgj")
        << SendCall([](RequestSender &s, quint32 id) { s.sendGetCpgjRequest(id, QStringLiteral("sz300059")); })
        << 25001 << "stock_code: \"sz300059\"";
    QTest::newRow("26001 sighting")
        << SendCall([](RequestSender &s, quint32 id) { s.sendGetSightingRequest(id, QStringLiteral("sz300059")); })
        << 26001 << "stock_code: \"sz300059\"";
    QTest::newRow("27001 minute linkage of industries")
        << SendCall([](RequestSender &s, quint32 id) { s.sendGetFSLDRequest(id); }) << 27001 << "";
    QTest::newRow("27003 minute linkage of concepts")
        << SendCall([](RequestSender &s, quint32 id) { s.sendGetFSLDCCRequest(id); }) << 27003 << "";
    QTest::newRow("28001 chip distribution")
        << SendCall([](RequestSender &s, quint32 id) { s.sendGetCbfbRequest(id, {"sh600000", 20240101, 60, true}); })
        << 28001 << "stock_code: \"sh600000\" starttime: 20240101 count: 60 desc: true";
    QTest::newRow("28002 money line")
        << SendCall([](RequestSender &s, quint32 id) { s.sendGetMoneyLineRequest(id, {"sh600000", 20240101, 20240201}); })
        << 28002 << "stock_code: \"sh600000\" start_day: 20240101 end_day: 20240201";
    // The leading 2 becomes Maxord_Type. The req_type of 1 is not among the arguments; the sender
    // adds it.
    QTest::newRow("28003 chip distribution, new, req_type 1")
        << SendCall([](RequestSender &s, quint32 id) {
               s.sendGetCbfbRequestNew(id, {2, "sz000001", 20240102, 30, false});
           })
        << 28003 << "type: Maxord_Type stock_code: \"sz000001\" starttime: 20240102 count: 30 desc: false req_type: 1";
    QTest::newRow("29001 period blocks")
        << SendCall([](RequestSender &s, quint32 id) { s.sendVornTimerPeriodBlockRequest(id); }) << 29001 << "";
    QTest::newRow("29101 market money")
        << SendCall([](RequestSender &s, quint32 id) {
               s.sendGetVornMarketMoneyRequest(id, VornData::VornFundRequest{QStringLiteral("sh000001")});
           })
        << 29101 << "stockCode: \"sh000001\"";
}

// Runs once per data row: sends through the row's call with a new id, then checks the frame's
// header values before the decoded message, so that a wrong command or connect type is reported as
// such and not as a text mismatch.
void tst_RequestSender::everyCommandReachesThePeerAsItsMessage()
{
    QFETCH(SendCall, send);
    QFETCH(int, cmd);
    QFETCH(QString, expected);

    const quint32 id = ++m_nextId;
    send(*m_processor->requestSender(), id);
    const QJsonObject frame = waitForSeq(id);
    QVERIFY2(!frame.isEmpty(), "no frame with the request id");
    QVERIFY2(!frame.contains("error"), qPrintable(frame.value("error").toString()));
    QCOMPARE(frame.value("cmd").toInt(), cmd);
    QCOMPARE(frame.value("flag").toInt(), 1);
    QCOMPARE(frame.value("connect_type").toInt(), kEditionConnectType);
    QCOMPARE(quint64(frame.value("uid").toDouble()), kUid);
    // Rows such as 10022 expect an empty text, and a missing text also reads as empty. Requiring
    // the message entry keeps those rows from passing on a frame that was not matched to a
    // message.
    QVERIFY(frame.contains("message"));
    QCOMPARE(text(frame), expected);
}

void tst_RequestSender::commandTableCoversEverySendOperation()
{
    // Every operation of the table exists on the sender, with the request id
    // in its argument list (checked by the data rows above); here: the
    // table holds each command once, except the two subscriptions of 17001.
    QSet<QString> operations;
    QMap<int, int> perCommand;
    for (const QuoteCommandRow &row : quoteCommandTable()) {
        // The operation name doubles as the failure message, so a duplicate is reported by name.
        QVERIFY2(!operations.contains(row.sendOperation), row.sendOperation);
        operations << row.sendOperation;
        ++perCommand[row.cmd];
        // Also what makes the loop in decodeAll run at least once for the row.
        QVERIFY(row.lastCmd >= row.cmd);
    }
    // With 17001 listed twice, 63 rows mean 62 different first commands. perCommand counts the
    // start of a range, not the further commands it covers. Adding a row means adjusting this
    // number and the total of 66 in decodeAll.
    QCOMPARE(int(quoteCommandTable().size()), 63);
    QCOMPARE(perCommand.value(17001), 2);
    for (auto it = perCommand.cbegin(); it != perCommand.cend(); ++it) {
        if (it.key() != 17001)
            QCOMPARE(it.value(), 1);
    }
}

// Sends a request with a long payload directly before one without any. If bytes of the first were
// carried over into the second, they would show in its plain_hex or its length of 36.
void tst_RequestSender::emptyRequestIsOneEncryptedBlock()
{
    const quint32 first = ++m_nextId;
    const quint32 second = ++m_nextId;
    m_processor->requestSender()->sendQueryCodeRequest(first, {0, "a-long-search-word-for-this-case"});
    m_processor->requestSender()->sendGetFSLDRequest(second);
    const QJsonObject a = waitForSeq(first);
    const QJsonObject b = waitForSeq(second);
    QCOMPARE(b.value("length").toInt(), 36);
    QCOMPARE(b.value("plain_hex").toString(), QString());
    QCOMPARE(text(a), QStringLiteral("type: FuzzyQuery search_word: \"a-long-search-word-for-this-case\""));
}

// Sends a rank request with sort 99, which has no name in the schema, and examines the raw bytes
// instead of the text.
void tst_RequestSender::enumValuesOutsideTheSchemaGoOutAsNumbers()
{
    const quint32 id = ++m_nextId;
    m_processor->requestSender()->sendExpertBlockRankRequest(id, {99, 3});
    const QJsonObject frame = waitForSeq(id);
    // Field 1 = 99 and field 2 = 3, as varints; the value the schema does not
    // know is written after the known one, which the wire format allows.
    const QString plain = frame.value("plain_hex").toString();
    // Eight hex digits are four bytes, two per field. The key byte is the field number times 8
    // plus wire type 0, giving 08 and 10; 99 is 0x63 and fits one varint byte. So the parts are
    // 0863 and 1003, and the size check rules out anything further. Using contains accepts either
    // order.
    QCOMPARE(plain.size(), 8);
    QVERIFY2(plain.contains(QLatin1String("0863")) && plain.contains(QLatin1String("1003")), qPrintable(plain));
}

// State 1 subscribes and state 2 cancels. For sh688981 the count goes 1, 2, 1, 0 over the four
// calls. The cancel that leaves a subscriber behind and the cancel of a code nobody subscribed
// must stay local; the others must reach the peer.
void tst_RequestSender::quoteSubscriptionsAreCounted()
{
    RequestSender &sender = *m_processor->requestSender();
    const QString code = QStringLiteral("sh688981");
    const quint32 sub1 = ++m_nextId, sub2 = ++m_nextId, cancel1 = ++m_nextId, cancel2 = ++m_nextId,
                  never = ++m_nextId, marker = ++m_nextId;
    sender.sendStockPublishRequest(sub1, {"sh688981"}, 1);
    // One code is already subscribed and the other is new. The frame is expected to name both, not
    // just the new one.
    sender.sendStockPublishRequest(sub2, {"sh688981", "sz000100"}, 1);
    QCOMPARE(sender.subscriptionCount(code), 2);
    sender.sendStockPublishRequest(cancel1, {"sh688981"}, 2);
    QCOMPARE(sender.subscriptionCount(code), 1);
    sender.sendStockPublishRequest(never, {"sz399006"}, 2);
    // Takes both codes from 1 to 0, so this cancel does go out, again with the full list.
    sender.sendStockPublishRequest(cancel2, {"sh688981", "sz000100"}, 2);
    QCOMPARE(sender.subscriptionCount(code), 0);
    // Sent last on the same connection. Once it has arrived, a frame sent for cancel1 or never
    // would have arrived before it, which makes the two negative checks at the end meaningful
    // without a fixed delay.
    sender.sendGetTimeRequest(marker);

    QCOMPARE(text(waitForSeq(sub1)), QStringLiteral("state: 1 stocks { stock_code: \"sh688981\" ptype: PublishType_stock_block_quote }"));
    QCOMPARE(text(waitForSeq(sub2)),
             QStringLiteral("state: 1 stocks { stock_code: \"sh688981\" ptype: PublishType_stock_block_quote } "
                            "stocks { stock_code: \"sz000100\" ptype: PublishType_stock_block_quote }"));
    QCOMPARE(text(waitForSeq(cancel2)),
             QStringLiteral("state: 2 stocks { stock_code: \"sh688981\" ptype: PublishType_stock_block_quote } "
                            "stocks { stock_code: \"sz000100\" ptype: PublishType_stock_block_quote }"));
    QVERIFY(!waitForSeq(marker).isEmpty());
    QVERIFY(noFrameWithSeq(cancel1));
    QVERIFY(noFrameWithSeq(never));
}

// Covers both times without a link: before the first log-in and after a drop. Requests made then
// are discarded, not queued for the next connection, and a lost link resets the subscription
// counts.
void tst_RequestSender::nothingLeavesWhileNotReady()
{
    RequestSender &sender = *m_processor->requestSender();
    // The request from initTestCase was made long before this point, so had it been kept and sent
    // after log-in, its frame would be on record by now.
    QVERIFY(noFrameWithSeq(kBeforeLogInId));
    sender.sendStockPublishRequest(++m_nextId, {"sh600000"}, 1);
    QVERIFY(!waitForSeq(m_nextId).isEmpty());
    // The K-line subscription for this same code in the data rows does not add to the quote count,
    // so 1 is expected here.
    QCOMPARE(sender.subscriptionCount(QStringLiteral("sh600000")), 1);

    // The client retries every few seconds, and on loopback a retry can be
    // ready again within one poll: the server takes no new link until the
    // checks of the lost link are done.
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "listen"}, {"enabled", false}}, kEventTimeoutMs));
    // A failing check returns from the function at once. The guard then turns listening back on,
    // so the peer is not left refusing connections.
    auto listenAgain = qScopeGuard(
        [this] { m_peer->commandAndWait(QJsonObject{{"op", "listen"}, {"enabled", true}}, kEventTimeoutMs); });
    // The true from the first log-in has to go, or the later wait for the link to return would
    // succeed immediately.
    m_ready.clear();
    m_peer->command(QJsonObject{{"op", "drop"}});
    QTRY_VERIFY_WITH_TIMEOUT(m_ready.contains(false), kEventTimeoutMs);
    QVERIFY(!sender.sendReady());
    QCOMPARE(sender.subscriptionCount(QStringLiteral("sh600000")), 0);

    // The four calls below share one id on purpose: a single search at the end covers them,
    // whichever operation might let a frame through.
    const quint32 lost = ++m_nextId;
    sender.sendGetTimeRequest(lost);
    sender.sendStockPublishRequest(lost, {"sz000001"}, 1);
    sender.sendGetKLineRequest(lost, {"sz000001", 1, 0, 10, false});
    sender.sendGetZhibiaoRequest(lost, {"sz000001", 18001, 1, 0, 0});
    // A subscription that could not be sent must not be counted. Otherwise a later subscriber
    // would be taken for a second one, with the server knowing of none.
    QCOMPARE(sender.subscriptionCount(QStringLiteral("sz000001")), 0);

    // Dismissed first so that listening is enabled once, here, where the result can be checked.
    listenAgain.dismiss();
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "listen"}, {"enabled", true}}, kEventTimeoutMs));
    // Three times the usual limit, 30 seconds, because the client retries at intervals of several
    // seconds and then has to log in again.
    QTRY_VERIFY_WITH_TIMEOUT(m_ready.contains(true), 3 * kEventTimeoutMs);
    const quint32 marker = ++m_nextId;
    sender.sendGetTimeRequest(marker);
    QVERIFY(!waitForSeq(marker).isEmpty());
    // The marker shows that the new link works; the extra 400 ms also gives time for a held-back
    // frame that might be sent after it.
    QTest::qWait(kQuietMs);
    QVERIFY(noFrameWithSeq(lost));
}

// Provides main with a QCoreApplication, so the event loop runs without a display. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_RequestSender)
#include "tst_requestsender.moc"

/*
 * Drives a PacketProcessor against a peer process on the loopback address and checks where each
 * command id ends up: in a receive slot, in the chat dispatcher, or nowhere. Replies and pushes
 * come back through the processor's reciever, whose bound functions append to m_deliveries, while
 * forwarded frames are kept in m_chat->frames. init() empties both lists before each test and each
 * data row. One logged-in processor is shared by the tests that need a connection; they wait for
 * sendReady() first and rely on readinessFansOutInOrder() having logged in. Tests of pure
 * dispatching build a processor of their own and call msgArrived() directly.
 */
#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"
#include "immsgmanager/imrspmsg.h"
#include "packetprocessor/packetprocessor.h"
#include "packetprocessor/responsereciever.h"
#include "quotepeerprocess.h"
#include "requestsender/requestsender.h"

#include "stock_basinfo.pb.h"
#include "warn.pb.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

namespace {

// An upper bound, not a delay: the waits that use it return as soon as their condition holds.
// Waits that may span a reconnect allow three times as long.
constexpr int kEventTimeoutMs = 10000;
// Spent in full on each run, because the absence of a frame cannot be waited for.
constexpr int kQuietMs = 400;
// Must differ from the 1234 put into the chat request's body, or that test could not tell whose
// uid the frame carries.
constexpr quint64 kUid = 660021;

// Compared character for character with the text delivered for a kick that has no description, so
// it has to follow the receiving side exactly.
const QString kKickFallback = QStringLiteral("您的账号已在别处登录，确认是否是本人行为!");

// Chat reply dispatcher that records every frame handed to it.
class RecordingRspMsg : public IMRspMsg
{
public:
    // A call made as m_chat->IMRspMsg::dispatchResponse(pack) bypasses this override and records
    // nothing.
    void dispatchResponse(const Pack_ &pack) override
    {
        // Recorded before the base class runs, so a frame counts even if the base has no function
        // bound for its command.
        frames << pack;
        IMRspMsg::dispatchResponse(pack);
    }
    QList<Pack_> frames;
};

// One delivery seen by a receive slot: which slot, the request id, the
// dispatcher's last return code while the slot ran, and a summary.
struct Delivery
{
    QString slot;
    // Stays 0 for pushes, since their slots are given no request id.
    quint32 id = 0;
    int code = 0;
    QString summary;
};

// Grows only while g_chatSender is set; the test that reads it clears it first.
QStringList g_debugLines;
// Put back in cleanupTestCase(); until then captureDebug() passes each message on to it.
QtMessageHandler g_previousHandler = nullptr;

// Doubles as the switch for capturing: null means captureDebug() only forwards. It is set just
// around the one call whose order of notifications is under test.
IMReqMsg *g_chatSender = nullptr;

// Finds out who is told first by reading the chat sender's state at the moment a "send ready:"
// line is logged. If the chat sender is still ready when "send ready: false" is written, the
// stored line is "send ready: false (chat 1)".
void captureDebug(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (g_chatSender && text.startsWith(QLatin1String("send ready:")))
        g_debugLines << QStringLiteral("%1 (chat %2)").arg(text).arg(g_chatSender->sendReady());
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

} // namespace

class tst_PacketProcessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this before each data row as well as before each plain test.
    void init();

    // Has to stay first: Qt Test runs private slots in the order they are declared, and this one
    // sets the server and logs in for the tests that share m_processor.
    void readinessFansOutInOrder();
    void cannedRepliesReachTheirSlots_data();
    void cannedRepliesReachTheirSlots();
    void pushesReachTheirSlots_data();
    void pushesReachTheirSlots();
    void tradeDayClearsTheCacheOnceItParses();
    void unknownCommandsGoToTheChatDispatcher();
    void ignoredCommandChangesNothing();
    void msgArrivedDispatchesLikeTheSocket();
    void framesWithoutChatDispatcherAreDropped();
    void tableBindsReceiveFunctions();
    void commandRouting_data();
    void commandRouting();
    void chatRequestsShareTheConnection();
    void unreachableServerReportsError();

private:
    void installTable(ResponseReciever &reciever);
    bool waitForDelivery(const QString &slot, int timeoutMs = kEventTimeoutMs);

    QuotePeerProcess *m_peer = nullptr;
    PacketProcessor *m_processor = nullptr;
    RecordingRspMsg *m_chat = nullptr;
    QList<Delivery> m_deliveries;
    // Not emptied by init(), so the readiness test clears it itself before each new step.
    QStringList m_readyLog;
    // Read by the recvTradeDay recorder at delivery time, which is how a test sees whether
    // clearing came before or after the slot.
    int m_cacheClears = 0;
    // Incremented before use, so the first id is 7001 and no two requests share one; a delivery
    // can then be matched to its request.
    quint32 m_nextId = 7000;
};

// Binds one recorder per slot under test. Each reduces its record to a single string, so that data
// rows can state the expected content as plain text.
void tst_PacketProcessor::installTable(ResponseReciever &r)
{
    RecvCallBackTable t;
    // The recorders keep copies of this lambda, which holds a reference to r, so r must still
    // exist whenever one of them runs.
    auto add = [this, &r](const QString &slot, quint32 id, const QString &summary) {
        // m_errCode is read while the slot runs, so a test also proves that the code was set
        // before the delivery.
        m_deliveries << Delivery{slot, id, r.m_errCode, summary};
    };
    t.recvTime = [add](quint32 id, quint32 time) { add("recvTime", id, QString::number(time)); };
    t.recvCodeInfo = [add](const quint32 &id, const QVector<VornData::CodeInfo> &codes) {
        QStringList parts;
        for (const auto &c : codes)
            parts << QString::fromStdString(c.type + "/" + c.code + "/" + c.name);
        add("recvCodeInfo", id, parts.join(','));
    };
    // A price still at kUnsetDouble is written as "unset", so that a missing price cannot pass for
    // a real number in the summary.
    t.recvYearPreClosePrice = [add](quint32 id, const QVector<VornData::YearPreClosePrice> &prices) {
        QStringList parts;
        for (const auto &p : prices)
            parts << QString::fromStdString(p.code) + "="
                         + (p.preClosePrice == VornData::kUnsetDouble ? QStringLiteral("unset")
                                                                     : QString::number(p.preClosePrice));
        add("recvYearPreClosePrice", id, parts.join(','));
    };
    t.recvWarnResult = [add](quint32 id, int code) { add("recvWarnResult", id, QString::number(code)); };
    // Kicks, push messages, CMS messages and trade days come without a request id, hence the fixed
    // 0 in these recorders.
    t.recvUserKick = [add](const VornData::UserLoginKickInfo &k) {
        add("recvUserKick", 0,
            QStringLiteral("%1/%2/%3").arg(k.uid).arg(k.deviceType).arg(QString::fromStdString(k.kickDesc)));
    };
    t.recvPushMessage = [add](const VornData::PushMessage &m) {
        add("recvPushMessage", 0, QStringList{m.title, m.alert, m.targetType, m.targetId, m.url}.join('|'));
    };
    t.recvCmsInfoMessage = [add](const VornData::CmsInfoMessage &m) {
        add("recvCmsInfoMessage", 0, QStringLiteral("%1/%2").arg(m.infoType).arg(m.infoMsg));
    };
    // The clear count goes into the summary at the time of the call: "cleared 1" means that the
    // cache had been cleared once before this slot was reached.
    t.recvTradeDay = [this, add](const VornData::TradeDayMsg &d) {
        add("recvTradeDay", 0, QStringLiteral("%1/%2/cleared %3").arg(d.tradeDay).arg(d.tradeType).arg(m_cacheClears));
    };
    r.setRecvCallBack(t);
    r.setReferenceCacheClearer([this] { ++m_cacheClears; });
}

// Runs the event loop on this thread until a delivery for the slot shows up, and returns false on
// timeout. An earlier delivery for the same slot satisfies it at once, so m_deliveries must be
// cleared before waiting for a second one.
bool tst_PacketProcessor::waitForDelivery(const QString &slot, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        for (const Delivery &d : qAsConst(m_deliveries)) {
            if (d.slot == slot)
                return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Without a short sleep the loop would spin at full load while no events are pending.
        QThread::msleep(5);
    }
    return false;
}

// Wires up the shared objects but does not log in. The chat request sender is compared after
// setPacketProcessor(), which is the step that ties the manager to this processor.
void tst_PacketProcessor::initTestCase()
{
    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    // The peer publishes its own key, so it is installed before any test logs in.
    RSASignature::setServerPublicKey(m_peer->publicKeyPem());

    // Logs the state of both senders and the subscription count as they are when the callback
    // runs, so one line shows whether they were updated before it. The lambda reads m_processor,
    // which is assigned only once the constructor has returned, so it relies on no readiness
    // report during construction.
    m_processor = new PacketProcessor([this](bool ready) {
        m_readyLog << QStringLiteral("callback %1 quote %2 chat %3 counts %4")
                          .arg(ready)
                          .arg(m_processor->requestSender()->sendReady())
                          .arg(m_processor->imRequestSender()->sendReady())
                          .arg(m_processor->requestSender()->subscriptionCount(QStringLiteral("sh600000")));
    });
    IMMsgManager::instance()->setPacketProcessor(m_processor);
    QCOMPARE(m_processor->imRequestSender(), IMMsgManager::instance()->requestSender());
    m_chat = new RecordingRspMsg;
    m_processor->setImResponseReceiver(m_chat);
    installTable(*m_processor->responseReciever());
    // The return value is kept, both for forwarding and for restoring the handler later.
    g_previousHandler = qInstallMessageHandler(captureDebug);
}

void tst_PacketProcessor::cleanupTestCase()
{
    // Restored before the objects go, so messages logged during their destruction no longer pass
    // through captureDebug().
    qInstallMessageHandler(g_previousHandler);
    // The processor goes first, because it was given m_chat and is connected to the peer.
    delete m_processor;
    delete m_chat;
    delete m_peer;
}

// Gives each test empty records to count from. The reciever's m_errCode and m_errString are left
// alone, so a test that cares about them sets them itself.
void tst_PacketProcessor::init()
{
    m_deliveries.clear();
    m_cacheClears = 0;
    if (m_chat)
        m_chat->frames.clear();
}

// Goes through three stages: the first login, a loss reported by calling slotSendReady(false), and
// a real drop followed by a reconnect. In each, the callback must find both senders already in the
// new state.
void tst_PacketProcessor::readinessFansOutInOrder()
{
    m_processor->packCtrl()->setServer(QStringLiteral("127.0.0.1"), m_peer->port());
    QVERIFY(m_processor->logIn(kUid, QStringLiteral("tok")));
    // A bool prints as 1 or 0 through arg(). The count is 0 because nothing has been subscribed
    // yet.
    QTRY_VERIFY_WITH_TIMEOUT(m_readyLog.contains(QStringLiteral("callback 1 quote 1 chat 1 counts 0")),
                             kEventTimeoutMs);
    QCOMPARE(m_processor->imRequestSender()->userId(), kUid);

    // The quote sender hears first: when it writes its line, the chat sender
    // has not been told yet.
    m_processor->requestSender()->sendStockPublishRequest(++m_nextId, {"sh600000"}, 1);
    // Sets the count to 1 first, so that the 0 logged below proves the loss dropped the
    // subscription.
    QCOMPARE(m_processor->requestSender()->subscriptionCount(QStringLiteral("sh600000")), 1);
    m_readyLog.clear();
    g_debugLines.clear();
    g_chatSender = m_processor->imRequestSender();
    m_processor->slotSendReady(false);
    g_chatSender = nullptr;
    // Comparing the whole list also shows that the callback ran exactly once, and after both
    // senders had been told.
    QCOMPARE(m_readyLog, QStringList{QStringLiteral("callback 0 quote 0 chat 0 counts 0")});
    QVERIFY(g_debugLines.contains(QStringLiteral("send ready: false (chat 1)")));

    // A real loss of the connection and the reconnect after it.
    m_readyLog.clear();
    m_peer->command(QJsonObject{{"op", "drop"}});
    QTRY_VERIFY_WITH_TIMEOUT(m_readyLog.contains(QStringLiteral("callback 0 quote 0 chat 0 counts 0")),
                             kEventTimeoutMs);
    // The test does not call logIn() again, so getting ready has to happen without its help. The
    // count is still 0: the old subscription is not carried over.
    QTRY_VERIFY_WITH_TIMEOUT(m_readyLog.contains(QStringLiteral("callback 1 quote 1 chat 1 counts 0")),
                             3 * kEventTimeoutMs);
}

// With a message name, text is the protobuf text form of that QuoteProto type; with an empty name,
// text is the raw body in hex. The code column is what m_errCode must hold both during and after
// the delivery.
void tst_PacketProcessor::cannedRepliesReachTheirSlots_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("summary");

    QTest::newRow("101 server time") << 101 << "GetTimeResponse" << "ret { err_code: 0 } cur_time: 1700000123"
                                     << "recvTime" << 0 << "1700000123";
    // An error code from the server does not suppress the records. The second one has only a code,
    // so its type and name come out empty as "/sz000001/".
    QTest::newRow("15001 code search with a server code")
        << 15001 << "QueryCodeResponse"
        << "ret { err_code: 4 err_msg: \"busy\" } codes_table { type: \"A\" code: \"sh600000\" name: \"PF\" } "
           "codes_table { code: \"sz000001\" }"
        << "recvCodeInfo" << 4 << "A/sh600000/PF,/sz000001/";
    // 12345 on the wire is 12.345. The second line sends a close price but no pre-close, which
    // must read as unset and not be filled from the close.
    QTest::newRow("10030 year start prices")
        << 10030 << "YearFirstKLineResponse"
        << "ret { err_code: 0 } klines { kline_type: 1 stock_code: \"sh600000\" kline_info { pre_close_price: 12345 } } "
           "klines { kline_type: 1 stock_code: \"sz000001\" kline_info { close_price: 5 } }"
        << "recvYearPreClosePrice" << 0 << "sh600000=12.345,sz000001=unset";
    // The server's code reaches the slot twice: as its argument, shown in the summary, and as
    // m_errCode.
    QTest::newRow("17004 alert delete refused") << 17004 << "WarnResponse" << "ret { err_code: 5 err_msg: \"no\" }"
                                                << "recvWarnResult" << 5 << "5";
    // An empty text for a named message gives an empty body, which parses; with no ret in it the
    // result is 0.
    QTest::newRow("17002 reply without ret counts as success") << 17002 << "WarnResponse" << ""
                                                               << "recvWarnResult" << 0 << "0";
    // The byte ff starts a varint that needs a following byte, so parsing fails and kErrorBadReply
    // takes the place of a server code.
    QTest::newRow("17005 unparsable body") << 17005 << "" << "ff"
                                           << "recvWarnResult" << int(ResponseReciever::kErrorBadReply)
                                           << QString::number(ResponseReciever::kErrorBadReply);
    // The body announces five bytes for field 1 and then ends. The slot is still called, with time
    // 0, so the requester hears of the failure.
    QTest::newRow("101 unparsable body") << 101 << "" << "0a05"
                                         << "recvTime" << int(ResponseReciever::kErrorBadReply) << "0";
}

// Loads one canned reply into the peer, sends the matching request, and checks the delivery's id,
// code and content.
void tst_PacketProcessor::cannedRepliesReachTheirSlots()
{
    QFETCH(int, cmd);
    QFETCH(QString, message);
    QFETCH(QString, text);
    QFETCH(QString, slot);
    QFETCH(int, code);
    QFETCH(QString, summary);
    // The connection may still be coming back from an earlier test.
    QTRY_VERIFY_WITH_TIMEOUT(m_processor->requestSender()->sendReady(), 3 * kEventTimeoutMs);

    const QJsonObject reply = message.isEmpty()
                                  ? QJsonObject{{"hex", text}}
                                  : QJsonObject{{"message", "QuoteProto." + message}, {"text", text}};
    m_peer->command(QJsonObject{{"op", "reply"}, {"cmd", cmd}, {"reply", reply}});
    // The peer runs in its own process, so its word on a reply command is awaited before the
    // request that depends on it goes out.
    QVERIFY(m_peer->waitFor([](const QJsonObject &e) { return e.value("op") == "reply"; }, kEventTimeoutMs));

    const quint32 id = ++m_nextId;
    RequestSender &sender = *m_processor->requestSender();
    // A data row for a new command needs a case here as well, otherwise the row fails at the
    // default. 17002, 17004 and 17005 use different requests but share the slot recvWarnResult.
    switch (cmd) {
    case 101: sender.sendGetTimeRequest(id); break;
    case 15001: sender.sendQueryCodeRequest(id, {0, "pf"}); break;
    case 10030: sender.sendYearFirstKLineRequest(id, {"sh600000", "sz000001"}); break;
    case 17002: sender.sendWarnRequest(id, {}); break;
    case 17004: sender.sendWarnDeleteByStockRequest(id, "sh600000"); break;
    case 17005: sender.sendMessageWarnRequest(id, {}); break;
    default: QFAIL("no request for this command");
    }
    QVERIFY(waitForDelivery(slot));
    // Exactly one delivery: a reply must not reach a second slot or the same slot twice.
    QCOMPARE(m_deliveries.size(), 1);
    const Delivery d = m_deliveries.first();
    QCOMPARE(d.id, id);
    QCOMPARE(d.code, code);
    QCOMPARE(d.summary, summary);
    QCOMPARE(m_processor->responseReciever()->m_errCode, code);
    // The text follows the code: empty on success, naming the command id for an unreadable body
    // (such as 17005), and merely non-empty for an error sent by the server.
    const std::string &lastText = m_processor->responseReciever()->m_errString;
    if (code == 0)
        QVERIFY(lastText.empty());
    else if (code == ResponseReciever::kErrorBadReply)
        QVERIFY(QString::fromStdString(lastText).contains(QString::number(cmd)));
    else
        QVERIFY(!lastText.empty());
    // Replaces the canned reply with null, so it is not left in place for later tests.
    m_peer->command(QJsonObject{{"op", "reply"}, {"cmd", cmd}, {"reply", QJsonValue()}});
}

void tst_PacketProcessor::pushesReachTheirSlots_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("summary");

    QTest::newRow("1003 kick with its text") << 1003 << "UserLoginKickInfo"
                                             << "uid: 660021 device_type: 2 kick_desc: \"elsewhere\""
                                             << "recvUserKick" << "660021/2/elsewhere";
    // Fields that were not sent read as 0, hence device type 0, and the missing description is
    // replaced by the fallback text.
    QTest::newRow("1003 kick without text") << 1003 << "UserLoginKickInfo" << "uid: 5"
                                            << "recvUserKick" << "5/0/" + kKickFallback;
    // An absent uid reads as 18446744073709551615, the largest 64-bit value, and not as 0.
    QTest::newRow("1003 kick, nothing set") << 1003 << "UserLoginKickInfo" << ""
                                            << "recvUserKick" << "18446744073709551615/0/" + kKickFallback;
    QTest::newRow("5555 notification")
        << 5555 << "PushNotify"
        << "title: \"标题\" alert: \"a\" target_type: \"t\" target_id: \"9\" url: \"http://127.0.0.1/x\""
        << "recvPushMessage" << QStringLiteral("标题|a|t|9|http://127.0.0.1/x");
    // Five empty fields joined by "|" leave just the four separators. A field sent empty and a
    // field not sent look the same here.
    QTest::newRow("5555 notification, absent fields read as empty")
        << 5555 << "PushNotify" << "alert: \"\"" << "recvPushMessage" << QStringLiteral("||||");
    // The doubled backslash leaves \000 for the protobuf text parser, which makes it one zero
    // byte. The body then holds five characters, of which the slot gets the two before the zero.
    QTest::newRow("5556 CMS message cut at a zero byte") << 5556 << "CmsInfoMsg" << "info_type: 4 info_msg: \"ab\\000cd\""
                                                         << "recvCmsInfoMessage" << QStringLiteral("4/ab");
    QTest::newRow("5556 CMS message") << 5556 << "CmsInfoMsg" << "info_type: 3 info_msg: \"新\""
                                      << "recvCmsInfoMessage" << QStringLiteral("3/新");
}

// Here the peer sends a frame without having been asked, with sequence number 0.
void tst_PacketProcessor::pushesReachTheirSlots()
{
    QFETCH(int, cmd);
    QFETCH(QString, message);
    QFETCH(QString, text);
    QFETCH(QString, slot);
    QFETCH(QString, summary);
    QTRY_VERIFY_WITH_TIMEOUT(m_processor->requestSender()->sendReady(), 3 * kEventTimeoutMs);

    // Any value other than 0 would do: a push handler that reset the code would show up as 0.
    m_processor->responseReciever()->m_errCode = 7;
    m_peer->command(QJsonObject{{"op", "send"}, {"cmd", cmd}, {"seq", 0},
                                {"reply", QJsonObject{{"message", "QuoteProto." + message}, {"text", text}}}});
    QVERIFY(waitForDelivery(slot));
    QCOMPARE(m_deliveries.size(), 1);
    QCOMPARE(m_deliveries.first().summary, summary);
    // A push carries no result: the last return code stays.
    QCOMPARE(m_deliveries.first().code, 7);
    QCOMPARE(m_processor->responseReciever()->m_errCode, 7);
}

void tst_PacketProcessor::tradeDayClearsTheCacheOnceItParses()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_processor->requestSender()->sendReady(), 3 * kEventTimeoutMs);
    m_peer->command(QJsonObject{{"op", "send"}, {"cmd", 19001}, {"seq", 0},
                                {"reply", QJsonObject{{"message", "QuoteProto.BroadCastTradeDayMsg"},
                                                      {"text", "trade_day: 20240108 trade_type: 1"}}}});
    QVERIFY(waitForDelivery("recvTradeDay"));
    // "cleared 1" inside the summary proves that the cache was cleared before the slot ran.
    QCOMPARE(m_deliveries.first().summary, QStringLiteral("20240108/1/cleared 1"));

    // An empty body is a valid message: it clears, then delivers the defaults.
    m_deliveries.clear();
    m_peer->command(QJsonObject{{"op", "send"}, {"cmd", 19001}, {"seq", 0}, {"reply", QJsonObject{{"hex", ""}}}});
    QVERIFY(waitForDelivery("recvTradeDay"));
    QCOMPARE(m_deliveries.first().summary, QStringLiteral("0/0/cleared 2"));

    // Garbage (a cut-off varint, a field with wire type 7) says nothing about
    // the day: the cache stays and nothing is delivered.
    m_deliveries.clear();
    m_chat->frames.clear();
    // The third body is a varint of eleven bytes, one more than the ten that protobuf allows.
    for (const char *hex : {"08", "0f01", "08ffffffffffffffffffff01"})
        m_peer->command(QJsonObject{{"op", "send"}, {"cmd", 19001}, {"seq", 0}, {"reply", QJsonObject{{"hex", hex}}}});
    // A marker after them: once it has arrived, so have they.
    m_peer->command(QJsonObject{{"op", "send"}, {"cmd", 20002}, {"seq", 0}, {"reply", QJsonObject{{"hex", ""}}}});
    // Frames on one connection arrive in order, and 20002 goes to the chat dispatcher, so its
    // arrival means the three bodies before it have been handled.
    QTRY_COMPARE_WITH_TIMEOUT(m_chat->frames.size(), 1, kEventTimeoutMs);
    QCOMPARE(m_cacheClears, 2);
    QVERIFY(m_deliveries.isEmpty());
}

void tst_PacketProcessor::unknownCommandsGoToTheChatDispatcher()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_processor->requestSender()->sendReady(), 3 * kEventTimeoutMs);
    // 10016 lies among the quote ids but is not one the reciever handles, so it is forwarded just
    // like 20001. Command, sequence number and body must arrive unchanged.
    for (int cmd : {20001, 10016, 21010})
        m_peer->command(QJsonObject{{"op", "send"}, {"cmd", cmd}, {"seq", 33},
                                    {"reply", QJsonObject{{"hex", "0801"}}}});
    QTRY_COMPARE_WITH_TIMEOUT(m_chat->frames.size(), 3, kEventTimeoutMs);
    QCOMPARE(m_chat->frames.at(0).cmd, quint16(20001));
    QCOMPARE(m_chat->frames.at(0).seq, 33u);
    QCOMPARE(m_chat->frames.at(0).body, QByteArray::fromHex("0801"));
    QCOMPARE(m_chat->frames.at(1).cmd, quint16(10016));
    QCOMPARE(m_chat->frames.at(2).cmd, quint16(21010));
    QVERIFY(m_deliveries.isEmpty());

    // The chat dispatcher passes on only its own commands.
    int chatCalls = 0;
    // Counts calls through a local variable, so the function is unbound again before the test
    // returns.
    m_chat->getZG4CSResponse = [&chatCalls](unsigned int, const GetZG4CSResponse &) { ++chatCalls; };
    Pack_ pack;
    pack.cmd = 10016;
    m_chat->IMRspMsg::dispatchResponse(pack);
    pack.cmd = 20012;
    m_chat->IMRspMsg::dispatchResponse(pack);
    m_chat->getZG4CSResponse = nullptr;
    // 10016 reaches no chat function and 20012 reaches one, which makes a single call.
    QCOMPARE(chatCalls, 1);
}

// 22005 to 22007 are recognised, so they are not forwarded to chat, yet they must leave no trace.
// Their bodies carry code 9, which would replace the 7 set here if it were read.
void tst_PacketProcessor::ignoredCommandChangesNothing()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_processor->requestSender()->sendReady(), 3 * kEventTimeoutMs);
    ResponseReciever &r = *m_processor->responseReciever();
    r.m_errCode = 7;
    r.m_errString = "seven";
    for (int cmd : {22005, 22006, 22007})
        m_peer->command(QJsonObject{{"op", "send"}, {"cmd", cmd}, {"seq", 3},
                                    {"reply", QJsonObject{{"message", "QuoteProto.WarnResponse"},
                                                          {"text", "ret { err_code: 9 }"}}}});
    // A marker after them: once it has arrived, so have they.
    m_peer->command(QJsonObject{{"op", "send"}, {"cmd", 20002}, {"seq", 0}, {"reply", QJsonObject{{"hex", ""}}}});
    QTRY_COMPARE_WITH_TIMEOUT(m_chat->frames.size(), 1, kEventTimeoutMs);
    QCOMPARE(m_chat->frames.first().cmd, quint16(20002));
    QCOMPARE(r.m_errCode, 7);
    QCOMPARE(r.m_errString, std::string("seven"));
    QVERIFY(m_deliveries.isEmpty());
}

void tst_PacketProcessor::msgArrivedDispatchesLikeTheSocket()
{
    QuoteProto::GetTimeResponse reply;
    reply.mutable_ret()->set_err_code(2);
    reply.set_cur_time(42);
    Pack_ pack;
    pack.cmd = 101;
    pack.seq = 99;
    pack.body = QByteArray::fromStdString(reply.SerializeAsString());
    // A direct connection runs the slot before invokeMethod() returns, so the delivery can be
    // checked at once. Q_ARG must spell the type as the slot's signature does, VornPack, although
    // the variable is declared as Pack_.
    QVERIFY(QMetaObject::invokeMethod(m_processor, "msgArrived", Qt::DirectConnection, Q_ARG(VornPack, pack)));
    QCOMPARE(m_deliveries.size(), 1);
    QCOMPARE(m_deliveries.first().slot, QStringLiteral("recvTime"));
    // The frame's sequence number is what the slot receives as the request id.
    QCOMPARE(m_deliveries.first().id, 99u);
    QCOMPARE(m_deliveries.first().code, 2);
    QCOMPARE(m_deliveries.first().summary, QStringLiteral("42"));
}

// The processor here has no chat dispatcher and an empty callback table, so each of these frames
// has nowhere to go and must be dropped without a crash or an error code.
void tst_PacketProcessor::framesWithoutChatDispatcherAreDropped()
{
    int ready = 0;
    PacketProcessor lone([&ready](bool) { ++ready; });
    Pack_ pack;
    pack.cmd = 20001;
    lone.msgArrived(pack);
    // An empty table is not called either.
    pack.cmd = 101;
    lone.msgArrived(pack);
    QCOMPARE(lone.responseReciever()->m_errCode, 0);
    // Nor is a known reply whose slot is not bound.
    pack.cmd = 10005;
    lone.msgArrived(pack);
    QCOMPARE(ready, 0);
}

// Receive functions shaped as the data controller declares them: some take
// their records by value, some by non-const reference.
struct ReceiverShapes
{
    int getMask(VornData::ServiceType, unsigned int) { return 3; }
    void recvTick(unsigned int, VornData::Zhubi z) { ticks = z.totalCount; }
    void recvCodeInfo(unsigned int, QVector<VornData::CodeInfo>) {}
    void recvChipDistributionInfo(unsigned int, VornData::ReqCbfbResponse &) {}
    void recvMarketSampleInfo(const unsigned int &, VornData::MarketSampleInfoResponse &) {}
    void recvWarnFlag(unsigned int id, int flag, int code) { warn = {int(id), flag, code}; }
    int ticks = 0;
    QList<int> warn;
};

void tst_PacketProcessor::tableBindsReceiveFunctions()
{
    // Fails to compile if a function is added to the table without raising the count.
    static_assert(sizeof(RecvCallBackTable) == kRecvCallBackSlotCount * sizeof(std::function<void()>),
                  "one member per slot");
    using namespace std::placeholders;
    ReceiverShapes r;
    RecvCallBackTable t;
    // That these assignments compile is most of the test: functions taking records by value and by
    // non-const reference must both fit the table's signatures. The binds hold a pointer to r, so
    // r is declared before t.
    t.getMask = std::bind(&ReceiverShapes::getMask, &r, _1, _2);
    t.recvTick = std::bind(&ReceiverShapes::recvTick, &r, _1, _2);
    t.recvCodeInfo = std::bind(&ReceiverShapes::recvCodeInfo, &r, _1, _2);
    t.recvChipDistributionInfo = std::bind(&ReceiverShapes::recvChipDistributionInfo, &r, _1, _2);
    t.recvMarketSampleInfo = std::bind(&ReceiverShapes::recvMarketSampleInfo, &r, _1, _2);
    t.recvWarnFlag = std::bind(&ReceiverShapes::recvWarnFlag, &r, _1, _2, _3);
    QCOMPARE(t.getMask(VornData::ServiceType(2), 7), 3);
    VornData::Zhubi z;
    z.totalCount = 12;
    t.recvTick(1, z);
    QCOMPARE(r.ticks, 12);
    t.recvWarnFlag(9, 1, 4);
    QCOMPARE(r.warn, (QList<int>{9, 1, 4}));
}

// Lists the ids that must stay away from chat and a sample of those that must reach it. A command
// newly handled by the reciever belongs in the first list.
void tst_PacketProcessor::commandRouting_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<bool>("toChat");

    const QList<int> quoteReplies{101,   1003,  5555,  5556,  10003, 10004, 10005, 10006, 10007, 10008, 10009,
                                  10010, 10011, 10012, 10013, 10014, 10015, 10018, 10019, 10020, 10021, 10022,
                                  10023, 10025, 10026, 10027, 10028, 10030, 10035, 10036, 10037, 10038, 10039,
                                  10040, 10041, 10042, 10043, 10044, 15001, 17001, 17002, 17003, 17004, 17005,
                                  17006, 17007, 18001, 18002, 18003, 18004, 19001, 22005, 22006, 22007, 22012,
                                  22013, 22014, 22015, 22016, 22017, 22018, 22020, 22021, 22022, 25001, 26001,
                                  27001, 27003, 28001, 28002, 28003, 29001, 29101};
    for (int cmd : quoteReplies)
        QTest::newRow(qPrintable(QString::number(cmd))) << cmd << false;
    // Includes the direct neighbours of handled ranges, such as 17008 after 17007 and 18005 after
    // 18004, and 65535, the largest command a 16-bit field can hold.
    const QList<int> others{20001, 20012, 21001, 21010, 10016, 10017, 10024, 10029, 10031, 10034,
                            17008, 22008, 22011, 22019, 18000, 18005, 2, 65535};
    for (int cmd : others)
        QTest::newRow(qPrintable(QString::number(cmd))) << cmd << true;
}

void tst_PacketProcessor::commandRouting()
{
    QFETCH(int, cmd);
    QFETCH(bool, toChat);
    // A fresh processor for each row keeps one command's effects away from the next.
    PacketProcessor lone([](bool) {});
    RecordingRspMsg chat;
    lone.setImResponseReceiver(&chat);
    Pack_ pack;
    pack.cmd = quint16(cmd);
    pack.seq = 11;
    // This body cannot be parsed, so the rows also show that a handled command with a bad body is
    // not passed on to chat.
    pack.body = QByteArray::fromHex("ffff");
    lone.msgArrived(pack);
    QCOMPARE(chat.frames.size(), toChat ? 1 : 0);
}

void tst_PacketProcessor::chatRequestsShareTheConnection()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_processor->requestSender()->sendReady(), 3 * kEventTimeoutMs);
    IMReqMsg *chat = IMMsgManager::instance()->requestSender();
    QuoteProto::WarnQueryRequest body;
    body.set_uid(1234);
    chat->sendRequest(17003, 17003, body); // not a chat command: refused
    chat->sendRequest(5, 20003, body);
    QVERIFY(m_peer->waitForFrame(-1, 20003, kEventTimeoutMs));
    const QJsonObject frame = m_peer->frames(-1, 20003).last();
    QCOMPARE(frame.value("seq").toInt(), 5);
    // The frame carries the uid of the login and not the 1234 in the body. JSON numbers are
    // doubles, which hold an id of this size exactly.
    QCOMPARE(quint64(frame.value("uid").toDouble()), kUid);
    QCOMPARE(frame.value("plain_hex").toString(), QString::fromLatin1(QByteArray::fromStdString(body.SerializeAsString()).toHex()));
    QTest::qWait(kQuietMs);
    // The refused request would have carried sequence number 17003; looking for that number keeps
    // other frames of the same command from failing the test.
    for (const QJsonObject &f : m_peer->frames(-1, 17003))
        QVERIFY(f.value("seq").toInt() != 17003);
}

// Takes a port that was just free and closed again, so that nothing listens there and the
// connection is turned down.
void tst_PacketProcessor::unreachableServerReportsError()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();

    // Declared before lone, so it still exists if the callback runs while lone is being destroyed.
    QList<bool> ready;
    PacketProcessor lone([&ready](bool r) { ready << r; });
    QSignalSpy errors(&lone, &PacketProcessor::pkctrlErrors);
    lone.packCtrl()->setServer(QStringLiteral("127.0.0.1"), port);
    QVERIFY(!lone.logIn(kUid, QStringLiteral("tok")));
    // Checked without running the event loop, so the error must be emitted before logIn() returns
    // false.
    QCOMPARE(errors.size(), 1);
    QVERIFY(!errors.first().at(1).toString().isEmpty());
    // Reports of "not ready" are allowed; a report of "ready" is not.
    QVERIFY(!ready.contains(true));
    lone.packCtrl()->logOut();
}

QTEST_GUILESS_MAIN(tst_PacketProcessor)
#include "tst_packetprocessor.moc"

// The chat world of the sample quote server (tests/peers/sample_chat.json),
// read through the client's own chat requests and message-body codec: what
// the chat window of the run command is fed, what it keeps of a sent text,
// and that a later start gives no message id twice.
#include "chatpeerlink.h"
#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "immsgmanager/immsgmanager.h"
#include "msgbody/msgbodycodec.h"
#include "packetprocessor/packetprocessor.h"
#include "quotepeerprocess.h"
#include "threadpool/threadpool.h"
#include "vornauthenopt.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <limits>
#include <memory>

using Imx::ImInnerDataMgr;

namespace {

// Longest wait for one answer, in milliseconds. Steps that include starting up, logging in or
// reconnecting get three times this, 30000.
constexpr int kEventTimeoutMs = 10000;
// The user ids here must match those in the world file, since the tests compare the server's
// answers with them directly.
constexpr quint64 kAccount = 10001;
constexpr quint64 kService = 9001;
constexpr quint64 kAdviser = 9002;
constexpr quint64 kAssistant = 9003;
// Used as the upper bound of a page request. Every message id lies at or below it, so the page
// begins at the latest message.
constexpr qint64 kNewest = std::numeric_limits<qint64>::max();
constexpr int kEditionCustomer = 1;
constexpr int kTypeText = 11;
constexpr int kTypeDiagnosis = 1;
constexpr int kLoginCmd = 1001;

// The server process is started with this same path, so the expected texts and the served ones
// come from one source. VORN_SOURCE_DIR has to be a string literal for the pieces to join.
const QString kWorld = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_chat.json");

QJsonObject world()
{
    QFile file(kWorld);
    // An unreadable file gives an empty object, and worldTexts then gives an empty list. Callers
    // must check for that, or an empty answer would match an empty expectation.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The texts between the account and `peer` in the world file, newest first.
QStringList worldTexts(quint64 peer)
{
    QStringList texts;
    for (const QJsonValue &v : world().value(QStringLiteral("messages")).toArray()) {
        const QJsonObject m = v.toObject();
        const quint64 from = quint64(m.value(QStringLiteral("from")).toInt());
        const quint64 to = quint64(m.value(QStringLiteral("to")).toInt());
        // Both directions count as one conversation. Prepending reverses the file's order, so the
        // result is newest first only while the file lists its messages oldest first.
        if ((from == kAccount && to == peer) || (from == peer && to == kAccount))
            texts.prepend(m.value(QStringLiteral("text")).toString());
    }
    return texts;
}

// A body that fails to decode becomes a marker text instead of an empty string, so the comparison
// in the calling test fails and shows why.
QString textOf(const MsgData &record)
{
    MessageDef::MessageContent content;
    if (!decodeMsgBody(content, record.msg, record.cli_msg_type))
        return QStringLiteral("<undecodable>");
    return content.text;
}

} // namespace

// One server process and one login serve all the tests, and Qt Test runs the slots in the order
// they are declared. That order matters: pagesHoldTheConversations expects exactly the seeded
// texts, so it must come before the tests that send to the adviser, and aLaterStartGivesNewIds
// replaces the server process, so it stands last.
class tst_SampleChatPeer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void contactsAndUnreadComeFromTheWorld();
    void pagesHoldTheConversations_data();
    void pagesHoldTheConversations();
    void sentTextComesBackOnTheNextPage();
    void repeatedClientIdIsOneMessage();
    void diagnosisRequestIsPending();
    void customersCarryTheirLabels();
    void aLaterStartGivesNewIds();

private:
    GetMsgResponse page(quint64 peer, qint64 start, qint64 end);
    ProcessMsgResponse sendText(quint64 peer, const QString &text, qint64 clientId);

    QTemporaryDir m_dir;
    // Owned here. The last test deletes the first process and puts the second in its place;
    // cleanupTestCase deletes whichever is current.
    QuotePeerProcess *m_peer = nullptr;
    // Null until connectAndLogIn fills it in; cleanupTestCase deletes it.
    PacketProcessor *m_processor = nullptr;
    // Texts of failure boxes the client raised during the run. Any entry fails the run in
    // cleanupTestCase, even if each test passed by itself.
    QStringList m_boxes;
};

void tst_SampleChatPeer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The data directory, user id and edition are set before the link is made, so that the login
    // already runs with them. The temporary directory keeps the run away from real user data.
    VornUserDataMgr::getInstance()->setBaseDir(m_dir.path() + QStringLiteral("/base"));
    VornUserDataMgr::getInstance()->setCurrentUserId(QString::number(kAccount));
    ThreadPool::GetInstance()->Init(2);
    Vorncfg::getInstance()->setClientVersionType(kEditionCustomer);
    VornAuthenOpt::instance()->setUserProfileUid(kAccount);
    Imx::FailureBox::setTestHook([this](const QString &, const QString &text) { m_boxes << text; });

    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start({QStringLiteral("--chat"), kWorld}), qPrintable(m_peer->errorString()));
    QVERIFY(ChatPeerLink::connectAndLogIn(m_peer, m_processor, kAccount, 3 * kEventTimeoutMs,
                                          m_dir.path() + QStringLiteral("/user")));
}

void tst_SampleChatPeer::cleanupTestCase()
{
    ImInnerDataMgr::instance()->netIoReady(false);
    // The hook captures this object, so it is removed before the check below, which returns at
    // once when it fails.
    Imx::FailureBox::setTestHook(nullptr);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('\n'))));
    delete m_processor;
    delete m_peer;
}

// Asks for the messages with peer whose ids run from start down to end. The start id is included
// and the end id is not: page(peer, x, 0) begins with x itself, while page(peer, kNewest, x) holds
// only what came after x. A time-out is reported as err_code -1, because the QVERIFY macros cannot
// be used in a function that returns a value.
GetMsgResponse tst_SampleChatPeer::page(quint64 peer, qint64 start, qint64 end)
{
    GetMsgRequest request;
    GetMsgRequestData entry;
    entry.requid = peer;
    entry.start = start;
    entry.end = end;
    request.requests.append(entry);
    bool answered = false;
    GetMsgResponse reply;
    IMMsgManager::instance()->sendGetMsgRequest(request, [&](unsigned int, const GetMsgResponse &r) {
        reply = r;
        answered = true;
    });
    if (!QTest::qWaitFor([&] { return answered; }, kEventTimeoutMs))
        reply.err_code = -1;
    return reply;
}

void tst_SampleChatPeer::contactsAndUnreadComeFromTheWorld()
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    // The spy must exist before netIoReady starts the refresh, or a quick finish signal could be
    // missed.
    QSignalSpy finished(cache, &ImInnerDataMgr::signalFinishedRefreshMailList);
    cache->netIoReady(true);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 3 * kEventTimeoutMs);
    QCOMPARE(finished.first().at(0).toInt(), 0);

    QCOMPARE(QString::fromStdString(cache->getSelfInfo().userinfo.nickname), QStringLiteral("示例账户"));
    const QMap<quint64, Imx::InnerCustomer> contacts = cache->getMailListMap();
    // QMap gives its keys in ascending order, so this holds whatever order the contacts arrived
    // in.
    QCOMPARE(contacts.keys(), (QList<quint64>{kService, kAdviser, kAssistant}));
    QCOMPARE(QString::fromStdString(contacts.value(kAdviser).customer.userinfo.nickname), QStringLiteral("投顾李老师"));
    QCOMPARE(contacts.value(kAdviser).role, 23);
    // The assistant has left: the customer's history lists her, not the advisers.
    QCOMPARE(contacts.value(kAssistant).customer.valid, 0u);
    QCOMPARE(contacts.value(kService).customer.valid, 1u);
    // The service's last text is the one the account has not read.
    QTRY_COMPARE_WITH_TIMEOUT(cache->getnormalMsgUnReadedMap(), (QMap<quint64, int>{{kService, 1}}), kEventTimeoutMs);
}

void tst_SampleChatPeer::pagesHoldTheConversations_data()
{
    QTest::addColumn<quint64>("peer");
    QTest::newRow("service") << kService;
    QTest::newRow("adviser") << kAdviser;
    // A contact who is no longer valid must still have a readable conversation.
    QTest::newRow("assistant, history") << kAssistant;
}

void tst_SampleChatPeer::pagesHoldTheConversations()
{
    QFETCH(quint64, peer);
    const QStringList expected = worldTexts(peer);
    // Catches a missing world file or a wrong uid before the comparison. With texts equal to this
    // list further down, it also guarantees that last() has an element to return.
    QVERIFY(!expected.isEmpty());
    const GetMsgResponse reply = page(peer, kNewest, 0);
    QCOMPARE(reply.err_code, 0);
    QCOMPARE(reply.msgdata.size(), 1);
    QCOMPARE(reply.msgdata.first().requid, peer);
    QStringList texts;
    // Starting from the largest value lets the first id pass. The strict comparison then rejects a
    // repeated id as well as a wrong order.
    qint64 previous = kNewest;
    for (const MsgData &record : reply.msgdata.first().detail_data) {
        QCOMPARE(record.cli_msg_type, kTypeText);
        QVERIFY(record.fromuid == peer || record.fromuid == kAccount);
        QVERIFY(record.svrmsgid < previous); // newest first
        previous = record.svrmsgid;
        texts << textOf(record);
    }
    QCOMPARE(texts, expected);

    // An older page starts at the oldest shown message, which it repeats.
    const MsgData &oldest = reply.msgdata.first().detail_data.last();
    // Exactly one record back also shows that the first page reached the start of the
    // conversation: with anything older left, this page would hold more.
    const GetMsgResponse older = page(peer, oldest.svrmsgid, 0);
    QCOMPARE(older.msgdata.first().detail_data.size(), 1);
    QCOMPARE(older.msgdata.first().detail_data.first().svrmsgid, oldest.svrmsgid);
}

// The answer to a text sent to peer; err_code -1 when none came.
ProcessMsgResponse tst_SampleChatPeer::sendText(quint64 peer, const QString &text, qint64 clientId)
{
    ProcessMsgRequest request;
    request.device = 2;
    request.msg_info.cli_msg_type = kTypeText;
    request.msg_info.climsgid = clientId;
    MessageDef::MessageContent content;
    content.text = text;
    // Returned both when the body cannot be encoded, in which case nothing is sent, and when no
    // answer comes in time.
    ProcessMsgResponse none;
    none.err_code = -1;
    if (!Imx::encodeMsgBody(content, kTypeText, &request.msg_info.msg))
        return none;
    auto answer = std::make_shared<ProcessMsgResponse>();
    request.touids.append(peer);
    auto answered = std::make_shared<bool>(false);
    // Held by the callback, which may come after a time-out here.
    IMMsgManager::instance()->sendProcessMsgRequest(request, [answer, answered](unsigned int, const ProcessMsgResponse &r) {
        *answer = r;
        *answered = true;
    });
    return QTest::qWaitFor([answered] { return *answered; }, kEventTimeoutMs) ? *answer : none;
}

void tst_SampleChatPeer::sentTextComesBackOnTheNextPage()
{
    const GetMsgResponse before = page(kAdviser, kNewest, 0);
    QCOMPARE(before.err_code, 0);
    // Lower bound for what follows: the sent message must get a higher id, and a page ending here
    // must leave out all earlier messages.
    const qint64 newest = before.msgdata.first().detail_data.first().svrmsgid;

    const QString text = QStringLiteral("李老师好，茅台还能拿吗？");
    // Each new message in this class needs its own client id. One already used for this peer would
    // be answered as the earlier message, with the earlier id.
    const ProcessMsgResponse sent = sendText(kAdviser, text, 4242);
    QCOMPARE(sent.err_code, 0);
    QCOMPARE(sent.msg_response.size(), 1);
    QCOMPARE(sent.msg_response.first().climsgid, qint64(4242));
    QCOMPARE(sent.msg_response.first().touid, kAdviser);
    QVERIFY(sent.msg_response.first().svrmsgid > newest);
    // The peer read the text with its own decoder.
    const QList<QJsonObject> frames = ChatPeerLink::framesOf(m_peer, 20001, 1, kEventTimeoutMs);
    QCOMPARE(frames.size(), 1);
    // Decoding with the client's codec alone would not notice an encoding error that its decoder
    // mirrors, so the text is also compared as the server understood it.
    QCOMPARE(frames.first().value(QStringLiteral("chat_text")).toString(), text);

    // The page after the newest shown message holds exactly the sent text.
    const GetMsgResponse after = page(kAdviser, kNewest, newest);
    QCOMPARE(after.msgdata.first().detail_data.size(), 1);
    const MsgData &back = after.msgdata.first().detail_data.first();
    QCOMPARE(back.svrmsgid, sent.msg_response.first().svrmsgid);
    QCOMPARE(back.fromuid, kAccount);
    QCOMPARE(textOf(back), text);
    // And a fresh load shows it first.
    QCOMPARE(textOf(page(kAdviser, kNewest, 0).msgdata.first().detail_data.first()), text);
}

// A text sent again under the same client id (a resend after a lost
// answer) is the message the server has: answered with its id and time,
// kept once, given back once with that client id, and nobody told again.
void tst_SampleChatPeer::repeatedClientIdIsOneMessage()
{
    const QString text = QStringLiteral("这条消息发了两次");
    const ProcessMsgResponse first = sendText(kAdviser, text, 5151);
    QCOMPARE(first.err_code, 0);
    QCOMPARE(first.msg_response.size(), 1);
    const ProcessMsgResponse again = sendText(kAdviser, text, 5151);
    QCOMPARE(again.err_code, 0);
    QCOMPARE(again.msg_response.size(), 1);
    QCOMPARE(again.msg_response.first().svrmsgid, first.msg_response.first().svrmsgid);
    QCOMPARE(again.msg_response.first().msgtime, first.msg_response.first().msgtime);
    QCOMPARE(again.msg_response.first().climsgid, qint64(5151));

    // Copies are counted by text, so no other test may send this same text to the adviser. The
    // send under 5152 comes after the count because it adds a second message with that text.
    int copies = 0;
    const GetMsgResponse newest = page(kAdviser, kNewest, 0);
    QCOMPARE(newest.msgdata.size(), 1);
    for (const MsgData &record : newest.msgdata.first().detail_data) {
        if (textOf(record) != text)
            continue;
        ++copies;
        QCOMPARE(record.climsgid, qint64(5151));
        QCOMPARE(record.svrmsgid, first.msg_response.first().svrmsgid);
    }
    QCOMPARE(copies, 1);
    // Another client id is another message.
    const ProcessMsgResponse other = sendText(kAdviser, text, 5152);
    QCOMPARE(other.err_code, 0);
    QVERIFY(other.msg_response.first().svrmsgid != first.msg_response.first().svrmsgid);
}

void tst_SampleChatPeer::diagnosisRequestIsPending()
{
    GetZG4CustomerRequest request;
    request.start = kNewest;
    request.end = 0;
    bool answered = false;
    GetZG4CustomerResponse reply;
    IMMsgManager::instance()->sendGetZG4CustomerRequest(request, [&](unsigned int, const GetZG4CustomerResponse &r) {
        reply = r;
        answered = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered, kEventTimeoutMs);
    QCOMPARE(reply.err_code, 0);
    QCOMPARE(reply.zg_msg.size(), 1);
    const MsgData &asked = reply.zg_msg.first();
    QCOMPARE(asked.svr_msg_type, 1);
    QCOMPARE(asked.fromuid, kAccount);
    QCOMPARE(asked.status, 0);
    MessageDef::MessageContent content;
    // The body type is passed explicitly here, whereas textOf takes it from the record.
    QVERIFY(decodeMsgBody(content, asked.msg, kTypeDiagnosis));
    QCOMPARE(content.diagnosis.stockName, QStringLiteral("贵州茅台"));
    QCOMPARE(content.diagnosis.stockCode, QStringLiteral("sh600519"));
    // 1720.5 has an exact binary form, so it passes through a float without rounding.
    QCOMPARE(content.diagnosis.costPrice, 1720.5f);
    QCOMPARE(content.diagnosis.positon, QStringLiteral("三成仓位"));
}

void tst_SampleChatPeer::customersCarryTheirLabels()
{
    GetAllCustomersRequest request;
    // This request pages by position and count, not by message id. A count of 100 leaves ample
    // room for the three customers expected.
    request.start = 0;
    request.count = 100;
    bool answered = false;
    GetAllCustomersResponse reply;
    IMMsgManager::instance()->sendGetAllCustomersRequest(request, [&](unsigned int, const GetAllCustomersResponse &r) {
        reply = r;
        answered = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered, kEventTimeoutMs);
    QCOMPARE(reply.err_code, 0);
    QStringList shown;
    for (const Customer &c : reply.customers) {
        QStringList labels;
        for (const LabelInfo &l : c.labels)
            labels << QString::fromStdString(l.lable_info);
        // Each customer becomes one line, so a single comparison covers uid, name, labels and the
        // order of both lists. Name and labels go into one arg call, so a percent sign in a name
        // is not taken for the labels' place.
        shown << QStringLiteral("%1 %2: %3").arg(c.userinfo.uid).arg(QString::fromStdString(c.userinfo.name), labels.join(QLatin1Char(',')));
    }
    QCOMPARE(shown, (QStringList{QStringLiteral("10001 张晨: 新客户,长线"), QStringLiteral("10002 刘洋: 重点关注,长线"),
                                 QStringLiteral("10003 赵敏: 短线")}));
}

// The sample started again without its store (as a test starts it) keeps
// its seeded conversations but never gives an id the first start gave: a
// client keeps messages by their ids and would take a new one for an old.
void tst_SampleChatPeer::aLaterStartGivesNewIds()
{
    const ProcessMsgResponse first = sendText(kAdviser, QStringLiteral("第一次启动时发的"), 4301);
    QCOMPARE(first.err_code, 0);
    QCOMPARE(first.msg_response.size(), 1);
    // Collects the ids the first start is known to have given, seeded and sent alike, across the
    // three conversations.
    QSet<qint64> given;
    for (const quint64 peer : {kService, kAdviser, kAssistant}) {
        const GetMsgResponse shown = page(peer, kNewest, 0);
        QCOMPARE(shown.err_code, 0);
        for (const MsgData &record : shown.msgdata.first().detail_data)
            given.insert(record.svrmsgid);
    }
    // Shows that the pages really include sent messages; otherwise the set could lack the very ids
    // that must not return.
    QVERIFY(given.contains(first.msg_response.first().svrmsgid));

    // The first start ends; the link finds the second by its reconnect.
    auto again = std::make_unique<QuotePeerProcess>();
    QVERIFY2(again->start({QStringLiteral("--chat"), kWorld}), qPrintable(again->errorString()));
    // The new key and port must be in place before the old process is deleted. Its end is what
    // makes the client reconnect, and the reconnect has to find the second process and accept its
    // key.
    RSASignature::setServerPublicKey(again->publicKeyPem());
    m_processor->packCtrl()->setServer(QStringLiteral("127.0.0.1"), again->port());
    delete m_peer;
    m_peer = again.release();
    QVERIFY(m_peer->waitForFrame(-1, kLoginCmd, 3 * kEventTimeoutMs));
    // The login frame reaching the server does not yet mean the client may send, so the sender's
    // own readiness is awaited too.
    QTRY_VERIFY_WITH_TIMEOUT(IMMsgManager::instance()->requestSender()->sendReady(), 3 * kEventTimeoutMs);

    for (int i = 0; i < 3; ++i) {
        // Client ids 4302, 4303 and 4304 follow the 4301 used before the restart, so none of these
        // can count as a resend.
        const ProcessMsgResponse later = sendText(kAdviser, QStringLiteral("第二次启动时发的 %1").arg(i), 4302 + i);
        QCOMPARE(later.err_code, 0);
        QCOMPARE(later.msg_response.size(), 1);
        const qint64 id = later.msg_response.first().svrmsgid;
        QVERIFY2(!given.contains(id), qPrintable(QStringLiteral("id %1 given again").arg(id)));
        // Adding each new id makes the check cover repeats within the second start as well.
        given.insert(id);
    }
}

QTEST_MAIN(tst_SampleChatPeer)
#include "tst_samplechatpeer.moc"

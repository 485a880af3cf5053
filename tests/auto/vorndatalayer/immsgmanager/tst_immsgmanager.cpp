// Chat requests and replies end to end: the Python quote-server peer decodes
// every request strictly with its own protobuf runtime (and protoc decodes the
// same bytes), answers with canned bodies, and pushes notices.
#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "imhttprequest/imhttprequest.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"
#include "immsgmanager/imrspmsg.h"
#include "packetprocessor/packetprocessor.h"
#include "packetprocessor/responsereciever.h"
#include "quotepeerprocess.h"

#include <QtTest>

#include <limits>
#include <memory>

namespace {

// Upper bound for things that must happen. The QTRY macros and the peer calls given this limit go
// on once their condition holds, so a large value only costs time when a case fails.
constexpr int kEventTimeoutMs = 10000;
// Long enough for a stray frame or callback to have arrived.
constexpr int kQuietMs = 400;
// Travels through JSON as a double in requestsAndReplies(), so it has to stay within the range a
// double holds exactly, that is up to 2^53.
constexpr quint64 kUid = 770031;
// Prefix of each reply text in requestsAndReplies(). The trailing space lets the row's own text
// follow directly. The code is non-zero on purpose there: the rows still expect their full
// payload, so a server error must not blank the rest of the record.
const char kServerRet[] = "ret { err_code: 7 err_msg: \"slow down\" } ";

// ---- record summaries: "-" stands for a field at its not-set value ----

template<class T>
QString n(T value, T notSet)
{
    // Zero is an ordinary value here and prints as "0". Only the sentinel passed as notSet becomes
    // "-", so each caller must pass the sentinel that matches the field's type.
    return value == notSet ? QStringLiteral("-") : QString::number(value);
}

QString s(const std::string &text)
{
    return QString::fromStdString(text);
}

QString describe(const MsgData &m)
{
    // Nine slots in a fixed order, so an unset field still holds its place. A message with only
    // msgtime 1 reads "-/-/-//-/-/-/1/-": the empty slot is msg, since strings have no not-set
    // mark.
    return QStringList{n(m.version, imnotset::kUInt), n(m.svr_msg_type, imnotset::kInt),
                       n(m.cli_msg_type, imnotset::kInt), s(m.msg), n(m.climsgid, imnotset::kMsgId),
                       n(m.fromuid, imnotset::kUInt64), n(m.svrmsgid, imnotset::kMsgId),
                       n(m.msgtime, imnotset::kUInt), n(m.status, imnotset::kInt)}
        .join('/');
}

QString describe(const MsgResponse &m)
{
    return QStringList{n(m.climsgid, imnotset::kMsgId), n(m.svrmsgid, imnotset::kMsgId),
                       n(m.msgtime, imnotset::kUInt), n(m.touid, imnotset::kUInt64)}
        .join('/');
}

QString describe(const UserBaseInfo &u)
{
    // The uid goes through QString::number and not n(), so a default uid shows as its plain number
    // and never as "-".
    return QStringList{QString::number(u.uid), s(u.name), s(u.nickname), s(u.url)}.join('/');
}

QString describe(const LabelInfo &l)
{
    return QStringList{n(l.lable_id, imnotset::kUInt64), s(l.lable_info), n(l.lable_type, imnotset::kUInt)}.join('/');
}

QString describe(const Staff &st)
{
    // Uses '|' between its parts because the nested user info already uses '/'. Uid 5, valid 1,
    // role 2 and role name "adv" give "5///|1|2|adv".
    return QStringList{describe(st.userinfo), QString::number(st.valid), n(st.role, imnotset::kUInt), s(st.role_name)}
        .join('|');
}

// These overloads must be declared before the QVector template below. Its call to describe(item)
// is resolved there: quint64 has no associated namespace, and argument-dependent lookup does not
// search this unnamed namespace. An element type missing here fails to compile once a list of it
// is described.
QString describe(quint64 id);
QString describe(const Customer &c);
QString describe(const UnreadConversation &c);
QString describe(const MsgResponseData &d);
QString describe(const ReadedStatusData &d);
QString describe(const MsgTimeData &d);
QString describe(const LabelWithUid &l);
QString describe(const UserLoginState &u);

// Lists print as "[a; b]" and an empty list as "[]", so a reply with no entries differs from one
// holding an entry whose fields are all unset.
template<class T>
QString describe(const QVector<T> &items)
{
    QStringList parts;
    for (const T &item : items)
        parts << describe(item);
    return '[' + parts.join("; ") + ']';
}

QString describe(quint64 id)
{
    return QString::number(id);
}

QString describe(const Customer &c)
{
    // Thirteen parts, the last being the label list. The two amounts are compared by hand because
    // they are doubles with a sentinel of their own. A customer with uid 5, nickname "k", remark
    // "r", assets 1.5 and one label reads "5//k/|0|r|||1.5|-|-|||-|-|[3/vip/-]".
    return QStringList{describe(c.userinfo), n(c.valid, imnotset::kUInt), s(c.remark), s(c.age), s(c.shares_age),
                       c.assets == imnotset::kDouble ? "-" : QString::number(c.assets),
                       c.real_assets == imnotset::kDouble ? "-" : QString::number(c.real_assets),
                       n(c.product_id, imnotset::kUInt), s(c.product_name), s(c.group_name),
                       n(c.service_start_time, imnotset::kUInt), n(c.service_end_time, imnotset::kUInt),
                       describe(c.labels)}
        .join('|');
}

QString describe(const UnreadConversation &c)
{
    // Serves both conversation lists of the 20004 reply. The row for that code expects first_msgid
    // as "-" in the first list even though the wire carries 9, and as 5 in the second list.
    return QStringList{n(c.uid, imnotset::kUInt64), n(c.unread_count, imnotset::kUInt),
                       n(c.first_msgid, imnotset::kUInt64)}
        .join('/');
}

QString describe(const MsgResponseData &d) { return QString::number(d.requid) + describe(d.detail_data); }
QString describe(const ReadedStatusData &d) { return QStringLiteral("%1/%2").arg(d.tuid).arg(d.msgid); }
QString describe(const MsgTimeData &d) { return QStringLiteral("%1/%2/%3").arg(d.tuid).arg(d.first_msgtime).arg(d.last_msgtime); }
QString describe(const LabelWithUid &l) { return QStringLiteral("%1/%2").arg(l.lable_id).arg(l.user_count) + describe(l.uids); }
QString describe(const UserLoginState &u) { return QStringLiteral("%1/%2/%3").arg(u.uid).arg(u.pc_online).arg(n(u.pc_login_time, imnotset::kUInt)); }

// The reply overloads leave out err_code and err_msg, which Outcome carries separately. A field
// added to a reply is compared by these tests only once its overload prints it.
QString describe(const ProcessMsgResponse &r) { return describe(r.msg_response); }
QString describe(const GetMsgResponse &r) { return QString::number(r.totalnum) + describe(r.msgdata); }
// This reply has no payload beyond the result, so its text is empty and the pristine check in
// sender() holds for it in every case.
QString describe(const SetMsgReadStatusResponse &) { return {}; }
QString describe(const GetUnreadConversationResponse &r)
{
    return describe(r.unread_conversations) + describe(r.unprocess_conversations) + n(r.all_unread_count, imnotset::kUInt)
           + '/' + n(r.all_unprocess_count, imnotset::kUInt);
}
QString describe(const GetZG4CustomerResponse &r) { return describe(r.zg_msg) + n(r.unread_count, imnotset::kUInt); }
QString describe(const GetReadedStatusResponse &r) { return describe(r.readed_data) + describe(r.zg_readed_data); }
QString describe(const GetMstTimeResponse &r) { return describe(r.msgtime_data); }
QString describe(const GetZG4CSResponse &r) { return describe(r.zg_msg); }
QString describe(const GetUserBaseinfoByIdResponse &r) { return describe(r.userBaseInfo); }
QString describe(const GetAllStaffResponse &r) { return describe(r.staffs); }
QString describe(const GetAllCustomersResponse &r) { return describe(r.customers); }
QString describe(const GetCustomerInfoByIdResponse &r) { return describe(r.Customers); }
QString describe(const GetCustomerByLabelResponse &r) { return describe(r.label_with_uid); }
QString describe(const StaffLabelManageResponse &r) { return describe(r.labels); }
QString describe(const StaffLabelRelationResponse &) { return {}; }
QString describe(const UpdateCustomerInfoResponse &) { return {}; }
QString describe(const GetStaffIdentityResponse &r) { return describe(r.staff); }
QString describe(const GetUserLoginStatusResponse &r) { return describe(r.userLoginStates); }

// ---- the send methods as data ----

struct Outcome
{
    // The id handed to the callback, not the one returned by the send; the tests compare the two.
    unsigned int id = 0;
    int err = 0;
    QString msg;
    QString summary;
    // Found by comparing the description of the reply with that of a default-constructed one, so
    // it covers the fields that describe() prints.
    bool pristine = false; // every field but the result at its default
};

using Sink = std::function<void(const Outcome &)>;
using Sender = std::function<unsigned int(Sink)>;

// Wraps one send method and its request as a plain function, so that methods with different
// request and reply types fit in one table. The request is captured by value and therefore
// outlives the locals of rows(). Each call makes a fresh send with its own id, which is how
// requestsAndReplies() gets a twin of the same request. The typed reply is reduced to an Outcome
// before the sink sees it.
template<class Request, class Reply>
Sender sender(unsigned int (IMMsgManager::*method)(const Request &, IMMsgManager::Callback<Reply>), Request request)
{
    return [method, request](Sink sink) {
        return (IMMsgManager::instance()->*method)(request, [sink](unsigned int id, const Reply &r) {
            sink(Outcome{id, r.err_code, s(r.err_msg), describe(r), describe(r) == describe(Reply())});
        });
    };
}

// One request and reply pair. The data functions copy its members into test columns.
struct Row
{
    const char *name;
    int cmd;
    const char *request;  // wire message of the request
    Sender send;
    QString requestText;  // what the peer must decode, protobuf text format
    const char *reply;    // wire message of the reply
    QString replyText;    // after the ret
    QString summary;      // of the delivered record
};

// Two things depend on the order of this table: rows with the same command code must be
// neighbours, because unreadableRepliesArriveOnce_data() skips repeats by looking at the previous
// code only, and index 2 must stay the 20002 row, which that function picks by position.
QVector<Row> rows()
{
    ProcessMsgRequest process;
    process.device = 3;
    process.msg_info.cli_msg_type = 11;
    process.msg_info.msg = "hi";
    process.msg_info.climsgid = 77;
    process.touids = {5, 6};
    GetMsgRequest getMsg;
    // The first entry passes the not-set value for its last two fields, and they must be missing
    // from the wire. The second one stops after three values: its zero start and end must still be
    // written, while count must not appear.
    getMsg.requests = {GetMsgRequestData{5, 10, 20, 30, imnotset::kInt, imnotset::kInt}, GetMsgRequestData{6, 0, 0}};
    // The fourth value is not set and must be left out, so the expected text goes from msgid
    // straight to status.
    SetMsgReadStatusRequest readStatus{5, 3, 99, imnotset::kInt, 1};
    GetUnreadConversationRequest unread{3, imnotset::kInt};
    GetMsgTimeRequest msgTime{5, {6, 7}};
    StaffLabelManageRequest labelManage;
    labelManage.type = 1;
    // Each label fills a different subset of fields: vip has text but no id, typed has an id and a
    // type but no text. The expected request shows exactly those fields and no empty placeholders.
    LabelInfo vip;
    vip.lable_info = "vip";
    LabelInfo typed;
    typed.lable_id = 3;
    typed.lable_type = 2;
    labelManage.staff_lable_info = {vip, typed};
    UpdateCustomerInfoRequest plainUpdate;
    plainUpdate.type = 1;
    plainUpdate.customer.userinfo.uid = 5;
    // Copied from plainUpdate before the extra fields are set, so the plain row still checks a
    // customer that holds nothing but a uid.
    UpdateCustomerInfoRequest urlUpdate = plainUpdate;
    urlUpdate.customer.userinfo.url = "http://h/x.png";
    urlUpdate.customer.remark = "r";
    urlUpdate.customer.assets = 2.5;

    using M = IMMsgManager;
    // The summaries also fix how gaps are delivered. A msgtime of 0 on the wire comes out as "-",
    // like an absent one, but an absent pc_login_time comes out as 0, as in "6/0/0". In the first
    // row the second msg_response has only touid 6 and reads "-/-/-/6". The default request must
    // still carry device 0 and an empty msg_info.
    return {
        {"20001 message", 20001, "ProcessMsgRequest", sender(&M::sendProcessMsgRequest, process),
         "device: 3 msg_info { cli_msg_type: 11 msg: \"hi\" climsgid: 77 } touids: 5 touids: 6", "ProcessMsgResponse",
         "msg_response { climsgid: 77 svrmsgid: 900 msgtime: 1700000000 touid: 5 } msg_response { touid: 6 }",
         "[77/900/1700000000/5; -/-/-/6]"},
        {"20001 default", 20001, "ProcessMsgRequest", sender(&M::sendProcessMsgRequest, ProcessMsgRequest()),
         "device: 0 msg_info { }", "ProcessMsgResponse", "", "[]"},
        {"20002", 20002, "GetMsgRequest", sender(&M::sendGetMsgRequest, getMsg),
         "requests { requid: 5 start: 10 end: 20 count: 30 } requests { requid: 6 start: 0 end: 0 }", "GetMsgResponse",
         "totalnum: 2 msgdata { requid: 5 detail_data { version: 1 cli_msg_type: 11 msg: \"a\" climsgid: 1 fromuid: 5 "
         "svrmsgid: 2 msgtime: 0 status: 1 } detail_data { msgtime: 1 } }",
         "2[5[1/-/11/a/1/5/2/-/1; -/-/-//-/-/-/1/-]]"},
        {"20003", 20003, "SetMsgReadStatusRequest", sender(&M::sendSetMsgReadStatusRequest, readStatus),
         "targetuid: 5 device: 3 msgid: 99 status: 1", "SetMsgReadStatusResponse", "", ""},
        {"20004", 20004, "GetUnreadConversationRequest", sender(&M::sendGetUnreadConversationRequest, unread),
         "device: 3", "GetUnreadConversationResponse",
         "unread_conversations { uid: 5 unread_count: 2 first_msgid: 9 } unprocess_conversations { uid: 6 "
         "unprocess_count: 3 first_msgid: 5 } unprocess_conversations { uid: 7 first_msgid: 0 } all_unread_count: 2",
         "[5/2/-][6/3/5; 7/-/-]2/-"},
        {"20008", 20008, "GetZG4CustomerRequest", sender(&M::sendGetZG4CustomerRequest, GetZG4CustomerRequest{1, 2}),
         "start: 1 end: 2", "GetZG4CustomerResponse", "zg_msg { msg: \"z\" } unread_count: 4", "[-/-/-/z/-/-/-/-/-]4"},
        {"20010", 20010, "GetReadedStatusRequest", sender(&M::sendGetReadedStatusRequest, GetReadedStatusRequest{5}),
         "suid: 5", "GetReadedStatusResponse", "readed_data { tuid: 6 msgid: 7 } zg_readed_data { tuid: 8 msgid: 9 }",
         "[6/7][8/9]"},
        {"20011", 20011, "GetMsgTimeRequest", sender(&M::sendGetMsgTimeRequest, msgTime), "suid: 5 tuids: 6 tuids: 7",
         "GetMstTimeResponse", "msgtime_data { tuid: 6 first_msgtime: 10 last_msgtime: 20 }", "[6/10/20]"},
        {"20012", 20012, "GetZG4CSRequest", sender(&M::sendGetZGMap4CSRequest, GetZG4CSRequest{44}), "send_msgid: 44",
         "GetZG4CSResponse", "zg_msg { svrmsgid: 3 msgtime: 0 }", "[-/-/-//-/-/3/-/-]"},
        {"21001", 21001, "GetUserBaseinfoByIdRequest",
         sender(&M::sendGetUserBaseinfoByIdRequest, GetUserBaseinfoByIdRequest{{5}}), "uids: 5",
         "GetUserBaseinfoByIdResponse", "userBaseInfo { uid: 5 name: \"n\" url: \"u\" }", "[5/n//u]"},
        {"21002", 21002, "GetAllStaffRequest", sender(&M::sendGetAllStaffRequest, GetAllStaffRequest()), "",
         "GetAllStaffResponse",
         "staffs { userinfo { uid: 5 } valid: 1 role: 2 role_name: \"adv\" } staffs { userinfo { uid: 6 } valid: 0 }",
         "[5///|1|2|adv; 6///|0|-|]"},
        {"21003", 21003, "GetAllCustomersRequest", sender(&M::sendGetAllCustomersRequest, GetAllCustomersRequest{0, 50}),
         "start: 0 count: 50", "GetAllCustomersResponse",
         "customers { userinfo { uid: 5 nickname: \"k\" } remark: \"r\" assets: 1.5 labels { lable_id: 3 lable_info: "
         "\"vip\" } }",
         "[5//k/|0|r|||1.5|-|-|||-|-|[3/vip/-]]"},
        {"21004", 21004, "GetCustomerInfoByIdRequest",
         sender(&M::sendGetCustomerInfoByIdRequest, GetCustomerInfoByIdRequest{{5, 6}}), "uids: 5 uids: 6",
         "GetCustomerInfoByIdResponse", "Customers { userinfo { uid: 6 } valid: 1 product_id: 2 service_start_time: 100 }",
         "[6///|1||||-|-|2|||100|-|[]]"},
        {"21005", 21005, "GetCustomerByLabelRequest",
         sender(&M::sendGetCustomerByLabelRequest, GetCustomerByLabelRequest{{3}}), "lable_ids: 3",
         "GetCustomerByLabelResponse", "label_with_uid { lable_id: 3 user_count: 2 uids: 5 uids: 6 }", "[3/2[5; 6]]"},
        {"21006", 21006, "StaffLabelManageRequest", sender(&M::sendStaffLabelManageRequest, labelManage),
         "type: 1 staff_lable_info { lable_info: \"vip\" } staff_lable_info { lable_id: 3 lable_type: 2 }",
         "StaffLabelManageResponse", "labels { lable_id: 4 lable_info: \"vip\" }", "[4/vip/-]"},
        {"21007", 21007, "StaffLabelRelationRequest",
         sender(&M::sendStaffLabelRelationRequest, StaffLabelRelationRequest{2, {StaffLabelWithCustomer{5, 3}}}),
         "type: 2 labels { uid: 5 staff_lable_id: 3 }", "StaffLabelRelationResponse", "", ""},
        {"21008 default customer", 21008, "UpdateCustomerInfoRequest",
         sender(&M::sendUpdateCustomerInfoRequest, plainUpdate), "type: 1 customer { userinfo { uid: 5 } }",
         "UpdateCustomerInfoResponse", "", ""},
        {"21008 url without nickname", 21008, "UpdateCustomerInfoRequest",
         sender(&M::sendUpdateCustomerInfoRequest, urlUpdate),
         "type: 1 customer { userinfo { uid: 5 url: \"http://h/x.png\" } remark: \"r\" assets: 2.5 }",
         "UpdateCustomerInfoResponse", "", ""},
        {"21009", 21009, "GetStaffIdentityRequest", sender(&M::sendGetStaffIdentityRequest, GetStaffIdentityRequest()),
         "", "GetStaffIdentityResponse", "staff { userinfo { uid: 5 name: \"s\" } valid: 1 }", "5/s//|1|-|"},
        {"21010", 21010, "GetUserLoginStatusRequest",
         sender(&M::sendGetUserLoginStatusRequest, GetUserLoginStatusRequest{{5}}), "uids: 5",
         "GetUserLoginStatusResponse", "userLoginStates { uid: 5 pc_online: true pc_login_time: 9 } userLoginStates { uid: 6 }",
         "[5/1/9; 6/0/0]"},
    };
}

QString collapsed(const QString &text)
{
    // Text format may be spread over indented lines or kept on one. Folding each run of white
    // space into one space makes both layouts comparable with the one-line texts in rows().
    return text.simplified();
}

// protoc's own reading of the bytes the peer received.
QString protocDecode(const QString &message, const QByteArray &plain)
{
    // Both directories are import roots, so that im_msg.proto and im_user.proto are found by bare
    // name along with whatever they import.
    const QString protoRoot = QStringLiteral(VORN_SOURCE_DIR "/shell/vorndatalayer");
    QProcess protoc;
    // With --decode, protoc reads the binary message from standard input and prints text format.
    // Fields unknown to the schema are printed by number, so an unexpected field in a request also
    // makes the comparison fail.
    protoc.start(QStringLiteral("protoc"),
                 {"--decode=QuoteProto." + message, "-I" + protoRoot + "/improto", "-I" + protoRoot + "/proto",
                  "im_msg.proto", "im_user.proto"});
    // Failures come back as text in angle brackets. No expected request looks like that, so the
    // caller's comparison fails and shows the reason.
    if (!protoc.waitForStarted(kEventTimeoutMs))
        return QStringLiteral("<protoc did not start>");
    protoc.write(plain);
    // protoc reads until end of input, so without closing the channel it would keep waiting. This
    // also holds for an empty request, where nothing was written at all.
    protoc.closeWriteChannel();
    protoc.waitForFinished(kEventTimeoutMs);
    if (protoc.exitStatus() != QProcess::NormalExit || protoc.exitCode() != 0)
        return QStringLiteral("<protoc failed: %1>").arg(QString::fromUtf8(protoc.readAllStandardError()));
    return collapsed(QString::fromUtf8(protoc.readAllStandardOutput()));
}

QJsonObject protoReply(const char *message, const QString &text)
{
    // The peer builds the body from a message name and its text. Tests that need bytes no encoder
    // would produce send an object with "hex" in place of this one.
    return QJsonObject{{"message", QStringLiteral("QuoteProto.") + message}, {"text", text}};
}

} // namespace

// Needed for the Sender column in addColumn and QFETCH. The macro specializes a Qt template and so
// must stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Sender)

class tst_IMMsgManager : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order they are declared, and these share one manager
    // singleton, one id counter and one link. The first test needs an unused counter and no packet
    // processor, the second binds the processor and logs in, and those after it use that link.
    void initTestCase();
    void cleanupTestCase();
    // Runs after each test function and, for data-driven ones, after each row.
    void cleanup();

    void idsAndUnboundRequests();
    void notSentBeforeLogIn();
    void unansweredRequestTimesOutOnce();
    void foreignCodesCallNothing();
    void callbackMaySendAndCancel();
    void pushesReachListenersInOrder();
    void requestsAndReplies_data();
    void requestsAndReplies();
    void unreadableRepliesArriveOnce_data();
    void unreadableRepliesArriveOnce();
    // Drops the link: keep it last.
    void droppedLinkFailsWrittenRequestsAtOnce();

private:
    // Uses QVERIFY itself, so a failure leaves only this helper: the test is marked as failed, but
    // its caller goes on with the next statement.
    void logIn();

    QuotePeerProcess *m_peer = nullptr;
    PacketProcessor *m_processor = nullptr;
    // Highest request id that cleanup() has already cancelled; the next pass begins one above it.
    unsigned int m_lastCleaned = 0;
};

void tst_IMMsgManager::initTestCase()
{
    m_peer = new QuotePeerProcess;
    // The peer has to be running before its key and, in logIn(), its port can be used.
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    RSASignature::setServerPublicKey(m_peer->publicKeyPem());
    m_processor = new PacketProcessor([](bool) {});
}

void tst_IMMsgManager::cleanupTestCase()
{
    // If the peer did not start, m_processor is still null here, and deleting null does nothing.
    delete m_processor;
    delete m_peer;
}

// A failed case may leave callbacks that point into its finished stack frame.
void tst_IMMsgManager::cleanup()
{
    IMMsgManager *manager = IMMsgManager::instance();
    // Asking for an id is the way to learn how far the counter has got, and it uses that id up.
    // Ids therefore jump by one between tests, and no test after the first may assume a fixed
    // starting value.
    const unsigned int last = manager->getIMReqId(0);
    // After the first test the counter has wrapped to 101 and this call takes 102, so ids 1 to 102
    // are cancelled and the next test starts at 103. The second condition ends the loop if id
    // itself ever wraps to zero. When last is below m_lastCleaned the loop does not run.
    for (unsigned int id = m_lastCleaned + 1; id <= last && id > m_lastCleaned; ++id)
        manager->cancleReq(id);
    m_lastCleaned = last;
    // A case that fails between shortening the timeout and restoring it would otherwise pass the
    // short one on to the tests after it.
    manager->setReplyTimeoutForTest(IMMsgManager::kReplyTimeoutMs);
}

void tst_IMMsgManager::logIn()
{
    m_processor->packCtrl()->setServer(QStringLiteral("127.0.0.1"), m_peer->port());
    QVERIFY(m_processor->logIn(kUid, QStringLiteral("tok")));
    // logIn() returning true does not yet mean that requests can be written; that is the case once
    // sendReady() holds.
    QTRY_VERIFY_WITH_TIMEOUT(IMMsgManager::instance()->requestSender()->sendReady(), 3 * kEventTimeoutMs);
    QCOMPARE(IMMsgManager::instance()->getUserId(), kUid);
}

void tst_IMMsgManager::idsAndUnboundRequests()
{
    IMMsgManager *manager = IMMsgManager::instance();
    // The largest quint64 stands for "no user" until a log-in sets the real id.
    QCOMPARE(manager->getUserId(), std::numeric_limits<quint64>::max());

    QList<Outcome> got;
    auto record = [&got](unsigned int id, const GetReadedStatusResponse &r) {
        got << Outcome{id, r.err_code, s(r.err_msg), describe(r), false};
    };
    QList<unsigned int> ids;
    for (int i = 0; i < 3; ++i)
        ids << manager->sendGetReadedStatusRequest(GetReadedStatusRequest{5}, record);
    // Exact numbers are possible only because this test runs first: the counter starts at zero and
    // nothing else has drawn from it.
    QCOMPARE(ids, (QList<unsigned int>{1, 2, 3}));
    // Reported after the caller has its id, never inside the send.
    QVERIFY(got.isEmpty());

    // A file transfer takes the next id from the same counter; a file that
    // cannot be opened is reported before the send returns.
    QList<FileUpLoadServerResponese> uploads;
    // Takes id 4. The report arrives synchronously, so uploads is checked without waiting, in
    // contrast to the message requests above, whose failures come later from the event loop.
    const unsigned int fileId = IMHttpRequest::instance()->sendUpDatasToServerRequest(
        FileUpLoadServerRequest{13, 5, "6", "/nonexistent/folder/none.jpg"},
        [&uploads](unsigned int, const FileUpLoadServerResponese &r) { uploads << r; });
    QCOMPARE(fileId, 4u);
    QCOMPARE(uploads.size(), 1);
    // The last id was 3 and the upload took 4, so this send must return 5.
    QCOMPARE(ids.last() + 2, manager->sendGetReadedStatusRequest(GetReadedStatusRequest{5}, record));

    // Three sends before the upload and one after it make four reports; the upload reports to its
    // own list. They must come in the order of sending, with ids 1, 2, 3 and 5.
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 4, kEventTimeoutMs);
    for (int i = 0; i < got.size(); ++i) {
        QCOMPARE(got.at(i).id, i < 3 ? ids.at(i) : 5u);
        QCOMPARE(got.at(i).err, IMMsgManager::kErrorNotSent);
        QCOMPARE(got.at(i).msg, QString::fromLatin1(IMMsgManager::kNotSentText));
    }
    // A second report for the same request would arrive in this time.
    QTest::qWait(kQuietMs);
    QCOMPARE(got.size(), 4);
    QCOMPARE(manager->pendingCountForTest(), 0);

    // The counter skips all ones and starts again at 100.
    manager->setLastReqIdForTest(0xFFFFFFFDu);
    // From 0xFFFFFFFD the next id is 0xFFFFFFFE. The one after that would be 0xFFFFFFFF, which is
    // skipped, so the following calls give 100 and 101. The three calls take different routes to
    // show that they share the counter.
    QCOMPARE(manager->getIMReqId(IMMsgManager::kFileDownloadTag), 0xFFFFFFFEu);
    QCOMPARE(manager->sendGetZG4AppRequest(GetZG4AppRequest(), GetZG4AppResponse()), 100u);
    QCOMPARE(manager->getIMReqId(IMMsgManager::kFileUploadTag), 101u);
}

void tst_IMMsgManager::notSentBeforeLogIn()
{
    IMMsgManager *manager = IMMsgManager::instance();
    // First binding of the manager to a processor; the tests that follow rely on it. Binding the
    // same processor again must keep the existing dispatcher.
    manager->setPacketProcessor(m_processor);
    IMRspMsg *dispatcher = manager->responseReceiver();
    manager->setPacketProcessor(m_processor);
    QCOMPARE(manager->responseReceiver(), dispatcher); // bound once
    QCOMPARE(m_processor->imRequestSender(), manager->requestSender());
    QVERIFY(!dispatcher->getZG4AppResponse);

    int calls = 0;
    int err = 0;
    const unsigned int id = manager->sendGetAllStaffRequest(GetAllStaffRequest(), [&](unsigned int, const GetAllStaffResponse &r) {
        ++calls;
        err = r.err_code;
    });
    QCOMPARE(calls, 0);
    QVERIFY(!manager->isWritten(id)); // no link: it waits only for its failure
    // Cancelled before the report is due: nothing at all.
    const unsigned int cancelled = manager->sendGetAllStaffRequest(GetAllStaffRequest(), [&](unsigned int, const GetAllStaffResponse &) {
        // Adds 100 so that a stray call cannot be mistaken for the expected one: the total would
        // be 101 and not 1.
        calls += 100;
    });
    manager->cancleReq(cancelled);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, kEventTimeoutMs);
    QCOMPARE(err, IMMsgManager::kErrorNotSent);

    // The link comes up only after the failure was reported. A request that has failed must not be
    // kept and sent now, so calls stays at 1 and the peer sees no 21002 frame.
    logIn();
    QTest::qWait(kQuietMs);
    QCOMPARE(calls, 1);
    QVERIFY(m_peer->frames(-1, 21002).isEmpty());
}

void tst_IMMsgManager::unansweredRequestTimesOutOnce()
{
    IMMsgManager *manager = IMMsgManager::instance();
    // A null reply tells the peer to leave this command unanswered. The call waits for the peer to
    // confirm, so the setting is in force before the request goes out.
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "reply"}, {"cmd", 20010}, {"reply", QJsonValue()}}, kEventTimeoutMs));
    manager->setReplyTimeoutForTest(300);
    QList<Outcome> got;
    QElapsedTimer clock;
    // Started before the send, so the measured time can only be longer than the request's own
    // wait, and the check for at least 300 ms holds.
    clock.start();
    const unsigned int id = manager->sendGetReadedStatusRequest(GetReadedStatusRequest{9}, [&got](unsigned int id, const GetReadedStatusResponse &r) {
        got << Outcome{id, r.err_code, s(r.err_msg), describe(r), false};
    });
    // Restored straight after the send: the 300 ms is meant for the request already under way and
    // not for later ones.
    manager->setReplyTimeoutForTest(IMMsgManager::kReplyTimeoutMs);
    // Proves that the request did reach the peer, so the failure below is a missing answer and not
    // a request that was never sent.
    QVERIFY(!m_peer->requestFrame(id, 20010, kEventTimeoutMs).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    QVERIFY(clock.elapsed() >= 300);
    QCOMPARE(got.first().id, id);
    QCOMPARE(got.first().err, IMMsgManager::kErrorTimeout);
    QCOMPARE(got.first().msg, QString::fromLatin1(IMMsgManager::kTimeoutText));
    // Two empty lists, readed_data and zg_readed_data: a timeout delivers the record with no
    // payload.
    QCOMPARE(got.first().summary, QStringLiteral("[][]"));

    // The late reply finds nothing; a push after it shows it was handled.
    MsgNoticeCallbackWrap marker;
    int markers = 0;
    marker.callback = [&markers](unsigned int, const MsgNotice &) { ++markers; };
    manager->addMsgNotify(&marker);
    // The id is cast because QJsonValue has no constructor for unsigned int. A double holds each
    // 32-bit value exactly.
    m_peer->command(QJsonObject{{"op", "send"}, {"cmd", 20010}, {"seq", double(id)},
                                {"reply", protoReply("GetReadedStatusResponse", "ret { err_code: 0 }")}});
    m_peer->command(QJsonObject{{"op", "send"}, {"cmd", 20006}, {"seq", 0},
                                {"reply", protoReply("MsgNotice", "svrmsgid: 1 fromuid: 2 touid: 3")}});
    QTRY_COMPARE_WITH_TIMEOUT(markers, 1, kEventTimeoutMs);
    // marker lives on this stack frame and was registered by address, so it has to be taken out
    // before the function returns.
    manager->removeMsgNotify(&marker);
    QCOMPARE(got.size(), 1);
    QCOMPARE(manager->pendingCountForTest(), 0);
}

void tst_IMMsgManager::foreignCodesCallNothing()
{
    IMMsgManager *manager = IMMsgManager::instance();
    // With the automatic answer off, the request stays pending while the frames below are sent by
    // hand.
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "reply"}, {"cmd", 20001}, {"reply", QJsonValue()}}, kEventTimeoutMs));
    QList<Outcome> got;
    const unsigned int id = manager->sendProcessMsgRequest(ProcessMsgRequest(), [&got](unsigned int id, const ProcessMsgResponse &r) {
        got << Outcome{id, r.err_code, s(r.err_msg), describe(r), false};
    });
    QVERIFY(!m_peer->requestFrame(id, 20001, kEventTimeoutMs).isEmpty());
    const QJsonObject body = protoReply("ProcessMsgResponse", "ret { err_code: 3 } msg_response { touid: 8 }");
    // None of these codes appears in rows(). The frames carry the id of the waiting request and a
    // well-formed body, so the command code is the one thing that does not fit.
    for (int cmd : {20005, 20007, 21011, 5})
        m_peer->command(QJsonObject{{"op", "send"}, {"cmd", cmd}, {"seq", double(id)}, {"reply", body}});
    // Frames arrive in order: once the real reply is in, the others were seen.
    m_peer->command(QJsonObject{{"op", "send"}, {"cmd", 20001}, {"seq", double(id)}, {"reply", body}});
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    QCOMPARE(got.first().err, 3);
    QCOMPARE(got.first().summary, QStringLiteral("[-/-/-/8]"));
}

void tst_IMMsgManager::callbackMaySendAndCancel()
{
    IMMsgManager *manager = IMMsgManager::instance();
    const QJsonObject body = protoReply("GetAllStaffResponse", "ret { err_code: 0 } staffs { userinfo { uid: 5 } valid: 1 }");
    // A standing answer: the peer replies with it to both requests, the one sent here and the one
    // sent from inside the callback.
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "reply"}, {"cmd", 21002}, {"reply", body}}, kEventTimeoutMs));
    QStringList log;
    unsigned int second = 0;
    const unsigned int first = manager->sendGetAllStaffRequest(GetAllStaffRequest(), [&](unsigned int id, const GetAllStaffResponse &r) {
        log << QStringLiteral("first %1 %2").arg(id).arg(describe(r));
        // Cancels the request whose reply is being delivered. That must be harmless, and the send
        // that follows must work from within the callback too.
        manager->cancleReq(id);
        second = manager->sendGetAllStaffRequest(GetAllStaffRequest(), [&log](unsigned int id, const GetAllStaffResponse &) {
            log << QStringLiteral("second %1").arg(id);
        });
    });
    QTRY_COMPARE_WITH_TIMEOUT(log.size(), 2, kEventTimeoutMs);
    QCOMPARE(log, (QStringList{QStringLiteral("first %1 [5///|1|-|]").arg(first), QStringLiteral("second %1").arg(second)}));
    // The nested send draws the very next id, so neither the delivery nor the cancel used one up.
    QCOMPARE(second, first + 1);
    // A repeated answer to the finished first request must find no callback, although it is a
    // valid reply with a known id.
    m_peer->command(QJsonObject{{"op", "send"}, {"cmd", 21002}, {"seq", double(first)}, {"reply", body}});
    QTest::qWait(kQuietMs);
    QCOMPARE(log.size(), 2);
    QCOMPARE(manager->pendingCountForTest(), 0);
}

void tst_IMMsgManager::pushesReachListenersInOrder()
{
    IMMsgManager *manager = IMMsgManager::instance();
    QStringList log;
    // Registered in the order a, c, empty, b, b, e. During the first notice a adds d, and c
    // removes itself and e. The first notice therefore reaches a, c, b, b and the second a, b, b,
    // d.
    MsgNoticeCallbackWrap a, b, c, d, e;
    bool added = false;
    // The parameter n hides the helper n() inside this lambda, which is why the not-set case of
    // is_msg_edit is spelled out. An absent type shows as 0, so the first notice reads
    // "a:0:1/2/3/-/0".
    auto line = [&log](const char *who, unsigned int id, const MsgNotice &n) {
        log << QStringLiteral("%1:%2:%3/%4/%5/%6/%7")
                   .arg(QLatin1String(who))
                   .arg(id)
                   .arg(n.svrmsgid)
                   .arg(n.fromuid)
                   .arg(n.touid)
                   .arg(n.is_msg_edit == imnotset::kUInt ? QStringLiteral("-") : QString::number(n.is_msg_edit))
                   .arg(n.type);
    };
    a.callback = [&](unsigned int id, const MsgNotice &n) {
        line("a", id, n);
        // a runs for each notice; without this flag d would be registered again every time.
        if (!added) {
            added = true;
            manager->addMsgNotify(&d); // from the next notice on
        }
    };
    b.callback = [&](unsigned int id, const MsgNotice &n) { line("b", id, n); };
    c.callback = [&](unsigned int id, const MsgNotice &n) {
        line("c", id, n);
        // The list changes while it is being walked. The entries behind c must still get their
        // turn, which the two b lines of the first notice show.
        manager->removeMsgNotify(&c);
        manager->removeMsgNotify(&e); // before its turn
    };
    d.callback = [&](unsigned int id, const MsgNotice &n) { line("d", id, n); };
    e.callback = [&](unsigned int id, const MsgNotice &n) { line("e", id, n); };
    // Has no callback set. Delivery must pass over it and go on to b.
    MsgNoticeCallbackWrap empty;
    for (MsgNoticeCallbackWrap *w : {&a, &c, &empty, &b, &b, &e})
        manager->addMsgNotify(w);
    manager->addMsgNotify(nullptr);

    QStringList readLog;
    // Read notices have their own listener list: 20009 goes to these two and must leave no line in
    // log.
    MsgReadedNoticeCallbackWrap r1, r2;
    r1.callback = [&readLog](unsigned int id, const MsgReadedNotice &n) {
        readLog << QStringLiteral("r1:%1:%2/%3/%4").arg(id).arg(n.suid).arg(n.msgid).arg(n.type);
    };
    r2.callback = [&readLog](unsigned int id, const MsgReadedNotice &) { readLog << QStringLiteral("r2:%1").arg(id); };
    manager->addMsgReadedNotify(&r1);
    manager->addMsgReadedNotify(&r2);

    // Pushes answer no request, so they carry sequence number 0, and that is the id the listeners
    // receive.
    auto push = [this](int cmd, const char *message, const char *text) {
        m_peer->command(QJsonObject{{"op", "send"}, {"cmd", cmd}, {"seq", 0}, {"reply", protoReply(message, text)}});
    };
    push(20006, "MsgNotice", "svrmsgid: 1 fromuid: 2 touid: 3");
    push(20006, "MsgNotice", "svrmsgid: 4 fromuid: 2"); // lacks touid: dropped
    // Raw bytes that do not parse as a notice. They must be dropped without stopping the valid
    // pushes that follow.
    m_peer->command(QJsonObject{{"op", "send"}, {"cmd", 20006}, {"seq", 0}, {"reply", QJsonObject{{"hex", "ffff"}}}});
    push(20009, "MsgReadedNotice", "suid: 5 msgid: 6 type: 1");
    push(20006, "MsgNotice", "svrmsgid: 7 fromuid: 2 touid: 3 is_msg_edit: 1 type: 4");
    // Four lines from each of the two complete notices. The pause after it gives an unwanted ninth
    // line time to appear.
    QTRY_COMPARE_WITH_TIMEOUT(log.size(), 8, kEventTimeoutMs);
    QTest::qWait(kQuietMs);
    QCOMPARE(log, (QStringList{"a:0:1/2/3/-/0", "c:0:1/2/3/-/0", "b:0:1/2/3/-/0", "b:0:1/2/3/-/0",
                               "a:0:7/2/3/1/4", "b:0:7/2/3/1/4", "b:0:7/2/3/1/4", "d:0:7/2/3/1/4"}));
    QCOMPARE(readLog, (QStringList{"r1:0:5/6/1", "r2:0"}));

    // b was added twice but is removed once, so one call has to drop both entries; the push below
    // would otherwise still log it. d is in the list by now, and c and e are already gone, so
    // removing them again must do no harm.
    for (MsgNoticeCallbackWrap *w : {&a, &b, &c, &d, &e, &empty})
        manager->removeMsgNotify(w);
    manager->removeMsgReadedNotify(&r1);
    manager->removeMsgReadedNotify(&r2);
    log.clear();
    push(20006, "MsgNotice", "svrmsgid: 1 fromuid: 2 touid: 3");
    QTest::qWait(kQuietMs);
    QVERIFY(log.isEmpty());
}

void tst_IMMsgManager::requestsAndReplies_data()
{
    // The columns must be in the same order and of the same types as the values streamed in below,
    // and the names must match those in QFETCH.
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QString>("request");
    QTest::addColumn<Sender>("send");
    QTest::addColumn<QString>("requestText");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("replyText");
    QTest::addColumn<QString>("summary");
    for (const Row &row : rows()) {
        QTest::newRow(row.name) << row.cmd << QString::fromLatin1(row.request) << row.send << row.requestText
                                << QString::fromLatin1(row.reply) << row.replyText << row.summary;
    }
}

void tst_IMMsgManager::requestsAndReplies()
{
    QFETCH(int, cmd);
    QFETCH(QString, request);
    QFETCH(Sender, send);
    QFETCH(QString, requestText);
    QFETCH(QString, reply);
    QFETCH(QString, replyText);
    QFETCH(QString, summary);

    const QJsonObject replyBody = protoReply(qPrintable(reply), kServerRet + replyText);
    // Tells the peer which message type to use when it decodes this command. Both settings are
    // confirmed before the send, otherwise the request could arrive while those of the previous
    // row still apply.
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "decode"}, {"cmd", cmd}, {"request", "QuoteProto." + request}},
                                   kEventTimeoutMs));
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "reply"}, {"cmd", cmd}, {"reply", replyBody}}, kEventTimeoutMs));

    QList<Outcome> got;
    const unsigned int id = send([&got](const Outcome &o) { got << o; });
    // Looks the frame up by id and command, so a frame left from an earlier row cannot be taken
    // for this one.
    const QJsonObject frame = m_peer->requestFrame(id, cmd, kEventTimeoutMs);
    QVERIFY2(!frame.isEmpty(), "no request frame");
    // The peer reports a request it could not decode in this field, and the check passes that text
    // on.
    QVERIFY2(!frame.contains("error"), qPrintable(frame.value("error").toString()));
    QCOMPARE(quint64(frame.value("uid").toDouble()), kUid);
    QCOMPARE(collapsed(frame.value("text").toString()), collapsed(requestText));
    const QByteArray plain = QByteArray::fromHex(frame.value("plain_hex").toString().toLatin1());
    // The same bytes go through a second decoder, so a mistake shared by the client and the peer's
    // own decoding does not pass unnoticed.
    QCOMPARE(protocDecode(request, plain), collapsed(requestText));

    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    QCOMPARE(got.first().id, id);
    // The code and text from kServerRet. They arrive together with the full payload checked in the
    // summary.
    QCOMPARE(got.first().err, 7);
    QCOMPARE(got.first().msg, QStringLiteral("slow down"));
    QCOMPARE(got.first().summary, summary);

    // A cancelled twin is answered too, and the first reply comes again:
    // neither reaches a callback.
    QList<Outcome> cancelled;
    // Cancelled right after the send, yet the peer still receives its frame, as the check below
    // shows. Cancelling drops the callback and does not recall the request.
    const unsigned int twin = send([&cancelled](const Outcome &o) { cancelled << o; });
    IMMsgManager::instance()->cancleReq(twin);
    m_peer->command(QJsonObject{{"op", "send"}, {"cmd", cmd}, {"seq", double(id)}, {"reply", replyBody}});
    QVERIFY(!m_peer->requestFrame(twin, cmd, kEventTimeoutMs).isEmpty());
    QTest::qWait(kQuietMs);
    QCOMPARE(got.size(), 1);
    QVERIFY(cancelled.isEmpty());
    QCOMPARE(IMMsgManager::instance()->pendingCountForTest(), 0);
}

void tst_IMMsgManager::unreadableRepliesArriveOnce_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<Sender>("send");
    QTest::addColumn<QString>("bodyHex");
    // ret { err_code: 7 err_msg: "slow" } without its last byte.
    const QString truncated = QStringLiteral("0a0808071204736c6f");
    int lastCmd = 0;
    // 18 different codes with three bodies each, plus the extra row at the end, make 55 cases. A
    // code's second row is skipped, since these cases do not look at the request's content.
    for (const Row &row : rows()) {
        if (row.cmd == lastCmd)
            continue;
        lastCmd = row.cmd;
        const QByteArray tag = QByteArray::number(row.cmd);
        // An empty body must fail for each command, including those whose normal reply is nothing
        // but the result.
        QTest::newRow(tag + " empty") << row.cmd << row.send << QString();
        QTest::newRow(tag + " garbage") << row.cmd << row.send << QStringLiteral("ffffffff");
        QTest::newRow(tag + " truncated") << row.cmd << row.send << truncated;
    }
    // Parses, but carries no result.
    QTest::newRow("20002 without ret") << 20002 << rows().at(2).send << QStringLiteral("1002");
}

void tst_IMMsgManager::unreadableRepliesArriveOnce()
{
    QFETCH(int, cmd);
    QFETCH(Sender, send);
    QFETCH(QString, bodyHex);
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "reply"}, {"cmd", cmd}, {"reply", QJsonObject{{"hex", bodyHex}}}},
                                   kEventTimeoutMs));
    QList<Outcome> got;
    const unsigned int id = send([&got](const Outcome &o) { got << o; });
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    QCOMPARE(got.first().id, id);
    // In the truncated case the damaged body starts with a server code of 7. That code must not
    // come through: the caller gets the bad-reply error in its place.
    QCOMPARE(got.first().err, ResponseReciever::kErrorBadReply);
    QCOMPARE(got.first().msg, QString::fromLatin1(IMRspMsg::kBadReplyText));
    // Nothing that was read before the parser gave up may be left in the delivered record.
    QVERIFY2(got.first().pristine, qPrintable(got.first().summary));
    // Shorter than kQuietMs because 55 cases pass here; the full pause would add about 19 seconds.
    QTest::qWait(50);
    QCOMPARE(got.size(), 1);
}

void tst_IMMsgManager::droppedLinkFailsWrittenRequestsAtOnce()
{
    IMMsgManager *manager = IMMsgManager::instance();
    // Binding again and logging in only when needed lets this test run on its own as well as after
    // the others.
    manager->setPacketProcessor(m_processor);
    if (!manager->requestSender()->sendReady())
        logIn();
    // Both commands stay unanswered, so the two requests are still waiting when the link goes
    // down.
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "reply"}, {"cmd", 20010}, {"reply", QJsonValue()}}, kEventTimeoutMs));
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "reply"}, {"cmd", 21002}, {"reply", QJsonValue()}}, kEventTimeoutMs));
    QList<Outcome> got;
    QElapsedTimer sinceDrop;
    // Stays at -1 until a callback has run, which the range check below would reject.
    qint64 lastMs = -1;
    const unsigned int first = manager->sendGetReadedStatusRequest(GetReadedStatusRequest{9}, [&](unsigned int id, const GetReadedStatusResponse &r) {
        got << Outcome{id, r.err_code, s(r.err_msg), QString(), false};
        lastMs = sinceDrop.elapsed();
    });
    const unsigned int second = manager->sendGetAllStaffRequest(GetAllStaffRequest(), [&](unsigned int id, const GetAllStaffResponse &r) {
        got << Outcome{id, r.err_code, s(r.err_msg), QString(), false};
        lastMs = sinceDrop.elapsed();
    });
    // A file transfer's id waits on nothing here and is not touched.
    manager->getIMReqId(IMMsgManager::kFileDownloadTag);
    // Both frames have arrived at the peer, so the requests are known to be written. This is what
    // sets the case apart from notSentBeforeLogIn(), where nothing went out, although the error
    // reported is the same.
    QVERIFY(!m_peer->requestFrame(first, 20010, kEventTimeoutMs).isEmpty());
    QVERIFY(!m_peer->requestFrame(second, 21002, kEventTimeoutMs).isEmpty());
    QVERIFY(got.isEmpty());
    QVERIFY(manager->isWritten(first));
    QVERIFY(manager->isWritten(second));

    // Started before the command, so lastMs also includes the time the peer takes to act on it.
    sinceDrop.start();
    m_peer->command(QJsonObject{{"op", "drop"}});
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, kEventTimeoutMs);
    // Measured in the last callback. Staying under one second shows that the drop itself ended the
    // requests and that they did not have to wait for some later moment.
    QVERIFY2(lastMs >= 0 && lastMs < 1000, qPrintable(QString::number(lastMs)));
    // Reports must come in the order in which the requests were sent.
    QCOMPARE(got.at(0).id, first);
    QCOMPARE(got.at(1).id, second);
    for (const Outcome &o : qAsConst(got)) {
        QCOMPARE(o.err, IMMsgManager::kErrorNotSent);
        QCOMPARE(o.msg, QString::fromLatin1(IMMsgManager::kNotSentText));
    }
    QCOMPARE(manager->pendingCountForTest(), 0);
    // A failed request no longer counts as written, so nothing is left that a later answer could
    // match.
    QVERIFY(!manager->isWritten(first));
    QTest::qWait(kQuietMs);
    QCOMPARE(got.size(), 2);
}

// Starts a QCoreApplication, which gives the event loop that the sockets, timers and QTRY macros
// need without requiring a display.
QTEST_GUILESS_MAIN(tst_IMMsgManager)
#include "tst_immsgmanager.moc"

/*
 * Holds the application's own copies of chat requests, replies and notices, with no protobuf type
 * in them. A caller fills a request record and the encoders turn it into its wire message; the
 * dispatcher builds a reply or notice record from the wire and passes it to a callback. The
 * not-set marks work in both directions: the encoders leave a marked field off the wire, and the
 * dispatcher mostly leaves the mark in place when the wire lacks the field. Reply records start
 * with err_code and err_msg, to be read before the payload.
 */
#pragma once

// Plain records exchanged between the chat data layer and the chat component.
// Optional scalars start at the largest value of their type ("not set").

#include <QVector>
#include <QtGlobal>

#include <functional>
#include <limits>
#include <string>

namespace imnotset {
// To the compiler a mark is an ordinary number, so test for it before calculating or displaying:
// an unset count reads as 2147483647.
constexpr int kInt = std::numeric_limits<int>::max();
constexpr unsigned int kUInt = std::numeric_limits<unsigned int>::max();
constexpr quint64 kUInt64 = std::numeric_limits<quint64>::max();
// This mark is for signed message ids and is 2^63 - 1, while kUInt64 is 2^64 - 1. An unset signed
// id therefore does not equal kUInt64; each field must be tested against the mark of its own type.
constexpr qint64 kMsgId = std::numeric_limits<qint64>::max();
constexpr double kDouble = std::numeric_limits<double>::max();
}

// ---- users and labels ----

struct UserBaseInfo
{
    // Has no not-set mark because it is sent and read without a presence check.
    quint64 uid = 0;
    std::string name;
    std::string nickname;
    std::string url;
};

struct Staff
{
    UserBaseInfo userinfo;
    unsigned int valid = 0;
    unsigned int role = imnotset::kUInt;
    std::string role_name;
};

struct LabelInfo
{
    quint64 lable_id = imnotset::kUInt64;
    std::string lable_info;
    unsigned int lable_type = imnotset::kUInt;
};

// Travels both ways: it arrives in customer replies and goes out in UpdateCustomerInfoRequest. The
// marks matter on the way out, where an untouched field stays off the wire.
struct Customer
{
    UserBaseInfo userinfo;
    unsigned int valid = imnotset::kUInt;
    std::string remark;
    std::string age;
    std::string shares_age;
    double assets = imnotset::kDouble;
    double real_assets = imnotset::kDouble;
    unsigned int product_id = imnotset::kUInt;
    std::string product_name;
    std::string group_name;
    unsigned int service_start_time = imnotset::kUInt;
    unsigned int service_end_time = imnotset::kUInt;
    QVector<LabelInfo> labels;
};

struct StaffLabelWithCustomer
{
    quint64 uid = 0;
    quint64 staff_lable_id = 0;
};

struct LabelWithUid
{
    quint64 lable_id = 0;
    // Copied from its own wire field, not counted from uids, so nothing here ensures that the two
    // agree.
    unsigned int user_count = 0;
    QVector<quint64> uids;
};

struct UserLoginState
{
    quint64 uid = 0;
    // Only a default-made record reads as online; one built from a reply holds what the wire said.
    bool pc_online = true;
    unsigned int pc_login_time = imnotset::kUInt;
};

// ---- messages ----

struct MsgData
{
    unsigned int version = imnotset::kUInt;
    int svr_msg_type = imnotset::kInt;
    int cli_msg_type = imnotset::kInt;
    std::string msg;
    qint64 climsgid = imnotset::kMsgId;
    quint64 fromuid = imnotset::kUInt64;
    qint64 svrmsgid = imnotset::kMsgId;
    // Keeps its mark both when the wire has no time and when it has 0.
    unsigned int msgtime = imnotset::kUInt;
    int status = imnotset::kInt;
};

struct MsgResponse
{
    qint64 climsgid = imnotset::kMsgId;
    qint64 svrmsgid = imnotset::kMsgId;
    // Unlike MsgData::msgtime, a 0 sent by the server is kept as 0 here.
    unsigned int msgtime = imnotset::kUInt;
    quint64 touid = imnotset::kUInt64;
};

struct GetMsgRequestData
{
    quint64 requid = 0;
    // start and end are sent even at 0, whereas count, type and status are sent only once they
    // differ from their mark.
    qint64 start = 0;
    qint64 end = 0;
    int count = imnotset::kInt;
    int type = imnotset::kInt;
    int status = imnotset::kInt;
};

struct MsgResponseData
{
    quint64 requid = 0;
    QVector<MsgData> detail_data;
};

// Serves two wire types, unread and unprocessed conversations. In an unprocessed entry
// unread_count holds the unprocessed count, and first_msgid is filled for that kind only.
struct UnreadConversation
{
    quint64 uid = imnotset::kUInt64;
    unsigned int unread_count = imnotset::kUInt;
    quint64 first_msgid = imnotset::kUInt64;
};

struct ReadedStatusData
{
    quint64 tuid = 0;
    quint64 msgid = 0;
};

struct MsgTimeData
{
    quint64 tuid = 0;
    unsigned int first_msgtime = 0;
    unsigned int last_msgtime = 0;
};

// ---- notices ----

struct MsgNotice
{
    qint64 svrmsgid = 0;
    quint64 fromuid = 0;
    quint64 touid = 0;
    unsigned int is_msg_edit = imnotset::kUInt;
    int type = 0;
};

struct MsgReadedNotice
{
    quint64 suid = 0;
    quint64 msgid = 0;
    int type = 0;
};

// Gives a callback an address, since two std::function objects cannot be compared and removal
// needs something to match. The manager stores the bare pointer, so remove the wrap before
// destroying it.
class MsgNoticeCallbackWrap
{
public:
    std::function<void(unsigned int, const MsgNotice &)> callback;
};

class MsgReadedNoticeCallbackWrap
{
public:
    std::function<void(unsigned int, const MsgReadedNotice &)> callback;
};

// ---- requests ----

struct ProcessMsgRequest
{
    int device = 0;
    unsigned int is_edit = imnotset::kUInt;
    // Put on the wire even if left untouched, as a message whose fields are all absent.
    MsgData msg_info;
    qint64 reply_msgid = imnotset::kMsgId;
    QVector<quint64> touids;
};

struct GetMsgRequest
{
    QVector<GetMsgRequestData> requests;
};

struct SetMsgReadStatusRequest
{
    quint64 targetuid = 0;
    int device = 0;
    qint64 msgid = 0;
    int type = imnotset::kInt;
    int status = imnotset::kInt;
};

struct GetUnreadConversationRequest
{
    int device = 0;
    int type = imnotset::kInt;
};

struct GetZG4CustomerRequest
{
    qint64 start = 0;
    qint64 end = 0;
};

struct GetZG4CSRequest
{
    qint64 send_msgid = 0;
};

struct GetReadedStatusRequest
{
    quint64 suid = 0;
};

struct GetMsgTimeRequest
{
    quint64 suid = 0;
    QVector<quint64> tuids;
};

struct GetUserBaseinfoByIdRequest
{
    QVector<quint64> uids;
};

struct GetCustomerInfoByIdRequest
{
    QVector<quint64> uids;
};

struct GetUserLoginStatusRequest
{
    QVector<quint64> uids;
};

struct GetCustomerByLabelRequest
{
    QVector<quint64> lable_ids;
};

struct GetAllCustomersRequest
{
    quint64 start = 0;
    quint64 count = 0;
};

// Empty, yet a type of its own so that overload resolution finds the encoder for the matching wire
// message.
struct GetAllStaffRequest
{
};

struct GetStaffIdentityRequest
{
};

struct StaffLabelManageRequest
{
    unsigned int type = 0;
    QVector<LabelInfo> staff_lable_info;
};

struct StaffLabelRelationRequest
{
    unsigned int type = 0;
    QVector<StaffLabelWithCustomer> labels;
};

struct UpdateCustomerInfoRequest
{
    unsigned int type = 0;
    // Only the uid and the fields changed from their not-set value are sent.
    Customer customer;
};

struct GetZG4AppRequest
{
};

// ---- replies ----

struct ProcessMsgResponse
{
    // Holds the server's code or a client-side error. With a client-side error the payload below
    // is still at its defaults; the same holds for the other replies.
    int err_code = 0;
    std::string err_msg;
    QVector<MsgResponse> msg_response;
};

struct GetMsgResponse
{
    int err_code = 0;
    std::string err_msg;
    // The server's own figure, not the size of msgdata.
    unsigned int totalnum = 0;
    QVector<MsgResponseData> msgdata;
};

struct SetMsgReadStatusResponse
{
    int err_code = 0;
    std::string err_msg;
};

struct StaffLabelRelationResponse
{
    int err_code = 0;
    std::string err_msg;
};

struct UpdateCustomerInfoResponse
{
    int err_code = 0;
    std::string err_msg;
};

struct GetUnreadConversationResponse
{
    int err_code = 0;
    std::string err_msg;
    QVector<UnreadConversation> unread_conversations;
    QVector<UnreadConversation> unprocess_conversations;
    unsigned int all_unread_count = imnotset::kUInt;
    unsigned int all_unprocess_count = imnotset::kUInt;
};

struct GetZG4CustomerResponse
{
    int err_code = 0;
    std::string err_msg;
    QVector<MsgData> zg_msg;
    unsigned int unread_count = imnotset::kUInt;
};

struct GetZG4AppResponse
{
    int err_code = 0;
    std::string err_msg;
    QVector<MsgData> zg_msg;
    unsigned int unread_count = imnotset::kUInt;
};

struct GetZG4CSResponse
{
    int err_code = 0;
    std::string err_msg;
    QVector<MsgData> zg_msg;
};

struct GetReadedStatusResponse
{
    int err_code = 0;
    std::string err_msg;
    QVector<ReadedStatusData> readed_data;
    QVector<ReadedStatusData> zg_readed_data;
};

struct GetMstTimeResponse
{
    int err_code = 0;
    std::string err_msg;
    QVector<MsgTimeData> msgtime_data;
};

struct GetUserBaseinfoByIdResponse
{
    int err_code = 0;
    std::string err_msg;
    QVector<UserBaseInfo> userBaseInfo;
};

struct GetAllStaffResponse
{
    int err_code = 0;
    std::string err_msg;
    QVector<Staff> staffs;
};

struct GetAllCustomersResponse
{
    int err_code = 0;
    std::string err_msg;
    QVector<Customer> customers;
};

struct GetCustomerInfoByIdResponse
{
    int err_code = 0;
    std::string err_msg;
    QVector<Customer> Customers;
};

struct GetCustomerByLabelResponse
{
    int err_code = 0;
    std::string err_msg;
    QVector<LabelWithUid> label_with_uid;
};

struct StaffLabelManageResponse
{
    int err_code = 0;
    std::string err_msg;
    QVector<LabelInfo> labels;
};

struct GetStaffIdentityResponse
{
    int err_code = 0;
    std::string err_msg;
    Staff staff;
};

struct GetUserLoginStatusResponse
{
    int err_code = 0;
    std::string err_msg;
    QVector<UserLoginState> userLoginStates;
};

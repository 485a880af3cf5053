/*
 * Turns incoming chat frames into records and passes them to the slot of their command.
 * dispatchResponse picks the wire type and slot from the command code; deliverReply or deliverPush
 * then parses and checks the body and calls the convert or toNotice overload for that type, which
 * builds elements through the helpers above it. The frame's seq is passed on as the id, which ties
 * a reply to its request. Slots run inside dispatchResponse, before it returns.
 */
#include "imrspmsg.h"

#include "packetprocessor/responsereciever.h"

#include "im_msg.pb.h"
#include "im_user.pb.h"

#include <QDebug>

namespace {

// ---- shared element records ----

MsgData toRecord(const QuoteProto::MsgData &w)
{
    // Reading an absent protobuf field gives its default, often 0, which would pass for a real
    // value. The presence checks keep the record's not-set mark instead.
    MsgData r;
    if (w.has_version())
        r.version = w.version();
    if (w.has_svr_msg_type())
        r.svr_msg_type = w.svr_msg_type();
    if (w.has_cli_msg_type())
        r.cli_msg_type = w.cli_msg_type();
    if (w.has_msg())
        r.msg = w.msg();
    // Undoes the encoder's cast to unsigned with all 64 bits kept, so a negative client id comes
    // back as it was sent.
    if (w.has_climsgid())
        r.climsgid = qint64(w.climsgid());
    if (w.has_fromuid())
        r.fromuid = w.fromuid();
    if (w.has_svrmsgid())
        r.svrmsgid = qint64(w.svrmsgid());
    // The server writes 0 for a message it has not timed yet.
    if (w.has_msgtime() && w.msgtime() != 0)
        r.msgtime = w.msgtime();
    if (w.has_status())
        r.status = w.status();
    return r;
}

UserBaseInfo toRecord(const QuoteProto::UserBaseInfo &w)
{
    UserBaseInfo r;
    r.uid = w.uid();
    if (w.has_name())
        r.name = w.name();
    if (w.has_nickname())
        r.nickname = w.nickname();
    if (w.has_url())
        r.url = w.url();
    return r;
}

LabelInfo toRecord(const QuoteProto::LabelInfo &w)
{
    LabelInfo r;
    if (w.has_lable_id())
        r.lable_id = w.lable_id();
    if (w.has_lable_info())
        r.lable_info = w.lable_info();
    if (w.has_lable_type())
        r.lable_type = w.lable_type();
    return r;
}

Staff toRecord(const QuoteProto::Staff &w)
{
    Staff r;
    // An absent userinfo is no special case: protobuf returns a default instance, and the result
    // is a user with empty texts.
    r.userinfo = toRecord(w.userinfo());
    r.valid = w.valid();
    if (w.has_role())
        r.role = w.role();
    if (w.has_role_name())
        r.role_name = w.role_name();
    return r;
}

Customer toRecord(const QuoteProto::Customer &w)
{
    Customer r;
    r.userinfo = toRecord(w.userinfo());
    // Read without a presence check, so an absent value replaces the record's not-set mark with
    // the wire's default.
    r.valid = w.valid();
    if (w.has_remark())
        r.remark = w.remark();
    if (w.has_age())
        r.age = w.age();
    if (w.has_shares_age())
        r.shares_age = w.shares_age();
    if (w.has_assets())
        r.assets = w.assets();
    if (w.has_real_assets())
        r.real_assets = w.real_assets();
    if (w.has_product_id())
        r.product_id = w.product_id();
    if (w.has_product_name())
        r.product_name = w.product_name();
    if (w.has_group_name())
        r.group_name = w.group_name();
    if (w.has_service_start_time())
        r.service_start_time = w.service_start_time();
    if (w.has_service_end_time())
        r.service_end_time = w.service_end_time();
    r.labels.reserve(w.labels_size());
    for (const auto &l : w.labels())
        r.labels.append(toRecord(l));
    return r;
}

MsgResponse toRecord(const QuoteProto::MsgResponse &w)
{
    MsgResponse r;
    if (w.has_climsgid())
        r.climsgid = qint64(w.climsgid());
    if (w.has_svrmsgid())
        r.svrmsgid = qint64(w.svrmsgid());
    // A time of 0 is stored as it is, unlike in the MsgData conversion.
    if (w.has_msgtime())
        r.msgtime = w.msgtime();
    if (w.has_touid())
        r.touid = w.touid();
    return r;
}

MsgResponseData toRecord(const QuoteProto::MsgResponseData &w)
{
    MsgResponseData r;
    r.requid = w.requid();
    r.detail_data.reserve(w.detail_data_size());
    for (const auto &m : w.detail_data())
        r.detail_data.append(toRecord(m));
    return r;
}

ReadedStatusData toRecord(const QuoteProto::ReadedStatusData &w)
{
    // Values are matched to members by position, and both are quint64. Reordering the struct's
    // members would still compile and would silently swap them.
    return ReadedStatusData{w.tuid(), w.msgid()};
}

MsgTimeData toRecord(const QuoteProto::MsgTimeData &w)
{
    // Depends on the member order too: first_msgtime and last_msgtime share a type, so a swap
    // would go unnoticed.
    return MsgTimeData{w.tuid(), w.first_msgtime(), w.last_msgtime()};
}

LabelWithUid toRecord(const QuoteProto::LabelWithUid &w)
{
    LabelWithUid r;
    r.lable_id = w.lable_id();
    r.user_count = w.user_count();
    r.uids.reserve(w.uids_size());
    for (quint64 uid : w.uids())
        r.uids.append(uid);
    return r;
}

UserLoginState toRecord(const QuoteProto::UserLoginState &w)
{
    UserLoginState r;
    r.uid = w.uid();
    // Absent means offline, not the record's optimistic default.
    r.pc_online = w.pc_online();
    // An absent login time becomes the wire's default here, not the record's not-set mark.
    r.pc_login_time = w.pc_login_time();
    return r;
}

// Leaves first_msgid at its mark, which tells a reader that no first message is known for an
// unread entry.
UnreadConversation unreadRecord(const QuoteProto::UnreadConversation &w)
{
    UnreadConversation r;
    if (w.has_uid())
        r.uid = w.uid();
    if (w.has_unread_count())
        r.unread_count = w.unread_count();
    return r;
}

UnreadConversation unprocessRecord(const QuoteProto::UnprocessConversation &w)
{
    UnreadConversation r;
    if (w.has_uid())
        r.uid = w.uid();
    // The unprocessed count goes into the shared unread_count member: 3 unprocessed messages give
    // unread_count 3.
    if (w.has_unprocess_count())
        r.unread_count = w.unprocess_count();
    // Tests the value and not the presence, so an absent id and an id of 0 both leave the mark.
    if (w.first_msgid() != 0)
        r.first_msgid = w.first_msgid();
    return r;
}

// The toRecord overload is chosen by the wire element's type. Those overloads must stay declared
// above this template: argument-dependent lookup searches the protobuf namespaces, not this one,
// so a later overload would not be found.
template<class Element, class Wire>
void copyAll(QVector<Element> &out, const Wire &wire)
{
    // Entries are appended, so out has to be empty on entry; here it is a member of a freshly made
    // record. Wire order is kept.
    out.reserve(wire.size());
    for (const auto &w : wire)
        out.append(toRecord(w));
}

// ---- per command ----

void convert(const QuoteProto::ProcessMsgResponse &w, ProcessMsgResponse &r) { copyAll(r.msg_response, w.msg_response()); }

void convert(const QuoteProto::GetMsgResponse &w, GetMsgResponse &r)
{
    // Taken from the server as sent, so it can differ from the number of entries copied below.
    r.totalnum = w.totalnum();
    copyAll(r.msgdata, w.msgdata());
}

// This reply carries nothing beyond its result, which deliverReply has already stored. The empty
// overload is still needed for deliverReply to compile for this type.
void convert(const QuoteProto::SetMsgReadStatusResponse &, SetMsgReadStatusResponse &) {}

void convert(const QuoteProto::GetUnreadConversationResponse &w, GetUnreadConversationResponse &r)
{
    if (w.has_all_unread_count())
        r.all_unread_count = w.all_unread_count();
    if (w.has_all_unprocess_count())
        r.all_unprocess_count = w.all_unprocess_count();
    r.unread_conversations.reserve(w.unread_conversations_size());
    // Written out instead of using copyAll because the two lists fill the same record type through
    // differently named converters.
    for (const auto &c : w.unread_conversations())
        r.unread_conversations.append(unreadRecord(c));
    r.unprocess_conversations.reserve(w.unprocess_conversations_size());
    for (const auto &c : w.unprocess_conversations())
        r.unprocess_conversations.append(unprocessRecord(c));
}

void convert(const QuoteProto::GetZG4CustomerResponse &w, GetZG4CustomerResponse &r)
{
    // No presence check here, so an absent count reads as the wire's default instead of the
    // not-set mark.
    r.unread_count = w.unread_count();
    copyAll(r.zg_msg, w.zg_msg());
}

void convert(const QuoteProto::GetReadedStatusResponse &w, GetReadedStatusResponse &r)
{
    copyAll(r.readed_data, w.readed_data());
    copyAll(r.zg_readed_data, w.zg_readed_data());
}

void convert(const QuoteProto::GetMstTimeResponse &w, GetMstTimeResponse &r) { copyAll(r.msgtime_data, w.msgtime_data()); }
void convert(const QuoteProto::GetZG4CSResponse &w, GetZG4CSResponse &r) { copyAll(r.zg_msg, w.zg_msg()); }
void convert(const QuoteProto::GetUserBaseinfoByIdResponse &w, GetUserBaseinfoByIdResponse &r)
{
    copyAll(r.userBaseInfo, w.userbaseinfo());
}
void convert(const QuoteProto::GetAllStaffResponse &w, GetAllStaffResponse &r) { copyAll(r.staffs, w.staffs()); }
void convert(const QuoteProto::GetAllCustomersResponse &w, GetAllCustomersResponse &r) { copyAll(r.customers, w.customers()); }
void convert(const QuoteProto::GetCustomerInfoByIdResponse &w, GetCustomerInfoByIdResponse &r)
{
    copyAll(r.Customers, w.customers());
}
void convert(const QuoteProto::GetCustomerByLabelResponse &w, GetCustomerByLabelResponse &r)
{
    copyAll(r.label_with_uid, w.label_with_uid());
}
void convert(const QuoteProto::StaffLabelManageResponse &w, StaffLabelManageResponse &r) { copyAll(r.labels, w.labels()); }
void convert(const QuoteProto::StaffLabelRelationResponse &, StaffLabelRelationResponse &) {}
void convert(const QuoteProto::UpdateCustomerInfoResponse &, UpdateCustomerInfoResponse &) {}
void convert(const QuoteProto::GetStaffIdentityResponse &w, GetStaffIdentityResponse &r) { r.staff = toRecord(w.staff()); }
void convert(const QuoteProto::GetUserLoginStatusResponse &w, GetUserLoginStatusResponse &r)
{
    copyAll(r.userLoginStates, w.userloginstates());
}

MsgNotice toNotice(const QuoteProto::MsgNotice &w)
{
    MsgNotice r;
    // The unguarded reads follow the check in deliverPush, which has already dropped a notice
    // lacking a required field.
    r.svrmsgid = qint64(w.svrmsgid());
    r.fromuid = w.fromuid();
    r.touid = w.touid();
    if (w.has_is_msg_edit())
        r.is_msg_edit = w.is_msg_edit();
    if (w.has_type())
        r.type = w.type();
    return r;
}

MsgReadedNotice toNotice(const QuoteProto::MsgReadedNotice &w)
{
    return MsgReadedNotice{w.suid(), w.msgid(), w.type()};
}

// Partial: a missing required field is judged by the caller, not the parser.
bool parsePartial(google::protobuf::MessageLite &wire, const QByteArray &body)
{
    // Returns false for malformed bytes only. An empty body parses successfully into an empty
    // message, so each caller needs its own check on the content.
    return wire.ParsePartialFromArray(body.constData(), body.size());
}

template<class Wire, class Record>
void deliverReply(const Pack_ &pack, const IMRspMsg::Slot<Record> &slot)
{
    // Leaves before parsing, so a reply nobody has bound a slot for costs nothing and logs
    // nothing.
    if (!slot)
        return;
    Record record;
    Wire wire;
    const bool parsed = parsePartial(wire, pack.body);
    // Only the result code is demanded. Other required fields may be missing and then read as
    // defaults, so a server error sent without its payload still arrives with the server's own
    // code. An empty body fails at has_ret.
    if (!parsed || !wire.has_ret() || !wire.ret().has_err_code()) {
        qWarning() << "chat reply" << pack.cmd << "id" << pack.seq << "is unreadable:" << pack.body.size() << "bytes";
        // The slot is still called, because a request is waiting under this id. convert is
        // skipped, so nothing from a half-parsed body gets into the record.
        record.err_code = ResponseReciever::kErrorBadReply;
        record.err_msg = IMRspMsg::kBadReplyText;
    } else {
        record.err_code = wire.ret().err_code();
        record.err_msg = wire.ret().err_msg();
        // Runs whatever the server's code is, so an error reply can also carry payload.
        convert(wire, record);
    }
    slot(pack.seq, record);
}

template<class Wire, class Record>
void deliverPush(const Pack_ &pack, const IMRspMsg::Slot<Record> &slot)
{
    Wire wire;
    // Stricter than for replies: a notice missing any required field is dropped, as no request
    // waits for it. The check comes before the slot test, so a bad notice is logged even when no
    // slot is bound.
    if (!parsePartial(wire, pack.body) || !wire.IsInitialized()) {
        qWarning() << "chat push" << pack.cmd << "dropped: unreadable or incomplete," << pack.body.size() << "bytes";
        return;
    }
    if (slot)
        slot(pack.seq, toNotice(wire));
}

} // namespace

const char *const IMRspMsg::kBadReplyText = "unreadable reply";

IMRspMsg::IMRspMsg(QObject *parent)
    : QObject(parent)
{
}

IMRspMsg::~IMRspMsg() = default;

// Must list the same codes as dispatchResponse. IMReqMsg::sendRequest refuses what this rejects,
// so a command added only to the dispatcher could not be sent.
bool IMRspMsg::isChatCommand(quint16 cmd)
{
    switch (cmd) {
    // The 20000 block has gaps, hence single cases: 20005 and 20007 fall through to the range test
    // and give false. The two push codes, 20006 and 20009, count as chat commands too.
    case 20001: case 20002: case 20003: case 20004: case 20006: case 20008: case 20009:
    case 20010: case 20011: case 20012:
        return true;
    default:
        // The second block has no gaps, so a range is enough: 21010 is accepted and 21011 is not.
        return cmd >= 21001 && cmd <= 21010;
    }
}

void IMRspMsg::dispatchResponse(const Pack_ &pack)
{
    // Each case names the wire type, while the record type is deduced from the slot. Pairing a
    // slot with the wrong wire type therefore fails to compile for want of a matching convert or
    // toNotice overload.
    switch (pack.cmd) {
    case 20001: return deliverReply<QuoteProto::ProcessMsgResponse>(pack, processMsgResponse);
    case 20002: return deliverReply<QuoteProto::GetMsgResponse>(pack, getMsgResponse);
    case 20003: return deliverReply<QuoteProto::SetMsgReadStatusResponse>(pack, setMsgReadStatusResponse);
    case 20004: return deliverReply<QuoteProto::GetUnreadConversationResponse>(pack, getUnreadConversationResponse);
    // A push has no request behind it, so its seq is passed along without matching an issued id.
    case 20006: return deliverPush<QuoteProto::MsgNotice>(pack, msgNotice);
    case 20008: return deliverReply<QuoteProto::GetZG4CustomerResponse>(pack, getZG4CustomerResponse);
    case 20009: return deliverPush<QuoteProto::MsgReadedNotice>(pack, msgReadedNotice);
    case 20010: return deliverReply<QuoteProto::GetReadedStatusResponse>(pack, getReadedStatusResponse);
    case 20011: return deliverReply<QuoteProto::GetMstTimeResponse>(pack, getMstTimeResponse);
    case 20012: return deliverReply<QuoteProto::GetZG4CSResponse>(pack, getZG4CSResponse);
    case 21001: return deliverReply<QuoteProto::GetUserBaseinfoByIdResponse>(pack, getUserBaseinfoByIdResponse);
    case 21002: return deliverReply<QuoteProto::GetAllStaffResponse>(pack, getAllStaffResponse);
    case 21003: return deliverReply<QuoteProto::GetAllCustomersResponse>(pack, getAllCustomersResponse);
    case 21004: return deliverReply<QuoteProto::GetCustomerInfoByIdResponse>(pack, getCustomerInfoByIdResponse);
    case 21005: return deliverReply<QuoteProto::GetCustomerByLabelResponse>(pack, getCustomerByLabelResponse);
    case 21006: return deliverReply<QuoteProto::StaffLabelManageResponse>(pack, staffLabelManageResponse);
    case 21007: return deliverReply<QuoteProto::StaffLabelRelationResponse>(pack, staffLabelRelationResponse);
    case 21008: return deliverReply<QuoteProto::UpdateCustomerInfoResponse>(pack, updateCustomerInfoResponse);
    case 21009: return deliverReply<QuoteProto::GetStaffIdentityResponse>(pack, getStaffIdentityResponse);
    case 21010: return deliverReply<QuoteProto::GetUserLoginStatusResponse>(pack, getUserLoginStatusResponse);
    default:
        // Frames with other command codes are ignored without a log entry or a callback.
        return;
    }
}

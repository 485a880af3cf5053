/*
 * Copies request records field by field into protobuf messages that the caller passes in empty.
 * Fields that always go out use plain setters; optional ones pass through ifSet, which leaves the
 * field absent while the record holds its not-set value. Nested records are written straight into
 * submessages owned by the outer message. Nothing is cleared first, so a message used twice would
 * keep old optional values and collect its repeated entries twice.
 */
#include "imrequestencoders.h"

#include <string>

namespace ImRequestEncoders {

namespace {

// Setters are passed as lambdas so that one helper serves every field type.
template<class T, class Set>
void ifSet(T value, T notSet, Set set)
{
    // T is deduced from both value and notSet, so they must have the same type: pairing a qint64
    // id with kUInt64 does not compile. With kUInt as the mark, 0 is passed to the setter and
    // 4294967295 is not.
    if (value != notSet)
        set(value);
}

template<class Set>
void ifSet(const std::string &value, Set set)
{
    // Strings have no mark, so empty means not set and an empty text is never written.
    if (!value.empty())
        set(value);
}

template<class Repeated>
void addIds(const QVector<quint64> &ids, Repeated *out)
{
    // Reserving avoids regrowth while adding. Order and duplicates are kept, and an empty list
    // leaves the field empty.
    out->Reserve(ids.size());
    for (quint64 id : ids)
        out->Add(id);
}

void encodeMsgData(const MsgData &in, QuoteProto::MsgData &out)
{
    ifSet(in.version, imnotset::kUInt, [&](unsigned v) { out.set_version(v); });
    ifSet(in.svr_msg_type, imnotset::kInt, [&](int v) { out.set_svr_msg_type(v); });
    ifSet(in.cli_msg_type, imnotset::kInt, [&](int v) { out.set_cli_msg_type(v); });
    ifSet(in.msg, [&](const std::string &v) { out.set_msg(v); });
    // The mark is tested on the signed value, before the cast. The cast keeps all 64 bits: -1 goes
    // out as 18446744073709551615, and the dispatcher's cast back to qint64 gives -1 again.
    ifSet(in.climsgid, imnotset::kMsgId, [&](qint64 v) { out.set_climsgid(quint64(v)); });
    ifSet(in.fromuid, imnotset::kUInt64, [&](quint64 v) { out.set_fromuid(v); });
    ifSet(in.svrmsgid, imnotset::kMsgId, [&](qint64 v) { out.set_svrmsgid(quint64(v)); });
    ifSet(in.msgtime, imnotset::kUInt, [&](unsigned v) { out.set_msgtime(v); });
    ifSet(in.status, imnotset::kInt, [&](int v) { out.set_status(v); });
}

void encodeLabel(const LabelInfo &in, QuoteProto::LabelInfo &out)
{
    ifSet(in.lable_id, imnotset::kUInt64, [&](quint64 v) { out.set_lable_id(v); });
    ifSet(in.lable_info, [&](const std::string &v) { out.set_lable_info(v); });
    ifSet(in.lable_type, imnotset::kUInt, [&](unsigned v) { out.set_lable_type(v); });
}

void encodeCustomer(const Customer &in, QuoteProto::Customer &out)
{
    // Asking for the mutable submessage creates it, so userinfo is on the wire even when only the
    // uid is filled. The outer message owns it; the pointer must not be deleted.
    QuoteProto::UserBaseInfo *user = out.mutable_userinfo();
    user->set_uid(in.userinfo.uid);
    ifSet(in.userinfo.name, [&](const std::string &v) { user->set_name(v); });
    ifSet(in.userinfo.nickname, [&](const std::string &v) { user->set_nickname(v); });
    ifSet(in.userinfo.url, [&](const std::string &v) { user->set_url(v); });
    ifSet(in.valid, imnotset::kUInt, [&](unsigned v) { out.set_valid(v); });
    ifSet(in.remark, [&](const std::string &v) { out.set_remark(v); });
    ifSet(in.age, [&](const std::string &v) { out.set_age(v); });
    ifSet(in.shares_age, [&](const std::string &v) { out.set_shares_age(v); });
    // An exact comparison of doubles works here because an untouched field holds the very same
    // value as the mark. Assets of 0.0 are sent.
    ifSet(in.assets, imnotset::kDouble, [&](double v) { out.set_assets(v); });
    ifSet(in.real_assets, imnotset::kDouble, [&](double v) { out.set_real_assets(v); });
    ifSet(in.product_id, imnotset::kUInt, [&](unsigned v) { out.set_product_id(v); });
    ifSet(in.product_name, [&](const std::string &v) { out.set_product_name(v); });
    ifSet(in.group_name, [&](const std::string &v) { out.set_group_name(v); });
    ifSet(in.service_start_time, imnotset::kUInt, [&](unsigned v) { out.set_service_start_time(v); });
    ifSet(in.service_end_time, imnotset::kUInt, [&](unsigned v) { out.set_service_end_time(v); });
    // An empty list adds nothing, and on the wire that looks the same as a list that was never
    // filled.
    for (const LabelInfo &label : in.labels)
        encodeLabel(label, *out.add_labels());
}

} // namespace

void encode(const ProcessMsgRequest &in, QuoteProto::ProcessMsgRequest &out)
{
    out.set_device(in.device);
    ifSet(in.is_edit, imnotset::kUInt, [&](unsigned v) { out.set_is_edit(v); });
    // Marks msg_info as present whether or not encodeMsgData then sets a field in it.
    encodeMsgData(in.msg_info, *out.mutable_msg_info());
    ifSet(in.reply_msgid, imnotset::kMsgId, [&](qint64 v) { out.set_reply_msgid(quint64(v)); });
    addIds(in.touids, out.mutable_touids());
}

void encode(const GetMsgRequest &in, QuoteProto::GetMsgRequest &out)
{
    for (const GetMsgRequestData &r : in.requests) {
        QuoteProto::GetMsgRequestData *w = out.add_requests();
        w->set_requid(r.requid);
        w->set_start(quint64(r.start));
        w->set_end(quint64(r.end));
        // A count of 0 differs from the mark 2147483647 and is sent as 0, which is not the same as
        // leaving it out.
        ifSet(r.count, imnotset::kInt, [&](int v) { w->set_count(v); });
        ifSet(r.type, imnotset::kInt, [&](int v) { w->set_type(v); });
        ifSet(r.status, imnotset::kInt, [&](int v) { w->set_status(v); });
    }
}

void encode(const SetMsgReadStatusRequest &in, QuoteProto::SetMsgReadStatusRequest &out)
{
    out.set_targetuid(in.targetuid);
    out.set_device(in.device);
    out.set_msgid(quint64(in.msgid));
    ifSet(in.type, imnotset::kInt, [&](int v) { out.set_type(v); });
    ifSet(in.status, imnotset::kInt, [&](int v) { out.set_status(v); });
}

void encode(const GetUnreadConversationRequest &in, QuoteProto::GetUnreadConversationRequest &out)
{
    out.set_device(in.device);
    ifSet(in.type, imnotset::kInt, [&](int v) { out.set_type(v); });
}

void encode(const GetZG4CustomerRequest &in, QuoteProto::GetZG4CustomerRequest &out)
{
    out.set_start(quint64(in.start));
    out.set_end(quint64(in.end));
}

void encode(const GetZG4CSRequest &in, QuoteProto::GetZG4CSRequest &out)
{
    out.set_send_msgid(quint64(in.send_msgid));
}

void encode(const GetReadedStatusRequest &in, QuoteProto::GetReadedStatusRequest &out)
{
    out.set_suid(in.suid);
}

void encode(const GetMsgTimeRequest &in, QuoteProto::GetMsgTimeRequest &out)
{
    out.set_suid(in.suid);
    addIds(in.tuids, out.mutable_tuids());
}

void encode(const GetUserBaseinfoByIdRequest &in, QuoteProto::GetUserBaseinfoByIdRequest &out)
{
    addIds(in.uids, out.mutable_uids());
}

// The record has nothing to copy; the overload lets this request be encoded by the same call as
// the others.
void encode(const GetAllStaffRequest &, QuoteProto::GetAllStaffRequest &) {}

void encode(const GetAllCustomersRequest &in, QuoteProto::GetAllCustomersRequest &out)
{
    out.set_start(in.start);
    out.set_count(in.count);
}

void encode(const GetCustomerInfoByIdRequest &in, QuoteProto::GetCustomerInfoByIdRequest &out)
{
    addIds(in.uids, out.mutable_uids());
}

void encode(const GetCustomerByLabelRequest &in, QuoteProto::GetCustomerByLabelRequest &out)
{
    addIds(in.lable_ids, out.mutable_lable_ids());
}

void encode(const StaffLabelManageRequest &in, QuoteProto::StaffLabelManageRequest &out)
{
    out.set_type(in.type);
    for (const LabelInfo &label : in.staff_lable_info)
        encodeLabel(label, *out.add_staff_lable_info());
}

void encode(const StaffLabelRelationRequest &in, QuoteProto::StaffLabelRelationRequest &out)
{
    out.set_type(in.type);
    for (const StaffLabelWithCustomer &l : in.labels) {
        QuoteProto::StaffLabelWithCustomer *w = out.add_labels();
        // Both ids use plain setters, so 0 goes out as 0. In encodeLabel, by contrast, a label id
        // can be left out.
        w->set_uid(l.uid);
        w->set_staff_lable_id(l.staff_lable_id);
    }
}

void encode(const UpdateCustomerInfoRequest &in, QuoteProto::UpdateCustomerInfoRequest &out)
{
    out.set_type(in.type);
    encodeCustomer(in.customer, *out.mutable_customer());
}

void encode(const GetStaffIdentityRequest &, QuoteProto::GetStaffIdentityRequest &) {}

void encode(const GetUserLoginStatusRequest &in, QuoteProto::GetUserLoginStatusRequest &out)
{
    addIds(in.uids, out.mutable_uids());
}

} // namespace ImRequestEncoders

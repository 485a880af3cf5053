#pragma once

#include "immsgmanager/imrecords.h"

#include "im_msg.pb.h"
#include "im_user.pb.h"

// Chat request records into their wire messages. Fields the wire marks
// required always go out; optional ones only when the record holds a value
// other than its not-set one (a string only when non-empty).
namespace ImRequestEncoders {

void encode(const ProcessMsgRequest &in, QuoteProto::ProcessMsgRequest &out);
void encode(const GetMsgRequest &in, QuoteProto::GetMsgRequest &out);
void encode(const SetMsgReadStatusRequest &in, QuoteProto::SetMsgReadStatusRequest &out);
void encode(const GetUnreadConversationRequest &in, QuoteProto::GetUnreadConversationRequest &out);
void encode(const GetZG4CustomerRequest &in, QuoteProto::GetZG4CustomerRequest &out);
void encode(const GetZG4CSRequest &in, QuoteProto::GetZG4CSRequest &out);
void encode(const GetReadedStatusRequest &in, QuoteProto::GetReadedStatusRequest &out);
void encode(const GetMsgTimeRequest &in, QuoteProto::GetMsgTimeRequest &out);
void encode(const GetUserBaseinfoByIdRequest &in, QuoteProto::GetUserBaseinfoByIdRequest &out);
void encode(const GetAllStaffRequest &in, QuoteProto::GetAllStaffRequest &out);
void encode(const GetAllCustomersRequest &in, QuoteProto::GetAllCustomersRequest &out);
void encode(const GetCustomerInfoByIdRequest &in, QuoteProto::GetCustomerInfoByIdRequest &out);
void encode(const GetCustomerByLabelRequest &in, QuoteProto::GetCustomerByLabelRequest &out);
void encode(const StaffLabelManageRequest &in, QuoteProto::StaffLabelManageRequest &out);
void encode(const StaffLabelRelationRequest &in, QuoteProto::StaffLabelRelationRequest &out);
void encode(const UpdateCustomerInfoRequest &in, QuoteProto::UpdateCustomerInfoRequest &out);
void encode(const GetStaffIdentityRequest &in, QuoteProto::GetStaffIdentityRequest &out);
void encode(const GetUserLoginStatusRequest &in, QuoteProto::GetUserLoginStatusRequest &out);

} // namespace ImRequestEncoders

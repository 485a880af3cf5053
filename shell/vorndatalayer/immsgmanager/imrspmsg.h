#pragma once

#include "clientsocket/pack.h"
#include "immsgmanager/imrecords.h"
#include "vorndatalayer_global.h"

#include <QObject>

#include <functional>

// The chat reply dispatcher: receives every frame whose command the quote
// reply dispatcher does not know, decodes the chat replies and pushes into
// their records and calls the matching slot with the frame's sequence number.
// GUI thread only; slots run synchronously inside dispatchResponse().
class VORNDATALAYER_EXPORT IMRspMsg : public QObject
{
    Q_OBJECT

public:
    template<class Record>
    using Slot = std::function<void(unsigned int, const Record &)>;

    // Text of a reply that does not parse or carries no result; its code is
    // ResponseReciever::kErrorBadReply.
    static const char *const kBadReplyText;

    explicit IMRspMsg(QObject *parent = nullptr);
    ~IMRspMsg() override;

    // The commands that carry a chat reply or push.
    static bool isChatCommand(quint16 cmd);

    // A reply that does not parse, or has no result, reaches its slot with
    // kErrorBadReply and nothing else; a push that does not parse or lacks a
    // required field is dropped. Other commands are ignored.
    virtual void dispatchResponse(const Pack_ &pack);

    // The slots, in the order the manager binds them; empty ones are skipped.
    Slot<MsgNotice> msgNotice;                                     // 0
    Slot<MsgReadedNotice> msgReadedNotice;                         // 1
    Slot<ProcessMsgResponse> processMsgResponse;                   // 2
    Slot<GetMsgResponse> getMsgResponse;                           // 3
    Slot<SetMsgReadStatusResponse> setMsgReadStatusResponse;       // 4
    Slot<GetUnreadConversationResponse> getUnreadConversationResponse; // 5
    Slot<GetZG4AppResponse> getZG4AppResponse;                     // 6
    Slot<GetUserBaseinfoByIdResponse> getUserBaseinfoByIdResponse; // 7
    Slot<GetAllStaffResponse> getAllStaffResponse;                 // 8
    Slot<GetAllCustomersResponse> getAllCustomersResponse;         // 9
    Slot<GetCustomerInfoByIdResponse> getCustomerInfoByIdResponse; // 10
    Slot<GetCustomerByLabelResponse> getCustomerByLabelResponse;   // 11
    Slot<StaffLabelManageResponse> staffLabelManageResponse;       // 12
    Slot<StaffLabelRelationResponse> staffLabelRelationResponse;   // 13
    Slot<UpdateCustomerInfoResponse> updateCustomerInfoResponse;   // 14
    Slot<GetReadedStatusResponse> getReadedStatusResponse;         // 15
    Slot<GetMstTimeResponse> getMstTimeResponse;                   // 16
    Slot<GetZG4CSResponse> getZG4CSResponse;                       // 17
    Slot<GetZG4CustomerResponse> getZG4CustomerResponse;           // 18
    Slot<GetUserLoginStatusResponse> getUserLoginStatusResponse;   // 19
    Slot<GetStaffIdentityResponse> getStaffIdentityResponse;       // 20
};

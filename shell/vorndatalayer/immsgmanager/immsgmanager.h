#pragma once

#include "immsgmanager/imrecords.h"
#include "vorndatalayer_global.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <string>
#include <typeindex>
#include <typeinfo>

class IMReqMsg;
class IMRspMsg;
class PackCtrl;
class PacketProcessor;

// The chat client's gateway: issues request ids, writes chat requests on the
// quote connection and hands every reply to the callback kept under its id,
// exactly once: the server's reply, or kErrorNotSent, kErrorTimeout or the
// dispatcher's bad-reply error. A request written on a link that then drops
// fails with kErrorNotSent right after the drop, not at its time-out. Pushed
// notices go to every listener.
// GUI thread only; callbacks and listeners run on it.
class VORNDATALAYER_EXPORT IMMsgManager : public QObject
{
    Q_OBJECT

public:
    // Client-side result codes; the server's codes are never negative.
    static constexpr int kErrorNotSent = -1004;
    static constexpr int kErrorTimeout = -1005;
    static const char *const kNotSentText;
    static const char *const kTimeoutText;
    // A request not answered this long fails with kErrorTimeout: the
    // server answers in well under a second, 30 s leave room for a busy
    // server on a poor link, and a user who waited longer takes a message
    // as lost anyway, so it is shown failed and can be sent again.
    static constexpr int kReplyTimeoutMs = 30 * 1000;

    // Tags of the ids handed to file transfers; they never go on the wire.
    static constexpr int kFileUploadTag = 100000;
    static constexpr int kFileDownloadTag = 100001;

    template<class Reply>
    using Callback = std::function<void(unsigned int, const Reply &)>;

    static IMMsgManager *instance();

    // True while request id waits for its answer after it was written on
    // the link.
    bool isWritten(unsigned int id) const;

    unsigned int sendProcessMsgRequest(const ProcessMsgRequest &request, Callback<ProcessMsgResponse> callback);
    unsigned int sendGetMsgRequest(const GetMsgRequest &request, Callback<GetMsgResponse> callback);
    unsigned int sendSetMsgReadStatusRequest(const SetMsgReadStatusRequest &request,
                                             Callback<SetMsgReadStatusResponse> callback);
    unsigned int sendGetUnreadConversationRequest(const GetUnreadConversationRequest &request,
                                                  Callback<GetUnreadConversationResponse> callback);
    unsigned int sendGetZG4CustomerRequest(const GetZG4CustomerRequest &request,
                                           Callback<GetZG4CustomerResponse> callback);
    // Takes an id and sends nothing; no reply is ever delivered for it.
    unsigned int sendGetZG4AppRequest(const GetZG4AppRequest &request, GetZG4AppResponse response);
    unsigned int sendGetReadedStatusRequest(const GetReadedStatusRequest &request,
                                            Callback<GetReadedStatusResponse> callback);
    unsigned int sendGetMsgTimeRequest(const GetMsgTimeRequest &request, Callback<GetMstTimeResponse> callback);
    unsigned int sendGetZGMap4CSRequest(const GetZG4CSRequest &request, Callback<GetZG4CSResponse> callback);
    unsigned int sendGetUserBaseinfoByIdRequest(const GetUserBaseinfoByIdRequest &request,
                                                Callback<GetUserBaseinfoByIdResponse> callback);
    unsigned int sendGetAllStaffRequest(const GetAllStaffRequest &request, Callback<GetAllStaffResponse> callback);
    unsigned int sendGetAllCustomersRequest(const GetAllCustomersRequest &request,
                                            Callback<GetAllCustomersResponse> callback);
    unsigned int sendGetCustomerInfoByIdRequest(const GetCustomerInfoByIdRequest &request,
                                                Callback<GetCustomerInfoByIdResponse> callback);
    unsigned int sendGetCustomerByLabelRequest(const GetCustomerByLabelRequest &request,
                                               Callback<GetCustomerByLabelResponse> callback);
    unsigned int sendStaffLabelManageRequest(const StaffLabelManageRequest &request,
                                             Callback<StaffLabelManageResponse> callback);
    unsigned int sendStaffLabelRelationRequest(const StaffLabelRelationRequest &request,
                                               Callback<StaffLabelRelationResponse> callback);
    unsigned int sendUpdateCustomerInfoRequest(const UpdateCustomerInfoRequest &request,
                                               Callback<UpdateCustomerInfoResponse> callback);
    unsigned int sendGetStaffIdentityRequest(const GetStaffIdentityRequest &request,
                                             Callback<GetStaffIdentityResponse> callback);
    unsigned int sendGetUserLoginStatusRequest(const GetUserLoginStatusRequest &request,
                                               Callback<GetUserLoginStatusResponse> callback);

    // An id for a file transfer, from the same counter as the chat requests.
    unsigned int getIMReqId(int tag);

    // Forgets a pending request; a later reply is dropped. Unknown ids are ignored.
    void cancleReq(unsigned int id);

    // The same pointer may be added twice and is then called twice per
    // notice; remove takes every registration. The caller keeps ownership.
    void addMsgNotify(MsgNoticeCallbackWrap *listener);
    void removeMsgNotify(MsgNoticeCallbackWrap *listener);
    void addMsgReadedNotify(MsgReadedNoticeCallbackWrap *listener);
    void removeMsgReadedNotify(MsgReadedNoticeCallbackWrap *listener);

    // Creates the chat reply dispatcher and request sender on the first call
    // and registers them with the processor (again on every call).
    void setPacketProcessor(PacketProcessor *processor);
    void setSocketCtrole(PackCtrl *ctrl);

    // The logged-in user's id; all ones while no request sender exists.
    quint64 getUserId() const;

    // Hands the chat history its cache path and opens it.
    void initialization(const QString &path);

    PacketProcessor *packetProcessor() const;
    IMReqMsg *requestSender() const { return m_reqMsg; }
    IMRspMsg *responseReceiver() const { return m_rspMsg; }

    // Test hooks: the next id issued is lastId + 1 (with the usual wrap);
    // the reply time-out applies to requests sent afterwards.
    void setLastReqIdForTest(unsigned int lastId) { m_lastId = lastId; }
    void setReplyTimeoutForTest(int ms) { m_replyTimeoutMs = ms; }
    int pendingCountForTest() const { return m_pending.size(); }
    bool isPendingForTest(unsigned int id) const { return m_pending.contains(id); }
    int msgListenerCountForTest() const { return m_msgListeners.size(); }
    int readedListenerCountForTest() const { return m_readedListeners.size(); }

    // One request as the recorder sees it: the wire message it would carry,
    // as bytes and as protobuf text ("start: 0 count: 100").
    struct TestRequest
    {
        unsigned int id = 0;
        int cmd = 0;
        QByteArray body;
        QString text;
    };
    using TestRecorder = std::function<void(const TestRequest &)>;

    // While a recorder is set, requests go to it instead of the connection
    // and stay pending (no not-sent failure, no time-out) until a reply is
    // injected or they are cancelled. It runs inside the send call, before
    // the caller has its id: inject replies later, from the event loop.
    // An empty recorder restores the connection.
    void setRequestRecorderForTest(TestRecorder recorder) { m_testRecorder = std::move(recorder); }

    // Delivers `reply` to the pending request `id` as if the server had sent
    // it. False, and nothing delivered, when the id is not pending or
    // waits for another kind of reply.
    template<class Reply>
    bool injectReplyForTest(unsigned int id, const Reply &reply)
    {
        return injectReply(id, std::type_index(typeid(Reply)), &reply);
    }
    // Hands a notice to the listeners as if the server had pushed it.
    void injectMsgNoticeForTest(unsigned int id, const MsgNotice &notice) { rsvMsgNotice(id, notice); }
    void injectMsgReadedNoticeForTest(unsigned int id, const MsgReadedNotice &notice)
    {
        rsvMsgReadedNotice(id, notice);
    }

private:
    struct Pending
    {
        int cmd = 0;
        std::type_index replyType = std::type_index(typeid(void));
        qint64 deadlineMs = 0;
        bool delivering = false;
        // Meant for the connection, not for the test recorder.
        bool onWire = false;
        // The kind's callback behind a type check done by deliver().
        std::function<void(unsigned int, const void *)> deliver;
        // The same callback with a default record carrying a client error.
        std::function<void(unsigned int, int, const char *)> fail;
    };

    explicit IMMsgManager(QObject *parent = nullptr);
    ~IMMsgManager() override;

    unsigned int issueId();
    template<class Command, class Request, class Reply>
    unsigned int send(const Command &command, const Request &request, Callback<Reply> callback);
    template<class Reply>
    void deliver(int cmd, unsigned int id, const Reply &reply);
    void deliverPending(unsigned int id, const void *reply);
    bool injectReply(unsigned int id, std::type_index type, const void *reply);
    template<class Reply>
    void bindSlot(std::function<void(unsigned int, const Reply &)> &slot, int cmd);
    void failPending(unsigned int id, int code, const char *text);
    void failWritten();
    void expireOverdue();
    void rsvMsgNotice(unsigned int id, const MsgNotice &notice);
    void rsvMsgReadedNotice(unsigned int id, const MsgReadedNotice &notice);

    // The command table and the callback tables in one: id → command and
    // the callback of that command's reply kind.
    QHash<unsigned int, Pending> m_pending;
    QList<MsgNoticeCallbackWrap *> m_msgListeners;
    QList<MsgReadedNoticeCallbackWrap *> m_readedListeners;
    QPointer<PacketProcessor> m_packetProcessor;
    IMRspMsg *m_rspMsg = nullptr;
    IMReqMsg *m_reqMsg = nullptr;
    unsigned int m_lastId = 0;
    TestRecorder m_testRecorder;

    int m_replyTimeoutMs = kReplyTimeoutMs;
    QElapsedTimer m_clock;
    QTimer m_timeoutTimer;
};

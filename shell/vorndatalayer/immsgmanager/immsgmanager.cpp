/*
 * Sends chat requests over the packet processor and routes each reply, by request id and command
 * code, to the callback that came with the request. The send methods pick a row of the command
 * table and go through send(), which enters the request as pending before writing it. The entry
 * ends by a reply, a time-out, a failed write, a lost link or a cancel; all but the cancel reach
 * the callback, failures as a reply record with an error code and text. One timer serves all the
 * pending requests. Notices from the server bypass that table and go to the registered listeners.
 * Until setPacketProcessor() has been given a processor, requests fail as not sent.
 */
#include "immsgmanager.h"

#include "immsgmanager/immsghistory.h"
#include "immsgmanager/imrequestencoders.h"
#include "immsgmanager/imreqmsg.h"
#include "immsgmanager/imrspmsg.h"
#include "packetprocessor/packetprocessor.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <type_traits>

namespace {

// 0xFFFFFFFF is never issued; after it the counter restarts above the ids a
// new run hands out first, so a stale low id cannot meet a fresh one.
constexpr unsigned int kIdAfterWrap = 100;

// One row of the command table: the code, and through the types the request
// record, the wire message its encoder fills and the reply kind.
template<class RequestT, class WireT, class ReplyT>
struct ChatCommand
{
    using Request = RequestT;
    using Wire = WireT;
    using Reply = ReplyT;
    // Narrowed to quint16 for the wire, so it must stay below 65536. deliver() compares it with
    // the code its reply slot was bound to.
    int code;
};

// A new command needs a row here, a send method and a bindSlot() line in setPacketProcessor().
// Without the last, its reply reaches no callback and the request runs into its time-out.
constexpr ChatCommand<ProcessMsgRequest, QuoteProto::ProcessMsgRequest, ProcessMsgResponse> kProcessMsg{20001};
constexpr ChatCommand<GetMsgRequest, QuoteProto::GetMsgRequest, GetMsgResponse> kGetMsg{20002};
constexpr ChatCommand<SetMsgReadStatusRequest, QuoteProto::SetMsgReadStatusRequest, SetMsgReadStatusResponse>
    kSetMsgReadStatus{20003};
constexpr ChatCommand<GetUnreadConversationRequest, QuoteProto::GetUnreadConversationRequest,
                      GetUnreadConversationResponse>
    kGetUnreadConversation{20004};
constexpr ChatCommand<GetZG4CustomerRequest, QuoteProto::GetZG4CustomerRequest, GetZG4CustomerResponse>
    kGetZG4Customer{20008};
// The same number as kGetZG4Customer, without a clash: it goes only to getIMReqId(), which ignores
// it and makes no pending entry.
constexpr int kGetZG4AppCode = 20008;
constexpr ChatCommand<GetReadedStatusRequest, QuoteProto::GetReadedStatusRequest, GetReadedStatusResponse>
    kGetReadedStatus{20010};
constexpr ChatCommand<GetMsgTimeRequest, QuoteProto::GetMsgTimeRequest, GetMstTimeResponse> kGetMsgTime{20011};
constexpr ChatCommand<GetZG4CSRequest, QuoteProto::GetZG4CSRequest, GetZG4CSResponse> kGetZGMap4CS{20012};
constexpr ChatCommand<GetUserBaseinfoByIdRequest, QuoteProto::GetUserBaseinfoByIdRequest, GetUserBaseinfoByIdResponse>
    kGetUserBaseinfoById{21001};
constexpr ChatCommand<GetAllStaffRequest, QuoteProto::GetAllStaffRequest, GetAllStaffResponse> kGetAllStaff{21002};
constexpr ChatCommand<GetAllCustomersRequest, QuoteProto::GetAllCustomersRequest, GetAllCustomersResponse>
    kGetAllCustomers{21003};
constexpr ChatCommand<GetCustomerInfoByIdRequest, QuoteProto::GetCustomerInfoByIdRequest, GetCustomerInfoByIdResponse>
    kGetCustomerInfoById{21004};
constexpr ChatCommand<GetCustomerByLabelRequest, QuoteProto::GetCustomerByLabelRequest, GetCustomerByLabelResponse>
    kGetCustomerByLabel{21005};
constexpr ChatCommand<StaffLabelManageRequest, QuoteProto::StaffLabelManageRequest, StaffLabelManageResponse>
    kStaffLabelManage{21006};
constexpr ChatCommand<StaffLabelRelationRequest, QuoteProto::StaffLabelRelationRequest, StaffLabelRelationResponse>
    kStaffLabelRelation{21007};
constexpr ChatCommand<UpdateCustomerInfoRequest, QuoteProto::UpdateCustomerInfoRequest, UpdateCustomerInfoResponse>
    kUpdateCustomerInfo{21008};
constexpr ChatCommand<GetStaffIdentityRequest, QuoteProto::GetStaffIdentityRequest, GetStaffIdentityResponse>
    kGetStaffIdentity{21009};
constexpr ChatCommand<GetUserLoginStatusRequest, QuoteProto::GetUserLoginStatusRequest, GetUserLoginStatusResponse>
    kGetUserLoginStatus{21010};

} // namespace

// Goes out with kErrorNotSent, both when the write failed and when the link dropped before the
// reply. A caller therefore cannot conclude from it that the server never got the request.
const char *const IMMsgManager::kNotSentText = "request not sent: not connected";
const char *const IMMsgManager::kTimeoutText = "no reply in time";

IMMsgManager *IMMsgManager::instance()
{
    // Built at the first call, and the timer belongs to the thread that makes it. That thread
    // needs a running event loop, or neither time-outs nor posted failures arrive.
    static IMMsgManager manager;
    return &manager;
}

IMMsgManager::IMMsgManager(QObject *parent)
    : QObject(parent)
{
    // Deadlines are milliseconds on this clock, so restarting it while requests wait would push
    // their time-outs back.
    m_clock.start();
    // Single shot because expireOverdue() sets it again for the nearest deadline left.
    m_timeoutTimer.setSingleShot(true);
    connect(&m_timeoutTimer, &QTimer::timeout, this, &IMMsgManager::expireOverdue);
}

IMMsgManager::~IMMsgManager() = default;

// At the wrap, a last id of 0xFFFFFFFE is raised to 0xFFFFFFFF, replaced by 100, and 100 is
// returned; the next id is 101.
unsigned int IMMsgManager::issueId()
{
    ++m_lastId;
    if (m_lastId == std::numeric_limits<unsigned int>::max())
        m_lastId = kIdAfterWrap;
    return m_lastId;
}

// Returns an id in every case. A failed write shows only later, through the callback, so the
// caller can store the id first.
template<class Command, class Request, class Reply>
unsigned int IMMsgManager::send(const Command &command, const Request &request, Callback<Reply> callback)
{
    // The pending entry forgets the types, and its deliver function casts back from a void
    // pointer. A row paired with the wrong request or callback must therefore be stopped here, at
    // compile time.
    static_assert(std::is_same<Request, typename Command::Request>::value, "request of another command");
    static_assert(std::is_same<Reply, typename Command::Reply>::value, "reply of another command");

    const unsigned int id = issueId();
    // Both functions below need the callback. Sharing one object keeps any state inside it single,
    // and copying the pending entry does not copy the callback.
    auto shared = std::make_shared<Callback<Reply>>(std::move(callback));
    Pending pending;
    pending.cmd = command.code;
    // Lets injectReply() refuse a record of another type before the cast in deliver.
    pending.replyType = std::type_index(typeid(Reply));
    // With a test recorder the deadline is the largest value, which expireOverdue() reads as no
    // deadline, so a recorded request waits until the test answers or cancels it.
    pending.deadlineMs = m_testRecorder ? std::numeric_limits<qint64>::max() : m_clock.elapsed() + m_replyTimeoutMs;
    // Set before the write, which may itself find the link gone.
    pending.onWire = !m_testRecorder;
    pending.deliver = [shared](unsigned int id, const void *reply) {
        if (*shared)
            (*shared)(id, *static_cast<const Reply *>(reply));
    };
    // Only these two fields are set, so each reply type used with send() must have them, and a
    // callback has to check err_code before it relies on anything else in the record.
    pending.fail = [shared](unsigned int id, int code, const char *text) {
        if (!*shared)
            return;
        Reply reply;
        reply.err_code = code;
        reply.err_msg = text;
        (*shared)(id, reply);
    };
    // Entered before the request goes out: a recorder that answers at once through injectReply(),
    // or a link found lost during the write, must already find the entry.
    m_pending.insert(id, std::move(pending));

    typename Command::Wire wire;
    ImRequestEncoders::encode(request, wire);
    // Nothing is written and no timer started here; the recorder gets the encoded body and a
    // readable form of it.
    if (m_testRecorder) {
        TestRequest recorded;
        recorded.id = id;
        recorded.cmd = command.code;
        recorded.body = QByteArray::fromStdString(wire.SerializeAsString());
        recorded.text = QString::fromStdString(wire.ShortDebugString());
        const TestRecorder recorder = m_testRecorder; // may replace itself
        recorder(recorded);
        return id;
    }
    const bool sent = m_packetProcessor && m_reqMsg && m_reqMsg->sendRequest(id, quint16(command.code), wire);
    if (!sent) {
        // Looked up again because the write may have changed the table. Clearing onWire makes
        // isWritten() false and keeps a later failWritten() from listing the request. If the write
        // itself reported the link lost, two failures are posted, and the second finds no entry
        // and does nothing.
        auto written = m_pending.find(id);
        if (written != m_pending.end())
            written->onWire = false;
        // After the caller has its id, so it can tell which request failed.
        QTimer::singleShot(0, this, [this, id] { failPending(id, kErrorNotSent, kNotSentText); });
        return id;
    }
    // A timer already due sooner is left alone, as it serves an older request. With a time-out of
    // 10000 ms and requests at 0 and 4000, it fires at 10000, fails the first and is set again for
    // 14000. The second condition matters when the time-out has been shortened while the timer
    // ran.
    if (!m_timeoutTimer.isActive() || m_timeoutTimer.remainingTime() > m_replyTimeoutMs) {
        m_timeoutTimer.start(m_replyTimeoutMs);
    }
    return id;
}

template<class Reply>
void IMMsgManager::deliver(int cmd, unsigned int id, const Reply &reply)
{
    // Late replies to cancelled or expired requests end here. The code must match too, since it is
    // what ties the reply's type to the cast in the entry: a reply bound to 20002 with the id of a
    // 20001 request is ignored, and that request goes on waiting.
    auto it = m_pending.find(id);
    if (it == m_pending.end() || it->cmd != cmd || it->delivering)
        return;
    deliverPending(id, &reply);
}

// The id must be pending and not yet delivering; both callers check this first.
void IMMsgManager::deliverPending(unsigned int id, const void *reply)
{
    auto it = m_pending.find(id);
    // The entry stays while the callback runs (it may cancel or send), but a
    // time-out or a nested duplicate can no longer reach it.
    it->delivering = true;
    // Moved out because the callback may cancel its own id, which destroys the entry and would
    // destroy the function while it runs.
    const auto call = std::move(it->deliver);
    call(id, reply);
    // Removed by id, as the callback may have changed the table and made the iterator invalid.
    // After a cancel this does nothing.
    m_pending.remove(id);
}

// Answers a request as the link would, but matches by reply type instead of command code. False
// means nothing was delivered: the id is unknown, its callback is already running, or the type
// differs.
bool IMMsgManager::injectReply(unsigned int id, std::type_index type, const void *reply)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end() || it->delivering || it->replyType != type)
        return false;
    deliverPending(id, reply);
    return true;
}

void IMMsgManager::failPending(unsigned int id, int code, const char *text)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end() || it->delivering)
        return;
    // Taken out before the callback runs, unlike in deliverPending(): inside a failure callback
    // the id is already unknown, and a retry gets an entry of its own.
    const Pending pending = m_pending.take(id);
    pending.fail(id, code, text);
}

// The link dropped: nothing written on it will be answered. The failures
// come from the event loop, after the owners have heard of the drop, so a
// cache that clears itself then drops them as stale instead of retrying.
void IMMsgManager::failWritten()
{
    QList<unsigned int> written;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it->onWire && !it->delivering)
            written << it.key();
    }
    if (written.isEmpty())
        return;
    // Ids rise with each request, so sorting fails them in the order they were sent, except across
    // the wrap.
    std::sort(written.begin(), written.end());
    // Works on the ids collected at the drop. Requests sent since then are untouched, and those
    // answered or cancelled meanwhile are skipped by failPending().
    QTimer::singleShot(0, this, [this, written] {
        for (unsigned int id : written)
            failPending(id, kErrorNotSent, kNotSentText);
    });
}

void IMMsgManager::expireOverdue()
{
    const qint64 now = m_clock.elapsed();
    // Collected first and failed afterwards, because the callbacks may send or cancel and so
    // change the table during the loop.
    QList<unsigned int> overdue;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (!it->delivering && it->deadlineMs <= now)
            overdue << it.key();
    }
    std::sort(overdue.begin(), overdue.end());
    for (unsigned int id : qAsConst(overdue))
        failPending(id, kErrorTimeout, kTimeoutText);

    // Computed after the callbacks, so that requests they sent are counted. With the nearest
    // deadline at 14000 and the clock at 10003, the timer is set to 3997 ms; a deadline passed
    // meanwhile gives 0, not a negative interval. If no deadline is left, the timer stays off
    // until the next send().
    qint64 next = std::numeric_limits<qint64>::max();
    for (const Pending &p : qAsConst(m_pending))
        next = std::min(next, p.deadlineMs);
    if (next != std::numeric_limits<qint64>::max())
        m_timeoutTimer.start(int(std::max<qint64>(0, next - m_clock.elapsed())));
}

// As with the other methods that go through send(), the callback may be empty and runs at most
// once, with the reply or a failure; cancleReq() before then silences it.
unsigned int IMMsgManager::sendProcessMsgRequest(const ProcessMsgRequest &request, Callback<ProcessMsgResponse> callback)
{
    return send(kProcessMsg, request, std::move(callback));
}

unsigned int IMMsgManager::sendGetMsgRequest(const GetMsgRequest &request, Callback<GetMsgResponse> callback)
{
    return send(kGetMsg, request, std::move(callback));
}

unsigned int IMMsgManager::sendSetMsgReadStatusRequest(const SetMsgReadStatusRequest &request,
                                                       Callback<SetMsgReadStatusResponse> callback)
{
    return send(kSetMsgReadStatus, request, std::move(callback));
}

unsigned int IMMsgManager::sendGetUnreadConversationRequest(const GetUnreadConversationRequest &request,
                                                            Callback<GetUnreadConversationResponse> callback)
{
    return send(kGetUnreadConversation, request, std::move(callback));
}

unsigned int IMMsgManager::sendGetZG4CustomerRequest(const GetZG4CustomerRequest &request,
                                                     Callback<GetZG4CustomerResponse> callback)
{
    return send(kGetZG4Customer, request, std::move(callback));
}

// Only hands out an id: nothing is written and both arguments are ignored, so a caller must not
// wait for an answer.
unsigned int IMMsgManager::sendGetZG4AppRequest(const GetZG4AppRequest &, GetZG4AppResponse)
{
    return getIMReqId(kGetZG4AppCode);
}

unsigned int IMMsgManager::sendGetReadedStatusRequest(const GetReadedStatusRequest &request,
                                                      Callback<GetReadedStatusResponse> callback)
{
    return send(kGetReadedStatus, request, std::move(callback));
}

unsigned int IMMsgManager::sendGetMsgTimeRequest(const GetMsgTimeRequest &request, Callback<GetMstTimeResponse> callback)
{
    return send(kGetMsgTime, request, std::move(callback));
}

unsigned int IMMsgManager::sendGetZGMap4CSRequest(const GetZG4CSRequest &request, Callback<GetZG4CSResponse> callback)
{
    return send(kGetZGMap4CS, request, std::move(callback));
}

unsigned int IMMsgManager::sendGetUserBaseinfoByIdRequest(const GetUserBaseinfoByIdRequest &request,
                                                          Callback<GetUserBaseinfoByIdResponse> callback)
{
    return send(kGetUserBaseinfoById, request, std::move(callback));
}

unsigned int IMMsgManager::sendGetAllStaffRequest(const GetAllStaffRequest &request, Callback<GetAllStaffResponse> callback)
{
    return send(kGetAllStaff, request, std::move(callback));
}

unsigned int IMMsgManager::sendGetAllCustomersRequest(const GetAllCustomersRequest &request,
                                                      Callback<GetAllCustomersResponse> callback)
{
    return send(kGetAllCustomers, request, std::move(callback));
}

unsigned int IMMsgManager::sendGetCustomerInfoByIdRequest(const GetCustomerInfoByIdRequest &request,
                                                          Callback<GetCustomerInfoByIdResponse> callback)
{
    return send(kGetCustomerInfoById, request, std::move(callback));
}

unsigned int IMMsgManager::sendGetCustomerByLabelRequest(const GetCustomerByLabelRequest &request,
                                                         Callback<GetCustomerByLabelResponse> callback)
{
    return send(kGetCustomerByLabel, request, std::move(callback));
}

unsigned int IMMsgManager::sendStaffLabelManageRequest(const StaffLabelManageRequest &request,
                                                       Callback<StaffLabelManageResponse> callback)
{
    return send(kStaffLabelManage, request, std::move(callback));
}

unsigned int IMMsgManager::sendStaffLabelRelationRequest(const StaffLabelRelationRequest &request,
                                                         Callback<StaffLabelRelationResponse> callback)
{
    return send(kStaffLabelRelation, request, std::move(callback));
}

unsigned int IMMsgManager::sendUpdateCustomerInfoRequest(const UpdateCustomerInfoRequest &request,
                                                         Callback<UpdateCustomerInfoResponse> callback)
{
    return send(kUpdateCustomerInfo, request, std::move(callback));
}

unsigned int IMMsgManager::sendGetStaffIdentityRequest(const GetStaffIdentityRequest &request,
                                                       Callback<GetStaffIdentityResponse> callback)
{
    return send(kGetStaffIdentity, request, std::move(callback));
}

unsigned int IMMsgManager::sendGetUserLoginStatusRequest(const GetUserLoginStatusRequest &request,
                                                         Callback<GetUserLoginStatusResponse> callback)
{
    return send(kGetUserLoginStatus, request, std::move(callback));
}

unsigned int IMMsgManager::getIMReqId(int)
{
    // Nothing waits on such an id here: no entry is kept, and cancelling it
    // changes nothing, as for any unknown id.
    return issueId();
}

// True already while the write is being tried, so it does not prove that the server has the
// request. False for recorded, failed, finished and unknown ids.
bool IMMsgManager::isWritten(unsigned int id) const
{
    const auto it = m_pending.constFind(id);
    return it != m_pending.constEnd() && it->onWire;
}

// The callback is dropped without a failure, and a reply that still comes finds no entry. Unknown
// ids are harmless, and a callback may cancel its own request.
void IMMsgManager::cancleReq(unsigned int id)
{
    m_pending.remove(id);
}

// The pointer is used at every notice, so the listener must be removed before it is destroyed.
// Adding it twice makes it run twice per notice, while one removal drops both.
void IMMsgManager::addMsgNotify(MsgNoticeCallbackWrap *listener)
{
    if (listener)
        m_msgListeners.append(listener);
}

void IMMsgManager::removeMsgNotify(MsgNoticeCallbackWrap *listener)
{
    m_msgListeners.removeAll(listener);
}

// A list of its own: a listener here hears only of read notices, and the same rule of removal
// before destruction holds.
void IMMsgManager::addMsgReadedNotify(MsgReadedNoticeCallbackWrap *listener)
{
    if (listener)
        m_readedListeners.append(listener);
}

void IMMsgManager::removeMsgReadedNotify(MsgReadedNoticeCallbackWrap *listener)
{
    m_readedListeners.removeAll(listener);
}

namespace {

// Runs the listeners registered when the notice came, skipping any that a
// callback has removed before its turn; new ones wait for the next notice.
template<class Listener, class Notice>
void notifyAll(const QList<Listener *> &live, unsigned int id, const Notice &notice)
{
    const QList<Listener *> snapshot = live;
    for (Listener *listener : snapshot) {
        // The pointer is looked up in the live list before it is used, so a listener that an
        // earlier callback removed and destroyed is not touched.
        if (live.contains(listener) && listener->callback)
            listener->callback(id, notice);
    }
}

} // namespace

void IMMsgManager::rsvMsgNotice(unsigned int id, const MsgNotice &notice)
{
    notifyAll(m_msgListeners, id, notice);
}

void IMMsgManager::rsvMsgReadedNotice(unsigned int id, const MsgReadedNotice &notice)
{
    notifyAll(m_readedListeners, id, notice);
}

// The slot fixes the reply type but nothing ties it to cmd at compile time. The code passed must
// be that of the row with the same reply type, or deliver() would let a wrong cast through.
template<class Reply>
void IMMsgManager::bindSlot(std::function<void(unsigned int, const Reply &)> &slot, int cmd)
{
    slot = [this, cmd](unsigned int id, const Reply &reply) { deliver(cmd, id, reply); };
}

void IMMsgManager::setPacketProcessor(PacketProcessor *processor)
{
    // The sender and receiver are made once and kept; later calls only change the processor, so
    // the link signal is not connected twice.
    if (!m_rspMsg) {
        m_rspMsg = new IMRspMsg(this);
        m_reqMsg = new IMReqMsg(this);
        connect(m_reqMsg, &IMReqMsg::linkLost, this, &IMMsgManager::failWritten);
        m_rspMsg->msgNotice = [this](unsigned int id, const MsgNotice &n) { rsvMsgNotice(id, n); };
        m_rspMsg->msgReadedNotice = [this](unsigned int id, const MsgReadedNotice &n) { rsvMsgReadedNotice(id, n); };
        bindSlot(m_rspMsg->processMsgResponse, kProcessMsg.code);
        bindSlot(m_rspMsg->getMsgResponse, kGetMsg.code);
        bindSlot(m_rspMsg->setMsgReadStatusResponse, kSetMsgReadStatus.code);
        bindSlot(m_rspMsg->getUnreadConversationResponse, kGetUnreadConversation.code);
        // Slot 6 (GetZG4AppResponse) stays empty: that request is never sent.
        bindSlot(m_rspMsg->getUserBaseinfoByIdResponse, kGetUserBaseinfoById.code);
        bindSlot(m_rspMsg->getAllStaffResponse, kGetAllStaff.code);
        bindSlot(m_rspMsg->getAllCustomersResponse, kGetAllCustomers.code);
        bindSlot(m_rspMsg->getCustomerInfoByIdResponse, kGetCustomerInfoById.code);
        bindSlot(m_rspMsg->getCustomerByLabelResponse, kGetCustomerByLabel.code);
        bindSlot(m_rspMsg->staffLabelManageResponse, kStaffLabelManage.code);
        bindSlot(m_rspMsg->staffLabelRelationResponse, kStaffLabelRelation.code);
        bindSlot(m_rspMsg->updateCustomerInfoResponse, kUpdateCustomerInfo.code);
        bindSlot(m_rspMsg->getReadedStatusResponse, kGetReadedStatus.code);
        bindSlot(m_rspMsg->getMstTimeResponse, kGetMsgTime.code);
        bindSlot(m_rspMsg->getZG4CSResponse, kGetZGMap4CS.code);
        bindSlot(m_rspMsg->getZG4CustomerResponse, kGetZG4Customer.code);
        bindSlot(m_rspMsg->getUserLoginStatusResponse, kGetUserLoginStatus.code);
        bindSlot(m_rspMsg->getStaffIdentityResponse, kGetStaffIdentity.code);
    }
    m_packetProcessor = processor;
    // With null, new requests fail as not sent, while those already written still wait for a
    // reply, a lost link or their time-out.
    if (!processor)
        return;
    processor->setImRequestSender(m_reqMsg);
    processor->setImResponseReceiver(m_rspMsg);
}

PacketProcessor *IMMsgManager::packetProcessor() const
{
    return m_packetProcessor;
}

void IMMsgManager::setSocketCtrole(PackCtrl *)
{
}

// Before the first setPacketProcessor() there is no sender to ask, and the largest quint64 stands
// for no user; testing for 0 would miss that.
quint64 IMMsgManager::getUserId() const
{
    return m_reqMsg ? m_reqMsg->userId() : std::numeric_limits<quint64>::max();
}

// Concerns the local history alone, so its order relative to setPacketProcessor() does not matter
// here.
void IMMsgManager::initialization(const QString &path)
{
    IMMsgHistory::instance()->setCachePath(path);
}

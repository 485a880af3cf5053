// Fuzz entry point for chat replies and pushes as the chat request manager
// receives them: a request of the command is pending, then a frame with that
// command, the request's id and the input's body reaches the chat reply
// dispatcher.
//
// Input: one byte command (an index into kCommands), then the body.
//
// What must hold, whatever the bytes:
// - no crash and no undefined behaviour (the sanitizers watch);
// - a reply reaches the request's callback exactly once, and a second frame
//   with the same id reaches nothing;
// - a reply body that does not parse, or has no `ret.err_code`, arrives with
//   a non-zero code; one that does arrives with that code;
// - a push reaches the listeners only when it parses with every required
//   field, and then exactly once.
// Parsing is judged by protobuf's own generated message, looked up by name.
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imrspmsg.h"
#include "packetprocessor/responsereciever.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

namespace pb = google::protobuf;

using Done = std::function<void(int code)>;
// Sends a default request of one command; the callback reports its code.
using Sender = unsigned int (*)(const Done &done);

template<class Reply>
IMMsgManager::Callback<Reply> reporter(const Done &done)
{
    return [done](unsigned int, const Reply &reply) { done(reply.err_code); };
}

struct Command
{
    quint16 cmd;
    const char *message;
    Sender send; // nullptr for a push
};

IMMsgManager *manager()
{
    return IMMsgManager::instance();
}

const Command kCommands[] = {
    {20001, "ProcessMsgResponse", [](const Done &d) { return manager()->sendProcessMsgRequest({}, reporter<ProcessMsgResponse>(d)); }},
    {20002, "GetMsgResponse", [](const Done &d) { return manager()->sendGetMsgRequest({}, reporter<GetMsgResponse>(d)); }},
    {20003, "SetMsgReadStatusResponse",
     [](const Done &d) { return manager()->sendSetMsgReadStatusRequest({}, reporter<SetMsgReadStatusResponse>(d)); }},
    {20004, "GetUnreadConversationResponse",
     [](const Done &d) { return manager()->sendGetUnreadConversationRequest({}, reporter<GetUnreadConversationResponse>(d)); }},
    {20006, "MsgNotice", nullptr},
    {20008, "GetZG4CustomerResponse",
     [](const Done &d) { return manager()->sendGetZG4CustomerRequest({}, reporter<GetZG4CustomerResponse>(d)); }},
    {20009, "MsgReadedNotice", nullptr},
    {20010, "GetReadedStatusResponse",
     [](const Done &d) { return manager()->sendGetReadedStatusRequest({}, reporter<GetReadedStatusResponse>(d)); }},
    {20011, "GetMstTimeResponse", [](const Done &d) { return manager()->sendGetMsgTimeRequest({}, reporter<GetMstTimeResponse>(d)); }},
    {20012, "GetZG4CSResponse", [](const Done &d) { return manager()->sendGetZGMap4CSRequest({}, reporter<GetZG4CSResponse>(d)); }},
    {21001, "GetUserBaseinfoByIdResponse",
     [](const Done &d) { return manager()->sendGetUserBaseinfoByIdRequest({}, reporter<GetUserBaseinfoByIdResponse>(d)); }},
    {21002, "GetAllStaffResponse", [](const Done &d) { return manager()->sendGetAllStaffRequest({}, reporter<GetAllStaffResponse>(d)); }},
    {21003, "GetAllCustomersResponse",
     [](const Done &d) { return manager()->sendGetAllCustomersRequest({}, reporter<GetAllCustomersResponse>(d)); }},
    {21004, "GetCustomerInfoByIdResponse",
     [](const Done &d) { return manager()->sendGetCustomerInfoByIdRequest({}, reporter<GetCustomerInfoByIdResponse>(d)); }},
    {21005, "GetCustomerByLabelResponse",
     [](const Done &d) { return manager()->sendGetCustomerByLabelRequest({}, reporter<GetCustomerByLabelResponse>(d)); }},
    {21006, "StaffLabelManageResponse",
     [](const Done &d) { return manager()->sendStaffLabelManageRequest({}, reporter<StaffLabelManageResponse>(d)); }},
    {21007, "StaffLabelRelationResponse",
     [](const Done &d) { return manager()->sendStaffLabelRelationRequest({}, reporter<StaffLabelRelationResponse>(d)); }},
    {21008, "UpdateCustomerInfoResponse",
     [](const Done &d) { return manager()->sendUpdateCustomerInfoRequest({}, reporter<UpdateCustomerInfoResponse>(d)); }},
    {21009, "GetStaffIdentityResponse",
     [](const Done &d) { return manager()->sendGetStaffIdentityRequest({}, reporter<GetStaffIdentityResponse>(d)); }},
    {21010, "GetUserLoginStatusResponse",
     [](const Done &d) { return manager()->sendGetUserLoginStatusRequest({}, reporter<GetUserLoginStatusResponse>(d)); }},
};
constexpr size_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);

[[noreturn]] void fail(const char *what, quint16 cmd, int code)
{
    std::fprintf(stderr, "chat replies: %s (command %u, code %d)\n", what, unsigned(cmd), code);
    std::abort();
}

struct Harness
{
    std::unique_ptr<QCoreApplication> app;
    const pb::Message *prototypes[kCommandCount] = {};
    MsgNoticeCallbackWrap notices;
    MsgReadedNoticeCallbackWrap receipts;
    int pushes = 0;
};

Harness *harness()
{
    static Harness *h = nullptr;
    if (h)
        return h;
    h = new Harness;
    static int argc = 1;
    static char name[] = "fuzz_chatreplies";
    static char *argv[] = {name, nullptr};
    pb::SetLogHandler(nullptr);
    // One warning per broken input would drown the fuzzer's own output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    if (!QCoreApplication::instance())
        h->app = std::make_unique<QCoreApplication>(argc, argv);
    manager()->setPacketProcessor(nullptr); // makes the dispatcher and binds it
    // Requests stay pending until their reply comes, with nothing on a wire.
    manager()->setRequestRecorderForTest([](const IMMsgManager::TestRequest &) {});
    h->notices.callback = [](unsigned int, const MsgNotice &) { ++harness()->pushes; };
    h->receipts.callback = [](unsigned int, const MsgReadedNotice &) { ++harness()->pushes; };
    manager()->addMsgNotify(&h->notices);
    manager()->addMsgReadedNotify(&h->receipts);
    const pb::DescriptorPool *pool = pb::DescriptorPool::generated_pool();
    for (size_t i = 0; i < kCommandCount; ++i) {
        const std::string full = std::string("QuoteProto.") + kCommands[i].message;
        const pb::Descriptor *type = pool->FindMessageTypeByName(full);
        if (!type) {
            std::fprintf(stderr, "chat replies: no message type %s\n", full.c_str());
            std::abort();
        }
        h->prototypes[i] = pb::MessageFactory::generated_factory()->GetPrototype(type);
    }
    return h;
}

// The code a reply should arrive with: its ret.err_code when the body parses
// and carries one, else none (-1 in `has`).
bool expectedCode(const pb::Message &message, int *code)
{
    const pb::Descriptor *type = message.GetDescriptor();
    const pb::FieldDescriptor *ret = type->FindFieldByName("ret");
    if (!ret || !message.GetReflection()->HasField(message, ret))
        return false;
    const pb::Message &retMessage = message.GetReflection()->GetMessage(message, ret);
    const pb::FieldDescriptor *errCode = retMessage.GetDescriptor()->FindFieldByName("err_code");
    if (!errCode || !retMessage.GetReflection()->HasField(retMessage, errCode))
        return false;
    *code = retMessage.GetReflection()->GetInt32(retMessage, errCode);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    Harness *h = harness();
    const size_t index = data[0] % kCommandCount;
    const Command &command = kCommands[index];
    const char *body = reinterpret_cast<const char *>(data + 1);
    const int bodySize = int(size - 1);

    std::unique_ptr<pb::Message> message(h->prototypes[index]->New());
    const bool parses = message->ParsePartialFromArray(body, bodySize);

    Pack_ pack;
    pack.cmd = command.cmd;
    pack.body = QByteArray(body, bodySize);
    if (!command.send) {
        h->pushes = 0;
        pack.seq = 0;
        manager()->responseReceiver()->dispatchResponse(pack);
        const int expected = parses && message->IsInitialized() ? 1 : 0;
        if (h->pushes != expected)
            fail(expected ? "a complete push was not delivered once" : "a broken push was delivered", command.cmd,
                 h->pushes);
        return 0;
    }

    int calls = 0;
    int code = 0;
    const unsigned int id = command.send([&](int got) {
        ++calls;
        code = got;
    });
    pack.seq = id;
    manager()->responseReceiver()->dispatchResponse(pack);
    if (calls != 1)
        fail("a reply did not reach its callback exactly once", command.cmd, calls);
    int wanted = 0;
    if (parses && expectedCode(*message, &wanted)) {
        if (code != wanted)
            fail("delivered code is not the reply's ret.err_code", command.cmd, code);
    } else if (code == 0) {
        fail("a reply without a readable result arrived as success", command.cmd, code);
    }
    manager()->responseReceiver()->dispatchResponse(pack);
    if (calls != 1 || manager()->isPendingForTest(id))
        fail("a second frame with the same id reached the request", command.cmd, calls);
    return 0;
}

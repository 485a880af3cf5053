// Fuzz entry point for the reply dispatcher: arbitrary bodies under every
// command the dispatcher knows (and any other), with every receive slot and
// every extended-store family listening.
//
// Input: two bytes command (big-endian), one byte record type (what the
// batch-quote reply is asked to convert to), then the body.
//
// What must hold, whatever the bytes:
// - no crash and no undefined behaviour (the sanitizers watch);
// - a reply body that does not parse as its command's message never reaches
//   a slot or a callback with return code 0;
// - a body that parses reaches them with the `err_code` of its `ret`
//   (0 when `ret` is absent);
// - a push that does not parse is not delivered, and a push leaves the last
//   return code alone;
// - ignored and unknown commands deliver nothing.
// Parsing is judged here by protobuf's own generated message, looked up by
// name from the command, not by anything the dispatcher reports.
#include "datacontroller/extrequeststore.h"
#include "packetprocessor/packetprocessor.h"
#include "packetprocessor/recvcallbacktable.h"
#include "packetprocessor/responsereciever.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/message.h>

#include <QCoreApplication>
#include <QHash>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

namespace pb = google::protobuf;

// Sent as the sequence number of every packet and used as the id of every entry in the extended
// store, so a reply of any of those families can find its listener whatever the input holds.
constexpr quint32 kRequestId = 7;
// Put in the receiver before each dispatch. It must not be 0: the checks after the dispatch take 0
// as "reported success", and a command that leaves the code alone is recognised by finding this
// very value again.
constexpr int kLastCodeBefore = 424242;

// Decides which rules apply. A Reply may set the last return code, a Push may deliver but must
// leave that code alone, and Ignored must do neither. Commands missing from the table are treated
// as Ignored too.
enum class Kind { Reply, Push, Ignored };

struct Command
{
    quint16 cmd;
    // Name without its "QuoteProto." package, which harness() puts in front. Null for ignored
    // commands, which then get no prototype and so never count as parsed.
    const char *message;
    Kind kind;
};

// The reply and push message of every command the dispatcher handles.
const Command kCommands[] = {
    {101, "GetTimeResponse", Kind::Reply},
    {1003, "UserLoginKickInfo", Kind::Push},
    {5555, "PushNotify", Kind::Push},
    {5556, "CmsInfoMsg", Kind::Push},
    {10003, "BatchGetStockResponse", Kind::Reply},
    {10004, "StockOptionalResponse", Kind::Reply},
    {10005, "GetKLineResponse", Kind::Reply},
    {10006, "GetZhubiResponse", Kind::Reply},
    {10007, "MoneyOptionalResponse", Kind::Reply},
    {10008, "BatchGetMoneyResponse", Kind::Reply},
    {10009, "GetTimeKLineResponse", Kind::Reply},
    {10010, "GetStockRiseFallInfoResponse", Kind::Reply},
    {10011, "BiddingOptionalResponse", Kind::Reply},
    {10012, "BatchGetBiddingResponse", Kind::Reply},
    {10013, "BiddingBlockOptionalResponse", Kind::Reply},
    {10014, "BatchGetBiddingBlockResponse", Kind::Reply},
    {10015, "GetBiddingQuoteKlineResponse", Kind::Reply},
    {10018, "BatchGetMoneyAbnormalResponse", Kind::Reply},
    {10019, "BlockMoneyAbnoramlResponse", Kind::Reply},
    {10020, "MoneyAbnormalOptionalResponse", Kind::Reply},
    {10021, "BatchShortMotionResponse", Kind::Reply},
    {10022, "RFMonitorNumInfoOptionalResponse", Kind::Reply},
    {10023, "BatchRFMonitorResponse", Kind::Reply},
    {10025, "GetFenJiaResponse", Kind::Reply},
    {10026, "MoneyFieldLineResponse", Kind::Reply},
    {10027, "MidAbnormalResponse", Kind::Reply},
    {10028, "BlockMoneyAbnormalPCResponse", Kind::Reply},
    {10030, "YearFirstKLineResponse", Kind::Reply},
    {10035, "GetMarketSampleInfoResponse", Kind::Reply},
    {10036, "GetMarketDetailInfoResponse", Kind::Reply},
    {10037, "GetExpertBlockResponse", Kind::Reply},
    {10038, "ExpertBlockRankResponse", Kind::Reply},
    {10039, "ExpertBlockCycleResponse", Kind::Reply},
    {10040, "ExpertBlockUpDownResponse", Kind::Reply},
    {10041, "ExpertBlockInfoResponse", Kind::Reply},
    {10042, "ExpertBlockSpecialStockResponse", Kind::Reply},
    {10043, "ExpertBlockMotionResponse", Kind::Reply},
    {10044, "PressureLineResponse", Kind::Reply},
    {15001, "QueryCodeResponse", Kind::Reply},
    {17001, "PublishResponse", Kind::Reply},
    {17002, "WarnResponse", Kind::Reply},
    {17003, "WarnQueryResponse", Kind::Reply},
    {17004, "WarnResponse", Kind::Reply},
    {17005, "WarnResponse", Kind::Reply},
    {17006, "WarnDoneQueryResponse", Kind::Reply},
    {17007, "WarnDoneQueryFlagResponse", Kind::Reply},
    {18001, "GetZhibiaoResponse", Kind::Reply},
    {18002, "GetZhibiaoResponse", Kind::Reply},
    {18003, "GetZhibiaoResponse", Kind::Reply},
    {18004, "GetZhibiaoResponse", Kind::Reply},
    {19001, "BroadCastTradeDayMsg", Kind::Push},
    {22005, nullptr, Kind::Ignored},
    {22006, nullptr, Kind::Ignored},
    {22007, nullptr, Kind::Ignored},
    {22012, "BuySellResponseAdd", Kind::Reply},
    {22013, "CostPriceResponseAdd", Kind::Reply},
    {22014, "StockPoolsResponseAdd", Kind::Reply},
    {22015, "HotStockSelectToTalItemResponse", Kind::Reply},
    {22016, "HotStockSelectItemResponse", Kind::Reply},
    {22017, "HotStockSelectStockResponse", Kind::Reply},
    {22018, "JingXuanPoolsResponse", Kind::Reply},
    {22020, "JingXuanPoolsResponse", Kind::Reply},
    {22021, "JingXuanPoolsResponse", Kind::Reply},
    {22022, "CostPriceVipResponse", Kind::Reply},
    {25001, "GetCpgjResponse", Kind::Reply},
    {26001, "GetSightingResponse", Kind::Reply},
    {27001, "GetFSLDResponse", Kind::Reply},
    {27003, "GetFSLDCCResponse", Kind::Reply},
    {28001, "GetCbfbResponse", Kind::Reply},
    {28002, "GetMoneyLineResponse", Kind::Reply},
    {28003, "GetCbfbResponseNew", Kind::Reply},
    {29001, "VornTimerPeriodBlockResponse", Kind::Reply},
    {29101, "GetVornMarketMoneyResponse", Kind::Reply},
};

// Aborts instead of returning an error, because a fuzzer only notices a broken rule as a crash.
// The number printed as code depends on the caller: usually a return code, but the record count
// for the batch check and plain 0 for the cache check.
[[noreturn]] void fail(const char *what, quint16 cmd, int code)
{
    std::fprintf(stderr, "reply dispatcher: %s (command %u, code %d)\n", what, unsigned(cmd), code);
    std::abort();
}

// What the current input should produce, and what it did.
struct Expectation
{
    // The defaults describe a command that is not in the table: ignored, unknown, nothing parsed.
    quint16 cmd = 0;
    Kind kind = Kind::Ignored;
    bool known = false;
    // Stays false for ignored and unknown commands as well, since they have no message to parse
    // the body with.
    bool parses = false;
    // Compared with a delivered code only when parses is true; otherwise it is left at 0 and means
    // nothing.
    int retCode = 0;
    int recordType = 0;
    int deliveries = 0;
};

struct Harness
{
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<PacketProcessor> processor;
    std::unique_ptr<ExtRequestStore> store;
    // Borrowed from processor, so it is valid only as long as processor is.
    ResponseReciever *reciever = nullptr;
    QHash<quint16, const pb::Message *> prototypes;
    QHash<quint16, Kind> kinds;
    // Replaced as a whole for each input, while everything else here is built once and reused.
    Expectation now;
};

// Global because the callbacks capture nothing and reach the current expectation through it. Null
// until the first call of harness().
Harness *g_harness = nullptr;

// Every delivery ends here, from the slots and from the extended store alike, and is judged
// against the current expectation. For a reply that parses with err_code 5, only code 5 passes;
// for one that does not parse, 5 passes and 0 aborts.
void delivered(int code)
{
    Expectation &e = g_harness->now;
    ++e.deliveries;
    if (!e.known || e.kind == Kind::Ignored)
        fail("delivery for a command that is ignored or not handled", e.cmd, code);
    // Only the delivery itself is judged for a push. Its code is not compared with anything,
    // because a push does not set one.
    if (!e.parses && e.kind == Kind::Push)
        fail("push delivered from a body that does not parse", e.cmd, code);
    if (e.kind == Kind::Reply) {
        if (!e.parses && code == 0)
            fail("body that does not parse delivered with code 0", e.cmd, code);
        if (e.parses && code != e.retCode)
            fail("delivered code is not the reply's ret.err_code", e.cmd, code);
    }
}

void deliveredFromSlot()
{
    // The slots' own arguments are ignored, so the code is read from the receiver. This relies on
    // the receiver having stored the reply's code before it calls a slot; otherwise the value set
    // before the dispatch would show up here and fail the comparison.
    delivered(g_harness->reciever->m_errCode);
}

RecvCallBackTable listeningTable()
{
    RecvCallBackTable t;
    // A generic lambda with a parameter pack accepts whatever arguments a slot has, so one object
    // serves slots of different signatures.
    auto any = [](auto &&...) { deliveredFromSlot(); };
    // Hands back the record type the input chose, 0 to 255, so the conversion is also asked for
    // types that may not exist.
    t.getMask = [](VornData::ServiceType, quint32) { return g_harness->now.recordType; };
    // Has its own lambda because the records can be checked too: the pointer must be null exactly
    // when the count is 0. Null with a count of 3 aborts, and so does a valid pointer with a count
    // of 0.
    t.recvBatchDyna = [](const quint32 &, char *records, int count) {
        if ((records == nullptr) != (count == 0))
            fail("batch records and count disagree", g_harness->now.cmd, count);
        deliveredFromSlot();
    };
    t.recvOptionalDyna = any;
    t.recvStockMoney = any;
    t.recvKline = any;
    t.recvTimeKline = any;
    t.recvBidKline = any;
    t.recvTick = any;
    t.recvCodeInfo = any;
    t.recvRiseFallInfo = any;
    t.recvBlockAbnormalInfo = any;
    t.recvFundAbnormalInfo = any;
    t.recvBiddingBlockInfo = any;
    t.recvBiddingInfo = any;
    t.recvShortMotionInfo = any;
    t.recvRfmNumInfo = any;
    t.recvRiseFallMonitorInfo = any;
    t.recvTime = any;
    t.recvPriceTickInfo = any;
    t.recvIncDecPosInfo = any;
    t.recvZhibiaoInfo = any;
    t.recvCpgjInfo = any;
    t.recvSightingInfo = any;
    t.recvBuySellInfo = any;
    t.recvCostPriceInfo = any;
    t.recvChipDistributionInfo = any;
    t.recvVipCostPriceInfo = any;
    t.recvSlztInfo = any;
    t.recvMidAbnormalInfo = any;
    t.recvAbnormalBlockInfo = any;
    t.recvYearPreClosePrice = any;
    t.recvWarnResult = any;
    t.recvWarnInfos = any;
    t.recvWarnFlag = any;
    t.recvWarnDoneInfos = any;
    t.recvStockPoolInfos = any;
    t.recvHotStockSelectToTalItemInfos = any;
    t.recvHotStockSelectItemInfos = any;
    t.recvHotStockSelectDetailInfos = any;
    t.recvSelectedStkPoolsInfo = any;
    t.recvSelectedStkPoolTradingdaysInfo = any;
    t.recvSelectedStkPoolStocksInfo = any;
    t.recvUserKick = any;
    t.recvTradeDay = any;
    t.recvPushMessage = any;
    t.recvCmsInfoMessage = any;
    t.recvMarketSampleInfo = any;
    return t;
}

// A kept entry under the fixed id in every family of the extended store.
void listenOnEveryFamily(ExtRequestStore &store)
{
    // The extended store passes the return code to the callback, so it is used directly instead of
    // the receiver's last code. The second parameter is generic because each family has its own
    // reply type.
    auto note = [](uint32_t, const auto &, int32_t code) { delivered(code); };
    // These entries are stored once, while the harness is built, and not again for each input.
    // Later inputs are therefore heard only if an entry outlives its first reply.
    store.marketDetail.store(kRequestId, {{}, note, true});
    store.expertBlockInfo.store(kRequestId, {{}, note, true});
    store.expertBlock.store(kRequestId, {{}, note, true});
    store.expertBlockRank.store(kRequestId, {{}, note, true});
    store.expertBlockCycle.store(kRequestId, {{}, note, true});
    store.expertBlockMotion.store(kRequestId, {{}, note, true});
    store.pressureLine.store(kRequestId, {{}, note, true});
    store.expertBlockUpDown.store(kRequestId, {{}, note, true});
    store.expertBlockSpecialStock.store(kRequestId, {{}, note, true});
    store.minLinkageIndustry.store(kRequestId, {{}, note, true});
    store.chipDistributionEx.store(kRequestId, {{}, note, true});
    store.periodBlock.store(kRequestId, {{}, note, true});
    store.vornFund.store(kRequestId, {{}, note, true});
}

// Builds everything on the first input and returns the same object afterwards, which keeps each
// run cheap. State left by one input therefore survives into the next, and the entry point has to
// reset what it checks.
Harness *harness()
{
    if (g_harness)
        return g_harness;
    // QCoreApplication keeps references to argc and argv, so they must live as long as the
    // application does; locals of this call would dangle.
    static int argc = 1;
    static char name[] = "fuzz_replydispatcher";
    static char *argv[] = {name, nullptr};
    auto *h = new Harness;
    // Set before the rest is built, so that a callback fired during the setup finds a harness and
    // not a null pointer.
    g_harness = h;
    // Garbage text fields make protobuf log a line per input; they would
    // drown the fuzzer's own output.
    pb::SetLogHandler(nullptr);
    // Qt allows one application object per process. If the surrounding program already made one,
    // app stays null.
    if (!QCoreApplication::instance())
        h->app = std::make_unique<QCoreApplication>(argc, argv);
    h->processor = std::make_unique<PacketProcessor>([](bool) {});
    h->store = std::make_unique<ExtRequestStore>();
    h->store->packetProcessor = h->processor.get();
    h->reciever = h->processor->responseReciever();
    h->reciever->setExtRequestStore(h->store.get());
    h->reciever->setRecvCallBack(listeningTable());
    // Since parses is also false for ignored and unknown commands, clearing the cache under one of
    // those aborts as well.
    h->reciever->setReferenceCacheClearer([] {
        if (!g_harness->now.parses)
            fail("reference cache cleared by a broadcast that does not parse", g_harness->now.cmd, 0);
    });
    listenOnEveryFamily(*h->store);
    const pb::DescriptorPool *pool = pb::DescriptorPool::generated_pool();
    for (const Command &c : kCommands) {
        h->kinds.insert(c.cmd, c.kind);
        // The kind is already recorded, so an ignored command still counts as known; it just has
        // no prototype.
        if (!c.message)
            continue;
        const std::string full = std::string("QuoteProto.") + c.message;
        const pb::Descriptor *type = pool->FindMessageTypeByName(full);
        // A misspelt name has to stop the run here. Without a prototype every body of that command
        // would count as unparsable, and correct deliveries with code 0 would be reported as
        // failures.
        if (!type) {
            std::fprintf(stderr, "reply dispatcher: no message type %s\n", full.c_str());
            std::abort();
        }
        // The prototype belongs to protobuf's factory and lives as long as the program. It is
        // never filled in, only asked for new messages.
        h->prototypes.insert(c.cmd, pb::MessageFactory::generated_factory()->GetPrototype(type));
    }
    return h;
}

// err_code of the message's ret, 0 when ret is absent (its default).
int retCodeOf(const pb::Message &message)
{
    const pb::Descriptor *type = message.GetDescriptor();
    const pb::FieldDescriptor *ret = type->FindFieldByName("ret");
    // Messages without a ret submessage have no code to report, so they count as 0.
    if (!ret || ret->type() != pb::FieldDescriptor::TYPE_MESSAGE)
        return 0;
    // For an unset ret, reflection returns the default instance and not null, so the lookup below
    // needs no presence check.
    const pb::Message &retMessage = message.GetReflection()->GetMessage(message, ret);
    const pb::FieldDescriptor *code = retMessage.GetDescriptor()->FindFieldByName("err_code");
    // GetInt32 requires err_code to be an int32 field; protobuf ends the program on a type
    // mismatch.
    return code ? retMessage.GetReflection()->GetInt32(retMessage, code) : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Three bytes are enough: they give an empty body, which protobuf parses as a message with no
    // fields set, so a reply is then expected with code 0.
    if (size < 3)
        return 0;
    Harness *h = harness();
    Expectation e;
    // Bytes 0x27 0x13 give 0x2713, which is command 10003.
    e.cmd = quint16((data[0] << 8) | data[1]);
    e.recordType = data[2];
    const char *body = reinterpret_cast<const char *>(data + 3);
    const int bodySize = int(size - 3);
    const auto kind = h->kinds.constFind(e.cmd);
    e.known = kind != h->kinds.constEnd();
    e.kind = e.known ? kind.value() : Kind::Ignored;
    // Null for ignored and unknown commands, which keep parses false and retCode 0.
    if (const pb::Message *prototype = h->prototypes.value(e.cmd)) {
        std::unique_ptr<pb::Message> message(prototype->New());
        // The partial variant does not fail when required fields are missing; malformed wire data
        // does make it fail.
        e.parses = message->ParsePartialFromArray(body, bodySize);
        e.retCode = e.parses ? retCodeOf(*message) : 0;
    }
    // Must come before the dispatch, because the callbacks judge each delivery by this copy.
    h->now = e;

    Pack_ pack;
    pack.cmd = e.cmd;
    pack.seq = kRequestId;
    // This constructor copies the bytes, so the packet does not point into the fuzzer's buffer,
    // which is valid only during this call.
    pack.body = QByteArray(body, bodySize);
    // Needed for every input, since the receiver is reused and would otherwise still hold the
    // previous input's code.
    h->reciever->m_errCode = kLastCodeBefore;
    h->reciever->dispatch(pack);

    const int after = h->reciever->m_errCode;
    if (e.kind != Kind::Reply && after != kLastCodeBefore)
        fail("a push, ignored or unknown command changed the last return code", e.cmd, after);
    // Covers what delivered() cannot see: a reply that reached no listener but still left success
    // behind. A code that was not touched at all passes.
    if (e.kind == Kind::Reply && !e.parses && after == 0)
        fail("body that does not parse left code 0", e.cmd, after);
    return 0;
}

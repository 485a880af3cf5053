// Money-flow, call-auction and abnormal-movement requests of DataController:
// each is guarded under its own name, filed under its service type in its
// family, handed to the sender and answered through the receive handlers.
#include "datacontroller/datacontroller.h"

#include "datacontroller/callratecounter.h"
#include "datacontroller/extrequeststore.h"
#include "datacontroller/requeststore.h"
#include "packetprocessor/packetprocessor.h"
#include "requestsender/requestsender.h"

using namespace VornData;

namespace {

// The record types a money reply can be turned into; a request for any
// other would wait for an answer that is never delivered.
bool moneyRecordTypeHandled(int32_t recordType)
{
    // Accepts 0, 1, 2 and the lone value 100: 2 passes by the range and 100 by the second test,
    // while -1, 3 and 99 fail both. The four money methods below share this test, so a value added
    // here opens them together and needs a reply path for both batch and optional requests.
    return (recordType >= 0 && recordType <= 2) || recordType == 100;
}

} // namespace

// Sets the pattern for the file: draw an id for the service type, file request and callback under
// it, then send under the same id. That id ties an answer to its entry and is also what the caller
// gets back, so the same value has to reach the store, the sender and the return.
uint32_t DataController::requestBatchMoney(const ReqBatchFundInfo &req, DynaCallBack callBack)
{
    // Created on the first call and kept until the process ends. As a function static it is shared
    // by every DataController object, and each method has its own so that calls to different
    // methods are not mixed in one counter.
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestBatchMoney");
    // Tested before getReqId and store, so a refused request draws no id and leaves no entry
    // behind. The rate check has already run by then, so refused calls pass through it too. The
    // caller receives whatever refuse returns in place of an id.
    if (!moneyRecordTypeHandled(req.recordType))
        return refuse("DataController::requestBatchMoney", "unknown record type");
    const uint32_t id = getReqId(ServiceRequestBatchMoney);
    // Filed before the send, so the entry is already in place when an answer arrives. callBack is
    // moved from here and must not be used further down, whereas req is still needed for the send.
    m_requestStore->batchMoney.store(id, {req, std::move(callBack)});
    // Without a packet processor only the send is skipped: the entry stays filed and the id is
    // returned as usual, so the return value does not tell the caller whether anything went out.
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendBatchGetMoneyRequest(id, req);
    return id;
}

// Shares the batchMoney store and the sender call with requestBatchMoney. What sets a subscription
// apart is the service type its id is drawn for, so the two types must not be swapped or merged.
uint32_t DataController::subBatchMoney(const ReqBatchFundInfo &req, DynaCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subBatchMoney");
    // Uses the same set as the request form, so a record type is either open to both or closed to
    // both: 2 goes on, 3 is refused before an id is drawn.
    if (!moneyRecordTypeHandled(req.recordType))
        return refuse("DataController::subBatchMoney", "unknown record type");
    const uint32_t id = getReqId(ServiceSubBatchMoney);
    m_requestStore->batchMoney.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendBatchGetMoneyRequest(id, req);
    return id;
}

// Follows the batch course with a family of its own: optionalMoney holds ReqOptionalFundInfo
// records, apart from batchMoney, although both families answer through a DynaCallBack.
uint32_t DataController::requestOptionalMoney(const ReqOptionalFundInfo &req, DynaCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestOptionalMoney");
    // Optional requests take the batch set unchanged, so 100 goes on to the store and 99 ends here
    // with nothing filed.
    if (!moneyRecordTypeHandled(req.recordType))
        return refuse("DataController::requestOptionalMoney", "unknown record type");
    const uint32_t id = getReqId(ServiceRequestOptionalMoney);
    m_requestStore->optionalMoney.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendMoneyOptionalRequest(id, req);
    return id;
}

// Files into optionalMoney beside requestOptionalMoney and sends the same message; only the
// service type passed to getReqId and the name used in the checks differ.
uint32_t DataController::subOptionalMoney(const ReqOptionalFundInfo &req, DynaCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subOptionalMoney");
    if (!moneyRecordTypeHandled(req.recordType))
        return refuse("DataController::subOptionalMoney", "unknown record type");
    const uint32_t id = getReqId(ServiceSubOptionalMoney);
    m_requestStore->optionalMoney.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendMoneyOptionalRequest(id, req);
    return id;
}

// Has no record type to test, so after the rate check the request goes straight on to an id. The
// same holds for the rest of the methods in this file.
uint32_t DataController::reqVornFund(const VornFundRequest &req, VornFundCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::reqVornFund");
    const uint32_t id = getReqId(ServiceReqVornFund);
    // Goes to the second store, whose records take a third member after request and callback. It
    // is false here and in the other request methods that use this store, and true in the sub
    // methods that do, so the flag has to follow the kind of call.
    m_extRequestStore->vornFund.store(id, {req, std::move(callBack), false});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendGetVornMarketMoneyRequest(id, req);
    return id;
}

// Uses the main store again, unlike reqVornFund before it and reqPeriodBlock after it, so the
// record has two members and no flag.
uint32_t DataController::reqSlztFund(const ReqSlztFund &req, SlztFundCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::reqSlztFund");
    const uint32_t id = getReqId(ServiceReqSlztFund);
    m_requestStore->slztFund.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendGetMoneyLineRequest(id, req);
    return id;
}

uint32_t DataController::reqPeriodBlock(const PeriodBlockRequest &req, PeriodBlockCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::reqPeriodBlock");
    const uint32_t id = getReqId(ServiceReqPeriodBlock);
    // The flag is false for the same reason as in reqVornFund: this is a request and not a
    // subscription.
    m_extRequestStore->periodBlock.store(id, {req, std::move(callBack), false});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendVornTimerPeriodBlockRequest(id, req);
    return id;
}

// Leaves the content of req unchecked and passes it whole to both store and sender. The
// batchBidding family it fills is shared with subBatchBidding.
uint32_t DataController::requestBatchBidding(const ReqBatchBidding &req, BiddingCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestBatchBidding");
    const uint32_t id = getReqId(ServiceRequestBatchBidding);
    m_requestStore->batchBidding.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendBatchGetBiddingRequest(id, req);
    return id;
}

uint32_t DataController::subBatchBidding(const ReqBatchBidding &req, BiddingCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subBatchBidding");
    // The subscribe type is the one thing that marks this entry as a subscription, since the store
    // and the message sent match those of requestBatchBidding.
    const uint32_t id = getReqId(ServiceSubBatchBidding);
    m_requestStore->batchBidding.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendBatchGetBiddingRequest(id, req);
    return id;
}

// The list of strings is the whole request: it is the first member of the record and goes
// unchanged to the sender. An empty list is not turned away here; it is filed and sent like any
// other.
uint32_t DataController::requestOptionalBidding(const std::list<std::string> &req, BiddingCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestOptionalBidding");
    const uint32_t id = getReqId(ServiceRequestOptionalBidding);
    m_requestStore->optionalBidding.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendBiddingOptionalRequest(id, req);
    return id;
}

// Takes the same bare list as requestOptionalBidding and shares its optionalBidding family, with
// an id drawn for the subscribe type.
uint32_t DataController::subOptionalBidding(const std::list<std::string> &req, BiddingCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subOptionalBidding");
    const uint32_t id = getReqId(ServiceSubOptionalBidding);
    m_requestStore->optionalBidding.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendBiddingOptionalRequest(id, req);
    return id;
}

// Keeps its entries in biddingBlock, apart from batchBidding, because the callback is a
// BiddingBlockCallBack and could not be held as a BiddingCallBack record.
uint32_t DataController::subBatchBiddingBlock(const ReqBatchBiddingBlock &req, BiddingBlockCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subBatchBiddingBlock");
    const uint32_t id = getReqId(ServiceSubBatchBiddingBlock);
    m_requestStore->biddingBlock.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendBatchGetBiddingBlockRequest(id, req);
    return id;
}

// One string is the whole request. The callback has the same type as in the K-line methods of the
// quotes file, but the entry sits in bidKline, so it does not mix with the kline and timeKline
// families.
uint32_t DataController::subBidKline(const std::string &req, KlineCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subBidKline");
    const uint32_t id = getReqId(ServiceSubBidKline);
    m_requestStore->bidKline.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendGetBiddingQuoteKlineRequest(id, req);
    return id;
}

// Pairs with subBatchFundAbnormal on the batchFundAbnormal family. A change to the record or to
// the sender call has to be made in both methods to keep the pair alike.
uint32_t DataController::requestBatchFundAbnormal(const ReqBatchFundAbnormal &req, FundAbnormalCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestBatchFundAbnormal");
    const uint32_t id = getReqId(ServiceRequestBatchFundAbnormal);
    m_requestStore->batchFundAbnormal.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendBatchGetMoneyAbnormalRequest(id, req);
    return id;
}

uint32_t DataController::subBatchFundAbnormal(const ReqBatchFundAbnormal &req, FundAbnormalCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subBatchFundAbnormal");
    // Drawing the id for the subscribe type keeps this entry distinct from those of
    // requestBatchFundAbnormal in the same family.
    const uint32_t id = getReqId(ServiceSubBatchFundAbnormal);
    m_requestStore->batchFundAbnormal.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendBatchGetMoneyAbnormalRequest(id, req);
    return id;
}

// Shares the FundAbnormalCallBack type with the batch pair but not the family: its records hold a
// ReqOptionalFundAbnormal, so they are filed in optionalFundAbnormal.
uint32_t DataController::requestOptionalFundAbnormal(const ReqOptionalFundAbnormal &req, FundAbnormalCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestOptionalFundAbnormal");
    const uint32_t id = getReqId(ServiceRequestOptionalFundAbnormal);
    m_requestStore->optionalFundAbnormal.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendOptionalFundAbnormalRequest(id, req);
    return id;
}

// Sends what requestOptionalFundAbnormal sends and files beside it; the difference rests on the
// service type alone.
uint32_t DataController::subOptionalFundAbnormal(const ReqOptionalFundAbnormal &req, FundAbnormalCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subOptionalFundAbnormal");
    const uint32_t id = getReqId(ServiceSubOptionalFundAbnormal);
    m_requestStore->optionalFundAbnormal.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendOptionalFundAbnormalRequest(id, req);
    return id;
}

// Fills the blockAbnormal family, which is separate from abnormalBlock at the end of this file.
// The two names are easy to swap, but their request and callback types differ.
uint32_t DataController::requestBlockAbnormalInfo(const ReqBlockAbnormalInfo &req, BlockAbnormalCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestBlockAbnormalInfo");
    const uint32_t id = getReqId(ServiceRequestBlockAbnormalInfo);
    m_requestStore->blockAbnormal.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendBlockMoneyAbnoramlRequest(id, req);
    return id;
}

// The subscribing twin of requestBlockAbnormalInfo: same family, same sender call, other service
// type.
uint32_t DataController::subBlockAbnormalInfo(const ReqBlockAbnormalInfo &req, BlockAbnormalCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subBlockAbnormalInfo");
    const uint32_t id = getReqId(ServiceSubBlockAbnormalInfo);
    m_requestStore->blockAbnormal.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendBlockMoneyAbnoramlRequest(id, req);
    return id;
}

// Files in midAbnormal, which subMidAbnormalInfo fills too, so code that walks this family meets
// entries of both service types.
uint32_t DataController::requestMidAbnormalInfo(const ReqMidAbnormalInfo &req, MidAbnormalCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestMidAbnormalInfo");
    const uint32_t id = getReqId(ServiceRequestMidAbnormalInfo);
    m_requestStore->midAbnormal.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendMidAbnormalRequest(id, req);
    return id;
}

// The entry is filed under a fresh id on each call, so subscribing twice with the same req makes
// two separate calls to store and two sends, with no check here for a duplicate.
uint32_t DataController::subMidAbnormalInfo(const ReqMidAbnormalInfo &req, MidAbnormalCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::subMidAbnormalInfo");
    const uint32_t id = getReqId(ServiceSubMidAbnormalInfo);
    m_requestStore->midAbnormal.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendMidAbnormalRequest(id, req);
    return id;
}

// Takes the usual course with the abnormalBlock family and its own sender call;
// sendBlockMoneyAbnoramlRequest belongs to the blockAbnormal pair above.
uint32_t DataController::requestAbnormalBlock(const ReqAbnormalBlockInfo &req, AbnormalBlockCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestAbnormalBlock");
    const uint32_t id = getReqId(ServiceRequestAbnormalBlock);
    m_requestStore->abnormalBlock.store(id, {req, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendBlockMoneyAbnormalPCRequest(id, req);
    return id;
}

// The receiving half of DataController: replies go to the entry stored under
// their id, pushes (id 0) to every matching subscription or listener.
#include "datacontroller/datacontroller.h"

#include "datacontroller/datakline.h"
#include "datacontroller/requeststore.h"
#include "datacontroller/snapshotcopy.h"
#include "log/vornlog.h"
#include "sorter/dynasorter.h"

#include <QDebug>

#include <memory>
#include <unordered_map>

using namespace VornData;

namespace {

// Delivers replies and pushes to the callbacks that the request methods stored. The common path is
// callEntry, which finds an entry by id and calls it, followed by a removal or by forgetIfType,
// which keeps subscriptions. Quotes and money rows are first turned into the record type the
// request asked for. Pushes of quotes and K-lines walk whole families and match entries by code.
// Callbacks run inside these methods and may change m_requestStore, so callbacks are copied before
// the call and walks look entries up again.
const QString kLogCategory = QStringLiteral("DataLayerLOG");
const QString kInfoLevel = QStringLiteral("INFO");

// The numbers arrive as the plain int32_t recordType of a request, so changing one changes what
// callers receive. The fixed underlying type matches that field. Money requests number their types
// differently, see callWithMoney.
enum RecordType : int32_t {
    RecordFull = 0,
    RecordCodeName = 1,
    RecordSLStock = 2,
    RecordStock = 3,
    RecordBlock = 4,
    RecordIndex = 5,
    RecordFieldValues = 100,
};

// Calls the entry under id, if any, with (id, args...). The callback is
// copied first: it may cancel its own entry or store new ones.
template <typename Family, typename... Args>
bool callEntry(Family &family, uint32_t id, Args &&...args)
{
    const auto it = family.entries.find(id);
    if (it == family.entries.end())
        return false;
    const auto callBack = it->second.callBack;
    // An entry with an empty callback still counts as found, so the result is true and the caller
    // goes on to forget it. False means that no entry has this id.
    if (callBack)
        callBack(id, std::forward<Args>(args)...);
    return true;
}

// The ids a push walk visits: those stored when it starts, in ascending
// order; each is looked up again before its call, so an entry that an
// earlier callback removed is skipped.
template <typename Family>
std::vector<uint32_t> walkIds(const Family &family)
{
    return family.ids();
}

// Builds count records with array new, hands them to the callback and frees
// them when it returns, also when there are none.
template <typename Record, typename Fill>
void callWithArray(const DynaCallBack &callBack, uint32_t id, int32_t count, int32_t err, Fill fill)
{
    // A negative count is turned into 0 first, since a direct cast to size_t would make it a huge
    // size. A count of -1 thus reaches the callback as 0.
    const auto size = static_cast<std::size_t>(count > 0 ? count : 0);
    // new Record[0] is legal and gives a non-null pointer, so an empty answer still passes a
    // pointer, which must not be read. The array form of unique_ptr releases with delete[], also
    // if fill or the callback throws.
    std::unique_ptr<Record[]> records(new Record[size]);
    for (std::size_t i = 0; i < size; ++i)
        fill(records[i], static_cast<int>(i));
    // The char pointer hides the record type, so the receiver has to cast it back to the type that
    // its own recordType selects.
    if (callBack)
        callBack(id, reinterpret_cast<char *>(records.get()), static_cast<int32_t>(size), err);
}

// The quote records a request chose, `at(i)` giving the i-th quote. False
// for a record type without a conversion here.
template <typename At>
bool callWithQuotes(int32_t recordType, const DynaCallBack &callBack, uint32_t id, int32_t count, int32_t err,
                    At at)
{
    // Each case builds an array of its own record type, and the callback must step through it with
    // that same type.
    switch (recordType) {
    case RecordFull:
        callWithArray<Str_Stock>(callBack, id, count, err, [&](Str_Stock &r, int i) { r = at(i); });
        return true;
    case RecordCodeName:
        callWithArray<CodeNameItem>(callBack, id, count, err, [&](CodeNameItem &r, int i) {
            r.code = at(i).code;
            r.name = at(i).name;
        });
        return true;
    case RecordSLStock:
        callWithArray<SLStock>(callBack, id, count, err, [&](SLStock &r, int i) { copyStrStockToSLStock(at(i), r); });
        return true;
    case RecordStock:
        callWithArray<Stock>(callBack, id, count, err, [&](Stock &r, int i) { copyStrStockToStock(at(i), r); });
        return true;
    case RecordBlock:
        callWithArray<Block>(callBack, id, count, err, [&](Block &r, int i) { copyStrStockToBlock(at(i), r); });
        return true;
    case RecordIndex:
        callWithArray<Index>(callBack, id, count, err, [&](Index &r, int i) { copyStrStockToIndex(at(i), r); });
        return true;
    // RecordFieldValues lands here too and gets no callback, since it needs the request's field
    // list and sort order. Callers must send 100 to callWithFieldValues instead.
    default:
        return false;
    }
}

// quotes is taken by value because it is sorted here, which leaves the caller's vector in its old
// order. The records are filled after the sort, so record 0 belongs to the first quote in the
// request's sort order.
void callWithFieldValues(const ReqOptionalDynaInfo &request, const DynaCallBack &callBack, uint32_t id,
                         QVector<Str_Stock> quotes, int32_t err)
{
    DynaSorter sorter;
    sorter.setSortIndicator(request.sortField, request.isDesc);
    sorter.sort(quotes);
    callWithArray<StockFieldValues>(callBack, id, quotes.size(), err, [&](StockFieldValues &r, int i) {
        fillStockFieldVariants(request.fieldIds, quotes.at(i), r);
    });
}

// The type numbers differ from those for quotes: 0 gives CodeNameItem here, while callWithQuotes
// gives full quotes for 0 and CodeNameItem for 1. An unlisted type gets no callback.
void callWithMoney(int32_t recordType, const DynaCallBack &callBack, uint32_t id, const QVector<Str_MoneyMsg> &money,
                   int32_t err)
{
    const int32_t count = money.size();
    switch (recordType) {
    case 0:
        callWithArray<CodeNameItem>(callBack, id, count, err, [&](CodeNameItem &r, int i) {
            r.code = money.at(i).code;
            r.name = money.at(i).name;
        });
        return;
    case 1:
    // 1 and 100 share a path without conversion or copy. QVector copies share their storage, so a
    // write through the pointer would show in the other vectors that share it.
    case RecordFieldValues:
        // The reply's own records; nobody frees them but their vector.
        if (callBack)
            callBack(id, reinterpret_cast<char *>(const_cast<Str_MoneyMsg *>(money.constData())), count, err);
        return;
    case 2:
        callWithArray<MoneyItem>(callBack, id, count, err,
                                 [&](MoneyItem &r, int i) { copyStrMoneyMsgToMoneyRecord(money.at(i), r); });
        return;
    default:
        return;
    }
}

// A one-shot request is forgotten once answered; its subscription twin in the
// same family stays. The type is read after the callback returned.
template <typename Family>
void forgetIfType(Family &family, uint32_t id, ServiceType current, ServiceType oneShot)
{
    // With ServiceRequestTick as oneShot, for example, a tick request is removed after its answer,
    // while a tick entry of another type stays for the next one.
    if (current == oneShot)
        family.remove(id);
}

} // namespace

// Finds the record type that the request under id asked for. The type argument picks the family,
// and each Sub type shares one with its Request twin. An id without an entry gives the recordType
// of a freshly built request, and a type outside the eight listed gives -1.
int32_t DataController::getMask(ServiceType type, uint32_t id)
{
    // Generic because the four families hold different request types; all it needs from them is a
    // recordType member.
    auto recordTypeOf = [id](const auto &family, int32_t fallback) {
        const auto it = family.entries.find(id);
        return it == family.entries.end() ? fallback : it->second.request.recordType;
    };
    switch (type) {
    case ServiceSubBatchDyna:
    case ServiceRequestBatchDyna:
        return recordTypeOf(m_requestStore->batchDyna, ReqBatchDynaInfo().recordType);
    case ServiceSubOptionalDyna:
    case ServiceRequestOptionalDyna:
        return recordTypeOf(m_requestStore->optionalDyna, ReqOptionalDynaInfo().recordType);
    case ServiceSubBatchMoney:
    case ServiceRequestBatchMoney:
        return recordTypeOf(m_requestStore->batchMoney, ReqBatchFundInfo().recordType);
    case ServiceSubOptionalMoney:
    case ServiceRequestOptionalMoney:
        return recordTypeOf(m_requestStore->optionalMoney, ReqOptionalFundInfo().recordType);
    default:
        return -1;
    }
}

// The records arrive ready-made and are passed on untouched. Nothing here frees them, so that
// stays with the calling side.
void DataController::recvBatchDyna(const uint32_t &id, char *records, int32_t count)
{
    if (callEntry(m_requestStore->batchDyna, id, records, count, errCode()))
        forgetIfType(m_requestStore->batchDyna, id, serviceType(id), ServiceRequestBatchDyna);
}

// A non-zero id names one entry, be it a request or a subscription. Id 0 is a push that names no
// entry, so its receivers are found by code.
void DataController::recvOptionalDyna(const uint32_t &id, const QVector<Str_Stock> &quotes)
{
    if (id != 0)
        resolveReqOptStock(id, quotes);
    else
        resolveSubOptStock(id, quotes);
}

// Answers one entry with the whole reply. Unlike in a push, the quotes are not filtered by the
// codes in the request.
void DataController::resolveReqOptStock(const uint32_t &id, const QVector<Str_Stock> &quotes)
{
    auto &family = m_requestStore->optionalDyna;
    const auto it = family.entries.find(id);
    if (it == family.entries.end())
        return;
    // Both are copied because the callback may remove the entry, after which the iterator must not
    // be used.
    const ReqOptionalDynaInfo request = it->second.request;
    const DynaCallBack callBack = it->second.callBack;
    const int32_t count = quotes.size();
    if (request.recordType == RecordFieldValues) {
        callWithFieldValues(request, callBack, id, quotes, errCode());
    } else {
        if (request.recordType == RecordBlock)
            qDebug() << "DataController resolveReqOptStock:" << count;
        // The lambda's return type is spelled out to hand back a reference. Without it each call
        // would copy a quote, twice per record for RecordCodeName.
        callWithQuotes(request.recordType, callBack, id, count, errCode(),
                       [&quotes](int i) -> const Str_Stock & { return quotes.at(i); });
    }
    // A subscription answered by its own id fails this type check and stays, ready for the pushes
    // of resolveSubOptStock.
    forgetIfType(family, id, serviceType(id), ServiceRequestOptionalDyna);
}

// Spreads one push over the optional quote subscriptions, giving each the quotes of its own codes.
// The hash map keeps the cost per subscription tied to its own code list, not to the size of the
// push. Callbacks get the id passed in, which is 0 from recvOptionalDyna, and not their
// subscription id.
void DataController::resolveSubOptStock(const uint32_t &id, const QVector<Str_Stock> &quotes)
{
    std::unordered_map<std::string, int> indexOfCode;
    indexOfCode.reserve(static_cast<std::size_t>(quotes.size()));
    // If a code occurs twice, the later quote wins: codes A, B, A leave A at 2 and B at 1.
    for (int i = 0; i < quotes.size(); ++i)
        indexOfCode[quotes.at(i).code] = i;

    auto &family = m_requestStore->optionalDyna;
    std::vector<int> picked;
    for (uint32_t subId : walkIds(family)) {
        const auto it = family.entries.find(subId);
        // One-shot requests live in the same family and must not hear pushes, hence the check of
        // the type as well as of the entry.
        if (it == family.entries.end() || serviceType(subId) != ServiceSubOptionalDyna)
            continue;
        picked.clear();
        // The order follows the subscription's list, not the push. With quotes A, B, C and codes
        // C, X, A, picked becomes 2, 0, as X has no quote and is left out. A code listed twice is
        // picked twice.
        for (const std::string &code : it->second.request.codes) {
            const auto found = indexOfCode.find(code);
            if (found != indexOfCode.end())
                picked.push_back(found->second);
        }
        // A push without any of its codes passes a subscriber by, so there is no call with zero
        // records from here.
        if (picked.empty())
            continue;
        // What is needed from the entry is read before the callback runs, because the callback may
        // remove it.
        const int32_t recordType = it->second.request.recordType;
        const DynaCallBack callBack = it->second.callBack;
        const auto count = static_cast<int32_t>(picked.size());
        // Field values are sorted, so they need a vector with just this subscription's quotes.
        // Sorting the shared quotes would break the positions held in picked and indexOfCode.
        if (recordType == RecordFieldValues) {
            QVector<Str_Stock> mine;
            mine.reserve(count);
            for (int index : picked)
                mine.append(quotes.at(index));
            const ReqOptionalDynaInfo request = it->second.request;
            callWithFieldValues(request, callBack, id, mine, errCode());
        } else {
            // j counts within picked and is mapped to a place in quotes: with picked 2, 0, record
            // 0 comes from quotes 2 and record 1 from quotes 0.
            callWithQuotes(recordType, callBack, id, count, errCode(),
                           [&](int j) -> const Str_Stock & { return quotes.at(picked[static_cast<std::size_t>(j)]); });
        }
    }
}

// The type is read once, before the callback, and the same value decides about the removal
// afterwards. Anything other than the two batch types is looked up in the optional family.
void DataController::recvStockMoney(const uint32_t &id, const QVector<Str_MoneyMsg> &money)
{
    const ServiceType type = serviceType(id);
    if (type == ServiceSubBatchMoney || type == ServiceRequestBatchMoney) {
        resloveBatchStockMoney(id, money);
        if (type == ServiceRequestBatchMoney)
            m_requestStore->batchMoney.remove(id);
    } else {
        resloveOptStockMoney(id, money);
        if (type == ServiceRequestOptionalMoney)
            m_requestStore->optionalMoney.remove(id);
    }
}

// Leaves the removal to recvStockMoney, which needs the type to tell a request from a
// subscription. An id without an entry ends here quietly.
void DataController::resloveBatchStockMoney(uint32_t id, const QVector<Str_MoneyMsg> &money)
{
    const auto &family = m_requestStore->batchMoney;
    const auto it = family.entries.find(id);
    if (it == family.entries.end())
        return;
    const int32_t recordType = it->second.request.recordType;
    const DynaCallBack callBack = it->second.callBack;
    callWithMoney(recordType, callBack, id, money, errCode());
}

// Rows go out in the order of the reply. Unlike optional quotes, they are neither matched against
// codes nor sorted here.
void DataController::resloveOptStockMoney(uint32_t id, const QVector<Str_MoneyMsg> &money)
{
    const auto &family = m_requestStore->optionalMoney;
    const auto it = family.entries.find(id);
    if (it == family.entries.end())
        return;
    const int32_t recordType = it->second.request.recordType;
    const DynaCallBack callBack = it->second.callBack;
    callWithMoney(recordType, callBack, id, money, errCode());
}

void DataController::recvKline(const uint32_t &id, const KlineInfo &reply)
{
    // The series lives on the stack and callbacks get its address, so none of them may keep the
    // pointer after returning.
    DataKLine series(reply.bars, false);
    if (id != 0) {
        if (callEntry(m_requestStore->kline, id, &series, errCode()))
            m_requestStore->kline.remove(id);
        // A reply with its own id ends here, so subscribers to the same code do not hear it.
        return;
    }
    // One lambda serves both families, as their requests both have a code and a klineType.
    auto pushTo = [&](auto &family, ServiceType subType) {
        for (uint32_t subId : walkIds(family)) {
            const auto it = family.entries.find(subId);
            if (it == family.entries.end() || serviceType(subId) != subType)
                continue;
            // Code and line type must both match, so a subscriber to the same stock with another
            // klineType is passed over.
            if (it->second.request.code != reply.stockCode || it->second.request.klineType != reply.klineType)
                continue;
            const KlineCallBack callBack = it->second.callBack;
            // Matching subscribers get the same series one after another, with 0 in place of their
            // own id. What one callback changes in it, the next one sees.
            if (callBack)
                callBack(0, &series, errCode());
        }
    };
    pushTo(m_requestStore->kline, ServiceSubKline);
    // The two walks are independent: a push can match subscriptions in both families, and those in
    // kline are served first.
    pushTo(m_requestStore->timeKline, ServiceSubTimeKline);
}

void DataController::recvTimeKline(const uint32_t &id, const KlineInfo &reply)
{
    // Checked first so that no series is built from the bars for an id without an entry.
    if (!m_requestStore->timeKline.contains(id))
        return;
    DataKLine series(reply.bars, false);
    if (callEntry(m_requestStore->timeKline, id, &series, errCode()))
        m_requestStore->timeKline.remove(id);
}

// No removal follows, so the entry stays and hears later replies under the same id.
void DataController::recvBidKline(const uint32_t &id, const KlineInfo &reply)
{
    if (!m_requestStore->bidKline.contains(id))
        return;
    DataKLine series(reply.bars, false);
    callEntry(m_requestStore->bidKline, id, &series, errCode());
}

void DataController::recvTick(const uint32_t &id, Zhubi ticks)
{
    if (callEntry(m_requestStore->tick, id, ticks, errCode()))
        forgetIfType(m_requestStore->tick, id, serviceType(id), ServiceRequestTick);
}

// Removes the entry whatever its service type, so one answer is all it gets.
void DataController::recvCodeInfo(const uint32_t &id, QVector<CodeInfo> codes)
{
    if (callEntry(m_requestStore->codeInfo, id, codes, errCode()))
        m_requestStore->codeInfo.remove(id);
}

// The entry outlives the answer here, as it does in recvRfmNumInfo, recvPriceTickInfo,
// recvIncDecPosInfo and recvMarketSampleInfo.
void DataController::recvRiseFallInfo(const uint32_t &id, StockRiseFallInfo info)
{
    callEntry(m_requestStore->riseFall, id, info, errCode());
}

void DataController::recvBlockAbnormalInfo(const uint32_t &id, BlockAbnormalInfo info)
{
    if (callEntry(m_requestStore->blockAbnormal, id, info, errCode()))
        forgetIfType(m_requestStore->blockAbnormal, id, serviceType(id), ServiceRequestBlockAbnormalInfo);
}

// Serves two families. The type picks the family before the call, and forgetIfType gets it read
// afresh after the callback.
void DataController::recvFundAbnormalInfo(const uint32_t &id, const FundAbnormalInfo &info)
{
    const ServiceType type = serviceType(id);
    if (type == ServiceSubBatchFundAbnormal || type == ServiceRequestBatchFundAbnormal) {
        if (callEntry(m_requestStore->batchFundAbnormal, id, info, errCode()))
            forgetIfType(m_requestStore->batchFundAbnormal, id, serviceType(id), ServiceRequestBatchFundAbnormal);
    } else if (callEntry(m_requestStore->optionalFundAbnormal, id, info, errCode())) {
        forgetIfType(m_requestStore->optionalFundAbnormal, id, serviceType(id), ServiceRequestOptionalFundAbnormal);
    }
}

// Ids of another type are ignored, even if the family held an entry for them. No removal follows,
// as the accepted type is a subscription.
void DataController::recvBiddingBlockInfo(const uint32_t &id, const BiddingBlockInfo &info)
{
    if (serviceType(id) == ServiceSubBatchBiddingBlock)
        callEntry(m_requestStore->biddingBlock, id, info, errCode());
}

// What is not a batch type is tried in the optional family, and an id unknown there is dropped
// without a callback.
void DataController::recvBiddingInfo(const uint32_t &id, const BiddingInfo &info)
{
    const ServiceType type = serviceType(id);
    if (type == ServiceSubBatchBidding || type == ServiceRequestBatchBidding) {
        if (callEntry(m_requestStore->batchBidding, id, info, errCode()))
            forgetIfType(m_requestStore->batchBidding, id, serviceType(id), ServiceRequestBatchBidding);
    } else if (callEntry(m_requestStore->optionalBidding, id, info, errCode())) {
        forgetIfType(m_requestStore->optionalBidding, id, serviceType(id), ServiceRequestOptionalBidding);
    }
}

void DataController::recvShortMotionInfo(const uint32_t &id, const ShortMotionInfo &info)
{
    if (callEntry(m_requestStore->shortMotion, id, info, errCode()))
        forgetIfType(m_requestStore->shortMotion, id, serviceType(id), ServiceRequestShortMotionInfo);
}

void DataController::recvRfmNumInfo(const uint32_t &id, const RiseFallMonitorNumInfo &info)
{
    callEntry(m_requestStore->rfmNum, id, info, errCode());
}

void DataController::recvRiseFallMonitorInfo(const uint32_t &id, const RiseFallMonitorInfo &info)
{
    if (callEntry(m_requestStore->rfMonitor, id, info, errCode()))
        forgetIfType(m_requestStore->rfMonitor, id, serviceType(id), ServiceRequestRFMonitorInfo);
}

// The callback is given a signed number; times up to 2147483647 pass through unchanged.
void DataController::recvTime(const uint32_t &id, const uint32_t &time)
{
    if (callEntry(m_requestStore->serverTime, id, static_cast<int32_t>(time), errCode()))
        m_requestStore->serverTime.remove(id);
}

void DataController::recvPriceTickInfo(const uint32_t &id, const PriceTickInfo &info)
{
    callEntry(m_requestStore->priceTick, id, info, errCode());
}

void DataController::recvIncDecPosInfo(const uint32_t &id, const QVector<IncrDecPostion> &rows)
{
    callEntry(m_requestStore->incDecPos, id, rows, errCode());
}

void DataController::recvZhibiaoInfo(const uint32_t &id, const ZhibiaoInfo &info)
{
    if (callEntry(m_requestStore->zhibiao, id, info, errCode()))
        m_requestStore->zhibiao.remove(id);
}

void DataController::recvCpgjInfo(const uint32_t &id, const QVector<CpgjInfo> &rows)
{
    if (callEntry(m_requestStore->cpgj, id, rows, errCode()))
        m_requestStore->cpgj.remove(id);
}

void DataController::recvSightingInfo(const uint32_t &id, const QVector<SightingInfo> &rows)
{
    if (callEntry(m_requestStore->sighting, id, rows, errCode()))
        m_requestStore->sighting.remove(id);
}

void DataController::recvBuySellInfo(const uint32_t &id, const QVector<BuySellInfo> &rows)
{
    if (callEntry(m_requestStore->buySell, id, rows, errCode()))
        m_requestStore->buySell.remove(id);
}

void DataController::recvCostPriceInfo(const uint32_t &id, const QVector<AllCostInfo> &rows)
{
    if (callEntry(m_requestStore->costPrice, id, rows, errCode()))
        m_requestStore->costPrice.remove(id);
}

// Handles the plain distribution. Entries made by reqChipDistributionEx lie in m_extRequestStore
// and are not found here.
void DataController::recvChipDistributionInfo(const uint32_t &id, const ReqCbfbResponse &info)
{
    if (callEntry(m_requestStore->chipDistribution, id, info, errCode()))
        m_requestStore->chipDistribution.remove(id);
}

void DataController::recvVipCostPriceInfo(const uint32_t &id, const VipCostPriceVipResponse &info)
{
    if (callEntry(m_requestStore->vipCostPrice, id, info, errCode()))
        m_requestStore->vipCostPrice.remove(id);
}

void DataController::recvSlztInfo(const uint32_t &id, const SlztFundResponse &info)
{
    if (callEntry(m_requestStore->slztFund, id, info, errCode()))
        m_requestStore->slztFund.remove(id);
}

void DataController::recvMidAbnormalInfo(const uint32_t &id, const MidAbnormalInfo &info)
{
    if (callEntry(m_requestStore->midAbnormal, id, info, errCode()))
        forgetIfType(m_requestStore->midAbnormal, id, serviceType(id), ServiceRequestMidAbnormalInfo);
}

void DataController::recvAbnormalBlockInfo(const uint32_t &id, const QVector<Block> &blocks)
{
    if (callEntry(m_requestStore->abnormalBlock, id, blocks, errCode()))
        forgetIfType(m_requestStore->abnormalBlock, id, serviceType(id), ServiceRequestAbnormalBlock);
}

void DataController::recvYearPreClosePrice(const uint32_t &id, const QVector<YearPreClosePrice> &prices)
{
    if (callEntry(m_requestStore->yearPreClose, id, prices, errCode()))
        forgetIfType(m_requestStore->yearPreClose, id, serviceType(id), ServiceRequestYearPreClosePrice);
}

// Three families share this reply and the arguments do not say which one is meant, so they are
// tried in turn. An id stored in deleteWarn misses in warn and messageWarn, is then called and
// removed. The chain stops at the owner even if its callback is empty, because callEntry still
// returns true.
void DataController::recvWarnResult(const uint32_t &id, int32_t result)
{
    RequestStore &s = *m_requestStore;
    if (callEntry(s.warn, id, result))
        forgetIfType(s.warn, id, serviceType(id), ServiceRequestWarn);
    else if (callEntry(s.messageWarn, id, result))
        forgetIfType(s.messageWarn, id, serviceType(id), ServiceRequestMessageWarn);
    else if (callEntry(s.deleteWarn, id, result))
        forgetIfType(s.deleteWarn, id, serviceType(id), ServiceRequestDeleteWarn);
}

void DataController::recvWarnInfos(const uint32_t &id, const WarnInfo &info, int32_t code)
{
    if (callEntry(m_requestStore->warnInfos, id, info, code))
        forgetIfType(m_requestStore->warnInfos, id, serviceType(id), ServiceRequestWarnInfos);
}

// Serves requestWarnDoneFlag and subWarnDoneFlag alike; the type check drops the first and keeps
// the second.
void DataController::recvWarnFlag(const uint32_t &id, int32_t flag, int32_t code)
{
    if (callEntry(m_requestStore->warnFlag, id, flag, code))
        forgetIfType(m_requestStore->warnFlag, id, serviceType(id), ServiceRequestWarnDoneFlag);
}

void DataController::recvWarnDoneInfos(const uint32_t &id, const QVector<WarnDoneInfo> &rows, int32_t code)
{
    if (callEntry(m_requestStore->warnDoneInfos, id, rows, code))
        forgetIfType(m_requestStore->warnDoneInfos, id, serviceType(id), ServiceRequestWarnDoneInfos);
}

void DataController::recvStockPoolInfos(const uint32_t &id, const StockPoolsResponse &info, int32_t code)
{
    if (callEntry(m_requestStore->stockPools, id, info, code))
        forgetIfType(m_requestStore->stockPools, id, serviceType(id), ServiceRequestStockPoolsInfos);
}

void DataController::recvHotStockSelectToTalItemInfos(const uint32_t &id, const QVector<TotalInfoItem> &rows,
                                                      int32_t code)
{
    if (callEntry(m_requestStore->hotSelectTotals, id, rows, code))
        forgetIfType(m_requestStore->hotSelectTotals, id, serviceType(id), ServiceRequestHotStockSelectToTalItemRequest);
}

// stockNum goes between rows and code, and the stored callback must take its arguments in that
// order.
void DataController::recvHotStockSelectItemInfos(const uint32_t &id, const QVector<BlockInfoItem> &rows,
                                                 int32_t stockNum, int32_t code)
{
    if (callEntry(m_requestStore->hotSelectItems, id, rows, stockNum, code))
        forgetIfType(m_requestStore->hotSelectItems, id, serviceType(id), ServiceRequestHotStockSelectItems);
}

void DataController::recvHotStockSelectDetailInfos(const uint32_t &id, const QVector<StockInfoItem> &rows,
                                                   int32_t code)
{
    if (callEntry(m_requestStore->hotSelectStocks, id, rows, code))
        forgetIfType(m_requestStore->hotSelectStocks, id, serviceType(id), ServiceRequestHotStockSelectStockDetail);
}

// Neither errCode() nor another status is passed on, so an empty list is all a callback could see
// of a reply without pools. The two handlers below do the same.
void DataController::recvSelectedStkPoolsInfo(const uint32_t &id, const QList<SelectedStkPoolItem> &pools)
{
    if (callEntry(m_requestStore->selectedPools, id, pools))
        forgetIfType(m_requestStore->selectedPools, id, serviceType(id), ServiceRequestSelectStkPools);
}

void DataController::recvSelectedStkPoolTradingdaysInfo(const uint32_t &id, const QVector<uint32_t> &days)
{
    if (callEntry(m_requestStore->poolTradingDays, id, days))
        forgetIfType(m_requestStore->poolTradingDays, id, serviceType(id), ServiceRequestSelectStkPoolTradingdays);
}

void DataController::recvSelectedStkPoolStocksInfo(const uint32_t &id, const QVector<QString> &codes)
{
    if (callEntry(m_requestStore->poolStocks, id, codes))
        forgetIfType(m_requestStore->poolStocks, id, serviceType(id), ServiceRequestSelectStkPoolStocks);
}

// info is forwarded as a non-const reference, so a callback that takes it that way works on the
// caller's own object.
void DataController::recvMarketSampleInfo(const uint32_t &id, MarketSampleInfoResponse &info)
{
    callEntry(m_requestStore->marketSample, id, info, errCode());
}

void DataController::recvUserKick(const UserLoginKickInfo &info)
{
    VornLog::Instance().LogInfo(kLogCategory, kInfoLevel, "user %llu was kicked out.",
                                static_cast<unsigned long long>(info.uid));
    // Copied before the call, so the listener may replace or clear itself without destroying the
    // function that is running.
    const UserKickCallBack listener = m_requestStore->userKickListener;
    if (listener)
        listener(info);
}

void DataController::recvTradeDay(const TradeDayMsg &msg)
{
    VornLog::Instance().LogInfo(kLogCategory, kInfoLevel, "Recieve TradeDay = %d.", msg.tradeDay);
    // Every listener registered when the message came hears it, also one
    // that an earlier listener cancels meanwhile.
    const auto listeners = m_requestStore->tradeDayListeners;
    // Walking the copy also keeps the loop valid when a listener adds or removes others during its
    // call.
    for (const auto &listener : listeners) {
        if (listener.second)
            listener.second(msg);
    }
}

// There is one slot and no list, so at most one listener hears the message.
void DataController::recvPushMessage(const PushMessage &msg)
{
    const PushMessageCallBack listener = m_requestStore->pushMessageListener;
    if (listener)
        listener(msg);
}

// Unlike in recvTradeDay, a listener cancelled during the walk is skipped. With keys 1, 2 and 3,
// if listener 1 cancels 2, then 1 and 3 are called.
void DataController::recvCmsInfoMessage(const CmsInfoMessage &msg)
{
    auto &listeners = m_requestStore->cmsInfoListeners;
    // The keys are fixed before the first call, so a listener added under a new key by a callback
    // does not hear this message.
    std::vector<uint32_t> keys;
    keys.reserve(listeners.size());
    for (const auto &listener : listeners)
        keys.push_back(listener.first);
    for (uint32_t key : keys) {
        const auto it = listeners.find(key);
        if (it == listeners.end())
            continue;
        // The copy lets a listener erase its own entry while it runs.
        const CmsInfoCallBack callBack = it->second;
        if (callBack)
            callBack(msg);
    }
}

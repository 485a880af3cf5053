/*
 * Issues requests to the quote server, remembers them and brings the replies back to their
 * callbacks. A request gets its id from getReqId, which notes its type in the type table; the
 * request and callback are then stored in the family for that type and handed to the sender.
 * Replies return through the function table built in setRecvCallBack. One timer sends polled
 * subscriptions again from their stored requests. Two stores hold the families, so lookups by type
 * try the main store first and the second one after it. Nothing can be sent before init has run.
 */
#include "datacontroller/datacontroller.h"

#include "clientsocket/packctrl.h"
#include "converter/codenamelookup.h"
#include "datacontroller/callratecounter.h"
#include "datacontroller/extrequeststore.h"
#include "datacontroller/pollschedule.h"
#include "datacontroller/requeststore.h"
#include "httpdata/httpdata.h"
#include "immsgmanager/immsgmanager.h"
#include "log/vornlog.h"
#include "markettime.h"
#include "packetprocessor/packetprocessor.h"
#include "packetprocessor/recvcallbacktable.h"
#include "packetprocessor/responsereciever.h"
#include "requestsender/requestsender.h"
#include "vorncfg.h"

#include <QDebug>
#include <QMetaObject>
#include <QTimerEvent>

#include <algorithm>
#include <functional>
#include <memory>

using namespace VornData;

namespace {

// Interval used from init until setSubPeriod replaces the timer.
constexpr auto kFirstPollIntervalMs = 1000;
constexpr auto kMsPerSecond = 1000;
// Both limits are compared with the number of earlier calls in the window, so the 31st call is the
// first to be logged and the 101st the first to raise a warning.
constexpr int32_t kLogCallCount = 30;
constexpr int32_t kWarnCallCount = 100;
constexpr int kPublishCancel = 2;

// The type table only loses entries through cancelSub, yet every request
// adds one, and one-shot requests made while the link is down (or lost with
// it in a family a disconnect keeps) are never answered. Past this size the
// table drops the ids nothing holds any more; if that is not enough, the
// oldest unanswered one-shot requests go as well. Subscriptions are never
// dropped.
constexpr int kMaxTypeTableEntries = 64 * 1024;
// Trimming goes down to half and not just below the limit, so that a full table is not walked
// again on each new request. From 65,537 entries down to 32,768 leaves room for another 32,768 ids
// before the next trim.
constexpr int kTrimmedTypeTableEntries = kMaxTypeTableEntries / 2;

const QString kLogCategory = QStringLiteral("DataLayerLOG");
const QString kWarnLevel = QStringLiteral("WARN");

} // namespace

// Built on the first call, which C++ guarantees happens once even if several threads arrive
// together, and destroyed during static destruction after main has ended.
DataController *DataController::instance()
{
    static DataController controller;
    return &controller;
}

// The stores exist from construction, before there is any connection, so a request made before
// init can still get an id and be stored.
DataController::DataController()
    : m_requestStore(std::make_unique<RequestStore>())
    , m_extRequestStore(std::make_unique<ExtRequestStore>())
{
}

// The packet processor goes first because its receiver holds a raw pointer to the second store and
// functions that capture this object. Both stores must still exist while it shuts down.
DataController::~DataController()
{
    delete m_packetProcessor;
    m_packetProcessor = nullptr;
    m_extRequestStore.reset();
    if (m_pollTimerId > 0)
        killTimer(m_pollTimerId);
    m_requestStore.reset();
}

void DataController::init(bool withIm)
{
    // A second call changes nothing, not even if withIm differs. Without this check the first
    // processor would be lost and a second poll timer would run beside the first.
    if (m_packetProcessor)
        return;
    std::function<void(bool)> ready = [this](bool flag) { netioReady(flag); };
    m_packetProcessor = new PacketProcessor(ready, nullptr);
    // A borrowed pointer: the processor stays owned by this object and is deleted in the
    // destructor.
    m_extRequestStore->packetProcessor = m_packetProcessor;
    if (withIm)
        IMMsgManager::instance()->setPacketProcessor(m_packetProcessor);
    m_pollTimerId = startTimer(kFirstPollIntervalMs, Qt::CoarseTimer);
    // Needs the processor created above, since the function table is installed on its receiver.
    setRecvCallBack();
    // Replies name rows from the reference tables, and a new trading day
    // makes those tables stale.
    m_packetProcessor->responseReciever()->setReferenceCacheClearer([] { Httpdata::instance()->clearCache(); });
    // The lookup captures nothing and asks Httpdata anew for each code, so a name loaded after
    // init is found as well. Codes and names cross between std::string and QString as UTF-8.
    setCodeNameLookup([](const std::string &code) {
        return Httpdata::instance()->getCodeNameByCode(QString::fromStdString(code)).toStdString();
    });
    connect(m_packetProcessor, &PacketProcessor::pkctrlErrors, this, &DataController::pkctrlErrors);
    connect(m_packetProcessor, &PacketProcessor::logInAnswered, this, &DataController::logInAnswered);
}

// Before init there is no connection to act on.
bool DataController::logIn(quint64 uid, QString token)
{
    return m_packetProcessor && m_packetProcessor->logIn(uid, token);
}

void DataController::logOut()
{
    if (m_packetProcessor)
        m_packetProcessor->packCtrl()->logOut();
}

void DataController::setServer(const QString &host, const int &port)
{
    // A call made before init is dropped and not remembered, so the setting has to be given again
    // after init. The same holds for the password and the reconnect switch below.
    if (m_packetProcessor)
        m_packetProcessor->packCtrl()->setServer(host, port);
}

void DataController::setLoginPassword(const QString &password)
{
    if (m_packetProcessor)
        m_packetProcessor->packCtrl()->setLoginPassword(password);
}

void DataController::enableTimerReconnet(bool enable)
{
    if (m_packetProcessor)
        m_packetProcessor->packCtrl()->enableTimerReconnet(enable);
}

// Returns a reference to the receiver's own member, so the value seen through it can change with
// later replies; copy it to keep it. Before init it refers to a static zero, because a reference
// needs an object that outlives the call.
const int32_t &DataController::errCode() const
{
    static const int32_t none = 0;
    return m_packetProcessor ? m_packetProcessor->responseReciever()->m_errCode : none;
}

const std::string &DataController::errString() const
{
    static const std::string none;
    return m_packetProcessor ? m_packetProcessor->responseReciever()->m_errString : none;
}

// The enum value is the period in seconds. The schedule counts ticks and not elapsed time, so a
// period of 3 makes each polling row come round three times as slowly as a period of 1. The tick
// count itself is not reset.
void DataController::setSubPeriod(SubPeriod period)
{
    if (m_pollTimerId > 0)
        killTimer(m_pollTimerId);
    m_pollPeriod = period;
    m_pollTimerId = startTimer(static_cast<int>(period) * kMsPerSecond, Qt::CoarseTimer);
}

// Gives out the next id and records its type, but stores no request. The caller must store its
// entry under this id before control returns to the event loop, because the failure queued below
// looks for it there.
uint32_t DataController::getReqId(ServiceType type)
{
    const uint32_t id = m_reqIds.next();
    // Inserting under an id that is already present replaces its type. This matters once the
    // counter has wrapped and ids come round again.
    m_requestStore->typeTable.insert(id, type);
    if (m_requestStore->typeTable.size() > kMaxTypeTableEntries)
        trimTypeTable(id);
    // The sender drops what it is handed while the link is down, so such a
    // request would never be answered. Its caller hears so once, after the
    // call returned (the entry is stored by then). Subscriptions stay: the
    // poll tries them again once the link is back.
    if (!m_netIoReady && !RequestStore::isSubscription(type)) {
        // Queued so that the callback cannot run inside the request call, before the caller knows
        // its id. With this object as context, Qt drops the pending call if the object is
        // destroyed first.
        QMetaObject::invokeMethod(
            this, [this, id, type] { failNotConnected(id, type); }, Qt::QueuedConnection);
    }
    return id;
}

// Runs from the event loop after getReqId queued it. It does not look at the link again: even if
// the connection has come up since, this request was not sent and still has to be failed. The type
// table decides what happens: the same type means the request still waits, ServiceNone means it
// was cancelled, and another type means the id now belongs to a different request.
void DataController::failNotConnected(uint32_t id, ServiceType type)
{
    const ServiceType current = serviceType(id);
    // Reissued after the counter wrapped: the entry is someone else's.
    if (current != type && current != ServiceNone)
        return;
    RequestFamilyBase *family = m_requestStore->familyOf(type);
    if (!family)
        family = m_extRequestStore->familyOf(type);
    if (!family)
        return;
    // Cancelled meanwhile: no answer, but nothing is left waiting either
    // (cancelling some kinds only forgets the type).
    if (current == ServiceNone) {
        family->remove(id);
        return;
    }
    if (family->fail(id, kErrorNotConnected)) {
        VornLog::Instance().LogInfo(kLogCategory, kWarnLevel, "request %u (type %d) made while not connected",
                                    id, static_cast<int>(type));
    }
}

// Gives ServiceNone for an unknown id without adding an entry, so callers use that value to
// recognise ids that were cancelled, trimmed or never issued.
ServiceType DataController::serviceType(uint32_t id) const
{
    return m_requestStore->typeTable.value(id, ServiceNone);
}

// Tells whether an id in the type table still has a stored request or listener behind it. An id
// without one can be forgotten, since there is no callback left for it to reach.
bool DataController::isHeld(uint32_t id, ServiceType type) const
{
    // These listeners live in a container of their own and not in a request family. Without this
    // case the trim would take them for abandoned ids and drop their types.
    if (type == ServiceSubCmsPushMessage)
        return m_requestStore->cmsInfoListeners.count(id) != 0;
    RequestFamilyBase *family = m_requestStore->familyOf(type);
    if (!family)
        family = m_extRequestStore->familyOf(type);
    return family && family->contains(id);
}

// Works in two passes. The first drops ids with nothing stored behind them; the second runs only
// if more than half the limit is left, and removes one-shot requests from the oldest on until the
// table is down to that half. Subscriptions are left alone, so a table made up mostly of them can
// stay larger.
void DataController::trimTypeTable(uint32_t justIssued)
{
    // The id just issued has no entry stored yet; it must stay.
    auto &table = m_requestStore->typeTable;
    // The iterator moves on only when the entry is kept, because erase already returns the next
    // one.
    for (auto it = table.begin(); it != table.end();) {
        if (it.key() == justIssued || isHeld(it.key(), it.value()))
            ++it;
        else
            it = table.erase(it);
    }
    if (table.size() <= kTrimmedTypeTableEntries)
        return;
    // Age is the distance behind the last id, which survives the wrap.
    const uint32_t last = m_reqIds.last();
    std::vector<std::pair<uint32_t, uint32_t>> oneShots; // age, id
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // The unsigned subtraction wraps along with the ids. If the last id is 5, then id 3 has
        // age 2 and id 4294967290, issued before the wrap, has age 11, so it correctly counts as
        // older.
        if (it.key() != justIssued && !RequestStore::isSubscription(it.value()))
            oneShots.emplace_back(last - it.key(), it.key());
    }
    // Sorts the greatest age to the front, so the loop below can stop as soon as the table is
    // small enough.
    std::sort(oneShots.begin(), oneShots.end(), std::greater<>());
    for (const auto &oneShot : oneShots) {
        if (table.size() <= kTrimmedTypeTableEntries)
            break;
        // The type and the stored request have to go together. A request left behind without its
        // type could no longer be cancelled by id, because cancelSub starts from the type table.
        const ServiceType type = table.take(oneShot.second);
        if (RequestFamilyBase *family = m_requestStore->familyOf(type))
            family->remove(oneShot.second);
        else if (RequestFamilyBase *ext = m_extRequestStore->familyOf(type))
            ext->remove(oneShot.second);
    }
}

// Logs why a request was turned down and returns 0 in place of an id, so that a method can refuse
// in a single return statement.
uint32_t DataController::refuse(const char *methodName, const char *reason)
{
    VornLog::Instance().LogInfo(kLogCategory, kWarnLevel, "%s refused: %s", methodName, reason);
    return 0;
}

// Reports a method that is called too often but never holds the call back. From 30 earlier calls
// in the window each further call writes a log line, and from 100 it also emits sigWarning. The
// counters are static in the methods, so calls from different parts of the program add up.
void DataController::checkCallRate(CallRateCounter &counter, const char *methodName)
{
    const int32_t calls = counter.addCall();
    if (calls < kLogCallCount)
        return;
    VornLog::Instance().LogInfo(kLogCategory, kWarnLevel, "%s has been called %d times in last 2 seconds.",
                                methodName, calls);
    if (calls >= kWarnCallCount) {
        emit sigWarning(QStringLiteral("%1在最近2秒内被调了%2次\n检查代码是否有误")
                            .arg(QString::fromLatin1(methodName))
                            .arg(calls));
    }
}

void DataController::netioReady(bool ready)
{
    // Set before the signal goes out, so that a directly connected slot which makes a request at
    // once is judged by the new state.
    m_netIoReady = ready;
    emit signalNetIoReady(ready);
    qDebug() << "DataController::netioReady send ready = " << ready;
    // On loss of the link the stores are cleared after the signal, so directly connected slots
    // still find the old entries. The second store is emptied completely, while the main store
    // decides family by family what to keep. When the link comes up nothing is sent from here;
    // polled subscriptions that are still stored go out with the next ticks.
    if (!ready) {
        m_requestStore->clearOnDisconnect();
        m_extRequestStore->clear();
    }
}

// Connects the receiver to this object. Each function captures this, which holds because the
// destructor deletes the processor, and the receiver with it, before the rest of the object goes.
void DataController::setRecvCallBack()
{
    ResponseReciever *reciever = m_packetProcessor->responseReciever();
    // The second store is handed to the receiver directly, while results for the main store go
    // through the functions below.
    reciever->setExtRequestStore(m_extRequestStore.get());

    using Id = RecvCallBackTable::Id;
    RecvCallBackTable table;
    // Unlike the entries below, this one delivers nothing: the receiver uses it to ask for the
    // mask belonging to a request.
    table.getMask = [this](ServiceType type, Id id) { return getMask(type, id); };
    table.recvBatchDyna = [this](const Id &id, char *records, int count) { recvBatchDyna(id, records, count); };
    table.recvOptionalDyna = [this](const Id &id, const QVector<Str_Stock> &q) { recvOptionalDyna(id, q); };
    table.recvStockMoney = [this](const Id &id, const QVector<Str_MoneyMsg> &m) { recvStockMoney(id, m); };
    table.recvKline = [this](const Id &id, const KlineInfo &k) { recvKline(id, k); };
    table.recvTimeKline = [this](const Id &id, const KlineInfo &k) { recvTimeKline(id, k); };
    table.recvBidKline = [this](const Id &id, const KlineInfo &k) { recvBidKline(id, k); };
    table.recvTick = [this](const Id &id, const Zhubi &z) { recvTick(id, z); };
    table.recvCodeInfo = [this](const Id &id, const QVector<CodeInfo> &c) { recvCodeInfo(id, c); };
    table.recvRiseFallInfo = [this](const Id &id, const StockRiseFallInfo &i) { recvRiseFallInfo(id, i); };
    table.recvBlockAbnormalInfo = [this](Id id, const BlockAbnormalInfo &i) { recvBlockAbnormalInfo(id, i); };
    table.recvFundAbnormalInfo = [this](Id id, const FundAbnormalInfo &i) { recvFundAbnormalInfo(id, i); };
    table.recvBiddingBlockInfo = [this](Id id, const BiddingBlockInfo &i) { recvBiddingBlockInfo(id, i); };
    table.recvBiddingInfo = [this](Id id, const BiddingInfo &i) { recvBiddingInfo(id, i); };
    table.recvShortMotionInfo = [this](Id id, const ShortMotionInfo &i) { recvShortMotionInfo(id, i); };
    table.recvRfmNumInfo = [this](Id id, const RiseFallMonitorNumInfo &i) { recvRfmNumInfo(id, i); };
    table.recvRiseFallMonitorInfo = [this](Id id, const RiseFallMonitorInfo &i) { recvRiseFallMonitorInfo(id, i); };
    table.recvTime = [this](Id id, quint32 time) { recvTime(id, time); };
    table.recvPriceTickInfo = [this](Id id, const PriceTickInfo &i) { recvPriceTickInfo(id, i); };
    table.recvIncDecPosInfo = [this](Id id, const QVector<IncrDecPostion> &r) { recvIncDecPosInfo(id, r); };
    table.recvZhibiaoInfo = [this](Id id, const ZhibiaoInfo &i) { recvZhibiaoInfo(id, i); };
    table.recvCpgjInfo = [this](Id id, const QVector<CpgjInfo> &r) { recvCpgjInfo(id, r); };
    table.recvSightingInfo = [this](Id id, const QVector<SightingInfo> &r) { recvSightingInfo(id, r); };
    table.recvBuySellInfo = [this](Id id, const QVector<BuySellInfo> &r) { recvBuySellInfo(id, r); };
    table.recvCostPriceInfo = [this](Id id, const QVector<AllCostInfo> &r) { recvCostPriceInfo(id, r); };
    table.recvChipDistributionInfo = [this](Id id, const ReqCbfbResponse &i) { recvChipDistributionInfo(id, i); };
    table.recvVipCostPriceInfo = [this](Id id, const VipCostPriceVipResponse &i) { recvVipCostPriceInfo(id, i); };
    table.recvSlztInfo = [this](Id id, const SlztFundResponse &i) { recvSlztInfo(id, i); };
    table.recvMidAbnormalInfo = [this](Id id, const MidAbnormalInfo &i) { recvMidAbnormalInfo(id, i); };
    table.recvAbnormalBlockInfo = [this](Id id, const QVector<Block> &b) { recvAbnormalBlockInfo(id, b); };
    table.recvYearPreClosePrice = [this](Id id, const QVector<YearPreClosePrice> &p) {
        recvYearPreClosePrice(id, p);
    };
    table.recvWarnResult = [this](Id id, int result) { recvWarnResult(id, result); };
    table.recvWarnInfos = [this](Id id, const WarnInfo &i, int code) { recvWarnInfos(id, i, code); };
    table.recvWarnFlag = [this](Id id, int flag, int code) { recvWarnFlag(id, flag, code); };
    table.recvWarnDoneInfos = [this](Id id, const QVector<WarnDoneInfo> &r, int code) {
        recvWarnDoneInfos(id, r, code);
    };
    table.recvStockPoolInfos = [this](Id id, const StockPoolsResponse &i, int code) {
        recvStockPoolInfos(id, i, code);
    };
    table.recvHotStockSelectToTalItemInfos = [this](Id id, const QVector<TotalInfoItem> &r, int code) {
        recvHotStockSelectToTalItemInfos(id, r, code);
    };
    table.recvHotStockSelectItemInfos = [this](Id id, const QVector<BlockInfoItem> &r, int num, int code) {
        recvHotStockSelectItemInfos(id, r, num, code);
    };
    table.recvHotStockSelectDetailInfos = [this](Id id, const QVector<StockInfoItem> &r, int code) {
        recvHotStockSelectDetailInfos(id, r, code);
    };
    table.recvSelectedStkPoolsInfo = [this](Id id, const QList<SelectedStkPoolItem> &p) {
        recvSelectedStkPoolsInfo(id, p);
    };
    table.recvSelectedStkPoolTradingdaysInfo = [this](Id id, const QVector<unsigned int> &d) {
        recvSelectedStkPoolTradingdaysInfo(id, d);
    };
    table.recvSelectedStkPoolStocksInfo = [this](Id id, const QVector<QString> &c) {
        recvSelectedStkPoolStocksInfo(id, c);
    };
    table.recvUserKick = [this](const UserLoginKickInfo &i) { recvUserKick(i); };
    table.recvTradeDay = [this](const TradeDayMsg &m) { recvTradeDay(m); };
    table.recvPushMessage = [this](const PushMessage &m) { recvPushMessage(m); };
    table.recvCmsInfoMessage = [this](const CmsInfoMessage &m) { recvCmsInfoMessage(m); };
    // Passed on as a writable reference, so changes made by a callback act on the receiver's own
    // object.
    table.recvMarketSampleInfo = [this](const Id &id, MarketSampleInfoResponse &i) { recvMarketSampleInfo(id, i); };
    reciever->setRecvCallBack(table);
}

// Shows the order requests follow: check the rate, take an id, store the callback, then send.
// Storing comes before sending so that a reply always finds its callback. Before init the id is
// still returned, but nothing is sent.
uint32_t DataController::requestTime(TimeCallBack callBack)
{
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::requestTime");
    const uint32_t id = getReqId(ServiceRequestTime);
    m_requestStore->serverTime.store(id, {NoRequest{}, std::move(callBack)});
    if (m_packetProcessor)
        m_packetProcessor->requestSender()->sendGetTimeRequest(id);
    return id;
}

// Returns false for an id the type table does not know, which includes one already cancelled. Such
// calls are not counted in the rate check either.
bool DataController::cancelSub(uint32_t id)
{
    const ServiceType type = serviceType(id);
    if (type == ServiceNone)
        return false;
    static CallRateCounter counter;
    checkCallRate(counter, "DataController::cancelSub");
    // Forgotten before anything else is done, so the poll skips the id from now on and a queued
    // not-connected failure sees that the request was cancelled.
    m_requestStore->typeTable.remove(id);

    RequestSender *sender = m_packetProcessor ? m_packetProcessor->requestSender() : nullptr;
    RequestStore &store = *m_requestStore;
    switch (type) {
    case ServiceSubOptionalDyna:
    case ServiceRequestOptionalDyna: {
        const auto it = store.optionalDyna.entries.find(id);
        // Copied out because the server has to be told which codes to stop, and the entry is
        // removed afterwards. If no entry is stored, a default request with no codes takes its
        // place.
        const ReqOptionalDynaInfo request = it != store.optionalDyna.entries.end() ? it->second.request
                                                                                    : ReqOptionalDynaInfo();
        if (sender)
            sender->sendStockPublishRequest(id, request.codes, kPublishCancel);
        store.optionalDyna.remove(id);
        return true;
    }
    case ServiceSubKline:
    case ServiceRequestKline: {
        const auto it = store.kline.entries.find(id);
        // The cancel names both the code and the kline type, so both have to be read from the
        // entry before it is removed.
        const ReqKlineInfo request = it != store.kline.entries.end() ? it->second.request : ReqKlineInfo();
        if (sender)
            sender->sendKlinePublishRequest(id, request.code, request.klineType, kPublishCancel);
        store.kline.remove(id);
        return true;
    }
    case ServiceSubTimeKline:
    case ServiceRequestTimeKline: {
        const auto it = store.timeKline.entries.find(id);
        const ReqTimeKlineInfo request = it != store.timeKline.entries.end() ? it->second.request
                                                                              : ReqTimeKlineInfo();
        if (sender)
            sender->sendKlinePublishRequest(id, request.code, request.klineType, kPublishCancel);
        store.timeKline.remove(id);
        return true;
    }
    // Has its own case only for the debug output. The removal is the same as in the general path,
    // but the result is true whether or not an entry was found.
    case ServiceSubRFMonitorInfo:
    case ServiceRequestRFMonitorInfo:
        store.rfMonitor.remove(id);
        qDebug() << (type == ServiceSubRFMonitorInfo ? "＃＃＃＃＃＃＃cancle  Sub_RFMonitorInfo: id: "
                                                     : "＃＃＃＃＃＃＃cancle Req_RFMonitorInfo: id: ")
                 << id;
        return true;
    default:
        break;
    }

    RequestFamilyBase *family = store.familyOf(type);
    if (!family)
        family = m_extRequestStore->familyOf(type);
    // Code search, information-centre listeners, period blocks, fund and
    // server time only forget the type: a reply still on its way is
    // delivered and then forgotten as usual.
    const bool typeOnly = type == ServiceRequestCodeInfo || type == ServiceSubCmsPushMessage
                          || type == ServiceReqPeriodBlock || type == ServiceReqVornFund
                          || type == ServiceRequestTime;
    // A type without a family has no entry to remove; forgetting its id above was the whole
    // cancellation.
    if (!family || typeOnly)
        return true;
    // No cancel message goes to the server for the kinds that get here. Removing the stored
    // request is enough to end a polled subscription, since there is nothing left to send again.
    const bool removed = family->remove(id);
    // Most kinds report success as soon as the id was known. Those picked out by
    // cancelReportsRemoval return false if the family no longer held an entry for it.
    return RequestStore::cancelReportsRemoval(type) ? removed : true;
}

// The key belongs to the listener list and is not a request id, so the type table is not involved.
// An unknown key has no effect.
void DataController::cancelTradeDayMsg(int32_t key)
{
    m_requestStore->tradeDayListeners.erase(key);
}

void DataController::timerEvent(QTimerEvent *event)
{
    const qint64 serverTime = Vorncfg::getInstance()->getSysTime();
    // The tick count moves only for the poll timer and only within polling hours. Outside them it
    // stands still, and the schedule later carries on from where it stopped.
    if (PollSchedule::isPollTime(serverTime, MarketTime::nowSecs()) && event->timerId() == m_pollTimerId) {
        ++m_tickCount;
        // One tick can bring up several rows; they are sent one after another in the order the
        // schedule returns them.
        for (PollSchedule::Row row : PollSchedule::rowsForTick(m_tickCount)) {
            switch (row) {
            case PollSchedule::Row::EveryTick:
                postSubRequestOneSec();
                break;
            case PollSchedule::Row::EvenTicks:
                postSubRequestTwoSec();
                break;
            case PollSchedule::Row::ThirdTicks:
                postSubRequestThreeSec();
                break;
            case PollSchedule::Row::FifthTicks:
                postSubRequestFiveSec();
                break;
            }
        }
    }
    QObject::timerEvent(event);
}

// The schedule alone decides which types belong to a row. A newly polled type needs an entry there
// and a case in resendPolled; with only the first, the default case ignores it silently.
void DataController::postSubRequestOneSec()
{
    for (ServiceType type : PollSchedule::typesOf(PollSchedule::Row::EveryTick))
        resendPolled(type);
}

void DataController::postSubRequestTwoSec()
{
    for (ServiceType type : PollSchedule::typesOf(PollSchedule::Row::EvenTicks))
        resendPolled(type);
}

void DataController::postSubRequestThreeSec()
{
    for (ServiceType type : PollSchedule::typesOf(PollSchedule::Row::ThirdTicks))
        resendPolled(type);
}

void DataController::postSubRequestFiveSec()
{
    for (ServiceType type : PollSchedule::typesOf(PollSchedule::Row::FifthTicks))
        resendPolled(type);
}

// Sends each stored request of one type again under its original id, so the reply reaches the
// callback stored with the first call. Entries are only read here, and a subscription goes on
// until it is cancelled or its store is cleared.
void DataController::resendPolled(ServiceType type)
{
    if (!m_packetProcessor)
        return;
    RequestSender &sender = *m_packetProcessor->requestSender();
    // Sending never calls back synchronously, so the walk is not disturbed.
    auto each = [this, type](auto &family, auto send) {
        for (const auto &entry : family.entries) {
            // A family can hold one-shot requests next to subscriptions of the same kind.
            // Comparing the type keeps one-shots from being sent again on each tick, and also
            // passes over ids whose type has been forgotten.
            if (serviceType(entry.first) == type)
                send(entry.first, entry.second.request);
        }
    };
    RequestStore &s = *m_requestStore;
    ExtRequestStore &x = *m_extRequestStore;
    switch (type) {
    case ServiceSubTick:
        each(s.tick, [&](uint32_t id, const ReqTickInfo &r) { sender.sendGetZhubiRequest(id, r); });
        break;
    case ServiceSubOptionalMoney:
        each(s.optionalMoney, [&](uint32_t id, const ReqOptionalFundInfo &r) { sender.sendMoneyOptionalRequest(id, r); });
        break;
    case ServiceSubBidKline:
        each(s.bidKline, [&](uint32_t id, const std::string &r) { sender.sendGetBiddingQuoteKlineRequest(id, r); });
        break;
    case ServiceSubBatchBidding:
        each(s.batchBidding, [&](uint32_t id, const ReqBatchBidding &r) { sender.sendBatchGetBiddingRequest(id, r); });
        break;
    case ServiceSubOptionalBidding:
        each(s.optionalBidding,
             [&](uint32_t id, const std::list<std::string> &r) { sender.sendBiddingOptionalRequest(id, r); });
        break;
    case ServiceSubBatchBiddingBlock:
        each(s.biddingBlock,
             [&](uint32_t id, const ReqBatchBiddingBlock &r) { sender.sendBatchGetBiddingBlockRequest(id, r); });
        break;
    case ServiceSubBatchFundAbnormal:
        each(s.batchFundAbnormal,
             [&](uint32_t id, const ReqBatchFundAbnormal &r) { sender.sendBatchGetMoneyAbnormalRequest(id, r); });
        break;
    case ServiceSubOptionalFundAbnormal:
        each(s.optionalFundAbnormal,
             [&](uint32_t id, const ReqOptionalFundAbnormal &r) { sender.sendOptionalFundAbnormalRequest(id, r); });
        break;
    case ServiceSubShortMotionInfo:
        each(s.shortMotion, [&](uint32_t id, const ReqShortMotionInfo &r) { sender.sendBatchShortMotionRequest(id, r); });
        break;
    case ServiceSubRfmNumInfo:
        // There are no parameters to repeat, so the stored NoRequest is ignored and the id is all
        // that is sent.
        each(s.rfmNum, [&](uint32_t id, const NoRequest &) { sender.sendRFMonitorNumInfoOptionalRequest(id); });
        break;
    case ServiceSubRFMonitorInfo:
        each(s.rfMonitor, [&](uint32_t id, const ReqBatchRfmInfo &r) { sender.sendBatchRFMonitorRequest(id, r); });
        break;
    case ServiceSubPriceTickInfo:
        each(s.priceTick, [&](uint32_t id, const ReqPriceTickInfo &r) { sender.sendGetFenJiaRequest(id, r); });
        break;
    case ServiceSubIncDecPositionInfo:
        each(s.incDecPos, [&](uint32_t id, const std::string &r) { sender.sendMoneyFieldLineRequest(id, r); });
        break;
    case ServiceSubRiseFallInfo:
        each(s.riseFall, [&](uint32_t id, const std::string &r) { sender.sendGetStockRiseFallInfoRequest(id, r); });
        break;
    case ServiceSubBlockAbnormalInfo:
        each(s.blockAbnormal,
             [&](uint32_t id, const ReqBlockAbnormalInfo &r) { sender.sendBlockMoneyAbnoramlRequest(id, r); });
        break;
    case ServiceSubMidAbnormalInfo:
        each(s.midAbnormal, [&](uint32_t id, const ReqMidAbnormalInfo &r) { sender.sendMidAbnormalRequest(id, r); });
        break;
    case ServiceSubMarketSapmleInfo:
        each(s.marketSample, [&](uint32_t id, const NoRequest &) { sender.sendGetBaseConfigInfoRequest(id); });
        break;
    case ServiceSubMarketDetailInfo:
        // From the second store, like the expert-block and linkage kinds below. That store is
        // emptied when the link goes down, so these have to be subscribed again by their callers
        // after a reconnect.
        each(x.marketDetail,
             [&](uint32_t id, const GetMarketDetailInfoRequest &r) { sender.sendGetMarketDetailInfoRequest(id, r); });
        break;
    case ServiceSubBatchMoney:
        each(s.batchMoney, [&](uint32_t id, const ReqBatchFundInfo &r) { sender.sendBatchGetMoneyRequest(id, r); });
        break;
    case ServiceSubExpertBlockInfo:
        each(x.expertBlockInfo,
             [&](uint32_t id, const ExpertBlockInfoRequest &r) { sender.sendExpertBlockInfoRequest(id, r); });
        break;
    case ServiceSubExpertBlock:
        each(x.expertBlock, [&](uint32_t id, const GetExperBlockRequest &r) { sender.sendGetExpertBlockRequest(id, r); });
        break;
    case ServiceSubExpertBlockRank:
        each(x.expertBlockRank,
             [&](uint32_t id, const ExpertBlockRankRequest &r) { sender.sendExpertBlockRankRequest(id, r); });
        break;
    case ServiceSubExpertBlockUpDown:
        each(x.expertBlockUpDown,
             [&](uint32_t id, const ExpertBlockUpDownRequest &r) { sender.sendExpertBlockUpDownRequest(id, r); });
        break;
    case ServiceSubExpertBlockSpecialStock:
        each(x.expertBlockSpecialStock, [&](uint32_t id, const ExpertBlockSpecialStockRequset &r) {
            sender.sendExpertBlockSpecialStockRequest(id, r);
        });
        break;
    case ServiceSubMinLinkageIndustry:
        each(x.minLinkageIndustry, [&](uint32_t id, const GetFSLDRequest &r) { sender.sendGetFSLDRequest(id, r); });
        break;
    // Kept apart from the industry kind because the two use different request types and different
    // send methods.
    case ServiceSubMinLinkageConcept:
        each(x.minLinkageConcept, [&](uint32_t id, const GetFSLDCCRequest &r) { sender.sendGetFSLDCCRequest(id, r); });
        break;
    case ServiceSubBatchDyna:
        each(s.batchDyna, [&](uint32_t id, const ReqBatchDynaInfo &r) { sender.sendBatchGetStockRequest(id, r); });
        break;
    case ServiceSubWarnDoneFlag:
        // The stored request is just the user id, which the query needs each time.
        each(s.warnFlag, [&](uint32_t id, const uint64_t &uid) { sender.sendWarnDoneQueryFlagRequest(id, uid); });
        break;
    // Optional-quote, kline and time-kline subscriptions have no case above. They work through
    // publish requests, which is why cancelSub sends a cancel for them, and so they need no
    // polling.
    default:
        break;
    }
}

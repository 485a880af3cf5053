/*
 * Sends the client's requests: an operation fills a protobuf message from the caller's values and
 * passes it with id and command code to send(), which puts it into m_pack and gives that to
 * PackCtrl. Quote messages are built by QuoteRequestBuilder, the others in place with helpers such
 * as setEnum() and setMask(). Most operations return silently while m_sendReady is false, so
 * setSendReady(true) has to come first; the caller gets no error and the request is not queued.
 * Quote subscriptions also pass through m_subCounts, which setSendReady(false) empties.
 */
#include "requestsender.h"

#include "clientsocket/packctrl.h"
#include "requestsender/commandtable.h"
#include "requestsender/fieldmasks.h"
#include "requestsender/quoterequestbuilder.h"

#include "base_news.pb.h"
#include "bidding.pb.h"
#include "broadcast.pb.h"
#include "cost_winner.pb.h"
#include "cpgj.pb.h"
#include "expert_block.pb.h"
#include "fsld.pb.h"
#include "inner_svr.pb.h"
#include "kline.pb.h"
#include "mid_abnormal.pb.h"
#include "money_line.pb.h"
#include "public_message.pb.h"
#include "publish.pb.h"
#include "push.pb.h"
#include "rank.pb.h"
#include "ret_base.pb.h"
#include "rise_fall_monitor.pb.h"
#include "search.pb.h"
#include "short_motion.pb.h"
#include "sighting.pb.h"
#include "stock_basinfo.pb.h"
#include "stock_code.pb.h"
#include "user.pb.h"
#include "warn.pb.h"
#include "xuanguadd.pb.h"
#include "zhibiao.pb.h"
#include "zhubi.pb.h"

#include <QDebug>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

using namespace QuoteCommand;
using VornData::kMaskNotGiven;

namespace {

// Values outside a closed enum still go out as the number the caller gave.
void setEnum(google::protobuf::Message &message, const char *field, int value)
{
    // The exact schema spelling is needed, and it varies: "sort_type" in one message, "sortType"
    // in another.
    const auto *descriptor = message.GetDescriptor()->FindFieldByName(field);
    Q_ASSERT(descriptor && descriptor->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_ENUM);
    message.GetReflection()->SetEnumValue(&message, descriptor, value);
}

// The counterpart for repeated fields: each call appends one value, where SetEnumValue accepts
// singular fields only. A number outside a closed enum goes to the unknown fields.
void addEnum(google::protobuf::Message &message, const char *field, int value)
{
    const auto *descriptor = message.GetDescriptor()->FindFieldByName(field);
    Q_ASSERT(descriptor && descriptor->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_ENUM);
    message.GetReflection()->AddEnumValue(&message, descriptor, value);
}

// No mask from the caller: the record type's default; otherwise each word
// the caller gave.
void setMask(QuoteProto::MsgMask *out, uint64_t mask, uint64_t mask2, qint64 defaultMask)
{
    // The defaults cover one word only, so mask2 stays unset here. With just mask2 given, neither
    // the default nor mask is sent.
    if (mask == kMaskNotGiven && mask2 == kMaskNotGiven) {
        out->set_mask(quint64(defaultMask));
        return;
    }
    if (mask != kMaskNotGiven)
        out->set_mask(mask);
    if (mask2 != kMaskNotGiven)
        out->set_mask2(mask2);
}

// add is called at once and in list order, so the lambdas may hold the message by reference.
// Duplicates are passed on.
template <typename Codes, typename Adder>
void addCodes(const Codes &codes, Adder add)
{
    for (const auto &code : codes)
        add(code);
}

} // namespace

// The pointer may be null; the destructor and send() test it before use.
RequestSender::RequestSender(PackCtrl *ctrl)
    : m_ctrl(ctrl)
{
}

RequestSender::~RequestSender()
{
    // A controller that was given must still exist at this point; it is told to disconnect, not
    // deleted.
    if (m_ctrl)
        m_ctrl->disconnectFromServer();
}

void RequestSender::setSendReady(bool ready)
{
    m_sendReady = ready;
    qDebug() << "send ready:" << ready;
    // Subscriptions counted so far are forgotten, so after setSendReady(true) the caller has to
    // subscribe again. A cancel for an old subscription then finds no count and sends nothing.
    // Setting true leaves the counts alone.
    if (!ready)
        m_subCounts.clear();
}

void RequestSender::setUserId(quint64 uid)
{
    // Stays in m_pack and so goes out with each later pack until it is set anew.
    m_pack.uid = uid;
}

// The single way out for the operations here. m_pack is a member reused for each request: cmd, seq
// and body are replaced, while uid stays as setUserId() left it. Two sends must therefore not
// overlap. m_sendReady is not looked at here; that is left to the operations.
void RequestSender::send(quint32 id, quint16 cmd, const google::protobuf::MessageLite &message)
{
    m_pack.cmd = cmd;
    // The request id travels as seq. The reply handlers pass pack.seq on with the result, which
    // lets an answer be matched to its request.
    m_pack.seq = id;
    std::string body;
    // The partial form does not insist on required fields. An enum number unknown to the schema
    // leaves its field formally unset, and such a request still has to go out.
    message.SerializePartialToString(&body);
    // This constructor copies the bytes, so the pack stays valid after body is destroyed. The
    // length is passed because serialised data may contain zero bytes.
    m_pack.body = QByteArray(body.data(), int(body.size()));
    if (m_ctrl)
        m_ctrl->sendPack(m_pack);
}

// --- quotes, K-lines, ticks, code search, server time, subscriptions -------

void RequestSender::sendGetTimeRequest(quint32 id)
{
    if (!m_sendReady)
        return;
    send(id, kGetTime, QuoteRequestBuilder::timeRequest());
}

void RequestSender::sendBatchGetStockRequest(quint32 id, const VornData::ReqBatchDynaInfo &req)
{
    if (!m_sendReady)
        return;
    send(id, kBatchGetStock, QuoteRequestBuilder::batchGetStockRequest(req));
}

// Asks for named codes, unlike sendBatchGetStockRequest(), which selects by filter and position.
// With record type 100 and no mask given, this request uses the fixed field set.
void RequestSender::sendStockOptionalRequest(quint32 id, const VornData::ReqOptionalDynaInfo &req)
{
    if (!m_sendReady)
        return;
    send(id, kStockOptional, QuoteRequestBuilder::stockOptionalRequest(req));
}

void RequestSender::sendGetKLineRequest(quint32 id, const VornData::ReqKlineInfo &req)
{
    if (!m_sendReady)
        return;
    send(id, kGetKLine, QuoteRequestBuilder::kLineRequest(req));
}

void RequestSender::sendGetZhubiRequest(quint32 id, const VornData::ReqTickInfo &req)
{
    if (!m_sendReady)
        return;
    send(id, kGetZhubi, QuoteRequestBuilder::zhubiRequest(req));
}

void RequestSender::sendGetTimeKLineRequest(quint32 id, const VornData::ReqTimeKlineInfo &req)
{
    if (!m_sendReady)
        return;
    send(id, kGetTimeKLine, QuoteRequestBuilder::timeKLineRequest(req));
}

void RequestSender::sendGetStockRiseFallInfoRequest(quint32 id, const std::string &code)
{
    if (!m_sendReady)
        return;
    send(id, kGetStockRiseFallInfo, QuoteRequestBuilder::stockRiseFallInfoRequest(code));
}

void RequestSender::sendGetFenJiaRequest(quint32 id, const VornData::ReqPriceTickInfo &req)
{
    if (!m_sendReady)
        return;
    send(id, kGetFenJia, QuoteRequestBuilder::fenJiaRequest(req));
}

void RequestSender::sendYearFirstKLineRequest(quint32 id, const std::list<std::string> &codes)
{
    if (!m_sendReady)
        return;
    send(id, kYearFirstKLine, QuoteRequestBuilder::yearFirstKLineRequest(codes));
}

void RequestSender::sendQueryCodeRequest(quint32 id, const VornData::ReqQueryCode &req)
{
    if (!m_sendReady)
        return;
    send(id, kQueryCode, QuoteRequestBuilder::queryCodeRequest(req));
}

// K-line subscriptions do not go through m_subCounts; each call, subscribe or cancel, sends one
// item.
void RequestSender::sendKlinePublishRequest(quint32 id, const std::string &code, int klineType, int action)
{
    send(id, kPublish, QuoteRequestBuilder::klinePublishRequest(code, klineType, action));
}

void RequestSender::sendStockPublishRequest(quint32 id, const std::list<std::string> &codes, int action)
{
    // Tested before counting, so a dropped call leaves m_subCounts as it was.
    if (!m_sendReady)
        return;
    // An action other than kPublishSubscribe (1) is counted as a cancel. With a code held twice,
    // the first cancel takes 2 to 1 and gives an empty list; the second takes it to 0 and gives
    // the code back for sending.
    const std::list<std::string> items =
        action == kPublishSubscribe ? m_subCounts.subscribe(codes) : m_subCounts.cancel(codes);
    // There is nothing to tell the server: the codes are still held elsewhere, were not counted,
    // or the caller's list was empty.
    if (items.empty())
        return;
    // items is sent, not codes, so a cancel of two codes with one still held names only the other.
    send(id, kPublish, QuoteRequestBuilder::stockPublishRequest(items, action));
}

// --- money, bidding, abnormal movements, monitors ---------------------------

void RequestSender::sendMoneyOptionalRequest(quint32 id, const VornData::ReqOptionalFundInfo &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::MoneyOptionalRequest message;
    addCodes(req.codes, [&](const std::string &code) { message.add_stock_code(code); });
    // Defaults come from the money table, whose numbering differs from the quote one: type 1 is
    // the full record here and gives 0x0404001000401FFE.
    setMask(message.mutable_msg_mask(), req.mask, req.mask2, defaultMoneyMaskForRecordType(req.recordType));
    send(id, kMoneyOptional, message);
}

// index and count_range are sent as given; nothing is clamped here. The numbers for filter and
// sort_field pass through setEnum(), so values the schema does not know still get through.
void RequestSender::sendBatchGetMoneyRequest(quint32 id, const VornData::ReqBatchFundInfo &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::BatchGetMoneyRequest message;
    setEnum(message, "filter", req.filter);
    message.set_filter_detail(req.filterDetail);
    setEnum(message, "sort_field", req.sortField);
    message.set_is_desc(req.isDesc);
    message.set_index(req.index);
    message.set_count_range(req.count);
    setMask(message.mutable_msg_mask(), req.mask, req.mask2, defaultMoneyMaskForRecordType(req.recordType));
    send(id, kBatchGetMoney, message);
}

void RequestSender::sendBiddingOptionalRequest(quint32 id, const std::list<std::string> &codes)
{
    if (!m_sendReady)
        return;
    QuoteProto::BiddingOptionalRequest message;
    addCodes(codes, [&](const std::string &code) { message.add_stock_code(code); });
    send(id, kBiddingOptional, message);
}

// Takes the same four settings as the block request below; the message type and command 10012
// against 10014 keep them apart.
void RequestSender::sendBatchGetBiddingRequest(quint32 id, const VornData::ReqBatchBidding &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::BatchGetBiddingRequest message;
    setEnum(message, "sort_field", req.sortField);
    message.set_is_desc(req.isDesc);
    message.set_index(req.index);
    message.set_count_range(req.count);
    send(id, kBatchGetBidding, message);
}

void RequestSender::sendBatchGetBiddingBlockRequest(quint32 id, const VornData::ReqBatchBiddingBlock &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::BatchGetBiddingBlockRequest message;
    setEnum(message, "sort_field", req.sortField);
    message.set_is_desc(req.isDesc);
    message.set_index(req.index);
    message.set_count_range(req.count);
    send(id, kBatchGetBiddingBlock, message);
}

void RequestSender::sendGetBiddingQuoteKlineRequest(quint32 id, const std::string &code)
{
    if (!m_sendReady)
        return;
    QuoteProto::GetBiddingQuoteKlineRequest message;
    message.set_stock_code(code);
    send(id, kGetBiddingQuoteKline, message);
}

void RequestSender::sendBatchGetMoneyAbnormalRequest(quint32 id, const VornData::ReqBatchFundAbnormal &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::BatchGetMoneyAbnormalRequest message;
    setEnum(message, "type", req.type);
    setEnum(message, "sort_field", req.sortField);
    message.set_is_desc(req.isDesc);
    message.set_index(req.index);
    message.set_count_range(req.count);
    // The caller's value is sent as it stands: no default by record type and no mask2 apply here.
    message.mutable_msg_mask()->set_mask(req.mask);
    send(id, kBatchGetMoneyAbnormal, message);
}

void RequestSender::sendBlockMoneyAbnoramlRequest(quint32 id, const VornData::ReqBlockAbnormalInfo &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::BlockMoneyAbnoramlRequest message;
    message.set_block_code(req.blockCode);
    message.set_update_time(req.updateTime);
    message.set_count_range(req.count);
    message.set_is_desc(req.isDesc);
    send(id, kBlockMoneyAbnoraml, message);
}

void RequestSender::sendOptionalFundAbnormalRequest(quint32 id, const VornData::ReqOptionalFundAbnormal &req)
{
    if (!m_sendReady)
        return;
    // Same message type as in sendMoneyOptionalRequest(), so command code 10020 instead of 10007
    // is what marks this as the abnormal-movement request. msg_mask stays unset, and codes is the
    // only part of the record used.
    QuoteProto::MoneyOptionalRequest message;
    addCodes(req.codes, [&](const std::string &code) { message.add_stock_code(code); });
    send(id, kOptionalFundAbnormal, message);
}

void RequestSender::sendBatchShortMotionRequest(quint32 id, const VornData::ReqShortMotionInfo &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::BatchShortMotionRequest message;
    setEnum(message, "short_type", req.clientType);
    message.set_is_desc(req.isDesc);
    message.set_index(req.index);
    message.set_count_range(req.count);
    send(id, kBatchShortMotion, message);
}

void RequestSender::sendRFMonitorNumInfoOptionalRequest(quint32 id)
{
    if (!m_sendReady)
        return;
    send(id, kRFMonitorNumInfoOptional, QuoteProto::RFMonitorNumInfoOptionalRequest());
}

// The sort field is named sort_type here, not sort_field as in the batch requests above, and
// setEnum() needs that exact name.
void RequestSender::sendBatchRFMonitorRequest(quint32 id, const VornData::ReqBatchRfmInfo &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::BatchRFMonitorRequest message;
    setEnum(message, "m_type", req.monitorType);
    setEnum(message, "sort_type", req.sortType);
    message.set_is_desc(req.isDesc);
    message.set_index(req.index);
    message.set_count_range(req.count);
    send(id, kBatchRFMonitor, message);
}

void RequestSender::sendMoneyFieldLineRequest(quint32 id, const std::string &code)
{
    if (!m_sendReady)
        return;
    QuoteProto::MoneyFieldLineRequest message;
    message.set_stock_code(code);
    send(id, kMoneyFieldLine, message);
}

void RequestSender::sendMidAbnormalRequest(quint32 id, const VornData::ReqMidAbnormalInfo &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::MidAbnormalRequest message;
    // The casts match the message's unsigned fields; a negative number would wrap, -1 becoming
    // 4294967295.
    message.set_type(quint32(req.type));
    message.set_stock_code(req.stockCode);
    message.set_index(req.index);
    message.set_count(quint32(req.count));
    message.set_direction(quint32(req.direction));
    send(id, kMidAbnormal, message);
}

void RequestSender::sendBlockMoneyAbnormalPCRequest(quint32 id, const VornData::ReqAbnormalBlockInfo &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::BlockMoneyAbnormalPCRequest message;
    setEnum(message, "filter", req.filter);
    send(id, kBlockMoneyAbnormalPC, message);
}

// --- alerts and indicators ---------------------------------------------------

void RequestSender::sendWarnRequest(quint32 id, const VornData::WarnReqInfo &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::WarnRequest message;
    // One state covers the whole list, so items that need different states need separate calls. A
    // request with an empty list is still sent.
    message.set_state(req.state);
    for (const VornData::WarnItemInfo &info : req.items) {
        QuoteProto::WarnItem *item = message.add_stocks();
        item->set_stock_code(info.stockCode);
        item->set_warn_value(info.warnValue);
        // setEnum() takes the message base class, so it works on a nested item just as on the
        // request; both names are fields of WarnItem.
        setEnum(*item, "warn_direction", info.warnDirection);
        setEnum(*item, "warn_type", info.warnType);
    }
    send(id, kWarn, message);
}

void RequestSender::sendWarnQueryRequest(quint32 id, const quint64 &uid)
{
    if (!m_sendReady)
        return;
    QuoteProto::WarnQueryRequest message;
    // Taken from the argument and placed in the body. The uid that setUserId() stored in the pack
    // is separate, and the two are not compared.
    message.set_uid(uid);
    send(id, kWarnQuery, message);
}

// Names the stock only, with no direction or type. The table lists WarnResponse as its answer, as
// for sendWarnRequest() and sendMessageWarnRequest(), so the message type does not tell which of
// the three was answered.
void RequestSender::sendWarnDeleteByStockRequest(quint32 id, const std::string &code)
{
    if (!m_sendReady)
        return;
    QuoteProto::WarnDeleteByStockRequest message;
    message.set_stockcode(code);
    send(id, kWarnDeleteByStock, message);
}

void RequestSender::sendMessageWarnRequest(quint32 id, const VornData::MessageWarnReqInfo &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::MessageWarnRequest message;
    message.set_state(req.state);
    for (const VornData::MessageWarnItemInfo &info : req.items) {
        QuoteProto::MessageWarnItem *item = message.add_stocks();
        item->set_stock_code(info.stockCode);
        setEnum(*item, "warn_type", info.warnType);
    }
    send(id, kMessageWarn, message);
}

void RequestSender::sendWarnDoneQueryRequest(quint32 id, const VornData::ReqWarnDoneInfo &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::WarnDoneQueryRequest message;
    message.set_end(req.end);
    message.set_number(req.number);
    send(id, kWarnDoneQuery, message);
}

void RequestSender::sendWarnDoneQueryFlagRequest(quint32 id, const quint64 &uid)
{
    if (!m_sendReady)
        return;
    QuoteProto::WarnDoneQueryFlagRequest message;
    message.set_uid(uid);
    send(id, kWarnDoneQueryFlag, message);
}

void RequestSender::sendGetZhibiaoRequest(quint32 id, const VornData::ReqZhibiaoInfo &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::GetZhibiaoRequest message;
    message.set_stock_code(req.code);
    setEnum(message, "ztype", req.ztype);
    message.set_start_time(req.startTime);
    message.set_end_time(req.endTime);
    // The only command code taken from the caller. It is up to the record to name one between
    // kZhibiaoFirst and kZhibiaoLast; command 18003, for instance, goes out as 18003.
    send(id, quint16(req.command), message);
}

// --- stock selection, cost prices, chip distribution -------------------------

void RequestSender::sendBuySellRequestAdd(quint32 id, const QString &code)
{
    if (!m_sendReady)
        return;
    QuoteProto::BuySellRequestAdd message;
    // toStdString() encodes as UTF-8, which is what protobuf string fields expect.
    message.set_code(code.toStdString());
    send(id, kBuySellAdd, message);
}

// sendCostPriceVipRequest() takes the same three values; a record type, message and command
// (22022) of its own keep the two requests separate.
void RequestSender::sendCostPriceRequestAdd(quint32 id, const VornData::ReqCostPrice &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::CostPriceRequestAdd message;
    message.set_code(req.code);
    message.set_start_upserttime(req.startUpsertTime);
    message.set_end_upserttime(req.endUpsertTime);
    send(id, kCostPriceAdd, message);
}

void RequestSender::sendStockPoolsRequestAdd(quint32 id, const VornData::StockPoolsRequest &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::StockPoolsRequestAdd message;
    // Each of the four settings is optional and tested on its own. kUnsetUInt or empty text means
    // not given, and the field is then left out, so that it arrives as absent and not as a value.
    if (req.startDay != VornData::kUnsetUInt)
        message.set_start_day(req.startDay);
    if (req.endDay != VornData::kUnsetUInt)
        message.set_end_day(req.endDay);
    if (!req.stockCode.empty())
        message.set_stock_code(req.stockCode);
    if (!req.xuanguType.isEmpty())
        message.set_xuangutype(req.xuanguType.toStdString());
    send(id, kStockPoolsAdd, message);
}

void RequestSender::sendHotStockSelectToTalItemRequest(quint32 id)
{
    if (!m_sendReady)
        return;
    send(id, kHotStockSelectToTalItem, QuoteProto::HotStockSelectToTalItemRequest());
}

void RequestSender::sendHotStockSelectItemRequest(quint32 id, const QString &selectType)
{
    if (!m_sendReady)
        return;
    QuoteProto::HotStockSelectItemRequest message;
    message.set_select_type(selectType.toStdString());
    send(id, kHotStockSelectItem, message);
}

// Does the work for both argument orders. The first two parameters are swapped against the
// overload below; their types differ, so the compiler picks the right one.
void RequestSender::sendHotStockSelectStockRequest(const QString &selectType, quint32 id,
                                                   const QVector<QString> &blockCodes)
{
    if (!m_sendReady)
        return;
    QuoteProto::HotStockSelectStockRequest message;
    for (const QString &code : blockCodes)
        message.add_block_code(code.toStdString());
    message.set_select_type(selectType.toStdString());
    send(id, kHotStockSelectStock, message);
}

void RequestSender::sendHotStockSelectStockRequest(quint32 id, const QString &selectType,
                                                   const QVector<QString> &blockCodes)
{
    sendHotStockSelectStockRequest(selectType, id, blockCodes);
}

void RequestSender::sendJingXuanPoolsRequest(quint32 id)
{
    if (!m_sendReady)
        return;
    QuoteProto::JingXuanPoolsRequest message;
    // This message type serves three commands. Here tradingday is a fixed 0 and no pool type is
    // set.
    message.set_tradingday(0);
    send(id, kJingXuanPools, message);
}

void RequestSender::sendJingXuanPoolTradingDaysRequest(quint32 id, int poolType)
{
    if (!m_sendReady)
        return;
    QuoteProto::JingXuanPoolsRequest message;
    // A fixed 1, where sendJingXuanPoolStocksRequest() puts the caller's day in the same field.
    message.set_tradingday(1);
    message.set_xuangutype(poolType);
    send(id, kJingXuanPoolTradingDays, message);
}

void RequestSender::sendJingXuanPoolStocksRequest(quint32 id, int poolType, quint64 tradingDay)
{
    if (!m_sendReady)
        return;
    QuoteProto::JingXuanPoolsRequest message;
    // Keeps the low 32 bits and reads them as signed: 4294967301 (2^32 + 5) would become 5, while
    // numbers up to 2147483647 pass unchanged.
    message.set_tradingday(qint32(quint32(tradingDay & 0xFFFFFFFFu)));
    message.set_xuangutype(poolType);
    send(id, kJingXuanPoolStocks, message);
}

void RequestSender::sendCostPriceVipRequest(quint32 id, const VornData::ReqVipCostPrice &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::CostPriceVipRequest message;
    message.set_code(req.code);
    message.set_start_upserttime(req.startUpsertTime);
    message.set_end_upserttime(req.endUpsertTime);
    send(id, kCostPriceVip, message);
}

void RequestSender::sendGetCpgjRequest(quint32 id, const QString &code)
{
    if (!m_sendReady)
        return;
    QuoteProto::GetCpgjRequest message;
    message.set_stock_code(code.toStdString());
    send(id, kGetCpgj, message);
}

void RequestSender::sendGetSightingRequest(quint32 id, const QString &code)
{
    if (!m_sendReady)
        return;
    QuoteProto::GetSightingRequest message;
    message.set_stock_code(code.toStdString());
    send(id, kGetSighting, message);
}

void RequestSender::sendGetCbfbRequest(quint32 id, const VornData::ReqCbfbRequest &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::GetCbfbRequest message;
    message.set_stock_code(req.stockCode);
    message.set_starttime(req.startTime);
    message.set_count(req.count);
    message.set_desc(req.desc);
    send(id, kGetCbfb, message);
}

// Both days are sent whatever their value, unlike in sendStockPoolsRequestAdd(), where an unset
// day is left out.
void RequestSender::sendGetMoneyLineRequest(quint32 id, const VornData::ReqSlztFund &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::GetMoneyLineRequest message;
    message.set_stock_code(req.code);
    message.set_start_day(req.startDay);
    message.set_end_day(req.endDay);
    send(id, kGetMoneyLine, message);
}

void RequestSender::sendGetCbfbRequestNew(quint32 id, const VornData::ReqCbfbRequestEx &req)
{
    if (!m_sendReady)
        return;
    // The same for each request of this kind. sendGetCbfbRequest() sets neither req_type nor type,
    // but otherwise fills the same four fields.
    constexpr int kCbfbReqTypeNew = 1;
    QuoteProto::GetCbfbRequestNew message;
    setEnum(message, "type", req.type);
    message.set_stock_code(req.stockCode);
    message.set_starttime(req.startTime);
    message.set_count(req.count);
    message.set_desc(req.desc);
    message.set_req_type(kCbfbReqTypeNew);
    send(id, kGetCbfbNew, message);
}

// --- market figures, expert blocks, minute linkage, period blocks, money -----

void RequestSender::sendGetBaseConfigInfoRequest(quint32 id)
{
    if (!m_sendReady)
        return;
    // The table lists GetMarketSampleInfoResponse as the reply to this command, the message that
    // onGetMarketSampleInfo() parses.
    send(id, kGetBaseConfigInfo, QuoteProto::GetBaseConfigInfoRequest());
}

void RequestSender::sendGetMarketDetailInfoRequest(quint32 id, const VornData::GetMarketDetailInfoRequest &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::GetMarketDetailInfoRequest message;
    message.set_stockcode(req.stockCode);
    message.set_beforeday(req.beforeDay);
    send(id, kGetMarketDetailInfo, message);
}

// The record is accepted but not read, hence no parameter name, and the message goes out empty.
// The same holds for the FSLD, FSLDCC and period block requests further down.
void RequestSender::sendGetExpertBlockRequest(quint32 id, const VornData::GetExperBlockRequest &)
{
    if (!m_sendReady)
        return;
    send(id, kGetExpertBlock, QuoteProto::GetExpertBlockRequest());
}

void RequestSender::sendExpertBlockRankRequest(quint32 id, const VornData::ExpertBlockRankRequest &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::ExpertBlockRankRequest message;
    setEnum(message, "sort", req.sort);
    setEnum(message, "type", req.type);
    send(id, kExpertBlockRank, message);
}

void RequestSender::sendExpertBlockCycleRequest(quint32 id, const VornData::ExpertBlockCycleRequest &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::ExpertBlockCycleRequest message;
    setEnum(message, "type", req.type);
    send(id, kExpertBlockCycle, message);
}

void RequestSender::sendExpertBlockUpDownRequest(quint32 id, const VornData::ExpertBlockUpDownRequest &req)
{
    // Only blockCode is taken from the record; the overload below tests readiness and sends.
    sendExpertBlockUpDownRequest(id, req.blockCode);
}

void RequestSender::sendExpertBlockUpDownRequest(quint32 id, const QString &blockCode)
{
    if (!m_sendReady)
        return;
    QuoteProto::ExpertBlockUpDownRequest message;
    message.set_blockcode(blockCode.toStdString());
    send(id, kExpertBlockUpDown, message);
}

void RequestSender::sendExpertBlockInfoRequest(quint32 id, const VornData::ExpertBlockInfoRequest &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::ExpertBlockInfoRequest message;
    // Flags are appended in the caller's order, duplicates too. With none, the repeated field
    // stays empty and the request is still sent.
    for (int32_t flag : req.flags)
        addEnum(message, "flags", flag);
    setEnum(message, "sortType", req.sortType);
    message.set_desc(req.desc);
    send(id, kExpertBlockInfo, message);
}

void RequestSender::sendExpertBlockSpecialStockRequest(quint32 id,
                                                       const VornData::ExpertBlockSpecialStockRequset &req)
{
    sendExpertBlockSpecialStockRequest(id, req.blockCode);
}

void RequestSender::sendExpertBlockSpecialStockRequest(quint32 id, const QString &blockCode)
{
    if (!m_sendReady)
        return;
    QuoteProto::ExpertBlockSpecialStockRequest message;
    message.set_blockcode(blockCode.toStdString());
    send(id, kExpertBlockSpecialStock, message);
}

void RequestSender::sendExpertBlockMotionRequest(quint32 id, const VornData::ExpertBlockMotionRequest &req)
{
    if (!m_sendReady)
        return;
    QuoteProto::ExpertBlockMotionRequest message;
    message.set_index(req.index);
    message.set_count(req.count);
    message.set_desc(req.desc);
    send(id, kExpertBlockMotion, message);
}

void RequestSender::sendPressureLineRequest(quint32 id, const VornData::PressureLineRequest &req)
{
    // Readiness is left to the overload called, so it is tested once per request.
    sendPressureLineRequest(id, req.blockCode);
}

void RequestSender::sendPressureLineRequest(quint32 id, const QString &blockCode)
{
    if (!m_sendReady)
        return;
    QuoteProto::PressureLineRequest message;
    message.set_blockcode(blockCode.toStdString());
    send(id, kPressureLine, message);
}

void RequestSender::sendGetFSLDRequest(quint32 id, const VornData::GetFSLDRequest &)
{
    if (!m_sendReady)
        return;
    send(id, kGetFSLD, QuoteProto::GetFSLDRequest());
}

void RequestSender::sendGetFSLDCCRequest(quint32 id, const VornData::GetFSLDCCRequest &)
{
    if (!m_sendReady)
        return;
    send(id, kGetFSLDCC, QuoteProto::GetFSLDCCRequest());
}

void RequestSender::sendVornTimerPeriodBlockRequest(quint32 id, const VornData::PeriodBlockRequest &)
{
    if (!m_sendReady)
        return;
    send(id, kVornTimerPeriodBlock, QuoteProto::VornTimerPeriodBlockRequest());
}

void RequestSender::sendGetVornMarketMoneyRequest(quint32 id, const VornData::VornFundRequest &req)
{
    // The overload below sets the field, tests readiness and sends, so changes to this request
    // belong there.
    sendGetVornMarketMoneyRequest(id, req.stockCode);
}

void RequestSender::sendGetVornMarketMoneyRequest(quint32 id, const QString &stockCode)
{
    if (!m_sendReady)
        return;
    QuoteProto::GetVornMarketMoneyRequest message;
    message.set_stockcode(stockCode.toStdString());
    send(id, kGetVornMarketMoney, message);
}

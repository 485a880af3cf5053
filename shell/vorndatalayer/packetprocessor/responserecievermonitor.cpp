// Replies of the market monitors: limit-up/limit-down lists and counts, plate
// rise-fall distribution, short motions, position changes, market detail and
// samples, minute linkage, indicators and pressure lines.
#include "packetprocessor/responsereciever.h"

#include "converter/monitorconverter.h"
#include "datacontroller/extrequeststore.h"
#include "log/vornlog.h"
#include "requestsender/commandtable.h"

#include "expert_block.pb.h"
#include "fsld.pb.h"
#include "rise_fall_monitor.pb.h"
#include "short_motion.pb.h"
#include "stock_basinfo.pb.h"
#include "zhibiao.pb.h"

using namespace QuoteCommand;

namespace {

const QString kLogCategory = QStringLiteral("DataLayerLOG");
const QString kError = QStringLiteral("ERROR");

// Keeps the reply's return code and text; a body that does not parse leaves an
// empty message and the bad-reply code, so it never passes for success.
template <typename Message>
void parseMonitorReply(ResponseReciever &reciever, quint16 cmd, quint32 id, const QByteArray &body,
                       Message &message)
{
    if (!message.ParsePartialFromArray(body.constData(), body.size())) {
        message.Clear();
        reciever.m_errCode = ResponseReciever::kErrorBadReply;
        reciever.m_errString = "unreadable reply to command " + std::to_string(cmd);
        VornLog::Instance().LogInfo(kLogCategory, kError, "%s, id = %u.", reciever.m_errString.c_str(), id);
        return;
    }
    reciever.m_errCode = message.ret().err_code();
    reciever.m_errString = message.ret().err_msg();
}

template <typename Slot, typename... Args>
void deliverMonitor(const Slot &slot, Args &&...args)
{
    if (slot)
        slot(std::forward<Args>(args)...);
}

} // namespace

void ResponseReciever::onGetStockRiseFallInfo(const Pack_ &pack)
{
    QuoteProto::GetStockRiseFallInfoResponse message;
    parseMonitorReply(*this, pack.cmd, pack.seq, pack.body, message);
    VornData::StockRiseFallInfo info;
    convertStockRiseFallInfo(message.info(), info);
    deliverMonitor(m_recvCallBack.recvRiseFallInfo, pack.seq, info);
}

void ResponseReciever::onBatchShortMotion(const Pack_ &pack)
{
    QuoteProto::BatchShortMotionResponse message;
    parseMonitorReply(*this, pack.cmd, pack.seq, pack.body, message);
    VornData::ShortMotionInfo info;
    info.totalCount = message.total_cnt();
    info.items.resize(message.stk_size());
    for (int i = 0; i < message.stk_size(); ++i)
        convertShortMotionMsg(message.stk(i), info.items[i]);
    deliverMonitor(m_recvCallBack.recvShortMotionInfo, pack.seq, info);
}

void ResponseReciever::onRFMonitorNumInfo(const Pack_ &pack)
{
    QuoteProto::RFMonitorNumInfoOptionalResponse message;
    parseMonitorReply(*this, pack.cmd, pack.seq, pack.body, message);
    VornData::RiseFallMonitorNumInfo info;
    convertRiseFallMonitorNum(message.msg(), info);
    deliverMonitor(m_recvCallBack.recvRfmNumInfo, pack.seq, info);
}

void ResponseReciever::onBatchRFMonitor(const Pack_ &pack)
{
    QuoteProto::BatchRFMonitorResponse message;
    parseMonitorReply(*this, pack.cmd, pack.seq, pack.body, message);
    VornData::RiseFallMonitorInfo info;
    info.totalCount = message.total_cnt();
    info.items.resize(message.stk_size());
    for (int i = 0; i < message.stk_size(); ++i)
        convertRateMsg(message.stk(i), info.items[i]);
    deliverMonitor(m_recvCallBack.recvRiseFallMonitorInfo, pack.seq, info);
}

void ResponseReciever::onGetMarketSampleInfo(const Pack_ &pack)
{
    QuoteProto::GetMarketSampleInfoResponse message;
    parseMonitorReply(*this, pack.cmd, pack.seq, pack.body, message);
    VornData::MarketSampleInfoResponse info;
    convertMarketSampleInfo(message, info);
    deliverMonitor(m_recvCallBack.recvMarketSampleInfo, pack.seq, info);
}

void ResponseReciever::onGetMarketDetailInfo(const Pack_ &pack)
{
    QuoteProto::GetMarketDetailInfoResponse message;
    parseMonitorReply(*this, pack.cmd, pack.seq, pack.body, message);
    VornData::MarketDetailInfo info;
    convertMarketDetailInfo(message, info);
    if (m_extRequestStore)
        m_extRequestStore->deliver(pack.seq, info);
}


// Replies of the market monitors: limit-up/limit-down lists and counts, plate
// rise-fall distribution, short motions, position changes, market detail and
// samples, minute linkage, indicators and pressure lines.
#include "packetprocessor/responsereciever.h"

#include "converter/monitorconverter.h"
#include "datacontroller/extrequeststore.h"
#include "log/vornlog.h"
#include "packetprocessor/replyparsing.h"
#include "requestsender/commandtable.h"

#include "expert_block.pb.h"
#include "fsld.pb.h"
#include "rise_fall_monitor.pb.h"
#include "short_motion.pb.h"
#include "stock_basinfo.pb.h"
#include "zhibiao.pb.h"

using namespace QuoteCommand;

using namespace ReplyParsing;

// Only the nested info part of the reply is converted. It is handed on with pack.seq, the field
// that RequestSender::send() fills with the request id.
void ResponseReciever::onGetStockRiseFallInfo(const Pack_ &pack)
{
    QuoteProto::GetStockRiseFallInfoResponse message;
    parseReplyBody(*this, pack.cmd, pack.seq, pack.body, message);
    VornData::StockRiseFallInfo info;
    convertStockRiseFallInfo(message.info(), info);
    deliverToSlot(m_recvCallBack.recvRiseFallInfo, pack.seq, info);
}

// totalCount is the server's own total_cnt and not the length of the list: a reply with 2 entries
// and a total of 300 gives 2 items and totalCount 300.
void ResponseReciever::onBatchShortMotion(const Pack_ &pack)
{
    QuoteProto::BatchShortMotionResponse message;
    parseReplyBody(*this, pack.cmd, pack.seq, pack.body, message);
    VornData::ShortMotionInfo info;
    info.totalCount = message.total_cnt();
    // Sized before the loop because the converter writes into items[i] in place. An empty list
    // leaves items empty and is still delivered.
    info.items.resize(message.stk_size());
    for (int i = 0; i < message.stk_size(); ++i)
        convertShortMotionMsg(message.stk(i), info.items[i]);
    deliverToSlot(m_recvCallBack.recvShortMotionInfo, pack.seq, info);
}

void ResponseReciever::onRFMonitorNumInfo(const Pack_ &pack)
{
    QuoteProto::RFMonitorNumInfoOptionalResponse message;
    parseReplyBody(*this, pack.cmd, pack.seq, pack.body, message);
    VornData::RiseFallMonitorNumInfo info;
    convertRiseFallMonitorNum(message.msg(), info);
    deliverToSlot(m_recvCallBack.recvRfmNumInfo, pack.seq, info);
}

void ResponseReciever::onBatchRFMonitor(const Pack_ &pack)
{
    QuoteProto::BatchRFMonitorResponse message;
    parseReplyBody(*this, pack.cmd, pack.seq, pack.body, message);
    VornData::RiseFallMonitorInfo info;
    info.totalCount = message.total_cnt();
    // Entry i of the reply becomes items[i], so the server's order is kept.
    info.items.resize(message.stk_size());
    for (int i = 0; i < message.stk_size(); ++i)
        convertRateMsg(message.stk(i), info.items[i]);
    deliverToSlot(m_recvCallBack.recvRiseFallMonitorInfo, pack.seq, info);
}

// quoteCommandTable() lists this reply for kGetBaseConfigInfo (10035), so the request it answers
// has a different name. The converter takes the whole message, not one nested part.
void ResponseReciever::onGetMarketSampleInfo(const Pack_ &pack)
{
    QuoteProto::GetMarketSampleInfoResponse message;
    parseReplyBody(*this, pack.cmd, pack.seq, pack.body, message);
    VornData::MarketSampleInfoResponse info;
    convertMarketSampleInfo(message, info);
    deliverToSlot(m_recvCallBack.recvMarketSampleInfo, pack.seq, info);
}

// Unlike the handlers above, this one gives its result to m_extRequestStore under pack.seq and not
// to a member of m_recvCallBack.
void ResponseReciever::onGetMarketDetailInfo(const Pack_ &pack)
{
    QuoteProto::GetMarketDetailInfoResponse message;
    parseReplyBody(*this, pack.cmd, pack.seq, pack.body, message);
    VornData::MarketDetailInfo info;
    convertMarketDetailInfo(message, info);
    // Without a store the converted reply is dropped silently.
    if (m_extRequestStore)
        m_extRequestStore->deliver(pack.seq, info);
}


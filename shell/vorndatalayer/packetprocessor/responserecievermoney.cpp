// Replies of money flows, the call auction and abnormal movements.
#include "responsereciever.h"

#include "converter/klineconverter.h"
#include "converter/moneyconverter.h"
#include "converter/quoteconverter.h"
#include "datacontroller/extrequeststore.h"
#include "log/vornlog.h"
#include "packetprocessor/replyparsing.h"
#include "requestsender/commandtable.h"

#include "bidding.pb.h"
#include "mid_abnormal.pb.h"
#include "stock_basinfo.pb.h"

using namespace QuoteCommand;

using namespace ReplyParsing;

namespace {


// Serves both money replies, which are separate message types with the same repeated stk field.
// Any reply type with stk_size() and stk(i) of a row the converter accepts will fit.
template <typename Reply>
QVector<VornData::Str_MoneyMsg> moneyRows(const Reply &message)
{
    // Sized up front, so that each row is filled in place and keeps the server's order: a stk_size
    // of 3 gives rows 0 to 2, and an empty message gives an empty vector.
    QVector<VornData::Str_MoneyMsg> rows(message.stk_size());
    for (int i = 0; i < message.stk_size(); ++i)
        convertMoneyMsgToStrMoneyMsg(rows[i], message.stk(i));
    return rows;
}

// Fills the items only. totalCount is left to the caller, because the two bidding replies get it
// from different places.
template <typename Reply>
VornData::BiddingInfo biddingRows(const Reply &message)
{
    VornData::BiddingInfo info;
    info.items.resize(message.stk_size());
    for (int i = 0; i < message.stk_size(); ++i)
        convertBidClientMsgToBidding(info.items[i], message.stk(i));
    return info;
}

// As in biddingRows, the caller must still set totalCount before delivery.
template <typename Reply>
VornData::BiddingBlockInfo biddingBlockRows(const Reply &message)
{
    VornData::BiddingBlockInfo info;
    info.items.resize(message.stk_size());
    for (int i = 0; i < message.stk_size(); ++i)
        convertBidBlockMsgToBiddingBlock(info.items[i], message.stk(i));
    return info;
}

// Shared by the two fund abnormal replies; totalCount is again the caller's part.
template <typename Reply>
VornData::FundAbnormalInfo fundAbnormalRows(const Reply &message)
{
    VornData::FundAbnormalInfo info;
    info.items.resize(message.stk_size());
    for (int i = 0; i < message.stk_size(); ++i)
        convertFundAbnormalMsg(info.items[i], message.stk(i));
    return info;
}

} // namespace

// Shares the recvStockMoney slot with onBatchGetMoney. The rows look the same from either reply,
// so the receiver tells them apart by the id.
void ResponseReciever::onMoneyOptional(const Pack_ &pack)
{
    QuoteProto::MoneyOptionalResponse message;
    parseReplyBody(*this, pack.cmd, pack.seq, pack.body, message);
    deliverToSlot(m_recvCallBack.recvStockMoney, pack.seq, moneyRows(message));
}

void ResponseReciever::onBatchGetMoney(const Pack_ &pack)
{
    QuoteProto::BatchGetMoneyResponse message;
    parseReplyBody(*this, pack.cmd, pack.seq, pack.body, message);
    deliverToSlot(m_recvCallBack.recvStockMoney, pack.seq, moneyRows(message));
}

void ResponseReciever::onBiddingOptional(const Pack_ &pack)
{
    QuoteProto::BiddingOptionalResponse message;
    parseReplyBody(*this, pack.cmd, pack.seq, pack.body, message);
    VornData::BiddingInfo info = biddingRows(message);
    // This total is the number of rows just received, so 12 rows give a totalCount of 12, and a
    // body that does not parse gives 0.
    info.totalCount = info.items.size();
    deliverToSlot(m_recvCallBack.recvBiddingInfo, pack.seq, info);
}

void ResponseReciever::onBatchGetBidding(const Pack_ &pack)
{
    QuoteProto::BatchGetBiddingResponse message;
    parseReplyBody(*this, pack.cmd, pack.seq, pack.body, message);
    VornData::BiddingInfo info = biddingRows(message);
    // Here the total is the server's own figure and may differ from the rows in this reply: 50
    // rows with a total_cnt of 300 give 50 items and a totalCount of 300.
    info.totalCount = message.total_cnt();
    deliverToSlot(m_recvCallBack.recvBiddingInfo, pack.seq, info);
}

void ResponseReciever::onBiddingBlockOptional(const Pack_ &pack)
{
    QuoteProto::BiddingBlockOptionalResponse message;
    parseReplyBody(*this, pack.cmd, pack.seq, pack.body, message);
    VornData::BiddingBlockInfo info = biddingBlockRows(message);
    // The total stays 0 even when rows are present, so a receiver must take the number of rows
    // from items and not read 0 as an empty reply.
    info.totalCount = 0;
    deliverToSlot(m_recvCallBack.recvBiddingBlockInfo, pack.seq, info);
}

void ResponseReciever::onBatchGetBiddingBlock(const Pack_ &pack)
{
    QuoteProto::BatchGetBiddingBlockResponse message;
    parseReplyBody(*this, pack.cmd, pack.seq, pack.body, message);
    VornData::BiddingBlockInfo info = biddingBlockRows(message);
    // Sets the server's total on the slot that onBiddingBlockOptional also uses, so the meaning of
    // totalCount there depends on which request the id belongs to.
    info.totalCount = message.total_cnt();
    deliverToSlot(m_recvCallBack.recvBiddingBlockInfo, pack.seq, info);
}

void ResponseReciever::onBatchGetMoneyAbnormal(const Pack_ &pack)
{
    QuoteProto::BatchGetMoneyAbnormalResponse message;
    parseReplyBody(*this, pack.cmd, pack.seq, pack.body, message);
    VornData::FundAbnormalInfo info = fundAbnormalRows(message);
    // Taken from the server, not from the rows, as for the batch bidding reply.
    info.totalCount = message.total_cnt();
    deliverToSlot(m_recvCallBack.recvFundAbnormalInfo, pack.seq, info);
}

void ResponseReciever::onOptionalFundAbnormal(const Pack_ &pack)
{
    QuoteProto::MoneyAbnormalOptionalResponse message;
    parseReplyBody(*this, pack.cmd, pack.seq, pack.body, message);
    VornData::FundAbnormalInfo info = fundAbnormalRows(message);
    // Counts the received rows. It has to follow fundAbnormalRows, which fills the items that are
    // counted.
    info.totalCount = info.items.size();
    deliverToSlot(m_recvCallBack.recvFundAbnormalInfo, pack.seq, info);
}

void ResponseReciever::onBlockMoneyAbnoraml(const Pack_ &pack)
{
    QuoteProto::BlockMoneyAbnoramlResponse message;
    parseReplyBody(*this, pack.cmd, pack.seq, pack.body, message);
    VornData::BlockAbnormalInfo info;
    // Resized before the loop because the converter writes into existing elements; indexing past
    // the end of the vector would be invalid.
    info.blocks.resize(message.blocks_size());
    for (int i = 0; i < message.blocks_size(); ++i)
        convertBlockFundAbnormalItem(info.blocks[i], message.blocks(i));
    // Equals the number of blocks in this reply, so it is 0 when the body does not parse.
    info.blockCount = info.blocks.size();
    deliverToSlot(m_recvCallBack.recvBlockAbnormalInfo, pack.seq, info);
}

// Takes only an id and a body, so the command for the parse is the constant and not the pack's.
// The return code is not passed to the slot and must be read from m_errCode.
void ResponseReciever::handleMoneyFieldLineResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::MoneyFieldLineResponse message;
    parseReplyBody(*this, kMoneyFieldLine, id, body, message);
    deliverToSlot(m_recvCallBack.recvIncDecPosInfo, id, incDecPositionsFromReply(message));
}

void ResponseReciever::handleMidAbnormalResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::MidAbnormalResponse message;
    parseReplyBody(*this, kMidAbnormal, id, body, message);
    deliverToSlot(m_recvCallBack.recvMidAbnormalInfo, id, midAbnormalInfoFromReply(message));
}

void ResponseReciever::handleBlockMoneyAbnormalPCResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::BlockMoneyAbnormalPCResponse message;
    parseReplyBody(*this, kBlockMoneyAbnormalPC, id, body, message);
    // The slot takes a plain vector with no record around it, so neither a total nor a return code
    // goes along with the blocks.
    QVector<VornData::Block> blocks(message.blocks_size());
    for (int i = 0; i < message.blocks_size(); ++i)
        convertStockMsgToBlock(blocks[i], message.blocks(i));
    deliverToSlot(m_recvCallBack.recvAbnormalBlockInfo, id, blocks);
}

// Unpacks the frame for the public handler: the pack's seq becomes the id that the slot receives.
void ResponseReciever::onMoneyFieldLine(const Pack_ &pack)
{
    handleMoneyFieldLineResponse(pack.seq, pack.body);
}

void ResponseReciever::onMidAbnormal(const Pack_ &pack)
{
    handleMidAbnormalResponse(pack.seq, pack.body);
}

void ResponseReciever::onBlockMoneyAbnormalPC(const Pack_ &pack)
{
    handleBlockMoneyAbnormalPCResponse(pack.seq, pack.body);
}

void ResponseReciever::onGetVornMarketMoney(const Pack_ &pack)
{
    QuoteProto::GetVornMarketMoneyResponse message;
    parseReplyBody(*this, pack.cmd, pack.seq, pack.body, message);
    // Filled by the converter, whose output argument comes first, as with the row converters
    // above.
    VornData::VornFundResponse fund;
    convertVornMarketMoney(fund, message);
    // This fund record goes to the extended request store and not to a slot. Without a store it is
    // dropped, though the parse has already updated m_errCode and m_errString.
    if (m_extRequestStore)
        m_extRequestStore->deliver(pack.seq, fund);
}

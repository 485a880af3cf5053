// Replies of chip distribution, fund lines, expert plates, plate rotation and
// period plates.
#include "packetprocessor/responsereciever.h"

#include "converter/chipconverter.h"
#include "converter/expertblockconverter.h"
#include "datacontroller/extrequeststore.h"
#include "log/vornlog.h"
#include "packetprocessor/replyparsing.h"
#include "requestsender/commandtable.h"

#include "cost_winner.pb.h"
#include "expert_block.pb.h"
#include "fsld.pb.h"
#include "money_line.pb.h"

using namespace QuoteCommand;

using namespace ReplyParsing;

namespace {

// Converts a reply of the extended store's families and delivers it there.
template <typename Message, typename Record, typename Convert>
void deliverExt(ResponseReciever &reciever, const Pack_ &pack, Convert convert)
{
    // A fresh message for each reply, so a body that does not parse cannot leave rows of an
    // earlier reply behind.
    Message message;
    // The command comes from the pack, so one template serves every row that uses it. This also
    // stores the return code and text, even when no store is set to take the record.
    parseReplyBody(reciever, pack.cmd, pack.seq, pack.body, message);
    // The converter fills this record by reference. After a failed parse it works on an empty
    // message, and the result is still delivered, so that the request with this id gets an answer.
    Record record;
    convert(message, record);
    // The store is null until setExtRequestStore() is called; until then the converted record is
    // dropped.
    if (ExtRequestStore *store = reciever.extRequestStore())
        store->deliver(pack.seq, record);
}

} // namespace

// This record carries its own return code and text, so the converter is given both members. They
// must be read after the parse, which sets them for this reply.
void ResponseReciever::handleGetCbfbResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::GetCbfbResponse message;
    parseReplyBody(*this, kGetCbfb, id, body, message);
    VornData::ReqCbfbResponse record = chipDistributionFromReply(message, m_errCode, m_errString);
    // The slot may be unset, so it is tested before the call. The parse above has updated
    // m_errCode either way.
    if (m_recvCallBack.recvChipDistributionInfo)
        m_recvCallBack.recvChipDistributionInfo(id, record);
}

void ResponseReciever::handleGetMoneyLineResponse(quint32 id, const QByteArray &body)
{
    QuoteProto::GetMoneyLineResponse message;
    parseReplyBody(*this, kGetMoneyLine, id, body, message);
    // The conversion sits inside the call, so its cost is saved when nobody has set the slot.
    if (m_recvCallBack.recvSlztInfo)
        m_recvCallBack.recvSlztInfo(id, fundLinesFromReply(message));
}

// Unlike handleGetCbfbResponse, this reply goes to the extended request store and not to a slot of
// the callback table. The code and text still travel inside the record.
void ResponseReciever::handleGetCbfbResponseNew(quint32 id, const QByteArray &body)
{
    QuoteProto::GetCbfbResponseNew message;
    parseReplyBody(*this, kGetCbfbNew, id, body, message);
    const VornData::ReqCbfbResponseEx record = chipDistributionExFromReply(message, m_errCode, m_errString);
    if (m_extRequestStore)
        m_extRequestStore->deliver(id, record);
}

// Adapts the pack to the id and body form of the public handler. pack.cmd is dropped, because that
// handler names its own command constant.
void ResponseReciever::onGetCbfb(const Pack_ &pack)
{
    handleGetCbfbResponse(pack.seq, pack.body);
}

void ResponseReciever::onGetMoneyLine(const Pack_ &pack)
{
    handleGetMoneyLineResponse(pack.seq, pack.body);
}

// Leads to the store, whereas onGetCbfb leads to the callback table; the two replies have
// different message and record types.
void ResponseReciever::onGetCbfbNew(const Pack_ &pack)
{
    handleGetCbfbResponseNew(pack.seq, pack.body);
}

// The message and record types are named here, and the type of the converter is deduced from the
// lambda. Each expert plate handler below differs only in these three choices.
void ResponseReciever::onGetExpertBlock(const Pack_ &pack)
{
    deliverExt<QuoteProto::GetExpertBlockResponse, VornData::GetExpertBlockResponse>(
        *this, pack, [](const auto &m, auto &r) { convertGetExpertBlock(m, r); });
}

void ResponseReciever::onExpertBlockRank(const Pack_ &pack)
{
    deliverExt<QuoteProto::ExpertBlockRankResponse, VornData::ExpertBlockRankResponse>(
        *this, pack, [](const auto &m, auto &r) { convertExpertBlockRank(m, r); });
}

void ResponseReciever::onExpertBlockCycle(const Pack_ &pack)
{
    deliverExt<QuoteProto::ExpertBlockCycleResponse, VornData::ExpertBlockCycleResponse>(
        *this, pack, [](const auto &m, auto &r) { convertExpertBlockCycle(m, r); });
}

void ResponseReciever::onExpertBlockUpDown(const Pack_ &pack)
{
    deliverExt<QuoteProto::ExpertBlockUpDownResponse, VornData::ExpertBlockUpDownResponse>(
        *this, pack, [](const auto &m, auto &r) { convertExpertBlockUpDown(m, r); });
}

void ResponseReciever::onExpertBlockInfo(const Pack_ &pack)
{
    deliverExt<QuoteProto::ExpertBlockInfoResponse, VornData::ExpertBlockInfoResponse>(
        *this, pack, [](const auto &m, auto &r) { convertExpertBlockInfo(m, r); });
}

// The record type is ExpertBlockSpecialStockInfo, which does not follow the name of the reply as
// its neighbours do.
void ResponseReciever::onExpertBlockSpecialStock(const Pack_ &pack)
{
    deliverExt<QuoteProto::ExpertBlockSpecialStockResponse, VornData::ExpertBlockSpecialStockInfo>(
        *this, pack, [](const auto &m, auto &r) { convertExpertBlockSpecialStock(m, r); });
}

void ResponseReciever::onExpertBlockMotion(const Pack_ &pack)
{
    deliverExt<QuoteProto::ExpertBlockMotionResponse, VornData::ExpertBlockMotionResponse>(
        *this, pack, [](const auto &m, auto &r) { convertExpertBlockMotion(m, r); });
}

void ResponseReciever::onPressureLine(const Pack_ &pack)
{
    deliverExt<QuoteProto::PressureLineResponse, VornData::PressureLineResponse>(
        *this, pack, [](const auto &m, auto &r) { convertPressureLine(m, r); });
}

// convertFsldRows accepts two message types, so its bare name could not be deduced as a template
// argument. The lambda settles the choice once the message type is known.
void ResponseReciever::onGetFSLD(const Pack_ &pack)
{
    deliverExt<QuoteProto::GetFSLDResponse, QVector<VornData::MinLinkageIndustryRows>>(
        *this, pack, [](const auto &m, auto &r) { convertFsldRows(m, r); });
}

// Both FSLD replies end up as the same vector type, so the record's type cannot tell them apart at
// the store; the id has to.
void ResponseReciever::onGetFSLDCC(const Pack_ &pack)
{
    deliverExt<QuoteProto::GetFSLDCCResponse, QVector<VornData::MinLinkageIndustryRows>>(
        *this, pack, [](const auto &m, auto &r) { convertFsldRows(m, r); });
}

// The id alone ties the period plates to their request, as no return code is passed to the store
// beside the record.
void ResponseReciever::onVornTimerPeriodBlock(const Pack_ &pack)
{
    deliverExt<QuoteProto::VornTimerPeriodBlockResponse, VornData::PeriodBlockResponse>(
        *this, pack, [](const auto &m, auto &r) { convertPeriodBlocks(m, r); });
}

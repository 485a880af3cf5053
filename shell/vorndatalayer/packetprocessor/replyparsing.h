#pragma once

#include "converter/streamedquoterows.h"
#include "log/vornlog.h"
#include "packetprocessor/responsereciever.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <utility>

// Shared by the reply handlers of every family.
namespace ReplyParsing {

// Keeps the reply's return code and text in the dispatcher; a body that does
// not parse leaves an empty message and kErrorBadReply, so it never passes for
// success.
template <typename Message>
void keepParseResult(ResponseReciever &reciever, bool parsed, quint16 cmd, quint32 id, Message &message)
{
    if (!parsed) {
        message.Clear();
        reciever.m_errCode = ResponseReciever::kErrorBadReply;
        reciever.m_errString = "unreadable reply to command " + std::to_string(cmd);
        VornLog::Instance().LogInfo(QStringLiteral("DataLayerLOG"), QStringLiteral("ERROR"), "%s, id = %u.",
                                    reciever.m_errString.c_str(), id);
        return;
    }
    reciever.m_errCode = message.ret().err_code();
    reciever.m_errString = message.ret().err_msg();
}

template <typename Message>
void parseReplyBody(ResponseReciever &reciever, quint16 cmd, quint32 id, const QByteArray &body, Message &message)
{
    keepParseResult(reciever, message.ParsePartialFromArray(body.constData(), body.size()), cmd, id, message);
}

// The same for a reply whose field rowField repeats quote rows: they come as
// records, no records on a body that does not parse, and the rest of the reply
// in message.
template <typename Message>
void parseQuoteRows(ResponseReciever &reciever, quint16 cmd, quint32 id, const QByteArray &body, int rowField,
                    Message &message, QVector<VornData::Str_Stock> &quotes)
{
    keepParseResult(reciever, strStocksFromReply(body.constData(), body.size(), rowField, message, quotes), cmd, id,
                    message);
}

// Calls a receive slot if one is bound; a partly filled table must not crash.
template <typename Slot, typename... Args>
void deliverToSlot(const Slot &slot, Args &&...args)
{
    if (slot)
        slot(std::forward<Args>(args)...);
}

} // namespace ReplyParsing

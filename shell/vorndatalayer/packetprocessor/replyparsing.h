#pragma once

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
void parseReplyBody(ResponseReciever &reciever, quint16 cmd, quint32 id, const QByteArray &body, Message &message)
{
    if (!message.ParsePartialFromArray(body.constData(), body.size())) {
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

// Calls a receive slot if one is bound; a partly filled table must not crash.
template <typename Slot, typename... Args>
void deliverToSlot(const Slot &slot, Args &&...args)
{
    if (slot)
        slot(std::forward<Args>(args)...);
}

} // namespace ReplyParsing

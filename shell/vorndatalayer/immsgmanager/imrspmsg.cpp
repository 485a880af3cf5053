#include "imrspmsg.h"

IMRspMsg::IMRspMsg(QObject *parent)
    : QObject(parent)
{
}

IMRspMsg::~IMRspMsg() = default;

bool IMRspMsg::isChatCommand(quint16 cmd)
{
    return (cmd >= kChatFirst && cmd <= kChatLast) || (cmd >= kChatSecondFirst && cmd <= kChatSecondLast);
}

void IMRspMsg::dispatchResponse(const Pack_ &pack)
{
    if (isChatCommand(pack.cmd))
        emit chatResponse(pack);
}

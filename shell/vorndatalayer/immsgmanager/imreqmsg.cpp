/*
 * Keeps one frame, with connection type and user id filled in ahead of time, and rewrites its
 * command, id and body for each request before passing it to the connection.
 */
#include "imreqmsg.h"

#include "clientsocket/packctrl.h"
#include "immsgmanager/imrspmsg.h"
#include "vorncfg.h"

#include <google/protobuf/message_lite.h>

IMReqMsg::IMReqMsg(QObject *parent)
    : QObject(parent)
{
    m_pack.connectType = quint8(Vorncfg::getInstance()->getQuoteConnectType());
}

IMReqMsg::~IMReqMsg() = default;

void IMReqMsg::setPackCtrl(PackCtrl *ctrl)
{
    m_ctrl = ctrl;
}

void IMReqMsg::setSendReady(bool ready)
{
    const bool lost = m_sendReady && !ready;
    // Stored before the signal, so a slot that sends again from linkLost is refused instead of
    // writing on the lost link.
    m_sendReady = ready;
    if (lost)
        emit linkLost();
}

void IMReqMsg::setUserId(quint64 uid)
{
    m_pack.uid = uid;
}

bool IMReqMsg::sendRequest(quint32 id, quint16 cmd, const google::protobuf::MessageLite &message)
{
    if (!m_sendReady || !m_ctrl || !IMRspMsg::isChatCommand(cmd))
        return false;
    m_pack.cmd = cmd;
    m_pack.seq = id;
    std::string body;
    message.SerializePartialToString(&body);
    m_pack.body = QByteArray(body.data(), int(body.size()));
    m_ctrl->sendPack(m_pack);
    return true;
}

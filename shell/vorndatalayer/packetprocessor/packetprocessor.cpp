/*
 * Wires one connection to its users: frames go from PackCtrl through the packet handler to
 * ResponseReciever, while ready changes and errors come back as direct signals. msgArrived() feeds
 * a frame into the same dispatcher by hand. The wiring has to exist before logIn() opens the
 * connection.
 */
#include "packetprocessor.h"

#include "clientsocket/packctrl.h"
#include "immsgmanager/imreqmsg.h"
#include "packetprocessor/responsereciever.h"
#include "requestsender/requestsender.h"
#include "vorncfg.h"

PacketProcessor::PacketProcessor(std::function<void(bool)> netReady, QObject *parent)
    : QObject(parent)
    , m_netReady(std::move(netReady))
{
    // Every frame record made from here on carries the edition's type byte.
    PackFormat::setQuoteConnectType(quint8(Vorncfg::getInstance()->getQuoteConnectType()));
    m_packCtrl = new PackCtrl(this);
    m_requestSender = std::make_unique<RequestSender>(m_packCtrl);
    m_responseReciever = std::make_unique<ResponseReciever>();
    ResponseReciever *reciever = m_responseReciever.get();
    m_packCtrl->setPacketHandler([reciever](const Pack_ &pack) { reciever->dispatch(pack); });
    connect(m_packCtrl, &PackCtrl::sendReay, this, &PacketProcessor::slotSendReady, Qt::DirectConnection);
    connect(m_packCtrl, &PackCtrl::pkctrlErrors, this, &PacketProcessor::pkctrlErrors, Qt::DirectConnection);
    connect(m_packCtrl, &PackCtrl::logInAnswered, this, &PacketProcessor::logInAnswered, Qt::DirectConnection);
}

PacketProcessor::~PacketProcessor()
{
    // The teardown's own loss of connection must not reach senders that are
    // going, nor an owner that may be going too.
    m_packCtrl->disconnect(this);
    // The handler holds a bare pointer to the dispatcher, so it is cleared before the dispatcher
    // goes. The connection, a QObject child, is deleted last, after the sender that points to it.
    m_packCtrl->setPacketHandler({});
    m_requestSender.reset();
    m_responseReciever.reset();
}

bool PacketProcessor::logIn(quint64 uid, QString token)
{
    // Both senders get the user id before connecting, so a ready signal raised inside
    // connectToServer() finds it set.
    m_requestSender->setUserId(uid);
    if (m_imRequestSender)
        m_imRequestSender->setUserId(uid);
    return m_packCtrl->connectToServer(uid, token);
}

void PacketProcessor::setImRequestSender(IMReqMsg *sender)
{
    // Only the connection is handed over here; the user id and ready state follow with the next
    // logIn() and slotSendReady().
    m_imRequestSender = sender;
    if (sender)
        sender->setPackCtrl(m_packCtrl);
}

void PacketProcessor::setImResponseReceiver(IMRspMsg *receiver)
{
    m_responseReciever->setImResponseReceiver(receiver);
}

void PacketProcessor::msgArrived(VornPack pack)
{
    m_responseReciever->dispatch(pack);
}

void PacketProcessor::slotSendReady(bool ready)
{
    m_requestSender->setSendReady(ready);
    if (m_imRequestSender)
        m_imRequestSender->setSendReady(ready);
    if (m_netReady)
        m_netReady(ready);
}

#include "immsgmanager.h"

#include "immsgmanager/immsghistory.h"
#include "immsgmanager/imreqmsg.h"
#include "immsgmanager/imrspmsg.h"
#include "packetprocessor/packetprocessor.h"

#include <limits>

IMMsgManager *IMMsgManager::instance()
{
    static IMMsgManager manager;
    return &manager;
}

IMMsgManager::IMMsgManager(QObject *parent)
    : QObject(parent)
{
}

IMMsgManager::~IMMsgManager() = default;

void IMMsgManager::setPacketProcessor(PacketProcessor *processor)
{
    delete m_reqMsg;
    delete m_rspMsg;
    m_packetProcessor = processor;
    m_rspMsg = new IMRspMsg(this);
    m_reqMsg = new IMReqMsg(this);
    if (!processor)
        return;
    processor->setImRequestSender(m_reqMsg);
    processor->setImResponseReceiver(m_rspMsg);
}

quint64 IMMsgManager::getUserId() const
{
    return m_reqMsg ? m_reqMsg->userId() : std::numeric_limits<quint64>::max();
}

void IMMsgManager::initialization(const QString &path)
{
    IMMsgHistory::instance()->setCachePath(path);
}

#pragma once

#include "vorndatalayer_global.h"

#include <QObject>
#include <QPointer>

class IMReqMsg;
class IMRspMsg;
class PacketProcessor;

// The chat manager's hand-over to the quote connection: chat requests and
// chat replies share the one connection of the PacketProcessor.
// GUI thread only.
class VORNDATALAYER_EXPORT IMMsgManager : public QObject
{
    Q_OBJECT

public:
    static IMMsgManager *instance();

    // Creates the chat reply dispatcher and request sender (replacing any
    // earlier pair) and registers both with the processor.
    void setPacketProcessor(PacketProcessor *processor);

    // The logged-in user's id; all ones while no request sender exists.
    quint64 getUserId() const;

    // Hands the chat history its cache path and opens it.
    void initialization(const QString &path);

    PacketProcessor *packetProcessor() const { return m_packetProcessor; }
    IMReqMsg *requestSender() const { return m_reqMsg; }
    IMRspMsg *responseReceiver() const { return m_rspMsg; }

private:
    explicit IMMsgManager(QObject *parent = nullptr);
    ~IMMsgManager() override;

    QPointer<PacketProcessor> m_packetProcessor;
    IMReqMsg *m_reqMsg = nullptr;
    IMRspMsg *m_rspMsg = nullptr;
};

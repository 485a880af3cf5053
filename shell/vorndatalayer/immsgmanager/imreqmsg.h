#pragma once

#include "clientsocket/pack.h"
#include "vorndatalayer_global.h"

#include <QObject>
#include <QPointer>

class PackCtrl;

namespace google {
namespace protobuf {
class MessageLite;
}
} // namespace google

// The chat request sender: writes chat requests into the quote connection
// under their own command codes. A request made while not send-ready, or
// before the connection was handed over, is not written and not queued.
// GUI thread only.
class VORNDATALAYER_EXPORT IMReqMsg : public QObject
{
    Q_OBJECT

public:
    explicit IMReqMsg(QObject *parent = nullptr);
    ~IMReqMsg() override;

    void setPackCtrl(PackCtrl *ctrl);
    void setSendReady(bool ready);
    bool sendReady() const { return m_sendReady; }
    void setUserId(quint64 uid);
    quint64 userId() const { return m_pack.uid; }

    // cmd must be a chat command; any other is refused, so chat code can
    // never pose as a quote request. Returns whether the frame was written.
    bool sendRequest(quint32 id, quint16 cmd, const google::protobuf::MessageLite &message);

signals:
    // Send-ready went from true to false: what was written gets no reply.
    void linkLost();

private:
    Pack_ m_pack;
    QPointer<PackCtrl> m_ctrl;
    bool m_sendReady = false;
};

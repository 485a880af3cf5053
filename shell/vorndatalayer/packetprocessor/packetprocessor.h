#pragma once

#include "clientsocket/pack.h"
#include "immsgmanager/imreqmsg.h"
#include "vorndatalayer_global.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>


class IMRspMsg;
class PackCtrl;
class RequestSender;
class ResponseReciever;

using VornPack = Pack_;

// The one way to the quote connection: owns the connection, the quote
// request sender and the reply dispatcher, starts the log-in and fans the
// ready state out to the quote sender, the chat sender and the owner, in
// that order. GUI thread only; every call, signal and callback is direct.
class VORNDATALAYER_EXPORT PacketProcessor : public QObject
{
    Q_OBJECT

public:
    // netReady is told of every change of the ready state; it must be set.
    explicit PacketProcessor(std::function<void(bool)> netReady, QObject *parent = nullptr);
    ~PacketProcessor() override;

    bool logIn(quint64 uid, QString token);
    void setImRequestSender(IMReqMsg *sender);
    void setImResponseReceiver(IMRspMsg *receiver);

    PackCtrl *packCtrl() const { return m_packCtrl; }
    RequestSender *requestSender() const { return m_requestSender.get(); }
    ResponseReciever *responseReciever() const { return m_responseReciever.get(); }
    IMReqMsg *imRequestSender() const { return m_imRequestSender; }

signals:
    void pkctrlErrors(int code, const QString &text);
    // Relays PackCtrl::logInAnswered.
    void logInAnswered(int code, const QString &text);

public slots:
    void msgArrived(VornPack pack);
    void slotSendReady(bool ready);

private:
    std::function<void(bool)> m_netReady;
    PackCtrl *m_packCtrl = nullptr;
    std::unique_ptr<RequestSender> m_requestSender;
    std::unique_ptr<ResponseReciever> m_responseReciever;
    QPointer<IMReqMsg> m_imRequestSender;
};

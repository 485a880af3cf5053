#pragma once

#include "clientsocket/pack.h"
#include "vorndatalayer_global.h"

#include <QObject>

// The chat reply dispatcher: receives every frame whose command the quote
// reply dispatcher does not know and passes the chat commands on.
// GUI thread only.
class VORNDATALAYER_EXPORT IMRspMsg : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 kChatFirst = 20001;
    static constexpr quint16 kChatLast = 20012;
    static constexpr quint16 kChatSecondFirst = 21001;
    static constexpr quint16 kChatSecondLast = 21010;

    explicit IMRspMsg(QObject *parent = nullptr);
    ~IMRspMsg() override;

    static bool isChatCommand(quint16 cmd);

    // Chat commands are emitted as chatResponse; every other command is
    // ignored.
    virtual void dispatchResponse(const Pack_ &pack);

signals:
    void chatResponse(const Pack_ &pack);
};

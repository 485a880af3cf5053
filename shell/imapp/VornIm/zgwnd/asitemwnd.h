#pragma once

#include "assertstkdata.h"
#include "immsgmanager/imrecords.h"
#include "immsgmanager/messagedef.h"
#include "vornim_global.h"

#include <QFrame>
#include <QList>
#include <QMap>

class ASButtomFrame;
class ASTopFrame;
class ItemEditWnd;

namespace Imx {
class MsgSendHelper;
}

// One diagnosis request in a request list: its title row and a collapsible
// body with the reply editor and the bottom row.
class VORNIM_EXPORT ASItemWnd : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kEditorHeight = 237;

    static constexpr unsigned int kIdle = 0xFFFFFFFFu;

    ASItemWnd(int index, int listType, const AssertStkData &data, QWidget *parent = nullptr);
    ~ASItemWnd() override;

    qint64 index() const { return m_index; }
    void setIndex(qint64 index);
    qint64 requestId() const { return m_requestId; }
    quint64 customer() const { return m_customer; }
    void setCurrentUser(quint64 uid) { m_customer = uid; }
    int listType() const { return m_listType; }
    const AssertStkData &data() const { return m_data; }

    ASTopFrame *topFrame() const { return m_top; }
    ASButtomFrame *bottomFrame() const { return m_bottom; }
    ItemEditWnd *editor() const { return m_editor; }
    QFrame *body() const { return m_body; }
    bool isAnswered() const { return m_answered; }

    QList<MessageDef::Message> convertEditContentToMsgList();
    void afterDeactive();

signals:
    void signalRecentItemSelect(qint64 index);
    void signalMsgAleadyZG(qint64 msgid);

public slots:
    void slotHideClicked();
    void slotCancleClicked();
    void slotFindAndReplyClicked();
    void slotEnsureClicked();

private:
    // One message on its way: the copy kept for the item (a picture points at
    // its shrunk copy) and the message as composed, for a resend.
    struct PendingReply
    {
        MessageDef::Message kept;
        MessageDef::Message composed;
    };

    void sendReply(qint64 replyMsgId);
    void sendMessages(const QList<MessageDef::Message> &messages, qint64 replyMsgId);
    void onSendResponse(unsigned int reqId, const ProcessMsgResponse &response, const MessageDef::Message &message);
    void setMsgReadStatus(quint64 customer, qint64 msgId);
    void onAnswer(unsigned int reqId, const GetZG4CSResponse &response);
    MessageDef::Message replyTemplate(unsigned int now) const;

    QFrame *m_body = nullptr;
    ASTopFrame *m_top = nullptr;
    ASButtomFrame *m_bottom = nullptr;
    AssertStkData m_data;
    ItemEditWnd *m_editor = nullptr;
    int m_listType = 0;
    qint64 m_index = 0;
    qint64 m_requestId = 0;
    quint64 m_customer = 0;

    bool m_answered = false;
    unsigned int m_answerReqId = kIdle;
    unsigned int m_downloadId = kIdle;
    unsigned int m_readMarkReqId = kIdle;
    Imx::MsgSendHelper *m_sender = nullptr;
    QMap<unsigned int, PendingReply> m_pendingSends;
    // Messages of the last round that did not go out; the next "发送" sends
    // only these.
    QList<MessageDef::Message> m_failedSends;
    // Every message went out but the server did not take the read mark.
    bool m_readMarkFailed = false;
};

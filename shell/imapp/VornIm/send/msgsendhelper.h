#pragma once

// Sends composed chat messages: media files go to the chat file server
// first, then one ProcessMsgRequest carries the message to its receivers.
// Each message's outcome reaches its callback once under a local id of this
// helper: the server's reply, a failed upload, or a failure when the link
// to the chat server drops, the session ends or the helper is destroyed
// while the message is still on its way (kErrorNotSent). Nothing is stored
// locally. An owner that keeps the helper as a child deletes it first in
// its own destructor, so those last reports find the owner whole. GUI
// thread only.

#include "vornim_global.h"
#include "immsgmanager/imrecords.h"
#include "immsgmanager/messagedef.h"

#include <QMap>
#include <QObject>
#include <QVector>

#include <functional>
#include <limits>

struct FileUpLoadServerResponese;

namespace Imx {

class VORNIM_EXPORT MsgSendHelper : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(unsigned int, const ProcessMsgResponse &, const MessageDef::Message &)>;

    static constexpr qint64 kNoReply = std::numeric_limits<qint64>::max();
    // The result code a message of a type without body is reported with.
    static constexpr int kErrorNoBody = -1006;
    // The result code of a message whose request reached the link but got
    // no answer (the link dropped, the session ended, the answer was late):
    // the server may have it. Only a later page of the conversation says.
    static constexpr int kErrorUnconfirmed = -1007;
    static const char *const kUploadFailedText;
    static const char *const kNoBodyText;
    static const char *const kLinkLostText;

    explicit MsgSendHelper(QObject *parent = nullptr);
    ~MsgSendHelper() override;

    unsigned int sendTextMsg(const MessageDef::Message &message, Callback callback, qint64 replyMsgId = kNoReply);
    unsigned int sendGroupTextMsg(const QVector<quint64> &receivers, const MessageDef::Message &message,
                                  Callback callback, qint64 replyMsgId = kNoReply);
    unsigned int sendFileMsg(const MessageDef::Message &message, Callback callback, qint64 replyMsgId = kNoReply);
    unsigned int sendGroupFileMsg(const QVector<quint64> &receivers, const MessageDef::Message &message,
                                  Callback callback, qint64 replyMsgId = kNoReply);
    // Stops a message still uploading (or not yet reported as unsendable);
    // its callback is never called. A message already sent is not affected.
    void cancle(unsigned int localId);
    // Every message still uploading is reported failed with kErrorNotSent,
    // every one waiting for the server's answer with kErrorUnconfirmed,
    // once, and its transfer stopped.
    // Runs by itself when the chat link goes down, when the user's session
    // ends and on destruction.
    void failPending();
    bool hasPending() const { return !m_pendingUploads.isEmpty() || !m_pendingSends.isEmpty(); }

    void setLastLocalIdForTest(unsigned int id) { m_idCounter = id; }

    // True for the result of a message whose file did not reach the file server.
    static bool isUploadFailure(const ProcessMsgResponse &response);
    // True for an unconfirmed message whose answer did not come in time
    // while the link stayed up.
    static bool isLateAnswer(const ProcessMsgResponse &response);
    // What the user is told went wrong with `message`: the kind of file that
    // did not upload, a lost link, or the server's reason, never a bare code.
    static QString failureReason(const ProcessMsgResponse &response, const MessageDef::Message &message);

private:
    struct PendingUpload
    {
        qint64 replyMsgId = kNoReply;
        unsigned int localId = 0;
        MessageDef::Message message;
        QVector<quint64> receivers;
    };
    struct PendingSend
    {
        unsigned int localId = 0;
        MessageDef::Message message;
        bool written = false; // the request went on the link
    };
    static ProcessMsgResponse unansweredResponse(bool written, bool late);

    unsigned int nextLocalId();
    unsigned int sendText(const QVector<quint64> &receivers, const MessageDef::Message &message, Callback callback,
                          qint64 replyMsgId);
    unsigned int sendFile(const QVector<quint64> &receivers, const MessageDef::Message &message, Callback callback,
                          qint64 replyMsgId);
    // Sends the request; false (nothing sent) for a type without body.
    bool sendRequest(unsigned int localId, const QVector<quint64> &receivers, const MessageDef::Message &message,
                     qint64 replyMsgId);
    void reportNoBody(unsigned int localId, const MessageDef::Message &message);
    void onUploaded(unsigned int uploadId, const FileUpLoadServerResponese &response);
    void onReply(unsigned int requestId, const ProcessMsgResponse &response);
    // Hands the result to the caller of localId once; nothing when it was cancelled.
    void finish(unsigned int localId, const ProcessMsgResponse &response, const MessageDef::Message &message);

    QMap<unsigned int, Callback> m_callbacks;
    QMap<int, PendingUpload> m_pendingUploads;
    QMap<unsigned int, PendingSend> m_pendingSends;
    unsigned int m_idCounter = 100;
};

} // namespace Imx

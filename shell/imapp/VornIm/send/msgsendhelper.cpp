#include "send/msgsendhelper.h"

#include "datamgr/iminnerdatamgr.h"
#include "helpers/imhelpers.h"
#include "imhttprequest/imhttprequest.h"
#include "immsgmanager/immsgmanager.h"
#include "msgbody/msgbodycodec.h"
#include "vornauthenopt.h"
#include "vorncfg.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <string>

namespace Imx {

const char *const MsgSendHelper::kUploadFailedText = "上传文件发生错误!";
const char *const MsgSendHelper::kNoBodyText = "message type has no body";
const char *const MsgSendHelper::kLinkLostText = "request sent, link lost before the answer";

namespace {

QString *remoteUrlOf(MessageDef::Message &message)
{
    switch (message.dataType) {
    case 12: return &message.content.voice.remoteUrl;
    case 13: return &message.content.image.remoteUrl;
    case 14: return &message.content.video.remoteUrl;
    case 15: return &message.content.file.remoteUrl;
    default: return nullptr;
    }
}

QString localPathOf(const MessageDef::Message &message)
{
    switch (message.dataType) {
    case 12: return message.content.voice.localUrl;
    case 13: return message.content.image.localUrl;
    case 14: return message.content.video.localUrl;
    case 15: return message.content.file.localUrl;
    default: return QString();
    }
}

// Starts a request with `start` (given the callback, returning the id) and
// stores its id with `file`. A report that comes inside `start`, before the
// id is filed, is held and told from the event loop: every outcome reaches
// `handler` after the send call returned, so a caller that files its sends
// by id never loses one.
template <typename Response, typename Start, typename File>
void startFiled(MsgSendHelper *helper, void (MsgSendHelper::*handler)(unsigned int, const Response &), Start start,
                File file)
{
    struct Held
    {
        bool filed = false;
        bool held = false;
        Response response;
    };
    auto hold = std::make_shared<Held>();
    QPointer<MsgSendHelper> self(helper);
    auto deliver = [self, handler](unsigned int id, const Response &response) {
        if (self)
            (self.data()->*handler)(id, response);
    };
    const unsigned int id = start([hold, deliver](unsigned int reportedId, const Response &response) {
        if (!hold->filed) {
            hold->held = true;
            hold->response = response;
            return;
        }
        deliver(reportedId, response);
    });
    file(id);
    hold->filed = true;
    if (hold->held)
        QTimer::singleShot(0, helper, [id, response = hold->response, deliver]() { deliver(id, response); });
}

QString fileKind(int dataType)
{
    switch (dataType) {
    case 12: return QStringLiteral("语音");
    case 13: return QStringLiteral("图片");
    case 14: return QStringLiteral("视频");
    default: return QStringLiteral("文件");
    }
}

} // namespace

ProcessMsgResponse MsgSendHelper::unansweredResponse(bool written, bool late)
{
    ProcessMsgResponse response;
    response.err_code = written ? kErrorUnconfirmed : IMMsgManager::kErrorNotSent;
    response.err_msg = !written ? IMMsgManager::kNotSentText : late ? IMMsgManager::kTimeoutText : kLinkLostText;
    return response;
}

bool MsgSendHelper::isLateAnswer(const ProcessMsgResponse &response)
{
    return response.err_code == kErrorUnconfirmed && response.err_msg == IMMsgManager::kTimeoutText;
}

bool MsgSendHelper::isUploadFailure(const ProcessMsgResponse &response)
{
    return response.err_code == -1 && response.err_msg == kUploadFailedText;
}

QString MsgSendHelper::failureReason(const ProcessMsgResponse &response, const MessageDef::Message &message)
{
    if (isUploadFailure(response))
        return fileKind(message.dataType) + QStringLiteral("上传失败");
    const QString serverText = QString::fromStdString(response.err_msg).trimmed();
    switch (response.err_code) {
    case IMMsgManager::kErrorNotSent:
        return QStringLiteral("与服务器的连接已断开，消息未发出");
    case IMMsgManager::kErrorTimeout:
        return QStringLiteral("服务器未按时应答");
    case kErrorUnconfirmed:
        return isLateAnswer(response) ? QStringLiteral("服务器未按时应答，未确认是否送达")
                                      : QStringLiteral("与服务器的连接已断开，未确认是否送达");
    case kErrorNoBody:
        return QStringLiteral("不支持的消息类型");
    case -1:
        // The table's word for -1 is only "failed"; the server's own text says why.
        if (!serverText.isEmpty())
            return serverText;
        break;
    default:
        break;
    }
    const QString text = getRetCodeText(response.err_code, serverText).trimmed();
    if (text.isEmpty() || text == QStringLiteral("失败"))
        return QStringLiteral("服务器未接受该消息（错误码 %1）").arg(response.err_code);
    return text;
}

MsgSendHelper::MsgSendHelper(QObject *parent)
    : QObject(parent)
{
    // A message on its way when the link goes would otherwise wait for an
    // answer that never comes, or for an upload the session change cut.
    connect(ImInnerDataMgr::instance(), &ImInnerDataMgr::signalNetIoDown, this, &MsgSendHelper::failPending);
    // Told while the leaving user's history is still open, so the owner can
    // keep what failed there.
    connect(VornAuthenOpt::instance(), &VornAuthenOpt::userLeaving, this, &MsgSendHelper::failPending);
}

MsgSendHelper::~MsgSendHelper()
{
    // What the user sent is told as failed, not dropped: the owner keeps it
    // to be sent again.
    failPending();
    m_callbacks.clear();
}

void MsgSendHelper::failPending()
{
    // cancleReq reports back inside the call: the entries are taken out
    // first, so that report finds nothing and each message is told once.
    const QMap<int, PendingUpload> uploads = m_pendingUploads;
    m_pendingUploads.clear();
    const QMap<unsigned int, PendingSend> sends = m_pendingSends;
    m_pendingSends.clear();
    for (auto it = uploads.constBegin(); it != uploads.constEnd(); ++it)
        IMHttpRequest::instance()->cancleReq(static_cast<unsigned int>(it.key()));
    for (auto it = sends.constBegin(); it != sends.constEnd(); ++it)
        IMMsgManager::instance()->cancleReq(it.key());

    // In the order they were handed over (local ids grow; a wrap is rare).
    // A request on the link may have reached the server.
    QMap<unsigned int, QPair<MessageDef::Message, bool>> failed;
    for (const PendingUpload &pending : uploads)
        failed.insert(pending.localId, {pending.message, false});
    for (const PendingSend &pending : sends)
        failed.insert(pending.localId, {pending.message, pending.written});
    for (auto it = failed.constBegin(); it != failed.constEnd(); ++it)
        finish(it.key(), unansweredResponse(it.value().second, false), it.value().first);
}

unsigned int MsgSendHelper::nextLocalId()
{
    m_idCounter = m_idCounter >= 0xFFFFFFFEu ? 100u : m_idCounter + 1;
    return m_idCounter;
}

unsigned int MsgSendHelper::sendTextMsg(const MessageDef::Message &message, Callback callback, qint64 replyMsgId)
{
    return sendText({}, message, std::move(callback), replyMsgId);
}

unsigned int MsgSendHelper::sendGroupTextMsg(const QVector<quint64> &receivers, const MessageDef::Message &message,
                                             Callback callback, qint64 replyMsgId)
{
    return sendText(receivers, message, std::move(callback), replyMsgId);
}

unsigned int MsgSendHelper::sendFileMsg(const MessageDef::Message &message, Callback callback, qint64 replyMsgId)
{
    return sendFile({}, message, std::move(callback), replyMsgId);
}

unsigned int MsgSendHelper::sendGroupFileMsg(const QVector<quint64> &receivers, const MessageDef::Message &message,
                                             Callback callback, qint64 replyMsgId)
{
    return sendFile(receivers, message, std::move(callback), replyMsgId);
}

unsigned int MsgSendHelper::sendText(const QVector<quint64> &receivers, const MessageDef::Message &message,
                                     Callback callback, qint64 replyMsgId)
{
    const unsigned int localId = nextLocalId();
    m_callbacks.insert(localId, std::move(callback));
    if (!sendRequest(localId, receivers, message, replyMsgId))
        reportNoBody(localId, message);
    return localId;
}

unsigned int MsgSendHelper::sendFile(const QVector<quint64> &receivers, const MessageDef::Message &message,
                                     Callback callback, qint64 replyMsgId)
{
    const unsigned int localId = nextLocalId();
    m_callbacks.insert(localId, std::move(callback));

    FileUpLoadServerRequest request;
    request.type = getFileReqType(message.dataType, !receivers.isEmpty());
    request.uid = message.fromId;
    if (receivers.isEmpty()) {
        request.touid = std::to_string(message.toId);
    } else {
        QStringList uids;
        for (quint64 uid : receivers)
            uids << QString::number(uid);
        request.touid = uids.join(QLatin1Char('|')).toStdString();
    }
    request.localFile = localPathOf(message).toStdString();

    // A file that cannot be opened is reported inside the upload call.
    startFiled(
        this, &MsgSendHelper::onUploaded,
        [&request](auto report) { return IMHttpRequest::instance()->sendUpDatasToServerRequest(request, report); },
        [&](unsigned int id) {
            m_pendingUploads.insert(static_cast<int>(id), PendingUpload{replyMsgId, localId, message, receivers});
        });
    return localId;
}

bool MsgSendHelper::sendRequest(unsigned int localId, const QVector<quint64> &receivers,
                                const MessageDef::Message &message, qint64 replyMsgId)
{
    ProcessMsgRequest request;
    if (!encodeMsgBody(message.content, message.dataType, &request.msg_info.msg))
        return false;
    const bool diagnosis = message.svrTypeFlag == 1;
    request.device = Vorncfg::getInstance()->getImType();
    request.msg_info.svr_msg_type = message.svrTypeFlag;
    request.msg_info.cli_msg_type = message.dataType;
    request.msg_info.climsgid = message.svrmsgid;
    request.msg_info.fromuid = static_cast<quint64>(message.fromId);
    request.msg_info.status = diagnosis ? (message.dataType == 1 ? 2 : 4) : 0;
    if (diagnosis && replyMsgId != kNoReply)
        request.reply_msgid = replyMsgId;
    if (receivers.isEmpty())
        request.touids << static_cast<quint64>(message.toId);
    else
        request.touids = receivers;

    startFiled(
        this, &MsgSendHelper::onReply,
        [&request](auto report) { return IMMsgManager::instance()->sendProcessMsgRequest(request, report); },
        [&](unsigned int id) {
            m_pendingSends.insert(id, PendingSend{localId, message, IMMsgManager::instance()->isWritten(id)});
        });
    return true;
}

void MsgSendHelper::reportNoBody(unsigned int localId, const MessageDef::Message &message)
{
    // Told after the send call returns, so the caller already holds the id.
    QPointer<MsgSendHelper> self(this);
    QTimer::singleShot(0, this, [self, localId, message]() {
        if (!self)
            return;
        ProcessMsgResponse response;
        response.err_code = kErrorNoBody;
        response.err_msg = kNoBodyText;
        self->finish(localId, response, message);
    });
}

void MsgSendHelper::finish(unsigned int localId, const ProcessMsgResponse &response,
                           const MessageDef::Message &message)
{
    // Taken out before the call: a callback that sends again must not find itself.
    const Callback callback = m_callbacks.take(localId);
    if (callback)
        callback(localId, response, message);
}

void MsgSendHelper::onUploaded(unsigned int uploadId, const FileUpLoadServerResponese &response)
{
    const auto it = m_pendingUploads.find(static_cast<int>(uploadId));
    if (it == m_pendingUploads.end())
        return;
    PendingUpload pending = it.value();
    m_pendingUploads.erase(it);

    // A message without its stored path could never be fetched by its receivers.
    if (response.code == 0 && !response.remotePath.empty()) {
        if (QString *remote = remoteUrlOf(pending.message))
            *remote = QString::fromStdString(response.remotePath);
        if (!sendRequest(pending.localId, pending.receivers, pending.message, pending.replyMsgId))
            reportNoBody(pending.localId, pending.message);
        return;
    }
    ProcessMsgResponse failed;
    failed.err_code = -1;
    failed.err_msg = kUploadFailedText;
    finish(pending.localId, failed, pending.message);
}

void MsgSendHelper::onReply(unsigned int requestId, const ProcessMsgResponse &response)
{
    const auto it = m_pendingSends.find(requestId);
    if (it == m_pendingSends.end())
        return;
    const PendingSend pending = it.value();
    m_pendingSends.erase(it);
    // Written, then the link went or the answer was late: not known.
    const bool unanswered = response.err_code == IMMsgManager::kErrorNotSent
        || response.err_code == IMMsgManager::kErrorTimeout;
    if (pending.written && unanswered) {
        finish(pending.localId, unansweredResponse(true, response.err_code == IMMsgManager::kErrorTimeout),
               pending.message);
        return;
    }
    finish(pending.localId, response, pending.message);
}

void MsgSendHelper::cancle(unsigned int localId)
{
    for (auto it = m_pendingUploads.begin(); it != m_pendingUploads.end(); ++it) {
        if (it.value().localId != localId)
            continue;
        const unsigned int uploadId = static_cast<unsigned int>(it.key());
        m_pendingUploads.erase(it);
        m_callbacks.remove(localId);
        IMHttpRequest::instance()->cancleReq(uploadId);
        return;
    }
    // A message whose type has no body is still waiting for its queued report.
    bool sent = false;
    for (const PendingSend &pending : qAsConst(m_pendingSends))
        sent = sent || pending.localId == localId;
    if (!sent)
        m_callbacks.remove(localId);
}

} // namespace Imx

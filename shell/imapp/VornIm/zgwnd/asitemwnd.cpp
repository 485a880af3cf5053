/*
 * Runs one diagnosis request from its title row to the server and back. In a pending list,
 * confirming turns the editor's content into messages, sends them and, once they have all gone
 * out, marks the request answered and emits signalMsgAleadyZG. In an answered list, the title
 * button fetches the stored answer into the editor, with pictures following after a download.
 * Callbacks hold a QPointer and compare request ids, so late or replaced responses are dropped.
 * setCurrentUser() has to come before sending, because m_customer starts at 0 and is the receiver
 * of the reply.
 */
#include "asitemwnd.h"

#include "asbuttomframe.h"
#include "astipdlg.h"
#include "astopframe.h"
#include "itemeditwnd.h"

#include "datamgr/iminnerdatamgr.h"
#include "helpers/editcontent.h"
#include "helpers/failurebox.h"
#include "helpers/imclock.h"
#include "helpers/imhelpers.h"
#include "immessagepage/textbrowser.h"
#include "immsgmanager/immsgmanager.h"
#include "resource/resourcehelper.h"
#include "send/msgsendhelper.h"
#include "vorncfg.h"

#include <QDebug>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QVBoxLayout>

namespace {

constexpr int kPendingList = 1;
constexpr int kAnsweredList = 0;
constexpr int kReplyType = 1;
constexpr int kOwnMessage = 0;
constexpr int kTextType = 11;
constexpr int kPictureType = 13;
constexpr int kComposedStatus = 4;
constexpr int kDiagnosisReadType = 1;
constexpr int kAnsweredStatus = 3;

// The range 12 to 15 takes in pictures (13) but not text (11), so the two branches in
// sendMessages() never overlap.
bool isFileType(int dataType)
{
    return dataType >= 12 && dataType <= 15;
}

} // namespace

ASItemWnd::ASItemWnd(int index, int listType, const AssertStkData &data, QWidget *parent)
    : QFrame(parent)
    , m_data(data)
    , m_listType(listType)
    , m_index(index)
    , m_requestId(data.msgId)
{
    m_body = new QFrame(this);

    m_editor = new ItemEditWnd(m_body);
    m_editor->setFixedHeight(kEditorHeight);
    // The editor watches this window's events too, so a paint or leave of the whole item also
    // refreshes the editor's hint.
    installEventFilter(m_editor);

    m_bottom = new ASButtomFrame(listType, data.time, m_body);
    m_bottom->setFixedHeight(52);
    connect(m_bottom, &ASButtomFrame::signalHideBtnClicked, this, &ASItemWnd::slotHideClicked);
    connect(m_bottom, &ASButtomFrame::signalEnsureBtnClicked, this, &ASItemWnd::slotEnsureClicked);
    connect(m_bottom, &ASButtomFrame::signalCancleBtnClicked, this, &ASItemWnd::slotCancleClicked);

    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(12, 0, 0, 12);
    bodyLayout->setSpacing(0);
    bodyLayout->addWidget(m_editor);
    bodyLayout->addWidget(m_bottom);
    bodyLayout->addStretch();
    m_body->setContentsMargins(0, 0, 0, 0);

    m_top = new ASTopFrame(listType, this);
    m_top->setFixedHeight(53);
    m_top->setData(QStringLiteral("%1").arg(data.text), data.time);
    connect(m_top, &ASTopFrame::signalBtnClicked, this, &ASItemWnd::slotFindAndReplyClicked);
    // m_index is read at click time, so a later setIndex() changes what the signal carries.
    connect(m_top, &ASTopFrame::signalRecentClicked, this, [this] { emit signalRecentItemSelect(m_index); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_top);
    layout->addWidget(m_body);
    setContentsMargins(0, 0, 0, 0);

    m_body->setVisible(data.expanded);

    m_sender = new Imx::MsgSendHelper(this);
}

ASItemWnd::~ASItemWnd()
{
    // The pending map is emptied before the sender is deleted, so reports given out during the
    // deletion find no entry in onSendResponse() and cause neither a failure box nor a read mark.
    afterDeactive();
    // Its last reports (what was still on its way) come now, while this
    // window's members are still there.
    delete m_sender;
    m_sender = nullptr;
    IMMsgManager *manager = IMMsgManager::instance();
    if (m_answerReqId != kIdle)
        manager->cancleReq(m_answerReqId);
    if (m_readMarkReqId != kIdle)
        manager->cancleReq(m_readMarkReqId);
    if (m_downloadId != kIdle) {
        if (ResourceHelper *resources = Imx::ImInnerDataMgr::instance()->getResourceHelper())
            resources->canlce(m_downloadId);
    }
}

void ASItemWnd::setIndex(qint64 index)
{
    m_index = index;
    update();
}

void ASItemWnd::slotHideClicked()
{
    m_body->hide();
}

void ASItemWnd::slotCancleClicked()
{
    m_body->hide();
}

// Opens the body, and in an answered list also asks for the stored answer. The body shows at once
// and onAnswer() fills the editor later; another click replaces the request, so only the newest
// response is used.
void ASItemWnd::slotFindAndReplyClicked()
{
    if (m_listType == kPendingList) {
        m_bottom->setDiagnoseTime(0, false);
    } else if (m_listType == kAnsweredList) {
        IMMsgManager *manager = IMMsgManager::instance();
        if (m_answerReqId != kIdle)
            manager->cancleReq(m_answerReqId);
        GetZG4CSRequest request;
        request.send_msgid = m_requestId;
        QPointer<ASItemWnd> self(this);
        m_answerReqId = manager->sendGetZGMap4CSRequest(request, [self](unsigned int id, const GetZG4CSResponse &response) {
            if (self)
                self->onAnswer(id, response);
        });
    }
    m_body->show();
}

// Asks for confirmation in a pending list and sends on acceptance. The body closes either way, but
// the editor is not cleared, so its content is still there when the body is opened again.
void ASItemWnd::slotEnsureClicked()
{
    if (m_listType == kPendingList) {
        ASTipDlg tip(QStringLiteral("是否发送诊股内容?"), this);
        // Centres the 330 by 180 box on the item: a centre at (500, 400) puts its corner at (335,
        // 310).
        const QPoint centre = mapToGlobal(rect().center());
        tip.move(centre - QPoint(tip.width() / 2, tip.height() / 2));
        if (tip.exec() == QDialog::Accepted) {
            qDebug() << Q_FUNC_INFO << "accepted";
            sendReply(m_requestId);
        } else {
            qDebug() << Q_FUNC_INFO << "rejected";
        }
    }
    m_body->hide();
}

MessageDef::Message ASItemWnd::replyTemplate(unsigned int now) const
{
    Imx::ImInnerDataMgr *cache = Imx::ImInnerDataMgr::instance();
    const quint64 self = cache->getSelfInfo().userinfo.uid;
    MessageDef::Message message;
    message.svrTypeFlag = kReplyType;
    message.incoming = kOwnMessage;
    message.fromId = qint64(self);
    message.toId = qint64(m_customer);
    message.headImg = cache->getUserHeadIcon(qint64(self), 0xFFFFFFFFu);
    message.msgtime = now;
    message.status = kComposedStatus;
    return message;
}

// Gives one message per picture, in the order met, then a single one with all the text. Text,
// picture, text therefore becomes two messages, the picture first. Without text or pictures the
// list is empty; then nothing is sent and no read mark follows, as the first mark starts from a
// send report.
QList<MessageDef::Message> ASItemWnd::convertEditContentToMsgList()
{
    QList<MessageDef::Message> messages;
    const MessageDef::Message base = replyTemplate(uint(Imx::ImClock::now()));
    QString collected;
    Imx::walkEditContent(
        m_editor->document(),
        [&](const QString &piece) {
            // Pieces "a" and "b" give "a", newline, "b", newline; an empty piece adds a line break
            // only once some text has been collected.
            collected += piece;
            if (!collected.isEmpty())
                collected += QLatin1Char('\n');
        },
        [&](const QString &name) {
            qDebug() << "图片";
            MessageDef::Message picture = base;
            picture.svrmsgid = qint64(createCliMsgId());
            picture.dataType = kPictureType;
            picture.content.image.displayName = QString::number(base.fromId) + QStringLiteral("分享的图片");
            picture.content.image.localUrl = name;
            messages.append(picture);
        });
    if (!collected.isEmpty()) {
        MessageDef::Message text = base;
        text.svrmsgid = qint64(createCliMsgId());
        text.dataType = kTextType;
        text.content.text = collected;
        messages.append(text);
    }
    return messages;
}

// Decides what a confirmation sends, in this order: nothing while a round is under way, then the
// failed messages of the last round, then a failed read mark, and only then the editor's content.
// If one of three messages failed, the next confirmation resends just that one, and edits made in
// between are not read.
void ASItemWnd::sendReply(qint64 replyMsgId)
{
    // A round still on its way is answered first.
    if (!m_pendingSends.isEmpty())
        return;
    if (!m_failedSends.isEmpty()) {
        const QList<MessageDef::Message> again = m_failedSends;
        // Emptied before the resend so that it collects only the new round's failures; an old
        // entry left here would keep onSendResponse() from marking the request answered.
        m_failedSends.clear();
        sendMessages(again, replyMsgId);
        return;
    }
    if (m_readMarkFailed) {
        setMsgReadStatus(m_customer, m_requestId);
        return;
    }
    sendMessages(convertEditContentToMsgList(), replyMsgId);
}

// Sends one round and files each message under the id its report will carry; the round is over
// when m_pendingSends is empty again. Messages that are neither text nor of a file type are
// skipped.
void ASItemWnd::sendMessages(const QList<MessageDef::Message> &messages, qint64 replyMsgId)
{
    QPointer<ASItemWnd> self(this);
    const Imx::MsgSendHelper::Callback result = [self](unsigned int id, const ProcessMsgResponse &response,
                                                       const MessageDef::Message &message) {
        if (self)
            self->onSendResponse(id, response, message);
    };
    for (const MessageDef::Message &message : messages) {
        unsigned int id = 0;
        if (message.dataType == kTextType)
            id = m_sender->sendTextMsg(message, result, replyMsgId);
        else if (isFileType(message.dataType))
            id = m_sender->sendFileMsg(message, result, replyMsgId);
        else
            continue;
        PendingReply pending{message, message};
        // Only the kept copy points at the thumbnail; composed retains the original path, so a
        // resend uses the full picture.
        if (message.dataType == kPictureType)
            pending.kept.content.image.localUrl = saveThumbnailImage(message.content.image.localUrl);
        m_pendingSends.insert(id, pending);
    }
}

// Takes one send report and, on the last one of a round, decides whether the request counts as
// answered. If two of three messages succeed, the third waits in m_failedSends and no read mark is
// sent until its resend succeeds. Ids not in the map, such as cancelled ones, are ignored.
void ASItemWnd::onSendResponse(unsigned int reqId, const ProcessMsgResponse &response, const MessageDef::Message &)
{
    const auto found = m_pendingSends.find(reqId);
    if (found == m_pendingSends.end())
        return;
    // Copied out first, since erase() destroys the entry that is still needed below.
    const PendingReply pending = found.value();
    m_pendingSends.erase(found);
    if (response.err_code != 0) {
        m_failedSends.append(pending.composed);
        Imx::FailureBox::show(this, QStringLiteral("系统提示"),
                              QStringLiteral("消息发送失败：")
                                  + Imx::MsgSendHelper::failureReason(response, pending.composed));
    }
    if (!m_pendingSends.isEmpty())
        return;
    // Marking the request answered after a failed send would take it out of
    // the list with part of the report missing.
    if (m_failedSends.isEmpty())
        setMsgReadStatus(m_customer, m_requestId);
}

// Tells the server that the request is answered, replacing a mark still under way. m_answered is
// set only after the server agrees and blocks further marks, so the customer's count rises once
// per item; after an error, m_readMarkFailed makes the next sendReply() repeat just this step.
void ASItemWnd::setMsgReadStatus(quint64 customer, qint64 msgId)
{
    if (m_answered)
        return;
    IMMsgManager *manager = IMMsgManager::instance();
    if (m_readMarkReqId != kIdle)
        manager->cancleReq(m_readMarkReqId);
    SetMsgReadStatusRequest request;
    request.targetuid = customer;
    request.device = Vorncfg::getInstance()->getImType();
    request.msgid = msgId;
    request.type = kDiagnosisReadType;
    request.status = kAnsweredStatus;
    m_readMarkFailed = false;
    QPointer<ASItemWnd> self(this);
    m_readMarkReqId = manager->sendSetMsgReadStatusRequest(
        request, [self, customer, msgId](unsigned int id, const SetMsgReadStatusResponse &response) {
            if (!self || id != self->m_readMarkReqId)
                return;
            self->m_readMarkReqId = kIdle;
            if (response.err_code != 0) {
                self->m_readMarkFailed = true;
                return;
            }
            Imx::ImInnerDataMgr::instance()->plusDiagnosticstockUser(customer, 1);
            self->m_answered = true;
            emit self->signalMsgAleadyZG(msgId);
        });
}

// Fills the editor with the stored answer. A stale id, an error or an empty answer leaves the
// editor as it was. Text goes in at once, while pictures are gathered and inserted only when their
// download ends.
void ASItemWnd::onAnswer(unsigned int reqId, const GetZG4CSResponse &response)
{
    if (reqId != m_answerReqId)
        return;
    m_answerReqId = kIdle;
    if (response.err_code != 0)
        return;
    Imx::ImInnerDataMgr *cache = Imx::ImInnerDataMgr::instance();
    Imx::MessageOwner owner;
    owner.selfUid = cache->getSelfInfo().userinfo.uid;
    owner.headIcon = [cache](qint64 uid, unsigned int kind) { return cache->getUserHeadIcon(uid, kind); };
    const QList<MessageDef::Message> messages = Imx::convertToMessageList(response.zg_msg, m_customer, 0, owner);
    if (messages.isEmpty())
        return;
    m_editor->clear();
    QVector<Imx::FileReqItem> pictures;
    for (const MessageDef::Message &message : messages) {
        if (message.dataType == kPictureType) {
            Imx::FileReqItem item;
            item.svrmsgid = message.svrmsgid;
            item.remotePath = message.content.image.remoteUrl;
            item.reqType = getFileReqType(kPictureType, false);
            pictures.append(item);
        } else if (message.dataType == kTextType) {
            QString text = message.content.text;
            text.remove(Imx::TextBrowser::disclaimer(), Qt::CaseSensitive);
            m_editor->insertTextAtCursor(text);
        }
        m_bottom->setDiagnoseTime(message.msgtime, true);
    }
    ResourceHelper *resources = cache->getResourceHelper();
    if (!resources)
        return;
    // An earlier download belongs to content that the editor no longer holds.
    if (m_downloadId != kIdle)
        resources->canlce(m_downloadId);
    QPointer<ASItemWnd> self(this);
    m_downloadId = resources->downloadFileFromResSrv(pictures, [self](unsigned int id, const QVector<Imx::FileReqItem> &items) {
        if (!self || id != self->m_downloadId)
            return;
        self->m_downloadId = kIdle;
        for (const Imx::FileReqItem &item : items)
            self->m_editor->insertImageFile(item.localPath);
    });
}

// Cancels the sends under way and forgets them, so they are neither resent nor followed by a read
// mark. Failed messages of an earlier round are kept.
void ASItemWnd::afterDeactive()
{
    qDebug() << "pre ASItemWnd::afterDeactive()";
    for (auto it = m_pendingSends.cbegin(); it != m_pendingSends.cend(); ++it)
        m_sender->cancle(it.key());
    m_pendingSends.clear();
    qDebug() << "back ASItemWnd::afterDeactive()";
}

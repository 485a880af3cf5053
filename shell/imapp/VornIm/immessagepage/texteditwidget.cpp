#include "immessagepage/texteditwidget.h"

#include "audio/audiotimeline.h"
#include "audio/imaudio.h"
#include "audio/soundoutput.h"
#include "datamgr/iminnerdatamgr.h"
#include "emoji/impaintpixmap.h"
#include "helpers/editcontent.h"
#include "helpers/emojitext.h"
#include "helpers/failurebox.h"
#include "helpers/imclock.h"
#include "helpers/imhelpers.h"
#include "imageviewer/imagemainwindow.h"
#include "immessagepage/msgselectpanel.h"
#include "immessagepage/textbrowser.h"
#include "immessagepage/textedit.h"
#include "immsgmanager/immsghistory.h"
#include "immsgmanager/immsgmanager.h"
#include "msgbody/msgbodycodec.h"
#include "outsidepicture.h"
#include "send/msgsendhelper.h"
#include "vorncfg.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QKeyEvent>
#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSoundEffect>
#include <QSplitter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace Imx {

namespace {

// Replies, downloads and conversions outlive the widget that asked for them;
// a late one must find nothing rather than a destroyed widget.
template <typename Fn>
auto guarded(TextEditWidget *widget, Fn fn)
{
    QPointer<TextEditWidget> alive(widget);
    return [alive, fn](auto &&...args) {
        if (alive)
            fn(std::forward<decltype(args)>(args)...);
    };
}

} // namespace

namespace {

constexpr int kImTypeCustomer = 2;
constexpr int kImTypeAdviser = 4;
constexpr int kTypeDiagnosis = 1;
constexpr int kTypeText = 11;
constexpr int kTypeVoice = 12;
constexpr int kTypeImage = 13;
constexpr int kTypeVideo = 14;
constexpr int kTypeFile = 15;
constexpr int kStatusSending = 4;
constexpr unsigned int kNoHeadKind = 0xFFFFFFFFu;
// Window icons are drawn at most this large.
constexpr int kIconSide = 64;

const char kBoxTitle[] = "系统提示";

// The sound effect is made only when a voice is played and a sound server
// is there: made without one, it warns every 30 s for the rest of the run.
class SoundEffectPlayer : public VoicePlayer
{
public:
    explicit SoundEffectPlayer(QObject *parent)
        : VoicePlayer(parent)
    {
    }
    void setSource(const QUrl &url) override
    {
        if (effect())
            m_effect->setSource(url);
    }
    void play() override
    {
        if (effect()) {
            m_effect->play();
            return;
        }
        // Nothing plays: the voice bubble stops as after a played voice.
        QTimer::singleShot(0, this, [this] { emit playingChanged(); });
    }
    void stop() override
    {
        if (m_effect)
            m_effect->stop();
    }
    bool isPlaying() const override { return m_effect && m_effect->isPlaying(); }

private:
    QSoundEffect *effect()
    {
        if (!m_effect && SoundOutput::available()) {
            m_effect = new QSoundEffect(this);
            connect(m_effect, &QSoundEffect::playingChanged, this, &VoicePlayer::playingChanged);
        }
        return m_effect;
    }

    QSoundEffect *m_effect = nullptr;
};

// Why the question service could not be asked, in words: its error number
// alone tells the user nothing.
QString questionFailureReason(const ReqQaquesRet &ret)
{
    switch (ret.networkError) {
    case 0:
        return ret.msg;
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("问答服务拒绝连接");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("问答服务断开了连接");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("找不到问答服务器");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("问答服务未按时应答");
    default:
        break;
    }
    if (ret.networkError >= QNetworkReply::ContentAccessDenied && ret.networkError <= QNetworkReply::UnknownContentError)
        return QStringLiteral("问答服务没有找到所问的内容");
    if (ret.networkError >= QNetworkReply::InternalServerError)
        return QStringLiteral("问答服务出错");
    return QStringLiteral("无法连接问答服务");
}

int imType()
{
    return Vorncfg::getInstance()->getImType();
}

// One message's file on the resource server; isSmall asks for the thumbnail.
FileReqItem fileRequest(qint64 svrmsgid, const QString &remoteUrl, int type, int index, bool isSmall)
{
    FileReqItem item;
    item.svrmsgid = svrmsgid;
    item.remotePath = remoteUrl;
    item.reqType = getFileReqType(type, false);
    item.index = index;
    item.isSmall = isSmall;
    return item;
}

// True when the picture of an image message is not on disk yet; a cached one
// gets its local path filled in.
bool pictureMissing(ImInnerDataMgr *cache, MessageDef::Message &message)
{
    return message.dataType == kTypeImage && !message.content.image.remoteUrl.isEmpty()
        && !cache->getImgCache(message.content.image.remoteUrl, message.content.image.localUrl);
}

} // namespace

VoicePlayer *createSoundEffectPlayer(QObject *parent)
{
    return new SoundEffectPlayer(parent);
}

TextEditWidget::TextEditWidget(QWidget *parent, QString name)
    : BaseWidget(parent, name)
    , m_qaquestion(std::make_unique<Qaquestion>())
{
    setVoicePlayer(createSoundEffectPlayer(this));
    m_sender = new MsgSendHelper(this);
    createWg();
    m_edit->installEventFilter(this);
}

TextEditWidget::~TextEditWidget()
{
    IMMsgManager *manager = IMMsgManager::instance();
    if (m_historyReqId != kNoRequest)
        manager->cancleReq(m_historyReqId);
    if (m_readReqId != kNoRequest)
        manager->cancleReq(m_readReqId);
    if (m_imageViewer)
        m_imageViewer->deleteLater();
    // Uploads end with the sender; what is still on its way is kept as
    // failed, with its file, to be sent again.
    m_closing = true;
    delete m_sender;
    m_sender = nullptr;
    m_edit->removeTempPictures();
    for (const Draft &draft : qAsConst(m_drafts)) {
        for (const QString &path : draft.pictures)
            QFile::remove(path);
    }
    for (auto it = m_uploadOnlyFiles.constBegin(); it != m_uploadOnlyFiles.constEnd(); ++it)
        QFile::remove(it.key());
}

void TextEditWidget::setVoicePlayer(VoicePlayer *player)
{
    if (!player || player == m_player)
        return;
    if (m_player) {
        m_player->stop();
        m_player->deleteLater();
    }
    m_player = player;
    m_player->setParent(this);
    connect(m_player, &VoicePlayer::playingChanged, this, &TextEditWidget::slotPlayingChanged);
}

void TextEditWidget::createWg()
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setHandleWidth(0);
    m_splitter->setObjectName(QStringLiteral("Splitter"));

    m_browser = new TextBrowser(m_splitter);
    m_browser->setObjectName(QStringLiteral("imMessageBrowser"));
    m_browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_browser->setContextMenuPolicy(Qt::NoContextMenu);
    // The picker's folder: what can be chosen is what can be drawn.
    m_browser->setEmojiFolder(IMPaintPixmap::emojiFolder());
    m_browser->setHeadIconLookup([this](qint64 uid, unsigned int kind) { return headIcon(uid, kind); });
    connect(m_browser, &TextBrowser::signalClickMsgArea, this, &TextEditWidget::slotClickMsgArea);
    connect(m_browser, &TextBrowser::signalClickQaQuestion, this, &TextEditWidget::slotClickQaQuestion);
    connect(m_browser, &TextBrowser::signalResendClicked, this, &TextEditWidget::resendFailed);
    connect(m_browser, &TextBrowser::signalMoreClicked, this, &TextEditWidget::loadGap);
    // Back from a message's full text the keys go where the user types, not
    // to the display that opened it.
    connect(m_browser, &TextBrowser::signalFullTextClosed, this, [this] {
        if (m_edit->isEnabled() && !m_edit->isHidden())
            m_edit->setFocus(Qt::OtherFocusReason);
    });
    // Back after a link loss: the newest page says what became of the sends
    // that were not confirmed.
    connect(ImInnerDataMgr::instance(), &ImInnerDataMgr::signalFinishedRefreshMailList, this, [this] {
        if (m_active && !m_unconfirmed.isEmpty())
            slotResetChatListDefaultState();
    });
    connect(m_browser->verticalScrollBar(), &QScrollBar::actionTriggered, this, &TextEditWidget::actionTriggered);

    m_splitter->addWidget(m_browser);
    m_splitter->addWidget(createInputArea());
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 1);
    layout->addWidget(m_splitter);
}

QWidget *TextEditWidget::createInputArea()
{
    m_inputArea = new BaseWidget(m_splitter);
    auto *layout = new QVBoxLayout(m_inputArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_recordBar = new AudioTimeLine(m_inputArea);
    m_recordBar->setFixedHeight(40);
    m_recordBar->hide();
    m_recordBar->connectIMAudioSignals();
    connect(m_recordBar, &AudioTimeLine::signalRecentStopRecordForId, this,
            &TextEditWidget::slotRecentStopRecordForId);
    layout->addWidget(m_recordBar);
    layout->addSpacing(16);

    m_toolRow = new MsgSelectPanel(m_inputArea, QString(), true);
    m_toolRow->setFixedHeight(25);
    m_toolRow->setEnabled(false);
    connect(m_toolRow, &MsgSelectPanel::signalExpression, this, &TextEditWidget::slotlExpression);
    connect(m_toolRow, &MsgSelectPanel::signalImgSelected, this, &TextEditWidget::slotImgSelected);
    connect(m_toolRow, &MsgSelectPanel::signalStartRecordVoice, this, &TextEditWidget::slotStartRecordVoice);
    connect(m_toolRow, &MsgSelectPanel::signalSmartQuestion, this, &TextEditWidget::slotSmartQuestion);
    layout->addWidget(m_toolRow);

    m_edit = new TextEdit(m_inputArea);
    m_edit->setObjectName(QStringLiteral("textEdit"));
    m_edit->setContextMenuPolicy(Qt::NoContextMenu);
    m_edit->setTextLimit(kMaxTextLength);
    m_edit->setPictureText([this](const QString &name) {
        const auto code = m_emojiCodes.constFind(name);
        return code == m_emojiCodes.constEnd() ? QString() : emojiTextFromCode(code.value());
    });
    m_edit->setEnabled(false);
    layout->addWidget(m_edit);

    auto *bottom = new BaseWidget(m_inputArea);
    bottom->setObjectName(QStringLiteral("bottomWnd"));
    auto *row = new QHBoxLayout(bottom);
    row->setSpacing(5);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    m_tipLabel = new QLabel(QStringLiteral("Enter发送，Ctrl Enter换行"), bottom);
    m_tipLabel->setObjectName(QStringLiteral("tipText"));
    row->addWidget(m_tipLabel);
    row->addSpacing(19);
    m_sendButton = new QPushButton(QStringLiteral("发送"), bottom);
    m_sendButton->setObjectName(QStringLiteral("sendBt"));
    m_sendButton->setEnabled(false);
    connect(m_sendButton, &QPushButton::clicked, this, &TextEditWidget::sendMessage);
    row->addWidget(m_sendButton);
    row->addSpacing(19);
    layout->addWidget(bottom);
    layout->addSpacing(19);
    return m_inputArea;
}

qint64 TextEditWidget::ownUid() const
{
    const quint64 self = ImInnerDataMgr::instance()->getSelfInfo().userinfo.uid;
    // Before the own record has arrived the logged-in id is the same user.
    if (self == ImInnerDataMgr::kNoUser)
        return qint64(IMMsgManager::instance()->getUserId());
    return qint64(self);
}

QString TextEditWidget::headIcon(qint64 uid, unsigned int kind) const
{
    return ImInnerDataMgr::instance()->getUserHeadIcon(uid, kind);
}

MessageDef::Message TextEditWidget::templateMessage(int dataType) const
{
    MessageDef::Message message;
    message.svrTypeFlag = 0;
    message.incoming = 0;
    message.fromId = ownUid();
    message.toId = m_peerUid;
    message.dataType = dataType;
    message.headImg = headIcon(message.fromId, unsigned(m_role));
    message.svrmsgid = qint64(createCliMsgId());
    message.msgtime = unsigned(ImClock::now());
    message.status = kStatusSending;
    return message;
}

void TextEditWidget::showFailure(const QString &text)
{
    FailureBox::show(this, QString::fromUtf8(kBoxTitle), text);
}

QString TextEditWidget::showSendFailure(const ProcessMsgResponse &response, const MessageDef::Message &message)
{
    const QString what = response.err_code == MsgSendHelper::kErrorUnconfirmed ? QStringLiteral("消息发送未确认：")
                                                                                 : QStringLiteral("消息发送失败：");
    const QString text = what + MsgSendHelper::failureReason(response, message);
    FailureBox::show(this, QString::fromUtf8(kBoxTitle), text, true);
    return text;
}

// The box says what the bubble says: once no send it told of as not
// confirmed is left so, it says that the server does not have the one that
// failed, or goes when every one was sent.
void TextEditWidget::settleUnconfirmedBox(qint64 clientId, bool failed)
{
    const auto told = m_unconfirmedBoxes.find(clientId);
    if (told == m_unconfirmedBoxes.end())
        return;
    const QString text = told.value();
    m_unconfirmedBoxes.erase(told);
    if (failed)
        m_failedUnderBoxes.insert(text);
    for (const QString &other : qAsConst(m_unconfirmedBoxes)) {
        if (other == text)
            return;
    }
    const bool anyFailed = m_failedUnderBoxes.remove(text);
    FailureBox::retell(text, QString::fromUtf8(kBoxTitle), anyFailed ? unconfirmedFailedText() : QString());
}

// The view lets go of its bubbles: what a box says stays as it was told.
void TextEditWidget::forgetUnconfirmedBoxes()
{
    m_unconfirmedBoxes.clear();
    m_failedUnderBoxes.clear();
}

QString TextEditWidget::unconfirmedFailedText()
{
    return QStringLiteral("消息发送失败：服务器没有收到该消息");
}

void TextEditWidget::setRole(int role)
{
    m_role = role;
    m_isZGFlag = role == 1;
    m_inputArea->setVisible(!m_isZGFlag);
    m_tipLabel->setVisible(!m_isZGFlag);
    m_sendButton->setVisible(!m_isZGFlag);
    m_toolRow->setVisible(!m_isZGFlag);
    m_edit->setVisible(!m_isZGFlag);
}

void TextEditWidget::clearConversationView()
{
    dropQueuedPages();
    m_lateSends.clear();
    m_drawnNewest = 0;
    m_edit->clear();
    m_edit->removeTempPictures();
    m_browser->clear();
    m_browser->resetView();
    m_shownRecords.clear();
    m_topReached = false;
    m_shownIds.clear();
    m_shownMessages.clear();
    m_gaps.clear();
    m_gapWanted = 0;
    m_newerWanted = false;
}

void TextEditWidget::stopVoice()
{
    m_playingVoiceId = kNoVoice;
    // A voice file still on its way belongs to the view being left.
    m_voiceDownloadId = kNoRequest;
    m_player->stop();
    m_browser->stopVoiceAnimation();
}

// What the user sent still goes out; only the view lets go of it.
void TextEditWidget::detachPendingSends()
{
    // The conversation a message was sent in decides where it is kept, not
    // the one shown when its answer comes.
    for (auto it = m_pendingSends.constBegin(); it != m_pendingSends.constEnd(); ++it) {
        // A refused send has had its one answer: nothing is left to wait for.
        if (m_failedSends.contains(it.key()))
            continue;
        const int role = m_sendRoles.value(it.key(), m_role);
        m_detachedSends.insert(it.key(), DetachedSend{it.value(), role != 1, role});
    }
    m_pendingSends.clear();
    m_sendRoles.clear();
    m_failedSends.clear();
}

void TextEditWidget::setUserId(qint64 uid)
{
    detachPendingSends();
    m_welcomeShown = false;
    stopVoice();
    saveDraft();
    m_peerUid = uid;
    clearConversationView();
    forgetUnconfirmedBoxes();
    m_failedMessages.clear();
    restoreDraft();
    m_locatedStart = kNoLocation;
    m_browser->setPeer(uid, m_role);

    const bool contact = ImInnerDataMgr::instance()->getMailListMap().contains(quint64(uid));
    if (contact) {
        m_edit->setPlaceholderText(QString());
    } else if (imType() == kImTypeAdviser) {
        m_edit->setPlaceholderText(QStringLiteral("当前用户已被流转，暂不支持您与其交流！"));
    } else {
        m_edit->setPlaceholderText(QStringLiteral("尊敬的用户：当前客服人员无法为您服务，请联系您的最新专属客服！"));
    }
    m_edit->setEnabled(contact);
    m_toolRow->setEnabled(contact);
    m_sendButton->setEnabled(contact);
    if (contact)
        m_edit->setFocus(Qt::OtherFocusReason);
}

// ---- composing and sending ----

bool TextEditWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return) {
            if (key->modifiers() == Qt::ControlModifier) {
                m_edit->append(QString());
                return BaseWidget::eventFilter(watched, event);
            }
            sendMessage();
            return true;
        }
        if (key->key() == Qt::Key_V && key->modifiers() == Qt::ControlModifier) {
            m_edit->paste();
            return true;
        }
    }
    return BaseWidget::eventFilter(watched, event);
}

bool TextEditWidget::convertEditContentToMsgList(QList<MessageDef::Message> &out, QString &error)
{
    MessageDef::Message message = templateMessage(kTypeText);
    QString text;
    bool lineFeedAfterText = true;

    walkEditContent(
        m_edit->document(),
        [&](const QString &piece) {
            text += piece;
            if (lineFeedAfterText && !text.isEmpty())
                text += QLatin1Char('\n');
        },
        [&](const QString &name) {
            const auto code = m_emojiCodes.constFind(name);
            if (code != m_emojiCodes.constEnd()) {
                text += emojiTextFromCode(code.value());
                lineFeedAfterText = false;
                return;
            }
            lineFeedAfterText = true;
            qDebug() << "图片";
            MessageDef::Message picture = message;
            picture.svrmsgid = qint64(createCliMsgId());
            picture.dataType = kTypeImage;
            picture.content.image.displayName = QString::number(ownUid()) + QStringLiteral("分享的图片");
            picture.content.image.localUrl = name;
            out.append(picture);
        });

    // Blanks and line breaks alone say nothing: they go out no more than an
    // empty input does.
    if (text.trimmed().isEmpty())
        return true;
    if (text.size() >= kMaxTextLength) {
        error = QStringLiteral("发送消息字符超过2000，请重新输入！");
        return false;
    }
    message.svrmsgid = qint64(createCliMsgId());
    message.dataType = kTypeText;
    message.content.text = text;
    out.append(message);
    return true;
}

void TextEditWidget::sendMessage()
{
    QList<MessageDef::Message> list;
    QString error;
    if (!convertEditContentToMsgList(list, error)) {
        showFailure(error);
        return;
    }
    for (MessageDef::Message &message : list) {
        if (message.dataType == kTypeText) {
            submit(message, message, false);
            continue;
        }
        // The upload takes the file as chosen; the view shows a small copy.
        MessageDef::Message shown = message;
        if (message.dataType == kTypeImage) {
            const QString upload = message.content.image.localUrl;
            shown.content.image.localUrl = saveThumbnailImage(upload);
            // A pasted picture is the input's until now; from here on it
            // lives as long as its upload (the view has its own copy).
            const bool pasted = m_edit->releaseTempPicture(upload) || m_uploadOnlyFiles.contains(upload);
            if (pasted && shown.content.image.localUrl != upload)
                m_uploadOnlyFiles[upload] += 1;
        }
        submit(message, shown, true);
        message = shown;
    }
    if (!list.isEmpty())
        m_browser->addMessages(list, true);
    for (const MessageDef::Message &message : qAsConst(list))
        m_browser->markSending(message.svrmsgid);
    m_edit->document()->clear();
    // Pasted pictures taken out of the input before sending.
    m_edit->removeTempPictures();
}

unsigned int TextEditWidget::submit(const MessageDef::Message &message, const MessageDef::Message &shown, bool file)
{
    auto callback = [this](unsigned int id, const ProcessMsgResponse &r, const MessageDef::Message &m) {
        onMsgPushResponse(id, r, m);
    };
    // The sender reports only after this call has returned, so the id is
    // pending by then.
    const unsigned int id = file ? m_sender->sendFileMsg(message, callback) : m_sender->sendTextMsg(message, callback);
    m_pendingSends.insert(id, shown);
    m_sendRoles.insert(id, m_role);
    return id;
}

void TextEditWidget::slotlExpression(const QString &filename, const QString &id)
{
    m_emojiCodes.insert(filename, id);
    m_edit->insertEmojiImage(filename, QSize(25, 25));
    m_edit->insertTextAtCursor(QStringLiteral(" "));
    m_edit->setFocus(Qt::OtherFocusReason);
}

void TextEditWidget::slotImgSelected(const QString &path)
{
    if (!path.isEmpty()) {
        // A file that does not read as a picture would go in as an empty
        // image and never be sent: the user hears why instead.
        const OutsidePicture::Outcome outcome = OutsidePicture::read(path, QSize(kIconSide, kIconSide)).outcome;
        if (outcome == OutsidePicture::Outcome::TooLarge)
            showFailure(OutsidePicture::tooLargeText() + QStringLiteral("：") + QFileInfo(path).fileName());
        else if (outcome != OutsidePicture::Outcome::Read)
            showFailure(QStringLiteral("所选文件不是可以发送的图片：") + QFileInfo(path).fileName());
        else
            m_edit->insertImageFile(path);
    }
    // Back from the file dialog the keys go to the input again, so that
    // Return sends as the line beside it says.
    // A window that has gone (its session ended while the dialog was up)
    // takes nothing back.
    if (m_edit->isEnabled() && isVisible()) {
        if (QWidget *top = window())
            top->activateWindow();
        m_edit->setFocus(Qt::OtherFocusReason);
    }
}

void TextEditWidget::onMsgPushResponse(unsigned int reqId, const ProcessMsgResponse &response,
                                       const MessageDef::Message &message)
{
    auto pending = m_pendingSends.find(reqId);
    if (pending == m_pendingSends.end()) {
        auto detached = m_detachedSends.find(reqId);
        if (detached == m_detachedSends.end())
            return;
        const DetachedSend send = detached.value();
        m_detachedSends.erase(detached);
        onDetachedSendResult(send, response, message);
        return;
    }
    if (response.err_code != 0) {
        // It stays pending and drawn, marked as not sent, until the view
        // lets go of it or it is sent again.
        m_failedSends.insert(reqId);
        keepFailedSend(pending.value(), message, m_sendRoles.value(reqId, m_role) != 1);
        if (m_closing)
            return;
        if (response.err_code == MsgSendHelper::kErrorUnconfirmed) {
            // Whether the server has it, the next newest page says.
            m_unconfirmed.insert(pending.value().svrmsgid, m_pageSerial);
            m_browser->markSendUnconfirmed(pending.value().svrmsgid);
            // The link is up: the newest page can say so now.
            if (MsgSendHelper::isLateAnswer(response) && m_active)
                onMsgNotice(MsgNotice());
        } else {
            m_browser->markSendFailed(pending.value().svrmsgid);
        }
        const QString told = showSendFailure(response, message);
        if (m_unconfirmed.contains(pending.value().svrmsgid))
            m_unconfirmedBoxes.insert(pending.value().svrmsgid, told);
        return;
    }
    if (response.msg_response.isEmpty())
        return;
    const MsgResponse &result = response.msg_response.first();
    qDebug() << "TextEditWidget::onMsgResponse";
    const qint64 clientId = pending.value().svrmsgid;
    MessageDef::Message confirmed = message;
    confirmed.svrmsgid = result.svrmsgid;
    confirmed.msgtime = result.msgtime;
    // A pasted picture lives only until it is uploaded; what stays is the
    // copy the view shows.
    if (confirmed.dataType == kTypeImage && m_uploadOnlyFiles.contains(message.content.image.localUrl))
        confirmed.content.image.localUrl = pending.value().content.image.localUrl;
    releaseUploadedFile(message);

    insertShownRecord(confirmed.svrmsgid);
    m_shownMessages.insert(confirmed.svrmsgid, confirmed);
    m_browser->updateSentMessage(confirmed, clientId, true);
    if (!m_isZGFlag)
        IMMsgHistory::instance()->addMessage(confirmed);
    m_pendingSends.erase(pending);
    m_sendRoles.remove(reqId);
    emit signalSendMsgSuccess(qulonglong(confirmed.toId), m_role);
    emit signalGetMessageSucess(m_isZGFlag);
}

void TextEditWidget::onDetachedSendResult(const DetachedSend &send, const ProcessMsgResponse &response,
                                          const MessageDef::Message &message)
{
    // The conversation it was sent in is shown again: its outcome goes there
    // once the newest page is in (that page may already hold it).
    const bool shownHere = m_active && send.message.toId == m_peerUid && send.role == m_role;
    if (response.err_code != 0) {
        keepFailedSend(send.message, message, send.store);
        if (m_closing)
            return;
        if (shownHere) {
            m_lateSends.append(LateSend{send.message, true});
            if (m_historyReqId == kNoRequest)
                showLateSends();
        }
        showSendFailure(response, message);
        return;
    }
    if (response.msg_response.isEmpty()) {
        releaseUploadedFile(message);
        return;
    }
    const MsgResponse &result = response.msg_response.first();
    MessageDef::Message confirmed = message;
    confirmed.svrmsgid = result.svrmsgid;
    confirmed.msgtime = result.msgtime;
    if (confirmed.dataType == kTypeImage && m_uploadOnlyFiles.contains(message.content.image.localUrl))
        confirmed.content.image.localUrl = send.message.content.image.localUrl;
    releaseUploadedFile(message);
    if (send.store)
        IMMsgHistory::instance()->addMessage(confirmed);
    if (shownHere) {
        MessageDef::Message drawn = confirmed;
        // The view's own small copy, as when it was drawn before.
        if (drawn.dataType == kTypeImage)
            drawn.content.image.localUrl = send.message.content.image.localUrl;
        m_lateSends.append(LateSend{drawn, false});
        if (m_historyReqId == kNoRequest)
            showLateSends();
    }
    emit signalSendMsgSuccess(qulonglong(confirmed.toId), send.role);
}

void TextEditWidget::showLateSends()
{
    const QList<LateSend> late = m_lateSends;
    m_lateSends.clear();
    for (const LateSend &send : late) {
        const qint64 id = send.message.svrmsgid;
        if (!send.failed) {
            if (m_shownMessages.contains(id))
                continue;
            insertShownRecord(id);
            m_shownMessages.insert(id, send.message);
        } else if (m_browser->isMarkedSendFailed(id) || m_browser->isMarkedSendUnconfirmed(id)) {
            continue;
        } else if (!drawnBackTo(send.message.msgtime)) {
            // Older than the top of what is drawn: an older page goes above
            // all that is drawn, so the failure waits for the page that
            // reaches its time (or for the start of the conversation).
            m_lateSends.append(send);
            continue;
        }
        PendingPage page{{send.message}, true, m_peerUid, false, kNoRequest};
        page.failedSends = send.failed;
        // At its own time among the others, also a failure kept from before.
        page.inOrder = true;
        queuePage(page);
    }
}

bool TextEditWidget::drawnBackTo(unsigned int msgtime) const
{
    if (m_topReached)
        return true;
    for (const MsgData &record : m_shownRecords) {
        const auto shown = m_shownMessages.constFind(record.svrmsgid);
        if (shown != m_shownMessages.constEnd())
            return shown->msgtime <= msgtime;
    }
    return false;
}

// Server ids grow with time: a send confirmed after a newer page came in
// takes its place among the records instead of the newest one's.
void TextEditWidget::insertShownRecord(qint64 svrmsgid)
{
    int at = m_shownRecords.size();
    while (at > 0 && m_shownRecords.at(at - 1).svrmsgid > svrmsgid)
        --at;
    MsgData record;
    record.svrmsgid = svrmsgid;
    m_shownRecords.insert(at, record);
    m_shownIds.insert(svrmsgid);
}

// A page of newer messages (or a walk's, below them) joins the records at
// its place by id: what lies before that place is not touched, so a page
// costs its own length and what follows its place, not a sort of all.
void TextEditWidget::mergeShownRecords(QVector<MsgData> records)
{
    const auto byId = [](const MsgData &a, const MsgData &b) { return a.svrmsgid < b.svrmsgid; };
    std::stable_sort(records.begin(), records.end(), byId);
    if (records.isEmpty())
        return;
    const int at = int(std::upper_bound(m_shownRecords.cbegin(), m_shownRecords.cend(), records.first(), byId)
                       - m_shownRecords.cbegin());
    if (at == m_shownRecords.size()) {
        m_shownRecords += records;
        return;
    }
    QVector<MsgData> tail;
    tail.reserve(m_shownRecords.size() - at + records.size());
    std::merge(std::make_move_iterator(m_shownRecords.begin() + at), std::make_move_iterator(m_shownRecords.end()),
               std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()),
               std::back_inserter(tail), byId);
    m_shownRecords.erase(m_shownRecords.begin() + at, m_shownRecords.end());
    m_shownRecords += tail;
}

void TextEditWidget::releaseUploadedFile(const MessageDef::Message &message)
{
    if (message.dataType != kTypeImage)
        return;
    const QString path = message.content.image.localUrl;
    auto it = m_uploadOnlyFiles.find(path);
    if (it == m_uploadOnlyFiles.end())
        return;
    if (--it.value() > 0)
        return;
    m_uploadOnlyFiles.erase(it);
    QFile::remove(path);
}

void TextEditWidget::keepFailedSend(const MessageDef::Message &shown, const MessageDef::Message &sent, bool store)
{
    MessageDef::Message kept = shown;
    if (kept.dataType == kTypeImage) {
        // The picture as chosen or pasted goes again, not the small copy;
        // a pasted one now belongs to the failed message.
        const QString upload = sent.content.image.localUrl;
        if (!upload.isEmpty() && QFileInfo::exists(upload)) {
            m_uploadOnlyFiles.remove(upload);
            kept.content.image.localUrl = upload;
        } else {
            releaseUploadedFile(sent);
        }
    }
    kept.status = IMMsgHistory::kStatusNotSent;
    m_failedMessages.insert(kept.svrmsgid, kept);
    if (store && (kept.dataType == kTypeText || kept.dataType == kTypeImage))
        IMMsgHistory::instance()->keepFailedSend(kept);
}

void TextEditWidget::queueStoredFailures()
{
    if (m_isZGFlag || m_peerUid == 0)
        return;
    const QList<MessageDef::Message> failed = IMMsgHistory::instance()->failedSends(m_peerUid);
    for (const MessageDef::Message &stored : failed) {
        if (m_browser->isMarkedSendFailed(stored.svrmsgid) || m_browser->isMarkedSendUnconfirmed(stored.svrmsgid))
            continue;
        MessageDef::Message drawn = stored;
        drawn.incoming = 0;
        m_failedMessages.insert(drawn.svrmsgid, drawn);
        m_lateSends.append(LateSend{drawn, true});
    }
}

void TextEditWidget::resendFailed(qlonglong svrmsgid)
{
    const auto found = m_failedMessages.constFind(svrmsgid);
    // Only while the conversation can be written to (a contact, link up).
    if (found == m_failedMessages.constEnd() || !m_edit->isEnabled() || m_isZGFlag)
        return;
    MessageDef::Message message = found.value();
    if (message.dataType == kTypeImage && !QFileInfo::exists(message.content.image.localUrl)) {
        showFailure(QStringLiteral("图片文件已不存在，无法重新发送"));
        return;
    }
    m_failedMessages.remove(svrmsgid);
    // Its earlier attempt is over: only the new one is waited for.
    for (auto it = m_pendingSends.begin(); it != m_pendingSends.end();) {
        if (it.value().svrmsgid == svrmsgid && m_failedSends.contains(it.key())) {
            m_failedSends.remove(it.key());
            m_sendRoles.remove(it.key());
            it = m_pendingSends.erase(it);
        } else {
            ++it;
        }
    }
    IMMsgHistory::instance()->forgetFailedSend(svrmsgid);
    m_unconfirmed.remove(svrmsgid);
    message.status = kStatusSending;
    message.fromId = ownUid();
    m_browser->markSending(svrmsgid);
    // The same client id: the server takes it as the one message it is.
    submit(message, message, message.dataType == kTypeImage);
}

void TextEditWidget::saveDraft()
{
    if (m_peerUid == 0)
        return;
    m_drafts.remove(m_peerUid);
    if (m_edit->document()->isEmpty())
        return;
    Draft draft;
    QTextDocument *document = m_edit->document();
    draft.html = document->toHtml();
    // The drawn pictures live in the document only, not in its text.
    walkEditContent(
        document, [](const QString &) {},
        [&](const QString &name) {
            draft.images.insert(name, document->resource(QTextDocument::ImageResource, QUrl(name)));
        });
    draft.pictures = m_edit->tempPictures();
    for (const QString &path : qAsConst(draft.pictures))
        m_edit->releaseTempPicture(path);
    m_drafts.insert(m_peerUid, draft);
}

void TextEditWidget::restoreDraft()
{
    const auto found = m_drafts.find(m_peerUid);
    if (found == m_drafts.end())
        return;
    const Draft draft = found.value();
    m_drafts.erase(found);
    m_edit->setHtml(draft.html);
    QTextDocument *document = m_edit->document();
    for (auto it = draft.images.constBegin(); it != draft.images.constEnd(); ++it)
        document->addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
    document->markContentsDirty(0, document->characterCount());
    for (const QString &path : draft.pictures)
        m_edit->adoptTempPicture(path);
    m_edit->moveCursor(QTextCursor::End);
}

// ---- paging and received messages ----

// A walk down a burst that stops before its floor leaves a gap: its more
// line says so and loads it.
void TextEditWidget::keepWalkAsGap()
{
    if (m_pageKind != PageKind::Walk || m_pageEnd <= 0 || !m_browser->hasMessage(m_pageStart))
        return;
    m_gaps.insert(m_pageStart, m_pageEnd);
    m_browser->showMoreLine(m_pageStart);
}

void TextEditWidget::startPageRequest(bool refresh, qint64 &start, qint64 &end)
{
    if (m_historyReqId != kNoRequest) {
        IMMsgManager::instance()->cancleReq(m_historyReqId);
        m_historyReqId = kNoRequest;
        keepWalkAsGap();
    }
    m_walkPages = 0;
    if (m_locatedStart != kNoLocation && m_shownRecords.isEmpty()) {
        start = m_locatedStart;
        end = 0;
        m_olderPage = false;
        m_pageKind = PageKind::Located;
    } else if (m_locatedStart == kNoLocation && (refresh || m_shownRecords.isEmpty())) {
        m_olderPage = false;
        start = std::numeric_limits<qint64>::max();
        end = m_shownRecords.isEmpty() ? 0 : m_shownRecords.last().svrmsgid;
        m_pageKind = PageKind::Newest;
        m_newestSerial = m_pageSerial + 1;
        m_newerWanted = false;
    } else {
        // Also scrolling up in a located view: the page before the oldest
        // shown message, like any older page.
        m_olderPage = true;
        start = m_shownRecords.first().svrmsgid;
        end = 0;
        m_pageKind = PageKind::Older;
    }
}

void TextEditWidget::reqNormalMsg(bool refresh)
{
    qint64 start = 0;
    qint64 end = 0;
    startPageRequest(refresh, start, end);
    sendPageRequest(start, end);
}

void TextEditWidget::sendPageRequest(qint64 start, qint64 end)
{
    GetMsgRequest request;
    GetMsgRequestData entry;
    entry.requid = quint64(m_peerUid);
    entry.start = start;
    entry.end = end;
    request.requests.append(entry);
    if (start == std::numeric_limits<qint64>::max())
        qDebug() << "req msg " << "start: INT64_MAX" << "end :" << end;
    else
        qDebug() << "req msg " << "start: " << start << " end :" << end;
    m_pageStart = start;
    m_pageEnd = end;
    ++m_pageSerial;
    m_historyReqId = IMMsgManager::instance()->sendGetMsgRequest(
        request, guarded(this, [this](unsigned int id, const GetMsgResponse &r) { onMsgReqResponse(id, r); }));
}

// The conversation shows either its diagnosis messages or its normal ones.
void TextEditWidget::reqHistory(bool refresh)
{
    if (m_isZGFlag)
        reqZGMsg(refresh);
    else
        reqNormalMsg(refresh);
}

void TextEditWidget::reqZGMsg(bool refresh)
{
    qint64 start = 0;
    qint64 end = 0;
    startPageRequest(refresh, start, end);
    GetZG4CustomerRequest request;
    request.start = start;
    request.end = end;
    m_historyReqId = IMMsgManager::instance()->sendGetZG4CustomerRequest(
        request, guarded(this, [this](unsigned int id, const GetZG4CustomerResponse &r) { OnZG4ReqResponse(id, r); }));
}

void TextEditWidget::showPage(const QVector<MsgData> &records, bool older, bool storeLocally)
{
    MessageOwner owner;
    owner.selfUid = quint64(ownUid());
    owner.headIcon = [this](qint64 uid, unsigned int kind) { return headIcon(uid, kind); };
    QList<MessageDef::Message> list = convertToMessageList(records, quint64(m_peerUid), unsigned(m_role), owner);

    bool atEnd = true;
    for (const MsgData &record : records)
        m_shownIds.insert(record.svrmsgid);
    if (older) {
        m_shownRecords = records + m_shownRecords;
        atEnd = false;
    } else {
        // A page from a walk down a burst lies below pages already drawn.
        mergeShownRecords(records);
    }

    QVector<FileReqItem> missing;
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    for (int i = 0; i < list.size(); ++i) {
        MessageDef::Message &message = list[i];
        if (pictureMissing(cache, message))
            missing.append(fileRequest(message.svrmsgid, message.content.image.remoteUrl, kTypeImage, i, true));
        m_shownMessages.insert(message.svrmsgid, message);
    }
    // A page waiting for pictures is stored once they are here: the history
    // keeps the first copy of a message, which should carry the local files.
    if (storeLocally && missing.isEmpty())
        IMMsgHistory::instance()->addMessage(list);
    PendingPage page{list, atEnd, m_peerUid, storeLocally, kNoRequest};
    page.inOrder = !older;
    page.markRead = true;
    page.newestId = records.isEmpty() ? 0 : records.last().svrmsgid;
    if (!missing.isEmpty()) {
        for (const FileReqItem &item : qAsConst(missing))
            page.waiting.append(item.svrmsgid);
        page.downloadId = cache->getResourceHelper()->downloadFileFromResSrv(
            missing, guarded(this, [this](unsigned int reqId, const QVector<FileReqItem> &items) { onImageResource(reqId, items); }));
    }
    queuePage(page);
}

void TextEditWidget::queuePage(const PendingPage &page)
{
    if (page.inOrder)
        m_browser->addMessagesInOrder(page.page);
    else
        m_browser->addMessages(page.page, page.atEnd);
    if (page.failedSends) {
        for (const MessageDef::Message &message : page.page)
            m_browser->markSendFailed(message.svrmsgid);
    }
    for (qint64 id : page.waiting)
        m_browser->showPictureWaiting(id);
    if (page.downloadId != kNoRequest)
        m_pageQueue.append(page);
    // The peer hears again only when the newest message the user can see has
    // moved: an older page drawn on top moves nothing.
    if (page.markRead && page.atEnd && page.newestId > m_drawnNewest) {
        m_drawnNewest = page.newestId;
        reqSetMsgRead();
    }
}

// The view they were meant for is gone; their downloads are ignored.
void TextEditWidget::dropQueuedPages()
{
    m_pageQueue.clear();
}

// Servers differ in whether a page repeats the message it starts or ends at;
// whatever is shown already, or twice in one page, is drawn once.
void TextEditWidget::dropShownRecords(QVector<MsgData> &records) const
{
    QSet<qint64> seen;
    seen.reserve(records.size());
    QVector<MsgData> kept;
    kept.reserve(records.size());
    for (const MsgData &record : qAsConst(records)) {
        if (m_shownIds.contains(record.svrmsgid) || seen.contains(record.svrmsgid))
            continue;
        seen.insert(record.svrmsgid);
        kept.append(record);
    }
    records.swap(kept);
}

// True when reqId answers the history request still awaited (which is then
// freed) and it succeeded; a failure is shown.
bool TextEditWidget::acceptHistoryReply(unsigned int reqId, int code, const std::string &message,
                                        const QString &failurePrefix)
{
    if (reqId != m_historyReqId)
        return false;
    m_historyReqId = kNoRequest;
    if (code != 0) {
        keepWalkAsGap();
        m_pageKind = PageKind::Newest;
        showLateSends();
        showFailure(failurePrefix + getRetCodeText(code, QString::fromStdString(message)));
        // Its answer was lost, yet notices came meanwhile: the server is
        // there and has newer messages, which are asked for now.
        if (code == IMMsgManager::kErrorTimeout && m_newerWanted)
            reqHistory(true);
        return false;
    }
    return true;
}

void TextEditWidget::onMsgReqResponse(unsigned int reqId, const GetMsgResponse &response)
{
    qDebug() << ":onMsgReqResponse id" << reqId;
    if (!acceptHistoryReply(reqId, response.err_code, response.err_msg, QStringLiteral("请求消息列表失败：")))
        return;
    const PageKind kind = m_pageKind;
    // A short page that extends the top (an older one, or the first of the
    // view): the server has nothing before it.
    const int served = response.msgdata.isEmpty() ? 0 : response.msgdata.first().detail_data.size();
    if ((kind == PageKind::Older || (kind == PageKind::Newest && m_shownRecords.isEmpty()))
        && served < kServerPageSize)
        m_topReached = true;
    if (response.msgdata.isEmpty()) {
        if (kind == PageKind::Newest || kind == PageKind::Walk)
            continueWalk(0, 0, false);
        showLateSends();
        return;
    }
    const MsgResponseData &entry = response.msgdata.first();
    const int pageLength = entry.detail_data.size();
    qint64 oldestId = 0;
    for (const MsgData &record : entry.detail_data)
        oldestId = oldestId == 0 ? record.svrmsgid : qMin(oldestId, record.svrmsgid);
    QVector<MsgData> records(entry.detail_data.crbegin(), entry.detail_data.crend());
    dropShownRecords(records);
    const bool grew = !records.isEmpty();
    if (qint64(entry.requid) == m_peerUid)
        reconcileFailedSends(records);
    if (records.isEmpty()) {
        if (imType() == kImTypeCustomer && m_shownRecords.isEmpty() && !m_welcomeShown)
            smartQuestion(false);
    } else if (qint64(entry.requid) == m_peerUid) {
        showPage(records, m_olderPage, true);
    }
    if (kind == PageKind::Newest || kind == PageKind::Walk)
        continueWalk(pageLength, oldestId, grew);
    else
        endWalk();
    showLateSends();
    if (!m_shownRecords.isEmpty())
        emit signalGetMessageSucess(m_isZGFlag);
}

void TextEditWidget::reconcileFailedSends(QVector<MsgData> &records)
{
    if (m_failedMessages.isEmpty())
        return;
    const quint64 self = quint64(ownUid());
    QVector<MsgData> kept;
    kept.reserve(records.size());
    for (const MsgData &record : qAsConst(records)) {
        const auto failed = m_failedMessages.find(record.climsgid);
        if (record.climsgid == imnotset::kMsgId || record.fromuid != self || failed == m_failedMessages.end()) {
            kept.append(record);
            continue;
        }
        // The server has it: the failed or unconfirmed copy is this message.
        const qint64 clientId = failed.key();
        MessageDef::Message confirmed = failed.value();
        m_failedMessages.erase(failed);
        m_unconfirmed.remove(clientId);
        settleUnconfirmedBox(clientId, false);
        confirmed.svrmsgid = record.svrmsgid;
        confirmed.msgtime = record.msgtime;
        confirmed.status = record.status == imnotset::kInt ? 0 : record.status;
        for (auto late = m_lateSends.begin(); late != m_lateSends.end();) {
            if (late->failed && late->message.svrmsgid == clientId)
                late = m_lateSends.erase(late);
            else
                ++late;
        }
        IMMsgHistory::instance()->forgetFailedSend(clientId);
        if (!m_browser->hasMessage(clientId)) {
            kept.append(record); // not drawn yet: the page draws it
            continue;
        }
        m_browser->updateSentMessage(confirmed, clientId, true);
        m_shownMessages.insert(confirmed.svrmsgid, confirmed);
        insertShownRecord(confirmed.svrmsgid);
        if (!m_isZGFlag)
            IMMsgHistory::instance()->addMessage(confirmed);
    }
    records.swap(kept);
}

void TextEditWidget::continueWalk(int pageLength, qint64 oldestId, bool grew)
{
    const qint64 floor = m_pageEnd;
    // A full page that did not reach what was shown below it: there is more
    // in between.
    if (floor > 0 && grew && pageLength >= kServerPageSize && oldestId > floor) {
        if (m_walkPages + 1 < kMaxBurstPages) {
            m_pageKind = PageKind::Walk;
            ++m_walkPages;
            sendPageRequest(oldestId, floor);
            return;
        }
        // Beyond the walk's limit: the user sees that more is there.
        m_gaps.insert(oldestId, floor);
        m_browser->showMoreLine(oldestId);
    }
    m_walkPages = 0;
    if (m_newestSerial != 0) {
        // The newest page asked after a send went unconfirmed did not hold
        // it: the server does not have it.
        for (auto it = m_unconfirmed.begin(); it != m_unconfirmed.end();) {
            if (it.value() < m_newestSerial) {
                m_browser->markSendFailed(it.key());
                settleUnconfirmedBox(it.key(), true);
                it = m_unconfirmed.erase(it);
            } else {
                ++it;
            }
        }
    }
    endWalk();
}

void TextEditWidget::endWalk()
{
    m_walkPages = 0;
    m_pageKind = PageKind::Newest;
    if (m_historyReqId != kNoRequest)
        return;
    if (m_newerWanted) {
        m_newerWanted = false;
        reqHistory(true);
        return;
    }
    if (m_gapWanted != 0) {
        const qint64 above = m_gapWanted;
        m_gapWanted = 0;
        loadGap(above);
    }
}

void TextEditWidget::loadGap(qlonglong aboveId)
{
    const auto gap = m_gaps.constFind(aboveId);
    if (gap == m_gaps.constEnd() || m_isZGFlag)
        return;
    if (m_historyReqId != kNoRequest) {
        m_gapWanted = aboveId;
        return;
    }
    const qint64 floor = gap.value();
    m_gaps.remove(aboveId);
    m_browser->removeMoreLine(aboveId);
    m_olderPage = false;
    m_pageKind = PageKind::Walk;
    m_walkPages = 1;
    sendPageRequest(aboveId, floor);
}

void TextEditWidget::OnZG4ReqResponse(unsigned int reqId, const GetZG4CustomerResponse &response)
{
    qDebug() << ":onMsgReqResponse id" << reqId;
    if (!acceptHistoryReply(reqId, response.err_code, response.err_msg, QStringLiteral("诊股数据消息列表失败：")))
        return;
    QVector<MsgData> records(response.zg_msg.crbegin(), response.zg_msg.crend());
    if ((m_olderPage || m_shownRecords.isEmpty()) && records.size() < kServerPageSize)
        m_topReached = true;
    if (records.isEmpty()) {
        showLateSends();
        return;
    }
    dropShownRecords(records);
    if (!records.isEmpty())
        showPage(records, m_olderPage, false);
    showLateSends();
    if (!m_shownRecords.isEmpty())
        emit signalGetMessageSucess(m_isZGFlag);
}

void TextEditWidget::onImageResource(unsigned int reqId, QVector<FileReqItem> items)
{
    if (reqId == kNoRequest)
        return;
    auto entry = m_pageQueue.begin();
    while (entry != m_pageQueue.end() && entry->downloadId != reqId)
        ++entry;
    if (entry == m_pageQueue.end())
        return;
    PendingPage page = *entry;
    m_pageQueue.erase(entry);
    // A page of the conversation that was shown before a switch.
    if (page.peerUid != m_peerUid)
        return;
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    QSet<qint64> arrived;
    for (const FileReqItem &item : items) {
        if (item.index < 0 || item.index >= page.page.size())
            continue;
        MessageDef::Message &message = page.page[item.index];
        if (message.svrmsgid != item.svrmsgid || item.localPath.isEmpty())
            continue;
        message.content.image.localUrl = item.localPath;
        cache->setImgCache(message.content.image.remoteUrl, item.localPath);
        if (m_shownMessages.contains(message.svrmsgid))
            m_shownMessages.insert(message.svrmsgid, message);
        arrived.insert(message.svrmsgid);
        m_browser->fillPicture(message.svrmsgid, item.localPath);
    }
    // What did not come shows that it failed.
    for (qint64 id : qAsConst(page.waiting)) {
        if (!arrived.contains(id))
            m_browser->fillPicture(id, QString());
    }
    if (page.store && !m_isZGFlag)
        IMMsgHistory::instance()->addMessage(page.page);
}

void TextEditWidget::reqSetMsgRead()
{
    // The peer hears only of what the user can see.
    if (m_drawnNewest == 0)
        return;
    if (m_readReqId != kNoRequest)
        IMMsgManager::instance()->cancleReq(m_readReqId);
    SetMsgReadStatusRequest request;
    request.targetuid = quint64(m_peerUid);
    request.device = imType();
    request.msgid = m_drawnNewest;
    request.type = m_role == 1 ? 1 : 0;
    m_readReqId = IMMsgManager::instance()->sendSetMsgReadStatusRequest(
        request, guarded(this, [this](unsigned int id, const SetMsgReadStatusResponse &r) { onSetReadResponse(id, r); }));
}

void TextEditWidget::onSetReadResponse(unsigned int reqId, const SetMsgReadStatusResponse &response)
{
    if (reqId != m_readReqId)
        return;
    m_readReqId = kNoRequest;
    if (response.err_code == 0) {
        emit signalsResetUnRead(quint64(m_peerUid), m_role);
        return;
    }
    showFailure(QStringLiteral("设置已读失败：")
                + getRetCodeText(response.err_code, QString::fromStdString(response.err_msg)));
}

void TextEditWidget::actionTriggered(int)
{
    if (m_historyReqId != kNoRequest)
        return;
    if (imType() == kImTypeAdviser)
        m_browser->updateCurrAreaUnRead();
    QScrollBar *bar = m_browser->verticalScrollBar();
    if (bar->value() != bar->minimum())
        return;
    reqHistory(false);
}

void TextEditWidget::onMsgNotice(const MsgNotice &)
{
    slotResetChatListDefaultState();
}

void TextEditWidget::slotResetChatListDefaultState()
{
    if (m_locatedStart != kNoLocation) {
        m_locatedStart = kNoLocation;
        stopVoice();
        clearConversationView();
    } else if (m_historyReqId != kNoRequest && !m_isZGFlag) {
        // One page on its way at a time, never given up for a newer notice:
        // what it brings is drawn when it comes, however late, and the newer
        // messages are asked for once it and its walk are in. A page that
        // never comes fails at its reply time-out like any request.
        m_newerWanted = true;
        return;
    }
    reqHistory(true);
}

void TextEditWidget::locateMessage(qint64 svrmsgid)
{
    m_locatedStart = svrmsgid;
    if (svrmsgid == kNoLocation)
        return;
    stopVoice();
    clearConversationView();
    reqHistory(true);
}

void TextEditWidget::onReadedNotice(unsigned int, const MsgReadedNotice &)
{
    m_browser->updateCurrAreaUnRead();
}

void TextEditWidget::afterActive()
{
    m_active = true;
    m_locatedStart = kNoLocation;
    reqHistory(true);
    queueStoredFailures();
}

void TextEditWidget::afterDeactive()
{
    m_active = false;
    forgetUnconfirmedBoxes();
    m_gaps.clear();
    m_gapWanted = 0;
    m_newerWanted = false;
    m_lateSends.clear();
    m_drawnNewest = 0;
    m_recordId = ~quint64(0);
    m_locatedStart = kNoLocation;
    m_olderPage = false;
    m_shownRecords.clear();
    m_topReached = false;
    m_shownIds.clear();
    m_shownMessages.clear();
    IMMsgManager *manager = IMMsgManager::instance();
    if (m_historyReqId != kNoRequest)
        manager->cancleReq(m_historyReqId);
    m_historyReqId = kNoRequest;
    if (m_readReqId != kNoRequest)
        manager->cancleReq(m_readReqId);
    m_readReqId = kNoRequest;
    detachPendingSends();
    m_pictureDownloadId = kNoRequest;
    if (m_questionListReqId != kNoQaRequest)
        m_qaquestion->cancle(m_questionListReqId);
    m_questionListReqId = kNoQaRequest;
    if (m_answerReqId != kNoQaRequest)
        m_qaquestion->cancle(m_answerReqId);
    m_answerReqId = kNoQaRequest;
    dropQueuedPages();
    m_recordBar->hide();
}

// ---- diagnosis card, voice, clicks, questions ----

void TextEditWidget::sendDiagnosisMsg(const QString &stockName, const QString &stockCode, float costPrice,
                                      const QString &position)
{
    MessageDef::Message message = templateMessage(kTypeDiagnosis);
    message.svrTypeFlag = 1;
    message.content.diagnosis.stockName = stockName;
    message.content.diagnosis.stockCode = stockCode;
    message.content.diagnosis.costPrice = costPrice;
    message.content.diagnosis.positon = position;
    submit(message, message, false);
    m_browser->addMessage(message, true);
    m_browser->markSending(message.svrmsgid);
    m_edit->document()->clear();
}

void TextEditWidget::slotStartRecordVoice()
{
    if (m_recordBar->isHidden())
        m_recordBar->show();
    m_recordId = m_recordBar->startRecord();
}

void TextEditWidget::slotRecentStopRecordForId(int type, qulonglong recordId, QString file, int timeLen,
                                               QString errStr)
{
    if (recordId != m_recordId)
        return;
    m_recordId = ~quint64(0);
    switch (type) {
    case 0:
        IMAudio::instance()->pcm2Amr(file, [this, timeLen](const AudioSwitchingInfo &info) {
            onVoiceRecorded(info, timeLen);
        });
        break;
    case 1:
        m_recordBar->hide();
        break;
    case 2:
        showFailure(QStringLiteral("录音发生错误：") + AudioTimeLine::describeRecorderError(errStr));
        break;
    default:
        break;
    }
}

void TextEditWidget::onVoiceRecorded(const AudioSwitchingInfo &info, int timeLen)
{
    if (info.code != 0) {
        showFailure(QStringLiteral("录音回调完成，pcm2Amr失败"));
        return;
    }
    MessageDef::Message message = templateMessage(kTypeVoice);
    message.content.voice.displayName = QString::number(ownUid()) + QStringLiteral("语音");
    message.content.voice.localUrl = info.file;
    message.content.voice.duration = timeLen;
    submit(message, message, true);
    m_browser->addMessage(message, true);
}

void TextEditWidget::slotClickMsgArea(qlonglong svrmgsid, int dataType)
{
    const auto shown = m_shownMessages.constFind(svrmgsid);
    if (shown == m_shownMessages.constEnd())
        return;
    const MessageDef::Message message = shown.value();
    switch (dataType) {
    case kTypeText:
        processTextClick(message);
        break;
    case kTypeVoice:
        processVoiceClick(message);
        break;
    case kTypeImage:
        processImgClick(message);
        break;
    case kTypeVideo:
        processVideoClick(message);
        break;
    case kTypeFile:
        processFileClick(message);
        break;
    default:
        break;
    }
}

void TextEditWidget::processTextClick(const MessageDef::Message &message)
{
    qDebug() << "TextEditWidget::processTextClick srvMsgId: " << message.svrmsgid;
}

void TextEditWidget::processVideoClick(const MessageDef::Message &message)
{
    qDebug() << "TextEditWidget::processVideoClick srvMsgId: " << message.svrmsgid;
}

void TextEditWidget::processFileClick(const MessageDef::Message &message)
{
    qDebug() << "TextEditWidget::processFileClick srvMsgId: " << message.svrmsgid;
}

void TextEditWidget::processImgClick(const MessageDef::Message &message)
{
    qDebug() << "TextEditWidget::processImgClick srvMsgId: " << message.svrmsgid;
    // The viewer comes at once, saying the picture is on its way, so that
    // what the user types next is the viewer's.
    showPictureViewer();
    const FileReqItem item = fileRequest(message.svrmsgid, message.content.image.remoteUrl, kTypeImage, 0, false);
    m_pictureDownloadId = ImInnerDataMgr::instance()->getResourceHelper()->downloadFileFromResSrv(
        {item}, guarded(this, [this](unsigned int id, const QVector<FileReqItem> &items) { onOriginalImgResource(id, items); }));
}

void TextEditWidget::showPictureViewer()
{
    // Owned by the chat window, so that the window manager keeps it in
    // front of that window.
    QWidget *owner = window();
    if (!m_imageViewer)
        m_imageViewer = new ImageMainWindow(owner);
    m_imageViewer->resize(640, 480);
    if (owner && owner != this)
        placeCentredOver(m_imageViewer, owner, m_imageViewer->size());
    m_imageViewer->waitForFile(owner);
    m_imageViewer->show();
    m_imageViewer->raise();
    m_imageViewer->activateWindow();
}

void TextEditWidget::onOriginalImgResource(unsigned int reqId, QVector<FileReqItem> items)
{
    if (items.isEmpty() || reqId != m_pictureDownloadId)
        return;
    m_pictureDownloadId = kNoRequest;
    // Closed while the picture was on its way: the user let it go.
    if (!m_imageViewer || !m_imageViewer->isVisible())
        return;
    const QString path = items.first().localPath;
    if (path.isEmpty()) {
        m_imageViewer->fileNotFetched();
        return;
    }
    // The viewer gives itself the picture's icon once it has read it.
    m_imageViewer->openImageFile(path);
}

void TextEditWidget::processVoiceClick(const MessageDef::Message &message)
{
    m_player->stop();
    m_browser->stopVoiceAnimation();
    if (message.svrmsgid == m_playingVoiceId) {
        m_playingVoiceId = kNoVoice;
        // Stopped before its file came: it must not start when it does.
        m_voiceDownloadId = kNoRequest;
        return;
    }
    m_playingVoiceId = message.svrmsgid;
    const FileReqItem item = fileRequest(message.svrmsgid, message.content.voice.remoteUrl, kTypeVoice, 0, false);
    m_voiceDownloadId = ImInnerDataMgr::instance()->getResourceHelper()->downloadFileFromResSrv(
        {item}, guarded(this, [this](unsigned int id, const QVector<FileReqItem> &items) { onOriginalVoiceResource(id, items); }));
}

void TextEditWidget::onOriginalVoiceResource(unsigned int reqId, QVector<FileReqItem> items)
{
    if (reqId != m_voiceDownloadId)
        return;
    m_voiceDownloadId = kNoRequest;
    if (items.isEmpty() || items.first().localPath.isEmpty()) {
        m_playingVoiceId = kNoVoice;
        showFailure(QStringLiteral("语音文件下载失败!"));
        return;
    }
    const QString path = items.first().localPath;
    if (path.contains(QStringLiteral(".amr"))) {
        IMAudio::instance()->amr2Wav(path, guarded(this, [this](const AudioSwitchingInfo &info) {
            onVoiceConverted(info, QStringLiteral("语音模块amr转Wav失败："));
        }));
    } else if (path.contains(QStringLiteral(".pcm"))) {
        qDebug() << "pcmtoWav: path " << path;
        IMAudio::instance()->pcm2Wav(path, guarded(this, [this](const AudioSwitchingInfo &info) {
            onVoiceConverted(info, QStringLiteral("语音模块pcm转Wav失败："));
        }));
    } else {
        playVoiceFile(path);
    }
}

void TextEditWidget::onVoiceConverted(const AudioSwitchingInfo &info, const QString &failureText)
{
    if (info.code == 0) {
        playVoiceFile(info.file);
        return;
    }
    m_playingVoiceId = kNoVoice;
    showFailure(failureText + info.msg);
}

void TextEditWidget::playVoiceFile(const QString &file)
{
    m_player->setSource(QUrl::fromLocalFile(file));
    m_player->play();
    m_browser->startVoiceAnimation();
}

void TextEditWidget::slotPlayingChanged()
{
    if (m_player->isPlaying())
        return;
    m_playingVoiceId = kNoVoice;
    m_browser->stopVoiceAnimation();
    m_player->stop();
}

void TextEditWidget::showQuestionList()
{
    QString header;
    if (m_shownRecords.isEmpty() && !m_welcomeShown) {
        header = QStringLiteral("尊敬的用户，欢迎使用青语聊天系统！");
        m_welcomeShown = true;
    }
    m_browser->showQuestionList(m_questions, header);
}

void TextEditWidget::slotSmartQuestion()
{
    smartQuestion(true);
}

// `asked`: the user clicked for the list. Unasked (an empty conversation
// offers it by itself) a failure is said in the conversation instead of in
// a box, which would otherwise pop up unbidden for every such conversation.
void TextEditWidget::smartQuestion(bool asked)
{
    if (!m_questions.isEmpty()) {
        showQuestionList();
        return;
    }
    if (m_questionListReqId != kNoQaRequest)
        m_qaquestion->cancle(m_questionListReqId);
    m_questionListAsked = asked;
    m_questionListReqId = m_qaquestion->reqQaquestionList(
        [this](const ReqQaquesRet &ret, QVector<MessageDef::QAItem> &items) { onQaListResponse(ret, items); });
}

void TextEditWidget::onQaListResponse(const ReqQaquesRet &ret, QVector<MessageDef::QAItem> &items)
{
    if (ret.reqId != m_questionListReqId)
        return;
    m_questionListReqId = kNoQaRequest;
    if (ret.code != 0) {
        const QString text = QStringLiteral("智能问答请求问题列表失败：") + questionFailureReason(ret);
        if (m_questionListAsked)
            showFailure(text);
        else
            m_browser->showNote(text);
        return;
    }
    m_questions = items;
    showQuestionList();
}

void TextEditWidget::slotClickQaQuestion(int id)
{
    if (m_answerReqId != kNoQaRequest) {
        m_qaquestion->cancle(m_answerReqId);
        m_answerReqId = kNoQaRequest;
    }
    const MessageDef::QAItem *chosen = nullptr;
    for (const MessageDef::QAItem &item : qAsConst(m_questions)) {
        if (item.id == id) {
            chosen = &item;
            break;
        }
    }
    if (!chosen)
        return;
    MessageDef::Message echo;
    echo.fromId = ownUid();
    echo.toId = m_peerUid;
    echo.dataType = kTypeText;
    echo.headImg = headIcon(echo.fromId, kNoHeadKind);
    echo.svrmsgid = qint64(createCliMsgId());
    echo.msgtime = unsigned(ImClock::now());
    echo.status = 0;
    echo.content.text = chosen->question;
    m_browser->addMessage(echo, true);
    m_answerReqId = m_qaquestion->ReqQAnswerData(
        id, [this](const ReqQaquesRet &ret, MessageDef::GetQAResponse &answer) { onQaAnswerResponse(ret, answer); });
}

void TextEditWidget::onQaAnswerResponse(const ReqQaquesRet &ret, MessageDef::GetQAResponse &answer)
{
    if (ret.reqId != m_answerReqId)
        return;
    m_answerReqId = kNoQaRequest;
    if (ret.code != 0) {
        showFailure(QStringLiteral("智能问答请求消息列表失败：") + questionFailureReason(ret));
        return;
    }
    MessageDef::Message message;
    if (!decodeMsgBody(message.content, answer.msg, answer.type))
        return;
    message.incoming = 1;
    message.fromId = m_peerUid;
    message.toId = ownUid();
    message.dataType = answer.type;
    message.headImg = headIcon(m_peerUid, unsigned(m_role));
    message.svrmsgid = qint64(createCliMsgId());
    message.msgtime = unsigned(ImClock::now());
    message.status = 0;
    // The service names the picture's file as it likes: only a plain file of
    // the chat's own folder is ever opened, else the picture comes by its
    // remote address.
    if (message.dataType == kTypeImage)
        message.content.image.localUrl = recordPicturePath(message.content.image.localUrl);
    m_shownMessages.insert(message.svrmsgid, message);

    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    if (pictureMissing(cache, message)) {
        const FileReqItem item = fileRequest(message.svrmsgid, message.content.image.remoteUrl, kTypeImage, 0, true);
        const unsigned int id = cache->getResourceHelper()->downloadFileFromResSrv(
            {item}, guarded(this, [this](unsigned int reqId, const QVector<FileReqItem> &items) { onImageResource(reqId, items); }));
        // An answer of the question service is no part of the conversation's history.
        PendingPage page{{message}, true, m_peerUid, false, id};
        page.waiting.append(message.svrmsgid);
        queuePage(page);
        return;
    }
    queuePage(PendingPage{{message}, true, m_peerUid, false, kNoRequest});
}

} // namespace Imx

/*
 * Sends text, pictures or a recorded voice message to many chosen customers at once. Customers
 * come from the label panel or the search box and gather in the table; a send copies their uids to
 * m_receivers and cuts them into batches. The editor's content becomes one text message plus one
 * message per picture, and each message to each batch is a request held in m_pending until its
 * reply. A success adds conversation rows to the cache; a refusal goes to m_failed, from where the
 * resend button sends it again to the same receivers.
 */
#include "groupsending/groupsendingpage.h"

#include "audio/audiotimeline.h"
#include "audio/imaudio.h"
#include "custommsgbox.h"
#include "datamgr/iminnerdatamgr.h"
#include "groupsending/customtablewidget.h"
#include "helpers/failurebox.h"
#include "helpers/imhelpers.h"
#include "immessagepage/msgselectpanel.h"
#include "immessagepage/textedit.h"
#include "records/useritem.h"
#include "searchui/imsearchui.h"
#include "searchui/searchitemdata.h"
#include "send/msgsendhelper.h"
#include "tag/lableselectpanel.h"
#include "vornline.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QVBoxLayout>

#include <algorithm>

namespace Imx {

namespace {

// A picture goes out only when it is a readable image on this machine:
// pasted or dropped references to anything else are not uploaded.
bool isLocalImage(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    // canRead looks at the format rather than decoding the whole picture, so a file with damaged
    // pixel data may still pass.
    QImageReader reader(path);
    return reader.canRead();
}

} // namespace

GroupSendingPage::GroupSendingPage(QWidget *parent, const QString &name)
    : BasePage(parent, name)
    , m_sender(new MsgSendHelper(this))
{
    createWg();
    // createWg makes m_input, so the filter can only be installed after it.
    m_input->installEventFilter(this);
}

GroupSendingPage::~GroupSendingPage()
{
    // keys() returns a copy, so the loop holds even if entries leave m_pending while it runs.
    for (unsigned int id : m_pending.keys())
        m_sender->cancle(id);
    // Emptied before the sender is deleted: its last reports then find no id in onMsgPushResponse
    // and stop there, so they open no failure box and add no rows while the page is going away.
    m_pending.clear();
    // Its last reports (what was still on its way) come now, while this
    // page's members are still there.
    delete m_sender;
    m_sender = nullptr;
    sweepUploadOnlyFiles();
    m_input->removeTempPictures();
}

// Deletes the released picture files that no pending or refused message names. One picture is a
// separate request for each batch, so several entries can share its file; it stays until the last
// of them is gone.
void GroupSendingPage::sweepUploadOnlyFiles()
{
    // A refused picture may be sent again, so its file stays too.
    QSet<QString> inUse;
    for (const MessageDef::Message &m : qAsConst(m_pending)) {
        if (m.dataType == 13)
            inUse.insert(m.content.image.localUrl);
    }
    for (const FailedSend &f : qAsConst(m_failed)) {
        if (f.message.dataType == 13)
            inUse.insert(f.message.content.image.localUrl);
    }
    for (auto it = m_uploadOnlyFiles.begin(); it != m_uploadOnlyFiles.end();) {
        if (inUse.contains(*it)) {
            ++it;
            continue;
        }
        QFile::remove(*it);
        it = m_uploadOnlyFiles.erase(it);
    }
}

void GroupSendingPage::createWg()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(createTopWnd());
    splitter->addWidget(createBottomWnd());
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter);
}

QWidget *GroupSendingPage::createTopWnd()
{
    auto *top = new BaseWidget(this);
    top->setObjectName(QStringLiteral("pTopWnd"));
    auto *layout = new QVBoxLayout(top);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_search = new IMSearchUi(top);
    m_search->setMinimumWidth(232);
    connect(m_search, &IMSearchUi::signalTextChanged, this, &GroupSendingPage::slotsTextChanged);
    // Needs m_search, which is created just above.
    updateCustom();
    layout->addWidget(m_search, 0, Qt::AlignLeft);
    layout->addWidget(createSelectedWnd(top));
    m_table = new CustomTableWidget(top, QString());
    m_table->setTipHidden(false);
    connect(m_table, &CustomTableWidget::signalEmpty, this, &GroupSendingPage::slotRemoveUid);
    layout->addWidget(m_table, 5);
    return top;
}

BaseWidget *GroupSendingPage::createSelectedWnd(BaseWidget *parent)
{
    auto *wnd = new BaseWidget(parent);
    wnd->setFixedHeight(120);
    auto *layout = new QVBoxLayout(wnd);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *line1 = new VornLine(wnd, QStringLiteral("chatNormaLine"));
    line1->setFixedHeight(1);
    layout->addWidget(line1);
    layout->addSpacing(5);
    auto *desc = new QLabel(QStringLiteral("      可选择标签进行群发: "), wnd);
    desc->setObjectName(QStringLiteral("tabdesc"));
    layout->addWidget(desc);
    m_labelPanel = new LableSelectPanel(wnd);
    connect(m_labelPanel, &LableSelectPanel::signalAddItem, this, &GroupSendingPage::slotAddUserItem);
    connect(m_labelPanel, &LableSelectPanel::signalRemoveItem, this, &GroupSendingPage::slotRemoveUserItem);
    layout->addWidget(m_labelPanel);
    auto *line2 = new VornLine(wnd, QStringLiteral("chatNormaLine"));
    line2->setFixedHeight(1);
    layout->addWidget(line2);
    return wnd;
}

BaseWidget *GroupSendingPage::createBottomWnd()
{
    auto *bottom = new BaseWidget(this);
    auto *layout = new QVBoxLayout(bottom);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_recordBar = new AudioTimeLine(bottom);
    m_recordBar->setObjectName(QStringLiteral("recordPanel"));
    m_recordBar->setFixedHeight(40);
    m_recordBar->hide();
    m_recordBar->connectIMAudioSignals();
    connect(m_recordBar, &AudioTimeLine::signalRecentStopRecordForId, this, &GroupSendingPage::slotRecentStopRecordForId);
    layout->addWidget(m_recordBar);
    layout->addSpacing(16);
    m_toolRow = new MsgSelectPanel(bottom, QString(), false);
    m_toolRow->setFixedHeight(25);
    connect(m_toolRow, &MsgSelectPanel::signalExpression, this, &GroupSendingPage::slotlExpression);
    connect(m_toolRow, &MsgSelectPanel::signalImgSelected, this, &GroupSendingPage::slotImgSelected);
    connect(m_toolRow, &MsgSelectPanel::signalStartRecordVoice, this, &GroupSendingPage::slotStartRecordVoice);
    layout->addWidget(m_toolRow);
    m_input = new TextEdit(bottom, QStringLiteral("textEdit"));
    m_input->setObjectName(QStringLiteral("textEdit"));
    m_input->setContextMenuPolicy(Qt::NoContextMenu);
    m_input->setTextLimit(kMaxTextUnits);
    layout->addWidget(m_input);
    auto *bar = new BaseWidget(bottom);
    bar->setObjectName(QStringLiteral("bottomWnd"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(5);
    barLayout->addStretch();
    auto *tip = new QLabel(QStringLiteral("Enter发送，Ctrl Enter换行"), bar);
    tip->setObjectName(QStringLiteral("tipText"));
    barLayout->addWidget(tip);
    barLayout->addSpacing(19);
    m_resendBt = new QPushButton(QStringLiteral("重发"), bar);
    m_resendBt->setObjectName(QStringLiteral("resendBt"));
    m_resendBt->setToolTip(QStringLiteral("只发给未收到消息的客户"));
    m_resendBt->hide();
    barLayout->addWidget(m_resendBt);
    m_sendBt = new QPushButton(QStringLiteral("发送"), bar);
    m_sendBt->setObjectName(QStringLiteral("sendBt"));
    barLayout->addWidget(m_sendBt);
    barLayout->addSpacing(19);
    layout->addWidget(bar);
    layout->addSpacing(19);
    connect(m_sendBt, &QPushButton::clicked, this, &GroupSendingPage::sendMsg);
    connect(m_resendBt, &QPushButton::clicked, this, &GroupSendingPage::resendFailed);
    return bottom;
}

// Gives the search box its own copy of the contacts. The uid stored in each item is the one
// slotsTextChanged looks up when a customer is picked.
void GroupSendingPage::updateCustom()
{
    QList<SearchItemData> items;
    for (const InnerCustomer &c : ImInnerDataMgr::instance()->getMailListVec()) {
        SearchItemData item;
        item.name = c.customer.userinfo.name.empty() ? QString::fromStdString(c.customer.userinfo.nickname) : QString::fromStdString(c.customer.userinfo.name);
        item.nickname = QString::fromStdString(c.customer.userinfo.nickname);
        item.url = QString::fromStdString(c.customer.userinfo.url);
        item.uid = c.customer.userinfo.uid;
        items << item;
    }
    m_search->setData(items);
}

void GroupSendingPage::box(const QString &text)
{
    CustomMsgBox box(this, QStringLiteral("系统提示"), text, QMessageBox::Ok, QMessageBox::Ok);
    box.exec();
}

// Takes one id from createCliMsgId per message, not per request: a message that goes to several
// batches, or is sent again after a refusal, is handed over with the same id.
MessageDef::Message GroupSendingPage::baseMessage() const
{
    MessageDef::Message m;
    m.svrTypeFlag = 0;
    m.incoming = 0;
    m.fromId = qint64(ImInnerDataMgr::instance()->getSelfInfo().userinfo.uid);
    m.svrmsgid = qint64(createCliMsgId());
    return m;
}

// Fills out with the text first and then the pictures in document order. An editor with nothing to
// send gives true and an empty list. On false, out may already hold pictures, so the caller must
// drop it.
bool GroupSendingPage::convertEditContentToMsgList(QList<MessageDef::Message> &out, QString &error)
{
    const QString ownUid = QString::number(ImInnerDataMgr::instance()->getSelfInfo().userinfo.uid);
    QString text;
    QTextDocument *doc = m_input->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // Each line that contributed text or emoji ends with one line feed,
        // so lines neither merge nor break in the middle.
        bool lineHasText = false;
        // A range ends where the format changes: "ab" followed by the same emoji twice gives the
        // ranges (0, 2) and (2, 2), and the second one adds two emojis to the text.
        for (const QTextLayout::FormatRange &range : block.textFormats()) {
            qDebug() << "range" << range.start << range.length;
            const QTextCharFormat &format = range.format;
            if (format.objectType() == QTextFormat::ImageObject) {
                // Equal neighbouring images share one format range: every
                // object character in it is a picture of its own.
                const QString name = format.property(QTextFormat::ImageName).toString();
                const auto code = m_emojiCodes.constFind(name);
                for (int i = 0; i < range.length; ++i) {
                    // An image is an emoji only if slotlExpression recorded its name; any other
                    // image is taken as a picture. A code of e298ba, for instance, decodes to the
                    // single character U+263A.
                    if (code != m_emojiCodes.constEnd()) {
                        // The code is the hex text of the emoji's UTF-8 bytes.
                        text += QString::fromUtf8(QByteArray::fromHex(code->toLatin1()));
                        lineHasText = true;
                        continue;
                    }
                    qDebug() << "图片";
                    if (!isLocalImage(name))
                        continue;
                    MessageDef::Message picture = baseMessage();
                    picture.dataType = 13;
                    picture.content.image.displayName = ownUid + QStringLiteral("分享的图片");
                    picture.content.image.localUrl = name;
                    out << picture;
                }
                continue;
            }
            const QString piece = block.text().mid(range.start, range.length);
            // Image objects are U+FFFC in the block text; they were handled above.
            if (!piece.isEmpty()) {
                text += piece;
                lineHasText = true;
            }
        }
        // Blank lines and lines with only pictures add nothing: "a", a blank line and "b" become
        // "a\nb\n".
        if (lineHasText)
            text += QLatin1Char('\n');
    }
    if (text.isEmpty())
        return true;
    // Counts UTF-16 units of the finished text, line feeds included, and a text exactly at the
    // limit is refused. An emoji is one character in the document but can be two or more units
    // here.
    if (text.size() >= kMaxTextUnits) {
        error = QStringLiteral("发送消息字符超过2000，请重新输入！");
        return false;
    }
    MessageDef::Message message = baseMessage();
    message.dataType = 11;
    message.content.text = text;
    // The text goes ahead of the pictures, wherever it stood between them in the editor.
    out.prepend(message);
    return true;
}

void GroupSendingPage::sendInBatches(const QList<MessageDef::Message> &messages)
{
    // If kBatchSize is 200, 450 receivers give batches of 200, 200 and 50, and the short one ends
    // the loop. With exactly 400, a third, empty slice ends it without sending.
    for (int offset = 0;; offset += kBatchSize) {
        const QVector<quint64> batch = m_receivers.mid(offset, kBatchSize);
        if (!batch.isEmpty()) {
            // All messages go to one batch before the next batch starts, so the requests for a
            // receiver keep the text before the pictures.
            for (const MessageDef::Message &m : messages)
                sendToReceivers(batch, m);
        }
        if (batch.size() < kBatchSize)
            break;
    }
}

void GroupSendingPage::sendToReceivers(const QVector<quint64> &receivers, const MessageDef::Message &message)
{
    // The callback keeps the receivers of its request: a refusal says who
    // missed the message.
    auto callback = [this, receivers](unsigned int id, const ProcessMsgResponse &r, const MessageDef::Message &msg) {
        // The handler takes the message out of m_pending first; only then can the sweep see that
        // its picture file is free.
        onMsgPushResponse(id, r, msg, receivers);
        sweepUploadOnlyFiles();
    };
    unsigned int id = 0;
    if (message.dataType == 11)
        id = m_sender->sendGroupTextMsg(receivers, message, callback);
    else if (message.dataType >= 12 && message.dataType <= 15)
        id = m_sender->sendGroupFileMsg(receivers, message, callback);
    else
        return;
    // The id is known only once the send call has returned. A reply handled before this line would
    // find no entry and be ignored, so replies have to come later than the call.
    m_pending.insert(id, message);
}

void GroupSendingPage::sendMsg()
{
    // A copy taken now: cards added or removed later do not change who gets this message.
    m_receivers = m_table->getUids();
    if (m_receivers.isEmpty()) {
        box(QStringLiteral("请先选择标签！"));
        return;
    }
    QList<MessageDef::Message> messages;
    QString error;
    if (!convertEditContentToMsgList(messages, error)) {
        box(error);
        return;
    }
    // Pasted pictures now belong to their uploads.
    for (const MessageDef::Message &m : qAsConst(messages)) {
        // Released before removeTempPictures below, so the editor no longer holds files that the
        // uploads still need. releaseTempPicture decides which ones are recorded here, so a
        // picture the user picked from disk must not be released by it, or the sweep would delete
        // the original.
        if (m.dataType == 13 && m_input->releaseTempPicture(m.content.image.localUrl))
            m_uploadOnlyFiles.insert(m.content.image.localUrl);
    }
    sendInBatches(messages);
    m_input->document()->clear();
    m_input->removeTempPictures();
    // Has to follow sendInBatches: until the requests are in m_pending, no entry names the new
    // files and the sweep would delete them.
    sweepUploadOnlyFiles();
}

void GroupSendingPage::onMsgPushResponse(unsigned int id, const ProcessMsgResponse &response,
                                         const MessageDef::Message &, const QVector<quint64> &receivers)
{
    // An id that is not pending, such as one cleared by the destructor, is ignored.
    const auto pending = m_pending.find(id);
    if (pending == m_pending.end())
        return;
    // Copied because the erase on the next line invalidates the iterator.
    const MessageDef::Message sent = pending.value();
    m_pending.erase(pending);
    if (response.err_code != 0) {
        m_failed.append(FailedSend{sent, receivers});
        const QString reason = MsgSendHelper::failureReason(response, sent);
        // Three batches refused for the same reason give one line of text, not three.
        if (!m_untoldReasons.contains(reason))
            m_untoldReasons << reason;
        m_resendBt->show();
        // One box when the last request has answered, for all refusals.
        if (m_pending.isEmpty())
            reportFailures();
        return;
    }
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    const QMap<quint64, InnerCustomer> &contacts = cache->getMailListMap();
    QVector<UserItem> rows;
    for (const MsgResponse &r : response.msg_response) {
        UserItem item;
        item.uid = r.touid;
        item.msgTime = r.msgtime;
        item.headIcon = cache->getUserHeadIcon(qint64(r.touid), 0xFFFFFFFFu);
        // A receiver missing from the contacts still gets a row, with an empty name and
        // quint32(-1) as its role.
        const auto c = contacts.constFind(r.touid);
        if (c != contacts.constEnd()) {
            item.displayName = c->customer.userinfo.name.empty() ? QString::fromStdString(c->customer.userinfo.nickname)
                                                                 : QString::fromStdString(c->customer.userinfo.name);
            item.role = quint32(c->role);
        } else {
            item.role = quint32(-1);
        }
        item.unreadCount = 0;
        item.topFlag = false;
        rows << item;
    }
    std::sort(rows.begin(), rows.end(), conversationOrderLess);
    cache->prependConversationVec(rows);
    // The last reply can be a success: if the second of three requests is refused and the third
    // goes through, the box for the second opens here.
    if (m_pending.isEmpty() && !m_untoldReasons.isEmpty())
        reportFailures();
}

int GroupSendingPage::failedReceiverCount() const
{
    // A set, because one customer can be in several refusals: missing both the text and a picture
    // counts once.
    QSet<quint64> missed;
    for (const FailedSend &f : m_failed)
        missed.unite(QSet<quint64>(f.receivers.cbegin(), f.receivers.cend()));
    return missed.size();
}

void GroupSendingPage::reportFailures()
{
    if (m_failed.isEmpty() || m_untoldReasons.isEmpty())
        return;
    // Server text is joined, never used as a format.
    const QString text = QStringLiteral("消息发送失败：") + m_untoldReasons.join(QStringLiteral("；"))
                         + QStringLiteral("\n") + QString::number(failedReceiverCount())
                         + QStringLiteral("位客户未收到消息，点击“重发”只发给他们。");
    // Told reasons are dropped so that the next box names only new ones. m_failed stays for the
    // resend button, so the next count still includes these customers.
    m_untoldReasons.clear();
    FailureBox::show(this, QStringLiteral("系统提示"), text);
}

void GroupSendingPage::resendFailed()
{
    // Each refusal keeps its own receivers, so batches that were accepted are not sent to again.
    // m_failed is emptied first and then collects only later refusals. No sweep may run before the
    // loop ends, since a picture not yet back in m_pending is named by neither list.
    const QList<FailedSend> again = m_failed;
    m_failed.clear();
    m_untoldReasons.clear();
    m_resendBt->hide();
    for (const FailedSend &f : again)
        sendToReceivers(f.receivers, f.message);
}

bool GroupSendingPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only Key_Return is caught; the keypad's Key_Enter goes on to the editor. Control alone
        // makes a new line, and any other combination, Shift included, sends.
        if (key->key() == Qt::Key_Return) {
            if (key->modifiers() == Qt::ControlModifier) {
                m_input->append(QString());
                return false;
            }
            sendMsg();
            return true;
        }
        if (key->key() == Qt::Key_V && key->modifiers() == Qt::ControlModifier) {
            // Pastes here and consumes the key, so the editor does not paste a second time.
            m_input->paste();
            return true;
        }
    }
    return BasePage::eventFilter(watched, event);
}

void GroupSendingPage::slotlExpression(const QString &filename, const QString &code)
{
    // convertEditContentToMsgList finds the code by image name, so the entry must be there before
    // the message is sent. Entries stay after a send.
    m_emojiCodes.insert(filename, code);
    m_input->insertEmojiImage(filename, QSize(25, 25));
    m_input->insertTextAtCursor(QStringLiteral(" "));
    m_input->setFocus(Qt::OtherFocusReason);
}

void GroupSendingPage::slotImgSelected(const QString &path)
{
    if (!path.isEmpty())
        m_input->insertImageFile(path);
}

void GroupSendingPage::slotStartRecordVoice()
{
    if (m_recordBar->isHidden())
        m_recordBar->show();
    // Kept to recognise this page's own recording when a stop is reported.
    m_recordId = m_recordBar->startRecord();
}

void GroupSendingPage::slotRecentStopRecordForId(int type, quint64 recordId, const QString &file, int timeLen,
                                                 const QString &errStr)
{
    if (recordId != m_recordId)
        return;
    // Forgotten before the report is handled, so a second report for the same recording no longer
    // matches, even one that arrives while a box is open.
    m_recordId = kNoRecord;
    // 0 is a finished recording to convert and send, 1 only closes the bar, and 2 reports an error
    // and leaves the bar as it is.
    switch (type) {
    case 0: {
        m_receivers = m_table->getUids();
        // Without receivers the recording is not sent, and it is not kept for a later send either.
        if (m_receivers.isEmpty()) {
            box(QStringLiteral("录音完成，请先选择标签发送！"));
            return;
        }
        IMAudio::instance()->pcm2Amr(file, [this, timeLen](const AudioSwitchingInfo &info) {
            if (info.code != 0) {
                FailureBox::show(this, QStringLiteral("系统提示"),
                                 QStringLiteral("群发录音回调完成，pcm2Amr失败 error: %1").arg(info.msg));
                return;
            }
            MessageDef::Message voice = baseMessage();
            voice.dataType = 12;
            voice.content.voice.displayName =
                QString::number(ImInnerDataMgr::instance()->getSelfInfo().userinfo.uid) + QStringLiteral("语音");
            voice.content.voice.localUrl = info.file;
            voice.content.voice.remoteUrl.clear();
            voice.content.voice.duration = timeLen;
            // The server takes at most 200 receivers per request, voice too.
            sendInBatches({voice});
        });
        break;
    }
    case 1:
        m_recordBar->hide();
        break;
    case 2:
        FailureBox::show(this, QStringLiteral("系统提示"), QStringLiteral("录音发生错误：") + AudioTimeLine::describeRecorderError(errStr));
        break;
    default:
        break;
    }
}

void GroupSendingPage::slotAddUserItem(const QVector<InnerCustomer> &items)
{
    // A customer who comes in through several labels gets one card, as the model skips uids it
    // already has.
    m_table->addItems(items);
}

void GroupSendingPage::slotRemoveUserItem(const QVector<InnerCustomer> &items)
{
    m_table->removeItems(items);
}

void GroupSendingPage::slotsTextChanged(const quint64 &uid)
{
    const QMap<quint64, InnerCustomer> &contacts = ImInnerDataMgr::instance()->getMailListMap();
    // A uid that is not among the contacts is ignored.
    const auto it = contacts.constFind(uid);
    if (it != contacts.constEnd())
        m_table->addItems({*it});
}

void GroupSendingPage::slotRemoveUid()
{
    // Reached through signalEmpty, whether the last card went by its close button or by a label.
    // The labels are unchecked so that they do not show a choice the table no longer holds.
    if (m_table->getUids().isEmpty())
        m_labelPanel->uncheckAllLabels();
}

void GroupSendingPage::afterActive()
{
    m_labelPanel->afterActive();
}

void GroupSendingPage::afterDeactive()
{
    // Empties the table without signalEmpty, so slotRemoveUid does not run; the label panel is
    // told separately at the end.
    m_table->afterDeactive();
    // A recording begun here does not outlive the page.
    IMAudio *audio = IMAudio::instance();
    // The id is compared because the recorder is shared: a recording started elsewhere must go on.
    if (m_recordId != kNoRecord && audio->isRecording() && audio->recordingId() == m_recordId)
        audio->stopRecord(false);
    // From here on, a late stop report no longer matches and sends nothing.
    m_recordId = kNoRecord;
    // Messages already sent by the user still go out; their replies are
    // handled as ever, a failure with the box.
    // Hiding the bar also throws away a recording still running.
    m_recordBar->hide();
    m_labelPanel->afterDeactive();
}

void GroupSendingPage::onNetIoReady(bool ready)
{
    // The search box holds a copy of the contacts, so it is filled again each time the network
    // becomes ready.
    if (ready && m_search)
        updateCustom();
    VornObject::onNetIoReady(ready);
}

} // namespace Imx

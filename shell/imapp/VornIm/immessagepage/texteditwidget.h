#pragma once

// The body of one chat conversation: the message display on top, the input
// area (recording bar, tool row, input, send button) below. It turns the
// input into messages, sends them and shows them at once, reconciles them
// with the server's answer, pages the history in from the server, marks the
// conversation read, plays voice messages, opens pictures and offers the
// smart questions. GUI thread only.

#include "basewidget.h"
#include "imageviewer/imagemainwindow.h"
#include "qaquestion/qaitem.h"
#include "immsgmanager/imrecords.h"
#include "immsgmanager/messagedef.h"
#include "qaquestion/qaquestion.h"
#include "resource/resourcehelper.h"
#include "vornim_global.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QVariant>
#include <QVector>

#include <limits>
#include <memory>

class AudioTimeLine;
class QLabel;
class QPushButton;
class QSplitter;
struct AudioSwitchingInfo;

namespace Imx {

class MsgSelectPanel;
class MsgSendHelper;
class TextBrowser;
class TextEdit;

// What plays a voice file. The widget owns one; tests put in their own so
// that no audio device is needed.
class VORNIM_EXPORT VoicePlayer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual void setSource(const QUrl &url) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

signals:
    void playingChanged();
};

// The player of the running program: a QSoundEffect.
VORNIM_EXPORT VoicePlayer *createSoundEffectPlayer(QObject *parent);

class VORNIM_EXPORT TextEditWidget : public BaseWidget
{
    Q_OBJECT

public:
    static constexpr unsigned int kNoRequest = 0xFFFFFFFFu;
    static constexpr qint64 kNoLocation = std::numeric_limits<qint64>::max();
    static constexpr qint64 kNoVoice = 0xFFFFFFFF;
    static constexpr qint64 kNoQaRequest = std::numeric_limits<qint64>::max();
    static constexpr int kMaxTextLength = 2000;
    // The server's page when no count is asked for.
    static constexpr int kServerPageSize = 20;
    // A burst of messages is walked down page by page, newest first, at
    // most this many pages (200 messages) for one newest page; what lies
    // further below waits behind a "more messages" line that loads it.
    static constexpr int kMaxBurstPages = 10;
    // At most one page request is on its way, and it is never given up for
    // a newer notice: a server slower than the notices come would otherwise
    // never get a page drawn. The notices that come meanwhile are folded
    // into one ask for the newer messages, made once that page (and its
    // walk) is in; what a page brings is drawn when it comes, however late.
    // A page that never comes fails at the request's reply time-out
    // (IMMsgManager::kReplyTimeoutMs), and at once when the link drops;
    // after a time-out the newer messages notices told of are asked for.

    explicit TextEditWidget(QWidget *parent = nullptr, QString name = QString());
    ~TextEditWidget() override;

    void setRole(int role);
    void setUserId(qint64 uid);

    bool convertEditContentToMsgList(QList<MessageDef::Message> &out, QString &error);
    void onMsgPushResponse(unsigned int reqId, const ProcessMsgResponse &response, const MessageDef::Message &message);

    // paging and received messages
    void reqNormalMsg(bool refresh);
    void reqZGMsg(bool refresh);
    void onMsgReqResponse(unsigned int reqId, const GetMsgResponse &response);
    void OnZG4ReqResponse(unsigned int reqId, const GetZG4CustomerResponse &response);
    void onImageResource(unsigned int reqId, QVector<Imx::FileReqItem> items);
    void reqSetMsgRead();
    void onSetReadResponse(unsigned int reqId, const SetMsgReadStatusResponse &response);
    void onMsgNotice(const MsgNotice &notice);
    void locateMessage(qint64 svrmsgid);
    void onReadedNotice(unsigned int reqId, const MsgReadedNotice &notice);
    void afterActive() override;
    void afterDeactive() override;

    // diagnosis card, voice, clicks, questions
    void sendDiagnosisMsg(const QString &stockName, const QString &stockCode, float costPrice, const QString &position);
    void processTextClick(const MessageDef::Message &message);
    void processVoiceClick(const MessageDef::Message &message);
    void processImgClick(const MessageDef::Message &message);
    void processVideoClick(const MessageDef::Message &message);
    void processFileClick(const MessageDef::Message &message);
    // The picture's viewer, shown at once with the picture on its way.
    void showPictureViewer();
    void onOriginalImgResource(unsigned int reqId, QVector<Imx::FileReqItem> items);
    void onOriginalVoiceResource(unsigned int reqId, QVector<Imx::FileReqItem> items);
    void onQaListResponse(const Imx::ReqQaquesRet &ret, QVector<MessageDef::QAItem> &items);
    void onQaAnswerResponse(const Imx::ReqQaquesRet &ret, MessageDef::GetQAResponse &answer);

    // parts, for the panel that hosts this widget and for tests
    TextBrowser *textBrowser() const { return m_browser; }
    TextEdit *inputEdit() const { return m_edit; }
    MsgSelectPanel *toolRow() const { return m_toolRow; }
    QPushButton *sendButton() const { return m_sendButton; }
    AudioTimeLine *recordBar() const { return m_recordBar; }
    QWidget *inputArea() const { return m_inputArea; }
    ImageMainWindow *imageViewer() const { return m_imageViewer; }
    Qaquestion *questionService() const { return m_qaquestion.get(); }
    VoicePlayer *voicePlayer() const { return m_player; }
    // Replaces the voice player; the widget takes ownership.
    void setVoicePlayer(VoicePlayer *player);

    qint64 peerUid() const { return m_peerUid; }
    int role() const { return m_role; }
    bool isZG() const { return m_isZGFlag; }
    const QMap<unsigned int, MessageDef::Message> &pendingSends() const { return m_pendingSends; }
    int detachedSendCount() const { return m_detachedSends.size(); }
    bool isActive() const { return m_active; }
    const QMap<qint64, MessageDef::Message> &shownMessages() const { return m_shownMessages; }
    const QVector<MsgData> &shownRecords() const { return m_shownRecords; }
    unsigned int historyRequestId() const { return m_historyReqId; }
    // Own messages whose request went out without an answer, by client id.
    QList<qint64> unconfirmedSends() const { return m_unconfirmed.keys(); }
    // What the box about an unconfirmed send says once the server turned
    // out not to have it.
    static QString unconfirmedFailedText();
    qint64 playingVoiceId() const { return m_playingVoiceId; }
    quint64 recordId() const { return m_recordId; }

signals:
    void signalSendMsgSuccess(qulonglong userId, int role);
    void signalGetMessageSucess(bool isZGFlag);
    void signalsResetUnRead(quint64 uid, int role);

public slots:
    void sendMessage();
    void slotlExpression(const QString &filename, const QString &id);
    void slotImgSelected(const QString &path);
    void actionTriggered(int action);
    void slotResetChatListDefaultState();
    void slotStartRecordVoice();
    void slotRecentStopRecordForId(int type, qulonglong recordId, QString file, int timeLen, QString errStr);
    void slotClickMsgArea(qlonglong svrmgsid, int dataType);
    void slotPlayingChanged();
    void slotSmartQuestion();
    void slotClickQaQuestion(int id);
    // Sends the failed own message `svrmsgid` of the view once more.
    void resendFailed(qlonglong svrmsgid);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A page for the display, at the top (older history) or the bottom
    // (newer messages). It is drawn at once, in the order pages come; its
    // pictures not yet fetched show their place and fill in when their
    // download ends, so a picture never holds back a later message.
    struct PendingPage
    {
        // The usual fields come first; the others start as below.
        PendingPage(QList<MessageDef::Message> page_ = {}, bool atEnd_ = true, qint64 peerUid_ = 0, bool store_ = true,
                    unsigned int downloadId_ = kNoRequest)
            : page(std::move(page_)), atEnd(atEnd_), peerUid(peerUid_), store(store_), downloadId(downloadId_)
        {
        }
        QList<MessageDef::Message> page;
        bool atEnd = true;
        qint64 peerUid = 0;
        bool store = true;
        unsigned int downloadId = kNoRequest; // kNoRequest: every picture is here
        // A page of the conversation's history: the peer is told it was read
        // once it is drawn. newestId is its newest server id.
        bool markRead = false;
        qint64 newestId = 0;
        // Messages that were not sent: drawn with the mark that says so.
        bool failedSends = false;
        // Drawn each at its place among the others (by time), not at an end.
        bool inOrder = false;
        // Server ids of the pictures being fetched.
        QList<qint64> waiting;
    };
    // A message sent before the view was left whose outcome came after the
    // same conversation was shown again, or a failed send kept from before;
    // drawn at its time among the others.
    struct LateSend
    {
        MessageDef::Message message;
        bool failed = false;
    };
    // A send handed over before the view was left: it still goes out, and
    // its outcome is kept (history) or shown (failure box).
    struct DetachedSend
    {
        MessageDef::Message message;
        bool store = true;
        int role = 0;
    };

    void createWg();
    QWidget *createInputArea();
    qint64 ownUid() const;
    QString headIcon(qint64 uid, unsigned int kind) const;
    MessageDef::Message templateMessage(int dataType) const;
    void showFailure(const QString &text);
    // Returns the text the box says.
    QString showSendFailure(const ProcessMsgResponse &response, const MessageDef::Message &message);
    void settleUnconfirmedBox(qint64 clientId, bool failed);
    void forgetUnconfirmedBoxes();
    void showLateSends();
    // What is drawn reaches back to msgtime (its top message is no newer),
    // or the conversation has nothing older: a message of that time drawn
    // now in order stays at its place whatever older pages come later.
    bool drawnBackTo(unsigned int msgtime) const;
    void reqHistory(bool refresh);
    bool acceptHistoryReply(unsigned int reqId, int code, const std::string &message, const QString &failurePrefix);
    void clearConversationView();
    void stopVoice();
    void showPage(const QVector<MsgData> &records, bool older, bool storeLocally);
    // What a page says about own messages drawn failed or not confirmed:
    // one the page holds (by its client id) becomes the server's message,
    // and is taken out of records.
    void reconcileFailedSends(QVector<MsgData> &records);
    // A page of the newest messages, or of a walk down a burst, is in:
    // the next page of the walk, the more line, or the end of the walk.
    void continueWalk(int pageLength, qint64 oldestId, bool grew);
    void endWalk();
    void keepWalkAsGap();
    void loadGap(qlonglong aboveId);
    void sendPageRequest(qint64 start, qint64 end);
    void queuePage(const PendingPage &page);
    void dropQueuedPages();
    void dropShownRecords(QVector<MsgData> &records) const;
    void onDetachedSendResult(const DetachedSend &send, const ProcessMsgResponse &response,
                              const MessageDef::Message &message);
    void releaseUploadedFile(const MessageDef::Message &message);
    // A send that failed: kept in the history with that state (not in a
    // diagnosis conversation), its file kept for sending again. `shown` is
    // the drawn copy, `sent` what the sender had.
    void keepFailedSend(const MessageDef::Message &shown, const MessageDef::Message &sent, bool store);
    // The failed sends the history holds for the peer, each drawn at its
    // time once the pages drawn reach back to it.
    void queueStoredFailures();
    // The input's content goes with the conversation it was typed in.
    void saveDraft();
    void restoreDraft();
    void insertShownRecord(qint64 svrmsgid);
    void mergeShownRecords(QVector<MsgData> records);
    void detachPendingSends();
    // Hands `message` to the sender and keeps `shown` (the drawn copy) as
    // pending under the returned id.
    unsigned int submit(const MessageDef::Message &message, const MessageDef::Message &shown, bool file);
    void startPageRequest(bool refresh, qint64 &start, qint64 &end);
    void smartQuestion(bool asked);
    void showQuestionList();
    void playVoiceFile(const QString &file);
    void onVoiceConverted(const AudioSwitchingInfo &info, const QString &failureText);
    void onVoiceRecorded(const AudioSwitchingInfo &info, int timeLen);

    QSplitter *m_splitter = nullptr;
    TextBrowser *m_browser = nullptr;
    QWidget *m_inputArea = nullptr;
    AudioTimeLine *m_recordBar = nullptr;
    MsgSelectPanel *m_toolRow = nullptr;
    TextEdit *m_edit = nullptr;
    QLabel *m_tipLabel = nullptr;
    QPushButton *m_sendButton = nullptr;
    MsgSendHelper *m_sender = nullptr;
    VoicePlayer *m_player = nullptr;
    QPointer<ImageMainWindow> m_imageViewer;
    std::unique_ptr<Qaquestion> m_qaquestion;

    qint64 m_peerUid = 0;
    int m_role = 0;
    bool m_isZGFlag = false;
    bool m_welcomeShown = false;
    QMap<unsigned int, MessageDef::Message> m_pendingSends;
    QMap<qint64, MessageDef::Message> m_shownMessages;
    QVector<MsgData> m_shownRecords; // by id
    QSet<qint64> m_shownIds; // the ids of m_shownRecords
    QMap<QString, QString> m_emojiCodes;

    unsigned int m_historyReqId = kNoRequest;
    bool m_olderPage = false;
    // The server has no message older than those drawn.
    bool m_topReached = false;
    // The kind of the page awaited.
    enum class PageKind { Newest, Older, Walk, Located };
    PageKind m_pageKind = PageKind::Newest;
    // The ids (end, start] of the page awaited.
    qint64 m_pageStart = 0;
    qint64 m_pageEnd = 0;
    // A walk down a burst: pages asked so far for one newest page.
    int m_walkPages = 0;
    // A notice (or a click on a more line) came while a page was on its way:
    // asked for once that page and its walk are in.
    bool m_newerWanted = false;
    qint64 m_gapWanted = 0;
    // Ids (floor, top) not drawn yet below the message top, by top.
    QMap<qint64, qint64> m_gaps;
    // Page requests sent; a newest page asked after a send became
    // unconfirmed says whether the server has it.
    unsigned int m_pageSerial = 0;
    unsigned int m_newestSerial = 0;
    QMap<qint64, unsigned int> m_unconfirmed;
    // The box text that told of each unconfirmed send, and the texts that
    // told of one the server turned out not to have.
    QHash<qint64, QString> m_unconfirmedBoxes;
    QSet<QString> m_failedUnderBoxes;
    qint64 m_locatedStart = kNoLocation;
    QList<PendingPage> m_pageQueue; // drawn pages whose pictures are still coming
    // Newest server id drawn at the bottom; what the read mark names.
    qint64 m_drawnNewest = 0;
    bool m_active = false;
    QList<LateSend> m_lateSends;
    QMap<unsigned int, DetachedSend> m_detachedSends;
    QMap<unsigned int, int> m_sendRoles; // role of the conversation each pending send was made in
    QSet<unsigned int> m_failedSends; // pending sends the server refused
    // Pasted pictures handed to the sender, with the number of uploads still
    // reading each: removed once the last is over.
    QHash<QString, int> m_uploadOnlyFiles;
    unsigned int m_readReqId = kNoRequest;
    // Own messages drawn as failed, by the id they are drawn with, as they
    // are sent again.
    QMap<qint64, MessageDef::Message> m_failedMessages;
    // What was typed in each conversation of this user but not sent: the
    // input's document and the pasted pictures it shows.
    struct Draft
    {
        QString html;
        QHash<QString, QVariant> images; // the document's pictures by name
        QSet<QString> pictures;
    };
    QHash<qint64, Draft> m_drafts;
    bool m_closing = false; // in the destructor: outcomes are only kept

    quint64 m_recordId = ~quint64(0);
    qint64 m_playingVoiceId = kNoVoice;
    unsigned int m_voiceDownloadId = kNoRequest;
    unsigned int m_pictureDownloadId = kNoRequest;
    QVector<MessageDef::QAItem> m_questions;
    qint64 m_questionListReqId = kNoQaRequest;
    bool m_questionListAsked = false; // the outstanding list request was the user's
    qint64 m_answerReqId = kNoQaRequest;
};

} // namespace Imx

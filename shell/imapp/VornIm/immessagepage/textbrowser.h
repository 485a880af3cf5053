#pragma once

// The read-only message area of a chat conversation. Every message is one
// frame in the document: time line, head picture and body, to the right for
// own messages and to the left for received ones. New messages go to the
// bottom, older history pages to the top. A user at the bottom stays at the
// newest message whatever is drawn where; one scrolled up keeps what he
// sees, and a sign over the bottom of the view says newer messages came
// below and takes him there. GUI thread only.

#include "vornim_global.h"
#include "qaquestion/qaitem.h"
#include "immsgmanager/messagedef.h"
#include "vornobject.h"
#include "outsidepicture.h"

#include <QHash>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextFrame>
#include <QVector>

#include <functional>

class OutsidePictureLoader;
class QAbstractButton;
class QMovie;

namespace Imx {

class VORNIM_EXPORT TextBrowser : public QTextBrowser, public VornObject
{
    Q_OBJECT

public:
    // Local head-picture file of a uid for a head-icon kind; the card of
    // smart questions shows the peer's.
    using HeadIconLookup = std::function<QString(qint64 uid, unsigned int kind)>;

    explicit TextBrowser(QWidget *parent = nullptr, const QString &name = QString());
    ~TextBrowser() override;

    // The line shown under a received reply of the adviser service; an
    // editor that reloads such a reply takes it out again.
    static QString disclaimer();

    virtual void addMessage(const MessageDef::Message &message, bool atEnd);
    virtual void addMessages(const QList<MessageDef::Message> &messages, bool atEnd);
    // Each message drawn at its place among those drawn, by time (then id),
    // as a page that fills a gap or a failed send kept from before. Each
    // place is found in an index by (time, id), never by a walk over the
    // drawn messages, and the messages that share one are drawn there in a
    // frame of their own (drawRun): a page costs its length times the log
    // of what is drawn, and the one look over its frames the document takes
    // after every edit.
    void addMessagesInOrder(const QList<MessageDef::Message> &messages);
    // The drawn own message oldId is the server's `message` now: its send
    // line goes and it shows the server's time.
    virtual void updateSentMessage(const MessageDef::Message &message, qint64 oldId, int unused);
    // A line just above the drawn message aboveId that says messages before
    // it are not drawn yet; a click on it asks for them (signalMoreClicked).
    bool showMoreLine(qint64 aboveId);
    void removeMoreLine(qint64 aboveId);
    bool hasMoreLine(qint64 aboveId) const { return m_moreFrames.value(aboveId) != nullptr; }
    static QString moreMessagesText();
    virtual void showQuestionList(const QVector<MessageDef::QAItem> &items, const QString &header);
    // One grey line at the bottom that is nobody's message: what the view
    // has to say about the conversation itself.
    void showNote(const QString &text);
    virtual void recvMessage(MessageDef::Message message);

    // Emoji pictures are looked up by name in this folder (see emojifile.h).
    void setEmojiFolder(const QString &folder);
    void setHeadIconLookup(HeadIconLookup lookup);
    void setPeer(qint64 uid, int role);
    void resetView();

    void startVoiceAnimation();
    void stopVoiceAnimation();
    void updateCurrAreaUnRead();

    bool hasMessage(qint64 svrmsgid) const { return m_messages.contains(svrmsgid); }
    // A frame that holds only the frames of messages drawn together (and
    // lines among them), nothing of its own in sight.
    static bool isPageFrame(const QTextFrame *frame);

    // The "new messages" sign: shown while the user is scrolled up and
    // messages were drawn below what he sees; a click on it (or End in the
    // display) scrolls to the newest, and it goes once the view is there.
    QAbstractButton *newMessagesSign() const;
    static QString newMessagesText();
    void scrollToNewest();
    // The body frame of a shown picture or voice message, or null.
    QTextFrame *bodyFrame(qint64 svrmsgid) const { return m_bodyFrames.value(svrmsgid); }

    // The picture of the drawn picture message `svrmsgid` is still on its
    // way: its place says so until fillPicture. False when no such picture
    // is drawn.
    bool showPictureWaiting(qint64 svrmsgid);
    // Puts the picture at `localPath` into the place of the drawn picture
    // message `svrmsgid`; a path that holds no picture shows that it could
    // not be fetched. False when no such picture is drawn.
    bool fillPicture(qint64 svrmsgid, const QString &localPath);
    static QString pictureWaitingText();
    static QString pictureFailedText();
    // The picture at path as a conversation draws it (no larger than the
    // small copy of a sent picture); null when the file holds none. A
    // picture above the pixel limits gives a placeholder that says so.
    static QImage shownPicture(const QString &path);
    // Pictures and head icons are read on the worker pool (when it runs):
    // a picture's place says it is on its way, a head is blank, until the
    // picture comes. The reads asked for that have not come yet.
    int picturesOnTheirWay() const;

    // Says beside the drawn message `svrmsgid` that it was not sent (plain
    // text, once); a click on that line asks for it to be sent again
    // (signalResendClicked). False when no such message is drawn.
    bool markSendFailed(qint64 svrmsgid);
    bool isMarkedSendFailed(qint64 svrmsgid) const { return m_failedIds.contains(svrmsgid); }
    static QString sendFailedText();
    // Says beside the drawn message that its request went out but no answer
    // came: whether the server has it is not known yet.
    bool markSendUnconfirmed(qint64 svrmsgid);
    bool isMarkedSendUnconfirmed(qint64 svrmsgid) const { return m_unconfirmedIds.contains(svrmsgid); }
    static QString sendUnconfirmedText();
    // Says beside the drawn message `svrmsgid` that it is on its way, until
    // updateSentMessage, markSendFailed or clearSendMark. False when no such
    // message is drawn.
    bool markSending(qint64 svrmsgid);
    bool isMarkedSending(qint64 svrmsgid) const { return m_sendingIds.contains(svrmsgid); }
    static QString sendingText();
    // Takes the sending or failed line of `svrmsgid` out of sight.
    void clearSendMark(qint64 svrmsgid);

    // A text too long to lay out in the conversation is drawn in part, then
    // this line (a link) tells how much is not shown; a click on it opens
    // the whole text in a window of its own (showFullText).
    static QString fullTextLinkText(int hiddenChars);
    // Opens the whole text of the drawn message `svrmsgid` in a window of
    // its own, which has the keys (Ctrl+Home and Ctrl+End go to its start
    // and end) and closes with Escape (signalFullTextClosed); null when no
    // such message is drawn.
    QWidget *showFullText(qint64 svrmsgid);

signals:
    void signalFullTextClosed();
    void signalClickMsgArea(qlonglong svrmgsid, int dataType);
    void signalClickQaQuestion(int id);
    void signalResendClicked(qlonglong svrmsgid);
    void signalMoreClicked(qlonglong aboveId);

public slots:
    void slotCharFormatChanged(QTextCharFormat format);
    void slotSelectionChanged();
    void subAnimate(int frame);
    void slotBwsShowanchorClicked(QUrl url);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    QVariant loadResource(int type, const QUrl &name) override;
    // A copy holds the selection as text and as HTML.
    QMimeData *createMimeDataFromSelection() const override;

private:
    void drawTextBody(QTextCursor &cursor, const MessageDef::Message &message);
    void drawImageBody(QTextCursor &cursor, const MessageDef::Message &message);
    void drawVoiceBody(QTextCursor &cursor, const MessageDef::Message &message);
    void drawDiagnosisCard(QTextCursor &cursor, const MessageDef::Message &message);
    // `iconName` names the picture in the document; empty: a name of its own.
    void fillVoiceBubble(const QImage &icon, const MessageDef::Message &message, QTextCursor &cursor,
                         const QString &iconName = QString());
    void setBodyFrameProperties(QTextFrame *frame, const MessageDef::Message &message);
    // The frame format that shows `picture` (or, when null, a line of text).
    // A null picture still being read (waiting) has the place of one still
    // coming from the server.
    QTextFrameFormat pictureFrameFormat(const MessageDef::Message &message, const QImage &picture,
                                        bool waiting = false) const;
    // What the loader read at path within bound: the picture of each message
    // waiting for it, or a head icon.
    void pictureRead(const QString &path, const QSize &bound, const OutsidePicture::Picture &picture);
    // Shows the picture the message svrmsgid was waiting for; failed: the
    // place says the picture could not be had when it is null.
    void showReadPicture(qint64 svrmsgid, const QString &path, const QImage &shown, bool failed);
    bool replacePicture(qint64 svrmsgid, const QImage &picture, const QString &name, const QString &text);
    // A press on a picture or voice body opens or plays it; it selects nothing.
    void dropBodySelection();
    // The one line under an own message that tells how its send went: set
    // to `text` (shown) or, with an empty text, hidden.
    bool setSendLine(qint64 svrmsgid, int kind, const QString &text, const QColor &colour);
    QImage emojiImage(const QString &emoji);
    static bool drawnBefore(const MessageDef::Message &a, const MessageDef::Message &b);
    // The frame of the first drawn message that sorts after `message`, or
    // null; its id in *id.
    QTextFrame *firstFrameAfter(const MessageDef::Message &message, qint64 *id) const;
    // Puts the drawn message `svrmsgid` at its place in m_order (or takes
    // it out when it is no longer drawn).
    void reindex(qint64 svrmsgid);
    // Draws `run` (in its order) at `at`. Two or more go into a page frame
    // of their own: the document finds a new frame's place among its
    // parent's frames one by one, so a message drawn straight into a long
    // conversation costs the whole conversation, one drawn into its page's
    // frame costs the page. A page frame has no margin, and the empty first
    // and last lines a frame brings are hidden: the messages stand as if
    // drawn one by one.
    void drawRun(const QList<MessageDef::Message> &run, const QTextCursor &at);
    QTextFrame *openPageFrame(QTextCursor at);
    void hideBlock(QTextBlock block);
    // The user scrolled (or the view was scrolled for him): what he sees
    // now is what is kept.
    void noteViewPlace();
    // The document's height changed: the view follows the end, or keeps
    // the line at its top where it was.
    void keepViewPlace();
    void placeSign();
    // Shows the sign when `newest`, the newest message a page placed, lies
    // below the view of a user scrolled up.
    void signIfBelow(const QTextFrame *newest);
    void showSentTime(qint64 svrmsgid, unsigned int msgtime);

    QString m_emojiFolder;
    QSet<QString> m_emojiKeys; // upper-case names of the folder's pictures
    QHash<QString, QImage> m_emojiCache;
    QMap<qint64, MessageDef::Message> m_messages;
    // Frames, not cursor positions: a page inserted at the top shifts every
    // position below it.
    QMap<qint64, QPointer<QTextFrame>> m_bodyFrames;
    // The frame holding each drawn message (time, head and body), by the id
    // it was drawn with.
    QMap<qint64, QPointer<QTextFrame>> m_messageFrames;
    QSet<qint64> m_failedIds;
    QSet<qint64> m_sendingIds;
    QSet<qint64> m_unconfirmedIds;
    QMap<qint64, QPointer<QTextFrame>> m_moreFrames; // by the message below the line
    // Where addMessage draws while a page is drawn; null: at the end, or
    // the start, as asked.
    QTextCursor m_drawAt;
    // The drawn messages by (time, id), the order of the view, and the key
    // each id is kept under.
    using OrderKey = QPair<unsigned int, qint64>;
    QMap<OrderKey, qint64> m_order;
    QHash<qint64, OrderKey> m_orderKeys;
    // What the user sees: the end of the conversation, or the line at the
    // top of the view and how far from the view's top it stands.
    bool m_followEnd = true;
    QTextCursor m_topLine;
    int m_topLineY = 0;
    bool m_keepingPlace = false;
    bool m_batch = false; // addMessage draws for a page, which decides where the view goes
    QAbstractButton *m_newSign = nullptr;
    QMovie *m_voiceMovie = nullptr;
    QTextCursor m_playingCursor;
    qint64 m_playingId = 0;
    qint64 m_peerUid = 0;
    int m_peerRole = 0;
    HeadIconLookup m_headIconLookup;
    OutsidePictureLoader *m_pictureLoader = nullptr;
    // The pictures being read for drawn messages: the path, and whether a
    // null one says it could not be had (fillPicture) or, for a picture
    // never on the server, nothing.
    struct WantedPicture
    {
        QString path;
        bool failedText = false;
    };
    QMap<qint64, WantedPicture> m_wantedPictures;
};

} // namespace Imx

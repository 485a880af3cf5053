#include "immessagepage/textbrowser.h"

#include "helpers/imhelpers.h"
#include "immessagepage/emojifile.h"
#include "msgbody/msgbodycodec.h"
#include "outsidepicture.h"
#include "outsidepictureloader.h"

#include <QDateTime>
#include <algorithm>
#include <limits>
#include <QDebug>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QFontMetrics>
#include <QDir>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QUrl>

namespace {

constexpr int kBlockKindProperty = 1;
constexpr int kBlockValueProperty = 2;
// Marks the frame that holds the messages of one page (see openPageFrame).
constexpr int kPageFrameProperty = QTextFormat::UserProperty + 1;
constexpr int kTimeBlock = 10;
constexpr int kHeadBlock = 11;
constexpr int kBodyBlock = 12;
constexpr int kSendFailedBlock = 13;
constexpr int kNoteBlock = 14;
constexpr int kSendingBlock = 15;
constexpr int kSendSettledBlock = 16;
constexpr int kSendUnconfirmedBlock = 17;
constexpr int kMoreBlock = 18;

constexpr int kSideMargin = 68;
constexpr int kHeadSize = 48;
// Head icons are read at twice their drawn size, for screens that scale.
constexpr int kHeadReadSide = 2 * kHeadSize;
// The place of a picture above the pixel limits.
constexpr int kTooLargeWidth = 160;
constexpr int kTooLargeHeight = 48;
constexpr int kFramePadding = 5;
constexpr int kEmojiSize = 25;
constexpr int kVoiceBaseWidth = 113;
constexpr int kVoiceHeight = 35;
constexpr int kCardWidth = 320;
constexpr int kCardHeight = 115;
constexpr double kPictureShare = 0.6;
// The place of a picture not fetched yet: its text size and inner margin.
constexpr int kPlaceText = 12;
constexpr int kPlacePadding = 10;
// A view this close to its end counts as at the end (a line of a pixel or
// two less is not the user scrolling away).
constexpr int kEndSlack = 4;
// The new-messages sign: its gap to the view's bottom edge.
constexpr int kSignMargin = 10;

// What one text message lays out in the conversation: laying out costs
// time in the text's length (every line a block), and the whole view waits
// for it. A longer text is drawn up to here, then a line that opens the
// whole text in a window of its own; the message itself stays whole.
constexpr int kMaxDrawnTextChars = 16 * 1024;
constexpr int kMaxDrawnTextLines = 2000;
// The link of that line: the scheme, then the id the message was drawn with.
const char kFullTextScheme[] = "vorn-fulltext";

constexpr int kTypeDiagnosis = 1;
constexpr int kTypeText = 11;
constexpr int kTypeVoice = 12;
constexpr int kTypePicture = 13;

const char kFontFamily[] = "Microsoft YaHei";
const char kVoiceIconReceived[] = ":/clientImQss/img/chat/sound-lef.png";
const char kVoiceIconSent[] = ":/clientImQss/img/chat/sound-right.png";
const char kVoiceMovieReceived[] = ":/clientImQss/img/chat/sound-left.gif";
const char kVoiceMovieSent[] = ":/clientImQss/img/chat/sound-right.gif";

// A time line's value in its block format. Every message has a format of
// its own, and the document finds a format by its hash, which counts the
// value of a double (or an int) but only the type of an unsigned int: kept
// as such, every time line would be compared with all the others.
QVariant timeValue(unsigned int msgtime)
{
    return double(msgtime);
}

bool isReceived(const MessageDef::Message &message)
{
    return message.incoming != 0;
}

// The seconds a voice bubble shows: -1 (none) for an unknown length, never
// more than the longest voice message, so its width stays in range.
int shownVoiceSeconds(const MessageDef::Message &message)
{
    const int duration = message.content.voice.duration;
    return duration < 0 ? -1 : qMin(duration, Imx::kMaxVoiceSeconds);
}

QTextCharFormat textFormat(int pixelSize, const QColor &colour)
{
    QTextCharFormat format;
    QFont font(QString::fromLatin1(kFontFamily));
    font.setPixelSize(pixelSize);
    format.setFont(font);
    format.setForeground(colour);
    return format;
}

QTextCharFormat boldFormat()
{
    QTextCharFormat format;
    QFont font(QStringLiteral("MicrosoftYaHei"));
    font.setPixelSize(14);
    font.setWeight(75);
    format.setFont(font);
    format.setForeground(QColor(QStringLiteral("#262626")));
    return format;
}

// Link text from a peer is shown as it is: the target goes into the format,
// never into markup, so no character of it can become HTML.
QTextCharFormat anchorFormat(const QTextCharFormat &base, const QString &href, const QColor &colour)
{
    QTextCharFormat format = base;
    format.setAnchor(true);
    format.setAnchorHref(href);
    format.setForeground(colour);
    format.setFontUnderline(true);
    return format;
}

// A fixed frame width counts the frame's side margin too: what is drawn is
// the width given here less the margin.
QTextLength drawnWidth(int width)
{
    return QTextLength(QTextLength::FixedLength, width + kSideMargin);
}

QTextFrameFormat bodyFrameFormat(bool received)
{
    QTextFrameFormat format;
    // Typed setters: the layout reads these as qreal and ignores an int.
    if (received)
        format.setLeftMargin(kSideMargin);
    else
        format.setRightMargin(kSideMargin);
    format.setPosition(received ? QTextFrameFormat::FloatLeft : QTextFrameFormat::FloatRight);
    format.setPadding(kFramePadding);
    return format;
}

// How much of a text is drawn: all of it when within the limits, else up to
// the end of the last whole line within them (or the character limit for a
// first line beyond it), never between the halves of a surrogate pair.
int drawnTextLength(const QString &text)
{
    const int size = qMin(text.size(), kMaxDrawnTextChars);
    int lines = 0;
    for (int i = 0; i < size; ++i) {
        if (text.at(i) == QLatin1Char('\n') && ++lines == kMaxDrawnTextLines && i + 1 < text.size())
            return i;
    }
    if (size == text.size())
        return size;
    int cut = size;
    const int lastFeed = text.lastIndexOf(QLatin1Char('\n'), size - 1);
    if (lastFeed > 0)
        cut = lastFeed;
    else if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return cut;
}

// The whole of a text too long to draw in the conversation, as plain text.
class FullTextWindow : public QDialog
{
public:
    FullTextWindow(const QString &text, QWidget *parent)
        : QDialog(parent)
    {
        setObjectName(QStringLiteral("fullTextWindow"));
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("消息全文"));
        auto *layout = new QVBoxLayout(this);
        auto *title = new QLabel(QStringLiteral("这条消息的全文，共 %1 字（Esc 关闭）").arg(text.size()), this);
        title->setTextFormat(Qt::PlainText);
        layout->addWidget(title);
        auto *view = new QPlainTextEdit(this);
        view->setObjectName(QStringLiteral("fullText"));
        view->setReadOnly(true);
        // Read-only, the keys only scroll by lines and pages: with a cursor
        // that the keys move, Ctrl+Home and Ctrl+End reach the start and
        // the end, and a selection can be made and copied from the keyboard.
        view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        view->setUndoRedoEnabled(false);
        view->setPlainText(text);
        layout->addWidget(view);
        view->setFocus(Qt::OtherFocusReason);
        resize(640, 480);
    }
};


// A picture message's picture as a conversation draws it, from what the
// reader gave.
QImage shownPictureOf(const OutsidePicture::Picture &picture)
{
    if (picture.outcome == OutsidePicture::Outcome::TooLarge)
        return OutsidePicture::tooLargePlaceholder(QSize(kTooLargeWidth, kTooLargeHeight));
    QImage image = picture.image;
    if (!image.isNull())
        scaleImageToThumbnail(image);
    return image;
}

QImage headPictureOf(const OutsidePicture::Picture &picture)
{
    if (picture.outcome == OutsidePicture::Outcome::TooLarge)
        return OutsidePicture::tooLargePlaceholder(QSize(kHeadSize, kHeadSize));
    return picture.image;
}

} // namespace

namespace Imx {

TextBrowser::TextBrowser(QWidget *parent, const QString &name)
    : QTextBrowser(parent)
    , VornObject(name)
    , m_voiceMovie(new QMovie(this))
    , m_pictureLoader(new OutsidePictureLoader(this))
{
    connect(m_pictureLoader, &OutsidePictureLoader::pictureRead, this, &TextBrowser::pictureRead);
    m_voiceMovie->setCacheMode(QMovie::CacheNone);
    connect(m_voiceMovie, &QMovie::frameChanged, this, &TextBrowser::subAnimate);
    setOpenLinks(false);
    // Nothing here is ever undone; an undo stack would only double the
    // memory of every message drawn.
    document()->setUndoRedoEnabled(false);
    connect(this, &QTextBrowser::anchorClicked, this, &TextBrowser::slotBwsShowanchorClicked);
    connect(this, &QTextEdit::currentCharFormatChanged, this, &TextBrowser::slotCharFormatChanged);
    connect(this, &QTextEdit::selectionChanged, this, &TextBrowser::slotSelectionChanged);

    auto *sign = new QPushButton(newMessagesText(), this);
    sign->setObjectName(QStringLiteral("newMessagesSign"));
    // The keys stay where they are; End in the display does what a click does.
    sign->setFocusPolicy(Qt::NoFocus);
    sign->setCursor(Qt::PointingHandCursor);
    sign->setStyleSheet(QStringLiteral("QPushButton { background: #1F6FD0; color: #FFFFFF; border: none;"
                                       " border-radius: 12px; padding: 4px 14px; font-size: 12px; }"));
    sign->hide();
    connect(sign, &QPushButton::clicked, this, &TextBrowser::scrollToNewest);
    m_newSign = sign;
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TextBrowser::noteViewPlace);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &TextBrowser::keepViewPlace);
}

TextBrowser::~TextBrowser() = default;

QString TextBrowser::disclaimer()
{
    return QStringLiteral("(本内容由岚越财经提供，仅供参考，不作为资讯依据。股市有风险，投资需谨慎。)");
}

void TextBrowser::setEmojiFolder(const QString &folder)
{
    m_emojiFolder = folder;
    m_emojiCache.clear();
    m_emojiKeys.clear();
    // Listed once: a text is looked up character by character, which must
    // not cost a file lookup each.
    if (folder.isEmpty())
        return;
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
    for (const QString &file : files)
        m_emojiKeys.insert(file.left(file.size() - 4).toUpper());
}

void TextBrowser::setHeadIconLookup(HeadIconLookup lookup)
{
    m_headIconLookup = std::move(lookup);
}

void TextBrowser::setPeer(qint64 uid, int role)
{
    m_peerUid = uid;
    m_peerRole = role;
    resetView();
}

void TextBrowser::resetView()
{
    m_messages.clear();
    m_voiceMovie->stop();
    m_bodyFrames.clear();
    m_wantedPictures.clear();
    m_messageFrames.clear();
    m_failedIds.clear();
    m_sendingIds.clear();
    m_unconfirmedIds.clear();
    m_moreFrames.clear();
    m_order.clear();
    m_orderKeys.clear();
    m_followEnd = true;
    m_topLine = QTextCursor();
    m_newSign->hide();
}

QAbstractButton *TextBrowser::newMessagesSign() const
{
    return m_newSign;
}

QString TextBrowser::newMessagesText()
{
    return QStringLiteral("新消息 ↓");
}

void TextBrowser::scrollToNewest()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TextBrowser::noteViewPlace()
{
    // Moved to keep the place: what the user chose stays what is kept, also
    // while the layout reports a height it has not reached yet.
    if (m_keepingPlace)
        return;
    const QScrollBar *bar = verticalScrollBar();
    m_followEnd = bar->value() >= bar->maximum() - kEndSlack;
    if (m_followEnd) {
        m_newSign->hide();
        return;
    }
    // Across the middle of the view's top: beside a message's left or right
    // edge the document's hit test may answer its start.
    m_topLine = cursorForPosition(QPoint(viewport()->width() / 2, 0));
    m_topLineY = cursorRect(m_topLine).top();
}

void TextBrowser::keepViewPlace()
{
    QScrollBar *bar = verticalScrollBar();
    m_keepingPlace = true;
    if (m_followEnd) {
        bar->setValue(bar->maximum());
    } else if (!m_topLine.isNull()) {
        // Drawn above the view (a walked page, an older page, a picture
        // that came): the same line stays at the top.
        const int moved = cursorRect(m_topLine).top() - m_topLineY;
        if (moved != 0)
            bar->setValue(bar->value() + moved);
    }
    m_keepingPlace = false;
}

void TextBrowser::placeSign()
{
    m_newSign->adjustSize();
    const QRect view = viewport()->geometry();
    m_newSign->move(view.center().x() - m_newSign->width() / 2, view.bottom() - kSignMargin - m_newSign->height());
    m_newSign->raise();
}

void TextBrowser::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    placeSign();
}

void TextBrowser::addMessages(const QList<MessageDef::Message> &messages, bool atEnd)
{
    // One edit for the whole page: the layout then runs once, not once per
    // message over everything below a page inserted at the top.
    QTextCursor batch(document());
    batch.beginEditBlock();
    m_batch = true;
    QTextCursor at(document());
    at.movePosition(atEnd ? QTextCursor::End : QTextCursor::Start);
    drawRun(messages, at);
    m_batch = false;
    batch.endEditBlock();
    // What the user sent himself: he sees it go.
    if (atEnd)
        scrollToNewest();
}

QTextFrame *TextBrowser::openPageFrame(QTextCursor at)
{
    QTextFrameFormat format;
    format.setProperty(kPageFrameProperty, true);
    QTextFrame *page = at.insertFrame(format);
    hideBlock(document()->findBlock(page->firstPosition()));
    return page;
}

void TextBrowser::hideBlock(QTextBlock block)
{
    if (!block.isValid() || !block.isVisible())
        return;
    block.setVisible(false);
    // A page's own lines are laid out with the page, at the end of its
    // edit; a line of the document as it stands is laid out again now.
    if (!m_batch)
        document()->markContentsDirty(block.position(), block.length());
}

bool TextBrowser::isPageFrame(const QTextFrame *frame)
{
    return frame && frame->frameFormat().boolProperty(kPageFrameProperty);
}

void TextBrowser::drawRun(const QList<MessageDef::Message> &run, const QTextCursor &at)
{
    if (run.size() < 2) {
        for (const MessageDef::Message &message : run) {
            m_drawAt = at;
            addMessage(message, true);
        }
        m_drawAt = QTextCursor();
        return;
    }
    QTextFrame *page = openPageFrame(at);
    for (const MessageDef::Message &message : run) {
        m_drawAt = page->lastCursorPosition();
        addMessage(message, true);
    }
    m_drawAt = QTextCursor();
    // The empty line below the last message is the one after the page.
    hideBlock(document()->findBlock(page->lastPosition()));
}

// Messages sort by their time, then by id (server ids grow with time).
bool TextBrowser::drawnBefore(const MessageDef::Message &a, const MessageDef::Message &b)
{
    if (a.msgtime != b.msgtime)
        return a.msgtime < b.msgtime;
    return a.svrmsgid < b.svrmsgid;
}

// The order key of a drawn message is (time, id), as drawnBefore sorts.
void TextBrowser::reindex(qint64 svrmsgid)
{
    const auto kept = m_orderKeys.constFind(svrmsgid);
    if (kept != m_orderKeys.constEnd()) {
        m_order.remove(kept.value());
        m_orderKeys.erase(kept);
    }
    const auto drawn = m_messages.constFind(svrmsgid);
    if (drawn == m_messages.constEnd() || !m_messageFrames.contains(svrmsgid))
        return;
    const OrderKey key(drawn->msgtime, svrmsgid);
    m_order.insert(key, svrmsgid);
    m_orderKeys.insert(svrmsgid, key);
}

QTextFrame *TextBrowser::firstFrameAfter(const MessageDef::Message &message, qint64 *id) const
{
    for (auto it = m_order.upperBound(OrderKey(message.msgtime, message.svrmsgid)); it != m_order.constEnd(); ++it) {
        // Its own earlier copy does not count; a frame the document lost
        // (cleared under the view) neither.
        if (it.value() == message.svrmsgid)
            continue;
        QTextFrame *frame = m_messageFrames.value(it.value());
        if (frame) {
            *id = it.value();
            return frame;
        }
    }
    return nullptr;
}

void TextBrowser::addMessagesInOrder(const QList<MessageDef::Message> &messages)
{
    // In their order, the place of each is found before any is drawn: the
    // first drawn message after it (or the end). Those that share a place
    // go there together, in their order.
    QList<MessageDef::Message> sorted = messages;
    std::stable_sort(sorted.begin(), sorted.end(), drawnBefore);
    QVector<QPointer<QTextFrame>> places;
    places.reserve(sorted.size());
    for (const MessageDef::Message &message : qAsConst(sorted)) {
        qint64 afterId = 0;
        QTextFrame *before = firstFrameAfter(message, &afterId);
        // A "more messages" line below the place stays below it.
        if (before) {
            if (QTextFrame *more = m_moreFrames.value(afterId))
                before = more;
        }
        places.append(before);
    }

    QTextCursor batch(document());
    batch.beginEditBlock();
    m_batch = true;
    for (int from = 0; from < sorted.size();) {
        int to = from + 1;
        while (to < sorted.size() && places.at(to) == places.at(from))
            ++to;
        QTextCursor at(document());
        if (places.at(from))
            at.setPosition(places.at(from)->firstPosition() - 1);
        else
            at.movePosition(QTextCursor::End);
        drawRun(sorted.mid(from, to - from), at);
        from = to;
    }
    m_batch = false;
    batch.endEditBlock();
    if (!sorted.isEmpty())
        signIfBelow(m_messageFrames.value(sorted.last().svrmsgid));
}

void TextBrowser::signIfBelow(const QTextFrame *newest)
{
    if (m_followEnd || !newest || m_topLine.isNull())
        return;
    // In the document's own measure, where the view stands once it has
    // kept its place (keepViewPlace may run only when the layout reports
    // the new height): its top line where the user left it.
    const int offset = verticalScrollBar()->value();
    const int viewBottom = cursorRect(m_topLine).top() + offset - m_topLineY + viewport()->height();
    QTextCursor at(document());
    at.setPosition(newest->firstPosition());
    if (cursorRect(at).top() + offset >= viewBottom) {
        placeSign();
        m_newSign->show();
    }
}

QString TextBrowser::moreMessagesText()
{
    return QStringLiteral("还有更多消息，点击加载");
}

bool TextBrowser::showMoreLine(qint64 aboveId)
{
    const QPointer<QTextFrame> below = m_messageFrames.value(aboveId);
    if (!below || m_moreFrames.value(aboveId))
        return below != nullptr;
    QTextCursor cursor(document());
    cursor.setPosition(below->firstPosition() - 1);
    QTextFrame *frame = cursor.insertFrame(QTextFrameFormat());
    QTextBlockFormat line;
    line.setProperty(kBlockKindProperty, kMoreBlock);
    line.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(line);
    cursor.insertText(moreMessagesText(), textFormat(12, QColor(QStringLiteral("#1F6FD0"))));
    m_moreFrames.insert(aboveId, frame);
    return true;
}

void TextBrowser::removeMoreLine(qint64 aboveId)
{
    const QPointer<QTextFrame> frame = m_moreFrames.take(aboveId);
    if (!frame)
        return;
    QTextCursor cursor(document());
    cursor.setPosition(frame->firstPosition() - 1);
    cursor.setPosition(frame->lastPosition() + 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // Where the line was the first of a page, the page's hidden first line
    // took the line's place, and is hidden again.
    QTextFrame *around = cursor.currentFrame();
    if (isPageFrame(around) && cursor.block().position() == around->firstPosition())
        hideBlock(cursor.block());
}

void TextBrowser::recvMessage(MessageDef::Message message)
{
    qDebug() << "recv message-----------------------";
    addMessage(message, true);
}

void TextBrowser::addMessage(const MessageDef::Message &message, bool atEnd)
{
    m_messages[message.svrmsgid] = message;
    const bool received = isReceived(message);
    const QTextCursor::MoveOperation where = atEnd ? QTextCursor::End : QTextCursor::Start;

    // At the end, at the start or, for a page, at its place.
    const auto placed = [this, where] {
        if (!m_drawAt.isNull())
            return m_drawAt;
        QTextCursor at = textCursor();
        at.movePosition(where);
        return at;
    };
    QTextCursor cursor = placed();
    m_messageFrames[message.svrmsgid] = cursor.insertFrame(QTextFrameFormat());

    QTextBlockFormat timeFormat;
    timeFormat.setProperty(kBlockKindProperty, kTimeBlock);
    timeFormat.setProperty(kBlockValueProperty, timeValue(message.msgtime));
    timeFormat.setAlignment(received ? Qt::AlignLeft : Qt::AlignRight);
    if (received)
        timeFormat.setLeftMargin(kSideMargin);
    else
        timeFormat.setRightMargin(kSideMargin);
    cursor.setBlockFormat(timeFormat);
    cursor.setBlockCharFormat(QTextCharFormat());
    const QString time = QDateTime::fromSecsSinceEpoch(qint64(message.msgtime))
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    cursor.insertText(time, textFormat(12, QColor(QStringLiteral("#B2B2B2"))));

    QTextBlockFormat headFormat;
    headFormat.setProperty(kBlockKindProperty, kHeadBlock);
    headFormat.setProperty(kBlockValueProperty, message.headImg);
    if (!received)
        headFormat.setLayoutDirection(Qt::RightToLeft);
    headFormat.setAlignment(Qt::AlignTop);
    cursor.insertBlock(headFormat, QTextCharFormat());
    QTextImageFormat head;
    head.setName(message.headImg);
    head.setWidth(kHeadSize);
    head.setHeight(kHeadSize);
    cursor.insertImage(head);

    QTextBlockFormat bodyFormat;
    bodyFormat.setProperty(kBlockKindProperty, kBodyBlock);
    bodyFormat.setProperty(kBlockValueProperty, message.dataType);
    if (received) {
        bodyFormat.setLeftMargin(kSideMargin);
        bodyFormat.setAlignment(Qt::AlignLeft);
    } else {
        bodyFormat.setAlignment(Qt::AlignRight);
        bodyFormat.setRightMargin(kSideMargin);
    }
    cursor.insertBlock(bodyFormat, QTextCharFormat());

    switch (message.dataType) {
    case kTypeText:
        drawTextBody(cursor, message);
        break;
    case kTypePicture:
        drawImageBody(cursor, message);
        break;
    case kTypeVoice:
        drawVoiceBody(cursor, message);
        break;
    case kTypeDiagnosis:
        drawDiagnosisCard(cursor, message);
        break;
    default:
        break;
    }

    if (message.svrTypeFlag == 1 && received && message.dataType != kTypeDiagnosis) {
        QTextCursor notice = placed();
        notice.insertFrame(QTextFrameFormat());
        QTextBlockFormat noticeFormat;
        noticeFormat.setLeftMargin(kSideMargin);
        notice.setBlockFormat(noticeFormat);
        notice.insertText(disclaimer());
    }

    reindex(message.svrmsgid);
    if (atEnd && !m_batch)
        scrollToNewest();
}

QImage TextBrowser::emojiImage(const QString &emoji)
{
    const QString key = emojiKey(emoji);
    if (!m_emojiKeys.contains(key))
        return QImage();
    auto it = m_emojiCache.constFind(key);
    if (it != m_emojiCache.constEnd())
        return it.value();
    QImage image;
    const QString path = emojiFilePath(m_emojiFolder, emoji);
    if (!path.isEmpty()) {
        image.load(path);
        if (!image.isNull())
            image = image.scaled(kEmojiSize, kEmojiSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    m_emojiCache.insert(key, image);
    return image;
}

void TextBrowser::drawTextBody(QTextCursor &cursor, const MessageDef::Message &message)
{
    const QTextCharFormat format = textFormat(14, QColor(QStringLiteral("#262626")));
    const QColor linkColour = palette().color(QPalette::Link);

    // Runs between emoji are shown in the body format with their links; a
    // link written just before an emoji stays clickable.
    auto insertRun = [&](QString run) {
        int at = run.indexOf(QLatin1String("http"));
        while (at != -1) {
            if (at > 0)
                cursor.insertText(run.left(at), format);
            run = run.mid(at);
            // Any white space ends a link: the composer ends every line with
            // a line feed, which must not become part of the address.
            int blank = -1;
            for (int j = 0; j < run.size(); ++j) {
                if (run.at(j).isSpace()) {
                    blank = j;
                    break;
                }
            }
            const QString link = blank == -1 ? run : run.left(blank);
            if (!link.isEmpty())
                cursor.insertText(link, anchorFormat(format, link, linkColour));
            if (blank == -1) {
                run.clear();
                break;
            }
            run = run.mid(blank);
            at = run.indexOf(QLatin1String("http"));
        }
        if (!run.isEmpty())
            cursor.insertText(run, format);
    };

    const QString &whole = message.content.text;
    const int drawn = drawnTextLength(whole);
    const QString text = drawn == whole.size() ? whole : whole.left(drawn);
    QString pending;
    int i = 0;
    while (i < text.size()) {
        // A surrogate pair first, then a single unit, so emoji of one to
        // four UTF-8 bytes are all found.
        int length = 2;
        QImage emoji = emojiImage(text.mid(i, 2));
        if (emoji.isNull() && i + 1 < text.size()) {
            length = 1;
            emoji = emojiImage(text.mid(i, 1));
        }
        if (emoji.isNull()) {
            pending.append(text.at(i));
            ++i;
            continue;
        }
        if (!pending.isEmpty()) {
            insertRun(pending);
            pending.clear();
        }
        // Centred on the text line, as the glyphs around it are, instead
        // of standing on the baseline.
        const QString name = QStringLiteral("vorn-emoji:") + emojiKey(text.mid(i, length));
        document()->addResource(QTextDocument::ImageResource, QUrl(name), emoji);
        QTextImageFormat picture;
        picture.setName(name);
        picture.setWidth(emoji.width());
        picture.setHeight(emoji.height());
        picture.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        cursor.insertImage(picture);
        i += qMin(length, text.size() - i);
    }
    if (!pending.isEmpty())
        insertRun(pending);
    if (drawn < whole.size()) {
        cursor.insertText(QStringLiteral("\n"), format);
        const QString href = QLatin1String(kFullTextScheme) + QLatin1Char(':') + QString::number(message.svrmsgid);
        cursor.insertText(fullTextLinkText(whole.size() - drawn), anchorFormat(format, href, linkColour));
    }
}

QString TextBrowser::fullTextLinkText(int hiddenChars)
{
    return QStringLiteral("……（还有 %1 字未显示，点此查看全文）").arg(hiddenChars);
}

QWidget *TextBrowser::showFullText(qint64 svrmsgid)
{
    const auto drawn = m_messages.constFind(svrmsgid);
    if (drawn == m_messages.constEnd())
        return nullptr;
    auto *window = new FullTextWindow(drawn.value().content.text, this);
    connect(window, &QDialog::finished, this, &TextBrowser::signalFullTextClosed);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// Qt's own copy also writes the selection as an OpenDocument text, whose
// writer says on the terminal, twice per copy, that it cannot place the
// frames' alignment; nothing pastes that copy here.
QMimeData *TextBrowser::createMimeDataFromSelection() const
{
    const QTextDocumentFragment selection(textCursor());
    auto *data = new QMimeData;
    data->setHtml(selection.toHtml("utf-8"));
    data->setText(selection.toPlainText());
    return data;
}

void TextBrowser::setBodyFrameProperties(QTextFrame *frame, const MessageDef::Message &message)
{
    frame->setProperty("svrmgsid", qlonglong(message.svrmsgid));
    frame->setProperty("msgType", message.incoming);
    frame->setProperty("fromId", qlonglong(message.fromId));
    frame->setProperty("toId", qlonglong(message.toId));
    frame->setProperty("dataType", message.dataType);
    frame->setProperty("headImg", message.headImg);
    frame->setProperty("msgtime", message.msgtime);
    frame->setProperty("status", message.status);
}

QTextFrameFormat TextBrowser::pictureFrameFormat(const MessageDef::Message &message, const QImage &picture,
                                                 bool waiting) const
{
    QTextFrameFormat format = bodyFrameFormat(isReceived(message));
    if (picture.isNull() && (waiting || !message.content.image.remoteUrl.isEmpty())) {
        // A place for a picture still coming (or that failed): a light box
        // as wide as its line of text, the same for both lines.
        const QFontMetrics metrics(textFormat(kPlaceText, QColor()).font());
        const int text = qMax(metrics.horizontalAdvance(pictureWaitingText()),
                              metrics.horizontalAdvance(pictureFailedText()));
        format.setBackground(QColor(QStringLiteral("#EDEDEE")));
        format.setPadding(kPlacePadding);
        format.setProperty(QTextFormat::FrameWidth, drawnWidth(text + 2 * kPlacePadding + 4));
        return format;
    }
    const int widest = int(kPictureShare * width());
    format.setProperty(QTextFormat::FrameWidth, QTextLength(QTextLength::FixedLength, qMin(picture.width(), widest)));
    format.setProperty(QTextFormat::FrameHeight, QTextLength(QTextLength::FixedLength, picture.height()));
    return format;
}

void TextBrowser::drawImageBody(QTextCursor &cursor, const MessageDef::Message &message)
{
    const QString &path = message.content.image.localUrl;
    QImage picture;
    bool waiting = false;
    if (!path.isEmpty()) {
        if (const auto now = m_pictureLoader->request(path, thumbnailReadBound())) {
            picture = shownPictureOf(*now);
        } else {
            waiting = true;
            m_wantedPictures[message.svrmsgid] = WantedPicture{path, !message.content.image.remoteUrl.isEmpty()};
        }
    }

    QTextFrame *frame = cursor.insertFrame(pictureFrameFormat(message, picture, waiting));
    m_bodyFrames[message.svrmsgid] = frame;
    setBodyFrameProperties(frame, message);
    if (!picture.isNull()) {
        cursor.insertImage(picture, path);
    } else if (waiting) {
        QTextBlockFormat line;
        line.setAlignment(Qt::AlignCenter);
        cursor.setBlockFormat(line);
        cursor.insertText(pictureWaitingText(), textFormat(kPlaceText, QColor(QStringLiteral("#888888"))));
    } else if (!message.content.image.remoteUrl.isEmpty()) {
        // A picture of the server without a readable local copy: its place
        // says so (a download on its way says it is coming instead).
        QTextBlockFormat line;
        line.setAlignment(Qt::AlignCenter);
        cursor.setBlockFormat(line);
        cursor.insertText(pictureFailedText(), textFormat(kPlaceText, QColor(QStringLiteral("#888888"))));
    }
}

QString TextBrowser::pictureWaitingText()
{
    return QStringLiteral("图片加载中…");
}

QString TextBrowser::pictureFailedText()
{
    return QStringLiteral("图片加载失败");
}

bool TextBrowser::showPictureWaiting(qint64 svrmsgid)
{
    // What was being read is no longer what the place will show.
    m_wantedPictures.remove(svrmsgid);
    return replacePicture(svrmsgid, QImage(), QString(), pictureWaitingText());
}

int TextBrowser::picturesOnTheirWay() const
{
    return m_pictureLoader->pendingCount();
}

// A conversation shows every picture at the size of the small copy its
// sender saw when sending it: the same message looks the same whether it was
// just sent, loaded again from the server, or received as the full picture.
QImage TextBrowser::shownPicture(const QString &path)
{
    return shownPictureOf(OutsidePicture::read(path, thumbnailReadBound()));
}

// Pictures the document names without holding them (head icons) are read
// here: the default would read the whole file and decode it at full size.
QVariant TextBrowser::loadResource(int type, const QUrl &name)
{
    if (type != QTextDocument::ImageResource || !(name.isLocalFile() || name.scheme().isEmpty()))
        return QTextBrowser::loadResource(type, name);
    const QString path = name.isLocalFile() ? name.toLocalFile() : name.toString();
    if (path.startsWith(QLatin1Char(':')))
        return QTextBrowser::loadResource(type, name);
    if (const auto now = m_pictureLoader->request(path, QSize(kHeadReadSide, kHeadReadSide))) {
        const QImage head = headPictureOf(*now);
        return head.isNull() ? QVariant() : QVariant(head);
    }
    // Blank until the head is read (the document keeps what is returned
    // here, and what pictureRead adds comes before it). Never nothing: the
    // document would then read the file itself.
    QImage blank(kHeadSize, kHeadSize, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    return blank;
}

void TextBrowser::pictureRead(const QString &path, const QSize &bound, const OutsidePicture::Picture &picture)
{
    if (bound == QSize(kHeadReadSide, kHeadReadSide)) {
        QImage head = headPictureOf(picture);
        // What the document draws for a picture it cannot have.
        if (head.isNull())
            head = QImage(QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"));
        document()->addResource(QTextDocument::ImageResource, QUrl(path), head);
        viewport()->update();
    }
    if (bound != thumbnailReadBound())
        return;
    const QImage shown = shownPictureOf(picture);
    QList<QPair<qint64, bool>> waiting;
    for (auto it = m_wantedPictures.constBegin(); it != m_wantedPictures.constEnd(); ++it) {
        if (it->path == path)
            waiting.append({it.key(), it->failedText});
    }
    for (const auto &each : waiting) {
        m_wantedPictures.remove(each.first);
        showReadPicture(each.first, path, shown, each.second);
    }
}

void TextBrowser::showReadPicture(qint64 svrmsgid, const QString &path, const QImage &shown, bool failed)
{
    auto drawn = m_messages.find(svrmsgid);
    if (drawn != m_messages.end() && !shown.isNull())
        drawn->content.image.localUrl = path;
    replacePicture(svrmsgid, shown, path, shown.isNull() && failed ? pictureFailedText() : QString());
}

bool TextBrowser::fillPicture(qint64 svrmsgid, const QString &localPath)
{
    const QPointer<QTextFrame> frame = m_bodyFrames.value(svrmsgid);
    const auto drawn = m_messages.constFind(svrmsgid);
    if (!frame || drawn == m_messages.constEnd() || drawn->dataType != kTypePicture)
        return false;
    if (const auto now = m_pictureLoader->request(localPath, thumbnailReadBound())) {
        m_wantedPictures.remove(svrmsgid);
        showReadPicture(svrmsgid, localPath, shownPictureOf(*now), true);
    } else {
        // What the place shows stays until the picture is read.
        m_wantedPictures[svrmsgid] = WantedPicture{localPath, true};
    }
    return true;
}

bool TextBrowser::replacePicture(qint64 svrmsgid, const QImage &picture, const QString &name, const QString &text)
{
    const QPointer<QTextFrame> frame = m_bodyFrames.value(svrmsgid);
    const auto drawn = m_messages.constFind(svrmsgid);
    if (!frame || drawn == m_messages.constEnd() || drawn->dataType != kTypePicture)
        return false;
    // A picture that grows the view below the user's eyes keeps the newest
    // message in sight when it was.
    QScrollBar *bar = verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum();

    QTextCursor cursor(frame->firstCursorPosition());
    cursor.beginEditBlock();
    cursor.setPosition(frame->lastPosition(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    MessageDef::Message shown = drawn.value();
    if (picture.isNull())
        shown.content.image.localUrl.clear();
    frame->setFrameFormat(pictureFrameFormat(shown, picture));
    if (!picture.isNull()) {
        cursor.insertImage(picture, name);
    } else {
        QTextBlockFormat line;
        line.setAlignment(Qt::AlignCenter);
        cursor.setBlockFormat(line);
        cursor.insertText(text, textFormat(kPlaceText, QColor(QStringLiteral("#888888"))));
    }
    cursor.endEditBlock();
    // What stands below the place in its message (a send line) moves with
    // the size the place took: the layout is told to redo the message.
    if (QTextFrame *message = frame->parentFrame()) {
        const int from = message->firstPosition();
        document()->markContentsDirty(from, message->lastPosition() - from + 1);
    }
    if (atBottom)
        bar->setValue(bar->maximum());
    return true;
}

void TextBrowser::drawVoiceBody(QTextCursor &cursor, const MessageDef::Message &message)
{
    const bool received = isReceived(message);
    const int duration = shownVoiceSeconds(message);
    const int bubbleWidth = duration == -1 ? kVoiceBaseWidth : kVoiceBaseWidth + duration;
    const QColor border(received ? QStringLiteral("#EDEDEE") : QStringLiteral("#2061E6"));

    QTextFrameFormat format = bodyFrameFormat(received);
    format.setBackground(QColor(received ? QStringLiteral("#FFFFFF") : QStringLiteral("#3779FF")));
    format.setBorder(1);
    format.setBorderBrush(QBrush(border));
    // Solid: an inset border lightens two of its sides, which vanish on
    // the white of a received bubble.
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setProperty(QTextFormat::FrameWidth, drawnWidth(bubbleWidth));
    format.setProperty(QTextFormat::FrameHeight, QTextLength(QTextLength::FixedLength, kVoiceHeight));
    QTextFrame *frame = cursor.insertFrame(format);
    m_bodyFrames[message.svrmsgid] = frame;
    setBodyFrameProperties(frame, message);

    const QString icon = QString::fromLatin1(received ? kVoiceIconReceived : kVoiceIconSent);
    fillVoiceBubble(QImage(icon), message, cursor, icon);
}

void TextBrowser::fillVoiceBubble(const QImage &icon, const MessageDef::Message &message, QTextCursor &cursor,
                                  const QString &iconName)
{
    const bool received = isReceived(message);
    QTextBlockFormat block;
    block.setAlignment((received ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    block.setTopMargin(0);
    block.setBottomMargin(0);
    cursor.setBlockFormat(block);

    const QTextCharFormat format
        = textFormat(14, QColor(received ? QStringLiteral("#262626") : QStringLiteral("#ffffff")));
    const int duration = shownVoiceSeconds(message);
    QString text;
    if (duration != -1) {
        const QString number = QString::number(duration);
        text = received ? QStringLiteral("  ") + number : number + QStringLiteral("  ");
    }

    cursor.removeSelectedText();
    auto insertIcon = [&]() {
        if (!icon.isNull())
            cursor.insertImage(icon, iconName);
    };
    if (received) {
        insertIcon();
        if (!text.isEmpty())
            cursor.insertText(text, format);
    } else {
        if (!text.isEmpty())
            cursor.insertText(text, format);
        insertIcon();
    }
}

void TextBrowser::drawDiagnosisCard(QTextCursor &cursor, const MessageDef::Message &message)
{
    const bool received = isReceived(message);
    QTextFrameFormat frame = bodyFrameFormat(received);
    frame.setBackground(QColor(received ? QStringLiteral("#FFFFFF") : QStringLiteral("#3779FF")));
    frame.setBorderStyle(QTextFrameFormat::BorderStyle_Inset);
    frame.setProperty(QTextFormat::FrameWidth, drawnWidth(kCardWidth));
    frame.setProperty(QTextFormat::FrameHeight, QTextLength(QTextLength::FixedLength, kCardHeight));
    cursor.insertFrame(frame);

    const QTextCharFormat format
        = textFormat(14, QColor(received ? QStringLiteral("#262626") : QStringLiteral("#FFFFFF")));
    const MessageDef::DiagnosisContent &card = message.content.diagnosis;
    const QString code = shortStockCode(card.stockCode);
    cursor.insertText(QStringLiteral("股票名称/代码： %1/%2\n").arg(card.stockName, code), format);
    cursor.insertText(QStringLiteral("成本价： %1元\n").arg(QString::number(double(card.costPrice), 'f', 2)), format);
    cursor.insertText(QStringLiteral("仓位/股数：%1\n").arg(card.positon), format);
    cursor.insertText(QStringLiteral("诊股信息提交成功，诊股结果将在1-3\n"), format);
    cursor.insertText(QStringLiteral("个工作日发送在此栏请注意查收！"), format);
}

void TextBrowser::mousePressEvent(QMouseEvent *event)
{
    QTextBrowser::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;

    const QTextCursor cursor = textCursor();
    QTextFrame *frame = cursor.currentFrame();
    if (cursor.block().blockFormat().intProperty(kBlockKindProperty) == kSendFailedBlock) {
        for (auto it = m_messageFrames.constBegin(); it != m_messageFrames.constEnd(); ++it) {
            if (it.value() == frame && m_failedIds.contains(it.key())) {
                emit signalResendClicked(it.key());
                return;
            }
        }
    }
    if (cursor.block().blockFormat().intProperty(kBlockKindProperty) == kMoreBlock) {
        for (auto it = m_moreFrames.constBegin(); it != m_moreFrames.constEnd(); ++it) {
            if (it.value() == frame) {
                emit signalMoreClicked(it.key());
                return;
            }
        }
    }
    const qlonglong id = frame ? frame->property("svrmgsid").toLongLong() : 0;
    const int type = frame ? frame->property("dataType").toInt() : 0;
    auto drawn = m_messages.constFind(id);
    if (drawn == m_messages.constEnd()) {
        stopVoiceAnimation();
        return;
    }
    if (type == kTypeVoice || type == kTypePicture)
        dropBodySelection();
    if (type == kTypeVoice) {
        m_playingCursor = QTextCursor(cursor.block());
        m_playingId = id;
        m_voiceMovie->setFileName(
            QString::fromLatin1(drawn.value().incoming != 0 ? kVoiceMovieReceived : kVoiceMovieSent));
        emit signalClickMsgArea(id, kTypeVoice);
    } else if (type == kTypePicture) {
        emit signalClickMsgArea(id, kTypePicture);
    }
}

void TextBrowser::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTextBrowser::mouseDoubleClickEvent(event);
    // A double click on a picture would select it, and the selection's
    // shade would stay on the picture after its viewer closes.
    QTextFrame *frame = textCursor().currentFrame();
    const int type = frame ? frame->property("dataType").toInt() : 0;
    if (type == kTypePicture || type == kTypeVoice)
        dropBodySelection();
}

void TextBrowser::dropBodySelection()
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    cursor.clearSelection();
    setTextCursor(cursor);
}

void TextBrowser::slotCharFormatChanged(QTextCharFormat)
{
}

void TextBrowser::slotSelectionChanged()
{
}

void TextBrowser::slotBwsShowanchorClicked(QUrl url)
{
    if (url.scheme() == QLatin1String(kFullTextScheme)) {
        bool isId = false;
        const qint64 id = url.path().toLongLong(&isId);
        if (isId)
            showFullText(id);
        return;
    }
    const QString text = url.toString();
    bool isNumber = false;
    const int question = text.toInt(&isNumber);
    if (isNumber) {
        emit signalClickQaQuestion(question);
        return;
    }
    // A link from a peer opens only as a web address.
    const QUrl web = QUrl(text, QUrl::StrictMode);
    const QString scheme = web.scheme().toLower();
    if (web.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !web.host().isEmpty())
        QDesktopServices::openUrl(url);
}

void TextBrowser::startVoiceAnimation()
{
    m_voiceMovie->start();
}

namespace {

void selectBubbleLine(QTextCursor &cursor)
{
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
}

} // namespace

void TextBrowser::subAnimate(int)
{
    if (m_playingCursor.isNull() || m_voiceMovie->state() != QMovie::Running)
        return;
    auto drawn = m_messages.constFind(m_playingId);
    if (drawn == m_messages.constEnd())
        return;
    selectBubbleLine(m_playingCursor);
    // Named by frame, so a long playback reuses a few pictures in the
    // document instead of adding one per frame.
    fillVoiceBubble(m_voiceMovie->currentImage(), drawn.value(), m_playingCursor,
                    m_voiceMovie->fileName() + QLatin1Char('#') + QString::number(m_voiceMovie->currentFrameNumber()));
}

void TextBrowser::stopVoiceAnimation()
{
    if (m_voiceMovie->state() != QMovie::Running)
        return;
    m_voiceMovie->stop();
    auto drawn = m_messages.constFind(m_playingId);
    if (m_playingCursor.isNull() || drawn == m_messages.constEnd())
        return;
    selectBubbleLine(m_playingCursor);
    const bool received = drawn.value().incoming != 0;
    const QString icon = QString::fromLatin1(received ? kVoiceIconReceived : kVoiceIconSent);
    fillVoiceBubble(QImage(icon), drawn.value(), m_playingCursor, icon);
}

void TextBrowser::updateSentMessage(const MessageDef::Message &message, qint64 oldId, int)
{
    // Its send is over whatever body it has: a text is drawn without a body
    // frame of its own (and keeps its first id), and its sending line must go
    // all the same.
    clearSendMark(oldId);
    showSentTime(oldId, message.msgtime);
    if (m_messageFrames.contains(oldId) && !m_bodyFrames.contains(oldId) && oldId != message.svrmsgid) {
        // A text: drawn without a body frame, it keeps its first id, but
        // sorts by the server's time from now on.
        auto drawn = m_messages.find(oldId);
        if (drawn != m_messages.end())
            drawn->msgtime = message.msgtime;
        reindex(oldId);
    }
    auto it = m_bodyFrames.find(oldId);
    if (it == m_bodyFrames.end())
        return;
    QPointer<QTextFrame> frame = it.value();
    if (!frame || frame->property("svrmgsid").toLongLong() != oldId)
        return;
    m_bodyFrames.erase(it);
    m_bodyFrames[message.svrmsgid] = frame;
    if (m_wantedPictures.contains(oldId))
        m_wantedPictures[message.svrmsgid] = m_wantedPictures.take(oldId);
    if (m_messageFrames.contains(oldId))
        m_messageFrames[message.svrmsgid] = m_messageFrames.take(oldId);
    frame->setProperty("svrmgsid", qlonglong(message.svrmsgid));
    frame->setProperty("msgtime", message.msgtime);
    auto drawn = m_messages.constFind(oldId);
    if (drawn != m_messages.constEnd()) {
        MessageDef::Message moved = drawn.value();
        moved.svrmsgid = message.svrmsgid;
        moved.msgtime = message.msgtime;
        m_messages[message.svrmsgid] = moved;
    }
    reindex(oldId);
    reindex(message.svrmsgid);
}

void TextBrowser::showSentTime(qint64 svrmsgid, unsigned int msgtime)
{
    const QPointer<QTextFrame> frame = m_messageFrames.value(svrmsgid);
    if (!frame || msgtime == std::numeric_limits<unsigned int>::max())
        return;
    for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
        const QTextBlock block = it.currentBlock();
        if (!block.isValid() || block.blockFormat().intProperty(kBlockKindProperty) != kTimeBlock)
            continue;
        if (block.blockFormat().property(kBlockValueProperty).toUInt() == msgtime)
            return;
        QTextCursor cursor(block);
        QTextBlockFormat format = block.blockFormat();
        format.setProperty(kBlockValueProperty, timeValue(msgtime));
        cursor.setBlockFormat(format);
        cursor.movePosition(QTextCursor::StartOfBlock);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(QDateTime::fromSecsSinceEpoch(qint64(msgtime)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                          textFormat(12, QColor(QStringLiteral("#B2B2B2"))));
        return;
    }
}

QString TextBrowser::sendFailedText()
{
    return QStringLiteral("发送失败，点击重发");
}

QString TextBrowser::sendingText()
{
    return QStringLiteral("发送中…");
}

bool TextBrowser::setSendLine(qint64 svrmsgid, int kind, const QString &text, const QColor &colour)
{
    const QPointer<QTextFrame> frame = m_messageFrames.value(svrmsgid);
    if (!frame)
        return false;
    QTextBlock line;
    for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
        const QTextBlock block = it.currentBlock();
        const int was = block.blockFormat().intProperty(kBlockKindProperty);
        if (block.isValid()
            && (was == kSendingBlock || was == kSendFailedBlock || was == kSendSettledBlock
                || was == kSendUnconfirmedBlock))
            line = block;
    }
    QTextCursor cursor;
    QTextBlockFormat format;
    if (line.isValid()) {
        cursor = QTextCursor(line);
        format = line.blockFormat();
        cursor.movePosition(QTextCursor::StartOfBlock);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    } else {
        if (text.isEmpty())
            return true;
        const auto drawn = m_messages.constFind(svrmsgid);
        const bool received = drawn != m_messages.constEnd() && isReceived(drawn.value());
        // Its own line under the bubble, on the bubble's side.
        format.setAlignment(received ? Qt::AlignLeft : Qt::AlignRight);
        if (received)
            format.setLeftMargin(kSideMargin);
        else
            format.setRightMargin(kSideMargin);
        cursor = frame->lastCursorPosition();
        cursor.insertBlock(format, QTextCharFormat());
    }
    format.setProperty(kBlockKindProperty, kind);
    cursor.setBlockFormat(format);
    cursor.insertText(text, textFormat(12, colour));
    QTextBlock shown = cursor.block();
    shown.setVisible(!text.isEmpty());
    document()->markContentsDirty(shown.position(), shown.length());
    return true;
}

bool TextBrowser::markSendFailed(qint64 svrmsgid)
{
    if (m_failedIds.contains(svrmsgid))
        return m_messageFrames.value(svrmsgid) != nullptr;
    // A red that reads on the light display of every skin.
    if (!setSendLine(svrmsgid, kSendFailedBlock, sendFailedText(), QColor(QStringLiteral("#D93025"))))
        return false;
    m_sendingIds.remove(svrmsgid);
    m_unconfirmedIds.remove(svrmsgid);
    m_failedIds.insert(svrmsgid);
    return true;
}

QString TextBrowser::sendUnconfirmedText()
{
    return QStringLiteral("未确认是否送达");
}

bool TextBrowser::markSendUnconfirmed(qint64 svrmsgid)
{
    // Amber: neither the grey of a send under way nor the red of a failure.
    if (!setSendLine(svrmsgid, kSendUnconfirmedBlock, sendUnconfirmedText(), QColor(QStringLiteral("#C27C0E"))))
        return false;
    m_sendingIds.remove(svrmsgid);
    m_failedIds.remove(svrmsgid);
    m_unconfirmedIds.insert(svrmsgid);
    return true;
}

bool TextBrowser::markSending(qint64 svrmsgid)
{
    if (!setSendLine(svrmsgid, kSendingBlock, sendingText(), QColor(QStringLiteral("#8C8C8C"))))
        return false;
    m_failedIds.remove(svrmsgid);
    m_unconfirmedIds.remove(svrmsgid);
    m_sendingIds.insert(svrmsgid);
    return true;
}

void TextBrowser::clearSendMark(qint64 svrmsgid)
{
    const bool failed = m_failedIds.remove(svrmsgid);
    const bool sending = m_sendingIds.remove(svrmsgid);
    if (!m_unconfirmedIds.remove(svrmsgid) && !failed && !sending)
        return;
    setSendLine(svrmsgid, kSendSettledBlock, QString(), QColor());
}

void TextBrowser::showNote(const QString &text)
{
    // A frame of its own, like a message's, so that what is drawn later goes
    // below it; grey and centred, as no one's message.
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertFrame(QTextFrameFormat());
    QTextBlockFormat line;
    line.setProperty(kBlockKindProperty, kNoteBlock);
    line.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(line);
    cursor.insertText(text, textFormat(12, QColor(QStringLiteral("#8C8C8C"))));
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TextBrowser::showQuestionList(const QVector<MessageDef::QAItem> &items, const QString &header)
{
    const QString head = m_headIconLookup ? m_headIconLookup(m_peerUid, unsigned(m_peerRole)) : QString();
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertFrame(QTextFrameFormat());

    QTextBlockFormat headBlock;
    headBlock.setLayoutDirection(Qt::LeftToRight);
    headBlock.setAlignment(Qt::AlignTop);
    cursor.insertBlock(headBlock, QTextCharFormat());
    QTextImageFormat headImage;
    headImage.setName(head);
    headImage.setWidth(kHeadSize);
    headImage.setHeight(kHeadSize);
    cursor.insertImage(headImage);

    const QTextCharFormat bold = boldFormat();
    if (!header.isEmpty()) {
        QTextBlockFormat headerBlock;
        headerBlock.setLeftMargin(kSideMargin);
        headerBlock.setAlignment(Qt::AlignLeft);
        cursor.insertBlock(headerBlock, QTextCharFormat());
        cursor.insertText(header, bold);
    }

    QTextFrameFormat card;
    card.setBackground(QColor(QStringLiteral("#ffffff")));
    card.setBorder(1);
    card.setPadding(10);
    card.setLeftMargin(kSideMargin);
    card.setPosition(QTextFrameFormat::FloatLeft);
    card.setProperty(QTextFormat::FrameWidth, QTextLength(QTextLength::FixedLength, 370));
    card.setProperty(QTextFormat::FrameHeight, QTextLength(QTextLength::FixedLength, 219));
    cursor.insertFrame(card);

    QTextBlockFormat line;
    line.setAlignment(Qt::AlignLeft);
    cursor.setBlockFormat(line);
    cursor.insertText(QStringLiteral("猜你想问？"), bold);
    cursor.insertText(QStringLiteral("\n"));
    cursor.insertBlock(line);
    const QColor linkColour = palette().color(QPalette::Link);
    for (const MessageDef::QAItem &item : items) {
        cursor.insertText(item.question, anchorFormat(QTextCharFormat(), QString::number(item.id), linkColour));
        cursor.insertBlock(line, QTextCharFormat());
    }
    cursor.insertText(QStringLiteral("\n"));
    cursor.insertText(QStringLiteral("其他问题 (请在下方输入框描述您的问题)"), bold);
    cursor.insertText(QStringLiteral("\n"));

    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TextBrowser::updateCurrAreaUnRead()
{
    qDebug() << "QTextCursor " << textCursor().position();
}

} // namespace Imx

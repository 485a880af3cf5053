/*
 * Draws messages in a TextBrowser in a shown window and reads the result back from the document's
 * frames, blocks and formats, from grabbed pixels, and from the signals that simulated clicks
 * cause. A message is one outer frame with the blocks time line, head and body; pictures, voice
 * bubbles and cards sit in a frame inside it. message() makes the input, topFrames(), blocksOf()
 * and pieces() walk down the drawn document, and bringIntoView() turns a place in it into a point
 * to click. Each test row gets a fresh 600 x 500 browser from init(), while the image files made
 * in initTestCase() are shared.
 */
#include "immessagepage/textbrowser.h"

#include "urlcapture.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QMovie>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResource>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

#include <limits>

using Imx::TextBrowser;

namespace {

// Sizes are measured at the 96 DPI of an ordinary desktop: the offscreen
// screen reports 100, and fixed frame lengths are scaled by the DPI.
const bool kDesktopDpi = qputenv("QT_FONT_DPI", "96");

constexpr unsigned int kTime = 1797580800; // 2026-12-18 16:00 in Shanghai
// The two ends of every conversation here: a received message goes from kPeer to kSelf, a sent one
// the other way.
constexpr qint64 kSelf = 1001;
constexpr qint64 kPeer = 2002;

// One drawn piece of a block: its text and how it is drawn.
struct Piece
{
    QString text;
    QTextCharFormat format;
};

QList<Piece> pieces(const QTextBlock &block)
{
    QList<Piece> out;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        out.append({it.fragment().text(), it.fragment().charFormat()});
    return out;
}

// The blocks that belong to the frame itself. Where the iterator stands on a child frame,
// currentBlock() is invalid and nothing is added, so in a message the indexes 0, 1 and 2 stay time
// line, head and body even when a picture or bubble frame is inside.
QList<QTextBlock> blocksOf(QTextFrame *frame)
{
    QList<QTextBlock> out;
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (it.currentBlock().isValid())
            out.append(it.currentBlock());
    }
    return out;
}

// The frames of the drawn messages (and lines) top to bottom: the
// document's own, and those in the frames messages are drawn in together.
QList<QTextFrame *> frameRow(QTextFrame *parent)
{
    QList<QTextFrame *> out;
    // A page frame is merely a container and is opened up, at whatever depth. Any other frame is
    // kept whole and not entered, so the inner frame of a picture does not count as a message.
    for (QTextFrame *frame : parent->childFrames()) {
        if (TextBrowser::isPageFrame(frame))
            out += frameRow(frame);
        else
            out << frame;
    }
    return out;
}

QList<QTextFrame *> topFrames(const TextBrowser &browser)
{
    return frameRow(browser.document()->rootFrame());
}

// A place on the line at the top of the view (across its middle).
QTextCursor topLine(const TextBrowser &browser)
{
    // The returned cursor stays with its text when something is inserted above it. The scroll
    // tests compare its cursorRect() before and after to see whether the line moved on screen.
    return browser.cursorForPosition(QPoint(browser.viewport()->width() / 2, 0));
}

} // namespace

class TstTextBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void messageLayout_data();
    void messageLayout();
    void pictureFrame_data();
    void pictureFrame();
    void picturePlaceFillsIn();
    void voiceBubble_data();
    void voiceBubble();
    void diagnosisCard();
    void drawnBodySizes_data();
    void drawnBodySizes();
    void emojiCentredOnTheLine();
    void disclaimer_data();
    void disclaimer();
    void textPieces_data();
    void textPieces();
    void linkEndsAtWhiteSpace_data();
    void linkEndsAtWhiteSpace();
    void emojiDrawn25_data();
    void emojiDrawn25();
    void pagesKeepOrderAndScroll();
    void viewFollowsTheEndOrKeepsItsPlace_data();
    void viewFollowsTheEndOrKeepsItsPlace();
    void messagesDrawnAtTheirTime_data();
    void messagesDrawnAtTheirTime();
    void moreLineSitsAboveItsMessageAndAsks();
    void confirmedSendShowsTheServersTime_data();
    void confirmedSendShowsTheServersTime();

    void presses_data();
    void presses();
    void rightButtonDoesNothing();
    void voiceAnimationRedrawsAndRestores();
    void confirmedPictureAfterPrepend();
    void sentUpdateIgnored_data();
    void sentUpdateIgnored();
    void links_data();
    void links();
    void clickedAnchorReachesHandler();
    void longTextDrawnInPart_data();
    void longTextDrawnInPart();
    void copyWritesNothingToTheTerminal();
    void questionCard_data();
    void questionCard();
    void failedSendIsMarkedBesideItsBubble_data();
    void failedSendIsMarkedBesideItsBubble();

private:
    MessageDef::Message message(qint64 id, int dataType, bool received) const;
    QPoint bringIntoView(const QRectF &documentRect);
    QImage bubbleIcon(QTextFrame *frame) const;

    // Removed with its contents when the test object is destroyed; the paths below point into it.
    QTemporaryDir m_dir;
    QString m_head;
    QString m_picture800;
    QString m_picture200;
    QString m_emojiDir;
    TextBrowser *m_browser = nullptr;
};

void TstTextBrowser::initTestCase()
{
    // The skin's resources are registered once, before any browser is made; the voice tests load
    // their icons from resource paths.
    QVERIFY(QResource::registerResource(QStringLiteral(VORN_SKIN_RCC)));
    QVERIFY(m_dir.isValid());
    QImage head(48, 48, QImage::Format_RGB32);
    head.fill(Qt::darkGreen);
    m_head = m_dir.filePath(QStringLiteral("head.png"));
    QVERIFY(head.save(m_head));
    // Wider than the 600 px browser, so it has to be drawn smaller; the 200 x 100 one below fits
    // as it is.
    QImage wide(800, 300, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    m_picture800 = m_dir.filePath(QStringLiteral("wide.png"));
    QVERIFY(wide.save(m_picture800));
    QImage small(200, 100, QImage::Format_RGB32);
    small.fill(Qt::darkMagenta);
    m_picture200 = m_dir.filePath(QStringLiteral("small.png"));
    QVERIFY(small.save(m_picture200));

    // Emoji named by the hex of their UTF-8 bytes, in both spellings.
    m_emojiDir = m_dir.filePath(QStringLiteral("emoji"));
    QVERIFY(QDir().mkpath(m_emojiDir));
    const QStringList names = {QStringLiteral("F09F9880"), QStringLiteral("e298ba"), QStringLiteral("C2A9")};
    for (const QString &name : names) {
        // Neither square nor 25 px, so a drawn size of 25 x 25 proves scaling. The plain yellow is
        // what emojiCentredOnTheLine() looks for in the pixels.
        QImage emoji(40, 32, QImage::Format_ARGB32);
        emoji.fill(Qt::yellow);
        QVERIFY(emoji.save(QDir(m_emojiDir).filePath(name + QStringLiteral(".png"))));
    }
}

void TstTextBrowser::init()
{
    // A new browser for each data row, so no message, scroll position or mark carries over to the
    // next.
    m_browser = new TextBrowser(nullptr, QStringLiteral("tst_textbrowser"));
    m_browser->resize(600, 500);
    m_browser->setEmojiFolder(m_emojiDir);
    m_browser->setPeer(kPeer, 1);
    m_browser->show();
    // The clicks and grabs need a window that is really shown and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(m_browser));
}

void TstTextBrowser::cleanup()
{
    delete m_browser;
    // Cleared so that no stale pointer is left between two tests.
    m_browser = nullptr;
}

// Fills in every kind of content at once: text, the 200 x 100 picture, 5 seconds of voice and a
// diagnosis. dataType picks what is drawn, and a test overwrites just the field it is about. All
// messages share kTime unless a test moves them apart.
MessageDef::Message TstTextBrowser::message(qint64 id, int dataType, bool received) const
{
    MessageDef::Message m;
    m.incoming = received ? 1 : 0;
    m.fromId = received ? kPeer : kSelf;
    m.toId = received ? kSelf : kPeer;
    m.dataType = dataType;
    m.headImg = m_head;
    m.svrmsgid = id;
    m.msgtime = kTime;
    m.status = 2;
    m.content.text = QStringLiteral("hello");
    m.content.image.localUrl = m_picture200;
    m.content.voice.duration = 5;
    m.content.diagnosis = {QStringLiteral("浦发银行"), QStringLiteral("sh600000"), 12.5f, QStringLiteral("30%")};
    return m;
}

// Scrolls the rectangle to about 20 px below the top of the view and returns its middle in
// viewport coordinates. The bar limits the value it is given, so it is read back: a rectangle from
// 400 to 440 sets the bar to 380 and yields y = 40, but if the bar stops at 350 the answer is 70.
QPoint TstTextBrowser::bringIntoView(const QRectF &documentRect)
{
    QScrollBar *bar = m_browser->verticalScrollBar();
    bar->setValue(qMax(0, int(documentRect.top()) - 20));
    return (documentRect.center() - QPointF(m_browser->horizontalScrollBar()->value(), bar->value())).toPoint();
}

// The first image in the first block of the bubble, looked up by name among the document's
// resources. That shows the picture currently drawn, an animation frame included. Without an image
// the result is a null QImage.
QImage TstTextBrowser::bubbleIcon(QTextFrame *frame) const
{
    for (const Piece &piece : pieces(blocksOf(frame).first())) {
        if (piece.format.isImageFormat()) {
            const QString name = piece.format.toImageFormat().name();
            return m_browser->document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
        }
    }
    return QImage();
}

void TstTextBrowser::messageLayout_data()
{
    // Types for which no body is drawn, so the parts common to all messages can be checked alone.
    QTest::addColumn<int>("dataType");
    QTest::addColumn<bool>("received");
    QTest::newRow("video sent") << 14 << false;
    QTest::newRow("file received") << 15 << true;
    QTest::newRow("unknown received") << 99 << true;
}

// Time line, head and an empty body: what every message starts with.
void TstTextBrowser::messageLayout()
{
    QFETCH(int, dataType);
    QFETCH(bool, received);
    m_browser->addMessage(message(7, dataType, received), true);

    const QList<QTextFrame *> frames = topFrames(*m_browser);
    QCOMPARE(frames.size(), 1);
    QVERIFY(frames.first()->childFrames().isEmpty());
    const QList<QTextBlock> blocks = blocksOf(frames.first());
    QCOMPARE(blocks.size(), 3);

    // Each block carries two numbered properties. Number 1 tells the kind: 10 for the time line,
    // 11 for the head, 12 for the body. Number 2 holds the matching value: the time, the path of
    // the head image, the data type.
    const QTextBlockFormat time = blocks.at(0).blockFormat();
    QCOMPARE(time.property(1).toInt(), 10);
    QCOMPARE(time.property(2).toUInt(), kTime);
    QCOMPARE(blocks.at(0).text(),
             QDateTime::fromSecsSinceEpoch(kTime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // The mask leaves out the vertical flags. Received messages keep to the left, sent ones to the
    // right, and the margin of 68 is on that same side.
    QCOMPARE(time.alignment() & Qt::AlignHorizontal_Mask, received ? Qt::AlignLeft : Qt::AlignRight);
    QCOMPARE(received ? time.leftMargin() : time.rightMargin(), 68.0);
    const QTextCharFormat timeText = pieces(blocks.at(0)).first().format;
    QCOMPARE(timeText.font().pixelSize(), 12);
    QCOMPARE(timeText.foreground().color(), QColor(QStringLiteral("#B2B2B2")));

    const QTextBlockFormat head = blocks.at(1).blockFormat();
    QCOMPARE(head.property(1).toInt(), 11);
    QCOMPARE(head.property(2).toString(), m_head);
    // The head of a sent message gets to the right through the layout direction, not through an
    // alignment as the time line does.
    QCOMPARE(head.layoutDirection(), received ? Qt::LayoutDirectionAuto : Qt::RightToLeft);
    const QTextImageFormat headImage = pieces(blocks.at(1)).first().format.toImageFormat();
    QCOMPARE(headImage.name(), m_head);
    QCOMPARE(headImage.width(), 48.0);
    QCOMPARE(headImage.height(), 48.0);

    const QTextBlockFormat body = blocks.at(2).blockFormat();
    QCOMPARE(body.property(1).toInt(), 12);
    QCOMPARE(body.property(2).toInt(), dataType);
    QVERIFY(blocks.at(2).text().isEmpty());
    QVERIFY(m_browser->hasMessage(7));
    // The message is known by its id, but bodyFrame() is null because nothing was drawn in a frame
    // of its own.
    QVERIFY(!m_browser->bodyFrame(7));
}

void TstTextBrowser::pictureFrame_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("received");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Drawn as small as a sent picture's copy: 800 x 300 shows as 320 x 120.
    QTest::newRow("800 px in 600 px view") << true << true << 320 << 120;
    QTest::newRow("narrow keeps its width") << false << false << 200 << 100;
}

void TstTextBrowser::pictureFrame()
{
    QFETCH(bool, wide);
    QFETCH(bool, received);
    QFETCH(int, width);
    QFETCH(int, height);
    // The data rows are named for a view of this width, so it is checked before the sizes are.
    QCOMPARE(m_browser->width(), 600);
    MessageDef::Message m = message(31, 13, received);
    m.content.image.localUrl = wide ? m_picture800 : m_picture200;
    m_browser->addMessage(m, true);

    QTextFrame *frame = m_browser->bodyFrame(31);
    QVERIFY(frame);
    const QTextFrameFormat format = frame->frameFormat();
    QCOMPARE(format.width(), QTextLength(QTextLength::FixedLength, width));
    QCOMPARE(format.height(), QTextLength(QTextLength::FixedLength, height));
    QCOMPARE(format.padding(), 5.0);
    // The side margin leaves room for the head, and the frame floats to the side of its sender.
    QCOMPARE(received ? format.leftMargin() : format.rightMargin(), 68.0);
    QCOMPARE(format.position(), received ? QTextFrameFormat::FloatLeft : QTextFrameFormat::FloatRight);
    // The frame carries its message as dynamic properties. The spelling "svrmgsid" is the name in
    // use; sentUpdateIgnored() changes the same property to make a frame belong to another
    // message.
    QCOMPARE(frame->property("svrmgsid").toLongLong(), 31);
    QCOMPARE(frame->property("dataType").toInt(), 13);
    QCOMPARE(frame->property("msgType").toInt(), received ? 1 : 0);
    QCOMPARE(frame->property("fromId").toLongLong(), received ? kPeer : kSelf);
    QCOMPARE(frame->property("toId").toLongLong(), received ? kSelf : kPeer);
    QCOMPARE(frame->property("headImg").toString(), m_head);
    QCOMPARE(frame->property("msgtime").toUInt(), kTime);
    QCOMPARE(frame->property("status").toInt(), 2);
    const QTextImageFormat image = pieces(blocksOf(frame).first()).first().format.toImageFormat();
    QCOMPARE(image.name(), m.content.image.localUrl);
    // The image names the original file and sets no width of its own, so the drawn size has to be
    // read from the frame.
    QVERIFY(!image.hasProperty(QTextFormat::ImageWidth));
}

// A server picture without a local copy says so in its place; while its
// download runs the place says it is coming; the picture then fills the
// same place at its own size, between the same neighbours.
void TstTextBrowser::picturePlaceFillsIn()
{
    // Texts 40 and 42 enclose the picture 41, so that a later change of its place would show.
    m_browser->addMessage(message(40, 11, true), true);
    MessageDef::Message m = message(41, 13, true);
    // With a remote path but no local file the place shows the failed text, until
    // showPictureWaiting() replaces it.
    m.content.image.localUrl.clear();
    m.content.image.remoteUrl = QStringLiteral("/data/files/p41.png");
    m_browser->addMessage(m, true);
    MessageDef::Message after = message(42, 11, true);
    after.content.text = QStringLiteral("after");
    m_browser->addMessage(after, true);
    QVERIFY(m_browser->toPlainText().contains(TextBrowser::pictureFailedText()));

    QVERIFY(m_browser->showPictureWaiting(41));
    QVERIFY(m_browser->toPlainText().contains(TextBrowser::pictureWaitingText()));
    QVERIFY(!m_browser->toPlainText().contains(TextBrowser::pictureFailedText()));
    // Only a drawn picture has a place to fill.
    QVERIFY(!m_browser->showPictureWaiting(40));
    // An unknown id is answered with false as well.
    QVERIFY(!m_browser->fillPicture(99, m_picture200));

    QVERIFY(m_browser->fillPicture(41, m_picture200));
    QVERIFY(!m_browser->toPlainText().contains(TextBrowser::pictureWaitingText()));
    QTextFrame *frame = m_browser->bodyFrame(41);
    QVERIFY(frame);
    QCOMPARE(frame->frameFormat().width(), QTextLength(QTextLength::FixedLength, 200));
    QCOMPARE(frame->frameFormat().height(), QTextLength(QTextLength::FixedLength, 100));
    QCOMPARE(pieces(blocksOf(frame).first()).first().format.toImageFormat().name(), m_picture200);
    // The text "after" of message 42 still comes behind the filled picture, so it went into its
    // old place and was not appended.
    QVERIFY(frame->lastPosition() < m_browser->document()->find(QStringLiteral("after")).position());
    QCOMPARE(frame->property("svrmgsid").toLongLong(), 41);
}

void TstTextBrowser::voiceBubble_data()
{
    QTest::addColumn<int>("duration");
    QTest::addColumn<bool>("received");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("icon");
    // An image counts as this one character in the text of a block. A sent bubble reads "5", two
    // spaces, icon; a received one is the mirror image, icon first.
    const QString obj(QChar::ObjectReplacementCharacter);
    QTest::newRow("no duration sent") << -1 << false << obj << ":/clientImQss/img/chat/sound-right.png";
    QTest::newRow("no duration received") << -1 << true << obj << ":/clientImQss/img/chat/sound-lef.png";
    QTest::newRow("5 s sent") << 5 << false << QStringLiteral("5  ") + obj
                              << ":/clientImQss/img/chat/sound-right.png";
    QTest::newRow("5 s received") << 5 << true << obj + QStringLiteral("  5")
                                  << ":/clientImQss/img/chat/sound-lef.png";
    // Whatever a message holds, the bubble is drawn from the clamped length.
    QTest::newRow("longest int received") << std::numeric_limits<int>::max() << true
                                          << obj + QStringLiteral("  60") << ":/clientImQss/img/chat/sound-lef.png";
    // Below zero counts as no duration: neither number nor spaces are drawn, just the icon.
    QTest::newRow("negative received") << -5 << true << obj << ":/clientImQss/img/chat/sound-lef.png";
}

void TstTextBrowser::voiceBubble()
{
    QFETCH(int, duration);
    QFETCH(bool, received);
    QFETCH(QString, line);
    QFETCH(QString, icon);
    MessageDef::Message m = message(41, 12, received);
    m.content.voice.duration = duration;
    m_browser->addMessage(m, true);

    QTextFrame *frame = m_browser->bodyFrame(41);
    QVERIFY(frame);
    // Its drawn size is checked in pixels (drawnBodySizes).
    const QTextFrameFormat format = frame->frameFormat();
    // A received bubble is white with a grey edge, a sent one blue with a darker blue edge; the
    // text colour is chosen to match.
    QCOMPARE(format.border(), 1.0);
    QCOMPARE(format.background().color(), QColor(received ? "#FFFFFF" : "#3779FF"));
    QCOMPARE(format.borderBrush().color(), QColor(received ? "#EDEDEE" : "#2061E6"));
    QCOMPARE(frame->property("dataType").toInt(), 12);

    const QList<QTextBlock> blocks = blocksOf(frame);
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(blocks.first().text(), line);
    // The icon stays at the outer end of the line on both sides, next to the head.
    QCOMPARE(blocks.first().blockFormat().alignment(),
             (received ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    for (const Piece &piece : pieces(blocks.first())) {
        if (!piece.format.isImageFormat())
            QCOMPARE(piece.format.foreground().color(), QColor(received ? "#262626" : "#ffffff"));
    }
    const QImage still(icon);
    // bubbleIcon() returns a null image when it finds none, and two null images are equal. Without
    // this check a missing resource and a missing icon would pass together.
    QVERIFY(!still.isNull());
    QCOMPARE(bubbleIcon(frame), still);
}

void TstTextBrowser::diagnosisCard()
{
    for (bool received : {false, true}) {
        // The same id, 51, is drawn for both directions, so the browser has to forget it in
        // between. clear() empties the document, and resetView() does the rest;
        // sentUpdateIgnored() covers a clear() without it.
        m_browser->clear();
        m_browser->resetView();
        MessageDef::Message m = message(51, 1, received);
        // The flag that puts the notice below a received text or picture, see disclaimer(). A card
        // never gets one.
        m.svrTypeFlag = 1;
        m_browser->addMessage(m, true);
        const QList<QTextFrame *> frames = topFrames(*m_browser);
        QCOMPARE(frames.size(), 1); // never followed by the notice
        QCOMPARE(frames.first()->childFrames().size(), 1);
        QTextFrame *card = frames.first()->childFrames().first();
        const QTextFrameFormat format = card->frameFormat();
        QCOMPARE(format.background().color(), QColor(received ? "#FFFFFF" : "#3779FF"));
        // The card's frame carries no message id and bodyFrame() does not find it. In presses() a
        // click on a card accordingly emits nothing.
        QVERIFY(!card->property("svrmgsid").isValid());
        QVERIFY(!m_browser->bodyFrame(51));
        QStringList lines;
        for (const QTextBlock &block : blocksOf(card)) {
            lines << block.text();
            QCOMPARE(pieces(block).first().format.foreground().color(), QColor(received ? "#262626" : "#FFFFFF"));
        }
        // The market prefix is cut off the code, sh600000 becoming 600000, and the price 12.5 is
        // written with two decimals. The closing sentence is split over two blocks.
        QCOMPARE(lines, QStringList({QStringLiteral("股票名称/代码： 浦发银行/600000"), QStringLiteral("成本价： 12.50元"),
                                     QStringLiteral("仓位/股数：30%"),
                                     QStringLiteral("诊股信息提交成功，诊股结果将在1-3"),
                                     QStringLiteral("个工作日发送在此栏请注意查收！")}));
    }
}

void TstTextBrowser::drawnBodySizes_data()
{
    QTest::addColumn<int>("dataType");
    QTest::addColumn<int>("duration");
    QTest::addColumn<bool>("received");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("border"); // empty: no border drawn
    // The width is 113 px plus one per second: 118 for 5 s, 116 for 3 s and 173 for 60 s. The
    // longest int is cut to 60 and so also gives 173; a negative or missing duration gives the
    // bare 113. The height stays 35.
    QTest::newRow("voice sent, 5 s") << 12 << 5 << false << QSize(118, 35) << "#2061E6";
    QTest::newRow("voice received, 3 s") << 12 << 3 << true << QSize(116, 35) << "#EDEDEE";
    QTest::newRow("voice received, no duration") << 12 << -1 << true << QSize(113, 35) << "#EDEDEE";
    QTest::newRow("voice sent, 60 s") << 12 << 60 << false << QSize(173, 35) << "#2061E6";
    // Whatever a message holds, the bubble is drawn from the clamped length.
    QTest::newRow("voice received, longest int") << 12 << std::numeric_limits<int>::max() << true << QSize(173, 35)
                                                 << "#EDEDEE";
    QTest::newRow("voice received, negative") << 12 << -5 << true << QSize(113, 35) << "#EDEDEE";
    QTest::newRow("card sent") << 1 << -1 << false << QSize(320, 115) << "";
    QTest::newRow("card received") << 1 << -1 << true << QSize(320, 115) << "";
}

// What the user sees: the body's box on a grey page, measured from its
// middle outwards, and its border on all four sides.
void TstTextBrowser::drawnBodySizes()
{
    QFETCH(int, dataType);
    QFETCH(int, duration);
    QFETCH(bool, received);
    QFETCH(QSize, size);
    QFETCH(QString, border);
    // A grey found neither in the bubbles nor in their borders, so the edge of the box can be told
    // from the page pixel by pixel.
    const QColor page(0x80, 0x80, 0x80);
    QPalette palette = m_browser->palette();
    palette.setColor(QPalette::Base, page);
    m_browser->setPalette(palette);
    MessageDef::Message m = message(45, dataType, received);
    m.content.voice.duration = duration;
    m_browser->addMessage(m, true);
    // With the view at the top, document coordinates can be used directly as pixels of the grab.
    QCOMPARE(m_browser->verticalScrollBar()->value(), 0);

    QTextFrame *outer = topFrames(*m_browser).first();
    QCOMPARE(outer->childFrames().size(), 1);
    QTextFrame *body = outer->childFrames().first();
    // This rectangle includes the frame's margins, so the visible box starts 68 px inside it on
    // the side it keeps to.
    const QRectF box = m_browser->document()->documentLayout()->frameBoundingRect(body);
    const QImage shot = m_browser->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The expected middle: for a received bubble of 116 px it is 68 + 58 = 126 px right of the
    // frame's left edge; for a sent one the same is counted from the right edge.
    const QPoint middle((received ? box.left() + 68 + size.width() / 2.0 : box.right() - 68 - size.width() / 2.0),
                        box.center().y());
    // Everything outside the grab counts as page, so the four searches below end at the image's
    // edge at the latest.
    auto onPage = [&](int x, int y) {
        return x < 0 || y < 0 || x >= shot.width() || y >= shot.height() || QColor(shot.pixel(x, y)) == page;
    };
    QVERIFY2(!onPage(middle.x(), middle.y()), "the body is not where its frame is");
    // Starting from the middle, each loop goes on while the next pixel still belongs to the box.
    // left, right, top and bottom end up as the outermost pixels of the box itself.
    int left = middle.x();
    while (!onPage(left - 1, middle.y()))
        --left;
    int right = middle.x();
    while (!onPage(right + 1, middle.y()))
        ++right;
    int top = middle.y();
    while (!onPage(middle.x(), top - 1))
        --top;
    int bottom = middle.y();
    while (!onPage(middle.x(), bottom + 1))
        ++bottom;
    // Both ends are included, hence the + 1: from 100 to 217 is a width of 118.
    QCOMPARE(QSize(right - left + 1, bottom - top + 1), size);
    // Inside its frame, 68 px from the side it keeps to.
    if (received)
        QVERIFY2(qAbs(left - (box.left() + 68)) <= 1, qPrintable(QString::number(left)));
    else
        QVERIFY2(qAbs(right + 1 - (box.right() - 68)) <= 1, qPrintable(QString::number(right)));

    if (border.isEmpty())
        return;
    const QColor edge(border);
    // The middle of each side, where rounded corners could not get in the way.
    const QList<QPoint> edges{{left, middle.y()}, {right, middle.y()}, {middle.x(), top}, {middle.x(), bottom}};
    for (const QPoint &at : edges)
        QVERIFY2(QColor(shot.pixel(at)) == edge,
                 qPrintable(QStringLiteral("%1,%2 is %3").arg(at.x()).arg(at.y()).arg(QColor(shot.pixel(at)).name())));
}

// The emoji's middle is the middle of the small letters around it, so it
// reaches below their baseline as far as above their tops.
void TstTextBrowser::emojiCentredOnTheLine()
{
    MessageDef::Message m = message(46, 11, true);
    // The letter x has no strokes above or below the small letters, so its topmost and lowest dark
    // pixels give exactly their height.
    m.content.text = QStringLiteral("xxxxxx") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("xxxxxx");
    m_browser->addMessage(m, true);
    const QTextBlock body = blocksOf(topFrames(*m_browser).first()).at(2);
    const QRectF area = m_browser->document()->documentLayout()->blockBoundingRect(body);
    QCOMPARE(m_browser->verticalScrollBar()->value(), 0);
    const QImage shot = m_browser->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);

    // The start values are out of range on purpose. The first matching pixel replaces them, and a
    // bottom still at -1 means nothing was found.
    int emojiTop = INT_MAX, emojiBottom = -1, letterTop = INT_MAX, letterBottom = -1;
    // Just the rows of the body block are searched, cut to the size of the grab, so the time line
    // and the head are left out.
    for (int y = qMax(0, int(area.top())); y < qMin(shot.height(), int(area.bottom()) + 1); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c(shot.pixel(x, y));
            // Yellow is the emoji, near-black the letters. The blurred edge pixels between match
            // neither condition and are not counted.
            if (c.red() > 200 && c.green() > 200 && c.blue() < 80) {
                emojiTop = qMin(emojiTop, y);
                emojiBottom = qMax(emojiBottom, y);
            } else if (qGray(c.rgb()) < 110) {
                letterTop = qMin(letterTop, y);
                letterBottom = qMax(letterBottom, y);
            }
        }
    }
    QVERIFY(emojiBottom >= 0 && letterBottom >= 0);
    QCOMPARE(emojiBottom - emojiTop + 1, 25);
    const QString where = QStringLiteral("emoji %1-%2, letters %3-%4")
                              .arg(emojiTop).arg(emojiBottom).arg(letterTop).arg(letterBottom);
    // The emoji has to reach at least 4 px beyond the letters below, and by the next check also
    // above.
    QVERIFY2(emojiBottom >= letterBottom + 4, qPrintable(where));
    QVERIFY2(emojiTop <= letterTop - 4, qPrintable(where));
    // Sums of top and bottom are compared, that is, twice the middles, so 8 allows a distance of 4
    // px. An emoji at 10-34 and letters at 18-25 give 44 against 43, half a pixel apart.
    QVERIFY2(qAbs((emojiTop + emojiBottom) - (letterTop + letterBottom)) <= 8, qPrintable(where));
}

void TstTextBrowser::disclaimer_data()
{
    QTest::addColumn<int>("dataType");
    QTest::addColumn<bool>("received");
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<QString>("order"); // m: the message, d: the notice, o: the message shown before
    QTest::newRow("received answer appended") << 11 << true << 1 << true << "omd";
    // When prepended, the notice ends up above its message, not below it.
    QTest::newRow("received answer prepended") << 11 << true << 1 << false << "dmo";
    QTest::newRow("received picture answer") << 13 << true << 1 << true << "omd";
    QTest::newRow("received card") << 1 << true << 1 << true << "om";
    QTest::newRow("sent answer") << 11 << false << 1 << true << "om";
    QTest::newRow("ordinary text") << 11 << true << 0 << true << "om";
}

void TstTextBrowser::disclaimer()
{
    QFETCH(int, dataType);
    QFETCH(bool, received);
    QFETCH(int, flag);
    QFETCH(bool, atEnd);
    QFETCH(QString, order);
    MessageDef::Message before = message(1, 11, false);
    // One hour older, so the time kept in the time line's block tells this message from the one
    // under test.
    before.msgtime = kTime - 3600;
    m_browser->addMessage(before, true);
    MessageDef::Message m = message(2, dataType, received);
    m.svrTypeFlag = flag;
    m_browser->addMessage(m, atEnd);

    const QString notice = QStringLiteral("(本内容由岚越财经提供，仅供参考，不作为资讯依据。股市有风险，投资需谨慎。)");
    QString got;
    for (QTextFrame *frame : topFrames(*m_browser)) {
        const QList<QTextBlock> blocks = blocksOf(frame);
        // The notice is a frame of its own with a single block, whereas a message has at least
        // time line, head and body.
        if (blocks.size() == 1 && blocks.first().text() == notice) {
            QCOMPARE(blocks.first().blockFormat().leftMargin(), 68.0);
            got += QLatin1Char('d');
        } else {
            // Property 2 of the first block is the message's time: kTime for the message under
            // test, 3600 less for the one before it.
            got += blocks.at(0).blockFormat().property(2).toUInt() == kTime ? QLatin1Char('m') : QLatin1Char('o');
        }
    }
    QCOMPARE(got, order);
}

void TstTextBrowser::textPieces_data()
{
    // The body's pieces as "text" or "[href]text" for an anchor, joined by "|".
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The link runs to the next space and takes the quote and the tags along, unchanged in both
    // address and text. Nothing of it may turn into formatting.
    QTest::newRow("markup stays text") << QStringLiteral("see http://a.example/\"><b>x</b> end")
                                       << QStringLiteral("see |[http://a.example/\"><b>x</b>]http://a.example/\"><b>x</b>| end");
    QTest::newRow("link between words") << QStringLiteral("go http://x.example/p now")
                                        << QStringLiteral("go |[http://x.example/p]http://x.example/p| now");
    QTest::newRow("link at the end") << QStringLiteral("go https://y.example")
                                     << QStringLiteral("go |[https://y.example]https://y.example");
    QTest::newRow("two links") << QStringLiteral("http://a.example http://b.example")
                               << QStringLiteral("[http://a.example]http://a.example| |[http://b.example]http://b.example");
    QTest::newRow("no link") << QStringLiteral("<i>plain</i> & text") << QStringLiteral("<i>plain</i> & text");
    // The emoji is a piece of its own, one object character, and the space before it belongs to
    // neither the link nor the emoji.
    QTest::newRow("link before an emoji") << QStringLiteral("a http://c.example ") + QString::fromUtf8("\xF0\x9F\x98\x80")
                                                 + QStringLiteral(" b")
                                          << QStringLiteral("a |[http://c.example]http://c.example| |\uFFFC| b");
}

void TstTextBrowser::textPieces()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    MessageDef::Message m = message(61, 11, true);
    m.content.text = text;
    m_browser->addMessage(m, true);

    const QTextBlock body = blocksOf(topFrames(*m_browser).first()).at(2);
    QStringList got;
    for (const Piece &piece : pieces(body)) {
        // Bold text would have a greater weight, so this shows that a typed <b> had no effect.
        QVERIFY2(piece.format.fontWeight() <= QFont::Normal, qPrintable(piece.text));
        // An image piece has neither the text size nor the text colour checked below; its object
        // character is enough.
        if (piece.format.isImageFormat()) {
            got << piece.text;
            continue;
        }
        QCOMPARE(piece.format.font().pixelSize(), 14);
        // The text colour is checked for ordinary pieces alone, as a link may have its own.
        if (piece.format.isAnchor()) {
            got << QLatin1Char('[') + piece.format.anchorHref() + QLatin1Char(']') + piece.text;
        } else {
            QCOMPARE(piece.format.foreground().color(), QColor(QStringLiteral("#262626")));
            got << piece.text;
        }
    }
    QCOMPARE(got.join(QLatin1Char('|')), expected);
    // In the document's HTML a typed tag has to appear escaped, so the raw "<b>x" must not be
    // found.
    QCOMPARE(m_browser->document()->toHtml().contains(QLatin1String("<b>x")), false);
}

void TstTextBrowser::linkEndsAtWhiteSpace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("links");
    // The link most rows expect. What follows it differs: a line feed, a carriage return, a tab,
    // or the wide space of Chinese text.
    const QStringList y{QStringLiteral("http://b.example/y")};
    QTest::newRow("last word of a composed line") << QStringLiteral("see http://b.example/y\n") << y;
    QTest::newRow("a line follows") << QStringLiteral("http://b.example/y\nnext\n") << y;
    QTest::newRow("carriage return and line feed") << QStringLiteral("http://b.example/y\r\nz") << y;
    QTest::newRow("tab") << QStringLiteral("http://b.example/y\tz") << y;
    QTest::newRow("ideographic space") << QStringLiteral("http://b.example/y\u3000好") << y;
    QTest::newRow("two lines of links") << QStringLiteral("http://a.example/1\nhttps://c.example/2\n")
                                        << QStringList{QStringLiteral("http://a.example/1"),
                                                       QStringLiteral("https://c.example/2")};
}

// The anchors of the body, and its text with nothing lost around them.
void TstTextBrowser::linkEndsAtWhiteSpace()
{
    QFETCH(QString, text);
    QFETCH(QStringList, links);
    MessageDef::Message m = message(62, 11, false);
    m.content.text = text;
    m_browser->addMessage(m, true);

    QStringList hrefs;
    QStringList anchorTexts;
    QStringList lines;
    const QList<QTextBlock> blocks = blocksOf(topFrames(*m_browser).first());
    for (int i = 2; i < blocks.size(); ++i) {
        lines << blocks.at(i).text();
        for (const Piece &piece : pieces(blocks.at(i))) {
            if (!piece.format.isAnchor())
                continue;
            hrefs << piece.format.anchorHref();
            anchorTexts << piece.text;
        }
    }
    QCOMPARE(hrefs, links);
    QCOMPARE(anchorTexts, links);
    // A line break in the text is a new paragraph of the body.
    QString expected = text;
    // Carriage return and line feed together make one paragraph break, so the pair counts as a
    // single line feed in the expected text.
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(lines.join(QLatin1Char('\n')), expected);
}

void TstTextBrowser::emojiDrawn25_data()
{
    QTest::addColumn<QString>("emoji");
    QTest::newRow("4 bytes") << QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("3 bytes, lower-case file") << QString::fromUtf8("\xE2\x98\xBA");
    QTest::newRow("2 bytes") << QString::fromUtf8("\xC2\xA9");
}

void TstTextBrowser::emojiDrawn25()
{
    QFETCH(QString, emoji);
    MessageDef::Message m = message(71, 11, false);
    // Two emoji directly after one another, with words touching them on both sides: each has to be
    // found without a space to part them.
    m.content.text = QStringLiteral("word") + emoji + emoji + QStringLiteral("word");
    m_browser->addMessage(m, true);

    const QTextBlock body = blocksOf(topFrames(*m_browser).first()).at(2);
    QCOMPARE(body.text(), QStringLiteral("word\uFFFC\uFFFCword"));
    int images = 0;
    for (const Piece &piece : pieces(body)) {
        if (!piece.format.isImageFormat())
            continue;
        // Characters are counted, not pieces, because two equal images side by side can share one
        // piece.
        for (int i = 0; i < piece.text.size(); ++i)
            ++images;
        const QImage drawn = m_browser->document()
                                 ->resource(QTextDocument::ImageResource, QUrl(piece.format.toImageFormat().name()))
                                 .value<QImage>();
        // The file is 40 x 32, so the image held by the document has been scaled to 25 x 25.
        QCOMPARE(drawn.size(), QSize(25, 25));
    }
    QCOMPARE(images, 2);
}

void TstTextBrowser::pagesKeepOrderAndScroll()
{
    for (int i = 0; i < 40; ++i)
        m_browser->addMessage(message(1000 + i, 11, i % 2), true);
    QScrollBar *bar = m_browser->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    // Appending at the end of a view that is already there takes the view along.
    QCOMPARE(bar->value(), bar->maximum());
    bar->setValue(bar->maximum() / 2);
    const int kept = bar->value();
    // Remembers the text at the top of the view and its height on screen, to be compared after the
    // page has gone in above it.
    const QTextCursor top = topLine(*m_browser);
    const int topY = m_browser->cursorRect(top).top();

    QList<MessageDef::Message> page;
    for (int i = 0; i < 10; ++i) {
        MessageDef::Message m = message(100 + i, 11, true);
        m.content.text = QStringLiteral("old %1").arg(i);
        page << m;
    }
    m_browser->addMessages(page, false);
    // The page went in above what the user looks at, which does not move.
    QCOMPARE(m_browser->cursorRect(top).top(), topY);
    // To keep that line in place the bar must have moved down by the height of the ten new
    // messages.
    QVERIFY(bar->value() > kept);

    const QList<QTextFrame *> frames = topFrames(*m_browser);
    // 40 messages and 10 older ones. The page keeps its own order, its first message being the
    // topmost.
    QCOMPARE(frames.size(), 50);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(blocksOf(frames.at(i)).at(2).text(), QStringLiteral("old %1").arg(i));

    // The user is still scrolled up here; appending this sent message takes the view to the end
    // all the same.
    m_browser->addMessages({message(5000, 11, false)}, true);
    QCOMPARE(bar->value(), bar->maximum());
}

void TstTextBrowser::viewFollowsTheEndOrKeepsItsPlace_data()
{
    // Where the user is when the page comes: -1 at the end, else this many
    // pixels below the top, or above the end.
    QTest::addColumn<int>("fromTop");
    QTest::addColumn<int>("fromEnd");
    QTest::addColumn<bool>("signShown");
    QTest::newRow("at the end") << -1 << -1 << false;
    // 40 px below the top the user sees the oldest texts, so the page goes in below the view and
    // the sign appears. In the next row he is among the newest, the page goes in above, and there
    // is nothing to announce.
    QTest::newRow("scrolled up above the page's place") << 40 << -1 << true;
    QTest::newRow("scrolled up within the newest") << -1 << 60 << false;
}

// Thirty older messages and the newest twenty are drawn; a walk's page of
// forty goes in between them. A user at the end stays at the newest
// message; one scrolled up keeps the line at the top of his view where it
// was, and when the page went in below what he sees, the sign says newer
// messages are there and a click on it takes him to the newest.
void TstTextBrowser::viewFollowsTheEndOrKeepsItsPlace()
{
    QFETCH(int, fromTop);
    QFETCH(int, fromEnd);
    QFETCH(bool, signShown);
    // Messages from..to-1, with id and time growing together. 0-29 and 100-119 leave a gap in
    // time, and the page 30-69 belongs right inside it.
    const auto texts = [this](int from, int to) {
        QList<MessageDef::Message> out;
        for (int i = from; i < to; ++i) {
            MessageDef::Message m = message(100 + i, 11, i % 2);
            m.msgtime = kTime + unsigned(i);
            m.content.text = QStringLiteral("m%1").arg(i);
            out << m;
        }
        return out;
    };
    // Laid out to the end, and the scroll bar told so.
    const auto settle = [this] {
        // Asking for the size makes Qt lay out the whole document, which it otherwise does in
        // portions. Pending events then bring the scroll bar's range up to date; without both,
        // maximum() could still be too small.
        m_browser->document()->documentLayout()->documentSize();
        QCoreApplication::processEvents();
    };
    m_browser->addMessagesInOrder(texts(0, 30) + texts(100, 120));
    settle();
    QScrollBar *bar = m_browser->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    if (fromTop >= 0)
        bar->setValue(fromTop);
    else if (fromEnd >= 0)
        bar->setValue(bar->maximum() - fromEnd);
    else
        bar->setValue(bar->maximum());
    const QTextCursor top = topLine(*m_browser);
    const int topY = m_browser->cursorRect(top).top();

    m_browser->addMessagesInOrder(texts(30, 70));
    settle();
    QAbstractButton *sign = m_browser->newMessagesSign();
    // -1 in both columns is the user at the end: the view follows and no sign is shown.
    if (fromTop < 0 && fromEnd < 0) {
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(!sign->isVisible());
        return;
    }
    QCOMPARE(m_browser->cursorRect(top).top(), topY);
    // The view was not pulled to the end either, so the user is still reading where he was.
    QVERIFY(bar->value() < bar->maximum());
    QCOMPARE(sign->isVisible(), signShown);
    if (!signShown)
        return;
    QCOMPARE(sign->text(), TextBrowser::newMessagesText());
    // Over the bottom of the view.
    const QRect view = m_browser->viewport()->geometry();
    QVERIFY(view.contains(sign->geometry()));
    QVERIFY(sign->geometry().top() > view.center().y());
    // The sign has done its work once the end is reached, so the click also hides it.
    QTest::mouseClick(sign, Qt::LeftButton);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(!sign->isVisible());
}

// Messages to draw: (id, seconds after kTime).
using Placements = QList<QPair<qint64, int>>;

// The texts of the drawn messages, top to bottom (a more line as "more").
static QStringList drawnTexts(const TextBrowser &browser)
{
    QStringList out;
    for (QTextFrame *frame : topFrames(browser)) {
        const QList<QTextBlock> blocks = blocksOf(frame);
        // A more line is a frame with a single block. Messages have at least three, with the
        // body's text at index 2; any other frame, such as the notice, is left out of the list.
        if (blocks.size() == 1 && blocks.first().text() == TextBrowser::moreMessagesText())
            out << QStringLiteral("more");
        else if (blocks.size() >= 3)
            out << blocks.at(2).text();
    }
    return out;
}

void TstTextBrowser::messagesDrawnAtTheirTime_data()
{
    // Drawn first at the end, then placed: (id, seconds after kTime).
    QTest::addColumn<Placements>("drawn");
    QTest::addColumn<Placements>("placed");
    QTest::addColumn<QStringList>("order");
    // The large id is a time in milliseconds, kTime + 60 s, as a message not yet confirmed has. It
    // is far above the ids 12 and 13, yet the message stands before them, so time counts before
    // id.
    QTest::newRow("a failed send among later texts")
        << Placements{{10, 0}, {12, 120}, {13, 300}}
        << Placements{{1797580860000, 60}} << QStringList{"m10", "m1797580860000", "m12", "m13"};
    // The page comes unsorted. 11 goes by its second to just after 10; 14 and 15 share second 5
    // with 20 and 21, and there the smaller id comes first.
    QTest::newRow("a page that fills a gap, ids tell one second")
        << Placements{{10, 0}, {20, 5}, {21, 5}}
        << Placements{{14, 5}, {15, 5}, {11, 1}} << QStringList{"m10", "m11", "m14", "m15", "m20", "m21"};
    QTest::newRow("newer than everything goes to the end")
        << Placements{{10, 0}} << Placements{{11, 1}, {12, 2}}
        << QStringList{"m10", "m11", "m12"};
    QTest::newRow("older than everything goes to the top")
        << Placements{{10, 10}} << Placements{{9, 1}} << QStringList{"m9", "m10"};
}

void TstTextBrowser::messagesDrawnAtTheirTime()
{
    QFETCH(Placements, drawn);
    QFETCH(Placements, placed);
    QFETCH(QStringList, order);
    const auto make = [this](const Placements &rows) {
        QList<MessageDef::Message> out;
        for (const auto &row : rows) {
            MessageDef::Message m = message(row.first, 11, row.first % 2 == 0);
            m.msgtime = kTime + unsigned(row.second);
            m.content.text = QStringLiteral("m%1").arg(row.first);
            out << m;
        }
        return out;
    };
    // The first batch is appended as it is; the second has to find its places by itself.
    m_browser->addMessages(make(drawn), true);
    m_browser->addMessagesInOrder(make(placed));
    QCOMPARE(drawnTexts(*m_browser), order);
    // Each once, and still found by its id.
    for (const auto &row : placed)
        QVERIFY(m_browser->markSendFailed(row.first));
}

void TstTextBrowser::moreLineSitsAboveItsMessageAndAsks()
{
    QList<MessageDef::Message> page;
    // The id serves as the time too, in seconds after kTime, which leaves room for message 20.
    for (qint64 id : {10, 30, 31}) {
        MessageDef::Message m = message(id, 11, true);
        m.msgtime = kTime + unsigned(id);
        m.content.text = QStringLiteral("m%1").arg(id);
        page << m;
    }
    m_browser->addMessages(page, true);
    // The line belongs to message 30 and is addressed by its id from here on: asked for, clicked
    // and removed.
    QVERIFY(m_browser->showMoreLine(30));
    QVERIFY(m_browser->hasMoreLine(30));
    QCOMPARE(drawnTexts(*m_browser), (QStringList{"m10", "more", "m30", "m31"}));
    // What the line stands for is drawn between, below it until it goes.
    MessageDef::Message between = message(20, 11, true);
    between.msgtime = kTime + 20;
    between.content.text = QStringLiteral("m20");
    m_browser->addMessagesInOrder({between});
    QCOMPARE(drawnTexts(*m_browser), (QStringList{"m10", "m20", "more", "m30", "m31"}));

    QSignalSpy asked(m_browser, &TextBrowser::signalMoreClicked);
    // Message 20 went in above the line, which has moved from index 1 to index 2.
    QTextFrame *line = topFrames(*m_browser).at(2);
    QTextCursor cursor(line->firstCursorPosition());
    const QRectF place = m_browser->document()->documentLayout()->blockBoundingRect(cursor.block());
    QTest::mouseClick(m_browser->viewport(), Qt::LeftButton, {}, bringIntoView(place));
    QCOMPARE(asked.size(), 1);
    // The signal names the message below the line, so the receiver knows where the gap ends.
    QCOMPARE(asked.first().first().toLongLong(), 30);
    m_browser->removeMoreLine(30);
    QVERIFY(!m_browser->hasMoreLine(30));
    QCOMPARE(drawnTexts(*m_browser), (QStringList{"m10", "m20", "m30", "m31"}));
}

void TstTextBrowser::confirmedSendShowsTheServersTime_data()
{
    QTest::addColumn<int>("dataType");
    // One kind without a body frame and one with: the time line has to change for both.
    QTest::newRow("text") << 11;
    QTest::newRow("picture") << 13;
}

// Drawn with the local clock (a day ahead here), then confirmed: the time
// line shows the server's time, and the message sorts by it.
void TstTextBrowser::confirmedSendShowsTheServersTime()
{
    QFETCH(int, dataType);
    // The id is a time in milliseconds, 1797667200 s and 123 ms; the whole seconds are kTime +
    // 86400, the same as the message's time.
    MessageDef::Message sent = message(1797667200123, dataType, false);
    sent.msgtime = kTime + 86400;
    m_browser->addMessage(sent, true);
    QVERIFY(m_browser->markSending(sent.svrmsgid));
    MessageDef::Message confirmed = sent;
    confirmed.svrmsgid = 5000;
    confirmed.msgtime = kTime + 30;
    // The drawn message is found by the old id, while `confirmed` brings the new id and time.
    // Compare sentUpdateIgnored(): there a text that was not marked as sending, updated with 0 as
    // last argument, does not become known by its new id.
    m_browser->updateSentMessage(confirmed, sent.svrmsgid, true);
    QTextFrame *frame = topFrames(*m_browser).last();
    QCOMPARE(blocksOf(frame).first().text(),
             QDateTime::fromSecsSinceEpoch(kTime + 30).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    QVERIFY(!m_browser->isMarkedSending(sent.svrmsgid));
    // A later received message goes below it, as the server's times say.
    MessageDef::Message reply = message(5001, 11, true);
    // Between the server's time, + 30, and the local one, + 86400. Sorted by the local time the
    // sent message would still be below the reply.
    reply.msgtime = kTime + 60;
    reply.content.text = QStringLiteral("reply");
    m_browser->addMessagesInOrder({reply});
    QCOMPARE(blocksOf(topFrames(*m_browser).last()).at(2).text(), QStringLiteral("reply"));
}

// --- presses and links ------------------------------------------------------

void TstTextBrowser::presses_data()
{
    QTest::addColumn<qint64>("target");
    QTest::addColumn<int>("part"); // 0 time line, 1 head, 2 body block, 3 body frame
    // 13 and 12 are the data types of picture and voice, which the signal passes on as its second
    // argument.
    QTest::addColumn<int>("emittedType"); // 0: nothing, and a running animation stops
    QTest::newRow("picture") << qint64(302) << 3 << 13;
    QTest::newRow("voice") << qint64(303) << 3 << 12;
    QTest::newRow("time line") << qint64(302) << 0 << 0;
    QTest::newRow("head") << qint64(303) << 1 << 0;
    QTest::newRow("text") << qint64(301) << 2 << 0;
    QTest::newRow("card") << qint64(304) << 3 << 0;
}

void TstTextBrowser::presses()
{
    QFETCH(qint64, target);
    QFETCH(int, part);
    QFETCH(int, emittedType);
    // Gives text 301, picture 302, voice 303 and card 304, the second and fourth of them received.
    // target - 301 is thus the index of the frame.
    const QList<int> types = {11, 13, 12, 1};
    for (int i = 0; i < types.size(); ++i)
        m_browser->addMessage(message(301 + i, types.at(i), i % 2), true);

    // Arm and start the voice animation first: presses elsewhere stop it.
    QMovie *movie = m_browser->findChild<QMovie *>();
    QVERIFY(movie);
    const QList<QTextFrame *> frames = topFrames(*m_browser);
    QAbstractTextDocumentLayout *layout = m_browser->document()->documentLayout();
    QSignalSpy clicks(m_browser, &TextBrowser::signalClickMsgArea);
    // A click on the voice bubble chooses which bubble will be animated, but does not start it;
    // startVoiceAnimation() does. The click's own signal is cleared afterwards, so that it is not
    // counted below.
    QTest::mouseClick(m_browser->viewport(), Qt::LeftButton, {},
                      bringIntoView(layout->frameBoundingRect(m_browser->bodyFrame(303))));
    QCOMPARE(clicks.size(), 1);
    m_browser->startVoiceAnimation();
    QCOMPARE(movie->state(), QMovie::Running);
    clicks.clear();

    QTextFrame *outer = frames.at(int(target - 301));
    // Part 3 is the frame inside the message; the parts 0 to 2 are the blocks in the order they
    // are drawn.
    QRectF rect;
    if (part == 3)
        rect = layout->frameBoundingRect(outer->childFrames().first());
    else
        rect = layout->blockBoundingRect(blocksOf(outer).at(part));
    QTest::mouseClick(m_browser->viewport(), Qt::LeftButton, {}, bringIntoView(rect));

    // A press on anything that emits nothing stops the animation. Picture and voice leave it
    // running and leave the decision to whoever receives the signal.
    if (emittedType == 0) {
        QCOMPARE(clicks.size(), 0);
        QCOMPARE(movie->state(), QMovie::NotRunning);
    } else {
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks.first().at(0).toLongLong(), target);
        QCOMPARE(clicks.first().at(1).toInt(), emittedType);
        QCOMPARE(movie->state(), QMovie::Running);
    }
    m_browser->stopVoiceAnimation();
}

void TstTextBrowser::rightButtonDoesNothing()
{
    m_browser->addMessage(message(401, 13, true), true);
    m_browser->addMessage(message(402, 12, true), true);
    QSignalSpy clicks(m_browser, &TextBrowser::signalClickMsgArea);
    QAbstractTextDocumentLayout *layout = m_browser->document()->documentLayout();
    // A picture and a voice bubble, the two kinds that do answer the left button in presses().
    for (qint64 id : {401, 402})
        QTest::mouseClick(m_browser->viewport(), Qt::RightButton, {},
                          bringIntoView(layout->frameBoundingRect(m_browser->bodyFrame(id))));
    QCOMPARE(clicks.size(), 0);
}

void TstTextBrowser::voiceAnimationRedrawsAndRestores()
{
    m_browser->addMessage(message(501, 12, false), true);
    QTextFrame *bubble = m_browser->bodyFrame(501);
    const QImage still(QStringLiteral(":/clientImQss/img/chat/sound-right.png"));
    QMovie *movie = m_browser->findChild<QMovie *>();

    // Stopping while idle leaves the icon alone.
    m_browser->stopVoiceAnimation();
    QCOMPARE(bubbleIcon(bubble), still);

    QSignalSpy clicks(m_browser, &TextBrowser::signalClickMsgArea);
    QTest::mouseClick(m_browser->viewport(), Qt::LeftButton, {},
                      bringIntoView(m_browser->document()->documentLayout()->frameBoundingRect(bubble)));
    QCOMPARE(clicks.size(), 1);
    // The click has loaded the animation for the sent side, the moving counterpart of the still
    // icon above.
    QCOMPARE(movie->fileName(), QStringLiteral(":/clientImQss/img/chat/sound-right.gif"));
    QCOMPARE(movie->state(), QMovie::NotRunning); // armed only

    QSignalSpy frames(movie, &QMovie::frameChanged);
    m_browser->startVoiceAnimation();
    // Three frames, so the icon has been replaced more than once before the bubble is looked at.
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 3, 60000);
    // Each frame takes the place of the previous icon. Were they added instead, there would be
    // more than one object character, or a second block.
    QCOMPARE(blocksOf(bubble).size(), 1);
    QCOMPARE(blocksOf(bubble).first().text(), QStringLiteral("5  \uFFFC"));
    // The size is compared, not the pixels.
    QCOMPARE(bubbleIcon(bubble).size(), movie->currentImage().size());

    m_browser->stopVoiceAnimation();
    QCOMPARE(movie->state(), QMovie::NotRunning);
    QCOMPARE(blocksOf(bubble).first().text(), QStringLiteral("5  \uFFFC"));
    // Stopping puts the still icon back, in the same bubble and without drawing the message again.
    QCOMPARE(bubbleIcon(bubble), still);
    QCOMPARE(topFrames(*m_browser).size(), 1);
}

void TstTextBrowser::confirmedPictureAfterPrepend()
{
    for (qint64 id : {601, 602})
        m_browser->addMessage(message(id, 11, true), true);
    MessageDef::Message sent = message(880001, 13, false); // client id until confirmed
    m_browser->addMessage(sent, true);

    // Twenty messages go in above the sent picture and shift its position in the document, so a
    // position remembered from before would now point elsewhere.
    QList<MessageDef::Message> page;
    for (int i = 0; i < 20; ++i)
        page << message(10 + i, i % 2 ? 11 : 13, true);
    m_browser->addMessages(page, false);

    MessageDef::Message confirmed = sent;
    confirmed.svrmsgid = 9001;
    confirmed.msgtime = kTime + 60;
    m_browser->updateSentMessage(confirmed, 880001, 0);
    QVERIFY(m_browser->hasMessage(9001));
    QTextFrame *frame = m_browser->bodyFrame(9001);
    QVERIFY(frame);
    // The frame has changed hands completely: the old id no longer finds it, and the new one does.
    QVERIFY(!m_browser->bodyFrame(880001));
    QCOMPARE(frame->property("msgtime").toUInt(), kTime + 60);

    QSignalSpy clicks(m_browser, &TextBrowser::signalClickMsgArea);
    // The click reads the id when it happens, so it must already report 9001.
    QTest::mouseClick(m_browser->viewport(), Qt::LeftButton, {},
                      bringIntoView(m_browser->document()->documentLayout()->frameBoundingRect(frame)));
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.first().at(0).toLongLong(), qint64(9001));
    QCOMPARE(clicks.first().at(1).toInt(), 13);
}

void TstTextBrowser::sentUpdateIgnored_data()
{
    QTest::addColumn<int>("dataType");
    QTest::addColumn<bool>("frameRetagged");
    QTest::addColumn<bool>("documentCleared");
    // Four cases in which a confirmation must not take effect: two kinds without a tagged body
    // frame, a frame that belongs to another message by now, and a frame that is gone.
    QTest::newRow("text") << 11 << false << false;
    QTest::newRow("card") << 1 << false << false;
    QTest::newRow("frame carries another id") << 13 << true << false;
    QTest::newRow("document cleared, view not reset") << 12 << false << true;
}

void TstTextBrowser::sentUpdateIgnored()
{
    QFETCH(int, dataType);
    QFETCH(bool, frameRetagged);
    QFETCH(bool, documentCleared);
    m_browser->addMessage(message(701, dataType, false), true);
    // 777 does not match the 701 the update asks for, so the frame must be left as it is, with its
    // 777 kept.
    if (frameRetagged)
        m_browser->bodyFrame(701)->setProperty("svrmgsid", qlonglong(777));
    // Empties the document but not what the browser has noted about message 701, whose frame no
    // longer exists.
    if (documentCleared)
        m_browser->clear();
    MessageDef::Message confirmed = message(9701, dataType, false);
    m_browser->updateSentMessage(confirmed, 701, 0);
    QVERIFY(!m_browser->hasMessage(9701));
    QVERIFY(!m_browser->bodyFrame(9701));
    // Read as: if the document was cleared, bodyFrame(701) has to be null rather than lead to the
    // deleted frame.
    QVERIFY(!documentCleared || !m_browser->bodyFrame(701));
    if (frameRetagged)
        QCOMPARE(m_browser->bodyFrame(701)->property("svrmgsid").toLongLong(), 777);
}

void TstTextBrowser::links_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<int>("question");
    QTest::newRow("http") << "http://a.example/x?y=1" << true << -1;
    QTest::newRow("https") << "https://b.example/" << true << -1;
    // The scheme decides. "http" occurs in this link and the two after it, but not as their
    // scheme, so none of them is opened.
    QTest::newRow("http only inside") << "ftp://a.example/http" << false << -1;
    QTest::newRow("script") << "javascript:http" << false << -1;
    QTest::newRow("file") << "file:///etc/http" << false << -1;
    // A bare number is not an address but the number of a question from the question card; -1 in
    // this column stands for no question.
    QTest::newRow("question") << "7" << false << 7;
}

void TstTextBrowser::links()
{
    QFETCH(QString, link);
    QFETCH(bool, opened);
    QFETCH(int, question);
    // The schemes that must not be opened are captured as well, so that a wrongly opened link
    // would be counted here.
    UrlCapture capture({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                        QStringLiteral("javascript"), QStringLiteral("file")});
    QSignalSpy questions(m_browser, &TextBrowser::signalClickQaQuestion);
    // Called directly, without a click; clickedAnchorReachesHandler() covers the way from the
    // mouse to this slot.
    m_browser->slotBwsShowanchorClicked(QUrl(link));
    QCOMPARE(capture.urls().size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(capture.urls().first(), QUrl(link));
    QCOMPARE(questions.size(), question < 0 ? 0 : 1);
    if (question >= 0)
        QCOMPARE(questions.first().first().toInt(), question);
}

void TstTextBrowser::clickedAnchorReachesHandler()
{
    UrlCapture capture;
    MessageDef::Message m = message(801, 11, true);
    m.content.text = QStringLiteral("open https://c.example/page now");
    m_browser->addMessage(m, true);
    const QTextBlock body = blocksOf(topFrames(*m_browser).first()).at(2);
    const QTextLine line = body.layout()->lineAt(0);
    // The point to click is the middle of the five letters "https": halfway between the cursor
    // positions before and behind them, at half the height of the line.
    int from = body.text().indexOf(QLatin1String("https"));
    const QPointF inLink = m_browser->document()->documentLayout()->blockBoundingRect(body).topLeft()
                           + QPointF((line.cursorToX(from) + line.cursorToX(from + 5)) / 2, line.y() + line.height() / 2);
    // A rectangle without size has its centre in its corner, so bringIntoView() returns exactly
    // this point.
    const QPoint at = bringIntoView(QRectF(inLink, QSizeF(0, 0)));
    QTest::mouseClick(m_browser->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE_WITH_TIMEOUT(capture.urls().size(), 1, 60000);
    QCOMPARE(capture.urls().first(), QUrl(QStringLiteral("https://c.example/page")));
}

void TstTextBrowser::longTextDrawnInPart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inPart");

    QTest::newRow("within the limits") << QString(3000, QChar(0x4E2D)) + QStringLiteral("\nend\n") << false;
    // 350,000 characters of three UTF-8 bytes each are 1,050,000 bytes, all without a line break,
    // so here the limit on characters has to act.
    QTest::newRow("1 MB on one line") << QString(350000, QChar(0x4E2D)) << true;
    QString lines;
    // Here the limit on lines acts: the first 2,000 of these short lines are far below 64 K
    // characters.
    for (int i = 0; i < 100000; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    QTest::newRow("100,000 lines") << lines << true;
    // Emoji around the cut: a pair is never split.
    QTest::newRow("emoji pairs") << QString::fromUtf8("\xF0\x9F\x98\x81").repeated(40000) << true;
}

// A text beyond what one message lays out is drawn in part, then a line
// that says how much is left; a click on it opens the whole text in a window
// of its own with a title, which Escape closes.
void TstTextBrowser::longTextDrawnInPart()
{
    QFETCH(QString, text);
    QFETCH(bool, inPart);
    MessageDef::Message m = message(811, 11, true);
    m.content.text = text;
    m_browser->addMessage(m, true);
    // Leaves out time line and head. In a text drawn in part the last block is the link line.
    const QList<QTextBlock> blocks = blocksOf(topFrames(*m_browser).first()).mid(2);
    QString drawn;
    for (const QTextBlock &block : blocks)
        drawn += block.text() + QLatin1Char('\n');
    if (!inPart) {
        QCOMPARE(drawn, text + QLatin1Char('\n'));
        return;
    }
    // The bound named for one message: the first 64 K characters or 2,000
    // lines at most.
    QVERIFY2(drawn.size() <= 64 * 1024 && blocks.size() <= 2001,
             qPrintable(QStringLiteral("%1 characters in %2 blocks").arg(drawn.size()).arg(blocks.size())));
    const QTextBlock link = blocks.last();
    // The loop added a line feed after every block, so two do not belong to the text: the one
    // before the link and the one after it. 100 characters shown and a link of 20 make 122, and
    // 122 - 20 - 2 is 100.
    const int shown = drawn.size() - link.text().size() - 2;
    QVERIFY(shown > 0);
    QVERIFY(text.startsWith(drawn.left(shown)));
    // A high surrogate in last place would be the first half of an emoji whose second half was cut
    // off.
    QVERIFY(!drawn.at(shown - 1).isHighSurrogate());
    // The link states how many characters are left, counted from the place where the drawn part
    // ends.
    QCOMPARE(link.text(), TextBrowser::fullTextLinkText(text.size() - shown));

    // The place between the characters 2 and 4 of the link, inside its text and not at its edge.
    const QTextLine line = link.layout()->lineAt(0);
    const QPointF inLink = m_browser->document()->documentLayout()->blockBoundingRect(link).topLeft()
                           + QPointF((line.cursorToX(2) + line.cursorToX(4)) / 2, line.y() + line.height() / 2);
    QTest::mouseClick(m_browser->viewport(), Qt::LeftButton, {}, bringIntoView(QRectF(inLink, QSizeF(0, 0))));
    QPointer<QWidget> window;
    // The window is a child of the browser and is looked up by its object name, yet isWindow() has
    // to be true: it stands by itself on the screen.
    QTRY_VERIFY_WITH_TIMEOUT((window = m_browser->findChild<QWidget *>(QStringLiteral("fullTextWindow"))), 60000);
    QVERIFY(window->isWindow());
    QVERIFY(!window->windowTitle().isEmpty());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *whole = window->findChild<QPlainTextEdit *>();
    QVERIFY(whole);
    // The complete text, including the part already drawn, with its line breaks and nothing
    // interpreted.
    QCOMPARE(whole->toPlainText(), text);
    QVERIFY(whole->isReadOnly());
    // The keys are in the text: Ctrl+End and Ctrl+Home reach its end and start.
    QTRY_VERIFY_WITH_TIMEOUT(whole->hasFocus(), 60000);
    QScrollBar *bar = whole->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QTest::keyClick(whole, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(bar->value(), bar->maximum());
    // characterCount() includes the separator that ends the last paragraph, so the last place the
    // cursor can reach is one less.
    QCOMPARE(whole->textCursor().position(), whole->document()->characterCount() - 1);
    QTest::keyClick(whole, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(bar->value(), 0);
    QSignalSpy closed(m_browser, &TextBrowser::signalFullTextClosed);
    QTest::keyClick(window, Qt::Key_Escape);
    // The QPointer becomes null when the window is destroyed, so hiding it would not be enough.
    // signalFullTextClosed is sent once in the process.
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 60000);
    QCOMPARE(closed.size(), 1);
}

namespace {
// Global because a Qt message handler is a plain function and cannot carry an object along. It
// keeps messages of every level.
QStringList g_said;
void keepSaid(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_said << text;
}
} // namespace

// Ctrl+C in the display puts the selection on the clipboard as text and
// HTML, and says nothing on the terminal while doing so.
void TstTextBrowser::copyWritesNothingToTheTerminal()
{
    m_browser->addMessage(message(821, 11, true), true);
    MessageDef::Message own = message(822, 11, false);
    own.content.text = QStringLiteral("world");
    m_browser->addMessage(own, true);
    // Keys reach the browser, and the copy the clipboard, in the way they do for a user only when
    // the window is active.
    m_browser->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_browser));
    g_said.clear();
    // Installed right before the keys and replaced by the former handler once all formats are
    // read, so g_said holds just what selecting, copying and pasting had to say.
    const QtMessageHandler before = qInstallMessageHandler(keepSaid);
    QTest::keyClick(m_browser, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_browser, Qt::Key_C, Qt::ControlModifier);
    // What a pasting program asks for: every format the copy offers.
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    QVERIFY(copied);
    QStringList formats = copied->formats();
    // Some formats may be produced when they are asked for, so each is read while the messages are
    // still being kept. qAsConst() spares the list a needless copy.
    for (const QString &format : qAsConst(formats))
        copied->data(format);
    const QString text = copied->text();
    const QString html = copied->html();
    qInstallMessageHandler(before);
    QVERIFY2(g_said.isEmpty(), qPrintable(g_said.join(QLatin1Char('\n'))));
    QVERIFY(text.contains(QStringLiteral("hello")) && text.contains(QStringLiteral("world")));
    QVERIFY(html.contains(QStringLiteral("hello")) && html.contains(QStringLiteral("world")));
}

void TstTextBrowser::questionCard_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("header");
    QTest::newRow("two questions with header") << 2 << QStringLiteral("您好，我是智能助手");
    QTest::newRow("empty list, no header") << 0 << QString();
}

void TstTextBrowser::questionCard()
{
    QFETCH(int, count);
    QFETCH(QString, header);
    QList<qint64> askedUids;
    m_browser->setHeadIconLookup([&](qint64 uid, unsigned int) {
        // Notes each user whose head the browser asks for. The card has no message to take one
        // from and asks once, for the peer; message 901 brings its own headImg and asks for none.
        askedUids << uid;
        return m_head;
    });
    m_browser->addMessage(message(901, 11, true), true);
    QVector<MessageDef::QAItem> items;
    for (int i = 0; i < count; ++i)
        items.append({7 + i, QStringLiteral("<b>问题</b> %1").arg(i)});
    m_browser->showQuestionList(items, header);
    QCOMPARE(askedUids, QList<qint64>({kPeer}));
    // The card has no message id and must not be entered under 0 either.
    QVERIFY(!m_browser->hasMessage(0));

    const QList<QTextFrame *> frames = topFrames(*m_browser);
    QCOMPARE(frames.size(), 2);
    QTextFrame *cardOuter = frames.last();
    const QList<QTextBlock> outerBlocks = blocksOf(cardOuter);
    QStringList outerTexts;
    for (const QTextBlock &block : outerBlocks)
        outerTexts << block.text();
    // A block that consists of one image and nothing else: the head beside the card.
    QVERIFY(outerTexts.contains(QString(QChar::ObjectReplacementCharacter)));
    QCOMPARE(outerTexts.filter(QStringLiteral("智能助手")).size(), header.isEmpty() ? 0 : 1);
    QCOMPARE(cardOuter->childFrames().size(), 1);
    QTextFrame *card = cardOuter->childFrames().first();
    // The card's size is fixed, the same for two questions as for none.
    QCOMPARE(card->frameFormat().width(), QTextLength(QTextLength::FixedLength, 370));
    QCOMPARE(card->frameFormat().height(), QTextLength(QTextLength::FixedLength, 219));

    QStringList lines;
    QStringList hrefs;
    for (const QTextBlock &block : blocksOf(card)) {
        lines << block.text();
        for (const Piece &piece : pieces(block)) {
            if (piece.format.isAnchor())
                hrefs << piece.format.anchorHref() + QLatin1Char('=') + piece.text;
        }
    }
    QCOMPARE(lines.first(), QStringLiteral("猜你想问？"));
    QVERIFY(lines.contains(QStringLiteral("其他问题 (请在下方输入框描述您的问题)")));
    QStringList expected;
    // A question's link has its number as address: "7" for the first one. links() shows that such
    // an address emits signalClickQaQuestion(7) and opens nothing.
    for (int i = 0; i < count; ++i)
        expected << QStringLiteral("%1=<b>问题</b> %2").arg(7 + i).arg(i);
    QCOMPARE(hrefs, expected);
    QCOMPARE(m_browser->verticalScrollBar()->value(), m_browser->verticalScrollBar()->maximum());
}

void TstTextBrowser::failedSendIsMarkedBesideItsBubble_data()
{
    QTest::addColumn<QString>("skin");
    QTest::addColumn<int>("dataType");
    // Two skins with two kinds of message each, four rows in all; addRow() builds their names in
    // the manner of printf.
    for (const char *skin : {"white", "black"}) {
        QTest::addRow("%s skin, text", skin) << QString::fromLatin1(skin) << 11;
        QTest::addRow("%s skin, picture", skin) << QString::fromLatin1(skin) << 13;
    }
}

// The mark is plain text under the own bubble, on its side, and reads on the
// display of either skin.
void TstTextBrowser::failedSendIsMarkedBesideItsBubble()
{
    QFETCH(QString, skin);
    QFETCH(int, dataType);
    QFile qss(QStringLiteral(VORN_SOURCE_DIR "/shell/core/StyleSheet/skins/%1/clientImQss/qss/im.qss").arg(skin));
    QVERIFY(qss.open(QIODevice::ReadOnly));
    // Style rules can select a widget by its object name, so the name is set before the sheet is
    // applied.
    m_browser->setObjectName(QStringLiteral("imMessageBrowser"));
    m_browser->setStyleSheet(QString::fromUtf8(qss.readAll()));

    m_browser->addMessage(message(501, 11, true), true);
    m_browser->addMessage(message(880501, dataType, false), true);
    // An id that was never drawn is answered with false and marks nothing.
    QVERIFY(!m_browser->markSendFailed(4242));
    QVERIFY(m_browser->markSendFailed(880501));
    // Marking a second time succeeds but adds nothing: the text is counted once below.
    QVERIFY(m_browser->markSendFailed(880501));
    QVERIFY(m_browser->isMarkedSendFailed(880501));
    QVERIFY(!m_browser->isMarkedSendFailed(501));
    QCOMPARE(m_browser->toPlainText().count(TextBrowser::sendFailedText()), 1);
    // Under the bubble of its own message, not in another one.
    QTextFrame *own = topFrames(*m_browser).last();
    const QList<QTextBlock> blocks = blocksOf(own);
    QCOMPARE(blocks.last().text(), TextBrowser::sendFailedText());
    QCOMPARE(blocks.last().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    for (const Piece &piece : pieces(blocks.last()))
        QVERIFY(!piece.format.isAnchor());

    m_browser->verticalScrollBar()->setValue(m_browser->verticalScrollBar()->maximum());
    // Gives the scrolled view time to be painted before it is grabbed.
    QTest::qWait(50);
    const QImage shot = m_browser->viewport()->grab().toImage();
    // Red ink of the mark on the own side (beside a picture, under a text),
    // on a light display.
    int red = 0;
    int leftmost = shot.width();
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Clearly red pixels. The green head and the dark magenta picture do not match: Qt's
            // darkMagenta has a red of 128, below the 150 asked for.
            if (c.red() > 150 && c.green() < 110 && c.blue() < 110) {
                ++red;
                leftmost = qMin(leftmost, x);
            }
        }
    }
    QVERIFY2(red > 20, qPrintable(QString::number(red)));
    // No red in the left third of the view: at a width of 600 px the mark may start no further
    // left than 201.
    QVERIFY2(leftmost > shot.width() / 3, qPrintable(QString::number(leftmost)));
    // A spot in the lower left corner, 2 px from the edges, where nothing is drawn but the
    // background. It has to be light in both skins for the red to be readable.
    const QColor display = shot.pixelColor(2, shot.height() - 2);
    QVERIFY2(display.lightness() > 200, qPrintable(display.name()));
}

// The application object is created in here, after the globals are initialised, so the font DPI
// put into the environment at the top is already there when Qt starts.
QTEST_MAIN(TstTextBrowser)
#include "tst_textbrowser.moc"

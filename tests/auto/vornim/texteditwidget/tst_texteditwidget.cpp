// Composing and sending in a chat conversation, typed with QTest keys: the
// Python quote-server peer decodes every ProcessMsgRequest with its own
// protobuf runtime, and the sqlite3 program reads the local history file.
#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "custommsgbox.h"
#include "datamgr/iminnerdatamgr.h"
#include "helpers/emojitext.h"
#include "helpers/failurebox.h"
#include "im_msg.pb.h"
#include "immessagepage/msgselectpanel.h"
#include "immessagepage/textbrowser.h"
#include "immessagepage/textedit.h"
#include "immessagepage/texteditwidget.h"
#include "immsgmanager/immsghistory.h"
#include "immsgmanager/immsgmanager.h"
#include "msgbody/msgbodycodec.h"
#include "imhttprequest/imhttprequest.h"
#include "packetprocessor/packetprocessor.h"
#include "pythonpeer.h"
#include "chatpeerlink.h"
#include "quotepeerprocess.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"

#include <google/protobuf/text_format.h>

#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QScopeGuard>
#include <QtTest>

using Imx::TextEditWidget;

namespace {

// Upper bound in milliseconds for waiting on something that should happen. The waits return as
// soon as the condition holds, so a passing run does not pay for the large value.
constexpr int kEventTimeoutMs = 60000;
// Wait before asserting that nothing was sent. An absence can't be polled for, so these checks
// give a stray frame 400 ms to reach the peer and then compare the frame count.
constexpr int kQuietMs = 400;
constexpr quint64 kOwnUid = 880051;
constexpr quint64 kPeerUid = 770011;
// Deliberately absent from the contacts set in initTestCase, so choosing this uid takes the
// widget's path for a peer who is not a contact.
constexpr quint64 kStrangerUid = 770099;
constexpr int kEditionCustomer = 1;
constexpr int kEditionAdviser = 4;

// One ProcessMsgRequest as the peer received it. The defaults double as the failure state: a frame
// that can't be parsed is still listed with type 0 and ok false, so counts of frames stay right.
struct SentBody
{
    QList<quint64> touids;
    MessageDef::MessageContent content;
    // The client message type of the frame, which also decides how the body bytes are decoded.
    // These tests use 11 for text and 13 for pictures.
    int type = 0;
    bool ok = false;
};

} // namespace

// The peer process, the login, the file server and chat.db are set up once and shared by the whole
// run, while the widget is made anew for each data row. Whatever a row leaves in the shared parts,
// such as history rows, queued replies, the upload address or the failure box hook, is met by the
// rows after it, so tests put these back themselves.
class tst_TextEditWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void returnSendsTheWordAndTakesTheServerId_data();
    void returnSendsTheWordAndTakesTheServerId();
    void documentWalk_data();
    void documentWalk();
    void lengthLimit_data();
    void lengthLimit();
    void modifiedReturn_data();
    void modifiedReturn();
    void pictureIsUploadedAndItsFrameTakesTheServerId();
    void replyForAnUnknownIdChangesNothing();
    void failedSendKeepsTheMessagePending();
    void failedMessageIsMarked_data();
    void failedMessageIsMarked();
    void failedMessageIsKeptAndSentAgain_data();
    void failedMessageIsKeptAndSentAgain();
    void unconfirmedSendIsSettledByTheNextPage_data();
    void unconfirmedSendIsSettledByTheNextPage();
    void draftStaysWithItsConversation();
    void keysGoBackToTheInputAfterTheFullText();
    void outcomeAfterReentryIsDrawn_data();
    void outcomeAfterReentryIsDrawn();
    void sendOutlivesLeavingTheView_data();
    void sendOutlivesLeavingTheView();
    void pastedPictureIsRemovedAfterItsUpload_data();
    void pastedPictureIsRemovedAfterItsUpload();
    void pasteBeyondTheLimitIsRefused();
    void pasteCountsEmojiAsTheirText();
    void lateConfirmationKeepsTheRecordsInOrder();
    void noContactDisablesTheInput_data();
    void noContactDisablesTheInput();
    void emojiRoundTrip_data();
    void emojiRoundTrip();
    void emojiTextOfMalformedCodes_data();
    void emojiTextOfMalformedCodes();

private:
    // Builds the path of an emoji picture from the hex of its UTF-8 bytes. The files are written
    // with upper-case names, so a lower-case code has to be raised before it is passed here.
    QString emojiFile(const QString &hex) const { return m_emojiDir + QLatin1Char('/') + hex + QStringLiteral(".png"); }
    void armSendReplies(const QList<qint64> &serverIds);
    // Waits until the peer has seen at least this many new frames in the current row, then returns
    // all new ones, so a surplus frame shows up in the caller's size check.
    QList<SentBody> sentBodies(int atLeast);
    QString sqlite(const QString &sql);
    // Picks how the file server answers uploads: the mode becomes the last part of the upload
    // path, while downloads keep answering ok. The address sits in a singleton and outlives the
    // row, so a test that changes it ends by setting "ok" again.
    void setUpload(const QString &mode)
    {
        IMHttpRequest::instance()->setAddress(QStringLiteral("http://127.0.0.1:%1/up/%2").arg(m_filePort).arg(mode),
                                              QStringLiteral("http://127.0.0.1:%1/down/ok").arg(m_filePort));
    }
    void queueReplies(int cmd, const QJsonArray &replies)
    {
        // QVERIFY returns from the function it stands in, so a failure here is recorded by QTest
        // but the calling test runs on.
        QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "queue"}, {"cmd", cmd}, {"replies", replies}},
                                       kEventTimeoutMs));
    }
    // The conversation shown as the chat panel shows it.
    void enter()
    {
        // Leaving before entering makes a repeated call count as a fresh entry even when the peer
        // is the same. Tests that enter twice use this to have the view drawn anew, as after a
        // reconnect.
        m_widget->setUserId(qint64(kPeerUid));
        m_widget->afterDeactive();
        m_widget->afterActive();
    }
    void typeInto(const QString &text) { QTest::keyClicks(m_widget->inputEdit(), text); }
    // Ctrl+V in the input with `data` on the clipboard (which takes it).
    void pasteInto(QMimeData *data)
    {
        QApplication::clipboard()->setMimeData(data);
        QTest::keyClick(m_widget->inputEdit(), Qt::Key_V, Qt::ControlModifier);
    }

    // Holds everything the run writes: emoji, the sample picture, the file server's folder, the
    // user's folder and the database. QTemporaryDir deletes it all when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    QString m_emojiDir;
    QString m_picture;
    QuotePeerProcess *m_peer = nullptr;
    PacketProcessor *m_processor = nullptr;
    TextEditWidget *m_widget = nullptr;
    // Failure boxes of the current row in the order they were asked for, each as "title|text". The
    // hook set in initTestCase fills it in place of a box on screen, and init empties it.
    QStringList m_boxes;
    // Number of 20001 frames the peer had already received when the row began. The peer's list
    // grows over the whole run, so new frames are those from this index on.
    int m_framesBefore = 0;
    // The tests also read this process's standard output: an upload appears there as "REC "
    // followed by JSON. Reading consumes the output, which is how a test discards what earlier
    // uploads left.
    QProcess m_fileServer;
    quint16 m_filePort = 0;
    // Folder shared with the file server. Creating a file named "release" in it lets uploads go on
    // that a "gate_" mode is holding.
    QString m_served;
};

void tst_TextEditWidget::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_emojiDir = m_dir.filePath(QStringLiteral("emoji"));
    QVERIFY(QDir().mkpath(m_emojiDir));
    // The names are UTF-8 bytes in hex, for example F09F9880 for the four bytes of U+1F600. One
    // code each of four, three and two bytes covers the lengths used in emojiRoundTrip.
    for (const char *hex : {"F09F9880", "E298BA", "C2A9"}) {
        // At 40 by 32 the source is neither square nor 25 wide, so the 25 x 25 check in
        // emojiRoundTrip can pass only if the picture was scaled.
        QImage picture(40, 32, QImage::Format_ARGB32);
        picture.fill(Qt::yellow);
        QVERIFY(picture.save(emojiFile(QString::fromLatin1(hex))));
    }
    m_picture = m_dir.filePath(QStringLiteral("shot.png"));
    QImage shot(64, 48, QImage::Format_RGB32);
    shot.fill(Qt::darkCyan);
    QVERIFY(shot.save(m_picture));

    const QString served = m_dir.filePath(QStringLiteral("served"));
    QVERIFY(QDir().mkpath(served));
    m_served = served;
    m_filePort = ChatPeerLink::startFileServer(m_fileServer, served);
    // Pasted pictures and the view's copies go to this user's own folder.
    VornUserDataMgr::getInstance()->setBaseDir(m_dir.filePath(QStringLiteral("base")));
    VornUserDataMgr::getInstance()->setCurrentUserId(QString::number(kOwnUid));
    QVERIFY(m_filePort != 0);

    IMMsgHistory::setWarningHandler([](const QString &, const QString &) {});
    // The path has to be set before initDB creates the database. sqlite() later opens
    // user/history/chat.db under the same folder, so the two paths must be changed together.
    IMMsgHistory::instance()->setCachePath(m_dir.filePath(QStringLiteral("user")));
    QVERIFY(IMMsgHistory::instance()->initDB());

    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    // Tells the peer which message type command 20001 carries. sentBodies depends on it, since it
    // reads the decoded text of the frames and not their raw bytes.
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "decode"}, {"cmd", 20001}, {"request", "QuoteProto.ProcessMsgRequest"}}, kEventTimeoutMs));
    QVERIFY(ChatPeerLink::connectAndLogIn(m_peer, m_processor, kOwnUid, 3 * kEventTimeoutMs));

    // The contact list holds this one peer. Sending tests need it because the input is enabled for
    // a contact, and noContactDisablesTheInput needs the other uids to be missing from it.
    Imx::InnerCustomer peer;
    peer.customer.userinfo.uid = kPeerUid;
    ChatPeerLink::setContacts({peer});
    // With the hook in place a failure is recorded instead of opening a box that a test would have
    // to close. The lambda captures this test object, so it must be taken out before the object
    // goes.
    Imx::FailureBox::setTestHook([this](const QString &title, const QString &text) {
        m_boxes << title + QLatin1Char('|') + text;
    });
}

void tst_TextEditWidget::cleanupTestCase()
{
    // The hook goes first, so nothing reported while the connection is taken down reaches the
    // lambda. The client side is then deleted before the peer process it is connected to.
    Imx::FailureBox::setTestHook({});
    delete m_processor;
    delete m_peer;
    PythonPeer::stop(m_fileServer);
}

void tst_TextEditWidget::init()
{
    // The edition lives in a singleton and noContactDisablesTheInput changes it, so it is set back
    // before each row instead of relying on the order of the tests.
    Vorncfg::getInstance()->setClientVersionType(kEditionAdviser);
    m_boxes.clear();
    m_widget = new TextEditWidget(nullptr, QStringLiteral("chat"));
    m_widget->textBrowser()->setEmojiFolder(m_emojiDir);
    m_widget->resize(600, 700);
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget));
    // Taken before the row does anything, so that sentBodies and the checks for no sending count
    // from here.
    m_framesBefore = m_peer->frames(-1, 20001).size();
    // What an earlier test left failed would be drawn in this one's views.
    sqlite(QStringLiteral("DELETE FROM history_table WHERE status = -1"));
}

void tst_TextEditWidget::cleanup()
{
    // QTest calls cleanup after a failed row too, so the next row never inherits this widget with
    // its pending messages or draft.
    delete m_widget;
    m_widget = nullptr;
}

// Queues one successful answer per id, in the order given, for the next sends. Each gives the
// message its server id and the fixed time 1765000000; a test that sends two messages would need
// two ids.
void tst_TextEditWidget::armSendReplies(const QList<qint64> &serverIds)
{
    QJsonArray replies;
    for (qint64 id : serverIds) {
        replies.append(QJsonObject{
            {"message", "QuoteProto.ProcessMsgResponse"},
            {"text", QStringLiteral("ret { err_code: 0 } msg_response { svrmsgid: %1 msgtime: 1765000000 touid: %2 }")
                         .arg(id)
                         .arg(kPeerUid)}});
    }
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "queue"}, {"cmd", 20001}, {"replies", replies}}, kEventTimeoutMs));
}

QList<SentBody> tst_TextEditWidget::sentBodies(int atLeast)
{
    QList<QJsonObject> frames;
    QDeadlineTimer deadline(kEventTimeoutMs);
    // qWait keeps processing events between polls, which the client in this process needs to get
    // its frame out; a plain sleep would stall it. With 5 frames before the row and atLeast 1, the
    // loop ends at 6 frames. On timeout it falls through and the caller's size comparison fails.
    while ((frames = m_peer->frames(-1, 20001)).size() - m_framesBefore < atLeast && !deadline.hasExpired())
        QTest::qWait(20);
    QList<SentBody> out;
    for (int i = m_framesBefore; i < frames.size(); ++i) {
        SentBody body;
        QuoteProto::ProcessMsgRequest request;
        const std::string text = frames.at(i).value("text").toString().toStdString();
        // The frame comes as protobuf text, not bytes, so it is parsed back into a request first.
        // If that fails the entry keeps its defaults and ok stays false.
        if (google::protobuf::TextFormat::ParseFromString(text, &request)) {
            for (auto uid : request.touids())
                body.touids << uid;
            // The type must be read before the body, because decodeMsgBody needs it to interpret
            // the bytes.
            body.type = request.msg_info().cli_msg_type();
            body.ok = decodeMsgBody(body.content, request.msg_info().msg(), body.type);
        }
        out << body;
    }
    return out;
}

// Reads the database through the separate sqlite3 program, so a check sees what really reached the
// file and not what the client holds in memory. Columns are joined with "|" and the trailing
// newline is trimmed. SQL errors go to standard error, which is not read, so an empty result can
// also mean a query that failed.
QString tst_TextEditWidget::sqlite(const QString &sql)
{
    QProcess process;
    // The .timeout of 5000 lets sqlite3 wait up to five seconds for a lock held by the client,
    // which has the same file open, instead of failing at once.
    process.start(QStringLiteral("sqlite3"),
                  {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), m_dir.filePath(QStringLiteral("user/history/chat.db")), QStringLiteral("-separator"),
                   QStringLiteral("|"), sql});
    // Returns a sentence instead of failing here, so the caller's QCOMPARE prints it as the actual
    // value. A missing sqlite3 program ends up here as well.
    if (!process.waitForFinished(kEventTimeoutMs))
        return QStringLiteral("sqlite3 did not finish");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void tst_TextEditWidget::returnSendsTheWordAndTakesTheServerId_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<qint64>("serverId");
    QTest::addColumn<bool>("stored");
    // Role 0 writes the sent message to the history, role 1 must leave no row there. The rest of
    // the exchange is the same for both.
    QTest::newRow("ordinary chat") << 0 << qint64(9100001) << true;
    QTest::newRow("diagnosis chat") << 1 << qint64(9100002) << false;
}

// Follows one text through three states: pending under a client id right after Return, received by
// the peer, and confirmed under the server's id. The spies are connected before the typing so that
// no signal is missed.
void tst_TextEditWidget::returnSendsTheWordAndTakesTheServerId()
{
    QFETCH(int, role);
    QFETCH(qint64, serverId);
    QFETCH(bool, stored);
    armSendReplies({serverId});
    m_widget->setRole(role);
    m_widget->setUserId(qint64(kPeerUid));
    QSignalSpy sent(m_widget, &TextEditWidget::signalSendMsgSuccess);
    QSignalSpy got(m_widget, &TextEditWidget::signalGetMessageSucess);

    typeInto(QStringLiteral("word"));
    QTest::keyClick(m_widget->inputEdit(), Qt::Key_Return);
    // Drawn at once, still waiting for the server, input cleared.
    QCOMPARE(m_widget->pendingSends().size(), 1);
    // Until the server answers, svrmsgid holds an id made by the client. The bubble, the sending
    // mark and the pending entry are all found by it, so it is noted before the answer replaces
    // it.
    const qint64 clientId = m_widget->pendingSends().first().svrmsgid;
    QVERIFY(m_widget->textBrowser()->hasMessage(clientId));
    QVERIFY(m_widget->textBrowser()->isMarkedSending(clientId));
    // Status 4 marks a message not yet confirmed. A send that failed is stored in the history with
    // -1.
    QCOMPARE(m_widget->pendingSends().first().status, 4);
    QVERIFY(m_widget->inputEdit()->toPlainText().isEmpty());

    const QList<SentBody> bodies = sentBodies(1);
    QCOMPARE(bodies.size(), 1);
    QVERIFY(bodies.first().ok);
    QCOMPARE(bodies.first().type, 11);
    // A paragraph of plain text goes out with a line feed at its end, which is why the length
    // limit is reached one character earlier than the typed count suggests.
    QCOMPARE(bodies.first().content.text, QStringLiteral("word\n"));
    QCOMPARE(bodies.first().touids, QList<quint64>{kPeerUid});

    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, kEventTimeoutMs);
    QCOMPARE(sent.first().at(0).toULongLong(), kPeerUid);
    QCOMPARE(sent.first().at(1).toInt(), role);
    QCOMPARE(got.size(), 1);
    // The first argument of the signal is true for role 1 and false for role 0.
    QCOMPARE(got.first().at(0).toBool(), role == 1);
    QVERIFY(m_widget->pendingSends().isEmpty());
    // Sent: the grey line under the bubble is gone.
    QVERIFY(!m_widget->textBrowser()->isMarkedSending(clientId));
    QVERIFY(!m_widget->textBrowser()->toPlainText().contains(Imx::TextBrowser::sendingText()));
    QVERIFY(m_widget->shownMessages().contains(serverId));
    QCOMPARE(m_widget->shownRecords().last().svrmsgid, serverId);
    // The content is read as hex so that the line feed can be compared too: 776F7264 is "word" in
    // ASCII and 0A is the line feed.
    const QString row = sqlite(QStringLiteral("SELECT fromId, toId, dataType, hex(msgcontent) FROM history_table "
                                              "WHERE svrmsgid = %1")
                                   .arg(serverId));
    // For role 1 the expected value is an empty string, meaning the query found no row under the
    // server's id.
    QCOMPARE(row, stored ? QStringLiteral("%1|%2|11|776F72640A").arg(kOwnUid).arg(kPeerUid) : QString());
    QVERIFY(m_boxes.isEmpty());
}

void tst_TextEditWidget::documentWalk_data()
{
    // Steps: "t:" types text, "e:" picks an emoji by its file's hex name,
    // "p" picks the picture, "n" Ctrl+Return. Expected: the types of the
    // messages in order, and the text of the text message.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QString>("text");
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("two paragraphs") << QStringList{"t:one", "n", "t:two"} << QList<int>{11}
                                    << QStringLiteral("one\ntwo\n");
    // In a paragraph with an emoji the line feed follows the text before the emoji, and none is
    // added at the end. The blank in front of the second "word" comes with the picked emoji.
    QTest::newRow("word, emoji, word") << QStringList{"t:word", "e:F09F9880", "t:word"} << QList<int>{11}
                                       << QStringLiteral("word\n") + grin + QStringLiteral(" word");
    // Pictures come out ahead of the text whatever their place in the input, and the text on both
    // sides is joined into one message. The paragraph that held just the picture leaves no empty
    // line behind.
    QTest::newRow("picture between paragraphs") << QStringList{"t:one", "n", "p", "n", "t:two"}
                                                << QList<int>{13, 11} << QStringLiteral("one\ntwo\n");
    // Each picture becomes a message of its own, while text is gathered into one; without text
    // there is no text message at all.
    QTest::newRow("pictures only") << QStringList{"p", "p"} << QList<int>{13, 13} << QString();
    QTest::newRow("empty input") << QStringList{} << QList<int>{} << QString();
    // Blanks say nothing: they go out no more than an empty input does.
    QTest::newRow("two blanks") << QStringList{"t:  "} << QList<int>{} << QString();
    QTest::newRow("blank paragraphs") << QStringList{"t: ", "n", "t:\t", "n"} << QList<int>{} << QString();
    // The blanks around the picture are dropped, so no text message of mere spaces accompanies it.
    QTest::newRow("picture and blanks") << QStringList{"t:  ", "p", "t: "} << QList<int>{13} << QString();
}

// Checks how the input is split into messages by calling the conversion directly, without a send.
// Rows that give no message then press Return to see that nothing goes out either.
void tst_TextEditWidget::documentWalk()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, types);
    QFETCH(QString, text);
    m_widget->setUserId(qint64(kPeerUid));
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1String("t:")))
            typeInto(step.mid(2));
        else if (step.startsWith(QLatin1String("e:")))
            m_widget->slotlExpression(emojiFile(step.mid(2)), step.mid(2));
        else if (step == QLatin1String("p"))
            m_widget->slotImgSelected(m_picture);
        else if (step == QLatin1String("n"))
            QTest::keyClick(m_widget->inputEdit(), Qt::Key_Return, Qt::ControlModifier);
    }
    QList<MessageDef::Message> list;
    QString error;
    // Returning true with an empty list is the expected result for an empty or blank input, so
    // emptiness is not reported as an error.
    QVERIFY(m_widget->convertEditContentToMsgList(list, error));
    QVERIFY(error.isEmpty());
    QList<int> gotTypes;
    QSet<qint64> ids;
    for (const MessageDef::Message &m : list) {
        gotTypes << m.dataType;
        // The ids are collected in a set so that a duplicate makes it smaller than the list. They
        // must differ, because an answer is matched to its pending message by id.
        ids.insert(m.svrmsgid);
        QCOMPARE(m.fromId, qint64(kOwnUid));
        QCOMPARE(m.toId, qint64(kPeerUid));
        QCOMPARE(m.status, 4);
        if (m.dataType == 13) {
            QCOMPARE(m.content.image.localUrl, m_picture);
            QCOMPARE(m.content.image.displayName, QString::number(kOwnUid) + QStringLiteral("分享的图片"));
        } else {
            QCOMPARE(m.content.text, text);
        }
    }
    QCOMPARE(gotTypes, types);
    QCOMPARE(ids.size(), list.size());

    // An empty input sends nothing but is cleared all the same.
    if (list.isEmpty()) {
        QTest::keyClick(m_widget->inputEdit(), Qt::Key_Return);
        QTest::qWait(kQuietMs);
        QCOMPARE(m_peer->frames(-1, 20001).size(), m_framesBefore);
        QVERIFY(m_widget->pendingSends().isEmpty());
    }
}

void tst_TextEditWidget::lengthLimit_data()
{
    QTest::addColumn<int>("typed");
    QTest::addColumn<bool>("withPicture");
    QTest::addColumn<bool>("sent");
    // The limit counts the added line feed and must stay below 2000: 1998 typed make 1999 and go
    // out, 1999 typed make 2000 and are refused.
    QTest::newRow("1998 typed, 1999 with the line feed") << 1998 << false << true;
    QTest::newRow("1999 typed reach 2000") << 1999 << false << false;
    QTest::newRow("1999 typed, the picture stays too") << 1999 << true << false;
}

// Tries both sides of the limit at the moment of sending. A refused message must leave the input
// as it was, so that the user can shorten it and try again.
void tst_TextEditWidget::lengthLimit()
{
    QFETCH(int, typed);
    QFETCH(bool, withPicture);
    QFETCH(bool, sent);
    armSendReplies({9200000 + typed});
    m_widget->setUserId(qint64(kPeerUid));
    if (withPicture)
        m_widget->slotImgSelected(m_picture);
    QString text;
    for (int i = 0; i < typed; ++i)
        text += QLatin1Char('a' + i % 26);
    // Typing all of it key by key holds the event loop long enough for the
    // link to miss its heartbeats; the last characters are typed.
    m_widget->inputEdit()->insertPlainText(text.left(typed - 8));
    typeInto(text.right(8));
    QTest::keyClick(m_widget->inputEdit(), Qt::Key_Return);
    if (sent) {
        const QList<SentBody> bodies = sentBodies(1);
        QCOMPARE(bodies.size(), 1);
        QCOMPARE(bodies.first().content.text, text + QLatin1Char('\n'));
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(m_widget->inputEdit()->toPlainText().isEmpty());
    } else {
        QCOMPARE(m_boxes, QStringList{QStringLiteral("系统提示|发送消息字符超过2000，请重新输入！")});
        QTest::qWait(kQuietMs);
        QCOMPARE(m_peer->frames(-1, 20001).size(), m_framesBefore);
        QVERIFY(m_widget->pendingSends().isEmpty());
        // The picture stands in the plain text as one object replacement character. It is taken
        // out so that the same comparison serves the rows with and without a picture.
        QCOMPARE(m_widget->inputEdit()->toPlainText().remove(QChar::ObjectReplacementCharacter), text);
    }
}

void tst_TextEditWidget::modifiedReturn_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("sends");
    QTest::newRow("Shift+Return sends") << int(Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl+Return adds a paragraph") << int(Qt::ControlModifier) << false;
}

void tst_TextEditWidget::modifiedReturn()
{
    QFETCH(int, modifiers);
    QFETCH(bool, sends);
    // Keeps the server ids of the rows apart while staying in the 9300000 range: Shift is 33554432
    // and gives 9300432, Ctrl is 67108864 and gives 9300864.
    armSendReplies({9300000 + modifiers % 1000});
    m_widget->setUserId(qint64(kPeerUid));
    typeInto(QStringLiteral("word"));
    // Counted after typing and before the key, so that a larger count afterwards can only come
    // from the Return.
    const int blocks = m_widget->inputEdit()->document()->blockCount();
    QTest::keyClick(m_widget->inputEdit(), Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
    if (sends) {
        QCOMPARE(sentBodies(1).size(), 1);
        QVERIFY(m_widget->inputEdit()->toPlainText().isEmpty());
    } else {
        QVERIFY(m_widget->inputEdit()->document()->blockCount() > blocks);
        QCOMPARE(m_widget->inputEdit()->document()->firstBlock().text(), QStringLiteral("word"));
        QTest::qWait(kQuietMs);
        QCOMPARE(m_peer->frames(-1, 20001).size(), m_framesBefore);
    }
}

// Follows a picture from the input through the upload and the message frame to the history, and
// checks that its bubble moves from the client id to the server's id.
void tst_TextEditWidget::pictureIsUploadedAndItsFrameTakesTheServerId()
{
    const qint64 serverId = 9700001;
    armSendReplies({serverId});
    // Throws away output left by earlier uploads; otherwise the count of "REC " below would
    // include them.
    m_fileServer.readAllStandardOutput();
    m_widget->setUserId(qint64(kPeerUid));
    m_widget->slotImgSelected(m_picture);
    QTest::keyClick(m_widget->inputEdit(), Qt::Key_Return);
    QCOMPARE(m_widget->pendingSends().size(), 1);
    // A copy and not a reference, because the pending list loses this entry once the server
    // confirms it while the client id is still needed below.
    const MessageDef::Message pending = m_widget->pendingSends().first();
    // The view shows a copy of its own, the upload takes the chosen file.
    QVERIFY(m_widget->textBrowser()->bodyFrame(pending.svrmsgid));

    const QList<SentBody> bodies = sentBodies(1);
    QCOMPARE(bodies.size(), 1);
    QCOMPARE(bodies.first().type, 13);
    // The frame names the uploaded file by its remote path and not by the local one, so the
    // message can go out only after the upload has been answered.
    QCOMPARE(bodies.first().content.image.remoteUrl, QStringLiteral("/data/im_server/filesave/2026/12/voice.wav"));
    QByteArray uploads = m_fileServer.readAllStandardOutput();
    QCOMPARE(uploads.count("REC "), 1);
    // The 4 skips the "REC " marker, so that what remains parses as JSON.
    const QJsonObject upload = QJsonDocument::fromJson(uploads.mid(uploads.indexOf("REC ") + 4)).object();
    QFile chosen(m_picture);
    QVERIFY(chosen.open(QIODevice::ReadOnly));
    // Forty base64 characters stand for the first 30 bytes of the file. In a PNG these cover the
    // signature and the header with width and height, enough to tell the chosen file from a
    // different format or size.
    QVERIFY(QJsonDocument(upload).toJson().contains(chosen.readAll().toBase64().left(40)));

    QTRY_VERIFY_WITH_TIMEOUT(m_widget->shownMessages().contains(serverId), kEventTimeoutMs);
    QVERIFY(m_widget->textBrowser()->bodyFrame(serverId));
    // The old id must be gone from the view. If it stayed, the picture would be drawn twice or a
    // later lookup would find the wrong bubble.
    QVERIFY(!m_widget->textBrowser()->bodyFrame(pending.svrmsgid));
    QCOMPARE(sqlite(QStringLiteral("SELECT dataType, remoteUrl FROM history_table WHERE svrmsgid = %1").arg(serverId)),
             QStringLiteral("13|/data/im_server/filesave/2026/12/voice.wav"));
}

void tst_TextEditWidget::replyForAnUnknownIdChangesNothing()
{
    m_widget->setUserId(qint64(kPeerUid));
    QSignalSpy sent(m_widget, &TextEditWidget::signalSendMsgSuccess);
    ProcessMsgResponse response;
    MsgResponse result;
    result.svrmsgid = 9400001;
    result.msgtime = 1765000000;
    response.msg_response << result;
    MessageDef::Message message;
    message.svrmsgid = 1234;
    message.dataType = 11;
    // Called directly, without the peer. Nothing has been typed in this widget, so neither the
    // request number 4242 nor the message id 1234 belongs to a send of its own, and the result
    // must be ignored although it looks like a success.
    m_widget->onMsgPushResponse(4242, response, message);
    QVERIFY(sent.isEmpty());
    QVERIFY(m_widget->shownMessages().isEmpty());
    QVERIFY(m_widget->shownRecords().isEmpty());
    QVERIFY(!m_widget->textBrowser()->hasMessage(9400001));
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*) FROM history_table WHERE svrmsgid = 9400001")), QStringLiteral("0"));
}

// The server's refusal is shown to the user with its reason. The message stays in the pending list
// and does not join the confirmed records, and no success is signalled.
void tst_TextEditWidget::failedSendKeepsTheMessagePending()
{
    QJsonArray replies{QJsonObject{{"message", "QuoteProto.ProcessMsgResponse"},
                                   {"text", "ret { err_code: 7 err_msg: \"busy\" }"}}};
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "queue"}, {"cmd", 20001}, {"replies", replies}}, kEventTimeoutMs));
    m_widget->setUserId(qint64(kPeerUid));
    QSignalSpy sent(m_widget, &TextEditWidget::signalSendMsgSuccess);
    typeInto(QStringLiteral("word"));
    QTest::keyClick(m_widget->inputEdit(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, kEventTimeoutMs);
    QCOMPARE(m_boxes.first(), QStringLiteral("系统提示|消息发送失败：busy"));
    QCOMPARE(m_widget->pendingSends().size(), 1);
    QCOMPARE(m_widget->pendingSends().first().status, 4);
    QVERIFY(sent.isEmpty());
    QVERIFY(m_widget->shownRecords().isEmpty());
}

void tst_TextEditWidget::failedMessageIsMarked_data()
{
    QTest::addColumn<int>("dataType");
    QTest::addColumn<QString>("upload");
    QTest::addColumn<QString>("reply"); // the server's answer; none for a failed upload
    QTest::addColumn<QString>("box");
    // The reply stays empty because a message whose upload failed never reaches the server, so a
    // queued answer would be left over for a later send.
    QTest::newRow("picture upload refused") << 13 << "s500" << QString()
                                            << QStringLiteral("系统提示|消息发送失败：图片上传失败");
    QTest::newRow("text refused with the server's reason")
        << 11 << "ok" << QStringLiteral("ret { err_code: -1 err_msg: \"not served\" }")
        << QStringLiteral("系统提示|消息发送失败：not served");
}

// A message that did not go out says so beside its bubble, and the box says
// what failed.
void tst_TextEditWidget::failedMessageIsMarked()
{
    QFETCH(int, dataType);
    QFETCH(QString, upload);
    QFETCH(QString, reply);
    QFETCH(QString, box);
    setUpload(upload);
    // Nothing is queued for the upload row, as a reply there would find no request to answer.
    if (!reply.isEmpty())
        queueReplies(20001, {QJsonObject{{"message", "QuoteProto.ProcessMsgResponse"}, {"text", reply}}});
    m_widget->setUserId(qint64(kPeerUid));
    if (dataType == 13)
        m_widget->slotImgSelected(m_picture);
    else
        typeInto(QStringLiteral("word"));
    QTest::keyClick(m_widget->inputEdit(), Qt::Key_Return);
    QCOMPARE(m_widget->pendingSends().size(), 1);
    const qint64 clientId = m_widget->pendingSends().first().svrmsgid;
    // Checked directly after Return, before the event loop can deliver an outcome: at this point
    // the bubble says sending and not failed.
    QVERIFY(!m_widget->textBrowser()->isMarkedSendFailed(clientId));
    QVERIFY(m_widget->textBrowser()->isMarkedSending(clientId));
    QVERIFY(m_widget->textBrowser()->toPlainText().contains(Imx::TextBrowser::sendingText()));
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes, QStringList{box}, kEventTimeoutMs);
    QVERIFY(m_widget->textBrowser()->isMarkedSendFailed(clientId));
    QVERIFY(!m_widget->textBrowser()->isMarkedSending(clientId));
    QVERIFY(!m_widget->textBrowser()->toPlainText().contains(Imx::TextBrowser::sendingText()));
    // Counted in the visible text as well, so that a failure line drawn twice would be noticed,
    // which the mark alone can't show.
    QCOMPARE(m_widget->textBrowser()->toPlainText().count(Imx::TextBrowser::sendFailedText()), 1);
    QCOMPARE(m_widget->pendingSends().size(), 1);
    QVERIFY(m_widget->shownRecords().isEmpty());
    // Its one answer came: leaving the view leaves nothing waiting for it.
    m_widget->afterDeactive();
    QVERIFY(m_widget->pendingSends().isEmpty());
    // A send still waiting for its answer when the view is left would be counted here. This one
    // has already failed, so the count must be zero.
    QCOMPARE(m_widget->detachedSendCount(), 0);
    setUpload(QStringLiteral("ok"));
}

void tst_TextEditWidget::unconfirmedSendIsSettledByTheNextPage_data()
{
    QTest::addColumn<bool>("serverHasIt");
    QTest::addColumn<bool>("onScreen");
    // Two questions are crossed: whether the server had taken the text, and whether the boxes are
    // recorded by the hook or really opened on screen.
    QTest::newRow("the page holds it") << true << false;
    QTest::newRow("the page does not") << false << false;
    QTest::newRow("the page holds it, boxes on screen") << true << true;
    QTest::newRow("the page does not, boxes on screen") << false << true;
}

// The server takes a text but its answer does not come in time: the text
// is not confirmed, the box says so, and the newest page asked at once
// settles it: the server's message (its mark gone, one row in chat.db, drawn
// once) when the page holds its client id, failed when it does not. The box
// then says what the bubble says: it goes, or says that the send failed.
void tst_TextEditWidget::unconfirmedSendIsSettledByTheNextPage()
{
    QFETCH(bool, serverHasIt);
    QFETCH(bool, onScreen);
    const QString unconfirmedBox = QStringLiteral("消息发送未确认：服务器未按时应答，未确认是否送达");
    const QString failedBox = TextEditWidget::unconfirmedFailedText();
    // Runs on any way out, including the early return and a failed check. It closes boxes still on
    // screen and installs the recording hook again, without which later tests would open real
    // boxes and find m_boxes empty.
    auto hookBack = qScopeGuard([this] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (qobject_cast<CustomMsgBox *>(window))
                window->close();
        }
        Imx::FailureBox::setTestHook([this](const QString &title, const QString &text) {
            m_boxes << title + QLatin1Char('|') + text;
        });
    });
    // Without a hook FailureBox opens real windows, so these rows ask isShowing instead of reading
    // m_boxes.
    if (onScreen)
        Imx::FailureBox::setTestHook({});
    const QJsonObject emptyPage{{"message", "QuoteProto.GetMsgResponse"},
                                {"text", QStringLiteral("ret { err_code: 0 } totalnum: 0 msgdata { requid: %1 }").arg(kPeerUid)}};
    queueReplies(20002, {emptyPage});
    enter();
    // The page asked for on entering has to be finished first. Otherwise the page queued further
    // down could answer that request and not the one made after the timeout.
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
    // Leaves the send without a reply message, so that it runs into the reply timeout shortened
    // below.
    queueReplies(20001, {QJsonArray()});
    IMMsgManager::instance()->setReplyTimeoutForTest(1500);
    // The timeout belongs to a singleton shared by all tests, so it is put back by a guard even if
    // a check fails halfway.
    auto restore = qScopeGuard([] { IMMsgManager::instance()->setReplyTimeoutForTest(IMMsgManager::kReplyTimeoutMs); });
    typeInto(QStringLiteral("unsure word"));
    QTest::keyClick(m_widget->inputEdit(), Qt::Key_Return);
    const qint64 clientId = m_widget->pendingSends().first().svrmsgid;
    const qint64 serverId = serverHasIt ? 9840001 : 9840002;
    // The record carries the client id in climsgid, which is what ties the server's copy to the
    // unconfirmed bubble. In msg, \n is the protobuf tag 0x0A for field 1 with a length, and octal
    // 013 is 11, the length of "unsure word".
    const QString held = serverHasIt ? QStringLiteral(" detail_data { svr_msg_type: 0 cli_msg_type: 11 msg: \"\\n\\013unsure word\" "
                                                      "climsgid: %1 fromuid: %2 svrmsgid: %3 msgtime: 1765000000 status: 0 }")
                                           .arg(clientId).arg(kOwnUid).arg(serverId)
                                     : QString();
    // Queued after the send because the record needs the client id, and before the 1500 ms run
    // out, since the timeout is what makes the client ask for this page.
    queueReplies(20002, {QJsonObject{{"message", "QuoteProto.GetMsgResponse"},
                                     {"text", QStringLiteral("ret { err_code: 0 } totalnum: 1 msgdata { requid: %1%2 }")
                                                  .arg(kPeerUid).arg(held)}}});
    if (!onScreen) {
        // The page may settle it right after.
        QTRY_VERIFY_WITH_TIMEOUT(!m_boxes.isEmpty(), kEventTimeoutMs);
        // Looks at the first box alone, because a failure box may already have followed it by the
        // time the wait returns.
        QCOMPARE(m_boxes.first(), QStringLiteral("系统提示|") + unconfirmedBox);
    }
    Imx::TextBrowser *browser = m_widget->textBrowser();
    if (onScreen) {
        if (serverHasIt) {
            QTRY_VERIFY_WITH_TIMEOUT(m_widget->shownMessages().contains(serverId), kEventTimeoutMs);
            // A box asked for opens on the next pass of the event loop.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QVERIFY(!Imx::FailureBox::isShowing(unconfirmedBox));
            QVERIFY(!Imx::FailureBox::isShowing(failedBox));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(browser->isMarkedSendFailed(clientId), kEventTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(Imx::FailureBox::isShowing(failedBox), kEventTimeoutMs);
            QVERIFY(!Imx::FailureBox::isShowing(unconfirmedBox));
        }
        // The database, the visible text and the list of boxes are checked in the rows with the
        // hook. Here the question is just which box is left on screen.
        return;
    }
    if (serverHasIt) {
        QTRY_VERIFY_WITH_TIMEOUT(m_widget->shownMessages().contains(serverId), kEventTimeoutMs);
        QVERIFY(!browser->isMarkedSendUnconfirmed(clientId));
        QVERIFY(!browser->isMarkedSendFailed(clientId));
        QVERIFY(!browser->toPlainText().contains(Imx::TextBrowser::sendUnconfirmedText()));
        QCOMPARE(browser->toPlainText().count(QStringLiteral("unsure word")), 1);
        // Asks for both ids at once: the single line "9840001|0" proves that the message was
        // stored under the server's id and that no row is left under the client's. ifnull makes a
        // row without a status read as 0.
        QCOMPARE(sqlite(QStringLiteral("SELECT svrmsgid, ifnull(status, 0) FROM history_table WHERE svrmsgid IN (%1, %2)")
                            .arg(clientId).arg(serverId)),
                 QStringLiteral("%1|0").arg(serverId));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(browser->isMarkedSendFailed(clientId), kEventTimeoutMs);
        QVERIFY(!browser->isMarkedSendUnconfirmed(clientId));
        QCOMPARE(browser->toPlainText().count(Imx::TextBrowser::sendFailedText()), 1);
        // The reverse case: the row stays under the client id with status -1, ready to be sent
        // again, and none exists under the server's id.
        QCOMPARE(sqlite(QStringLiteral("SELECT svrmsgid, ifnull(status, 0) FROM history_table WHERE svrmsgid IN (%1, %2)")
                            .arg(clientId).arg(serverId)),
                 QStringLiteral("%1|-1").arg(clientId));
    }
    const QStringList told{QStringLiteral("系统提示|") + unconfirmedBox};
    // The unconfirmed box comes first in both cases. The failure box is added after it only when
    // the page did not hold the message.
    QCOMPARE(m_boxes, serverHasIt ? told : told + QStringList{QStringLiteral("系统提示|") + failedBox});
}

void tst_TextEditWidget::failedMessageIsKeptAndSentAgain_data()
{
    // Reuses the two ways to fail, a refused upload and a refused text. The table also has the box
    // column, which this test does not fetch.
    failedMessageIsMarked_data();
}

// The failed message is kept in the history with its state; the view drawn
// anew (a reconnect) shows it failed again, and sending it again takes the
// server's id, its kept row goes and the view says nothing more about it.
void tst_TextEditWidget::failedMessageIsKeptAndSentAgain()
{
    QFETCH(int, dataType);
    QFETCH(QString, upload);
    QFETCH(QString, reply);
    setUpload(upload);
    if (!reply.isEmpty())
        queueReplies(20001, {QJsonObject{{"message", "QuoteProto.ProcessMsgResponse"}, {"text", reply}}});
    enter();
    if (dataType == 13)
        m_widget->slotImgSelected(m_picture);
    else
        typeInto(QStringLiteral("word again"));
    QTest::keyClick(m_widget->inputEdit(), Qt::Key_Return);
    const qint64 clientId = m_widget->pendingSends().first().svrmsgid;
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, kEventTimeoutMs);
    // The failed message is stored under its client id, as it never got one from the server. That
    // id is what resendFailed is given later.
    QCOMPARE(sqlite(QStringLiteral("SELECT status, dataType FROM history_table WHERE svrmsgid = %1").arg(clientId)),
             QStringLiteral("-1|%1").arg(dataType));

    // Drawn anew, as after a reconnect: the kept message is shown failed
    // below the newest page.
    setUpload(QStringLiteral("ok"));
    // An empty page from the server means that whatever the view shows next can only come from the
    // kept row in the history.
    queueReplies(20002, {QJsonObject{{"message", "QuoteProto.GetMsgResponse"},
                                     {"text", QStringLiteral("ret { err_code: 0 } totalnum: 0 msgdata { requid: %1 }")
                                                  .arg(kPeerUid)}}});
    enter();
    QTRY_VERIFY_WITH_TIMEOUT(m_widget->textBrowser()->isMarkedSendFailed(clientId), kEventTimeoutMs);
    QCOMPARE(m_widget->textBrowser()->toPlainText().count(Imx::TextBrowser::sendFailedText()), 1);

    const qint64 serverId = 9820000 + dataType;
    armSendReplies({serverId});
    // Counted here and not taken from m_framesBefore, because the refused text of this row has
    // already reached the peer once while the refused picture has not.
    const int sentBefore = m_peer->frames(-1, 20001).size();
    m_widget->resendFailed(clientId);
    QVERIFY(m_widget->textBrowser()->isMarkedSending(clientId));
    QTRY_VERIFY_WITH_TIMEOUT(m_widget->shownMessages().contains(serverId), kEventTimeoutMs);
    QVERIFY(!m_widget->textBrowser()->isMarkedSendFailed(serverId));
    QVERIFY(!m_widget->textBrowser()->isMarkedSending(serverId));
    // Sent again means sent: its sending line goes as after a first send.
    QVERIFY(!m_widget->textBrowser()->isMarkedSending(clientId));
    QVERIFY(!m_widget->textBrowser()->toPlainText().contains(Imx::TextBrowser::sendingText()));
    QVERIFY(!m_widget->textBrowser()->toPlainText().contains(Imx::TextBrowser::sendFailedText()));
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*) FROM history_table WHERE status = -1")), QStringLiteral("0"));
    QCOMPARE(sqlite(QStringLiteral("SELECT dataType FROM history_table WHERE svrmsgid = %1").arg(serverId)),
             QString::number(dataType));
    // Once: a second click finds nothing failed to send.
    m_widget->resendFailed(clientId);
    QTest::qWait(kQuietMs);
    // Exactly one more frame, although resendFailed was called twice with the same id.
    QCOMPARE(m_peer->frames(-1, 20001).size(), sentBefore + 1);
    QCOMPARE(m_boxes.size(), 1);
}

// A message too long to draw whole is read in its own window; once Escape
// closes it, the keys are in the input again, where the user types on.
void tst_TextEditWidget::keysGoBackToTheInputAfterTheFullText()
{
    // Choosing a contact enables the input, which starts disabled. A disabled widget can't take
    // the focus, so the last check would not be possible without this.
    m_widget->setUserId(qint64(kPeerUid));
    MessageDef::Message message;
    message.svrmsgid = 9850001;
    message.dataType = 11;
    message.incoming = 1;
    message.fromId = qint64(kPeerUid);
    message.toId = qint64(kOwnUid);
    message.msgtime = 1765000000;
    // Forty thousand characters, far more than a bubble draws whole, so the message gets the
    // separate window.
    message.content.text = QString(40000, QChar(0x4E2D));
    m_widget->textBrowser()->addMessage(message, true);
    m_widget->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_widget));
    // As a click on the message's link leaves it.
    m_widget->textBrowser()->setFocus(Qt::MouseFocusReason);
    // The guarded pointer turns null when the window is deleted. The wait after Escape relies on
    // that, so it checks that closing also destroys the window.
    QPointer<QWidget> window = m_widget->textBrowser()->showFullText(message.svrmsgid);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    // An active window may not have placed its focus yet, and the Escape below goes to whichever
    // widget holds it.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && window->isAncestorOf(QApplication::focusWidget()), 60000);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 60000);
    // The window manager gives the chat its keys back.
    m_widget->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_widget));
    QTRY_VERIFY_WITH_TIMEOUT(m_widget->inputEdit()->hasFocus(), 60000);
}

// What was typed and pasted but not sent goes with its conversation: shown
// again when the same peer is (a reconnect picks it anew), with its pasted
// picture file kept; another peer's input starts empty.
void tst_TextEditWidget::draftStaysWithItsConversation()
{
    enter();
    typeInto(QStringLiteral("half a thought"));
    QImage pictureData(40, 30, QImage::Format_RGB32);
    pictureData.fill(Qt::darkCyan);
    auto *data = new QMimeData;
    data->setImageData(pictureData);
    pasteInto(data);
    QCOMPARE(m_widget->inputEdit()->tempPictures().size(), 1);
    // The path is noted now because the set is emptied when the conversation changes, while the
    // file must stay for the draft.
    const QString pasted = *m_widget->inputEdit()->tempPictures().cbegin();

    // This uid is 770012, another conversation and not a contact. Changing to it must put the
    // draft away without deleting the file the draft still refers to.
    m_widget->setUserId(qint64(kPeerUid) + 1);
    QVERIFY(m_widget->inputEdit()->toPlainText().trimmed().isEmpty());
    QVERIFY(m_widget->inputEdit()->tempPictures().isEmpty());
    QVERIFY(QFile::exists(pasted));

    enter();
    QVERIFY(m_widget->inputEdit()->toPlainText().contains(QStringLiteral("half a thought")));
    QCOMPARE(m_widget->inputEdit()->tempPictures(), QSet<QString>{pasted});
    // The picture is referenced in the document by its file path, so a restored draft shows it
    // only as long as that file exists.
    QVERIFY(m_widget->inputEdit()->toHtml().contains(pasted));
    m_widget->inputEdit()->clear();
    // Clearing the text does not do this job: the pasted files are removed by their own call, as
    // the check after it confirms.
    m_widget->inputEdit()->removeTempPictures();
    QVERIFY(!QFile::exists(pasted));
}

void tst_TextEditWidget::outcomeAfterReentryIsDrawn_data()
{
    QTest::addColumn<QString>("upload"); // held until the conversation is shown again
    QTest::addColumn<qint64>("serverId");
    QTest::addColumn<bool>("delivered");
    // The "gate_" modes hold the upload until the release file exists, then answer like the mode
    // behind the prefix.
    QTest::newRow("confirmed after re-entry") << "gate_ok" << qint64(9830001) << true;
    QTest::newRow("upload fails after re-entry") << "gate_s500" << qint64(9830002) << false;
}

// A picture still uploading when the conversation is left and shown again:
// the newest page came before the server had it, so its outcome is drawn in
// the view that shows the conversation now.
void tst_TextEditWidget::outcomeAfterReentryIsDrawn()
{
    QFETCH(QString, upload);
    QFETCH(qint64, serverId);
    QFETCH(bool, delivered);
    const QString release = m_served + QStringLiteral("/release");
    // A file left by an earlier row would open the gate at once, and the upload could end before
    // the view is entered again.
    QFile::remove(release);
    setUpload(upload);
    const QJsonObject emptyPage{
        {"message", "QuoteProto.GetMsgResponse"},
        {"text", QStringLiteral("ret { err_code: 0 } totalnum: 0 msgdata { requid: %1 }").arg(kPeerUid)}};
    // Two pages, one for each call of enter(). Both are empty because the server does not have the
    // picture while its upload is held.
    queueReplies(20002, {emptyPage, emptyPage});
    if (delivered)
        armSendReplies({serverId});
    enter();
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
    m_widget->slotImgSelected(m_picture);
    QTest::keyClick(m_widget->inputEdit(), Qt::Key_Return);
    QCOMPARE(m_widget->pendingSends().size(), 1);
    const qint64 clientId = m_widget->pendingSends().first().svrmsgid;

    enter();
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
    // The fresh view was drawn from an empty page and does not show the picture. This is what
    // makes the later checks meaningful: the outcome has to add the bubble itself.
    QVERIFY(!m_widget->textBrowser()->hasMessage(clientId));
    QFile gate(release);
    // Creating the file is the whole signal; nothing is written into it.
    QVERIFY(gate.open(QIODevice::WriteOnly));
    gate.close();

    if (delivered) {
        QTRY_VERIFY_WITH_TIMEOUT(m_widget->shownMessages().contains(serverId), kEventTimeoutMs);
        QVERIFY(m_widget->textBrowser()->bodyFrame(serverId));
        QCOMPARE(m_widget->shownRecords().last().svrmsgid, serverId);
        QCOMPARE(sqlite(QStringLiteral("SELECT dataType, toId FROM history_table WHERE svrmsgid = %1").arg(serverId)),
                 QStringLiteral("13|%1").arg(kPeerUid));
        QVERIFY(m_boxes.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes, QStringList{QStringLiteral("系统提示|消息发送失败：图片上传失败")},
                                  kEventTimeoutMs);
        QVERIFY(m_widget->textBrowser()->isMarkedSendFailed(clientId));
        // A failed message is drawn in the view but is not among the messages shown as confirmed.
        QVERIFY(!m_widget->shownMessages().contains(clientId));
    }
    QCOMPARE(m_widget->detachedSendCount(), 0);
    QFile::remove(release);
    setUpload(QStringLiteral("ok"));
}

void tst_TextEditWidget::sendOutlivesLeavingTheView_data()
{
    QTest::addColumn<int>("dataType");
    QTest::addColumn<QString>("upload"); // the file server's answer, held until the view is left
    // Both ways of leaving are tried because they differ for the widget: after a switch it shows
    // another conversation, after a plain close it still holds the same peer's id.
    QTest::addColumn<bool>("switchPeer"); // else the window is closed
    QTest::addColumn<qint64>("serverId");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("picture, peer switched") << 13 << "gate_ok" << true << qint64(9800001) << true;
    QTest::newRow("picture, window closed") << 13 << "gate_ok" << false << qint64(9800002) << true;
    QTest::newRow("picture upload fails after a switch") << 13 << "gate_s500" << true << qint64(9800003) << false;
    // A text has no upload, so the gate plays no part here; the view is simply left before the
    // server's answer is handled.
    QTest::newRow("text confirmed after closing") << 11 << "ok" << false << qint64(9800004) << true;
}

// What the user sent either goes out and is kept in the history, or is
// reported as failed; the view left behind is not touched.
void tst_TextEditWidget::sendOutlivesLeavingTheView()
{
    QFETCH(int, dataType);
    QFETCH(QString, upload);
    QFETCH(bool, switchPeer);
    QFETCH(qint64, serverId);
    QFETCH(bool, delivered);
    const QString release = m_served + QStringLiteral("/release");
    QFile::remove(release);
    IMHttpRequest::instance()->setAddress(QStringLiteral("http://127.0.0.1:%1/up/%2").arg(m_filePort).arg(upload),
                                          QStringLiteral("http://127.0.0.1:%1/down/ok").arg(m_filePort));
    armSendReplies({serverId});
    m_widget->setUserId(qint64(kPeerUid));
    // Connected to the widget that is left, since the success signal is still expected from it
    // afterwards.
    QSignalSpy sent(m_widget, &TextEditWidget::signalSendMsgSuccess);
    if (dataType == 13) {
        m_widget->slotImgSelected(m_picture);
    } else {
        typeInto(QStringLiteral("bye"));
    }
    QTest::keyClick(m_widget->inputEdit(), Qt::Key_Return);
    QCOMPARE(m_widget->pendingSends().size(), 1);

    // Left before the server could answer.
    if (switchPeer)
        m_widget->setUserId(qint64(kStrangerUid));
    // Called in both cases, so the send has to go on without an active view.
    m_widget->afterDeactive();
    QFile gate(release);
    QVERIFY(gate.open(QIODevice::WriteOnly));
    gate.close();

    if (delivered) {
        const QList<SentBody> bodies = sentBodies(1);
        QCOMPARE(bodies.size(), 1);
        QCOMPARE(bodies.first().type, dataType);
        // The addressee is the one chosen when Return was pressed. After the switch the widget's
        // current peer is kStrangerUid, which must not end up in the frame.
        QCOMPARE(bodies.first().touids, QList<quint64>{kPeerUid});
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, kEventTimeoutMs);
        QCOMPARE(sent.first().at(0).toULongLong(), kPeerUid);
        QCOMPARE(sqlite(QStringLiteral("SELECT dataType, toId FROM history_table WHERE svrmsgid = %1").arg(serverId)),
                 QStringLiteral("%1|%2").arg(dataType).arg(kPeerUid));
        QVERIFY(m_boxes.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, kEventTimeoutMs);
        QVERIFY2(m_boxes.first().startsWith(QStringLiteral("系统提示|消息发送失败：")), qPrintable(m_boxes.first()));
        QTest::qWait(kQuietMs);
        QCOMPARE(m_peer->frames(-1, 20001).size(), m_framesBefore);
        QVERIFY(sent.isEmpty());
        // The reply armed for it must not answer the next test.
        QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "queue"}, {"cmd", 20001}, {"replies", QJsonArray()}},
                                       kEventTimeoutMs));
    }
    QCOMPARE(m_widget->detachedSendCount(), 0);
    // Although the send was confirmed, the abandoned view must not gain a bubble or a record, not
    // even when it still holds the same peer's id.
    QVERIFY(!m_widget->shownMessages().contains(serverId));
    QVERIFY(!m_widget->textBrowser()->hasMessage(serverId));
    QFile::remove(release);
    IMHttpRequest::instance()->setAddress(QStringLiteral("http://127.0.0.1:%1/up/ok").arg(m_filePort),
                                          QStringLiteral("http://127.0.0.1:%1/down/ok").arg(m_filePort));
}

void tst_TextEditWidget::pastedPictureIsRemovedAfterItsUpload_data()
{
    QTest::addColumn<QString>("upload");
    QTest::addColumn<qint64>("serverId");
    QTest::newRow("uploaded and sent") << "ok" << qint64(9810001);
    QTest::newRow("upload failed") << "s500" << qint64(9810002);
}

// A pasted picture is written as a file of its own, scaled down to the
// named maximum, uploaded and then removed; the history keeps the view's
// copy.
void tst_TextEditWidget::pastedPictureIsRemovedAfterItsUpload()
{
    QFETCH(QString, upload);
    QFETCH(qint64, serverId);
    IMHttpRequest::instance()->setAddress(QStringLiteral("http://127.0.0.1:%1/up/%2").arg(m_filePort).arg(upload),
                                          QStringLiteral("http://127.0.0.1:%1/down/ok").arg(m_filePort));
    armSendReplies({serverId});
    m_widget->setUserId(qint64(kPeerUid));
    // Four times as wide as high, so the longer side is cut to kMaxPictureSide and the height must
    // become a quarter of that if the proportions are kept.
    QImage big(4000, 1000, QImage::Format_RGB32);
    big.fill(Qt::darkGreen);
    auto *data = new QMimeData;
    data->setImageData(big);
    pasteInto(data);
    QCOMPARE(m_widget->inputEdit()->tempPictures().size(), 1);
    // Noted before Return, because the input then gives up its list of pasted files and the path
    // could no longer be asked for.
    const QString pasted = *m_widget->inputEdit()->tempPictures().cbegin();
    QCOMPARE(QImage(pasted).size(), QSize(Imx::TextEdit::kMaxPictureSide, Imx::TextEdit::kMaxPictureSide / 4));
    m_fileServer.readAllStandardOutput();

    QTest::keyClick(m_widget->inputEdit(), Qt::Key_Return);
    // From here on the send is responsible for the file and not the input, so clearing the input
    // can't delete a picture that is still being uploaded.
    QVERIFY(m_widget->inputEdit()->tempPictures().isEmpty());
    if (upload == QLatin1String("ok")) {
        QCOMPARE(sentBodies(1).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_widget->shownMessages().contains(serverId), kEventTimeoutMs);
        const QString kept = sqlite(QStringLiteral("SELECT localUrl FROM history_table WHERE svrmsgid = %1").arg(serverId));
        QVERIFY(!kept.isEmpty());
        // The row must not point to the pasted file, which is deleted after the upload; the
        // history would be left with a path to nothing.
        QVERIFY(kept != pasted);
        QVERIFY(QFile::exists(kept));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, kEventTimeoutMs);
        // The armed reply was not used, because the upload failed before a message went out.
        // Queuing an empty list keeps it from answering a later test.
        QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "queue"}, {"cmd", 20001}, {"replies", QJsonArray()}},
                                       kEventTimeoutMs));
        // Failed, the message keeps its picture to be sent again: the
        // history holds it with that state.
        QVERIFY(m_fileServer.readAllStandardOutput().contains("REC "));
        // The two values are joined into one text with a blank between them. The stored path is
        // the pasted file itself, since sending again has to upload it once more.
        QCOMPARE(sqlite(QStringLiteral("SELECT status || ' ' || localUrl FROM history_table WHERE dataType = 13 "
                                       "AND status = -1")),
                 QStringLiteral("-1 ") + pasted);
        QVERIFY(QFile::exists(pasted));
        // The row and its file are kept for a resend that never comes in this test, so both are
        // removed by hand.
        sqlite(QStringLiteral("DELETE FROM history_table WHERE status = -1"));
        QFile::remove(pasted);
        IMHttpRequest::instance()->setAddress(QStringLiteral("http://127.0.0.1:%1/up/ok").arg(m_filePort),
                                              QStringLiteral("http://127.0.0.1:%1/down/ok").arg(m_filePort));
        return;
    }
    // The upload read the pasted file; it is gone now.
    QVERIFY(m_fileServer.readAllStandardOutput().contains("REC "));
    QVERIFY(!QFile::exists(pasted));
    IMHttpRequest::instance()->setAddress(QStringLiteral("http://127.0.0.1:%1/up/ok").arg(m_filePort),
                                          QStringLiteral("http://127.0.0.1:%1/down/ok").arg(m_filePort));
}

// One line of a million characters pasted: refused at once with the box,
// the input as it was; a paste that fits goes in.
void tst_TextEditWidget::pasteBeyondTheLimitIsRefused()
{
    m_widget->setUserId(qint64(kPeerUid));
    typeInto(QStringLiteral("ab"));
    auto *huge = new QMimeData;
    huge->setText(QString(1000000, QLatin1Char('x')));
    QElapsedTimer timer;
    timer.start();
    pasteInto(huge);
    // The time bound is the point of this test: the refusal must come without laying out a line of
    // a million characters first.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(m_boxes, QStringList{QStringLiteral("系统提示|发送消息字符超过2000，请重新输入！")});
    QCOMPARE(m_widget->inputEdit()->toPlainText(), QStringLiteral("ab"));

    auto *fits = new QMimeData;
    // With the "ab" already there this makes 1998 characters, or 1999 with the line feed, the
    // longest text that can still be sent.
    fits->setText(QString(1996, QLatin1Char('y')));
    pasteInto(fits);
    QCOMPARE(m_widget->inputEdit()->toPlainText().size(), 1998);
    QCOMPARE(m_boxes.size(), 1);
    // What was let in can be sent.
    armSendReplies({9820001});
    QTest::keyClick(m_widget->inputEdit(), Qt::Key_Return);
    QCOMPARE(sentBodies(1).size(), 1);
    QCOMPARE(m_boxes.size(), 1);
}

// Emoji are sent as their characters: a paste is measured with them, so
// what the input lets in can be sent.
void tst_TextEditWidget::pasteCountsEmojiAsTheirText()
{
    m_widget->setUserId(qint64(kPeerUid));
    const QString hex = QStringLiteral("F09F9880");
    // Ten emoji, each two characters and the blank after it.
    for (int i = 0; i < 10; ++i)
        m_widget->slotlExpression(emojiFile(hex), hex);
    auto *over = new QMimeData;
    // Ten emoji count 10 * 3 = 30, and 30 + 1969 = 1999 is one too many, as with typed text.
    // Counted as one placeholder and a blank each they would make 20 + 1969 = 1989 and be let in
    // wrongly.
    over->setText(QString(1969, QLatin1Char('x')));
    pasteInto(over);
    QCOMPARE(m_boxes, QStringList{QStringLiteral("系统提示|发送消息字符超过2000，请重新输入！")});
    QCOMPARE(m_widget->inputEdit()->toPlainText().count(QLatin1Char('x')), 0);

    auto *fits = new QMimeData;
    // One character fewer: 30 + 1968 = 1998 is the largest size that goes in.
    fits->setText(QString(1968, QLatin1Char('y')));
    pasteInto(fits);
    QCOMPARE(m_widget->inputEdit()->toPlainText().count(QLatin1Char('y')), 1968);
    armSendReplies({9820101});
    QTest::keyClick(m_widget->inputEdit(), Qt::Key_Return);
    const QList<SentBody> bodies = sentBodies(1);
    QCOMPARE(bodies.size(), 1);
    // The sent text has exactly the measured size. No line feed is added at its end, as in the
    // other paragraphs that contain an emoji.
    QCOMPARE(bodies.first().content.text.size(), 10 * 3 + 1968);
    QCOMPARE(m_boxes.size(), 1);
}

// A picture whose upload is held: the peer's newer message comes in first,
// the picture is confirmed afterwards with its older id. The records stay
// in message order, newest last.
void tst_TextEditWidget::lateConfirmationKeepsTheRecordsInOrder()
{
    const QString release = m_served + QStringLiteral("/release");
    QFile::remove(release);
    setUpload(QStringLiteral("gate_ok"));
    const QJsonObject emptyPage{
        {"message", "QuoteProto.GetMsgResponse"},
        {"text", QStringLiteral("ret { err_code: 0 } totalnum: 0 msgdata { requid: %1 }").arg(kPeerUid)}};
    MessageDef::MessageContent text;
    text.text = QStringLiteral("newer");
    std::string body;
    Imx::encodeMsgBody(text, 11, &body);
    // The page is built as a message and then printed as text, so that the printer escapes the
    // encoded body bytes and no escapes need to be written by hand.
    QuoteProto::GetMsgResponse newer;
    newer.mutable_ret()->set_err_code(0);
    newer.set_totalnum(1);
    auto *entry = newer.add_msgdata();
    entry->set_requid(kPeerUid);
    auto *record = entry->add_detail_data();
    record->set_svr_msg_type(0);
    record->set_cli_msg_type(11);
    record->set_msg(body);
    record->set_fromuid(kPeerUid);
    // Higher than the 9850003 armed for the picture, and its time is 100 seconds later than the
    // one in the armed reply, so id and time agree on the order.
    record->set_svrmsgid(9850005);
    record->set_msgtime(1765000100);
    record->set_status(0);
    std::string page;
    google::protobuf::TextFormat::PrintToString(newer, &page);
    // The first page answers enter(), the second the request that onMsgNotice causes. They are
    // used in this order.
    queueReplies(20002, {emptyPage, QJsonObject{{"message", "QuoteProto.GetMsgResponse"},
                                                {"text", QString::fromStdString(page)}}});
    armSendReplies({9850003});
    enter();
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->historyRequestId(), TextEditWidget::kNoRequest, kEventTimeoutMs);
    m_widget->slotImgSelected(m_picture);
    QTest::keyClick(m_widget->inputEdit(), Qt::Key_Return);
    QCOMPARE(m_widget->pendingSends().size(), 1);

    // An empty notice is enough, since it only makes the widget fetch the newest page; the message
    // itself comes with that page.
    m_widget->onMsgNotice(MsgNotice());
    QTRY_VERIFY_WITH_TIMEOUT(m_widget->shownMessages().contains(9850005), kEventTimeoutMs);
    QFile gate(release);
    QVERIFY(gate.open(QIODevice::WriteOnly));
    gate.close();
    QTRY_VERIFY_WITH_TIMEOUT(m_widget->shownMessages().contains(9850003), kEventTimeoutMs);
    QList<qint64> order;
    for (const MsgData &shown : m_widget->shownRecords())
        order << shown.svrmsgid;
    // The picture was confirmed last but belongs first. The parentheses around the list are needed
    // because the preprocessor would take the comma inside the braces as a separator of macro
    // arguments.
    QCOMPARE(order, (QList<qint64>{9850003, 9850005}));
    QVERIFY(m_boxes.isEmpty());
    QFile::remove(release);
    setUpload(QStringLiteral("ok"));
}

void tst_TextEditWidget::noContactDisablesTheInput_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<quint64>("uid");
    QTest::addColumn<QString>("placeholder");
    // An empty placeholder stands for an enabled input; the test derives the expected state from
    // it.
    QTest::newRow("contact") << kEditionAdviser << kPeerUid << QString();
    QTest::newRow("adviser side, no contact") << kEditionAdviser << kStrangerUid
                                              << QStringLiteral("当前用户已被流转，暂不支持您与其交流！");
    QTest::newRow("customer side, no contact")
        << kEditionCustomer << kStrangerUid
        << QStringLiteral("尊敬的用户：当前客服人员无法为您服务，请联系您的最新专属客服！");
}

void tst_TextEditWidget::noContactDisablesTheInput()
{
    QFETCH(int, edition);
    QFETCH(quint64, uid);
    QFETCH(QString, placeholder);
    // Set before the uid is chosen, because the wording shown for a missing contact depends on the
    // edition.
    Vorncfg::getInstance()->setClientVersionType(edition);
    // The input area starts disabled.
    QVERIFY(!m_widget->inputEdit()->isEnabled());
    QVERIFY(!m_widget->sendButton()->isEnabled());
    // A contact is chosen first so that the input is enabled. Going to the stranger then has to
    // disable it, and does not merely find it in its initial state.
    m_widget->setUserId(qint64(kPeerUid));
    m_widget->setUserId(qint64(uid));
    const bool enabled = placeholder.isEmpty();
    QCOMPARE(m_widget->inputEdit()->placeholderText(), placeholder);
    QCOMPARE(m_widget->inputEdit()->isEnabled(), enabled);
    QCOMPARE(m_widget->toolRow()->isEnabled(), enabled);
    QCOMPARE(m_widget->sendButton()->isEnabled(), enabled);
}

void tst_TextEditWidget::emojiRoundTrip_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("character");
    QTest::newRow("4 bytes") << QStringLiteral("F09F9880") << QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("3 bytes") << QStringLiteral("E298BA") << QString::fromUtf8("\xE2\x98\xBA");
    QTest::newRow("2 bytes") << QStringLiteral("C2A9") << QString::fromUtf8("\xC2\xA9");
    QTest::newRow("lower-case code") << QStringLiteral("e298ba") << QString::fromUtf8("\xE2\x98\xBA");
}

// Takes an emoji from its code to the sent character and back to a picture in the view, for both
// an own and a received message.
void tst_TextEditWidget::emojiRoundTrip()
{
    QFETCH(QString, hex);
    QFETCH(QString, character);
    QCOMPARE(Imx::emojiTextFromCode(hex), character);

    armSendReplies({9500000 + hex.size()});
    m_widget->setUserId(qint64(kPeerUid));
    // The file name is raised to upper case to match the files on disk, while the code is passed
    // as the row gives it, so the lower-case row really tests the conversion.
    m_widget->slotlExpression(emojiFile(hex.toUpper()), hex);
    QTest::keyClick(m_widget->inputEdit(), Qt::Key_Return);
    const QList<SentBody> bodies = sentBodies(1);
    QCOMPARE(bodies.size(), 1);
    QCOMPARE(bodies.first().content.text, character + QLatin1Char(' '));

    // The peer's copy comes back as a received message; both it and the own
    // message show the picture, 25 x 25.
    MessageDef::Message received;
    received.incoming = 1;
    received.fromId = qint64(kPeerUid);
    received.toId = qint64(kOwnUid);
    received.dataType = 11;
    received.svrmsgid = 9600000 + hex.size();
    received.msgtime = 1765000000;
    received.content = bodies.first().content;
    m_widget->textBrowser()->addMessage(received, true);
    QTextDocument *document = m_widget->textBrowser()->document();
    int emoji = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // A bubble with a single emoji is a block of one object replacement character and a blank.
        // Other blocks, such as those with names or times, are passed over.
        if (block.text() != QString(QChar(0xFFFC)) + QLatin1Char(' '))
            continue;
        for (const QTextLayout::FormatRange &range : block.textFormats()) {
            if (!range.format.isImageFormat())
                continue;
            // The size is taken from the image resource the document holds and not from the
            // format, so it shows how large the loaded picture really is.
            const QImage drawn = document->resource(QTextDocument::ImageResource,
                                                    QUrl(range.format.toImageFormat().name())).value<QImage>();
            QCOMPARE(drawn.size(), QSize(25, 25));
            ++emoji;
        }
    }
    // The own message as sent and the peer's copy.
    QCOMPARE(emoji, 2);
}

void tst_TextEditWidget::emojiTextOfMalformedCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("empty") << QString();
    // Seven digits leave half a byte at the end, so the whole code is refused instead of being cut
    // to the part that can be read.
    QTest::newRow("odd length") << QStringLiteral("F09F988");
    QTest::newRow("not hexadecimal") << QStringLiteral("F09F98ZZ");
    // The byte F0 announces a sequence of four, but only three bytes follow from the code in all.
    // Each digit pair is valid hex, so the UTF-8 itself has to be checked.
    QTest::newRow("cut UTF-8") << QStringLiteral("F09F98");
    // FF is valid hex but does not occur anywhere in UTF-8.
    QTest::newRow("stray byte") << QStringLiteral("FF");
}

void tst_TextEditWidget::emojiTextOfMalformedCodes()
{
    QFETCH(QString, code);
    // A malformed code gives an empty text and not a replacement character, which would otherwise
    // be sent to the peer.
    QCOMPARE(Imx::emojiTextFromCode(code), QString());
}

// Supplies main with a QApplication, which the widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_TextEditWidget)
#include "tst_texteditwidget.moc"

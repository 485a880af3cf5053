// Replying to a diagnosis request and viewing a sent answer over a real quote
// connection: the Python quote-server peer decodes every chat request with its
// own protobuf runtime, a Python HTTP server on 127.0.0.1 takes the picture
// uploads, and protoc encodes the message bodies of the canned answers.
#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "imhttprequest/imhttprequest.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"
#include "packetprocessor/packetprocessor.h"
#include "pythonpeer.h"
#include "chatpeerlink.h"
#include "quotepeerprocess.h"
#include "resource/resourcehelper.h"
#include "threadpool/threadpool.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"
#include "zgwnd/asbuttomframe.h"
#include "zgwnd/asexposewnd.h"
#include "zgwnd/asitemwnd.h"
#include "zgwnd/astipdlg.h"
#include "zgwnd/astopframe.h"
#include "zgwnd/aspubutton.h"
#include "zgwnd/itemeditwnd.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QtTest>

namespace {

// Upper bound for waits that normally end early because they poll; only a failing run uses it up.
constexpr int kTimeoutMs = 60000;
// How long a test watches for frames or boxes that must not come. An absence cannot be polled for,
// so the tests wait this long and then check.
constexpr int kQuietMs = 600;
constexpr quint64 kOwn = 660051;
constexpr quint64 kCustomer = 7001;
constexpr qint64 kRequest = 9001;
// The three command numbers select frames on the peer. initTestCase pairs each with the request
// type the peer decodes it as.
constexpr int kProcess = 20001;
constexpr int kReadMark = 20003;
constexpr int kAnswer = 20012;
// secondViewReplacesTheFirst appends this to an answer and expects the editor to show the text
// without it.
const char kDisclaimer[] = "(本内容由岚越财经提供，仅供参考，不作为资讯依据。股市有风险，投资需谨慎。)";

QJsonObject reply(const QString &message, const QString &text)
{
    return QJsonObject{{"message", QStringLiteral("QuoteProto.") + message}, {"text", text}};
}

// The single arg() call fills both places: code 7 gives err_code: 7 and err_msg: "e7", so the two
// cannot disagree.
QJsonObject processReply(int code)
{
    return reply(QStringLiteral("ProcessMsgResponse"), QStringLiteral("ret { err_code: %1 err_msg: \"e%1\" }").arg(code));
}

QJsonObject readMarkReply(int code)
{
    return reply(QStringLiteral("SetMsgReadStatusResponse"), QStringLiteral("ret { err_code: %1 }").arg(code));
}

// A message body encoded by protoc, written as a text-format string literal.
QString encodedBody(const QString &message, const QString &fields)
{
    // Needs protoc on the PATH. If it cannot start, waitForFinished() returns false and the result
    // is an empty string.
    QProcess protoc;
    protoc.start(QStringLiteral("protoc"), {QStringLiteral("--encode=IMClient.") + message,
                                            QStringLiteral("-I" VORN_SOURCE_DIR "/shell/imapp/VornIm/improto"),
                                            QStringLiteral("im_msg_body.proto")});
    protoc.waitForStarted();
    protoc.write(fields.toUtf8() + '\n');
    // protoc reads its input until the end, so the write channel has to be closed or it would wait
    // until the timeout.
    protoc.closeWriteChannel();
    // A failure is reported only as an empty string. Callers that depend on the body have to check
    // for it, as the two view tests do.
    if (!protoc.waitForFinished(kTimeoutMs) || protoc.exitCode() != 0)
        return QString();
    QString literal;
    // Each byte becomes a backslash and exactly three octal digits: 10 gives \012 and 0xE8 gives
    // \350. The fixed width keeps a digit that follows from being read as part of the escape, and
    // the uchar cast keeps bytes above 127 from turning negative.
    for (const char byte : protoc.readAllStandardOutput())
        literal += QStringLiteral("\\%1").arg(uint(uchar(byte)), 3, 8, QLatin1Char('0'));
    return literal;
}

// The text goes unescaped into a quoted text-format string, so it must not contain a double quote
// or a backslash.
QString encodedTextBody(const QString &text)
{
    return encodedBody(QStringLiteral("TextMessage"), QStringLiteral("content: \"%1\"").arg(text));
}

// Records of an answer: (type, body literal, time).
struct AnswerRecord
{
    int type;
    QString body;
    uint time;
};

// Puts the records into one response in the order given, which need not be the order of their
// times. The body literal holds only backslashes and digits, so the arg() calls after it find no
// false place marker in it.
QJsonObject answerRecords(const QList<AnswerRecord> &records)
{
    QString body = QStringLiteral("ret { err_code: 0 }");
    // The id is raised before use, so the records are numbered 51, 52 and so on.
    qint64 id = 50;
    for (const AnswerRecord &r : records)
        body += QStringLiteral(" zg_msg { svr_msg_type: 1 cli_msg_type: %1 msg: \"%2\" fromuid: %3 svrmsgid: %4 msgtime: %5 status: 1 }")
                    .arg(r.type).arg(r.body).arg(kOwn).arg(++id).arg(r.time);
    return reply(QStringLiteral("GetZG4CSResponse"), body);
}

QJsonObject answerReply(const QList<QPair<QString, uint>> &texts)
{
    QList<AnswerRecord> records;
    for (const auto &t : texts)
        records.append({11, encodedTextBody(t.first), t.second});
    return answerRecords(records);
}

} // namespace

// One peer, one login and one file server serve the whole run. Tests are kept apart by init(),
// which notes the frame counts and restores the success replies, and by cleanup(), which destroys
// the list and lets late traffic settle.
class tst_ASItemWndReply : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void replyGoesOutThenTheReadMark();
    void emptyEditorSendsNothing();
    void rejectedConfirmationSendsNothing();
    void failedSendKeepsTheItemAndResendsOnlyIt();
    void failedReadMarkRepeatsOnlyTheReadMark();
    void secondViewReplacesTheFirst();
    void closedListDropsLateResults();
    void viewShowsPicturesAfterTexts();
    void picturesSideBySideEachGoOut_data();
    void picturesSideBySideEachGoOut();
    void pastedReplyKeepsTheMessageLimit_data();
    void pastedReplyKeepsTheMessageLimit();

private:
    ASExposeWnd *pendingList();
    void compose(ItemEditWnd *editor, const QStringList &parts);
    // Presses "发送" and confirms (or declines) the question.
    void pressSend(ASItemWnd *item, bool confirm = true);
    // Frames of one command that arrived after init() of the running test.
    QList<QJsonObject> framesSince(int cmd);
    bool waitFrames(int cmd, int count);

    QTemporaryDir m_dir;
    QString m_picture;
    // Outlives the processor connected to it; both are deleted in cleanupTestCase.
    QuotePeerProcess *m_peer = nullptr;
    PacketProcessor *m_processor = nullptr;
    QProcess m_fileServer;
    quint16 m_filePort = 0;
    // Directory behind the file server. A test that shows a received picture puts the file here
    // first.
    QString m_served;
    // Frame count for each command when the test began. The peer's list grows over the whole run,
    // so totals mean nothing without it.
    QMap<int, int> m_before;
    // Failure boxes of the running test as "title|text", filled by the hook that init() installs.
    QStringList m_boxes;
    // The list under test. Resetting it destroys the window and the item pointers taken from it,
    // which closedListDropsLateResults does on purpose in mid-send.
    std::unique_ptr<ASExposeWnd> m_list;
};

void tst_ASItemWndReply::initTestCase()
{
    QVERIFY(m_dir.isValid());
    VornUserDataMgr::getInstance()->setBaseDir(m_dir.path() + QStringLiteral("/base"));
    VornUserDataMgr::getInstance()->setCurrentUserId(QString::number(kOwn));
    ThreadPool::GetInstance()->Init(2);
    m_picture = m_dir.filePath(QStringLiteral("chart.png"));
    // A real file is needed because the composed documents refer to the picture by its path and
    // sending it uploads it.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(m_picture));

    const QString served = m_dir.filePath(QStringLiteral("served"));
    QVERIFY(QDir().mkpath(served));
    m_served = served;
    m_filePort = ChatPeerLink::startFileServer(m_fileServer, served);
    // Port 0 stands for a file server that did not start.
    QVERIFY(m_filePort != 0);

    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    // Tells the peer which message type to parse for each command. Without this the "text" field
    // that the tests compare could not be produced.
    const QList<QPair<int, QString>> decoded = {{kProcess, "ProcessMsgRequest"},
                                                {kReadMark, "SetMsgReadStatusRequest"},
                                                {kAnswer, "GetZG4CSRequest"}};
    for (const auto &d : decoded)
        QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "decode"}, {"cmd", d.first}, {"request", "QuoteProto." + d.second}},
                                       kTimeoutMs));
    QVERIFY(ChatPeerLink::connectAndLogIn(m_peer, m_processor, kOwn, 3 * kTimeoutMs,
                                          m_dir.path() + QStringLiteral("/user")));
    Imx::ImInnerDataMgr::instance()->getResourceHelper()->init();
}

// The counts are taken first, so whatever came before belongs to earlier tests. The success
// replies are then set again, because failedReadMarkRepeatsOnlyTheReadMark changes one of them.
// kAnswer gets no default, so a test that views an answer has to set its own reply.
void tst_ASItemWndReply::init()
{
    for (int cmd : {kProcess, kReadMark, kAnswer})
        m_before[cmd] = m_peer->frames(-1, cmd).size();
    for (const auto &c : {qMakePair(kProcess, processReply(0)), qMakePair(kReadMark, readMarkReply(0))})
        QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "reply"}, {"cmd", c.first}, {"reply", c.second}}, kTimeoutMs));
    m_boxes.clear();
    // The hook captures this object and writes to m_boxes, so cleanup() takes it out again.
    Imx::FailureBox::setTestHook([this](const QString &title, const QString &text) { m_boxes << title + QLatin1Char('|') + text; });
}

// The list goes first, while the hook is still in place. The wait at the end lets traffic still
// under way arrive before the next init() takes its counts; otherwise it would be charged to the
// next test.
void tst_ASItemWndReply::cleanup()
{
    m_list.reset();
    Imx::FailureBox::setTestHook(nullptr);
    QTest::qWait(kQuietMs);
}

void tst_ASItemWndReply::cleanupTestCase()
{
    // The processor goes before the peer, so the client side is gone when the server side stops.
    delete m_processor;
    delete m_peer;
    PythonPeer::stop(m_fileServer);
}

// Shows a list with exactly one pending request, kRequest from kCustomer, so items().first() is
// that request. The pointer returned is borrowed: m_list owns the window.
ASExposeWnd *tst_ASItemWndReply::pendingList()
{
    m_list = std::make_unique<ASExposeWnd>(1);
    m_list->setCurrentUser(kCustomer);
    AssertStkData data;
    data.text = QStringLiteral("600000 浦发银行");
    data.time = 1760000000;
    data.pending = 1;
    data.msgId = kRequest;
    m_list->addItem(data, true);
    m_list->resize(600, 500);
    m_list->show();
    return m_list.get();
}

// Gives every part a block of its own: "p1", "<picture>", "p2" become three blocks. The first part
// goes into the block an empty document already has, so no empty line comes before it.
void tst_ASItemWndReply::compose(ItemEditWnd *editor, const QStringList &parts)
{
    QTextCursor cursor(editor->document());
    bool first = true;
    for (const QString &part : parts) {
        if (!first)
            cursor.insertBlock();
        first = false;
        // The marker stands for an image whose name is the local path.
        // convertEditContentToMsgList() later hands that path back as the picture's localUrl.
        if (part == QLatin1String("<picture>")) {
            QTextImageFormat format;
            format.setName(m_picture);
            cursor.insertImage(format);
        } else {
            cursor.insertText(part);
        }
    }
}

// Opens the reply area, presses send and answers the question, and expects the area to be closed
// after either answer. A failed check in here leaves only this helper: the test function runs on,
// and its own checks then work on a reply that was not sent.
void tst_ASItemWndReply::pressSend(ASItemWnd *item, bool confirm)
{
    item->slotFindAndReplyClicked();
    QVERIFY(item->body()->isVisible());
    // The question is a child dialog of the item; it is answered from inside
    // its own modal loop.
    bool answered = false;
    // The timer has to run before the signal is emitted, since the emit below does not return
    // until the question is closed.
    QTimer poll;
    QDeadlineTimer deadline(kTimeoutMs);
    connect(&poll, &QTimer::timeout, &poll, [&] {
        auto *tip = item->findChild<ASTipDlg *>();
        if (tip && tip->isVisible()) {
            answered = true;
            // Stopped before the dialog is answered, so a later tick cannot answer it a second
            // time.
            poll.stop();
            confirm ? tip->accept() : tip->reject();
        } else if (deadline.hasExpired()) {
            // If the question never shows, the modal window that is open instead gets closed. The
            // emit can then return and the check on answered fails, where the run would otherwise
            // hang.
            poll.stop();
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    poll.start(10);
    // Emitting the frame's signal takes the place of a mouse click on its button.
    emit item->bottomFrame()->signalEnsureBtnClicked();
    QVERIFY(answered);
    QVERIFY(!item->body()->isVisible());
}

// Skips the frames counted by init(): with 5 noted and 7 present, the last two are returned,
// oldest first.
QList<QJsonObject> tst_ASItemWndReply::framesSince(int cmd)
{
    return m_peer->frames(-1, cmd).mid(m_before.value(cmd));
}

// Checks for an exact count. It waits until at least count frames are there, then stays quiet for
// kQuietMs, so that a surplus frame still makes it fail. The count runs from the start of the test
// and not from the previous call, which is why failedSendKeepsTheItemAndResendsOnlyIt asks for 3
// and then for 4.
bool tst_ASItemWndReply::waitFrames(int cmd, int count)
{
    const bool enough = QTest::qWaitFor([&] { return framesSince(cmd).size() >= count; }, kTimeoutMs);
    QTest::qWait(kQuietMs);
    return enough && framesSince(cmd).size() == count;
}

// Three parts make two messages: the picture goes alone, and the texts around it are joined into
// one, each line ending in a break. The read mark is checked after both, and the item then leaves
// the list.
void tst_ASItemWndReply::replyGoesOutThenTheReadMark()
{
    ASExposeWnd *list = pendingList();
    ASItemWnd *item = list->items().first();
    compose(item->editor(), {QStringLiteral("p1"), QStringLiteral("<picture>"), QStringLiteral("p2")});
    // The counter belongs to a shared instance that earlier tests have raised too, so only the
    // difference can be checked.
    const int answeredBefore = Imx::ImInnerDataMgr::instance()->getTotalDiagnosticMsgCount();
    QSignalSpy gone(list, &ASExposeWnd::signalMsgAleadyZG);
    pressSend(item);

    QVERIFY(waitFrames(kProcess, 2));
    QStringList kinds;
    for (const QJsonObject &frame : framesSince(kProcess)) {
        const QString text = frame.value("text").toString();
        QVERIFY2(text.contains(QStringLiteral("reply_msgid: %1").arg(kRequest)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("touids: %1").arg(kCustomer)), qPrintable(text));
        // The decoded text shows a line break as a backslash and an n, hence the doubled
        // backslashes in the pattern.
        if (text.contains(QStringLiteral("cli_msg_type: 13")))
            kinds << QStringLiteral("picture");
        else if (text.contains(QStringLiteral("cli_msg_type: 11")) && text.contains(QStringLiteral("p1\\np2\\n")))
            kinds << QStringLiteral("text p1\\np2\\n");
        else
            kinds << text;
    }
    // Sorted because the test does not fix whether the picture or the text arrives first.
    kinds.sort();
    QCOMPARE(kinds, (QStringList{"picture", "text p1\\np2\\n"}));

    QVERIFY(waitFrames(kReadMark, 1));
    QCOMPARE(framesSince(kReadMark).first().value("text").toString(),
             QStringLiteral("targetuid: %1 device: %2 msgid: %3 type: 1 status: 3")
                 .arg(kCustomer).arg(Vorncfg::getInstance()->getImType()).arg(kRequest));
    QCOMPARE(gone.size(), 1);
    QCOMPARE(gone.first().first().toLongLong(), kRequest);
    // The item may go only after the client has handled the reply to the read mark, so its removal
    // is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(!list->hasItem(kRequest), kTimeoutMs);
    QCOMPARE(Imx::ImInnerDataMgr::instance()->getTotalDiagnosticMsgCount(), answeredBefore + 1);
    QCOMPARE(m_boxes, QStringList());
}

// The question is asked even for an empty editor, as pressSend() checks. Confirming it sends
// neither a message nor a read mark, and the request stays pending.
void tst_ASItemWndReply::emptyEditorSendsNothing()
{
    ASExposeWnd *list = pendingList();
    pressSend(list->items().first());
    QTest::qWait(kQuietMs);
    QCOMPARE(framesSince(kProcess).size(), 0);
    QCOMPARE(framesSince(kReadMark).size(), 0);
    QVERIFY(list->hasItem(kRequest));
}

// Declining leaves the typed text in the editor, so the reply can be taken up again.
void tst_ASItemWndReply::rejectedConfirmationSendsNothing()
{
    ASExposeWnd *list = pendingList();
    ASItemWnd *item = list->items().first();
    compose(item->editor(), {QStringLiteral("p1")});
    pressSend(item, false);
    QTest::qWait(kQuietMs);
    QCOMPARE(framesSince(kProcess).size(), 0);
    QCOMPARE(framesSince(kReadMark).size(), 0);
    QCOMPARE(item->editor()->toPlainText(), QStringLiteral("p1"));
}

// The reply consists of three messages: two pictures and the text "p". The second to arrive is
// refused, so the item stays and no read mark goes out. Pressing send again must repeat that
// message alone, since the other two would reach the customer twice.
void tst_ASItemWndReply::failedSendKeepsTheItemAndResendsOnlyIt()
{
    // The replies are used in order of arrival: accepted, refused with code 7, accepted.
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "queue"}, {"cmd", kProcess},
                                               {"replies", QJsonArray{processReply(0), processReply(7), processReply(0)}}},
                                   kTimeoutMs));
    ASExposeWnd *list = pendingList();
    ASItemWnd *item = list->items().first();
    compose(item->editor(), {QStringLiteral("<picture>"), QStringLiteral("<picture>"), QStringLiteral("p")});
    pressSend(item);
    QVERIFY(waitFrames(kProcess, 3));
    // Index 1 is the frame that drew the refusal. It is kept whole to be compared with the resent
    // one.
    const QString failed = framesSince(kProcess).at(1).value("text").toString();
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY2(m_boxes.first().startsWith(QStringLiteral("系统提示|消息发送失败：")), qPrintable(m_boxes.first()));
    QCOMPARE(framesSince(kReadMark).size(), 0);
    QVERIFY(list->hasItem(kRequest));
    QVERIFY(!item->isAnswered());

    pressSend(item);
    QVERIFY(waitFrames(kProcess, 4));
    // Index 3 is the fourth frame, the first of the second press. Comparing the full text means
    // every decoded field is repeated, the client message id included.
    QCOMPARE(framesSince(kProcess).at(3).value("text").toString(), failed);
    QVERIFY(waitFrames(kReadMark, 1));
    QTRY_VERIFY_WITH_TIMEOUT(!list->hasItem(kRequest), kTimeoutMs);
    // Still the one box from the first press; the successful resend adds none.
    QCOMPARE(m_boxes.size(), 1);
}

// The message is accepted but the read mark is refused, so the item stays, this time without a
// box. The second press must send only the read mark, because the customer already has the text.
void tst_ASItemWndReply::failedReadMarkRepeatsOnlyTheReadMark()
{
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "reply"}, {"cmd", kReadMark}, {"reply", readMarkReply(5)}}, kTimeoutMs));
    ASExposeWnd *list = pendingList();
    ASItemWnd *item = list->items().first();
    compose(item->editor(), {QStringLiteral("p")});
    pressSend(item);
    QVERIFY(waitFrames(kProcess, 1));
    QVERIFY(waitFrames(kReadMark, 1));
    QVERIFY(list->hasItem(kRequest));
    QVERIFY(!item->isAnswered());
    QCOMPARE(m_boxes, QStringList());

    // The standing reply is switched back to success before the second press.
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "reply"}, {"cmd", kReadMark}, {"reply", readMarkReply(0)}}, kTimeoutMs));
    pressSend(item);
    QVERIFY(waitFrames(kReadMark, 2));
    // Still one message after two presses.
    QCOMPARE(framesSince(kProcess).size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!list->hasItem(kRequest), kTimeoutMs);
}

// Two requests are out before an answer has been shown. The editor must end with the second answer
// alone: "old" is gone, the disclaimer is cut from "new", and " end" follows without a break. The
// time shown is that of the later record, 1760000300.
void tst_ASItemWndReply::secondViewReplacesTheFirst()
{
    const QJsonObject first = answerReply({{QStringLiteral("old"), 1760000100}});
    const QJsonObject second = answerReply({{QStringLiteral("new") + QString::fromUtf8(kDisclaimer), 1760000200},
                                            {QStringLiteral(" end"), 1760000300}});
    // An empty body literal would mean that protoc failed, and the comparison further down would
    // then mislead.
    QVERIFY(!first.value("text").toString().contains(QStringLiteral("msg: \"\"")));
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "queue"}, {"cmd", kAnswer}, {"replies", QJsonArray{first, second}}},
                                   kTimeoutMs));
    m_list = std::make_unique<ASExposeWnd>(0);
    m_list->setCurrentUser(kCustomer);
    AssertStkData data;
    data.text = QStringLiteral("600000 浦发银行");
    data.time = 1760000000;
    data.msgId = kRequest;
    m_list->addItem(data, true);
    m_list->show();
    ASItemWnd *item = m_list->items().first();
    // Clicked twice in a row, so the second request starts while the first is still open.
    item->topFrame()->button()->click();
    item->topFrame()->button()->click();
    QVERIFY(waitFrames(kAnswer, 2));
    for (const QJsonObject &frame : framesSince(kAnswer))
        QCOMPARE(frame.value("text").toString(), QStringLiteral("send_msgid: %1").arg(kRequest));
    QCOMPARE(item->editor()->toPlainText(), QStringLiteral("new end"));
    QVERIFY(item->bottomFrame()->timeShown());
    // The expected string comes from a second frame given the same time, so the test depends on
    // neither the display format nor the time zone.
    QCOMPARE(item->bottomFrame()->timeText(), ASButtomFrame(0, 1760000300).timeText());
}

// The list is destroyed right after the confirmation, while sending is still under way. Results
// that arrive later must cause neither a read mark nor a box. Message frames are not counted,
// since it is not fixed how many got out before the end.
void tst_ASItemWndReply::closedListDropsLateResults()
{
    ASExposeWnd *list = pendingList();
    ASItemWnd *item = list->items().first();
    compose(item->editor(), {QStringLiteral("<picture>"), QStringLiteral("p")});
    pressSend(item);
    m_list.reset();
    QTest::qWait(3 * kQuietMs);
    QCOMPARE(framesSince(kReadMark).size(), 0);
    QCOMPARE(m_boxes, QStringList());
}

// The picture comes first in the response and is the older record, yet the editor must show the
// text before it. The time shown is that of the later record, 1760000500.
void tst_ASItemWndReply::viewShowsPicturesAfterTexts()
{
    QImage chart(16, 12, QImage::Format_RGB32);
    chart.fill(Qt::magenta);
    // The file has to be in place before the answer that names it in remoteUrl is viewed.
    QVERIFY(chart.save(m_served + QStringLiteral("/answer.png")));
    const QString picture = encodedBody(QStringLiteral("ImageMessage"),
                                        QStringLiteral("displayName: \"%1分享的图片\" remoteUrl: \"/data/im_server/filesave/answer.png\"").arg(kOwn));
    QVERIFY(!picture.isEmpty());
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "reply"}, {"cmd", kAnswer},
                    {"reply", answerRecords({{13, picture, 1760000400}, {11, encodedTextBody(QStringLiteral("见图")), 1760000500}})}},
        kTimeoutMs));
    m_list = std::make_unique<ASExposeWnd>(0);
    m_list->setCurrentUser(kCustomer);
    AssertStkData data;
    data.msgId = kRequest;
    m_list->addItem(data, true);
    m_list->show();
    ASItemWnd *item = m_list->items().first();
    item->topFrame()->button()->click();

    QStringList parts;
    QString imagePath;
    // Rebuilds the list on each poll by walking the fragments of every block, which also yields
    // the path of the image. It reports done once two parts are there, because the picture may
    // arrive later than the text.
    const auto readEditor = [&] {
        parts.clear();
        for (QTextBlock block = item->editor()->document()->begin(); block.isValid(); block = block.next()) {
            for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.isImageFormat()) {
                    imagePath = format.toImageFormat().name();
                    parts << QStringLiteral("<picture>");
                } else {
                    parts << it.fragment().text();
                }
            }
        }
        return parts.size() == 2;
    };
    QVERIFY(QTest::qWaitFor(readEditor, kTimeoutMs));
    QCOMPARE(parts, (QStringList{"见图", "<picture>"}));
    // PNG is lossless, so the exact colour shows that the served picture was inserted and not some
    // substitute.
    QCOMPARE(QImage(imagePath).pixelColor(0, 0), QColor(Qt::magenta));
    QCOMPARE(item->bottomFrame()->timeText(), ASButtomFrame(0, 1760000500).timeText());
}

void tst_ASItemWndReply::picturesSideBySideEachGoOut_data()
{
    // The parts of one line; "<picture>" is the same picture each time.
    QTest::addColumn<QStringList>("line");
    QTest::addColumn<int>("pictures");
    QTest::addColumn<QString>("text");
    // Neighbouring images of equal format are merged by QTextDocument into one fragment. Counting
    // fragments would find one picture here where two are expected.
    QTest::newRow("twice side by side") << QStringList{"<picture>", "<picture>"} << 2 << QString();
    // Text before and after the pictures ends up on separate lines, "a\nb\n", although all the
    // parts were typed on one line.
    QTest::newRow("three times between texts")
        << QStringList{"a", "<picture>", "<picture>", "<picture>", "b"} << 3 << QStringLiteral("a\nb\n");
    QTest::newRow("apart") << QStringList{"<picture>", "x", "<picture>"} << 2 << QStringLiteral("x\n");
}

// First checks the conversion of the editor content, then what the server receives. The expected
// order is the pictures first and the joined text last.
void tst_ASItemWndReply::picturesSideBySideEachGoOut()
{
    QFETCH(QStringList, line);
    QFETCH(int, pictures);
    QFETCH(QString, text);
    ASExposeWnd *list = pendingList();
    ASItemWnd *item = list->items().first();
    // Filled by hand because compose() would start a new block for each part and keep the pictures
    // from touching.
    QTextCursor cursor(item->editor()->document());
    for (const QString &part : line) {
        if (part == QLatin1String("<picture>")) {
            QTextImageFormat format;
            format.setName(m_picture);
            cursor.insertImage(format);
        } else {
            cursor.insertText(part);
        }
    }
    QStringList composed;
    for (const MessageDef::Message &m : item->convertEditContentToMsgList())
        composed << (m.dataType == 13 ? m.content.image.localUrl : QStringLiteral("text:") + m.content.text);
    QStringList expected;
    for (int i = 0; i < pictures; ++i)
        expected << m_picture;
    // A line without text must not add an empty text message, so the first row expects two
    // messages and the second row four.
    if (!text.isEmpty())
        expected << QStringLiteral("text:") + text;
    QCOMPARE(composed, expected);

    // Every picture reaches the server, each under its own client id.
    pressSend(item);
    QVERIFY(waitFrames(kProcess, expected.size()));
    QSet<QString> clientIds;
    int picturesSent = 0;
    for (const QJsonObject &frame : framesSince(kProcess)) {
        const QString body = frame.value("text").toString();
        // Adds 1 for each picture frame, as the bool converts to 0 or 1.
        picturesSent += body.contains(QStringLiteral("cli_msg_type: 13"));
        clientIds.insert(QRegularExpression(QStringLiteral("climsgid: (\\d+)")).match(body).captured(1));
    }
    QCOMPARE(picturesSent, pictures);
    // A set drops repeats, so its size equals the number of messages only if no two share a client
    // id.
    QCOMPARE(clientIds.size(), expected.size());
    QVERIFY(waitFrames(kReadMark, 1));
    QCOMPARE(m_boxes, QStringList());
}

// Sending adds one break to the text, and the total has to stay below 2000: 1998 + 1 = 1999
// passes, while 1999 + 1 = 2000 is refused.
void tst_ASItemWndReply::pastedReplyKeepsTheMessageLimit_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("200,000 characters are refused at once") << 200000 << false;
    QTest::newRow("1,999 and the break reach the limit") << 1999 << false;
    QTest::newRow("1,998 go out as one text") << 1998 << true;
}

// A paste that is too long is refused as a whole, with one box and an empty editor, and not cut to
// fit. An accepted one goes out as a single text message.
void tst_ASItemWndReply::pastedReplyKeepsTheMessageLimit()
{
    QFETCH(int, length);
    QFETCH(bool, accepted);
    ASExposeWnd *list = pendingList();
    ASItemWnd *item = list->items().first();
    const QString pasted(length, QLatin1Char('x'));
    auto *data = new QMimeData;
    data->setText(pasted);
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
    QElapsedTimer clock;
    clock.start();
    item->editor()->paste();
    // Laying out a paste no message can carry blocked the window for seconds.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    if (!accepted) {
        QCOMPARE(m_boxes, QStringList{QStringLiteral("系统提示|发送消息字符超过2000，请重新输入！")});
        QVERIFY(item->editor()->document()->isEmpty());
        return;
    }
    QCOMPARE(m_boxes, QStringList());
    QCOMPARE(item->editor()->toPlainText(), pasted);
    pressSend(item);
    QVERIFY(waitFrames(kProcess, 1));
    const QString text = framesSince(kProcess).first().value("text").toString();
    QVERIFY(text.contains(QStringLiteral("cli_msg_type: 11")));
    QVERIFY(text.contains(pasted + QStringLiteral("\\n")));
}

// QTEST_MAIN supplies the application object and runs the test slots. The moc file is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_ASItemWndReply)
#include "tst_asitemwndreply.moc"

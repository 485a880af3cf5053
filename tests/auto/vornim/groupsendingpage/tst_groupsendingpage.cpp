// Group sending: batches of 200 receivers decoded by the Python quote-server
// peer, uploads taken by the Python chat file server, voice converted by the
// ffmpeg command and checked with ffprobe, and the input's keys.
#include "audio/audiotimeline.h"
#include "audio/imaudio.h"
#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "custommsgbox.h"
#include "datamgr/iminnerdatamgr.h"
#include "fakeaudioinput.h"
#include "helpers/failurebox.h"
#include "groupsending/customtablewidget.h"
#include "groupsending/groupsendingpage.h"
#include "imhttprequest/imhttprequest.h"
#include "immessagepage/textedit.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"
#include "modalhelpers.h"
#include "packetprocessor/packetprocessor.h"
#include "pythonpeer.h"
#include "chatpeerlink.h"
#include "quotepeerprocess.h"
#include "searchui/imsearchui.h"
#include "vornuserdatamgr.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QtTest>

using namespace Imx;

namespace {

constexpr int kEventTimeoutMs = 20000;
constexpr quint64 kOwnUid = 770005;

// Uids run from 10000 upwards without gaps, so contacts(n) is always the head of the 500 contacts
// that init() installs, and two lists of different length agree where they overlap.
QVector<InnerCustomer> contacts(int n)
{
    QVector<InnerCustomer> out;
    for (int i = 0; i < n; ++i) {
        InnerCustomer c;
        c.customer.userinfo.uid = quint64(10000 + i);
        c.customer.userinfo.name = "c" + std::to_string(i);
        out << c;
    }
    return out;
}

int countOf(const QString &text, const QString &needle)
{
    return text.count(needle);
}

} // namespace

// One quote-server peer and one file server are started for the whole run, while the recorded
// requests and box texts start empty for each test. With the recorder set, a test reads requests
// from m_sent and answers them itself through injectReplyForTest(); batchesDecodedByPeer takes the
// recorder off so that its frames reach the peer instead.
class tst_GroupSendingPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void batchesDecodedByPeer();
    void fourHundredGiveTwoBatches();
    void textLimit_data();
    void textLimit();
    void linesStayLines();
    void keys_data();
    void keys();
    void pastedNonImageSendsNothing();
    void nobodyChosen();
    void voiceInBatchesOfAmr();
    void leavingKeepsSendsGoing();
    void failedBatchesAreToldAndResentToThoseOnly();
    void failureIsToldWithWhatFailed_data();
    void failureIsToldWithWhatFailed();
    void pastedPictureRemovedAfterItsUploads();
    void pasteBeyondTheLimitIsRefused();

private:
    void choose(GroupSendingPage &page, int n);
    QList<IMMsgManager::TestRequest> processRequests() const;

    QTemporaryDir m_dir;
    QString m_picture;
    QuotePeerProcess *m_peer = nullptr;
    PacketProcessor *m_processor = nullptr;
    QProcess m_fileServer;
    quint16 m_filePort = 0;
    // Filled by the recorder in the order of sending. Some tests clear it halfway to look at the
    // later requests alone.
    QList<IMMsgManager::TestRequest> m_sent;
    QStringList m_boxes;
    // Held by pointer so that each test gets a fresh hook and cleanup() can end it at a fixed
    // moment.
    std::unique_ptr<ModalHelpers::ExecHookScope> m_hook;
};

// Prepares what the tests share: the data directory, a real picture file, the file server, and a
// logged-in link to the peer. A failed check here keeps the test functions from running.
void tst_GroupSendingPage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    VornUserDataMgr::getInstance()->setBaseDir(m_dir.filePath(QStringLiteral("base")));
    m_picture = m_dir.filePath(QStringLiteral("pic.png"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(m_picture));

    const QString served = m_dir.filePath(QStringLiteral("served"));
    QVERIFY(QDir().mkpath(served));
    m_filePort = ChatPeerLink::startFileServer(m_fileServer, served);
    QVERIFY(m_filePort != 0);

    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    // The peer learns how to decode command 20001 and what to answer before the link logs in, so
    // no such request can arrive ahead of its rules. The answer with err_code 0 is what later
    // brings pendingCount() back to 0.
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "decode"}, {"cmd", 20001}, {"request", "QuoteProto.ProcessMsgRequest"}},
                                   kEventTimeoutMs));
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "reply"}, {"cmd", 20001},
                    {"reply", QJsonObject{{"message", "QuoteProto.ProcessMsgResponse"}, {"text", "ret { err_code: 0 }"}}}},
        kEventTimeoutMs));
    QVERIFY(ChatPeerLink::connectAndLogIn(m_peer, m_processor, kOwnUid, kEventTimeoutMs));
}

// Qt Test calls this even when initTestCase() failed. The pointers start as null, so deleting one
// that was not reached does nothing.
void tst_GroupSendingPage::cleanupTestCase()
{
    delete m_processor;
    delete m_peer;
    PythonPeer::stop(m_fileServer);
}

void tst_GroupSendingPage::init()
{
    m_sent.clear();
    m_boxes.clear();
    // The recorder lives in a singleton and captures this test object, so cleanup() replaces it
    // with an empty one after each test.
    IMMsgManager::instance()->setRequestRecorderForTest([this](const IMMsgManager::TestRequest &r) { m_sent << r; });
    // Answers dialogs with Ok in place of a user, so a sendMsg() that opens a box returns at once.
    // Only a CustomMsgBox leaves its text in m_boxes; another kind of dialog is answered without a
    // trace.
    m_hook.reset(new ModalHelpers::ExecHookScope([this](BaseDialog *dialog) {
        if (auto *box = qobject_cast<CustomMsgBox *>(dialog))
            m_boxes << box->label()->text();
        return int(QMessageBox::Ok);
    }));
    // 500 covers the largest choice made below, 450 receivers.
    ChatPeerLink::setContacts(contacts(500));
}

void tst_GroupSendingPage::cleanup()
{
    m_hook.reset();
    IMMsgManager::instance()->setRequestRecorderForTest({});
}

// Adds the first n contacts to the page's table as receivers. The count is checked at once, so
// that a wrong batch size later cannot stem from a receiver that never got in.
void tst_GroupSendingPage::choose(GroupSendingPage &page, int n)
{
    page.slotAddUserItem(contacts(n));
    QCOMPARE(page.table()->getUids().size(), n);
}

// Picks the recorded requests with command 20001, in sending order, so other traffic does not
// disturb the counts. The result is a copy: a caller may clear m_sent and still compare with what
// it fetched before.
QList<IMMsgManager::TestRequest> tst_GroupSendingPage::processRequests() const
{
    QList<IMMsgManager::TestRequest> out;
    for (const IMMsgManager::TestRequest &r : m_sent)
        if (r.cmd == 20001)
            out << r;
    return out;
}

void tst_GroupSendingPage::batchesDecodedByPeer()
{
    // Undoes what init() set up, because here the requests must go out over the link to be decoded
    // by the peer.
    IMMsgManager::instance()->setRequestRecorderForTest({});
    GroupSendingPage page;
    choose(page, 450);
    page.input()->insertTextAtCursor(QStringLiteral("hello"));
    page.input()->insertImageFile(m_picture);
    page.input()->insertImageFile(m_picture);
    // The peer keeps its frames for the whole run; remembering the count lets mid(before) pick out
    // the new ones.
    const int before = m_peer->frames(-1, 20001).size();
    page.sendMsg();
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('|'))));
    // 450 receivers make three batches (200, 200, 50), and the input holds three messages, one
    // text and two pictures: 3 x 3 = 9 requests, counted from the start although the pictures
    // still have to be uploaded.
    QCOMPARE(page.pendingCount(), 9);
    QVERIFY(page.input()->document()->isEmpty());
    QList<QJsonObject> frames;
    QDeadlineTimer deadline(kEventTimeoutMs);
    // qWait() keeps the event loop running, which the uploads and the link need to get on. The
    // deadline ends the loop if frames fail to come, and the size check after it then reports how
    // many did.
    while ((frames = m_peer->frames(-1, 20001).mid(before)).size() < 9 && !deadline.hasExpired())
        QTest::qWait(20);
    QCOMPARE(frames.size(), 9);
    // Grouped by client id because text frames and picture frames may arrive interleaved, the
    // pictures having to wait for their uploads.
    QMap<QString, QList<int>> batchesByClientId;
    int texts = 0;
    int pictures = 0;
    for (const QJsonObject &f : frames) {
        const QString text = f.value("text").toString();
        QVERIFY2(!f.contains("error"), qPrintable(text));
        const QString climsgid = QRegularExpression(QStringLiteral("climsgid: (\\d+)")).match(text).captured(1);
        QVERIFY(!climsgid.isEmpty());
        batchesByClientId[climsgid] << countOf(text, QStringLiteral("touids:"));
        // Each contains() adds 0 or 1. One text over three batches gives 3, two pictures over
        // three batches give 6.
        texts += text.contains(QStringLiteral("cli_msg_type: 11"));
        // The escapes before "hello" are the protobuf tag and the length: 6 bytes, five letters
        // and the line feed.
        pictures += text.contains(QStringLiteral("cli_msg_type: 13"));
        // The text body: field 1 of the chat body holds "hello" and its line feed.
        if (text.contains(QStringLiteral("cli_msg_type: 11")))
            QVERIFY2(text.contains(QStringLiteral("msg: \"\\n\\006hello\\n\"")), qPrintable(text.left(200)));
    }
    // Three messages, each one client id across its three batches.
    QCOMPARE(batchesByClientId.size(), 3);
    // Sorted on a copy, since the batches of one message need not arrive in the order they were
    // cut.
    for (QList<int> sizes : batchesByClientId) {
        std::sort(sizes.begin(), sizes.end());
        QCOMPARE(sizes, (QList<int>{50, 200, 200}));
    }
    QCOMPARE(texts, 3);
    QCOMPARE(pictures, 6);
    // Reaching 0 takes the peer's answers, not just the sending, so this also proves that the
    // replies find their way back to the page.
    QTRY_COMPARE_WITH_TIMEOUT(page.pendingCount(), 0, kEventTimeoutMs);
    QVERIFY(m_boxes.isEmpty());
}

// An exact multiple of the batch size: 400 / 200 gives two full batches and must not add an empty
// third.
void tst_GroupSendingPage::fourHundredGiveTwoBatches()
{
    GroupSendingPage page;
    choose(page, 400);
    page.input()->insertTextAtCursor(QStringLiteral("x"));
    page.sendMsg();
    const QList<IMMsgManager::TestRequest> sent = processRequests();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(countOf(sent.at(0).text, QStringLiteral("touids:")), 200);
    QCOMPARE(countOf(sent.at(1).text, QStringLiteral("touids:")), 200);
}

void tst_GroupSendingPage::textLimit_data()
{
    QTest::addColumn<int>("letters");
    QTest::addColumn<bool>("sent");
    // Letters + U+1F600 (two units) + the line feed.
    QTest::newRow("1999 units") << 1996 << true;
    // 1997 + 2 + 1 = 2000 is already refused, while 1996 + 2 + 1 = 1999 goes out, so 1999 units is
    // the longest text sent. Units are UTF-16 code units, as QString counts them, not visible
    // characters.
    QTest::newRow("2000 units") << 1997 << false;
}

void tst_GroupSendingPage::textLimit()
{
    QFETCH(int, letters);
    QFETCH(bool, sent);
    GroupSendingPage page;
    choose(page, 3);
    page.input()->insertTextAtCursor(QString(letters, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80"));
    page.sendMsg();
    QCOMPARE(processRequests().size(), sent ? 1 : 0);
    QCOMPARE(m_boxes, sent ? QStringList{} : QStringList{QStringLiteral("发送消息字符超过2000，请重新输入！")});
    // The input is emptied only when the message went out; a refused text stays for the user to
    // shorten.
    QCOMPARE(page.input()->document()->isEmpty(), sent);
}

// Builds five blocks, two of them holding an expression picture, and converts them without
// sending. They must come out as one text message, not one per line or per picture.
void tst_GroupSendingPage::linesStayLines()
{
    GroupSendingPage page;
    TextEdit *input = page.input();
    input->insertTextAtCursor(QStringLiteral("ab"));
    input->textCursor().insertBlock();
    const QString emojiFile = m_dir.filePath(QStringLiteral("f09f9880.png"));
    QVERIFY(QFile::copy(m_picture, emojiFile));
    // The second argument is the expression's UTF-8 in hex: "f09f9880" gives the bytes F0 9F 98
    // 80, which is U+1F600.
    page.slotlExpression(emojiFile, QStringLiteral("f09f9880"));
    input->textCursor().insertBlock();
    input->insertTextAtCursor(QStringLiteral("cd"));
    input->textCursor().insertBlock();
    input->insertTextAtCursor(QStringLiteral("ef"));
    // A one-byte code survives too.
    input->textCursor().insertBlock();
    // The file is the plain test picture, so the "A" expected below can only come from the code
    // 41, not from the file's name.
    page.slotlExpression(m_picture, QStringLiteral("41"));
    QList<MessageDef::Message> out;
    QString error;
    QVERIFY(page.convertEditContentToMsgList(out, error));
    QCOMPARE(out.size(), 1);
    QCOMPARE(out.at(0).dataType, 11);
    // Each block ends in a line feed, the last one included, and each expression is followed by a
    // space: "ab", the emoji and a space, "cd", "ef", "A" and a space.
    QCOMPARE(out.at(0).content.text, QString::fromUtf8("ab\n\xF0\x9F\x98\x80 \ncd\nef\nA \n"));
    QCOMPARE(out.at(0).fromId, qint64(ImInnerDataMgr::instance()->getSelfInfo().userinfo.uid));
}

// blocksAfter tells sending from breaking the line: an emptied document still has one block, while
// a break after "hi" leaves two. Control breaks the line only without Shift, and the keypad's
// Enter is a key of its own that does not send.
void tst_GroupSendingPage::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("sends");
    QTest::addColumn<int>("blocksAfter");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true << 1;
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true << 1;
    QTest::newRow("Ctrl+Shift+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier | Qt::ShiftModifier) << true << 1;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << 2;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << 2;
}

void tst_GroupSendingPage::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, sends);
    QFETCH(int, blocksAfter);
    GroupSendingPage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    choose(page, 2);
    page.input()->setFocus();
    QTest::keyClicks(page.input(), QStringLiteral("hi"));
    QTest::keyClick(page.input(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(processRequests().size(), sends ? 1 : 0);
    QCOMPARE(page.input()->document()->blockCount(), blocksAfter);
    // A sent message leaves nothing behind; a line break leaves "hi" whole in the first block, so
    // the break went in after it.
    if (sends)
        QVERIFY(page.input()->document()->isEmpty());
    else
        QCOMPARE(page.input()->document()->firstBlock().text(), QStringLiteral("hi"));
    // Return on an empty input sends nothing and shows nothing.
    page.input()->clear();
    QTest::keyClick(page.input(), Qt::Key_Return);
    // The recorder was not cleared, so the number must be the same as before this second key
    // press.
    QCOMPARE(processRequests().size(), sends ? 1 : 0);
    QVERIFY(m_boxes.isEmpty());
}

// Puts image tags straight into the document, past insertImageFile(), one naming a text file and
// one naming a file that does not exist. Neither may become a request, a pending upload or a box.
void tst_GroupSendingPage::pastedNonImageSendsNothing()
{
    const QString notImage = m_dir.filePath(QStringLiteral("secret.txt"));
    QFile f(notImage);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    GroupSendingPage page;
    choose(page, 2);
    page.input()->textCursor().insertHtml(QStringLiteral("<img src=\"%1\">").arg(notImage));
    page.input()->textCursor().insertHtml(QStringLiteral("<img src=\"%1\">").arg(m_dir.filePath("missing.png")));
    page.sendMsg();
    // A picture's request follows its upload, so a wrong one would show up late; the wait gives it
    // time to appear.
    QTest::qWait(100);
    QVERIFY(processRequests().isEmpty());
    QCOMPARE(page.pendingCount(), 0);
    QVERIFY(m_boxes.isEmpty());
}

void tst_GroupSendingPage::nobodyChosen()
{
    GroupSendingPage page;
    page.input()->insertTextAtCursor(QStringLiteral("x"));
    page.sendMsg();
    QCOMPARE(m_boxes, QStringList{QStringLiteral("请先选择标签！")});
    // Unlike after a real send, the text is kept, so the user can choose receivers and send it
    // again.
    QVERIFY(!page.input()->document()->isEmpty());
    // Closing the last head unticks the labels; the search adds a contact.
    emit page.searchUi()->signalTextChanged(10003);
    QCOMPARE(page.table()->getUids(), QVector<quint64>{10003});
    emit page.searchUi()->signalTextChanged(1);
    QCOMPARE(page.table()->getUids().size(), 1);
}

// Feeds a tone through a fake input, so no microphone is needed, and follows it from the record
// bar to the requests. The file is then examined by ffprobe, a program independent of the code
// that wrote it.
void tst_GroupSendingPage::voiceInBatchesOfAmr()
{
    FakeAudioInput *fake = installFakeInput();
    GroupSendingPage page;
    choose(page, 450);
    page.slotStartRecordVoice();
    // A real id here means the page is waiting for this recording; kNoRecord means it waits for
    // none.
    QVERIFY(page.pendingRecordId() != GroupSendingPage::kNoRecord);
    QVERIFY(IMAudio::instance()->isRecording());
    // One second of a 440 Hz tone, 8 kHz 16-bit mono.
    QByteArray pcm;
    // 8000 samples of two bytes are 16000 bytes. The amplitude of 8000 stays well inside the
    // 16-bit range of 32767, so the tone is not clipped.
    for (int i = 0; i < 8000; ++i) {
        const qint16 s = qint16(8000 * std::sin(2 * M_PI * 440 * i / 8000.0));
        pcm.append(reinterpret_cast<const char *>(&s), 2);
    }
    QVERIFY(fake->feed(pcm));
    page.recordBar()->findChild<QPushButton *>(QStringLiteral("btnSend"))->click();
    // The click returns before the clip is converted and uploaded, so the three batches have to be
    // waited for.
    QTRY_COMPARE_WITH_TIMEOUT(processRequests().size(), 3, kEventTimeoutMs);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join('|')));
    QList<int> sizes;
    for (const IMMsgManager::TestRequest &r : processRequests()) {
        sizes << countOf(r.text, QStringLiteral("touids:"));
        QVERIFY(r.text.contains(QStringLiteral("cli_msg_type: 12")));
    }
    std::sort(sizes.begin(), sizes.end());
    QCOMPARE(sizes, (QList<int>{50, 200, 200}));

    // The clip that went out is AMR, as ffprobe reads it.
    const QDir media(IMAudio::instance()->audioDir());
    // The clip is accepted in either directory: audioDir() is searched first and mediaDir() only
    // when that holds no AMR file.
    QStringList amr = QDir(IMAudio::instance()->audioDir()).entryList({QStringLiteral("*.amr")}, QDir::Files);
    if (amr.isEmpty())
        amr = QDir(IMAudio::instance()->mediaDir()).entryList({QStringLiteral("*.amr")}, QDir::Files);
    QVERIFY(!amr.isEmpty());
    QString amrPath = QDir(IMAudio::instance()->audioDir()).filePath(amr.first());
    if (!QFile::exists(amrPath))
        amrPath = QDir(IMAudio::instance()->mediaDir()).filePath(amr.first());
    QProcess probe;
    // This output format prints bare key=value lines, which the two contains() checks below match
    // literally. With -v error ffprobe adds no banner, and its messages go to standard error,
    // which is not read here.
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("stream=codec_name,sample_rate"), QStringLiteral("-of"),
                                            QStringLiteral("default=noprint_wrappers=1"), amrPath});
    QVERIFY(probe.waitForFinished(60000));
    const QString info = QString::fromUtf8(probe.readAllStandardOutput());
    QVERIFY2(info.contains(QStringLiteral("codec_name=amr_nb")), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("sample_rate=8000")), qPrintable(info));
    // IMAudio is a singleton, so a seam left in place would reach into the tests that follow.
    IMAudio::instance()->setInputSeam(nullptr);
}

// Leaving the page empties the chosen strip and drops a recording, but a
// picture the user already sent still goes out once its upload is done.
void tst_GroupSendingPage::leavingKeepsSendsGoing()
{
    FakeAudioInput *fake = installFakeInput();
    Q_UNUSED(fake)
    GroupSendingPage page;
    choose(page, 3);
    page.input()->insertImageFile(m_picture);
    page.sendMsg();
    // Three receivers fit one batch, so the picture counts as one pending send from the moment of
    // sendMsg(), before its upload is done.
    QCOMPARE(page.pendingCount(), 1);
    page.slotStartRecordVoice();
    QVERIFY(IMAudio::instance()->isRecording());
    page.afterDeactive();
    QVERIFY(page.table()->getUids().isEmpty());
    // The recording was thrown away with the bar.
    QVERIFY(!IMAudio::instance()->isRecording());
    // The recorder sees the picture's request only after the upload, which thus finished with the
    // page already left and its table empty. The three receivers counted below were therefore
    // fixed at sending.
    QTRY_COMPARE_WITH_TIMEOUT(processRequests().size(), 1, kEventTimeoutMs);
    const IMMsgManager::TestRequest sent = processRequests().first();
    QVERIFY(sent.text.contains(QStringLiteral("cli_msg_type: 13")));
    QCOMPARE(countOf(sent.text, QStringLiteral("touids:")), 3);
    // The recorder does not answer, so the test does. A default response stands for success and
    // settles the pending send without a box.
    ProcessMsgResponse ok;
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(sent.id, ok));
    QTRY_COMPARE_WITH_TIMEOUT(page.pendingCount(), 0, 60000);
    QVERIFY(m_boxes.isEmpty());
    IMAudio::instance()->setInputSeam(nullptr);
}

// Lets the first and third of three batches be refused and follows the page through telling,
// resending and a refusal that comes after leaving.
void tst_GroupSendingPage::failedBatchesAreToldAndResentToThoseOnly()
{
    QStringList failures;
    // The hook refers to a list on this function's stack, so it has to be taken off before the
    // function ends.
    FailureBox::setTestHook([&failures](const QString &, const QString &text) { failures << text; });
    GroupSendingPage page;
    choose(page, 450);
    page.input()->insertTextAtCursor(QStringLiteral("x"));
    page.sendMsg();
    const QList<IMMsgManager::TestRequest> sent = processRequests();
    QCOMPARE(sent.size(), 3);
    // The page is never shown here, so isVisible() would be false in any case. isHidden() tells
    // whether the button itself was hidden.
    QVERIFY(page.resendButton()->isHidden());
    ProcessMsgResponse failed;
    failed.err_code = 912345;
    failed.err_msg = "full";
    // The replies are given one by one: refused, accepted, refused. After two of three the box
    // must still hold back, because the number it names is not known until the last answer.
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(sent.at(0).id, failed));
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(sent.at(1).id, ProcessMsgResponse()));
    QVERIFY(failures.isEmpty()); // told once every request has answered
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(sent.at(2).id, failed));
    // One box for both refused batches, with how many missed the message.
    QCOMPARE(failures, QStringList{QStringLiteral("消息发送失败：full\n250位客户未收到消息，点击“重发”只发给他们。")});
    // The refused batches had 200 and 50 receivers, which makes 250 receivers in 2 requests.
    QCOMPARE(page.failedReceiverCount(), 250);
    QCOMPARE(page.failedRequestCount(), 2);
    QVERIFY(!page.resendButton()->isHidden());

    // Resending goes to exactly the receivers of the refused batches, under
    // the message's own client id, so nobody gets it twice.
    m_sent.clear();
    page.resendButton()->click();
    const QList<IMMsgManager::TestRequest> again = processRequests();
    QCOMPARE(again.size(), 2);
    const QRegularExpression touid(QStringLiteral("touids: (\\d+)"));
    const QRegularExpression clientId(QStringLiteral("climsgid: (\\d+)"));
    // Reads the receivers in the order they stand in the request, so the comparisons below check
    // order as well as membership.
    const auto receiversOf = [&touid](const IMMsgManager::TestRequest &r) {
        QStringList uids;
        for (auto it = touid.globalMatch(r.text); it.hasNext();)
            uids << it.next().captured(1);
        return uids;
    };
    QCOMPARE(receiversOf(again.at(0)), receiversOf(sent.at(0)));
    // The second resent request is the third original one, since the batch between them was
    // accepted and is left out.
    QCOMPARE(receiversOf(again.at(1)), receiversOf(sent.at(2)));
    QCOMPARE(receiversOf(again.at(0)).size(), 200);
    QCOMPARE(receiversOf(again.at(1)).size(), 50);
    for (const IMMsgManager::TestRequest &r : again)
        QCOMPARE(clientId.match(r.text).captured(1), clientId.match(sent.at(0).text).captured(1));
    // A resent batch stops counting as failed as soon as it goes out, not when its answer comes,
    // so a second click cannot send it twice.
    QVERIFY(page.resendButton()->isHidden());
    QCOMPARE(page.failedRequestCount(), 0);
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(again.at(0).id, ProcessMsgResponse()));
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(again.at(1).id, ProcessMsgResponse()));
    // Still the one box from the first round: accepted resends are not announced.
    QCOMPARE(failures.size(), 1);
    QCOMPARE(page.pendingCount(), 0);

    // A refusal that arrives after the page was left is told all the same.
    page.input()->insertTextAtCursor(QStringLiteral("y"));
    m_sent.clear();
    page.sendMsg();
    const QList<IMMsgManager::TestRequest> later = processRequests();
    QCOMPARE(later.size(), 3);
    page.afterDeactive();
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(later.at(0).id, failed));
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(later.at(1).id, ProcessMsgResponse()));
    QVERIFY(IMMsgManager::instance()->injectReplyForTest(later.at(2).id, ProcessMsgResponse()));
    // The second entry belongs to the message sent just before leaving. Its first batch was
    // refused and the other two accepted, hence one failed request.
    QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 2, 60000);
    QCOMPARE(page.pendingCount(), 0);
    QCOMPARE(page.failedRequestCount(), 1);
    FailureBox::setTestHook({});
}

// Two ways to fail: the server refuses the request, or the picture never gets that far because its
// upload fails. The upload column is the last part of the upload address and picks how the file
// server answers; the text row uploads nothing.
void tst_GroupSendingPage::failureIsToldWithWhatFailed_data()
{
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("upload");
    QTest::addColumn<bool>("refusedInsideTheCall");
    QTest::addColumn<QString>("reason");
    QTest::newRow("refused inside the send call") << false << "ok" << true << QStringLiteral("full");
    QTest::newRow("picture refused by the file server") << true << "s500" << false << QStringLiteral("图片上传失败");
}

// Every failure is told, also one reported before the send call returned
// the request's id, and the box says what failed.
void tst_GroupSendingPage::failureIsToldWithWhatFailed()
{
    QFETCH(bool, picture);
    QFETCH(QString, upload);
    QFETCH(bool, refusedInsideTheCall);
    QFETCH(QString, reason);
    QStringList failures;
    FailureBox::setTestHook([&failures](const QString &, const QString &text) { failures << text; });
    // The address belongs to a singleton. It is pointed back to the accepting path at the end,
    // because a later test uploads pictures as well.
    IMHttpRequest::instance()->setAddress(QStringLiteral("http://127.0.0.1:%1/up/%2").arg(m_filePort).arg(upload),
                                          QStringLiteral("http://127.0.0.1:%1/down/ok").arg(m_filePort));
    if (refusedInsideTheCall) {
        // Answers from within the recorder, so the refusal reaches the page while its own send
        // call is still running. A page that noted the request only after that call would miss the
        // answer and wait for ever.
        IMMsgManager::instance()->setRequestRecorderForTest([this](const IMMsgManager::TestRequest &r) {
            m_sent << r;
            ProcessMsgResponse refused;
            refused.err_code = 912345;
            refused.err_msg = "full";
            IMMsgManager::instance()->injectReplyForTest(r.id, refused);
        });
    }
    GroupSendingPage page;
    choose(page, 3);
    if (picture)
        page.input()->insertImageFile(m_picture);
    else
        page.input()->insertTextAtCursor(QStringLiteral("x"));
    page.sendMsg();
    QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 1, kEventTimeoutMs);
    QCOMPARE(failures.first(),
             QStringLiteral("消息发送失败：%1\n3位客户未收到消息，点击“重发”只发给他们。").arg(reason));
    QCOMPARE(page.pendingCount(), 0);
    // Three receivers fit one batch, so there is one failed request whichever way it failed.
    QCOMPARE(page.failedRequestCount(), 1);
    QVERIFY(!page.resendButton()->isHidden());
    IMHttpRequest::instance()->setAddress(QStringLiteral("http://127.0.0.1:%1/up/ok").arg(m_filePort),
                                          QStringLiteral("http://127.0.0.1:%1/down/ok").arg(m_filePort));
    FailureBox::setTestHook({});
}

// A pasted picture serves every batch's upload, then it is removed.
void tst_GroupSendingPage::pastedPictureRemovedAfterItsUploads()
{
    GroupSendingPage page;
    // 250 receivers make two batches, 200 and 50, so one pasted file has to serve two uploads.
    choose(page, 250);
    QImage picture(3000, 3000, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    auto *data = new QMimeData;
    data->setImageData(picture);
    QApplication::clipboard()->setMimeData(data);
    page.input()->paste();
    QCOMPARE(page.input()->tempPictures().size(), 1);
    // Copied out now, because sendMsg() empties the input's set while the file itself lives on.
    const QString pasted = *page.input()->tempPictures().cbegin();
    // A square picture larger than the limit is scaled down on both sides alike, which keeps it
    // square.
    QCOMPARE(QImage(pasted).size(), QSize(TextEdit::kMaxPictureSide, TextEdit::kMaxPictureSide));
    page.sendMsg();
    QVERIFY(page.input()->tempPictures().isEmpty());
    QCOMPARE(page.pendingCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(processRequests().size(), 2, kEventTimeoutMs);
    // Both uploads are done, yet the file stays until the requests are answered; the check after
    // the last reply shows when it goes.
    QVERIFY(QFile::exists(pasted));
    ProcessMsgResponse ok;
    for (const IMMsgManager::TestRequest &r : processRequests())
        QVERIFY(IMMsgManager::instance()->injectReplyForTest(r.id, ok));
    QTRY_COMPARE_WITH_TIMEOUT(page.pendingCount(), 0, 60000);
    QVERIFY(!QFile::exists(pasted));
}

// The limit holds at pasting already, not just in sendMsg(). The text is refused whole rather than
// cut to fit, and the notice goes through FailureBox, so it is caught by the hook and not in
// m_boxes.
void tst_GroupSendingPage::pasteBeyondTheLimitIsRefused()
{
    QStringList failures;
    FailureBox::setTestHook([&failures](const QString &, const QString &text) { failures << text; });
    GroupSendingPage page;
    auto *data = new QMimeData;
    data->setText(QString(1000000, QLatin1Char('x')));
    QApplication::clipboard()->setMimeData(data);
    page.input()->paste();
    // Taken off before the comparisons: a failed one returns at once and would leave the hook
    // pointing at a list that is gone.
    FailureBox::setTestHook({});
    QCOMPARE(failures, QStringList{QStringLiteral("发送消息字符超过2000，请重新输入！")});
    QVERIFY(page.input()->document()->isEmpty());
}

QTEST_MAIN(tst_GroupSendingPage)
#include "tst_groupsendingpage.moc"

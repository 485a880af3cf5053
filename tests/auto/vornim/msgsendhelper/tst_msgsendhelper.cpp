// Sending chat messages end to end: the Python quote-server peer decodes each
// ProcessMsgRequest with its own protobuf runtime, and a Python http.server
// parses each upload with Python's own MIME parser.
#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "imhttprequest/imhttprequest.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"
#include "packetprocessor/packetprocessor.h"
#include "pythonpeer.h"
#include "chatpeerlink.h"
#include "quotepeerprocess.h"
#include "datamgr/iminnerdatamgr.h"
#include "send/msgsendhelper.h"
#include "vornauthenopt.h"
#include "vorncfg.h"

#include <QJsonArray>
#include <QtTest>

#include <memory>

using Imx::MsgSendHelper;

namespace {

// Upper limit for things that must happen; the waits end as soon as they do.
constexpr int kEventTimeoutMs = 60000;
// Waited in full wherever a test has to show that nothing more happens.
constexpr int kQuietMs = 500;
// The user who logs in. It differs from the sender 500 in the test messages, so the checks on
// fromuid show that the id comes from the message.
constexpr quint64 kUid = 880041;
// What the file server answers for a stored upload on the "ok" route; both the outgoing request
// and the message handed back must carry it.
const char kStoredPath[] = "/data/im_server/filesave/2026/12/voice.wav";

// The arguments of one callback call, copied so that a test can look at them after the call.
struct Outcome
{
    unsigned int localId = 0;
    int code = 0;
    QString text;
    MessageDef::Message message;
};

// Fills the text and the diagnosis parts together, so the same message serves type 11 and type 1.
// The svrmsgid 4242 goes out as climsgid, and toId is the receiver when no list is given.
MessageDef::Message textMessage(int svrType, int dataType)
{
    MessageDef::Message m;
    m.svrTypeFlag = svrType;
    m.fromId = 500;
    m.toId = 600;
    m.dataType = dataType;
    m.svrmsgid = 4242;
    m.content.text = QStringLiteral("hi");
    m.content.diagnosis.stockName = QStringLiteral("s");
    m.content.diagnosis.stockCode = QStringLiteral("600000");
    return m;
}

// Builds the receivers as protobuf's one-line text shows a repeated field, in the given order:
// {33, 11} becomes " touids: 33 touids: 11".
QString uidList(const QVector<quint64> &uids)
{
    QString out;
    for (quint64 uid : uids)
        out += QStringLiteral(" touids: %1").arg(uid);
    return out;
}

} // namespace

// All tests share one login, one quote peer and one file server. The peer's frames pile up over
// the whole run, so a test notes their count first and judges only what comes after it.
class tst_MsgSendHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void localIdsStartAt101AndWrap();
    void typeWithoutBodyIsReportedOnceQueued();
    void textRequests_data();
    void textRequests();
    void groupImageUploadsOnceThenSends();
    void singleFileUsesDownloadKind_data();
    void singleFileUsesDownloadKind();
    void failedUploadCallsBackOnceAndSendsNothing_data();
    void failedUploadCallsBackOnceAndSendsNothing();
    void cancelDuringUploadSendsNothing();
    void cancelAfterUploadKeepsTheReply();
    void pendingMessagesFailOnce_data();
    void pendingMessagesFailOnce();

private:
    QString upBase(const QString &route) const
    {
        return QStringLiteral("http://127.0.0.1:%1/up/%2").arg(m_filePort).arg(route);
    }
    // The route chooses how the server treats the next upload, such as "ok" or "stall". It stays
    // set for later tests, so each test that uploads sets its own.
    void useUploadRoute(const QString &route)
    {
        IMHttpRequest::instance()->setAddress(upBase(route), QStringLiteral("http://127.0.0.1:%1/down/ok").arg(m_filePort));
    }
    QList<QJsonObject> uploadRecords(int count);
    int processFrames() { return m_peer->frames(-1, 20001).size(); }
    QString processText(unsigned int index);
    // The callback appends to the caller's list on each call, so a message that is reported twice
    // shows up as two entries.
    MsgSendHelper::Callback recorder(QList<Outcome> *out)
    {
        return [out](unsigned int id, const ProcessMsgResponse &r, const MessageDef::Message &m) {
            *out << Outcome{id, r.err_code, QString::fromStdString(r.err_msg), m};
        };
    }

    QTemporaryDir m_dir;
    QString m_imagePath;
    QByteArray m_imageBytes;
    QuotePeerProcess *m_peer = nullptr;
    PacketProcessor *m_processor = nullptr;
    QProcess m_fileServer;
    quint16 m_filePort = 0;
    // Server output not yet cut into lines. It is a member because a read can end in the middle of
    // a line, whose rest comes with a later read.
    QByteArray m_filePending;
};

void tst_MsgSendHelper::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_imagePath = m_dir.filePath(QStringLiteral("pic.png"));
    // The 8-byte PNG signature and 3000 filler bytes. The length is passed explicitly, and the
    // high and control bytes check that the upload keeps binary data unchanged.
    m_imageBytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3000, '\x5a');
    QFile image(m_imagePath);
    QVERIFY(image.open(QIODevice::WriteOnly));
    image.write(m_imageBytes);
    image.close();

    const QString served = m_dir.filePath(QStringLiteral("served"));
    QVERIFY(QDir().mkpath(served));
    m_filePort = PythonPeer::start(m_fileServer, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/chat_file_server.py"),
                                   {QStringLiteral("--folder"), served});
    QVERIFY(m_filePort != 0);

    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    // Has the peer decode each 20001 frame as a ProcessMsgRequest, which gives the "text" value
    // that processText returns.
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "decode"}, {"cmd", 20001}, {"request", "QuoteProto.ProcessMsgRequest"}},
                                   kEventTimeoutMs));
    // The standing answer has the code 3 and not 0, so a test that sees 3 knows it came from the
    // peer and is not the initial value of an Outcome.
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "reply"}, {"cmd", 20001},
                    {"reply", QJsonObject{{"message", "QuoteProto.ProcessMsgResponse"}, {"text", "ret { err_code: 3 }"}}}},
        kEventTimeoutMs));
    QVERIFY(ChatPeerLink::connectAndLogIn(m_peer, m_processor, kUid, 3 * kEventTimeoutMs));
}

// The processor goes first, while the peer it is connected to is still running.
void tst_MsgSendHelper::cleanupTestCase()
{
    delete m_processor;
    delete m_peer;
    PythonPeer::stop(m_fileServer);
}

// Runs before each test and data row and throws away upload records left by the one before, so
// that uploadRecords counts only new uploads.
void tst_MsgSendHelper::init()
{
    m_filePending += m_fileServer.readAllStandardOutput();
    m_filePending.clear();
}

// Returns as soon as count records are in, or with fewer after the timeout, so callers compare the
// size. It can return more than count, because it takes every complete line that has arrived.
QList<QJsonObject> tst_MsgSendHelper::uploadRecords(int count)
{
    QList<QJsonObject> records;
    QDeadlineTimer deadline(kEventTimeoutMs);
    while (records.size() < count && !deadline.hasExpired()) {
        m_filePending += m_fileServer.readAllStandardOutput();
        int newline;
        // Cuts at line ends only; an unfinished record stays in the buffer until its newline
        // arrives. Lines without the "REC " mark are dropped.
        while ((newline = m_filePending.indexOf('\n')) >= 0) {
            const QByteArray line = m_filePending.left(newline);
            m_filePending.remove(0, newline + 1);
            if (line.startsWith("REC "))
                records << QJsonDocument::fromJson(line.mid(4)).object();
        }
        if (records.size() < count) {
            // The upload is made by this same process, so its events must keep running while the
            // test waits for the server's output.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_fileServer.waitForReadyRead(20);
        }
    }
    return records;
}

// The index counts from 0 over all 20001 frames of the run, so a frame count taken before a send
// is the index of the frame it produces: with 4 frames seen, the next is index 4. Returns an empty
// string if it does not come in time.
QString tst_MsgSendHelper::processText(unsigned int index)
{
    QList<QJsonObject> frames;
    QDeadlineTimer deadline(kEventTimeoutMs);
    while (static_cast<unsigned int>((frames = m_peer->frames(-1, 20001)).size()) <= index && !deadline.hasExpired())
        QTest::qWait(20);
    if (static_cast<unsigned int>(frames.size()) <= index)
        return QString();
    return frames.at(static_cast<int>(index)).value("text").toString();
}

void tst_MsgSendHelper::localIdsStartAt101AndWrap()
{
    MsgSendHelper helper;
    QList<Outcome> got;
    QCOMPARE(helper.sendTextMsg(textMessage(0, 99), recorder(&got)), 101u);
    QCOMPARE(helper.sendTextMsg(textMessage(0, 99), recorder(&got)), 102u);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, kEventTimeoutMs);
    // The counter goes from 0xFFFFFFFD to 0xFFFFFFFE and then wraps to 100, so 0xFFFFFFFF and the
    // values below 100 are not handed out. The next id is 101 again, which is why the first two
    // messages had to be finished before.
    helper.setLastLocalIdForTest(0xFFFFFFFDu);
    QCOMPARE(helper.sendTextMsg(textMessage(0, 99), recorder(&got)), 0xFFFFFFFEu);
    QCOMPARE(helper.sendTextMsg(textMessage(0, 99), recorder(&got)), 100u);
    QCOMPARE(helper.sendTextMsg(textMessage(0, 99), recorder(&got)), 101u);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 5, kEventTimeoutMs);
}

void tst_MsgSendHelper::typeWithoutBodyIsReportedOnceQueued()
{
    const int framesBefore = processFrames();
    MsgSendHelper helper;
    QList<Outcome> got;
    const unsigned int reported = helper.sendTextMsg(textMessage(0, 16), recorder(&got));
    // Both sends fail for want of a body, one through the single call and one through the group
    // call. The second is cancelled while its report is still queued and must stay silent.
    const unsigned int dropped = helper.sendGroupTextMsg({7, 8}, textMessage(0, 0), recorder(&got));
    QVERIFY(got.isEmpty()); // never inside the send call
    helper.cancle(dropped);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    // The first report has arrived; this leaves time for a second one, or for the cancelled one,
    // to show up.
    QTest::qWait(kQuietMs);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().localId, reported);
    QCOMPARE(got.first().code, MsgSendHelper::kErrorNoBody);
    QCOMPARE(got.first().message.dataType, 16);
    QCOMPARE(processFrames(), framesBefore);
}

void tst_MsgSendHelper::textRequests_data()
{
    QTest::addColumn<int>("svrType");
    QTest::addColumn<int>("dataType");
    QTest::addColumn<qint64>("reply");
    QTest::addColumn<QVector<quint64>>("receivers");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hasReply");

    // The status follows from both types: 0 for server type 0, 2 for a diagnosis request (1 and
    // 1), 4 for a diagnosis answer (1 and 11). A reply id is sent only with the answer, and only
    // if one was given.
    const qint64 none = MsgSendHelper::kNoReply;
    QTest::newRow("ordinary text") << 0 << 11 << none << QVector<quint64>() << 0 << false;
    QTest::newRow("ordinary text ignores reply id") << 0 << 11 << qint64(9001) << QVector<quint64>() << 0 << false;
    QTest::newRow("diagnosis request") << 1 << 1 << none << QVector<quint64>() << 2 << false;
    QTest::newRow("diagnosis answer") << 1 << 11 << qint64(9001) << QVector<quint64>() << 4 << true;
    QTest::newRow("diagnosis answer without reply") << 1 << 11 << none << QVector<quint64>() << 4 << false;
    // The receivers are deliberately out of order, so sorting them on the way would fail the row.
    QTest::newRow("group text") << 0 << 11 << none << QVector<quint64>{33, 11, 22} << 0 << false;
}

void tst_MsgSendHelper::textRequests()
{
    QFETCH(int, svrType);
    QFETCH(int, dataType);
    QFETCH(qint64, reply);
    QFETCH(QVector<quint64>, receivers);
    QFETCH(int, status);
    QFETCH(bool, hasReply);

    const int before = processFrames();
    MsgSendHelper helper;
    helper.setLastLocalIdForTest(5000); // far from the manager's request ids
    QList<Outcome> got;
    const MessageDef::Message message = textMessage(svrType, dataType);
    const unsigned int id = receivers.isEmpty() ? helper.sendTextMsg(message, recorder(&got), reply)
                                                : helper.sendGroupTextMsg(receivers, message, recorder(&got), reply);
    QCOMPARE(id, 5001u);
    // The text is checked at its head, in the middle and at its end, which leaves out the encoded
    // body, whose bytes protobuf prints escaped.
    const QString text = processText(static_cast<unsigned int>(before));
    QVERIFY2(text.startsWith(QStringLiteral("device: %1 msg_info { svr_msg_type: %2 cli_msg_type: %3 msg: ")
                                 .arg(Vorncfg::getInstance()->getImType()).arg(svrType).arg(dataType)),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral(" climsgid: 4242 fromuid: 500 status: %1 }").arg(status)), qPrintable(text));
    QCOMPARE(text.contains(QStringLiteral("reply_msgid: 9001")), hasReply);
    // Looks for the bare field name as well, so a row without a reply also fails if the field goes
    // out with some other value, such as kNoReply.
    QCOMPARE(text.contains(QStringLiteral("reply_msgid")), hasReply);
    // Without a list the message goes to its toId, 600, as the only receiver.
    QVERIFY2(text.endsWith(uidList(receivers.isEmpty() ? QVector<quint64>{600} : receivers)), qPrintable(text));

    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    QCOMPARE(got.first().localId, id);
    QCOMPARE(got.first().code, 3);
    QCOMPARE(got.first().message.content.text, QStringLiteral("hi"));
}

void tst_MsgSendHelper::groupImageUploadsOnceThenSends()
{
    useUploadRoute(QStringLiteral("ok"));
    const int before = processFrames();
    MsgSendHelper helper;
    QList<Outcome> got;
    MessageDef::Message message = textMessage(0, 13);
    message.content.image.localUrl = m_imagePath;
    message.content.image.width = 10;
    message.content.image.height = 20;
    const unsigned int id = helper.sendGroupFileMsg({11, 22, 33}, message, recorder(&got));

    const QList<QJsonObject> uploads = uploadRecords(1);
    QCOMPARE(uploads.size(), 1);
    const QJsonArray parts = uploads.first().value("parts").toArray();
    QCOMPARE(parts.size(), 5);
    // The form parts in the order they must be sent: the kind, the sender, the receivers joined
    // with "|", the file name and the file itself.
    const QList<QByteArray> bodies{"32", "500", "11|22|33", "pic.png", m_imageBytes};
    // The server passes the parts as base64 because the file bytes would not survive in a JSON
    // string.
    for (int i = 0; i < parts.size(); ++i)
        QCOMPARE(QByteArray::fromBase64(parts.at(i).toObject().value("body_b64").toString().toLatin1()), bodies.at(i));

    const QString text = processText(static_cast<unsigned int>(before));
    // One request names all three receivers, so a group costs one upload and one frame.
    QVERIFY2(text.endsWith(QStringLiteral("status: 0 } touids: 11 touids: 22 touids: 33")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String(kStoredPath)), qPrintable(text));
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    QCOMPARE(got.first().localId, id);
    // The callback gets the message as it was sent, with the remote path filled in, while the
    // local path stays as the caller gave it.
    QCOMPARE(got.first().message.content.image.remoteUrl, QLatin1String(kStoredPath));
    QCOMPARE(got.first().message.content.image.localUrl, m_imagePath);
    // When no second upload comes, this call returns only after the whole kEventTimeoutMs, a
    // minute.
    QCOMPARE(uploadRecords(1).size(), 0); // uploaded once
}

void tst_MsgSendHelper::singleFileUsesDownloadKind_data()
{
    QTest::addColumn<int>("dataType");
    QTest::addColumn<QByteArray>("kind");
    QTest::newRow("video") << 14 << QByteArray("13");
    QTest::newRow("file") << 15 << QByteArray("11");
    QTest::newRow("voice") << 12 << QByteArray("13");
}

void tst_MsgSendHelper::singleFileUsesDownloadKind()
{
    QFETCH(int, dataType);
    QFETCH(QByteArray, kind);
    useUploadRoute(QStringLiteral("ok"));
    const int before = processFrames();
    MsgSendHelper helper;
    QList<Outcome> got;
    MessageDef::Message message = textMessage(0, dataType);
    // The path goes into all three parts, and the type of the row decides which one is uploaded.
    message.content.voice.localUrl = m_imagePath;
    message.content.video.localUrl = m_imagePath;
    message.content.file.localUrl = m_imagePath;
    message.content.file.displayName = QStringLiteral("pic.png");
    message.content.file.fileLength = m_imageBytes.size();
    helper.sendFileMsg(message, recorder(&got));

    const QList<QJsonObject> uploads = uploadRecords(1);
    QCOMPARE(uploads.size(), 1);
    const QJsonArray parts = uploads.first().value("parts").toArray();
    QCOMPARE(QByteArray::fromBase64(parts.at(0).toObject().value("body_b64").toString().toLatin1()), kind);
    // A single receiver stands alone in the third part, without a separator.
    QCOMPARE(QByteArray::fromBase64(parts.at(2).toObject().value("body_b64").toString().toLatin1()), QByteArray("600"));
    const QString text = processText(static_cast<unsigned int>(before));
    QVERIFY2(text.contains(QLatin1String(kStoredPath)), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral(" touids: 600")), qPrintable(text));
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    const MessageDef::Message &sent = got.first().message;
    // The stored path must be written to the part that belongs to the type, so the check picks the
    // same part.
    const QString remote = dataType == 12 ? sent.content.voice.remoteUrl
                         : dataType == 14 ? sent.content.video.remoteUrl
                                          : sent.content.file.remoteUrl;
    QCOMPARE(remote, QLatin1String(kStoredPath));
}

void tst_MsgSendHelper::failedUploadCallsBackOnceAndSendsNothing_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("missingFile");
    QTest::newRow("server answers 500") << QStringLiteral("http500") << false;
    QTest::newRow("status code 500") << QStringLiteral("s500") << false;
    // Without a stored path nobody could fetch the file: nothing goes out.
    QTest::newRow("200 without info") << QStringLiteral("noinfo") << false;
    // In these two rows the status reports success but info holds no usable path, which has to
    // count as a failed upload.
    QTest::newRow("200, empty info") << QStringLiteral("emptyinfo") << false;
    QTest::newRow("200, info a number") << QStringLiteral("numinfo") << false;
    // Reported inside the upload call, before its id is known.
    QTest::newRow("file cannot be opened") << QStringLiteral("ok") << true;
}

void tst_MsgSendHelper::failedUploadCallsBackOnceAndSendsNothing()
{
    QFETCH(QString, route);
    QFETCH(bool, missingFile);
    useUploadRoute(route);
    const int before = processFrames();
    MsgSendHelper helper;
    QList<Outcome> got;
    MessageDef::Message message = textMessage(0, 13);
    // The folder "none" does not exist, so opening fails before anything reaches the server. The
    // route is "ok" in that row, which leaves the file as the only cause.
    message.content.image.localUrl = missingFile ? m_dir.filePath(QStringLiteral("none/gone.png")) : m_imagePath;
    const unsigned int id = helper.sendGroupFileMsg({11, 22, 33}, message, recorder(&got));
    QVERIFY(got.isEmpty()); // never inside the send call, before the caller has the id
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    // Leaves time for a second callback or a late frame before both are counted.
    QTest::qWait(kQuietMs);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().localId, id);
    QCOMPARE(got.first().code, -1);
    QCOMPARE(got.first().text, QStringLiteral("上传文件发生错误!"));
    QCOMPARE(processFrames(), before);
}

void tst_MsgSendHelper::cancelDuringUploadSendsNothing()
{
    useUploadRoute(QStringLiteral("stall"));
    const int before = processFrames();
    MsgSendHelper helper;
    QList<Outcome> got;
    MessageDef::Message message = textMessage(0, 13);
    message.content.image.localUrl = m_imagePath;
    const unsigned int id = helper.sendFileMsg(message, recorder(&got));
    // Waiting for the record puts the cancel in the middle of the upload: the server has the data
    // but holds back its answer.
    QCOMPARE(uploadRecords(1).size(), 1); // the server has the upload
    helper.cancle(id);
    QTest::qWait(kQuietMs);
    // A cancelled message is not reported at all, not even as a failure.
    QVERIFY(got.isEmpty());
    QCOMPARE(processFrames(), before);
}

void tst_MsgSendHelper::cancelAfterUploadKeepsTheReply()
{
    useUploadRoute(QStringLiteral("ok"));
    const int before = processFrames();
    MsgSendHelper helper;
    QList<Outcome> got;
    MessageDef::Message message = textMessage(0, 13);
    message.content.image.localUrl = m_imagePath;
    const unsigned int id = helper.sendFileMsg(message, recorder(&got));
    // Once the request has reached the peer it cannot be called back, so from here on a cancel
    // must not swallow the reply.
    QVERIFY(!processText(static_cast<unsigned int>(before)).isEmpty());
    helper.cancle(id);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kEventTimeoutMs);
    QCOMPARE(got.first().localId, id);
    QCOMPARE(got.first().code, 3);
}

namespace {
// LinkDown and SessionEnds are triggered by calls while the helper lives; HelperDestroyed is
// simply the end of the helper's scope.
enum class PendingEnd { LinkDown, SessionEnds, HelperDestroyed };
}
Q_DECLARE_METATYPE(PendingEnd)

void tst_MsgSendHelper::pendingMessagesFailOnce_data()
{
    QTest::addColumn<PendingEnd>("end");
    QTest::newRow("link down") << PendingEnd::LinkDown;
    QTest::newRow("session ends") << PendingEnd::SessionEnds;
    QTest::newRow("helper destroyed") << PendingEnd::HelperDestroyed;
}

// An upload that stalls and a text the server never answers: when the link
// goes, the user's session ends (a log-out, a kick, another log-in) or the
// helper goes, each reaches its callback once, the upload as not sent, the
// text on the wire as not confirmed (the server may have it), and neither
// sends anything afterwards.
void tst_MsgSendHelper::pendingMessagesFailOnce()
{
    QFETCH(PendingEnd, end);
    useUploadRoute(QStringLiteral("stall"));
    // Queues a single empty list of replies, so the next 20001 request gets no answer in place of
    // the standing one with code 3.
    QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "queue"}, {"cmd", 20001}, {"replies", QJsonArray{QJsonArray{}}}},
                                   kEventTimeoutMs));
    const int before = processFrames();
    // Declared outside the helper's block because the callbacks made while the helper is destroyed
    // still append to it.
    QList<Outcome> got;
    unsigned int imageId = 0;
    unsigned int textId = 0;
    {
        MsgSendHelper helper;
        MessageDef::Message image = textMessage(0, 13);
        image.content.image.localUrl = m_imagePath;
        imageId = helper.sendFileMsg(image, recorder(&got));
        QCOMPARE(uploadRecords(1).size(), 1); // the upload is under way
        textId = helper.sendTextMsg(textMessage(0, 11), recorder(&got));
        // The text must have reached the peer before the end comes, or it would count as not sent
        // instead of unconfirmed.
        QVERIFY(!processText(static_cast<unsigned int>(before)).isEmpty()); // the text is on the wire
        QVERIFY(helper.hasPending());
        if (end != PendingEnd::HelperDestroyed) {
            if (end == PendingEnd::LinkDown)
                Imx::ImInnerDataMgr::instance()->netIoReady(false);
            else
                VornAuthenOpt::instance()->notifyUserLeaving();
            // Checked without waiting: both callbacks have to run inside the call that reports the
            // end. The destroyed helper is judged after the block.
            QVERIFY(!helper.hasPending());
            QCOMPARE(got.size(), 2);
            // Told again, or answered late: nothing more reaches the caller.
            helper.failPending();
        }
    }
    QTest::qWait(kQuietMs);
    QCOMPARE(got.size(), 2);
    // The failures come in the order of sending, the image first and the text second.
    QCOMPARE(got.at(0).localId, imageId);
    QCOMPARE(got.at(0).message.dataType, 13);
    QCOMPARE(got.at(1).localId, textId);
    // Same order as the outcomes above. The codes differ because a stalled upload has produced no
    // request, while the text may have been delivered.
    const QList<QPair<int, QString>> expected = {
        {IMMsgManager::kErrorNotSent, QStringLiteral("与服务器的连接已断开，消息未发出")},
        {MsgSendHelper::kErrorUnconfirmed, QStringLiteral("与服务器的连接已断开，未确认是否送达")},
    };
    for (int i = 0; i < got.size(); ++i) {
        const Outcome &outcome = got.at(i);
        QCOMPARE(outcome.code, expected.at(i).first);
        QCOMPARE(MsgSendHelper::failureReason(ProcessMsgResponse{outcome.code, outcome.text.toStdString(), {}},
                                              outcome.message),
                 expected.at(i).second);
    }
    // The one new frame is the text; the stalled upload never led to a request.
    QCOMPARE(processFrames(), before + 1);
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_MsgSendHelper)
#include "tst_msgsendhelper.moc"

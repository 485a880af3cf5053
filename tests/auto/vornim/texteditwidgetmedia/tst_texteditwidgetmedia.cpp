// Diagnosis card, voice and smart questions in a chat conversation. Peers:
// the Python quote-server peer (chat commands, decoded with its own protobuf
// runtime), the chat file server (uploads and downloads), the question
// service peer (decodes with protoc; its answers may name local files),
// ffmpeg/ffprobe for the voice files and sqlite3 for the local history.
// Playback goes to a recording player.
#include "audio/audiotimeline.h"
#include "audio/imaudio.h"
#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "im_msg.pb.h"
#include "imhttprequest/imhttprequest.h"
#include "immessagepage/textbrowser.h"
#include "immessagepage/textedit.h"
#include "immessagepage/texteditwidget.h"
#include "immsgmanager/immsghistory.h"
#include "immsgmanager/immsgmanager.h"
#include "msgbody/msgbodycodec.h"
#include "packetprocessor/packetprocessor.h"
#include "pythonpeer.h"
#include "chatpeerlink.h"
#include "quotepeerprocess.h"
#include "resource/resourcehelper.h"
#include "threadpool/threadpool.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"

#include <google/protobuf/text_format.h>

#include <QAudioFormat>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtEndian>
#include <QtMath>
#include <QPushButton>
#include <QTcpServer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Imx::TextEditWidget;

namespace {

// Upper bound for each wait on a peer or a converter. The polling waits return as soon as their
// condition holds, so a passing run does not spend it.
constexpr int kEventTimeoutMs = 60000;
// Time given to show that something does not happen. Such a wait is spent in full, so it is kept
// short.
constexpr int kQuietMs = 400;
constexpr quint64 kOwnUid = 880071;
// Serves as the sender of the records and as the requid of the page entry, so it has to match the
// user id that the tests set on the widget.
constexpr quint64 kPeerUid = 770031;
// init() sets the adviser edition before it builds the widget. The question tests switch to the
// customer edition themselves.
constexpr int kEditionCustomer = 1;
constexpr int kEditionAdviser = 4;
const char kProto[] = VORN_SOURCE_DIR "/shell/imapp/VornIm/improto/im_msg_body.proto";
const char kWelcome[] = "尊敬的用户，欢迎使用青语聊天系统！";

// No microphone: recording starts report at once and nothing is captured.
class NoInput : public AudioInputSeam
{
public:
    int inputDeviceCount() const override { return 0; }
    bool hasDefaultInput() const override { return false; }
    bool isFormatSupported(const QAudioFormat &) const override { return false; }
    QAudioFormat nearestFormat(const QAudioFormat &format) const override { return format; }
    QObject *startCapture(const QAudioFormat &, QIODevice *, QObject *) override { return nullptr; }
    void stopCapture(QObject *) override {}
};

// Takes the place of real sound output. sources and plays are counted apart, so a test can tell a
// file that was set from one that was started.
class RecordingPlayer : public Imx::VoicePlayer
{
public:
    using VoicePlayer::VoicePlayer;
    void setSource(const QUrl &url) override { sources << url; }
    void play() override
    {
        ++plays;
        // Set before the signal goes out, so that a slot asking isPlaying() sees the new state.
        // finish() keeps the same order.
        playing = true;
        emit playingChanged();
    }
    // Emits nothing, unlike finish(). What the widget does after a stop must therefore come from
    // its own call and not from a player signal.
    void stop() override { playing = false; }
    bool isPlaying() const override { return playing; }
    // Plays the part of a clip reaching its end: the flag falls and playingChanged() tells the
    // widget, with no stop() from outside.
    void finish()
    {
        playing = false;
        emit playingChanged();
    }
    QList<QUrl> sources;
    int plays = 0;
    bool playing = false;
};

// Builds one stored message as the chat server would return it. Type 12 fills the voice part; any
// other type fills the image part, so duration counts for voices alone.
QuoteProto::MsgData record(qint64 id, int type, const QString &remote, int duration = 3)
{
    MessageDef::MessageContent content;
    if (type == 12) {
        content.voice.displayName = QStringLiteral("v");
        content.voice.remoteUrl = remote;
        content.voice.duration = duration;
    } else {
        content.image.displayName = QStringLiteral("p");
        content.image.remoteUrl = remote;
    }
    std::string body;
    // Encoded with the client's own codec, so the page carries a body that the widget can decode
    // again.
    Imx::encodeMsgBody(content, type, &body);
    QuoteProto::MsgData data;
    data.set_svr_msg_type(0);
    data.set_cli_msg_type(type);
    data.set_msg(body);
    data.set_fromuid(kPeerUid);
    data.set_svrmsgid(id);
    // Times follow the ids: 8301 gives 1765008301 and 8302 gives 1765008302, one second later. Ids
    // that differ by a multiple of 10000 would get the same time.
    data.set_msgtime(1765000000 + unsigned(id % 10000));
    data.set_status(0);
    return data;
}

// Packs records into one page reply for command 20002. The reply travels as protobuf text format
// with its message name, so the Python peer can build the bytes with its own runtime.
QJsonObject msgPage(const QList<QuoteProto::MsgData> &records)
{
    QuoteProto::GetMsgResponse response;
    response.mutable_ret()->set_err_code(0);
    response.set_totalnum(unsigned(records.size()));
    auto *entry = response.add_msgdata();
    // The entry for the peer is added even when records is empty. An empty page is thus a
    // successful answer with totalnum 0 and one entry without detail data.
    entry->set_requid(kPeerUid);
    for (const auto &r : records)
        *entry->add_detail_data() = r;
    std::string text;
    google::protobuf::TextFormat::PrintToString(response, &text);
    return QJsonObject{{"message", "QuoteProto.GetMsgResponse"}, {"text", QString::fromStdString(text)}};
}

// One second of a 1 kHz tone, 8 kHz mono signed 16-bit little-endian.
QByteArray tone()
{
    QByteArray pcm;
    for (int i = 0; i < 8000; ++i) {
        // Eight samples make one period: i = 0 gives 0, i = 1 gives 8485 and i = 2 gives the peak
        // of 12000. The peak stays well inside the 16-bit range.
        const qint16 sample = qint16(12000 * qSin(2 * M_PI * 1000 * i / 8000.0));
        char bytes[2];
        // Fixes the byte order whatever the host uses, because ffmpeg is told to read s16le. 8000
        // samples of 2 bytes make 16000 bytes.
        qToLittleEndian(sample, bytes);
        pcm.append(bytes, 2);
    }
    return pcm;
}

} // namespace

// The peers, the login and the history database live for the whole run, while each test gets a
// fresh widget and player. Since the peers outlive a test, init() drains their leftover output and
// notes how many chat frames were already sent.
class tst_TextEditWidgetMedia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void diagnosisCardIsSentAndClearsTheInput();
    void recordedToneIsSentAsAmr();
    void recordingReportsOfAnotherIdAreIgnored();
    void recorderFailureIsToldInChinese();
    void voiceClicks_data();
    void voiceClicks();
    void anotherVoiceStopsTheFirst();
    void converterThatNeverEndsGivesTheBox();
    void pictureClickOpensTheViewer();
    void emptyFirstPageShowsTheQuestionsOnce();
    void chosenQuestionIsEchoedAndAnsweredLocally();
    void answerNamingALocalFileOpensNoneOutsideTheChatFolder_data();
    void answerNamingALocalFileOpensNoneOutsideTheChatFolder();
    void unreachableQuestionServiceSaysWhy();
    void unaskedQuestionFailureIsSaidInPlace();

private:
    // A chat input widget made anew with a recording player, shown; false
    // when it did not come on screen.
    bool showNewWidget();

    // Waits for the peer to confirm the command, so the replies are in place before the widget
    // asks for them.
    void queue(int cmd, const QJsonArray &replies)
    {
        QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "queue"}, {"cmd", cmd}, {"replies", replies}},
                                       kEventTimeoutMs));
    }
    // Opens the conversation with the peer. It deactivates first so that a test can call it
    // repeatedly and get a new opening each time; role and user are set before the activation that
    // loads the page.
    void open()
    {
        m_widget->setRole(0);
        m_widget->setUserId(qint64(kPeerUid));
        m_widget->afterDeactive();
        m_widget->afterActive();
    }
    // The page is queued before the conversation is opened, because opening is what requests it.
    // Returns once the widget shows as many records as were given, so give each record its own id.
    void showPage(const QList<QuoteProto::MsgData> &records)
    {
        queue(20002, {msgPage(records)});
        open();
        QTRY_COMPARE_WITH_TIMEOUT(m_widget->shownRecords().size(), records.size(), kEventTimeoutMs);
    }
    QList<QuoteProto::ProcessMsgRequest> sent(int atLeast);
    // Further "REC" lines of a peer that prints them.
    static QList<QJsonObject> recs(QProcess &process, QByteArray &pending, int count, int waitMs = kEventTimeoutMs);
    void setQaBase(const QString &mode, quint16 port = 0);
    QString sqlite(const QString &sql);
    QString shownText() const { return m_widget->textBrowser()->toPlainText(); }

    // Holds everything the run writes to disk: configuration, user data, served files and the
    // history database. It is removed with the test object.
    QTemporaryDir m_dir;
    QString m_served;
    QuotePeerProcess *m_peer = nullptr;
    PacketProcessor *m_processor = nullptr;
    QProcess m_fileServer;
    quint16 m_filePort = 0;
    // Bytes read from the file server that do not yet end in a newline. They must survive between
    // calls of recs(), or a line split over two reads would be lost.
    QByteArray m_filePending;
    QProcess m_qaServer;
    quint16 m_qaPort = 0;
    QByteArray m_qaPending;
    TextEditWidget *m_widget = nullptr;
    RecordingPlayer *m_player = nullptr;
    // Failure boxes caught by the hook, each as title, a bar and text. init() empties the list
    // before each test.
    QStringList m_boxes;
    // Number of 20001 frames the peer had seen when the test began. sent() counts from here.
    int m_sentBefore = 0;
};

// Order matters here: folders and user id come first, then the files to serve, the peers, the
// history and the login. The box hook comes last, once the fixture is ready.
void tst_TextEditWidgetMedia::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString app = m_dir.filePath(QStringLiteral("app"));
    // setQaBase() later writes server.json into this folder, and opening a file for writing does
    // not create missing folders.
    QVERIFY(QDir(app).mkpath(QStringLiteral("cfg")));
    Vorncfg::getInstance()->setApplicationDirForTest(app);
    VornUserDataMgr::getInstance()->setBaseDir(m_dir.filePath(QStringLiteral("base")));
    VornUserDataMgr::getInstance()->setCurrentUserId(QString::number(kOwnUid));
    ThreadPool::GetInstance()->Init(2);
    Imx::ImInnerDataMgr::instance()->getResourceHelper()->init();
    // Installed for the whole run. The tests emit the recorder's reports themselves, so the
    // outcome does not depend on the machine's sound devices.
    IMAudio::instance()->setInputSeam(std::make_unique<NoInput>());

    m_served = m_dir.filePath(QStringLiteral("served"));
    QVERIFY(QDir().mkpath(m_served));
    QFile wav(m_served + QStringLiteral("/clip.wav"));
    QVERIFY(wav.open(QIODevice::WriteOnly));
    // The content need not be sound: a wav file goes to the recording player, which notes its URL
    // and decodes nothing.
    wav.write("RIFF-not-really");
    wav.close();
    // Same content under a second name, so that anotherVoiceStopsTheFirst() can tell by the name
    // which file was played.
    QVERIFY(QFile::copy(m_served + QStringLiteral("/clip.wav"), m_served + QStringLiteral("/other.wav")));
    const QString pcm = m_dir.filePath(QStringLiteral("tone.pcm"));
    QFile tonePcm(pcm);
    QVERIFY(tonePcm.open(QIODevice::WriteOnly));
    tonePcm.write(tone());
    tonePcm.close();
    // An AMR file to download, made by ffmpeg from the tone.
    QVERIFY(QProcess::execute(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                               QStringLiteral("s16le"), QStringLiteral("-ar"), QStringLiteral("8000"),
                               QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-i"), pcm,
                               QStringLiteral("-ar"), QStringLiteral("8000"), QStringLiteral("-ac"),
                               QStringLiteral("1"), QStringLiteral("-y"), m_served + QStringLiteral("/clip.amr")})
            == 0);
    QImage picture(90, 70, QImage::Format_RGB32);
    picture.fill(Qt::darkYellow);
    QVERIFY(picture.save(m_served + QStringLiteral("/big.png")));

    // Started after the files to serve are written. A port of 0 means that the server did not
    // start.
    m_filePort = ChatPeerLink::startFileServer(m_fileServer, m_served);
    QVERIFY(m_filePort != 0);
    m_qaPort = PythonPeer::start(m_qaServer, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/qa_server.py"),
                                 {QStringLiteral("--proto"), QString::fromUtf8(kProto)});
    QVERIFY(m_qaPort != 0);

    // Replaces the history's warning handler by one that does nothing, so a warning cannot
    // interrupt the run.
    IMMsgHistory::setWarningHandler([](const QString &, const QString &) {});
    // Must precede initDB(). sqlite() later reads the database below this same folder.
    IMMsgHistory::instance()->setCachePath(m_dir.filePath(QStringLiteral("user")));
    QVERIFY(IMMsgHistory::instance()->initDB());

    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    // Tells the peer which message type the 20001 frames carry. sent() depends on it, since it
    // parses the text form that the peer reports for each frame.
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "decode"}, {"cmd", 20001}, {"request", "QuoteProto.ProcessMsgRequest"}}, kEventTimeoutMs));
    // A standing answer for command 20003, set before the login, so the tests need not queue one
    // whenever messages are marked as read.
    QVERIFY(m_peer->commandAndWait(
        QJsonObject{{"op", "reply"}, {"cmd", 20003},
                    {"reply", QJsonObject{{"message", "QuoteProto.SetMsgReadStatusResponse"}, {"text", "ret { err_code: 0 }"}}}},
        kEventTimeoutMs));
    // The login gets three times the usual limit, 180000 ms, as it covers the connection as well.
    QVERIFY(ChatPeerLink::connectAndLogIn(m_peer, m_processor, kOwnUid, 3 * kEventTimeoutMs));

    Imx::InnerCustomer peer;
    peer.customer.userinfo.uid = kPeerUid;
    ChatPeerLink::setContacts({peer});
    // Collects failure boxes so that tests can compare their text. The hook captures this, so
    // cleanupTestCase() has to remove it before the object goes.
    Imx::FailureBox::setTestHook([this](const QString &title, const QString &text) {
        m_boxes << title + QLatin1Char('|') + text;
    });
}

void tst_TextEditWidgetMedia::cleanupTestCase()
{
    Imx::FailureBox::setTestHook({});
    // The processor is connected to the peer, so it is deleted while the peer still exists.
    delete m_processor;
    delete m_peer;
    PythonPeer::stop(m_fileServer);
    PythonPeer::stop(m_qaServer);
}

// The player is handed over before the widget is shown, so no click can reach another one. An
// earlier widget is not deleted here; the caller has to do that first.
bool tst_TextEditWidgetMedia::showNewWidget()
{
    m_widget = new TextEditWidget(nullptr, QStringLiteral("chat"));
    m_player = new RecordingPlayer;
    m_widget->setVoicePlayer(m_player);
    m_widget->resize(600, 700);
    m_widget->show();
    return QTest::qWaitForWindowExposed(m_widget);
}

void tst_TextEditWidgetMedia::init()
{
    // Set before the widget is built, because its buttons depend on the edition at that moment.
    Vorncfg::getInstance()->setClientVersionType(kEditionAdviser);
    // Undoes the hanging converter and the 500 ms limit that converterThatNeverEndsGivesTheBox()
    // leaves behind in the shared audio object.
    IMAudio::instance()->setConverterPath(QString());
    IMAudio::instance()->setConversionLimitMs(IMAudio::kConversionLimitMs);
    m_boxes.clear();
    // A count of 0 makes one reading pass and returns. It throws away records that an earlier test
    // left in the pipes.
    recs(m_fileServer, m_filePending, 0);
    recs(m_qaServer, m_qaPending, 0);
    QVERIFY(showNewWidget());
    // The peer keeps its list of frames across tests, so the starting size is noted instead of the
    // list being cleared.
    m_sentBefore = m_peer->frames(-1, 20001).size();
}

void tst_TextEditWidgetMedia::cleanup()
{
    // Ends the conversation while the widget is still whole, before it is deleted.
    m_widget->afterDeactive();
    delete m_widget;
    m_widget = nullptr;
    queue(20002, QJsonArray());
}

// Returns the chat messages sent since init(). With 5 frames noted there and atLeast 1, it waits
// for a total of 6 and returns those from index 5 on. On timeout it returns what there is, and it
// may return more than asked for, so callers compare the size.
QList<QuoteProto::ProcessMsgRequest> tst_TextEditWidgetMedia::sent(int atLeast)
{
    QList<QJsonObject> frames;
    QDeadlineTimer deadline(kEventTimeoutMs);
    while ((frames = m_peer->frames(-1, 20001)).size() - m_sentBefore < atLeast && !deadline.hasExpired())
        QTest::qWait(20);
    QList<QuoteProto::ProcessMsgRequest> out;
    for (int i = m_sentBefore; i < frames.size(); ++i) {
        QuoteProto::ProcessMsgRequest request;
        google::protobuf::TextFormat::ParseFromString(frames.at(i).value("text").toString().toStdString(), &request);
        out << request;
    }
    return out;
}

// Takes whole lines out of pending and returns the parsed REC lines. If "REC {a}", a newline and
// "REC {b" have arrived, the first is returned and the rest waits in pending for the next call. It
// may return more than count, or fewer when the time runs out.
QList<QJsonObject> tst_TextEditWidgetMedia::recs(QProcess &process, QByteArray &pending, int count, int waitMs)
{
    QList<QJsonObject> out;
    QDeadlineTimer deadline(waitMs);
    do {
        pending += process.readAllStandardOutput();
        int newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(newline);
            pending.remove(0, newline + 1);
            if (line.startsWith("REC "))
                out << QJsonDocument::fromJson(line.mid(4)).object();
        }
        // Checked after all complete lines are taken, so extra records are returned too and a test
        // comparing the size notices a surplus request.
        if (out.size() >= count)
            break;
        // The widget's transfers run on this event loop. Without this the request that the peer
        // should report might never leave the client.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process.waitForReadyRead(20);
    } while (!deadline.hasExpired());
    return out;
}

void tst_TextEditWidgetMedia::setQaBase(const QString &mode, quint16 port)
{
    if (port == 0)
        port = m_qaPort;
    QFile file(m_dir.filePath(QStringLiteral("app/cfg/server.json")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(QJsonObject{{"qaquestionIp", QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(mode)}})
                   .toJson());
    // Closed before loadCfg(), so that the buffered text is on disk when the file is read again.
    file.close();
    Vorncfg::getInstance()->loadCfg();
}

// Reads the history with the sqlite3 program, independently of the client's own database code. The
// client has the same file open, so the command waits up to 5 seconds for a lock.
QString tst_TextEditWidgetMedia::sqlite(const QString &sql)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), m_dir.filePath(QStringLiteral("user/history/chat.db")), sql});
    if (!process.waitForFinished(kEventTimeoutMs))
        return QStringLiteral("sqlite3 did not finish");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void tst_TextEditWidgetMedia::diagnosisCardIsSentAndClearsTheInput()
{
    m_widget->setUserId(qint64(kPeerUid));
    // Something has to be in the input, or the check that sending clears it would prove nothing.
    m_widget->inputEdit()->setPlainText(QStringLiteral("typed"));
    // 9.5 has an exact binary form, so the cost price can be compared directly after its trip
    // through the message body.
    m_widget->sendDiagnosisMsg(QStringLiteral("浦发银行"), QStringLiteral("SH600000"), 9.5f, QStringLiteral("半仓"));
    QVERIFY(m_widget->inputEdit()->toPlainText().isEmpty());
    QCOMPARE(m_widget->pendingSends().size(), 1);
    QCOMPARE(m_widget->pendingSends().first().svrTypeFlag, 1);
    const auto requests = sent(1);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().msg_info().cli_msg_type(), 1);
    MessageDef::MessageContent content;
    // The body is checked as the peer received it, not as the widget holds it in its pending list.
    QVERIFY(decodeMsgBody(content, requests.first().msg_info().msg(), 1));
    QCOMPARE(content.diagnosis.stockName, QStringLiteral("浦发银行"));
    QCOMPARE(content.diagnosis.stockCode, QStringLiteral("SH600000"));
    QCOMPARE(content.diagnosis.costPrice, 9.5f);
    QCOMPARE(content.diagnosis.positon, QStringLiteral("半仓"));
}

void tst_TextEditWidgetMedia::recordedToneIsSentAsAmr()
{
    const QString pcm = m_dir.filePath(QStringLiteral("rec1.pcm"));
    // Works on a copy, so whatever becomes of a finished recording, the shared tone stays as it
    // was.
    QVERIFY(QFile::copy(m_dir.filePath(QStringLiteral("tone.pcm")), pcm));
    m_widget->setUserId(qint64(kPeerUid));
    m_widget->slotStartRecordVoice();
    QVERIFY(m_widget->recordBar()->isVisibleTo(m_widget));
    const quint64 id = m_widget->recordId();
    // Plays the recorder's part: code 0 reports success, with the id of the running recording, the
    // file and a length of 1 second. The failure tests send code 2.
    emit m_widget->recordBar()->signalRecentStopRecordForId(0, id, pcm, 1, QString());
    // All bits set means that no recording is awaited, so a second report for the same id would
    // find no match.
    QCOMPARE(m_widget->recordId(), ~quint64(0));
    QCOMPARE(m_widget->pendingSends().size(), 1);
    const MessageDef::Message voice = m_widget->pendingSends().first();
    QCOMPARE(voice.dataType, 12);
    QCOMPARE(voice.content.voice.duration, 1);
    QCOMPARE(voice.content.voice.displayName, QString::number(kOwnUid) + QStringLiteral("语音"));
    QVERIFY(voice.content.voice.localUrl.endsWith(QLatin1String(".amr")));

    QProcess probe;
    // ffprobe judges the file independently of the client. It prints codec, sample rate and
    // channels, hence amr_nb, 8000 and 1 for the mono tone.
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("stream=codec_name,sample_rate,channels"),
                                            QStringLiteral("-of"), QStringLiteral("csv=p=0"), voice.content.voice.localUrl});
    QVERIFY(probe.waitForFinished(kEventTimeoutMs));
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QStringLiteral("amr_nb,8000,1"));

    // The voice file has to reach the file server as exactly one upload, besides the chat message
    // checked below.
    const QList<QJsonObject> uploads = recs(m_fileServer, m_filePending, 1);
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads.first().value("path").toString(), QStringLiteral("/up/ok"));
    const auto requests = sent(1);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().msg_info().cli_msg_type(), 12);
}

void tst_TextEditWidgetMedia::recorderFailureIsToldInChinese()
{
    m_widget->setUserId(qint64(kPeerUid));
    m_widget->slotStartRecordVoice();
    // The English text of the recorder has a Chinese wording of its own; a text without one, such
    // as "busy" in the next test, appears unchanged in the box.
    emit m_widget->recordBar()->signalRecentStopRecordForId(2, m_widget->recordId(), QString(), 0,
                                                             QStringLiteral("Record:Current No Record Device"));
    QCOMPARE(m_boxes, QStringList{QStringLiteral("系统提示|录音发生错误：没有找到录音设备")});
}

void tst_TextEditWidgetMedia::recordingReportsOfAnotherIdAreIgnored()
{
    m_widget->setUserId(qint64(kPeerUid));
    m_widget->slotStartRecordVoice();
    const quint64 id = m_widget->recordId();
    // id + 1 belongs to no recording of this widget. The report with the right id that follows
    // shows that the first was dropped for its id and that the recording was still awaited.
    emit m_widget->recordBar()->signalRecentStopRecordForId(2, id + 1, QString(), 0, QStringLiteral("x"));
    QVERIFY(m_boxes.isEmpty());
    emit m_widget->recordBar()->signalRecentStopRecordForId(2, id, QString(), 0, QStringLiteral("busy"));
    QCOMPARE(m_boxes, QStringList{QStringLiteral("系统提示|录音发生错误：busy")});
    // A report after deactivation is someone else's.
    m_widget->slotStartRecordVoice();
    // Read before the deactivation, so that the late report carries the id that was valid until
    // then.
    const quint64 later = m_widget->recordId();
    m_widget->afterDeactive();
    emit m_widget->recordBar()->signalRecentStopRecordForId(2, later, QString(), 0, QStringLiteral("late"));
    QCOMPARE(m_boxes.size(), 1);
}

// served is the file name on the server, played the ending that the player must be given. For
// clip.amr the two differ, which shows that a converted file was played.
void tst_TextEditWidgetMedia::voiceClicks_data()
{
    QTest::addColumn<QString>("served");
    QTest::addColumn<QString>("played");
    QTest::newRow("unknown extension plays directly") << QStringLiteral("clip.wav") << QStringLiteral(".wav");
    QTest::newRow("AMR is converted first") << QStringLiteral("clip.amr") << QStringLiteral(".wav");
}

void tst_TextEditWidgetMedia::voiceClicks()
{
    QFETCH(QString, served);
    QFETCH(QString, played);
    showPage({record(8002, 12, QStringLiteral("/data/voice/") + served)});
    // Clears the server's output without waiting, so the download counted below belongs to the
    // click.
    recs(m_fileServer, m_filePending, 0, 0);

    m_widget->slotClickMsgArea(8002, 12);
    QTRY_COMPARE_WITH_TIMEOUT(m_player->plays, 1, kEventTimeoutMs);
    QCOMPARE(m_player->sources.size(), 1);
    const QString local = m_player->sources.first().toLocalFile();
    QVERIFY2(local.endsWith(played), qPrintable(local));
    QVERIFY(QFileInfo::exists(local));
    // One click makes one request, also when the file is converted before it plays.
    QCOMPARE(recs(m_fileServer, m_filePending, 1).size(), 1);
    QCOMPARE(m_widget->playingVoiceId(), qint64(8002));

    // A second click stops it and fetches nothing.
    m_widget->slotClickMsgArea(8002, 12);
    // Checked without waiting: the stop happens within the click itself.
    QVERIFY(!m_player->playing);
    QCOMPARE(m_widget->playingVoiceId(), TextEditWidget::kNoVoice);
    QCOMPARE(recs(m_fileServer, m_filePending, 1, kQuietMs).size(), 0);
    QCOMPARE(m_player->plays, 1);

    // Played to its end: forgotten.
    m_widget->slotClickMsgArea(8002, 12);
    QTRY_COMPARE_WITH_TIMEOUT(m_player->plays, 2, kEventTimeoutMs);
    // The end of the clip arrives as playingChanged(), and the widget must then drop the id. If it
    // did not, the next click would count as a stop.
    m_player->finish();
    QCOMPARE(m_widget->playingVoiceId(), TextEditWidget::kNoVoice);
    QVERIFY(m_boxes.isEmpty());
}

// Follows the play count through switching, cancelling and leaving. It reaches 2 with the second
// voice and must stay there whatever files arrive later.
void tst_TextEditWidgetMedia::anotherVoiceStopsTheFirst()
{
    showPage({record(8302, 12, QStringLiteral("/data/voice/other.wav")),
              record(8301, 12, QStringLiteral("/data/voice/clip.wav"))});
    recs(m_fileServer, m_filePending, 0, 0);
    m_widget->slotClickMsgArea(8301, 12);
    QTRY_COMPARE_WITH_TIMEOUT(m_player->plays, 1, kEventTimeoutMs);
    m_widget->slotClickMsgArea(8302, 12);
    // The first voice stops within the click, before the second file has been fetched. The second
    // id already counts as playing although play() comes later.
    QVERIFY(!m_player->playing);
    QCOMPARE(m_widget->playingVoiceId(), qint64(8302));
    QTRY_COMPARE_WITH_TIMEOUT(m_player->plays, 2, kEventTimeoutMs);
    QCOMPARE(m_player->sources.size(), 2);
    QVERIFY(m_player->sources.at(0).toLocalFile().endsWith(QLatin1String("clip.wav")));
    QVERIFY(m_player->sources.at(1).toLocalFile().endsWith(QLatin1String("other.wav")));
    QCOMPARE(recs(m_fileServer, m_filePending, 2).size(), 2);

    // Stopped before its file came: it stays silent.
    m_widget->slotClickMsgArea(8302, 12);
    QVERIFY(!m_player->playing);
    // Two clicks in a row start the fetch and cancel it before events are handled in between. The
    // request still reaches the server, but its file must not start the player.
    m_widget->slotClickMsgArea(8301, 12);
    m_widget->slotClickMsgArea(8301, 12);
    QCOMPARE(recs(m_fileServer, m_filePending, 1).size(), 1);
    // Twice the quiet time, 800 ms, lets the cancelled file arrive, so the unchanged count means
    // it was ignored and not merely late.
    QTest::qWait(kQuietMs * 2);
    QCOMPARE(m_player->plays, 2);

    // A file still on its way when the conversation changes is not played.
    m_widget->slotClickMsgArea(8301, 12);
    // Setting the same user again counts as a change of conversation too, and it drops the voice
    // that is awaited.
    m_widget->setUserId(qint64(kPeerUid));
    QTest::qWait(kQuietMs * 2);
    QCOMPARE(m_player->plays, 2);
}

void tst_TextEditWidgetMedia::converterThatNeverEndsGivesTheBox()
{
    const QString hang = m_dir.filePath(QStringLiteral("hang.sh"));
    QFile script(hang);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // exec replaces the shell by sleep, so ending the converter process ends the sleep itself and
    // leaves no child behind.
    script.write("#!/bin/sh\nexec sleep 60\n");
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    showPage({record(8102, 12, QStringLiteral("/data/voice/clip.amr"))});
    IMAudio::instance()->setConverterPath(hang);
    // The script would run for 60 seconds. A box within 10 seconds can therefore come only from
    // this limit, not from the script ending.
    IMAudio::instance()->setConversionLimitMs(500);
    QElapsedTimer clock;
    clock.start();
    m_widget->slotClickMsgArea(8102, 12);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, kEventTimeoutMs);
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(m_boxes.first(), QStringLiteral("系统提示|语音模块amr转Wav失败：process error"));
    QCOMPARE(m_player->plays, 0);
}

void tst_TextEditWidgetMedia::pictureClickOpensTheViewer()
{
    showPage({record(8202, 13, QStringLiteral("/data/files/big.png"))});
    // The page's small copy first, so that the original's fetch is the last.
    QTRY_VERIFY_WITH_TIMEOUT(!m_widget->shownMessages().value(8202).content.image.localUrl.isEmpty(), kEventTimeoutMs);
    QVERIFY(m_widget->textBrowser()->bodyFrame(8202));
    // Not shown (still sending, unknown): nothing.
    m_widget->slotClickMsgArea(999999, 13);
    // An unknown id must not even create a viewer, so the null pointer is checked rather than its
    // visibility.
    QVERIFY(!m_widget->imageViewer());
    m_widget->slotClickMsgArea(8202, 13);
    QTRY_VERIFY_WITH_TIMEOUT(m_widget->imageViewer() && m_widget->imageViewer()->isVisible(), kEventTimeoutMs);
    // The served picture is 90 by 70, so this size is the viewer's own and not taken from the
    // picture.
    QCOMPARE(m_widget->imageViewer()->size(), QSize(640, 480));
    // Two downloads are expected, the page's copy and then the original. The check below looks at
    // the last.
    const QList<QJsonObject> downloads = recs(m_fileServer, m_filePending, 2);
    QVERIFY(!downloads.isEmpty());
    // The original, not the small copy of the page.
    const QJsonArray parts = downloads.last().value("parts").toArray();
    // Stays false when the request has no is_small part, so both a missing part and a value other
    // than 1 count as the original.
    bool small = false;
    for (const QJsonValue &part : parts) {
        if (part.toObject().value("name").toString() == QLatin1String("is_small"))
            small = QByteArray::fromBase64(part.toObject().value("body_b64").toString().toLatin1()) == "1";
    }
    QVERIFY2(!small, QJsonDocument(downloads.last()).toJson().constData());
    m_widget->imageViewer()->close();
}

void tst_TextEditWidgetMedia::emptyFirstPageShowsTheQuestionsOnce()
{
    Vorncfg::getInstance()->setClientVersionType(kEditionCustomer);
    setQaBase(QStringLiteral("three"));
    // The empty page is what makes the widget offer the questions by itself; nothing in this test
    // clicks for them.
    queue(20002, {msgPage({})});
    open();
    QTRY_VERIFY_WITH_TIMEOUT(shownText().contains(QStringLiteral("如何开户？")), kEventTimeoutMs);
    QCOMPARE(shownText().count(QString::fromUtf8(kWelcome)), 1);
    QCOMPARE(recs(m_qaServer, m_qaPending, 1).size(), 1);
    // Asked again: drawn from the list it has, without the welcome.
    m_widget->slotSmartQuestion();
    // Compared without waiting, since the list at hand is drawn within the call. The count of 2 is
    // the first drawing plus this one.
    QCOMPARE(shownText().count(QStringLiteral("如何开户？")), 2);
    QCOMPARE(shownText().count(QString::fromUtf8(kWelcome)), 1);
    QCOMPARE(recs(m_qaServer, m_qaPending, 1, kQuietMs).size(), 0);
}

// Follows one question from the list to its answer and shows that the exchange stays between
// client and question service: no chat frame is sent and no history row is added.
void tst_TextEditWidgetMedia::chosenQuestionIsEchoedAndAnsweredLocally()
{
    Vorncfg::getInstance()->setClientVersionType(kEditionCustomer);
    setQaBase(QStringLiteral("three"));
    m_widget->setUserId(qint64(kPeerUid));
    m_widget->slotSmartQuestion();
    QTRY_VERIFY_WITH_TIMEOUT(shownText().contains(QStringLiteral("交易时间是什么时候?")), kEventTimeoutMs);
    QCOMPARE(recs(m_qaServer, m_qaPending, 1).size(), 1);
    // Taken before the question is chosen, to be compared once the answer is on screen.
    const QString rows = sqlite(QStringLiteral("SELECT count(*) FROM history_table"));

    // Switched after the list has arrived, so the same peer now answers a question instead of
    // giving the list.
    setQaBase(QStringLiteral("zero"));
    m_widget->slotClickQaQuestion(42); // no such question
    QCOMPARE(recs(m_qaServer, m_qaPending, 1, kQuietMs).size(), 0);
    // The list already shows this text, so the echo is recognised by one more occurrence and not
    // by its presence.
    const int before = shownText().count(QStringLiteral("交易时间是什么时候?"));
    m_widget->slotClickQaQuestion(3);
    // The echo at once, the answer when it comes.
    QCOMPARE(shownText().count(QStringLiteral("交易时间是什么时候?")), before + 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->shownMessages().size(), 1, kEventTimeoutMs);
    const MessageDef::Message answer = m_widget->shownMessages().first();
    QCOMPARE(answer.dataType, 13);
    QCOMPARE(answer.incoming, 1);
    // The answer comes from the question service but is shown as a message from the conversation's
    // peer.
    QCOMPARE(answer.fromId, qint64(kPeerUid));
    const QList<QJsonObject> asked = recs(m_qaServer, m_qaPending, 1);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().value("text").toString(), QStringLiteral("qaId: 3"));
    // Leaves time for a stray chat frame or history row to turn up before the two counts are
    // compared.
    QTest::qWait(kQuietMs);
    QCOMPARE(m_peer->frames(-1, 20001).size(), m_sentBefore);
    QCOMPARE(sqlite(QStringLiteral("SELECT count(*) FROM history_table")), rows);
    QVERIFY(m_boxes.isEmpty());
}

namespace {

// The names of the pictures drawn in a message's body.
QStringList drawnPictures(const QTextFrame *body)
{
    QStringList names;
    const QTextDocument *document = body->document();
    for (QTextBlock block = document->findBlock(body->firstPosition());
         block.isValid() && block.position() <= body->lastPosition(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                names << format.toImageFormat().name();
        }
    }
    return names;
}

// Tells whether anybody opened a FIFO for reading: a writer waits on it in
// a thread of its own (and lets such a reader go at once, with an end of
// file, so that a reader never hangs the test).
class FifoWatch
{
public:
    explicit FifoWatch(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        m_thread = std::thread([this] {
            // Opening a FIFO for writing blocks until somebody opens it for reading, so a return
            // with a valid descriptor means that a reader came.
            const int fd = ::open(m_path.constData(), O_WRONLY);
            if (fd >= 0) {
                // The destructor also opens the FIFO for reading; this flag keeps that from being
                // counted as a foreign reader.
                if (!m_ending)
                    m_opened = true;
                ::close(fd);
            }
        });
    }
    ~FifoWatch()
    {
        // Must be set before the FIFO is opened below, or the woken thread could report the
        // destructor as a reader.
        m_ending = true;
        // A reader of our own lets the waiting writer go.
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
        // Joined while the reading end is still open, so the writer finds a reader. If the thread
        // had already finished, this returns at once.
        m_thread.join();
        if (fd >= 0)
            ::close(fd);
    }
    bool opened() const { return m_opened; }

private:
    QByteArray m_path;
    std::atomic<bool> m_opened{false};
    std::atomic<bool> m_ending{false};
    std::thread m_thread;
};

} // namespace

// drawn is true for one row, the plain file in the chat folder. That row shows that the others are
// refused for where they lead and not because local files are left out altogether.
void tst_TextEditWidgetMedia::answerNamingALocalFileOpensNoneOutsideTheChatFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("FIFO") << QStringLiteral("fifo") << false;
    QTest::newRow("/dev/stdin") << QStringLiteral("stdin") << false;
    QTest::newRow("picture outside the chat folder") << QStringLiteral("outside") << false;
    QTest::newRow("link in the chat folder to a picture outside") << QStringLiteral("link") << false;
    QTest::newRow("picture in the chat folder") << QStringLiteral("inside") << true;
}

// An answer of the question service names its picture's local file: only a
// plain file of the chat's own folder is opened, and the display goes on.
void tst_TextEditWidgetMedia::answerNamingALocalFileOpensNoneOutsideTheChatFolder()
{
    QFETCH(QString, kind);
    QFETCH(bool, drawn);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString outsidePicture = outside.filePath(QStringLiteral("outside.png"));
    QVERIFY(picture.save(outsidePicture));
    // File names are appended to this path directly, so it has to end in a separator.
    const QString chatFolder = VornUserDataMgr::getInstance()->getImSrcSourceDir(true);
    const QString fifo = outside.filePath(QStringLiteral("answer.fifo"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    std::unique_ptr<FifoWatch> watch;
    QString named;
    if (kind == QLatin1String("fifo")) {
        named = fifo;
        // The watch starts before the answer is requested, so no opening of the FIFO can go
        // unnoticed.
        watch = std::make_unique<FifoWatch>(fifo);
    } else if (kind == QLatin1String("stdin")) {
        named = QStringLiteral("/dev/stdin");
    } else if (kind == QLatin1String("outside")) {
        named = outsidePicture;
    } else if (kind == QLatin1String("link")) {
        named = chatFolder + QStringLiteral("answer-link.png");
        // Creating a link fails when the name exists, so a leftover from an interrupted run is
        // removed first.
        QFile::remove(named);
        QVERIFY(QFile::link(outsidePicture, named));
    } else {
        named = chatFolder + QStringLiteral("answer-inside.png");
        QVERIFY(picture.save(named));
    }

    Vorncfg::getInstance()->setClientVersionType(kEditionCustomer);
    setQaBase(QStringLiteral("three"));
    m_widget->setUserId(qint64(kPeerUid));
    m_widget->slotSmartQuestion();
    QTRY_VERIFY_WITH_TIMEOUT(shownText().contains(QStringLiteral("交易时间是什么时候?")), kEventTimeoutMs);
    QCOMPARE(recs(m_qaServer, m_qaPending, 1).size(), 1);

    // The name travels as hex digits inside the URL path, so its slashes do not split the path:
    // "/dev" becomes 2f646576.
    setQaBase(QStringLiteral("file-") + QString::fromLatin1(QFile::encodeName(named).toHex()));
    m_widget->slotClickQaQuestion(3);
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->shownMessages().size(), 1, kEventTimeoutMs);
    const MessageDef::Message answer = m_widget->shownMessages().first();
    QCOMPARE(answer.dataType, 13);
    // The body frame can appear after the message is listed, and drawnPictures() needs it.
    QTRY_VERIFY_WITH_TIMEOUT(m_widget->textBrowser()->bodyFrame(answer.svrmsgid), kEventTimeoutMs);
    // Still answering events: a timer started now fires.
    bool fired = false;
    QTimer::singleShot(0, m_widget, [&fired] { fired = true; });
    QTRY_VERIFY_WITH_TIMEOUT(fired, kEventTimeoutMs);
    const QStringList pictures = drawnPictures(m_widget->textBrowser()->bodyFrame(answer.svrmsgid));
    if (drawn) {
        // The shown message holds the canonical path, with links resolved, and that same path is
        // what the text draws.
        QCOMPARE(answer.content.image.localUrl, QFileInfo(named).canonicalFilePath());
        QCOMPARE(pictures, QStringList{answer.content.image.localUrl});
    } else {
        // A refused name is also taken out of the message, so later code working from the shown
        // message does not find it either.
        QCOMPARE(answer.content.image.localUrl, QString());
        QVERIFY2(pictures.isEmpty(), qPrintable(pictures.join(QLatin1Char(' '))));
    }
    // Asked after the message has been drawn and while the watch still lives. Its destructor then
    // releases the waiting thread.
    if (watch)
        QVERIFY(!watch->opened());
    // These two lie in the chat folder shared by the whole run; the others go with the temporary
    // directory outside.
    if (kind == QLatin1String("link") || kind == QLatin1String("inside"))
        QFile::remove(named);
    QVERIFY(m_boxes.isEmpty());
}

// Nothing listens where the question service should be: the box says so in
// words, not by the error's number.
void tst_TextEditWidgetMedia::unreachableQuestionServiceSaysWhy()
{
    Vorncfg::getInstance()->setClientVersionType(kEditionCustomer);
    QTcpServer closed;
    // The system picks a free port, which is then closed again, so a connection to it is refused
    // at once instead of running into a timeout.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    setQaBase(QStringLiteral("three"), port);
    m_widget->setUserId(qint64(kPeerUid));
    m_widget->slotSmartQuestion();
    // The whole list is compared, so a second box would fail as well as a wrong text.
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes, QStringList{QStringLiteral("系统提示|智能问答请求问题列表失败：问答服务拒绝连接")},
                              kEventTimeoutMs);
    // Puts the running peer back, so the following tests do not inherit the closed port.
    setQaBase(QStringLiteral("three"));
}

// An empty conversation offers the questions by itself: that the service
// cannot be reached is said in the conversation, without a box; the user's
// own click on 智能问答 brings the box.
void tst_TextEditWidgetMedia::unaskedQuestionFailureIsSaidInPlace()
{
    Vorncfg::getInstance()->setClientVersionType(kEditionCustomer);
    // The question button is a customer's: the widget is made again as one.
    m_widget->afterDeactive();
    // showNewWidget() replaces m_widget without deleting the old one. cleanup() later deletes the
    // new one as usual.
    delete m_widget;
    QVERIFY(showNewWidget());
    QPushButton *button = nullptr;
    // The object name alone may fit several buttons, so the tooltip decides which one is meant.
    for (QPushButton *candidate : m_widget->findChildren<QPushButton *>(QStringLiteral("cnxw"))) {
        if (candidate->toolTip() == QStringLiteral("智能问答"))
            button = candidate;
    }
    QVERIFY(button && button->isVisible());

    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    setQaBase(QStringLiteral("three"), port);
    const QString failure = QStringLiteral("智能问答请求问题列表失败：问答服务拒绝连接");
    // The second round shows that reopening says it again in place. The count is still 1, so the
    // text of the first round has gone.
    for (int opened = 1; opened <= 2; ++opened) {
        queue(20002, {msgPage({})});
        open();
        QTRY_VERIFY_WITH_TIMEOUT(shownText().contains(failure), kEventTimeoutMs);
        // The text is already there; this leaves time for a box that might follow it.
        QTest::qWait(kQuietMs);
        QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('\n'))));
        QCOMPARE(shownText().count(failure), 1);
    }

    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes, QStringList{QStringLiteral("系统提示|") + failure}, kEventTimeoutMs);
    // The click's failure goes to the box alone and adds no second line to the conversation.
    QCOMPARE(shownText().count(failure), 1);

    // Reachable again, the click draws the list.
    setQaBase(QStringLiteral("three"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shownText().contains(QStringLiteral("如何开户？")), kEventTimeoutMs);
    // Still the one box from the refused click: the successful request adds none.
    QCOMPARE(m_boxes.size(), 1);
}

// Supplies main() with a full widget application, which the shown windows and mouse clicks need.
QTEST_MAIN(tst_TextEditWidgetMedia)
#include "tst_texteditwidgetmedia.moc"

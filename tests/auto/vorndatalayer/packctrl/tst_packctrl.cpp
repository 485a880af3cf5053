/*
 * Runs a PackCtrl client against a separate peer process on loopback and checks both ends: the
 * signals the client emits and the frames the peer recorded, decrypted, as JSON. A test usually
 * sets the peer's behaviour with commands, connects, and then polls spies and frame lists, since
 * the log-in and reconnects proceed through the event loop. The server key in RSASignature is
 * shared by the whole process, so it has to belong to the peer in use before a client connects.
 * Captured messages and the log folder are shared between tests as well; the messages are emptied
 * before each test, while the log file keeps growing.
 */
#include "clientsocket/clientsocket.h"
#include "clientsocket/pack.h"
#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "quotepeerprocess.h"
#include "vorncfg.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

namespace {

// An upper bound and not a delay: the waits that use it return as soon as their condition holds,
// so a large value costs time only when a test fails.
constexpr int kEventTimeoutMs = 10000;
// One reconnect period plus slack for a loaded machine.
constexpr int kReconnectWaitMs = 3000 + 4000;
// Used where the absence of a retry is checked. Such a wait runs its full length, so the slack
// past the 3000 ms period is kept small.
constexpr int kNoReconnectWaitMs = 3000 + 600;
// A heartbeat period short enough for the dead-link tests.
constexpr int kShortBeatMs = 200;
const char *const kToken = "tok-3f9a-secret";
constexpr quint64 kUid = 880042;

// Filled only while captureMessages() is installed as the Qt message handler.
QStringList g_messages;

// Replaces the default handler, so messages are stored here and not printed while it is installed.
// Whoever installs it has to put the previous handler back.
void captureMessages(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
}

// A missing or non-string field gives an empty array and no error, which is why callers also
// compare the size or the whole content.
QByteArray hexField(const QJsonObject &e, const char *name)
{
    return QByteArray::fromHex(e.value(QLatin1String(name)).toString().toLatin1());
}

// The size is checked first, so this can be polled before the signal has come. The index counts
// emissions since the spy was made: in a reconnect test 0 is the log-in, 1 the loss of the link
// and 2 the second log-in.
bool readyIs(const QSignalSpy &spy, int index, bool value)
{
    return spy.size() > index && spy.at(index).at(0).toBool() == value;
}

const char *const kSessionSecret = "5e55104c0ffee5e55104c0ffee5e5510";
// What the sample answers a log-in without its session's secret.
constexpr int kSecretRefusal = 401;

// A sample session as the run command starts it: pages and chat files over
// HTTP, and the session's secret in a file of its own.
bool startSampleSession(QuotePeerProcess &peer, const QTemporaryDir &dir)
{
    // The peer gets the paths of this file and folder, so dir has to outlive it. The callers
    // declare dir before the peer, and locals are destroyed in reverse order.
    QFile secret(dir.filePath(QStringLiteral("session.secret")));
    if (!secret.open(QIODevice::WriteOnly) || secret.write(QByteArray(kSessionSecret) + '\n') < 0)
        return false;
    // Closing flushes the buffered write, so the whole secret is on disk before the peer process
    // starts and opens the file.
    secret.close();
    QDir().mkpath(dir.filePath(QStringLiteral("files")));
    return peer.start({QStringLiteral("--web"), QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_web.json"),
                       QStringLiteral("--files"), dir.filePath(QStringLiteral("files")),
                       QStringLiteral("--session-secret"), secret.fileName()});
}

// The HTTP status of one request, 0 when none came in time.
int statusOf(const QString &method, const QUrl &url)
{
    // The manager is the parent of the reply, so it has to live until the reply has been deleted
    // below.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // Any method other than GET goes out as a POST with a tiny form body.
    QNetworkReply *reply = method == QLatin1String("GET") ? manager.get(request) : manager.post(request, QByteArray("x=1"));
    // A local loop makes the asynchronous request blocking. It ends on the reply or on the timer,
    // whichever comes first; connecting after the request was issued is early enough, as the reply
    // finishes through the event loop.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kEventTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Without an HTTP answer the attribute is an invalid QVariant, and toInt() turns that into 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    return status;
}

} // namespace

// QtTest calls the private slots: initTestCase() once, init() and cleanup() around each test and
// each data row, and a slot ending in _data to supply the rows of the test with the same name. A
// helper therefore has to stay out of the slots section, or it would run as a test.
class tst_PackCtrl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keyExchangeLogInAndReadiness();
    void bodiesAreEncryptedWithTheSessionKey_data();
    void bodiesAreEncryptedWithTheSessionKey();
    void otherFramesGoToThePacketHandler();
    void heartBeatsWhileLoggedInAndReconnectAfterDrop();
    void serverRefusals_data();
    void serverRefusals();
    void malformedServerFrameDropsAndReconnects();
    void quietLinkWithHeartBeatRepliesStaysUp();
    void ownStallKeepsTheLink();
    void stalledBodyDropsAndReconnects();
    void connectOnConnectedSocketStartsOver();
    void refusedPortReportsErrorWithoutRetry();
    void logOutStopsReconnecting();
    void unreadableServerKeyIsReported();
    void tokenNeverReachesTheLog();
    void sampleLogInNeedsTheSessionSecret_data();
    void sampleLogInNeedsTheSessionSecret();
    void sampleRoutesNeedTheSessionSecret_data();
    void sampleRoutesNeedTheSessionSecret();

private:
    // Connects to m_peer and waits for the log-in. The spy has to be watching this ctrl's sendReay
    // before the call, because its last entry is part of the result.
    bool logIn(PackCtrl &ctrl, QSignalSpy &ready);

    // Owned by the fixture: created in init(), deleted in cleanup(), null in between. A new
    // process per test means connection numbers start again at 1.
    QuotePeerProcess *m_peer = nullptr;
    // The program's own log configuration, writing into this folder.
    QTemporaryDir m_logRoot;
};

void tst_PackCtrl::initTestCase()
{
    QVERIFY(m_logRoot.isValid());
    QVERIFY(QDir().mkpath(m_logRoot.filePath(QStringLiteral("cfg"))));
    // A copy of the shipped configuration is used, so the log lines that tests read back have the
    // program's real settings.
    QVERIFY(QFile::copy(QStringLiteral(VORN_SOURCE_DIR "/shell/cfg/log.cfg"), m_logRoot.filePath(QStringLiteral("cfg/log.cfg"))));
    // The folder has to be set before readLogCfg(), so that the configuration is looked up in the
    // temporary folder.
    Vorncfg::getInstance()->setApplicationDirForTest(m_logRoot.path());
    Vorncfg::getInstance()->readLogCfg();
    PackFormat::registerMetaType();
    // Queued connections find argument types by the name written in the signal's signature. The
    // name VornPack therefore has to be registered, and has to lead to the same type id as Pack_.
    QVERIFY(QMetaType::type("VornPack") != QMetaType::UnknownType);
    QCOMPARE(QMetaType::type("VornPack"), qMetaTypeId<Pack_>());
}

void tst_PackCtrl::init()
{
    g_messages.clear();
    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    // Each peer reports its own public key. With another key in place it could not decrypt the
    // first frame, so this has to happen before a test connects.
    RSASignature::setServerPublicKey(m_peer->publicKeyPem());
}

// QtTest runs this after a failed test too, so neither the process nor its key is carried into the
// next one.
void tst_PackCtrl::cleanup()
{
    delete m_peer;
    m_peer = nullptr;
    RSASignature::setServerPublicKey(QByteArray());
}

bool tst_PackCtrl::logIn(PackCtrl &ctrl, QSignalSpy &ready)
{
    // setServer() comes first because connectToServer() takes only the user and the token.
    ctrl.setServer(QStringLiteral("127.0.0.1"), m_peer->port());
    if (!ctrl.connectToServer(kUid, QString::fromLatin1(kToken)))
        return false;
    // connectToServer() returns with the link open but the log-in still outstanding; qWaitFor()
    // runs the event loop so that it can finish. The last readiness is read only after that
    // succeeded.
    return QTest::qWaitFor([&] { return ctrl.isLoggedIn(); }, kEventTimeoutMs) && ready.last().at(0).toBool();
}

void tst_PackCtrl::keyExchangeLogInAndReadiness()
{
    PackCtrl ctrl;
    QSignalSpy ready(&ctrl, &PackCtrl::sendReay);
    QSignalSpy errors(&ctrl, &PackCtrl::pkctrlErrors);
    QSignalSpy answers(&ctrl, &PackCtrl::logInAnswered);
    // The acceptance is heard before the readiness.
    int readyBeforeAnswer = -1;
    // Records how many readiness signals had come when the answer arrived: 0 means the answer was
    // first, 1 that readiness was, and -1 that no answer came.
    connect(&ctrl, &PackCtrl::logInAnswered, &ctrl, [&] { readyBeforeAnswer = ready.size(); });
    ctrl.setServer(QStringLiteral("127.0.0.1"), m_peer->port());
    QVERIFY(ctrl.connectToServer(kUid, QString::fromLatin1(kToken)));
    // The first-connect frame is written while the blocking connect runs.
    QVERIFY(m_peer->waitForFrame(1, 100, kEventTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(ctrl.isLoggedIn(), kEventTimeoutMs);
    QCOMPARE(ready.size(), 1);
    QVERIFY(readyIs(ready, 0, true));
    QCOMPARE(errors.size(), 0);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().at(0).toInt(), 0);
    QCOMPARE(readyBeforeAnswer, 0);

    const QList<QJsonObject> frames = m_peer->frames(1);
    // Exactly the key exchange and the log-in, in that order; a heartbeat sent this early would
    // break the count.
    QCOMPARE(frames.size(), 2);
    const QJsonObject first = frames.at(0);
    QVERIFY2(!first.contains("error"), qPrintable(first.value("error").toString()));
    QCOMPARE(first.value("cmd").toInt(), 100);
    QCOMPARE(first.value("seq").toInt(), 1);
    // JSON numbers are doubles, and a user id of this size is held exactly, so comparing as double
    // loses nothing.
    QCOMPARE(first.value("uid").toDouble(), double(kUid));
    QCOMPARE(first.value("flag").toInt(), 1);
    QCOMPARE(first.value("connect_type").toInt(), int(PackFormat::quoteConnectType()));
    // The 20-byte header plus 128 bytes of encrypted body, which carry only the 18 plain bytes
    // checked below.
    QCOMPARE(first.value("length").toInt(), 148);
    const QByteArray key = hexField(first, "aeskey_hex");
    QCOMPARE(key.size(), 16);
    // Protobuf encoding: 0x0a is field 1 with a length-delimited value, 0x10 is the length 16, and
    // then the key itself follows.
    QCOMPARE(hexField(first, "plain_hex"), QByteArray("\x0a\x10", 2) + key);

    const QJsonObject login = frames.at(1);
    QVERIFY2(!login.contains("error"), qPrintable(login.value("error").toString()));
    QCOMPARE(login.value("cmd").toInt(), 1001);
    QCOMPARE(login.value("seq").toInt(), 2);
    QCOMPARE(login.value("uid").toDouble(), double(kUid));
    QCOMPARE(login.value("text").toString(),
             QStringLiteral("uid: %1 token: \"%2\"").arg(kUid).arg(QLatin1String(kToken)));
    const int plainSize = hexField(login, "plain_hex").size();
    // Padding fills the last 16-byte block and adds a whole block when the body already ends on
    // one. A plain body of 21 bytes would give 20 + 21 + 16 - 5 = 52.
    QCOMPARE(login.value("length").toInt(), 20 + plainSize + 16 - plainSize % 16);
}

// The length is 20 header bytes plus the body padded up to the next multiple of 16, with at least
// one byte of padding. So 0 and 15 bytes both give 20 + 16 = 36, while 16 and 17 both give 20 + 32
// = 52.
void tst_PackCtrl::bodiesAreEncryptedWithTheSessionKey_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("length");
    QTest::newRow("empty body is one block") << QByteArray() << 36;
    QTest::newRow("15 bytes") << QByteArray(15, 'a') << 36;
    QTest::newRow("16 bytes gain a block") << QByteArray(16, '\0') << 52;
    // The size is passed explicitly because the data starts with a zero byte, which would
    // otherwise end the string at once.
    QTest::newRow("17 bytes") << QByteArray("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", 17)
                              << 52;
}

void tst_PackCtrl::bodiesAreEncryptedWithTheSessionKey()
{
    QFETCH(QByteArray, body);
    QFETCH(int, length);
    PackCtrl ctrl;
    QSignalSpy ready(&ctrl, &PackCtrl::sendReay);
    QVERIFY(logIn(ctrl, ready));

    Pack_ pack;
    pack.cmd = 15001;
    // The number is the caller's own and has to arrive unchanged, although the connection's own
    // frames were numbered 1 and 2.
    pack.seq = 101;
    pack.uid = kUid;
    pack.body = body;
    ctrl.sendPack(pack);
    QVERIFY(m_peer->waitForFrame(1, 15001, kEventTimeoutMs));
    const QJsonObject got = m_peer->frames(1, 15001).constFirst();
    QVERIFY2(!got.contains("error"), qPrintable(got.value("error").toString()));
    QCOMPARE(got.value("length").toInt(), length);
    QCOMPARE(got.value("seq").toInt(), 101);
    // The peer's decrypted body has to match byte for byte, so padding left in place or a zero
    // byte cut off would show here.
    QCOMPARE(hexField(got, "plain_hex"), body);
}

void tst_PackCtrl::otherFramesGoToThePacketHandler()
{
    PackCtrl ctrl;
    QList<Pack_> handled;
    ctrl.setPacketHandler([&handled](const Pack_ &pack) { handled << pack; });
    QSignalSpy ready(&ctrl, &PackCtrl::sendReay);
    // The reply rule is sent before the log-in, so it is in place when the request arrives.
    m_peer->command({{"op", "reply"},
                     {"cmd", 15001},
                     {"reply", QJsonObject{{"message", "QuoteProto.QueryCodeResponse"},
                                           {"text", "ret { err_code: 0 } codes_table { code: \"600000\" }"},
                                           {"request", "QuoteProto.QueryCodeRequest"}}}});
    QVERIFY(logIn(ctrl, ready));

    Pack_ request;
    request.cmd = 15001;
    request.seq = 777;
    request.uid = kUid;
    request.body = QByteArray::fromHex("0800120136"); // type 0, search_word "6"
    ctrl.sendPack(request);
    QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 1, kEventTimeoutMs);
    QCOMPARE(handled.at(0).cmd, quint16(15001));
    QCOMPARE(handled.at(0).seq, 777u);
    // The length counts the header and the body as the handler gets it, with no padding in
    // between, unlike the encrypted frames the client sends.
    QCOMPARE(handled.at(0).length, quint32(20 + handled.at(0).body.size()));
    QVERIFY(handled.at(0).body.contains("600000"));
    QCOMPARE(m_peer->frames(1, 15001).constFirst().value("text").toString(),
             QStringLiteral("type: FuzzyQuery search_word: \"6\""));

    // A frame nobody asked for, with sequence number 0, has to reach the same handler as an answer
    // does.
    m_peer->command({{"op", "send"}, {"cmd", 5555}, {"seq", 0},
                     {"reply", QJsonObject{{"message", "QuoteProto.PushNotify"}, {"text", "title: \"hi\""}}}});
    QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 2, kEventTimeoutMs);
    QCOMPARE(handled.at(1).cmd, quint16(5555));
    QCOMPARE(handled.at(1).seq, 0u);
    // Field 1 with length 2, followed by the bytes 68 69 for "hi".
    QCOMPARE(handled.at(1).body, QByteArray::fromHex("0a026869"));
    // Heartbeat, first-connect and log-in replies never reach the handler.
    for (const Pack_ &pack : qAsConst(handled))
        QVERIFY(pack.cmd != 0 && pack.cmd != 100 && pack.cmd != 1001);
}

void tst_PackCtrl::heartBeatsWhileLoggedInAndReconnectAfterDrop()
{
    PackCtrl ctrl;
    QSignalSpy ready(&ctrl, &PackCtrl::sendReay);
    QVERIFY(logIn(ctrl, ready));
    QVERIFY(m_peer->waitForFrame(1, 0, PackCtrl::kHeartBeatIntervalMs + 2000));
    const QJsonObject beat = m_peer->frames(1, 0).constFirst();
    // A heartbeat is the bare header. An encrypted empty body would have made it 36 bytes long.
    QCOMPARE(beat.value("length").toInt(), 20);
    // Heartbeats draw from the same counter as the key exchange (1) and the log-in (2).
    QCOMPARE(beat.value("seq").toInt(), 3);
    QCOMPARE(beat.value("flag").toInt(), 1);
    QCOMPARE(beat.value("uid").toDouble(), double(kUid));
    QCOMPARE(beat.value("body_hex").toString(), QString());

    // The server takes no new link until the lost one is checked: on
    // loopback a retry can log in again within one poll.
    QVERIFY(m_peer->commandAndWait({{"op", "listen"}, {"enabled", false}}, kEventTimeoutMs));
    // A failed check returns from the function at once, so the guard makes the peer listen again
    // on that path as well.
    auto listenAgain = qScopeGuard([this] { m_peer->commandAndWait({{"op", "listen"}, {"enabled", true}}, kEventTimeoutMs); });
    m_peer->command({{"op", "drop"}});
    QTRY_VERIFY_WITH_TIMEOUT(readyIs(ready, 1, false), kEventTimeoutMs);
    QVERIFY(!ctrl.isLoggedIn());

    // From here the same command is sent openly, so that its success can be checked, and the guard
    // must not repeat it.
    listenAgain.dismiss();
    QVERIFY(m_peer->commandAndWait({{"op", "listen"}, {"enabled", true}}, kEventTimeoutMs));
    QVERIFY(m_peer->waitForFrame(2, 1001, kReconnectWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(readyIs(ready, 2, true), kEventTimeoutMs);
    const QByteArray key1 = hexField(m_peer->frames(1, 100).constFirst(), "aeskey_hex");
    const QByteArray key2 = hexField(m_peer->frames(2, 100).constFirst(), "aeskey_hex");
    QCOMPARE(key2.size(), 16);
    // The session key belongs to one connection: a reconnect has to send a new one and not reuse
    // the old.
    QVERIFY(key1 != key2);
    const QJsonObject relogin = m_peer->frames(2, 1001).constFirst();
    QVERIFY2(!relogin.contains("error"), qPrintable(relogin.value("error").toString()));
    QVERIFY(relogin.value("text").toString().contains(QLatin1String(kToken)));

    // Heartbeats resume on the new connection, and only after its log-in.
    QVERIFY(m_peer->waitForFrame(2, 0, PackCtrl::kHeartBeatIntervalMs + 2000));
    // The frames are in the order of arrival, so finding the key exchange and the log-in in the
    // first two places shows that no heartbeat came before them.
    const QList<QJsonObject> second = m_peer->frames(2);
    QCOMPARE(second.at(0).value("cmd").toInt(), 100);
    QCOMPARE(second.at(1).value("cmd").toInt(), 1001);
}

// The setting is the prefix of the peer's option names: "login" becomes login_code and login_msg.
// lastCmd is the last frame the client may send, so 100 means that a refused key exchange is not
// followed by a log-in. In the logged text a line feed becomes the four characters \x0a and a
// carriage return \x0d.
void tst_PackCtrl::serverRefusals_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lastCmd");
    QTest::addColumn<QString>("logged"); // the text as netlayer.log holds it
    QTest::newRow("first connect refused") << "first_connect" << 12 << QStringLiteral("密钥无效") << 100
                                           << QStringLiteral("密钥无效");
    QTest::newRow("log-in refused") << "login" << 7 << QStringLiteral("token expired") << 1001
                                    << QStringLiteral("token expired");
    QTest::newRow("first connect refused, with lines of its own")
        << "first_connect" << 12 << QStringLiteral("密钥无效\nFAKE LINE first\r\n") << 100
        << QStringLiteral("密钥无效\\x0aFAKE LINE first\\x0d\\x0a");
    QTest::newRow("log-in refused, with lines of its own")
        << "login" << 7 << QStringLiteral("token expired\nFAKE LINE login") << 1001
        << QStringLiteral("token expired\\x0aFAKE LINE login");
}

void tst_PackCtrl::serverRefusals()
{
    QFETCH(QString, setting);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, lastCmd);
    QFETCH(QString, logged);
    QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    // QVERIFY and QCOMPARE leave the function on failure, so only a scope guard restores the
    // handler on every path.
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    m_peer->command({{"op", "set"}, {setting + "_code", code}, {setting + "_msg", text}});
    // Waits until the peer has confirmed the setting; otherwise the client could connect first and
    // be accepted.
    QVERIFY(m_peer->waitFor([](const QJsonObject &e) { return e.value("op") == "set"; }, kEventTimeoutMs));

    PackCtrl ctrl;
    // Shortens the dead-link time, so that the quiet wait further down covers it twice within a
    // reasonable time.
    ctrl.setHeartBeatInterval(kShortBeatMs);
    QSignalSpy ready(&ctrl, &PackCtrl::sendReay);
    QSignalSpy errors(&ctrl, &PackCtrl::pkctrlErrors);
    QSignalSpy answers(&ctrl, &PackCtrl::logInAnswered);
    ctrl.setServer(QStringLiteral("127.0.0.1"), m_peer->port());
    QVERIFY(ctrl.connectToServer(kUid, QString::fromLatin1(kToken)));
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, kEventTimeoutMs);
    QCOMPARE(errors.at(0).at(0).toInt(), code);
    QCOMPARE(errors.at(0).at(1).toString(), text);
    // The refusal is the answer to the log-in, with the server's code and text.
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.at(0).at(0).toInt(), code);
    QCOMPARE(answers.at(0).at(1).toString(), text);
    // Logged as one line, whatever lines the server's text holds: the line
    // that names the failure holds all of it.
    QFile log(m_logRoot.filePath(QStringLiteral("log/netlayer.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The file holds the lines of earlier tests and rows too, so the search goes through all of it
    // and not just the last line.
    const QList<QByteArray> lines = log.readAll().split('\n');
    const QByteArray said = logged.toUtf8();
    const auto failure = std::find_if(lines.cbegin(), lines.cend(), [&](const QByteArray &line) {
        return line.contains("login failed,errString = " + said);
    });
    QVERIFY2(failure != lines.cend(), said.constData());
    // A line break left in the server's text would put its second part on a line without the
    // failure prefix, which looks like a genuine log entry.
    for (const QByteArray &line : lines)
        QVERIFY2(!line.contains("FAKE LINE") || line.contains("login failed,errString = "), line.constData());
    // The same rule for messages passed through Qt: a message may quote the text, but then has to
    // be a single line.
    for (const QString &message : qAsConst(g_messages)) {
        QVERIFY2(!message.contains(QLatin1String("FAKE LINE"))
                     || (!message.contains(QLatin1Char('\n')) && !message.contains(QLatin1Char('\r'))),
                 qPrintable(message));
    }
    // Quiet after a refusal is no dead link: reconnecting would only repeat it.
    QTest::qWait(2 * PackCtrl::kDeadAfterPeriods * kShortBeatMs);
    QCOMPARE(errors.size(), 1);
    QVERIFY(!ctrl.isLoggedIn());
    QCOMPARE(ready.size(), 0);
    // The connection stays open and nothing more is sent.
    const QList<QJsonObject> frames = m_peer->frames(1);
    // Even after several heartbeat periods the last frame is still the refused one, so heartbeats
    // do not start without a log-in.
    QCOMPARE(frames.last().value("cmd").toInt(), lastCmd);
    QCOMPARE(ctrl.socket()->state(), QAbstractSocket::ConnectedState);
}

// The first frame announces 0x13 = 19 bytes, one less than its own header. The second is well
// formed, 0x16 = 22 bytes with a two-byte body, so a client that skipped the bad frame and read on
// would hand it to the handler. The whole link has to be given up instead, as the frame borders
// can no longer be known.
void tst_PackCtrl::malformedServerFrameDropsAndReconnects()
{
    PackCtrl ctrl;
    QList<Pack_> handled;
    ctrl.setPacketHandler([&handled](const Pack_ &pack) { handled << pack; });
    QSignalSpy ready(&ctrl, &PackCtrl::sendReay);
    QVERIFY(logIn(ctrl, ready));
    // Length 19 (shorter than the header), then a frame that must not be cut from it.
    m_peer->command({{"op", "raw"},
                     {"hex", "000000130fa00101000000000000000000000000"
                             "00000016157c01010000000000000000000000000a00"}});
    QTRY_VERIFY_WITH_TIMEOUT(readyIs(ready, 1, false), kEventTimeoutMs);
    QVERIFY(m_peer->waitFor([](const QJsonObject &e) { return e.value("event") == "closed"; }, kEventTimeoutMs));
    QVERIFY(m_peer->waitForFrame(2, 1001, kReconnectWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(readyIs(ready, 2, true), kEventTimeoutMs);
    // Checked after the reconnect, so bytes left over from the old connection would have shown up
    // by now.
    QVERIFY(handled.isEmpty());
}

void tst_PackCtrl::quietLinkWithHeartBeatRepliesStaysUp()
{
    PackCtrl ctrl;
    ctrl.setHeartBeatInterval(kShortBeatMs);
    QSignalSpy ready(&ctrl, &PackCtrl::sendReay);
    QVERIFY(logIn(ctrl, ready));
    // Many dead-link periods with nothing but heartbeats and their replies.
    QTest::qWait(8 * PackCtrl::kDeadAfterPeriods * kShortBeatMs);
    // Without this the test could pass with no heartbeats sent at all.
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->frames(1, 0).size() >= 4, kEventTimeoutMs);
    QVERIFY(ctrl.isLoggedIn());
    // A single readiness signal rules out a link that was dropped and quietly restored during the
    // wait.
    QCOMPARE(ready.size(), 1);
    QCOMPARE(ctrl.socket()->state(), QAbstractSocket::ConnectedState);
}

void tst_PackCtrl::ownStallKeepsTheLink()
{
    PackCtrl ctrl;
    ctrl.setHeartBeatInterval(kShortBeatMs);
    QSignalSpy ready(&ctrl, &PackCtrl::sendReay);
    QVERIFY(logIn(ctrl, ready));
    QVERIFY(m_peer->waitForFrame(1, 0, kEventTimeoutMs));
    // This thread is held up for several dead-link periods (a long step on a
    // starved machine). The peer is stopped meanwhile and what it wrote
    // before was read, so nothing waits unread when the thread wakes: only
    // its own late tick tells its stall from a silent peer. The tick
    // that comes next sends a heartbeat, over the same connection.
    QVERIFY(m_peer->freeze(true));
    // Reads a reply that was still under way when the peer stopped. The result is ignored because
    // there may be none.
    ctrl.socket()->waitForReadyRead(kShortBeatMs);
    // msleep() runs no event loop, so the client's timer cannot tick until the thread wakes.
    QThread::msleep(3 * PackCtrl::kDeadAfterPeriods * kShortBeatMs);
    // Created after the stall, so it sees only what the first ticks afterwards write. The frozen
    // peer does not prevent this, as the system's socket buffer accepts the bytes.
    QSignalSpy written(ctrl.socket(), &QIODevice::bytesWritten);
    // Ends on either outcome, a heartbeat written or the link dropped; the count below tells which
    // it was.
    QTRY_VERIFY_WITH_TIMEOUT(!written.isEmpty() || ready.size() > 1, kEventTimeoutMs);
    QCOMPARE(ready.size(), 1);
    QVERIFY(m_peer->freeze(false));
    // Afterwards the heartbeats go on and are answered.
    const int beats = m_peer->frames(1, 0).size();
    // Two more beats than counted after the peer resumed show that sending goes on, and not just
    // that one queued frame got through.
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->frames(1, 0).size() >= beats + 2 || ready.size() > 1, kEventTimeoutMs);
    QCOMPARE(ready.size(), 1);
    QVERIFY(ctrl.isLoggedIn());
    QCOMPARE(ctrl.socket()->state(), QAbstractSocket::ConnectedState);
}

void tst_PackCtrl::stalledBodyDropsAndReconnects()
{
    PackCtrl ctrl;
    ctrl.setHeartBeatInterval(kShortBeatMs);
    QList<Pack_> handled;
    ctrl.setPacketHandler([&handled](const Pack_ &pack) { handled << pack; });
    QSignalSpy ready(&ctrl, &PackCtrl::sendReay);
    QVERIFY(logIn(ctrl, ready));
    // A header announcing an 8 MiB body that never comes; the heartbeat
    // replies that follow only look like more of that body.
    QElapsedTimer stalled;
    // Started before the command is sent, so the measured time cannot come out shorter than the
    // client's own wait.
    stalled.start();
    // The length 0x00800014 is 8388628, that is 8388608 bytes of body plus the 20 of the header.
    m_peer->command({{"op", "raw"}, {"hex", "0080001427130101000000000000000000000000"}});
    QTRY_VERIFY_WITH_TIMEOUT(readyIs(ready, 1, false), kEventTimeoutMs);
    // A drop well before the dead-link time would mean that the header itself was rejected. The 50
    // ms allow for timer inaccuracy.
    QVERIFY(stalled.elapsed() >= PackCtrl::kDeadAfterPeriods * kShortBeatMs - 50);
    QVERIFY(!ctrl.isLoggedIn());
    QVERIFY(m_peer->waitFor([](const QJsonObject &e) { return e.value("event") == "closed"; }, kEventTimeoutMs));
    QVERIFY(m_peer->waitForFrame(2, 1001, kReconnectWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(readyIs(ready, 2, true), kEventTimeoutMs);
    QVERIFY(handled.isEmpty());
}

void tst_PackCtrl::connectOnConnectedSocketStartsOver()
{
    PackCtrl ctrl;
    QSignalSpy ready(&ctrl, &PackCtrl::sendReay);
    QVERIFY(logIn(ctrl, ready));
    QVERIFY(ctrl.connectToServer(kUid + 1, QStringLiteral("second")));
    // Checked without waiting: the loss of the old link has to be signalled before
    // connectToServer() returns.
    QVERIFY(readyIs(ready, 1, false));
    QVERIFY(m_peer->waitForFrame(2, 1001, kEventTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(readyIs(ready, 2, true), kEventTimeoutMs);
    // Both the key exchange and the log-in of the new link have to carry the new user, with
    // nothing kept from the first call.
    QCOMPARE(m_peer->frames(2, 100).constFirst().value("uid").toDouble(), double(kUid + 1));
    QCOMPARE(m_peer->frames(2, 1001).constFirst().value("text").toString(),
             QStringLiteral("uid: %1 token: \"second\"").arg(kUid + 1));
}

void tst_PackCtrl::refusedPortReportsErrorWithoutRetry()
{
    // Listening on port 0 makes the system pick a free port. Closing it again leaves a port that
    // most likely refuses connections.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();

    PackCtrl ctrl;
    QSignalSpy ready(&ctrl, &PackCtrl::sendReay);
    QSignalSpy errors(&ctrl, &PackCtrl::pkctrlErrors);
    ctrl.setServer(QStringLiteral("127.0.0.1"), port);
    QVERIFY(!ctrl.connectToServer(kUid, QString::fromLatin1(kToken)));
    // The connect blocks, so the error has already been emitted when the call returns and no wait
    // is needed.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), int(QAbstractSocket::ConnectionRefusedError));
    QVERIFY(!errors.at(0).at(1).toString().isEmpty());
    QVERIFY(!ready.isEmpty());
    QVERIFY(!ready.last().at(0).toBool());

    // No timer retry follows a failed first connect: a server that appears
    // on that port later sees nothing.
    QTcpServer late;
    // Another process can take the port between the two calls. That says nothing about the client,
    // so the test is skipped and not failed.
    if (!late.listen(QHostAddress::LocalHost, port))
        QSKIP("port taken by another process meanwhile");
    QTest::qWait(kNoReconnectWaitMs);
    // A retry would wait here as a pending connection, since nothing accepts it.
    QVERIFY(!late.hasPendingConnections());
    QCOMPARE(errors.size(), 1);
}

void tst_PackCtrl::logOutStopsReconnecting()
{
    PackCtrl ctrl;
    QSignalSpy ready(&ctrl, &PackCtrl::sendReay);
    QVERIFY(logIn(ctrl, ready));
    ctrl.logOut();
    QTRY_VERIFY_WITH_TIMEOUT(readyIs(ready, 1, false), kEventTimeoutMs);
    // Logging out resets the user id to the value with all 64 bits set, which stands for no user;
    // 0 is not used for that.
    QCOMPARE(ctrl.userId(), ~quint64(0));
    QVERIFY(m_peer->waitFor([](const QJsonObject &e) { return e.value("event") == "closed"; }, kEventTimeoutMs));
    QTest::qWait(kNoReconnectWaitMs);
    // Waiting past a whole reconnect period first makes the count meaningful: a retry would have
    // raised it to 2.
    QCOMPARE(m_peer->connectionCount(), 1);
    QCOMPARE(ctrl.socket()->state(), QAbstractSocket::UnconnectedState);
}

void tst_PackCtrl::unreadableServerKeyIsReported()
{
    RSASignature::setServerPublicKey(QByteArray("-----BEGIN PUBLIC KEY-----\nnope\n-----END PUBLIC KEY-----\n"));
    PackCtrl ctrl;
    QSignalSpy errors(&ctrl, &PackCtrl::pkctrlErrors);
    ctrl.setServer(QStringLiteral("127.0.0.1"), m_peer->port());
    // The TCP connect itself succeeds, so the call returns true. The key problem comes only
    // through the error signal, which is emitted before the call returns.
    QVERIFY(ctrl.connectToServer(kUid, QString::fromLatin1(kToken)));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), PackCtrl::kErrorServerKeyUnreadable);
    QTest::qWait(300);
    // Without a usable key the session key cannot be sent, and the log-in must not go out in its
    // place. The short wait gives a stray frame time to arrive.
    QVERIFY(m_peer->frames().isEmpty());
}

void tst_PackCtrl::tokenNeverReachesTheLog()
{
    QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    {
        PackCtrl ctrl;
        QSignalSpy ready(&ctrl, &PackCtrl::sendReay);
        QSignalSpy errors(&ctrl, &PackCtrl::pkctrlErrors);
        // The results are kept and checked only after the handler has been restored, because a
        // failing QVERIFY here would return with captureMessages() still installed.
        const bool loggedIn = logIn(ctrl, ready);
        // A refused log-in on the reconnect writes the failure lines too.
        m_peer->command({{"op", "set"}, {"login_code", 3}, {"login_msg", "again"}});
        // Sent after the refusal was set, so the automatic log-in on the next connection is the
        // one that gets refused.
        m_peer->command({{"op", "drop"}});
        const bool relogged = m_peer->waitForFrame(2, 1001, kReconnectWaitMs);
        const bool refused = QTest::qWaitFor([&errors] { return !errors.isEmpty(); }, kEventTimeoutMs);
        ctrl.logOut();
        qInstallMessageHandler(previous);
        QVERIFY(loggedIn);
        QVERIFY(relogged);
        QVERIFY(refused);
    }
    qInstallMessageHandler(previous);
    // Together with the next check this shows that the log-in was really captured; an empty list
    // would pass the search for the token without proving anything.
    QVERIFY(!g_messages.isEmpty());
    QVERIFY(g_messages.join(QLatin1Char('\n')).contains(QLatin1String("user login:")));
    for (const QString &line : qAsConst(g_messages))
        QVERIFY2(!line.contains(QLatin1String(kToken)), qPrintable(line));
}

void tst_PackCtrl::sampleLogInNeedsTheSessionSecret_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("admitted");
    QTest::newRow("no password") << QString() << false;
    // Differs from the right secret in the last character only, so a comparison that stopped early
    // would let it in.
    QTest::newRow("another password") << QStringLiteral("5e55104c0ffee5e55104c0ffee5e5511") << false;
    QTest::newRow("the session's secret") << QString::fromLatin1(kSessionSecret) << true;
}

// The sample session's quote port answers only who read its secret: a
// log-in without it is refused and nothing more is answered on that link.
void tst_PackCtrl::sampleLogInNeedsTheSessionSecret()
{
    QFETCH(QString, password);
    QFETCH(bool, admitted);
    QTemporaryDir dir;
    QuotePeerProcess peer;
    QVERIFY2(startSampleSession(peer, dir), qPrintable(peer.errorString()));
    // Replaces the key of m_peer, which init() installed; this test talks to its own peer.
    RSASignature::setServerPublicKey(peer.publicKeyPem());

    PackCtrl ctrl;
    QSignalSpy ready(&ctrl, &PackCtrl::sendReay);
    QSignalSpy errors(&ctrl, &PackCtrl::pkctrlErrors);
    ctrl.setServer(QStringLiteral("127.0.0.1"), peer.port());
    ctrl.setLoginPassword(password);
    QVERIFY(ctrl.connectToServer(kUid, QString::fromLatin1(kToken)));
    // The log-in frame arrives in both cases, since the client learns of the refusal only from the
    // answer.
    QVERIFY(peer.waitForFrame(1, 1001, kEventTimeoutMs));
    if (admitted) {
        QTRY_VERIFY_WITH_TIMEOUT(ctrl.isLoggedIn(), kEventTimeoutMs);
        QVERIFY(readyIs(ready, 0, true));
        QCOMPARE(errors.size(), 0);
        // The page's notice follows the log-in.
        QVERIFY(peer.waitFor([](const QJsonObject &e) { return e.value("event") == "sent" && e.value("cmd") == 5555; },
                             kEventTimeoutMs));
        return;
    }
    // A refusal is reported as an error with the server's code, while readiness stays silent and
    // not even false is signalled.
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, kEventTimeoutMs);
    QCOMPARE(errors.at(0).at(0).toInt(), kSecretRefusal);
    QVERIFY(!ctrl.isLoggedIn());
    QCOMPARE(ready.size(), 0);
    const QJsonObject login = peer.frames(1, 1001).constFirst();
    QCOMPARE(login.value("refused").toString(), QStringLiteral("no session secret"));
    // The notice that follows an accepted log-in must not have been sent on a refused one.
    for (const QJsonObject &event : peer.events())
        QVERIFY(!(event.value("event") == "sent" && event.value("cmd") == 5555));
}

// Pairs each of the four routes with no secret, a wrong one and the right one, which makes twelve
// rows. A new route needs only an entry in the list.
void tst_PackCtrl::sampleRoutesNeedTheSessionSecret_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("admitted");
    const QString right = QStringLiteral("session=") + QLatin1String(kSessionSecret);
    const QString wrong = QStringLiteral("session=5e55104c0ffee5e55104c0ffee5e5511");
    const QList<QPair<QString, QString>> routes = {{"GET", "/notice.html"},
                                                   {"POST", "/upload"},
                                                   {"POST", "/download"},
                                                   {"POST", "/im-qa/question"}};
    for (const auto &route : routes) {
        const QByteArray name = (route.first + QLatin1Char(' ') + route.second).toUtf8();
        QTest::addRow("%s, no secret", name.constData()) << route.first << route.second << QString() << false;
        QTest::addRow("%s, another secret", name.constData()) << route.first << route.second << wrong << false;
        QTest::addRow("%s, the session's secret", name.constData()) << route.first << route.second << right << true;
    }
}

// Its HTTP routes too: without the secret a request is answered 403 before
// it reaches a route, so nothing is read out of or planted in its files.
void tst_PackCtrl::sampleRoutesNeedTheSessionSecret()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(bool, admitted);
    QTemporaryDir dir;
    QuotePeerProcess peer;
    QVERIFY2(startSampleSession(peer, dir), qPrintable(peer.errorString()));
    QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(peer.httpPort()).arg(path));
    url.setQuery(query);
    const int status = statusOf(method, url);
    // Ruled out first, because 0 also differs from 403 and would pass for an admitted request.
    QVERIFY(status != 0);
    if (admitted) {
        // Being admitted means only that the request got past the secret check. The route may
        // still reject the minimal form body with another status.
        QVERIFY2(status != 403, QByteArray::number(status));
        return;
    }
    QCOMPARE(status, 403);
    // The refused upload must leave no file behind, so the folder has to be as empty as it was at
    // the start.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("files"))).entryList(QDir::Files), QStringList());
    // The refusal is an event of its own, without the query's value.
    QVERIFY(peer.waitFor([&path](const QJsonObject &e) {
        return e.value("event") == "http" && e.value("path") == path && e.value("refused") == "no session secret";
    }, kEventTimeoutMs));
}

// Runs with a QCoreApplication, so no display is needed. The moc include below is required because
// a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(tst_PackCtrl)
#include "tst_packctrl.moc"

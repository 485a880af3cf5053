/*
 * Drives a session from TCP connect to log-in and then carries its traffic. A ConnectedState
 * change makes a fresh session key and sends it RSA-encrypted; the accepted reply triggers the
 * log-in, and an accepted log-in sets m_loggedIn, which lets heartbeats out. Incoming bytes go
 * from the socket through m_cutter to recvPack, which consumes session replies and passes other
 * commands to the packet handler. The heartbeat timer also measures silence through m_lastAlive
 * and aborts a dead link, so the order in which that clock is started and invalidated matters
 * throughout.
 */
#include "packctrl.h"

#include "clientsocket/clientsocket.h"
#include "clientsocket/rsasignature.h"
#include "log/vornlog.h"

#include "user.pb.h"

#include <QDebug>
#include <QTimerEvent>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

constexpr quint16 kCmdHeartBeat = 0;
constexpr quint16 kCmdFirstConnect = 100;
constexpr quint16 kCmdUserLogin = 1001;
// Each session message carries a fixed sequence number, since recvPack tells the replies apart by
// command and not by seq.
constexpr quint32 kSeqFirstConnect = 1;
constexpr quint32 kSeqUserLogin = 2;
constexpr quint32 kSeqHeartBeat = 3;
constexpr int kSessionKeyBytes = 16;

const QString kLogCategory = QStringLiteral("NetLayerLOG");
const QString kInfo = QStringLiteral("INFO");
const QString kError = QStringLiteral("ERROR");

QString retText(const QuoteProto::Ret &ret)
{
    return QString::fromUtf8(ret.err_msg().data(), int(ret.err_msg().size()));
}

// RSA output size of the configured server key, or 0 when it cannot be read.
int serverKeySize(QByteArray &pem)
{
    EVP_PKEY *key = RSASignature::createRSA(reinterpret_cast<unsigned char *>(pem.data()), 1);
    if (!key)
        return 0;
    const int size = EVP_PKEY_get_size(key);
    EVP_PKEY_free(key);
    return size;
}

// A refusal is read from `ret` alone, so the server's code survives a reply
// that lacks its other required fields; anything else that does not parse
// is reported as kErrorBadReply, never as success.
template <typename Reply>
void readResult(const Pack_ &pack, Reply &message, int &code, QString &text)
{
    // The partial parse accepts missing required fields, so a body holding nothing but ret with
    // err_code 7 still yields 7. With err_code 0 or absent, the IsInitialized test below decides,
    // and a missing required field gives -1003.
    const bool parsed = message.ParsePartialFromArray(pack.body.constData(), pack.body.size());
    const QuoteProto::Ret &ret = message.ret();
    if (parsed && ret.has_err_code() && ret.err_code() != 0) {
        code = ret.err_code();
        text = retText(ret);
    } else if (!parsed || !message.IsInitialized()) {
        code = PackCtrl::kErrorBadReply;
        text = QStringLiteral("unreadable reply to command %1").arg(pack.cmd);
    } else {
        code = 0;
        text.clear();
    }
}

} // namespace

PackCtrl::PackCtrl(QObject *parent)
    : QObject(parent)
    , m_socket(new ClientSocket(this))
{
    PackFormat::registerMetaType();
    qRegisterMetaType<QAbstractSocket::SocketState>();
    // The handler captures this, which is sound because m_cutter is a member and does not outlive
    // the object. It runs inside feed(), so the frame is handled before slotDataRecv goes on.
    m_cutter.setHandler([this](const Pack_ &pack) { recvPack(pack); });
    connect(m_socket, &QIODevice::readyRead, this, &PackCtrl::slotDataRecv, Qt::DirectConnection);
    connect(m_socket, &QAbstractSocket::stateChanged, this, &PackCtrl::socketStateChanged,
            Qt::DirectConnection);
    m_heartBeatTimerId = startTimer(kHeartBeatIntervalMs, Qt::CoarseTimer);
}

PackCtrl::~PackCtrl()
{
    if (m_heartBeatTimerId)
        killTimer(m_heartBeatTimerId);
    // The socket's last state change must not reach a half-destroyed object.
    m_socket->disconnect(this);
    m_cutter.reset();
}

void PackCtrl::setServer(const QString &host, int port)
{
    m_socket->setServer(host, port);
}

bool PackCtrl::connectToServer(quint64 uid, const QString &token)
{
    // Stored before the attempt because the state change to connected starts the key exchange,
    // which stamps m_uid into its header, and the later log-in reads both. They are kept
    // afterwards so that a reconnect can log in again without the caller.
    m_uid = uid;
    m_token = token;
    m_socket->enableTimerReconnet(true);
    if (m_socket->connectServer())
        return true;
    emit pkctrlErrors(int(m_socket->error()), m_socket->errorString());
    return false;
}

void PackCtrl::logOut()
{
    m_uid = ~quint64(0);
    m_token.clear();
    // Reconnecting is switched off before the socket closes, so that the close is not taken for a
    // loss to recover from.
    m_socket->enableTimerReconnet(false);
    m_socket->disconnectServer();
}

void PackCtrl::enableTimerReconnet(bool enable)
{
    m_socket->enableTimerReconnet(enable);
}

// Values of zero or below are ignored. A running timer cannot change its period, so it is
// replaced; the precise type is used for shortened periods, where coarse drift would distort the
// timing. The dead-link limit follows along: 100 ms here gives 300 ms of silence.
void PackCtrl::setHeartBeatInterval(int ms)
{
    if (ms <= 0)
        return;
    m_heartBeatIntervalMs = ms;
    if (m_heartBeatTimerId)
        killTimer(m_heartBeatTimerId);
    m_heartBeatTimerId = startTimer(ms, ms < kHeartBeatIntervalMs ? Qt::PreciseTimer : Qt::CoarseTimer);
}

void PackCtrl::markAlive()
{
    m_lastAlive.start();
    m_bytesSinceAlive = 0;
}

// A refused or impossible session waits quietly, as before: reconnecting
// would only repeat the refusal. Any later frame arms the check again.
void PackCtrl::stopLivenessCheck()
{
    // An invalid clock makes checkAlive return at once and also keeps timerEvent from restarting
    // it after a late tick.
    m_lastAlive.invalidate();
}

// A server that stopped answering, or a frame whose announced body never
// comes, would otherwise leave the link "ready" and every reply waiting
// until the server closes, which may be never.
void PackCtrl::checkAlive()
{
    if (m_socket->state() != QAbstractSocket::ConnectedState || !m_lastAlive.isValid())
        return;
    // With the default period this is 3 * 3000 = 9000 ms. It is tested on timer ticks alone, so a
    // silent link goes at the first tick at or past that age. Widening before the multiplication
    // keeps a long period from overflowing int.
    const qint64 deadAfterMs = qint64(kDeadAfterPeriods) * m_heartBeatIntervalMs;
    if (m_lastAlive.elapsed() < deadAfterMs)
        return;
    // Replies that came while this thread was busy elsewhere may still wait
    // in the socket: they are read before the silence is believed.
    m_socket->waitForReadyRead(0);
    // The wait above can run slotDataRecv, and with it markAlive, a refusal or a disconnect, so
    // every condition is tested afresh.
    if (m_socket->state() != QAbstractSocket::ConnectedState || !m_lastAlive.isValid()
        || m_lastAlive.elapsed() < deadAfterMs)
        return;
    qWarning() << "quote link dropped: nothing received for" << m_lastAlive.elapsed() << "ms";
    VornLog::Instance().LogInfo(kLogCategory, kError, "dropping connection: nothing received for %lld ms.",
                                static_cast<long long>(m_lastAlive.elapsed()));
    // Clock and cutter are cleared first because abort() runs socketStateChanged before it
    // returns, and slots of sendReay(false) then find no half-received frame left over.
    m_lastAlive.invalidate();
    m_cutter.reset();
    m_socket->abort();
}

void PackCtrl::disconnectFromServer()
{
    // Bytes already written are still flushed by this call, unlike abort(). The socket may reach
    // UnconnectedState right here, in which case there is nothing to wait for.
    m_socket->disconnectFromHost();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->waitForDisconnected(kDisconnectTimeoutMs);
}

void PackCtrl::setPacketHandler(PacketHandler handler)
{
    m_packetHandler = std::move(handler);
}

void PackCtrl::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_heartBeatTimerId) {
        // A tick this late means our own thread was held up (a long step, a
        // starved machine): no heartbeat went out meanwhile and the replies
        // may still wait unread in the socket, so the silence says nothing
        // about the peer. It is counted again from now.
        if (m_lastTick.isValid() && m_lastTick.elapsed() > 2 * qint64(m_heartBeatIntervalMs) && m_lastAlive.isValid())
            m_lastAlive.start();
        m_lastTick.start();
        // The check comes before the heartbeat: if it aborts the link, the state change clears
        // m_loggedIn and onHeartBeat then writes nothing.
        checkAlive();
        onHeartBeat();
    }
    else
        QObject::timerEvent(event);
}

// A heartbeat is a bare header of length 20 with no body, so it is written directly and needs
// neither sendPack nor the session cipher.
void PackCtrl::onHeartBeat()
{
    if (!m_loggedIn)
        return;
    Pack_ pack;
    pack.cmd = kCmdHeartBeat;
    pack.seq = kSeqHeartBeat;
    pack.uid = m_uid;
    m_socket->write(PackFormat::encodeHeader(pack, PackFormat::kHeaderSize));
}

void PackCtrl::slotDataRecv()
{
    const QByteArray chunk = m_socket->readAll();
    // Counts bytes since the last sign of life so that a large frame arriving slowly is not
    // mistaken for silence. Chunks of 1500 bytes give 1500, 3000, then 4500, which passes 4096 and
    // restarts both clock and count. A smaller trickle that completes no frame does not keep the
    // link alive.
    m_bytesSinceAlive += chunk.size();
    if (m_bytesSinceAlive >= kLivenessProgressBytes)
        markAlive();
    if (m_cutter.feed(chunk) == FrameCutter::Result::ProtocolError) {
        VornLog::Instance().LogInfo(kLogCategory, kError, "dropping connection: %s.",
                                    qPrintable(m_cutter.errorString()));
        qWarning() << "quote link protocol error:" << m_cutter.errorString();
        // The reconnect timer brings the session back on a clean stream.
        m_socket->abort();
    }
}

void PackCtrl::socketStateChanged(QAbstractSocket::SocketState state)
{
    VornLog::Instance().LogInfo(kLogCategory, kInfo, "socket sate changed = %d.", int(state));
    qDebug() << "socket sate changed =" << int(state) << "begin" << state;
    if (state == QAbstractSocket::ConnectedState) {
        // Leftover bytes or an error from the previous connection would corrupt the new stream, so
        // the cutter is reset before anything arrives. The clock starts before the key exchange,
        // which means a server that accepts the connection but never answers is dropped too.
        m_cutter.reset();
        markAlive();
        startFirstConnect();
    } else if (state == QAbstractSocket::UnconnectedState) {
        // Cleared before the signal so that slots calling isLoggedIn() already see false. The
        // signal also comes when a connection attempt fails before any log-in.
        m_loggedIn = false;
        m_lastAlive.invalidate();
        emit sendReay(false);
    }
    qDebug() << "socket sate changed =" << int(state) << "end" << state;
}

void PackCtrl::startFirstConnect()
{
    VornLog::Instance().LogInfo(kLogCategory, kInfo, "start first login--------------------------.");
    unsigned char key[kSessionKeyBytes];
    if (RAND_bytes(key, kSessionKeyBytes) != 1) {
        // Without its key, sendEncrypted drops whatever it is given, so nothing goes out under the
        // key of an earlier connection.
        m_sessionCipher.clearKey();
        reportError(kErrorNoRandomKey, QStringLiteral("no random source for the session key"));
        return;
    }
    QByteArray keyBytes(reinterpret_cast<const char *>(key), kSessionKeyBytes);
    OPENSSL_cleanse(key, sizeof key);
    // The cipher gets the key before the request is sent, so it is ready when the reply leads to
    // the encrypted log-in.
    m_sessionCipher.setKey(keyBytes);

    QuoteProto::FirstConnectRequest request;
    request.set_aeskey(keyBytes.constData(), size_t(keyBytes.size()));
    OPENSSL_cleanse(keyBytes.data(), size_t(keyBytes.size()));
    sendSessionMessage(kCmdFirstConnect, kSeqFirstConnect, request);
}

// The session messages carry the key or the token: wipe every copy of the body.
void PackCtrl::sendSessionMessage(quint16 cmd, quint32 seq, const google::protobuf::MessageLite &message)
{
    Pack_ pack;
    pack.cmd = cmd;
    pack.seq = seq;
    pack.uid = m_uid;
    std::string body = message.SerializeAsString();
    pack.body = QByteArray(body.data(), int(body.size()));
    OPENSSL_cleanse(body.data(), body.size());
    sendPack(pack);
    OPENSSL_cleanse(pack.body.data(), size_t(pack.body.size()));
}

// The first-connect message delivers the session key and so cannot be encrypted with it; it goes
// under the server's RSA key. Every other command, log-in included, uses the session key.
void PackCtrl::sendPack(const Pack_ &pack)
{
    if (pack.cmd == kCmdFirstConnect)
        sendFirstConnect(pack);
    else
        sendEncrypted(pack);
}

void PackCtrl::sendFirstConnect(const Pack_ &pack)
{
    QByteArray pem = RSASignature::serverPublicKey();
    const int keySize = serverKeySize(pem);
    if (keySize <= 0) {
        reportError(kErrorServerKeyUnreadable, QStringLiteral("quote server public key unreadable"));
        return;
    }
    // Sized for the largest RSA result and cut to the real one below. A 2048-bit key gives 256
    // bytes of output, hence a frame of 20 + 256 = 276 bytes, and 276 is the length in the header.
    QByteArray frame(PackFormat::kHeaderSize + keySize, '\0');
    // The copy shares its buffer until the non-const data() call detaches it, so the wipe below
    // clears this copy and leaves the caller's body intact.
    QByteArray plain = pack.body;
    const int result = RSASignature::public_encrypt(
        reinterpret_cast<unsigned char *>(plain.data()), plain.size(),
        reinterpret_cast<unsigned char *>(pem.data()),
        reinterpret_cast<unsigned char *>(frame.data() + PackFormat::kHeaderSize));
    OPENSSL_cleanse(plain.data(), size_t(plain.size()));
    if (result <= 0)
        return;
    frame.truncate(PackFormat::kHeaderSize + result);
    PackFormat::encodeHeader(pack, quint32(frame.size()), frame.data());
    m_socket->write(frame);
}

// The header stays in plain form and only the body is encrypted. Before a session key exists the
// frame is dropped, not queued.
void PackCtrl::sendEncrypted(const Pack_ &pack)
{
    if (!m_sessionCipher.hasKey())
        return;
    const qsizetype cipherSize = AesEcbCipher::paddedSize(pack.body.size());
    // The limit is the one the cutter enforces on received frames, applied to header plus padded
    // ciphertext. It also keeps the int cast below in range.
    if (PackFormat::kHeaderSize + cipherSize > qsizetype(PackFormat::kMaxFrameSize)) {
        VornLog::Instance().LogInfo(kLogCategory, kError, "frame too large, cmd = %d, body = %d bytes.",
                                    int(pack.cmd), int(pack.body.size()));
        return;
    }
    QByteArray frame(int(PackFormat::kHeaderSize + cipherSize), Qt::Uninitialized);
    PackFormat::encodeHeader(pack, quint32(frame.size()), frame.data());
    if (!m_sessionCipher.encrypt(pack.body.constData(), pack.body.size(),
                                 frame.data() + PackFormat::kHeaderSize))
        return;
    m_socket->write(frame);
}

void PackCtrl::recvPack(const Pack_ &pack)
{
    // Must come before the dispatch: a refusal handled below invalidates the clock through
    // stopLivenessCheck, and marking afterwards would start it again.
    markAlive();
    switch (pack.cmd) {
    case kCmdHeartBeat:
        return;
    case kCmdFirstConnect:
        onFirstConnectReply(pack);
        return;
    case kCmdUserLogin:
        onLoginReply(pack);
        return;
    default:
        // The handler gets the cutter's own record, valid during the call; without a handler the
        // frame is dropped.
        if (m_packetHandler)
            m_packetHandler(pack);
        return;
    }
}

void PackCtrl::onFirstConnectReply(const Pack_ &pack)
{
    QuoteProto::FirstConnectResponse response;
    int code = 0;
    QString text;
    readResult(pack, response, code, text);
    if (code != 0) {
        VornLog::Instance().LogInfo(kLogCategory, kError, "first login failed,errString = %s.",
                                    VornLog::peerText(text).toUtf8().constData());
        // After a refusal the socket is left open with m_loggedIn still false, so no heartbeats go
        // out and no silence is counted.
        stopLivenessCheck();
        emit pkctrlErrors(code, text);
        emit logInAnswered(code, text);
        return;
    }
    VornLog::Instance().LogInfo(kLogCategory, kInfo, "first login success !");
    VornLog::Instance().LogInfo(kLogCategory, kInfo, "start user login -------------------");
    userLogin();
}

void PackCtrl::userLogin()
{
    qDebug() << "user login:" << m_uid;
    QuoteProto::UserLoginRequest request;
    request.set_uid(m_uid);
    request.set_token(m_token.toStdString());
    // An empty password leaves the field unset in the message instead of sending an empty string.
    if (!m_password.isEmpty())
        request.set_password(m_password.toStdString());
    sendSessionMessage(kCmdUserLogin, kSeqUserLogin, request);
}

void PackCtrl::onLoginReply(const Pack_ &pack)
{
    QuoteProto::UserLoginResponse response;
    int code = 0;
    QString text;
    readResult(pack, response, code, text);
    if (code != 0) {
        VornLog::Instance().LogInfo(kLogCategory, kError, "user login failed,errString = %s errcode = %d ",
                                    VornLog::peerText(text).toUtf8().constData(), code);
        qDebug().noquote() << "NetLayerLOG ERROR user login failed,errString =" << VornLog::peerText(text);
        stopLivenessCheck();
        emit pkctrlErrors(code, text);
        emit logInAnswered(code, text);
        return;
    }
    VornLog::Instance().LogInfo(kLogCategory, kInfo, "user login success!");
    // Set before the signals so that their slots see isLoggedIn() true; heartbeats start with the
    // next timer tick.
    m_loggedIn = true;
    emit logInAnswered(0, QString());
    emit sendReay(true);
}

// For failures on the client's own side, before a request has gone out. The server has answered
// nothing, so pkctrlErrors is emitted without logInAnswered.
void PackCtrl::reportError(int code, const QString &text)
{
    stopLivenessCheck();
    VornLog::Instance().LogInfo(kLogCategory, kError, "%s.", text.toUtf8().constData());
    emit pkctrlErrors(code, text);
}

/*
 * Runs a QuotePeerProcess on loopback and logs the DataController singleton in to it, so tests can
 * script replies and read back the requests that were sent. start() must succeed before the other
 * calls; stop(), also run by the destructor, ends the session.
 */
#include "familypeer.h"

#include "clientsocket/rsasignature.h"
#include "datacontroller/datacontroller.h"
#include "markettime.h"
#include "quotepeerprocess.h"
#include "vorncfg.h"

#include <QtTest>

FamilyPeer::~FamilyPeer()
{
    stop();
}

bool FamilyPeer::start(quint64 uid, const QList<QPair<int, QString>> &decoders)
{
    // The clock is set before login, so session code that reads Vorncfg time already sees 20:00 on
    // 9 March 2026.
    quietPoll();
    m_peer = new QuotePeerProcess;
    // A failed start leaves m_peer set; stop() or the destructor frees it.
    if (!m_peer->start()) {
        m_error = m_peer->errorString();
        return false;
    }
    RSASignature::setServerPublicKey(m_peer->publicKeyPem());
    // Decoders are registered before login, so they are in place for the first request.
    for (const auto &decoder : decoders) {
        if (!m_peer->commandAndWait(QJsonObject{{"op", "decode"}, {"cmd", decoder.first}, {"request", decoder.second}},
                                    kEventTimeoutMs)) {
            m_error = QStringLiteral("the peer did not take the decoder of %1").arg(decoder.first);
            return false;
        }
    }
    m_dc = DataController::instance();
    m_dc->init(false);
    m_dc->setServer(QStringLiteral("127.0.0.1"), m_peer->port());
    if (!m_dc->logIn(uid, QStringLiteral("token"))) {
        m_error = QStringLiteral("no connection to the peer");
        return false;
    }
    if (!QTest::qWaitFor([this] { return m_dc->isNetIoReady(); }, kEventTimeoutMs)) {
        m_error = QStringLiteral("the link did not become ready");
        return false;
    }
    return true;
}

void FamilyPeer::stop()
{
    // Log out while the peer still exists, then delete it.
    if (m_dc)
        m_dc->logOut();
    m_dc = nullptr;
    delete m_peer;
    m_peer = nullptr;
    Vorncfg::getInstance()->setSysTime(0);
}

void FamilyPeer::quietPoll()
{
    Vorncfg::getInstance()->setSysTime(MarketTime::toSecs(QDate(2026, 3, 9), QTime(20, 0)));
}

void FamilyPeer::command(const QJsonObject &cmd)
{
    // QVERIFY returns from this function only; the test is marked failed but the caller carries
    // on.
    QVERIFY(m_peer);
    QVERIFY2(m_peer->commandAndWait(cmd, kEventTimeoutMs), qPrintable(cmd.value("op").toString()));
}

void FamilyPeer::setReply(int cmd, const QJsonValue &reply)
{
    command(QJsonObject{{"op", "reply"}, {"cmd", cmd}, {"reply", reply}});
}

void FamilyPeer::send(int cmd, uint32_t seq, const QJsonObject &reply)
{
    // A double holds every 32-bit seq exactly, even 4294967295.
    command(QJsonObject{{"op", "send"}, {"cmd", cmd}, {"seq", double(seq)}, {"reply", reply}});
}

QString FamilyPeer::requestText(uint32_t id, int cmd)
{
    const QJsonObject found = m_peer->requestFrame(id, cmd, kEventTimeoutMs);
    if (found.isEmpty())
        return QStringLiteral("<no frame>");
    if (found.contains("error"))
        return QStringLiteral("<undecodable> ") + found.value("error").toString();
    return found.value("text").toString();
}

int FamilyPeer::framesOf(uint32_t id, int cmd)
{
    int n = 0;
    // Each match adds 1, so two frames with this id give 2.
    for (const QJsonObject &e : m_peer->frames(-1, cmd))
        n += uint32_t(e.value("seq").toDouble()) == id;
    return n;
}

#pragma once

// Connects the chat request manager to a running quote peer over loopback,
// waits for frames it records, and starts the chat file server for uploads and
// downloads, and sets the contact list the chat pages read. Header-only; a test still owns the peers, the processor and all
// of its canned replies.

#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "datamgr/iminnerdatamgr.h"
#include "imhttprequest/imhttprequest.h"
#include "immsgmanager/immsgmanager.h"
#include "packetprocessor/packetprocessor.h"
#include "pythonpeer.h"
#include "quotepeerprocess.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTest>
#include <QVector>

namespace ChatPeerLink {

// Trusts the peer's key, routes the request manager through a new processor,
// logs `uid` in and waits until requests can go out. `userDir`, when given,
// initialises the manager's per-user storage before the connection opens.
// The processor is handed back through `processor` even when the log-in
// fails, so the caller's clean-up still deletes it.
inline bool connectAndLogIn(QuotePeerProcess *peer, PacketProcessor *&processor, quint64 uid, int readyTimeoutMs,
                            const QString &userDir = QString())
{
    RSASignature::setServerPublicKey(peer->publicKeyPem());
    processor = new PacketProcessor([](bool) {});
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setPacketProcessor(processor);
    if (!userDir.isEmpty())
        manager->initialization(userDir);
    processor->packCtrl()->setServer(QStringLiteral("127.0.0.1"), peer->port());
    if (!processor->logIn(uid, QStringLiteral("tok")))
        return false;
    return QTest::qWaitFor([manager] { return manager->requestSender()->sendReady(); }, readyTimeoutMs);
}

// Waits until the request manager can send again. A link that dropped (the
// dead-link check, a peer restart) logs in again by itself a few seconds
// later; a step whose request must reach the peer waits for that first, since
// a request made while the link is down is failed at once, not queued.
inline bool waitSendReady(int timeoutMs)
{
    IMMsgManager *manager = IMMsgManager::instance();
    return QTest::qWaitFor([manager] { return manager->requestSender() && manager->requestSender()->sendReady(); },
                           timeoutMs);
}

// The frames of `cmd` the peer has recorded, polled until there are at least
// `atLeast` of them or `timeoutMs` runs out.
inline QList<QJsonObject> framesOf(QuotePeerProcess *peer, int cmd, int atLeast, int timeoutMs)
{
    QList<QJsonObject> frames;
    QDeadlineTimer deadline(timeoutMs);
    while ((frames = peer->frames(-1, cmd)).size() < atLeast && !deadline.hasExpired())
        QTest::qWait(20);
    return frames;
}

// Starts the chat file server on `folder` and points uploads and downloads at
// its answering paths. Returns the server's port, 0 when it did not start
// (the addresses are then left alone).
inline quint16 startFileServer(QProcess &process, const QString &folder)
{
    const quint16 port = PythonPeer::start(process, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/chat_file_server.py"),
                                           {QStringLiteral("--folder"), folder});
    if (port != 0)
        IMHttpRequest::instance()->setAddress(QStringLiteral("http://127.0.0.1:%1/up/ok").arg(port),
                                              QStringLiteral("http://127.0.0.1:%1/down/ok").arg(port));
    return port;
}

// Makes `contacts` the whole contact list, in this order, each found by its uid.
inline void setContacts(const QVector<Imx::InnerCustomer> &contacts)
{
    QMap<quint64, Imx::InnerCustomer> map;
    for (const Imx::InnerCustomer &c : contacts)
        map.insert(c.customer.userinfo.uid, c);
    Imx::ImInnerDataMgr::instance()->setMailList(contacts, map);
}

} // namespace ChatPeerLink

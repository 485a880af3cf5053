/*
 * Runs a real CServer and real QLocalSocket clients in one process and checks what crosses the
 * link. Before each test a new server listens on a socket in a new temporary folder;
 * connectClient() then opens a client and learns the id the server gave it. Tests write raw bytes
 * built by frame(), or call the server's send(), and watch the signals through spies. The waits
 * spin the event loop that both ends share, so neither side moves on without them. A further short
 * wait after the expected result gives a surplus signal time to show up.
 */
#include "cserver.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

constexpr int kWaitMs = 60000;

// The shifts work on the unsigned value, so negative lengths are well defined: -1 becomes ff ff ff
// ff, and 16 MiB + 1 becomes 01 00 00 01.
QByteArray le32(qint32 value)
{
    const quint32 u = static_cast<quint32>(value);
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((u >> shift) & 0xff));
    return bytes;
}

// The length counts its own four bytes: "first" is sent as 9 followed by 5 bytes, and an empty
// payload as a bare 4.
QByteArray frame(const QByteArray &payload)
{
    return le32(payload.size() + 4) + payload;
}

} // namespace

class tst_CServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void idsCountFromZeroAndAreNeverReused();
    void framesAcrossReads_data();
    void framesAcrossReads();
    void sendWritesOneFrame();
    void sendToUnknownIdIsDropped();
    void closeReportsNothing();
    void closeInsideHandlerStopsDelivery();
    void badLengthClosesThatConnection_data();
    void badLengthClosesThatConnection();
    void peerPidIsTheConnectingProcess();

private:
    // Returns null if the connection fails. The socket stays owned by m_clients; id may be null
    // when a test does not need it.
    QLocalSocket *connectClient(qint64 *id);

    QTemporaryDir *m_dir = nullptr;
    CServer *m_server = nullptr;
    QString m_name;
    QList<QLocalSocket *> m_clients;
};

void tst_CServer::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_name = m_dir->filePath(QStringLiteral("link"));
    m_server = new CServer;
    m_server->listen(m_name);
}

void tst_CServer::cleanup()
{
    // Clients go before the server, and the folder that holds the socket goes last.
    qDeleteAll(m_clients);
    m_clients.clear();
    delete m_server;
    m_server = nullptr;
    delete m_dir;
    m_dir = nullptr;
}

QLocalSocket *tst_CServer::connectClient(qint64 *id)
{
    // The spy has to exist before the client connects, or the signal carrying the id could be
    // lost.
    QSignalSpy accepted(m_server, &CServer::signalNewConnectionHandler);
    auto *client = new QLocalSocket;
    // Listed before connecting, so cleanup() also frees a client that fails to connect.
    m_clients.append(client);
    client->connectToServer(m_name);
    if (!client->waitForConnected(kWaitMs))
        return nullptr;
    // wait() reports a signal that arrives during the wait; the count covers one that came
    // earlier.
    if (!accepted.wait(kWaitMs) && accepted.isEmpty())
        return nullptr;
    if (id)
        *id = accepted.first().first().toLongLong();
    return client;
}

// The counter is process-wide, so this runs first.
void tst_CServer::idsCountFromZeroAndAreNeverReused()
{
    QSignalSpy closed(m_server, &CServer::signalDisconnectClient);
    qint64 first = -1;
    qint64 second = -1;
    QLocalSocket *a = connectClient(&first);
    QVERIFY(a);
    QVERIFY(connectClient(&second));
    QCOMPARE(first, 0);
    QCOMPARE(second, 1);

    // Id 0 is free again before the third client comes, yet that client must get 2.
    a->disconnectFromServer();
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, kWaitMs);
    QCOMPARE(closed.first().first().toLongLong(), 0);

    qint64 third = -1;
    QVERIFY(connectClient(&third));
    QCOMPARE(third, 2);
}

void tst_CServer::framesAcrossReads_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QStringList>("texts");

    // Nine bytes, cut after the length and "th", so the second write brings just "ird".
    const QByteArray three = frame("third");
    QTest::newRow("two and a half, then the rest")
        << QList<QByteArray>{frame("first") + frame("second") + three.left(6), three.mid(6)}
        << QStringList{"first", "second", "third"};
    // 9 + 5 = 14 single-byte writes, which split the length field as well as the text.
    QList<QByteArray> bytes;
    for (char c : frame("split") + frame("x"))
        bytes.append(QByteArray(1, c));
    QTest::newRow("one byte per read") << bytes << QStringList{"split", "x"};
    QTest::newRow("empty payload") << QList<QByteArray>{frame("")} << QStringList{""};
    // The explicit size keeps the bytes behind the NUL: the frame length is 8, but the text handed
    // on ends at "ab".
    QTest::newRow("NUL") << QList<QByteArray>{frame(QByteArray("ab\0c", 4))} << QStringList{"ab"};
}

void tst_CServer::framesAcrossReads()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QStringList, texts);
    qint64 id = -1;
    QLocalSocket *client = connectClient(&id);
    QVERIFY(client);
    QSignalSpy received(m_server, &CServer::signalReadyReadHandler);
    for (const QByteArray &bytes : writes) {
        client->write(bytes);
        client->flush();
        // Lets the server read between writes, so the pieces do not simply merge into one read.
        QTest::qWait(writes.size() > 4 ? 1 : 20);
    }
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), texts.size(), kWaitMs);
    QTest::qWait(50);
    QCOMPARE(received.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(received.at(i).at(0).toLongLong(), id);
        QCOMPARE(received.at(i).at(1).toString(), texts.at(i));
    }
}

void tst_CServer::sendWritesOneFrame()
{
    qint64 id = -1;
    QLocalSocket *client = connectClient(&id);
    QVERIFY(client);
    m_server->send(id, QStringLiteral(u"{\"a\":\"沪\"}"));
    // The length must count UTF-8 bytes, not characters: nine characters here make 11 bytes, so
    // the frame is 15 long.
    const QByteArray expected = frame(QStringLiteral(u"{\"a\":\"沪\"}").toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(client->bytesAvailable(), qint64(expected.size()), kWaitMs);
    QCOMPARE(client->readAll(), expected);
}

void tst_CServer::sendToUnknownIdIsDropped()
{
    qint64 id = -1;
    QLocalSocket *client = connectClient(&id);
    QVERIFY(client);
    QSignalSpy closed(m_server, &CServer::signalDisconnectClient);
    // An id that was not given out; below, the same is tried with one whose client has left.
    m_server->send(id + 100, QStringLiteral("lost"));
    client->disconnectFromServer();
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, kWaitMs);
    m_server->send(id, QStringLiteral("after close"));
    QTest::qWait(50);
    QCOMPARE(closed.size(), 1);
}

void tst_CServer::closeReportsNothing()
{
    QLocalSocket *a = connectClient(nullptr);
    QLocalSocket *b = connectClient(nullptr);
    QVERIFY(a && b);
    QSignalSpy closed(m_server, &CServer::signalDisconnectClient);
    m_server->close();
    QTRY_VERIFY_WITH_TIMEOUT(a->state() == QLocalSocket::UnconnectedState
                                 && b->state() == QLocalSocket::UnconnectedState,
                             kWaitMs);
    QTest::qWait(50);
    QCOMPARE(closed.size(), 0);
    // Closing must also end listening, not just drop the two clients.
    QLocalSocket late;
    late.connectToServer(m_name);
    QVERIFY(!late.waitForConnected(500));
}

void tst_CServer::closeInsideHandlerStopsDelivery()
{
    QLocalSocket *client = connectClient(nullptr);
    QVERIFY(client);
    QStringList got;
    connect(m_server, &CServer::signalReadyReadHandler, this, [&](qint64, const QString &text) {
        got.append(text);
        m_server->close();
    });
    // One write holds three frames, so two may already be buffered when the handler closes the
    // server.
    client->write(frame("one") + frame("two") + frame("three"));
    client->flush();
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, kWaitMs);
    QTest::qWait(50);
    QCOMPARE(got, QStringList{"one"});
}

void tst_CServer::badLengthClosesThatConnection_data()
{
    QTest::addColumn<qint32>("length");
    // 0 and 3 are shorter than the length field itself; 4 would be valid, as an empty payload.
    QTest::newRow("0") << 0;
    QTest::newRow("3") << 3;
    QTest::newRow("negative") << -1;
    QTest::newRow("over the maximum") << 16 * 1024 * 1024 + 1;
}

void tst_CServer::badLengthClosesThatConnection()
{
    QFETCH(qint32, length);
    qint64 badId = -1;
    qint64 goodId = -1;
    QLocalSocket *bad = connectClient(&badId);
    QLocalSocket *good = connectClient(&goodId);
    QVERIFY(bad && good);
    QSignalSpy closed(m_server, &CServer::signalDisconnectClient);
    QSignalSpy received(m_server, &CServer::signalReadyReadHandler);
    // The good frame ahead of the bad length must still be delivered, hence exactly one received
    // text below.
    bad->write(frame("before") + le32(length) + "tail");
    bad->flush();
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, kWaitMs);
    QCOMPARE(closed.first().first().toLongLong(), badId);
    QTRY_COMPARE_WITH_TIMEOUT(bad->state(), QLocalSocket::UnconnectedState, kWaitMs);
    QCOMPARE(received.size(), 1);

    good->write(frame("still here"));
    good->flush();
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, kWaitMs);
    QCOMPARE(received.last().at(0).toLongLong(), goodId);
}

void tst_CServer::peerPidIsTheConnectingProcess()
{
    qint64 id = -1;
    QVERIFY(connectClient(&id));
    // The client lives in this process, so the peer is the test itself.
    QCOMPARE(m_server->peerPid(id), qint64(::getpid()));
    QCOMPARE(m_server->peerPid(id + 1000), qint64(-1));
}

QTEST_MAIN(tst_CServer)
#include "tst_cserver.moc"

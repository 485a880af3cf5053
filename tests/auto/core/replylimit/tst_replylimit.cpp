#include "batchHttpFilesRequest/batchhttpfilesrequest.h"
#include "httpclient/httpclient.h"
#include "picturecost.h"
#include "pythonpeer.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstring>

namespace {

constexpr int kWaitMs = 60000;
constexpr int kTimeoutMs = 60000;
constexpr qint64 kLimit = 1024 * 1024;
// Far above the limit: read whole it takes a quarter of a gigabyte.
constexpr qint64 kFlood = 256 * kLimit;
// What one fetch may add to the peak resident size: what arrives before
// the stop, never the answer (a quarter of a gigabyte, twice over for the
// copy a caller gets).
constexpr qint64 kMostGrowthKiB = 128 * 1024;
// What Qt may report received when an answer without a length is stopped:
// every byte is counted as it is taken, so the limit and the read that
// passed it, one read-ahead buffer at most, beside what Qt holds untaken
// (another), with room for the buffer's late bound on a POST. Qt's own
// progress comes after the bytes and at most every 100 ms: a count there
// would let tens of megabytes through.
constexpr qint64 kMostTaken = kLimit + 4 * ReplySizeLimit::kReadAheadBytes;
// Zeros that inflate far above the limit from a compressed body of about a
// quarter of a megabyte, and a few that fit well under it.
constexpr qint64 kBombInflated = 256 * kLimit;
constexpr qint64 kSmallInflated = 4 * 1024;
// What a compressed answer may add to the peak resident size: its limit and
// the read-ahead buffer, with room for the process's own noise (thread
// stacks, the sanitizer's bookkeeping) that a quiet fetch shows as well.
constexpr qint64 kNoiseKiB = 16 * 1024;
constexpr qint64 kMostCompressedGrowthKiB = (kLimit + ReplySizeLimit::kReadAheadBytes) / 1024 + kNoiseKiB;

// A reply the test feeds: bytes arrive and readyRead is emitted, and no
// progress is reported, as with Qt between its progress reports.
class FedReply : public QNetworkReply
{
public:
    FedReply() { open(QIODevice::ReadOnly); }
    void arrive(const QByteArray &bytes)
    {
        m_data += bytes;
        emit readyRead();
    }
    // Bytes that are there before anyone was told (before the limit came,
    // or between two signals).
    void hold(const QByteArray &bytes) { m_data += bytes; }
    void abort() override
    {
        ++aborts;
        m_data.clear();
        setFinished(true);
        emit finished();
    }
    // Qt's count of the body received so far.
    void progress(qint64 received) { emit downloadProgress(received, -1); }
    qint64 bytesAvailable() const override { return m_data.size() + QNetworkReply::bytesAvailable(); }
    int aborts = 0;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin<qint64>(maxSize, m_data.size());
        std::memcpy(data, m_data.constData(), size_t(n));
        m_data.remove(0, int(n));
        copiedOut += n;
        return n;
    }

public:
    qint64 copiedOut = 0;

private:
    QByteArray m_data;
};

struct Outcome
{
    bool ended = false;
    bool finished = false;
    int code = 0;
    qint64 bodyBytes = -1;
    qint64 mostReceived = 0;
    QString file;
};

} // namespace

class tst_ReplyLimit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void answerAboveLimitFails_data();
    void answerAboveLimitFails();
    void answerAtLimitArrives_data();
    void answerAtLimitArrives();
    void compressedAnswerIsRefused_data();
    void compressedAnswerIsRefused();
    void takenBytesAreCountedAsTheyAreTaken();
    void takeCopiesNothingPastTheLimit();
    void whatQtReceivedCountsOnce_data();
    void whatQtReceivedCountsOnce();

private:
    void addRows();
    Outcome fetch(const QString &way, const QString &url, qint64 limit);
    QJsonObject sentFor(const QString &tag);
    QString url(qint64 size, bool declared, const QString &tag) const;

    QJsonObject compressedSentFor(const QString &tag);

    QProcess m_peer;
    quint16 m_port = 0;
    QProcess m_compressedPeer;
    quint16 m_compressedPort = 0;
    QTemporaryDir m_dir;
};

void tst_ReplyLimit::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_port = PythonPeer::start(m_peer, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/flood_http_server.py"));
    QVERIFY(m_port != 0);
    m_compressedPort = PythonPeer::start(m_compressedPeer,
                                         QStringLiteral(VORN_SOURCE_DIR "/tests/peers/compressed_http_server.py"));
    QVERIFY(m_compressedPort != 0);
}

void tst_ReplyLimit::cleanupTestCase()
{
    PythonPeer::stop(m_peer);
    PythonPeer::stop(m_compressedPeer);
}

QString tst_ReplyLimit::url(qint64 size, bool declared, const QString &tag) const
{
    return QStringLiteral("http://127.0.0.1:%1/flood?size=%2&length=%3&tag=%4")
        .arg(m_port)
        .arg(size)
        .arg(declared ? 1 : 0)
        .arg(tag);
}

namespace {

// What a peer logged for the answer with this tag once it ended.
QJsonObject loggedFor(quint16 port, const QString &tag)
{
    QJsonObject found;
    const auto look = [&] {
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/log").arg(port))));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonArray events = QJsonDocument::fromJson(reply->readAll()).array();
        delete reply;
        for (const QJsonValue &event : events) {
            if (event.toObject().value(QStringLiteral("tag")).toString() == tag) {
                found = event.toObject();
                return true;
            }
        }
        return false;
    };
    QTest::qWaitFor(look, kWaitMs);
    return found;
}

} // namespace

QJsonObject tst_ReplyLimit::sentFor(const QString &tag)
{
    return loggedFor(m_port, tag);
}

QJsonObject tst_ReplyLimit::compressedSentFor(const QString &tag)
{
    return loggedFor(m_compressedPort, tag);
}

Outcome tst_ReplyLimit::fetch(const QString &way, const QString &url, qint64 limit)
{
    Outcome outcome;
    if (way == QLatin1String("batch")) {
        BatchHttpFilesRequest batch;
        QSignalSpy finished(&batch, &BatchHttpFilesRequest::signalFinish);
        batch.startRun();
        outcome.file = m_dir.filePath(QStringLiteral("batch-%1").arg(QDateTime::currentMSecsSinceEpoch()));
        batch.asyncGet(url, outcome.file, {}, limit);
        outcome.ended = finished.wait(kWaitMs) || !finished.isEmpty();
        if (outcome.ended) {
            outcome.code = finished.first().at(1).toInt();
            outcome.finished = outcome.code == 0;
            outcome.bodyBytes = QFileInfo(outcome.file).exists() ? QFileInfo(outcome.file).size() : -1;
        }
        return outcome;
    }
    HttpClient client;
    if (way == QLatin1String("syncGet")) {
        connect(&client, &HttpClient::downloadProgress, this,
                [&outcome](qint64 received, qint64) { outcome.mostReceived = qMax(outcome.mostReceived, received); });
        QByteArray body("untouched");
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        client.syncGet(url, body, error, kTimeoutMs, limit);
        outcome.ended = true;
        outcome.code = int(error);
        outcome.finished = error == QNetworkReply::NoError;
        outcome.bodyBytes = body == "untouched" ? -1 : body.size();
        return outcome;
    }
    HttpClientCallBack cb;
    cb.finished = [&outcome](qint64, const QByteArray &body) {
        outcome.ended = outcome.finished = true;
        outcome.bodyBytes = body.size();
    };
    cb.error = [&outcome](qint64, QNetworkReply::NetworkError code) {
        outcome.ended = true;
        outcome.code = int(code);
    };
    cb.progress = [&outcome](qint64, qint64 received, qint64) {
        outcome.mostReceived = qMax(outcome.mostReceived, received);
    };
    if (way == QLatin1String("get"))
        client.get(url, cb, kTimeoutMs, limit);
    else
        client.post(url, QByteArray("{}"), cb, kTimeoutMs, QStringLiteral("application/json"), limit);
    QTest::qWaitFor([&outcome] { return outcome.ended; }, kWaitMs);
    return outcome;
}

void tst_ReplyLimit::addRows()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("declared");
    for (const char *way : {"get", "post", "syncGet", "batch"}) {
        QTest::addRow("%s, declared length", way) << QString::fromLatin1(way) << true;
        QTest::addRow("%s, chunked", way) << QString::fromLatin1(way) << false;
    }
}

void tst_ReplyLimit::answerAboveLimitFails_data()
{
    addRows();
}

// The caller hears of a failure, gets no body and no file, and the server
// was stopped long before it sent its answer: at the headers when it
// declared its length, soon after the limit when it did not.
void tst_ReplyLimit::answerAboveLimitFails()
{
    QFETCH(QString, way);
    QFETCH(bool, declared);
    const QString tag = QStringLiteral("above-%1-%2").arg(way).arg(declared);

    Outcome outcome;
    const PictureCost::Cost cost = PictureCost::measure([&] { outcome = fetch(way, url(kFlood, declared, tag), kLimit); });
    QVERIFY(outcome.ended);
    QVERIFY(!outcome.finished);
    QCOMPARE(outcome.code, int(HttpClient::kReplyTooLargeError));
    QCOMPARE(outcome.bodyBytes, qint64(-1));
    if (declared)
        QCOMPARE(outcome.mostReceived, qint64(0)); // refused before any of the body was taken
    else
        QVERIFY2(outcome.mostReceived <= kMostTaken, QByteArray::number(outcome.mostReceived));
    if (way == QLatin1String("batch"))
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    QVERIFY2(cost.peakGrowthKiB < kMostGrowthKiB, QByteArray::number(cost.peakGrowthKiB));

    // The network layer may still drain the connection after the stop; what
    // the server got out is only told.
    const QJsonObject sent = sentFor(tag);
    qInfo("%s: taken %lld bytes, peak grew %lld KiB; the server sent %.0f bytes", qPrintable(tag),
          outcome.mostReceived, cost.peakGrowthKiB, sent.value(QStringLiteral("sent")).toDouble());
}

void tst_ReplyLimit::answerAtLimitArrives_data()
{
    addRows();
}

// The limit is a ceiling, not a cut: an answer of exactly that size is whole.
void tst_ReplyLimit::answerAtLimitArrives()
{
    QFETCH(QString, way);
    QFETCH(bool, declared);
    const QString tag = QStringLiteral("at-%1-%2").arg(way).arg(declared);

    const Outcome outcome = fetch(way, url(kLimit, declared, tag), kLimit);
    QVERIFY(outcome.ended);
    QVERIFY2(outcome.finished, QByteArray::number(outcome.code));
    QCOMPARE(outcome.bodyBytes, kLimit);
    if (!outcome.file.isEmpty())
        QFile::remove(outcome.file);
}

void tst_ReplyLimit::compressedAnswerIsRefused_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("declared");
    QTest::addColumn<qint64>("inflated");
    for (const char *way : {"get", "post", "syncGet", "batch"}) {
        for (const char *encoding : {"gzip", "deflate"}) {
            for (const bool declared : {true, false}) {
                const char *length = declared ? "declared length" : "chunked";
                QTest::addRow("%s, %s bomb, %s", way, encoding, length)
                    << QString::fromLatin1(way) << QString::fromLatin1(encoding) << declared << kBombInflated;
                QTest::addRow("%s, small %s, %s", way, encoding, length)
                    << QString::fromLatin1(way) << QString::fromLatin1(encoding) << declared << kSmallInflated;
            }
        }
    }
}

// Every request asks for the answer as stored. One that comes compressed
// anyway is refused with the limit's error, small or large, and costs no
// more than the limit and the read-ahead buffer: nothing inflates it.
void tst_ReplyLimit::compressedAnswerIsRefused()
{
    QFETCH(QString, way);
    QFETCH(QString, encoding);
    QFETCH(bool, declared);
    QFETCH(qint64, inflated);
    const QString tag = QStringLiteral("enc-%1-%2-%3-%4").arg(way, encoding).arg(declared).arg(inflated);
    const QString url = QStringLiteral("http://127.0.0.1:%1/answer?enc=%2&inflated=%3&length=%4&tag=%5")
                            .arg(m_compressedPort)
                            .arg(encoding)
                            .arg(inflated)
                            .arg(declared ? 1 : 0)
                            .arg(tag);

    Outcome outcome;
    const PictureCost::Cost cost = PictureCost::measure([&] { outcome = fetch(way, url, kLimit); });
    qInfo("%s: peak grew %lld KiB in %lld ms", qPrintable(tag), cost.peakGrowthKiB, cost.elapsedMs);
    QVERIFY(outcome.ended);
    QVERIFY(!outcome.finished);
    QCOMPARE(outcome.code, int(HttpClient::kReplyTooLargeError));
    QCOMPARE(outcome.bodyBytes, qint64(-1));
    if (way == QLatin1String("batch"))
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY2(cost.peakGrowthKiB < kMostCompressedGrowthKiB, QByteArray::number(cost.peakGrowthKiB));

    const QJsonObject logged = compressedSentFor(tag);
    QCOMPARE(logged.value(QStringLiteral("accept_encoding")).toString(), QStringLiteral("identity"));
}

// The count is the bytes handed to the owner and those waiting for it: the
// byte that passes the limit stops the reply and none of it is handed over,
// whatever Qt has reported of the download so far.
void tst_ReplyLimit::takenBytesAreCountedAsTheyAreTaken()
{
    FedReply reply;
    ReplySizeLimit *limit = ReplySizeLimit::watch(&reply, 100);
    QByteArray owner;
    connect(&reply, &QIODevice::readyRead, limit, [&] { owner += limit->take(); });
    reply.arrive(QByteArray(60, 'a'));
    reply.arrive(QByteArray(40, 'b'));
    QCOMPARE(owner.size(), 100); // the limit is a ceiling, not a cut
    QVERIFY(!limit->isExceeded());
    reply.arrive(QByteArray(1, 'c'));
    QCOMPARE(owner.size(), 100);
    QVERIFY(limit->isExceeded());
    QVERIFY(ReplySizeLimit::exceeded(&reply));
    QCOMPARE(reply.aborts, 1);
    QCOMPARE(limit->taken(), qint64(100));
    QCOMPARE(limit->held(), qint64(101));
    QVERIFY(limit->take().isEmpty());
}

// A reply that already holds more than the limit when the owner takes is
// stopped before any of it is copied out: the copy alone would cost the
// memory the limit is there to spare.
void tst_ReplyLimit::takeCopiesNothingPastTheLimit()
{
    FedReply reply;
    reply.hold(QByteArray(101, 'x'));
    ReplySizeLimit *limit = ReplySizeLimit::watch(&reply, 100);
    QVERIFY(limit->take().isEmpty());
    QVERIFY(limit->isExceeded());
    QCOMPARE(reply.aborts, 1);
    QCOMPARE(reply.copiedOut, qint64(0));
    QCOMPARE(limit->taken(), qint64(0));
}

void tst_ReplyLimit::whatQtReceivedCountsOnce_data()
{
    // Steps: "a<n>" n bytes arrive (readyRead), "p<n>" Qt reports n bytes
    // received. The limit is 100 bytes.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("ownerTakes"); // at each readyRead
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("ownerBytes");
    QTest::newRow("held untaken past the limit") << QStringList{"a60", "a41"} << false << true << 0;
    QTest::newRow("held untaken at the limit") << QStringList{"a60", "a40"} << false << false << 0;
    QTest::newRow("received past the limit, little taken") << QStringList{"a60", "p101"} << true << true << 60;
    QTest::newRow("received ahead of the bytes") << QStringList{"p101", "a10"} << true << true << 0;
    // Each byte once: what was taken is part of what Qt reports received.
    QTest::newRow("taken and reported, at the limit") << QStringList{"a60", "p60", "a40", "p100"} << true << false
                                                      << 100;
    QTest::newRow("reported, then taken, at the limit") << QStringList{"p100", "a100"} << true << false << 100;
}

// Qt's network thread may read far ahead of what the owner took (inside one
// chunk of a chunked answer it does): what the reply holds untaken and what
// Qt reports received stop the reply too, each byte counted once, and past
// the limit nothing more is handed over.
void tst_ReplyLimit::whatQtReceivedCountsOnce()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, ownerTakes);
    QFETCH(bool, stopped);
    QFETCH(int, ownerBytes);
    FedReply reply;
    ReplySizeLimit *limit = ReplySizeLimit::watch(&reply, 100);
    QByteArray owner;
    connect(&reply, &QIODevice::readyRead, limit, [&] {
        if (ownerTakes)
            owner += limit->take();
    });
    for (const QString &step : steps) {
        const int n = step.mid(1).toInt();
        if (step.startsWith(QLatin1Char('a')))
            reply.arrive(QByteArray(n, 'x'));
        else
            reply.progress(n);
    }
    QCOMPARE(limit->isExceeded(), stopped);
    QCOMPARE(reply.aborts, stopped ? 1 : 0);
    QCOMPARE(owner.size(), ownerBytes);
    if (stopped) {
        QVERIFY(limit->held() > 100);
        QVERIFY(limit->take().isEmpty());
    }
}

QTEST_GUILESS_MAIN(tst_ReplyLimit)
#include "tst_replylimit.moc"

/*
 * Tests the HTTP client against a python3 server on the loopback address: request order,
 * cancelling, time-outs, outcomes, posts, blocking fetches, destruction in mid-flight, TLS
 * refusal, logging and the schemes it accepts. Most slots hand a Recorder's callbacks to the
 * client, spin the event loop until enough outcomes have arrived, then check them and sometimes
 * the server's own record. The slots share one server, so tags keep their requests apart. The
 * first two slots depend on process-wide state and have to run before the others.
 */
#include "httpclient/boundedaccessmanager.h"
#include "httpclient/heldreply.h"
#include "httpclient/httpclient.h"
#include "httpclient/urlforlog.h"
#include "httpclient/httpdownload.h"
#include "testserver.h"
#include "pythonpeer.h"

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 10000;
// How long a test keeps listening after the expected outcomes, to catch a report that should not
// come.
constexpr int kQuietMs = 400;

// The end of one request as reported to the caller. body stays empty for an error, and code stays
// 0 for a finished request.
struct Outcome
{
    QString kind; // "finished" or "error"
    qint64 id = -1;
    QByteArray body;
    int code = 0;
    qint64 atMs = 0;
};

// Collects what the client reports, in order.
class Recorder
{
public:
    // The functions keep a bare pointer to this recorder, so it must not go away while the event
    // loop can still deliver outcomes to it.
    HttpClientCallBack callbacks()
    {
        HttpClientCallBack cb;
        cb.finished = [this](qint64 id, const QByteArray &body) {
            record({QStringLiteral("finished"), id, body, 0, now()});
        };
        cb.error = [this](qint64 id, QNetworkReply::NetworkError code) {
            record({QStringLiteral("error"), id, QByteArray(), int(code), now()});
        };
        cb.progress = [this](qint64 id, qint64 received, qint64 total) {
            Q_UNUSED(id)
            progress.append({received, total});
        };
        return cb;
    }

    // Appends first, so the hook already finds the new outcome counted; the chained and nested
    // requests rely on that.
    void record(const Outcome &outcome)
    {
        outcomes.append(outcome);
        if (onOutcome)
            onOutcome(outcome);
    }

    // Wall-clock time, so that it can be compared with the times in the server's record.
    static qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

    // The count covers the recorder's whole life, not just new outcomes: after one answered
    // request, twenty more are awaited with 21.
    bool waitFor(int count) { return QTest::qWaitFor([&] { return outcomes.size() >= count; }, kWaitMs); }

    QList<Outcome> outcomes;
    QList<QPair<qint64, qint64>> progress;
    std::function<void(const Outcome &)> onOutcome;
};

// Turns /delay?ms=150 and one into /delay?ms=150&tag=one; a path without a query gets ?tag=
// instead. The tag is not escaped.
QString tagged(const QString &path, const QString &tag)
{
    return path + (path.contains(QLatin1Char('?')) ? QStringLiteral("&tag=") : QStringLiteral("?tag=")) + tag;
}

} // namespace

class tst_HttpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // QtTest runs the slots in the order of declaration. This one has to come before anything else
    // that sends plain http through the client, because its first check needs a process without
    // libcurl.
    void curlOpensAtTheFirstPlainRequest();
    // Expects the ids 0, 1 and 2, so no HttpClient may have issued a request in this process
    // before it.
    void firstIdsAreProcessWide();
    void runsOneAtATimeInOrder();
    void cancelQueuedRequest();
    void cancelRunningRequest();
    void cancelUnknownIdChangesNothing();
    void timeoutCountsFromSending();
    void answeredRequestLeavesNoTimer();
    void chainedGetsOverKeptConnection();
    void replyOutcome_data();
    void replyOutcome();
    void progress_data();
    void progress();
    void formPost_data();
    void formPost();
    void rawPost();
    void syncGet_data();
    void syncGet();
    void syncGetOnWorkerThread();
    void destroyWithQueueCallsNothing();
    void destroyInsideCallback_data();
    void destroyInsideCallback();
    void selfSignedServerIsRefused();
    void logsCarryNoQueryValues();
    void loggedAddressStaysOnOneLine_data();
    void loggedAddressStaysOnOneLine();
    void onlyHttpIsFetched_data();
    void onlyHttpIsFetched();
    void replyFailedWhenMadeEndsThroughError();

private:
    // Its record is not cleared between slots, so a tag that a test looks up has to be unique to
    // that test.
    TestServer m_server;
};

void tst_HttpClient::initTestCase()
{
    QVERIFY2(m_server.start(), "python3 test server did not start");
}

void tst_HttpClient::cleanupTestCase()
{
    m_server.stop();
}

namespace {
// Searches the list of files mapped into this process. It also answers false when the list cannot
// be read.
bool curlMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcurl.so");
}
} // namespace

// libcurl and the thirty libraries below it are not part of a process that
// links the HTTP client until its first plain-http request: linked in, they
// cost every start their load and every symbol looked up past them.
void tst_HttpClient::curlOpensAtTheFirstPlainRequest()
{
    QVERIFY(!curlMapped());
    BoundedAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(m_server.url(QStringLiteral("/status?code=200")))));
    // Checked before the event loop has run, so the library has to be loaded inside get() itself.
    QVERIFY(curlMapped());
    // Answered by curl, not handed to Qt.
    QVERIFY(qobject_cast<HeldReply *>(reply.get()));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(30000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
}

// Two clients and both kinds of request draw from one counter, so an id identifies a request
// across the whole process.
void tst_HttpClient::firstIdsAreProcessWide()
{
    HttpClient first;
    HttpClient second;
    Recorder recorder;
    QCOMPARE(first.get(m_server.url(QStringLiteral("/status?code=200")), recorder.callbacks(), 5000), qint64(0));
    QCOMPARE(second.get(m_server.url(QStringLiteral("/status?code=200")), recorder.callbacks(), 5000), qint64(1));
    QCOMPARE(first.post(m_server.url(QStringLiteral("/echo")), QByteArray("{}"), recorder.callbacks(), 5000),
             qint64(2));
    QVERIFY(recorder.waitFor(3));
}

void tst_HttpClient::runsOneAtATimeInOrder()
{
    HttpClient client;
    Recorder recorder;
    qint64 firstCallbackReturnedMs = 0;
    qint64 nestedId = -1;
    bool nestedReturnedBeforeCallback = false;
    recorder.onOutcome = [&](const Outcome &outcome) {
        // Only the first answer triggers the nested request; its body is the tag it was sent with.
        if (outcome.body != "one")
            return;
        // Issued from inside a callback: queued behind the others, never run now.
        nestedId = client.get(m_server.url(tagged(QStringLiteral("/delay?ms=50"), QStringLiteral("four"))),
                              recorder.callbacks(), 5000);
        // The count is still 1 right after get(), so the nested request has not reported from
        // inside the call.
        nestedReturnedBeforeCallback = recorder.outcomes.size() == 1;
        // Blocks the thread on purpose. Had the second request been sent before this callback, the
        // server would have seen it start well before the time noted below.
        QThread::msleep(250);
        firstCallbackReturnedMs = Recorder::now();
    };

    const QStringList tags{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    QList<qint64> ids;
    for (const QString &tag : tags)
        ids << client.get(m_server.url(tagged(QStringLiteral("/delay?ms=150"), tag)), recorder.callbacks(), 5000);
    QVERIFY(recorder.outcomes.isEmpty()); // never called from inside get

    QVERIFY(recorder.waitFor(4));
    QVERIFY(nestedReturnedBeforeCallback);
    ids << nestedId;
    QStringList bodies;
    for (int i = 0; i < recorder.outcomes.size(); ++i) {
        // Outcomes have to come in the order the ids were issued, with the nested request last.
        QCOMPARE(recorder.outcomes.at(i).kind, QStringLiteral("finished"));
        QCOMPARE(recorder.outcomes.at(i).id, ids.at(i));
        bodies << QString::fromLatin1(recorder.outcomes.at(i).body);
    }
    QCOMPARE(bodies, (QStringList{"one", "two", "three", "four"}));

    // On the server the requests never overlap, and the second starts only
    // after the first one's callback has returned.
    double previousEnd = 0;
    for (const QString &tag : tags + QStringList{QStringLiteral("four")}) {
        double start = 0;
        double end = 0;
        // False when the server lacks a start or an end for the tag, so a missing request fails
        // here and not in the comparison below.
        QVERIFY2(m_server.span(tag, &start, &end), qPrintable(tag));
        QVERIFY2(start >= previousEnd, qPrintable(tag));
        previousEnd = end;
        // The server counts in seconds and the recorder in whole milliseconds; 2 ms are allowed
        // for the difference between the two readings.
        if (tag == QLatin1String("two"))
            QVERIFY(start * 1000.0 >= double(firstCallbackReturnedMs) - 2.0);
    }
}

void tst_HttpClient::cancelQueuedRequest()
{
    HttpClient client;
    Recorder recorder;
    const qint64 a = client.get(m_server.url(QStringLiteral("/delay?ms=200&tag=qa")), recorder.callbacks(), 5000);
    const qint64 b = client.get(m_server.url(QStringLiteral("/delay?ms=10&tag=qb")), recorder.callbacks(), 5000);
    const qint64 c = client.get(m_server.url(QStringLiteral("/delay?ms=10&tag=qc")), recorder.callbacks(), 5000);
    // The first request takes 200 ms and the event loop has not run yet, so the cancelled one is
    // still waiting. It has to vanish without an outcome and without reaching the server, and the
    // third one still has to run.
    client.cancle(b);

    QVERIFY(recorder.waitFor(2));
    QTest::qWait(kQuietMs);
    QCOMPARE(recorder.outcomes.size(), 2);
    QCOMPARE(recorder.outcomes.at(0).id, a);
    QCOMPARE(recorder.outcomes.at(1).id, c);
    QVERIFY(!m_server.saw(QStringLiteral("qb")));
}

void tst_HttpClient::cancelRunningRequest()
{
    HttpClient client;
    Recorder recorder;
    const qint64 slow = client.get(m_server.url(QStringLiteral("/delay?ms=4000&tag=ra")), recorder.callbacks(), -1);
    const qint64 next = client.get(m_server.url(QStringLiteral("/delay?ms=10&tag=rb")), recorder.callbacks(), -1);
    // The request has to be under way on the server before it is cancelled, otherwise this would
    // only repeat the queued case.
    QVERIFY(QTest::qWaitFor([&] { return m_server.saw(QStringLiteral("ra")); }, kWaitMs));

    QElapsedTimer sinceCancel;
    sinceCancel.start();
    client.cancle(slow);
    QVERIFY(recorder.outcomes.isEmpty());
    QVERIFY(recorder.waitFor(1));
    // The cancelled request would have taken 4000 ms, so an answer within 2000 ms shows that the
    // next one did not wait for it.
    QVERIFY2(sinceCancel.elapsed() < 2000, "the next request did not start at once");
    QTest::qWait(kQuietMs);
    QCOMPARE(recorder.outcomes.size(), 1);
    QCOMPARE(recorder.outcomes.at(0).id, next);
    QCOMPARE(recorder.outcomes.at(0).kind, QStringLiteral("finished"));
}

void tst_HttpClient::cancelUnknownIdChangesNothing()
{
    HttpClient client;
    Recorder recorder;
    const qint64 done = client.get(m_server.url(QStringLiteral("/delay?ms=10&tag=ua")), recorder.callbacks(), 5000);
    QVERIFY(recorder.waitFor(1));
    const qint64 running = client.get(m_server.url(QStringLiteral("/delay?ms=200&tag=ub")), recorder.callbacks(), 5000);
    // Three ids that match nothing: one already finished, one not issued yet and a negative one.
    // The running request has to survive them all.
    client.cancle(done);
    client.cancle(running + 1000000);
    client.cancle(-1);
    QVERIFY(recorder.waitFor(2));
    QCOMPARE(recorder.outcomes.at(1).id, running);
    QCOMPARE(recorder.outcomes.at(1).kind, QStringLiteral("finished"));
}

// The second request waits about 600 ms and then takes 300 ms, 900 ms after queuing against a
// limit of 800 ms. It can finish only if its clock starts when it is sent.
void tst_HttpClient::timeoutCountsFromSending()
{
    HttpClient client;
    Recorder recorder;
    client.get(m_server.url(QStringLiteral("/delay?ms=600&tag=ta")), recorder.callbacks(), -1);
    // Would expire while waiting behind the first if counted from queuing.
    const qint64 b = client.get(m_server.url(QStringLiteral("/delay?ms=300&tag=tb")), recorder.callbacks(), 800);
    const qint64 silent = client.get(m_server.url(QStringLiteral("/silent?tag=tc")), recorder.callbacks(), 500);
    const qint64 after = client.get(m_server.url(QStringLiteral("/delay?ms=10&tag=td")), recorder.callbacks(), 5000);

    QVERIFY(recorder.waitFor(4));
    QCOMPARE(recorder.outcomes.at(1).id, b);
    QCOMPARE(recorder.outcomes.at(1).kind, QStringLiteral("finished"));
    QCOMPARE(recorder.outcomes.at(2).id, silent);
    QCOMPARE(recorder.outcomes.at(2).kind, QStringLiteral("error"));
    QCOMPARE(recorder.outcomes.at(2).code, int(QNetworkReply::TimeoutError));
    // The silent request is sent once the one before it ends, so its waiting time is measured from
    // that outcome. The limit is 500 ms, and 450 leaves room for timer inaccuracy.
    const qint64 waited = recorder.outcomes.at(2).atMs - recorder.outcomes.at(1).atMs;
    QVERIFY2(waited >= 450 && waited < 3000, qPrintable(QString::number(waited)));
    QCOMPARE(recorder.outcomes.at(3).id, after);
    QCOMPARE(recorder.outcomes.at(3).kind, QStringLiteral("finished"));
}

namespace {

// Timers started without an object of their own (QTimer::singleShot) live
// under the thread's event dispatcher until they fire.
int dispatcherTimers()
{
    int count = 0;
    for (const QObject *child : QAbstractEventDispatcher::instance()->children()) {
        // The second class is private to Qt, so it can be recognised only by its name.
        if (child->inherits("QTimer") || qstrcmp(child->metaObject()->className(), "QSingleShotTimer") == 0)
            ++count;
    }
    return count;
}

} // namespace

// A request answered long before its time-out keeps no timer: the
// time-out goes with the answer, not when it would have passed.
void tst_HttpClient::answeredRequestLeavesNoTimer()
{
    constexpr int kRequests = 20;
    constexpr int kLongTimeoutMs = 10 * 60 * 1000;
    HttpClient client;
    Recorder recorder;
    // One answered request first, so that whatever Qt keeps for the
    // connection exists before the count.
    client.get(m_server.url(QStringLiteral("/status?code=200")), recorder.callbacks(), kLongTimeoutMs);
    QVERIFY(recorder.waitFor(1));
    // Taken after the first answer; the twenty requests that follow have to bring the count back
    // to this value.
    const int before = dispatcherTimers();
    for (int i = 0; i < kRequests; ++i)
        client.get(m_server.url(QStringLiteral("/status?code=200")), recorder.callbacks(), kLongTimeoutMs);
    QVERIFY(recorder.waitFor(1 + kRequests));
    for (const Outcome &outcome : recorder.outcomes)
        QCOMPARE(outcome.kind, QStringLiteral("finished"));
    // Retries because timers may be deleted only when the event loop gets to them, a little after
    // the last outcome.
    QTRY_COMPARE_WITH_TIMEOUT(dispatcherTimers(), before, kWaitMs);
    // And none is left under the client's objects either.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The ten-minute interval of 600000 ms marks the time-outs of these requests; other
            // timers below the client may stay.
            for (const QTimer *timer : client.findChildren<QTimer *>()) {
                if (timer->isActive() && timer->interval() == kLongTimeoutMs)
                    return false;
            }
            return true;
        }(),
        kWaitMs);
}

// Chained GETs, each sent from the callback of the one before, as the
// reference data loads do, against a server that keeps its connection: every
// one ends, they share the connection (each answer is read to its end), and
// the run does not hang on a connection that waits to be reused.
void tst_HttpClient::chainedGetsOverKeptConnection()
{
    // Enough requests in a row to show a connection or a reply that is not released.
    constexpr int kGets = 1000;
    constexpr int kLongTimeoutMs = 10 * 60 * 1000;
    constexpr int kRunBoundMs = 60000;
    QProcess peer;
    const quint16 port = PythonPeer::start(peer, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/small_answer_server.py"),
                                           {QStringLiteral("--keep-alive"), QStringLiteral("--count")});
    QVERIFY2(port != 0, "python3 keep-alive server did not start");
    const QString url = QStringLiteral("http://127.0.0.1:%1/quote.json").arg(port);

    HttpClient client;
    Recorder recorder;
    const HttpClientCallBack cb = recorder.callbacks();
    // Each outcome sends the next request. The outcome is already counted here, so the thousandth
    // one sends nothing and the chain ends at exactly kGets.
    recorder.onOutcome = [&](const Outcome &) {
        if (recorder.outcomes.size() < kGets)
            client.get(url, cb, kLongTimeoutMs);
    };
    client.get(url, cb, kLongTimeoutMs);
    QVERIFY2(QTest::qWaitFor([&] { return recorder.outcomes.size() >= kGets; }, kRunBoundMs),
             qPrintable(QStringLiteral("%1 of %2 GETs ended").arg(recorder.outcomes.size()).arg(kGets)));
    // Counts the failures instead of stopping at the first one, so the check reports how many of
    // the run went wrong.
    int failed = 0;
    for (const Outcome &outcome : recorder.outcomes)
        failed += outcome.kind == QLatin1String("finished") ? 0 : 1;
    QCOMPARE(failed, 0);
    // Qt may open a spare connection now and then; one per GET means the
    // answers were not reused.
    const int connections = recorder.outcomes.last().body.toInt();
    QVERIFY2(connections >= 1 && connections <= 10, qPrintable(QStringLiteral("%1 connections").arg(connections)));
    PythonPeer::stop(peer);
}

// Statuses 204 and 304 count as finished with an empty body, while syncGet treats the same two as
// errors.
void tst_HttpClient::replyOutcome_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("200") << "/status?code=200" << "finished" << 0 << QByteArray("status 200");
    QTest::newRow("204") << "/status?code=204" << "finished" << 0 << QByteArray();
    QTest::newRow("304") << "/status?code=304" << "finished" << 0 << QByteArray();
    QTest::newRow("404") << "/status?code=404" << "error" << int(QNetworkReply::ContentNotFoundError) << QByteArray();
    QTest::newRow("500") << "/status?code=500" << "error" << int(QNetworkReply::InternalServerError)
                         << QByteArray();
    // The target's own ? and = are written as %3F and %3D, so they stay part of the value of to.
    QTest::newRow("redirect") << "/redirect?to=/status%3Fcode%3D200" << "finished" << 0
                              << QByteArray("status 200");
    QTest::newRow("redirect to 404") << "/redirect?to=/status%3Fcode%3D404" << "error"
                                     << int(QNetworkReply::ContentNotFoundError) << QByteArray();
    // An address without a scheme has to end in an error outcome like any other failure, not
    // vanish.
    QTest::newRow("empty url") << "" << "error" << int(QNetworkReply::ProtocolUnknownError) << QByteArray();
}

void tst_HttpClient::replyOutcome()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(int, code);
    QFETCH(QByteArray, body);

    HttpClient client;
    Recorder recorder;
    // An empty path has to stay an empty address; url() would turn it into the server's root.
    const QString url = path.isEmpty() ? QString() : m_server.url(path);
    const qint64 id = client.get(url, recorder.callbacks(), 5000);
    // A second request behind each case shows that the queue moves on after success, failure and
    // an address that cannot be fetched.
    const qint64 next = client.get(m_server.url(QStringLiteral("/status?code=200")), recorder.callbacks(), 5000);
    QVERIFY(recorder.waitFor(2));
    QCOMPARE(recorder.outcomes.at(0).id, id);
    QCOMPARE(recorder.outcomes.at(0).kind, kind);
    QCOMPARE(recorder.outcomes.at(0).code, code);
    QCOMPARE(recorder.outcomes.at(0).body, body);
    QCOMPARE(recorder.outcomes.at(1).id, next);
}

void tst_HttpClient::progress_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("total");

    QTest::newRow("known length") << "/bytes?size=300000" << qint64(300000);
    // The server leaves out the length here, so the client cannot know the total until the end.
    QTest::newRow("unknown length") << "/bytes?size=300000&nolength=1" << qint64(-1);
}

void tst_HttpClient::progress()
{
    QFETCH(QString, path);
    QFETCH(qint64, total);

    HttpClient client;
    Recorder recorder;
    client.get(m_server.url(path), recorder.callbacks(), 5000);
    QVERIFY(recorder.waitFor(1));
    QCOMPARE(recorder.outcomes.at(0).body.size(), 300000);
    QVERIFY(!recorder.progress.isEmpty());
    qint64 previous = 0;
    for (const auto &step : recorder.progress) {
        // Received bytes may repeat but not go down, and a report of zero bytes is not expected.
        QVERIFY(step.first >= previous && step.first > 0);
        previous = step.first;
    }
    // With no length given the network layer reports -1 until the end, and
    // then the final size as the total.
    const auto last = recorder.progress.takeLast();
    QCOMPARE(last, qMakePair(qint64(300000), qint64(300000)));
    // With no length there has to be at least one step before the last; otherwise the loop below
    // would check nothing.
    if (total < 0)
        QVERIFY(!recorder.progress.isEmpty());
    for (const auto &step : recorder.progress)
        QCOMPARE(step.second, total);
}

// Each row lists keys and values in turn as one flat list, which the test turns into a map.
void tst_HttpClient::formPost_data()
{
    QTest::addColumn<QStringList>("pairs");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QByteArray>("expectedBody");

    // The map sorts its keys, so b, 2, a, 1 goes out as a=1&b=2.
    QTest::newRow("key order") << QStringList{"b", "2", "a", "1"} << QString() << QByteArray("a=1&b=2");
    // Escaping covers keys and values: & becomes %26, = becomes %3D, a plus sign becomes %2B and a
    // space becomes a plus. The Chinese character goes out as its three UTF-8 bytes.
    QTest::newRow("delimiters escaped")
        << QStringList{"k&=", QString::fromUtf8("v a&=\xe4\xb8\xad"), "x", "1+1"} << "application/x-www-form-urlencoded"
        << QByteArray("k%26%3D=v+a%26%3D%E4%B8%AD&x=1%2B1");
    // An empty form still sends the request, with no body and with the content type the caller
    // gave.
    QTest::newRow("empty map") << QStringList{} << "text/plain" << QByteArray();
}

void tst_HttpClient::formPost()
{
    QFETCH(QStringList, pairs);
    QFETCH(QString, contentType);
    QFETCH(QByteArray, expectedBody);

    QMap<QString, QString> form;
    for (int i = 0; i + 1 < pairs.size(); i += 2)
        form.insert(pairs.at(i), pairs.at(i + 1));

    HttpClient client;
    Recorder recorder;
    // Without a content type the argument is left out, so that the default of post() is tested and
    // not an empty string.
    if (contentType.isEmpty())
        client.post(m_server.url(QStringLiteral("/echo")), form, recorder.callbacks(), 5000);
    else
        client.post(m_server.url(QStringLiteral("/echo")), form, recorder.callbacks(), 5000, contentType);
    QVERIFY(recorder.waitFor(1));
    const QJsonObject echo = QJsonDocument::fromJson(recorder.outcomes.at(0).body).object();
    QCOMPARE(echo.value("method").toString(), QStringLiteral("POST"));
    QCOMPARE(echo.value("content_type").toString(),
             contentType.isEmpty() ? QStringLiteral("application/x-www-form-urlencoded") : contentType);
    // The body travels as hex in the server's JSON, so the bytes can be compared exactly.
    QCOMPARE(QByteArray::fromHex(echo.value("body_hex").toString().toLatin1()), expectedBody);

    // The server's own form parser gets back exactly what was sent.
    QMap<QString, QString> parsed;
    for (const auto &pair : echo.value("form").toArray())
        parsed.insert(pair.toArray().at(0).toString(), pair.toArray().at(1).toString());
    QCOMPARE(parsed, form);
}

void tst_HttpClient::rawPost()
{
    HttpClient client;
    Recorder recorder;
    const QByteArray json("{\"a\":1,\"z\":\"\\u4e2d\"}");
    // The explicit length of 7 keeps the zero byte; without it the array would end after the a.
    const QByteArray binary("a\0b&c=d", 7);
    client.post(m_server.url(QStringLiteral("/echo")), json, recorder.callbacks(), 5000);
    // Raw bytes go out unchanged even under the form content type: & and = are not escaped as they
    // are for a map.
    client.post(m_server.url(QStringLiteral("/echo")), binary, recorder.callbacks(), 5000,
                QStringLiteral("application/x-www-form-urlencoded"));
    QVERIFY(recorder.waitFor(2));

    const QJsonObject first = QJsonDocument::fromJson(recorder.outcomes.at(0).body).object();
    QCOMPARE(first.value("content_type").toString(), QStringLiteral("application/json"));
    QCOMPARE(QByteArray::fromHex(first.value("body_hex").toString().toLatin1()), json);
    const QJsonObject second = QJsonDocument::fromJson(recorder.outcomes.at(1).body).object();
    QCOMPARE(second.value("content_type").toString(), QStringLiteral("application/x-www-form-urlencoded"));
    QCOMPARE(QByteArray::fromHex(second.value("body_hex").toString().toLatin1()), binary);
}

void tst_HttpClient::syncGet_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("err");
    QTest::addColumn<QByteArray>("out");

    // On failure the caller's buffer has to keep what it held before the call, so the error rows
    // expect this same text back.
    const QByteArray untouched("untouched");
    QTest::newRow("200") << "/status?code=200" << 3000 << 0 << QByteArray("status 200");
    QTest::newRow("200 no time-out") << "/delay?ms=50&tag=sync" << -1 << 0 << QByteArray("sync");
    // An answer without content is an error for the blocking call, although the queued get()
    // reports it as finished.
    QTest::newRow("204") << "/status?code=204" << 3000 << int(QNetworkReply::UnknownServerError) << untouched;
    QTest::newRow("304") << "/status?code=304" << 3000 << int(QNetworkReply::UnknownServerError) << untouched;
    QTest::newRow("404") << "/status?code=404" << 3000 << int(QNetworkReply::ContentNotFoundError) << untouched;
    QTest::newRow("redirect") << "/redirect?to=/status%3Fcode%3D200" << 3000 << 0 << QByteArray("status 200");
    QTest::newRow("time-out") << "/silent" << 400 << int(QNetworkReply::TimeoutError) << untouched;
}

void tst_HttpClient::syncGet()
{
    QFETCH(QString, path);
    QFETCH(int, timeoutMs);
    QFETCH(int, err);
    QFETCH(QByteArray, out);

    HttpClient client;
    QByteArray body("untouched");
    // Starts as an error, so a row that expects 0 passes only if the call really wrote NoError.
    QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
    QElapsedTimer elapsed;
    elapsed.start();
    client.syncGet(m_server.url(path), body, error, timeoutMs);
    QCOMPARE(int(error), err);
    QCOMPARE(body, out);
    // The wait has to last about the full limit, 380 ms or more for 400, allowing 20 ms for a
    // timer that fires early.
    if (err == QNetworkReply::TimeoutError)
        QVERIFY2(elapsed.elapsed() >= timeoutMs - 20 && elapsed.elapsed() < 5000,
                 qPrintable(QString::number(elapsed.elapsed())));
}

// The worker runs no event loop of its own and the main thread is blocked in wait(), so syncGet
// has to drive the transfer itself.
void tst_HttpClient::syncGetOnWorkerThread()
{
    QByteArray body;
    int error = -1;
    const QString url = m_server.url(QStringLiteral("/status?code=200"));
    std::unique_ptr<QThread> worker(QThread::create([&] {
        // Created inside the worker, because a QObject belongs to the thread that makes it.
        HttpClient client;
        QNetworkReply::NetworkError err = QNetworkReply::UnknownNetworkError;
        client.syncGet(url, body, err, 3000);
        error = int(err);
    }));
    worker->start();
    QVERIFY(worker->wait(kWaitMs));
    // error and body are written by the worker and read only after wait() has returned, so they
    // need no lock.
    QCOMPARE(error, 0);
    QCOMPARE(body, QByteArray("status 200"));
}

void tst_HttpClient::destroyWithQueueCallsNothing()
{
    Recorder recorder;
    auto *client = new HttpClient;
    client->get(m_server.url(QStringLiteral("/delay?ms=300&tag=da")), recorder.callbacks(), 5000);
    client->get(m_server.url(QStringLiteral("/delay?ms=10&tag=db")), recorder.callbacks(), 5000);
    client->post(m_server.url(QStringLiteral("/delay?ms=10&tag=dc")), QByteArray("x"), recorder.callbacks(), 5000);
    // Makes sure that one request is running and two are queued when the client is deleted.
    QVERIFY(QTest::qWaitFor([&] { return m_server.saw(QStringLiteral("da")); }, kWaitMs));
    delete client;
    // Longer than the 300 ms and the two 10 ms delays together, so a request that outlived the
    // client would have shown itself by then.
    QTest::qWait(800);
    QVERIFY(recorder.outcomes.isEmpty());
    QVERIFY(recorder.progress.isEmpty());
    QVERIFY(!m_server.saw(QStringLiteral("db")));
    QVERIFY(!m_server.saw(QStringLiteral("dc")));
}

// The column inside names the callback that deletes the client: each of the three kinds is
// covered, and error twice, once through a status and once through a time-out.
void tst_HttpClient::destroyInsideCallback_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("inside");

    QTest::newRow("finished") << "/status?code=200" << "finished";
    QTest::newRow("error") << "/status?code=404" << "error";
    QTest::newRow("time-out") << "/silent" << "error";
    QTest::newRow("progress") << "/bytes?size=2000000" << "progress";
}

// The callback is still running when it deletes its client, so the client's code must not touch
// its own members after calling out. One call in total and no trace of the second request on the
// server show that nothing goes on afterwards.
void tst_HttpClient::destroyInsideCallback()
{
    QFETCH(QString, path);
    QFETCH(QString, inside);

    const QString nextTag = QStringLiteral("after-") + inside;
    // A QPointer turns null when the object is deleted, which is what the wait below looks for.
    QPointer<HttpClient> client = new HttpClient;
    int calls = 0;
    HttpClientCallBack cb;
    cb.finished = [&](qint64, const QByteArray &) {
        ++calls;
        if (inside == QLatin1String("finished"))
            delete client.data();
    };
    cb.error = [&](qint64, QNetworkReply::NetworkError) {
        ++calls;
        if (inside == QLatin1String("error"))
            delete client.data();
    };
    cb.progress = [&](qint64, qint64, qint64) {
        // The check for a live client makes sure that only the report that deletes it is counted.
        if (inside == QLatin1String("progress") && client) {
            ++calls;
            delete client.data();
        }
    };
    // The limit of 300 ms is there for the silent row, which ends only by timing out.
    client->get(m_server.url(path), cb, 300);
    // Queued behind the first request; it must not be sent once the client is gone.
    client->get(m_server.url(QStringLiteral("/delay?ms=10&tag=") + nextTag), cb, 5000);
    QVERIFY(QTest::qWaitFor([&] { return client.isNull(); }, kWaitMs));
    QTest::qWait(kQuietMs);
    QCOMPARE(calls, 1);
    QVERIFY(!m_server.saw(nextTag));
}

void tst_HttpClient::selfSignedServerIsRefused()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("Qt has no TLS backend here");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "1",
                   "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    QVERIFY(openssl.waitForFinished(30000));
    QCOMPARE(openssl.exitCode(), 0);

    TestServer tlsServer;
    QVERIFY(tlsServer.start({"--tls-cert", cert, "--tls-key", key}));
    const QString url = tlsServer.url(QStringLiteral("/status?code=200&tag=tls"), QStringLiteral("https"));

    HttpClient client;
    Recorder recorder;
    client.get(url, recorder.callbacks(), 5000);
    QVERIFY(recorder.waitFor(1));
    QCOMPARE(recorder.outcomes.at(0).kind, QStringLiteral("error"));
    QCOMPARE(recorder.outcomes.at(0).code, int(QNetworkReply::SslHandshakeFailedError));

    QByteArray body("untouched");
    QNetworkReply::NetworkError err = QNetworkReply::NoError;
    client.syncGet(url, body, err, 5000);
    QCOMPARE(err, QNetworkReply::SslHandshakeFailedError);
    QCOMPARE(body, QByteArray("untouched"));
    // The handshake failed before a request line went out. Reading the record still works because
    // log() does not verify the certificate.
    QVERIFY(!tlsServer.saw(QStringLiteral("tls")));

    // Once the certificate is trusted the same server is reached: the
    // refusal above came from verification, not from a broken TLS stack.
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = original;
    // The argument is a file path: the self-signed certificate is added as its own authority.
    trusting.addCaCertificates(cert);
    QSslConfiguration::setDefaultConfiguration(trusting);
    HttpClient trustingClient;
    trustingClient.syncGet(url, body, err, 5000);
    // The default configuration holds for the whole process, so it is put back before the checks,
    // where a failure would leave the slot.
    QSslConfiguration::setDefaultConfiguration(original);
    QCOMPARE(err, QNetworkReply::NoError);
    QCOMPARE(body, QByteArray("status 200"));
}

namespace {
// A message handler is a plain function and cannot carry state, so the list is reached through
// this pointer. While it is null, messages are dropped.
QStringList *g_messages = nullptr;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (g_messages)
        g_messages->append(text);
}
} // namespace

void tst_HttpClient::logsCarryNoQueryValues()
{
    QStringList messages;
    g_messages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);

    const QString secret = QStringLiteral("s3cr3tV4lue");
    HttpClient client;
    Recorder recorder;
    // The value sits in the password, in the query and in the fragment, the three places an
    // address can carry it.
    const QString base = QStringLiteral("http://user:") + secret + QStringLiteral("@127.0.0.1:");
    const QString query = QStringLiteral("?token=") + secret + QStringLiteral("&x=1#") + secret;
    client.get(m_server.url(QStringLiteral("/status?code=404&token=") + secret), recorder.callbacks(), 5000);
    client.post(m_server.url(QStringLiteral("/echo?token=") + secret), QByteArray(), recorder.callbacks(), 5000);
    const qint64 cancelled = client.get(base + QStringLiteral("1/x") + query, recorder.callbacks(), 5000);
    // Cancelled while the two requests before it are still ahead, so it produces no outcome; only
    // the two others are awaited.
    client.cancle(cancelled);
    QVERIFY(recorder.waitFor(2));
    QByteArray body;
    QNetworkReply::NetworkError err = QNetworkReply::NoError;
    client.syncGet(m_server.url(QStringLiteral("/status?code=404&token=") + secret), body, err, 3000);
    client.syncGet(m_server.url(QStringLiteral("/silent?token=") + secret), body, err, 100);

    qInstallMessageHandler(previous);
    // The list is local to this slot, so the pointer has to be cleared before the slot returns.
    g_messages = nullptr;
    QVERIFY(!messages.isEmpty());
    // The parameter's name may be logged, only its value may not. This also proves that addresses
    // with a query were logged at all, without which the loop below would mean little.
    QVERIFY(messages.join('\n').contains(QStringLiteral("token=")));
    for (const QString &message : messages)
        QVERIFY2(!message.contains(secret), qPrintable(message));
}

void tst_HttpClient::loggedAddressStaysOnOneLine_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("logged");
    // The line break is percent-encoded and the parameter keeps its name but loses its value.
    QTest::newRow("a head icon's address") << QStringLiteral("http://127.0.0.1/a\nFAKE.png?token=t")
                                           << QStringLiteral("http://127.0.0.1/a%0AFAKE.png?token=");
    // Port 99999 is out of range, so the address does not parse. The control characters are then
    // written as visible escapes and the text is cut at the question mark.
    QTest::newRow("one that does not parse") << QStringLiteral("http://127.0.0.1:99999/a\r\nFAKE?token=t")
                                             << QStringLiteral("http://127.0.0.1:99999/a\\x0d\\x0aFAKE");
}

// An address from a server goes into httpclient.log as one line.
void tst_HttpClient::loggedAddressStaysOnOneLine()
{
    QFETCH(QString, url);
    QFETCH(QString, logged);
    QCOMPARE(httpclient::urlForLog(url), logged);
}

namespace {

const QByteArray kSecret("local secret that must stay here");

// True while nobody has the FIFO open for reading: a writer that will not
// wait is refused then.
bool fifoUnread(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == ENXIO;
}

} // namespace

void tst_HttpClient::onlyHttpIsFetched_data()
{
    QTest::addColumn<QString>("url"); // %DIR% is a folder of the test, %HTTP% the server, %CLOSED% a closed port
    QTest::addColumn<int>("code");    // -1: some error; 0: finished
    QTest::addColumn<QByteArray>("body");

    // The code expected for a scheme other than http or https, and for an address without one.
    const int refused = int(QNetworkReply::ProtocolUnknownError);
    QTest::newRow("good http") << "%HTTP%/status?code=200" << 0 << QByteArray("status 200");
    QTest::newRow("file, none there") << "file:///nonexistent/x" << refused << QByteArray();
    QTest::newRow("file, secret") << "file://%DIR%/secret.txt" << refused << QByteArray();
    QTest::newRow("file, FIFO") << "file://%DIR%/fifo" << refused << QByteArray();
    // The scheme is compared without regard to case, so capital letters must not get a file
    // address through.
    QTest::newRow("file, upper case") << "FILE://%DIR%/secret.txt" << refused << QByteArray();
    QTest::newRow("data") << "data:,x" << refused << QByteArray();
    QTest::newRow("ftp") << "ftp://127.0.0.1:%CLOSED%/x" << refused << QByteArray();
    QTest::newRow("qrc") << "qrc:/x" << refused << QByteArray();
    QTest::newRow("no scheme") << "%DIR%/secret.txt" << refused << QByteArray();
    // This scheme is allowed, so the error has to come from the connection attempt and not from
    // the refusal of the address.
    QTest::newRow("refused port") << "http://127.0.0.1:%CLOSED%/x" << int(QNetworkReply::ConnectionRefusedError)
                                  << QByteArray();
    // Any error will do here, but the content of the file must not arrive through the redirect.
    QTest::newRow("redirect to file") << "%HTTP%/redirect?to=file://%DIR%/secret.txt" << -1 << QByteArray();
}

void tst_HttpClient::onlyHttpIsFetched()
{
    QFETCH(QString, url);
    QFETCH(int, code);
    QFETCH(QByteArray, body);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        // The block closes the file, so its content is on disk before the client is asked for it.
        QFile secret(dir.filePath(QStringLiteral("secret.txt")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write(kSecret);
    }
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // Nobody writes to this FIFO, so a client that opened it in blocking mode would hang; the time
    // limits below catch that.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    quint16 closedPort = 0;
    {
        // Listening picks a free port, and the end of the block closes it again.
        QTcpServer probe; // free a moment ago, nobody listens now
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    url.replace(QLatin1String("%DIR%"), dir.path());
    // An empty path gives just the scheme, host and port, to which the row appends its own path.
    url.replace(QLatin1String("%HTTP%"), m_server.url(QString()));
    url.replace(QLatin1String("%CLOSED%"), QString::number(closedPort));

    constexpr int kTimeoutMs = 2000;
    constexpr int kSlackMs = 1000;
    HttpClient client;
    Recorder recorder;
    QElapsedTimer clock;
    clock.start();
    const qint64 getId = client.get(url, recorder.callbacks(), kTimeoutMs);
    const qint64 postId = client.post(url, QByteArray("{}"), recorder.callbacks(), kTimeoutMs);
    QVERIFY(recorder.outcomes.isEmpty()); // never from inside the call
    QVERIFY(recorder.waitFor(2));
    // Two requests in turn at 2000 ms each plus 1000 ms of slack make 5000 ms, the longest the
    // pair may take.
    QVERIFY2(clock.elapsed() < 2 * kTimeoutMs + kSlackMs, qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(kQuietMs);
    QCOMPARE(recorder.outcomes.size(), 2); // each ends once
    const QList<qint64> ids{getId, postId};
    for (int i = 0; i < 2; ++i) {
        const Outcome &outcome = recorder.outcomes.at(i);
        QCOMPARE(outcome.id, ids.at(i));
        QVERIFY(!outcome.body.contains(kSecret));
        if (code == 0) {
            QCOMPARE(outcome.kind, QStringLiteral("finished"));
            // The expected text describes the answer to the GET; for the POST only the kind of
            // outcome matters.
            if (i == 0)
                QCOMPARE(outcome.body, body);
        } else {
            QCOMPARE(outcome.kind, QStringLiteral("error"));
            // A refusal has to be a decision about the address, not a wait that ran out.
            QVERIFY(outcome.code != int(QNetworkReply::TimeoutError));
            if (code > 0)
                QCOMPARE(outcome.code, code);
        }
    }

    // The same address through the blocking call: it has to agree on the code and leave the buffer
    // alone on failure.
    QByteArray out("untouched");
    QNetworkReply::NetworkError err = QNetworkReply::NoError;
    clock.restart();
    client.syncGet(url, out, err, kTimeoutMs);
    QVERIFY2(clock.elapsed() < kTimeoutMs, qPrintable(QString::number(clock.elapsed())));
    if (code == 0) {
        QCOMPARE(err, QNetworkReply::NoError);
        QCOMPARE(out, body);
    } else {
        QVERIFY(err != QNetworkReply::NoError && err != QNetworkReply::TimeoutError);
        if (code > 0)
            QCOMPARE(int(err), code);
        QCOMPARE(out, QByteArray("untouched"));
    }
    // No reader may remain on the FIFO, so a client that opened it and gave up without closing
    // fails as well.
    QVERIFY(fifoUnread(fifo));
}

namespace {

// What Qt hands out for a network it thinks is not accessible: a reply that
// is failed when it is made. This one never even says finished.
class FailedAtOnceReply : public QNetworkReply
{
public:
    FailedAtOnceReply(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation operation)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly);
        // Only stores the state and emits no signal, so code that waits for a signal from this
        // reply would wait forever.
        setError(QNetworkReply::NetworkSessionFailedError, QStringLiteral("Network access is disabled."));
        setFinished(true);
    }
    void abort() override {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

class OfflineManager : public QNetworkAccessManager
{
protected:
    // Replaces the network access of the manager, so each request made through it gets the failed
    // reply without touching the network.
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *) override
    {
        return new FailedAtOnceReply(this, request, operation);
    }
};

} // namespace

// Drives the single-request helper directly, once with GET and once with POST. The failure has to
// reach the error callback and the finish callback, each once and only after the call has
// returned.
void tst_HttpClient::replyFailedWhenMadeEndsThroughError()
{
    OfflineManager offline;
    Recorder recorder;
    QList<qint64> finishNotices;
    for (int method = 0; method < 2; ++method) {
        HttpDownLoad helper(nullptr, &offline);
        // The passes use 40 and 41, so a report from the wrong pass would show in the ids.
        helper.setId(40 + method);
        helper.setParam(m_server.url(QStringLiteral("/status?code=200")), recorder.callbacks(), 5000);
        helper.setFinishCallBack([&](qint64 id) { finishNotices << id; });
        const qint64 issued = method == 0 ? helper.get() : helper.post(QByteArray("{}"), QStringLiteral("application/json"));
        QCOMPARE(issued, qint64(40 + method)); // sent as far as the caller can tell
        // On the second pass both lists hold one entry from the first, so the pass number is the
        // expected size.
        QVERIFY(recorder.outcomes.size() == method && finishNotices.size() == method); // never inside the call
        QVERIFY(recorder.waitFor(method + 1));
        QTest::qWait(kQuietMs);
        QCOMPARE(recorder.outcomes.size(), method + 1);
        const Outcome &outcome = recorder.outcomes.last();
        QCOMPARE(outcome.kind, QStringLiteral("error"));
        QCOMPARE(outcome.id, qint64(40 + method));
        QCOMPARE(outcome.code, int(QNetworkReply::NetworkSessionFailedError));
        // The finish callback has to fire on failure too, with the id of the helper.
        QCOMPARE(finishNotices.size(), method + 1);
        QCOMPARE(finishNotices.last(), qint64(40 + method));
    }
}

// Provides the application object that the event loop, the timers and the network classes need,
// without a display.
QTEST_GUILESS_MAIN(tst_HttpClient)
#include "tst_httpclient.moc"

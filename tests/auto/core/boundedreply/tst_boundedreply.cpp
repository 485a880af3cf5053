/*
 * Runs BoundedAccessManager and HttpClient against a raw HTTP server in a Python child process and
 * checks how each reply ends: its error, status, body and signal order, how much was read and
 * whether the connection was used again. The server is started once, before any row is built, and
 * its port goes into base(), from which nearly all URLs are made. It tells what it sent in SENT
 * lines on its standard output, which sentFor() gathers, so a client's own count can be held
 * against the server's. Qt Test calls each _data slot before the slot it feeds, and the test then
 * runs once for each row.
 */
#include "httpclient/boundedaccessmanager.h"
#include "boundedreply.h"
#include "httpclient/httpclient.h"
#include "httpclient/replylimit.h"
#include "imhttprequest/imhttprequest.h"
#include "picturecost.h"
#include "pythonpeer.h"

#include <QHttpMultiPart>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

namespace {

// The longest any wait may take, in milliseconds. A wait ends as soon as its condition holds, so
// tests that care about speed measure the time themselves against a far smaller bound.
constexpr int kWaitMs = 60000;
constexpr qint64 kMiB = 1024 * 1024;
// What the process may hold of an answer stopped at its limit beyond the
// limit: the read-ahead, the socket's buffer and what the kernel holds.
constexpr qint64 kMostPastLimit = 24 * kMiB;
// The run's number is part of the tag, so each run finds its own SENT line.
constexpr int kRunsPerRow = 3;

// What fetch() keeps of a reply, copied out because the reply and its manager are gone when the
// caller looks.
struct Ended
{
    // No QNetworkReply error is negative, so a value left at -1 never equals an expected code.
    int code = -1;
    int status = 0;
    QByteArray body;
    // Holds "error", "finished" or "timed out" in the order they happened, so a test can demand
    // that the error is told before the end.
    QStringList signalOrder;
    bool ours = false;
    // Counted rather than flagged, so that a second finished() within the wait shows up as 2.
    int finishedCount = 0;
};

// CPU time used by the calling thread alone: the server's process and other threads do not count.
// Only the difference of two readings taken on the same thread says anything.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // The seconds are widened to 64 bits before they are multiplied; 2 s and 5 ns give 2000000005.
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

class tst_BoundedReply : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void oneHugeChunkStopsAtItsLimit_data();
    void oneHugeChunkStopsAtItsLimit();
    void answersAsQtWould_data();
    void answersAsQtWould();
    void cutAnswerEndsAtOnce_data();
    void cutAnswerEndsAtOnce();
    void endlessInterimAnswersEnd();
    void headersCome();
    void multipartIsStreamed();
    void abortEndsOnce();
    void limitStopsWithinItsCall();
    void onlyPlainHttpWithoutProxyIsOurs();
    void noProxyMeansNoProxy();
    void keepsWhatEndedCleanly_data();
    void keepsWhatEndedCleanly();

private:
    // Returns the server's count of accepted connections, the one made for this question included,
    // or -1 if the question fails.
    int connectionsSoFar();
    // Usable only once initTestCase() has set the port. It ends without a slash, so each path
    // added to it begins with one.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // Waits for the server's SENT line with this tag and returns its number, or -1 if none came in
    // time.
    qint64 sentFor(const QString &tag);
    Ended fetch(const QByteArray &method, const QString &path, QNetworkRequest::RedirectPolicy policy);

    QProcess m_peer;
    quint16 m_port = 0;
    // All the server has printed and sentFor() has read. It is not cleared between calls, because
    // one read may also bring the line of another tag.
    QByteArray m_peerOutput;
};

void tst_BoundedReply::initTestCase()
{
    // A port of 0 stands for a server that did not start. The check below then fails, and Qt Test
    // runs none of the test functions.
    m_port = PythonPeer::start(m_peer, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/raw_http_server.py"));
    QVERIFY(m_port != 0);
}

void tst_BoundedReply::cleanupTestCase()
{
    PythonPeer::stop(m_peer);
}

qint64 tst_BoundedReply::sentFor(const QString &tag)
{
    // With the multiline option ^ and $ match at each line of the gathered output, not just at its
    // two ends. The tag is escaped so that its characters are matched literally.
    const QRegularExpression line(QStringLiteral("^SENT %1 (\\d+)$").arg(QRegularExpression::escape(tag)),
                                  QRegularExpression::MultilineOption);
    // -1 means no line yet. 0 is a valid count and ends the wait.
    qint64 sent = -1;
    (void)QTest::qWaitFor([&] {
        // Appended, not replaced, since a line can arrive in pieces over several reads. qWaitFor()
        // runs the event loop between tries, which is what lets QProcess collect more output.
        m_peerOutput += m_peer.readAllStandardOutput();
        const QRegularExpressionMatch match = line.match(QString::fromLatin1(m_peerOutput));
        if (match.hasMatch())
            sent = match.captured(1).toLongLong();
        return sent >= 0;
    }, kWaitMs);
    return sent;
}

void tst_BoundedReply::oneHugeChunkStopsAtItsLimit_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<qint64>("size");
    for (const char *caller : {"get", "syncGet", "chat download"}) {
        // Both sizes lie above what the "get" and "syncGet" rows may read: 16 MiB of limit and 24
        // MiB of slack make 40 MiB, so a client that read the smaller answer to its end would
        // fail.
        for (const qint64 mib : {64, 256})
            QTest::addRow("%s, %lld MiB", caller, mib) << QString::fromLatin1(caller) << mib * kMiB;
    }
}

// One chunk whose size line claims 2 GiB, followed by far more than the
// limit as fast as the loopback takes it: every caller is told the answer
// was too large, in every run, and neither the client nor the server's
// count of what it could send goes far past the limit.
void tst_BoundedReply::oneHugeChunkStopsAtItsLimit()
{
    QFETCH(QString, caller);
    QFETCH(qint64, size);
    for (int run = 0; run < kRunsPerRow; ++run) {
        // Spaces become underscores because the tag travels in a URL and comes back in a SENT
        // line. The first run of the 64 MiB chat row has the tag "chat_download-67108864-0".
        const QString tag = QStringLiteral("%1-%2-%3").arg(caller).arg(size).arg(run).replace(QLatin1Char(' '), QLatin1Char('_'));
        const QString url = base() + QStringLiteral("/huge?size=%1&tag=%2").arg(size).arg(tag);
        // The limit given to get() and syncGet(). The chat download takes no limit from its
        // caller, so its branch puts the constant it works with here for the checks below.
        qint64 limit = 16 * kMiB;
        bool tooLarge = false;
        qint64 held = 0;
        QByteArray what;
        // The whole transfer runs inside the measured call. A return in the lambda, also one made
        // by a failing QCOMPARE or QTRY macro, leaves only the lambda, so the loop has to ask
        // afterwards whether the test has failed.
        const PictureCost::Cost cost = PictureCost::measure([&] {
            if (caller == QLatin1String("chat download")) {
                limit = IMHttpRequest::kMaxDownloadBytes;
                QTemporaryDir saveDir;
                IMHttpRequest::instance()->setAddress(url, url);
                QList<FileDownloadFromServerResponese> answers;
                const FileDownloadFromServerRequest request{12, false, "/data/im_server/filesave/huge.png",
                                                            saveDir.path().toStdString()};
                IMHttpRequest::instance()->sendDownloadFromServerRequest(
                    request, [&answers](unsigned int, const FileDownloadFromServerResponese &r) { answers << r; });
                QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, kWaitMs);
                what = QByteArray::fromStdString(answers.first().message);
                // The chat's callback carries no byte count, so the amount held is read out of the
                // message text. A change to that wording breaks this row.
                const QRegularExpressionMatch match =
                    QRegularExpression(QStringLiteral("answer of (\\d+) bytes or more is above the limit"))
                        .match(QString::fromStdString(answers.first().message));
                tooLarge = answers.first().code == -1 && match.hasMatch();
                // Without a match the captured text is empty and this becomes 0, which the check
                // for held > 0 refuses as well.
                held = match.captured(1).toLongLong();
                // Nothing of the stopped download may stay on disk. Hidden files are listed too,
                // so a partial file under a dotted name would be found.
                QCOMPARE(QDir(saveDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
                return;
            }
            HttpClient client;
            if (caller == QLatin1String("syncGet")) {
                // syncGet() returns only when the transfer is over, so the amount held has to be
                // noted from the progress signal while it runs.
                connect(&client, &HttpClient::downloadProgress, this,
                        [&held](qint64 received, qint64) { held = qMax(held, received); });
                QByteArray body;
                QNetworkReply::NetworkError error = QNetworkReply::NoError;
                client.syncGet(url, body, error, kWaitMs, limit);
                // The body must be empty as well: a caller gets no truncated data along with the
                // error.
                tooLarge = error == HttpClient::kReplyTooLargeError && body.isEmpty();
                what = QByteArray::number(int(error));
                return;
            }
            bool ended = false;
            HttpClientCallBack cb;
            // Ending normally is the wrong outcome here: tooLarge stays false, and "finished"
            // becomes the text of the failed check.
            cb.finished = [&](qint64, const QByteArray &) { ended = true; what = "finished"; };
            cb.error = [&](qint64, QNetworkReply::NetworkError code) {
                ended = true;
                tooLarge = code == HttpClient::kReplyTooLargeError;
                what = QByteArray::number(int(code));
            };
            // The largest value counts, whatever order the reports come in.
            cb.progress = [&held](qint64, qint64 received, qint64) { held = qMax(held, received); };
            client.get(url, cb, kWaitMs, limit);
            QTRY_VERIFY_WITH_TIMEOUT(ended, kWaitMs);
        });
        // Stops the row after a failure inside the lambda, before the values it may not have
        // filled in are judged.
        if (QTest::currentTestFailed())
            return;
        // Asked for after the measurement, so waiting for the server's line adds nothing to the
        // cost. The peak growth is only logged; the checks use the two byte counts.
        const qint64 sent = sentFor(tag);
        qInfo("%s: held %lld bytes at the stop, the server sent %lld, peak grew %lld KiB", qPrintable(tag), held,
              sent, cost.peakGrowthKiB);
        QVERIFY2(tooLarge, what.constData());
        // held > 0 rules out a caller that reported no progress at all. With a limit of 16 MiB the
        // upper bound is 40 MiB.
        QVERIFY2(held > 0 && held <= limit + kMostPastLimit, QByteArray::number(held));
        // -1 from sentFor() fails here, so a server that never told its count does not pass as one
        // that sent little.
        QVERIFY2(sent >= 0 && sent <= limit + kMostPastLimit, QByteArray::number(sent));
    }
}

// Makes one request, runs the event loop until the reply has finished and returns what it saw. A
// method other than POST, PUT or HEAD is sent as GET.
Ended tst_BoundedReply::fetch(const QByteArray &method, const QString &path, QNetworkRequest::RedirectPolicy policy)
{
    Ended ended;
    BoundedAccessManager manager;
    QNetworkRequest request(QUrl(base() + path));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, policy);
    // Set for each method, also GET. The rows that expect a bare GET after a redirect therefore
    // also check that this header is dropped together with the body.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
    QNetworkReply *reply = nullptr;
    if (method == "POST")
        reply = manager.post(request, QByteArray("posted"));
    else if (method == "PUT")
        reply = manager.put(request, QByteArray("posted"));
    else if (method == "HEAD")
        reply = manager.head(request);
    else
        reply = manager.get(request);
    // BoundedReply and Qt's own reply share the base class; the cast tells which of them the
    // manager chose.
    ended.ours = qobject_cast<BoundedReply *>(reply) != nullptr;
    // The handlers are connected after the request was made, so a reply must not end before
    // control is back in the event loop. One that finished inside get() would be recorded as
    // "timed out".
    connect(reply, &QNetworkReply::errorOccurred, this, [&ended] { ended.signalOrder << QStringLiteral("error"); });
    connect(reply, &QNetworkReply::finished, this, [&ended, reply] {
        ended.signalOrder << QStringLiteral("finished");
        ++ended.finishedCount;
        // Read in the handler, so the body is what a caller can still get at the moment the end is
        // told.
        ended.body = reply->readAll();
    });
    if (!QTest::qWaitFor([&ended] { return ended.finishedCount > 0; }, kWaitMs))
        ended.signalOrder << QStringLiteral("timed out");
    ended.code = int(reply->error());
    // A reply without a status has no such attribute, and the empty QVariant turns into 0.
    ended.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Deleted here and not in the finished handler, where the reply would still be emitting its
    // signal.
    delete reply;
    return ended;
}

void tst_BoundedReply::answersAsQtWould_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("policy");
    QTest::addColumn<int>("code");
    // 0 means the status is not compared.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    const int follow = QNetworkRequest::NoLessSafeRedirectPolicy;
    const int manual = QNetworkRequest::ManualRedirectPolicy;
    const int ok = QNetworkReply::NoError;
    const int bad = QNetworkReply::ProtocolFailure;
    const int closed = QNetworkReply::RemoteHostClosedError;
    const QByteArray hello("hello");
    const QByteArray get("GET");
    const QByteArray post("POST");
    const QByteArray put("PUT");
    // The exact request /echo should see once a redirect has turned a POST or PUT into a GET: no
    // Content-Type, no Content-Length and no body. It contains the port, so the server must be
    // running before the rows are built.
    const QByteArray bareGet = QStringLiteral("GET /echo HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n\r\n").arg(m_port).toLatin1();
    QTest::newRow("by length") << get << "/case/length" << follow << ok << 200 << hello;
    QTest::newRow("chunked, extensions and trailers") << get << "/case/chunked" << follow << ok << 200 << hello;
    QTest::newRow("until the close") << get << "/case/until-close" << follow << ok << 200 << hello;
    QTest::newRow("interim answers skipped") << get << "/case/interim" << follow << ok << 200 << hello;
    QTest::newRow("204 has no body") << get << "/case/no-content" << follow << ok << 204 << QByteArray();
    // The path is that of the first row, whose answer announces 5 bytes. For HEAD that length must
    // not be waited for or reported as cut short.
    QTest::newRow("HEAD has no body") << QByteArray("HEAD") << "/case/length" << follow << ok << 200 << QByteArray();
    QTest::newRow("404, its body readable") << get << "/case/not-found" << follow
                                            << int(QNetworkReply::ContentNotFoundError) << 404 << QByteArray("missing");
    QTest::newRow("503") << get << "/case/server-error" << follow << int(QNetworkReply::ServiceUnavailableError) << 503
                         << QByteArray("busy");
    QTest::newRow("redirect followed") << get << "/case/redirect" << follow << ok << 200 << hello;
    QTest::newRow("redirect to chunked followed") << get << "/case/redirect-chunked" << follow << ok << 200 << hello;
    // With the manual policy the 302 is itself the answer: no error, and its own body can be read.
    QTest::newRow("redirect manual") << get << "/case/redirect" << manual << ok << 302 << QByteArray("moved");
    // The redirect's target answers with the method it saw, so the expected body is "GET" here and
    // "POST" in the 307 row.
    QTest::newRow("303 after POST is a GET") << post << "/case/see-other" << follow << ok << 200 << QByteArray("GET");
    QTest::newRow("302 after POST is a GET") << post << "/case/redirect" << follow << ok << 200 << hello;
    QTest::newRow("301 after POST, a GET without body") << post << "/case/moved-to-echo" << follow << ok << 200 << bareGet;
    QTest::newRow("301 after PUT, a GET without body") << put << "/case/moved-to-echo" << follow << ok << 200 << bareGet;
    QTest::newRow("302 after PUT, a GET without body") << put << "/case/found-to-echo" << follow << ok << 200 << bareGet;
    QTest::newRow("307 keeps the POST") << post << "/case/keep-method" << follow << ok << 200 << QByteArray("POST");
    QTest::newRow("redirect loop") << get << "/case/loop" << follow << int(QNetworkReply::TooManyRedirectsError) << 0
                                   << QByteArray();
    // The test demands a BoundedReply here too, so the caller keeps the same reply object although
    // https is not read by it.
    QTest::newRow("redirect to https, Qt carries it on") << get << "/case/to-https" << follow
                                                         << int(QNetworkReply::ConnectionRefusedError) << 0 << QByteArray();
    QTest::newRow("redirect to another scheme") << get << "/case/to-ftp" << follow
                                                << int(QNetworkReply::ProtocolUnknownError) << 0 << QByteArray();
    // Under the following policy a redirect that names no target is an error but keeps its status
    // of 301. The manual row below takes the same answer as a normal end.
    QTest::newRow("3xx without Location, followed") << get << "/case/no-location" << follow
                                                    << int(QNetworkReply::ProtocolUnknownError) << 301 << QByteArray();
    QTest::newRow("3xx without Location, manual") << get << "/case/no-location" << manual << ok << 301 << QByteArray();
    // Lengths and codings Qt reads past as curl does: the body until the close.
    QTest::newRow("overflowing length") << get << "/case/overflowing-length" << follow << ok << 200 << hello;
    QTest::newRow("length and chunked") << get << "/case/length-and-chunked" << follow << ok << 200 << hello;
    // Two lengths: curl keeps the last, Qt the first; both read to the close.
    QTest::newRow("two lengths") << get << "/case/two-lengths" << follow << ok << 200 << QByteArray("hello!");
    QTest::newRow("unknown transfer coding") << get << "/case/other-coding" << follow << ok << 200 << hello;
    // Bare LF ends a chunk's line for curl, as HTTP/1.1 allows a reader.
    QTest::newRow("chunk lines ended by bare LF") << get << "/case/bare-lf" << follow << ok << 200 << hello;
    // Faults in the status line or the headers come before there is a usable answer, so these rows
    // expect status 0. Faults in the chunks come after the head was accepted, and those rows
    // expect 200.
    QTest::newRow("malformed status line") << get << "/case/bad-status" << follow << bad << 0 << QByteArray();
    QTest::newRow("malformed status code") << get << "/case/bad-code" << follow << bad << 0 << QByteArray();
    QTest::newRow("header without a colon") << get << "/case/no-colon" << follow << bad << 0 << QByteArray();
    QTest::newRow("malformed chunk size") << get << "/case/bad-size" << follow << bad << 200 << QByteArray();
    QTest::newRow("empty chunk size") << get << "/case/empty-size" << follow << bad << 200 << QByteArray();
    QTest::newRow("a size line past 16 hex digits") << get << "/case/wide-size" << follow << bad << 200 << QByteArray();
    // For a failed reply with a status below 400 the body column is only an upper bound on the
    // size: here at most 3 bytes may be readable.
    QTest::newRow("chunk past its size") << get << "/case/chunk-overrun" << follow << bad << 200 << QByteArray("hel");
    QTest::newRow("negative length") << get << "/case/negative-length" << follow << bad << 0 << QByteArray();
    QTest::newRow("too many interim answers") << get << "/case/many-interim" << follow << bad << 0 << QByteArray();
    QTest::newRow("too many header lines") << get << "/case/many-headers" << follow << bad << 0 << QByteArray();
    QTest::newRow("a header line too long") << get << "/case/long-line" << follow << bad << 0 << QByteArray();
    QTest::newRow("switching protocols") << get << "/case/switching" << follow << bad << 0 << QByteArray();
    // All rows for an early close expect RemoteHostClosedError, not ProtocolFailure: what arrived
    // was well formed but incomplete.
    QTest::newRow("closed before the length") << get << "/case/early-close" << follow << closed << 200 << hello;
    QTest::newRow("closed inside a chunk") << get << "/case/early-close-chunked" << follow << closed << 200 << hello;
    QTest::newRow("closed inside a huge chunk") << get << "/case/huge-size" << follow << closed << 200 << hello;
    QTest::newRow("closed before any answer") << get << "/case/nothing" << follow << closed << 0 << QByteArray();
    QTest::newRow("closed inside the status line") << get << "/case/cut-status" << follow << closed << 0 << QByteArray();
    QTest::newRow("closed inside a header") << get << "/case/cut-header" << follow << closed << 0 << QByteArray();
    QTest::newRow("closed inside a chunk size") << get << "/case/cut-chunk-size" << follow << closed << 200 << hello;
    // A full URL instead of a path, to reach a port other than the server's. The test recognises
    // it by its "http:" prefix and does not put base() in front.
    QTest::newRow("connection refused") << get << "http://127.0.0.1:1/" << follow
                                        << int(QNetworkReply::ConnectionRefusedError) << 0 << QByteArray();
}

// Each answer ends as Qt would end it: the error Qt reports (told before
// the end), the status, and the body that was readable.
void tst_BoundedReply::answersAsQtWould()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, policy);
    QFETCH(int, code);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    const QString where = path.startsWith(QLatin1String("http:")) ? path.mid(int(base().size())) : path;
    Ended ended;
    // fetch() would put base() in front of the path, so a full URL gets its request made here.
    if (path.startsWith(QLatin1String("http:"))) {
        BoundedAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(path)));
        ended.ours = qobject_cast<BoundedReply *>(reply) != nullptr;
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(kWaitMs));
        ended.code = int(reply->error());
        ended.signalOrder << QStringLiteral("error") << QStringLiteral("finished");
        ended.finishedCount = finished.size();
        delete reply;
    } else {
        ended = fetch(method, where, QNetworkRequest::RedirectPolicy(policy));
    }
    // Checked for each row: an answer from Qt's own reply would meet the expectations without
    // testing BoundedReply.
    QVERIFY(ended.ours);
    QCOMPARE(ended.code, code);
    QCOMPARE(ended.finishedCount, 1);
    if (code != QNetworkReply::NoError)
        QCOMPARE(ended.signalOrder, (QStringList{QStringLiteral("error"), QStringLiteral("finished")}));
    if (status)
        QCOMPARE(ended.status, status);
    // The body must match exactly on success and for statuses from 400 up, where callers read the
    // error page. After other failures it may be shorter, as how much was readable depends on how
    // the pieces arrived.
    if (code == QNetworkReply::NoError || status >= 400)
        QCOMPARE(ended.body, body);
    else
        QVERIFY(ended.body.size() <= body.size());
}

void tst_BoundedReply::cutAnswerEndsAtOnce_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("inside the status line") << "/case/cut-status";
    QTest::newRow("inside a header") << "/case/cut-header";
    QTest::newRow("inside a chunk's size line") << "/case/cut-chunk-size";
}

// An answer the server closes inside a line ends as soon as the close
// comes, not at the caller's time-out.
void tst_BoundedReply::cutAnswerEndsAtOnce()
{
    QFETCH(QString, path);
    BoundedAccessManager manager;
    // Started before the request, so the time for connecting is part of what is measured.
    QElapsedTimer clock;
    clock.start();
    QScopedPointer<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(base() + path))));
    QVERIFY(qobject_cast<BoundedReply *>(reply.data()));
    QSignalSpy finished(reply.data(), &QNetworkReply::finished);
    QVERIFY(finished.wait(kWaitMs));
    const qint64 ms = clock.elapsed();
    QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
    // One second leaves room for a slow machine yet is far below kWaitMs.
    QVERIFY2(ms < 1000, QByteArray::number(ms));
}

// A server that sends "100 Continue" without end is cut off after a few
// of them, at little cost to the owner's thread.
void tst_BoundedReply::endlessInterimAnswersEnd()
{
    BoundedAccessManager manager;
    QElapsedTimer clock;
    clock.start();
    // Read on the thread that owns the manager, since wait() runs that thread's event loop and the
    // reply's work there is what counts.
    const qint64 cpuBefore = threadCpuNs();
    QScopedPointer<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(base() + QStringLiteral("/interim")))));
    QSignalSpy finished(reply.data(), &QNetworkReply::finished);
    QVERIFY(finished.wait(kWaitMs));
    const qint64 cpuMs = (threadCpuNs() - cpuBefore) / 1000000;
    const qint64 ms = clock.elapsed();
    qInfo("ended after %lld ms, %lld ms of this thread's CPU", ms, cpuMs);
    QCOMPARE(reply->error(), QNetworkReply::ProtocolFailure);
    // Elapsed time and CPU time are bounded apart: a thread that mostly waits could pass the
    // second check and still take too long.
    QVERIFY2(ms < 5000, QByteArray::number(ms));
    QVERIFY2(cpuMs < 1000, QByteArray::number(cpuMs));
}

// Headers reach the reply as Qt gives them: several of one name joined,
// the known ones parsed, the reason phrase kept; the request carries its
// host, its own headers and a length for its body, and asks for no close.
void tst_BoundedReply::headersCome()
{
    BoundedAccessManager manager;
    QScopedPointer<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(base() + QStringLiteral("/case/length")))));
    QSignalSpy meta(reply.data(), &QNetworkReply::metaDataChanged);
    QSignalSpy finished(reply.data(), &QNetworkReply::finished);
    QVERIFY(finished.wait(kWaitMs));
    // The headers are announced once, when they are complete, not once for each line.
    QCOMPARE(meta.size(), 1);
    QCOMPARE(reply->rawHeader("X-Twice"), QByteArray("one, two"));
    // A folded line goes on with its field (curl keeps the fold's own blank).
    QCOMPARE(reply->rawHeader("X-Folded").simplified(), QByteArray("first second"));
    QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), qint64(5));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray(), QByteArray("OK"));
    QVERIFY(reply->isFinished());
    QVERIFY(!reply->isRunning());

    // The encoded space must reach the server as %20, neither decoded nor encoded again. The query
    // is added with + because arg() would take %20 for a place marker.
    QNetworkRequest echo(QUrl(base() + QStringLiteral("/echo?a=1%202")));
    echo.setRawHeader("X-Mine", "value");
    echo.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
    QScopedPointer<QNetworkReply> posted(manager.post(echo, QByteArray("body!")));
    QSignalSpy postedEnd(posted.data(), &QNetworkReply::finished);
    QVERIFY(postedEnd.wait(kWaitMs));
    // /echo answers with the request as it received it, head and body, so the checks below look at
    // the bytes that were sent.
    const QByteArray seen = posted->readAll();
    QVERIFY2(seen.startsWith("POST /echo?a=1%202 HTTP/1.1\r\n"), seen.constData());
    QVERIFY2(seen.contains(QStringLiteral("Host: 127.0.0.1:%1\r\n").arg(m_port).toLatin1()), seen.constData());
    QVERIFY2(seen.contains("X-Mine: value\r\n"), seen.constData());
    QVERIFY2(seen.contains("Content-Length: 5\r\n"), seen.constData());
    // HTTP/1.1 keeps the connection unless told otherwise.
    QVERIFY2(!seen.contains("Connection:"), seen.constData());
    // The body follows the blank line directly and nothing comes after it.
    QVERIFY2(seen.endsWith("\r\n\r\nbody!"), seen.constData());
}

// A multipart body (as the chat's transfers send) goes out whole, by its
// length, with its boundary in the Content-Type, and its progress is told.
void tst_BoundedReply::multipartIsStreamed()
{
    BoundedAccessManager manager;
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart field;
    field.setRawHeader("Content-Disposition", "form-data; name=\"type\"");
    field.setBody("12");
    multi->append(field);
    QHttpPart file;
    file.setRawHeader("Content-Disposition", "form-data; name=\"file\"; filename=\"a.bin\"");
    // 3145745 bytes. The odd 17 keep the length off any round block size, so the last piece is a
    // short one.
    const QByteArray payload(3 * 1024 * 1024 + 17, 'p');
    file.setBody(payload);
    multi->append(file);
    QScopedPointer<QNetworkReply> reply(manager.post(QNetworkRequest(QUrl(base() + QStringLiteral("/echo"))), multi));
    // The multipart object is read while the upload runs, so it must live as long as the reply. As
    // its child it is deleted with it.
    multi->setParent(reply.data());
    QVERIFY(qobject_cast<BoundedReply *>(reply.data()));
    qint64 sent = 0;
    qint64 total = 0;
    connect(reply.data(), &QNetworkReply::uploadProgress, this, [&](qint64 s, qint64 t) {
        sent = s;
        total = t;
    });
    QByteArray seen;
    // Reading as data arrives keeps the reply's buffer from filling up; the readAll() after the
    // end fetches what is left.
    connect(reply.data(), &QIODevice::readyRead, this, [&] { seen += reply->readAll(); });
    QSignalSpy finished(reply.data(), &QNetworkReply::finished);
    QVERIFY(finished.wait(kWaitMs));
    seen += reply->readAll();
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    // The total also counts the boundaries and the headers of the parts, so it is larger than the
    // payload alone.
    QVERIFY(total > payload.size());
    QCOMPARE(sent, total);
    // The first blank line ends the echoed head; the 4 steps over its "\r\n\r\n".
    const int bodyAt = seen.indexOf("\r\n\r\n") + 4;
    QCOMPARE(qint64(seen.size() - bodyAt), total);
    QVERIFY(seen.contains(QStringLiteral("Content-Length: %1\r\n").arg(total).toLatin1()));
    // Only the start is compared, since Qt makes up a new boundary for each multipart object.
    QVERIFY(seen.contains("Content-Type: multipart/form-data; boundary=\""));
    QVERIFY(seen.contains(payload));
}

// The reply holds no more than its read buffer (the one a size limit
// sets) and one piece of curl's for a reader that takes only when it is
// full; take() and bytesAvailable() see all of it. An abort ends it within the call, once,
// as cancelled.
void tst_BoundedReply::abortEndsOnce()
{
    // A small part of the 64 MiB asked for, so the abort comes while the server still has plenty
    // to send.
    constexpr qint64 kTaken = 4 * kMiB;
    BoundedAccessManager manager;
    QScopedPointer<QNetworkReply> reply(
        manager.get(QNetworkRequest(QUrl(base() + QStringLiteral("/huge?size=%1&tag=abort").arg(64 * kMiB)))));
    // No size limit gets in the way with 0: the test takes 4 MiB through this object and ends the
    // reply itself.
    ReplySizeLimit *limit = ReplySizeLimit::watch(reply.data(), 0);
    QSignalSpy finished(reply.data(), &QNetworkReply::finished);
    QSignalSpy errors(reply.data(), &QNetworkReply::errorOccurred);
    qint64 mostHeld = 0;
    qint64 taken = 0;
    connect(reply.data(), &QIODevice::readyRead, this, [&] {
        // Noted before anything is taken, when the reply holds the most. The handler takes only
        // from a full buffer and stops for good after 4 MiB.
        mostHeld = qMax(mostHeld, reply->bytesAvailable());
        if (reply->bytesAvailable() >= ReplySizeLimit::kReadAheadBytes && taken < kTaken)
            taken += limit->take().size();
    });
    QTRY_VERIFY_WITH_TIMEOUT(taken >= kTaken, kWaitMs);
    // It reads on only while it holds less than its bound, one piece of
    // curl's at most.
    QVERIFY2(mostHeld >= ReplySizeLimit::kReadAheadBytes
                 && mostHeld < ReplySizeLimit::kReadAheadBytes + BoundedReply::kDeliveryBytes,
             QByteArray::number(mostHeld));
    QCOMPARE(limit->taken(), taken);
    reply->abort();
    // No event loop runs between the abort and these checks, so both signals must have been
    // emitted inside abort().
    QCOMPARE(finished.size(), 1);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    QVERIFY(reply->isFinished());
    // What was buffered and not yet taken is dropped by the abort.
    QCOMPARE(reply->bytesAvailable(), qint64(0));
    // Aborting a finished reply must not tell the end a second time.
    reply->abort();
    QCOMPARE(finished.size(), 1);
    QVERIFY(sentFor(QStringLiteral("abort")) < 64 * kMiB);
}

// A limit on the reply stops it within the call that passed it: the end
// has come by the time take() returns, and no more was read.
void tst_BoundedReply::limitStopsWithinItsCall()
{
    constexpr qint64 kLimit = kMiB;
    BoundedAccessManager manager;
    QScopedPointer<QNetworkReply> reply(
        manager.get(QNetworkRequest(QUrl(base() + QStringLiteral("/huge?size=%1&tag=limit").arg(64 * kMiB)))));
    ReplySizeLimit *limit = ReplySizeLimit::watch(reply.data(), kLimit);
    QSignalSpy finished(reply.data(), &QNetworkReply::finished);
    // -1 until the limit is first seen to be passed. Later calls of the handler leave the recorded
    // value alone.
    int finishedAtStop = -1;
    connect(reply.data(), &QIODevice::readyRead, this, [&] {
        // Passing the limit inside take() ends the reply, so finished() is emitted before the next
        // line runs and the spy already counts 1. An end put off to the event loop would leave 0
        // there.
        limit->take();
        if (limit->isExceeded() && finishedAtStop < 0)
            finishedAtStop = finished.size();
    });
    QTRY_VERIFY_WITH_TIMEOUT(limit->isExceeded(), kWaitMs);
    QCOMPARE(finishedAtStop, 1);
    QCOMPARE(finished.size(), 1);
    // At most the limit and one full read-ahead buffer may have been held.
    QVERIFY2(limit->held() <= kLimit + ReplySizeLimit::kReadAheadBytes, QByteArray::number(limit->held()));
    QVERIFY(sentFor(QStringLiteral("limit")) < 64 * kMiB);
}

// Qt keeps what it reads through a buffered socket: https, a proxy, other
// schemes and what the reply does not do.
void tst_BoundedReply::onlyPlainHttpWithoutProxyIsOurs()
{
    BoundedAccessManager manager;
    const QNetworkRequest plain(QUrl(QStringLiteral("http://127.0.0.1:1/")));
    // readsItself() only answers the question and sends nothing, so the choice can be checked for
    // addresses that no server stands behind.
    QVERIFY(manager.readsItself(QNetworkAccessManager::GetOperation, plain));
    QVERIFY(!manager.readsItself(QNetworkAccessManager::GetOperation,
                                 QNetworkRequest(QUrl(QStringLiteral("https://127.0.0.1:1/")))));
    QVERIFY(!manager.readsItself(QNetworkAccessManager::GetOperation,
                                 QNetworkRequest(QUrl(QStringLiteral("file:///tmp/x")))));
    QNetworkRequest synchronous = plain;
    synchronous.setAttribute(QNetworkRequest::SynchronousRequestAttribute, true);
    QVERIFY(!manager.readsItself(QNetworkAccessManager::GetOperation, synchronous));
    manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1));
    QVERIFY(!manager.readsItself(QNetworkAccessManager::GetOperation, plain));
    // Checks that get() makes the same choice as readsItself(), here with a proxy set.
    QScopedPointer<QNetworkReply> reply(manager.get(plain));
    QVERIFY(!qobject_cast<BoundedReply *>(reply.data()));
    // The choice is made anew for each request, so removing the proxy brings the manager's own
    // reply back.
    manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QVERIFY(manager.readsItself(QNetworkAccessManager::GetOperation, plain));
}

// Chosen because the address goes without a proxy, the connection takes
// none: neither the application's nor one from the environment.
void tst_BoundedReply::noProxyMeansNoProxy()
{
    const QNetworkProxy before = QNetworkProxy::applicationProxy();
    const QByteArray envBefore = qgetenv("http_proxy");
    // Set up before anything is changed, so the proxy and the variable are also restored when a
    // failing check returns early. Both belong to the whole process and would otherwise reach the
    // tests that follow.
    const auto restore = qScopeGuard([&] {
        QNetworkProxy::setApplicationProxy(before);
        // A null array means the variable was not set, so it is removed again instead of being
        // left behind empty.
        if (envBefore.isNull())
            qunsetenv("http_proxy");
        else
            qputenv("http_proxy", envBefore);
    });
    // Nothing listens on port 1: a request through either fails.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), 1));
    qputenv("http_proxy", "http://127.0.0.1:1");
    BoundedAccessManager manager;
    // The manager's own setting takes precedence over the application's proxy, which is why this
    // request is still read by BoundedReply.
    manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QScopedPointer<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(base() + QStringLiteral("/case/length")))));
    QVERIFY(qobject_cast<BoundedReply *>(reply.data()));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), kWaitMs);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), QByteArray("hello"));
}

int tst_BoundedReply::connectionsSoFar()
{
    // A manager of its own has no kept connection to use, so each call adds exactly one to the
    // server's count. keepsWhatEndedCleanly() relies on that when it subtracts.
    BoundedAccessManager manager;
    QScopedPointer<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(base() + QStringLiteral("/connections")))));
    if (!QTest::qWaitFor([&reply] { return reply->isFinished(); }, kWaitMs) || reply->error() != QNetworkReply::NoError)
        return -1;
    return reply->readAll().toInt();
}

void tst_BoundedReply::keepsWhatEndedCleanly_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("stop");
    // How many connections the first request and the next one open together: 1 if the second uses
    // the first's again, 2 if it needs a new one.
    QTest::addColumn<int>("connections");
    // The server keeps every connection open after these (then=keep),
    // whatever its answer says: only the client decides.
    QTest::newRow("length") << "/case/length?then=keep" << QString() << 1;
    QTest::newRow("chunked with trailers") << "/case/chunked?then=keep" << QString() << 1;
    QTest::newRow("HTTP/1.0 with keep-alive") << "/case/http10-keep-alive?then=keep" << QString() << 1;
    QTest::newRow("Connection: close") << "/case/close?then=keep" << QString() << 2;
    QTest::newRow("HTTP/1.0") << "/case/http10?then=keep" << QString() << 2;
    QTest::newRow("until the close") << "/case/until-close" << QString() << 2;
    // 4194304 bytes are 4 MiB, far more than is read before the stop, so unread data remains on
    // the connection and it cannot carry another answer.
    QTest::newRow("aborted") << "/huge?size=4194304&tag=kept-abort" << "abort" << 2;
    QTest::newRow("stopped at its limit") << "/huge?size=4194304&tag=kept-limit" << "limit" << 2;
    // Closed by the server as the next request came: that one is sent
    // again on a new connection and does not fail.
    QTest::newRow("closed while idle") << "/case/length?then=drop" << QString() << 2;
}

// A connection is used again only after an answer that ended exactly at
// its end on a connection the server keeps; the next request to the same
// server succeeds either way.
void tst_BoundedReply::keepsWhatEndedCleanly()
{
    QFETCH(QString, first);
    QFETCH(QString, stop);
    QFETCH(int, connections);
    // Both requests go through this one manager, since a connection can only be kept within it.
    BoundedAccessManager manager;
    const int before = connectionsSoFar();
    QVERIFY(before > 0);
    {
        // The block deletes the first reply before the next request is made.
        QScopedPointer<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(base() + first))));
        QVERIFY(qobject_cast<BoundedReply *>(reply.data()));
        // Both stops leave most of the answer unread: the limit is 3 bytes, and the abort comes
        // with the first data. Nothing here calls take(), so the watch has to stop the reply by
        // itself.
        if (stop == QLatin1String("limit"))
            ReplySizeLimit::watch(reply.data(), 3);
        else if (stop == QLatin1String("abort"))
            connect(reply.data(), &QIODevice::readyRead, reply.data(), &QNetworkReply::abort);
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), kWaitMs);
        // A stop at the limit and an abort by the caller end with the same error on the reply.
        QCOMPARE(reply->error(), stop.isEmpty() ? QNetworkReply::NoError : QNetworkReply::OperationCanceledError);
    }
    QScopedPointer<QNetworkReply> next(manager.get(QNetworkRequest(QUrl(base() + QStringLiteral("/case/length")))));
    QTRY_VERIFY_WITH_TIMEOUT(next->isFinished(), kWaitMs);
    QCOMPARE(next->error(), QNetworkReply::NoError);
    QCOMPARE(next->readAll(), QByteArray("hello"));
    const int after = connectionsSoFar();
    QVERIFY(after > 0);
    // The last question's own connection is taken off. With 5 before, a reused connection gives 7
    // after and 7 - 5 - 1 = 1; a new one gives 8 and so 2.
    QCOMPARE(after - before - 1, connections);
}

// Provides a main() with a QCoreApplication, enough for the event loop and networking without a
// display. The moc output is included below because the class with Q_OBJECT is defined in this
// source file.
QTEST_GUILESS_MAIN(tst_BoundedReply)
#include "tst_boundedreply.moc"

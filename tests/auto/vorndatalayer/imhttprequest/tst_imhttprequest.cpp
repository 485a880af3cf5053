// Chat file transfer against a Python http.server on 127.0.0.1 that parses
// every multipart body with Python's own MIME parser, and against the generic
// loopback HTTP server for statuses and answer sizes.
#include "httpclient/replylimit.h"
#include "imhttprequest/imhttprequest.h"
#include "picturecost.h"
#include "pythonpeer.h"

#include <QtTest>
#include <QScopeGuard>
#include <QTcpServer>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An upper bound for a wait, not an expected duration: the waits return as soon as their condition
// holds. Checks that expect no record at all do sit it out in full.
constexpr int kEventTimeoutMs = 10000;
// How long a case keeps the event loop running after the expected answer, so that a second
// callback for the same transfer would still be caught.
constexpr int kQuietMs = 400;
// Short enough that a silent server ends a transfer within the case. Where it is doubled as a
// wait, it covers a stall timer that might still fire after a transfer has ended.
constexpr int kStallMs = 600;
// For work that is long even when all goes well: sixty queued downloads, or a 16 MiB upload whose
// end the peer has to report.
constexpr int kBurstTimeoutMs = 60000;
// The path the peer answers with on its "ok" upload route. The tests compare it literally, so the
// two have to change together.
const char kStoredPath[] = "/data/im_server/filesave/2026/12/voice.wav";

// One POST as the server's MIME parser saw it.
struct Part
{
    // The whole header value, compared literally, so that quoting counts too: the text parts carry
    // a bare name, the file part a quoted one.
    QString disposition;
    QString name;
    QString filename;
    QString contentType; // empty when the part had none
    // Decoded from base64, which lets NULs and newlines in a body travel over the peer's
    // line-based output.
    QByteArray body;
};

// One "REC " line of the peer's output. The parts stay in the order they were sent, which the
// tests check by index.
struct Received
{
    QString path;
    QList<Part> parts;
};

// The largest file this process holds open inside `dir`, found through
// /proc: a download's temporary file may have no name in the folder yet.
qint64 largestOpenFileIn(const QString &dir)
{
    qint64 largest = 0;
    // The slash at the end keeps out a neighbour whose name merely starts the same: for "/tmp/a"
    // the file "/tmp/ab/x" does not match.
    const QByteArray prefix = QFile::encodeName(dir) + '/';
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed because a plain listing drops links that lead to no ordinary file, as
    // well as links Qt takes for broken.
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        const QByteArray path = QFile::encodeName(fds.filePath(fd));
        char target[4096];
        // readlink writes no terminating NUL, so the text is cut by the returned length below. It
        // gives -1 for a descriptor closed since the listing, such as the one the listing itself
        // used.
        const ssize_t n = ::readlink(path.constData(), target, sizeof target);
        struct stat info {};
        // The link's text serves only to test the folder. The size comes from stat through the
        // /proc link, which reaches the open file even when it has no name. Files that lie in the
        // folder without being open do not count, so an earlier saved copy does not disturb the
        // result.
        if (n > 0 && QByteArray(target, int(n)).startsWith(prefix) && ::stat(path.constData(), &info) == 0)
            largest = qMax(largest, qint64(info.st_size));
    }
    return largest;
}

// Turns a JSON null and a missing key alike into an empty string, so a header the part did not
// have compares equal to QString(). A number would come out empty as well, since toString converts
// nothing.
QString textFrom(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined() ? QString() : value.toString();
}

} // namespace

// Qt Test runs the slots in the order declared here, with init() before each case and before each
// data row. All cases share the one IMHttpRequest instance, so whatever a case changes on it
// carries over unless init() or the case puts it back. Most follow one pattern: set the addresses,
// send, wait for the first answer, then wait a little longer to see that no second one comes.
class tst_IMHttpRequest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void uploadSendsPartsInOrder_data();
    void uploadSendsPartsInOrder();
    void uploadAnswers_data();
    void uploadAnswers();
    void missingLocalFileIsReportedAtOnce();
    void downloadSavesExactBytes_data();
    void downloadSavesExactBytes();
    void downloadFailuresWriteNothing_data();
    void downloadFailuresWriteNothing();
    void serverNameWithNulIsRefused();
    void downloadClosedUnansweredIsSentAgain_data();
    void downloadClosedUnansweredIsSentAgain();
    void downloadAlwaysClosedFailsOnce();
    void answersOutside2xxKeepEarlierFile_data();
    void answersOutside2xxKeepEarlierFile();
    void sizeLimit_data();
    void sizeLimit();
    void compressedAnswerIsRefused_data();
    void compressedAnswerIsRefused();
    void writeFailureKeepsEarlierFile();
    void burstEndsEveryTransferOnce_data();
    void burstEndsEveryTransferOnce();
    void stalledTransferTimesOutOnce();
    void tricklingDownloadsTimeOutAndUploadsGoPast();
    void cancelEndsOnceInsideTheCall();
    void uploadAnswerPastItsLimitFails_data();
    void uploadAnswerPastItsLimitFails();
    void pictureToASlowServerArrivesWhole();
    void cutUploadNeverArrivesWhole_data();
    void cutUploadNeverArrivesWhole();
    void unInitEndsEveryTransferOnce();
    void selfSignedServerIsRefused();
    void setAddressNeedsBoth();

private:
    // Put together on each call because the port is known only once initTestCase has started the
    // peer.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // Up to count records, waiting at most timeoutMs for them.
    QList<Received> readRecords(QProcess &server, int count, int timeoutMs = kEventTimeoutMs);
    unsigned int upload(const QString &route, const FileUpLoadServerRequest &request,
                        QList<FileUpLoadServerResponese> *out);
    unsigned int download(const QString &route, const FileDownloadFromServerRequest &request,
                          QList<FileDownloadFromServerResponese> *out);
    // From the generic server: `target` is its path and query.
    unsigned int downloadFromHttp(const QString &target, const QString &saveDir,
                                  QList<FileDownloadFromServerResponese> *out);
    // A save folder holding "keep.png" with kEarlier, the name the remote
    // path "/data/im_server/filesave/keep.png" is saved under.
    static void writeEarlierFile(const QTemporaryDir &dir);
    static QStringList entries(const QTemporaryDir &dir);

    // Holds the files the uploads read, the key and certificate of the TLS case and the served
    // folder. It goes away with the test object.
    QTemporaryDir m_dir;
    // The folder given to the chat peer. Files lie flat in it: a download of
    // "/data/im_server/filesave/2026/../12/clip.bin" is answered with its "clip.bin".
    QString m_served;
    // Its standard output carries the "REC " lines, so only code that works with m_pending should
    // read it; bytes taken elsewhere would be lost to readRecords.
    QProcess m_server;
    quint16 m_port = 0;
    // Answers with a chosen status or body size. Its output is not parsed, so downloads from it
    // are judged by the answer and the save folder alone.
    QProcess m_httpServer;
    quint16 m_httpPort = 0;
    // Output read but not yet cut into lines, possibly ending in half a line. There is one buffer
    // for whichever process readRecords is given, so it has to be emptied before turning to
    // another server.
    QByteArray m_pending;
};

// The served folder is made before the peer that gets its path is started. A port of 0 counts as a
// failed start, and a failed check here makes Qt Test skip the cases.
void tst_IMHttpRequest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_served = m_dir.filePath(QStringLiteral("served"));
    QVERIFY(QDir().mkpath(m_served));
    m_port = PythonPeer::start(m_server, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/chat_file_server.py"),
                               {QStringLiteral("--folder"), m_served});
    QVERIFY(m_port != 0);
    m_httpPort = PythonPeer::start(m_httpServer, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/http_test_server.py"));
    QVERIFY(m_httpPort != 0);
}

void tst_IMHttpRequest::cleanupTestCase()
{
    PythonPeer::stop(m_server);
    PythonPeer::stop(m_httpServer);
}

void tst_IMHttpRequest::init()
{
    // Reading before clearing empties both places where an old record can wait, QProcess's own
    // buffer and m_pending. A record left from an earlier case would otherwise be counted in the
    // next one.
    m_pending += m_server.readAllStandardOutput(); // drop what earlier cases left
    m_pending.clear();
    // A loaded machine may take a while to answer; only the stall case shortens it.
    IMHttpRequest::instance()->setStallTimeoutForTest(IMHttpRequest::kStallTimeoutMs);
    // The trickling case shortens the window, so it is put back here. The download size limit is
    // not: the cases that lower it restore it themselves.
    IMHttpRequest::instance()->setProgressRuleForTest(IMHttpRequest::kProgressWindowMs,
                                                      IMHttpRequest::kMinProgressBytes);
}

// Alternates between cutting whole lines from the peer's output and letting the transfers run. On
// a timeout it returns what it has, so callers can also use it to show that nothing arrived. Lines
// already buffered are all parsed before the count is looked at, so the result may hold more than
// count records; a comparison with an exact number therefore also notices surplus sends that came
// in by then.
QList<Received> tst_IMHttpRequest::readRecords(QProcess &server, int count, int timeoutMs)
{
    QList<Received> records;
    QDeadlineTimer deadline(timeoutMs);
    while (records.size() < count && !deadline.hasExpired()) {
        m_pending += server.readAllStandardOutput();
        int newline;
        // Takes whole lines only. The rest after the last newline stays in m_pending until the
        // next read completes it.
        while ((newline = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(newline);
            m_pending.remove(0, newline + 1);
            // Other lines the peer prints are dropped, not kept for a later caller.
            if (!line.startsWith("REC "))
                continue;
            // Skips the four characters of "REC "; the rest of the line is one JSON object. Broken
            // JSON would give an empty object and so a record without parts.
            const QJsonObject rec = QJsonDocument::fromJson(line.mid(4)).object();
            Received r;
            r.path = rec.value("path").toString();
            for (const QJsonValue &v : rec.value("parts").toArray()) {
                const QJsonObject p = v.toObject();
                r.parts << Part{textFrom(p.value("disposition")), textFrom(p.value("name")),
                                textFrom(p.value("filename")), textFrom(p.value("content_type")),
                                QByteArray::fromBase64(p.value("body_b64").toString().toLatin1())};
            }
            records << r;
        }
        // Both waits are needed: processEvents keeps transfers going that depend on this thread's
        // event loop, and waitForReadyRead fetches the peer's output. Slices of 20 ms keep either
        // one from holding up the other for long.
        if (records.size() < count) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            server.waitForReadyRead(20);
        }
    }
    return records;
}

// Returns the transfer's id, for cancleReq. The callback keeps `out` as a plain pointer, so the
// list has to outlive the transfer. The download address is filled in as well because setAddress
// ignores a call in which either one is empty.
unsigned int tst_IMHttpRequest::upload(const QString &route, const FileUpLoadServerRequest &request,
                                       QList<FileUpLoadServerResponese> *out)
{
    IMHttpRequest::instance()->setAddress(base() + QStringLiteral("/up/") + route, base() + QStringLiteral("/down/ok"));
    return IMHttpRequest::instance()->sendUpDatasToServerRequest(
        request, [out](unsigned int, const FileUpLoadServerResponese &r) { *out << r; });
}

// The counterpart of upload(), with the same rule for `out`. It replaces the upload address too;
// cases that start an upload and then a download rely on the first transfer keeping the address
// that was set when it was sent.
unsigned int tst_IMHttpRequest::download(const QString &route, const FileDownloadFromServerRequest &request,
                                         QList<FileDownloadFromServerResponese> *out)
{
    IMHttpRequest::instance()->setAddress(base() + QStringLiteral("/up/ok"), base() + QStringLiteral("/down/") + route);
    return IMHttpRequest::instance()->sendDownloadFromServerRequest(
        request, [out](unsigned int, const FileDownloadFromServerResponese &r) { *out << r; });
}

unsigned int tst_IMHttpRequest::downloadFromHttp(const QString &target, const QString &saveDir,
                                                 QList<FileDownloadFromServerResponese> *out)
{
    // The target goes in with the last arg() call on purpose. It may contain percent escapes, as
    // in "/redirect?to=/bytes%3Fsize%3D10", and a later arg() would take "%3" for a place marker.
    IMHttpRequest::instance()->setAddress(base() + QStringLiteral("/up/ok"),
                                          QStringLiteral("http://127.0.0.1:%1%2").arg(m_httpPort).arg(target));
    // The remote path is fixed so that the saved name is "keep.png" and meets the file
    // writeEarlierFile put there. That collision is what shows whether a failed download harms an
    // earlier copy.
    const FileDownloadFromServerRequest request{12, false, "/data/im_server/filesave/keep.png", saveDir.toStdString()};
    return IMHttpRequest::instance()->sendDownloadFromServerRequest(
        request, [out](unsigned int, const FileDownloadFromServerResponese &r) { *out << r; });
}

namespace {
// What "keep.png" holds before a download. After a failure the file must still read exactly like
// this; after a success it must not.
const QByteArray kEarlier("earlier good copy");
}

// The checks return from this helper only. If one fails, the calling case is marked as failed but
// runs on.
void tst_IMHttpRequest::writeEarlierFile(const QTemporaryDir &dir)
{
    QFile file(dir.filePath(QStringLiteral("keep.png")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(kEarlier), qint64(kEarlier.size()));
}

// Hidden entries are included so that a temporary file with a leading dot would show up as left
// behind.
QStringList tst_IMHttpRequest::entries(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

void tst_IMHttpRequest::uploadSendsPartsInOrder_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("headerFileName"); // as the disposition carries it: the base name alone
    QTest::newRow("wav") << "voice.wav" << "audio/wav" << "voice.wav";
    QTest::newRow("png") << "shot.png" << "image/png" << "shot.png";
    QTest::newRow("jpg") << "photo.jpg" << "image/jpeg" << "photo.jpg";
    // Suffixes are matched by case: "JPG" finds no type, and the part then goes out without a
    // Content-Type header, just as for a name with no suffix.
    QTest::newRow("JPG in capitals") << "PHOTO.JPG" << "" << "PHOTO.JPG";
    QTest::newRow("no suffix") << "notes" << "" << "notes";
    // A raw quote would end the quoted file name and a raw newline would end the header line, so
    // in the disposition they become %22 and %0A. The separate "filename" form field still carries
    // the name unchanged.
    QTest::newRow("quote and newline") << "we\"ird\nname.jpg" << "image/jpeg" << "we%22ird%0Aname.jpg";
    QTest::newRow("carriage return") << "a\rb.wav" << "audio/wav" << "a%0Db.wav";
}

void tst_IMHttpRequest::uploadSendsPartsInOrder()
{
    QFETCH(QString, fileName);
    QFETCH(QString, contentType);
    QFETCH(QString, headerFileName);
    const QString path = m_dir.filePath(fileName);
    QByteArray bytes;
    // The pattern repeats every 251 bytes, a prime that fits no power-of-two buffer size, so a
    // lost or repeated block shows up in the comparison. The values 0 to 250 include NUL, CR and
    // LF, which a text conversion on the way would damage.
    for (int i = 0; i < 70000; ++i)
        bytes += char((i * 7) % 251);
    {
        // The inner scope matters: leaving it closes the file, so the bytes are on disk before the
        // upload opens the path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QList<FileUpLoadServerResponese> answers;
    // The negative sender id shows that the sign survives; it has to arrive as the text "-42".
    upload(QStringLiteral("ok"), FileUpLoadServerRequest{13, -42, "6001", path.toStdString()}, &answers);
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, kEventTimeoutMs);
    QCOMPARE(answers.first().code, 0);
    QCOMPARE(answers.first().message, std::string("success"));
    QCOMPARE(answers.first().remotePath, std::string(kStoredPath));

    const QList<Received> records = readRecords(m_server, 1);
    QCOMPARE(records.size(), 1);
    const QList<Part> &parts = records.first().parts;
    QCOMPARE(parts.size(), 5);
    // Four text fields in this fixed order, then the file as the fifth part. Reordering them in
    // the request code fails here even if a server would accept any order.
    const QStringList names{"type", "uid", "touid", "filename"};
    const QList<QByteArray> bodies{"13", "-42", "6001", fileName.toUtf8()};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(parts.at(i).disposition, "form-data; name=" + names.at(i));
        QCOMPARE(parts.at(i).contentType, QString());
        QCOMPARE(parts.at(i).body, bodies.at(i));
    }
    // No folder of the user's reaches the server.
    QCOMPARE(parts.at(4).disposition, QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(headerFileName));
    QCOMPARE(parts.at(4).name, QStringLiteral("file"));
    // The peer's MIME parser does not undo the percent escapes, so it reports the same escaped
    // name that the raw header shows.
    QCOMPARE(parts.at(4).filename, headerFileName);
    QCOMPARE(parts.at(4).contentType, contentType);
    QCOMPARE(parts.at(4).body, bytes);
}

// Success needs three things together: no network error, a status_code of 200 inside the JSON, and
// a non-empty string as "info". Each failing row breaks one of these, and the message tells which.
void tst_IMHttpRequest::uploadAnswers_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("remotePath");
    QTest::newRow("200") << "ok" << 0 << "success" << kStoredPath;
    // This 500 stands in the JSON body, not in the HTTP status line, hence "net status". The "HTTP
    // 500" row below covers the other one.
    QTest::newRow("500") << "s500" << -1 << "net error,net status: 500" << "";
    // A missing status reads as 0, which is not 200, so it fails instead of passing for success.
    QTest::newRow("no status") << "nostatus" << -1 << "net error,net status: 0" << "";
    QTest::newRow("not json") << "notjson" << -1 << "format json error, current json string:<html>busy</html>" << "";
    // After "net error,code:" comes Qt's QNetworkReply::NetworkError value, not an HTTP status:
    // 401 is InternalServerError, Qt's value for an HTTP 500.
    QTest::newRow("HTTP 500") << "http500" << -1 << "net error,code: 401" << "";
    // Receivers could never fetch a file sent without its stored path.
    QTest::newRow("200 without info") << "noinfo" << -1
                                      << "no file path, current json string:{\"status\": {\"status_code\": 200}}" << "";
    QTest::newRow("200, empty info") << "emptyinfo" << -1
                                     << "no file path, current json string:{\"status\": {\"status_code\": 200}, \"info\": \"\"}"
                                     << "";
    QTest::newRow("200, info a number") << "numinfo" << -1
                                        << "no file path, current json string:{\"status\": {\"status_code\": 200}, \"info\": 12345}"
                                        << "";
}

void tst_IMHttpRequest::uploadAnswers()
{
    QFETCH(QString, route);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, remotePath);
    const QString path = m_dir.filePath(QStringLiteral("small.wav"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
    }
    QList<FileUpLoadServerResponese> answers;
    upload(route, FileUpLoadServerRequest{12, 5, "6", path.toStdString()}, &answers);
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, kEventTimeoutMs);
    QCOMPARE(answers.first().code, code);
    QCOMPARE(QString::fromStdString(answers.first().message), message);
    QCOMPARE(QString::fromStdString(answers.first().remotePath), remotePath);
    // Gives a second callback a moment to arrive; there must be just the one.
    QTest::qWait(50);
    QCOMPARE(answers.size(), 1);
}

// Unlike a network failure, a file that cannot be opened is reported from inside the send call
// itself.
void tst_IMHttpRequest::missingLocalFileIsReportedAtOnce()
{
    QList<FileUpLoadServerResponese> answers;
    const QString path = m_dir.filePath(QStringLiteral("absent.jpg"));
    // Opening the same path here yields the system's own error text, so the expected message does
    // not depend on platform or language.
    QFile probe(path);
    QVERIFY(!probe.open(QIODevice::ReadOnly));
    upload(QStringLiteral("ok"), FileUpLoadServerRequest{13, 5, "6", path.toStdString()}, &answers);
    // No event loop has run since upload(), so the answer can only have come during that call.
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().code, -1);
    QCOMPARE(QString::fromStdString(answers.first().message),
             QStringLiteral("file name error, details:") + probe.errorString());
    QVERIFY(answers.first().remotePath.empty());
    QTest::qWait(kQuietMs);
    QCOMPARE(answers.size(), 1);
    // Nothing is expected, so this waits the full event timeout before it passes.
    QVERIFY(readRecords(m_server, 1).isEmpty());
}

// The small version is requested when the flag is set and the type is 12 or 22. With type 13 the
// flag is dropped, and with the flag off no is_small part is sent at all, not even as 0.
void tst_IMHttpRequest::downloadSavesExactBytes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("isSmall");
    QTest::addColumn<bool>("sendsSmall");
    QTest::newRow("image, small") << 12 << true << true;
    QTest::newRow("kind 22, small") << 22 << true << true;
    QTest::newRow("image, full size") << 12 << false << false;
    QTest::newRow("voice asks small") << 13 << true << false;
}

void tst_IMHttpRequest::downloadSavesExactBytes()
{
    QFETCH(int, type);
    QFETCH(bool, isSmall);
    QFETCH(bool, sendsSmall);
    QByteArray bytes;
    // 13 and 256 share no factor, so each run of 256 bytes holds every byte value once. A change
    // of encoding or of line ends anywhere would show.
    for (int i = 0; i < 200000; ++i)
        bytes += char((i * 13 + 5) % 256);
    {
        QFile file(m_served + QStringLiteral("/clip.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir saveDir;
    // The local name is made flat. The prefix "/data/im_server/filesave/" goes, slashes become
    // underscores and ".." disappears: "2026/../12/clip.bin" becomes "2026__12_clip.bin". The file
    // so cannot land outside the save folder, while the server is still asked for the path
    // unchanged.
    const std::string remote = "/data/im_server/filesave/2026/../12/clip.bin";
    QList<FileDownloadFromServerResponese> answers;
    download(QStringLiteral("ok"), FileDownloadFromServerRequest{type, isSmall, remote, saveDir.path().toStdString()},
             &answers);
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, kEventTimeoutMs);
    QCOMPARE(answers.first().code, 0);
    QCOMPARE(answers.first().message, std::string("success"));
    const QString saved = saveDir.path() + QStringLiteral("/2026__12_clip.bin");
    QCOMPARE(QString::fromStdString(answers.first().localFile), saved);
    // cmp exits with 0 only for identical files. If it cannot be started, execute returns a
    // negative value, which fails the check as well.
    QCOMPARE(QProcess::execute(QStringLiteral("cmp"), {m_served + QStringLiteral("/clip.bin"), saved}), 0);

    const QList<Received> records = readRecords(m_server, 1);
    QCOMPARE(records.size(), 1);
    QStringList seen;
    // Each part becomes one string of disposition, "=" and body, with "!" added if it had a
    // content type. Comparing the two lists then checks number, order and values of the parts and
    // the absence of types in one go.
    for (const Part &p : records.first().parts)
        seen << p.disposition + '=' + QString::fromUtf8(p.body) + (p.contentType.isEmpty() ? "" : "!");
    QStringList expected{"form-data; name=filepath=" + QString::fromStdString(remote),
                         QStringLiteral("form-data; name=type=%1").arg(type)};
    if (sendsSmall)
        expected << QStringLiteral("form-data; name=is_small=1");
    QCOMPARE(seen, expected);
}

void tst_IMHttpRequest::downloadClosedUnansweredIsSentAgain_data()
{
    // The name's prefix tells the peer how many sends to close, and closedSends repeats that
    // number for the check. The two have to agree in each row.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("closedSends");
    // Qt itself sends it twice, then the download is sent once more.
    QTest::newRow("closed twice") << "droptwice_a.bin" << 2;
    // As a good download still in Qt's queue is failed, unsent, with each
    // neighbouring connection that fails: more than once in a burst.
    QTest::newRow("closed three times") << "dropthrice_a.bin" << 3;
}

// The server closes the first sends of this download unanswered; it is sent
// again until it arrives.
void tst_IMHttpRequest::downloadClosedUnansweredIsSentAgain()
{
    QFETCH(QString, name);
    QFETCH(int, closedSends);
    const QByteArray bytes(50000, 'q');
    {
        QFile file(m_served + '/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir saveDir;
    QList<FileDownloadFromServerResponese> answers;
    download(QStringLiteral("ok"),
             FileDownloadFromServerRequest{12, false, ("/data/im_server/filesave/" + name).toStdString(),
                                           saveDir.path().toStdString()},
             &answers);
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, kEventTimeoutMs);
    QVERIFY2(answers.first().code == 0, answers.first().message.c_str());
    QFile saved(QString::fromStdString(answers.first().localFile));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), bytes);
    // The peer also records the sends it closes, so two closed ones and the answered one make
    // three. A missing resend gives too few records.
    QCOMPARE(readRecords(m_server, closedSends + 1).size(), closedSends + 1);
    QTest::qWait(kQuietMs);
    QCOMPARE(answers.size(), 1);
}

// A download the server closes on every send ends, failed, after a bounded
// number of sends.
void tst_IMHttpRequest::downloadAlwaysClosedFailsOnce()
{
    {
        QFile file(m_served + QStringLiteral("/drop_always.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("never sent");
    }
    QTemporaryDir saveDir;
    QList<FileDownloadFromServerResponese> answers;
    download(QStringLiteral("ok"),
             FileDownloadFromServerRequest{12, false, "/data/im_server/filesave/drop_always.bin",
                                           saveDir.path().toStdString()},
             &answers);
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, kEventTimeoutMs);
    QCOMPARE(answers.first().code, -1);
    // Code 2 is Qt's RemoteHostClosedError: the last close is what the caller gets to hear.
    QCOMPARE(answers.first().message, std::string("net error,code: 2"));
    QTest::qWait(kQuietMs);
    QCOMPARE(answers.size(), 1);
    // Each of the program's sends is at most three of Qt's.
    // Every send was recorded before its close: all are there now.
    const int sends = readRecords(m_server, 100, kQuietMs).size();
    // The first send is not a resend, so N permitted resends mean N + 1 sends by the program, each
    // of which Qt may turn into up to three: between N + 1 and 3 * (N + 1) records. The 100 asked
    // for above is just a number that is not reached, so that the reading goes on for the whole
    // quiet time.
    QVERIFY2(sends > IMHttpRequest::kMaxUnansweredResends && sends <= 3 * (IMHttpRequest::kMaxUnansweredResends + 1),
             QByteArray::number(sends));
    QVERIFY(entries(saveDir).isEmpty());
}

// One row fails on the network, with Qt's ContentNotFoundError (203) for an HTTP 404; the other
// fails on the local disk although the server's answer is good.
void tst_IMHttpRequest::downloadFailuresWriteNothing_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("subfolder"); // of the save folder; it is not created
    QTest::addColumn<QString>("messageStart");
    QTest::newRow("404") << "ok" << "/data/im_server/filesave/missing.bin" << "" << "net error,code: 203";
    QTest::newRow("no save folder") << "ok" << "/data/im_server/filesave/clip.bin" << "nope" << "failed, detail:";
}

void tst_IMHttpRequest::downloadFailuresWriteNothing()
{
    QFETCH(QString, route);
    QFETCH(QString, remote);
    QFETCH(QString, subfolder);
    QFETCH(QString, messageStart);
    {
        QFile file(m_served + QStringLiteral("/clip.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("bytes");
    }
    QTemporaryDir saveDir;
    // The subfolder is deliberately not made. The final check on saveDir shows that the download
    // did not create it either.
    const QString target = subfolder.isEmpty() ? saveDir.path() : saveDir.path() + '/' + subfolder;
    QList<FileDownloadFromServerResponese> answers;
    download(route, FileDownloadFromServerRequest{13, false, remote.toStdString(), target.toStdString()}, &answers);
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, kEventTimeoutMs);
    QCOMPARE(answers.first().code, -1);
    QVERIFY2(QString::fromStdString(answers.first().message).startsWith(messageStart), answers.first().message.c_str());
    if (messageStart.endsWith(':')) // the file's error text follows
        QVERIFY(QString::fromStdString(answers.first().message).size() > messageStart.size());
    QVERIFY(answers.first().localFile.empty());
    QCOMPARE(QDir(saveDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// A name with a NUL in it would be saved under the part before the NUL, a
// name nobody checked: the download is refused, nothing is written.
void tst_IMHttpRequest::serverNameWithNulIsRefused()
{
    {
        QFile file(m_served + QStringLiteral("/clip.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("bytes");
    }
    QTemporaryDir saveDir;
    // The length has to be given, as a constructor from a plain literal would stop at the NUL. It
    // is 25 for the folder, 8 for "clip.bin", 1 for the NUL and 4 for ".png": 38.
    const std::string remote("/data/im_server/filesave/clip.bin\0.png", 38);
    QCOMPARE(remote.size(), size_t(38));
    // An empty local name is how localNameFor refuses a path, which the download then reports as a
    // file name error.
    QCOMPARE(IMHttpRequest::localNameFor(remote), QString());
    QList<FileDownloadFromServerResponese> answers;
    download(QStringLiteral("ok"), FileDownloadFromServerRequest{12, false, remote, saveDir.path().toStdString()},
             &answers);
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, kEventTimeoutMs);
    QCOMPARE(answers.first().code, -1);
    QVERIFY2(QString::fromStdString(answers.first().message).startsWith(QStringLiteral("file name error")),
             answers.first().message.c_str());
    QVERIFY(answers.first().localFile.empty());
    QCOMPARE(QDir(saveDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void tst_IMHttpRequest::answersOutside2xxKeepEarlierFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    // Qt reports 3xx as no error; a redirect is not followed either.
    QTest::newRow("301") << "/status?code=301" << "net error,http status: 301";
    QTest::newRow("302 to a good answer") << "/redirect?to=/bytes%3Fsize%3D10" << "net error,http status: 302";
    QTest::newRow("304, no body") << "/status?code=304" << "net error,http status: 304";
    // Any 2xx counts as success, even one without a body; the earlier file is then replaced by an
    // empty one.
    QTest::newRow("204, no body") << "/status?code=204" << "success";
    QTest::newRow("404") << "/status?code=404" << "net error,code: 203";
    QTest::newRow("500") << "/status?code=500" << "net error,code: 401";
}

void tst_IMHttpRequest::answersOutside2xxKeepEarlierFile()
{
    QFETCH(QString, target);
    QFETCH(QString, message);
    QTemporaryDir saveDir;
    writeEarlierFile(saveDir);
    QList<FileDownloadFromServerResponese> answers;
    downloadFromHttp(target, saveDir.path(), &answers);
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, kEventTimeoutMs);
    QCOMPARE(QString::fromStdString(answers.first().message), message);
    // Holds for both outcomes: a failure leaves the old file, a success replaces it under the same
    // name, and neither leaves a temporary file beside it.
    QCOMPARE(entries(saveDir), QStringList{"keep.png"});
    QFile kept(saveDir.filePath(QStringLiteral("keep.png")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    if (message == QLatin1String("success")) { // a 2xx without a body is an empty file
        QCOMPARE(answers.first().code, 0);
        QCOMPARE(kept.readAll(), QByteArray());
        return;
    }
    QCOMPARE(answers.first().code, -1);
    QVERIFY(answers.first().localFile.empty());
    QCOMPARE(kept.readAll(), kEarlier);
    QTest::qWait(50);
    QCOMPARE(answers.size(), 1);
}

// The limit itself is still allowed; one byte more fails. With a declared size the answer can be
// refused on its header. Without one the excess shows only while the bytes arrive, so both ways
// are tested on each side of the limit.
void tst_IMHttpRequest::sizeLimit_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("declared"); // Content-Length sent, else the body comes in ten pieces
    constexpr qint64 kSmall = 1024 * 1024;
    QTest::newRow("declared, at the limit") << kSmall << kSmall << true;
    QTest::newRow("declared, one above") << kSmall << kSmall + 1 << true;
    QTest::newRow("streamed, at the limit") << kSmall << kSmall << false;
    QTest::newRow("streamed, one above") << kSmall << kSmall + 1 << false;
    QTest::newRow("built-in limit, declared, one above")
        << IMHttpRequest::kMaxDownloadBytes << IMHttpRequest::kMaxDownloadBytes + 1 << true;
}

// Downloads over an existing "keep.png" while watching, through the process's open files, how much
// has reached the disk. Afterwards it checks the answer, the kept or replaced file and, depending
// on how the size was announced, what the polling saw.
void tst_IMHttpRequest::sizeLimit()
{
    QFETCH(qint64, limit);
    QFETCH(qint64, size);
    QFETCH(bool, declared);
    IMHttpRequest::instance()->setMaxDownloadBytesForTest(limit);
    QTemporaryDir saveDir;
    writeEarlierFile(saveDir);
    QList<FileDownloadFromServerResponese> answers;
    downloadFromHttp(QStringLiteral("/bytes?size=%1%2").arg(size).arg(declared ? "" : "&nolength=1"), saveDir.path(),
                     &answers);
    // Bytes reach the disk while they arrive: what is held in memory stays
    // far below the answer's size.
    qint64 largestTemporary = 0;
    QDeadlineTimer deadline(kEventTimeoutMs);
    // qWait runs the event loop, so the transfer goes on between the samples. A sample can miss
    // the largest size, hence the loose bounds further down.
    while (answers.isEmpty() && !deadline.hasExpired()) {
        largestTemporary = qMax(largestTemporary, largestOpenFileIn(saveDir.path()));
        QTest::qWait(5);
    }
    // Put back before the first check, since a failing check returns at once and would leave the
    // small limit to the cases that follow.
    IMHttpRequest::instance()->setMaxDownloadBytesForTest(IMHttpRequest::kMaxDownloadBytes);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(entries(saveDir), QStringList{"keep.png"}); // no temporary file left behind
    QFile kept(saveDir.filePath(QStringLiteral("keep.png")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // A value above 0 shows that bytes went to disk before the end; one no larger than the limit
    // shows that the excess byte was not written. A declared body may arrive too fast to be
    // sampled, so nothing is asked of it here.
    if (!declared)
        QVERIFY2(largestTemporary > 0 && largestTemporary <= limit, QByteArray::number(largestTemporary));
    if (size <= limit) {
        QCOMPARE(answers.first().code, 0);
        QCOMPARE(kept.size(), size);
        return;
    }
    QCOMPARE(answers.first().code, -1);
    QVERIFY(answers.first().localFile.empty());
    // The message names the limit in force, so it follows the value set for the test rather than a
    // fixed text.
    QVERIFY2(QString::fromStdString(answers.first().message).contains(QString::number(limit)),
             answers.first().message.c_str());
    QCOMPARE(kept.readAll(), kEarlier);
    if (declared) // refused on its header, before any byte was written
        QCOMPARE(largestTemporary, qint64(0));
}

// Two encodings, each with a declared length and chunked, each large and small: eight rows. The
// large one inflates to 256 times the case's 1 MiB limit. The small one stays well below it, so
// its refusal can only be due to the compression.
void tst_IMHttpRequest::compressedAnswerIsRefused_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("declared");
    QTest::addColumn<qint64>("inflated");
    constexpr qint64 kBomb = 256LL * 1024 * 1024;
    constexpr qint64 kSmall = 4 * 1024;
    for (const char *encoding : {"gzip", "deflate"}) {
        for (const bool declared : {true, false}) {
            const char *length = declared ? "declared length" : "chunked";
            QTest::addRow("%s bomb, %s", encoding, length) << QString::fromLatin1(encoding) << declared << kBomb;
            QTest::addRow("small %s, %s", encoding, length) << QString::fromLatin1(encoding) << declared << kSmall;
        }
    }
}

// A chat download asks for the file as stored; one that comes compressed is
// refused, whatever it would inflate to, keeps the earlier file and costs
// no more than the limit and the read-ahead buffer.
void tst_IMHttpRequest::compressedAnswerIsRefused()
{
    QFETCH(QString, encoding);
    QFETCH(bool, declared);
    QFETCH(qint64, inflated);
    constexpr qint64 kLimit = 1024 * 1024;
    // The process's own noise (thread stacks, the sanitizer's bookkeeping).
    constexpr qint64 kNoiseKiB = 16 * 1024;
    QProcess peer;
    const quint16 port = PythonPeer::start(peer, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/compressed_http_server.py"));
    QVERIFY(port != 0);
    const auto stopPeer = qScopeGuard([&peer] { PythonPeer::stop(peer); });
    IMHttpRequest::instance()->setMaxDownloadBytesForTest(kLimit);
    // Guards undo the limit and stop the peer even when a check returns early. They run in reverse
    // order, so the limit is back before the peer is stopped.
    const auto restore = qScopeGuard(
        [] { IMHttpRequest::instance()->setMaxDownloadBytesForTest(IMHttpRequest::kMaxDownloadBytes); });
    IMHttpRequest::instance()->setAddress(base() + QStringLiteral("/up/ok"),
                                          QStringLiteral("http://127.0.0.1:%1/down?enc=%2&inflated=%3&length=%4")
                                              .arg(port)
                                              .arg(encoding)
                                              .arg(inflated)
                                              .arg(declared ? 1 : 0));
    QTemporaryDir saveDir;
    writeEarlierFile(saveDir);
    QList<FileDownloadFromServerResponese> answers;
    const FileDownloadFromServerRequest request{12, false, "/data/im_server/filesave/keep.png", saveDir.path().toStdString()};
    // The whole transfer happens inside the measured function, so the growth covers receiving as
    // well as any inflating.
    const PictureCost::Cost cost = PictureCost::measure([&] {
        IMHttpRequest::instance()->sendDownloadFromServerRequest(
            request, [&answers](unsigned int, const FileDownloadFromServerResponese &r) { answers << r; });
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, kEventTimeoutMs);
    });
    qInfo("peak grew %lld KiB in %lld ms", cost.peakGrowthKiB, cost.elapsedMs);
    // Looks like a repetition but is needed: a failing QTRY_COMPARE in the lambda returns from the
    // lambda only, and first() on an empty list below would be invalid.
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().code, -1);
    QVERIFY2(QString::fromStdString(answers.first().message).contains(QStringLiteral("compressed")),
             answers.first().message.c_str());
    QCOMPARE(entries(saveDir), QStringList{"keep.png"});
    QFile kept(saveDir.filePath(QStringLiteral("keep.png")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), kEarlier);
    // In KiB: 1024 for the limit, plus the read-ahead buffer, plus 16384 for noise. Inflating the
    // large answer in memory would take 262144 and stand out clearly.
    QVERIFY2(cost.peakGrowthKiB < (kLimit + ReplySizeLimit::kReadAheadBytes) / 1024 + kNoiseKiB,
             QByteArray::number(cost.peakGrowthKiB));
}

void tst_IMHttpRequest::writeFailureKeepsEarlierFile()
{
    // The file size limit makes the write fail as a full disk would.
    constexpr rlim_t kFileSizeLimit = 64 * 1024;
    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    // The limit in force must leave room for the test's own files and be clearly above the lowered
    // one, or lowering it would prove nothing.
    QVERIFY(before.rlim_cur == RLIM_INFINITY || before.rlim_cur > 4 * kFileSizeLimit);
    QTemporaryDir saveDir;
    writeEarlierFile(saveDir);
    // Going over the file size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write simply fails with an error.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    // Only the soft limit is lowered. The hard one stays, so the old value can be set again
    // without special rights.
    limited.rlim_cur = kFileSizeLimit;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    QList<FileDownloadFromServerResponese> answers;
    // 300000 bytes against a limit of 65536: the write fails part of the way through, after some
    // bytes may already be in the temporary file.
    downloadFromHttp(QStringLiteral("/bytes?size=300000"), saveDir.path(), &answers);
    // Not a QTRY macro, because that would return on a timeout and leave the limit and the signal
    // setting in place for the rest of the process. The result is kept and checked after both are
    // restored.
    const bool ended = QTest::qWaitFor([&] { return !answers.isEmpty(); }, kEventTimeoutMs);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(ended);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().code, -1);
    QVERIFY2(QString::fromStdString(answers.first().message).startsWith(QStringLiteral("failed, detail:")),
             answers.first().message.c_str());
    QVERIFY(answers.first().localFile.empty());
    QCOMPARE(entries(saveDir), QStringList{"keep.png"});
    QFile kept(saveDir.filePath(QStringLiteral("keep.png")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), kEarlier);
}

void tst_IMHttpRequest::burstEndsEveryTransferOnce_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("resets, closes and short answers among good ones") << false;
    QTest::newRow("every connection refused") << true;
}

// Sends sixty downloads at once and matches the answers to the names by transfer id. A fault on
// one connection must neither lose nor double a neighbour's answer, nor leave files behind. With
// good connections it also checks that the transfers were queued over a few of them.
void tst_IMHttpRequest::burstEndsEveryTransferOnce()
{
    QFETCH(bool, refused);
    constexpr int kTransfers = 60;
    // Taken in turn for every fifth transfer: i = 4 gives "reset_", 9 "drop_", 14 "short_", 19
    // "reset_" again. Of sixty, twelve fail, four of each kind, and 48 are good.
    const QStringList faults{"reset_", "drop_", "short_"};
    QHash<QString, QByteArray> served; // name -> bytes, for the good ones
    QStringList names;
    for (int i = 0; i < kTransfers; ++i) {
        // Every fifth one fails on the server's side, in turn each kind.
        const QString prefix = i % 5 == 4 ? faults.at((i / 5) % faults.size()) : QStringLiteral("ok_");
        const QString name = prefix + QStringLiteral("%1.bin").arg(i);
        // Length and content both depend on i, from 20000 bytes for the first to 22183 for the
        // last, so bytes that end up in the wrong file are noticed.
        QByteArray bytes(20000 + i * 37, '\0');
        for (int k = 0; k < bytes.size(); ++k)
            bytes[k] = char((k * 31 + i) % 256);
        QFile file(m_served + '/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Stays empty when connections are refused. Every name then takes the failure branch
        // below, and the expected number of good ones is 0.
        if (prefix == QLatin1String("ok_") && !refused)
            served.insert(name, bytes);
        names << name;
    }
    quint16 port = m_port;
    if (refused) {
        QTcpServer probe; // a port that was free a moment ago and has no listener now
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    const QString downUrl = QStringLiteral("http://127.0.0.1:%1/down/ok").arg(port);
    IMHttpRequest::instance()->setAddress(base() + QStringLiteral("/up/ok"), downUrl);

    QTemporaryDir saveDir;
    QHash<unsigned int, QString> nameOf;
    // A list per id rather than a single answer, so that a second callback for the same transfer
    // is kept and seen.
    QHash<unsigned int, QList<FileDownloadFromServerResponese>> answers;
    int answered = 0;
    for (const QString &name : names) {
        const FileDownloadFromServerRequest request{12, false, ("/data/im_server/filesave/" + name).toStdString(),
                                                    saveDir.path().toStdString()};
        const unsigned int id = IMHttpRequest::instance()->sendDownloadFromServerRequest(
            request, [&](unsigned int done, const FileDownloadFromServerResponese &r) {
                answers[done] << r;
                ++answered;
            });
        nameOf.insert(id, name);
    }
    // A caller thus knows the id before the answer to it arrives; nameOf, filled after each call,
    // depends on that.
    QCOMPARE(answered, 0); // none ends inside its send call
    QTRY_COMPARE_WITH_TIMEOUT(answered, kTransfers, kBurstTimeoutMs);
    QTest::qWait(kQuietMs);
    QCOMPARE(answered, kTransfers);

    int good = 0;
    for (auto it = nameOf.cbegin(); it != nameOf.cend(); ++it) {
        const QList<FileDownloadFromServerResponese> &got = answers.value(it.key());
        QCOMPARE(got.size(), 1);
        const QString path = saveDir.filePath(it.value());
        if (served.contains(it.value())) {
            QVERIFY2(got.first().code == 0, qPrintable(it.value() + ": " + QString::fromStdString(got.first().message)));
            QCOMPARE(QString::fromStdString(got.first().localFile), path);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(file.readAll() == served.value(it.value()), qPrintable(it.value()));
            ++good;
        } else {
            QVERIFY2(got.first().code == -1, qPrintable(it.value()));
            QVERIFY(got.first().localFile.empty());
            // A failed download must leave no part of the file under the final name either.
            QVERIFY(!QFile::exists(path));
        }
    }
    QCOMPARE(good, served.size());
    QCOMPARE(entries(saveDir).size(), good); // no temporary file left behind

    if (!refused) {
        // Queued over a few connections, not one per transfer: Qt keeps six
        // per host; the server may count one or two more that it is still closing.
        int most = 0;
        int records = 0;
        QDeadlineTimer deadline(kEventTimeoutMs);
        // Reads the lines itself instead of using readRecords, because it needs the "open" value,
        // the peer's count of open connections, which Received does not carry. Sends that were
        // repeated after a close add records, so there may be more than sixty.
        while (records < kTransfers && !deadline.hasExpired()) {
            m_server.waitForReadyRead(50);
            m_pending += m_server.readAllStandardOutput();
            int newline;
            while ((newline = m_pending.indexOf('\n')) >= 0) {
                const QByteArray line = m_pending.left(newline);
                m_pending.remove(0, newline + 1);
                if (!line.startsWith("REC "))
                    continue;
                ++records;
                most = qMax(most, QJsonDocument::fromJson(line.mid(4)).object().value("open").toInt());
            }
        }
        QVERIFY(records >= kTransfers);
        QVERIFY2(most <= 8, QByteArray::number(most));
    }
}

void tst_IMHttpRequest::stalledTransferTimesOutOnce()
{
    // Both transfers below are ended by this rule; init() sets the normal timeout again before the
    // next case.
    IMHttpRequest::instance()->setStallTimeoutForTest(kStallMs);
    const QString path = m_dir.filePath(QStringLiteral("stall.wav"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
    }
    QList<FileUpLoadServerResponese> ups;
    QElapsedTimer clock;
    clock.start();
    upload(QStringLiteral("stall"), FileUpLoadServerRequest{12, 5, "6", path.toStdString()}, &ups);
    QTemporaryDir saveDir;
    QList<FileDownloadFromServerResponese> downs;
    download(QStringLiteral("stall"), FileDownloadFromServerRequest{13, false, "/x/clip.bin", saveDir.path().toStdString()},
             &downs);
    QTRY_COMPARE_WITH_TIMEOUT(ups.size() + downs.size(), 2, kEventTimeoutMs);
    // Neither may be given up before the stall time has passed: the clock started ahead of both
    // sends.
    QVERIFY(clock.elapsed() >= kStallMs);
    QCOMPARE(ups.first().code, -1);
    // Code 4 is Qt's TimeoutError. A stall is therefore reported differently from a cancel, which
    // gives 5.
    QCOMPARE(ups.first().message, std::string("net error,code: 4"));
    QCOMPARE(downs.first().code, -1);
    QCOMPARE(downs.first().message, std::string("net error,code: 4"));
    QTest::qWait(2 * kStallMs);
    QCOMPARE(ups.size() + downs.size(), 2);
    QCOMPARE(QDir(saveDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void tst_IMHttpRequest::tricklingDownloadsTimeOutAndUploadsGoPast()
{
    // The server sends a byte a second: far below the rule, never a stall.
    constexpr int kWindowMs = 2000;
    constexpr int kSlackMs = 2500;
    // 200 ms, twice the 100 ms that 5 % of the window comes to, as room for rounding.
    constexpr int kEarlyMs = kWindowMs / 10; // a coarse timer may fire up to 5 % early
    IMHttpRequest *http = IMHttpRequest::instance();
    http->setProgressRuleForTest(kWindowMs, IMHttpRequest::kMinProgressBytes);
    http->setAddress(base() + QStringLiteral("/up/ok"), base() + QStringLiteral("/down/trickle"));
    const QString picture = m_dir.filePath(QStringLiteral("mine.png"));
    {
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4000, 'p'));
    }

    constexpr int kDownloads = IMHttpRequest::kMaxRunningTransfers + 1; // one waits
    QTemporaryDir saveDir;
    QHash<unsigned int, QList<FileDownloadFromServerResponese>> downs;
    QHash<unsigned int, qint64> endedAtMs;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kDownloads; ++i) {
        const FileDownloadFromServerRequest request{12, false, QStringLiteral("/x/pic%1.png").arg(i).toStdString(),
                                                    saveDir.path().toStdString()};
        http->sendDownloadFromServerRequest(request, [&](unsigned int id, const FileDownloadFromServerResponese &r) {
            downs[id] << r;
            endedAtMs.insert(id, clock.elapsed());
        });
    }
    // With every running place taken, the last download has not been sent yet. A record from it in
    // the same read would make the number too large.
    QCOMPARE(readRecords(m_server, IMHttpRequest::kMaxRunningTransfers).size(), IMHttpRequest::kMaxRunningTransfers);

    QList<FileUpLoadServerResponese> ups;
    int downsWhenUploaded = -1;
    QElapsedTimer upClock;
    upClock.start();
    http->sendUpDatasToServerRequest(FileUpLoadServerRequest{13, 5, "6", picture.toStdString()},
                                     [&](unsigned int, const FileUpLoadServerResponese &r) {
                                         ups << r;
                                         // Notes how many downloads had ended at the moment the
                                         // upload finished, which cannot be told afterwards.
                                         downsWhenUploaded = downs.size();
                                     });
    QTRY_COMPARE_WITH_TIMEOUT(ups.size(), 1, kEventTimeoutMs);
    QVERIFY2(ups.first().code == 0, ups.first().message.c_str());
    QCOMPARE(ups.first().remotePath, std::string(kStoredPath));
    QCOMPARE(downsWhenUploaded, 0); // went past the trickling downloads
    // Finishing within a single window means the upload did not wait for a download to give up its
    // place.
    QVERIFY2(upClock.elapsed() < kWindowMs, qPrintable(QString::number(upClock.elapsed())));

    QTRY_COMPARE_WITH_TIMEOUT(downs.size(), kDownloads, 2 * kWindowMs + kEventTimeoutMs);
    QTest::qWait(kQuietMs);
    QCOMPARE(downs.size(), kDownloads);
    QList<qint64> ends;
    for (auto it = downs.cbegin(); it != downs.cend(); ++it) {
        QCOMPARE(it.value().size(), 1);
        QCOMPARE(it.value().first().code, -1);
        QCOMPARE(it.value().first().message, std::string("net error,code: 4"));
        QVERIFY(it.value().first().localFile.empty());
        ends << endedAtMs.value(it.key());
    }
    // The hash gives the times in no useful order; sorted, the last one is that of the download
    // that had to wait.
    std::sort(ends.begin(), ends.end());
    // The six running ones end after one window, the waiting one a window
    // after it started.
    QVERIFY2(ends.first() >= kWindowMs - kEarlyMs, qPrintable(QString::number(ends.first())));
    // Index kDownloads - 2 is the last of those that ran at once: it must end before 2000 + 2500 =
    // 4500 ms.
    QVERIFY2(ends.at(kDownloads - 2) < kWindowMs + kSlackMs, qPrintable(QString::number(ends.at(kDownloads - 2))));
    // The waiting one starts when a place falls free and then gets a full window of its own: from
    // 4000 - 400 = 3600 ms up to, but not including, 4000 + 5000 = 9000 ms, with both allowances
    // counted twice.
    QVERIFY2(ends.last() >= 2 * kWindowMs - 2 * kEarlyMs && ends.last() < 2 * kWindowMs + 2 * kSlackMs,
             qPrintable(QString::number(ends.last())));
    QCOMPARE(entries(saveDir), QStringList());
}

void tst_IMHttpRequest::cancelEndsOnceInsideTheCall()
{
    IMHttpRequest *http = IMHttpRequest::instance();
    const QString path = m_dir.filePath(QStringLiteral("cancel.png"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PNG");
    }
    QList<FileUpLoadServerResponese> ups;
    const unsigned int up = upload(QStringLiteral("stall"), FileUpLoadServerRequest{13, 5, "6", path.toStdString()}, &ups);
    QTemporaryDir saveDir;
    QList<FileDownloadFromServerResponese> downs;
    const unsigned int down = download(
        QStringLiteral("stall"), FileDownloadFromServerRequest{13, false, "/x/clip.bin", saveDir.path().toStdString()}, &downs);
    // Makes sure the cancel meets transfers that are really on their way, not ones still waiting
    // to be sent.
    QCOMPARE(readRecords(m_server, 2).size(), 2); // both reached the server

    http->cancleReq(up);
    // Checked with no event loop in between: the callback has to run inside cancleReq, with Qt's
    // OperationCanceledError (5).
    QCOMPARE(ups.size(), 1);
    QCOMPARE(ups.first().code, -1);
    QCOMPARE(ups.first().message, std::string("net error,code: 5"));
    http->cancleReq(down);
    QCOMPARE(downs.size(), 1);
    QCOMPARE(downs.first().code, -1);
    QVERIFY(downs.first().localFile.empty());

    // Cancelling a transfer that has ended, or an id no transfer here was given, must do nothing;
    // in particular it must not call back again.
    http->cancleReq(up);
    http->cancleReq(down);
    http->cancleReq(0xFFFFFFF0u);
    QTest::qWait(2 * kStallMs);
    QCOMPARE(ups.size(), 1);
    QCOMPARE(downs.size(), 1);
    QCOMPARE(QDir(saveDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void tst_IMHttpRequest::uploadAnswerPastItsLimitFails_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("stored");
    // The limit is inclusive, as for downloads: an answer of exactly that size is still read and
    // its path is used.
    QTest::newRow("at the limit") << IMHttpRequest::kMaxUploadAnswerBytes << true;
    QTest::newRow("one above") << IMHttpRequest::kMaxUploadAnswerBytes + 1 << false;
}

// An upload's answer is a short JSON object: a longer one, however well
// formed, fails the upload at its limit.
void tst_IMHttpRequest::uploadAnswerPastItsLimitFails()
{
    QFETCH(qint64, size);
    QFETCH(bool, stored);
    QProcess peer;
    const quint16 port = PythonPeer::start(peer, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/raw_http_server.py"));
    QVERIFY(port != 0);
    const auto stop = qScopeGuard([&peer] { PythonPeer::stop(peer); });
    const QString path = m_dir.filePath(QStringLiteral("answer.png"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PNG");
    }
    IMHttpRequest::instance()->setAddress(QStringLiteral("http://127.0.0.1:%1/big-answer?size=%2").arg(port).arg(size),
                                          base() + QStringLiteral("/down/ok"));
    QList<FileUpLoadServerResponese> answers;
    IMHttpRequest::instance()->sendUpDatasToServerRequest(
        FileUpLoadServerRequest{12, 5, "6", path.toStdString()},
        [&answers](unsigned int, const FileUpLoadServerResponese &r) { answers << r; });
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, kEventTimeoutMs);
    if (stored) {
        QCOMPARE(answers.first().code, 0);
        QCOMPARE(answers.first().remotePath, std::string("/stored/big"));
        return;
    }
    QCOMPARE(answers.first().code, -1);
    QVERIFY(answers.first().remotePath.empty());
    // The message has to give the reason and the limit; a cut-off answer reported as broken JSON
    // would fail here.
    QVERIFY2(QString::fromStdString(answers.first().message)
                 .contains(QStringLiteral("above the limit of %1 bytes").arg(IMHttpRequest::kMaxUploadAnswerBytes)),
             answers.first().message.c_str());
}

// A picture sent to a server that reads 20,000 bytes a second takes over a
// minute and a half; its bytes flow all the while, so the stall rule (what
// the server took, not what the kernel holds) never ends it.
void tst_IMHttpRequest::pictureToASlowServerArrivesWhole()
{
    // At 20,000 bytes a second this takes 1,900,000 / 20,000 = 95 s.
    constexpr qint64 kPictureBytes = 1900 * 1000;
    QProcess peer;
    const quint16 port = PythonPeer::start(peer, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/raw_http_server.py"));
    QVERIFY(port != 0);
    const auto stop = qScopeGuard([&peer] { PythonPeer::stop(peer); });
    const QString path = m_dir.filePath(QStringLiteral("slow.png"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray bytes(int(kPictureBytes), Qt::Uninitialized);
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 31) % 251);
        QCOMPARE(file.write(bytes), kPictureBytes);
    }
    IMHttpRequest::instance()->setAddress(QStringLiteral("http://127.0.0.1:%1/slow-up?rate=20000&tag=pic").arg(port),
                                          base() + QStringLiteral("/down/ok"));
    QList<FileUpLoadServerResponese> answers;
    IMHttpRequest::instance()->sendUpDatasToServerRequest(
        FileUpLoadServerRequest{12, 5, "6", path.toStdString()},
        [&answers](unsigned int, const FileUpLoadServerResponese &r) { answers << r; });
    // The server needs 95 s for it; the transfer's own deadline is longer.
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 240000);
    QVERIFY2(answers.first().code == 0, answers.first().message.c_str());
    QByteArray said;
    // The condition also collects: each try adds the output that has come since the last one, as
    // the "READ" line may come after the HTTP answer or in pieces.
    QTRY_VERIFY_WITH_TIMEOUT((said += peer.readAllStandardOutput()).contains("READ pic"), kEventTimeoutMs);
    const QRegularExpressionMatch read =
        QRegularExpression(QStringLiteral("READ pic (\\d+) of (\\d+)")).match(QString::fromLatin1(said));
    QVERIFY(read.hasMatch());
    // Bytes read against bytes expected: equal means that no part of the form is missing.
    QCOMPARE(read.captured(1), read.captured(2));
    // More than the picture alone, because the other form fields, the part headers and the
    // boundaries are counted too.
    QVERIFY(read.captured(1).toLongLong() > kPictureBytes);
    // The peer puts the same count into the stored path, which ties the answer the caller got to
    // this very upload.
    QCOMPARE(QString::fromStdString(answers.first().remotePath), QStringLiteral("/stored/") + read.captured(1));
}

void tst_IMHttpRequest::cutUploadNeverArrivesWhole_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("file cut short under it") << false;
    QTest::newRow("cancelled on its way") << true;
}

// An upload whose file is cut under it (emptied on disk) or that is
// cancelled half-way, as a session change does, against a server that keeps
// whatever comes: the server never gets the whole form with its closing
// boundary (it would keep the cut file as a whole one), and the caller hears
// of a failure, once.
void tst_IMHttpRequest::cutUploadNeverArrivesWhole()
{
    QFETCH(bool, cancelled);
    QProcess keeper;
    const quint16 port = PythonPeer::start(keeper, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/keep_any_body_server.py"));
    QVERIFY(port != 0);
    const auto stop = qScopeGuard([&keeper] { PythonPeer::stop(keeper); });
    const QString path = m_dir.filePath(QStringLiteral("cut.png"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray block(1024 * 1024, 'p');
        // 16 MiB is meant to be far more than the buffers between the two processes take in at
        // once, so the upload is still under way when it is disturbed.
        for (int i = 0; i < 16; ++i)
            QCOMPARE(file.write(block), qint64(block.size()));
    }
    IMHttpRequest *http = IMHttpRequest::instance();
    http->setAddress(QStringLiteral("http://127.0.0.1:%1/up").arg(port), base() + QStringLiteral("/down/ok"));
    QList<FileUpLoadServerResponese> ups;
    const unsigned int id = http->sendUpDatasToServerRequest(
        FileUpLoadServerRequest{13, 5, "6", path.toStdString()},
        [&ups](unsigned int, const FileUpLoadServerResponese &r) { ups << r; });
    QByteArray out;
    // Adds to `out` and searches the whole of it, so a word that comes in two pieces is found and
    // text read for one wait is still there for the next.
    const auto heard = [&](const QByteArray &word) {
        out += keeper.readAllStandardOutput();
        return out.contains(word);
    };
    QVERIFY(QTest::qWaitFor([&] { return heard("MOVING "); }, kEventTimeoutMs));
    // The peer has reported "MOVING " by now, so the body is under way. From here one run ends the
    // transfer from the caller's side, while the other takes the file's content away and leaves
    // the transfer to find out by itself.
    if (cancelled)
        http->cancleReq(id);
    else
        QVERIFY(QFile::resize(path, 0));

    QVERIFY2(QTest::qWaitFor([&] { return heard("\nBODY "); }, kBurstTimeoutMs), out.constData());
    // The 6 skips the newline, "BODY" and the space; what follows up to the next newline is the
    // JSON report.
    const int at = out.indexOf("\nBODY ") + 6;
    const QJsonObject body = QJsonDocument::fromJson(out.mid(at, out.indexOf('\n', at) - at)).object();
    QVERIFY2(!body.isEmpty(), out.constData());
    // The announced length covers the full file and the form around it. This shows that the upload
    // started as a whole one and was cut on its way, not that a short file was announced from the
    // start.
    QVERIFY2(body.value("declared").toInt() > 16 * 1024 * 1024, out.constData());
    QVERIFY2(!body.value("whole").toBool(), out.constData());
    QVERIFY2(!body.value("closing_boundary").toBool(), out.constData());
    QVERIFY(QTest::qWaitFor([&] { return !ups.isEmpty(); }, kEventTimeoutMs));
    QCOMPARE(ups.first().code, -1);
    QVERIFY(ups.first().remotePath.empty());
    QTest::qWait(kQuietMs);
    QCOMPARE(ups.size(), 1);
}

void tst_IMHttpRequest::unInitEndsEveryTransferOnce()
{
    IMHttpRequest::instance()->setStallTimeoutForTest(IMHttpRequest::kStallTimeoutMs);
    QTemporaryDir saveDir;
    QList<FileDownloadFromServerResponese> downs;
    // The same remote path three times: the transfers have to be kept apart by id, not by name.
    for (int i = 0; i < 3; ++i)
        download(QStringLiteral("stall"), FileDownloadFromServerRequest{13, false, "/x/clip.bin", saveDir.path().toStdString()},
                 &downs);
    QCOMPARE(readRecords(m_server, 3).size(), 3);
    IMHttpRequest::instance()->unInit();
    // The answers come from within unInit itself. The instance has to stay usable afterwards, as
    // the later cases send through it again.
    QCOMPARE(downs.size(), 3);
    for (const auto &d : downs)
        QCOMPARE(d.code, -1);
    QTest::qWait(kQuietMs);
    QCOMPARE(downs.size(), 3);
    IMHttpRequest::instance()->setStallTimeoutForTest(kStallMs);
}

void tst_IMHttpRequest::selfSignedServerIsRefused()
{
    const QString key = m_dir.filePath(QStringLiteral("key.pem"));
    const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    // With "-nodes" the key is stored without a passphrase, so the server can load it without
    // asking.
    openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                                              "-subj", "/CN=127.0.0.1", "-days", "2"});
    QVERIFY(openssl.waitForFinished(30000));
    QCOMPARE(openssl.exitCode(), 0);
    QProcess tlsServer;
    const quint16 port = PythonPeer::start(tlsServer, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/chat_file_server.py"),
                                           {"--folder", m_served, "--cert", cert, "--key", key});
    QVERIFY(port != 0);
    const QString tlsBase = QStringLiteral("https://127.0.0.1:%1").arg(port);
    IMHttpRequest::instance()->setAddress(tlsBase + "/up/ok", tlsBase + "/down/ok");
    const QString path = m_dir.filePath(QStringLiteral("tls.wav"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
    }
    QList<FileUpLoadServerResponese> ups;
    IMHttpRequest::instance()->sendUpDatasToServerRequest(
        FileUpLoadServerRequest{12, 5, "6", path.toStdString()},
        [&ups](unsigned int, const FileUpLoadServerResponese &r) { ups << r; });
    QTRY_COMPARE_WITH_TIMEOUT(ups.size(), 1, kEventTimeoutMs);
    QCOMPARE(ups.first().code, -1);
    // The handshake has to fail as a whole, which Qt reports as SslHandshakeFailedError; an HTTP
    // error here would mean that the request had been sent.
    QCOMPARE(QString::fromStdString(ups.first().message),
             QStringLiteral("net error,code: %1").arg(int(QNetworkReply::SslHandshakeFailedError)));
    // The buffer may still hold output of the shared peer. Without this, one of its records could
    // be taken for a post to the TLS server.
    m_pending.clear();
    QVERIFY(readRecords(tlsServer, 1).isEmpty()); // nothing was posted
    PythonPeer::stop(tlsServer);
}

void tst_IMHttpRequest::setAddressNeedsBoth()
{
    IMHttpRequest *http = IMHttpRequest::instance();
    http->setAddress(QStringLiteral("http://127.0.0.1:1/up"), QStringLiteral("http://127.0.0.1:1/down"));
    // One empty address makes the whole call count for nothing. Taking over the other half would
    // send uploads and downloads to different servers.
    http->setAddress(QString(), QStringLiteral("http://elsewhere/down"));
    http->setAddress(QStringLiteral("http://elsewhere/up"), QString());
    QCOMPARE(http->upAddress(), QStringLiteral("http://127.0.0.1:1/up"));
    QCOMPARE(http->downloadAddress(), QStringLiteral("http://127.0.0.1:1/down"));
}

// Runs with a plain QCoreApplication: the event loop is all these cases need, so no display is
// required.
QTEST_GUILESS_MAIN(tst_IMHttpRequest)
#include "tst_imhttprequest.moc"

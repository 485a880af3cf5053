/*
 * Tests the batch downloader against one local server that can hold, delay, cut or refuse answers.
 * The server runs for the whole test program, while every test gets its own temporary folder and
 * builds its own batch. Results come back as signals through the event loop, so spies are
 * connected before requests are added, and the tests poll until the expected number has arrived.
 * Requests carry tags, and the server's log of those tags shows what really started, in which
 * order and how many at once.
 */
#include "batchserver.h"

#include "batchHttpFilesRequest/batchhttpfilesrequest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Upper limit for polling; a condition that comes true ends the wait early.
constexpr int kWaitMs = 15000;
// How long a test watches for something that must not happen, since there is no event to wait for.
constexpr int kQuietMs = 400;
// Size of a held file. The server sends half of it and then waits, so 50000 bytes on disk show
// that a download is in the middle.
constexpr int kHeldSize = 100000;
// Stands for a failure whose exact code is left open. It is also the answer of codeOf() for an id
// without a finish signal.
constexpr int kAnyError = -1000;
// This and the next value share a column with expected file sizes. They are negative because 0 is
// a real size, that of an empty download.
constexpr int kNoFile = -1;
constexpr int kOldFile = -2;

// The bytes the server is expected to send. They run from 0 to 250 and start again, so a lost or
// repeated block shows: 4096 bytes shift the pattern by 80 places, as 4096 = 16 * 251 + 80.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// A file that cannot be opened gives the same empty result as an empty file, so where that
// difference matters the caller checks for existence too.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because the Qt Test macros leave the function with a bare return when they fail.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Ids in the order the finish signals came, which the tests on ordering compare.
QList<int> finishedIds(const QSignalSpy &spy)
{
    QList<int> ids;
    for (const auto &args : spy)
        ids.append(args.at(0).toInt());
    return ids;
}

int codeOf(const QSignalSpy &spy, int id)
{
    for (const auto &args : spy) {
        if (args.at(0).toInt() == id)
            return args.at(1).toInt();
    }
    return kAnyError;
}

// Port 0 lets the system pick a free port. The probe closes when the function returns, so nothing
// listens there and a connection is refused.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class tst_BatchHttpFilesRequest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void downloadsWithProgress_data();
    void downloadsWithProgress();
    void outcomes_data();
    void outcomes();
    void fiveRunAndTheSixthWaits();
    void addedWhileStoppedStartOnePerCall();
    void parallelOneRunsInOrder();
    void neverMoreThanParallelAtOnce();
    void idsCountPerBatch();
    void targetFolder_data();
    void targetFolder();
    void cancelWaiting();
    void cancelRunning_data();
    void cancelRunning();
    void stopRunEndsEverything();
    void afterTaskDecidesTheCode_data();
    void afterTaskDecidesTheCode();
    void beforeTaskShiftsProgress();
    void serverChosenNamesAreIgnored();
    void unwritableTargetIsAnError_data();
    void unwritableTargetIsAnError();
    void destroyingTheBatchStopsItsDownloads();
    void untrustedCertificateIsRefused();

private:
    // Address of a download that stops halfway until release() is called with its tag. This lets a
    // test decide when a download ends instead of relying on timing.
    QString held(const QString &tag) const
    {
        return m_server->url(QStringLiteral("/file?size=%1&hold=1&tag=%2").arg(kHeldSize).arg(tag));
    }
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<BatchServer> m_server;
    // Removes the folder and its contents when it is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_BatchHttpFilesRequest::initTestCase()
{
    // Started once, because launching a Python process for every row would be slow. cleanup()
    // resets its state between tests instead.
    m_server = std::make_unique<BatchServer>();
    QVERIFY(m_server->start());
}

void tst_BatchHttpFilesRequest::cleanupTestCase()
{
    m_server.reset();
}

void tst_BatchHttpFilesRequest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_BatchHttpFilesRequest::cleanup()
{
    // Released helpers go by deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    m_dir.reset();
    // Frees requests a failed test may have left held and empties the log, so the next test counts
    // from zero.
    m_server->reset();
}

void tst_BatchHttpFilesRequest::downloadsWithProgress_data()
{
    QTest::addColumn<QString>("extra");
    QTest::newRow("length known") << QString();
    QTest::newRow("length unknown") << QStringLiteral("&nolength=1");
}

void tst_BatchHttpFilesRequest::downloadsWithProgress()
{
    QFETCH(QString, extra);
    constexpr int kSize = 3 * 1024 * 1024;
    BatchHttpFilesRequest batch;
    QSignalSpy finished(&batch, &BatchHttpFilesRequest::signalFinish);
    QSignalSpy progress(&batch, &BatchHttpFilesRequest::signalProgress);
    // Comes before the request: an entry added to a stopped batch waits, as
    // addedWhileStoppedStartOnePerCall() shows.
    batch.startRun();
    const int id = batch.asyncGet(m_server->url(QStringLiteral("/file?size=%1&tag=big").arg(kSize) + extra),
                                  path(QStringLiteral("big.bin")), {});
    QCOMPARE(id, 1);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
    // The finish signal carries the id and the code; 0 is success.
    QCOMPARE(finished.at(0), (QVariantList{1, 0}));
    QVERIFY(readFile(path(QStringLiteral("big.bin"))) == pattern(kSize));

    // Starting at -1 lets a first value of 0 pass, and makes the final check fail if no progress
    // was reported at all.
    double last = -1;
    for (const auto &args : progress) {
        QCOMPARE(args.at(0).toInt(), id);
        QCOMPARE(args.at(2).toInt(), 0);
        const double value = args.at(1).toDouble();
        QVERIFY(value >= last);
        QVERIFY(value >= 0 && value <= 100);
        // Progress is passed as a double but must hold whole percent values.
        QCOMPARE(value, std::floor(value));
        last = value;
    }
    // Without a length the network layer names the total only at the end.
    QCOMPARE(last, 100.0);
}

void tst_BatchHttpFilesRequest::outcomes_data()
{
    QTest::addColumn<QString>("pathAndQuery");
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("expected");

    QTest::newRow("ok") << "/file?size=1000" << false << 0 << 1000;
    QTest::newRow("ok replaces") << "/file?size=1000" << true << 0 << 1000;
    // The question mark and equals sign are encoded so that size=700 belongs to the address
    // redirected to, not to the redirect request itself.
    QTest::newRow("redirect") << "/redirect?to=/file%3Fsize%3D700" << false << 0 << 700;
    // An error answer removes the file that was there before, unlike the refused connection in the
    // last row, where no answer came and the old file stays.
    QTest::newRow("404") << "/status?code=404" << true << int(QNetworkReply::ContentNotFoundError) << kNoFile;
    QTest::newRow("500") << "/status?code=500" << false << int(QNetworkReply::InternalServerError) << kNoFile;
    QTest::newRow("cut short") << "/cut?size=200000" << true << kAnyError << kNoFile;
    QTest::newRow("empty body replaces old") << "/empty" << true << 0 << 0;
    QTest::newRow("empty body") << "/empty" << false << 0 << 0;
    // Not a path: outcomes() replaces this word with an address on a closed port.
    QTest::newRow("refused") << "refused" << true << int(QNetworkReply::ConnectionRefusedError) << kOldFile;
}

void tst_BatchHttpFilesRequest::outcomes()
{
    QFETCH(QString, pathAndQuery);
    QFETCH(bool, oldFile);
    QFETCH(int, code);
    QFETCH(int, expected);

    const QString target = path(QStringLiteral("target.bin"));
    const QByteArray old("an older file that was there first");
    if (oldFile)
        writeFile(target, old);
    const QString url = pathAndQuery == QLatin1String("refused")
                            ? QStringLiteral("http://127.0.0.1:%1/file").arg(closedPort())
                            : m_server->url(pathAndQuery);

    BatchHttpFilesRequest batch;
    QSignalSpy finished(&batch, &BatchHttpFilesRequest::signalFinish);
    batch.startRun();
    const int id = batch.asyncGet(url, target, {});
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
    const int got = codeOf(finished, id);
    if (code == kAnyError)
        QVERIFY2(got != 0, "a failed download is not reported as success");
    else
        QCOMPARE(got, code);

    // The three cases are no file at all, the old file untouched, and a file of exactly the
    // expected bytes.
    if (expected == kNoFile)
        QVERIFY(!QFileInfo::exists(target));
    else if (expected == kOldFile)
        QCOMPARE(readFile(target), old);
    else {
        // Checked apart from the content, because for size 0 a file that does not exist would read
        // as the right, empty result.
        QVERIFY2(QFileInfo(target).isFile(), "a download that succeeded leaves its file");
        QVERIFY(readFile(target) == pattern(expected));
    }
}

// No limit is set here, so this pins the default of five parallel downloads.
void tst_BatchHttpFilesRequest::fiveRunAndTheSixthWaits()
{
    BatchHttpFilesRequest batch;
    QSignalSpy finished(&batch, &BatchHttpFilesRequest::signalFinish);
    batch.startRun();
    for (int i = 1; i <= 6; ++i)
        QCOMPARE(batch.asyncGet(held(QString::number(i)), path(QStringLiteral("f%1").arg(i)), {}), i);

    QTRY_COMPARE_WITH_TIMEOUT(m_server->started().size(), 5, kWaitMs);
    // Five have started; the pause gives a wrongly started sixth time to show up.
    QTest::qWait(kQuietMs);
    // Requests that run at once reach the server in any order.
    QStringList started = m_server->started();
    started.sort();
    QCOMPARE(started, (QStringList{"1", "2", "3", "4", "5"}));

    // Ending one download frees one place, and the waiting sixth must take it without another call
    // from outside.
    m_server->release(QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
    QCOMPARE(finished.at(0), (QVariantList{1, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->started().size(), 6, kWaitMs);
    QCOMPARE(m_server->started().last(), QStringLiteral("6"));

    m_server->releaseAll();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 6, kWaitMs);
    for (int i = 1; i <= 6; ++i) {
        QCOMPARE(codeOf(finished, i), 0);
        QVERIFY(readFile(path(QStringLiteral("f%1").arg(i))) == pattern(kHeldSize));
    }
}

void tst_BatchHttpFilesRequest::addedWhileStoppedStartOnePerCall()
{
    BatchHttpFilesRequest batch;
    QSignalSpy finished(&batch, &BatchHttpFilesRequest::signalFinish);
    for (int i = 1; i <= 3; ++i)
        batch.asyncGet(held(QString::number(i)), path(QStringLiteral("f%1").arg(i)), {});
    batch.startRun();
    QTest::qWait(kQuietMs);
    QVERIFY2(m_server->started().isEmpty(), "startRun alone starts nothing");

    // A call on a running batch starts one waiting entry, the oldest. That is number 1, not the
    // number 4 just added.
    batch.asyncGet(held(QStringLiteral("4")), path(QStringLiteral("f4")), {});
    QTRY_COMPARE_WITH_TIMEOUT(m_server->started(), QStringList{"1"}, kWaitMs);
    // An unknown id is accepted and returns true, and the call still starts one more waiting
    // entry, here number 2.
    QVERIFY(batch.cancle(999));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->started(), (QStringList{"1", "2"}), kWaitMs);
    QTest::qWait(kQuietMs);
    QCOMPARE(m_server->started().size(), 2);

    // Each end starts the next waiting one.
    m_server->releaseAll();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 4, kWaitMs);
    QCOMPARE(m_server->started().mid(0, 2), (QStringList{"1", "2"}));
    // Sorted because 3 and 4 may be running at the same time and then reach the server in either
    // order.
    QStringList later = m_server->started().mid(2);
    later.sort();
    QCOMPARE(later, (QStringList{"3", "4"}));
}

void tst_BatchHttpFilesRequest::parallelOneRunsInOrder()
{
    BatchHttpFilesRequest batch;
    QSignalSpy finished(&batch, &BatchHttpFilesRequest::signalFinish);
    batch.setParallel(1);
    batch.startRun();
    for (int i = 1; i <= 4; ++i)
        batch.asyncGet(m_server->url(QStringLiteral("/file?size=5000&delay=60&tag=%1").arg(i)),
                       path(QStringLiteral("f%1").arg(i)), {});
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 4, kWaitMs);
    // With one place, the order of adding, of starting and of finishing must all be the same.
    QCOMPARE(finishedIds(finished), (QList<int>{1, 2, 3, 4}));
    QCOMPARE(m_server->started(), (QStringList{"1", "2", "3", "4"}));
    QCOMPARE(m_server->maxActive(), 1);
}

void tst_BatchHttpFilesRequest::neverMoreThanParallelAtOnce()
{
    constexpr int kFiles = 10;
    BatchHttpFilesRequest batch;
    QSignalSpy finished(&batch, &BatchHttpFilesRequest::signalFinish);
    batch.setParallel(3);
    batch.startRun();
    for (int i = 1; i <= kFiles; ++i)
        batch.asyncGet(m_server->url(QStringLiteral("/file?size=20000&delay=150&tag=%1").arg(i)),
                       path(QStringLiteral("f%1").arg(i)), {});
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), kFiles, kWaitMs);
    // Equality tests both sides: 4 would break the limit, and 2 would mean places stay empty while
    // files wait. The 150 ms delay makes the downloads overlap.
    QCOMPARE(m_server->maxActive(), 3);
    for (int i = 1; i <= kFiles; ++i)
        QCOMPARE(codeOf(finished, i), 0);
}

// The batches are never started, so this checks numbering alone. Ids begin at 1 in every batch,
// and a cancelled id is not given out again.
void tst_BatchHttpFilesRequest::idsCountPerBatch()
{
    BatchHttpFilesRequest first;
    QCOMPARE(first.asyncGet(m_server->url("/empty"), path("a"), {}), 1);
    QVERIFY(first.cancle(1));
    QCOMPARE(first.asyncGet(m_server->url("/empty"), path("b"), {}), 2);
    BatchHttpFilesRequest second;
    QCOMPARE(second.asyncGet(m_server->url("/empty"), path("c"), {}), 1);
}

void tst_BatchHttpFilesRequest::targetFolder_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<bool>("creatable");
    QTest::newRow("missing folders") << "a/b/c/file.bin" << true;
    // A folder cannot be created below a plain file, so this path fails before any request is
    // made.
    QTest::newRow("under a plain file") << "plain.txt/sub/file.bin" << false;
}

void tst_BatchHttpFilesRequest::targetFolder()
{
    QFETCH(QString, relativePath);
    QFETCH(bool, creatable);
    writeFile(path(QStringLiteral("plain.txt")), "not a folder");

    BatchHttpFilesRequest batch;
    QSignalSpy finished(&batch, &BatchHttpFilesRequest::signalFinish);
    QSignalSpy progress(&batch, &BatchHttpFilesRequest::signalProgress);
    batch.startRun();
    const QString target = path(relativePath);
    const int id = batch.asyncGet(m_server->url(QStringLiteral("/file?size=1234&tag=t")), target, {});
    if (creatable) {
        QCOMPARE(id, 1);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
        QVERIFY(readFile(target) == pattern(1234));
    } else {
        // A target folder that cannot be made is reported by the return value alone: no signal
        // follows and the server sees no request. The next line pins the value itself, the largest
        // 32-bit signed integer.
        QCOMPARE(id, BatchHttpFilesRequest::kInvalidId);
        QCOMPARE(id, 2147483647);
        QTest::qWait(kQuietMs);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(progress.count(), 0);
        QVERIFY(m_server->started().isEmpty());
        // The failed call used no id.
        QCOMPARE(batch.asyncGet(m_server->url("/empty"), path("x"), {}), 1);
    }
}

void tst_BatchHttpFilesRequest::cancelWaiting()
{
    BatchHttpFilesRequest batch;
    QSignalSpy finished(&batch, &BatchHttpFilesRequest::signalFinish);
    QSignalSpy progress(&batch, &BatchHttpFilesRequest::signalProgress);
    // With one place taken by the first download, the second is sure to be still waiting when it
    // is cancelled.
    batch.setParallel(1);
    batch.startRun();
    const int first = batch.asyncGet(held(QStringLiteral("1")), path(QStringLiteral("f1")), {});
    const int second = batch.asyncGet(held(QStringLiteral("2")), path(QStringLiteral("f2")), {});
    const int third = batch.asyncGet(m_server->url("/file?size=10&tag=3"), path(QStringLiteral("f3")), {});
    QTRY_COMPARE_WITH_TIMEOUT(m_server->started(), QStringList{"1"}, kWaitMs);
    QVERIFY(batch.cancle(second));

    m_server->release(QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kWaitMs);
    QTest::qWait(kQuietMs);
    // A cancelled entry gives no finish signal, so two signals are expected for three calls. The
    // third moves up in its place.
    QCOMPARE(finishedIds(finished), (QList<int>{first, third}));
    for (const auto &args : progress)
        QVERIFY(args.at(0).toInt() != second);
    QCOMPARE(m_server->started(), (QStringList{"1", "3"}));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("f2"))));
}

void tst_BatchHttpFilesRequest::cancelRunning_data()
{
    QTest::addColumn<QString>("pathAndQuery");
    QTest::addColumn<int>("partialSize");
    // The two rows cancel at different points: with 50000 bytes already on disk, and while waiting
    // for an answer that does not come.
    QTest::newRow("half written") << QStringLiteral("/file?size=%1&hold=1&tag=1").arg(kHeldSize) << kHeldSize / 2;
    QTest::newRow("no answer yet") << QStringLiteral("/silent?tag=1") << 0;
}

void tst_BatchHttpFilesRequest::cancelRunning()
{
    QFETCH(QString, pathAndQuery);
    QFETCH(int, partialSize);

    BatchHttpFilesRequest batch;
    QSignalSpy finished(&batch, &BatchHttpFilesRequest::signalFinish);
    // Atomic because the callback runs on a worker thread while the test reads the count from its
    // own.
    std::atomic<int> afterCalls{0};
    BatchAttachInfo info;
    info.afterTask = [&afterCalls](int, int code, BatchProgressReporter) {
        ++afterCalls;
        return code;
    };
    batch.setParallel(1);
    batch.startRun();
    const QString target = path(QStringLiteral("f1"));
    const int id = batch.asyncGet(m_server->url(pathAndQuery), target, info);
    const int next = batch.asyncGet(m_server->url("/file?size=10&tag=2"), path(QStringLiteral("f2")), info);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->started(), QStringList{"1"}, kWaitMs);
    // The server's log only tells that the request arrived. Waiting for the file size makes sure
    // there is a partial file to clean up.
    if (partialSize > 0)
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(target).size(), qint64(partialSize), kWaitMs);

    QVERIFY(batch.cancle(id));
    // The cancelled one gives its place to the next when its end comes through.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
    QCOMPARE(finished.at(0), (QVariantList{next, 0}));
    QTest::qWait(kQuietMs);
    QCOMPARE(finished.count(), 1);
    // Both downloads share the callback, so a count of 1 means it ran for the second and not for
    // the cancelled one.
    QCOMPARE(afterCalls.load(), 1);
    QVERIFY(!QFileInfo::exists(target));
}

void tst_BatchHttpFilesRequest::stopRunEndsEverything()
{
    BatchHttpFilesRequest batch;
    QSignalSpy finished(&batch, &BatchHttpFilesRequest::signalFinish);
    batch.setParallel(3);
    batch.startRun();
    for (int i = 1; i <= 5; ++i)
        batch.asyncGet(held(QString::number(i)), path(QStringLiteral("f%1").arg(i)), {});
    QTRY_COMPARE_WITH_TIMEOUT(m_server->started().size(), 3, kWaitMs);
    // All three running downloads must have written their half, so that stopping really has
    // partial files to remove.
    for (int i = 1; i <= 3; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(path(QStringLiteral("f%1").arg(i))).size(), qint64(kHeldSize / 2), kWaitMs);

    QElapsedTimer timer;
    timer.start();
    batch.stopRun();
    // The held downloads would not end by themselves, so a stop that waited for them would hang;
    // the time limit shows they are cancelled.
    QVERIFY2(timer.elapsed() < 3000, "each thread ends as soon as its download is cancelled");

    QTest::qWait(kQuietMs);
    // Neither the three running nor the two waiting downloads report an end after a stop.
    QCOMPARE(finished.count(), 0);
    for (int i = 1; i <= 5; ++i)
        QVERIFY2(!QFileInfo::exists(path(QStringLiteral("f%1").arg(i))), "no partly written file stays");
    QStringList started = m_server->started();
    started.sort();
    QCOMPARE(started, (QStringList{"1", "2", "3"}));

    // Stopping freed every place: a restarted batch runs new downloads.
    batch.startRun();
    // Numbering goes on after a stop. The waiting entries 4 and 5 must be gone, since a call
    // starts the oldest waiting entry and would otherwise start 4 instead of 6.
    const int id = batch.asyncGet(m_server->url("/file?size=10&tag=6"), path(QStringLiteral("f6")), {});
    QCOMPARE(id, 6);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
    QCOMPARE(finished.at(0), (QVariantList{6, 0}));
}

void tst_BatchHttpFilesRequest::afterTaskDecidesTheCode_data()
{
    QTest::addColumn<QString>("pathAndQuery");
    QTest::addColumn<int>("afterResult");
    QTest::addColumn<int>("networkCode");
    QTest::addColumn<bool>("fileStays");
    // The file follows the network result and the reported code follows the callback: a good
    // download keeps its file even when the callback returns 7.
    QTest::newRow("success turned into 7") << "/file?size=100" << 7 << 0 << true;
    // The reverse case: the callback reports success, but a 404 still leaves no file.
    QTest::newRow("failure turned into 0") << "/status?code=404" << 0 << int(QNetworkReply::ContentNotFoundError)
                                           << false;
    QTest::newRow("success kept") << "/file?size=100" << 0 << 0 << true;
}

void tst_BatchHttpFilesRequest::afterTaskDecidesTheCode()
{
    QFETCH(QString, pathAndQuery);
    QFETCH(int, afterResult);
    QFETCH(int, networkCode);
    QFETCH(bool, fileStays);

    QThread *const testThread = QThread::currentThread();
    std::atomic<int> seenId{0};
    // Starts at -1 because 0 is a code the callback may really see.
    std::atomic<int> seenCode{-1};
    std::atomic<bool> beforeOnWorker{false};
    std::atomic<bool> afterOnWorker{false};
    BatchAttachInfo info;
    info.beforeTask = [&](int, int code, BatchProgressReporter) {
        beforeOnWorker = QThread::currentThread() != testThread && code == 0;
        // This return value must have no effect: 55 appears neither in the code afterTask sees nor
        // in the finish signal.
        return 55;
    };
    info.afterTask = [&](int id, int code, BatchProgressReporter) {
        afterOnWorker = QThread::currentThread() != testThread;
        seenId = id;
        seenCode = code;
        return afterResult;
    };
    // Has to be announced before the download runs. Qt Test also fails the test if the message
    // does not come, so this checks the log line too.
    if (afterResult != 0)
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("afterTask return error %1").arg(afterResult)));

    // Declared after the callback and the variables it refers to, so the batch is destroyed first.
    BatchHttpFilesRequest batch;
    QSignalSpy finished(&batch, &BatchHttpFilesRequest::signalFinish);
    batch.startRun();
    const QString target = path(QStringLiteral("t.bin"));
    const int id = batch.asyncGet(m_server->url(pathAndQuery), target, info);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
    QCOMPARE(finished.at(0), (QVariantList{id, afterResult}));
    QCOMPARE(seenId.load(), id);
    QCOMPARE(seenCode.load(), networkCode);
    QVERIFY(beforeOnWorker.load());
    QVERIFY(afterOnWorker.load());
    QCOMPARE(QFileInfo::exists(target), fileStays);
}

void tst_BatchHttpFilesRequest::beforeTaskShiftsProgress()
{
    constexpr int kSize = 2 * 1024 * 1024;
    BatchAttachInfo info;
    // Reporting 100 before the download moves the download's own 0 to 100 up by that amount, so
    // the values run from 100 to 200.
    info.beforeTask = [](int, int, BatchProgressReporter report) {
        report(100);
        return 0;
    };
    BatchHttpFilesRequest batch;
    QSignalSpy finished(&batch, &BatchHttpFilesRequest::signalFinish);
    QSignalSpy progress(&batch, &BatchHttpFilesRequest::signalProgress);
    batch.startRun();
    batch.asyncGet(m_server->url(QStringLiteral("/file?size=%1").arg(kSize)), path(QStringLiteral("p.bin")), info);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
    // At least two signals are needed, the callback's own 100 and the final 200.
    QVERIFY(progress.count() >= 2);
    QCOMPARE(progress.first().at(1).toDouble(), 100.0);
    for (const auto &args : progress) {
        QVERIFY(args.at(1).toDouble() >= 100.0);
        QVERIFY(args.at(1).toDouble() <= 200.0);
    }
    QCOMPARE(progress.last().at(1).toDouble(), 200.0);
}

void tst_BatchHttpFilesRequest::serverChosenNamesAreIgnored()
{
    const QString folder = path(QStringLiteral("inbox/deeper"));
    const QString target = folder + QStringLiteral("/report.pdf");
    BatchHttpFilesRequest batch;
    QSignalSpy finished(&batch, &BatchHttpFilesRequest::signalFinish);
    batch.startRun();
    // The server proposes a file name of its own, directly here and after a redirect in the next
    // request. The file must still land at the path the caller gave.
    batch.asyncGet(m_server->url(QStringLiteral("/disposition?size=900")), target, {});
    batch.asyncGet(m_server->url(QStringLiteral("/redirect?to=/disposition%3Fsize%3D800")),
                   folder + QStringLiteral("/other.pdf"), {});
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kWaitMs);
    QCOMPARE(codeOf(finished, 1), 0);
    QCOMPARE(codeOf(finished, 2), 0);

    QStringList files;
    // Lists the whole temporary folder, with hidden files and subfolders, so a stray file under
    // any name breaks the comparison.
    QDirIterator it(m_dir->path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(m_dir->path()).relativeFilePath(it.next()));
    files.sort();
    QCOMPARE(files, (QStringList{"inbox/deeper/other.pdf", "inbox/deeper/report.pdf"}));
    QVERIFY(readFile(target) == pattern(900));
    // Looks one level above the temporary folder, which the listing does not cover.
    QVERIFY(!QFileInfo::exists(QFileInfo(m_dir->path()).absolutePath() + QStringLiteral("/escaped.bin")));
}

void tst_BatchHttpFilesRequest::unwritableTargetIsAnError_data()
{
    QTest::addColumn<QString>("pathAndQuery");
    QTest::newRow("data") << QStringLiteral("/file?size=5000");
    // Nothing to write, but what stays at the path is not this download.
    QTest::newRow("empty body") << QStringLiteral("/empty");
}

void tst_BatchHttpFilesRequest::unwritableTargetIsAnError()
{
    QFETCH(QString, pathAndQuery);
    const QString target = path(QStringLiteral("a-folder"));
    // A folder with something in it stands at the target path, so it can neither be opened as a
    // file nor removed like an empty one.
    QVERIFY(QDir().mkpath(target + QStringLiteral("/inside")));
    BatchHttpFilesRequest batch;
    QSignalSpy finished(&batch, &BatchHttpFilesRequest::signalFinish);
    batch.startRun();
    const int id = batch.asyncGet(m_server->url(pathAndQuery), target, {});
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
    // The transfer itself succeeds, so the code must come from writing. The empty body needs this
    // as well, though it has no bytes to write.
    QCOMPARE(finished.at(0), (QVariantList{id, BatchHttpFilesRequest::kFileWriteError}));
    QVERIFY(QFileInfo(target + QStringLiteral("/inside")).isDir());
}

void tst_BatchHttpFilesRequest::destroyingTheBatchStopsItsDownloads()
{
    auto batch = std::make_unique<BatchHttpFilesRequest>();
    batch->startRun();
    batch->asyncGet(held(QStringLiteral("1")), path(QStringLiteral("f1")), {});
    batch->asyncGet(held(QStringLiteral("2")), path(QStringLiteral("f2")), {});
    // The second download is known to be halfway; the first may be at any point, and its file must
    // be gone too.
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(path(QStringLiteral("f2"))).size(), qint64(kHeldSize / 2), kWaitMs);
    // The files are checked right after this without running the event loop, so the destructor
    // itself has to wait until the downloads have ended and cleaned up.
    batch.reset();
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("f1"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("f2"))));
}

void tst_BatchHttpFilesRequest::untrustedCertificateIsRefused()
{
    const QString cert = path(QStringLiteral("cert.pem"));
    const QString key = path(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                   "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    QVERIFY(openssl.waitForFinished(kWaitMs));
    QCOMPARE(openssl.exitCode(), 0);
    // A second server for this test alone; the certificate argument makes its url() build https
    // addresses, and its destructor stops it.
    BatchServer tls;
    QVERIFY(tls.start({QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key}));

    const QString target = path(QStringLiteral("secret.bin"));
    BatchHttpFilesRequest batch;
    QSignalSpy finished(&batch, &BatchHttpFilesRequest::signalFinish);
    batch.startRun();
    const int id = batch.asyncGet(tls.url(QStringLiteral("/file?size=100")), target, {});
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
    // The download must fail during the handshake, before any content is sent, so no file appears
    // either.
    QCOMPARE(finished.at(0), (QVariantList{id, int(QNetworkReply::SslHandshakeFailedError)}));
    QVERIFY(!QFileInfo::exists(target));
}

// No widgets are used, so a core application is enough to give the event loop that delivers the
// signals.
QTEST_GUILESS_MAIN(tst_BatchHttpFilesRequest)
#include "tst_batchhttpfilesrequest.moc"

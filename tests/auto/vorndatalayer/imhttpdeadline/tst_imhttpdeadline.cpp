// A chat download's and a chat upload's overall deadline against a Python
// http.server on 127.0.0.1 that sends its answers at 40 bytes a second:
// inside the progress rule, never a stall, so only the deadline can end it.
#include "imhttprequest/imhttprequest.h"
#include "pythonpeer.h"

#include <QScopeGuard>
#include <QtTest>

namespace {
constexpr int kEventTimeoutMs = 15000;
constexpr int kQuietMs = 600;
constexpr int kSlackMs = 2500;
} // namespace

class tst_IMHttpDeadline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void slowDownloadEndsByItsDeadline_data();
    void slowDownloadEndsByItsDeadline();
    void slowUploadAnswerEndsByItsDeadline_data();
    void slowUploadAnswerEndsByItsDeadline();

private:
    QProcess m_server;
    quint16 m_port = 0;
};

void tst_IMHttpDeadline::initTestCase()
{
    m_port = PythonPeer::start(m_server, QStringLiteral(VORN_SOURCE_DIR
                                                        "/tests/auto/vorndatalayer/imhttpdeadline/slow_file_server.py"));
    QVERIFY(m_port != 0);
}

void tst_IMHttpDeadline::cleanupTestCase()
{
    PythonPeer::stop(m_server);
}

void tst_IMHttpDeadline::slowDownloadEndsByItsDeadline_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<int>("baseMs");
    QTest::addColumn<qint64>("floorBytesPerSecond");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<qint64>("savedBytes"); // -1: a failure
    // 400 bytes take 10 s at 40 B/s; at a floor of 200 B/s they get 2.5 s.
    QTest::newRow("declared size") << QStringLiteral("/len/400") << IMHttpRequest::kMaxDownloadBytes << 500
                                   << qint64(200) << 2500 << qint64(-1);
    QTest::newRow("no declared size: the cap") << QStringLiteral("/nolen") << qint64(400) << 500 << qint64(200)
                                               << 2500 << qint64(-1);
    // 80 bytes take 2 s; at a floor of 10 B/s they get 8.5 s, room enough on
    // a busy machine.
    QTest::newRow("within its deadline") << QStringLiteral("/len/80") << IMHttpRequest::kMaxDownloadBytes << 500
                                         << qint64(10) << 8500 << qint64(80);
}

void tst_IMHttpDeadline::slowDownloadEndsByItsDeadline()
{
    QFETCH(QString, route);
    QFETCH(qint64, cap);
    QFETCH(int, baseMs);
    QFETCH(qint64, floorBytesPerSecond);
    QFETCH(int, deadlineMs);
    QFETCH(qint64, savedBytes);
    IMHttpRequest *http = IMHttpRequest::instance();
    http->setMaxDownloadBytesForTest(cap);
    http->setDeadlineRuleForTest(baseMs, floorBytesPerSecond);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(m_port);
    http->setAddress(base + QStringLiteral("/up"), base + route);

    QTemporaryDir saveDir;
    QVERIFY(saveDir.isValid());
    QList<FileDownloadFromServerResponese> answers;
    qint64 endedAtMs = -1;
    QElapsedTimer clock;
    clock.start();
    const unsigned int id = http->sendDownloadFromServerRequest(
        FileDownloadFromServerRequest{13, false, "/x/clip.mp4", saveDir.path().toStdString()},
        [&](unsigned int, const FileDownloadFromServerResponese &r) {
            answers << r;
            endedAtMs = clock.elapsed();
        });
    // A transfer that outlives a failed check ends here, while what its
    // callback fills still exists.
    const auto endLeftover = qScopeGuard([http, id] { http->cancleReq(id); });
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, kEventTimeoutMs);
    QTest::qWait(kQuietMs);
    QCOMPARE(answers.size(), 1);
    const QStringList left = QDir(saveDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (savedBytes < 0) {
        QCOMPARE(answers.first().code, -1);
        QCOMPARE(answers.first().message, std::string("net error,code: 4"));
        QVERIFY(answers.first().localFile.empty());
        // A coarse timer may fire up to 5 % early (and the clocks round
        // to whole milliseconds apart).
        QVERIFY2(endedAtMs >= deadlineMs - deadlineMs / 20 - 2 && endedAtMs < deadlineMs + kSlackMs,
                 qPrintable(QString::number(endedAtMs)));
        QCOMPARE(left, QStringList()); // the temporary file went as well
    } else {
        QVERIFY2(answers.first().code == 0, answers.first().message.c_str());
        QVERIFY(endedAtMs < deadlineMs);
        QCOMPARE(left, QStringList{QStringLiteral("_x_clip.mp4")});
        QCOMPARE(QFileInfo(saveDir.filePath(left.first())).size(), savedBytes);
    }
}

void tst_IMHttpDeadline::slowUploadAnswerEndsByItsDeadline_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<qint64>("fileBytes");
    QTest::addColumn<int>("baseMs");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<bool>("timedOut");
    // At a floor of 64 KiB/s the answer's allowance (64 KiB) is 1 s. The
    // answer of 400 bytes takes 10 s at 40 B/s.
    QTest::newRow("small file") << QStringLiteral("/len/400") << qint64(100) << 1500 << 2500 << true;
    QTest::newRow("no declared answer size") << QStringLiteral("/nolen") << qint64(100) << 1500 << 2500 << true;
    // 320 KiB more to send give 5 s more.
    QTest::newRow("larger file") << QStringLiteral("/len/400") << qint64(320 * 1024) << 1500 << 7500 << true;
    // 80 bytes take 2 s, well inside 9.5 s: ended by the answer, which is
    // no JSON.
    QTest::newRow("within its deadline") << QStringLiteral("/len/80") << qint64(100) << 8500 << 9500 << false;
}

void tst_IMHttpDeadline::slowUploadAnswerEndsByItsDeadline()
{
    QFETCH(QString, route);
    QFETCH(qint64, fileBytes);
    QFETCH(int, baseMs);
    QFETCH(int, deadlineMs);
    QFETCH(bool, timedOut);
    IMHttpRequest *http = IMHttpRequest::instance();
    http->setDeadlineRuleForTest(baseMs, 64 * 1024);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(m_port);
    http->setAddress(base + route, base + QStringLiteral("/len/1"));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("clip.amr")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(int(fileBytes), 'a')), fileBytes);
    file.close();
    QList<FileUpLoadServerResponese> answers;
    qint64 endedAtMs = -1;
    QElapsedTimer clock;
    clock.start();
    const unsigned int id = http->sendUpDatasToServerRequest(
        FileUpLoadServerRequest{12, 1, "2", file.fileName().toStdString()},
        [&](unsigned int, const FileUpLoadServerResponese &r) {
            answers << r;
            endedAtMs = clock.elapsed();
        });
    const auto endLeftover = qScopeGuard([http, id] { http->cancleReq(id); });
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, kEventTimeoutMs);
    QTest::qWait(kQuietMs);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().code, -1);
    if (timedOut) {
        QCOMPARE(answers.first().message, std::string("net error,code: 4"));
        // A coarse timer may fire up to 5 % early (and the clocks round
        // to whole milliseconds apart).
        QVERIFY2(endedAtMs >= deadlineMs - deadlineMs / 20 - 2 && endedAtMs < deadlineMs + kSlackMs,
                 qPrintable(QString::number(endedAtMs)));
    } else {
        QVERIFY2(answers.first().message.rfind("format json error", 0) == 0, answers.first().message.c_str());
        QVERIFY(endedAtMs < deadlineMs);
    }
}

QTEST_MAIN(tst_IMHttpDeadline)
#include "tst_imhttpdeadline.moc"

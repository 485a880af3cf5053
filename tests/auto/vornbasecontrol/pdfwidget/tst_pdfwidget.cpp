/*
 * Drives a PdfWidget against a Python HTTP server on the loopback address and checks which of its
 * stacked pages shows, how many PDF pages its list holds and which files lie in the download
 * folder. initTestCase() makes the documents to serve, moves the user data into a temporary folder
 * and reads the server's port, from which url() builds addresses. A test that looks for a stored
 * file reads PdfWidget::m_pdfid before the request, because that counter names the file. The
 * server's requests.log tells a test when a request has arrived or been answered.
 */
#include "mupdf/pdflistviewex.h"
#include "mupdf/pdfwidget.h"
#include "pdfpeer.h"
#include "picturecost.h"
#include "pythonpeer.h"
#include "vornuserdatamgr.h"

#include <QCloseEvent>
#include <QDirIterator>
#include <QProcess>
#include <QLabel>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kServerStartMs = 15000;
constexpr int kDownloadWaitMs = 15000;
// Positions in the widget's QStackedWidget, compared with currentIndex(); they must follow the
// order of the pages there.
constexpr int kListPage = 0;
constexpr int kLoadingPage = 1;
constexpr int kFailedPage = 2;
// Far below the 5000 ms delay of the "time-out" row, so that download ends by the timeout and not
// by the late answer.
constexpr int kShortTimeoutMs = 500;

// Pixels of a picture that differ from its top-left corner: an empty page
// has none, text has some.
int markedPixels(const QImage &image)
{
    const QRgb background = image.pixel(0, 0);
    int marked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            marked += image.pixel(x, y) != background ? 1 : 0;
    }
    return marked;
}

// A loopback port on which nothing listens.
quint16 closedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 0;
    // listen() without a port lets the system choose a free one. The number is read before
    // close(), because serverPort() gives 0 once the server no longer listens.
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// A file that cannot be opened reads as empty, so requests() gives an empty list as long as there
// is no log.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots in the order declared, between initTestCase() and
// cleanupTestCase(), and a slot ending in _data fills the rows for the test of that name. The
// tests share one server, one user folder and a running m_pdfid, so none may count on a fixed file
// number or an empty folder.
class tst_PdfWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void downloadsAndShows();
    void secondUrlCancelsFirst();
    void unknownSizeStillOpens();
    void failedDownloadShowsFailure_data();
    void failedDownloadShowsFailure();
    void failureThenSuccess();
    void reportAboveItsLimitFails_data();
    void reportAboveItsLimitFails();
    void hostileUrlStaysInTempFolder_data();
    void hostileUrlStaysInTempFolder();
    void closeDeletesDownloadedFile();
    void setPathOpensWithoutSwitching();

private:
    QString url(const QString &pathAndQuery) const
    {
        // The path goes in last, so a percent sign in it, as in "x.%2F..", is not taken for a
        // place marker.
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(pathAndQuery);
    }
    // Where download number n is stored. The suffix comes from the end of the URL: the tests
    // expect ".pdf" after a plain address and an empty one when a query follows the name.
    QString tempFile(int n, const QString &suffix) const
    {
        return m_users.path() + QStringLiteral("/Vorn/AllUsers/pdf/tmp/%1%2").arg(n).arg(suffix);
    }
    // The first stacked widget found below the widget is used, so a second one added to PdfWidget
    // could change what the page checks look at.
    static QStackedWidget *stack(PdfWidget &widget) { return widget.findChild<QStackedWidget *>(); }
    static QAbstractItemModel *pages(PdfWidget &widget) { return widget.findChild<PdfListViewEx *>()->model(); }
    QStringList requests() const;

    // Holds the documents to serve and the requests.log that requests() reads.
    QTemporaryDir m_served;
    QTemporaryDir m_users;
    QProcess m_server;
    quint16 m_port = 0;
};

void tst_PdfWidget::initTestCase()
{
    QVERIFY(m_served.isValid() && m_users.isValid());
    // One "width,height" pair per page, separated by colons. Three pages against six let
    // rowCount() alone tell which document is open.
    QVERIFY(PdfPeer::makePages(m_served.filePath("three.pdf"), "200,100:200,100:200,100"));
    QVERIFY(PdfPeer::makePages(m_served.filePath("six.pdf"), "120,80:120,80:120,80:120,80:120,80:120,80"));
    // Plain text under a .pdf name: the download succeeds and only the opening fails.
    QFile text(m_served.filePath("notes.pdf"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("this is not a PDF document\n");
    text.close();

    // Root name and base folder form the start of the path in tempFile(). The check below stops
    // the run before a download could write outside the temporary folder.
    VornUserDataMgr::getInstance()->setRootName(QStringLiteral("Vorn"));
    VornUserDataMgr::getInstance()->setBaseDir(m_users.path());
    QVERIFY(VornUserDataMgr::getInstance()->getAllUsersDir().startsWith(m_users.path()));

    // The server's error output goes to the test's own, while its standard output stays apart for
    // the port line.
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(VORN_SOURCE_DIR "/tests/peers/pdf_http_server.py"), m_served.path()});
    QVERIFY(m_server.waitForStarted(kServerStartMs));
    QByteArray line;
    QElapsedTimer timer;
    timer.start();
    // The port line may come in pieces, so output is collected until a line end is seen or the
    // start time has run out.
    while (!line.contains('\n') && timer.elapsed() < kServerStartMs) {
        m_server.waitForReadyRead(500);
        line += m_server.readAllStandardOutput();
    }
    QVERIFY2(line.startsWith("PORT "), line.constData());
    // Skips the five characters of "PORT ", so "PORT 40123" gives 40123. Text that is no number
    // gives 0, which the next check catches.
    m_port = quint16(line.mid(5).trimmed().toUInt());
    QVERIFY(m_port != 0);
}

void tst_PdfWidget::cleanupTestCase()
{
    // Closing the channel gives the server end-of-file on its input. If it still runs after three
    // seconds it is killed.
    m_server.closeWriteChannel();
    if (!m_server.waitForFinished(3000)) {
        m_server.kill();
        m_server.waitForFinished(3000);
    }
}

// The log is read anew on each call, so the QTRY macros see lines added while they wait. A line is
// the requested path with its query, or the same text after "answered ".
QStringList tst_PdfWidget::requests() const
{
    return QString::fromUtf8(readAll(m_served.filePath("requests.log"))).split('\n', Qt::SkipEmptyParts);
}

// The last check expects the page of 200 by 100 as a picture of 300 by 150, one and a half times
// its size.
void tst_PdfWidget::downloadsAndShows()
{
    PdfWidget widget;
    QCOMPARE(stack(widget)->currentIndex(), kListPage);
    QCOMPARE(stack(widget)->count(), 3);

    // The counter holds the number the next download will get. setUrl() raises it at once, so this
    // download is n and the one after it n + 1.
    const int n = PdfWidget::m_pdfid;
    widget.setUrl(url("three.pdf"));
    QCOMPARE(PdfWidget::m_pdfid, n + 1);
    QCOMPARE(stack(widget)->currentIndex(), kLoadingPage);
    QCOMPARE(pages(widget)->rowCount(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(pages(widget)->rowCount(), 3, kDownloadWaitMs);
    QCOMPARE(stack(widget)->currentIndex(), kListPage);
    QCOMPARE(readAll(tempFile(n, ".pdf")), readAll(m_served.filePath("three.pdf")));
    // The page itself comes from the drawing thread.
    QTRY_COMPARE(pages(widget)->index(0, 0).data(Qt::UserRole).value<QImage>().size(), QSize(300, 150));
}

void tst_PdfWidget::secondUrlCancelsFirst()
{
    PdfWidget widget;
    const int n = PdfWidget::m_pdfid;
    widget.setUrl(url("three.pdf?delay_ms=1500&tag=first"));
    // Waits until the server has the first request, so that the second address replaces a running
    // download and not one still unsent.
    QTRY_VERIFY_WITH_TIMEOUT(requests().contains("/three.pdf?delay_ms=1500&tag=first"), kDownloadWaitMs);
    widget.setUrl(url("six.pdf?tag=second"));
    QCOMPARE(PdfWidget::m_pdfid, n + 2);

    QTRY_COMPARE_WITH_TIMEOUT(pages(widget)->rowCount(), 6, kDownloadWaitMs);
    QVERIFY(QFileInfo::exists(tempFile(n + 1, QString())));
    // The cancelled reply never lands, not even after the server answers it
    // (the pause is for what must not come).
    QTRY_VERIFY_WITH_TIMEOUT(requests().contains("answered /three.pdf?delay_ms=1500&tag=first"), kDownloadWaitMs);
    QTest::qWait(300);
    QCOMPARE(pages(widget)->rowCount(), 6);
    QVERIFY(!QFileInfo::exists(tempFile(n, QString())));

    // A file that exists is deleted by the next request.
    widget.setUrl(url("three.pdf"));
    // Checked with no wait in between: the old file must be gone by the time setUrl() returns.
    QVERIFY(!QFileInfo::exists(tempFile(n + 1, QString())));
    QTRY_COMPARE_WITH_TIMEOUT(pages(widget)->rowCount(), 3, kDownloadWaitMs);
    QVERIFY(QFileInfo::exists(tempFile(n + 2, ".pdf")));
}

void tst_PdfWidget::unknownSizeStillOpens()
{
    // Without a length the list is still opened when the reply ends; Qt's
    // last progress report then gives the received size as the total.
    PdfWidget widget;
    const int n = PdfWidget::m_pdfid;
    widget.setUrl(url("three.pdf?chunked=1"));
    QTRY_COMPARE_WITH_TIMEOUT(pages(widget)->rowCount(), 3, kDownloadWaitMs);
    QCOMPARE(readAll(tempFile(n, QString())), readAll(m_served.filePath("three.pdf")));
    QCOMPARE(stack(widget)->currentIndex(), kListPage);
}

void tst_PdfWidget::failedDownloadShowsFailure_data()
{
    QTest::addColumn<QString>("address");
    // Whether a stored file is expected after the failure. That is so just for the body that
    // arrived whole but is no PDF.
    QTest::addColumn<bool>("written");

    // Empty addresses name the test server; "refused" gets a closed port.
    QTest::newRow("not found") << "absent.pdf" << false;
    QTest::newRow("refused") << "" << false;
    QTest::newRow("time-out") << "three.pdf?delay_ms=5000" << false;
    QTest::newRow("not a pdf") << "notes.pdf" << true;
}

void tst_PdfWidget::failedDownloadShowsFailure()
{
    QFETCH(QString, address);
    QFETCH(bool, written);

    PdfWidget widget;
    widget.resize(400, 300);
    widget.show();
    widget.setDownloadTimeout(kShortTimeoutMs);
    const int n = PdfWidget::m_pdfid;
    const QString target = address.isEmpty()
        ? QStringLiteral("http://127.0.0.1:%1/three.pdf").arg(closedPort())
        : url(address);
    widget.setUrl(target);
    QCOMPARE(stack(widget)->currentIndex(), kLoadingPage);
    // Kept for the comparison at the end, which shows that the picture really changed from the
    // loading page.
    const QImage loading = widget.grab().toImage();

    // Well before the delayed answer would arrive.
    QTRY_COMPARE_WITH_TIMEOUT(stack(widget)->currentIndex(), kFailedPage, 4000);
    QCOMPARE(pages(widget)->rowCount(), 0);
    QCOMPARE(QFileInfo::exists(tempFile(n, ".pdf")), written);

    // The failure is on screen: a visible label with text, drawn over what
    // the loading page showed.
    auto *failed = qobject_cast<QLabel *>(stack(widget)->currentWidget());
    QVERIFY(failed);
    QVERIFY(failed->isVisible());
    QVERIFY(!failed->text().isEmpty());
    const QImage shown = widget.grab().toImage();
    // A page of a single colour would count 0 here.
    QVERIFY(markedPixels(shown) > 20);
    QVERIFY(shown != loading);
}

void tst_PdfWidget::reportAboveItsLimitFails_data()
{
    // The size is either announced in advance or can be learnt just from the bytes that arrive;
    // the limit has to hold both ways.
    QTest::addColumn<bool>("declared");
    QTest::newRow("declared length") << true;
    QTest::newRow("chunked") << false;
}

// A server that answers a gigabyte for a report: the download fails at the
// report's limit, nothing is written, and memory stays near that limit.
void tst_PdfWidget::reportAboveItsLimitFails()
{
    QFETCH(bool, declared);
    QProcess flood;
    const quint16 port = PythonPeer::start(flood, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/flood_http_server.py"));
    QVERIFY(port != 0);

    PdfWidget widget;
    widget.resize(400, 300);
    widget.show();
    const int n = PdfWidget::m_pdfid;
    // Measures the memory growth while the download runs. The bound checked at the end is 6 *
    // 65536 + 65536 = 458752 KiB, or 448 MiB, against 1048576 KiB for the whole body.
    const PictureCost::Cost cost = PictureCost::measure([&] {
        widget.setUrl(QStringLiteral("http://127.0.0.1:%1/flood?size=%2&length=%3")
                          .arg(port)
                          .arg(qint64(1) << 30)
                          .arg(declared ? 1 : 0));
        QTRY_COMPARE_WITH_TIMEOUT(stack(widget)->currentIndex(), kFailedPage, kDownloadWaitMs);
    });
    // The server is stopped before the checks, since a failed check leaves the test at once.
    PythonPeer::stop(flood);
    qInfo("report of a gigabyte: peak grew %lld KiB in %lld ms", cost.peakGrowthKiB, cost.elapsedMs);
    // Repeats the check from the lambda: there a failed macro returns from the lambda alone, and
    // the test would go on.
    QCOMPARE(stack(widget)->currentIndex(), kFailedPage);
    QCOMPARE(pages(widget)->rowCount(), 0);
    QVERIFY(!QFileInfo::exists(tempFile(n, ".pdf")));
    // The report's limit is 64 MiB. A body without a length grows by
    // doubling, and under the sanitizers its earlier copies stay resident a
    // while (their quarantine); the gigabyte itself would be far above.
    QVERIFY2(cost.peakGrowthKiB < 6 * 64 * 1024 + 64 * 1024, QByteArray::number(cost.peakGrowthKiB));
}

void tst_PdfWidget::failureThenSuccess()
{
    PdfWidget widget;
    widget.setUrl(url("absent.pdf"));
    QTRY_COMPARE_WITH_TIMEOUT(stack(widget)->currentIndex(), kFailedPage, kDownloadWaitMs);

    widget.setUrl(url("three.pdf"));
    // Read straight after setUrl(), so the failure page must give way before any answer comes.
    QCOMPARE(stack(widget)->currentIndex(), kLoadingPage);
    QTRY_COMPARE_WITH_TIMEOUT(pages(widget)->rowCount(), 3, kDownloadWaitMs);
    QCOMPARE(stack(widget)->currentIndex(), kListPage);

    widget.setUrl(url("absent.pdf"));
    QTRY_COMPARE_WITH_TIMEOUT(stack(widget)->currentIndex(), kFailedPage, kDownloadWaitMs);
    // A local file opened after a failure is shown, not hidden behind it.
    widget.setPath(m_served.filePath("six.pdf"));
    QCOMPARE(stack(widget)->currentIndex(), kListPage);
    QTRY_COMPARE(pages(widget)->rowCount(), 6);
    QCOMPARE(stack(widget)->currentIndex(), kListPage);
}

void tst_PdfWidget::hostileUrlStaysInTempFolder_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("parent steps") << "?name=a./../../../../escape";
    // %2F is an encoded slash, so these steps form a path only once the query is decoded.
    QTest::newRow("encoded steps") << "?name=x.%2F..%2F..%2Fescape";
    QTest::newRow("folder in suffix") << "?name=x.d/sub";
    // The empty query makes the test ask for "three.pdf/", where a slash stands behind the last
    // dot.
    QTest::newRow("no dot") << "";
}

void tst_PdfWidget::hostileUrlStaysInTempFolder()
{
    QFETCH(QString, query);

    PdfWidget widget;
    const int n = PdfWidget::m_pdfid;
    // The host's dots make even a plain URL's suffix a path.
    const QString address = query.isEmpty() ? url("three.pdf/") : url("three.pdf" + query);
    widget.setUrl(address);
    if (!query.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(pages(widget)->rowCount(), 3, kDownloadWaitMs);
    else { // nothing opens: the pause after the answer is for what must not land
        QTRY_VERIFY_WITH_TIMEOUT(requests().contains("answered /three.pdf/"), kDownloadWaitMs);
        QTest::qWait(300);
    }

    // absolutePath() drops the file name and leaves the download folder. The walk covers the whole
    // user folder, files of earlier tests included: no name may contain "escape", and what lies
    // directly in the download folder must be a file, since a folder there would mean that a slash
    // from the URL had split the name.
    const QString tmp = QFileInfo(tempFile(0, QString())).absolutePath();
    QDirIterator it(m_users.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        QVERIFY2(!entry.fileName().contains("escape"), qPrintable(entry.filePath()));
        if (entry.absolutePath() == tmp)
            QVERIFY2(entry.isFile(), qPrintable(entry.filePath()));
    }
    if (!query.isEmpty())
        QVERIFY(QFileInfo::exists(tempFile(n, QString())));
}

void tst_PdfWidget::closeDeletesDownloadedFile()
{
    PdfWidget widget;
    const int n = PdfWidget::m_pdfid;
    widget.setUrl(url("three.pdf"));
    QTRY_COMPARE_WITH_TIMEOUT(pages(widget)->rowCount(), 3, kDownloadWaitMs);
    QVERIFY(QFileInfo::exists(tempFile(n, ".pdf")));

    widget.show();
    // The list and the file are checked while the widget still exists, so it is closing that
    // clears them and not the destructor.
    QVERIFY(widget.close());
    QCOMPARE(pages(widget)->rowCount(), 0);
    QVERIFY(!QFileInfo::exists(tempFile(n, ".pdf")));
}

// setPath() fills the list but leaves the loading page in front while a download runs, and an
// empty path clears the list. The download is not cancelled: its three pages replace the six of
// the local file at the end.
void tst_PdfWidget::setPathOpensWithoutSwitching()
{
    PdfWidget widget;
    widget.setPath(m_served.filePath("six.pdf"));
    QTRY_COMPARE(pages(widget)->rowCount(), 6);
    QCOMPARE(stack(widget)->currentIndex(), kListPage);

    widget.setPath(QString());
    QCOMPARE(pages(widget)->rowCount(), 0);

    widget.setUrl(url("three.pdf?delay_ms=300"));
    QCOMPARE(stack(widget)->currentIndex(), kLoadingPage);
    widget.setPath(m_served.filePath("six.pdf"));
    QCOMPARE(stack(widget)->currentIndex(), kLoadingPage);
    QTRY_COMPARE(pages(widget)->rowCount(), 6);
    QCOMPARE(stack(widget)->currentIndex(), kLoadingPage);
    QTRY_COMPARE_WITH_TIMEOUT(pages(widget)->rowCount(), 3, kDownloadWaitMs);
}

// Supplies main() with the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(tst_PdfWidget)
#include "tst_pdfwidget.moc"

#include "mupdf/pdfparsingex.h"
#include "crowdedprocessor.h"
#include "messagecollector.h"
#include "pdfpeer.h"
#include "picturecost.h"
#include "threadtime.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int kZoomDpi = 108; // 1.5 times 72 points per inch
constexpr int kChannelTolerance = 24;
constexpr double kMaxDifferingShare = 0.01;
// How long a test waits for a page to arrive, by the wall clock: far beyond
// any bound the test checks, which count CPU time.
constexpr int kAnswerWaitMs = 60000;
// No page holds the thread that asks for it longer than this.
constexpr qint64 kMaxAskingThreadNs = 200LL * 1000 * 1000;
constexpr qint64 kNsPerMs = 1000 * 1000;

// Resets the kernel's peak resident mark (VmHWM), so that the peak read
// afterwards is the one of the work in between.
bool resetPeakMark()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (!refs.open(QIODevice::WriteOnly))
        return false;
    refs.write("5");
    refs.close();
    return true;
}

bool logged(const QString &start)
{
    for (const QString &message : MessageCollector::all()) {
        if (message.startsWith(start))
            return true;
    }
    return false;
}

// Page n as the renderer answers it: null when it was refused, or when no
// answer came (which the caller's other checks then report).
QImage drawnPage(PdfParsingEx &parser, int n)
{
    QSignalSpy answers(&parser, &PdfParsingEx::pageReady);
    parser.requestPages({n});
    for (int seen = 0;;) {
        for (; seen < answers.size(); ++seen) {
            if (answers.at(seen).at(0).toInt() == n)
                return answers.at(seen).at(1).value<QImage>();
        }
        if (!answers.wait(kAnswerWaitMs))
            return {};
    }
}

// Opens path and waits until the drawing thread has opened it.
bool openedFile(PdfParsingEx &parser, const QString &path)
{
    QSignalSpy opened(&parser, &PdfParsingEx::opened);
    parser.open(path);
    return opened.wait(kAnswerWaitMs) && opened.size() == 1 && opened.at(0).at(0).toInt() == parser.pageCount();
}

// The program's PDF drawing thread (started by the first document opened).
QString drawingThread()
{
    return ThreadTime::threadNamed("pdf-draw");
}

} // namespace

class tst_PdfParsingEx : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void matchesPoppler_data();
    void matchesPoppler();
    void unreadableFiles_data();
    void unreadableFiles();
    void outOfRangeKeepsDocument_data();
    void outOfRangeKeepsDocument();
    void cacheHoldsLastPageOnly();
    void brokenPageOnlyThatPage_data();
    void brokenPageOnlyThatPage();
    void unusablePageSize_data();
    void unusablePageSize();
    void hugePageDrawnWholeAndSmaller();
    void pageCostBounded_data();
    void pageCostBounded();
    void dashedLinesDrawn_data();
    void dashedLinesDrawn();
    void pageTimeIsCpuTime();
    void pageOutOfTimeTwiceWaitsForReopen();
    void openBounded_data();
    void openBounded();
    void exitDoesNotWaitForDrawing();
    void reopenAndClose();
    void nonLatinPath();
    void ownerPasswordOnly();

private:
    QString file(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

void tst_PdfParsingEx::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(PdfPeer::makePages(file("three.pdf"), "200,100:300,150:100,100"));
    QVERIFY(PdfPeer::makePages(file("six.pdf"), "120,80:120,80:120,80:120,80:120,80:120,80"));
    MessageCollector::install();
}

void tst_PdfParsingEx::init()
{
    MessageCollector::clear();
}

void tst_PdfParsingEx::cleanupTestCase()
{
    MessageCollector::uninstall();
}

void tst_PdfParsingEx::matchesPoppler_data()
{
    QTest::addColumn<QString>("sizes");
    QTest::addColumn<QList<QSize>>("pixels");

    QTest::newRow("one page") << "200,100" << QList<QSize>{{300, 150}};
    QTest::newRow("mixed sizes") << "200,100:300,150:100,100" << QList<QSize>{{300, 150}, {450, 225}, {150, 150}};
    QTest::newRow("tall page") << "400,842" << QList<QSize>{{600, 1263}};
}

void tst_PdfParsingEx::matchesPoppler()
{
    QFETCH(QString, sizes);
    QFETCH(QList<QSize>, pixels);

    const QString path = file(QStringLiteral("match-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(PdfPeer::makePages(path, sizes));

    PdfParsingEx parser;
    QVERIFY(openedFile(parser, path));
    QCOMPARE(parser.pageCount(), pixels.size());
    QCOMPARE(parser.pageSize(), pixels.first());
    QVERIFY(logged("page_count: "));

    for (int n = 0; n < pixels.size(); ++n) {
        const QImage page = drawnPage(parser, n);
        QCOMPARE(page.format(), QImage::Format_RGB32);
        QCOMPARE(page.size(), pixels.at(n));
        const QImage reference = PdfPeer::popplerPage(path, n, kZoomDpi, m_dir.path());
        QVERIFY2(!reference.isNull(), "pdftoppm failed");
        const double share = PdfPeer::differingShare(page, reference, kChannelTolerance);
        QVERIFY2(share < kMaxDifferingShare, qPrintable(QStringLiteral("page %1 differs in %2 of its pixels")
                                                            .arg(n)
                                                            .arg(share)));
        // The comparison itself tells pictures apart.
        QVERIFY(PdfPeer::differingShare(page, reference.mirrored(true, false), kChannelTolerance) > 0.02);
        // Opaque white background, as a viewer shows paper.
        QCOMPARE(page.pixelColor(page.width() - 1, page.height() - 1), QColor(Qt::white));
        // The fourth byte of every pixel, which RGB32 requires to be 0xff.
        bool opaque = true;
        for (int y = 0; y < page.height() && opaque; ++y) {
            const uchar *line = page.constScanLine(y);
            for (int x = 0; x < page.width() && opaque; ++x)
                opaque = line[x * 4 + 3] == 0xff;
        }
        QVERIFY(opaque);
    }
}

void tst_PdfParsingEx::unreadableFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    QFile valid(file("three.pdf"));
    QVERIFY(valid.open(QIODevice::ReadOnly));
    const QByteArray pdf = valid.readAll();

    QTest::newRow("missing") << "missing.pdf" << QByteArray() << "cannot open document:";
    QTest::newRow("empty") << "empty.pdf" << QByteArray("") << "cannot ";
    QTest::newRow("text") << "text.pdf" << QByteArray("hello, this is no PDF\n") << "cannot ";
    QTest::newRow("binary") << "binary.pdf" << QByteArray(4096, '\xA5') << "cannot ";
    QTest::newRow("header only") << "header.pdf" << pdf.left(9) << "cannot ";
}

void tst_PdfParsingEx::unreadableFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    const QString path = file(name);
    if (QTest::currentDataTag() != QByteArray("missing")) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }

    PdfParsingEx parser;
    QVERIFY(openedFile(parser, path));
    QCOMPARE(parser.pageCount(), 0);
    QVERIFY(!parser.pageSize().isValid());
    QVERIFY(drawnPage(parser, 0).isNull());
    QVERIFY2(logged(message), qPrintable(MessageCollector::all().join('\n')));
}

void tst_PdfParsingEx::outOfRangeKeepsDocument_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("negative") << -1;
    QTest::newRow("count") << 3;
    QTest::newRow("beyond") << 1000;
}

void tst_PdfParsingEx::outOfRangeKeepsDocument()
{
    QFETCH(int, page);
    PdfParsingEx parser;
    QVERIFY(openedFile(parser, file("three.pdf")));
    MessageCollector::clear();
    QVERIFY(drawnPage(parser, page).isNull());
    QVERIFY(MessageCollector::all().isEmpty());
    QCOMPARE(parser.pageCount(), 3);
    QCOMPARE(drawnPage(parser, 2).size(), QSize(150, 150));
}

void tst_PdfParsingEx::cacheHoldsLastPageOnly()
{
    PdfParsingEx parser;
    QVERIFY(openedFile(parser, file("six.pdf")));

    // A cached answer shares the stored image; a fresh render is a new one.
    const QImage first = drawnPage(parser, 3);
    const QImage again = drawnPage(parser, 3);
    QVERIFY(!first.isNull());
    QCOMPARE(again.cacheKey(), first.cacheKey());

    const QImage other = drawnPage(parser, 4);
    const QImage back = drawnPage(parser, 3);
    QVERIFY(other.cacheKey() != first.cacheKey());
    QVERIFY(back.cacheKey() != first.cacheKey());
    QCOMPARE(back, first);
}

void tst_PdfParsingEx::brokenPageOnlyThatPage_data()
{
    QTest::addColumn<int>("broken");
    QTest::addColumn<QSize>("pageSize");
    QTest::addColumn<int>("pageCount");

    // A broken first page lends the rows the size of the next one; a broken
    // last page holds no page, so the document ends before it.
    QTest::newRow("first") << 0 << QSize(450, 225) << 5;
    QTest::newRow("middle") << 2 << QSize(300, 150) << 5;
    QTest::newRow("last") << 4 << QSize(300, 150) << 4;
}

void tst_PdfParsingEx::brokenPageOnlyThatPage()
{
    QFETCH(int, broken);
    QFETCH(QSize, pageSize);
    QFETCH(int, pageCount);

    // The same pages twice: intact for pdftoppm, and with one page broken.
    const QString sizes = QStringLiteral("200,100:300,150:120,80:100,100:200,100");
    const QString intact = file(QStringLiteral("intact-%1.pdf").arg(broken));
    const QString path = file(QStringLiteral("broken-%1.pdf").arg(broken));
    QVERIFY(PdfPeer::makePages(intact, sizes));
    QVERIFY(PdfPeer::makeBrokenPage(path, sizes, broken));

    PdfParsingEx parser;
    QVERIFY(openedFile(parser, path));
    QCOMPARE(parser.pageCount(), pageCount);
    QCOMPARE(parser.pageSize(), pageSize);

    MessageCollector::clear();
    QVERIFY(drawnPage(parser, broken).isNull());
    if (broken < pageCount)
        QVERIFY2(logged("cannot render page: %s\n"), qPrintable(MessageCollector::all().join('\n')));
    QCOMPARE(parser.pageCount(), pageCount);

    // Every other page still renders, before and after the broken one, and
    // matches pdftoppm's picture of the intact document.
    for (int n = 0; n < 5; ++n) {
        if (n == broken)
            continue;
        const QImage page = drawnPage(parser, n);
        QVERIFY2(!page.isNull(), qPrintable(QStringLiteral("page %1").arg(n)));
        const QImage reference = PdfPeer::popplerPage(intact, n, kZoomDpi, m_dir.path());
        QVERIFY2(!reference.isNull(), "pdftoppm failed");
        QVERIFY2(PdfPeer::differingShare(page, reference, kChannelTolerance) < kMaxDifferingShare,
                 qPrintable(QStringLiteral("page %1").arg(n)));
    }
    QVERIFY(drawnPage(parser, broken).isNull());
    QVERIFY(!drawnPage(parser, (broken + 1) % 5).isNull());
}

void tst_PdfParsingEx::unusablePageSize_data()
{
    QTest::addColumn<QString>("middle");

    // 21.6 million pixels wide, and far beyond what an int holds.
    QTest::newRow("gigantic") << "14400000,100";
    QTest::newRow("beyond int") << "9000000000,9000000000";
}

void tst_PdfParsingEx::unusablePageSize()
{
    QFETCH(QString, middle);

    const QString path = file(QStringLiteral("unusable-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(PdfPeer::makePages(path, "200,100:" + middle + ":100,100"));

    PdfParsingEx parser;
    QVERIFY(openedFile(parser, path));
    QCOMPARE(parser.pageCount(), 3);
    QCOMPARE(parser.pageSize(), QSize(300, 150));
    QVERIFY(drawnPage(parser, 1).isNull());
    QCOMPARE(drawnPage(parser, 0).size(), QSize(300, 150));
    QCOMPARE(drawnPage(parser, 2).size(), QSize(150, 150));
}

// A few hundred bytes may declare a page of 16350 x 16350 pixels at the
// open zoom (a gigabyte of image): it is drawn whole at a smaller zoom, as
// poppler draws the same page at that size, for a fraction of the memory.
void tst_PdfParsingEx::hugePageDrawnWholeAndSmaller()
{
    const QString path = file(QStringLiteral("hugepage.pdf"));
    QVERIFY(PdfPeer::makePages(path, "595,842:10900,10900"));
    QVERIFY(QFileInfo(path).size() < 4096);

    PdfParsingEx parser;
    QVERIFY(openedFile(parser, path));
    QCOMPARE(parser.pageCount(), 2);
    QCOMPARE(drawnPage(parser, 0).size(), QSize(893, 1263)); // an A4 page as it always was

    QVERIFY(resetPeakMark());
    const qint64 before = PictureCost::statusKiB("VmRSS:");
    const QImage page = drawnPage(parser, 1);
    const qint64 growthKiB = PictureCost::statusKiB("VmHWM:") - before;
    qInfo("huge page: %dx%d, peak grew %lld KiB", page.width(), page.height(), growthKiB);

    QVERIFY(!page.isNull());
    QVERIFY(qint64(page.width()) * page.height() <= 8LL * 1024 * 1024);
    QVERIFY(page.width() > 2000);
    QVERIFY(qAbs(page.width() - page.height()) <= 1); // the whole square page
    // The page image itself (32 MiB at most) and MuPDF's work around it.
    QVERIFY2(growthKiB < 128 * 1024, QByteArray::number(growthKiB));

    const QString prefix = file(QStringLiteral("hugeref"));
    QVERIFY(PdfPeer::run(QStringLiteral("/usr/bin/pdftoppm"),
                         {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"), QStringLiteral("2"),
                          QStringLiteral("-scale-to-x"), QString::number(page.width()), QStringLiteral("-scale-to-y"),
                          QString::number(page.height()), QStringLiteral("-singlefile"), QStringLiteral("-png"), path,
                          prefix}));
    const QImage reference = QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGBA8888);
    QVERIFY2(PdfPeer::differingShare(page, reference, kChannelTolerance) < kMaxDifferingShare,
             QByteArray::number(PdfPeer::differingShare(page, reference, kChannelTolerance)));
}

void tst_PdfParsingEx::pageCostBounded_data()
{
    QTest::addColumn<QStringList>("maker");
    QTest::addColumn<bool>("drawn");
    // The drawing thread's CPU time for the page, from the ask to the answer.
    QTest::addColumn<int>("mostCpuMs");
    QTest::addColumn<bool>("memoryCounted");
    // Refused for its time, the page is drawn again when asked again; one
    // refused for what it draws is answered at once.
    QTest::addColumn<bool>("drawnAgain");
    // A JBIG2 image is decoded whole whatever size it is drawn at: 65535 x
    // 65535 pixels, half a gigabyte at one bit a pixel, in 9 KB of file.
    QTest::newRow("JBIG2 image of 65535 x 65535") << QStringList{"jbig2", "65535", "65535"} << false << 500 << true
                                                  << false;
    QTest::newRow("JBIG2 image of 800 x 800") << QStringList{"jbig2", "800", "800"} << true << 500 << true << false;
    // Forms within forms: ten million squares, tens of seconds of drawing.
    // Refused once the page has drawn for a second. Their memory is not
    // counted: under the sanitizers the blocks MuPDF frees for each shape
    // are held in quarantine, hundreds of megabytes of it.
    QTest::newRow("ten million shapes") << QStringList{"slowpage", "7", "10"} << false << 2000 << false << true;
    QTest::newRow("a thousand shapes") << QStringList{"slowpage", "3", "10"} << true << 500 << true << false;
    // One "sh" each, which MuPDF paints to its end once begun: tens of
    // seconds for a few kilobytes.
    QTest::newRow("mesh of 40,000 triangles") << QStringList{"mesh", "4", "40000"} << false << 2000 << true
                                              << false;
    QTest::newRow("mesh of 20,000 Coons patches") << QStringList{"mesh", "6", "20000"} << false << 2000 << true
                                                  << false;
    QTest::newRow("mesh of 100 triangles") << QStringList{"mesh", "4", "100"} << true << 500 << true << false;
    QTest::newRow("mesh of 20 Coons patches") << QStringList{"mesh", "6", "20"} << true << 500 << true << false;
    // A Type 3 glyph is drawn from its own content, which the page's
    // commands only name.
    QTest::newRow("Type 3 glyph with a mesh of 40,000 triangles") << QStringList{"type3mesh", "4", "40000"} << false
                                                                  << 2000 << true << false;
    QTest::newRow("Type 3 text of 100 glyphs with a mesh of 700 triangles")
        << QStringList{"type3mesh", "4", "700", "100"} << false << 2000 << true << false;
    QTest::newRow("Type 3 text of 3 glyphs with a mesh of 100 triangles")
        << QStringList{"type3mesh", "4", "100", "3"} << true << 500 << true << false;
    // A glyph that sets its colour is drawn from its content at each show,
    // within the text's one command: 200 million squares in 40 KB. Checking
    // the glyph goes through its squares once, whose blocks the sanitizers
    // hold in quarantine: its memory is not counted.
    QTest::newRow("Type 3 glyph of 200,000 squares shown 1,000 times")
        << QStringList{"type3rects", "200000", "1000"} << false << 2000 << false << false;
    QTest::newRow("Type 3 glyph of 100 squares shown 3 times") << QStringList{"type3rects", "100", "3"} << true
                                                               << 500 << true << false;
    // A glyph that paints in the text's colour is run by the interpreter
    // itself, glyph by glyph, and one drawn larger than the glyph cache takes
    // is drawn from its content each time: each show counts, as drawn.
    QTest::newRow("Type 3 glyph of 200,000 squares in the text's colour shown 1,000 times")
        << QStringList{"type3rects", "200000", "1000", "200", "inherit"} << false << 2000 << false << false;
    QTest::newRow("Type 3 glyph of 200,000 squares at 4000 points shown 1,000 times")
        << QStringList{"type3rects", "200000", "1000", "4000"} << false << 2000 << false << false;
    QTest::newRow("Type 3 glyph of forms 6 deep") << QStringList{"type3forms", "6", "10", "1"} << false << 2000
                                                  << false << false;
    QTest::newRow("Type 3 glyph of forms 6 deep in the text's colour")
        << QStringList{"type3forms", "6", "10", "1", "inherit"} << false << 2000 << false << false;
    QTest::newRow("Type 3 glyph of 100 squares in the text's colour shown 3 times")
        << QStringList{"type3rects", "100", "3", "200", "inherit"} << true << 500 << true << false;
    QTest::newRow("Type 3 glyph of 100 squares at 1000 points shown 3 times")
        << QStringList{"type3rects", "100", "3", "1000"} << true << 500 << true << false;
    QTest::newRow("Type 3 glyph of forms 2 deep in the text's colour")
        << QStringList{"type3forms", "2", "10", "3", "inherit"} << true << 500 << true << false;
    // One path, painted in one command, its edges each across the page.
    QTest::newRow("stroke of 200,000 segments") << QStringList{"longpath", "S", "200000"} << false << 2000 << true
                                                << false;
    QTest::newRow("fill of 200,000 segments") << QStringList{"longpath", "f", "200000"} << false << 2000 << true
                                              << false;
    QTest::newRow("clip of 200,000 segments") << QStringList{"longpath", "W", "200000"} << false << 2000 << true
                                              << false;
    QTest::newRow("stroke of 40,000 segments") << QStringList{"longpath", "S", "40000"} << false << 2000 << true
                                               << false;
    // Each dash is a shape of its own: 4.5 million of them in 1.5 KB.
    QTest::newRow("dashed stroke of 20,000 segments") << QStringList{"longpath", "D", "20000"} << false << 2000
                                                      << true << false;
    QTest::newRow("stroke of 10 segments") << QStringList{"longpath", "S", "10"} << true << 500 << true << false;
    QTest::newRow("fill of 10 segments") << QStringList{"longpath", "f", "10"} << true << 500 << true << false;
    // Curves count as the pieces they are drawn in, few for a small one.
    QTest::newRow("fill of 1,000 small circles") << QStringList{"longpath", "O", "1000"} << true << 500 << true
                                                 << false;
    // One image inflated whole, 900 KB of file for 900 MB of samples.
    QTest::newRow("Flate image of 30000 x 30000") << QStringList{"flateimage", "30000", "30000", "1"} << false
                                                  << 2000 << true << false;
    QTest::newRow("Flate image of 1000 x 1000") << QStringList{"flateimage", "1000", "1000", "3"} << true << 500
                                                << true << false;
}

// What a page's drawing costs is bounded: a page past a bound is refused
// (the list says 此页无法显示) within two seconds of the drawing thread's
// CPU time, and that thread is let go of; a page within them is drawn as
// before. No page holds the thread that asks for it.
void tst_PdfParsingEx::pageCostBounded()
{
    QFETCH(QStringList, maker);
    QFETCH(bool, drawn);
    QFETCH(int, mostCpuMs);
    QFETCH(bool, memoryCounted);
    QFETCH(bool, drawnAgain);
    const QString path = file(QStringLiteral("bounded-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(PdfPeer::make(path, maker.value(0), maker.mid(1)));
    QVERIFY(QFileInfo(path).size() < 1024 * 1024);

    PdfParsingEx parser;
    QVERIFY(openedFile(parser, path));
    QCOMPARE(parser.pageCount(), 1);
    QCOMPARE(parser.pageSize(), QSize(300, 300));
    const QString drawer = drawingThread();
    QVERIFY(!drawer.isEmpty());

    QVERIFY(resetPeakMark());
    const qint64 before = PictureCost::statusKiB("VmRSS:");
    qint64 askingNs = ThreadCpu::nowNs();
    qint64 drawingNs = ThreadTime::threadNs(drawer);
    const QImage page = drawnPage(parser, 0);
    askingNs = ThreadCpu::nowNs() - askingNs;
    drawingNs = ThreadTime::threadNs(drawer) - drawingNs;
    const qint64 growthKiB = PictureCost::statusKiB("VmHWM:") - before;
    qInfo("%s: peak grew %lld KiB; CPU time: drawing %lld ms, asking %lld ms", QTest::currentDataTag(), growthKiB,
          drawingNs / kNsPerMs, askingNs / kNsPerMs);

    QCOMPARE(!page.isNull(), drawn);
    if (drawn) {
        // Drawn as it always was: as pdftoppm draws it.
        QCOMPARE(page.size(), QSize(300, 300));
        const QImage reference = PdfPeer::popplerPage(path, 0, kZoomDpi, m_dir.path());
        QVERIFY2(!reference.isNull(), "pdftoppm failed");
        const double share = PdfPeer::differingShare(page, reference, kChannelTolerance);
        QVERIFY2(share < kMaxDifferingShare, QByteArray::number(share));
    } else {
        QVERIFY2(logged("cannot render page:"), qPrintable(MessageCollector::all().join('\n')));
    }
    // What drawing an ordinary page of this size costs: MuPDF's own work
    // and the page image. Decoding the large image whole would add 500 MB
    // or more.
    if (memoryCounted)
        QVERIFY2(growthKiB < 32 * 1024, QByteArray::number(growthKiB));
    QVERIFY2(drawingNs < mostCpuMs * kNsPerMs, QByteArray::number(drawingNs / kNsPerMs));
    QVERIFY2(askingNs < kMaxAskingThreadNs, QByteArray::number(askingNs / kNsPerMs));
    // Nothing goes on drawing once the page is answered.
    QTRY_VERIFY(ThreadTime::threadWaiting(drawer));

    // The document stays open; the page is answered alike when it is asked
    // for again (what MuPDF kept of a refused page is not the page).
    QCOMPARE(parser.pageCount(), 1);
    askingNs = ThreadCpu::nowNs();
    drawingNs = ThreadTime::threadNs(drawer);
    QCOMPARE(drawnPage(parser, 0).isNull(), !drawn);
    askingNs = ThreadCpu::nowNs() - askingNs;
    drawingNs = ThreadTime::threadNs(drawer) - drawingNs;
    qInfo("asked again: drawing %lld ms", drawingNs / kNsPerMs);
    if (drawnAgain)
        QVERIFY2(drawingNs > 900 * kNsPerMs && drawingNs < mostCpuMs * kNsPerMs,
                 QByteArray::number(drawingNs / kNsPerMs));
    else
        QVERIFY2(drawingNs < 50 * kNsPerMs, QByteArray::number(drawingNs / kNsPerMs));
    QVERIFY2(askingNs < kMaxAskingThreadNs, QByteArray::number(askingNs / kNsPerMs));
    QTRY_VERIFY(ThreadTime::threadWaiting(drawer));
}

void tst_PdfParsingEx::dashedLinesDrawn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("dotted rule across the page") << "dotted";
    QTest::newRow("dashed line of the page's height") << "vertical";
    QTest::newRow("dashed box") << "box";
    QTest::newRow("table of dotted rules") << "table";
}

// Dashed and dotted lines, as a report's rules and tables draw them, are
// drawn as pdftoppm draws them: the same pixels (within the renderers'
// anti-aliasing), and about as much ink (from 0.6 to 1.45 times as much), so
// that a page drawn blank or solid does not pass for them.
void tst_PdfParsingEx::dashedLinesDrawn()
{
    QFETCH(QString, kind);
    const QString path = file(QStringLiteral("rules-%1.pdf").arg(kind));
    QVERIFY(PdfPeer::make(path, QStringLiteral("rules"), {kind}));
    PdfParsingEx parser;
    QVERIFY(openedFile(parser, path));
    const QImage page = drawnPage(parser, 0);
    QVERIFY2(!page.isNull(), qPrintable(MessageCollector::all().join('\n')));
    const QImage reference = PdfPeer::popplerPage(path, 0, kZoomDpi, m_dir.path());
    QVERIFY2(!reference.isNull(), "pdftoppm failed");
    QCOMPARE(page.size(), reference.size());
    const double share = PdfPeer::differingShare(page, reference, kChannelTolerance);
    QVERIFY2(share < kMaxDifferingShare, QByteArray::number(share));
    const auto ink = [](const QImage &image) {
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        qint64 dark = 0;
        for (int y = 0; y < grey.height(); ++y) {
            const uchar *line = grey.constScanLine(y);
            for (int x = 0; x < grey.width(); ++x)
                dark += 255 - line[x];
        }
        return double(dark) / 255;
    };
    const double ours = ink(page);
    const double theirs = ink(reference);
    qInfo("ink: %.0f pixels, pdftoppm %.0f", ours, theirs);
    QVERIFY2(theirs > 100, QByteArray::number(theirs));
    QVERIFY2(ours > 0.6 * theirs && ours < 1.45 * theirs, QByteArray::number(ours / theirs));
}

// A page's time limit is the drawing thread's CPU time: on a machine so busy
// that a page of 0.4 s takes two seconds of wall time, it is still drawn.
// The drawing thread shares one processor with five threads that spin.
void tst_PdfParsingEx::pageTimeIsCpuTime()
{
    const QString path = file(QStringLiteral("cpu-bound-page.pdf"));
    QVERIFY(PdfPeer::make(path, QStringLiteral("flateimage"),
                          {QStringLiteral("11000"), QStringLiteral("11000"), QStringLiteral("1")}));
    PdfParsingEx parser;
    QVERIFY(openedFile(parser, path));
    QCOMPARE(parser.pageCount(), 1);
    const QString drawer = drawingThread();
    QVERIFY(!drawer.isEmpty());

    // The spinners stop before the page is checked.
    auto crowded = std::make_unique<CrowdedProcessor>();
    QVERIFY(crowded->crowd(drawer, 5));
    QElapsedTimer wall;
    wall.start();
    qint64 drawingNs = ThreadTime::threadNs(drawer);
    const QImage page = drawnPage(parser, 0);
    drawingNs = ThreadTime::threadNs(drawer) - drawingNs;
    const qint64 wallMs = wall.elapsed();
    crowded.reset();
    qInfo("drawn in %lld ms of CPU time, %lld ms of wall time", drawingNs / kNsPerMs, wallMs);

    // The page drew longer than the limit by the wall clock, and within it
    // by its own.
    QVERIFY2(wallMs > 1000, QByteArray::number(wallMs));
    QVERIFY2(!page.isNull(), qPrintable(MessageCollector::all().join('\n')));
    QCOMPARE(page.size(), QSize(300, 300));
    QCOMPARE(page.pixelColor(150, 150), QColor(Qt::black));
}

// A page stopped for its time is drawn once more when asked again; stopped
// a second time, it is answered at once until the document is opened again.
void tst_PdfParsingEx::pageOutOfTimeTwiceWaitsForReopen()
{
    const QString path = file(QStringLiteral("slow-twice.pdf"));
    QVERIFY(PdfPeer::make(path, QStringLiteral("slowpage"), {QStringLiteral("7"), QStringLiteral("10")}));
    PdfParsingEx parser;
    QVERIFY(openedFile(parser, path));
    const QString drawer = drawingThread();
    QVERIFY(!drawer.isEmpty());
    const auto askedNs = [&] {
        const qint64 before = ThreadTime::threadNs(drawer);
        const bool refused = drawnPage(parser, 0).isNull();
        return refused ? ThreadTime::threadNs(drawer) - before : -1;
    };
    for (int ask = 1; ask <= 2; ++ask) {
        const qint64 ns = askedNs();
        QVERIFY2(ns > 900 * kNsPerMs && ns < 2000 * kNsPerMs, qPrintable(QStringLiteral("ask %1: %2 ms").arg(ask).arg(ns / kNsPerMs)));
    }
    for (int ask = 3; ask <= 4; ++ask) {
        const qint64 ns = askedNs();
        QVERIFY2(ns >= 0 && ns < 100 * kNsPerMs, qPrintable(QStringLiteral("ask %1: %2 ms").arg(ask).arg(ns / kNsPerMs)));
    }
    QVERIFY2(logged("page 0 ran out of its time 2 times"), qPrintable(MessageCollector::all().join('\n')));

    // Opened again, the user asks for it again.
    QVERIFY(openedFile(parser, path));
    const qint64 ns = askedNs();
    QVERIFY2(ns > 900 * kNsPerMs && ns < 2000 * kNsPerMs, QByteArray::number(ns / kNsPerMs));
}

void tst_PdfParsingEx::openBounded_data()
{
    QTest::addColumn<QStringList>("maker");
    QTest::addColumn<int>("pageCount");

    // A chain of nodes, each claiming 100,000 pages, above one page: 1.8 MB
    // and 9 MB of file. MuPDF walks the chain for every page it looks up.
    QTest::newRow("chain of 20,000 nodes") << QStringList{"deeptree", "20000", "100000"} << 0;
    QTest::newRow("chain of 100,000 nodes") << QStringList{"deeptree", "100000", "100000"} << 0;
    QTest::newRow("chain of 20 nodes") << QStringList{"deeptree", "20", "100000"} << 1;
    // One node of 250,000 kids, 1.5 MB: flat, but more kids than a tree of
    // the most pages a document may have.
    QTest::newRow("node of 250,000 kids") << QStringList{"widetree", "250000"} << 0;
    QTest::newRow("node of 1,000 kids") << QStringList{"widetree", "1000"} << 1;
    // 3 MB of objects without a cross-reference table, which MuPDF rebuilds
    // by reading every object.
    QTest::newRow("30,000 objects without an xref") << QStringList{"noxref", "30000"} << 1;
}

// The open, the page count and the search for the last page that exists
// run on the drawing thread, the page tree's depth and size bounded: the
// asking thread spends next to nothing, the drawing thread at most two
// seconds, and a tree past the bounds is refused.
void tst_PdfParsingEx::openBounded()
{
    QFETCH(QStringList, maker);
    QFETCH(int, pageCount);
    const QString path = file(QStringLiteral("open-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(PdfPeer::make(path, maker.value(0), maker.mid(1)));
    // The drawing thread is there before the open is timed.
    {
        PdfParsingEx warm;
        QVERIFY(openedFile(warm, file("three.pdf")));
    }
    const QString drawer = drawingThread();
    QVERIFY(!drawer.isEmpty());

    PdfParsingEx parser;
    QSignalSpy opened(&parser, &PdfParsingEx::opened);
    qint64 askingNs = ThreadCpu::nowNs();
    qint64 drawingNs = ThreadTime::threadNs(drawer);
    parser.open(path);
    QCOMPARE(parser.pageCount(), 0);
    QVERIFY(opened.wait(kAnswerWaitMs));
    askingNs = ThreadCpu::nowNs() - askingNs;
    QTRY_VERIFY(ThreadTime::threadWaiting(drawer));
    drawingNs = ThreadTime::threadNs(drawer) - drawingNs;
    qInfo("%s: CPU time: drawing thread %lld ms, asking %lld ms", QTest::currentDataTag(), drawingNs / kNsPerMs,
          askingNs / kNsPerMs);

    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0).at(0).toInt(), pageCount);
    QCOMPARE(parser.pageCount(), pageCount);
    QVERIFY2(askingNs < kMaxAskingThreadNs, QByteArray::number(askingNs / kNsPerMs));
    QVERIFY2(drawingNs < 2000 * kNsPerMs, QByteArray::number(drawingNs / kNsPerMs));
    if (pageCount == 0)
        QVERIFY2(logged("cannot open document: its page tree"), qPrintable(MessageCollector::all().join('\n')));
    else
        QCOMPARE(drawnPage(parser, 0).size(), QSize(300, 150));
}

// A program that returns from main while a page draws ends at once: the
// drawing thread is left to the process's end, not waited for.
void tst_PdfParsingEx::exitDoesNotWaitForDrawing()
{
    const QString path = file(QStringLiteral("slow-exit.pdf"));
    QVERIFY(PdfPeer::make(path, QStringLiteral("slowpage"), {QStringLiteral("7"), QStringLiteral("10")}));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(PDFEXIT_CHILD), {path});
    QVERIFY(child.waitForStarted(kAnswerWaitMs));
    QByteArray out;
    QElapsedTimer sinceReturn;
    while (!out.contains("returning\n") && child.state() == QProcess::Running) {
        child.waitForReadyRead(kAnswerWaitMs);
        out += child.readAllStandardOutput();
    }
    sinceReturn.start();
    QVERIFY2(out.contains("returning\n"), out.constData());
    QVERIFY(child.waitForFinished(kAnswerWaitMs));
    const qint64 endMs = sinceReturn.elapsed();
    qInfo("ended %lld ms after main returned", endMs);
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(endMs <= 1000, QByteArray::number(endMs));
}

void tst_PdfParsingEx::reopenAndClose()
{
    PdfParsingEx parser;
    QCOMPARE(parser.pageCount(), 0);
    QVERIFY(!parser.pageSize().isValid());
    QVERIFY(drawnPage(parser, 0).isNull());

    QVERIFY(openedFile(parser, file("three.pdf")));
    QCOMPARE(parser.pageSize(), QSize(300, 150));
    QVERIFY(openedFile(parser, file("six.pdf")));
    QCOMPARE(parser.pageCount(), 6);
    QCOMPARE(parser.pageSize(), QSize(180, 120));

    QVERIFY(openedFile(parser, file("missing.pdf")));
    QCOMPARE(parser.pageCount(), 0);
    QVERIFY(!parser.pageSize().isValid());

    QVERIFY(openedFile(parser, file("six.pdf")));
    QVERIFY(!drawnPage(parser, 5).isNull());
    parser.close();
    QCOMPARE(parser.pageCount(), 0);
    QVERIFY(!parser.pageSize().isValid());
    QVERIFY(drawnPage(parser, 5).isNull());
    parser.close();
}

void tst_PdfParsingEx::nonLatinPath()
{
    const QString path = file(QStringLiteral("研报 Überblick.pdf"));
    QVERIFY(QFile::copy(file("three.pdf"), path));
    PdfParsingEx parser;
    QVERIFY(openedFile(parser, path));
    QCOMPARE(parser.pageCount(), 3);
    QCOMPARE(drawnPage(parser, 1).size(), QSize(450, 225));
}

void tst_PdfParsingEx::ownerPasswordOnly()
{
    // Encrypted by the mutool command: with a user password the document is
    // refused, with only an owner password it opens like any other.
    const QString locked = file("locked.pdf");
    const QString open = file("owneronly.pdf");
    QVERIFY(PdfPeer::run("/usr/bin/mutool", {"clean", "-E", "aes-128", "-U", "reader", "-O", "owner",
                                             file("three.pdf"), locked}));
    QVERIFY(PdfPeer::run("/usr/bin/mutool", {"clean", "-E", "aes-128", "-U", "", "-O", "owner",
                                             file("three.pdf"), open}));

    PdfParsingEx parser;
    QVERIFY(openedFile(parser, locked));
    QCOMPARE(parser.pageCount(), 0);
    QVERIFY(!parser.pageSize().isValid());
    QVERIFY(drawnPage(parser, 0).isNull());
    QVERIFY2(logged("cannot open document:"), qPrintable(MessageCollector::all().join('\n')));

    QVERIFY(openedFile(parser, open));
    QCOMPARE(parser.pageCount(), 3);
    const QImage reference = PdfPeer::popplerPage(file("three.pdf"), 0, kZoomDpi, m_dir.path());
    QVERIFY(PdfPeer::differingShare(drawnPage(parser, 0), reference, kChannelTolerance) < kMaxDifferingShare);
}

QTEST_GUILESS_MAIN(tst_PdfParsingEx)
#include "tst_pdfparsingex.moc"

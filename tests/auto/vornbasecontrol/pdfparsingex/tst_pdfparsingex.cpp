#include "mupdf/pdfparsingex.h"
#include "pdfpeer.h"
#include "picturecost.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kZoomDpi = 108; // 1.5 times 72 points per inch
constexpr int kChannelTolerance = 24;
constexpr double kMaxDifferingShare = 0.01;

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

QStringList g_messages;

void collectMessages(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
}

bool logged(const QString &start)
{
    for (const QString &message : qAsConst(g_messages)) {
        if (message.startsWith(start))
            return true;
    }
    return false;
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
    void pageImagesAndTimeBounded_data();
    void pageImagesAndTimeBounded();
    void reopenAndClose();
    void nonLatinPath();
    void ownerPasswordOnly();

private:
    QString file(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QtMessageHandler m_previous = nullptr;
};

void tst_PdfParsingEx::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(PdfPeer::makePages(file("three.pdf"), "200,100:300,150:100,100"));
    QVERIFY(PdfPeer::makePages(file("six.pdf"), "120,80:120,80:120,80:120,80:120,80:120,80"));
    m_previous = qInstallMessageHandler(collectMessages);
}

void tst_PdfParsingEx::init()
{
    g_messages.clear();
}

void tst_PdfParsingEx::cleanupTestCase()
{
    qInstallMessageHandler(m_previous);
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
    parser.open(path);
    QCOMPARE(parser.pageCount(), pixels.size());
    QCOMPARE(parser.pageSize(), pixels.first());
    QVERIFY(logged("page_count: "));

    for (int n = 0; n < pixels.size(); ++n) {
        const QImage page = parser.getPage(n);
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
    parser.open(path);
    QCOMPARE(parser.pageCount(), 0);
    QVERIFY(!parser.pageSize().isValid());
    QVERIFY(parser.getPage(0).isNull());
    QVERIFY2(logged(message), qPrintable(g_messages.join('\n')));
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
    parser.open(file("three.pdf"));
    g_messages.clear();
    QVERIFY(parser.getPage(page).isNull());
    QVERIFY(g_messages.isEmpty());
    QCOMPARE(parser.pageCount(), 3);
    QCOMPARE(parser.getPage(2).size(), QSize(150, 150));
}

void tst_PdfParsingEx::cacheHoldsLastPageOnly()
{
    PdfParsingEx parser;
    parser.open(file("six.pdf"));

    // A cached answer shares the stored image; a fresh render is a new one.
    const QImage first = parser.getPage(3);
    const QImage again = parser.getPage(3);
    QVERIFY(!first.isNull());
    QCOMPARE(again.cacheKey(), first.cacheKey());

    const QImage other = parser.getPage(4);
    const QImage back = parser.getPage(3);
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
    parser.open(path);
    QCOMPARE(parser.pageCount(), pageCount);
    QCOMPARE(parser.pageSize(), pageSize);

    g_messages.clear();
    QVERIFY(parser.getPage(broken).isNull());
    if (broken < pageCount)
        QVERIFY2(logged("cannot render page: %s\n"), qPrintable(g_messages.join('\n')));
    QCOMPARE(parser.pageCount(), pageCount);

    // Every other page still renders, before and after the broken one, and
    // matches pdftoppm's picture of the intact document.
    for (int n = 0; n < 5; ++n) {
        if (n == broken)
            continue;
        const QImage page = parser.getPage(n);
        QVERIFY2(!page.isNull(), qPrintable(QStringLiteral("page %1").arg(n)));
        const QImage reference = PdfPeer::popplerPage(intact, n, kZoomDpi, m_dir.path());
        QVERIFY2(!reference.isNull(), "pdftoppm failed");
        QVERIFY2(PdfPeer::differingShare(page, reference, kChannelTolerance) < kMaxDifferingShare,
                 qPrintable(QStringLiteral("page %1").arg(n)));
    }
    QVERIFY(parser.getPage(broken).isNull());
    QVERIFY(!parser.getPage((broken + 1) % 5).isNull());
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
    parser.open(path);
    QCOMPARE(parser.pageCount(), 3);
    QCOMPARE(parser.pageSize(), QSize(300, 150));
    QVERIFY(parser.getPage(1).isNull());
    QCOMPARE(parser.getPage(0).size(), QSize(300, 150));
    QCOMPARE(parser.getPage(2).size(), QSize(150, 150));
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
    parser.open(path);
    QCOMPARE(parser.pageCount(), 2);
    QCOMPARE(parser.getPage(0).size(), QSize(893, 1263)); // an A4 page as it always was

    QVERIFY(resetPeakMark());
    const qint64 before = PictureCost::statusKiB("VmRSS:");
    const QImage page = parser.getPage(1);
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

void tst_PdfParsingEx::pageImagesAndTimeBounded_data()
{
    QTest::addColumn<QStringList>("maker");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<int>("mostMs");
    QTest::addColumn<bool>("memoryCounted");
    // A JBIG2 image is decoded whole whatever size it is drawn at: 65535 x
    // 65535 pixels, half a gigabyte at one bit a pixel, in 9 KB of file.
    QTest::newRow("JBIG2 image of 65535 x 65535") << QStringList{"jbig2", "65535", "65535"} << false << 500 << true;
    QTest::newRow("JBIG2 image of 800 x 800") << QStringList{"jbig2", "800", "800"} << true << 500 << true;
    // Forms within forms: ten million squares, tens of seconds of drawing.
    // Refused once the page has drawn for a second. Their memory is not
    // counted: under the sanitizers the blocks MuPDF frees for each shape
    // are held in quarantine, hundreds of megabytes of it.
    QTest::newRow("ten million shapes") << QStringList{"slowpage", "7", "10"} << false << 2500 << false;
    QTest::newRow("a thousand shapes") << QStringList{"slowpage", "3", "10"} << true << 500 << true;
}

// What MuPDF spends on a page's images and the time it draws are bounded:
// a page past them is refused (the list says 此页无法显示) and the thread
// is let go; a page within them is drawn as before.
void tst_PdfParsingEx::pageImagesAndTimeBounded()
{
    QFETCH(QStringList, maker);
    QFETCH(bool, drawn);
    QFETCH(int, mostMs);
    QFETCH(bool, memoryCounted);
    const QString path = file(QStringLiteral("bounded-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '_'));
    QStringList arguments{QStringLiteral(VORN_SOURCE_DIR "/tests/peers/pdf_maker.py"), maker.value(0), path};
    arguments += maker.mid(1);
    QVERIFY(PdfPeer::run(QStringLiteral("/usr/bin/python3"), arguments));
    QVERIFY(QFileInfo(path).size() < 16 * 1024);

    PdfParsingEx parser;
    parser.open(path);
    QCOMPARE(parser.pageCount(), 1);
    QCOMPARE(parser.pageSize(), QSize(300, 300));

    QVERIFY(resetPeakMark());
    const qint64 before = PictureCost::statusKiB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const QImage page = parser.getPage(0);
    const qint64 elapsedMs = timer.elapsed();
    const qint64 growthKiB = PictureCost::statusKiB("VmHWM:") - before;
    qInfo("%s: peak grew %lld KiB in %lld ms", QTest::currentDataTag(), growthKiB, elapsedMs);

    QCOMPARE(!page.isNull(), drawn);
    if (drawn)
        QCOMPARE(page.size(), QSize(300, 300));
    else
        QVERIFY2(logged("cannot render page:"), qPrintable(g_messages.join('\n')));
    // What drawing an ordinary page of this size costs: MuPDF's own work
    // and the page image. Decoding the large image whole would add 500 MB
    // or more.
    if (memoryCounted)
        QVERIFY2(growthKiB < 32 * 1024, QByteArray::number(growthKiB));
    QVERIFY2(elapsedMs < mostMs, QByteArray::number(elapsedMs));

    // The document stays open; a refused page stays refused when it is
    // asked for again (what MuPDF kept of it is not the page), at once.
    QCOMPARE(parser.pageCount(), 1);
    timer.restart();
    QCOMPARE(parser.getPage(0).isNull(), !drawn);
    if (!drawn)
        QVERIFY2(timer.elapsed() < 100, QByteArray::number(timer.elapsed()));
}

void tst_PdfParsingEx::reopenAndClose()
{
    PdfParsingEx parser;
    QCOMPARE(parser.pageCount(), 0);
    QVERIFY(!parser.pageSize().isValid());
    QVERIFY(parser.getPage(0).isNull());

    parser.open(file("three.pdf"));
    QCOMPARE(parser.pageSize(), QSize(300, 150));
    parser.open(file("six.pdf"));
    QCOMPARE(parser.pageCount(), 6);
    QCOMPARE(parser.pageSize(), QSize(180, 120));

    parser.open(file("missing.pdf"));
    QCOMPARE(parser.pageCount(), 0);
    QVERIFY(!parser.pageSize().isValid());

    parser.open(file("six.pdf"));
    QVERIFY(!parser.getPage(5).isNull());
    parser.close();
    QCOMPARE(parser.pageCount(), 0);
    QVERIFY(!parser.pageSize().isValid());
    QVERIFY(parser.getPage(5).isNull());
    parser.close();
}

void tst_PdfParsingEx::nonLatinPath()
{
    const QString path = file(QStringLiteral("研报 Überblick.pdf"));
    QVERIFY(QFile::copy(file("three.pdf"), path));
    PdfParsingEx parser;
    parser.open(path);
    QCOMPARE(parser.pageCount(), 3);
    QCOMPARE(parser.getPage(1).size(), QSize(450, 225));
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
    parser.open(locked);
    QCOMPARE(parser.pageCount(), 0);
    QVERIFY(!parser.pageSize().isValid());
    QVERIFY(parser.getPage(0).isNull());
    QVERIFY2(logged("cannot open document:"), qPrintable(g_messages.join('\n')));

    parser.open(open);
    QCOMPARE(parser.pageCount(), 3);
    const QImage reference = PdfPeer::popplerPage(file("three.pdf"), 0, kZoomDpi, m_dir.path());
    QVERIFY(PdfPeer::differingShare(parser.getPage(0), reference, kChannelTolerance) < kMaxDifferingShare);
}

QTEST_GUILESS_MAIN(tst_PdfParsingEx)
#include "tst_pdfparsingex.moc"

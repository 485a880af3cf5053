#include "mupdf/pdflistmodelex.h"
#include "mupdf/pdflistviewex.h"
#include "messagecollector.h"
#include "pdfpeer.h"
#include "threadtime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

namespace {

constexpr int kImageRole = Qt::UserRole;
constexpr int kPageSizeRole = Qt::UserRole + 1;
constexpr int kPageFailedRole = Qt::UserRole + 2;
// A page drawn or refused arrives within this by the wall clock, far beyond
// what the drawing thread's own limits allow on a busy machine.
constexpr int kPageWaitMs = 60000;
// No page a file holds keeps the window's thread busy longer than this
// beyond what an ordinary file's open and page cost it, measured beside it.
constexpr qint64 kMaxWindowThreadNs = 200LL * 1000 * 1000;
constexpr qint64 kNsPerMs = 1000 * 1000;

// Waits, asleep in the event loop, until row's page has arrived (drawn or
// refused, as wanted): a wait that polls would itself spend the window
// thread's time for as long as a busy machine stretches the wall clock.
bool rowAnswered(const QAbstractItemModel *model, int row, bool refused, int waitMs = kPageWaitMs)
{
    const auto answered = [&] {
        const QModelIndex index = model->index(row, 0);
        return refused ? index.data(kPageFailedRole).toBool() : !index.data(kImageRole).value<QImage>().isNull();
    };
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    QElapsedTimer waited;
    waited.start();
    while (!answered()) {
        const qint64 left = waitMs - waited.elapsed();
        if (left <= 0)
            return false;
        changes.wait(int(left));
    }
    return true;
}

QImage rowImage(const QAbstractItemModel *model, int row)
{
    return model->index(row, 0).data(kImageRole).value<QImage>();
}

QList<int> loadedRows(const QAbstractItemModel *model)
{
    QList<int> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (!rowImage(model, row).isNull())
            rows << row;
    }
    return rows;
}

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 170 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

// First and last column of the red block of a page along one row of pixels.
QPair<int, int> redSpan(const QImage &image, int y)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (isRed(image.pixel(x, y))) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return {first, last};
}

} // namespace

class tst_PdfListViewEx : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void opensWithTwoPagesAndPageSize();
    void windowFollowsScroll_data();
    void windowFollowsScroll();
    void windowMoveRendersOnlyEnteringPage();
    void singlePageDocument();
    void wheelStepsTenPixels();
    void pagePlacement_data();
    void pagePlacement();
    void clearAndUnreadable();
    void costlyPageLeavesWindowFree_data();
    void costlyPageLeavesWindowFree();
    void costlyOpenLeavesWindowFree();

private:
    QString file(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

void tst_PdfListViewEx::initTestCase()
{
    MessageCollector::install();
    QVERIFY(m_dir.isValid());
    // 400 x 842 points is 600 x 1263 pixels at zoom 1.5.
    QVERIFY(PdfPeer::makePages(file("tall.pdf"), "400,842:400,842:400,842:400,842:400,842:400,842"));
    QVERIFY(PdfPeer::makePages(file("one.pdf"), "400,842"));
    QVERIFY(PdfPeer::makePages(file("narrow.pdf"), "100,100:100,100"));
    QVERIFY(PdfPeer::makePages(file("wide.pdf"), "800,100:800,100"));
    QVERIFY(PdfPeer::makeBrokenPage(file("broken.pdf"), "400,842:400,842", 0));
}

void tst_PdfListViewEx::opensWithTwoPagesAndPageSize()
{
    PdfListViewEx view;
    QSignalSpy opened(&view, &PdfListViewEx::opened);
    view.open(file("tall.pdf"));
    const QAbstractItemModel *model = view.model();
    // No rows until the drawing thread has counted the pages.
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(opened.wait(kPageWaitMs));
    QCOMPARE(opened.at(0).at(0).toInt(), 6);
    QCOMPARE(model->rowCount(), 6);
    // Laid out at once; the pages come from the drawing thread.
    QTRY_COMPARE(loadedRows(model), (QList<int>{0, 1}));
    for (int row = 0; row < 6; ++row)
        QCOMPARE(model->index(row, 0).data(kPageSizeRole).toSize(), QSize(600, 1263));
    QVERIFY(!model->index(0, 0).data(Qt::DisplayRole).isValid());
    QCOMPARE(view.focusPolicy(), Qt::NoFocus);
    QCOMPARE(view.verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
    QCOMPARE(view.editTriggers(), QAbstractItemView::NoEditTriggers);
}

void tst_PdfListViewEx::windowFollowsScroll_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QList<int>>("rows");

    QTest::newRow("top") << 0 << QList<int>{0, 1, 2};
    QTest::newRow("inside page 1") << 1300 << QList<int>{0, 1, 2};
    QTest::newRow("last of start 0") << 2525 << QList<int>{0, 1, 2};
    QTest::newRow("first of start 1") << 2526 << QList<int>{1, 2, 3};
    QTest::newRow("start 3") << 3 * 1263 + 1263 << QList<int>{3, 4, 5};
}

void tst_PdfListViewEx::windowFollowsScroll()
{
    QFETCH(int, value);
    QFETCH(QList<int>, rows);

    PdfListViewEx view;
    view.resize(700, 800);
    view.show();
    view.open(file("tall.pdf"));
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE(view.model()->rowCount(), 6);
    QCoreApplication::processEvents();

    // The first scroll event loads the window, even at the top.
    view.verticalScrollBar()->setValue(value == 0 ? 1 : value);
    view.verticalScrollBar()->setValue(value);
    QTRY_COMPARE(loadedRows(view.model()), rows);
    QCOMPARE(view.verticalScrollBar()->value(), value);
}

void tst_PdfListViewEx::windowMoveRendersOnlyEnteringPage()
{
    PdfListViewEx view;
    view.resize(700, 800);
    view.show();
    view.open(file("tall.pdf"));
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QAbstractItemModel *model = view.model();
    QTRY_COMPARE(loadedRows(model), (QList<int>{0, 1}));

    const qint64 page0 = rowImage(model, 0).cacheKey();
    const qint64 page1 = rowImage(model, 1).cacheKey();
    view.verticalScrollBar()->setValue(100);
    QTRY_COMPARE(loadedRows(model), (QList<int>{0, 1, 2}));
    QCOMPARE(rowImage(model, 0).cacheKey(), page0);
    QCOMPARE(rowImage(model, 1).cacheKey(), page1);
    const qint64 page2 = rowImage(model, 2).cacheKey();

    view.verticalScrollBar()->setValue(2526);
    QTRY_COMPARE(loadedRows(model), (QList<int>{1, 2, 3}));
    QCOMPARE(rowImage(model, 1).cacheKey(), page1);
    QCOMPARE(rowImage(model, 2).cacheKey(), page2);
    QVERIFY(rowImage(model, 3).cacheKey() != page2);
    QCOMPARE(rowImage(model, 3).size(), QSize(600, 1263));

    // The same start again changes nothing.
    const qint64 page3 = rowImage(model, 3).cacheKey();
    view.verticalScrollBar()->setValue(2600);
    QCOMPARE(rowImage(model, 3).cacheKey(), page3);
}

void tst_PdfListViewEx::singlePageDocument()
{
    PdfListViewEx view;
    view.resize(700, 300);
    view.show();
    view.open(file("one.pdf"));
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE(loadedRows(view.model()), QList<int>{0});
    for (int value : {1, 500, view.verticalScrollBar()->maximum(), 0}) {
        view.verticalScrollBar()->setValue(value);
        QCOMPARE(loadedRows(view.model()), QList<int>{0});
    }
    view.slotCurrentRangeChanged();
    QCOMPARE(loadedRows(view.model()), QList<int>{0});
}

void tst_PdfListViewEx::wheelStepsTenPixels()
{
    PdfListViewEx view;
    view.resize(700, 800);
    view.show();
    view.open(file("tall.pdf"));
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE(view.model()->rowCount(), 6);
    QCOMPARE(view.verticalScrollBar()->value(), 0);

    const QPoint inside(100, 100);
    QWheelEvent down(inside, view.viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.viewport(), &down);
    QCOMPARE(view.verticalScrollBar()->singleStep(), 10);
    QCOMPARE(view.verticalScrollBar()->value(), 10 * QApplication::wheelScrollLines());
}

void tst_PdfListViewEx::pagePlacement_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("viewWidth");
    QTest::addColumn<double>("pageWidth");
    QTest::addColumn<double>("blockLeft");
    QTest::addColumn<double>("blockRight");

    // The red block of page 0 spans w/8 to w/8 + w/2 points, at 1.5 pixels a point.
    QTest::newRow("narrow page centred") << "narrow.pdf" << 500 << 150.0 << 18.0 << 93.0;
    QTest::newRow("wide page squeezed") << "wide.pdf" << 500 << 1200.0 << 150.0 << 750.0;
}

void tst_PdfListViewEx::pagePlacement()
{
    QFETCH(QString, name);
    QFETCH(int, viewWidth);
    QFETCH(double, pageWidth);
    QFETCH(double, blockLeft);
    QFETCH(double, blockRight);

    PdfListViewEx view;
    view.resize(viewWidth, 400);
    view.show();
    view.open(file(name));
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(!rowImage(view.model(), 0).isNull());

    const QRect row = view.visualRect(view.model()->index(0, 0));
    const int viewport = view.viewport()->width();
    QCOMPARE(row.width(), viewport);
    QCOMPARE(row.height(), 150);

    const QImage shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int dpr = qRound(shot.devicePixelRatio());
    QCOMPARE(dpr, 1);
    const int y = row.top() + 50; // inside the block: 25 to 75 pixels from the top of the page
    const QPair<int, int> span = redSpan(shot, y);

    double left = 0;
    double scale = 1;
    if (pageWidth > viewport)
        scale = viewport / pageWidth;
    else
        left = int(viewport - pageWidth) / 2;
    QVERIFY2(qAbs(span.first - (left + blockLeft * scale)) <= 2,
             qPrintable(QStringLiteral("block starts at %1").arg(span.first)));
    QVERIFY2(qAbs(span.second - (left + blockRight * scale)) <= 3,
             qPrintable(QStringLiteral("block ends at %1").arg(span.second)));
    // Same height as the page: the block spans rows 25 to 75 of the row.
    QVERIFY(isRed(shot.pixel(span.first + 5, row.top() + 27)));
    QVERIFY(!isRed(shot.pixel(span.first + 5, row.top() + 22)));
    QVERIFY(isRed(shot.pixel(span.first + 5, row.top() + 73)));
    QVERIFY(!isRed(shot.pixel(span.first + 5, row.top() + 78)));
}

void tst_PdfListViewEx::clearAndUnreadable()
{
    PdfListViewEx view;
    view.open(file("tall.pdf"));
    QTRY_COMPARE(view.model()->rowCount(), 6);
    view.clear();
    QCOMPARE(view.model()->rowCount(), 0);

    view.open(file("tall.pdf"));
    QTRY_COMPARE(view.model()->rowCount(), 6);
    QCloseEvent close;
    view.closeEvent(&close);
    QCOMPARE(view.model()->rowCount(), 0);

    QSignalSpy opened(&view, &PdfListViewEx::opened);
    view.open(file("missing.pdf"));
    QVERIFY(opened.wait(kPageWaitMs));
    QCOMPARE(opened.at(0).at(0).toInt(), 0);
    QCOMPARE(view.model()->rowCount(), 0);
    view.slotCurrentRangeChanged();
    QCOMPARE(view.model()->rowCount(), 0);

    auto *model = qobject_cast<PdfListModelEx *>(view.model());
    QVERIFY(model);
    QVERIFY(!model->pageSize().isValid());
}

void tst_PdfListViewEx::costlyPageLeavesWindowFree_data()
{
    QTest::addColumn<QStringList>("maker");
    // What the renderer says it refused the page for: "draws" for what one
    // of its commands, or its Type 3 glyphs, would draw; "takes" for its
    // drawing time.
    QTest::addColumn<QString>("refusal");

    // Each a page whose one command, or whose whole, would draw for many
    // seconds.
    QTest::newRow("mesh of 40,000 triangles") << QStringList{"mesh", "4", "40000"} << "draws";
    QTest::newRow("mesh of 20,000 Coons patches") << QStringList{"mesh", "6", "20000"} << "draws";
    QTest::newRow("Flate image of 30000 x 30000") << QStringList{"flateimage", "30000", "30000", "1"} << "draws";
    QTest::newRow("ten million shapes") << QStringList{"slowpage", "7", "10"} << "takes";
    QTest::newRow("Type 3 glyph of 200,000 squares shown 1,000 times")
        << QStringList{"type3rects", "200000", "1000"} << "draws";
    QTest::newRow("Type 3 glyph of 200,000 squares in the text's colour shown 1,000 times")
        << QStringList{"type3rects", "200000", "1000", "200", "inherit"} << "draws";
    QTest::newRow("stroke of 200,000 segments") << QStringList{"longpath", "S", "200000"} << "draws";
    QTest::newRow("fill of 200,000 segments") << QStringList{"longpath", "f", "200000"} << "draws";
}

// The list shows such a page as one that cannot be shown, and the window's
// thread stays free meanwhile: from the open to the page's answer it spends
// at most 0.2 s of CPU time more than for a file whose first page cannot be
// shown for an ordinary reason, however long the page would draw, and the
// drawing has stopped by then. A page refused for what it draws is refused
// for that (not stopped later by its time), and answered again at once.
void tst_PdfListViewEx::costlyPageLeavesWindowFree()
{
    QFETCH(QStringList, maker);
    QFETCH(QString, refusal);
    const QString path = file(QStringLiteral("costly-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(PdfPeer::make(path, maker.value(0), maker.mid(1)));

    PdfListViewEx view;
    view.resize(700, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QAbstractItemModel *model = view.model();
    // The first pages a window shows, and the first page it says it cannot
    // show, pay for its fonts and styles; that is no cost of the file.
    view.open(file("broken.pdf"));
    QVERIFY(rowAnswered(model, 0, true) && rowAnswered(model, 1, false));
    view.viewport()->repaint();
    // What the same steps cost the window for an ordinary file.
    qint64 baselineNs = ThreadCpu::nowNs();
    view.open(file("broken.pdf"));
    QVERIFY(rowAnswered(model, 0, true) && rowAnswered(model, 1, false));
    view.viewport()->repaint();
    baselineNs = ThreadCpu::nowNs() - baselineNs;
    MessageCollector::take();

    const qint64 before = ThreadCpu::nowNs();
    view.open(path);
    QVERIFY(rowAnswered(model, 0, true));
    view.viewport()->repaint();
    const qint64 spentNs = ThreadCpu::nowNs() - before;
    qInfo("%s: the window's thread spent %lld ms, %lld ms for an ordinary file", QTest::currentDataTag(),
          spentNs / kNsPerMs, baselineNs / kNsPerMs);
    QVERIFY2(spentNs < baselineNs + kMaxWindowThreadNs, QByteArray::number(spentNs / kNsPerMs));
    QCOMPARE(model->rowCount(), 1);
    QVERIFY(rowImage(model, 0).isNull());
    QTRY_VERIFY(ThreadTime::threadWaiting(ThreadTime::threadNamed("pdf-draw")));
    const QStringList said = MessageCollector::take().filter(QStringLiteral("cannot render page:"));
    QVERIFY2(!said.isEmpty() && said.first().contains(QStringLiteral("cannot render page: 0 ") + refusal),
             qPrintable(said.join('\n')));

    // The same document again, as a user who clicks it once more: no freeze.
    const qint64 again = ThreadCpu::nowNs();
    view.open(path);
    QVERIFY(rowAnswered(model, 0, true));
    QVERIFY(ThreadCpu::nowNs() - again < baselineNs + kMaxWindowThreadNs);
}

// A file whose open itself is costly (MuPDF rebuilds a missing
// cross-reference table by reading every object) is opened on the drawing
// thread: the window's thread spends on it what it spends on an ordinary
// file, while the drawing thread reads it for far longer.
void tst_PdfListViewEx::costlyOpenLeavesWindowFree()
{
    // Objects enough that the open costs the drawing thread more than the
    // window may spend: an optimised build reads 20,000 in about 0.13 s.
#ifdef __SANITIZE_ADDRESS__
    const QString objects = QStringLiteral("20000");
#else
    const QString objects = QStringLiteral("150000");
#endif
    const QString path = file(QStringLiteral("no-xref.pdf"));
    QVERIFY(PdfPeer::make(path, QStringLiteral("noxref"), {objects}));
    PdfListViewEx view;
    view.resize(700, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QAbstractItemModel *model = view.model();
    view.open(file("one.pdf"));
    QVERIFY(rowAnswered(model, 0, false));
    view.viewport()->repaint();
    const QString drawer = ThreadTime::threadNamed("pdf-draw");
    QVERIFY(!drawer.isEmpty());

    qint64 baselineNs = ThreadCpu::nowNs();
    view.open(file("one.pdf"));
    QVERIFY(rowAnswered(model, 0, false));
    view.viewport()->repaint();
    baselineNs = ThreadCpu::nowNs() - baselineNs;
    QTRY_VERIFY(ThreadTime::threadWaiting(drawer));

    qint64 drawingNs = ThreadTime::threadNs(drawer);
    MessageCollector::take();
    const qint64 before = ThreadCpu::nowNs();
    view.open(path);
    // Seconds of the drawing thread under the sanitizers' full stacks, which
    // a busy machine stretches by the wall clock.
    QVERIFY2(rowAnswered(model, 0, false, 5 * kPageWaitMs), qPrintable(MessageCollector::take().join('\n')));
    view.viewport()->repaint();
    const qint64 spentNs = ThreadCpu::nowNs() - before;
    QTRY_VERIFY(ThreadTime::threadWaiting(drawer));
    drawingNs = ThreadTime::threadNs(drawer) - drawingNs;
    qInfo("the window's thread spent %lld ms (%lld ms for an ordinary file), the drawing thread %lld ms",
          spentNs / kNsPerMs, baselineNs / kNsPerMs, drawingNs / kNsPerMs);
    QVERIFY2(spentNs < baselineNs + kMaxWindowThreadNs, QByteArray::number(spentNs / kNsPerMs));
    // The open costs more than the window may spend, on the drawing thread.
    QVERIFY2(drawingNs > kMaxWindowThreadNs, QByteArray::number(drawingNs / kNsPerMs));
}

QTEST_MAIN(tst_PdfListViewEx)
#include "tst_pdflistviewex.moc"

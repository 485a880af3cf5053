// Files a server could send as a report, shown in the real page list on a
// real X server: whatever the file claims, the list holds only pages that
// exist, opens without a freeze, and keeps its memory.
#include "mupdf/pdflistviewex.h"
#include "pdfpeer.h"
#include "procfigures.h"
#include "threadtime.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kImageRole = Qt::UserRole;
constexpr int kPageFailedRole = Qt::UserRole + 2;
// The window's thread's CPU time for an open and its first paint, and for a
// scroll to the end; the pages are drawn on the drawing thread meanwhile.
constexpr qint64 kMaxOpenMs = 1000;
constexpr qint64 kNsPerMs = 1000 * 1000;
// Far above what a page list of one small document needs, far below the
// gigabyte that one row per claimed page took.
constexpr qint64 kMaxGrowthKiB = 200 * 1024;
constexpr int kMaxRows = 100000;
// By the wall clock, far beyond what the drawing thread's own bounds allow.
constexpr int kOpenWaitMs = 60000;

qint64 residentKiB()
{
    return ProcFigures::field(QStringLiteral("/proc/self/status"), "VmRSS:");
}

} // namespace

class tst_PdfHostileFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pageListHoldsOnlyPagesThatExist_data();
    void pageListHoldsOnlyPagesThatExist();

private:
    QString file(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

void tst_PdfHostileFiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(PdfPeer::makeBadPage(file("count-2147483647.pdf"), 2147483647));
    QVERIFY(PdfPeer::makeBadPage(file("count-1000000000.pdf"), 1000000000));
    QVERIFY(PdfPeer::makeBadPage(file("count-100000000.pdf"), 100000000));
    QVERIFY(PdfPeer::makeTree(file("loop.pdf"), QStringLiteral("looptree")));
    QVERIFY(PdfPeer::makeTree(file("shared.pdf"), QStringLiteral("sharedtree"), {QStringLiteral("30")}));
    QVERIFY(PdfPeer::makeTree(file("deep.pdf"), QStringLiteral("deeptree"),
                              {QStringLiteral("20000"), QStringLiteral("100000")}));
    QVERIFY(PdfPeer::makePages(file("three.pdf"), "200,100:300,150:100,100"));
    QVERIFY(PdfPeer::makeBrokenPage(file("broken-first.pdf"), "200,100:300,150:100,100", 0));
    QFile whole(file("three.pdf"));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    for (int tenths : {6, 8}) {
        QFile cut(file(QStringLiteral("truncated-%1.pdf").arg(tenths)));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(bytes.size() * tenths / 10));
    }

    // The first window on a display pays for fonts, styles and the X
    // connection; that is no cost of a hostile file.
    PdfListViewEx warmUp;
    warmUp.resize(700, 900);
    warmUp.show();
    QVERIFY(QTest::qWaitForWindowExposed(&warmUp));
    warmUp.open(file("three.pdf"));
    warmUp.verticalScrollBar()->setValue(warmUp.verticalScrollBar()->maximum());
    warmUp.repaint();
    QCoreApplication::processEvents();
}

void tst_PdfHostileFiles::pageListHoldsOnlyPagesThatExist_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minRows");
    QTest::addColumn<int>("maxRows");
    // 1: the first page shows; 0: it says it failed; -1: either.
    QTest::addColumn<int>("firstPageShown");

    QTest::newRow("count 2^31-1, one page") << "count-2147483647.pdf" << 1 << 1 << 1;
    QTest::newRow("count 10^9, one page") << "count-1000000000.pdf" << 1 << 1 << 1;
    QTest::newRow("count 10^8, one page") << "count-100000000.pdf" << 1 << 1 << 1;
    QTest::newRow("page tree loops") << "loop.pdf" << 1 << 1 << 1;
    // Its 2^30 pages may load, or MuPDF may call the shared nodes a cycle
    // (now and then for the first page too): the list stays within its own
    // bound either way, and its first row shows its page or says it failed.
    QTest::newRow("shared page tree") << "shared.pdf" << 0 << kMaxRows << -1;
    // What survives of a cut file is MuPDF's to repair; no row beyond it.
    QTest::newRow("truncated to 60%") << "truncated-6.pdf" << 0 << 3 << 0;
    // A page that cannot be loaded keeps its row and says so.
    QTest::newRow("broken first page") << "broken-first.pdf" << 3 << 3 << 0;
    QTest::newRow("truncated to 80%") << "truncated-8.pdf" << 1 << 3 << 1;
    // 20,000 nodes in a chain, each claiming 100,000 pages: refused.
    QTest::newRow("deep page tree") << "deep.pdf" << 0 << 0 << -1;
}

void tst_PdfHostileFiles::pageListHoldsOnlyPagesThatExist()
{
    QFETCH(QString, name);
    QFETCH(int, minRows);
    QFETCH(int, maxRows);
    QFETCH(int, firstPageShown);

    PdfListViewEx view;
    view.resize(700, 900);
    view.setWindowTitle(name);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const qint64 before = residentKiB();
    const QAbstractItemModel *model = view.model();
    const auto answered = [model](int row) {
        const QModelIndex index = model->index(row, 0);
        return !index.data(kImageRole).value<QImage>().isNull() || index.data(kPageFailedRole).toBool();
    };
    QSignalSpy opened(&view, &PdfListViewEx::opened);
    qint64 spentNs = ThreadCpu::nowNs();
    view.open(file(name));
    QVERIFY(opened.wait(kOpenWaitMs));
    // Every row of the first window either shows its page or says it failed.
    const int rows = model->rowCount();
    QTRY_VERIFY(rows < 1 || answered(0));
    QTRY_VERIFY(rows < 2 || answered(1));
    // Lay out and paint every row the view shows.
    view.viewport()->repaint();
    QCoreApplication::processEvents();
    const qint64 openMs = (ThreadCpu::nowNs() - spentNs) / kNsPerMs;
    QVERIFY2(openMs < kMaxOpenMs, qPrintable(QStringLiteral("open took %1 ms").arg(openMs)));

    qInfo("%s: %d rows, open and first paint %lld ms", qPrintable(name), rows, openMs);
    QVERIFY2(rows >= minRows && rows <= maxRows, qPrintable(QStringLiteral("%1 rows").arg(rows)));
    if (rows > 0 && firstPageShown >= 0)
        QCOMPARE(!model->index(0, 0).data(kImageRole).value<QImage>().isNull(), firstPageShown == 1);

    // Scrolling to the end stays usable.
    spentNs = ThreadCpu::nowNs();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    view.viewport()->repaint();
    QCoreApplication::processEvents();
    const qint64 scrollMs = (ThreadCpu::nowNs() - spentNs) / kNsPerMs;
    QVERIFY2(scrollMs < kMaxOpenMs, qPrintable(QStringLiteral("scroll took %1 ms").arg(scrollMs)));

    const qint64 grown = residentKiB() - before;
    QVERIFY2(grown < kMaxGrowthKiB, qPrintable(QStringLiteral("grew %1 KiB").arg(grown)));
}

QTEST_MAIN(tst_PdfHostileFiles)
#include "tst_pdfhostilefiles.moc"

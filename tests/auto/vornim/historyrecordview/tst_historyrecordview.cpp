/*
 * Exercises the chat history list at three depths: the model's rows, the pixels the delegate
 * paints, and the view's answers to mouse and scroll bar. The first constructor argument picks the
 * page: 0 lists text records one per row, 1 lists pictures with one row per day. Picture tests
 * write small files, feed them through imageView, and find cells by arithmetic on the row's
 * rectangle. Text tests either paint one row straight into an image or show a view of their own.
 * Tests share only the temporary folder, so each builds its own model or view.
 */
#include "historynavigative/historychatrecorddelegate.h"
#include "historynavigative/historychatrecordmodel.h"
#include "historynavigative/historychatrecordview.h"

#include "helpers/failurebox.h"
#include "modalhelpers.h"

#include <QtTest>

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

namespace {

// Builds the time from local date and hour, because the model groups pictures by local calendar
// day. Noon is the default, well away from midnight.
uint localTime(int y, int m, int d, int h = 12)
{
    return static_cast<uint>(QDateTime(QDate(y, m, d), QTime(h, 0)).toSecsSinceEpoch());
}

// The fields go in the order time, local path, remote path, id. The path stays empty in tests that
// check only order or height.
RecordImgData image(qint64 id, uint time, const QString &path = QString())
{
    return RecordImgData{time, path, QStringLiteral("/remote/%1.png").arg(id), id};
}

QList<qint64> ids(const QList<RecordImgData> &day)
{
    QList<qint64> result;
    for (const RecordImgData &each : day)
        result << each.svrmsgid;
    return result;
}

// The thresholds leave room for smoothed glyph edges: pure blue (0, 0, 255) passes, while white
// fails on its red of 255.
bool isBlue(QRgb pixel)
{
    const QColor c(pixel);
    return c.blue() > 180 && c.red() < 140 && c.green() < 170;
}

// Counts dark pixels of any hue. Pure blue has a gray value of 39 and so counts as ink too; a
// caller that must tell them apart has to ask isBlue first.
bool isInk(QRgb pixel)
{
    return qGray(pixel) < 140;
}

// Has to match the font the delegate uses for the message line, since keywordLines measures
// expected positions with it. A pixel size keeps the widths independent of the screen's
// resolution.
QFont contentFont()
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(14);
    return font;
}

// One call of the view's click callback, kept so that tests can count the calls and compare their
// arguments.
struct Click
{
    qint64 id;
    uint time;
};

} // namespace

class tst_HistoryRecordView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void modelPassesTester();
    void daysNewestFirstAcrossYear();
    void laterPageJoinsDayWithoutDuplicates();
    void dataOutsideRangeIsInvalid();

    // QtTest calls the slot with the _data suffix first, then runs the test of the same name once
    // for each row it added; the two names must stay paired.
    void dayRowHeights_data();
    void dayRowHeights();
    void gridLinesRunToBottom();
    void pressOnImageReportsOnce();
    void pressOffImagesLapses();

    void keywordLines_data();
    void keywordLines();
    void hoveredRowIsUnderlined();
    void notFoundText_data();
    void notFoundText();
    void scrollToBottomSignalsOncePerArrival();
    void textRowClickReports();

    void saveAs_data();
    void saveAs();
    void saveAsUnwritableShowsBox();
    void copyPutsImageOnClipboard();
    void textPageHasNoMenu();

private:
    // Writes a 30 x 30 file of one colour into m_dir and returns its path. The .png names matter:
    // the suffix selects a lossless format, so colours can be compared exactly. Reusing a name
    // overwrites the file.
    QString picture(const QString &name, const QColor &color);
    QImage paintTextRow(const RecordTextData &record, const QString &keyword, QStyle::State state = {});
    // The caller owns the view. The callback keeps the clicks pointer, so the vector must outlive
    // the view; null means that clicks are ignored.
    std::unique_ptr<HistoryChatRecordView> imageView(const QList<RecordImgData> &images, QVector<Click> *clicks);

    // Removed with its contents when the test object goes, so the picture files last through all
    // the tests.
    QTemporaryDir m_dir;
};

void tst_HistoryRecordView::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString tst_HistoryRecordView::picture(const QString &name, const QColor &color)
{
    const QString path = m_dir.filePath(name);
    QImage img(30, 30, QImage::Format_RGB32);
    img.fill(color);
    img.save(path);
    return path;
}

// The testers are attached before the first change, so they watch the signals of every insert,
// reset and clear that follows, not just the final state.
void tst_HistoryRecordView::modelPassesTester()
{
    HistoryChatRecordModel texts(0);
    QAbstractItemModelTester textTester(&texts, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // In a text record the time comes fourth and svrmsgid last, as the check for 9 in the second
    // row shows.
    texts.setRecords(QVariant::fromValue(QVector<RecordTextData>{{"a", "", "x", 1, 10}, {"b", "", "y", 2, 9}}));
    QCOMPARE(texts.rowCount(), 2);
    QCOMPARE(texts.data(texts.index(1, 0)).value<RecordTextData>().svrmsgid, qint64(9));
    texts.appendTextRecords({{"c", "", "z", 3, 8}});
    QCOMPARE(texts.rowCount(), 3);
    texts.clear();
    QCOMPARE(texts.rowCount(), 0);

    HistoryChatRecordModel images(1);
    QAbstractItemModelTester imageTester(&images, QAbstractItemModelTester::FailureReportingMode::QtTest);
    images.appendImages({image(5, localTime(2026, 3, 2)), image(4, localTime(2026, 3, 1))});
    QCOMPARE(images.rowCount(), 2);
    // Setting replaces where appending adds: the two days from before give way to this single one.
    // The picture page takes a list of days, each a list of pictures.
    images.setRecords(QVariant::fromValue(QList<QList<RecordImgData>>{{image(7, localTime(2026, 3, 5))}}));
    QCOMPARE(images.rowCount(), 1);
    // A later picture of the same day comes first in it.
    images.appendImages({image(8, localTime(2026, 3, 5))});
    // Both pictures carry noon of the same day, so the time cannot decide between them; 8 stands
    // before 7 although it was appended after it.
    QCOMPARE(ids(images.dayRows().first()), (QList<qint64>{8, 7}));

    HistoryChatRecordView view(1, nullptr);
    QAbstractItemModelTester viewTester(view.recordModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.recordModel()->appendImages({image(1, localTime(2026, 1, 1))});
    QSignalSpy cleared(&view, &HistoryChatRecordView::signalHistoryClear);
    // Clearing must empty the rows and signal once, yet leave this id alone, so 42 is set first
    // and read back afterwards.
    view.setLastLoadedId(42);
    view.clearHistory();
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(view.model()->rowCount(), 0);
    QCOMPARE(view.lastLoadedId(), qint64(42));
}

// Pictures 1 and 2 are one hour apart but on either side of New Year, so they must land in
// separate rows. Picture 3 is appended last and is also the oldest.
void tst_HistoryRecordView::daysNewestFirstAcrossYear()
{
    HistoryChatRecordModel model(1);
    model.appendImages({image(1, localTime(2025, 12, 31, 23)), image(2, localTime(2026, 1, 1, 0)),
                        image(3, localTime(2025, 12, 30))});
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(ids(model.data(model.index(0, 0)).value<QList<RecordImgData>>()), QList<qint64>{2});
    QCOMPARE(ids(model.data(model.index(1, 0)).value<QList<RecordImgData>>()), QList<qint64>{1});
    QCOMPARE(ids(model.data(model.index(2, 0)).value<QList<RecordImgData>>()), QList<qint64>{3});
    // The key is minus (2026 * 10000 + 1 * 100 + 1). Negated, a newer day has the smaller key, so
    // ascending order puts the newest day first, across a change of year too.
    QCOMPARE(HistoryChatRecordModel::dayKey(localTime(2026, 1, 1)), qint64(-20260101));
}

void tst_HistoryRecordView::laterPageJoinsDayWithoutDuplicates()
{
    HistoryChatRecordModel model(1);
    model.appendImages({image(30, localTime(2026, 5, 2, 18)), image(29, localTime(2026, 5, 2, 9))});
    // The second page overlaps the first: 29 comes again and must be dropped, 28 joins the
    // existing day, and 27 opens a new row.
    model.appendImages({image(29, localTime(2026, 5, 2, 9)), image(28, localTime(2026, 5, 2, 8)),
                        image(27, localTime(2026, 5, 1))});
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(ids(model.dayRows().at(0)), (QList<qint64>{30, 29, 28}));
    QCOMPARE(ids(model.dayRows().at(1)), QList<qint64>{27});
}

void tst_HistoryRecordView::dataOutsideRangeIsInvalid()
{
    HistoryChatRecordModel model(0);
    model.setRecords(QVariant::fromValue(QVector<RecordTextData>{{"a", "", "x", 1, 10}}));
    QVERIFY(!model.data(model.index(0, 0), Qt::EditRole).isValid());
    QVERIFY(!model.data(QModelIndex()).isValid());
    // A page number that is neither 0 nor 1 gives a model without rows.
    HistoryChatRecordModel other(7);
    QCOMPARE(other.rowCount(), 0);
}

// Returns a picture page that is already shown, so that visualRect and the mouse positions derived
// from it refer to a real layout.
std::unique_ptr<HistoryChatRecordView> tst_HistoryRecordView::imageView(const QList<RecordImgData> &images,
                                                                       QVector<Click> *clicks)
{
    auto view = std::make_unique<HistoryChatRecordView>(1, [clicks](qint64 id, uint time) {
        if (clicks)
            clicks->append({id, time});
    });
    // A dark base colour makes empty cells (32, 32, 32), which the grid test can tell from the
    // white lines.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, QColor(32, 32, 32));
    view->setPalette(palette);
    // Without a frame the viewport starts at the view's own edge and gets the full 300 pixels,
    // less any scroll bar.
    view->setFrameShape(QFrame::NoFrame);
    view->resize(300, 400);
    view->recordModel()->appendImages(images);
    view->show();
    // Only a warning, because QVERIFY returns without a value and cannot be used in a function
    // that returns one.
    if (!QTest::qWaitForWindowExposed(view.get()))
        qWarning("view not exposed");
    return view;
}

// A row is a 23-pixel header plus 65 pixels for each started group of four pictures: 5 pictures
// need two groups, 23 + 2 * 65 = 153, and 9 need three, 23 + 3 * 65 = 218. The 4 and 5 rows sit on
// either side of the wrap.
void tst_HistoryRecordView::dayRowHeights_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("height");
    QTest::newRow("1 image") << 1 << 88;
    QTest::newRow("4 images") << 4 << 88;
    QTest::newRow("5 images") << 5 << 153;
    QTest::newRow("9 images") << 9 << 218;
}

void tst_HistoryRecordView::dayRowHeights()
{
    QFETCH(int, count);
    QFETCH(int, height);
    QList<RecordImgData> day;
    // The times are one second apart from 10:00, so all the pictures share one day and therefore
    // one row.
    for (int i = 0; i < count; ++i)
        day << image(100 + i, localTime(2026, 4, 4, 10) + i);
    auto view = imageView(day, nullptr);
    QCOMPARE(view->visualRect(view->model()->index(0, 0)).height(), height);
}

void tst_HistoryRecordView::gridLinesRunToBottom()
{
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
    QList<RecordImgData> day;
    // Ids and times both fall as i grows, so the newest-first order of the page is also the order
    // of the colours array.
    for (int i = 0; i < 5; ++i)
        day << image(200 - i, localTime(2026, 4, 4, 20) - i, picture(QStringLiteral("g%1.png").arg(i), colors[i]));
    auto view = imageView(day, nullptr);
    const QRect row = view->visualRect(view->model()->index(0, 0));
    QCOMPARE(row.height(), 153);
    const QImage shot = view->viewport()->grab().toImage();
    // Four columns share the width; a row of 300 pixels gives 75, with the inner lines at x = 75,
    // 150 and 225.
    const int w = row.width() / 4;
    // The middle of the second grid row: past the header (23) and the first grid row (65), then 32
    // of its own 65 pixels.
    const int secondRowY = row.top() + 23 + 65 + 32;

    // Pictures fill their cells in page order, four to a grid row.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(QColor(shot.pixel(i * w + w / 2, row.top() + 23 + 32)), colors[i]);
    QCOMPARE(QColor(shot.pixel(w / 2, secondRowY)), colors[4]);
    // The white lines of columns 1 to 3 go down past the empty cells.
    for (int c = 1; c < 4; ++c) {
        QCOMPARE(QColor(shot.pixel(c * w, secondRowY)), QColor(Qt::white));
        // QRect::bottom() is the last pixel line inside the row, so the line must reach the very
        // end.
        QCOMPARE(QColor(shot.pixel(c * w, row.bottom())), QColor(Qt::white));
        // Six pixels to the right the background shows again, which proves that the line is narrow
        // and the cell empty.
        QCOMPARE(QColor(shot.pixel(c * w + 6, secondRowY)), QColor(32, 32, 32));
    }
    // Horizontal line on top of each grid row.
    QCOMPARE(QColor(shot.pixel(w + w / 2, row.top() + 23)), QColor(Qt::white));
    // Taken in the fourth column, where the second grid row has no picture: the horizontal line
    // spans empty cells as well.
    QCOMPARE(QColor(shot.pixel(3 * w + w / 2, row.top() + 23 + 65)), QColor(Qt::white));
}

void tst_HistoryRecordView::pressOnImageReportsOnce()
{
    QVector<Click> clicks;
    const uint t = localTime(2026, 6, 6, 15);
    // 61 is the newer picture and takes the first column, so the click in the second column must
    // report 60.
    QList<RecordImgData> day{image(61, t, picture("p1.png", Qt::red)), image(60, t - 5, picture("p0.png", Qt::blue))};
    auto view = imageView(day, &clicks);
    const QRect row = view->visualRect(view->model()->index(0, 0));
    const int w = row.width() / 4;
    const QPoint onSecond(w + w / 2, row.top() + 23 + 30);

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onSecond);
    // repaint() paints before it returns, so the checks see the state after both the press and a
    // paint. The further repaints below must not report the same press again.
    view->viewport()->repaint();
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.first().id, qint64(60));
    QCOMPARE(clicks.first().time, t - 5);
    QCOMPARE(view->recordDelegate()->currentImagePath(), day.at(1).localPath);
    view->viewport()->repaint();
    view->viewport()->repaint();
    QCOMPARE(clicks.size(), 1);
}

void tst_HistoryRecordView::pressOffImagesLapses()
{
    QVector<Click> clicks;
    QList<RecordImgData> many;
    // Eight days of four pictures make eight rows of 88 pixels, 704 in all, more than the
    // 400-pixel view, so there is something to scroll. Stepping the ids by 10 for each day keeps
    // them distinct.
    for (int d = 0; d < 8; ++d)
        for (int i = 0; i < 4; ++i)
            many << image(1000 - d * 10 - i, localTime(2026, 7, 20 - d, 12) - i, picture("m.png", Qt::cyan));
    auto view = imageView(many, &clicks);
    const QRect row = view->visualRect(view->model()->index(0, 0));
    // Ten pixels down is inside the 23-pixel header, above every picture.
    const QPoint onHeader(20, row.top() + 10);

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onHeader);
    view->viewport()->repaint();
    QVERIFY(clicks.isEmpty());
    QVERIFY(view->recordDelegate()->currentImagePath().isEmpty());

    // Scrolled so that a picture now lies under the old press: still nothing.
    QVERIFY(view->verticalScrollBar()->maximum() > 40);
    // The press was at y = 10; after scrolling by 30 the content at y = 40 is there, 17 pixels
    // below the header and so inside a picture.
    view->verticalScrollBar()->setValue(30);
    view->viewport()->repaint();
    QVERIFY(clicks.isEmpty());
}

// Calls the delegate directly, without showing the view, so position, size and state are exactly
// those given here. The keyword is set on the view and must reach the delegate from there.
QImage tst_HistoryRecordView::paintTextRow(const RecordTextData &record, const QString &keyword,
                                          QStyle::State state)
{
    HistoryChatRecordView view(0, nullptr);
    view.setKeyword(keyword);
    view.recordModel()->setRecords(QVariant::fromValue(QVector<RecordTextData>{record}));
    // Taller than the row: the message line may reach past its bottom.
    QImage canvas(300, 80, QImage::Format_RGB32);
    // A new QImage holds undefined pixels; without the white fill, the counts of ink and blue
    // would mean nothing.
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, 64);
    // Replaces all the flags, so the row is hovered or selected only when the caller says so.
    option.state = state;
    view.recordDelegate()->paint(&painter, option, view.model()->index(0, 0));
    return canvas;
}

void tst_HistoryRecordView::keywordLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("expectedPrefix"); // drawn black before the keyword; "-" for no blue
    QTest::newRow("short line") << QStringLiteral("明天 涨停 吗") << QStringLiteral("涨停") << QStringLiteral("明天 ");
    // Twenty characters of about 14 pixels take some 280, past the 202 available (76 to 278). The
    // keyword would be out of sight, so the line is expected to begin with dots and go straight to
    // it.
    QTest::newRow("keyword beyond 202 px")
        << QString(QStringLiteral("很")).repeated(20) + QStringLiteral("涨停") + QString(QStringLiteral("尾")).repeated(30)
        << QStringLiteral("涨停") << QStringLiteral("...");
    // Matching respects letter case: "abc" does not mark "ABC", and the line is drawn without any
    // blue.
    QTest::newRow("other letter case") << QStringLiteral("ABC share") << QStringLiteral("abc") << QStringLiteral("-");
}

void tst_HistoryRecordView::keywordLines()
{
    QFETCH(QString, line);
    QFETCH(QString, keyword);
    QFETCH(QString, expectedPrefix);
    const QImage row = paintTextRow({"name", "", line, 1700000000u, 1}, keyword);
    const QFontMetrics fm(contentFont());

    int firstBlue = -1, lastBlue = -1, lastInk = -1, firstInk = -1;
    for (int x = 0; x < row.width(); ++x) {
        // Starts at 36 to leave out what the row draws higher up, and runs to the end of the
        // canvas rather than of the row.
        for (int y = 36; y < row.height(); ++y) {
            const QRgb p = row.pixel(x, y);
            // Asked before isInk, since a blue pixel can be dark enough to pass as ink. Ink counts
            // from x = 70, a little left of the text's start at 76, so text that begins too early
            // is still noticed.
            if (isBlue(p)) {
                if (firstBlue < 0)
                    firstBlue = x;
                lastBlue = x;
            } else if (isInk(p) && x >= 70) {
                if (firstInk < 0)
                    firstInk = x;
                lastInk = x;
            }
        }
    }
    QVERIFY(firstInk >= 76);
    QVERIFY2(lastInk <= 278, qPrintable(QString::number(lastInk)));
    if (expectedPrefix == QLatin1String("-")) {
        QCOMPARE(firstBlue, -1);
        // Guards against passing on an empty row: the unmarked text must still be there.
        QVERIFY(lastInk > firstInk);
        return;
    }
    QVERIFY(firstBlue > 0);
    // The keyword starts where the prefix ends, measured from 76; 3 pixels allow for glyph
    // bearings and smoothing.
    QVERIFY2(qAbs(firstBlue - (76 + fm.horizontalAdvance(expectedPrefix))) <= 3,
             qPrintable(QStringLiteral("%1 vs %2").arg(firstBlue).arg(76 + fm.horizontalAdvance(expectedPrefix))));
    QVERIFY(qAbs(lastBlue - firstBlue - fm.horizontalAdvance(keyword)) <= 4);
    QVERIFY(lastInk > lastBlue + 10); // the rest follows the keyword
}

void tst_HistoryRecordView::hoveredRowIsUnderlined()
{
    const RecordTextData record{"name", "", QStringLiteral("abc 涨停 def"), 1700000000u, 1};
    // Finds the longest unbroken horizontal stretch of drawn pixels. An underline gives a far
    // longer one than any glyph stroke, so it shows without knowing its exact height.
    auto longestInkRun = [](const QImage &img) {
        int best = 0;
        for (int y = 36; y < img.height(); ++y) {
            int run = 0;
            for (int x = 76; x < 278; ++x) {
                // The condition covers both tests: ink or blue extends the run, anything else
                // resets it to 0. Both colours count, so an underline that changes colour under
                // the keyword stays one run.
                run = isInk(img.pixel(x, y)) || isBlue(img.pixel(x, y)) ? run + 1 : 0;
                best = qMax(best, run);
            }
        }
        return best;
    };
    const int plain = longestInkRun(paintTextRow(record, QStringLiteral("涨停")));
    const int hovered = longestInkRun(paintTextRow(record, QStringLiteral("涨停"), QStyle::State_MouseOver));
    const int selected = longestInkRun(paintTextRow(record, QStringLiteral("涨停"), QStyle::State_Selected));
    QVERIFY2(hovered >= plain + 12, qPrintable(QStringLiteral("%1 %2").arg(plain).arg(hovered)));
    QCOMPARE(selected, hovered);
}

void tst_HistoryRecordView::notFoundText_data()
{
    QTest::addColumn<bool>("searching");
    QTest::addColumn<bool>("rows");
    QTest::addColumn<bool>("shown");
    // The text needs both conditions, a search under way and no rows; the other two cases each
    // take one away.
    QTest::newRow("searching, empty") << true << false << true;
    QTest::newRow("not searching") << false << false << false;
    QTest::newRow("searching, rows") << true << true << false;
}

void tst_HistoryRecordView::notFoundText()
{
    QFETCH(bool, searching);
    QFETCH(bool, rows);
    QFETCH(bool, shown);
    HistoryChatRecordView view(0, nullptr);
    view.resize(300, 300);
    view.setSearching(searching);
    if (rows)
        view.recordModel()->setRecords(QVariant::fromValue(QVector<RecordTextData>{{"n", "", "x", 1, 1}}));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage shot = view.viewport()->grab().toImage();
    // A strip of 24 pixels around the middle, where the text is expected. The case with a row
    // relies on its single record staying above this strip.
    const QRect band(0, shot.height() / 2 - 12, shot.width(), 24);
    int ink = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ink += isInk(shot.pixel(x, y)) ? 1 : 0;
    // More than 30 dark pixels count as text, so a few stray ones do not.
    QCOMPARE(ink > 30, shown);
}

void tst_HistoryRecordView::scrollToBottomSignalsOncePerArrival()
{
    HistoryChatRecordView view(0, nullptr);
    view.resize(300, 200);
    QSignalSpy bottom(&view, &HistoryChatRecordView::signalScrollMaxValueTriggle);
    view.recordModel()->setRecords(QVariant::fromValue(QVector<RecordTextData>{{"n", "", "x", 1, 1}}));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.verticalScrollBar()->maximum(), 0);
    // With nothing to scroll, the bar stands at its maximum of 0 from the start; that must not
    // count as arriving at the bottom.
    QCOMPARE(bottom.count(), 0);

    QVector<RecordTextData> many(30, {"n", "", "x", 1, 1});
    view.recordModel()->setRecords(QVariant::fromValue(many));
    // The view lays out new rows later, from the event loop; until then the bar's maximum may
    // still be the old one.
    QApplication::processEvents();
    QScrollBar *bar = view.verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    QCOMPARE(bottom.count(), 1);
    // Setting the value it already has is no new arrival. Only leaving for 0 and coming back makes
    // the second signal.
    bar->setValue(bar->maximum());
    QCOMPARE(bottom.count(), 1);
    bar->setValue(0);
    bar->setValue(bar->maximum());
    QCOMPARE(bottom.count(), 2);
}

void tst_HistoryRecordView::textRowClickReports()
{
    QVector<Click> clicks;
    HistoryChatRecordView view(0, [&](qint64 id, uint time) { clicks.append({id, time}); });
    view.resize(300, 300);
    view.recordModel()->setRecords(
        QVariant::fromValue(QVector<RecordTextData>{{"a", "", "x", 11, 501}, {"b", "", "y", 22, 500}}));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The second row is clicked, so a callback that reported the first would show. The record
    // holds 22 then 500, while the callback receives the id first and the time second.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(view.model()->index(1, 0)).center());
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.first().id, qint64(500));
    QCOMPARE(clicks.first().time, 22u);
}

void tst_HistoryRecordView::saveAs_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("new file") << false;
    QTest::newRow("existing file, overwrite confirmed") << true;
}

// Saves through the real menu and file dialog, then compares the copy with the source byte by
// byte, not by its pixels.
void tst_HistoryRecordView::saveAs()
{
    QFETCH(bool, existing);
    const QString source = picture(QStringLiteral("save_src.png"), Qt::darkGreen);
    QFile sourceFile(source);
    QVERIFY(sourceFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = sourceFile.readAll();
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("copy.png"));
    if (existing) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old bytes that are longer than nothing at all");
    }

    auto view = imageView({image(9, localTime(2026, 2, 2), source)}, nullptr);
    const QRect row = view->visualRect(view->model()->index(0, 0));
    const QPoint onImage(20, row.top() + 40);

    QStringList boxes;
    Imx::FailureBox::setTestHook([&](const QString &, const QString &text) { boxes << text; });
    // Each answer is arranged before the step that opens its window, because a modal window holds
    // up the code that opened it. The order is menu, file dialog and, for an existing target, the
    // question about overwriting.
    auto menuDone = ModalHelpers::answerNextModal([&](QWidget *menu) {
        ModalHelpers::answerNextModal([&](QWidget *dialog) {
            if (existing)
                ModalHelpers::answerNextModal(ModalHelpers::clickMessageBox(QMessageBox::Yes));
            ModalHelpers::pickFile(target)(dialog);
        });
        ModalHelpers::chooseMenuEntry(QStringLiteral("另存为"))(menu);
    });
    // The press alone opens the menu; the release is sent only once the menu has been dealt with.
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, onImage);
    QTRY_VERIFY_WITH_TIMEOUT(*menuDone, 60000);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, onImage);

    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), bytes);
    Imx::FailureBox::setTestHook(nullptr);
    QVERIFY(boxes.isEmpty());
    // The target must be the only file listed, so nothing made along the way may stay beside it.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"copy.png"});
}

void tst_HistoryRecordView::saveAsUnwritableShowsBox()
{
    const QString source = picture(QStringLiteral("save_src2.png"), Qt::darkRed);
    QTemporaryDir out;
    // A regular file stands where the target's folder should be, so creating the copy fails for
    // every user; a read-only folder would not stop an administrator.
    const QString notAFolder = out.filePath(QStringLiteral("plain"));
    QFile plain(notAFolder);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString target = notAFolder + QStringLiteral("/copy.png");

    auto view = imageView({image(9, localTime(2026, 2, 2), source)}, nullptr);
    const QRect row = view->visualRect(view->model()->index(0, 0));
    const QPoint onImage(20, row.top() + 40);

    QStringList boxes;
    QString boxText;
    Imx::FailureBox::setTestHook([&](const QString &title, const QString &text) {
        boxes << text;
        boxText = title + QLatin1Char('|') + text;
    });
    auto menuDone = ModalHelpers::answerNextModal([&](QWidget *menu) {
        ModalHelpers::answerNextModal([&](QWidget *dialog) {
            auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
            // Inside the lambda a failed check leaves only the lambda, not the test.
            QVERIFY(fileDialog);
            // Typed as a whole path, the way a user enters a name that the
            // dialog cannot browse to.
            fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(target);
            // QFileDialog declares accept() protected, while QDialog has it public; being virtual,
            // the call still runs the file dialog's own version.
            static_cast<QDialog *>(fileDialog)->accept();
        });
        ModalHelpers::chooseMenuEntry(QStringLiteral("另存为"))(menu);
    });
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, onImage);
    QTRY_VERIFY_WITH_TIMEOUT(*menuDone, 60000);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, onImage);

    // Taken away before the checks: the hook refers to local variables, and a failed check returns
    // from the function at once.
    Imx::FailureBox::setTestHook(nullptr);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxText.startsWith(QStringLiteral("系统提示|图片另存失败：")), qPrintable(boxText));
    // That message would mean the source picture was missing; the failure wanted here is the one
    // from writing the target.
    QVERIFY2(!boxText.contains(QStringLiteral("没有可保存的图片")), qPrintable(boxText));
    QVERIFY(QFileInfo(notAFolder).isFile());
}

void tst_HistoryRecordView::copyPutsImageOnClipboard()
{
    const QString source = picture(QStringLiteral("copy_src.png"), Qt::magenta);
    auto view = imageView({image(9, localTime(2026, 2, 2), source)}, nullptr);
    const QRect row = view->visualRect(view->model()->index(0, 0));
    auto done = ModalHelpers::answerNextModal(ModalHelpers::chooseMenuEntry(QStringLiteral("复制")));
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, QPoint(20, row.top() + 40));
    QTRY_VERIFY_WITH_TIMEOUT(*done, 60000);
    const QImage copied = QGuiApplication::clipboard()->image();
    // 30 x 30 is the size of the file, so the clipboard gets the picture itself and not one scaled
    // to its cell.
    QCOMPARE(copied.size(), QSize(30, 30));
    QCOMPARE(QColor(copied.pixel(5, 5)), QColor(Qt::magenta));
}

void tst_HistoryRecordView::textPageHasNoMenu()
{
    HistoryChatRecordView view(0, nullptr);
    view.resize(300, 300);
    view.recordModel()->setRecords(QVariant::fromValue(QVector<RecordTextData>{{"a", "", "x", 11, 501}}));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, view.visualRect(view.model()->index(0, 0)).center());
    QVERIFY(!view.contextMenu()->isVisible());
    // Looks for any open popup of the program, so a menu other than the view's own would be
    // noticed too.
    QVERIFY(!QApplication::activePopupWidget());
}

// Supplies a main() with a QApplication, which widgets need. The moc output is included because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_HistoryRecordView)
#include "tst_historyrecordview.moc"

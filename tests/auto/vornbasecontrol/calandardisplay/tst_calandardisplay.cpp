/*
 * Drives the two month panels, CalandarDisplay and CalandarSectionDisplay, through real mouse
 * events and paints, then checks them by the signals they emit and the pixels they draw. A test
 * usually sizes and shows a panel with prepare, lists the selectable days, clicks a cell or
 * selects a date, and grabs an image. The grab matters for more than pixels: signalDateClicked is
 * counted after a paint, while signalDatePressed is counted straight after the mouse click.
 * Expected times, cell positions and week numbers come from helpers here and from IsoWeekPeer, so
 * the panels are not checked against their own arithmetic.
 */
#include "CalandarCtrl/calandardisplay.h"
#include "CalandarCtrl/calandarsectiondisplay.h"
#include "isoweekpeer.h"

#include <QHash>

#include <QImage>
#include <QSignalSpy>
#include <QTest>

namespace {
// A panel of 7 by 7 such cells is 210 by 140 pixels: one header row plus six week rows of seven
// days. Pixel positions in the tests rest on this division having no remainder.
constexpr int kCellW = 30;
constexpr int kCellH = 20;
constexpr int kOffsetSecs = 8 * 60 * 60;
// Compared exactly with grabbed pixels, so it has to equal the panels' fill colour to the last
// bit.
const QColor kHighlightFill(QStringLiteral("#f4a023"));

// Exchange midnight computed without the code under test.
quint64 midnight(const QDate &d)
{
    // The fixed offset of 28800 seconds keeps the result the same whatever time zone the test
    // machine uses.
    return quint64(QDateTime(d, QTime(0, 0), Qt::OffsetFromUTC, kOffsetSecs).toSecsSinceEpoch());
}

// Maps a grid index from 0 to 41 to widget coordinates. The row gets one added to skip the header:
// index 19 is column 5, week row 2, so its rectangle starts at (150, 60) and its centre is (164,
// 69).
QPoint cellCentre(int index)
{
    return QRect((index % 7) * kCellW, (index / 7 + 1) * kCellH, kCellW, kCellH).center();
}

// Finds a day by its midnight stamp rather than by day number, because one grid can hold the same
// number twice, such as 30 April and 30 May. The result is -1 when the month shown has no cell for
// the day, so callers that click or sample a pixel must choose a day that is in the grid.
int indexOf(const CalandarBaseDisplay &panel, const QDate &d)
{
    const auto &items = panel.items();
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).time == midnight(d))
            return i;
    }
    return -1;
}

// Returns a copy, which lets invalidDateIgnored keep the old state for comparison and lets other
// tests pass the whole grid to setValidTimes.
QVector<quint64> allTimes(const CalandarBaseDisplay &panel)
{
    QVector<quint64> times;
    for (const auto &item : panel.items())
        times << item.time;
    return times;
}

// A pixel just inside the highlight's rounded rectangle, clear of the day number.
bool isHighlighted(const QImage &img, int index)
{
    // Four pixels in from the cell's left edge and halfway down. This works only at the cell size
    // set by prepare; resizeReportsClickAgain uses another size and computes its own point.
    const QPoint p((index % 7) * kCellW + 4, (index / 7 + 1) * kCellH + kCellH / 2);
    return img.pixelColor(p) == kHighlightFill;
}

// The panel is shown and exposed before the month is set, so each caller starts with a filled grid
// on a window that can take mouse events. The size must stay a multiple of the cell constants, or
// cellCentre and isHighlighted would point at the wrong cells.
template <typename Panel>
void prepare(Panel &panel, const QDate &month)
{
    panel.resize(7 * kCellW, 7 * kCellH);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setDate(month);
}
} // namespace

// Qt Test runs initTestCase once before the other slots, and that is where m_peerDays gets its
// content; highlightComparesYear reads it afterwards. A slot ending in _data supplies the rows for
// the slot of the same name, which then runs once per row with fresh panels.
class TestCalandarDisplay : public QObject
{
    Q_OBJECT

    QHash<QDate, IsoWeekPeer::Day> m_peerDays;

private slots:
    void initTestCase();
    void buildsMonth_data();
    void buildsMonth();
    void invalidDateIgnored();
    void hitTestBounds();
    void dayPressAndClick();
    void nothingValidNothingPressed();
    void weekModeReportsIsoSunday();
    void highlightComparesYear_data();
    void highlightComparesYear();
    void monthHighlight();
    void resizeReportsClickAgain();
    void selectDateOutsideGridKeepsPending();
    void sectionAlternatesAndSkipsInvalid();
    void sectionMarksAndGetSection();
};

void TestCalandarDisplay::buildsMonth_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("lead");
    QTest::addColumn<QDate>("firstCell");
    QTest::addColumn<QDate>("lastCell");

    QTest::newRow("starts on Sunday, 30 days") << QDate(2024, 9, 15) << 0 << QDate(2024, 9, 1) << QDate(2024, 10, 12);
    // This month fills exactly four rows, so 14 trailing days complete the grid and no row of
    // January days comes first.
    QTest::newRow("February 28, Sunday") << QDate(2015, 2, 10) << 0 << QDate(2015, 2, 1) << QDate(2015, 3, 14);
    QTest::newRow("February 29, Sunday") << QDate(2004, 2, 29) << 0 << QDate(2004, 2, 1) << QDate(2004, 3, 13);
    // January 2024 begins on a Monday, so one leading cell holds 31 December. The last leading
    // index is then 0 and the first trailing index is 1 + 31 = 32.
    QTest::newRow("January 31") << QDate(2024, 1, 31) << 1 << QDate(2023, 12, 31) << QDate(2024, 2, 10);
    QTest::newRow("December") << QDate(2026, 12, 17) << 2 << QDate(2026, 11, 29) << QDate(2027, 1, 9);
    // The largest possible lead: 6 + 31 = 37 cells are taken before the trailing days start, which
    // needs the sixth week row.
    QTest::newRow("starts on Saturday") << QDate(2022, 10, 1) << 6 << QDate(2022, 9, 25) << QDate(2022, 11, 5);
}

void TestCalandarDisplay::buildsMonth()
{
    QFETCH(QDate, date);
    QFETCH(int, lead);
    QFETCH(QDate, firstCell);
    QFETCH(QDate, lastCell);

    CalandarDisplay panel;
    QVERIFY(panel.items().isEmpty());
    prepare(panel, date);
    const auto &items = panel.items();
    QCOMPARE(items.size(), 42);
    // With no leading days this is -1, so a loop up to and including the last leading index does
    // no work.
    QCOMPARE(panel.lastLeadingIndex(), lead - 1);
    QCOMPARE(panel.firstTrailingIndex(), lead + date.daysInMonth());
    QDate d = firstCell;
    // The date advances together with the index, which proves that the cells are consecutive days
    // across both month borders. After the loop it stands one day past the last cell, hence the
    // step back below.
    for (int i = 0; i < items.size(); ++i, d = d.addDays(1)) {
        QCOMPARE(items.at(i).day, d.day());
        QCOMPARE(items.at(i).time, midnight(d));
    }
    QCOMPARE(d.addDays(-1), lastCell);
}

void TestCalandarDisplay::invalidDateIgnored()
{
    CalandarDisplay panel;
    prepare(panel, QDate(2024, 5, 6));
    const auto before = allTimes(panel);
    panel.setDate(QDate());
    QCOMPARE(allTimes(panel), before);
}

void TestCalandarDisplay::hitTestBounds()
{
    CalandarDisplay panel;
    // The 5 extra pixels are too few to enlarge a cell, since 215 / 7 is still 30 and 145 / 7 is
    // still 20. They leave a strip at the right and bottom that belongs to no cell.
    panel.resize(7 * kCellW + 5, 7 * kCellH + 5);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // No month has been set yet, so there are no items and even a point inside the grid area has
    // to give an empty result.
    QVERIFY(!panel.timeAt(cellCentre(0)));
    panel.setDate(QDate(2024, 5, 6));
    panel.setAutoTimesFill(true);
    // The corner cells are checked. 1 May 2024 is a Wednesday, so three leading days put 28 April
    // at index 0, and 41 days later comes 8 June.
    QCOMPARE(*panel.timeAt(cellCentre(0)), midnight(QDate(2024, 4, 28)));
    QCOMPARE(*panel.timeAt(cellCentre(41)), midnight(QDate(2024, 6, 8)));
    // Three misses: y = 5 lies in the header, x = 212 is past the seventh column, which ends at
    // 209, and y = 142 is past the last row, which ends at 139.
    QVERIFY(!panel.timeAt(QPoint(10, 5)));
    QVERIFY(!panel.timeAt(QPoint(7 * kCellW + 2, 3 * kCellH)));
    QVERIFY(!panel.timeAt(QPoint(10, 7 * kCellH + 2)));
}

void TestCalandarDisplay::dayPressAndClick()
{
    CalandarDisplay panel;
    prepare(panel, QDate(2024, 5, 6));
    const int index = indexOf(panel, QDate(2024, 5, 17));
    panel.setValidTimes({midnight(QDate(2024, 5, 17))});
    QSignalSpy pressed(&panel, &CalandarDisplay::signalDatePressed);
    QSignalSpy clicked(&panel, &CalandarDisplay::signalDateClicked);

    QTest::mouseClick(&panel, Qt::LeftButton, {}, cellCentre(index));
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(pressed.at(0).at(0).value<quint64>(), midnight(QDate(2024, 5, 17)));
    QCOMPARE(panel.getDate(), midnight(QDate(2024, 5, 17)));

    // Grabbing paints the panel, and the click report is checked after that paint. The highlight
    // is read from the same image.
    const QImage img = panel.grab().toImage();
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).value<quint64>(), midnight(QDate(2024, 5, 17)));
    QVERIFY(isHighlighted(img, index));
    QVERIFY(!isHighlighted(img, index + 1));

    // A second paint with nothing changed must not report the same selection again.
    panel.grab();
    QCOMPARE(clicked.count(), 1);

    // A press on a day not listed changes nothing.
    QTest::mouseClick(&panel, Qt::LeftButton, {}, cellCentre(index + 1));
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(panel.getDate(), midnight(QDate(2024, 5, 17)));
}

void TestCalandarDisplay::nothingValidNothingPressed()
{
    CalandarDisplay panel;
    prepare(panel, QDate(2024, 5, 6));
    QSignalSpy pressed(&panel, &CalandarDisplay::signalDatePressed);
    QSignalSpy clicked(&panel, &CalandarDisplay::signalDateClicked);
    // Steps of 5 visit nine cells that together touch all seven columns and all six week rows. No
    // valid times were set, so none of the presses may count.
    for (int i = 0; i < 42; i += 5)
        QTest::mouseClick(&panel, Qt::LeftButton, {}, cellCentre(i));
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(5, 5));
    const QImage img = panel.grab().toImage();
    QCOMPARE(pressed.count(), 0);
    QCOMPARE(clicked.count(), 0);
    // Zero stands for no selection.
    QCOMPARE(panel.getDate(), quint64(0));
    for (int i = 0; i < 42; ++i)
        QVERIFY(!isHighlighted(img, i));
}

void TestCalandarDisplay::weekModeReportsIsoSunday()
{
    CalandarDisplay panel;
    prepare(panel, QDate(2024, 5, 6));
    panel.setCalanderCtrlType(CalanderCtrlWeek);
    // The whole grid is made valid, because days that are not listed would stay unlit and the week
    // could not show in full.
    panel.setValidTimes(allTimes(panel));
    QSignalSpy pressed(&panel, &CalandarDisplay::signalDatePressed);
    QSignalSpy clicked(&panel, &CalandarDisplay::signalDateClicked);

    const QDate wednesday(2024, 5, 15);
    QTest::mouseClick(&panel, Qt::LeftButton, {}, cellCentre(indexOf(panel, wednesday)));
    QCOMPARE(pressed.count(), 1);
    // The press carries the day under the mouse, while the later click report carries a day chosen
    // from the lit week.
    QCOMPARE(pressed.at(0).at(0).value<quint64>(), midnight(wednesday));
    const QImage img = panel.grab().toImage();
    QCOMPARE(clicked.count(), 1);
    // The ISO week runs Monday to Sunday, so its Sunday is the one after.
    QCOMPARE(clicked.at(0).at(0).value<quint64>(), midnight(QDate(2024, 5, 19)));
    // The grid starts its rows on Sunday, so this ISO week spans two rows: 13 to 18 May are
    // indexes 15 to 20, and 19 May is index 21, the first cell of the next row.
    for (int day = 13; day <= 19; ++day)
        QVERIFY2(isHighlighted(img, indexOf(panel, QDate(2024, 5, day))), qPrintable(QString::number(day)));
    // Sunday 12 May shares a grid row with the lit Monday to Saturday, and 20 May shares one with
    // the lit Sunday. Lighting by grid row instead of ISO week would fail here.
    QVERIFY(!isHighlighted(img, indexOf(panel, QDate(2024, 5, 12))));
    QVERIFY(!isHighlighted(img, indexOf(panel, QDate(2024, 5, 20))));
}

void TestCalandarDisplay::initTestCase()
{
    // The range has to cover each grid shown and each day selected in highlightComparesYear, from
    // 1 January 2020 to the trailing days of March 2025. A date outside it would give a default
    // entry, which the validity checks there reject.
    const QVector<IsoWeekPeer::Day> days = IsoWeekPeer::days(QDate(2019, 11, 1), QDate(2025, 12, 31));
    QVERIFY(!days.isEmpty());
    for (const IsoWeekPeer::Day &day : days)
        m_peerDays.insert(day.date, day);
}

void TestCalandarDisplay::highlightComparesYear_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QDate>("shown");
    QTest::addColumn<QDate>("selected");
    QTest::addColumn<QDate>("firstLit");
    QTest::addColumn<QDate>("lastLit");

    // 1 January 2021 is a Friday in week 53 of 2020. The seven days must light on both the
    // December and the January page, even though they cross the year.
    QTest::newRow("week 53 of 2020 on December 2020")
        << int(CalanderCtrlWeek) << QDate(2020, 12, 1) << QDate(2021, 1, 1) << QDate(2020, 12, 28) << QDate(2021, 1, 3);
    QTest::newRow("week 53 of 2020 on January 2021")
        << int(CalanderCtrlWeek) << QDate(2021, 1, 1) << QDate(2021, 1, 1) << QDate(2020, 12, 28) << QDate(2021, 1, 3);
    QTest::newRow("week 1 of 2025 from its December side")
        << int(CalanderCtrlWeek) << QDate(2025, 1, 1) << QDate(2024, 12, 30) << QDate(2024, 12, 30) << QDate(2025, 1, 5);
    // Invalid dates in the last two columns mean that nothing may light. January 2021 has its own
    // week 1, from 4 to 10 January, which a comparison of the week number alone would light.
    QTest::newRow("week 1 of 2020 on January 2021")
        << int(CalanderCtrlWeek) << QDate(2021, 1, 1) << QDate(2020, 1, 1) << QDate() << QDate();
    QTest::newRow("week 10 of 2024 on March 2025")
        << int(CalanderCtrlWeek) << QDate(2025, 3, 1) << QDate(2024, 3, 6) << QDate() << QDate();
    QTest::newRow("March 2024 on March 2025")
        << int(CalanderCtrlMonth) << QDate(2025, 3, 1) << QDate(2024, 3, 6) << QDate() << QDate();
    QTest::newRow("March 2024 on March 2024")
        << int(CalanderCtrlMonth) << QDate(2024, 3, 1) << QDate(2024, 3, 6) << QDate(2024, 3, 1) << QDate(2024, 3, 31);
    // January 2021 starts on a Friday, so its five leading cells are 27 to 31 December. Those are
    // the part of the selected month that the page can show.
    QTest::newRow("December 2020 on January 2021")
        << int(CalanderCtrlMonth) << QDate(2021, 1, 1) << QDate(2020, 12, 31) << QDate(2020, 12, 27) << QDate(2020, 12, 31);
}

void TestCalandarDisplay::highlightComparesYear()
{
    QFETCH(int, mode);
    QFETCH(QDate, shown);
    QFETCH(QDate, selected);
    QFETCH(QDate, firstLit);
    QFETCH(QDate, lastLit);

    CalandarDisplay panel;
    prepare(panel, shown);
    panel.setCalanderCtrlType(mode);
    panel.setValidTimes(allTimes(panel));
    panel.selectDate(midnight(selected));
    const QImage img = panel.grab().toImage();

    const IsoWeekPeer::Day pick = m_peerDays.value(selected);
    QVERIFY(pick.date.isValid());
    const QDate firstOfMonth(shown.year(), shown.month(), 1);
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, and the remainder turns Sunday into 0. For
    // January 2021 it is 5, so the grid starts on 27 December 2020.
    const QDate first = firstOfMonth.addDays(-(firstOfMonth.dayOfWeek() % 7));
    QVector<QDate> lit;
    for (int i = 0; i < 42; ++i) {
        const QDate day = first.addDays(i);
        QCOMPARE(panel.items().at(i).time, midnight(day));
        const IsoWeekPeer::Day peer = m_peerDays.value(day);
        QVERIFY(peer.date.isValid());
        // Year and number have to match together. Week mode uses the ISO year, which differs from
        // the calendar year around New Year: 1 January 2021 has ISO year 2020.
        const bool expected = mode == CalanderCtrlWeek
                                  ? peer.isoYear == pick.isoYear && peer.isoWeek == pick.isoWeek
                                  : peer.year == pick.year && peer.month == pick.month;
        QVERIFY2(isHighlighted(img, i) == expected, qPrintable(day.toString(Qt::ISODate)));
        if (expected)
            lit << day;
    }
    // The peer data decided each cell above; here the row's hand-written dates check the peer data
    // in turn. Equal first day, last day and length show that the lit days form one unbroken run.
    if (firstLit.isValid()) {
        QVERIFY(!lit.isEmpty());
        QCOMPARE(lit.first(), firstLit);
        QCOMPARE(lit.last(), lastLit);
        QCOMPARE(lit.size(), int(firstLit.daysTo(lastLit)) + 1);
    } else {
        QVERIFY(lit.isEmpty());
    }
}

void TestCalandarDisplay::monthHighlight()
{
    CalandarDisplay panel;
    prepare(panel, QDate(2024, 5, 6));
    panel.setCalanderCtrlType(CalanderCtrlMonth);
    panel.setAutoTimesFill(true);
    panel.setValidTimes({midnight(QDate(2024, 5, 2)), midnight(QDate(2024, 5, 20))});
    QSignalSpy clicked(&panel, &CalandarDisplay::signalDateClicked);
    // 30 May is not among the listed times, yet the press is accepted with automatic filling on.
    // The month's highlight still falls on the listed days alone, so the pressed day itself stays
    // unlit.
    QTest::mouseClick(&panel, Qt::LeftButton, {}, cellCentre(indexOf(panel, QDate(2024, 5, 30))));
    const QImage img = panel.grab().toImage();
    QCOMPARE(clicked.count(), 1);
    // Monday 20 May lies in an earlier column than Thursday 2 May.
    QCOMPARE(clicked.at(0).at(0).value<quint64>(), midnight(QDate(2024, 5, 20)));
    QVERIFY(isHighlighted(img, indexOf(panel, QDate(2024, 5, 2))));
    QVERIFY(isHighlighted(img, indexOf(panel, QDate(2024, 5, 20))));
    QVERIFY(!isHighlighted(img, indexOf(panel, QDate(2024, 5, 30))));

    // 7 is none of the day, week and month types, so the selection from before must not be
    // painted.
    panel.setCalanderCtrlType(7);
    QVERIFY(!isHighlighted(panel.grab().toImage(), indexOf(panel, QDate(2024, 5, 2))));
}

void TestCalandarDisplay::resizeReportsClickAgain()
{
    CalandarDisplay panel;
    prepare(panel, QDate(2024, 5, 6));
    panel.setAutoTimesFill(true);
    QSignalSpy clicked(&panel, &CalandarDisplay::signalDateClicked);
    panel.selectDate(midnight(QDate(2024, 5, 9)));
    panel.grab();
    QCOMPARE(clicked.count(), 1);

    // Cells become 40 by 30 pixels. The new size makes the next paint report the unchanged
    // selection a second time.
    panel.resize(7 * 40, 7 * 30);
    const QImage img = panel.grab().toImage();
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(clicked.at(1).at(0).value<quint64>(), midnight(QDate(2024, 5, 9)));
    const int index = indexOf(panel, QDate(2024, 5, 9));
    // 9 May has index 11, so column 4 and week row 1; the sample point is (164, 75) with the new
    // cell size.
    QCOMPARE(img.pixelColor((index % 7) * 40 + 4, (index / 7 + 1) * 30 + 15), kHighlightFill);
}

void TestCalandarDisplay::selectDateOutsideGridKeepsPending()
{
    CalandarDisplay panel;
    prepare(panel, QDate(2024, 5, 6));
    panel.setValidTimes({midnight(QDate(2024, 5, 9))});
    QSignalSpy clicked(&panel, &CalandarDisplay::signalDateClicked);
    panel.selectDate(midnight(QDate(2024, 5, 10))); // shown but not valid
    panel.selectDate(midnight(QDate(2023, 1, 1)));  // not shown
    panel.grab();
    // Neither selection led to a report, though the grid was painted. getDate still returns the
    // later request, so a date without a cell is kept and not dropped.
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(panel.getDate(), midnight(QDate(2023, 1, 1)));
}

void TestCalandarDisplay::sectionAlternatesAndSkipsInvalid()
{
    CalandarSectionDisplay panel;
    prepare(panel, QDate(2024, 5, 6));
    panel.setValidTimes({midnight(QDate(2024, 5, 6)), midnight(QDate(2024, 5, 17))});
    QSignalSpy spy(&panel, &CalandarSectionDisplay::signalDateSectionPressed);

    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(5, 5)); // header: not counted
    QTest::mouseClick(&panel, Qt::LeftButton, {}, cellCentre(indexOf(panel, QDate(2024, 5, 7))));
    QCOMPARE(spy.count(), 0);
    QTest::mouseClick(&panel, Qt::LeftButton, {}, cellCentre(indexOf(panel, QDate(2024, 5, 17))));
    QCOMPARE(spy.count(), 1);
    // The first accepted press sets the end of the section. The start is still 0, and the third
    // argument is false because no start was picked.
    QCOMPARE(spy.at(0).at(0).value<quint64>(), quint64(0));
    QCOMPARE(spy.at(0).at(1).value<quint64>(), midnight(QDate(2024, 5, 17)));
    QCOMPARE(spy.at(0).at(2).toBool(), false);

    QTest::mouseClick(&panel, Qt::LeftButton, {}, cellCentre(indexOf(panel, QDate(2024, 5, 6))));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).value<quint64>(), midnight(QDate(2024, 5, 6)));
    // The second accepted press sets the start, which the flag tells. The header press and the
    // invalid day before did not shift this alternation.
    QCOMPARE(spy.at(1).at(2).toBool(), true);

    const QImage img = panel.grab().toImage();
    QVERIFY(isHighlighted(img, indexOf(panel, QDate(2024, 5, 6))));
    QVERIFY(isHighlighted(img, indexOf(panel, QDate(2024, 5, 17))));
    // The two ends are marked, but not the days between them.
    QVERIFY(!isHighlighted(img, indexOf(panel, QDate(2024, 5, 10))));

    // Shown again: the next press picks a start.
    panel.hide();
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTest::mouseClick(&panel, Qt::LeftButton, {}, cellCentre(indexOf(panel, QDate(2024, 5, 17))));
    QCOMPARE(spy.count(), 3);
    // By plain alternation the third press would pick an end, as the first did. True here shows
    // that hiding and showing the panel restarted the sequence.
    QCOMPARE(spy.at(2).at(2).toBool(), true);
}

void TestCalandarDisplay::sectionMarksAndGetSection()
{
    CalandarSectionDisplay panel;
    prepare(panel, QDate(2024, 5, 6));
    panel.setAutoTimesFill(true);
    // Starting from 1 shows that getSection really writes 0 to both when no section is set.
    quint64 s = 1, e = 1;
    panel.getSection(s, e);
    QCOMPARE(s, quint64(0));
    QCOMPARE(e, quint64(0));

    // A start of 0 with a real end is read back as a one-day section: both values become 17 May.
    panel.setSection(0, midnight(QDate(2024, 5, 17)));
    panel.getSection(s, e);
    QCOMPARE(s, midnight(QDate(2024, 5, 17)));
    QCOMPARE(e, midnight(QDate(2024, 5, 17)));

    panel.setSection(midnight(QDate(2024, 5, 3)), midnight(QDate(2024, 5, 28)));
    QImage img = panel.grab().toImage();
    QVERIFY(isHighlighted(img, indexOf(panel, QDate(2024, 5, 3))));
    QVERIFY(isHighlighted(img, indexOf(panel, QDate(2024, 5, 28))));

    // The marks follow the month; a day not shown has none.
    panel.setDate(QDate(2024, 6, 1));
    // The grid now starts on 26 May, so 28 May has moved to index 2 and its mark must be found
    // there. 3 May has no cell left.
    panel.updateSectionMarks();
    img = panel.grab().toImage();
    QVERIFY(isHighlighted(img, indexOf(panel, QDate(2024, 5, 28))));
    QCOMPARE(indexOf(panel, QDate(2024, 5, 3)), -1);
}

QTEST_MAIN(TestCalandarDisplay)
#include "tst_calandardisplay.moc"

/*
 * Drives the calendar control through child buttons and a grid, found by object name or type, and
 * compares its title label, its current date and its signals. The stepping cases list the allowed
 * days with addValidTimes, put a start day in with setPrivateStrDate, press a button and read the
 * result. Days travel as seconds since the epoch at midnight UTC+8. Cases that depend on the
 * present day install a fake clock in MarketTime; that clock is shared state, so cleanup() clears
 * it after each case.
 */
#include "CalandarCtrl/calandardisplay.h"
#include "CalandarCtrl/vorncalandersinglectrl.h"
#include "markettime.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
// Eight hours, 28800 s. A fixed offset keeps the results the same whatever time zone the test
// machine is in.
constexpr int kOffsetSecs = 8 * 60 * 60;

// Gives a day in the form the control takes and returns. 2 January 1970, for example, is 86400 -
// 28800 = 57600. 1 January 1970 would be -28800 and wrap round in the unsigned result, so days
// must be later than that.
quint64 midnight(const QDate &d)
{
    return quint64(QDateTime(d, QTime(0, 0), Qt::OffsetFromUTC, kOffsetSecs).toSecsSinceEpoch());
}

// Milliseconds, not the seconds of midnight(), because this value feeds the MarketTime clock.
qint64 exchangeMSecs(const QDate &d, const QTime &t)
{
    return QDateTime(d, t, Qt::OffsetFromUTC, kOffsetSecs).toMSecsSinceEpoch();
}

// click() runs directly connected slots before it returns, so callers can compare at once. A
// missing button fails the test through QVERIFY2, which returns from this helper only; the caller
// then goes on to its next line.
void click(QWidget &w, const char *name)
{
    auto *btn = w.findChild<QPushButton *>(QLatin1String(name));
    QVERIFY2(btn, name);
    btn->click();
}

QString title(QWidget &w)
{
    return w.findChild<QLabel *>(QStringLiteral("labDisplay"))->text();
}

// One midnight per day with both ends included: 1 May to 10 May gives ten values, and a from later
// than to gives none.
QVector<quint64> range(const QDate &from, const QDate &to)
{
    QVector<quint64> times;
    for (QDate d = from; d <= to; d = d.addDays(1))
        times << midnight(d);
    return times;
}
} // namespace

class TestVornCalanderCtrl : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each case and each data row. Some clocks hold a reference to a local variable of
    // their case, so leaving one installed would let a later control read a variable that is gone.
    void cleanup() { MarketTime::setClock({}); }
    void steps_data();
    void steps();
    void stepsWithinValidTimes();
    void unboundedSteps();
    void autoFillBounds();
    void goToTodayReadsClock();
    void todayButtonRefreshedWhenShown();
    void gridPressesPassOn();
    void setDateAnnounces();
    void framePaintsYellowOutline();
};

void TestVornCalanderCtrl::steps_data()
{
    QTest::addColumn<QDate>("earliest");
    QTest::addColumn<QDate>("latest");
    QTest::addColumn<QDate>("current");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("expected");

    // When the new month lacks the day, its last day is taken: 31 January plus a month is 29
    // February in 2024, and 28 February in the next row's 2023.
    QTest::newRow("31 Jan -> leap Feb") << QDate(2023, 1, 1) << QDate(2024, 3, 31) << QDate(2024, 1, 31)
                                        << "btnMAdd" << "2024-02-29";
    QTest::newRow("31 Jan -> Feb") << QDate(2023, 1, 1) << QDate(2023, 3, 31) << QDate(2023, 1, 31)
                                   << "btnMAdd" << "2023-02-28";
    QTest::newRow("December -> January") << QDate(2023, 1, 1) << QDate(2024, 3, 31) << QDate(2023, 12, 15)
                                         << "btnMAdd" << "2024-01-15";
    QTest::newRow("January -> December") << QDate(2023, 1, 1) << QDate(2024, 3, 31) << QDate(2024, 1, 15)
                                         << "btnMSub" << "2023-12-15";
    // A year back from 29 February lands on 28 February 2023, which is allowed because the first
    // valid day is 1 January 2023.
    QTest::newRow("29 Feb back a year") << QDate(2023, 1, 1) << QDate(2024, 3, 31) << QDate(2024, 2, 29)
                                        << "btnYSub" << "2023-02-28";
    // The same step, but the first valid day is now 1 March 2023, after the 28 February it would
    // reach. The date stays at 29 February 2024 and is not moved to the bound.
    QTest::newRow("29 Feb back a year refused") << QDate(2023, 3, 1) << QDate(2024, 3, 31) << QDate(2024, 2, 29)
                                                << "btnYSub" << "2024-02-29";
    // The target equals the last valid day, so the bound itself is allowed. The next row lowers
    // the bound by one day, to 30 March, and the same press is refused.
    QTest::newRow("year forward") << QDate(2022, 1, 1) << QDate(2024, 3, 31) << QDate(2023, 3, 31)
                                  << "btnYAdd" << "2024-03-31";
    QTest::newRow("year forward refused") << QDate(2022, 1, 1) << QDate(2024, 3, 30) << QDate(2023, 3, 31)
                                          << "btnYAdd" << "2023-03-31";
    // A month back would be 2 December 2023, before the first valid day.
    QTest::newRow("month back refused at earliest") << QDate(2024, 1, 2) << QDate(2024, 3, 30)
                                                    << QDate(2024, 1, 2) << "btnMSub" << "2024-01-02";
}

void TestVornCalanderCtrl::steps()
{
    QFETCH(QDate, earliest);
    QFETCH(QDate, latest);
    QFETCH(QDate, current);
    QFETCH(QString, button);
    QFETCH(QString, expected);

    VornCalanderSingleCtrl cal;
    // Only the two ends are listed, and they are enough to set the bounds: a step may land on a
    // day between them that is not in the list.
    cal.addValidTimes({midnight(earliest), midnight(latest)});
    QCOMPARE(cal.earliestDate(), earliest);
    QCOMPARE(cal.latestDate(), latest);
    cal.setPrivateStrDate(midnight(current));
    click(cal, qPrintable(button));
    QCOMPARE(title(cal), expected);
    QCOMPARE(cal.currentDate(), QDate::fromString(expected, QStringLiteral("yyyy-MM-dd")));
    auto *grid = cal.findChild<CalandarDisplay *>();
    QVERIFY(grid);
    const QDate shown = cal.currentDate();
    // lastLeadingIndex() marks the last cell before the shown month, so the next cell must hold
    // its 1st. This ties the grid to the title and the date, also when the step was refused.
    QCOMPARE(grid->items().at(grid->lastLeadingIndex() + 1).time, midnight(QDate(shown.year(), shown.month(), 1)));
}

void TestVornCalanderCtrl::stepsWithinValidTimes()
{
    VornCalanderSingleCtrl cal;
    cal.addValidTimes(range(QDate(2024, 1, 2), QDate(2024, 6, 28)));
    cal.setPrivateStrDate(midnight(QDate(2024, 6, 10)));
    // Would reach 10 June 2023, before the first valid day of 2 January 2024, so nothing moves.
    click(cal, "btnYSub");
    QCOMPARE(title(cal), QStringLiteral("2024-06-10"));
    // Lands on 10 July although the last valid day is 28 June. The press after it starts from a
    // day already past the bound and changes nothing.
    click(cal, "btnMAdd");
    QCOMPARE(title(cal), QStringLiteral("2024-07-10"));
    click(cal, "btnMAdd");
    QCOMPARE(title(cal), QStringLiteral("2024-07-10"));
    QCOMPARE(cal.currentDate(), QDate(2024, 7, 10));
}

// With an empty list the two directions differ: both forward presses leave 10 June 2024 as it is,
// while the back presses go to 10 May 2024 and then to 10 May 2023.
void TestVornCalanderCtrl::unboundedSteps()
{
    VornCalanderSingleCtrl cal;
    cal.addValidTimes({});
    QVERIFY(cal.validTimes().isEmpty());
    cal.setPrivateStrDate(midnight(QDate(2024, 6, 10)));
    click(cal, "btnMAdd");
    click(cal, "btnYAdd");
    QCOMPARE(cal.currentDate(), QDate(2024, 6, 10));
    click(cal, "btnMSub");
    QCOMPARE(cal.currentDate(), QDate(2024, 5, 10));
    click(cal, "btnYSub");
    QCOMPARE(cal.currentDate(), QDate(2023, 5, 10));
    QCOMPARE(title(cal), QStringLiteral("2023-05-10"));
}

void TestVornCalanderCtrl::autoFillBounds()
{
    // With filling off and no valid times given, the last day is the clock's day, so the clock is
    // fixed here to compare it with 6 May 2024.
    MarketTime::setClock([] { return exchangeMSecs(QDate(2024, 5, 6), QTime(10, 0)); });
    VornCalanderSingleCtrl cal;
    cal.setAutoTimesFill(false);
    QCOMPARE(cal.earliestDate(), QDate(1990, 6, 4));
    QCOMPARE(cal.latestDate(), QDate(2024, 5, 6));
    // The switch must reach the grid as well, in both directions.
    auto *grid = cal.findChild<CalandarDisplay *>();
    QVERIFY(!grid->autoTimesFill());
    cal.setAutoTimesFill(true);
    QVERIFY(grid->autoTimesFill());
}

void TestVornCalanderCtrl::goToTodayReadsClock()
{
    // The clock captures this by reference, so assigning to it later moves the time without
    // installing a new clock.
    qint64 now = exchangeMSecs(QDate(2024, 5, 6), QTime(23, 59, 30));
    MarketTime::setClock([&now] { return now; });
    VornCalanderSingleCtrl cal;
    auto *today = cal.findChild<QPushButton *>(QStringLiteral("btn_today"));
    QCOMPARE(today->text(), QStringLiteral("转到今天:2024-05-06"));
    QCOMPARE(cal.currentDate(), QDate(2024, 5, 6));
    // The label is not filled from the clock: it keeps its first text until a date is set, though
    // currentDate() is already 6 May.
    QCOMPARE(title(cal), QStringLiteral("2018-08"));

    // Left open across midnight: the press goes to the day of the press.
    now = exchangeMSecs(QDate(2024, 5, 7), QTime(0, 0, 30));
    QSignalSpy clicked(&cal, &VornCalanderSingleCtrl::signalDateClicked);
    today->click();
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).value<quint64>(), midnight(QDate(2024, 5, 7)));
    QCOMPARE(title(cal), QStringLiteral("2024-05-07"));
    QCOMPARE(cal.getDate(), midnight(QDate(2024, 5, 7)));
    QCOMPARE(cal.currentDate(), QDate(2024, 5, 7));
    // The press also renews the button's own text, which until then named the day before.
    QCOMPARE(today->text(), QStringLiteral("转到今天:2024-05-07"));

    // Across a month end the grid follows to the new month.
    now = exchangeMSecs(QDate(2024, 6, 1), QTime(8, 0));
    today->click();
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(clicked.at(1).at(0).value<quint64>(), midnight(QDate(2024, 6, 1)));
    auto *grid = cal.findChild<CalandarDisplay *>();
    QCOMPARE(grid->items().at(grid->lastLeadingIndex() + 1).time, midnight(QDate(2024, 6, 1)));
}

void TestVornCalanderCtrl::todayButtonRefreshedWhenShown()
{
    qint64 now = exchangeMSecs(QDate(2024, 2, 28), QTime(23, 59, 59));
    MarketTime::setClock([&now] { return now; });
    VornCalanderSingleCtrl cal;
    auto *today = cal.findChild<QPushButton *>(QStringLiteral("btn_today"));
    QCOMPARE(today->text(), QStringLiteral("转到今天:2024-02-28"));
    // Two seconds later, on a leap day. No button is pressed: being shown is enough to renew the
    // text.
    now = exchangeMSecs(QDate(2024, 2, 29), QTime(0, 0, 1));
    cal.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cal));
    QCOMPARE(today->text(), QStringLiteral("转到今天:2024-02-29"));
}

void TestVornCalanderCtrl::gridPressesPassOn()
{
    VornCalanderSingleCtrl cal(true);
    cal.addValidTimes(range(QDate(2024, 5, 1), QDate(2024, 5, 10)));
    cal.setPrivateStrDate(midnight(QDate(2024, 5, 2)));
    cal.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cal));
    auto *grid = cal.findChild<CalandarDisplay *>();
    // The cell size below is an integer division by seven, so a side under 7 px would give cells
    // of size 0.
    QVERIFY(grid->width() >= 7 && grid->height() >= 7);

    QSignalSpy pressed(&cal, &VornCalanderSingleCtrl::signalDatePressed);
    QSignalSpy clicked(&cal, &VornCalanderSingleCtrl::signalDateClicked);
    const int w = grid->width() / 7, h = grid->height() / 7;
    // Finds the middle of a day's cell. The items fill rows of seven below one header row: index 9
    // is column 9 % 7 = 2 and row 9 / 7 + 1 = 2, so its cell starts at (2w, 2h).
    auto centreOf = [&](const QDate &d) {
        for (int i = 0; i < grid->items().size(); ++i) {
            if (grid->items().at(i).time == midnight(d))
                return QRect((i % 7) * w, (i / 7 + 1) * h, w, h).center();
        }
        // Lies outside the grid, so a day that is not found presses no cell. A null point would
        // not do, as QTest takes it for the widget's centre.
        return QPoint(-1, -1);
    };
    QTest::mouseClick(grid, Qt::LeftButton, {}, centreOf(QDate(2024, 5, 8)));
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(pressed.at(0).at(0).value<quint64>(), midnight(QDate(2024, 5, 8)));
    // grab() paints the grid at once, and the click is looked for only after that paint. Just the
    // last signal is compared, as the number sent is left open.
    grid->grab();
    QVERIFY(!clicked.isEmpty());
    QCOMPARE(clicked.last().at(0).value<quint64>(), midnight(QDate(2024, 5, 8)));
    QCOMPARE(title(cal), QStringLiteral("2024-05-08"));

    // All days pressable, but only listed ones are announced as clicks.
    grid->setAutoTimesFill(true);
    grid->grab();
    // Drops what was sent so far, so the count of 0 below is about 20 May alone.
    clicked.clear();
    // 20 May is outside the listed 1 to 10 May: its press is passed on, but no click follows and
    // the title stays at 8 May.
    QTest::mouseClick(grid, Qt::LeftButton, {}, centreOf(QDate(2024, 5, 20)));
    grid->grab();
    QCOMPARE(pressed.count(), 2);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(title(cal), QStringLiteral("2024-05-08"));
}

void TestVornCalanderCtrl::setDateAnnounces()
{
    VornCalanderSingleCtrl cal;
    QSignalSpy clicked(&cal, &VornCalanderSingleCtrl::signalDateClicked);
    // Changes the date and the title without a signal, whereas setDate below sends exactly one.
    cal.setPrivateStrDate(midnight(QDate(2021, 3, 4)));
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(cal.getDate(), midnight(QDate(2021, 3, 4)));
    QCOMPARE(title(cal), QStringLiteral("2021-03-04"));
    cal.setDate(midnight(QDate(2022, 7, 8)));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).value<quint64>(), midnight(QDate(2022, 7, 8)));
    QCOMPARE(cal.currentDate(), QDate(2022, 7, 8));

    cal.setCalanderCtrlType(CalanderCtrlWeek);
    QCOMPARE(cal.getCalanderCtrlType(), CalanderCtrlWeek);
}

void TestVornCalanderCtrl::framePaintsYellowOutline()
{
    VornCalanderSingleCtrl cal;
    QCOMPARE(cal.size(), QSize(218, 208));
    // Rendered without being shown. grab() scales by the device pixel ratio, so the size check
    // after it also makes sure that image and widget coordinates agree.
    const QImage img = cal.grab().toImage();
    QCOMPARE(img.size(), QSize(218, 208));
    QCOMPARE(img.pixelColor(0, 0), QColor(Qt::yellow));
    // x = 1 here and y = 1 below are still yellow, so the outline is at least 2 px thick at the
    // left and the top; by x = 5 it has ended.
    QCOMPARE(img.pixelColor(1, 100), QColor(Qt::yellow));
    QCOMPARE(img.pixelColor(100, 1), QColor(Qt::yellow));
    QVERIFY(img.pixelColor(5, 100) != QColor(Qt::yellow));
}

// Builds the QApplication that widgets need. The .moc include follows because the Q_OBJECT class
// is declared in this source file and not in a header.
QTEST_MAIN(TestVornCalanderCtrl)
#include "tst_vorncalanderctrl.moc"

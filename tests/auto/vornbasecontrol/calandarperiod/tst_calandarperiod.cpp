/*
 * Tests the period picker, whose popup page joins a day, week and month tab, a description line
 * and a single-date calendar. Each test calls createWg first, because page, button and calendar
 * are looked up afterwards. Input enters through tab clicks, through the calendar's own press
 * signal, or through addValidTimes and setStrText; results are read from signalCalandarBarClicked,
 * the calendar's date and the button text. Two tests look at the page inside the open menu, using
 * CalandarPopup::runInMenu. Week results are compared with IsoWeekPeer.
 */
#include "../calandarpopup.h"
#include "CalandarCtrl/calandardisplay.h"
#include "CalandarCtrl/customcalandarperiodmarster.h"
#include "CalandarCtrl/vorncalandersinglectrl.h"
#include "csubtab.h"
#include "isoweekpeer.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using CalandarPopup::midnight;

namespace {
// Counts calls of two protected hooks. onCreate still passes on to the base class, while
// onClickCalandarBtn replaces the base version. The tests expect both counters to stay at 0, so
// neither building the page nor opening the menu may go through them.
class Period : public CustomCalandarPeriodMarster
{
public:
    using CustomCalandarPeriodMarster::CustomCalandarPeriodMarster;
    int opened = 0;
    int created = 0;

protected:
    void onCreate() override
    {
        ++created;
        CustomCalandarPeriodMarster::onCreate();
    }
    void onClickCalandarBtn() override { ++opened; }
};

QVector<quint64> mayDays()
{
    QVector<quint64> times;
    // Stops when the date reaches 1 June, giving 31 entries in order. An index is therefore the
    // day number less one: 16 means 17 May.
    for (QDate d(2024, 5, 1); d.month() == 5; d = d.addDays(1))
        times << midnight(d);
    return times;
}
} // namespace

class TestCalandarPeriod : public QObject
{
    Q_OBJECT

private slots:
    void page();
    void opensPageAtRightEdge();
    void switchingPeriod_data();
    void switchingPeriod();
    void pickAnnounces();
    void weekHighlightAcrossNewYear();
    void strText_data();
    void strText();
    void weekTextMatchesPeer();
};

void TestCalandarPeriod::page()
{
    Period picker;
    QSignalSpy bar(&picker, &CustomCalandarBtnMarster::signalCalandarBarClicked);
    picker.createWg();
    // Building the page must not announce a date, since no valid times exist yet.
    QCOMPARE(bar.count(), 0);
    QCOMPARE(picker.created, 0);
    QCOMPARE(picker.page()->width(), 218);
    auto *tab = picker.page()->findChild<CSubTab *>(QStringLiteral("sletTab"));
    QVERIFY(tab);
    QCOMPARE(tab->height(), 26);
    // Tab ids start at 1 and double as the period type, so tab 1 goes with the day type checked at
    // the end.
    QCOMPARE(tab->currentButton(), 1);
    QCOMPARE(tab->getButton(1)->text(), QStringLiteral("按日统计"));
    QCOMPARE(tab->getButton(2)->text(), QStringLiteral("按周统计"));
    QCOMPARE(tab->getButton(3)->text(), QStringLiteral("按月统计"));
    auto *desc = picker.page()->findChild<QLabel *>(QStringLiteral("descTab"));
    QVERIFY(desc);
    QCOMPARE(desc->height(), 16);
    QVERIFY(desc->text().isEmpty());
    QCOMPARE(picker.calanderCtrl(), static_cast<VornCalanderCtrl *>(picker.singleCtrl()));
    QCOMPARE(picker.singleCtrl()->parentWidget(), picker.page());
    QCOMPARE(picker.getCalanderCtrlType(), int(CalanderCtrlDay));
}

void TestCalandarPeriod::opensPageAtRightEdge()
{
    Period picker;
    picker.createWg();
    // The button's right edge ends up near x = 600, which leaves room for the 218 pixel page to
    // its left.
    picker.move(400, 200);
    picker.resize(200, 30);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    CalandarButton *btn = picker.calandarButton();
    const QPoint corner = btn->mapToGlobal(btn->rect().bottomRight());
    QPoint menuPos;
    bool pageInMenu = false;
    // The position and visibility are copied out and compared later. A failing QCOMPARE inside the
    // lambda would return from the lambda alone and leave the menu open.
    QVERIFY(CalandarPopup::runInMenu(picker, [&](QMenu *menu) {
        menuPos = menu->pos();
        pageInMenu = picker.page()->isVisible() && picker.page()->window() == menu;
        menu->close();
    }));
    QVERIFY(pageInMenu);
    // The page hangs from the button's right corner, with a gap of 2 pixels each way. A corner at
    // (599, 229) gives a menu at (379, 231).
    QCOMPARE(menuPos, QPoint(corner.x() - 218 - 2, corner.y() + 2));
    QCOMPARE(picker.opened, 0);
    QCOMPARE(picker.created, 0);
}

void TestCalandarPeriod::switchingPeriod_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("descShown");
    QTest::addColumn<QString>("desc");
    QTest::newRow("week") << 2 << true << QStringLiteral("选中某日即选中该日期所在的自然周");
    QTest::newRow("month") << 3 << true << QStringLiteral("选中某日即选中该日期所在的自然月");
    QTest::newRow("day") << 1 << false << QString();
}

void TestCalandarPeriod::switchingPeriod()
{
    QFETCH(int, id);
    QFETCH(bool, descShown);
    QFETCH(QString, desc);
    Period picker;
    picker.createWg();
    picker.addValidTimes(mayDays(), 16);
    auto *tab = picker.page()->findChild<CSubTab *>(QStringLiteral("sletTab"));
    auto *label = picker.page()->findChild<QLabel *>(QStringLiteral("descTab"));
    // Start from another period so that every row is a change.
    tab->getButton(id == 2 ? 3 : 2)->click();
    // Created after the first switch, so just the switch under test is counted.
    QSignalSpy bar(&picker, &CustomCalandarBtnMarster::signalCalandarBarClicked);
    tab->getButton(id)->click();
    QCOMPARE(bar.count(), 1);
    // The day chosen by index 16 survives both switches and is announced again for the new period.
    QCOMPARE(bar.at(0).at(0).value<quint64>(), midnight(QDate(2024, 5, 17)));
    QCOMPARE(picker.getCalanderCtrlType(), id);
    // The page is never shown in this test, so isVisible would be false in each row. isHidden
    // tells whether the label itself was hidden.
    QCOMPARE(!label->isHidden(), descShown);
    if (descShown)
        QCOMPARE(label->text(), desc);
    QCOMPARE(picker.singleCtrl()->getDate(), midnight(QDate(2024, 5, 17)));
}

void TestCalandarPeriod::pickAnnounces()
{
    Period picker;
    picker.createWg();
    picker.addValidTimes(mayDays(), 0);
    QSignalSpy bar(&picker, &CustomCalandarBtnMarster::signalCalandarBarClicked);
    QSignalSpy picked(&picker, &CustomCalandarBtnMarster::signalClicked);
    // Emitting the calendar's signal stands in for a mouse press and needs no open menu. One pick
    // must give one signalClicked and one signalCalandarBarClicked.
    emit picker.singleCtrl()->signalDatePressed(midnight(QDate(2024, 5, 21)));
    QCOMPARE(picked.count(), 1);
    QCOMPARE(bar.count(), 1);
    QCOMPARE(picked.at(0).at(0).value<quint64>(), midnight(QDate(2024, 5, 21)));
    QCOMPARE(picker.singleCtrl()->getDate(), midnight(QDate(2024, 5, 21)));
}

void TestCalandarPeriod::strText_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("expected");
    QTest::newRow("week 1 begun in December") << 2 << "2024-12-30" << QStringLiteral("2025第1周");
    QTest::newRow("week 53 of the year before") << 2 << "2021-01-01" << QStringLiteral("2020第53周");
    QTest::newRow("week 53 ending on a Sunday") << 2 << "2027-01-03" << QStringLiteral("2026第53周");
    QTest::newRow("month") << 3 << "2024-05-17" << QStringLiteral("2024-05");
    QTest::newRow("day") << 1 << "2024-05-17" << QStringLiteral("2024-05-17");
    // Month 13 does not parse as a date, so the text has to reach the button unchanged instead of
    // becoming a week.
    QTest::newRow("not a date, week") << 2 << "2024-13-01" << QStringLiteral("2024-13-01");
    QTest::newRow("not a date, month") << 3 << "soon" << QStringLiteral("soon");
}

void TestCalandarPeriod::strText()
{
    QFETCH(int, period);
    QFETCH(QString, date);
    QFETCH(QString, expected);
    Period picker;
    picker.createWg();
    // A new picker is already in the day period, so a tab is clicked for week and month alone.
    // This comes before setStrText because the text depends on the period.
    if (period != 1)
        picker.page()->findChild<CSubTab *>(QStringLiteral("sletTab"))->getButton(period)->click();
    picker.setStrText(date);
    QCOMPARE(picker.calandarButton()->strText(), expected);
}

void TestCalandarPeriod::weekTextMatchesPeer()
{
    const QVector<IsoWeekPeer::Day> days = IsoWeekPeer::days(QDate(1990, 1, 1), QDate(2030, 12, 31));
    // Guards against a short peer list, with which the loop would pass after checking too little.
    // The range holds 14975 days.
    QCOMPARE(days.size(), int(QDate(1990, 1, 1).daysTo(QDate(2030, 12, 31))) + 1);
    Period picker;
    picker.createWg();
    picker.page()->findChild<CSubTab *>(QStringLiteral("sletTab"))->getButton(2)->click();
    for (const IsoWeekPeer::Day &day : days) {
        const QString date = day.date.toString(QStringLiteral("yyyy-MM-dd"));
        picker.setStrText(date);
        const QString expected = QStringLiteral("%1第%2周").arg(day.isoYear).arg(day.isoWeek);
        // Stops at the first wrong day and names it, since the compared texts alone would not tell
        // which date failed.
        if (picker.calandarButton()->strText() != expected)
            QFAIL(qPrintable(date + QLatin1String(": ") + picker.calandarButton()->strText() + QLatin1String(" != ")
                             + expected));
    }
}

void TestCalandarPeriod::weekHighlightAcrossNewYear()
{
    // These 42 days are the December 2020 page: 1 December is a Tuesday, so two leading days put
    // 29 November first.
    const QVector<IsoWeekPeer::Day> peer = IsoWeekPeer::days(QDate(2020, 11, 29), QDate(2021, 1, 9));
    QCOMPARE(peer.size(), 42);
    QVector<quint64> times;
    for (QDate d(2020, 12, 1); d <= QDate(2021, 1, 31); d = d.addDays(1))
        times << midnight(d);
    const quint64 picked = midnight(QDate(2021, 1, 1));
    Period picker;
    picker.createWg();
    picker.addValidTimes(times, times.indexOf(picked));
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QSignalSpy bar(&picker, &CustomCalandarBtnMarster::signalCalandarBarClicked);
    auto *grid = picker.singleCtrl()->findChild<CalandarDisplay *>();
    QVector<QDate> lit;
    QVERIFY(CalandarPopup::runInMenu(picker, [&](QMenu *menu) {
        // The picked day opens the January page. Switching to weeks there and then stepping back
        // one month shows whether the week stays lit on the December page too.
        picker.page()->findChild<CSubTab *>(QStringLiteral("sletTab"))->getButton(2)->click();
        picker.singleCtrl()->findChild<QPushButton *>(QStringLiteral("btnMSub"))->click();
        const QImage image = grid->grab().toImage();
        const int w = grid->width() / CalandarBaseDisplay::kColumns;
        for (const IsoWeekPeer::Day &day : peer) {
            const QPoint centre = CalandarPopup::cellCentre(grid, midnight(day.date));
            // A negative x marks a day that has no cell and is skipped. Otherwise the sample lies
            // 3 pixels inside the cell's left edge, clear of the day number.
            if (centre.x() >= 0 && image.pixelColor(centre.x() - w / 2 + 3, centre.y()) == QColor(QStringLiteral("#f4a023")))
                lit << day.date;
        }
        menu->close();
    }));
    QVector<QDate> expected;
    for (const IsoWeekPeer::Day &day : peer) {
        // Both year and week must match, and the day must be valid. That leaves 28 December to 3
        // January, seven days on the December page.
        if (day.isoYear == 2020 && day.isoWeek == 53 && times.contains(midnight(day.date)))
            expected << day.date;
    }
    QCOMPARE(expected.size(), 7);
    QCOMPARE(lit, expected);
    // The tab switch is the one announcement; stepping to another month adds none and leaves the
    // picked day as it was.
    QCOMPARE(bar.count(), 1);
    QCOMPARE(bar.at(0).at(0).value<quint64>(), picked);
}

QTEST_MAIN(TestCalandarPeriod)
#include "tst_calandarperiod.moc"

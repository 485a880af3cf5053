/*
 * Drives a date-range picker: a button whose menu holds a calendar in which presses change the
 * range and OK or Cancel ends the choice. Most cases load the days of May 2024, store a range,
 * then act on the grid from inside the menu's event loop through CalandarPopup::runInMenu. The
 * outcome is read in three places that have to agree: the button's text, getCurrentDate() and the
 * sigalDateClick signals. Valid days must be added before a range is set, because a range with an
 * end outside them is refused.
 */
#include "../calandarpopup.h"
#include "CalandarCtrl/calandarsectiondisplay.h"
#include "CalandarCtrl/customcalandarsectionmarster.h"
#include "CalandarCtrl/vorncalandersectionctrl.h"
#include "markettime.h"

#include <QPushButton>
#include <QSignalSpy>

using CalandarPopup::midnight;

namespace {
// Button text for 20 to 24 May, the range stored before the menu is opened. Openings that are not
// confirmed have to come back to it.
const QString kStored = QStringLiteral("2024-05-20-2024-05-24");

// Gives one midnight for each day of May 2024, 31 in all, or 30 when skip is a day of that month.
// The default null date equals no day, so nothing is left out.
QVector<quint64> mayDays(const QDate &skip = QDate())
{
    QVector<quint64> times;
    // Ends when addDays() steps from 31 May to 1 June and month() becomes 6.
    for (QDate d(2024, 5, 1); d.month() == 5; d = d.addDays(1)) {
        if (d != skip)
            times << midnight(d);
    }
    return times;
}
} // namespace

class TestCalandarSection : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and data row, also when a failed check returned
    // early, so the fixed time of createdOnCurrentTime cannot reach another test.
    void cleanup() { MarketTime::setClock({}); }
    void layout();
    void pickSequences_data();
    void pickSequences();
    void setCurrentDateNeedsBothDays();
    void createdOnCurrentTime();
    void reopeningShowsStoredRange();
    void marksFollowTheMonth();
};

void TestCalandarSection::layout()
{
    VornCalanderSectionCtrl ctrl;
    QCOMPARE(ctrl.size(), QSize(216, 220));
    auto *ok = ctrl.findChild<QPushButton *>(QStringLiteral("CalandarSubmit"));
    auto *cancel = ctrl.findChild<QPushButton *>(QStringLiteral("CalandarCancel"));
    QVERIFY(ok && cancel);
    QCOMPARE(ok->text(), QStringLiteral("确定"));
    QCOMPARE(cancel->text(), QStringLiteral("取消"));
    QCOMPARE(ok->parentWidget()->height(), 40);
    QVERIFY(ctrl.findChild<CalandarSectionDisplay *>()->items().isEmpty());
}

void TestCalandarSection::pickSequences_data()
{
    QTest::addColumn<QVector<QDate>>("presses");
    QTest::addColumn<QString>("action");
    // The button's text while the menu is still open, in the order of the presses; the text column
    // holds what it shows after closing.
    QTest::addColumn<QString>("liveText");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("text");
    const QDate d6(2024, 5, 6), d10(2024, 5, 10), d17(2024, 5, 17), d20(2024, 5, 20), d24(2024, 5, 24),
        d28(2024, 5, 28);
    // The first press replaces the start and the second the end, so the live text runs backwards
    // from 17 to 6. OK puts the two in order, and 6 to 17 May is stored and announced.
    QTest::newRow("later day first, ok") << QVector<QDate>{d17, d6} << "ok" << "2024-05-17-2024-05-06" << true << d6
                                         << d17 << "2024-05-06-2024-05-17";
    // A single press replaces the stored start, 20 May, and leaves the end: 6 to 24 May.
    QTest::newRow("one press, ok") << QVector<QDate>{d6} << "ok" << "2024-05-06-2024-05-24" << true << d6 << d24
                                   << "2024-05-06-2024-05-24";
    // Here the new start, 28 May, lies after the kept end, 24 May, so OK has to swap them.
    QTest::newRow("one press after the end, ok")
        << QVector<QDate>{d28} << "ok" << "2024-05-28-2024-05-24" << true << d24 << d28 << "2024-05-24-2024-05-28";
    // Without OK the presses show in the live text, but closing brings back the stored range and
    // the picker announces nothing. The two rows below reach the same end by other ways of
    // closing.
    QTest::newRow("cancel") << QVector<QDate>{d6, d10} << "cancel" << "2024-05-06-2024-05-10" << false << d20 << d24
                            << kStored;
    QTest::newRow("escape") << QVector<QDate>{d6} << "escape" << "2024-05-06-2024-05-24" << false << d20 << d24
                            << kStored;
    QTest::newRow("press outside") << QVector<QDate>{d6, d10} << "outside" << "2024-05-06-2024-05-10" << false << d20
                                   << d24 << kStored;
}

void TestCalandarSection::pickSequences()
{
    QFETCH(QVector<QDate>, presses);
    QFETCH(QString, action);
    QFETCH(QString, liveText);
    QFETCH(bool, announced);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QString, text);

    CustomCalandarSectionMarster picker;
    picker.createWg();
    const QVector<quint64> times = mayDays();
    picker.addValidTimes(times, 19);
    picker.setCurrentDate(midnight(QDate(2024, 5, 20)), midnight(QDate(2024, 5, 24)));
    QCOMPARE(picker.calandarButton()->strText(), kStored);
    picker.move(400, 50);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));

    // Two levels are watched. The picker's own signal is expected for a confirmed range and not
    // otherwise; the calendar's has a third argument that is false for a confirmation and true
    // when the menu closes without one.
    QSignalSpy owner(&picker, &CustomCalandarSectionMarster::sigalDateClick);
    QSignalSpy fromCalendar(picker.sectionCtrl(), &VornCalanderSectionCtrl::sigalDateClick);
    auto *grid = picker.sectionCtrl()->findChild<CalandarSectionDisplay *>();
    QString seenLive;
    // A failing QVERIFY would leave just the lambda, with the menu still open, so the result is
    // collected here and checked after the menu has closed.
    bool pressedAll = true;
    const bool closed = CalandarPopup::runInMenu(picker, [&](QMenu *menu) {
        for (const QDate &d : presses) {
            const QPoint at = CalandarPopup::cellCentre(grid, midnight(d));
            pressedAll = pressedAll && at.x() >= 0;
            QTest::mouseClick(grid, Qt::LeftButton, {}, at);
        }
        // Has to be read before the action, since closing sorts the range or puts the old one
        // back.
        seenLive = picker.calandarButton()->strText();
        if (action == QLatin1String("ok"))
            picker.sectionCtrl()->findChild<QPushButton *>(QStringLiteral("CalandarSubmit"))->click();
        else if (action == QLatin1String("cancel"))
            picker.sectionCtrl()->findChild<QPushButton *>(QStringLiteral("CalandarCancel"))->click();
        else if (action == QLatin1String("escape"))
            QTest::keyClick(menu, Qt::Key_Escape);
        else
            QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(-20, -20));
    });
    // False when the menu did not become the active pop-up or the guard had to close it; the
    // values below would then say nothing about the action.
    QVERIFY(closed);
    QVERIFY(pressedAll);
    QCOMPARE(seenLive, liveText);
    QCOMPARE(owner.count(), announced ? 1 : 0);
    if (announced) {
        QCOMPARE(owner.at(0).at(0).value<quint64>(), midnight(start));
        QCOMPARE(owner.at(0).at(1).value<quint64>(), midnight(end));
        // The hide that follows OK says nothing more.
        QCOMPARE(fromCalendar.count(), 1);
        QCOMPARE(fromCalendar.at(0).at(2).toBool(), false);
    } else {
        // The loop below would pass on an empty list, so at least one signal is required first.
        QVERIFY(!fromCalendar.isEmpty());
        for (const QList<QVariant> &args : qAsConst(fromCalendar))
            QVERIFY(args.at(2).toBool());
    }
    QCOMPARE(picker.calandarButton()->strText(), text);
    // Zero equals neither expected midnight, so a call that left these untouched would be noticed.
    quint64 s = 0;
    quint64 e = 0;
    picker.getCurrentDate(s, e);
    QCOMPARE(s, midnight(start));
    QCOMPARE(e, midnight(end));
}

// One end missing from the valid days is enough to refuse the whole call: the 10 May end is valid
// but is not taken over either, and range, text and signal count stay as they were.
void TestCalandarSection::setCurrentDateNeedsBothDays()
{
    CustomCalandarSectionMarster picker;
    picker.createWg();
    const QDate missing(2024, 5, 5);
    picker.addValidTimes(mayDays(missing), 19);
    picker.setCurrentDate(midnight(QDate(2024, 5, 20)), midnight(QDate(2024, 5, 24)));
    QSignalSpy owner(&picker, &CustomCalandarSectionMarster::sigalDateClick);

    picker.setCurrentDate(midnight(missing), midnight(QDate(2024, 5, 10)));
    quint64 s = 0;
    quint64 e = 0;
    picker.getCurrentDate(s, e);
    QCOMPARE(s, midnight(QDate(2024, 5, 20)));
    QCOMPARE(e, midnight(QDate(2024, 5, 24)));
    QCOMPARE(picker.calandarButton()->strText(), kStored);
    QCOMPARE(owner.count(), 0);
}

void TestCalandarSection::createdOnCurrentTime()
{
    // A time in the middle of the day shows that a new picker is not rounded down to midnight:
    // both ends equal nowMs / 1000 to the second, while the text shows the day alone.
    const qint64 nowMs = CalandarPopup::msecsAt(QDate(2024, 5, 8), QTime(13, 45));
    MarketTime::setClock([nowMs] { return nowMs; });
    CustomCalandarSectionMarster picker;
    picker.createWg();
    QCOMPARE(picker.calandarButton()->width(), 185);
    quint64 s = 0;
    quint64 e = 0;
    picker.getCurrentDate(s, e);
    QCOMPARE(s, quint64(nowMs / 1000));
    QCOMPARE(e, quint64(nowMs / 1000));
    QCOMPARE(picker.calandarButton()->strText(), QStringLiteral("2024-05-08-2024-05-08"));
}

// Opens one menu four times to see what carries over: abandon a pick, confirm 6 to 10 May, abandon
// again, then read the grid.
void TestCalandarSection::reopeningShowsStoredRange()
{
    CustomCalandarSectionMarster picker;
    picker.createWg();
    picker.addValidTimes(mayDays(), 19);
    picker.setCurrentDate(midnight(QDate(2024, 5, 20)), midnight(QDate(2024, 5, 24)));
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    auto *grid = picker.sectionCtrl()->findChild<CalandarSectionDisplay *>();
    QSignalSpy owner(&picker, &CustomCalandarSectionMarster::sigalDateClick);
    // The cell is looked up at each press, because its place depends on what the grid shows at
    // that moment.
    auto press = [grid](int day) {
        QTest::mouseClick(grid, Qt::LeftButton, {}, CalandarPopup::cellCentre(grid, midnight(QDate(2024, 5, day))));
    };
    // Picks left unconfirmed in one opening are gone in the next.
    QVERIFY(CalandarPopup::runInMenu(picker, [&](QMenu *menu) {
        press(2);
        QTest::keyClick(menu, Qt::Key_Escape);
    }));
    QCOMPARE(picker.calandarButton()->strText(), kStored);
    QVERIFY(CalandarPopup::runInMenu(picker, [&](QMenu *) {
        press(6);
        press(10);
        picker.sectionCtrl()->findChild<QPushButton *>(QStringLiteral("CalandarSubmit"))->click();
    }));
    // A confirmation counts for one closing only.
    QVERIFY(CalandarPopup::runInMenu(picker, [&](QMenu *menu) {
        press(2);
        QTest::keyClick(menu, Qt::Key_Escape);
    }));
    QCOMPARE(picker.calandarButton()->strText(), QStringLiteral("2024-05-06-2024-05-10"));
    // Of the three openings so far the second was confirmed, hence one signal.
    QCOMPARE(owner.count(), 1);
    quint64 s = 0;
    quint64 e = 0;
    // The grid is read while the menu is open, to see what a fresh opening marks.
    QVERIFY(CalandarPopup::runInMenu(picker, [&](QMenu *menu) {
        grid->getSection(s, e);
        QTest::keyClick(menu, Qt::Key_Escape);
    }));
    // Compared without regard to order, as the pair of days is what matters here.
    QCOMPARE(qMin(s, e), midnight(QDate(2024, 5, 6)));
    QCOMPARE(qMax(s, e), midnight(QDate(2024, 5, 10)));
    // The calendar opens on the end of the stored range, not on its start.
    QCOMPARE(picker.sectionCtrl()->currentDate(), QDate(2024, 5, 10));
}

// Marks belong to dates and not to cell positions. Both months are made valid because the grid
// also shows days of the neighbouring month, and the range 30 April to 2 May crosses the border
// between them.
void TestCalandarSection::marksFollowTheMonth()
{
    VornCalanderSectionCtrl ctrl;
    QVector<quint64> times;
    for (QDate d(2024, 4, 1); d <= QDate(2024, 5, 31); d = d.addDays(1))
        times << midnight(d);
    ctrl.addValidTimes(times);
    ctrl.setDate(midnight(QDate(2024, 4, 30)), midnight(QDate(2024, 5, 2)));
    ctrl.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ctrl));
    QCOMPARE(ctrl.currentDate(), QDate(2024, 5, 2));
    auto *grid = ctrl.findChild<CalandarSectionDisplay *>();
    const QColor fill(QStringLiteral("#f4a023"));
    // A point of the cell's fill that the day number does not cover.
    auto filled = [&](const QDate &day) {
        // The sample lies 3 pixels inside the cell's left edge at mid height: in a cell 30 wide
        // that is 12 left of the centre. A day that is not shown gives a point outside the image,
        // whose invalid colour differs from the fill.
        const QPoint centre = CalandarPopup::cellCentre(grid, midnight(day));
        const int w = grid->width() / CalandarBaseDisplay::kColumns;
        return grid->grab().toImage().pixelColor(centre.x() - w / 2 + 3, centre.y()) == fill;
    };
    QVERIFY(filled(QDate(2024, 4, 30)));
    QVERIFY(filled(QDate(2024, 5, 2)));
    QVERIFY(!filled(QDate(2024, 5, 1)));

    // 30 April sits in another cell of April's own grid.
    ctrl.findChild<QPushButton *>(QStringLiteral("btnMSub"))->click();
    // Going back a month keeps the day number, so 2 May becomes 2 April.
    QCOMPARE(ctrl.currentDate(), QDate(2024, 4, 2));
    QVERIFY(filled(QDate(2024, 4, 30)));
    QVERIFY(filled(QDate(2024, 5, 2)));
    // The current day by itself gets no fill; the ends of the range do.
    QVERIFY(!filled(QDate(2024, 4, 2)));
}

QTEST_MAIN(TestCalandarSection)
#include "tst_calandarsection.moc"

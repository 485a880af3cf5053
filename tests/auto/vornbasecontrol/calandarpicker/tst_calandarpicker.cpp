/*
 * Tests the calendar button and the pickers built around it: where the popup opens, what the
 * button paints, which day gets chosen and how a date is written per period. Picker is a minimal
 * subclass for the popup test, while the other picker tests use CustomCalandarBtnMarster directly.
 * Each picker needs createWg before its button, menu or calendar is used. Dates go in as midnight
 * stamps at a fixed offset of eight hours, and the chosen day is read back from both the signal
 * and the calendar. MarketTime's clock is replaced where the choice depends on today.
 */
#include "CalandarCtrl/calandarbutton.h"
#include "CalandarCtrl/customcalandarbasemarster.h"
#include "CalandarCtrl/customcalandarbtnmarster.h"
#include "isoweekpeer.h"
#include "markettime.h"
#include "CalandarCtrl/vorncalandersinglectrl.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {
constexpr int kOffsetSecs = 8 * 60 * 60;

quint64 midnight(const QDate &d)
{
    return quint64(QDateTime(d, QTime(0, 0), Qt::OffsetFromUTC, kOffsetSecs).toSecsSinceEpoch());
}

// Supplies a single-date calendar, created with the given parent, and counts the two hooks without
// calling the base versions. Here createWg is expected to reach onCreate once, and a button click
// to reach onClickCalandarBtn once.
class Picker : public CustomCalandarBaseMarster
{
public:
    using CustomCalandarBaseMarster::CustomCalandarBaseMarster;
    int opened = 0;
    int created = 0;

protected:
    VornCalanderCtrl *createCalanderCtrl(bool hideTodayBar, QWidget *parent) override
    {
        return new VornCalanderSingleCtrl(hideTodayBar, parent);
    }
    void onCreate() override { ++created; }
    void onClickCalandarBtn() override { ++opened; }
};
} // namespace

class TestCalandarPicker : public QObject
{
    Q_OBJECT

private slots:
    void opensAtButtonEdge_data();
    void opensAtButtonEdge();
    void buttonPaintsArrow();
    void choosesDayFromValidTimes_data();
    void choosesDayFromValidTimes();
    void setCurrentDateNeedsValidDay();
    void pickAnnounces();
    void strTextByPeriod_data();
    void strTextByPeriod();
    void weekTextMatchesPeer();
};

void TestCalandarPicker::opensAtButtonEdge_data()
{
    QTest::addColumn<bool>("alignRight");
    QTest::newRow("right") << true;
    QTest::newRow("left") << false;
}

void TestCalandarPicker::opensAtButtonEdge()
{
    QFETCH(bool, alignRight);
    Picker picker(alignRight);
    picker.createWg();
    QCOMPARE(picker.created, 1);
    picker.move(300, 200);
    picker.resize(200, 30);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));

    CalandarButton *btn = picker.calandarButton();
    QCOMPARE(btn->objectName(), QStringLiteral("CustomCldBtn"));
    QSignalSpy pressed(btn, &CalandarButton::signalClicked);
    // Watches QPushButton's own signal to show that the button reports through signalClicked
    // instead. A listener on the plain clicked signal would hear nothing.
    QSignalSpy plainClick(btn, &QPushButton::clicked);
    QTest::mouseClick(btn, Qt::LeftButton);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(plainClick.count(), 0);
    const QPoint corner = btn->mapToGlobal(alignRight ? btn->rect().bottomRight() : btn->rect().bottomLeft());
    QCOMPARE(pressed.at(0).at(0).toPoint(), corner);
    QCOMPARE(picker.opened, 1);
    QVERIFY(btn->isMenuVisible());

    // The menu runs its own event loop; look at it from inside that loop.
    QMenu *menu = picker.menu();
    // Aligned right, the menu moves left by the calendar's width plus 2, so it ends just before
    // the corner. Aligned left, it starts 2 pixels after the corner. Both sit 2 pixels below it.
    const int dx = alignRight ? -picker.calanderCtrl()->width() - 2 : 2;
    bool wasVisible = false;
    bool keptOpen = false;
    QPoint menuPos;
    // Scheduled before the wait below, which lets the menu open first. The menu is the context
    // object, so the call is dropped if the menu is destroyed.
    QTimer::singleShot(600, menu, [&] {
        wasVisible = menu->isVisible();
        menuPos = menu->pos();
        // The point (1, 1) is inside the menu and must leave it open; (-20, -20) is outside and
        // must close it.
        QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(1, 1));
        keptOpen = menu->isVisible();
        QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(-20, -20));
    });
    // A fallback that ends the menu's event loop if the click outside did not. It fires at 5
    // seconds, before the 8 second limit below runs out.
    QTimer::singleShot(5000, menu, [menu] { menu->close(); });
    QTRY_VERIFY_WITH_TIMEOUT(wasVisible && !menu->isVisible(), 8000);
    QCOMPARE(menuPos, QPoint(corner.x() + dx, corner.y() + 2));
    QVERIFY(keptOpen);
    // Polled instead of checked once, because the button may learn of the closing a little after
    // the menu has gone.
    QTRY_VERIFY_WITH_TIMEOUT(!btn->isMenuVisible(), 5000);
}

void TestCalandarPicker::buttonPaintsArrow()
{
    CalandarButton btn(QStringLiteral("2024-05-06"), true, QString(), QString());
    btn.setStyleSheet(QStringLiteral("QPushButton { background: black; border: none; }"));
    btn.resize(160, 30);
    // The arrow's place depends on the text width, so the text is measured in Arial at 12 pixels.
    // Another font or size in the button would move the arrow away from the sampled point.
    const int textW = QFontMetrics([] {
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(12);
        return f;
    }()).horizontalAdvance(QStringLiteral("2024-05-06"));
    // The arrow starts 24 pixels plus the text width from the left. The sample is 4 pixels further
    // in and one above the middle of the 30 pixel high button.
    const int arrowX = 8 + 0 + 8 + textW + 8;
    const QPoint inArrow(arrowX + 4, 15 - 1);

    // The same pixel is read twice: grey while the menu is closed, blue once slotMenuVisible(true)
    // has been called.
    QCOMPARE(btn.grab().toImage().pixelColor(inArrow), QColor(QStringLiteral("#808080")));
    btn.slotMenuVisible(true);
    QCOMPARE(btn.grab().toImage().pixelColor(inArrow), QColor(QStringLiteral("#4f9bff")));
}

void TestCalandarPicker::choosesDayFromValidTimes_data()
{
    QTest::addColumn<QVector<QDate>>("days");
    QTest::addColumn<int>("index");
    QTest::addColumn<QDate>("expected");
    // Must be the same day as the clock set in choosesDayFromValidTimes, or the rows lose their
    // meaning.
    const QDate today(2024, 5, 8);
    QTest::newRow("today last") << QVector<QDate>{today.addDays(-2), today} << -1 << today;
    // Index -1 leaves the choice to the picker. The first listed day after today wins, so 9 May is
    // taken and not 10 May. If none follows, the last listed day is used.
    QTest::newRow("day after today") << QVector<QDate>{today.addDays(-1), today, today.addDays(1), today.addDays(2)}
                                     << -1 << today.addDays(1);
    QTest::newRow("no today") << QVector<QDate>{today.addDays(-5), today.addDays(-3)} << -1 << today.addDays(-3);
    QTest::newRow("index 0") << QVector<QDate>{today, today.addDays(1)} << 0 << today;
    // Index 2 is one past the end of a two-day list. It is treated like -1, and the last day is
    // chosen.
    QTest::newRow("index out of range") << QVector<QDate>{today.addDays(-5), today.addDays(-3)} << 2
                                        << today.addDays(-3);
}

void TestCalandarPicker::choosesDayFromValidTimes()
{
    QFETCH(QVector<QDate>, days);
    QFETCH(int, index);
    QFETCH(QDate, expected);
    // Has to be in place before addValidTimes, which picks the day.
    MarketTime::setClock([] {
        return QDateTime(QDate(2024, 5, 8), QTime(9, 30), Qt::OffsetFromUTC, kOffsetSecs).toMSecsSinceEpoch();
    });
    CustomCalandarBtnMarster picker;
    picker.createWg();
    QSignalSpy bar(&picker, &CustomCalandarBtnMarster::signalCalandarBarClicked);
    QVector<quint64> times;
    for (const QDate &d : days)
        times << midnight(d);
    picker.addValidTimes(times, index);
    // The fixed time is removed before the checks, because a failing QCOMPARE returns at once and
    // would otherwise leave it set for later tests.
    MarketTime::setClock({});
    QCOMPARE(bar.count(), 1);
    QCOMPARE(bar.at(0).at(0).value<quint64>(), midnight(expected));
    QCOMPARE(picker.singleCtrl()->getDate(), midnight(expected));

    // An empty list offers no day to choose, so nothing is announced even though index 0 was
    // given.
    picker.addValidTimes({}, 0);
    QCOMPARE(bar.count(), 1);
}

void TestCalandarPicker::setCurrentDateNeedsValidDay()
{
    CustomCalandarBtnMarster picker;
    picker.createWg();
    picker.addValidTimes({midnight(QDate(2024, 5, 6)), midnight(QDate(2024, 5, 7))}, 0);
    QSignalSpy bar(&picker, &CustomCalandarBtnMarster::signalCalandarBarClicked);
    // One hour past midnight still selects 7 May, stored as its midnight: the time of day is
    // dropped before the day is looked up.
    picker.setCurrentDate(unsigned(midnight(QDate(2024, 5, 7)) + 3600));
    QCOMPARE(picker.singleCtrl()->getDate(), midnight(QDate(2024, 5, 7)));
    // 9 May is not in the list, so the earlier date stays.
    picker.setCurrentDate(unsigned(midnight(QDate(2024, 5, 9))));
    QCOMPARE(picker.singleCtrl()->getDate(), midnight(QDate(2024, 5, 7)));
    // Neither call announces anything, unlike addValidTimes or a pick by the user.
    QCOMPARE(bar.count(), 0);
}

void TestCalandarPicker::pickAnnounces()
{
    CustomCalandarBtnMarster picker;
    picker.createWg();
    picker.addValidTimes({midnight(QDate(2024, 5, 6)), midnight(QDate(2024, 5, 17))}, 0);
    QSignalSpy bar(&picker, &CustomCalandarBtnMarster::signalCalandarBarClicked);
    QSignalSpy picked(&picker, &CustomCalandarBtnMarster::signalClicked);
    emit picker.singleCtrl()->signalDatePressed(midnight(QDate(2024, 5, 17)));
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.at(0).at(0).value<quint64>(), midnight(QDate(2024, 5, 17)));
    QCOMPARE(bar.count(), 1);
    QCOMPARE(picker.singleCtrl()->getDate(), midnight(QDate(2024, 5, 17)));
    // A pick must not leave the menu on screen.
    QVERIFY(!picker.menu()->isVisible());
}

void TestCalandarPicker::strTextByPeriod_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("expected");
    QTest::newRow("week across year end") << 2 << "2024-12-30" << QStringLiteral("2025第1周");
    QTest::newRow("week 53 of year before") << 2 << "2021-01-01" << QStringLiteral("2020第53周");
    // A Sunday ends its ISO week, so 3 January 2027 still belongs to the week begun on 28 December
    // 2026. Counting Sunday as the first day would give the wrong week here.
    QTest::newRow("week 53 on a Sunday") << 2 << "2027-01-03" << QStringLiteral("2026第53周");
    QTest::newRow("last day of week 52") << 2 << "2023-01-01" << QStringLiteral("2022第52周");
    QTest::newRow("week 1 begun in December") << 2 << "2019-12-30" << QStringLiteral("2020第1周");
    QTest::newRow("month") << 3 << "2024-05-17" << QStringLiteral("2024-05");
    QTest::newRow("day") << 1 << "2024-05-17" << QStringLiteral("2024-05-17");
    // Text that is no date is shown as it came, even in the week period.
    QTest::newRow("not a date") << 2 << "garbage" << QStringLiteral("garbage");
}

void TestCalandarPicker::strTextByPeriod()
{
    QFETCH(int, period);
    QFETCH(QString, date);
    QFETCH(QString, expected);
    CustomCalandarBtnMarster picker;
    picker.createWg();
    // The caption the button has before any date text is given.
    QCOMPARE(picker.calandarButton()->strText(), QStringLiteral("自定义"));
    // Set on the calendar itself, as no period tab is used here. It precedes setStrText, whose
    // result depends on it.
    picker.singleCtrl()->setCalanderCtrlType(CalanderCtrlType(period));
    picker.setStrText(date);
    QCOMPARE(picker.calandarButton()->strText(), expected);
}

void TestCalandarPicker::weekTextMatchesPeer()
{
    // 41 years of days cover the New Year borders in long and short years, including those with a
    // week 53.
    const QVector<IsoWeekPeer::Day> days = IsoWeekPeer::days(QDate(1990, 1, 1), QDate(2030, 12, 31));
    QCOMPARE(days.size(), int(QDate(1990, 1, 1).daysTo(QDate(2030, 12, 31))) + 1);
    CustomCalandarBtnMarster picker;
    picker.createWg();
    picker.singleCtrl()->setCalanderCtrlType(CalanderCtrlWeek);
    for (const IsoWeekPeer::Day &day : days) {
        const QString date = day.date.toString(QStringLiteral("yyyy-MM-dd"));
        picker.setStrText(date);
        // Uses the ISO year and not the date's own: 30 December 2024 becomes week 1 of 2025.
        const QString expected = QStringLiteral("%1第%2周").arg(day.isoYear).arg(day.isoWeek);
        if (picker.calandarButton()->strText() != expected)
            QFAIL(qPrintable(date + QLatin1String(": ") + picker.calandarButton()->strText() + QLatin1String(" != ") + expected));
    }
}

QTEST_MAIN(TestCalandarPicker)
#include "tst_calandarpicker.moc"

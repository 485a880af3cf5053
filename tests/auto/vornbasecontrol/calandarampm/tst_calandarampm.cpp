/*
 * Tests a date picker that combines a calendar day with a morning or afternoon choice, both as the
 * bare popup control and inside the button widget that owns it. Child widgets are found by object
 * name or text and clicked, directly or while the menu is open, and then the emitted signal, the
 * button text and the getter results are compared. Tests that depend on today's date install their
 * own clock in MarketTime, which outlives a single test and is therefore reset after each one.
 */
#include "../calandarpopup.h"
#include "CalandarCtrl/calandardisplay.h"
#include "CalandarCtrl/customcalandaramorpmmarster.h"
#include "CalandarCtrl/vorncalandersingleampmctrl.h"
#include "markettime.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>

using CalandarPopup::midnight;

namespace {
QVector<quint64> mayDays()
{
    QVector<quint64> times;
    // Stops when addDays() reaches 1 June, leaving 31 entries.
    for (QDate d(2024, 5, 1); d.month() == 5; d = d.addDays(1))
        times << midnight(d);
    return times;
}

// Both boxes share one object name, so the label tells them apart. Returns null when no label
// matches.
QCheckBox *halfBox(QWidget *ctrl, const QString &text)
{
    const QList<QCheckBox *> boxes = ctrl->findChildren<QCheckBox *>(QStringLiteral("ampmBt"));
    for (QCheckBox *box : boxes) {
        if (box->text() == text)
            return box;
    }
    return nullptr;
}
} // namespace

class TestCalandarAmPm : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and data row, even a failed one. It matters
    // because an installed clock may hold a reference to a local variable of the test that has
    // just ended.
    void cleanup() { MarketTime::setClock({}); }
    void bar();
    void pressDayAfternoonOk();
    void okBeforeAnyPickKeepsOpen();
    void todayIsTheDayOfThePress();
    void setDateAndValidTimesKeepHalf_data();
    void setDateAndValidTimesKeepHalf();
    void privateDateLeavesBoxes();
};

void TestCalandarAmPm::bar()
{
    VornCalanderSingleAmPmCtrl ctrl;
    QCheckBox *am = halfBox(&ctrl, QStringLiteral("上午场"));
    QCheckBox *pm = halfBox(&ctrl, QStringLiteral("下午场"));
    QVERIFY(am && pm);
    QVERIFY(am->isChecked());
    QVERIFY(!pm->isChecked());
    QCOMPARE(am->parentWidget()->height(), 65);
    auto *ok = ctrl.findChild<QPushButton *>(QStringLiteral("CalandarSubmit"));
    QVERIFY(ok);
    QCOMPARE(ok->size(), QSize(80, 22));
    QCOMPARE(ok->text(), QStringLiteral("确定"));
    // Clicking one half must also clear the other.
    pm->click();
    QVERIFY(!am->isChecked());
    QCOMPARE(ctrl.findChild<CalandarDisplay *>()->getCalanderCtrlType(), int(CalanderCtrlDay));
}

void TestCalandarAmPm::pressDayAfternoonOk()
{
    CustomCalandarAmOrPmMarster picker;
    picker.createWg();
    picker.addValidTimes(mayDays(), 19);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QSignalSpy owner(&picker, &CustomCalandarAmOrPmMarster::sigalDateClick);
    VornCalanderSingleAmPmCtrl *ctrl = picker.ampmCtrl();
    auto *grid = ctrl->findChild<CalandarDisplay *>();
    const quint64 day = midnight(QDate(2024, 5, 17));
    // Starts at a value the callback cannot produce, so a callback that never ran is not mistaken
    // for success.
    int afterPress = -1;
    bool pressedDay = false;
    // The callback only records results, which are checked afterwards: a failing QVERIFY inside
    // the lambda would return from the lambda alone, not from the test.
    QVERIFY(CalandarPopup::runInMenu(picker, [&](QMenu *menu) {
        const QPoint at = CalandarPopup::cellCentre(grid, day);
        // A negative x is treated as the day having no cell in the grid.
        pressedDay = at.x() >= 0;
        QTest::mouseClick(grid, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        // Packs two facts into one number: the signal count, plus 10 if the menu has closed. Zero
        // means that pressing a day neither notified the owner nor closed the menu; one signal
        // with a closed menu would give 11.
        afterPress = owner.count() + (menu->isVisible() ? 0 : 10);
        halfBox(ctrl, QStringLiteral("下午场"))->click();
        ctrl->findChild<QPushButton *>(QStringLiteral("CalandarSubmit"))->click();
    }));
    QVERIFY(pressedDay);
    QCOMPARE(afterPress, 0);
    QCOMPARE(owner.count(), 1);
    QCOMPARE(owner.at(0).at(0).value<quint64>(), day);
    QCOMPARE(owner.at(0).at(1).value<AmpmType>(), AmpmAfternoon);
    QCOMPARE(picker.calandarButton()->strText(), QStringLiteral("2024-05-17"));
    // Both outputs start at values other than the expected ones, so a getter that leaves them
    // untouched fails.
    quint64 t = 0;
    AmpmType half = AmpmMorning;
    picker.getCurrentDate(t, half);
    QCOMPARE(t, day);
    QCOMPARE(half, AmpmAfternoon);
}

void TestCalandarAmPm::okBeforeAnyPickKeepsOpen()
{
    CustomCalandarAmOrPmMarster picker;
    picker.createWg();
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QSignalSpy owner(&picker, &CustomCalandarAmOrPmMarster::sigalDateClick);
    bool stillOpen = false;
    QVERIFY(CalandarPopup::runInMenu(picker, [&](QMenu *menu) {
        picker.ampmCtrl()->findChild<QPushButton *>(QStringLiteral("CalandarSubmit"))->click();
        QCoreApplication::processEvents();
        stillOpen = menu->isVisible();
        // Confirming without a picked day must leave the menu open, so the test closes it itself.
        menu->close();
    }));
    QVERIFY(stillOpen);
    QCOMPARE(owner.count(), 0);
    QCOMPARE(picker.calandarButton()->strText(), QStringLiteral("自定义"));
}

void TestCalandarAmPm::todayIsTheDayOfThePress()
{
    // The clock starts one second before midnight, and the picker is built while it is still 28
    // February. It then moves to 09:30 on the 29th before the button is pressed, so a date
    // remembered from construction would give the wrong day.
    qint64 nowMs = CalandarPopup::msecsAt(QDate(2024, 2, 28), QTime(23, 59, 59));
    // Captured by reference so that the later assignment to nowMs moves the clock.
    MarketTime::setClock([&nowMs] { return nowMs; });
    CustomCalandarAmOrPmMarster picker;
    picker.createWg();
    picker.setCurrentDate(midnight(QDate(2024, 2, 20)), AmpmAfternoon);
    QSignalSpy owner(&picker, &CustomCalandarAmOrPmMarster::sigalDateClick);
    nowMs = CalandarPopup::msecsAt(QDate(2024, 2, 29), QTime(9, 30));
    picker.ampmCtrl()->findChild<QPushButton *>(QStringLiteral("btn_today"))->click();
    QCOMPARE(owner.count(), 1);
    QCOMPARE(owner.at(0).at(0).value<quint64>(), midnight(QDate(2024, 2, 29)));
    // The afternoon set earlier survives although the clock now shows a morning hour: the button
    // changes the day, not the half.
    QCOMPARE(owner.at(0).at(1).value<AmpmType>(), AmpmAfternoon);
    QCOMPARE(picker.calandarButton()->strText(), QStringLiteral("2024-02-29"));
    QVERIFY(!picker.menu()->isVisible());
}

void TestCalandarAmPm::setDateAndValidTimesKeepHalf_data()
{
    QTest::addColumn<int>("half");
    QTest::newRow("morning") << int(AmpmMorning);
    QTest::newRow("afternoon") << int(AmpmAfternoon);
}

void TestCalandarAmPm::setDateAndValidTimesKeepHalf()
{
    QFETCH(int, half);
    const qint64 nowMs = CalandarPopup::msecsAt(QDate(2024, 5, 8), QTime(10, 0));
    MarketTime::setClock([nowMs] { return nowMs; });
    CustomCalandarAmOrPmMarster picker;
    picker.createWg();
    QSignalSpy owner(&picker, &CustomCalandarAmOrPmMarster::sigalDateClick);
    const quint64 t = midnight(QDate(2024, 4, 26));
    picker.setCurrentDate(t, AmpmType(half));
    quint64 got = 0;
    // Matches neither half, so the getter has to overwrite it.
    AmpmType gotHalf = AmpmType(-1);
    picker.getCurrentDate(got, gotHalf);
    QCOMPARE(got, t);
    QCOMPARE(int(gotHalf), half);
    // Relies on AmpmMorning being zero and AmpmAfternoon being non-zero to choose the label.
    QCOMPARE(halfBox(picker.ampmCtrl(), half ? QStringLiteral("下午场") : QStringLiteral("上午场"))->isChecked(), true);
    QCOMPARE(picker.calandarButton()->strText(), QStringLiteral("2024-04-26"));

    // New valid times start on the day after today, with the same half-day.
    picker.addValidTimes(mayDays(), -1);
    picker.getCurrentDate(got, gotHalf);
    // With the clock on 8 May, the selection moves from 26 April to 9 May.
    QCOMPARE(got, midnight(QDate(2024, 5, 9)));
    QCOMPARE(int(gotHalf), half);
    // The spy was attached before both setters ran, so this shows that neither setting a date nor
    // replacing the valid times notifies the owner.
    QCOMPARE(owner.count(), 0);
}

void TestCalandarAmPm::privateDateLeavesBoxes()
{
    CustomCalandarAmOrPmMarster picker;
    picker.createWg();
    VornCalanderSingleAmPmCtrl *ctrl = picker.ampmCtrl();
    // Changes the values returned by getDate() without updating the boxes. The morning box
    // therefore stays checked while the stored half is afternoon, so the boxes cannot be read as a
    // mirror of the stored half after this call.
    ctrl->setPrivateStrDate(midnight(QDate(2024, 5, 6)), AmpmAfternoon);
    quint64 t = 0;
    AmpmType half = AmpmMorning;
    ctrl->getDate(t, half);
    QCOMPARE(t, midnight(QDate(2024, 5, 6)));
    QCOMPARE(half, AmpmAfternoon);
    QVERIFY(halfBox(ctrl, QStringLiteral("上午场"))->isChecked());
}

QTEST_MAIN(TestCalandarAmPm)
#include "tst_calandarampm.moc"

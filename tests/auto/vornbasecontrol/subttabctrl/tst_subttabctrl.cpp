/*
 * Tests a tab bar that shows the tabs that fit and moves the rest into a menu behind a "more"
 * button. The Bar fixture adds tabs, shows the bar so that it is laid out, and then looks up the
 * strip, the more button and the menu among its children. The tests choose tabs through the strip,
 * the menu or code, and check that strip and more button agree on one current tab. Tabs added
 * after the layout stay out of the strip until the next one.
 */
#include "csubtab.h"
#include "morebutton.h"
#include "subttabctrl.h"
#include "vornline.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Repeats the bar's own measurement to get expected widths. Font, pixel size and the use of the
// bounding rectangle must match the widgets, or the exact width checks fail.
int captionWidth(const QString &text)
{
    QFont font(QStringLiteral("Source Han Sans CN"));
    font.setPixelSize(12);
    return QFontMetrics(font).boundingRect(text).width();
}

struct Bar
{
    Bar(int width, int tabs)
    {
        // Tab i gets the caption "Ti" and the id 100 + i. The tabs go in before the resize and
        // show, so the first layout already sees them.
        for (int i = 0; i < tabs; ++i)
            bar.addButton(QStringLiteral("T%1").arg(i), 100 + i);
        bar.resize(width, 22);
        bar.show();
        // Stored instead of verified here, because a failing QVERIFY would leave only the
        // constructor and let the test run on.
        exposed = QTest::qWaitForWindowExposed(&bar);
        strip = bar.findChild<CSubTab *>();
        more = bar.findChild<MoreButton *>();
        menu = bar.findChild<QMenu *>();
    }
    QStringList menuTexts() const
    {
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << a->text();
        return texts;
    }
    QList<int> shownIds() const { return strip->getAllButton().keys(); }

    SubtTabCtrl bar;
    CSubTab *strip = nullptr;
    MoreButton *more = nullptr;
    QMenu *menu = nullptr;
    bool exposed = false;
};

} // namespace

class tst_SubtTabCtrl : public QObject
{
    Q_OBJECT
private slots:
    void tabsThatFit_data();
    void tabsThatFit();
    void menuChoiceWidensMore();
    void setCurrentButton();
    void addButtonWaitsForLayout();
    void noCurrentLeavesTabsUnchecked();
    void measuredWidthsAndSeparators();
    void clearHidesMore();
};

void tst_SubtTabCtrl::tabsThatFit_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<bool>("moreVisible");
    // Tabs are 60 wide, and a row that reaches the full width does not fit. Four take 240 of 300
    // and stay; five would take 300, so three remain beside the 60-wide more button, as a fourth
    // would reach 300 again. In a 60-wide bar not even one fits.
    QTest::newRow("five in 300") << 300 << 5 << QList<int>{100, 101, 102} << true;
    QTest::newRow("four in 300") << 300 << 4 << QList<int>{100, 101, 102, 103} << false;
    QTest::newRow("first fills bar") << 60 << 3 << QList<int>{} << true;
}

void tst_SubtTabCtrl::tabsThatFit()
{
    QFETCH(int, width);
    QFETCH(int, tabs);
    QFETCH(QList<int>, shown);
    QFETCH(bool, moreVisible);
    Bar b(width, tabs);
    QVERIFY(b.exposed);
    QCOMPARE(b.bar.height(), 22);
    QCOMPARE(b.shownIds(), shown);
    QCOMPARE(b.more->isVisible(), moreVisible);
    QStringList hidden;
    // Tabs drop out from the end, so the menu holds those after the shown ones in their original
    // order: T3 and T4 for five tabs in 300.
    for (int i = shown.size(); i < tabs && moreVisible; ++i)
        hidden << QStringLiteral("T%1").arg(i);
    QCOMPARE(b.menuTexts(), hidden);
    if (moreVisible) {
        QCOMPARE(b.more->width(), 60);
        QCOMPARE(b.more->text(), QStringLiteral("更多"));
    }
    for (QPushButton *button : b.strip->getAllButton())
        QCOMPARE(button->width(), 60);
}

void tst_SubtTabCtrl::menuChoiceWidensMore()
{
    Bar b(300, 5);
    QSignalSpy changed(&b.bar, &SubtTabCtrl::currentButtonChanged);
    // With T0 to T2 in the strip the menu holds T3 and T4, so index 1 is the tab with id 104.
    b.menu->actions().at(1)->trigger(); // "T4"
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 104);
    QCOMPARE(b.more->text(), QStringLiteral("T4"));
    QVERIFY(b.more->isChecked());
    // While it stands for a chosen tab the more button is sized to that caption plus 40; otherwise
    // it is 60 wide.
    QCOMPARE(b.more->width(), captionWidth(QStringLiteral("T4")) + 40);
    QCOMPARE(b.bar.currentButton(), 104);
    for (QPushButton *button : b.strip->getAllButton())
        QVERIFY(!button->isChecked());
    // Objects released with deleteLater die only when such events are delivered. Forcing it here
    // makes the following steps run without them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    b.strip->getButton(101)->click();
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toInt(), 101);
    QCOMPARE(b.more->text(), QStringLiteral("更多"));
    QVERIFY(!b.more->isChecked());
    QCOMPARE(b.more->width(), 60);
    QCOMPARE(b.bar.currentButton(), 101);
    QVERIFY(b.strip->getButton(101)->isChecked());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_SubtTabCtrl::setCurrentButton()
{
    Bar b(300, 5);
    QSignalSpy changed(&b.bar, &SubtTabCtrl::currentButtonChanged);
    b.bar.setCurrentButton(103);
    QVERIFY(b.more->isChecked());
    QCOMPARE(b.more->text(), QStringLiteral("T3"));
    // The strip knows only its own tabs and reports -1 for a tab in the menu; the bar's answer
    // covers both.
    QCOMPARE(b.strip->currentButton(), -1);
    QCOMPARE(b.bar.currentButton(), 103);

    b.bar.setCurrentButton(101);
    QVERIFY(b.strip->getButton(101)->isChecked());
    QVERIFY(!b.more->isChecked());
    QCOMPARE(b.more->text(), QStringLiteral("更多"));

    // An unknown id clears the checked state everywhere. None of these calls emits the signal,
    // which is kept for choices by the user.
    b.bar.setCurrentButton(999);
    for (QPushButton *button : b.strip->getAllButton())
        QVERIFY(!button->isChecked());
    QCOMPARE(b.more->text(), QStringLiteral("更多"));
    QCOMPARE(changed.count(), 0);
}

void tst_SubtTabCtrl::addButtonWaitsForLayout()
{
    Bar b(300, 2);
    b.bar.addButton(QStringLiteral("late"), 7);
    // The new tab is recorded at once, as the item count of 3 shows, but enters the strip only
    // through resizeTab(). It is then listed first because the ids come back in ascending order.
    QCOMPARE(b.shownIds(), (QList<int>{100, 101}));
    QCOMPARE(b.bar.getMenuItem().size(), 3);
    b.bar.resizeTab();
    QCOMPARE(b.shownIds(), (QList<int>{7, 100, 101}));
}

void tst_SubtTabCtrl::noCurrentLeavesTabsUnchecked()
{
    Bar b(300, 3);
    for (QPushButton *button : b.strip->getAllButton())
        QVERIFY(!button->isChecked());
    // With no choice made the bar names its first tab although no button is checked, so the
    // current id does not prove a checked tab.
    QCOMPARE(b.bar.currentButton(), 100);
}

void tst_SubtTabCtrl::measuredWidthsAndSeparators()
{
    SubtTabCtrl bar(nullptr, QStringLiteral("tabs"), QStringLiteral("more"), 40, 30);
    QCOMPARE(bar.height(), 30);
    QVERIFY(bar.findChild<CSubTab *>(QStringLiteral("tabs")));
    QVERIFY(bar.findChild<MoreButton *>(QStringLiteral("more")));
    const QString longText = QStringLiteral("一个很长的标签名字");
    bar.addButton(QStringLiteral("a"), 1, true, true, 0);
    bar.addButton(longText, 2, true, false, 1);
    // The 40 given to the constructor is a lower bound: the one-letter caption plus 20 stays below
    // it, while the long caption exceeds it and sets its own width.
    QCOMPARE(bar.getMenuItem().at(0).width, 40);
    QCOMPARE(bar.getMenuItem().at(1).width, captionWidth(longText) + 20);
    SubTabLineInfo info;
    info.objectName = QStringLiteral("tabLine");
    info.width = 2;
    info.height = 11;
    bar.setLineInfo(info);
    bar.resize(600, 30);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    auto *strip = bar.findChild<CSubTab *>();
    QCOMPARE(strip->getButton(2)->width(), captionWidth(longText) + 20);
    QCOMPARE(strip->getButton(2)->objectName(), QStringLiteral("BlueText"));
    VornLine *line = strip->getLine(1);
    QVERIFY(line);
    QCOMPARE(line->objectName(), QStringLiteral("tabLine"));
    QCOMPARE(line->size(), QSize(2, 11));
    // Only the first tab was added with the separator flag set, so the second has no line.
    QCOMPARE(strip->getLine(2), nullptr);
}

void tst_SubtTabCtrl::clearHidesMore()
{
    Bar b(300, 6);
    QVERIFY(b.more->isVisible());
    b.bar.clear();
    QVERIFY(!b.more->isVisible());
    QVERIFY(b.bar.getMenuItem().isEmpty());
    QVERIFY(b.strip->isEmpty());
    QVERIFY(b.menu->actions().isEmpty());
    // With no tabs left there is no first one to fall back on, hence -1.
    QCOMPARE(b.bar.currentButton(), -1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QTEST_MAIN(tst_SubtTabCtrl)
#include "tst_subttabctrl.moc"
